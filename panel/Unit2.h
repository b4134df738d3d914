// The configuration dialog: the choice of the serial port.
#pragma once

#include "common/SerialPorts.h"
#include "panel/OkDialog.h"

class QComboBox;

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

    QComboBox* ComboBox1 = nullptr;
};

extern TForm2* Form2;
