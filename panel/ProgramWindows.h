// The program's four windows, created in the program's order with the program-wide pointers
// Form1..Form4 set, and cleared again when they go.
#pragma once

#include <memory>

#include "SessionHistory.h"
#include "TrendsWindow.h"
#include "Unit1.h"

class ProgramWindows {
public:
    explicit ProgramWindows(StartOptions options);
    ~ProgramWindows();
    ProgramWindows(const ProgramWindows&) = delete;
    ProgramWindows& operator=(const ProgramWindows&) = delete;

    TForm1& Main() const { return *form1_; }
    TrendsWindow& Trends() const { return *trends_; }
    SessionHistory& History() const { return *history_; }

private:
    // Outlives the main window, whose feed reports into it to the end.
    std::unique_ptr<SessionHistory> history_ = std::make_unique<SessionHistory>();
    // Owns the dialogs; Form4 too, though it opens in the middle of the screen, so it gets no
    // taskbar button of its own.
    std::unique_ptr<TForm1> form1_;
    // One of the main window's own, so it closes with it.
    TrendsWindow* trends_ = nullptr;
};
