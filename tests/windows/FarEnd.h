// The Windows tests' hold on the heater's side of the line: tests/windows/far-end, running
// natively at the loopback port named by PYRMELD_FAR_END, puts bytes on the line, reports what the
// port wrote and can stop taking it.
#pragma once

#include <winsock2.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

using Bytes = std::vector<std::uint8_t>;

class FarEnd {
public:
    FarEnd(); // check Connected()
    ~FarEnd();
    FarEnd(const FarEnd&) = delete;
    FarEnd& operator=(const FarEnd&) = delete;

    static constexpr int ReadWaitMs = 5000;

    bool Connected() const { return socket_ != INVALID_SOCKET; }
    // One write on the line: the port may see it in one read.
    bool Write(const Bytes& bytes);
    // What the port wrote, up to `count` bytes; fewer when no more came within `waitMs`.
    Bytes Read(std::size_t count, int waitMs = ReadWaitMs);
    // Drops what either side has not read yet.
    bool Flush();
    // Stops reading: the line fills, and the port's writes stay pending until Resume().
    bool Stall();
    bool Resume();

private:
    std::optional<std::string> Ask(const std::string& command);

    bool started_ = false;
    SOCKET socket_ = INVALID_SOCKET;
    std::string received_;
};
