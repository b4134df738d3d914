// Whether a set of seven settings may be written into the heater now; the write itself, its
// store and read-back are the heater control's, the same as the main window's button uses.
#pragma once

#include <QString>

#include "control/SettingTransfers.h"

class HeaterControl;

// Empty when the write may go ahead; otherwise why not, in words for the user.
QString WhyNotWrite(const HeaterControl& control);
