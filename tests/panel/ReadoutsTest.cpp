/*
 * Checks how raw readings and spinner positions become label text and bar positions on a panel
 * window created with no ports. The tests call the form's display methods directly, so no exchange
 * with a heater is needed. Expected fractions are built with the system locale's decimal
 * separator, which lets them hold under any locale.
 */
#include <gtest/gtest.h>

#include <QLabel>
#include <QProgressBar>

#include "common/Readouts.h"
#include "support/PanelFixture.h"
#include "widgets/UpDown.h"

namespace {

const QLocale Dot(QLocale::English, QLocale::UnitedStates);

class ReadoutsOnWindow : public PanelFixture {
protected:
    void SetUp() override { CreateWindows({}); }
};

TEST_F(ReadoutsOnWindow, LabelsAndBarsShowTheReadings) {
    form->ShowVoltage(150);
    const QString separator = QLocale::system().decimalPoint();
    EXPECT_EQ(form->Label6->text(), "13" + separator + "35v");
    EXPECT_EQ(form->ProgressBar8->value(), 150);
    form->ShowTemperature(119);
    EXPECT_EQ(form->Label11->text(), "88c");
    EXPECT_EQ(form->ProgressBar9->value(), 88);
    // The label goes on to 156 while the bar stops at 100.
    form->ShowTemperature(255);
    EXPECT_EQ(form->Label11->text(), "156c");
    EXPECT_EQ(form->ProgressBar9->value(), 100);
}

TEST_F(ReadoutsOnWindow, FrequencyLabelsAndTheRunTimeUnitFollowTheSpinners) {
    form->UpDown1->SetPosition(70);
    form->UpDown4->SetPosition(10);
    form->UpDown5->SetPosition(255); // clamped to 100
    form->UpDown2->SetPosition(90);
    form->UpdateFrequencyLabels();
    // Frequency is 100 divided by the position: 100 / 70 gives 1.43, 100 / 10 gives 10 and 100 /
    // 100 gives 1.
    EXPECT_EQ(form->Label17->text(), "1" + QLocale::system().decimalPoint() + "43 Hz");
    EXPECT_EQ(form->Label18->text(), "10 Hz");
    EXPECT_EQ(form->Label20->text(), "1 Hz");
    EXPECT_EQ(form->Label14->text(), "Минути");
    form->UpDown2->SetPosition(91);
    form->UpdateFrequencyLabels();
    EXPECT_EQ(form->Label14->text(), "Непрекъснато");
}

} // namespace
