// The one serial port of the panel: open, close, send a request, and a reader thread that leaves
// the last valid reply in the reply slot.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "Frame.h"

class SerialDevice;

// A port that lives inside the program (the demo's heater), found by its name before the system's.
struct InProcessPort {
    std::string name;
    // Null while the port is in use.
    std::function<std::unique_ptr<SerialDevice>()> open;
};

class PortUnit {
public:
    // The reply slot as one snapshot: flag, command and value always of the same frame.
    struct ReplySlot {
        bool ReplyReady = false;
        std::uint8_t ReplyCommand = 0;
        std::uint8_t ReplyValue = 0;
    };
    // Called on the reader thread each time a valid reply has been published.
    using ReplyCallback = std::function<void()>;

    PortUnit();
    ~PortUnit();
    PortUnit(const PortUnit&) = delete;
    PortUnit& operator=(const PortUnit&) = delete;

    bool OpenPort(const std::string& name);
    void ClosePort();
    void SendFrame();
    bool PortOpen() const { return portOpen_; }

    ReplySlot Reply() const;
    void ClearReplyReady();
    // Set before opening; the reader keeps the callback it started with.
    void SetReplyCallback(ReplyCallback callback) { onReply_ = std::move(callback); }
    void SetInProcessPort(InProcessPort port) { inProcess_ = std::move(port); }

    Frame TxFrame{};

private:
    void ReadUntilStopped(SerialDevice& device, const ReplyCallback& onReply);
    void Publish(std::span<const std::uint8_t> chunk, const ReplyCallback& onReply);

    bool portOpen_ = false;
    std::unique_ptr<SerialDevice> device_;
    std::thread reader_;
    ReplyCallback onReply_;
    InProcessPort inProcess_;

    mutable std::mutex slotMutex_;
    ReplySlot slot_;
};

// True when the port could be opened exclusively right now; nothing is configured. Each
// platform's serial device defines it, as it knows what exclusive means there.
bool CanOpenExclusively(const std::string& name);
