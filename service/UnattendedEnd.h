// The end of a command run with nobody at the panel (--check, --write-settings): what the panel
// owes the heater is delivered first, so a wrapper never sees success with an actuator still on.
#pragma once

#include <QString>

class TForm1;

// How long the end waits for the heater to confirm what is owed.
inline constexpr int OwedPatienceMs = 10000;
// How often an unattended command looks whether what it waits for has come.
inline constexpr int LookMs = 100;

// A line on standard output, flushed at once, so that whoever reads it sees each as it comes.
void PrintLine(const QString& line);

// Exits the event loop with `status` once nothing is owed to the heater; when the heater has not
// confirmed it within OwedPatienceMs, says on standard error what is left and exits with 1.
void ExitOnceOwedIsDelivered(TForm1& form, int status);

// Empty when `port` is the port open; otherwise why it is not, in words for the user, so a
// command given a port that cannot be had ends at once instead of waiting for a heater.
QString WhyPortNotOpen(const TForm1& form, const QString& port);
