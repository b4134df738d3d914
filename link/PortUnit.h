// The one serial port of the panel: open, close, send a request, and a reader thread that leaves
// the last valid reply in the reply slot.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <thread>

#include "link/Frame.h"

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
    // Called on the reader thread with every chunk cut, before it is published; it must not wait
    // for anyone, as the reader does not read meanwhile.
    using ChunkCallback = std::function<void(std::span<const std::uint8_t> chunk, bool valid)>;
    // Called on the reader thread once the device has failed: unplugged, or its bridge gone. The
    // port stays open, and dead, until ClosePort.
    using GoneCallback = std::function<void()>;

    PortUnit();
    ~PortUnit();
    PortUnit(const PortUnit&) = delete;
    PortUnit& operator=(const PortUnit&) = delete;

    // A device path, COMn, or a network address (link/NetAddress.h); a network port opens at once
    // and connects in its reader.
    bool OpenPort(const std::string& name);
    void ClosePort();
    void SendFrame();
    bool PortOpen() const { return portOpen_; }
    // The device of the open port has failed; only a reopen brings it back.
    bool DeviceGone() const { return gone_; }
    // The name the port was last opened by, kept while it is closed.
    const std::string& OpenName() const { return openName_; }

    ReplySlot Reply() const;
    void ClearReplyReady();
    // Set before opening; the reader keeps the callbacks it started with.
    void SetReplyCallback(ReplyCallback callback) { callbacks_.onReply = std::move(callback); }
    void SetChunkCallback(ChunkCallback callback) { callbacks_.onChunk = std::move(callback); }
    void SetGoneCallback(GoneCallback callback) { callbacks_.onGone = std::move(callback); }
    void SetInProcessPort(InProcessPort port) { inProcess_ = std::move(port); }

    Frame TxFrame{};

private:
    struct Callbacks {
        ReplyCallback onReply;
        ChunkCallback onChunk;
        GoneCallback onGone;
    };

    void ReadUntilStopped(SerialDevice& device, const Callbacks& callbacks);
    void Publish(std::span<const std::uint8_t> chunk, const Callbacks& callbacks);

    bool portOpen_ = false;
    std::atomic<bool> gone_ = false;
    std::string openName_;
    std::unique_ptr<SerialDevice> device_;
    std::thread reader_;
    Callbacks callbacks_;
    InProcessPort inProcess_;

    mutable std::mutex slotMutex_;
    ReplySlot slot_;
};

// True when the port could be opened exclusively right now; nothing is configured. A network
// address opens whenever it reads as one: only its connection can be refused.
bool CanOpenExclusively(const std::string& name);
