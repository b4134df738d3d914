/*
 * Plug creates a pseudo-terminal, starts a server on it and links the fixed path to it; Unplug
 * takes both away. The server pointer doubles as the plugged state, and the fault settings live
 * outside it so that the next server starts with them.
 */
#include "support/PluggableHeater.h"

#include "simulator/PseudoTerminal.h"

PluggableHeater::PluggableHeater(std::filesystem::path link) : link_(std::move(link)) {}

void PluggableHeater::Plug() {
    if (Plugged()) return;
    auto line = std::make_unique<PseudoTerminal>();
    if (!line->IsOpen()) return;
    // Read before the line is moved into the server, which leaves the local pointer empty.
    const std::string slave = line->SlavePath();
    server_ = std::make_unique<HeaterServer>(std::move(line), HeaterServerOptions{.faults = faults_});
    deviceLink_ = std::make_unique<DeviceLink>(link_, slave);
}

void PluggableHeater::Unplug() {
    // The path goes too: left dangling, it could name another program's reused pseudo-terminal.
    deviceLink_.reset();
    server_.reset();
}

void PluggableHeater::SetFaults(const FaultSettings& faults) {
    faults_ = faults;
    if (server_) server_->SetFaults(faults);
}

bool PluggableHeater::Healthy() const {
    FaultSettings healthy;
    // The seed is copied over so that it does not count as a fault: only the other settings
    // decide.
    healthy.seed = faults_.seed;
    return faults_ == healthy;
}

HeaterMode PluggableHeater::Mode() {
    // This default is the answer while unplugged.
    HeaterMode mode = HeaterMode::Stopped;
    if (server_) server_->WithController([&](HeaterController& controller) { mode = controller.Mode(); });
    return mode;
}

std::vector<std::uint8_t> PluggableHeater::ReceivedCommands() const {
    return server_ ? server_->ReceivedCommands() : std::vector<std::uint8_t>{};
}

Actuators PluggableHeater::Switches() {
    Actuators switches;
    if (server_) server_->WithController([&](HeaterController& controller) { switches = controller.Switches(); });
    return switches;
}
