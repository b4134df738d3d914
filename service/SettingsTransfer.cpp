#include "service/SettingsTransfer.h"

#include "control/HeaterControl.h"

QString WhyNotWrite(const HeaterControl& control) {
    if (!control.HeaterReachable()) return QStringLiteral("Няма връзка с печката.");
    if (control.CommandMustWait()) return QStringLiteral("Панелът чака отговор от печката; опитайте отново.");
    // Writing unlocks the main window's controls, which an actuator on by hand keeps locked.
    if (control.ActuatorLeftOn() || control.HeaterRunning())
        return QStringLiteral("Първо изключете ръчно включеното или спрете печката.");
    return {};
}
