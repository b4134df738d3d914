/*
 * Steers the heater's end of the line over a loopback TCP socket, one line of text for the command
 * and one for the answer. The constructor connects once; the commands then go through Ask, which
 * blocks until the answer is in. Socket failures do not throw but surface as false or as no bytes,
 * so a test checks Ready first.
 */
#include "windows/FarEndClient.h"

#include <cstdlib>

namespace {

// Longer than the default 5,000 ms wait of Read, so the far end can let that wait run out and
// still answer in time.
constexpr DWORD AnswerTimeoutMs = 15000;

std::string Environment(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

} // namespace

FarEndClient::FarEndClient() {
    const char* port = std::getenv("PYRMELD_FAR_END");
    WSADATA version{};
    started_ = ::WSAStartup(MAKEWORD(2, 2), &version) == 0;
    if (!started_ || !port) return;
    socket_ = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (socket_ == INVALID_SOCKET) return;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = ::htons(static_cast<u_short>(std::atoi(port)));
    address.sin_addr.s_addr = ::htonl(INADDR_LOOPBACK);
    ::setsockopt(socket_, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&AnswerTimeoutMs),
                 sizeof AnswerTimeoutMs);
    if (::connect(socket_, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        ::closesocket(socket_);
        // Makes Connected() false, so Ask gives up at once and the destructor does not close the
        // handle again.
        socket_ = INVALID_SOCKET;
    }
}

FarEndClient::~FarEndClient() {
    if (Connected()) ::closesocket(socket_);
    if (started_) ::WSACleanup();
}

std::string FarEndClient::PortName() { return Environment("PYRMELD_TEST_PORT"); }

std::string FarEndClient::MissingPortName() { return Environment("PYRMELD_MISSING_PORT"); }

bool FarEndClient::Ready() { return Ask("flush") == "ok"; }

bool FarEndClient::Write(const Bytes& bytes) { return Ask("write " + ToHex(bytes)) == "ok"; }

Bytes FarEndClient::Read(std::size_t count, int waitMs) {
    const std::string command = "read " + std::to_string(count) + " " + std::to_string(waitMs);
    // No answer and an empty answer both come out as no bytes.
    return FromHex(Ask(command).value_or(""));
}

bool FarEndClient::Stall() { return Ask("stall") == "ok"; }

bool FarEndClient::Resume() { return Ask("resume") == "ok"; }

bool FarEndClient::Unplug() { return Ask("unplug") == "ok"; }

bool FarEndClient::Plug() { return Ask("plug") == "ok"; }

std::optional<std::string> FarEndClient::Ask(const std::string& command) {
    if (!Connected()) return std::nullopt;
    const std::string line = command + "\n";
    if (::send(socket_, line.data(), static_cast<int>(line.size()), 0) != static_cast<int>(line.size()))
        return std::nullopt;
    for (;;) {
        // An answer may arrive in pieces, as "o" and then "k" with the line end; bytes after the
        // line end stay in received_ for the next call.
        if (const auto end = received_.find('\n'); end != std::string::npos) {
            std::string answer = received_.substr(0, end);
            received_.erase(0, end + 1);
            return answer;
        }
        char chunk[512];
        const int count = ::recv(socket_, chunk, sizeof chunk, 0);
        if (count <= 0) return std::nullopt;
        received_.append(chunk, static_cast<std::size_t>(count));
    }
}
