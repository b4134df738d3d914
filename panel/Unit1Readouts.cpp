/*
 * Puts readings on the panel: raw voltage and temperature bytes come in as arguments and are
 * converted by Readouts, while the setting labels take their numbers from the spinners' current
 * positions.
 */
#include <QLabel>
#include <QProgressBar>

#include "common/Readouts.h"
#include "common/SettingUnits.h"
#include "panel/SettingRows.h"
#include "panel/Unit1.h"
#include "widgets/UpDown.h"

void TForm1::ShowVoltage(std::uint8_t raw) {
    Label6->setText(Readouts::HundredthsText(Readouts::VoltageHundredths(raw), QLocale::system()) +
                    QLatin1Char('v'));
    Label6->adjustSize();
    // The bar takes the raw byte, not the converted voltage; its range is 0 to 255, so any byte
    // fits.
    ProgressBar8->setValue(raw);
}

void TForm1::ShowTemperature(std::uint8_t raw) {
    const int celsius = Readouts::TemperatureCelsius(raw);
    Label11->setText(QString::number(celsius) + QLatin1Char('c'));
    Label11->adjustSize();
    // QProgressBar ignores a value outside its range, so without the cap a reading of 120 would
    // leave the old one on this bar, which ends at 100.
    ProgressBar9->setValue(std::min(celsius, 100));
}

void TForm1::UpdateFrequencyLabels() {
    const QLocale locale = QLocale::system();
    for (const SettingRow& row : SettingRows) {
        if (!row.frequencyLabel) continue;
        QLabel* label = this->*row.frequencyLabel;
        label->setText(SettingUnitText(row.setting, (this->*row.spinner)->Position(), locale));
        label->adjustSize();
    }
    ShowRunTimeUnit();
}

void TForm1::ShowRunTimeUnit() {
    Label14->setText(SettingUnitText(Setting::RunTime, UpDown2->Position(), QLocale::system()));
    Label14->adjustSize();
}
