/*
 * Fills the report's lines from the settings table, placing each by its setting's index.
 */
#include "service/PanelReportLines.h"

#include "panel/SettingRows.h"

SettingsReport::Lines PanelReportLines() {
    SettingsReport::Lines lines;
    for (const SettingRow& row : SettingRows)
        lines[IndexOf(row.setting)] = {QString::fromUtf8(row.reportText), row.min, row.max};
    return lines;
}
