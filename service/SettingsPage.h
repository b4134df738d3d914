// The "Сервиз" window's page "Настройки": a saved settings report opened as a set of values,
// compared with what the heater holds, and written into it with every value read back, once the
// heater's own are kept as a backup.
#pragma once

#include <QWidget>
#include <array>
#include <functional>
#include <optional>

#include "link/SettingCodes.h"
#include "service/SettingsTransfer.h"

class HeaterControl;
class QLabel;
class QPushButton;
class QTableWidget;


class SettingsPage : public QWidget {
    Q_OBJECT
public:
    SettingsPage(HeaterControl& control, QWidget* parent = nullptr);

    // Shows what the main window holds now beside the file's values.
    void Refresh();
    // Whether the write may run now besides the heater's own state: not during the check.
    std::function<bool()> MayWrite = [] { return true; };

    QPushButton* OpenButton = nullptr;
    QPushButton* WriteButton = nullptr;
    QLabel* FileLabel = nullptr;
    QTableWidget* Table = nullptr;
    QLabel* Outcome = nullptr;

    // Returns the chosen file or an empty text when cancelled. Tests replace it.
    std::function<QString()> OpenDialog;
    // Tells why a file cannot be used or the write cannot run. Tests replace it.
    std::function<void(const QString& message)> ShowError;

    void Open();
    void Write();

    // The tab widget takes its height from its pages' heights for its width and leaves out a page
    // that has none: this one tells its plain height, so the window opens with all seven rows.
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int) const override { return sizeHint().height(); }

private:
    enum Column { Name, InHeater, InFile, Difference };

    HeaterControl& control_;
    std::optional<std::array<int, SettingCount>> fileValues_;
    std::optional<SettingTransfers> transfers_;
};
