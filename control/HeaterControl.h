// The face through which every window but the main one drives the heater: the main window
// implements it over its own exchanges, its poll cycle and its one record of what is switched on
// and what is owed, so nothing switched elsewhere escapes that record or its interlock.
#pragma once

#include <QString>
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "control/SettingTransfers.h"
#include "link/SettingCodes.h"

class QObject;
class SessionFeed;

class HeaterControl {
public:
    // Numbered 0 glow plug, 1 water pump, 2 fuel pump, 3 turbine.
    static constexpr int ActuatorCount = 4;
    // The poll cycle reads one quantity a tick: the mode, the voltage, the temperature in turn.
    static constexpr int PollTickMs = 1000;
    static constexpr int PollCycleTicks = 3;

    virtual ~HeaterControl() = default;

    // Lives as long as the control: parent of what waits on it.
    virtual QObject* Context() = 0;
    // Exchanges, readings and commands as they happen.
    virtual SessionFeed& Session() = 0;
    // The port open now, empty when none is.
    virtual std::string PortInUse() const = 0;

    virtual bool HeaterReachable() const = 0;
    // Reachable, reporting mode 0 and owed nothing: the only state in which another window may
    // switch an actuator or start the heater.
    virtual bool HeaterAtRest() const = 0;
    // Started and not yet stopped, by whichever window.
    virtual bool HeaterRunning() const = 0;
    // A command now would be refused by the exchange under way, or find no port during a
    // reselection's pause.
    virtual bool CommandMustWait() const = 0;
    // Runs `act` now when no command must wait, or from the event loop as soon as none must; it
    // goes with `context`. What runs inside a wait (a timer, a reading) hands its command over
    // this way, so nothing is sent from inside another exchange.
    virtual void WhenFree(QObject* context, std::function<void()> act) = 0;

    // One actuator at a time: the one left on is switched off first. True when the heater
    // confirmed the on.
    virtual bool SwitchActuatorOn(int actuator) = 0;
    // An off the heater does not confirm stays owed and is sent again.
    virtual void SwitchActuatorOff(int actuator) = 0;
    virtual bool ActuatorLeftOn() const = 0;
    virtual bool ActuatorOwed(int actuator) const = 0;
    // How the panel names it, as its label does.
    virtual QString ActuatorName(int actuator) const = 0;
    // START, as the main window's СТАРТ gives it.
    virtual void StartHeater() = 0;
    // A STOP owed until the heater confirms it, sent now or as soon as it can be.
    virtual void OweStop() = 0;
    virtual bool SomethingOwed() const = 0;
    // What is owed, in words for the user.
    virtual QString OwedNames() const = 0;
    // Sends what is owed on the port it was owed on; true when nothing is owed any more.
    virtual bool DeliverOwed() = 0;

    // Writes `values` (indexed by IndexOf(setting)), stores them and reads all seven back, as the
    // main window's "Запис на Настройките в Печката" does; the factory-only value is sent back as
    // the heater has it.
    virtual SettingTransfers WriteStoreReadBack(const std::array<int, SettingCount>& values) = 0;
    // What the heater last answered for each setting on this connection, unclamped.
    virtual std::array<std::optional<int>, SettingCount> SettingsLastRead() const = 0;
    // The value the panel holds for a setting: the one last read or set.
    virtual int SettingHeld(Setting setting) const = 0;
    // Set in the factory only: never changed from the panel, by hand or from a file.
    virtual bool FactoryOnly(Setting setting) const = 0;

    // Whatever else drives the heater: `takingOver` is called before the main window's own
    // commands and its close (`closing` then), so it ends first; `driving` tells whether it has
    // something under way. Empty functions hand the heater back.
    virtual void HandOver(std::function<void(bool closing)> takingOver, std::function<bool()> driving) = 0;
};
