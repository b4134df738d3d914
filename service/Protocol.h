// The service protocol: what was checked on a visit and what became of it, as an A4 PDF for the
// customer and the warranty file.
#pragma once

#include <QDateTime>
#include <QImage>
#include <QString>
#include <array>
#include <optional>
#include <vector>

#include "link/SettingCodes.h"
#include "service/ComponentCheck.h"
#include "service/StartCheck.h"

struct ProtocolFields {
    QString workshop, technician, customer, vehicle, registration, serialNumber, notes;
};

// The technician's judgement of one check, in the order the window offers them.
enum class Verdict { None, Sound, Faulty };
inline constexpr Verdict Verdicts[] = {Verdict::None, Verdict::Sound, Verdict::Faulty};
QString VerdictText(Verdict verdict);

struct ProtocolStep {
    QString name;
    StepResult result;
    Verdict verdict = Verdict::None;
    QString note;
};

struct Protocol {
    ProtocolFields fields;
    QDateTime at;
    QString version;
    QString port;
    // Each setting and its value as last read from the heater; none for one it has not told
    // this session.
    std::vector<std::pair<Setting, std::optional<int>>> settings;
    std::vector<ProtocolStep> steps;
    StartResult start;
    Verdict startVerdict = Verdict::None;
    QString startNote;
    // The session's chart over the check; none when nothing was read.
    QImage chart;
};

// The line that sums up the technician's verdicts, naming the checks found faulty or not judged.
QString OverallVerdict(const Protocol& protocol);

// The protocol as the PDF lays it out, the chart as wide as `pageWidth`, the width between the
// page's margins.
QString ProtocolHtml(const Protocol& protocol, double pageWidth);

// Replaces the file whole or not at all; false with the reason on failure.
bool WriteProtocol(const QString& fileName, const Protocol& protocol, QString& error);
