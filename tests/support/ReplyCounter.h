// Counts the replies a PortUnit's reader publishes, so a test can wait for them without sleeping.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>

#include "link/PortUnit.h"

class ReplyCounter {
public:
    PortUnit::ReplyCallback Callback() {
        return [this] {
            std::lock_guard lock(mutex_);
            ++published_;
            wake_.notify_all();
        };
    }

    // False when fewer than `count` replies have come in all after a generous deadline.
    bool WaitFor(int count) {
        std::unique_lock lock(mutex_);
        return wake_.wait_for(lock, std::chrono::seconds(5), [&] { return published_ >= count; });
    }

    int Count() {
        std::lock_guard lock(mutex_);
        return published_;
    }

private:
    std::mutex mutex_;
    std::condition_variable wake_;
    int published_ = 0;
};
