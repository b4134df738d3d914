// The "Ruby Graphite" look: Fusion with the style sheet held in the resources.
#pragma once

#include <QString>

class QApplication;

inline const QString RubyGraphiteSheet = QStringLiteral(":/ruby-graphite.qss");

// Without the style sheet, says so in an error box and leaves the default look.
void ApplyVisualStyle(QApplication& application, const QString& sheetResource = RubyGraphiteSheet);
