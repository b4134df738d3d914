// The heater's controller as a pure model: request bytes in, reply writes out, time moved on by the
// caller. It has no threads and no clock, so the same input always gives the same output.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "link/Frame.h"
#include "simulator/HeaterSettings.h"
#include "simulator/ReplyShaper.h"
#include "simulator/RequestReader.h"

struct Actuators {
    bool glowPlug = false;
    bool waterPump = false;
    bool fuelPump = false;
    bool turbine = false;
    bool operator==(const Actuators&) const = default;
};

// The vehicle's supply as the heater sees it with nothing of its own switched on.
struct Supply {
    double volts = 13.1;
    // Half the swing of a slow ripple on it.
    double rippleVolts = 0.15;
};

struct ReceivedRequest {
    std::chrono::milliseconds at; // since the controller was made
    std::uint8_t command;
    std::uint8_t value;
};

// "<ms> 0x<command> <value>", as the trace file has it.
std::string TraceLine(const ReceivedRequest& request);

class HeaterController {
public:
    static constexpr std::chrono::seconds IgnitionTime{30};
    static constexpr std::chrono::seconds Burn1Time{60};
    static constexpr std::chrono::seconds PurgeTime{20};
    static constexpr double AmbientCelsius = 22.0;

    using RequestObserver = std::function<void(const ReceivedRequest&)>;

    // Starts from the settings saved in stateFile when it can be read, else from the factory
    // values. SaveSettings and FactoryReset rewrite it; with no path the settings are not kept.
    explicit HeaterController(std::filesystem::path stateFile = {});

    // Takes whatever bytes arrived, in any pieces; returns the writes answering the requests
    // they completed, timed from now.
    std::vector<Output> Receive(std::span<const std::uint8_t> bytes);
    void Advance(std::chrono::microseconds elapsed);
    std::chrono::microseconds Now() const { return now_; }

    void SetFaults(const FaultSettings& faults) { shaper_.SetFaults(faults); }
    // A flame that never catches (no fuel, a dead glow plug): ignition goes on until STOP.
    void SetFlameFails(bool fails) { flameFails_ = fails; }
    // A battery that sags or recovers, or a steady bench supply.
    void SetSupply(const Supply& supply) { supply_ = supply; }
    // Called for every valid request, before it is carried out.
    void SetRequestObserver(RequestObserver observer) { observer_ = std::move(observer); }

    HeaterMode Mode() const { return mode_; }
    const Actuators& Switches() const { return actuators_; }
    double Volts() const;
    double Celsius() const { return celsius_; }
    const Settings& Current() const { return current_; }
    const Settings& Stored() const { return stored_; }

private:
    // Carries out one request; returns the value its reply carries.
    std::uint8_t Carry(const FrameContent& request);
    void Enter(HeaterMode mode);
    void Persist();
    bool Burning() const;
    // How long the run lasts from Start while burning; none when it runs until stopped.
    std::optional<std::chrono::microseconds> RunLength() const;
    void FinishDuePhases();
    std::chrono::microseconds UntilNextChange() const;
    std::optional<std::chrono::microseconds> PhaseLength() const;

    std::filesystem::path stateFile_;
    RequestReader reader_;
    ReplyShaper shaper_;
    RequestObserver observer_;

    std::chrono::microseconds now_{0};
    std::chrono::microseconds inPhase_{0};
    std::chrono::microseconds sinceStart_{0};
    HeaterMode mode_ = HeaterMode::Stopped;
    Actuators actuators_;
    double celsius_ = AmbientCelsius;
    Supply supply_;
    bool flameFails_ = false;
    Settings current_;
    Settings stored_;
};
