/*
 * Holds the expected sets of enabled controls and collects the actual set from a live form, so a
 * test can compare the two as plain sets, whatever the order of the widgets.
 */
#include "support/ControlSets.h"

#include <QPushButton>

#include "panel/Unit1.h"
#include "widgets/UpDown.h"

const std::set<QString> AllButTurbineIgnition{
    "Button1", "Button2", "Button3",  "Button4",  "Button9", "Button10", "Button15", "Button16", "Button7",
    "Button8", "Button11", "Button12", "UpDown1", "UpDown4", "UpDown5",  "UpDown3",  "UpDown6",  "UpDown2"};
const std::set<QString> SettingSpinners{"UpDown1", "UpDown4", "UpDown5", "UpDown3", "UpDown6"};

std::set<QString> With(std::set<QString> names, std::initializer_list<QString> more) {
    // The set came by value, so the caller's constant stays as it was; names already present are
    // not doubled.
    names.insert(more);
    return names;
}

std::set<QString> EnabledCommandControls(const TForm1& form) {
    std::set<QString> names;
    // Only the main window's own: the dialogs it owns have a Button1 too.
    for (QWidget* control : form.centralWidget()->findChildren<QWidget*>())
        if ((qobject_cast<QPushButton*>(control) || qobject_cast<UpDown*>(control)) && control->isEnabled())
            names.insert(control->objectName());
    return names;
}
