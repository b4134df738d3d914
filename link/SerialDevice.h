// The operating system's side of one open serial port. PortUnit's reader waits and reads through
// it; each platform has one implementation.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>

class SerialDevice {
public:
    enum class Status { Data, Stopped, Failed };
    struct ReadResult {
        Status status;
        std::size_t count;
    };

    virtual ~SerialDevice() = default;

    // Blocks until bytes have arrived and reads what is queued (at most buffer.size()), until
    // RequestStop() is called, or until the device fails.
    virtual ReadResult WaitAndRead(std::span<std::uint8_t> buffer) = 0;
    // Blocks until RequestStop(); the reader parks here after a failure instead of spinning.
    virtual void WaitForStop() = 0;
    // Starts the write and does not wait for it to finish; errors are not reported.
    virtual void Write(std::span<const std::uint8_t> bytes) = 0;
    // Thread-safe: makes the current and every later wait return Stopped.
    virtual void RequestStop() = 0;
};

// Opens a port by name (a device path on POSIX, COMn on Windows) exclusively, with the line
// settings 9600 8N1, no flow control, DTR and RTS inactive. Null when it cannot be opened.
std::unique_ptr<SerialDevice> OpenSerialDevice(const std::string& name);
// True when the device could be opened exclusively right now; nothing is configured. Each
// platform's serial device defines it, as it knows what exclusive means there.
bool CanOpenDeviceExclusively(const std::string& name);
