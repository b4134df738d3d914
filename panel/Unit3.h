// The error shown when no serial port answers.
#pragma once

#include "OkDialog.h"

class TForm3 : public OkDialog {
    Q_OBJECT
public:
    explicit TForm3(QWidget* parent);
};

extern TForm3* Form3;
