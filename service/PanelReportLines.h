// The lines of the report the main window saves, as the report reader takes them.
#pragma once

#include "service/SettingsReport.h"

// From the main window's settings table: each setting's text and its spinner's range.
SettingsReport::Lines PanelReportLines();
