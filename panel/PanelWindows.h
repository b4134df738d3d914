// The main window and its three dialogs, created in the program's order with the program-wide
// pointers Form1..Form4 set, and cleared again when they go.
#pragma once

#include <memory>

#include "panel/Unit1.h"

class PanelWindows {
public:
    explicit PanelWindows(StartOptions options);
    virtual ~PanelWindows();
    PanelWindows(const PanelWindows&) = delete;
    PanelWindows& operator=(const PanelWindows&) = delete;

    TForm1& Main() const { return *form1_; }

protected:
    // Ends the windows now, for an owner whose members the main window reports into to the end.
    void DestroyWindows();

private:
    // Owns the dialogs; Form4 too, though it opens in the middle of the screen, so it gets no
    // taskbar button of its own.
    std::unique_ptr<TForm1> form1_;
};
