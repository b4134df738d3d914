/*
 * Plays the far end of the line on a thread of its own. The thread sleeps in poll until a request
 * byte, a queued write's time, a release or the stop wakes it; it records each valid request, asks
 * the script for the answer and queues the writes by time. Test threads share the request list
 * with it under the mutex and wait on the condition variable. Release and the destructor reach it
 * through pipes, because poll can watch a descriptor but not a condition variable.
 */
#include "support/ScriptedLine.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <iterator>

ScriptedLine::ScriptedLine(Script script) : script_(std::move(script)) {
    int stop[2];
    if (::pipe(stop) == 0) {
        stopRead_ = stop[0];
        stopWrite_ = stop[1];
    }
    int release[2];
    if (::pipe(release) == 0) {
        releaseRead_ = release[0];
        releaseWrite_ = release[1];
    }
    // Started last, since Run polls the descriptors set above.
    thread_ = std::thread([this] { Run(); });
}

ScriptedLine::~ScriptedLine() {
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(stopWrite_, &byte, 1);
    // Joined before the descriptors are closed, so the thread never polls a closed one. Writes
    // still queued are dropped.
    thread_.join();
    for (int fd : {stopRead_, stopWrite_, releaseRead_, releaseWrite_}) ::close(fd);
}

void ScriptedLine::Release() {
    // Set before the wake-up, so a request the thread takes meanwhile finds it and is not held.
    released_ = true;
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(releaseWrite_, &byte, 1);
}

std::vector<ScriptedLine::Request> ScriptedLine::Requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
}

std::vector<std::uint8_t> ScriptedLine::CodesSince(std::size_t from) const {
    std::lock_guard lock(mutex_);
    std::vector<std::uint8_t> codes;
    for (std::size_t i = from; i < requests_.size(); ++i) codes.push_back(requests_[i].frame[1]);
    return codes;
}

bool ScriptedLine::WaitForRequests(std::size_t count, std::chrono::milliseconds timeout) const {
    std::unique_lock lock(mutex_);
    // The list itself is tested, so requests recorded before the call count too.
    return arrived_.wait_for(lock, timeout, [&] { return requests_.size() >= count; });
}

ScriptedLine::Script ScriptedLine::Silent() {
    return [](int, const FrameContent&) { return std::vector<Write>{}; };
}

std::vector<std::uint8_t> ScriptedLine::Reply(std::uint8_t command, std::uint8_t value) {
    const Frame reply = BuildReply(command, value);
    return {reply.begin(), reply.end()};
}

ScriptedLine::Script ScriptedLine::AnswerEverything(std::uint8_t value) {
    return [value](int, const FrameContent& request) {
        return std::vector<Write>{{std::chrono::milliseconds(0), Reply(request.command, value)}};
    };
}

void ScriptedLine::Run() {
    struct Due {
        Clock::time_point at;
        std::vector<std::uint8_t> bytes;
        bool afterTaken;
    };
    std::vector<Due> due, held;
    std::vector<std::uint8_t> gathered;
    for (;;) {
        int timeout = -1;
        if (!due.empty()) {
            const auto next = std::min_element(due.begin(), due.end(), [](auto& a, auto& b) { return a.at < b.at; });
            // An overdue write gives 0, as a negative timeout would make poll wait without end.
            // The cast cuts fractions: 2.7 ms left gives 2, then rounds of 0 until the time has
            // come.
            timeout = int(std::max<long>(0, std::chrono::duration_cast<std::chrono::milliseconds>(next->at - Clock::now()).count()));
            // A write waiting for the port to read looks again soon.
            if (next->afterTaken) timeout = std::max(timeout, 1);
        }
        pollfd fds[3] = {{pty_.MasterFd(), POLLIN, 0}, {stopRead_, POLLIN, 0}, {releaseRead_, POLLIN, 0}};
        if (::poll(fds, 3, timeout) < 0) continue;
        if (fds[1].revents) return;
        if (fds[2].revents) {
            char bytes[16];
            [[maybe_unused]] const ssize_t read = ::read(releaseRead_, bytes, sizeof bytes);
            // Held writes keep the time reckoned from their request: those overdue go out in this
            // round, the others wait out their delay.
            due.insert(due.end(), std::make_move_iterator(held.begin()), std::make_move_iterator(held.end()));
            held.clear();
        }
        if (fds[0].revents & POLLIN) {
            std::uint8_t buffer[256];
            const ssize_t count = ::read(pty_.MasterFd(), buffer, sizeof buffer);
            for (ssize_t i = 0; i < count; ++i) {
                gathered.push_back(buffer[i]);
                if (buffer[i] != FrameEnd) continue;
                if (gathered.size() >= 6) {
                    Frame frame;
                    // Only the last six bytes up to the end byte are taken, so noise ahead of a
                    // frame is dropped. The gathered bytes outlive a round, so a frame may come in
                    // several reads.
                    std::copy(gathered.end() - 6, gathered.end(), frame.begin());
                    if (const auto request = CheckRequest(frame)) {
                        const auto now = Clock::now();
                        int index;
                        {
                            // The lock ends before the script is called, so a script may itself
                            // ask for the recorded requests without deadlock.
                            std::lock_guard lock(mutex_);
                            index = int(requests_.size());
                            requests_.push_back({now, frame});
                        }
                        arrived_.notify_all();
                        for (auto& write : script_(index, *request))
                            (write.held && !released_ ? held : due)
                                .push_back({now + write.delay, std::move(write.bytes), write.afterTaken});
                    }
                }
                gathered.clear();
            }
        }
        // In the order scripted: a write waiting for the port to read holds back those after it.
        std::stable_sort(due.begin(), due.end(), [](const Due& a, const Due& b) { return a.at < b.at; });
        // Stops at the first write that may not go yet, even when later ones are due.
        while (!due.empty() && due.front().at <= Clock::now() && (!due.front().afterTaken || PortTookAll())) {
            [[maybe_unused]] const ssize_t written =
                ::write(pty_.MasterFd(), due.front().bytes.data(), due.front().bytes.size());
            lastWriteAt_ = Clock::now();
            // What was seen of earlier bytes says nothing about these.
            lastWriteSeenUnread_ = false;
            due.erase(due.begin());
        }
    }
}

bool ScriptedLine::PortTookAll() {
    if (pty_.UnreadAtTheSlave() > 0) {
        lastWriteSeenUnread_ = true;
        return false;
    }
    // Bytes written reach the slave's side a moment later, through the kernel's own worker: none
    // seen there yet may also mean none arrived. They would have long since.
    constexpr auto Arrival = std::chrono::milliseconds(20);
    // Seen unread and now at zero means read. A port that reads between two looks never shows any,
    // so then the time alone decides.
    return lastWriteSeenUnread_ || Clock::now() - lastWriteAt_ >= Arrival;
}
