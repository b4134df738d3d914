#include "link/NetworkDevice.h"

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "link/NetAddress.h"
#include "link/StreamSocket.h"
#include "link/Telnet.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::chrono::seconds ConnectTimeout{4};
// Requests written while the connection is being made go out once it stands, unless the panel
// has stopped waiting for their replies by then (its reply wait is 300 ms); a few at most.
constexpr std::chrono::milliseconds HeldRequestsLast{300};
constexpr std::size_t HeldBytesAtMost = 64;

// A name being resolved on a thread of its own, which may outlive the device: a resolver that
// takes its time holds neither the reader nor a close.
struct Resolution {
    std::mutex mutex;
    std::condition_variable done;
    bool finished = false;
    std::vector<SocketAddress> addresses;
};

class NetworkDevice final : public SerialDevice {
public:
    NetworkDevice(NetAddress address, std::unique_ptr<StreamSocket> socket)
        : address_(std::move(address)), socket_(std::move(socket)) {
        if (address_.carrier == NetAddress::Carrier::Rfc2217) telnet_.emplace();
    }

    ReadResult WaitAndRead(std::span<std::uint8_t> buffer) override {
        if (!connected_) {
            const auto deadline = Clock::now() + ConnectTimeout;
            const auto addresses = Resolve(deadline);
            if (stopping_) return {Status::Stopped, 0};
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
            if (addresses.empty() || left.count() <= 0) return {Status::Failed, 0};
            const auto connect = socket_->Connect(addresses, left);
            if (connect != StreamSocket::Wait::Ready) return {Outcome(connect), 0};
            std::lock_guard lock(sendMutex_);
            if (telnet_) socket_->Send(telnet_->Opening());
            if (!held_.empty() && Clock::now() - heldAt_ <= HeldRequestsLast) socket_->Send(held_);
            held_.clear();
            connected_ = true;
        }
        std::vector<std::uint8_t> answers;
        // Checked each round, so that a steady stream of bytes cannot keep the reader from stopping.
        while (!stopping_) {
            const long count = socket_->Receive(buffer);
            if (count < 0) return {Status::Failed, 0};
            if (count == 0) {
                const auto woke = socket_->WaitReadable();
                if (woke != StreamSocket::Wait::Ready) return {Outcome(woke), 0};
                continue;
            }
            const auto received = buffer.first(static_cast<std::size_t>(count));
            if (!telnet_) return {Status::Data, received.size()};
            answers.clear();
            const std::size_t kept = telnet_->Decode(received, answers);
            if (!answers.empty()) {
                std::lock_guard lock(sendMutex_);
                socket_->Send(answers);
            }
            if (kept > 0) return {Status::Data, kept};
        }
        return {Status::Stopped, 0};
    }

    void WaitForStop() override { socket_->WaitForStop(); }

    void Write(std::span<const std::uint8_t> bytes) override {
        const std::vector<std::uint8_t> carried =
            telnet_ ? TelnetEscape(bytes) : std::vector<std::uint8_t>(bytes.begin(), bytes.end());
        std::lock_guard lock(sendMutex_);
        if (connected_) {
            socket_->Send(carried);
        } else if (held_.size() + carried.size() <= HeldBytesAtMost) {
            held_.insert(held_.end(), carried.begin(), carried.end());
            heldAt_ = Clock::now();
        }
    }

    void RequestStop() override {
        std::shared_ptr<Resolution> resolution;
        {
            std::lock_guard lock(resolutionMutex_);
            stopping_ = true;
            resolution = resolution_;
        }
        // Under its lock, so the reader either sees the stop or is waiting for this.
        if (resolution) {
            std::lock_guard lock(resolution->mutex);
            resolution->done.notify_all();
        }
        socket_->Stop();
    }

private:
    // The host's addresses; none when it has none, or when the deadline or a stop came first.
    std::vector<SocketAddress> Resolve(Clock::time_point deadline) {
        auto resolution = std::make_shared<Resolution>();
        {
            std::lock_guard lock(resolutionMutex_);
            if (stopping_) return {};
            resolution_ = resolution;
        }
        std::thread([resolution, host = address_.host, port = address_.port] {
            auto addresses = StreamSocket::Resolve(host, port);
            std::lock_guard lock(resolution->mutex);
            resolution->addresses = std::move(addresses);
            resolution->finished = true;
            resolution->done.notify_all();
        }).detach();
        std::unique_lock lock(resolution->mutex);
        resolution->done.wait_until(lock, deadline, [&] { return resolution->finished || stopping_; });
        return resolution->finished ? std::move(resolution->addresses) : std::vector<SocketAddress>{};
    }

    static Status Outcome(StreamSocket::Wait wait) {
        return wait == StreamSocket::Wait::Stopped ? Status::Stopped : Status::Failed;
    }

    const NetAddress address_;
    const std::unique_ptr<StreamSocket> socket_;
    // Reader thread only.
    std::optional<TelnetSession> telnet_;
    std::atomic<bool> stopping_ = false;
    std::mutex resolutionMutex_;
    std::shared_ptr<Resolution> resolution_; // under resolutionMutex_
    // The panel's requests and the reader's telnet answers go out whole, one after the other.
    std::mutex sendMutex_;
    bool connected_ = false; // under sendMutex_; read unlocked by the reader, its only writer
    std::vector<std::uint8_t> held_; // under sendMutex_
    Clock::time_point heldAt_;       // of the last request held
};

} // namespace

std::unique_ptr<SerialDevice> OpenNetworkDevice(const std::string& name) {
    auto reading = ReadNetAddress(name);
    if (!reading.address) return nullptr;
    auto socket = StreamSocket::Create();
    if (!socket) return nullptr;
    return std::make_unique<NetworkDevice>(std::move(*reading.address), std::move(socket));
}
