// The error shown when the chosen serial port cannot be opened.
#pragma once

#include "panel/OkDialog.h"

class TForm4 : public OkDialog {
    Q_OBJECT
public:
    explicit TForm4(QWidget* parent);
};

extern TForm4* Form4;
