#include <QCoreApplication>

#include "panel/Unit1.h"
#include "widgets/Picture.h"

void TForm1::Timer1Timer() {
    if (!Port.PortOpen() || Busy) return;

    if (!Connected) {
        if (Transact(Command::QueryMode, 0) == 1) {
            DisableAllControls();
            QCoreApplication::processEvents();
            // Set before ShowConnected, which sets it too: a click dispatched above must already
            // see the heater as reachable once the display says so.
            Connected = true;
            ShowConnected();
            ShowHeaterMode(ReplyValue);
            PollIndex = 0;
        }
        Image1->setVisible(true);
        for (int actuator = 0; actuator < ActuatorCount; ++actuator) SendActuatorOff(actuator);
        // A STOP that went unconfirmed before the line went dark goes out as soon as it is back.
        if (StopOwed() && OwedHere()) SendOwedStop();
        Transact(Command::AfterSwitchOff, 0);
        if (Transact(Command::ReadVoltage, 0) == 1) ShowVoltage(ReplyValue);
        if (Transact(Command::ReadTemperature, 0) == 1) ShowTemperature(ReplyValue);
        ReadAllSettings();
        UpdateFrequencyLabels();
        EnableAllControls();
    }

    if (Connected) {
        switch (PollIndex) {
        case 0:
            if (Transact(Command::QueryMode, 0) == 1) ShowHeaterMode(ReplyValue);
            break;
        case 1:
            if (Transact(Command::ReadVoltage, 0) == 1) ShowVoltage(ReplyValue);
            break;
        default:
            if (Transact(Command::ReadTemperature, 0) == 1) ShowTemperature(ReplyValue);
            break;
        }
    }

    if (++PollIndex >= PollCycleTicks) PollIndex = 0;
}
