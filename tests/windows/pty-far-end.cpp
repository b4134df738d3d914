// The far end of the COM port under test, run natively beside Wine: a pseudo-terminal whose slave
// is linked at LINK (a dosdevices/comN entry) and whose master the Windows tests drive over a
// loopback connection, one command a line:
//   write HEX  -> puts the bytes on the line in one write; answers "ok"
//   read N MS  -> answers, in hex, up to N bytes the port wrote, waiting at most MS milliseconds
//   flush      -> drops what either side has not read yet; answers "ok"
//   stall      -> fills the line towards the far end until it takes no more, as a far end that has
//                 stopped reading: the port's writes stay pending; answers "ok"
//   resume     -> reads away what stall put on the line, so what the port wrote behind it is next
//                 for read; answers "ok"
//   unplug     -> closes both ends of the line and removes LINK, as a pulled adapter; answers "ok"
//   plug       -> a new line at LINK, as the adapter plugged back; answers "ok"
// Prints the TCP port it listens on, then serves one connection after another until killed.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "windows/Hex.h"

namespace {

using namespace std::chrono_literals;

constexpr int ResumeWaitMs = 5000;

struct Line {
    const char* link = nullptr;
    int master = -1;
    // Held open so the master never sees a hang-up while the port is closed; stall writes to it.
    int slave = -1;
    // What stall put on the line and resume has not read away yet.
    std::size_t stuffed = 0;
};

bool OpenLine(Line& line) {
    const char* link = line.link;
    line.master = ::posix_openpt(O_RDWR | O_NOCTTY);
    if (line.master < 0 || ::grantpt(line.master) != 0 || ::unlockpt(line.master) != 0) return false;
    const char* slavePath = ::ptsname(line.master);
    if (!slavePath) return false;
    line.slave = ::open(slavePath, O_RDWR | O_NOCTTY);
    // Pseudo-terminal numbers are reused: a panel on this machine that remembers one it used
    // before would talk on this line. The panel's open takes this lock, and Wine's does not.
    if (line.slave < 0 || ::flock(line.slave, LOCK_EX | LOCK_NB) != 0) return false;
    // Raw from the start, so nothing Wine leaves untouched translates the bytes.
    termios raw{};
    ::tcgetattr(line.slave, &raw);
    ::cfmakeraw(&raw);
    ::tcsetattr(line.slave, TCSANOW, &raw);
    ::unlink(link);
    return ::symlink(slavePath, link) == 0;
}

Bytes ReadFromPort(int master, std::size_t wanted, int waitMs) {
    Bytes got;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
    while (got.size() < wanted) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        pollfd ready{master, POLLIN, 0};
        if (::poll(&ready, 1, static_cast<int>(std::max<long long>(0, left.count()))) <= 0) break;
        std::uint8_t chunk[256];
        const ssize_t count = ::read(master, chunk, std::min(sizeof chunk, wanted - got.size()));
        if (count <= 0) break;
        got.insert(got.end(), chunk, chunk + count);
    }
    return got;
}

void Flush(Line& line) {
    ::tcflush(line.slave, TCIFLUSH);
    while (!ReadFromPort(line.master, 256, 0).empty()) {
    }
    line.stuffed = 0;
}

// Full is when not even one byte goes in after a pause: small writes can find room that large ones
// do not, and the kernel moves queued bytes on in the background, which can make room for a moment.
bool Stall(Line& line) {
    const int flags = ::fcntl(line.slave, F_GETFL);
    if (flags < 0 || ::fcntl(line.slave, F_SETFL, flags | O_NONBLOCK) != 0) return false;
    const Bytes filler(4096, 0xA5);
    std::size_t chunk = filler.size();
    bool full = false;
    for (bool paused = false; !full;) {
        const ssize_t count = ::write(line.slave, filler.data(), chunk);
        if (count > 0) {
            line.stuffed += static_cast<std::size_t>(count);
            paused = false;
        } else if (count < 0 && errno != EAGAIN) {
            break;
        } else if (chunk > 1) {
            chunk /= 2;
        } else if (paused) {
            full = true;
        } else {
            std::this_thread::sleep_for(20ms);
            paused = true;
        }
    }
    return ::fcntl(line.slave, F_SETFL, flags) == 0 && full;
}

bool Resume(Line& line) {
    const std::size_t drained = ReadFromPort(line.master, line.stuffed, ResumeWaitMs).size();
    const bool all = drained == line.stuffed;
    line.stuffed = 0;
    return all;
}

void Unplug(Line& line) {
    ::unlink(line.link);
    ::close(line.slave);
    ::close(line.master);
    line.slave = line.master = -1;
    line.stuffed = 0;
}

std::string Answer(Line& line, const std::string& command) {
    std::istringstream words(command);
    std::string verb;
    words >> verb;
    if (verb == "write") {
        std::string hex;
        words >> hex;
        const Bytes bytes = FromHex(hex);
        const ssize_t written = ::write(line.master, bytes.data(), bytes.size());
        return written == static_cast<ssize_t>(bytes.size()) ? "ok" : "error";
    }
    if (verb == "read") {
        std::size_t count = 0;
        int waitMs = 0;
        words >> count >> waitMs;
        return ToHex(ReadFromPort(line.master, count, waitMs));
    }
    if (verb == "flush") {
        // A test that ended with the line pulled leaves it plugged back for the next one.
        if (line.master < 0 && !OpenLine(line)) return "error";
        Flush(line);
        return "ok";
    }
    if (verb == "stall") return Stall(line) ? "ok" : "error";
    if (verb == "resume") return Resume(line) ? "ok" : "error";
    if (verb == "unplug") {
        Unplug(line);
        return "ok";
    }
    if (verb == "plug") return line.master < 0 && OpenLine(line) ? "ok" : "error";
    return "error";
}

void Serve(Line& line, int client) {
    std::string received;
    char chunk[512];
    for (;;) {
        const ssize_t count = ::recv(client, chunk, sizeof chunk, 0);
        if (count <= 0) return;
        received.append(chunk, static_cast<std::size_t>(count));
        for (std::size_t end; (end = received.find('\n')) != std::string::npos;) {
            const std::string reply = Answer(line, received.substr(0, end)) + "\n";
            received.erase(0, end + 1);
            if (::send(client, reply.data(), reply.size(), MSG_NOSIGNAL) < 0) return;
        }
    }
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: pty-far-end LINK\n");
        return 2;
    }
    Line line{argv[1]};
    if (!OpenLine(line)) {
        std::perror("pty-far-end: pseudo-terminal");
        return 1;
    }
    const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (listener < 0 || ::bind(listener, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
        ::listen(listener, 1) != 0 ||
        ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        std::perror("pty-far-end: socket");
        return 1;
    }
    std::printf("%u\n", ntohs(address.sin_port));
    std::fflush(stdout);
    for (;;) {
        const int client = ::accept(listener, nullptr, nullptr);
        if (client < 0) return 1;
        Serve(line, client);
        ::close(client);
    }
}
