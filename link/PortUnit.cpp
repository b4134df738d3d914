/*
 * Owns one device and the thread that reads it. Bytes pass from the device through a ChunkGatherer
 * to Publish, which checks each chunk, calls the callbacks and updates the reply slot. The slot is
 * shared with the callers of Reply and ClearReplyReady, so slotMutex_ guards it.
 */
#include "link/PortUnit.h"

#include <array>

#include "link/ChunkGatherer.h"
#include "link/NetAddress.h"
#include "link/NetworkDevice.h"
#include "link/SerialDevice.h"

PortUnit::PortUnit() = default;

PortUnit::~PortUnit() { ClosePort(); }

bool PortUnit::OpenPort(const std::string& name) {
    // One reader, ever: replacing the device under a running reader would pull it from under it.
    ClosePort();
    if (inProcess_.open && name == inProcess_.name) device_ = inProcess_.open();
    else device_ = IsNetworkName(name) ? OpenNetworkDevice(name) : OpenSerialDevice(name);
    if (!device_) return false;
    reader_ = std::thread([this, &device = *device_, callbacks = callbacks_] {
        ReadUntilStopped(device, callbacks);
    });
    portOpen_ = true;
    openName_ = name;
    return true;
}

void PortUnit::ClosePort() {
    if (!portOpen_) return;
    portOpen_ = false;
    // The order matters: the request wakes the reader, the join waits until it has left the
    // device, and only then may the device go. A callback must not call this, as it runs on the
    // very thread being joined.
    device_->RequestStop();
    reader_.join();
    device_.reset();
    // Cleared after the join, since the reader may set it until then.
    gone_ = false;
}

void PortUnit::SendFrame() {
    if (portOpen_) device_->Write(TxFrame);
}

PortUnit::ReplySlot PortUnit::Reply() const {
    std::lock_guard lock(slotMutex_);
    return slot_;
}

void PortUnit::ClearReplyReady() {
    std::lock_guard lock(slotMutex_);
    slot_.ReplyReady = false;
}

void PortUnit::ReadUntilStopped(SerialDevice& device, const Callbacks& callbacks) {
    ChunkGatherer gatherer;
    std::array<std::uint8_t, ChunkGatherer::MaxChunk> buffer{};
    for (;;) {
        const auto result = device.WaitAndRead(buffer);
        if (result.status == SerialDevice::Status::Stopped) return;
        if (result.status == SerialDevice::Status::Failed) {
            // A vanished device stays failed; only ClosePort ends this.
            gone_ = true;
            if (callbacks.onGone) callbacks.onGone();
            device.WaitForStop();
            return;
        }
        if (gatherer.Feed(std::span(buffer).first(result.count))) Publish(gatherer.Chunk(), callbacks);
    }
}

void PortUnit::Publish(std::span<const std::uint8_t> chunk, const Callbacks& callbacks) {
    const auto reply = CheckReply(chunk);
    // First, so whoever hears of both hears of the chunk before its reply.
    if (callbacks.onChunk) callbacks.onChunk(chunk, reply.has_value());
    {
        std::lock_guard lock(slotMutex_);
        // A chunk that is no valid reply also drops the flag, but leaves the last command and
        // value standing.
        slot_.ReplyReady = false;
        if (reply) slot_ = {true, reply->command, reply->value};
    }
    // Called with the lock released, so the callback can call Reply() without deadlock.
    if (reply && callbacks.onReply) callbacks.onReply();
}

bool CanOpenExclusively(const std::string& name) {
    return IsNetworkName(name) ? ReadNetAddress(name).address.has_value() : CanOpenDeviceExclusively(name);
}
