/*
 * Opens a report, compares it with the heater and writes it, with two optional members deciding
 * what the table says. Open sets `fileValues_` and drops `transfers_`, Write fills `transfers_`
 * from the transfer's result, and Refresh redraws the rows from both and from what the control
 * holds. Refresh reads `fileValues_` without a check whenever `transfers_` is set, so a result
 * must never outlive the file values it was made from.
 */
#include "service/SettingsPage.h"

#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include "control/HeaterControl.h"
#include "control/SettingsReport.h"
#include "link/SettingRanges.h"
#include "service/SettingsBackup.h"

SettingsPage::SettingsPage(HeaterControl& control, QWidget* parent) : QWidget(parent), control_(control) {
    OpenButton = new QPushButton(QStringLiteral("Отвори отчет..."));
    WriteButton = new QPushButton(QStringLiteral("Запиши в печката"));
    FileLabel = new QLabel(QStringLiteral("Няма отворен отчет."));
    Table = new QTableWidget(SettingCount, 4);
    Table->setHorizontalHeaderLabels({QStringLiteral("Настройка"), QStringLiteral("В печката сега"),
                                      QStringLiteral("Във файла"), QStringLiteral("Разлика")});
    Table->verticalHeader()->hide();
    Table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    Table->setSelectionMode(QAbstractItemView::NoSelection);
    // The figures' headings are longer than the figures.
    for (const Column column : {Name, InHeater, InFile})
        Table->horizontalHeader()->setSectionResizeMode(column, QHeaderView::ResizeToContents);
    Table->horizontalHeader()->setStretchLastSection(true);
    // All seven rows at the window's first size.
    Table->setSizeAdjustPolicy(QAbstractScrollArea::AdjustToContents);
    // Rows are placed by IndexOf and not by the order of SettingRanges, so a row number is also
    // the index into the file's values and the transfers. The names are set once; Refresh replaces
    // only the other three columns.
    for (const SettingRange& range : SettingRanges)
        Table->setItem(static_cast<int>(IndexOf(range.setting)), Name,
                       new QTableWidgetItem(QString::fromUtf8(range.name)));
    Outcome = new QLabel;
    Outcome->setWordWrap(true);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(OpenButton);
    buttons->addWidget(FileLabel, 1);
    buttons->addWidget(WriteButton);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(buttons);
    layout->addWidget(Table);
    layout->addWidget(Outcome);

    OpenDialog = [this] {
        return QFileDialog::getOpenFileName(this, QStringLiteral("Отчет с настройки"), QString(),
                                            QStringLiteral("Отчет (*.txt);;Всички файлове (*)"));
    };
    ShowError = [this](const QString& message) { QMessageBox::warning(this, QStringLiteral("Сервиз"), message); };
    connect(OpenButton, &QPushButton::clicked, this, &SettingsPage::Open);
    connect(WriteButton, &QPushButton::clicked, this, &SettingsPage::Write);
    // Fills the value columns and, with no file open yet, disables the write button.
    Refresh();
}

void SettingsPage::Open() {
    const QString fileName = OpenDialog();
    // Cancelling keeps the report already open and the outcome of its last write.
    if (fileName.isEmpty()) return;
    const auto contents = SettingsReport::ReadFile(fileName);
    // The last write's results belong to the previous file. Kept, they would be compared with the
    // new file's values, or with none at all when the reading fails.
    transfers_.reset();
    Outcome->clear();
    if (!contents.values) {
        // A file that cannot be used also unloads the earlier one, so the write button cannot send
        // values the page no longer names.
        fileValues_.reset();
        FileLabel->setText(QStringLiteral("Няма отворен отчет."));
        // Redrawn before the message, so the page already shows that no report is open while the
        // message is up.
        Refresh();
        ShowError(contents.error + QStringLiteral("\nНищо не е изпратено към печката."));
        return;
    }
    fileValues_ = contents.values;
    FileLabel->setText(fileName);
    Refresh();
}

void SettingsPage::Write() {
    if (!fileValues_) return;
    if (!MayWrite()) {
        ShowError(QStringLiteral("Първо спрете проверката."));
        return;
    }
    // Asked at the click, since the heater's state can change after the button was enabled.
    if (const QString why = WhyNotWrite(control_); !why.isEmpty()) {
        ShowError(why);
        return;
    }
    // Taken after the checks, so a refused write leaves no backup file behind, and before the
    // first value goes out.
    const SettingsBackup backup = BackUpSettings(control_);
    if (!backup.saved) {
        ShowError(QStringLiteral("Досегашните настройки на печката не са запазени: %1.\nНищо не е записано в печката.")
                      .arg(backup.error));
        return;
    }
    WriteButton->setEnabled(false);
    // Another report opened meanwhile would mix two files in one heater.
    OpenButton->setEnabled(false);
    // The file's values must stay the same across this call: the count below and Refresh compare
    // the results with them again.
    const SettingTransfers transfers = control_.WriteStoreReadBack(*fileValues_);
    // Only this button is given back here; Refresh at the end enables the write button again.
    OpenButton->setEnabled(true);
    transfers_ = transfers;
    int matching = 0;
    // Counts what was read back as wanted, not what was sent: with two settings kept at other
    // values the text reports 5 of 7.
    for (std::size_t setting = 0; setting < SettingCount; ++setting)
        if (transfers[setting].Matches((*fileValues_)[setting])) ++matching;
    QString outcome = matching == static_cast<int>(SettingCount)
                          ? QStringLiteral("Всички седем настройки са записани и прочетени обратно.")
                          : QStringLiteral("Съвпадат %1 от 7 настройки; вижте колоната „Разлика“.").arg(matching);
    // Storing is confirmed apart from the values, so this can follow even a full match.
    if (!transfers.stored)
        outcome += QStringLiteral(" Печката не потвърди запазването: стойностите са записани, но не са запазени.");
    outcome += QStringLiteral("\nДосегашните настройки на печката са запазени в %1").arg(backup.fileName);
    Outcome->setText(outcome);
    Refresh();
}

void SettingsPage::Refresh() {
    for (const SettingRange& range : SettingRanges) {
        const std::size_t setting = IndexOf(range.setting);
        const int line = static_cast<int>(setting);
        const int inHeater = control_.SettingHeld(range.setting);
        Table->setItem(line, InHeater, new QTableWidgetItem(QString::number(inHeater)));
        Table->setItem(line, InFile, new QTableWidgetItem(fileValues_ ? QString::number((*fileValues_)[setting])
                                                                      : QStringLiteral("—")));
        QString difference;
        bool marked = false;
        if (transfers_) {
            const SettingTransfer& transfer = (*transfers_)[setting];
            // After a write the mark comes from the transfer's own result, not from the value the
            // control holds.
            marked = !transfer.Matches((*fileValues_)[setting]);
            // The factory wording needs a mismatch, so a factory setting that already equals the
            // file reads as confirmed. With 20 in the file and 18 kept, an ordinary setting shows
            // "печката запази 18". Without a value read back, `written` tells a sent value from an
            // unconfirmed one.
            difference = transfer.factoryOnly && transfer.kept && marked
                             ? QStringLiteral("фабрична настройка, не се променя")
                         : transfer.kept ? (marked ? QStringLiteral("печката запази %1").arg(*transfer.kept)
                                                 : QStringLiteral("записано и потвърдено"))
                         : transfer.written ? QStringLiteral("записано, не е прочетено обратно")
                                            : QStringLiteral("не е потвърдено");
        } else if (fileValues_) {
            // Before a write this is a forecast: a factory setting that differs is announced as
            // one that will not change.
            marked = (*fileValues_)[setting] != inHeater;
            difference = !marked                          ? QStringLiteral("същата")
                         : control_.FactoryOnly(range.setting) ? QStringLiteral("фабрична настройка, не се променя")
                                                         : QStringLiteral("различна");
        }
        // A new item each time starts in the plain style, so bold and colour from an earlier
        // redraw need no clearing.
        auto* item = new QTableWidgetItem(difference);
        if (marked) {
            QFont bold = item->font();
            bold.setBold(true);
            item->setFont(bold);
            item->setForeground(QColor(0xe8, 0x55, 0x6f)); // the style's ruby label, readable on graphite
        }
        Table->setItem(line, Difference, item);
    }
    // Depends on the file alone; Write checks the rest when clicked.
    WriteButton->setEnabled(fileValues_.has_value());
}
