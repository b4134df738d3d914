#include "panel/SettingRows.h"
#include "panel/Unit1.h"
#include "widgets/UpDown.h"

UpDown* TForm1::SpinnerOf(Setting setting) const { return this->*SettingRows[IndexOf(setting)].spinner; }

int TForm1::SettingHeld(Setting setting) const { return SpinnerOf(setting)->Position(); }

// Its spinner is never enabled.
bool TForm1::FactoryOnly(Setting setting) const { return SettingRows[IndexOf(setting)].use == SpinnerUse::Locked; }

std::array<bool, SettingCount> TForm1::WriteAllSettings() {
    std::array<bool, SettingCount> written{};
    for (const SettingCommands& codes : SettingCodes)
        written[IndexOf(codes.setting)] =
            Transact(codes.set, static_cast<std::uint8_t>(SpinnerOf(codes.setting)->Position())) == 1;
    return written;
}

std::array<std::optional<int>, SettingCount> TForm1::ReadAllSettings() {
    Transact(Command::BeforeSettingsRead, 0);
    for (const SettingCommands& codes : SettingCodes)
        if (Transact(codes.get, 0) == 1) {
            LastRead[IndexOf(codes.setting)] = ReplyValue;
            SpinnerOf(codes.setting)->SetPosition(ReplyValue);
        }
    return LastRead;
}

SettingTransfers TForm1::WriteStoreReadBack(const std::array<int, SettingCount>& values) {
    SettingTransfers transfers;
    DisableAllControls();
    for (const SettingRow& row : SettingRows) {
        // What the panel never lets a person change is not changed from elsewhere either: its
        // locked spinner holds the heater's own value, which goes back.
        transfers[IndexOf(row.setting)].factoryOnly = FactoryOnly(row.setting);
        if (!transfers[IndexOf(row.setting)].factoryOnly) (this->*row.spinner)->SetPosition(values[IndexOf(row.setting)]);
    }
    const std::array<bool, SettingCount> written = WriteAllSettings();
    transfers.stored = Transact(Command::SaveSettings, 0) == 1;
    const std::array<std::optional<int>, SettingCount> before = LastRead;
    LastRead = {};
    const std::array<std::optional<int>, SettingCount> kept = ReadAllSettings();
    for (std::size_t setting = 0; setting < SettingCount; ++setting) {
        transfers[setting].written = written[setting];
        transfers[setting].kept = kept[setting];
        UpDown* spinner = SpinnerOf(SettingCodes[setting].setting);
        // A value not read back is not shown as the heater's: the spinner goes back to the last
        // one it confirmed.
        if (kept[setting]) LastGoodValue[setting] = spinner->Position();
        else {
            LastRead[setting] = before[setting];
            spinner->SetPosition(LastGoodValue[setting]);
        }
    }
    EnableAllControls();
    FillSettingsLog();
    return transfers;
}
