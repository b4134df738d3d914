// The configuration dialog: the choice of the serial port, or of a heater's network address.
#pragma once

#include <functional>

#include "common/SerialPorts.h"
#include "panel/OkDialog.h"

class QComboBox;
class QPushButton;

class TForm2 : public OkDialog {
    Q_OBJECT
public:
    explicit TForm2(QWidget* parent);

    // What each entry of ComboBox1 holds besides the label it shows.
    enum PortRole { PathRole = Qt::UserRole, AdapterRole, StableNameRole };

    void AddPort(const PortEntry& port);
    // Selects the first entry whose `role` matches `value`; false when none does.
    bool SelectPort(PortRole role, const QString& value, Qt::MatchFlags flags);
    // The device path of the chosen entry; empty when none is chosen.
    QString SelectedPort() const;
    QString SelectedStableName() const;
    // "Мрежов адрес...": asks for an address and, once it reads as one, lists and selects it.
    void Button2Click();

    // What the dialog asks the person at it; tests answer in their place.
    struct Questions {
        // Given the address shown first, returns the one typed, or empty text when cancelled.
        std::function<QString(const QString& shown)> NetworkAddress;
        // Told why the address typed was not taken.
        std::function<void(const QString& refusal)> AddressRefused;
    };
    Questions Ask;

    QComboBox* ComboBox1 = nullptr;
    QPushButton* Button2 = nullptr;
};

extern TForm2* Form2;
