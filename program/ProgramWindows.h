// The program's windows: the panel's, and the trends window with the session history it shows.
#pragma once

#include <memory>

#include "panel/PanelWindows.h"
#include "session/SessionHistory.h"
#include "trends/TrendsWindow.h"

class ServiceWindow;

class ProgramWindows : public PanelWindows {
public:
    explicit ProgramWindows(StartOptions options);
    ~ProgramWindows() override;

    TrendsWindow& Trends() const { return *trends_; }
    SessionHistory& History() const { return *history_; }
    // The "Сервиз" window, opened from the main window's menu; destroy it before these windows.
    std::unique_ptr<ServiceWindow> MakeServiceWindow() const;

private:
    // Outlives the main window, whose feed reports into it to the end.
    std::unique_ptr<SessionHistory> history_ = std::make_unique<SessionHistory>();
    // One of the main window's own, so it closes with it.
    TrendsWindow* trends_ = nullptr;
};
