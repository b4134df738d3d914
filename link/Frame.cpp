#include "link/Frame.h"

#include <algorithm>
#include <utility>

namespace {

struct NamedCode {
    Command command;
    std::string_view name;
};

constexpr NamedCode CommandTable[] = {
    {Command::Start, "Start"},
    {Command::Stop, "Stop"},
    {Command::QueryMode, "QueryMode"},
    {Command::GlowPlugOn, "GlowPlugOn"},
    {Command::GlowPlugOff, "GlowPlugOff"},
    {Command::WaterPumpOn, "WaterPumpOn"},
    {Command::WaterPumpOff, "WaterPumpOff"},
    {Command::AfterSwitchOff, "AfterSwitchOff"},
    {Command::ReadVoltage, "ReadVoltage"},
    {Command::ReadTemperature, "ReadTemperature"},
    {Command::FuelPumpOn, "FuelPumpOn"},
    {Command::FuelPumpOff, "FuelPumpOff"},
    {Command::SetFuelIgnition, "SetFuelIgnition"},
    {Command::SetFuelBurn1, "SetFuelBurn1"},
    {Command::SetFuelBurn2, "SetFuelBurn2"},
    {Command::TurbineOn, "TurbineOn"},
    {Command::TurbineOff, "TurbineOff"},
    {Command::SetTurbineIgnition, "SetTurbineIgnition"},
    {Command::SetTurbineBurn1, "SetTurbineBurn1"},
    {Command::SetTurbineBurn2, "SetTurbineBurn2"},
    {Command::SetRunTime, "SetRunTime"},
    {Command::SaveSettings, "SaveSettings"},
    {Command::FactoryReset, "FactoryReset"},
    {Command::GetFuelIgnition, "GetFuelIgnition"},
    {Command::GetFuelBurn1, "GetFuelBurn1"},
    {Command::GetFuelBurn2, "GetFuelBurn2"},
    {Command::GetTurbineIgnition, "GetTurbineIgnition"},
    {Command::GetTurbineBurn1, "GetTurbineBurn1"},
    {Command::GetTurbineBurn2, "GetTurbineBurn2"},
    {Command::GetRunTime, "GetRunTime"},
    {Command::BeforeSettingsRead, "BeforeSettingsRead"},
};

constexpr std::string_view ModeTexts[] = {
    " СТОП", " ЗАПАЛВАНЕ", " ГОРЕНЕ 1", " ГОРЕНЕ 2", " ПРОДУХВАНЕ",
};

std::optional<FrameContent> CheckFrame(std::span<const std::uint8_t> chunk, std::uint8_t start) {
    if (chunk.size() != 6 || chunk[0] != start || chunk[5] != FrameEnd) return std::nullopt;
    if (FrameChecksum(chunk.first<4>()) != chunk[4]) return std::nullopt;
    return FrameContent{chunk[1], DecodeValue(chunk[2], chunk[3])};
}

} // namespace

std::string_view CommandName(std::uint8_t code) {
    const auto* found = std::find_if(std::begin(CommandTable), std::end(CommandTable),
                                     [code](const NamedCode& entry) { return CodeOf(entry.command) == code; });
    return found == std::end(CommandTable) ? std::string_view{} : found->name;
}

std::string_view HeaterModeText(std::uint8_t mode) {
    return mode < std::size(ModeTexts) ? ModeTexts[mode] : std::string_view{};
}

std::uint8_t FrameChecksum(std::span<const std::uint8_t, 4> head) {
    unsigned sum = 0;
    for (std::uint8_t byte : head) sum += byte;
    const auto checksum = static_cast<std::uint8_t>(sum);
    return checksum == FrameEnd ? static_cast<std::uint8_t>(~checksum) : checksum;
}

Frame BuildRequest(std::uint8_t command, std::uint8_t value) {
    Frame frame{RequestStart, command, static_cast<std::uint8_t>((value << 4) | 0x0F),
                static_cast<std::uint8_t>((value & 0xF0) | 0x0F), 0, FrameEnd};
    frame[4] = FrameChecksum(std::span(frame).first<4>());
    return frame;
}

Frame BuildReply(std::uint8_t command, std::uint8_t value, std::uint8_t lowHalf2,
                 std::uint8_t lowHalf3) {
    Frame frame{ReplyStart, command, static_cast<std::uint8_t>((value << 4) | (lowHalf2 & 0x0F)),
                static_cast<std::uint8_t>((value & 0xF0) | (lowHalf3 & 0x0F)), 0, FrameEnd};
    frame[4] = FrameChecksum(std::span(frame).first<4>());
    return frame;
}

std::uint8_t DecodeValue(std::uint8_t byte2, std::uint8_t byte3) {
    return static_cast<std::uint8_t>((byte2 >> 4) | (byte3 & 0xF0));
}

std::optional<FrameContent> CheckReply(std::span<const std::uint8_t> chunk) {
    return CheckFrame(chunk, ReplyStart);
}

std::optional<FrameContent> CheckRequest(std::span<const std::uint8_t> chunk) {
    return CheckFrame(chunk, RequestStart);
}
