// The session as the trends window shows it: the readings and markers of the last 24 hours and
// the last 10,000 exchanges, in bounded buffers, kept from the start whether the window is open
// or not.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>

#include "session/RingBuffer.h"
#include "session/SessionFeed.h"

class SessionHistory : public SessionObserver {
public:
    static constexpr std::chrono::hours Span{24};
    // A poll cycle reads one value a second; twice that leaves room for reconnects and bounds
    // memory even when the clock jumps back.
    static constexpr std::size_t MaxReadings = 2 * 24 * 3600;
    static constexpr std::size_t MaxExchanges = 10'000;
    static constexpr std::size_t MaxMarkers = 10'000;

    void Exchanged(const ExchangeRecord& record) override;
    void Read(const Reading& reading) override;
    void Marked(const Marker& marker) override;

    const RingBuffer<Reading>& Readings() const { return readings_; }
    const RingBuffer<ExchangeRecord>& Exchanges() const { return exchanges_; }
    const RingBuffer<Marker>& Markers() const { return markers_; }
    // Counts every record ever added, so a view can tell what is new after the oldest went.
    std::size_t ExchangesAdded() const { return exchangesAdded_; }

    // Called after each addition; the window coalesces them.
    std::function<void()> changed;

private:
    void Forget(WallClock::time_point now);

    RingBuffer<Reading> readings_{MaxReadings};
    RingBuffer<ExchangeRecord> exchanges_{MaxExchanges};
    RingBuffer<Marker> markers_{MaxMarkers};
    std::size_t exchangesAdded_ = 0;
};
