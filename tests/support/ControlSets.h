// The main window's command controls by name: which are enabled now, and the sets the status
// display and the actuator tests switch on. Shared by the suites and the monkey.
#pragma once

#include <QString>
#include <initializer_list>
#include <set>

class TForm1;

// What EnableAllControls and EnableSettingSpinners switch on.
extern const std::set<QString> AllButTurbineIgnition;
extern const std::set<QString> SettingSpinners;

std::set<QString> With(std::set<QString> names, std::initializer_list<QString> more);

// Object names of the command buttons and spinners of the main window that are enabled.
std::set<QString> EnabledCommandControls(const TForm1& form);
