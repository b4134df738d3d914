#include <QLabel>
#include <QProgressBar>

#include "common/Readouts.h"
#include "panel/SettingRows.h"
#include "panel/Unit1.h"
#include "widgets/UpDown.h"

void TForm1::ShowVoltage(std::uint8_t raw) {
    Label6->setText(Readouts::HundredthsText(Readouts::VoltageHundredths(raw), QLocale::system()) +
                    QLatin1Char('v'));
    Label6->adjustSize();
    ProgressBar8->setValue(raw);
}

void TForm1::ShowTemperature(std::uint8_t raw) {
    const int celsius = Readouts::TemperatureCelsius(raw);
    Label11->setText(QString::number(celsius) + QLatin1Char('c'));
    Label11->adjustSize();
    ProgressBar9->setValue(std::min(celsius, 100));
}

void TForm1::UpdateFrequencyLabels() {
    const QLocale locale = QLocale::system();
    for (const SettingRow& row : SettingRows) {
        if (!row.frequencyLabel) continue;
        QLabel* label = this->*row.frequencyLabel;
        label->setText(
            Readouts::HundredthsText(Readouts::FrequencyHundredths((this->*row.spinner)->Position()), locale) +
            QStringLiteral(" Hz"));
        label->adjustSize();
    }
    ShowRunTimeUnit();
}

void TForm1::ShowRunTimeUnit() {
    // Above 90 minutes the heater runs until stopped; 90 itself is still a run time.
    const bool continuous = UpDown2->Position() > 90;
    Label14->setText(continuous ? QStringLiteral("Непрекъснато") : QStringLiteral("Минути"));
    Label14->adjustSize();
}
