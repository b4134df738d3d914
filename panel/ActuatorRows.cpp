/*
 * Ties each actuator to its widgets, handlers and commands through pointers to members of TForm1,
 * so the table needs no window to exist and is applied to one later.
 */
#include "panel/ActuatorRows.h"

// Widget numbers do not tell on from off: Button3 is on and Button4 off in the first row, but
// Button10 is on and Button9 off in the second. A row missing against ActuatorCount still compiles
// and leaves null pointers.
const std::array<ActuatorRow, TForm1::ActuatorCount> ActuatorRows{{
    {"СВЕЩ", &TForm1::TabSheet1, &TForm1::Label2, "Label2", {24, 74}, &TForm1::Button3, "Button3",
     &TForm1::Button3Click, &TForm1::Button4, "Button4", &TForm1::Button4Click, &TForm1::ProgressBar1, "ProgressBar1",
     {222, 73}, Command::GlowPlugOn, Command::GlowPlugOff},
    {"ВОДНА ПОМПА", &TForm1::TabSheet1, &TForm1::Label5, "Label5", {24, 122}, &TForm1::Button10, "Button10",
     &TForm1::Button10Click, &TForm1::Button9, "Button9", &TForm1::Button9Click, &TForm1::ProgressBar4,
     "ProgressBar4", {222, 121}, Command::WaterPumpOn, Command::WaterPumpOff},
    {"ГОРИВНА ПОМПА", &TForm1::PageFuel, &TForm1::Label8, "Label8", {16, 26}, &TForm1::Button16, "Button16",
     &TForm1::Button16Click, &TForm1::Button15, "Button15", &TForm1::Button15Click, &TForm1::ProgressBar3,
     "ProgressBar3", {238, 23}, Command::FuelPumpOn, Command::FuelPumpOff},
    {"ТУРБИНА", &TForm1::TabSheet3, &TForm1::Label4, "Label4", {16, 26}, &TForm1::Button7, "Button7",
     &TForm1::Button7Click, &TForm1::Button8, "Button8", &TForm1::Button8Click, &TForm1::ProgressBar5,
     "ProgressBar5", {238, 23}, Command::TurbineOn, Command::TurbineOff},
}};
