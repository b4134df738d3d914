#include "Unit2.h"

#include <QComboBox>

TForm2* Form2 = nullptr;

TForm2::TForm2(QWidget* parent)
    : OkDialog(parent, {"Конфигурация", {266, 187}, "PORT", {24, 65}, {88, 136},
                        Placement::OverParent}) {
    setObjectName("Form2");
    // Not editable: only the listed ports can be chosen.
    ComboBox1 = new QComboBox(this);
    ComboBox1->setObjectName("ComboBox1");
    ComboBox1->setFont(TextFont());
    ComboBox1->setGeometry(104, 62, 121, 32);
    ComboBox1->addItem("COM1");
    ComboBox1->setCurrentIndex(0);
}
