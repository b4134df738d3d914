// Debian's ser2net in front of a serial device (the simulated heater's pseudo-terminal), as a
// workshop runs it on a board beside the heater: one accepter on 127.0.0.1 at a free port, raw
// TCP or telnet with RFC 2217, for the tests and the bench. It can be killed and started again
// on the same port, as a server that goes away and comes back.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

class Ser2net {
public:
    enum class Accepter { RawTcp, Rfc2217 };

    // True when the program is installed.
    static bool Available();
    // A TCP port on 127.0.0.1 that nothing listens on at the moment.
    static std::uint16_t FreePort();

    // Writes the configuration into `folder` and starts serving `device`; check Serving().
    Ser2net(std::filesystem::path folder, const std::string& device, Accepter accepter);
    ~Ser2net();
    Ser2net(const Ser2net&) = delete;
    Ser2net& operator=(const Ser2net&) = delete;

    // Starts it again on the same port; true once it listens there.
    bool Start();
    // Ends it at once (SIGKILL), as a board that loses power.
    void Kill();
    bool Serving() const { return pid_ > 0; }
    // The port's name for the panel: tcp://127.0.0.1:PORT or rfc2217://127.0.0.1:PORT.
    std::string Address() const;

private:
    std::filesystem::path folder_;
    Accepter accepter_;
    std::uint16_t port_;
    int pid_ = -1;
};
