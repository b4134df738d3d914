/*
 * Joins two streams, the panel's reports on its requests and the chunks read on the port's thread,
 * into records for the subscribed observers. The reader's thread only queues chunks under a mutex;
 * the window's thread swaps the queue out and gives each chunk to the attempt under way or emits
 * it alone. Sent opens an attempt and Ended closes it, and both empty the queue first so that
 * chunks land on the right side of the boundary.
 */
#include "session/SessionFeed.h"

#include "link/PortUnit.h"

#include <algorithm>

namespace {

bool IsReading(Command command) {
    return command == Command::QueryMode || command == Command::ReadVoltage ||
           command == Command::ReadTemperature;
}

double Milliseconds(std::chrono::steady_clock::duration duration) {
    return std::chrono::duration<double, std::milli>(duration).count();
}

// MarkerNamed compares against these texts, so a marker saved under an older wording would come
// back as Commanded.
const char* const ConnectionLostText = "няма връзка";
const char* const ConnectionBackText = "свързан";
const char* const DeviceGoneText = "устройството изчезна";

} // namespace

const char* OutcomeText(ExchangeOutcome outcome) {
    switch (outcome) {
    case ExchangeOutcome::Accepted: return "прието";
    case ExchangeOutcome::TimedOut: return "без отговор";
    case ExchangeOutcome::Rejected: return "отхвърлени байтове";
    case ExchangeOutcome::OtherCommand: return "отговор на друга команда";
    case ExchangeOutcome::Interrupted: return "прекъснато";
    case ExchangeOutcome::Unused: return "неизползван отговор";
    case ExchangeOutcome::DeviceGone: return DeviceGoneText;
    }
    return "";
}

std::string MarkerText(const Marker& marker) {
    switch (marker.kind) {
    case MarkerKind::Commanded: return marker.label;
    case MarkerKind::ConnectionLost: return ConnectionLostText;
    case MarkerKind::ConnectionBack: return ConnectionBackText;
    case MarkerKind::DeviceGone: return DeviceGoneText;
    }
    return {};
}

// Any text but the three fixed ones becomes a command's label, so the way back from a name holds
// only while no label equals one of them.
Marker MarkerNamed(WallClock::time_point at, std::string text) {
    if (text == ConnectionLostText) return {at, MarkerKind::ConnectionLost};
    if (text == ConnectionBackText) return {at, MarkerKind::ConnectionBack};
    if (text == DeviceGoneText) return {at, MarkerKind::DeviceGone};
    return {at, MarkerKind::Commanded, std::move(text)};
}

void SessionFeed::Subscribe(SessionObserver* observer) {
    if (std::find(observers_.begin(), observers_.end(), observer) == observers_.end())
        observers_.push_back(observer);
    // The reader's thread reads this atomic flag instead of observers_, which has no lock of its
    // own.
    watched_ = true;
}

void SessionFeed::Unsubscribe(SessionObserver* observer) {
    std::erase(observers_, observer);
    watched_ = !observers_.empty();
}

bool SessionFeed::Hand(Bytes chunk, bool valid, SteadyClock::time_point at) {
    std::lock_guard lock(handedMutex_);
    // At the limit the new chunk is dropped and the older ones stay; false also means no wake-up
    // is asked for.
    if (handed_.size() >= MostHanded) return false;
    handed_.push_back({std::move(chunk), valid, at});
    return handed_.size() == 1;
}

void SessionFeed::TakeHanded() {
    std::vector<Handed> taken;
    {
        std::lock_guard lock(handedMutex_);
        // Swapping keeps the lock short: observers run after it is released, so a slow one never
        // holds up the reader.
        taken.swap(handed_);
    }
    for (Handed& chunk : taken) Arrived(std::move(chunk.chunk), chunk.valid, chunk.at);
}

void SessionFeed::Sent(Command command, const Frame& request) {
    // Must come before attempt_ is replaced, or chunks of the previous exchange would be weighed
    // against the new one.
    TakeHanded();
    if (!Watched()) return;
    const auto now = SteadyClock::now();
    attempt_ = Attempt{command, Bytes(request.begin(), request.end()), WallTime(now), now, false, {}, false, {}};
}

void SessionFeed::Arrived(Bytes chunk, bool valid, SteadyClock::time_point at) {
    if (!Watched()) return;
    // Chunks read before the request went out belong to no attempt.
    if (!attempt_ || at < attempt_->sent) {
        EmitChunk(std::move(chunk), valid, at);
        return;
    }
    // Only the last chunk can be what the attempt ends on; any before it stands alone.
    if (attempt_->hasChunk) EmitChunk(std::move(attempt_->chunk), attempt_->chunkValid, attempt_->chunkAt);
    attempt_->hasChunk = true;
    attempt_->chunk = std::move(chunk);
    attempt_->chunkValid = valid;
    attempt_->chunkAt = at;
}

void SessionFeed::Ended(ExchangeOutcome outcome) {
    TakeHanded();
    if (!attempt_) return;
    Attempt attempt = std::move(*attempt_);
    // Cleared even when nobody listens any more, since a leftover attempt would claim chunks that
    // arrive later.
    attempt_.reset();
    if (!Watched()) return;
    ExchangeRecord record{attempt.at, attempt.command, std::move(attempt.request), {}, {}, outcome};
    const auto repliedAt = WallTime(attempt.chunkAt);
    const bool replyTaken = outcome == ExchangeOutcome::Accepted || outcome == ExchangeOutcome::OtherCommand;
    // A bad chunk is kept as the reply under any outcome, and turns TimedOut into Rejected. A
    // valid one is kept only when the exchange took a reply; after a timeout it gets its own
    // Unused row, ahead of the attempt's. A request sent at 0 ms with its chunk stamped at 42 ms
    // gives a round trip of 42.0.
    if (attempt.hasChunk && (replyTaken || !attempt.chunkValid)) {
        record.reply = std::move(attempt.chunk);
        record.roundTripMs = Milliseconds(attempt.chunkAt - attempt.sent);
        if (outcome == ExchangeOutcome::TimedOut) record.outcome = ExchangeOutcome::Rejected;
    } else if (attempt.hasChunk) {
        EmitChunk(std::move(attempt.chunk), attempt.chunkValid, attempt.chunkAt);
    }
    Emit(record);
    if (record.outcome == ExchangeOutcome::Accepted && IsReading(attempt.command)) {
        // The copy below takes as many bytes as a Frame holds, so it relies on CheckReply passing
        // only replies at least that long.
        if (const auto content = CheckReply(record.reply)) {
            Reading reading{repliedAt, attempt.command, content->value, {}};
            std::copy_n(record.reply.begin(), reading.reply.size(), reading.reply.begin());
            Emit(reading);
        }
    }
}

void SessionFeed::Commanded(std::string label) {
    if (Watched()) Emit(Marker{WallClock::now(), MarkerKind::Commanded, std::move(label)});
}

void SessionFeed::DeviceGone() {
    if (!Watched()) return;
    const auto at = WallClock::now();
    Emit(ExchangeRecord{at, {}, {}, {}, {}, ExchangeOutcome::DeviceGone});
    Emit(Marker{at, MarkerKind::DeviceGone});
}

void SessionFeed::ConnectionShown(bool connected) {
    if (connected == connectedShown_) return;
    // Remembered even when unwatched, so a later subscriber gets no marker for an old change. The
    // state starts as disconnected, so a first report of false makes none either.
    connectedShown_ = connected;
    if (Watched())
        Emit(Marker{WallClock::now(), connected ? MarkerKind::ConnectionBack : MarkerKind::ConnectionLost});
}

void SessionFeed::EmitChunk(Bytes chunk, bool valid, SteadyClock::time_point at) {
    Emit(ExchangeRecord{WallTime(at), {}, {}, std::move(chunk), {},
                        valid ? ExchangeOutcome::Unused : ExchangeOutcome::Rejected});
}

void SessionFeed::Emit(const ExchangeRecord& record) {
    for (SessionObserver* observer : observers_) observer->Exchanged(record);
}

void SessionFeed::Emit(const Reading& reading) {
    for (SessionObserver* observer : observers_) observer->Read(reading);
}

void SessionFeed::Emit(const Marker& marker) {
    for (SessionObserver* observer : observers_) observer->Marked(marker);
}

WallClock::time_point SessionFeed::WallTime(SteadyClock::time_point at) {
    // Steady time has no calendar date, so the age of the moment is taken off the present wall
    // time: a chunk stamped 300 ms ago, seen at 12:00:05.000, becomes 12:00:04.700.
    return WallClock::now() - std::chrono::duration_cast<WallClock::duration>(SteadyClock::now() - at);
}

void SessionFeed::Listen(PortUnit& port, std::function<void()> wake) {
    // The callback keeps a bare pointer to this feed, so the feed must live as long as the port
    // may call it. The span is only a view, hence the copy before queueing.
    port.SetChunkCallback([this, wake = std::move(wake)](std::span<const std::uint8_t> chunk, bool valid) {
        if (!Watched()) return;
        // A reply wakes the window anyway, and is taken when its attempt ends.
        if (Hand(Bytes(chunk.begin(), chunk.end()), valid, SteadyClock::now()) && !valid) wake();
    });
}
