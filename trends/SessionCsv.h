// The session's readings and exchanges as CSV files, written as the recording's CSV is
// (control/RecordingCsv.h): the readings in its columns, the exchanges in their own.
#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QStringList>
#include <string_view>

#include "control/RecordingCsv.h"
#include "session/SessionFeed.h"

class SessionHistory;

namespace SessionCsv {

// A command code with words beside it: "0x3B напрежение".
QString CodeWith(std::uint8_t code, std::string_view words);
// "0x32 QueryMode", as the command column has it.
QString CommandText(std::uint8_t code);

QStringList ExchangesHeader();
QStringList ExchangeRow(const ExchangeRecord& record);

// Whole files, replaced at once or not at all; false with the system's reason.
bool WriteReadings(const SessionHistory& history, const QString& fileName, QString& error);
bool WriteExchanges(const SessionHistory& history, const QString& fileName, QString& error);

// --record: every reading appended to the file as it comes, one flushed line each, so a crash
// loses at most the line being written. A new or empty file gets the mark and the header first.
class Recorder : public SessionObserver {
public:
    // False with the system's reason when the file cannot be opened for appending.
    bool Open(const QString& fileName, QString& error);
    void Read(const Reading& reading) override;
    void Marked(const Marker& marker) override;

private:
    void Append(const QStringList& row);

    QFile file_;
    RecordingCsv::ReadingRows rows_;
    bool failed_ = false;
};

} // namespace SessionCsv
