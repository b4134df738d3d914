// The "Сервиз" window's page "Протокол": who, for whom and on what, and the PDF of the visit.
#pragma once

#include <QWidget>
#include <functional>

#include "service/Protocol.h"

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

class ProtocolPage : public QWidget {
    Q_OBJECT
public:
    explicit ProtocolPage(QWidget* parent = nullptr);

    ProtocolFields Fields() const;
    // Fills every field, the kept workshop and technician too, without keeping them for next time.
    void SetFields(const ProtocolFields& fields);
    // Saves the protocol `gather` makes as the file the dialog names; true when it was written.
    bool Save();

    QLineEdit* Workshop = nullptr;
    QLineEdit* Technician = nullptr;
    QLineEdit* Customer = nullptr;
    QLineEdit* Vehicle = nullptr;
    QLineEdit* Registration = nullptr;
    QLineEdit* SerialNumber = nullptr;
    QPlainTextEdit* Notes = nullptr;
    QPushButton* SaveButton = nullptr;
    QLabel* Outcome = nullptr;

    // The rest of the protocol, from the check and the heater; set by the window.
    std::function<Protocol()> Gather;
    // Given a suggested name, returns the chosen one or an empty text when cancelled. Tests
    // replace these and the questions below.
    std::function<QString(const QString& suggested)> SaveDialog;
    // After saving: true to open the file in the system's viewer.
    std::function<bool(const QString& fileName)> AskOpen;
    // Asked before the protocol replaces a file the dialog did not ask about: the name typed
    // without ".pdf" that the extension made into an existing one.
    std::function<bool(const QString& fileName)> ConfirmReplace;
    std::function<void(const QString& message)> ShowError;
};
