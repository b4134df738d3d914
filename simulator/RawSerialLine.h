// A real serial device for the heater's end of the line.
#pragma once

#include <string>

// Opens the device exclusively, raw 9600 8N1 without flow control; -1 with errno set on failure.
int OpenRawSerialLine(const std::string& path);
