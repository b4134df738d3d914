// The Windows tests' hold on the heater's side of the line: tests/windows/far-end, running
// natively at the loopback port named by PYRMELD_FAR_END, puts bytes on the line and reports
// what the port wrote.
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

    bool Connected() const { return socket_ != INVALID_SOCKET; }
    // One write on the line: the port may see it in one read.
    bool Write(const Bytes& bytes);
    // What the port wrote, up to `count` bytes; fewer when no more came within a few seconds.
    Bytes Read(std::size_t count);
    // Drops what either side has not read yet.
    bool Flush();

private:
    std::optional<std::string> Ask(const std::string& command);

    bool started_ = false;
    SOCKET socket_ = INVALID_SOCKET;
    std::string received_;
};
