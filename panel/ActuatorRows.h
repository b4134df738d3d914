// The panel's row for each of the four actuators: its label, its on and off buttons, its bar,
// where they sit, their handlers and the commands they send. The window is built, wired and
// switched from these rows; their order is how the panel numbers the actuators (0 glow plug,
// 1 water pump, 2 fuel pump, 3 turbine).
#pragma once

#include <QPoint>
#include <array>

#include "link/Frame.h"
#include "panel/Unit1.h"

struct ActuatorRow {
    const char* name; // its label's text, and how the panel names it
    QWidget* TForm1::* page;
    QLabel* TForm1::* label;
    const char* labelName;
    QPoint labelAt;
    QPushButton* TForm1::* onButton;
    const char* onButtonName;
    void (TForm1::*onClick)();
    QPushButton* TForm1::* offButton;
    const char* offButtonName;
    void (TForm1::*offClick)();
    QProgressBar* TForm1::* bar;
    const char* barName;
    // The on button's place; the off button and the bar follow it on the same line.
    QPoint buttonsAt;
    Command on;
    Command off;
};

extern const std::array<ActuatorRow, TForm1::ActuatorCount> ActuatorRows;
