// The Windows tests' hold on the heater's side of the line: tests/windows/pty-far-end, running
// natively at the loopback port named by PYRMELD_FAR_END, puts bytes on the line, reports what the
// port wrote and can stop taking it.
#pragma once

#include <winsock2.h>

#include <cstddef>
#include <optional>
#include <string>

#include "windows/Hex.h"

class FarEndClient {
public:
    FarEndClient(); // check Ready()
    ~FarEndClient();
    FarEndClient(const FarEndClient&) = delete;
    FarEndClient& operator=(const FarEndClient&) = delete;

    static constexpr int ReadWaitMs = 5000;

    // The COMn linked to pty-far-end's pseudo-terminal, and one that no dosdevices entry maps.
    static std::string PortName();
    static std::string MissingPortName();

    // Reached, and nothing is left on the line from an earlier test: what was unread is dropped.
    bool Ready();
    // One write on the line: the port may see it in one read.
    bool Write(const Bytes& bytes);
    // What the port wrote, up to `count` bytes; fewer when no more came within `waitMs`.
    Bytes Read(std::size_t count, int waitMs = ReadWaitMs);
    // Stops reading: the line fills, and the port's writes stay pending until Resume().
    bool Stall();
    bool Resume();
    // Both ends of the line closed and the COM port's link removed, as a pulled adapter; Plug()
    // brings a new line back under the same name.
    bool Unplug();
    bool Plug();

private:
    bool Connected() const { return socket_ != INVALID_SOCKET; }
    std::optional<std::string> Ask(const std::string& command);

    bool started_ = false;
    SOCKET socket_ = INVALID_SOCKET;
    std::string received_;
};
