// The real panel windows for a test, with an isolated settings file and data folder and a dialog
// watcher that answers every modal dialog the panel opens and records which ones appeared.
#pragma once

#include <gtest/gtest.h>

#include <QSettings>
#include <QStringList>
#include <QTemporaryDir>
#include <QTimer>
#include <memory>
#include <set>

#include "panel/PanelWindows.h"
#include "panel/Unit1.h"
#include "panel/Unit2.h"
#include "panel/Unit3.h"
#include "panel/Unit4.h"
#include "support/ControlSets.h"
#include "support/ScriptedLine.h"

class PanelFixture : public ::testing::Test {
protected:
    PanelFixture();
    ~PanelFixture() override;

    // Creates Form1..Form4 as the program does, offering exactly `ports` (no system devices).
    TForm1& CreateWindows(const QStringList& ports, const QString& preferred = {});
    // Shows the window (start-up runs) and stops the poll tick, so the test drives it.
    void ShowWithoutPolling();
    // Shows the window and runs poll ticks until the heater has answered the connect sequence.
    bool ShowAndConnect();
    void CloseWindow();
    // From now on the test answers the dialogs itself.
    void StopAnsweringDialogs() { dialogWatcher_.stop(); }
    // Destroys the windows as the program's end does; the test may not use them afterwards.
    void DestroyWindows();
    // Destroys the windows when it goes, however the test ends: declared after a heater or line
    // the windows hold, it makes them go first.
    struct WindowsGoFirst {
        PanelFixture& fixture;
        ~WindowsGoFirst() { fixture.DestroyWindows(); }
    };

    QSettings SavedSettings() const;
    // The windows as made by MakeWindows.
    template <typename Windows = PanelWindows>
    Windows& WindowsAs() const { return dynamic_cast<Windows&>(*windows_); }
    // Object names of the command buttons and spinners of the main window that are enabled.
    std::set<QString> EnabledCommandControls() const;

    // What CreateWindows starts the windows with, besides the ports; a test may change it first.
    StartOptions startOptions;
    // Object names of the modal dialogs that were answered, in order.
    QStringList dialogsSeen;
    TForm1* form = nullptr;

protected:
    // The panel's windows; a suite of a window beyond them makes the program's.
    virtual std::unique_ptr<PanelWindows> MakeWindows(StartOptions options) const;

    // The user's data folder of this test (XDG_DATA_HOME).
    QString DataHome() const { return data_.path(); }
    // A test whose process ends without unwinding (a death test's child) takes its folders away
    // itself, or each run leaves two behind.
    void RemoveTemporaryFolders() {
        config_.remove();
        data_.remove();
    }

private:
    QTemporaryDir config_;
    QTemporaryDir data_;
    QTimer dialogWatcher_;
    std::unique_ptr<PanelWindows> windows_;
};


// The pseudo-terminal the panel opens to reach the line, as a port name.
inline QString PathOf(const ScriptedLine& line) { return QString::fromStdString(line.SlavePath()); }

// Dispatches events until `done` holds or the deadline passes.
bool WaitUntil(const std::function<bool()>& done, int timeoutMs = 5000);

// Runs `act` from inside whatever wait the panel is in when `holds` first does; the watch goes
// with `context`.
void When(QObject* context, std::function<bool()> holds, std::function<void()> act);
