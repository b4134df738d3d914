// The end of a command run with nobody at the panel (--check, --write-settings): what the panel
// owes the heater is delivered first, so a wrapper never sees success with an actuator still on.
#pragma once

#include <QString>

class HeaterControl;

// How often an unattended command looks whether the heater can be spoken to yet.
inline constexpr int UnattendedLookMs = 100;
// How long the end waits for the heater to confirm what is owed.
inline constexpr int OwedPatienceMs = 10000;
// A line on standard output at once, so a person watching sees each as it comes.
void PrintLine(const QString& line);

// Exits the event loop with `status` once nothing is owed to the heater; when the heater has not
// confirmed it within OwedPatienceMs, says on standard error what is left and exits with 1.
void ExitOnceOwedIsDelivered(HeaterControl& control, int status);

// Empty when `port` is the port open; otherwise why it is not, in words for the user, so a
// command given a port that cannot be had ends at once instead of waiting for a heater.
QString WhyPortNotOpen(const HeaterControl& control, const QString& port);
