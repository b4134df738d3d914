// The configuration dialog: the choice of the serial port.
#pragma once

#include "OkDialog.h"

class QComboBox;

class TForm2 : public OkDialog {
    Q_OBJECT
public:
    explicit TForm2(QWidget* parent);

    QComboBox* ComboBox1 = nullptr;
};

extern TForm2* Form2;
