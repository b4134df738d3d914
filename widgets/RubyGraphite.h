// The colours of the "Ruby Graphite" look: graphite surfaces with ruby accents. The style sheet
// names them (@window@, ...) and gets them from here when it is applied; the chart paints with
// the same ones, so the two cannot drift apart.
#pragma once

#include <QColor>
#include <QString>

namespace RubyGraphite {

struct NamedColour {
    const char* name;
    QRgb rgb;
};

inline constexpr NamedColour Window{"window", 0x2b2d31};
inline constexpr NamedColour Raised{"raised", 0x383a40};
inline constexpr NamedColour Sunken{"sunken", 0x1e1f22};
inline constexpr NamedColour FrameLine{"frame-line", 0x4a4d54};
inline constexpr NamedColour LightText{"light-text", 0xe6e1e1};
inline constexpr NamedColour DimmedText{"dimmed-text", 0x6e7076};
inline constexpr NamedColour Ruby{"ruby", 0x9b111e};
inline constexpr NamedColour RubyBright{"ruby-bright", 0xc2185b};
inline constexpr NamedColour RubyLabel{"ruby-label", 0xe8556f};
// Beside the ruby, for a second line of the chart, and for what stands out of both.
inline constexpr NamedColour Blue{"blue", 0x5aa9ff};
inline constexpr NamedColour Amber{"amber", 0xf0c040};
// What the panel prints on, and the amber darkened to stand out on it.
inline constexpr NamedColour Paper{"paper", 0xffffff};
inline constexpr NamedColour AmberInk{"amber-ink", 0xa87400};

inline constexpr NamedColour Palette[] = {Window, Raised, Sunken, FrameLine, LightText, DimmedText,
                                          Ruby, RubyBright, RubyLabel, Blue, Amber, Paper, AmberInk};

inline QColor Colour(const NamedColour& named) { return QColor::fromRgb(named.rgb); }

// The sheet with every @name@ of the palette written as its colour.
inline QString FillIn(QString sheet) {
    for (const NamedColour& named : Palette)
        sheet.replace(QStringLiteral("@%1@").arg(QLatin1String(named.name)), Colour(named).name());
    return sheet;
}

} // namespace RubyGraphite
