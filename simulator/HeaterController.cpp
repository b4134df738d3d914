/*
 * Simulates a heater: request bytes are decoded, carried out against the mode, actuators and
 * settings, and answered with writes stamped in the model's own time. That time moves only through
 * Advance, which steps from one phase change to the next while the temperature nears the phase's
 * target. Every mode change goes through Enter, which restarts the phase clock and sets the
 * actuators the phase calls for. Settings exist as a working copy and a stored copy, and only the
 * stored one is written to the file.
 */
#include "simulator/HeaterController.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iterator>
#include <optional>

#include "simulator/StateFile.h"

using namespace std::chrono_literals;

namespace {

struct Phase {
    std::optional<std::chrono::microseconds> length; // untimed phases last until a command
    // Read only when a length is in force, so its value in an untimed phase has no effect.
    HeaterMode next; // where a timed phase leads
    double targetCelsius;
    Actuators actuators;
};

// Indexed by HeaterMode.
const Phase Phases[] = {
    {std::nullopt, HeaterMode::Stopped, HeaterController::AmbientCelsius, {}},
    {HeaterController::IgnitionTime, HeaterMode::Burn1, 35.0, {true, true, true, true}},
    {HeaterController::Burn1Time, HeaterMode::Burn2, 65.0, {false, true, true, true}},
    {std::nullopt, HeaterMode::Burn2, 82.0, {false, true, true, true}},
    // The turbine and the water pump run on to carry the heat away.
    {HeaterController::PurgeTime,
     HeaterMode::Stopped,
     HeaterController::AmbientCelsius,
     {false, true, false, true}},
};

const Phase& PhaseOf(HeaterMode mode) {
    return Phases[static_cast<std::size_t>(mode)];
}

// Short enough that a demo shows the housing warm up within the first minute.
constexpr std::chrono::duration<double> WarmUpTime = 45s;

struct Switch {
    Command on;
    Command off;
    // The member pointer lets Carry switch an actuator and Volts add up its sag from the same
    // table.
    bool Actuators::*member;
    // What it pulls the supply down by while on: the glow plug draws by far the most current,
    // the dosing pump hardly any.
    double sagVolts;
};

constexpr Switch SwitchTable[] = {
    {Command::GlowPlugOn, Command::GlowPlugOff, &Actuators::glowPlug, 1.0},
    {Command::WaterPumpOn, Command::WaterPumpOff, &Actuators::waterPump, 0.25},
    {Command::FuelPumpOn, Command::FuelPumpOff, &Actuators::fuelPump, 0.1},
    {Command::TurbineOn, Command::TurbineOff, &Actuators::turbine, 0.4},
};

constexpr std::chrono::microseconds RipplePeriod = 8s;

std::uint8_t RawVolts(double volts) {
    // 13.1 V gives 12.35 * 512 / 43 = 147.05, sent as 147. The clamp keeps the cast from wrapping:
    // 0.75 V and below give 0, and from about 22.2 V up it stays at 255.
    return static_cast<std::uint8_t>(std::clamp(std::lround((volts - 0.75) * 512 / 43), 0L, 255L));
}

// The inverse of the panel's temperature table: one count per degree up to 51 C, then coarser.
std::uint8_t RawTemperature(double celsius) {
    struct Point {
        double celsius;
        double raw;
    };
    constexpr Point Curve[] = {{0, 0}, {51, 51}, {56, 60}, {68, 80}, {78, 100}, {88, 119}};
    if (celsius <= Curve[0].celsius) return 0;
    // Finds the first point at or above the temperature. The early return for 0 and below means it
    // is never the first point, so the one before it exists.
    const auto* upper = std::find_if(std::begin(Curve), std::end(Curve),
                                     [&](const Point& point) { return point.celsius >= celsius; });
    if (upper == std::end(Curve)) return static_cast<std::uint8_t>(std::prev(upper)->raw);
    const Point& lower = *std::prev(upper);
    // Linear between two points: 62 C lies halfway from 56 to 68, so the count is halfway from 60
    // to 80, which is 70. Above 88 C the count stays at 119.
    const double share = (celsius - lower.celsius) / (upper->celsius - lower.celsius);
    return static_cast<std::uint8_t>(std::lround(lower.raw + share * (upper->raw - lower.raw)));
}

} // namespace

std::string TraceLine(const ReceivedRequest& request) {
    char line[48];
    std::snprintf(line, sizeof line, "%lld 0x%02X %u", static_cast<long long>(request.at.count()),
                  unsigned{request.command}, unsigned{request.value});
    return line;
}

HeaterController::HeaterController(std::filesystem::path stateFile)
    : stateFile_(std::move(stateFile)) {
    const auto saved = stateFile_.empty() ? std::nullopt : LoadState(stateFile_);
    current_ = stored_ = saved.value_or(FactorySettings());
}

std::vector<Output> HeaterController::Receive(std::span<const std::uint8_t> bytes) {
    std::vector<Output> outputs;
    for (const FrameContent& request : reader_.Feed(bytes)) {
        if (observer_)
            observer_({std::chrono::duration_cast<std::chrono::milliseconds>(now_), request.command,
                       request.value});
        // The request takes effect before its reply is shaped, so whatever the shaper does to the
        // reply, the command has been carried out.
        auto writes = shaper_.Shape(request.command, Carry(request), now_);
        outputs.insert(outputs.end(), std::make_move_iterator(writes.begin()),
                       std::make_move_iterator(writes.end()));
    }
    return outputs;
}

void HeaterController::Advance(std::chrono::microseconds elapsed) {
    // In steps that end where a phase does, so the result does not depend on how time is cut.
    for (;;) {
        // Runs before the test of elapsed, so a phase that ends exactly with the last step is left
        // before returning. It also guarantees that the step below is longer than zero.
        FinishDuePhases();
        if (elapsed <= 0us) return;
        const auto step = std::min(elapsed, UntilNextChange());
        const double target = PhaseOf(mode_).targetCelsius;
        // Closes the gap to the target exponentially. Ignition from 22 C toward 35 C leaves 13 *
        // exp(-30/45) = 6.7 degrees after its 30 s, so about 28.3 C.
        celsius_ = target + (celsius_ - target) * std::exp(-(step / WarmUpTime));
        now_ += step;
        inPhase_ += step;
        sinceStart_ += step;
        elapsed -= step;
    }
}

double HeaterController::Volts() const {
    const double share = static_cast<double>((now_ % RipplePeriod).count()) /
                         static_cast<double>(RipplePeriod.count());
    // Swings from 1 at the start of a period to -1 halfway and back. With the default supply that
    // is 13.25 V at 0 s and 12.95 V at 4 s; all four actuators together take off another 1.75 V.
    const double triangle = 4 * std::abs(share - 0.5) - 1;
    double sag = 0.0;
    for (const Switch& entry : SwitchTable)
        if (actuators_.*entry.member) sag += entry.sagVolts;
    return supply_.volts + supply_.rippleVolts * triangle - sag;
}

std::uint8_t HeaterController::Carry(const FrameContent& request) {
    // The reply carries the clamped value, so the sender learns what was really kept. It changes
    // only the working copy until SaveSettings.
    if (const auto setting = SettingSetBy(request.command))
        return current_[IndexOf(*setting)] = Clamp(*setting, request.value);
    if (const auto setting = SettingReadBy(request.command)) return current_[IndexOf(*setting)];
    for (const Switch& entry : SwitchTable) {
        if (request.command == CodeOf(entry.on) || request.command == CodeOf(entry.off)) {
            // Works in every mode and holds until the next Enter, which puts back the phase's own
            // actuators.
            actuators_.*entry.member = request.command == CodeOf(entry.on);
            return 0;
        }
    }
    switch (static_cast<Command>(request.command)) {
    case Command::Start:
        // Start during a burn is ignored and does not lengthen the run; during a purge it ignites
        // again.
        if (!Burning()) {
            Enter(HeaterMode::Ignition);
            // Reset here and not in Enter, because the run is counted across ignition and both
            // burn phases.
            sinceStart_ = 0us;
        }
        break;
    case Command::Stop:
        // Stop during a purge changes nothing, so the purge keeps its full length.
        if (Burning()) Enter(HeaterMode::Purge);
        // At rest it ends a test of the actuators too.
        else if (mode_ == HeaterMode::Stopped) Enter(HeaterMode::Stopped);
        break;
    case Command::QueryMode:
        return static_cast<std::uint8_t>(mode_);
    case Command::ReadVoltage:
        return RawVolts(Volts());
    case Command::ReadTemperature:
        return RawTemperature(celsius_);
    case Command::SaveSettings:
        stored_ = current_;
        Persist();
        break;
    case Command::FactoryReset:
        // Both copies are replaced, so unsaved changes are lost as well.
        current_ = stored_ = FactorySettings();
        Persist();
        break;
    default: // acknowledged with 0, as AfterSwitchOff, BeforeSettingsRead and unknown codes are
        break;
    }
    return 0;
}

void HeaterController::Enter(HeaterMode mode) {
    mode_ = mode;
    inPhase_ = 0us;
    actuators_ = PhaseOf(mode).actuators;
}

void HeaterController::Persist() {
    if (!stateFile_.empty()) SaveState(stateFile_, stored_);
}

bool HeaterController::Burning() const {
    return mode_ == HeaterMode::Ignition || mode_ == HeaterMode::Burn1 ||
           mode_ == HeaterMode::Burn2;
}

std::optional<std::chrono::microseconds> HeaterController::RunLength() const {
    const auto runTime = current_[IndexOf(Setting::RunTime)];
    if (!Burning() || runTime > LongestTimedRun) return std::nullopt;
    // Counted from Start, so the 90 s of ignition and Burn1 are part of it.
    return std::chrono::minutes(runTime);
}

void HeaterController::FinishDuePhases() {
    for (;;) {
        const auto length = PhaseLength();
        // Tested before the phase's end, so when both fall due together the heater purges instead
        // of moving to the next burn phase. Purge does not count as burning, so the run cannot end
        // twice.
        if (const auto run = RunLength(); run && sinceStart_ >= *run)
            Enter(HeaterMode::Purge);
        else if (length && inPhase_ >= *length)
            Enter(PhaseOf(mode_).next);
        else
            return;
    }
}

// Expects FinishDuePhases to have run, otherwise the result may be zero or negative. Ten seconds
// into a normal ignition with no nearer run end it gives 20 s; with nothing timed, the maximum, so
// Advance takes all that remains in one step.
std::chrono::microseconds HeaterController::UntilNextChange() const {
    auto until = std::chrono::microseconds::max();
    if (const auto length = PhaseLength()) until = *length - inPhase_;
    if (const auto run = RunLength()) until = std::min(until, *run - sinceStart_);
    return until;
}

std::optional<std::chrono::microseconds> HeaterController::PhaseLength() const {
    // Only the phase's own limit is lifted; ignition counts as burning, so a timed run still ends
    // it in a purge.
    if (mode_ == HeaterMode::Ignition && flameFails_) return std::nullopt;
    return PhaseOf(mode_).length;
}
