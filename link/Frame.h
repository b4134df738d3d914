// Frames exchanged with the heater's controller: 6 bytes each way.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

using Frame = std::array<std::uint8_t, 6>;

inline constexpr std::uint8_t RequestStart = 0xFA;
inline constexpr std::uint8_t ReplyStart = 0xFC;
inline constexpr std::uint8_t FrameEnd = 0x0D;

enum class Command : std::uint8_t {
    Start = 0x30,
    Stop = 0x31,
    QueryMode = 0x32,
    GlowPlugOn = 0x35,
    GlowPlugOff = 0x36,
    WaterPumpOn = 0x37,
    WaterPumpOff = 0x38,
    AfterSwitchOff = 0x3A,
    ReadVoltage = 0x3B,
    ReadTemperature = 0x3C,
    FuelPumpOn = 0x3E,
    FuelPumpOff = 0x3F,
    SetFuelIgnition = 0x40,
    SetFuelBurn1 = 0x41,
    SetFuelBurn2 = 0x42,
    TurbineOn = 0x43,
    TurbineOff = 0x44,
    SetTurbineIgnition = 0x45,
    SetTurbineBurn1 = 0x46,
    SetTurbineBurn2 = 0x47,
    SetRunTime = 0x49,
    SaveSettings = 0x4B,
    FactoryReset = 0x4C,
    GetFuelIgnition = 0x50,
    GetFuelBurn1 = 0x51,
    GetFuelBurn2 = 0x52,
    GetTurbineIgnition = 0x53,
    GetTurbineBurn1 = 0x54,
    GetTurbineBurn2 = 0x55,
    GetRunTime = 0x57,
    BeforeSettingsRead = 0x60,
};

constexpr std::uint8_t CodeOf(Command command) { return static_cast<std::uint8_t>(command); }

// The name of a known command code, or an empty view: as files and traces give it.
std::string_view CommandName(std::uint8_t code);
// What a known command does, in Bulgarian (UTF-8), or an empty view: as the frame monitor says it.
std::string_view CommandLabel(std::uint8_t code);

enum class HeaterMode : std::uint8_t { Stopped = 0, Ignition = 1, Burn1 = 2, Burn2 = 3, Purge = 4 };

// The text the status line appends for a known mode (UTF-8, leading blank), or an empty view.
std::string_view HeaterModeText(std::uint8_t mode);

// Sum of bytes 0..3 modulo 256, with 0x0D replaced by its complement so it never looks like an end.
std::uint8_t FrameChecksum(std::span<const std::uint8_t, 4> head);

Frame BuildRequest(std::uint8_t command, std::uint8_t value);
inline Frame BuildRequest(Command command, std::uint8_t value) {
    return BuildRequest(CodeOf(command), value);
}

// The heater's side: low halves of the value bytes are sent as given (normally 0).
Frame BuildReply(std::uint8_t command, std::uint8_t value, std::uint8_t lowHalf2 = 0,
                 std::uint8_t lowHalf3 = 0);

std::uint8_t DecodeValue(std::uint8_t byte2, std::uint8_t byte3);

struct FrameContent {
    std::uint8_t command;
    std::uint8_t value;
};

// Accepts exactly one well-formed reply frame.
std::optional<FrameContent> CheckReply(std::span<const std::uint8_t> chunk);

// Accepts exactly one well-formed request frame (the heater's receiving side).
std::optional<FrameContent> CheckRequest(std::span<const std::uint8_t> chunk);
