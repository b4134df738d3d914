/*
 * Fills OkDialog with fixed texts, size and positions, placed over its parent.
 */
#include "panel/Unit3.h"

TForm3* Form3 = nullptr;

TForm3::TForm3(QWidget* parent)
    : OkDialog(parent, {"Грешка", {316, 197}, "НЕ Е НАМЕРЕН ПОРТ", {48, 65}, {120, 136},
                        Placement::OverParent}) {
    setObjectName("Form3");
}
