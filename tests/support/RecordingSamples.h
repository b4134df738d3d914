// Lines of a recording as --record writes them, for the tests that read recordings back, and
// readings as the feed hands them to the writers.
#pragma once

#include <cstdint>
#include <string>

#include "link/Frame.h"
#include "session/SessionFeed.h"

inline const std::string Header =
    "\xEF\xBB\xBFвреме,режим,режим текст,напрежение V,температура °C,байтове,събитие\r\n";
// As files written before the markers were kept begin.
inline const std::string OldHeader =
    "\xEF\xBB\xBFвреме,режим,режим текст,напрежение V,температура °C,байтове\r\n";
inline const std::string Idle = "2026-12-16T22:00:00.120+02:00,0,Готовност,12.41,21,FC 32 00 00 32 0D,\r\n";
inline const std::string Igniting = "2026-12-16T22:00:03.000+02:00,1,Запалване,11.20,25,FC 32 00 01 33 0D,\r\n";
inline const std::string Started = "2026-12-16T22:00:02.500+02:00,,,,,,СТАРТ\r\n";

inline Reading ReadingAt(WallClock::time_point at, Command quantity = Command::ReadVoltage, std::uint8_t raw = 150) {
    return {at, quantity, raw, BuildReply(CodeOf(quantity), raw)};
}
