// The simulated heater's controller as a model: frames, phases, settings, faults, options.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "link/Frame.h"
#include "simulator/HeaterController.h"
#include "simulator/HeaterOptions.h"
#include "simulator/HeaterSettings.h"

using namespace std::chrono_literals;
using Bytes = std::vector<std::uint8_t>;

namespace {

// Reads numbers in base 16 until the text ends or something else turns up, so "FA 32" becomes the
// two bytes 0xFA and 0x32. A mistyped word cuts the result short without an error.
Bytes Hex(std::string_view text) {
    Bytes bytes;
    std::istringstream in{std::string(text)};
    unsigned byte = 0;
    while (in >> std::hex >> byte)
        bytes.push_back(static_cast<std::uint8_t>(byte));
    return bytes;
}

// Flattens the writes into the bytes the panel would see, losing their delays and boundaries.
// Tests about timing or splitting look at the outputs themselves. No outputs give no bytes, which
// is how an unanswered request shows.
Bytes Joined(const std::vector<Output>& outputs) {
    Bytes bytes;
    for (const Output& output : outputs)
        bytes.insert(bytes.end(), output.bytes.begin(), output.bytes.end());
    return bytes;
}

Bytes Wire(const Frame& frame) {
    return {frame.begin(), frame.end()};
}

// Hands the request straight to the controller. No time passes in the model, and the outputs come
// back with their delays as numbers, so nothing here waits.
std::vector<Output> Send(HeaterController& heater, Command command, std::uint8_t value = 0) {
    return heater.Receive(BuildRequest(command, value));
}

// The value of the reply, which has to be one clean frame naming the command.
std::uint8_t Ask(HeaterController& heater, Command command, std::uint8_t value = 0) {
    const Bytes reply = Joined(Send(heater, command, value));
    const auto content = CheckReply(reply);
    // A missing or damaged reply fails the test here but doesn't end it. The 0xFF handed back then
    // is no reliable sign of failure, since 255 is also a valid ignition fuel setting.
    EXPECT_TRUE(content && content->command == CodeOf(command)) << CommandName(CodeOf(command));
    return content ? content->value : 0xFF;
}

// Asks over the protocol, unlike heater.Mode(), so it also proves that the heater still answers.
// It is of no use while a fault suppresses replies.
HeaterMode ModeOf(HeaterController& heater) {
    return static_cast<HeaterMode>(Ask(heater, Command::QueryMode));
}

// Turns a raw voltage reading into volts. Raw 149 gives 149 * 43 / 512 + 0.75 = 13.26 V, and one
// count is worth about 0.084 V, which sets the tolerances of the supply tests.
double VoltsOf(std::uint8_t raw) {
    return raw * 43.0 / 512 + 0.75;
}

// A directory named after the running test, so different tests don't share state files. Two of
// these in one test would get the same path, and the second would wipe the first one's files.
class TemporaryDirectory {
public:
    TemporaryDirectory()
        : path_(std::filesystem::temp_directory_path() /
                ("heater-test-" +
                 std::string(testing::UnitTest::GetInstance()->current_test_info()->name()))) {
        // An aborted run never reaches the destructor, and a state file left from it would change
        // what the next run loads.
        std::filesystem::remove_all(path_);
        std::filesystem::create_directories(path_);
    }
    ~TemporaryDirectory() { std::filesystem::remove_all(path_); }
    const std::filesystem::path& Path() const { return path_; }

private:
    std::filesystem::path path_;
};

} // namespace

// A value travels with its low half first, each half in the upper four bits of a byte: 45 is 0x2D
// and goes out as DF 2F in a request and D0 20 in a reply. The checksum is the low byte of the sum
// of the first four bytes, as in FC + 32 + 00 + 00 = 0x12E, sent as 2E. A reply whose sum comes to
// 0x0D, the end byte, carries 0xF2 instead.
TEST(HeaterFrames, RepliesOnTheWire) {
    struct Case {
        std::string_view what, request, reply;
    };
    const Case cases[] = {
        {"mode while stopped", "FA 32 0F 0F 4A 0D", "FC 32 00 00 2E 0D"},
        {"factory fuel ignition 120", "FA 50 0F 0F 68 0D", "FC 50 80 70 3C 0D"},
        {"run time 45 kept", "FA 49 DF 2F 51 0D", "FC 49 D0 20 35 0D"},
        {"fuel burn 1 200 clamped to 100", "FA 41 8F CF 99 0D", "FC 41 40 60 DD 0D"},
        {"reply checksum 0x0D sent as 0xF2", "FA 41 9F 4F 29 0D", "FC 41 90 40 F2 0D"},
        {"voltage at the ripple's top, 13.25 V", "FA 3B 0F 0F 53 0D", "FC 3B 50 90 17 0D"},
        {"unknown code answered with 0", "FA 70 0F 0F 88 0D", "FC 70 00 00 6C 0D"},
    };
    for (const Case& test : cases) {
        // A new heater for each case keeps settings from leaking between them and puts the voltage
        // reading at time zero, where the ripple is at its top.
        HeaterController heater;
        EXPECT_EQ(Joined(heater.Receive(Hex(test.request))), Hex(test.reply)) << test.what;
    }
}

// The cases are START requests spoiled in one respect each. START is the useful command here
// because accepting one by mistake would show at once as a mode other than Stopped.
TEST(HeaterFrames, InvalidFramesGetNoAnswerAndDoNothing) {
    const Frame start = BuildRequest(Command::Start, 0);
    const std::string_view cases[] = {
        "FA 30 0F 0F 49 0D",    // checksum
        "FC 30 0F 0F 4A 0D",    // reply start
        "FA 30 0F 0F 48 0A",    // end byte
        "FA 30 0F 48 0D",       // too short
        "FA 30 0F 0F 0F 48 0D", // too long
    };
    // Ties the spoiled frames to the real one: should the encoding of START change, this stops the
    // test before the cases pass for the wrong reason.
    ASSERT_EQ(Wire(start), Hex("FA 30 0F 0F 48 0D"));
    for (std::string_view frame : cases) {
        HeaterController heater;
        EXPECT_TRUE(heater.Receive(Hex(frame)).empty()) << frame;
        EXPECT_EQ(heater.Mode(), HeaterMode::Stopped) << frame;
        // The remains of a bad frame may still be waiting in the receiver. A proper request right
        // behind them has to be recognised all the same, even after the frame that was one byte
        // short.
        EXPECT_EQ(ModeOf(heater), HeaterMode::Stopped) << "still listening after " << frame;
    }
}

TEST(HeaterFrames, RequestsArriveInPiecesAndAmongNoise) {
    const Bytes request = Wire(BuildRequest(Command::GetRunTime, 0));
    const Bytes reply = Wire(BuildReply(CodeOf(Command::GetRunTime), 30));
    // The cuts run from 1 to 5, so both pieces hold at least one byte. The first must stay
    // unanswered and be remembered until the second completes the frame.
    for (std::size_t cut = 1; cut < request.size(); ++cut) {
        HeaterController heater;
        EXPECT_TRUE(heater.Receive(std::span(request).first(cut)).empty()) << cut;
        EXPECT_EQ(Joined(heater.Receive(std::span(request).subspan(cut))), reply) << cut;
    }

    HeaterController heater;
    // The noise ends in FA 32 FA, which looks like the start of a frame. A receiver that threw
    // away six bytes at a false start would lose the beginning of the real request as well. The
    // two copies that follow must give two replies from one call.
    Bytes noisy = Hex("00 FF 0D FA 32 FA");
    for (int copy = 0; copy < 2; ++copy)
        noisy.insert(noisy.end(), request.begin(), request.end());
    Bytes twice = reply;
    twice.insert(twice.end(), reply.begin(), reply.end());
    EXPECT_EQ(Joined(heater.Receive(noisy)), twice);
}

// Each step sends its command, lets the time pass and only then looks at the mode. The times add
// up across steps: ignition ends at 30 s, the first burn phase at 90 s, and purging lasts 20 s
// after STOP. The pairs 29 + 1, 59 + 1 and 19 + 1 pin each change to its second. The START sent at
// 89 s must not restart anything, or the change at 90 s would not come. The factory run time of 30
// minutes is never reached.
TEST(HeaterPhases, StartRunsIgnitionThenBurnStopPurges) {
    struct Step {
        Command command; // QueryMode to only let time pass
        std::chrono::seconds after;
        HeaterMode mode;
    };
    const Step steps[] = {
        {Command::Start, 0s, HeaterMode::Ignition},
        {Command::QueryMode, 29s, HeaterMode::Ignition},
        {Command::QueryMode, 1s, HeaterMode::Burn1},
        {Command::QueryMode, 59s, HeaterMode::Burn1},
        {Command::Start, 0s, HeaterMode::Burn1},
        {Command::QueryMode, 1s, HeaterMode::Burn2},
        {Command::QueryMode, 600s, HeaterMode::Burn2},
        {Command::Stop, 0s, HeaterMode::Purge},
        {Command::QueryMode, 19s, HeaterMode::Purge},
        {Command::QueryMode, 1s, HeaterMode::Stopped},
        {Command::Stop, 0s, HeaterMode::Stopped},
    };
    HeaterController heater;
    std::chrono::seconds elapsed{0};
    for (const Step& step : steps) {
        Send(heater, step.command);
        heater.Advance(step.after);
        elapsed += step.after;
        EXPECT_EQ(ModeOf(heater), step.mode)
            << CommandName(CodeOf(step.command)) << " at " << elapsed.count() << " s";
    }
}

// The expected values are filled in by position, so reordering the members of Actuators would
// change what these lines check. Ignition has four switches on, burning drops one of them, and
// purging leaves two on.
TEST(HeaterPhases, PhasesSwitchTheActuators) {
    HeaterController heater;
    EXPECT_EQ(heater.Switches(), Actuators{});
    Send(heater, Command::Start);
    EXPECT_EQ(heater.Switches(), (Actuators{true, true, true, true}));
    heater.Advance(HeaterController::IgnitionTime);
    EXPECT_EQ(heater.Switches(), (Actuators{false, true, true, true}));
    Send(heater, Command::Stop);
    EXPECT_EQ(heater.Switches(), (Actuators{false, true, false, true}));
    heater.Advance(HeaterController::PurgeTime);
    EXPECT_EQ(heater.Switches(), Actuators{});
}

TEST(HeaterPhases, AFlameThatFailsKeepsIgnitionGoingUntilStop) {
    HeaterController heater;
    heater.SetFlameFails(true);
    Send(heater, Command::Start);
    // Ten ignition times are 300 s, far past the usual change to burning, yet short of the 30
    // minute run time that would end the run by itself.
    heater.Advance(10 * HeaterController::IgnitionTime);
    EXPECT_EQ(ModeOf(heater), HeaterMode::Ignition);
    EXPECT_EQ(heater.Switches(), (Actuators{true, true, true, true}));
    Send(heater, Command::Stop);
    heater.Advance(HeaterController::PurgeTime);
    EXPECT_EQ(ModeOf(heater), HeaterMode::Stopped);
}

TEST(HeaterPhases, ActuatorCommandsSwitchOneEach) {
    struct Case {
        Command on, off;
        // A pointer to member lets one loop set the expected switch for whichever actuator the
        // case names.
        bool Actuators::*member;
    };
    const Case cases[] = {
        {Command::GlowPlugOn, Command::GlowPlugOff, &Actuators::glowPlug},
        {Command::WaterPumpOn, Command::WaterPumpOff, &Actuators::waterPump},
        {Command::FuelPumpOn, Command::FuelPumpOff, &Actuators::fuelPump},
        {Command::TurbineOn, Command::TurbineOff, &Actuators::turbine},
    };
    for (const Case& test : cases) {
        HeaterController heater;
        // Starts with everything off, so comparing the whole struct also catches a command that
        // switches a second actuator.
        Actuators expected;
        Ask(heater, test.on);
        expected.*test.member = true;
        EXPECT_EQ(heater.Switches(), expected) << CommandName(CodeOf(test.on));
        Ask(heater, test.off);
        EXPECT_EQ(heater.Switches(), Actuators{}) << CommandName(CodeOf(test.off));
        Ask(heater, test.on);
        // STOP at rest has to switch the actuator off directly, without passing through a purge.
        Ask(heater, Command::Stop);
        EXPECT_EQ(heater.Switches(), Actuators{}) << "STOP at rest ends the test of " << CommandName(CodeOf(test.on));
        EXPECT_EQ(ModeOf(heater), HeaterMode::Stopped);
    }
}

// The run time counts from START and includes ignition: with 1 minute, the purge begins after 30 s
// of ignition and 30 s of the first burn phase. 90 is the last value that ends a run; 91 and 99
// burn on.
TEST(HeaterPhases, RunTimeEndsTheRunUnlessAbove90) {
    struct Case {
        std::uint8_t runTime;
        HeaterMode atEnd;
    };
    const Case cases[] = {{1, HeaterMode::Purge},
                          {30, HeaterMode::Purge},
                          {90, HeaterMode::Purge},
                          {91, HeaterMode::Burn2},
                          {99, HeaterMode::Burn2}};
    for (const Case& test : cases) {
        HeaterController heater;
        Ask(heater, Command::SetRunTime, test.runTime);
        Send(heater, Command::Start);
        heater.Advance(std::chrono::minutes(test.runTime) - 1s);
        // One second before the end the mode differs by case, first burn phase for 1 minute and
        // second for the longer ones, so the check is merely that purging hasn't begun.
        EXPECT_NE(ModeOf(heater), HeaterMode::Purge) << int{test.runTime};
        heater.Advance(1s);
        EXPECT_EQ(ModeOf(heater), test.atEnd) << int{test.runTime};
        // Five hours exceed the longest setting of 99 minutes, so a heater still burning now has
        // no limit. For the others, the purge must finish within this single call.
        heater.Advance(HeaterController::PurgeTime + 5h);
        const auto later =
            test.atEnd == HeaterMode::Purge ? HeaterMode::Stopped : HeaterMode::Burn2;
        EXPECT_EQ(ModeOf(heater), later) << int{test.runTime};
    }
}

// 107.333 s span the changes at 30 s and 90 s. A single long Advance must therefore place each
// change at its own moment; applying one phase to the whole span would give another temperature.
// The voltage is compared as well because its ripple follows the elapsed time.
TEST(HeaterPhases, TheOutcomeDoesNotDependOnHowTimeIsCut) {
    HeaterController inOneGo;
    HeaterController inSteps;
    Send(inOneGo, Command::Start);
    Send(inSteps, Command::Start);
    inOneGo.Advance(1min + 47s + 333ms);
    for (int step = 0; step < 107; ++step)
        inSteps.Advance(1s);
    inSteps.Advance(333ms);
    EXPECT_EQ(inOneGo.Mode(), inSteps.Mode());
    // The steps may add up tiny rounding errors, so the temperatures need not be equal to the last
    // bit.
    EXPECT_NEAR(inOneGo.Celsius(), inSteps.Celsius(), 1e-9);
    EXPECT_EQ(Ask(inOneGo, Command::ReadVoltage), Ask(inSteps, Command::ReadVoltage));
}

// Two heaters go through the same times, one of them with an actuator on. The ripple is the same
// in both and cancels out in the difference, which leaves the sag.
TEST(HeaterReadings, SupplyRipplesAndSagsUnderEachActuatorsLoad) {
    // The glow plug draws by far the most, the dosing pump the least.
    const struct {
        Command on;
        double sag;
    } loads[] = {{Command::GlowPlugOn, 1.0}, {Command::TurbineOn, 0.4}, {Command::WaterPumpOn, 0.25},
                 {Command::FuelPumpOn, 0.1}};
    for (const auto& load : loads) {
        SCOPED_TRACE(CommandName(CodeOf(load.on)));
        HeaterController plain;
        HeaterController loaded;
        Ask(loaded, load.on);
        std::uint8_t lowest = 0xFF, highest = 0;
        for (int sample = 0; sample < 40; ++sample) {
            const std::uint8_t raw = Ask(plain, Command::ReadVoltage);
            lowest = std::min(lowest, raw);
            highest = std::max(highest, raw);
            EXPECT_GE(VoltsOf(raw), 12.5);
            EXPECT_LE(VoltsOf(raw), 14.0);
            // One count of the reading is 0.084 V.
            const double sag = VoltsOf(raw) - VoltsOf(Ask(loaded, Command::ReadVoltage));
            // Both readings are rounded to whole counts, so their difference can be off by nearly
            // one count of 0.084 V; 0.09 allows just that.
            EXPECT_NEAR(sag, load.sag, 0.09) << sample;
            plain.Advance(250ms);
            loaded.Advance(250ms);
        }
        // A supply without ripple would satisfy the checks above, so the readings must also be
        // seen to move.
        EXPECT_GT(highest, lowest);
    }
}

// Without ripple a single heater is enough. 12.0 V less 0.4 V for the turbine is 11.6 V, which
// reads as raw 129, or 11.58 V. The tolerance of 0.05 V covers half a count.
TEST(HeaterReadings, ASteadySupplyReadsTheSameAtItsLevelUnderTheSameLoads) {
    HeaterController heater;
    heater.SetSupply({.volts = 12.0, .rippleVolts = 0});
    Ask(heater, Command::TurbineOn);
    for (int sample = 0; sample < 20; ++sample) {
        EXPECT_NEAR(VoltsOf(Ask(heater, Command::ReadVoltage)), 12.0 - 0.4, 0.05) << sample;
        heater.Advance(700ms);
    }
}

// The numbers are raw readings, not degrees. The heater goes through the whole cycle: at rest, 20
// s into ignition, well into the second burn phase, one minute after STOP with the purge over, and
// finally back at the starting value.
TEST(HeaterReadings, HousingWarmsWhileBurningAndCoolsWhenStopped) {
    HeaterController heater;
    const std::uint8_t ambient = Ask(heater, Command::ReadTemperature);
    EXPECT_EQ(ambient, 22);
    heater.Advance(10min);
    EXPECT_EQ(Ask(heater, Command::ReadTemperature), ambient) << "stays put while stopped";

    Send(heater, Command::Start);
    // Still inside the 30 s of ignition, so the housing has to warm before burning begins.
    heater.Advance(20s);
    const std::uint8_t early = Ask(heater, Command::ReadTemperature);
    EXPECT_GT(early, ambient) << "a demo shows change within tens of seconds";
    heater.Advance(4min);
    const std::uint8_t burning = Ask(heater, Command::ReadTemperature);
    // Raw 100..119 is 78..88 C on the panel.
    EXPECT_GE(burning, 100);
    EXPECT_LE(burning, 119);

    Send(heater, Command::Stop);
    heater.Advance(1min);
    EXPECT_LT(Ask(heater, Command::ReadTemperature), burning);
    heater.Advance(15min);
    EXPECT_EQ(Ask(heater, Command::ReadTemperature), ambient);
}

TEST(HeaterSettingsTest, FactoryValuesShowOnReadBackAndDifferFromThePanel) {
    struct Case {
        Command get;
        // panelDesign holds the panel's own starting value. Were the two equal, a value read back
        // from the heater could not be told from one the panel never updated.
        std::uint8_t factory, panelDesign;
    };
    const Case cases[] = {
        {Command::GetFuelIgnition, 120, 70}, {Command::GetFuelBurn1, 60, 70},
        {Command::GetFuelBurn2, 45, 70},     {Command::GetTurbineIgnition, 6, 5},
        {Command::GetTurbineBurn1, 4, 5},    {Command::GetTurbineBurn2, 7, 5},
        {Command::GetRunTime, 30, 60},
    };
    HeaterController heater;
    for (const Case& test : cases) {
        const std::uint8_t value = Ask(heater, test.get);
        EXPECT_EQ(value, test.factory) << CommandName(CodeOf(test.get));
        EXPECT_NE(value, test.panelDesign) << CommandName(CodeOf(test.get));
    }
}

// The limits depend on the setting: fuel stops at 100 for the first burn phase but goes up to 255
// for ignition, and turbine ignition stops at 9 where the second burn phase allows 10. Zero
// becomes 10 for fuel, yet stays zero for the first burn phase's turbine and the run time.
TEST(HeaterSettingsTest, SetValuesAreClampedKeptAndReadBack) {
    struct Case {
        Command set, get;
        std::uint8_t sent, kept;
    };
    const Case cases[] = {
        {Command::SetFuelIgnition, Command::GetFuelIgnition, 9, 10},
        {Command::SetFuelIgnition, Command::GetFuelIgnition, 255, 255},
        {Command::SetFuelBurn1, Command::GetFuelBurn1, 101, 100},
        {Command::SetFuelBurn2, Command::GetFuelBurn2, 0, 10},
        {Command::SetFuelBurn2, Command::GetFuelBurn2, 55, 55},
        {Command::SetTurbineIgnition, Command::GetTurbineIgnition, 10, 9},
        {Command::SetTurbineBurn1, Command::GetTurbineBurn1, 0, 0},
        {Command::SetTurbineBurn2, Command::GetTurbineBurn2, 11, 10},
        {Command::SetRunTime, Command::GetRunTime, 200, 99},
        {Command::SetRunTime, Command::GetRunTime, 0, 0},
    };
    for (const Case& test : cases) {
        HeaterController heater;
        const auto what =
            std::string(CommandName(CodeOf(test.set))) + " " + std::to_string(test.sent);
        // The reply to a SET carries the value kept, not the one sent: 200 for the run time comes
        // back as 99. The GET below then shows that the same value was really stored as current.
        EXPECT_EQ(Ask(heater, test.set, test.sent), test.kept) << what;
        EXPECT_EQ(Ask(heater, test.get), test.kept) << what;
        EXPECT_EQ(heater.Stored(), FactorySettings()) << what << ": stored only by SaveSettings";
    }
}

TEST(HeaterSettingsTest, SavedSettingsSurviveARestart) {
    TemporaryDirectory directory;
    const auto file = directory.Path() / "heater.state";
    {
        HeaterController heater(file);
        Ask(heater, Command::SetFuelBurn1, 33);
        Ask(heater, Command::SetRunTime, 95);
        Ask(heater, Command::SaveSettings);
        // Sent after saving, this changes just the current settings and is lost with the
        // controller; the restarted one has the factory 45 again.
        Ask(heater, Command::SetFuelBurn2, 77); // not saved
    }
    // A finished save must leave no temporary file beside the state file.
    EXPECT_FALSE(std::filesystem::exists(file.string() + ".tmp"));
    HeaterController restarted(file);
    Settings expected = FactorySettings();
    expected[IndexOf(Setting::FuelBurn1)] = 33;
    expected[IndexOf(Setting::RunTime)] = 95;
    EXPECT_EQ(restarted.Current(), expected);
    EXPECT_EQ(restarted.Stored(), expected);
    EXPECT_EQ(Ask(restarted, Command::GetFuelBurn2), 45);
}

TEST(HeaterSettingsTest, AStateFileIsReadLeniently) {
    TemporaryDirectory directory;
    const auto file = directory.Path() / "heater.state";
    // Each line tests one rule: 250 is clamped to 99, a value that isn't a number leaves the
    // factory setting, and a line without a value or with an unknown name is skipped. TurbineBurn2
    // stands behind two bad lines to show that reading goes on after them. The unnamed stream
    // closes at the end of the statement, so the file is complete before the heater opens it.
    std::ofstream(file) << "RunTime 250\nFuelBurn1 x\nnonsense\nTurbineBurn2 2\nColour 5\n";
    HeaterController heater(file);
    Settings expected = FactorySettings();
    expected[IndexOf(Setting::RunTime)] = 99;
    expected[IndexOf(Setting::TurbineBurn2)] = 2;
    EXPECT_EQ(heater.Current(), expected);

    HeaterController withoutFile(directory.Path() / "missing.state");
    EXPECT_EQ(withoutFile.Current(), FactorySettings());
}

TEST(HeaterSettingsTest, FactoryResetRestoresCurrentAndStored) {
    TemporaryDirectory directory;
    const auto file = directory.Path() / "heater.state";
    HeaterController heater(file);
    Ask(heater, Command::SetTurbineIgnition, 1);
    Ask(heater, Command::SaveSettings);
    Ask(heater, Command::SetFuelIgnition, 200);
    // Both must differ from the factory values first, otherwise the reset would have nothing to
    // undo and the checks below would prove nothing.
    ASSERT_NE(heater.Current(), FactorySettings());
    ASSERT_NE(heater.Stored(), FactorySettings());

    Ask(heater, Command::FactoryReset);
    EXPECT_EQ(heater.Current(), FactorySettings());
    EXPECT_EQ(heater.Stored(), FactorySettings());
    // A new controller reads the file again, so this shows that the reset reached the disk and not
    // just memory.
    EXPECT_EQ(HeaterController(file).Current(), FactorySettings());
}

// A trace line holds the time in milliseconds, the command code and the value. 1500 ms plus 2750
// us is 1502.75 ms and appears as 1502, cut off and not rounded. The spoiled START between the two
// requests leaves no line.
TEST(HeaterTrace, EachValidRequestIsReported) {
    HeaterController heater;
    std::vector<std::string> lines;
    heater.SetRequestObserver(
        [&](const ReceivedRequest& request) { lines.push_back(TraceLine(request)); });
    heater.Advance(1500ms);
    Send(heater, Command::SetRunTime, 45);
    heater.Receive(Hex("FA 30 0F 0F 49 0D")); // bad checksum
    heater.Advance(2750us);
    Send(heater, Command::QueryMode);
    EXPECT_EQ(lines, (std::vector<std::string>{"1500 0x49 45", "1502 0x32 0"}));
}

// Chances of 1 make each fault certain, so the replies can be given byte for byte. Corruption adds
// one to the checksum, 2E to 2F, but steps over the end byte: for 73 the sum is 0x0C, and as 0x0D
// is ruled out, 0x0E is sent. A wrong command or a 0x0D in the value gets a matching checksum, so
// those replies can't be caught by the sum.
TEST(HeaterFaults, EachFaultShapesTheReply) {
    struct Case {
        std::string_view what;
        FaultSettings faults;
        Command command;
        std::uint8_t value;
        // The writes in order, with delays counted from the moment the request is handed over. In
        // the paced case six bytes take 6250 us, so the first reply byte is complete after seven
        // byte times, 7291.67 us cut to 7291, and the last after twelve, 12500 us.
        std::vector<Output> expected;
    };
    // Clean: FC 32 00 00 2E 0D for the mode, FC 50 80 70 3C 0D for fuel ignition 120.
    const Case cases[] = {
        {"silent", {.silent = true}, Command::QueryMode, 0, {}},
        {"dropped", {.drop = 1}, Command::QueryMode, 0, {}},
        {"this command unanswered", {.unanswered = 0x32, .unansweredTimes = 1}, Command::QueryMode, 0, {}},
        {"another command unanswered",
         {.unanswered = 0x33, .unansweredTimes = 1},
         Command::QueryMode,
         0,
         {{0us, Hex("FC 32 00 00 2E 0D")}}},
        {"corrupted", {.corrupt = 1}, Command::QueryMode, 0, {{0us, Hex("FC 32 00 00 2F 0D")}}},
        {"corrupted past 0x0D",
         {.corrupt = 1},
         Command::SetFuelIgnition,
         73,
         {{0us, Hex("FC 40 90 40 0E 0D")}}},
        {"wrong command",
         {.wrongCommand = 1},
         Command::GetFuelIgnition,
         0,
         {{0us, Hex("FC 51 80 70 3D 0D")}}},
        {"late", {.late = 1}, Command::QueryMode, 0, {{400ms, Hex("FC 32 00 00 2E 0D")}}},
        {"0x0D for both zero nibbles",
         {.crInValue = 1},
         Command::QueryMode,
         0,
         {{0us, Hex("FC 32 0D 0D 48 0D")}}},
        {"0x0D for the zero low nibble of 80",
         {.crInValue = 1},
         Command::SetFuelBurn1,
         80,
         {{0us, Hex("FC 41 0D 50 9A 0D")}}},
        {"no zero nibble in 120: 0xD in both low halves",
         {.crInValue = 1},
         Command::GetFuelIgnition,
         0,
         {{0us, Hex("FC 50 8D 7D 56 0D")}}},
        {"turn-around",
         {.turnaround = 3ms},
         Command::QueryMode,
         0,
         {{3ms, Hex("FC 32 00 00 2E 0D")}}},
        {"paced",
         {.paced = true},
         Command::QueryMode,
         0,
         // after the request's own six byte times on the line
         {{7291us, {0xFC}},
          {8333us, {0x32}},
          {9375us, {0x00}},
          {10416us, {0x00}},
          {11458us, {0x2E}},
          {12500us, {0x0D}}}},
    };
    for (const Case& test : cases) {
        HeaterController heater;
        heater.SetFaults(test.faults);
        const auto outputs = Send(heater, test.command, test.value);
        // Must end the test on a mismatch, because the loop below uses the index of one list on
        // the other.
        ASSERT_EQ(outputs.size(), test.expected.size()) << test.what;
        for (std::size_t i = 0; i < outputs.size(); ++i) {
            EXPECT_EQ(outputs[i].delay, test.expected[i].delay) << test.what << " write " << i;
            EXPECT_EQ(outputs[i].bytes, test.expected[i].bytes) << test.what << " write " << i;
        }
    }
}

TEST(HeaterFaults, SilenceStillCarriesRequestsOut) {
    HeaterController heater;
    heater.SetFaults({.silent = true});
    EXPECT_TRUE(Send(heater, Command::Start).empty());
    // Mode() is read directly, as a silent heater would not answer a query either.
    EXPECT_EQ(heater.Mode(), HeaterMode::Ignition);
}

// The position of the cut is drawn from the seed, so twenty seeds are tried. For each, the two
// pieces together must be the untouched reply, while the first alone must not pass as one.
TEST(HeaterFaults, SplitRepliesComeInTwoWritesWithAPause) {
    const Bytes clean = Wire(BuildReply(CodeOf(Command::GetRunTime), 30));
    std::vector<std::size_t> cuts;
    for (std::uint32_t seed = 1; seed <= 20; ++seed) {
        HeaterController heater;
        heater.SetFaults({.split = 1, .seed = seed});
        const auto outputs = Send(heater, Command::GetRunTime);
        ASSERT_EQ(outputs.size(), 2u) << seed;
        EXPECT_EQ(outputs[1].delay - outputs[0].delay, ReplyShaper::SplitPause) << seed;
        EXPECT_EQ(Joined(outputs), clean) << seed;
        EXPECT_FALSE(CheckReply(outputs[0].bytes)) << seed;
        cuts.push_back(outputs[0].bytes.size());
    }
    EXPECT_GT(std::ranges::max(cuts), std::ranges::min(cuts)) << "the cut moves";
}

// The garbage is a write of its own with 2 to 12 bytes, and the reply behind it stays intact. One
// heater serves the twenty requests, so the lengths come from successive draws and not from the
// same first one.
TEST(HeaterFaults, GarbageComesJustBeforeTheReply) {
    const Bytes clean = Wire(BuildReply(CodeOf(Command::GetRunTime), 30));
    HeaterController heater;
    heater.SetFaults({.garbage = 1});
    for (int request = 0; request < 20; ++request) {
        const auto outputs = Send(heater, Command::GetRunTime);
        ASSERT_EQ(outputs.size(), 2u);
        EXPECT_GE(outputs[0].bytes.size(), 2u);
        EXPECT_LE(outputs[0].bytes.size(), 12u);
        EXPECT_EQ(outputs[1].bytes, clean);
    }
}

TEST(HeaterFaults, RepliesNeverOverlapOnTheLine) {
    HeaterController heater;
    heater.SetFaults({.late = 1, .paced = true});
    Bytes twoRequests = Wire(BuildRequest(Command::QueryMode, 0));
    twoRequests.insert(twoRequests.end(), twoRequests.begin(), twoRequests.end());
    const auto outputs = heater.Receive(twoRequests);
    ASSERT_EQ(outputs.size(), 12u);
    // The first byte waits for the late delay, the six byte times of the request and its own byte
    // time.
    EXPECT_EQ(outputs[0].delay, ReplyShaper::LateDelay + 6250us + 1041us);
    // A byte time is 1041.67 us and the delays are cut to whole microseconds, so neighbours lie
    // 1041 or 1042 us apart. The gap between the sixth and seventh byte, where the second reply
    // begins, has to keep to this too.
    for (std::size_t i = 1; i < outputs.size(); ++i)
        EXPECT_GE(outputs[i].delay - outputs[i - 1].delay, 1041us) << i;

    // Clearing the faults doesn't free the line: the late replies still occupy it. They end at 400
    // + 18.75 = 418.75 ms, and with 100 ms gone the next reply has to wait another 318.75 ms,
    // although it is neither late nor paced itself.
    heater.SetFaults({});
    heater.Advance(100ms);
    const auto next = Send(heater, Command::QueryMode);
    ASSERT_EQ(next.size(), 1u);
    // Six paced bytes take 6.25 ms: the first request's, then the two replies.
    EXPECT_EQ(next[0].delay, ReplyShaper::LateDelay + 3 * 6250us - 100ms) << "behind the late ones";
}

TEST(HeaterFaults, ChancesAreSeededAndHonoured) {
    // Each run begins with a new heater, so the result depends on the fault settings and their
    // seed alone.
    const auto run = [](FaultSettings faults) {
        HeaterController heater;
        heater.SetFaults(faults);
        std::vector<Bytes> replies;
        for (int request = 0; request < 400; ++request)
            replies.push_back(Joined(Send(heater, Command::QueryMode)));
        return replies;
    };
    const FaultSettings mixed{.drop = 0.25, .corrupt = 0.25, .seed = 7};
    const auto first = run(mixed);
    EXPECT_EQ(run(mixed), first);
    FaultSettings otherSeed = mixed;
    otherSeed.seed = 8;
    EXPECT_NE(run(otherSeed), first);

    // Of 400 requests about 100 should be dropped and about 75 of the remaining 300 corrupted. The
    // bounds are wide, and since the seed is fixed the counts don't change from run to run.
    const auto dropped =
        std::ranges::count_if(first, [](const Bytes& reply) { return reply.empty(); });
    const auto spoiled = std::ranges::count_if(
        first, [](const Bytes& reply) { return !reply.empty() && !CheckReply(reply); });
    EXPECT_GT(dropped, 60);
    EXPECT_LT(dropped, 140);
    EXPECT_GT(spoiled, 40); // a quarter of the three quarters left
    EXPECT_LT(spoiled, 110);
}

// The chances are sums of powers of two, which a double holds exactly, so they can be compared
// with EXPECT_EQ. The last argument combines a command code and a count: 0x36:3 leaves that
// command unanswered three times.
TEST(HeaterOptionsTest, OptionsFillTheSettings) {
    const std::vector<std::string_view> arguments = {"--link",
                                                     "/tmp/heater",
                                                     "--state",
                                                     "s.txt",
                                                     "--trace",
                                                     "t.txt",
                                                     "--silent",
                                                     "--drop",
                                                     "0.5",
                                                     "--corrupt",
                                                     "0.25",
                                                     "--wrong-command",
                                                     "1",
                                                     "--split",
                                                     "0",
                                                     "--late",
                                                     "0.125",
                                                     "--cr-in-value",
                                                     "0.75",
                                                     "--garbage",
                                                     "0.0625",
                                                     "--seed",
                                                     "42",
                                                     "--paced",
                                                     "--turnaround",
                                                     "5",
                                                     "--unanswered",
                                                     "0x36:3"};
    const ParsedOptions parsed = ParseOptions(arguments);
    // An empty error means success; the options are worth checking only then.
    ASSERT_EQ(parsed.error, "");
    const HeaterOptions& options = parsed.options;
    EXPECT_EQ(options.link, "/tmp/heater");
    EXPECT_EQ(options.device, "");
    EXPECT_EQ(options.stateFile, "s.txt");
    EXPECT_EQ(options.traceFile, "t.txt");
    const FaultSettings& faults = options.faults;
    EXPECT_TRUE(faults.silent);
    EXPECT_EQ(faults.drop, 0.5);
    EXPECT_EQ(faults.corrupt, 0.25);
    EXPECT_EQ(faults.wrongCommand, 1.0);
    EXPECT_EQ(faults.split, 0.0);
    EXPECT_EQ(faults.late, 0.125);
    EXPECT_EQ(faults.crInValue, 0.75);
    EXPECT_EQ(faults.garbage, 0.0625);
    EXPECT_EQ(faults.seed, 42u);
    EXPECT_TRUE(faults.paced);
    EXPECT_EQ(faults.turnaround, 5ms);
    EXPECT_EQ(faults.unanswered, 0x36);
    EXPECT_EQ(faults.unansweredTimes, 3);
    EXPECT_FALSE(options.help);
}

// Besides malformed values, the cases cover the rule that exactly one of --link and --device is
// needed. They also refuse a chance above 1, a value after a plain switch, a code too large for a
// byte, a count of zero and an option whose value is missing.
TEST(HeaterOptionsTest, UnusableArgumentsAreRefused) {
    const std::vector<std::vector<std::string_view>> cases = {
        {},
        {"--state", "s.txt"},
        {"--link", "a", "--device", "b"},
        {"--link", "a", "--drop", "1.5"},
        {"--link", "a", "--late", "often"},
        {"--link", "a", "--seed", "-1"},
        {"--link", "a", "--paced", "yes"},
        {"--link", "a", "--unanswered", "0x36"},
        {"--link", "a", "--unanswered", "0x136:1"},
        {"--link", "a", "--unanswered", "54:0"},
        {"--link"},
    };
    for (const auto& arguments : cases) {
        std::string joined;
        for (auto argument : arguments)
            joined += std::string(argument) + " ";
        EXPECT_NE(ParseOptions(arguments).error, "") << joined;
    }
    // Help is the exception to that rule: it is accepted without a link or device.
    EXPECT_EQ(ParseOptions(std::vector<std::string_view>{"--help"}).error, "");
}

TEST(HeaterOptionsTest, HelpListsEveryOption) {
    const std::string usage = Usage("pyrmeld-heater");
    for (std::string_view option :
         {"--link", "--device", "--state", "--trace", "--silent", "--drop", "--corrupt",
          "--wrong-command", "--split", "--late", "--cr-in-value", "--garbage", "--seed", "--paced",
          "--turnaround", "--unanswered", "--help"})
        EXPECT_NE(usage.find("\n  " + std::string(option) + " "), std::string::npos) << option;
}
