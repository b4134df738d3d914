// A recording or an exported readings file reopened in a window of its own, titled with the
// file's name: the chart of the whole run and, when lines were skipped, how many and which.
#pragma once

#include <QString>
#include <QWidget>
#include <optional>

#include "control/RecordingCsv.h"

class QLabel;
class TrendsChart;

// Reads `fileName`; the recording when it has at least one good row, otherwise nothing and why,
// in words for the user.
std::optional<Recording> LoadRecording(const QString& fileName, QString& error);
// How many lines were skipped and the first of them; empty when none was.
QString DamageNotice(const Recording& recording);

// --open FILE: the window alone, run until it is closed; with a picture, the whole recording
// saved as PNG instead, and skipped lines said on standard error. The program's exit status.
int RunRecording(const QString& fileName, const QString& picture);

class RecordingWindow : public QWidget {
    Q_OBJECT
public:
    // With an owner it closes with the owner's window.
    RecordingWindow(const Recording& recording, const QString& fileName, QWidget* owner = nullptr);

    TrendsChart* Chart = nullptr;
    QLabel* Notice = nullptr;
};
