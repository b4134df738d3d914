/*
 * Turns the setting spinners' positions into a text report in Memo1 and saves that text to a file
 * the user picks. Saving takes the memo as it stands, so spinner changes since the last fill are
 * not in the file.
 */
#include <QCoreApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QPlainTextEdit>

#include "control/SettingsReport.h"
#include "panel/SettingRows.h"
#include "panel/Unit1.h"
#include "widgets/ReplaceQuestion.h"
#include "widgets/UpDown.h"

void TForm1::FillSettingsLog() {
    UpdateFrequencyLabels();
    SettingsReport::Values values{};
    // Indexed by setting, so the order of the rows does not matter here.
    for (const SettingRow& row : SettingRows) values[IndexOf(row.setting)] = (this->*row.spinner)->Position();
    Memo1->clear();
    for (const QString& line : SettingsReport::Lines(values)) Memo1->appendPlainText(line);
}

void TForm1::TabSheet4Show() { FillSettingsLog(); }

void TForm1::Image2Click() {
    const QString chosen = Ask.SaveDialog1(LastReportName);
    if (chosen.isEmpty()) return;
    // Kept as typed, even if the replacement is then declined or the write fails.
    LastReportName = chosen;
    const QString fileName = SettingsReport::NameFor(chosen);
    // The user picked `chosen`; a different file the rule lands on is not replaced unasked.
    if (!SettingsReport::SameName(fileName, chosen) && QFileInfo::exists(fileName) && !Ask.ConfirmReplace(fileName))
        return;

    const QString shown = Memo1->toPlainText();
    // Splitting an empty string would give one empty line, so an empty memo becomes no lines.
    const QStringList lines = shown.isEmpty() ? QStringList{} : shown.split(QLatin1Char('\n'));
    QString error;
    if (!SettingsReport::WriteFile(fileName, lines, error))
        QMessageBox::critical(this, QCoreApplication::applicationName(),
                              QStringLiteral("Cannot create file \"%1\". %2").arg(fileName, error));
}

QString TForm1::ShowSaveDialog(const QString& lastName) {
    return QFileDialog::getSaveFileName(this, QString(), lastName, QStringLiteral("txt (*.txt)"),
                                        nullptr, QFileDialog::DontConfirmOverwrite);
}

// Without the leading :: the name would find this one-argument member.
bool TForm1::AskReplace(const QString& fileName) { return ::AskReplace(this, fileName); }
