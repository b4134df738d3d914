#include "link/NetworkDevice.h"

#include <atomic>
#include <mutex>
#include <optional>
#include <vector>

#include "link/NetAddress.h"
#include "link/StreamSocket.h"
#include "link/Telnet.h"

namespace {

constexpr std::chrono::seconds ConnectTimeout{4};

class NetworkDevice final : public SerialDevice {
public:
    NetworkDevice(NetAddress address, std::unique_ptr<StreamSocket> socket)
        : address_(std::move(address)), socket_(std::move(socket)) {
        if (address_.carrier == NetAddress::Carrier::Rfc2217) telnet_.emplace();
    }

    ReadResult WaitAndRead(std::span<std::uint8_t> buffer) override {
        if (!connected_) {
            const auto connect = socket_->Connect(address_.host, address_.port, ConnectTimeout);
            if (connect != StreamSocket::Wait::Ready) return {Outcome(connect), 0};
            std::lock_guard lock(sendMutex_);
            if (telnet_) socket_->Send(telnet_->Opening());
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

    // Before the connection stands the request is lost, as on a line with nobody at its end.
    void Write(std::span<const std::uint8_t> bytes) override {
        std::lock_guard lock(sendMutex_);
        if (!connected_) return;
        if (telnet_) socket_->Send(TelnetEscape(bytes));
        else socket_->Send(bytes);
    }

    void RequestStop() override {
        stopping_ = true;
        socket_->Stop();
    }

private:
    static Status Outcome(StreamSocket::Wait wait) {
        return wait == StreamSocket::Wait::Stopped ? Status::Stopped : Status::Failed;
    }

    const NetAddress address_;
    const std::unique_ptr<StreamSocket> socket_;
    // Reader thread only.
    std::optional<TelnetSession> telnet_;
    std::atomic<bool> stopping_ = false;
    // The panel's requests and the reader's telnet answers go out whole, one after the other.
    std::mutex sendMutex_;
    bool connected_ = false; // under sendMutex_; read unlocked by the reader, its only writer
};

} // namespace

std::unique_ptr<SerialDevice> OpenNetworkDevice(const std::string& name) {
    auto reading = ReadNetAddress(name);
    if (!reading.address) return nullptr;
    auto socket = StreamSocket::Create();
    if (!socket) return nullptr;
    return std::make_unique<NetworkDevice>(std::move(*reading.address), std::move(socket));
}
