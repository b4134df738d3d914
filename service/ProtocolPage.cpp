/*
 * Builds a form of text fields and turns it, together with what the window supplies, into a PDF on
 * disk. The constructor fills two fields from the settings store and gives the dialog and question
 * callbacks working defaults; Gather gets none, so the owner has to set it before Save runs. Save
 * then calls Gather, SaveDialog, ConfirmReplace where needed and WriteProtocol in turn, and ends
 * in ShowError or AskOpen.
 */
#include "service/ProtocolPage.h"

#include <QDesktopServices>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QUrl>

#include "common/SettingsStore.h"
#include "common/WholeFile.h"
#include "widgets/ReplaceQuestion.h"

namespace {

// The same workshop and technician visit after visit.
const QString WorkshopValue = QStringLiteral("Protocol/Workshop");
const QString TechnicianValue = QStringLiteral("Protocol/Technician");

} // namespace

ProtocolPage::ProtocolPage(QWidget* parent) : QWidget(parent) {
    const auto store = SettingsStore::Open();
    Workshop = new QLineEdit(store->value(WorkshopValue).toString());
    Technician = new QLineEdit(store->value(TechnicianValue).toString());
    Customer = new QLineEdit;
    Vehicle = new QLineEdit;
    Registration = new QLineEdit;
    SerialNumber = new QLineEdit;
    Notes = new QPlainTextEdit;
    SaveButton = new QPushButton(QStringLiteral("Запис PDF"));
    SaveButton->setObjectName("SaveProtocol");
    Outcome = new QLabel;
    auto* form = new QFormLayout(this);
    form->addRow(QStringLiteral("Сервиз"), Workshop);
    form->addRow(QStringLiteral("Техник"), Technician);
    form->addRow(QStringLiteral("Клиент"), Customer);
    form->addRow(QStringLiteral("Автомобил"), Vehicle);
    form->addRow(QStringLiteral("Регистрационен номер"), Registration);
    form->addRow(QStringLiteral("Сериен номер на отоплителя"), SerialNumber);
    form->addRow(QStringLiteral("Бележки"), Notes);
    form->addRow(SaveButton, Outcome);

    // editingFinished comes with Enter or loss of focus, not with each letter, and setText does
    // not emit it, so filling the form from code stores nothing. The lambda holds copies of the
    // pointer and the name, as the parameters are gone by the time the signal fires.
    const auto keep = [this](QLineEdit* edit, const QString& name) {
        connect(edit, &QLineEdit::editingFinished, this, [edit, name] { SettingsStore::Open()->setValue(name, edit->text()); });
    };
    keep(Workshop, WorkshopValue);
    keep(Technician, TechnicianValue);
    SaveDialog = [this](const QString& suggested) {
        return QFileDialog::getSaveFileName(this, QStringLiteral("Сервизен протокол"), suggested,
                                            QStringLiteral("PDF (*.pdf)"));
    };
    AskOpen = [this](const QString& fileName) {
        return QMessageBox::question(this, QStringLiteral("Сервиз"),
                                     QStringLiteral("Протоколът е записан в „%1“. Да се отвори ли?")
                                         .arg(QFileInfo(fileName).fileName())) == QMessageBox::Yes;
    };
    ConfirmReplace = [this](const QString& fileName) { return AskReplace(this, fileName); };
    ShowError = [this](const QString& message) { QMessageBox::critical(this, QStringLiteral("Сервиз"), message); };
    connect(SaveButton, &QPushButton::clicked, this, &ProtocolPage::Save);
}

void ProtocolPage::SetFields(const ProtocolFields& fields) {
    Workshop->setText(fields.workshop);
    Technician->setText(fields.technician);
    Customer->setText(fields.customer);
    Vehicle->setText(fields.vehicle);
    Registration->setText(fields.registration);
    SerialNumber->setText(fields.serialNumber);
    Notes->setPlainText(fields.notes);
}

ProtocolFields ProtocolPage::Fields() const {
    return {Workshop->text(),     Technician->text(),   Customer->text(),      Vehicle->text(),
            Registration->text(), SerialNumber->text(), Notes->toPlainText()};
}

bool ProtocolPage::Save() {
    // Gathered before the dialog opens, so the protocol and the suggested name carry the moment of
    // the click, however long the dialog stays open. At 14:07 with serial number 123 the name ends
    // in "-1407-123.pdf", and without a serial number in "-1407.pdf".
    const Protocol protocol = Gather();
    QString suggested = QStringLiteral("протокол-") + protocol.at.toString(QStringLiteral("yyyy-MM-dd-HHmm"));
    if (!protocol.fields.serialNumber.isEmpty()) suggested += QLatin1Char('-') + protocol.fields.serialNumber;
    const QString typed = SaveDialog(suggested + QStringLiteral(".pdf"));
    if (typed.isEmpty()) return false;
    const QString fileName = WithExtension(typed, QStringLiteral(".pdf"));
    // The dialog has already asked about the name it returned, so a second question comes only
    // when the extension changed it. Typing "visit" where "visit.pdf" exists asks here; picking
    // "visit.pdf" itself does not.
    if (fileName != typed && QFileInfo::exists(fileName) && !ConfirmReplace(fileName)) return false;
    QString error;
    if (!WriteProtocol(fileName, protocol, error)) {
        ShowError(QStringLiteral("Протоколът не е записан в „%1“: %2").arg(fileName, error));
        return false;
    }
    Outcome->setText(QStringLiteral("Записан: ") + fileName);
    // The file is written by now, so neither a "no" here nor a viewer that fails to open changes
    // the result.
    if (AskOpen(fileName)) QDesktopServices::openUrl(QUrl::fromLocalFile(fileName));
    return true;
}
