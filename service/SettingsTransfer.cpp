#include "service/SettingsTransfer.h"

#include "panel/SettingRows.h"
#include "panel/Unit1.h"
#include "widgets/UpDown.h"

bool SettingTransfers::AllConfirmed(const std::array<int, SettingCount>& wanted) const {
    for (std::size_t setting = 0; setting < SettingCount; ++setting)
        if (!settings[setting].Matches(wanted[setting])) return false;
    return stored;
}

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
    for (const SettingRow& row : SettingRows) {
        const std::size_t setting = IndexOf(row.setting);
        // What the panel never lets a person change is not changed from a file either: the
        // heater gets back its own value, as the main window's write-all sends it.
        transfers[setting].factoryOnly = row.use == SpinnerUse::Locked;
        const int value =
            transfers[setting].factoryOnly ? form.LastRead[setting].value_or(form.LastGoodValue[setting]) : values[setting];
        transfers[setting].written = form.Transact(CodesOf(row.setting).set, static_cast<std::uint8_t>(value)) == 1;
    }
    transfers.stored = form.Transact(Command::SaveSettings, 0) == 1;
    form.Transact(Command::BeforeSettingsRead, 0);
    for (const SettingCommands& codes : SettingCodes) {
        if (form.Transact(codes.get, 0) != 1) continue;
        // As the heater said it, before the spinner clamps it to its range.
        transfers[IndexOf(codes.setting)].kept = form.ReplyValue;
        form.LastRead[IndexOf(codes.setting)] = form.ReplyValue;
        UpDown* spinner = form.SpinnerOf(codes.setting);
        spinner->SetPosition(form.ReplyValue);
        form.LastGoodValue[IndexOf(codes.setting)] = spinner->Position();
    }
    form.EnableAllControls();
    form.FillSettingsLog();
    return transfers;
}
