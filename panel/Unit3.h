// The error shown at start when no port could be opened, so the port list is empty.
#pragma once

#include "panel/OkDialog.h"

class TForm3 : public OkDialog {
    Q_OBJECT
public:
    explicit TForm3(QWidget* parent);
};

extern TForm3* Form3;
