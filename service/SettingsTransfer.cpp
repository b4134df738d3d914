#include "SettingsTransfer.h"

#include "UpDown.h"
#include "Unit1.h"

QString WhyNotWrite(const TForm1& form) {
    if (!form.HeaterReachable()) return QStringLiteral("Няма връзка с печката.");
    if (form.Busy) return QStringLiteral("Панелът чака отговор от печката; опитайте отново.");
    // Writing unlocks the main window's controls, which an actuator on by hand keeps locked.
    if (form.ActuatorLeftOn() || form.Running)
        return QStringLiteral("Първо изключете ръчно включеното или спрете печката.");
    return {};
}

SettingTransfers WriteSettings(TForm1& form, const std::array<int, SettingCount>& values) {
    SettingTransfers transfers;
    form.DisableAllControls();
    for (const SettingCommands& codes : SettingCodes)
        transfers[IndexOf(codes.setting)].written =
            form.Transact(codes.set, static_cast<std::uint8_t>(values[IndexOf(codes.setting)])) == 1;
    form.Transact(Command::SaveSettings, 0);
    form.Transact(Command::BeforeSettingsRead, 0);
    for (const SettingCommands& codes : SettingCodes) {
        if (form.Transact(codes.get, 0) != 1) continue;
        // As the heater said it, before the spinner clamps it to its range.
        transfers[IndexOf(codes.setting)].kept = form.ReplyValue;
        UpDown* spinner = form.SpinnerOf(codes.setting);
        spinner->SetPosition(form.ReplyValue);
        form.LastGoodValue[IndexOf(codes.setting)] = spinner->Position();
    }
    form.EnableAllControls();
    form.FillSettingsLog();
    return transfers;
}
