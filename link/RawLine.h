// The one line set-up of both ends of the serial line, POSIX only (a Windows port is set up
// through its DCB).
#pragma once

// Sets the terminal device fd to raw 9600 baud, 8 data bits, no parity, one stop bit, no flow
// control. False, with errno set, when the device did not take all of it.
bool ApplyRawLine(int fd);
