/*
 * Checks how the main form shows the heater's state: which buttons and spinners each mode leaves
 * enabled, what the status line says, and how the label and flame blink. Each test calls the
 * form's methods directly, with no port listed, and compares the set of enabled control names with
 * a complete expected set, so a control switched by mistake fails as surely as one forgotten.
 * Results depend on the state before the call, so the tests first put the controls or the blink
 * into a known one.
 */
#include <QLabel>
#include <QPushButton>
#include <set>

#include "PanelFixture.h"
#include "Picture.h"
#include "UpDown.h"

namespace {

class StatusTest : public PanelFixture {
protected:
    void SetUp() override { CreateWindows({}); }

    // Names of the command buttons and spinners that are enabled.
    std::set<QString> Enabled() const {
        std::set<QString> names;
        // The search goes through nested widgets too, and isEnabled is false for a control whose
        // parent is disabled, so the set holds what a user could really operate.
        for (QWidget* control : form->centralWidget()->findChildren<QWidget*>()) {
            const bool command = qobject_cast<QPushButton*>(control) || qobject_cast<UpDown*>(control);
            if (command && control->isEnabled()) names.insert(control->objectName());
        }
        return names;
    }
};

// Twelve buttons and six spinners: what EnableAllControls switches on, which leaves out UpDown7.
const std::set<QString> AllButSeven{"Button1", "Button2", "Button3", "Button4", "Button9", "Button10",
                                    "Button15", "Button16", "Button7", "Button8", "Button11", "Button12",
                                    "UpDown1", "UpDown4", "UpDown5", "UpDown3", "UpDown6", "UpDown2"};
// UpDown2 is absent as well as UpDown7; it belongs to the full set only.
const std::set<QString> SettingSpinners{"UpDown1", "UpDown4", "UpDown5", "UpDown3", "UpDown6"};

TEST_F(StatusTest, ControlGroupsSwitchExactlyTheirMembers) {
    form->DisableAllControls();
    EXPECT_TRUE(Enabled().empty());
    form->EnableSettingSpinners();
    EXPECT_EQ(Enabled(), SettingSpinners);
    form->EnableAllControls();
    EXPECT_EQ(Enabled(), AllButSeven);
    // Switched on by hand, because it is already off at this point; only then does the next call
    // show that it is actively disabled.
    form->UpDown7->setEnabled(true);
    form->EnableSettingSpinners();
    EXPECT_FALSE(form->UpDown7->isEnabled()) << "the turbine ignition level is never enabled";
}

TEST_F(StatusTest, HeaterModesSetTheStatusLineAndTheControls) {
    struct Case {
        std::uint8_t mode;
        QString text;
        std::set<QString> enabledAfterDisable; // starting from everything disabled
    };
    auto stopAndSpinners = SettingSpinners;
    stopAndSpinners.insert("Button2");
    const Case cases[] = {
        {0, "ПЕЧКА РЕЖИМ 0 СТОП", {"Button2"}},
        {1, "ПЕЧКА РЕЖИМ 1 ЗАПАЛВАНЕ", stopAndSpinners},
        {2, "ПЕЧКА РЕЖИМ 2 ГОРЕНЕ 1", stopAndSpinners},
        {3, "ПЕЧКА РЕЖИМ 3 ГОРЕНЕ 2", stopAndSpinners},
        {4, "ПЕЧКА РЕЖИМ 4 ПРОДУХВАНЕ", {}},
        {9, "ПЕЧКА РЕЖИМ 9", {}},
    };
    // Starting from nothing enabled shows what a mode switches on; the second loop, starting from
    // everything, shows what it switches off. Mode 0 gives just Button2 here yet keeps the full
    // set there, so it adds and removes nothing.
    for (const auto& c : cases) {
        form->DisableAllControls();
        form->ShowHeaterMode(c.mode);
        EXPECT_EQ(form->LabelPechka->text(), c.text);
        EXPECT_EQ(Enabled(), c.enabledAfterDisable) << int(c.mode);
    }
    // from everything enabled: stopped keeps it all, an unknown mode changes nothing, the rest lock
    const std::pair<std::uint8_t, std::set<QString>> fromEnabled[] = {
        {0, AllButSeven}, {9, AllButSeven}, {2, stopAndSpinners}, {4, {}}};
    for (const auto& [mode, enabled] : fromEnabled) {
        form->EnableAllControls();
        form->ShowHeaterMode(mode);
        EXPECT_EQ(Enabled(), enabled) << int(mode);
    }
}

TEST_F(StatusTest, TheFlameBlinksWithTheLabelOnlyWhileRunning) {
    form->ShowConnected();
    EXPECT_TRUE(form->Timer3.Enabled());
    // The tick is called directly, so the test does not wait for the real timer. Each call flips
    // the label; while Running is set, the flame takes on the label's new state.
    form->Timer3Timer();
    EXPECT_TRUE(form->LabelPyrmeld->isHidden());
    EXPECT_FALSE(form->Image1->isHidden()) << "not running: the flame keeps its visibility";
    form->Running = true;
    form->Timer3Timer();
    EXPECT_FALSE(form->LabelPyrmeld->isHidden());
    EXPECT_FALSE(form->Image1->isHidden());
    form->Timer3Timer();
    EXPECT_TRUE(form->LabelPyrmeld->isHidden());
    EXPECT_TRUE(form->Image1->isHidden());
    form->Running = false;
    // The label comes back on this tick but the flame, hidden by the previous one, stays as it
    // was.
    form->Timer3Timer();
    EXPECT_TRUE(form->Image1->isHidden()) << "stopping the run alone does not bring the flame back";
}

TEST_F(StatusTest, NoConnectionStopsTheBlinkWithEverythingVisible) {
    form->ShowConnected();
    form->Running = true;
    form->Timer3Timer(); // both hidden
    // Makes the final check meaningful: ShowNoConnection has to enable the controls again itself.
    form->DisableAllControls();
    form->ShowNoConnection();
    EXPECT_FALSE(form->Connected);
    EXPECT_FALSE(form->Running);
    EXPECT_FALSE(form->Timer3.Enabled());
    EXPECT_FALSE(form->LabelPyrmeld->isHidden());
    EXPECT_FALSE(form->Image1->isHidden());
    EXPECT_EQ(form->LabelPechka->text(), QStringLiteral("НЯМА ВРЪЗКА С ПЕЧКАТА"));
    EXPECT_EQ(Enabled(), AllButSeven);
}

} // namespace
