// A simulated heater behind a fixed path that can be unplugged and plugged back, as a USB adapter
// can: unplugged, the pseudo-terminal and the path are gone; plugged, the path names a new one.
#pragma once

#include <filesystem>
#include <memory>
#include <vector>

#include "simulator/DeviceLink.h"
#include "simulator/HeaterServer.h"

class PluggableHeater {
public:
    explicit PluggableHeater(std::filesystem::path link);

    void Plug();
    void Unplug();
    bool Plugged() const { return server_ != nullptr; }
    // Kept across unplugging, like a heater's own behaviour.
    void SetFaults(const FaultSettings& faults);
    bool Healthy() const;
    const std::filesystem::path& Link() const { return link_; }
    // What the heater runs now; at rest while unplugged, as a heater plugged back starts.
    HeaterMode Mode();
    Actuators Switches();
    // The command codes of the requests since it was last plugged.
    std::vector<std::uint8_t> ReceivedCommands() const;

private:
    std::filesystem::path link_;
    FaultSettings faults_;
    std::unique_ptr<HeaterServer> server_;
    std::unique_ptr<DeviceLink> deviceLink_;
};
