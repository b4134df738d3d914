/*
 * Builds and checks the 6-byte frames: start byte, command, two value bytes, checksum, end byte. A
 * value travels split, its low half in the upper bits of byte 2 and its high half in the upper
 * bits of byte 3; DecodeValue joins them again. Requests and replies share the checksum and
 * CheckFrame, and a different start byte tells them apart. Two tables turn command codes and modes
 * into text, and an unknown number gives an empty view.
 */
#include "link/Frame.h"

#include <algorithm>
#include <utility>

namespace {

struct NamedCode {
    Command command;
    std::string_view name;
    std::string_view label; // UTF-8
};

// Searched by code, so the order of the rows carries no meaning.
constexpr NamedCode CommandTable[] = {
    {Command::Start, "Start", "СТАРТ"},
    {Command::Stop, "Stop", "СТОП"},
    {Command::QueryMode, "QueryMode", "режим"},
    {Command::GlowPlugOn, "GlowPlugOn", "свещ вкл."},
    {Command::GlowPlugOff, "GlowPlugOff", "свещ изкл."},
    {Command::WaterPumpOn, "WaterPumpOn", "водна помпа вкл."},
    {Command::WaterPumpOff, "WaterPumpOff", "водна помпа изкл."},
    {Command::AfterSwitchOff, "AfterSwitchOff", "след изключването"},
    {Command::ReadVoltage, "ReadVoltage", "напрежение"},
    {Command::ReadTemperature, "ReadTemperature", "температура"},
    {Command::FuelPumpOn, "FuelPumpOn", "горивна помпа вкл."},
    {Command::FuelPumpOff, "FuelPumpOff", "горивна помпа изкл."},
    {Command::SetFuelIgnition, "SetFuelIgnition", "запис: гориво, палене"},
    {Command::SetFuelBurn1, "SetFuelBurn1", "запис: гориво, горене 1"},
    {Command::SetFuelBurn2, "SetFuelBurn2", "запис: гориво, горене 2"},
    {Command::TurbineOn, "TurbineOn", "турбина вкл."},
    {Command::TurbineOff, "TurbineOff", "турбина изкл."},
    {Command::SetTurbineIgnition, "SetTurbineIgnition", "запис: турбина, палене"},
    {Command::SetTurbineBurn1, "SetTurbineBurn1", "запис: турбина, горене 1"},
    {Command::SetTurbineBurn2, "SetTurbineBurn2", "запис: турбина, горене 2"},
    {Command::SetRunTime, "SetRunTime", "запис: време на работа"},
    {Command::SaveSettings, "SaveSettings", "запазване на настройките"},
    {Command::FactoryReset, "FactoryReset", "заводски настройки"},
    {Command::GetFuelIgnition, "GetFuelIgnition", "четене: гориво, палене"},
    {Command::GetFuelBurn1, "GetFuelBurn1", "четене: гориво, горене 1"},
    {Command::GetFuelBurn2, "GetFuelBurn2", "четене: гориво, горене 2"},
    {Command::GetTurbineIgnition, "GetTurbineIgnition", "четене: турбина, палене"},
    {Command::GetTurbineBurn1, "GetTurbineBurn1", "четене: турбина, горене 1"},
    {Command::GetTurbineBurn2, "GetTurbineBurn2", "четене: турбина, горене 2"},
    {Command::GetRunTime, "GetRunTime", "четене: време на работа"},
    {Command::BeforeSettingsRead, "BeforeSettingsRead", "преди четенето на настройките"},
};

// Indexed by the number of a HeaterMode, so the order must follow that enum.
constexpr std::string_view ModeTexts[] = {
    " СТОП", " ЗАПАЛВАНЕ", " ГОРЕНЕ 1", " ГОРЕНЕ 2", " ПРОДУХВАНЕ",
};

// The size is tested first, because the indexing and first<4>() need those bytes to exist. The
// command is passed on even when CommandTable does not list it.
std::optional<FrameContent> CheckFrame(std::span<const std::uint8_t> chunk, std::uint8_t start) {
    if (chunk.size() != 6 || chunk[0] != start || chunk[5] != FrameEnd) return std::nullopt;
    if (FrameChecksum(chunk.first<4>()) != chunk[4]) return std::nullopt;
    return FrameContent{chunk[1], DecodeValue(chunk[2], chunk[3])};
}

// Points into the static table, so the views taken from it stay valid for the whole run.
const NamedCode* Named(std::uint8_t code) {
    const auto* found = std::find_if(std::begin(CommandTable), std::end(CommandTable),
                                     [code](const NamedCode& entry) { return CodeOf(entry.command) == code; });
    return found == std::end(CommandTable) ? nullptr : found;
}

} // namespace

std::string_view CommandName(std::uint8_t code) {
    const NamedCode* named = Named(code);
    return named ? named->name : std::string_view{};
}

std::string_view CommandLabel(std::uint8_t code) {
    const NamedCode* named = Named(code);
    return named ? named->label : std::string_view{};
}

std::string_view HeaterModeText(std::uint8_t mode) {
    return mode < std::size(ModeTexts) ? ModeTexts[mode] : std::string_view{};
}

// A sum of 0x10D is cut to 0x0D and goes out as 0xF2, the same byte a plain sum of 0xF2 gives.
std::uint8_t FrameChecksum(std::span<const std::uint8_t, 4> head) {
    unsigned sum = 0;
    for (std::uint8_t byte : head) sum += byte;
    const auto checksum = static_cast<std::uint8_t>(sum);
    return checksum == FrameEnd ? static_cast<std::uint8_t>(~checksum) : checksum;
}

// Value 0x5A becomes the bytes 0xAF and 0x5F. With the low halves set to F, neither value byte can
// equal FrameEnd.
Frame BuildRequest(std::uint8_t command, std::uint8_t value) {
    Frame frame{RequestStart, command, static_cast<std::uint8_t>((value << 4) | 0x0F),
                static_cast<std::uint8_t>((value & 0xF0) | 0x0F), 0, FrameEnd};
    // Comes after the first four bytes are in place, since it sums them; the 0 above only holds
    // the position.
    frame[4] = FrameChecksum(std::span(frame).first<4>());
    return frame;
}

Frame BuildReply(std::uint8_t command, std::uint8_t value, std::uint8_t lowHalf2,
                 std::uint8_t lowHalf3) {
    // Masking the low halves keeps a larger argument from spilling into the value bits.
    Frame frame{ReplyStart, command, static_cast<std::uint8_t>((value << 4) | (lowHalf2 & 0x0F)),
                static_cast<std::uint8_t>((value & 0xF0) | (lowHalf3 & 0x0F)), 0, FrameEnd};
    frame[4] = FrameChecksum(std::span(frame).first<4>());
    return frame;
}

std::uint8_t DecodeValue(std::uint8_t byte2, std::uint8_t byte3) {
    // Bytes 0xAF and 0x5F give 0x0A | 0x50 = 0x5A; the low halves are dropped.
    return static_cast<std::uint8_t>((byte2 >> 4) | (byte3 & 0xF0));
}

std::optional<FrameContent> CheckReply(std::span<const std::uint8_t> chunk) {
    return CheckFrame(chunk, ReplyStart);
}

std::optional<FrameContent> CheckRequest(std::span<const std::uint8_t> chunk) {
    return CheckFrame(chunk, RequestStart);
}
