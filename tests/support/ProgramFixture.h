// The panel's windows with the program's own beside them (the trends window, the session
// history), for the suites of those windows.
#pragma once

#include "program/ProgramWindows.h"
#include "support/PanelFixture.h"

class ProgramFixture : public PanelFixture {
protected:
    std::unique_ptr<PanelWindows> MakeWindows(StartOptions options) const override {
        return std::make_unique<ProgramWindows>(std::move(options));
    }
    ProgramWindows& Windows() const { return WindowsAs<ProgramWindows>(); }
};
