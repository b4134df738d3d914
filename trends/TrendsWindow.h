// The "Графика" window: the chart and the frame monitor of the session, on two pages. Non-modal;
// its size and place are kept beside the saved port.
#pragma once

#include <QTimer>
#include <QWidget>
#include <functional>

class ExchangeMonitor;
class QTabWidget;
class SessionHistory;
class TrendsChart;

class TrendsWindow : public QWidget {
    Q_OBJECT
public:
    // A window of `owner`'s, which closes with it.
    TrendsWindow(const SessionHistory& history, QWidget* owner);
    ~TrendsWindow() override;

    // Opens it, or brings it to the front.
    void Present();

    QTabWidget* Pages = nullptr;
    TrendsChart* Chart = nullptr;
    ExchangeMonitor* Monitor = nullptr;

    // Given a suggested name, returns the chosen one or an empty text when cancelled. Tests
    // replace it.
    std::function<QString(const QString& suggested)> SaveDialog;
    // Returns the recording chosen to open, or an empty text when cancelled. Tests replace it.
    std::function<QString()> OpenDialog;
    // Shows why a file could not be written or opened. Tests replace it.
    std::function<void(const QString& error)> ShowError;
    // Asked before ".csv" added to the name typed makes it an existing file's.
    std::function<bool(const QString& fileName)> ConfirmReplace;

protected:
    void hideEvent(QHideEvent* event) override;

private:
    void Refresh();
    void Save(bool readings);
    void OpenRecording();
    void KeepGeometry() const;

    const SessionHistory& history_;
    QTimer refresh_;
    bool placed_ = false;
};
