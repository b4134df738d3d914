// The far end of a pseudo-terminal driven by a test: records every request frame with the time it
// arrived and answers as the test's script says.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "link/Frame.h"
#include "simulator/PseudoTerminal.h"

class ScriptedLine {
public:
    using Clock = std::chrono::steady_clock;
    struct Write {
        std::chrono::milliseconds delay; // after the request arrived
        std::vector<std::uint8_t> bytes;
        // Not before Release(): the test decides when the panel's wait may end.
        bool held = false;
        // Not before the port has read what was written before it, so the two come in reads of
        // their own however late the port's reader runs.
        bool afterTaken = false;
    };
    struct Request {
        Clock::time_point at;
        Frame frame;
    };
    // Given the request's index (from 0) and the request, what to write back.
    using Script = std::function<std::vector<Write>(int index, const FrameContent& request)>;

    explicit ScriptedLine(Script script);
    ~ScriptedLine();

    const std::string& SlavePath() const { return pty_.SlavePath(); }
    std::vector<Request> Requests() const;
    // The command codes of the requests from the `from`th on, in order.
    std::vector<std::uint8_t> CodesSince(std::size_t from = 0) const;
    bool WaitForRequests(std::size_t count, std::chrono::milliseconds timeout) const;
    // Lets the held writes go, and those scripted later at once; from any thread.
    void Release();

    // The six bytes of a well-formed reply.
    static std::vector<std::uint8_t> Reply(std::uint8_t command, std::uint8_t value = 0);

    // Scripts for the common cases.
    static Script Silent();
    static Script AnswerEverything(std::uint8_t value = 0);

private:
    void Run();
    // Every byte written so far has been read by the port.
    bool PortTookAll();

    PseudoTerminal pty_;
    Script script_;
    mutable std::mutex mutex_;
    mutable std::condition_variable arrived_;
    std::vector<Request> requests_;
    // Of the last write, for PortTookAll(): the thread's own.
    Clock::time_point lastWriteAt_;
    bool lastWriteSeenUnread_ = false;
    int stopRead_ = -1;
    int stopWrite_ = -1;
    std::atomic<bool> released_ = false;
    int releaseRead_ = -1;
    int releaseWrite_ = -1;
    std::thread thread_;
};
