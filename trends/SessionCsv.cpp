#include "trends/SessionCsv.h"

#include <cstdio>

#include "common/SystemErrors.h"
#include "common/WholeFile.h"
#include "session/SessionHistory.h"

namespace SessionCsv {

namespace {

template <class Rows> QByteArray Document(const QStringList& header, Rows&& rows) {
    QByteArray bytes = RecordingCsv::FileStart(header);
    rows(bytes);
    return bytes;
}

} // namespace

QString CodeWith(std::uint8_t code, std::string_view words) {
    return QStringLiteral("0x%1 %2")
        .arg(QStringLiteral("%1").arg(code, 2, 16, QLatin1Char('0')).toUpper())
        .arg(QString::fromUtf8(words.data(), qsizetype(words.size())))
        .trimmed();
}

QString CommandText(std::uint8_t code) { return CodeWith(code, CommandName(code)); }

QStringList ExchangesHeader() {
    return {QStringLiteral("време"), QStringLiteral("команда"), QStringLiteral("заявка"),
            QStringLiteral("отговор"), QStringLiteral("ms"), QStringLiteral("резултат")};
}

QStringList ExchangeRow(const ExchangeRecord& record) {
    return {RecordingCsv::IsoTime(record.at),
            record.command ? CommandText(CodeOf(*record.command)) : QString(),
            RecordingCsv::Hex(record.request),
            RecordingCsv::Hex(record.reply),
            record.roundTripMs ? QString::number(*record.roundTripMs, 'f', 1) : QString(),
            QString::fromUtf8(OutcomeText(record.outcome))};
}

bool WriteReadings(const SessionHistory& history, const QString& fileName, QString& error) {
    const QByteArray bytes = Document(RecordingCsv::Header(), [&](QByteArray& into) {
        RecordingCsv::ReadingRows rows;
        // Both in time order; a marker goes before the readings of its moment.
        auto marker = history.Markers().begin();
        for (const Reading& reading : history.Readings()) {
            for (; marker != history.Markers().end() && marker->at <= reading.at; ++marker)
                into += RecordingCsv::Line(RecordingCsv::ReadingRows::Row(*marker));
            into += RecordingCsv::Line(rows.Row(reading));
        }
        for (; marker != history.Markers().end(); ++marker)
            into += RecordingCsv::Line(RecordingCsv::ReadingRows::Row(*marker));
    });
    return WriteWholeFile(fileName, bytes, error);
}

bool WriteExchanges(const SessionHistory& history, const QString& fileName, QString& error) {
    const QByteArray bytes = Document(ExchangesHeader(), [&](QByteArray& into) {
        for (const ExchangeRecord& record : history.Exchanges()) into += RecordingCsv::Line(ExchangeRow(record));
    });
    return WriteWholeFile(fileName, bytes, error);
}

bool Recorder::Open(const QString& fileName, QString& error) {
    file_.setFileName(fileName);
    // Unbuffered: each line is one write of its own, handed to the system at once.
    if (!file_.open(QIODevice::ReadWrite | QIODevice::Append | QIODevice::Unbuffered)) {
        error = SystemErrorInBulgarian(file_.errorString());
        return false;
    }
    if (file_.size() == 0) file_.write(RecordingCsv::FileStart(RecordingCsv::Header()));
    // A run cut off by a crash or a pulled plug may end inside a line: the next row starts on a
    // line of its own, so the torn one stays one damaged line, not two.
    else if (file_.seek(file_.size() - 1) && file_.read(1) != "\n") file_.write("\r\n");
    return true;
}

void Recorder::Read(const Reading& reading) {
    Append(rows_.Row(reading));
}

void Recorder::Marked(const Marker& marker) {
    Append(RecordingCsv::ReadingRows::Row(marker));
}

void Recorder::Append(const QStringList& row) {
    if (!file_.isOpen()) return;
    const QByteArray line = RecordingCsv::Line(row);
    const bool written = file_.write(line) == line.size();
    // Said once: a full disk would otherwise say it every second.
    if (!written && !failed_)
        std::fprintf(stderr, "pyrmeld: записът в %s спря: %s\n", qUtf8Printable(file_.fileName()),
                     qUtf8Printable(SystemErrorInBulgarian(file_.errorString())));
    failed_ = !written;
}

} // namespace SessionCsv
