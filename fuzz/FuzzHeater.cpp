// Drives the heater's controller with request bytes in pieces and time steps, and checks what it
// answers and the state it keeps. A twin gets the same input cut differently (bytes in other
// pieces, time in other steps) and must end up the same.
//
// Input: a flags byte (bit 0: faults, bit 1: state file, bit 2: state file content given), then
// with faults 9 bytes: drop, corrupt, wrongCommand, split, late, crInValue, garbage as n/255,
// a byte with silent (bit 0), paced (bit 1) and the turnaround in ms (bits 2..7), and the seed;
// with content a length byte and that many bytes. Then records:
//   0nnnnnnn payload[n]       received bytes
//   1uuaaaaa a2 s             time: (aaaaa a2) units of 1 us, 1 ms, 1 s or 1 min by uu; the twin
//                             takes it in two steps, cut at s/255 of it

#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <span>
#include <string>
#include <system_error>
#include <vector>

#include "fuzz/Check.h"
#include "link/ChunkGatherer.h"
#include "link/Frame.h"
#include "simulator/HeaterController.h"
#include "simulator/HeaterSettings.h"
#include "simulator/StateFile.h"

using namespace std::chrono_literals;
using std::chrono::microseconds;

namespace {

// Takes the place of a checksum that comes out equal to FrameEnd, which would otherwise end the
// frame a byte early.
constexpr std::uint8_t ReplacedChecksum = 0xF2;
// Looked at between records only, so one receive record holding several saves may carry the count
// past it.
constexpr int MaxSavesWithFile = 8;

// One setting's two commands and the range its value is clamped to, both ends included.
struct Limit {
    Command set;
    Command get;
    int min;
    int max;
};

// Indexed like Settings; kept apart from the controller's own table on purpose.
constexpr std::array<Limit, SettingCount> Limits{{
    {Command::SetFuelIgnition, Command::GetFuelIgnition, 10, 255},
    {Command::SetFuelBurn1, Command::GetFuelBurn1, 10, 100},
    {Command::SetFuelBurn2, Command::GetFuelBurn2, 10, 100},
    {Command::SetTurbineIgnition, Command::GetTurbineIgnition, 0, 9},
    {Command::SetTurbineBurn1, Command::GetTurbineBurn1, 0, 10},
    {Command::SetTurbineBurn2, Command::GetTurbineBurn2, 0, 10},
    {Command::SetRunTime, Command::GetRunTime, 0, 99},
}};

void CheckLimits(const Settings& settings) {
    for (std::size_t i = 0; i < SettingCount; ++i) {
        FUZZ_CHECK(settings[i] >= Limits[i].min);
        FUZZ_CHECK(settings[i] <= Limits[i].max);
    }
}

// The position of the setting that this command sets, which also indexes Settings; none for any
// other command.
std::optional<std::size_t> SetIndex(std::uint8_t code) {
    for (std::size_t i = 0; i < SettingCount; ++i)
        if (CodeOf(Limits[i].set) == code) return i;
    return std::nullopt;
}

std::optional<std::size_t> GetIndex(std::uint8_t code) {
    for (std::size_t i = 0; i < SettingCount; ++i)
        if (CodeOf(Limits[i].get) == code) return i;
    return std::nullopt;
}

// Start leaves these three modes as they are and Stop turns them into Purge; CheckCarried holds
// the controller to both.
bool Burning(HeaterMode mode) {
    return mode == HeaterMode::Ignition || mode == HeaterMode::Burn1 || mode == HeaterMode::Burn2;
}

// Takes the fuzzer's bytes from the front without copying them. Once they run out, Byte gives 0
// and Bytes gives what is left, so an input cut off anywhere still makes a complete run.
class Input {
public:
    explicit Input(std::span<const std::uint8_t> bytes) : rest_(bytes) {}
    bool Empty() const { return rest_.empty(); }
    std::uint8_t Byte() {
        if (rest_.empty()) return 0;
        const std::uint8_t byte = rest_[0];
        rest_ = rest_.subspan(1);
        return byte;
    }
    std::span<const std::uint8_t> Bytes(std::size_t count) {
        const auto taken = rest_.first(std::min(count, rest_.size()));
        rest_ = rest_.subspan(taken.size());
        return taken;
    }

private:
    std::span<const std::uint8_t> rest_;
};

// Finds requests in the byte stream by the plain rule: the five bytes before an end byte, with no
// end byte among them, that form a request.
class RequestScanner {
public:
    // The window outlives the call, so a request split over several receives is found when its end
    // byte comes.
    std::vector<FrameContent> Feed(std::span<const std::uint8_t> bytes) {
        std::vector<FrameContent> found;
        for (std::uint8_t byte : bytes) {
            if (byte != FrameEnd) {
                window_.push_back(byte);
                // Only the last five bytes before an end byte can form a request, so noise ahead
                // of one does not hide it.
                if (window_.size() > 5) window_.pop_front();
                continue;
            }
            if (window_.size() == 5 && window_[0] == RequestStart) {
                const unsigned sum = (window_[0] + window_[1] + window_[2] + window_[3]) % 256u;
                // Each value byte carries its half in the upper four bits, the low half first:
                // 0x3F and 0xAF give 0x03 | 0xA0 = 0xA3.
                if (window_[4] == (sum == FrameEnd ? ReplacedChecksum : sum))
                    found.push_back({window_[1], static_cast<std::uint8_t>((window_[2] >> 4) |
                                                                           (window_[3] & 0xF0))});
            }
            // Cleared after every end byte, request or not, since none may stand among the five
            // bytes.
            window_.clear();
        }
        return found;
    }

private:
    std::deque<std::uint8_t> window_;
};

// A request as the main controller's observer got it, with the mode at that moment. CheckCarried
// needs this to be the mode before the request took effect.
struct Seen {
    FrameContent request;
    HeaterMode before;
};

// Per-process, so parallel fuzzing jobs do not share files; under TMPDIR, else /tmp.
struct StatePaths {
    // Two files, because each controller saves its own settings and would otherwise load or
    // overwrite the other's.
    std::filesystem::path main;
    std::filesystem::path twin;
    StatePaths() {
        const std::string stem = "pyrmeld-fuzz-heater-" + std::to_string(getpid());
        main = std::filesystem::temp_directory_path() / (stem + ".state");
        twin = std::filesystem::temp_directory_path() / (stem + ".twin.state");
    }
    // Runs at a normal exit, as Paths keeps the object static. A failed check aborts, which skips
    // static destructors and leaves the files behind.
    ~StatePaths() { Clear(); }
    void Clear() const {
        // Passing an error code keeps remove from throwing on a file system error, which matters
        // because the destructor calls this.
        std::error_code error;
        for (const auto& path : {main, twin}) {
            std::filesystem::remove(path, error);
            std::filesystem::remove(std::filesystem::path(path) += ".tmp", error);
        }
    }
};

const StatePaths& Paths() {
    static const StatePaths paths;
    return paths;
}

// The stream closes on return, so the content is in the file before a controller is given its
// path.
void Write(const std::filesystem::path& path, std::span<const std::uint8_t> content) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(content.data()),
              static_cast<std::streamsize>(content.size()));
}

// The four-iterator form of equal compares the lengths too, so a missing or extra output also
// counts as a difference.
bool SameReplies(const std::vector<Output>& a, const std::vector<Output>& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const Output& x, const Output& y) {
        return x.delay == y.delay && x.bytes == y.bytes;
    });
}

// Byte 0 gives 0.0 and 255 exactly 1.0, so an input can switch a fault fully off or fully on; 51
// gives 0.2.
double Chance(std::uint8_t byte) {
    return byte / 255.0;
}

// One fuzz run: decodes the input, drives both controllers, and keeps its own account of settings,
// saves and requests to hold them against. Meant for a single Go, as the counters and history are
// not reset.
class Run {
public:
    explicit Run(Input& input) : input_(input) {}

    void Go() {
        // The order of these reads is the input format: moving one gives every saved input another
        // meaning.
        const std::uint8_t flags = input_.Byte();
        faulty_ = (flags & 0x01) != 0;
        if (faulty_) ReadFaults();
        std::filesystem::path twinPath;
        if (flags & 0x02) {
            // The paths are the same for every input in this process, so files from an earlier run
            // would be loaded here.
            Paths().Clear();
            mainPath_ = Paths().main;
            twinPath = Paths().twin;
            if (flags & 0x04) {
                const auto content = input_.Bytes(input_.Byte());
                Write(mainPath_, content);
                Write(twinPath, content);
            }
        }

        HeaterController main(mainPath_);
        HeaterController twin(twinPath);
        // Set before any bytes are received, because the observer asks this pointer for the time
        // and mode. It points to a local and is good only during Go.
        main_ = &main;
        if (faulty_) {
            main.SetFaults(faults_);
            twin.SetFaults(faults_);
        }
        main.SetRequestObserver([this](const ReceivedRequest& request) {
            FUZZ_CHECK(request.at ==
                       std::chrono::duration_cast<std::chrono::milliseconds>(main_->Now()));
            seen_.push_back({{request.command, request.value}, main_->Mode()});
        });

        // Whatever bytes the state file held, the controller has to start within the limits and
        // with its current and stored settings equal.
        CheckLimits(FactorySettings());
        CheckLimits(main.Current());
        FUZZ_CHECK(main.Stored() == main.Current());
        current_ = stored_ = settingsBefore_ = main.Current();

        // Each save rewrites files; a few show the round trip, hundreds only slow the run down.
        while (!input_.Empty() && (mainPath_.empty() || saves_ < MaxSavesWithFile)) {
            // The top bit picks the kind: 0x85 is a time step, 0x05 a receive of five bytes, and
            // 0x00 an empty receive.
            const std::uint8_t op = input_.Byte();
            if (op & 0x80)
                Advance(main, twin, op);
            else
                Receive(main, twin, input_.Bytes(op & 0x7F));
            CheckState(main, twin);
        }

        // Without a save the file may be absent or still hold the input's arbitrary content, so it
        // is compared only after one.
        if (!mainPath_.empty() && saves_ > 0) {
            FUZZ_CHECK(LoadState(mainPath_) == main.Stored());
            const HeaterController restarted(mainPath_);
            FUZZ_CHECK(restarted.Current() == main.Stored());
            FUZZ_CHECK(restarted.Stored() == main.Stored());
        }
    }

private:
    void ReadFaults() {
        faults_.drop = Chance(input_.Byte());
        faults_.corrupt = Chance(input_.Byte());
        faults_.wrongCommand = Chance(input_.Byte());
        faults_.split = Chance(input_.Byte());
        faults_.late = Chance(input_.Byte());
        faults_.crInValue = Chance(input_.Byte());
        faults_.garbage = Chance(input_.Byte());
        // One byte holds three settings: 0x2B has both low bits set, so silent and paced, and 0x2B
        // >> 2 = 10 ms of turnaround.
        const std::uint8_t mode = input_.Byte();
        faults_.silent = (mode & 0x01) != 0;
        faults_.paced = (mode & 0x02) != 0;
        faults_.turnaround = std::chrono::milliseconds(mode >> 2);
        faults_.seed = input_.Byte();
    }

    void Advance(HeaterController& main, HeaterController& twin, std::uint8_t op) {
        static constexpr microseconds Units[] = {1us, 1ms, 1s, 1min};
        // Five bits of the operation and the next byte make 0 to 8191 units: 0xC1 then 0x2C is 256
        // + 44 = 300, and its unit bits, 2, make that 300 s.
        const auto amount = static_cast<std::int64_t>(((op & 0x1F) << 8) | input_.Byte());
        const microseconds elapsed = amount * Units[(op >> 5) & 0x03];
        // Multiplied before dividing, so the fraction is not lost: 300 s with a cut byte of 51
        // gives 60 s, leaving 240 s for the second step.
        const microseconds first = elapsed * input_.Byte() / 255;

        const HeaterMode before = main.Mode();
        const microseconds start = main.Now();
        main.Advance(elapsed);
        FUZZ_CHECK(main.Now() == start + elapsed);
        // Time alone must not take the heater out of Stopped.
        if (before == HeaterMode::Stopped) FUZZ_CHECK(main.Mode() == HeaterMode::Stopped);
        // Beyond the longest timed run it burns until stopped.
        if (before == HeaterMode::Burn2 && main.Current()[IndexOf(Setting::RunTime)] > 90)
            FUZZ_CHECK(main.Mode() == HeaterMode::Burn2);

        // The second step is the remainder, so both add up to exactly `elapsed` however the
        // division rounded.
        twin.Advance(first);
        twin.Advance(elapsed - first);
    }

    void Receive(HeaterController& main, HeaterController& twin,
                 std::span<const std::uint8_t> bytes) {
        // The observer fills this during main.Receive below, so afterwards it holds this receive's
        // requests alone.
        seen_.clear();
        const auto outputs = main.Receive(bytes);
        // The scanner must get every receive, even one without an end byte, or it loses the
        // beginning of a split request.
        const auto expected = scanner_.Feed(bytes);

        // Checked first, because the loop indexes seen_ by the scanner's count.
        FUZZ_CHECK(seen_.size() == expected.size());
        for (std::size_t i = 0; i < expected.size(); ++i) {
            FUZZ_CHECK(seen_[i].request.command == expected[i].command);
            FUZZ_CHECK(seen_[i].request.value == expected[i].value);
            requested_[expected[i].command] = true;
        }
        // Has to come before CheckOutputs, which takes the current_ brought up to date here as the
        // starting settings of the next receive.
        CheckCarried(main);
        CheckOutputs(main, outputs);

        // Gives 0 up to the whole size, so either part may be empty: six bytes beginning with 0x10
        // are cut at 16 % 7 = 2.
        const std::size_t cut = bytes.empty() ? 0 : bytes[0] % (bytes.size() + 1);
        auto twinOutputs = twin.Receive(bytes.first(cut));
        auto rest = twin.Receive(bytes.subspan(cut));
        twinOutputs.insert(twinOutputs.end(), std::make_move_iterator(rest.begin()),
                           std::make_move_iterator(rest.end()));
        const bool readsTemperature =
            std::any_of(expected.begin(), expected.end(), [](const FrameContent& request) {
                return request.command == CodeOf(Command::ReadTemperature);
            });
        // The temperature is a float cut at other times; only its rounding may differ.
        if (readsTemperature)
            FUZZ_CHECK(twinOutputs.size() == outputs.size());
        else
            FUZZ_CHECK(SameReplies(outputs, twinOutputs));
    }

    // What each request did to the mode and the settings.
    void CheckCarried(const HeaterController& main) {
        for (std::size_t i = 0; i < seen_.size(); ++i) {
            const FrameContent& request = seen_[i].request;
            const HeaterMode before = seen_[i].before;
            // No time passes between requests of one receive, so the mode the next one met is what
            // this one left; after the last, the controller's own mode tells.
            const HeaterMode after = i + 1 < seen_.size() ? seen_[i + 1].before : main.Mode();
            if (request.command == CodeOf(Command::Start))
                FUZZ_CHECK(after == (Burning(before) ? before : HeaterMode::Ignition));
            else if (request.command == CodeOf(Command::Stop))
                FUZZ_CHECK(after == (Burning(before) ? HeaterMode::Purge : before));
            else
                FUZZ_CHECK(after == before);

            // Out-of-range values are clamped, not refused: a request to set the ignition turbine
            // to 200 must leave 9.
            if (const auto index = SetIndex(request.command))
                current_[*index] = static_cast<std::uint8_t>(
                    std::clamp<int>(request.value, Limits[*index].min, Limits[*index].max));
            if (request.command == CodeOf(Command::SaveSettings)) {
                stored_ = current_;
                ++saves_;
            }
            // A factory reset replaces the stored settings as well, so it counts as a save.
            if (request.command == CodeOf(Command::FactoryReset)) {
                current_ = stored_ = FactorySettings();
                ++saves_;
            }
        }
        // Compared only after the loop, as the controller has already carried out the whole
        // receive.
        FUZZ_CHECK(main.Current() == current_);
        FUZZ_CHECK(main.Stored() == stored_);
    }

    void CheckOutputs(const HeaterController& main, const std::vector<Output>& outputs) {
        for (const Output& output : outputs) {
            FUZZ_CHECK(!output.bytes.empty());
            FUZZ_CHECK(output.delay >= 0us);
            // One line: a write never goes out before the one before it.
            FUZZ_CHECK(main.Now() + output.delay >= lastWriteAt_);
            // Kept as a moment on the controller's clock, not as a delay, so that writes from
            // different receives can be compared.
            lastWriteAt_ = main.Now() + output.delay;
        }
        if (faulty_)
            CheckFaultyReplies(outputs);
        else
            CheckReplies(outputs);
    }

    // Without faults each request gets one whole reply, in order, carrying the right value.
    void CheckReplies(const std::vector<Output>& outputs) {
        FUZZ_CHECK(outputs.size() == seen_.size());
        // Replayed from before this receive, since the controller already holds the final values.
        // Set run time 10, get it, set it to 20 in one read must answer 10, 10, 20.
        Settings settings = settingsBefore_;
        for (std::size_t i = 0; i < outputs.size(); ++i) {
            const auto reply = CheckReply(outputs[i].bytes);
            FUZZ_CHECK(reply.has_value());
            const FrameContent& request = seen_[i].request;
            FUZZ_CHECK(reply->command == request.command);
            if (const auto index = SetIndex(request.command)) {
                settings[*index] = static_cast<std::uint8_t>(
                    std::clamp<int>(request.value, Limits[*index].min, Limits[*index].max));
                FUZZ_CHECK(reply->value == settings[*index]);
            } else if (const auto got = GetIndex(request.command)) {
                FUZZ_CHECK(reply->value == settings[*got]);
            } else if (request.command == CodeOf(Command::QueryMode)) {
                // The reply must carry the mode at the query's own turn, not the one at the end of
                // the receive.
                FUZZ_CHECK(reply->value == static_cast<std::uint8_t>(seen_[i].before));
            } else if (request.command == CodeOf(Command::FactoryReset)) {
                settings = FactorySettings();
                FUZZ_CHECK(reply->value == 0);
            } else if (request.command != CodeOf(Command::ReadVoltage) &&
                       request.command != CodeOf(Command::ReadTemperature)) {
                // Start, Stop, the save and unknown commands must answer 0. Voltage and
                // temperature replies pass with their value unchecked.
                FUZZ_CHECK(reply->value == 0);
            }
        }
        settingsBefore_ = current_;
    }

    // With faults, what the panel would cut from the line may only name requested commands.
    void CheckFaultyReplies(const std::vector<Output>& outputs) {
        settingsBefore_ = current_;
        for (const Output& output : outputs) {
            // An output may be only part of a reply; the gatherer keeps it until an end byte
            // comes, perhaps in a later receive.
            if (!panel_.Feed(output.bytes)) continue;
            const auto reply = CheckReply(panel_.Chunk());
            if (!reply || faults_.garbage > 0) continue; // random bytes can form a frame
            ++validReplies_;
            // With the wrongCommand fault a reply may name its command with the lowest bit
            // flipped, so a reply naming 0x41 is also accepted when 0x40 was requested.
            const bool asked = requested_[reply->command] ||
                               (faults_.wrongCommand > 0 && requested_[reply->command ^ 0x01]);
            FUZZ_CHECK(asked);
        }
        totalRequests_ += seen_.size();
        // Totals of the whole run, as a reply may be completed in a later receive than its
        // request. Faults may lose replies but must not add valid ones.
        FUZZ_CHECK(validReplies_ <= totalRequests_);
    }

    void CheckState(const HeaterController& main, const HeaterController& twin) {
        const auto mode = static_cast<std::uint8_t>(main.Mode());
        FUZZ_CHECK(mode <= 4);
        FUZZ_CHECK(!HeaterModeText(mode).empty());
        CheckLimits(main.Current());
        CheckLimits(main.Stored());
        FUZZ_CHECK(std::isfinite(main.Celsius()));
        // The small margin allows for rounding as the temperature comes down to the ambient one.
        FUZZ_CHECK(main.Celsius() >= HeaterController::AmbientCelsius - 1e-9);
        FUZZ_CHECK(main.Celsius() < 100.0);
        FUZZ_CHECK(std::isfinite(main.Volts()));

        FUZZ_CHECK(twin.Now() == main.Now());
        FUZZ_CHECK(twin.Mode() == main.Mode());
        FUZZ_CHECK(twin.Switches() == main.Switches());
        FUZZ_CHECK(twin.Current() == main.Current());
        FUZZ_CHECK(twin.Stored() == main.Stored());
        // Time is counted in whole microseconds and has to agree exactly above; the temperature,
        // computed over different steps, may differ by rounding.
        FUZZ_CHECK(std::abs(twin.Celsius() - main.Celsius()) < 1e-6);
    }

    Input& input_;
    bool faulty_ = false;
    FaultSettings faults_;
    const HeaterController* main_ = nullptr;
    RequestScanner scanner_;
    std::vector<Seen> seen_;
    // Indexed by command code and never cleared during a run, because a late reply may answer a
    // request from an earlier receive.
    std::array<bool, 256> requested_{};
    // What the controller's settings should be by this run's own reckoning: the working ones, the
    // saved ones, and the working ones before the receive being checked.
    Settings current_{};
    Settings stored_{};
    Settings settingsBefore_{};
    std::filesystem::path mainPath_;
    int saves_ = 0;
    microseconds lastWriteAt_{0};
    ChunkGatherer panel_;
    std::size_t validReplies_ = 0;
    std::size_t totalRequests_ = 0;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Input and Run are made anew on each call, so no counts or expected settings pass from one
    // input to the next.
    Input input({data, size});
    Run(input).Go();
    return 0;
}
