/*
 * Runs ser2net as a child process for one serial device. The constructor picks a port, writes the
 * configuration and calls Start, which spawns the program and polls the kernel's socket table
 * until the port listens. Kill ends and reaps the child, and the destructor calls it too. Port and
 * configuration stay fixed for the object's life, so Start after Kill serves at the same address.
 */
#include "simulator/Ser2net.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

extern char** environ;

namespace {

constexpr const char* Program = "ser2net";
constexpr auto ListenLimit = std::chrono::seconds(20);

// True when a socket listens on 127.0.0.1:port, read from the kernel's table so that nothing
// connects to ser2net (a connection would open its device).
bool Listening(std::uint16_t port) {
    std::ifstream table("/proc/net/tcp");
    std::string line;
    std::getline(table, line);
    char local[16];
    std::snprintf(local, sizeof local, "0100007F:%04X", port);
    while (std::getline(table, line)) {
        std::istringstream fields(line);
        std::string slot, address, remote, state;
        fields >> slot >> address >> remote >> state;
        if (address == local && state == "0A") return true;
    }
    return false;
}

} // namespace

bool Ser2net::Available() {
    for (const char* dir : {"/usr/sbin", "/usr/bin", "/sbin", "/bin", "/usr/local/sbin", "/usr/local/bin"})
        if (::access((std::string(dir) + "/" + Program).c_str(), X_OK) == 0) return true;
    return false;
}

std::uint16_t Ser2net::FreePort() {
    const int probe = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    std::uint16_t port = 0;
    // Binding with the port left at zero makes the kernel choose one, which getsockname reads
    // back; if either call fails the result stays 0.
    if (::bind(probe, reinterpret_cast<sockaddr*>(&address), size) == 0 &&
        ::getsockname(probe, reinterpret_cast<sockaddr*>(&address), &size) == 0)
        port = ntohs(address.sin_port);
    ::close(probe);
    return port;
}

Ser2net::Ser2net(std::filesystem::path folder, const std::string& device, Accepter accepter)
    : folder_(std::move(folder)), accepter_(accepter), port_(FreePort()) {
    std::ofstream config(folder_ / "ser2net.yaml");
    config << "connection: &heater\n"
           << "  accepter: " << (accepter == Accepter::Rfc2217 ? "telnet(rfc2217),tcp" : "tcp") << ",127.0.0.1,"
           << port_ << "\n"
           << "  connector: serialdev," << device << ",9600n81,local\n"
           << "  options:\n"
           << "    kickolduser: true\n";
    // Closed before Start so that the child finds the complete file.
    config.close();
    Start();
}

Ser2net::~Ser2net() { Kill(); }

bool Ser2net::Start() {
    if (Serving()) return true;
    const std::string config = (folder_ / "ser2net.yaml").string();
    const std::string pidFile = (folder_ / "ser2net.pid").string();
    // With -n ser2net stays in the foreground, so the spawned pid is the server itself and waitpid
    // and Kill reach it.
    const char* argv[] = {Program, "-n", "-d", "-c", config.c_str(), "-P", pidFile.c_str(), nullptr};
    // Its chatter (it finds no mDNS here) is not the test's.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    const int failed = ::posix_spawnp(&pid, Program, &actions, nullptr, const_cast<char**>(argv), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (failed != 0) return false;
    pid_ = pid;
    const auto deadline = std::chrono::steady_clock::now() + ListenLimit;
    // The process exists before its socket does, so success waits for the listener; an early exit
    // or 20 seconds without one gives false.
    while (!Listening(port_)) {
        int status = 0;
        if (::waitpid(pid_, &status, WNOHANG) == pid_ || std::chrono::steady_clock::now() > deadline) {
            Kill();
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

void Ser2net::Kill() {
    if (!Serving()) return;
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
    // With -1 Serving() turns false, so a second Kill returns at once and Start may spawn again.
    pid_ = -1;
}

std::string Ser2net::Address() const {
    return std::string(accepter_ == Accepter::Rfc2217 ? "rfc2217" : "tcp") + "://127.0.0.1:" + std::to_string(port_);
}
