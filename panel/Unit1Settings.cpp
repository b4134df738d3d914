#include "panel/SettingRows.h"
#include "panel/Unit1.h"
#include "widgets/UpDown.h"

UpDown* TForm1::SpinnerOf(Setting setting) const { return this->*SettingRows[IndexOf(setting)].spinner; }

void TForm1::WriteAllSettings() {
    for (const SettingCommands& codes : SettingCodes)
        Transact(codes.set, static_cast<std::uint8_t>(SpinnerOf(codes.setting)->Position()));
}

void TForm1::ReadAllSettings() {
    Transact(Command::BeforeSettingsRead, 0);
    for (const SettingCommands& codes : SettingCodes)
        if (Transact(codes.get, 0) == 1) {
            LastRead[IndexOf(codes.setting)] = ReplyValue;
            SpinnerOf(codes.setting)->SetPosition(ReplyValue);
        }
}
