#include <QCoreApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QPlainTextEdit>

#include "common/ReportFile.h"
#include "common/WholeFile.h"
#include "panel/SettingRows.h"
#include "panel/Unit1.h"
#include "widgets/ReplaceQuestion.h"
#include "widgets/UpDown.h"

void TForm1::FillSettingsLog() {
    UpdateFrequencyLabels();
    Memo1->clear();
    Memo1->appendPlainText(QStringLiteral("Настройки"));
    for (const SettingRow& row : SettingRows)
        Memo1->appendPlainText(QString::fromUtf8(row.reportText) + QString::number((this->*row.spinner)->Position()));
}

void TForm1::TabSheet4Show() { FillSettingsLog(); }

void TForm1::Image2Click() {
    const QString chosen = Ask.SaveDialog1(LastReportName);
    if (chosen.isEmpty()) return;
    LastReportName = chosen;
    const QString fileName = ReportFile::NameFor(chosen);
    // The user picked `chosen`; a different file the rule lands on is not replaced unasked.
    if (!ReportFile::SameName(fileName, chosen) && QFileInfo::exists(fileName) && !Ask.ConfirmReplace(fileName))
        return;

    const QString shown = Memo1->toPlainText();
    const QStringList lines = shown.isEmpty() ? QStringList{} : shown.split(QLatin1Char('\n'));
    const QByteArray bytes = ReportFile::Encode(lines, QStringEncoder(QStringConverter::System),
                                                QStringDecoder(QStringConverter::System));
    QString error;
    if (!WriteWholeFile(fileName, bytes, error))
        QMessageBox::critical(this, QCoreApplication::applicationName(),
                              QStringLiteral("Cannot create file \"%1\". %2").arg(fileName, error));
}

QString TForm1::ShowSaveDialog(const QString& lastName) {
    return QFileDialog::getSaveFileName(this, QString(), lastName, QStringLiteral("txt (*.txt)"),
                                        nullptr, QFileDialog::DontConfirmOverwrite);
}

bool TForm1::AskReplace(const QString& fileName) { return ::AskReplace(this, fileName); }
