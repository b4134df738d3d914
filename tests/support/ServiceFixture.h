// The main window connected to a simulated heater on a pseudo-terminal, the "Сервиз" window over
// it, and the poll cycle on, as the check takes its readings from it.
#pragma once

#include <QTemporaryDir>
#include <memory>

#include "service/ServiceWindow.h"
#include "simulator/HeaterServer.h"
#include "simulator/PseudoTerminal.h"
#include "support/ProgramFixture.h"

class ServiceFixture : public ProgramFixture {
protected:
    void SetUp() override {
        CreateWindows({QString::fromStdString(heater.SlavePath())});
        service = Windows().MakeServiceWindow();
        ASSERT_TRUE(ShowAndConnect());
        form->Timer1.SetEnabled(true);
    }

    // Five times the clock, so the start test is over in seconds.
    HeaterServer heater{std::make_unique<PseudoTerminal>(), {.speed = 5}};
    std::unique_ptr<ServiceWindow> service;
    QTemporaryDir files;
};
