// The panel's row for each of the seven settings: its edit box and spinner and where they sit,
// its handler, the enable lists that take it and its frequency label; its name and range are the
// setting's own (link/SettingRanges.h). Every routine on the settings loops over these rows, in
// the protocol's order.
#pragma once

#include <array>

#include "link/SettingCodes.h"
#include "panel/Unit1.h"

// Which enable lists take a row's spinner.
enum class SpinnerUse {
    Locked,           // never enabled by the panel
    WithAllControls,  // by EnableAllControls
    AlsoDuringTests,  // by EnableAllControls, and usable while an actuator is tested or the heater burns
};

struct SettingRow {
    Setting setting;
    QWidget* TForm1::* page;
    QLineEdit* TForm1::* edit;
    const char* editName;
    UpDown* TForm1::* spinner;
    const char* spinnerName;
    void (TForm1::*handler)();
    const char* caption; // the text of the row's label, for assistive technology
    int x, y, position;
    SpinnerUse use;
    QLabel* TForm1::* frequencyLabel; // fuel rows only
};

extern const std::array<SettingRow, SettingCount> SettingRows;
