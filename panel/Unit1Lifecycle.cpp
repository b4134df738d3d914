#include <QComboBox>
#include <QCoreApplication>
#include <QMessageBox>
#include <QSettings>

#include "common/SettingsStore.h"
#include "panel/SettingRows.h"
#include "panel/Unit1.h"
#include "panel/Unit2.h"
#include "panel/Unit3.h"
#include "panel/Unit4.h"
#include "widgets/UpDown.h"

void TForm1::FormCreate() {
    SettingsRegistry = SettingsStore::Open();
    Connected = false;
    PollIndex = 0;
}

void TForm1::FormShow() {
    UpdateFrequencyLabels();
    if (Port.PortOpen()) return;
    for (const SettingRow& row : SettingRows) LastGoodValue[IndexOf(row.setting)] = (this->*row.spinner)->Position();

    ListPorts();
    const bool noPort = Form2->ComboBox1->count() == 0;
    if (noPort) Form3->exec();
    ExplainRefusedPorts();
    if (noPort) return;
    if (!SelectPreferredPort()) {
        QString error;
        if (!LoadSavedPort(error)) {
            if (!error.isEmpty()) {
                Form2->ComboBox1->setCurrentIndex(-1);
                // Parented, so a termination signal closes it with the other dialogs.
                QMessageBox::critical(this, QCoreApplication::applicationName(), error);
                return;
            }
            Form2->ComboBox1->setCurrentIndex(0);
        }
    }

    if (!Port.OpenPort(Form2->SelectedPort().toStdString())) {
        Form4->exec();
        ShowNoConnection();
    } else if (!Connected) {
        Timer1.SetEnabled(true);
    }
    // Also after the failure path's own call: whatever happened above, the window is shown in the
    // no-connection state until the first poll tick reaches the heater.
    ShowNoConnection();
}

void TForm1::FormClose() {
    Timer1.SetEnabled(false);
    Timer2.SetEnabled(false);
    Timer3.SetEnabled(false);
    Port.ClosePort();
    // Events queued by the reader and the timers run out before the choice is saved and the
    // registry goes, so nothing they do touches a half-closed window. A person's clicks are not
    // among them: one would open its dialog, or start its command, on a window half closed.
    const auto runOut = [] { QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents); };
    runOut();
    runOut();
    SavePort();
    runOut();
    SettingsRegistry.reset();
    runOut();
}
