/*
 * Keeps the panel's labels, pictures and controls in step with the link and the heater's mode.
 * ShowConnected and ShowNoConnection set Connected, tell the Feed and switch Timer3, whose ticks
 * do the blinking. ShowHeaterMode records the reported mode and, for some modes, locks the
 * controls through the enable and disable methods.
 */
#include <QLabel>
#include <QPushButton>

#include "panel/SettingRows.h"
#include "panel/Unit1.h"
#include "widgets/Picture.h"
#include "widgets/UpDown.h"

namespace {

const QString NoConnectionText = QStringLiteral("НЯМА ВРЪЗКА С ПЕЧКАТА");

} // namespace

void TForm1::EnableAllControls() {
    for (const auto& command : commandButtons_) command.button->setEnabled(true);
    for (const SettingRow& row : SettingRows)
        if (row.use != SpinnerUse::Locked) (this->*row.spinner)->setEnabled(true);
}

void TForm1::DisableAllControls() {
    for (const auto& command : commandButtons_) command.button->setEnabled(false);
    for (const SettingRow& row : SettingRows) (this->*row.spinner)->setEnabled(false);
}

void TForm1::EnableSettingSpinners() {
    for (const SettingRow& row : SettingRows) {
        // Spinners of any other use are left as they are, so after DisableAllControls they stay
        // off.
        if (row.use == SpinnerUse::AlsoDuringTests) (this->*row.spinner)->setEnabled(true);
        if (row.use == SpinnerUse::Locked) (this->*row.spinner)->setEnabled(false);
    }
}

void TForm1::ShowNoConnection() {
    Connected = false;
    LastMode.reset();
    Feed.ConnectionShown(false);
    LabelPechka->setText(NoConnectionText);
    Timer3.SetEnabled(false);
    // A blink may have stopped with the pictures hidden, so both are shown once the timer is off.
    Image1->setVisible(true);
    LabelPyrmeld->setVisible(true);
    // Lifts a lock that an earlier mode may have left, such as Purge, which disables every command
    // button.
    EnableAllControls();
    Running = false;
}

void TForm1::ShowConnected() {
    Connected = true;
    Feed.ConnectionShown(true);
    Timer3.SetEnabled(true);
    Image1->setVisible(true);
    LabelPyrmeld->setVisible(true);
}

void TForm1::ShowHeaterMode(std::uint8_t mode) {
    LastMode = mode;
    LabelPechka->setText(QStringLiteral("ПЕЧКА РЕЖИМ ") + QString::number(mode) +
                         QString::fromUtf8(HeaterModeText(mode)));
    switch (static_cast<HeaterMode>(mode)) {
    case HeaterMode::Stopped:
        Button2->setEnabled(true);
        break;
    case HeaterMode::Ignition:
    case HeaterMode::Burn1:
    case HeaterMode::Burn2:
        // The order matters: everything goes off first, then the spinners usable during tests and
        // Button2 come back.
        DisableAllControls();
        EnableSettingSpinners();
        Button2->setEnabled(true);
        break;
    case HeaterMode::Purge:
        DisableAllControls();
        break;
    default:
        break;
    }
}

void TForm1::Timer3Timer() {
    // isHidden, not isVisible: the blink state must hold while the window itself is not shown.
    LabelPyrmeld->setVisible(LabelPyrmeld->isHidden());
    // While Running the picture copies the label's new state, so the two blink together.
    if (Running) Image1->setVisible(!LabelPyrmeld->isHidden());
}
