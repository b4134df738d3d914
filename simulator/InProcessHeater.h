// The simulated heater at the far end of a line that never leaves the program: the demo's port,
// the same on every system, whether it has pseudo-terminals (Linux) or not (Windows).
#pragma once

#include <atomic>
#include <memory>

#include "link/SerialDevice.h"
#include "simulator/PacedHeater.h"

class InProcessHeater {
public:
    explicit InProcessHeater(HeaterServerOptions options = {}) : heater_(std::move(options)) {}
    // Outlives every device it opened.
    ~InProcessHeater() = default;
    InProcessHeater(const InProcessHeater&) = delete;
    InProcessHeater& operator=(const InProcessHeater&) = delete;

    // The panel's end of the line; null while one is open, as a serial port is exclusive.
    std::unique_ptr<SerialDevice> Open();

    PacedHeater& Heater() { return heater_; }

private:
    class Device;

    PacedHeater heater_;
    std::atomic<bool> inUse_{false};
};
