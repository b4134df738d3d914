// Writes the seed corpus in the input layouts the fuzz targets of the line read: fuzz_seeds DIR
// makes DIR/chunks/*, DIR/telnet/* and DIR/heater/*.

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "link/Frame.h"
#include "link/Telnet.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// Both the chunk seed "requests" and the heater seed "each-command" walk this list in order, so a
// command left out here is missing from both.
constexpr Command AllCommands[] = {
    Command::Start,
    Command::Stop,
    Command::QueryMode,
    Command::GlowPlugOn,
    Command::GlowPlugOff,
    Command::WaterPumpOn,
    Command::WaterPumpOff,
    Command::AfterSwitchOff,
    Command::ReadVoltage,
    Command::ReadTemperature,
    Command::FuelPumpOn,
    Command::FuelPumpOff,
    Command::SetFuelIgnition,
    Command::SetFuelBurn1,
    Command::SetFuelBurn2,
    Command::TurbineOn,
    Command::TurbineOff,
    Command::SetTurbineIgnition,
    Command::SetTurbineBurn1,
    Command::SetTurbineBurn2,
    Command::SetRunTime,
    Command::SaveSettings,
    Command::FactoryReset,
    Command::GetFuelIgnition,
    Command::GetFuelBurn1,
    Command::GetFuelBurn2,
    Command::GetTurbineIgnition,
    Command::GetTurbineBurn1,
    Command::GetTurbineBurn2,
    Command::GetRunTime,
    Command::BeforeSettingsRead,
};

// Adds bytes with no length in front, for joining several frames inside a record whose length is
// written elsewhere.
void Append(Bytes& to, std::span<const std::uint8_t> bytes) {
    to.insert(to.end(), bytes.begin(), bytes.end());
}

// A read in the chunk layout: a length byte, then the bytes.
void Read(Bytes& to, std::span<const std::uint8_t> bytes) {
    // The length must stay below 0xF0, because Reads takes a higher header as a filler. An empty
    // span writes a lone 0, which is a read of no bytes.
    to.push_back(static_cast<std::uint8_t>(bytes.size()));
    Append(to, bytes);
}

// Received bytes in the heater layout.
void Received(Bytes& to, std::span<const std::uint8_t> bytes) {
    // Wait() marks its records with the top bit, so a length here has to stay below 128 to be told
    // apart from one.
    to.push_back(static_cast<std::uint8_t>(bytes.size()));
    Append(to, bytes);
}

// The numeric value goes into two bits of a wait record, so the order is part of the seed format
// and four units fill the field; a fifth would run into the marker bit.
enum class Unit : std::uint8_t { Micro, Milli, Second, Minute };

void Wait(Bytes& to, Unit unit, unsigned amount, std::uint8_t cut = 128) {
    // Three bytes: the marker bit, the unit in bits 5 and 6 and the top five bits of the amount;
    // then the amount's low byte; then cut. 150 with Milli and the default cut gives 0xA0, 0x96,
    // 0x80. The amount has 13 bits, so 8191 is the largest that survives.
    to.push_back(static_cast<std::uint8_t>(0x80 | (static_cast<unsigned>(unit) << 5) |
                                           ((amount >> 8) & 0x1F)));
    to.push_back(static_cast<std::uint8_t>(amount));
    to.push_back(cut);
}

// Puts the whole request into one record; seeds that need a request cut up or joined to other
// bytes call Received() themselves.
void Ask(Bytes& to, Command command, std::uint8_t value = 0) {
    Received(to, BuildRequest(command, value));
}

bool Save(const std::filesystem::path& file, const Bytes& bytes) {
    // Binary mode keeps bytes such as 0x0A as they are, and truncation lets a second run replace
    // the seeds of the first. If the open fails, the write does nothing and the result is false.
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

void ChunkSeeds(const std::filesystem::path& dir, bool& ok) {
    const Frame mode = BuildReply(CodeOf(Command::QueryMode), 2);
    const Frame volts = BuildReply(CodeOf(Command::ReadVoltage), 140);
    // The &= keeps an earlier failure while the seeds after it are still written.
    auto save = [&](std::string_view name, const Bytes& bytes) { ok &= Save(dir / name, bytes); };

    Bytes one;
    Read(one, mode);
    save("one-reply", one);

    // The 12 is the header of a single read holding two six-byte frames, which is why they are
    // added with Append() and not Read().
    Bytes twoInOneRead{12};
    Append(twoInOneRead, mode);
    Append(twoInOneRead, volts);
    save("two-replies-one-read", twoInOneRead);

    Bytes twoReads;
    Read(twoReads, mode);
    Read(twoReads, volts);
    save("two-replies", twoReads);

    Bytes split;
    Read(split, std::span(volts).first(2));
    Read(split, std::span(volts).subspan(2));
    save("split-reply", split);

    Bytes bytewise;
    for (std::uint8_t byte : volts)
        Read(bytewise, std::span(&byte, 1));
    save("reply-byte-by-byte", bytewise);

    // 0x0D in a value byte through the low half.
    const Frame crInValue = BuildReply(CodeOf(Command::GetFuelIgnition), 0x70, 0x0D, 0);
    // The same frame goes in whole and then a byte at a time, so its inner 0x0D is met both in the
    // middle of a read and as the last byte of one.
    Bytes cr;
    Read(cr, crInValue);
    for (std::uint8_t byte : crInValue)
        Read(cr, std::span(&byte, 1));
    save("cr-in-value", cr);

    Bytes requests;
    for (Command command : AllCommands)
        Read(requests, BuildRequest(command, 0x5A));
    save("requests", requests);

    Bytes garbage;
    Read(garbage, Bytes{0x11, 0x0D, 0xFC, 0x00, 0x0D, 0x33, 0x0D, 0x44});
    Read(garbage, Bytes{0xFC, 0x32, 0x20, 0x0D});
    Read(garbage, Bytes{0x0D});
    Read(garbage, Bytes{});
    save("garbage-with-cr", garbage);

    // Five fillers of 1024 bytes with no end byte overrun the pending limit.
    Bytes overflow{0xFF, 0x41, 0xFF, 0x42, 0xFF, 0x43, 0xFF, 0x44, 0xFF, 0x45};
    // Each pair above is a filler header and the byte to repeat: 0xFF stands for (0xFF - 0xF0 + 1)
    // * 64 = 1024 copies. The two replies exercise what happens to good frames once the limit has
    // been passed.
    Read(overflow, mode);
    Read(overflow, mode);
    save("overflow", overflow);
}

// What a telnet server sends: negotiation, notifications, commands, and replies with 0xFF doubled.
void TelnetSeeds(const std::filesystem::path& dir, bool& ok) {
    using namespace Telnet;
    auto save = [&](std::string_view name, const Bytes& bytes) { ok &= Save(dir / name, bytes); };
    const Frame ffChecksum = BuildReply(CodeOf(Command::GetTurbineIgnition), 11);

    Bytes ser2net;
    // Offers and requests for the options the panel uses, then an offer of option 1, which it
    // never agrees to.
    Read(ser2net, Bytes{Iac, Do, ComPortOption, Iac, Will, Binary, Iac, Do, Binary, Iac, Will, SuppressGoAhead,
                        Iac, Do, SuppressGoAhead, Iac, Will, 1});
    // The server's notice of the baud rate: 0x00002580 is 9600.
    Read(ser2net, Bytes{Iac, Sb, ComPortOption, 101, 0x00, 0x00, 0x25, 0x80, Iac, Se});
    Read(ser2net, TelnetEscape(ffChecksum));
    save("ser2net-session", ser2net);

    // The cuts fall inside commands: between Iac and Sb, and between Iac and Se. The doubled Iac
    // inside the sub-negotiation is data and must not end it.
    Bytes split;
    const Bytes escaped = TelnetEscape(ffChecksum);
    for (std::uint8_t byte : escaped) Read(split, std::span(&byte, 1));
    Read(split, Bytes{Iac});
    Read(split, Bytes{Sb, ComPortOption, 106, Iac, Iac, 0x0D, Iac});
    Read(split, Bytes{Se, Iac, 241, 0x0D});
    save("split-commands", split);

    Bytes refused;
    // ComPortOption is one the panel does use, so the seed mixes it with options that have to be
    // refused. Each option gets all four verbs in one read.
    for (std::uint8_t option : {std::uint8_t{1}, std::uint8_t{24}, std::uint8_t{31}, ComPortOption})
        Read(refused, Bytes{Iac, Will, option, Iac, Do, option, Iac, Dont, option, Iac, Wont, option});
    save("options-refused", refused);

    // An endless sub-negotiation, then a flood of IACs.
    Bytes flood;
    Read(flood, Bytes{Iac, Sb, ComPortOption});
    // Each pair is a filler of 1024 bytes of 0xFF. Their number is even, so they pair up as
    // escaped data and the sub-negotiation stays open until the Iac, Se that follows.
    for (int i = 0; i < 4; ++i) flood.insert(flood.end(), {0xFF, 0xFF});
    Read(flood, Bytes{Iac, Se});
    for (int i = 0; i < 4; ++i) flood.insert(flood.end(), {0xFF, 0x0D});
    save("flood", flood);
}

// Each seed starts with a byte ahead of its records. As written here, 0x01 is followed by nine
// fault bytes and 0x06 by a length and the state file's text, while 0x00 and 0x02 lead straight to
// the records.
void HeaterSeeds(const std::filesystem::path& dir, bool& ok) {
    auto save = [&](std::string_view name, const Bytes& bytes) { ok &= Save(dir / name, bytes); };

    Bytes each{0x00};
    for (Command command : AllCommands) {
        Ask(each, command, 0x37);
        Wait(each, Unit::Milli, 150);
    }
    save("each-command", each);

    Bytes run{0x00};
    Ask(run, Command::Start);
    Wait(run, Unit::Second, 31, 200);
    Ask(run, Command::QueryMode);
    Ask(run, Command::ReadTemperature);
    Wait(run, Unit::Second, 61, 10);
    Ask(run, Command::QueryMode);
    Ask(run, Command::Stop);
    Wait(run, Unit::Second, 21);
    Ask(run, Command::QueryMode);
    Ask(run, Command::SetRunTime, 1);
    Ask(run, Command::Start);
    Wait(run, Unit::Minute, 2, 250);
    Ask(run, Command::QueryMode);
    // 95 is above LongestTimedRun (90), where the run time means "run until stopped", so the long
    // wait below follows a start without a time limit.
    Ask(run, Command::SetRunTime, 95);
    Ask(run, Command::Start);
    Wait(run, Unit::Minute, 200, 3);
    Ask(run, Command::ReadVoltage);
    Ask(run, Command::ReadTemperature);
    save("run", run);

    Bytes settings{0x02};
    // Only the first pair names its type; the list takes its element type from it, and the braced
    // pairs convert to that. 0 and 255 are the ends of a value byte, and the read after each asks
    // what was kept.
    for (auto [set, get] : {std::pair{Command::SetFuelIgnition, Command::GetFuelIgnition},
                            {Command::SetFuelBurn1, Command::GetFuelBurn1},
                            {Command::SetFuelBurn2, Command::GetFuelBurn2},
                            {Command::SetTurbineIgnition, Command::GetTurbineIgnition},
                            {Command::SetTurbineBurn1, Command::GetTurbineBurn1},
                            {Command::SetTurbineBurn2, Command::GetTurbineBurn2},
                            {Command::SetRunTime, Command::GetRunTime}}) {
        Ask(settings, set, 0);
        Ask(settings, get);
        Ask(settings, set, 255);
        Ask(settings, get);
        Ask(settings, set, 9);
    }
    Ask(settings, Command::SaveSettings);
    Ask(settings, Command::SetFuelBurn1, 77);
    Ask(settings, Command::FactoryReset);
    Ask(settings, Command::GetFuelBurn1);
    save("settings-saved", settings);

    const std::string_view content =
        "FuelIgnition 300\nFuelBurn1 abc\nRunTime -5\nTurbineBurn2 3\n";
    // The text is 57 bytes long, and its length has to fit this one byte. It holds a number too
    // big for a byte, a word, a negative number and one well-formed line.
    Bytes loaded{0x06, static_cast<std::uint8_t>(content.size())};
    loaded.insert(loaded.end(), content.begin(), content.end());
    Ask(loaded, Command::GetFuelIgnition);
    Ask(loaded, Command::GetRunTime);
    Ask(loaded, Command::SaveSettings);
    save("state-file-content", loaded);

    // One request in pieces, one after noise, two in one piece.
    const Frame start = BuildRequest(Command::Start, 0);
    const Frame query = BuildRequest(Command::QueryMode, 0);
    Bytes pieces{0x00};
    Received(pieces, std::span(start).first(1));
    Received(pieces, std::span(start).subspan(1, 3));
    Received(pieces, std::span(start).subspan(4));
    Bytes noisy{0x13, 0xFA, 0x0D, 0xFA, 0x32};
    Append(noisy, query);
    Received(pieces, noisy);
    Bytes both(start.begin(), start.end());
    Append(both, query);
    Received(pieces, both);
    Received(pieces, Bytes{0xFA, 0x0D, 0x0D, 0xFC, 0x32, 0x0F, 0x0F});
    save("pieces-and-noise", pieces);

    // drop, corrupt, wrongCommand, split, late, crInValue, garbage, mode byte, seed.
    Bytes faulty{0x01, 30, 30, 30, 90, 30, 90, 0, 0x02 | (3 << 2), 7};
    Bytes faultyWhole{0x01, 20, 20, 60, 120, 20, 160, 0, 5 << 2, 9};
    Bytes noisyLine{0x01, 0, 0, 0, 0, 0, 0, 255, 0x02, 3};
    Bytes silent{0x01, 0, 0, 0, 0, 0, 0, 0, 0x01, 1};
    // Pointers, so that the loop extends the four seeds themselves and not copies. All get the
    // same requests and waits, and differ only in their fault bytes.
    for (Bytes* faults : {&faulty, &faultyWhole, &noisyLine, &silent}) {
        for (Command command : {Command::QueryMode, Command::GetFuelIgnition, Command::ReadVoltage,
                                Command::SetFuelBurn2, Command::Start}) {
            Ask(*faults, command, 0x40);
            Wait(*faults, Unit::Milli, 30);
        }
    }
    save("faults-paced", faulty);
    save("faults-whole-writes", faultyWhole);
    save("faults-garbage", noisyLine);
    save("faults-silent", silent);
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s DIR\n", argv[0]);
        return 2;
    }
    const std::filesystem::path dir = argv[1];
    // The directories have to exist before any Save(), since opening a file for writing does not
    // create them.
    std::filesystem::create_directories(dir / "chunks");
    std::filesystem::create_directories(dir / "telnet");
    std::filesystem::create_directories(dir / "heater");
    bool ok = true;
    ChunkSeeds(dir / "chunks", ok);
    TelnetSeeds(dir / "telnet", ok);
    HeaterSeeds(dir / "heater", ok);
    if (!ok) std::fprintf(stderr, "could not write every seed under %s\n", argv[1]);
    return ok ? 0 : 1;
}
