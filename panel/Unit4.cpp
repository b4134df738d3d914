/*
 * Hands OkDialog its caption, message and geometry, placed on the screen rather than over the
 * parent.
 */
#include "panel/Unit4.h"

TForm4* Form4 = nullptr;

TForm4::TForm4(QWidget* parent)
    : OkDialog(parent, {"Грешка", {468, 184}, "ГРЕШКА ПРИ ОТВАРЯНЕТО НА ПОРТА", {32, 49},
                        {192, 112}, Placement::OnScreen}) {
    setObjectName("Form4");
}
