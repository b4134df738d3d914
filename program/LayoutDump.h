// Where the windows' controls are and what the panel sends, as JSON, for the scripts that drive
// the real program from outside (the Windows leg under Wine): they click where the built widgets
// are, in the fonts of the machine the dump ran on, and expect the codes the panel really sends.
#pragma once

#include <QJsonObject>
#include <QString>

class QWidget;

// The window's size as "client" and, under "controls", the place of each named widget in it,
// from its top left corner; under "tabs", each tab widget's tabs in order. A tab widget's pages
// are brought to the front in turn, as only the page in front is laid out, and put back after.
QJsonObject WindowLayout(QWidget& window);

// Builds the program's windows beside a simulated heater of their own, without showing them or
// opening a serial port, and writes their layouts, the command codes, the codes each of the first
// poll ticks sends and the colours of the look and the chart to `fileName`. 0 when written.
int DumpLayout(const QString& fileName);
