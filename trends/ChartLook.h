// The chart's colours: on the screen in the panel's graphite, on a printed page in dark ink on
// white, the lines and the band in the same hues on both.
#pragma once

#include <QColor>
#include <array>
#include <cstdint>

#include "widgets/RubyGraphite.h"

struct ChartLook {
    QColor surface;
    QColor plot;
    // Axes, their labels and the lines where a command was given.
    QColor ink;
    QColor grid;
    QColor voltage;
    QColor temperature;
    QColor connection;
};

inline const ChartLook& ScreenLook() {
    using namespace RubyGraphite;
    static const ChartLook look{Colour(Window), Colour(Sunken), Colour(LightText), Colour(FrameLine),
                                Colour(Blue),   Colour(RubyLabel), Colour(Amber)};
    return look;
}

inline const ChartLook& PrintLook() {
    using namespace RubyGraphite;
    static const ChartLook look{Colour(Paper), Colour(Paper),     Colour(Sunken), Colour(DimmedText),
                                Colour(Blue),  Colour(RubyLabel), Colour(AmberInk)};
    return look;
}

// The band's colour for a mode, the same on screen and paper; its names are written in white.
inline QColor ModeColour(std::uint8_t mode) {
    static const std::array<QColor, 5> colours{QColor(0x9a, 0x9a, 0x9a), QColor(0xf0, 0xa0, 0x20),
                                               QColor(0xe0, 0x50, 0x20), QColor(0xb0, 0x20, 0x20),
                                               QColor(0x40, 0x90, 0xd0)};
    return mode < colours.size() ? colours[mode] : QColor(0x60, 0x60, 0x60);
}
