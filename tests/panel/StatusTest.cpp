/*
 * Checks the status line, the sets of enabled controls and the blinking flame by calling the
 * form's display methods on a window that has no port. The control tests compare the whole set of
 * enabled command controls, so one that is wrongly left on shows up as well as one that is
 * missing. Blinking is stepped by calling Timer3Timer by hand, which makes each test independent
 * of real time.
 */
#include <QLabel>
#include <QPushButton>
#include <set>

#include "support/PanelFixture.h"
#include "widgets/Picture.h"
#include "widgets/UpDown.h"

namespace {

class StatusTest : public PanelFixture {
protected:
    void SetUp() override { CreateWindows({}); }
};

TEST_F(StatusTest, ControlGroupsSwitchExactlyTheirMembers) {
    form->DisableAllControls();
    EXPECT_TRUE(EnabledCommandControls().empty());
    form->EnableSettingSpinners();
    EXPECT_EQ(EnabledCommandControls(), SettingSpinners);
    form->EnableAllControls();
    EXPECT_EQ(EnabledCommandControls(), AllButTurbineIgnition);
    // Enabled by hand first, so that the next call has to switch it off and not merely leave it
    // alone.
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
    const auto stopAndSpinners = With(SettingSpinners, {"Button2"});
    const Case cases[] = {
        {0, "ПЕЧКА РЕЖИМ 0 СТОП", {"Button2"}},
        {1, "ПЕЧКА РЕЖИМ 1 ЗАПАЛВАНЕ", stopAndSpinners},
        {2, "ПЕЧКА РЕЖИМ 2 ГОРЕНЕ 1", stopAndSpinners},
        {3, "ПЕЧКА РЕЖИМ 3 ГОРЕНЕ 2", stopAndSpinners},
        {4, "ПЕЧКА РЕЖИМ 4 ПРОДУХВАНЕ", {}},
        {9, "ПЕЧКА РЕЖИМ 9", {}},
    };
    // Each mode's effect depends on the state before it, hence two starting points. Mode 0 only
    // adds Button2: from everything disabled that leaves Button2 alone, from everything enabled
    // nothing changes.
    for (const auto& c : cases) {
        form->DisableAllControls();
        form->ShowHeaterMode(c.mode);
        EXPECT_EQ(form->LabelPechka->text(), c.text);
        EXPECT_EQ(EnabledCommandControls(), c.enabledAfterDisable) << int(c.mode);
    }
    // from everything enabled: stopped keeps it all, an unknown mode changes nothing, the rest lock
    const std::pair<std::uint8_t, std::set<QString>> fromEnabled[] = {
        {0, AllButTurbineIgnition}, {9, AllButTurbineIgnition}, {2, stopAndSpinners}, {4, {}}};
    for (const auto& [mode, enabled] : fromEnabled) {
        form->EnableAllControls();
        form->ShowHeaterMode(mode);
        EXPECT_EQ(EnabledCommandControls(), enabled) << int(mode);
    }
}

TEST_F(StatusTest, TheFlameBlinksWithTheLabelOnlyWhileRunning) {
    form->ShowConnected();
    EXPECT_TRUE(form->Timer3.Enabled());
    form->Timer3Timer();
    // isHidden tells a widget's own state, which can be checked although the window itself is not
    // shown here.
    EXPECT_TRUE(form->LabelPyrmeld->isHidden());
    EXPECT_FALSE(form->Image1->isHidden()) << "not running: the flame keeps its visibility";
    form->Running = true;
    form->Timer3Timer();
    EXPECT_FALSE(form->LabelPyrmeld->isHidden());
    // The flame copies the label's new state and does not toggle by itself. It was visible before
    // this tick, so a toggle of its own would have hidden it.
    EXPECT_FALSE(form->Image1->isHidden());
    form->Timer3Timer();
    EXPECT_TRUE(form->LabelPyrmeld->isHidden());
    EXPECT_TRUE(form->Image1->isHidden());
    form->Running = false;
    form->Timer3Timer();
    EXPECT_TRUE(form->Image1->isHidden()) << "stopping the run alone does not bring the flame back";
}

TEST_F(StatusTest, NoConnectionStopsTheBlinkWithEverythingVisible) {
    form->ShowConnected();
    form->Running = true;
    form->Timer3Timer(); // both hidden
    // Disabled beforehand so that the last check proves the controls are enabled again when the
    // connection is lost.
    form->DisableAllControls();
    form->ShowNoConnection();
    EXPECT_FALSE(form->Connected);
    EXPECT_FALSE(form->Running);
    EXPECT_FALSE(form->Timer3.Enabled());
    EXPECT_FALSE(form->LabelPyrmeld->isHidden());
    EXPECT_FALSE(form->Image1->isHidden());
    EXPECT_EQ(form->LabelPechka->text(), QStringLiteral("НЯМА ВРЪЗКА С ПЕЧКАТА"));
    EXPECT_EQ(EnabledCommandControls(), AllButTurbineIgnition);
}

} // namespace
