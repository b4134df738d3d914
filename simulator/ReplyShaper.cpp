#include "simulator/ReplyShaper.h"

#include <algorithm>
#include <span>

#include "link/Frame.h"

namespace {

// A value with a zero nibble puts a bare 0x0D on the wire. One without cannot; it still gets
// 0xD in both low halves, which a receiver has to mask off.
Frame ReplyWithCarriageReturn(std::uint8_t command, std::uint8_t value) {
    const bool lowZero = (value & 0x0F) == 0;
    const bool highZero = (value & 0xF0) == 0;
    const bool neither = !lowZero && !highZero;
    return BuildReply(command, value, lowZero || neither ? 0x0D : 0,
                      highZero || neither ? 0x0D : 0);
}

std::uint8_t SpoiledChecksum(std::uint8_t checksum) {
    auto spoiled = static_cast<std::uint8_t>(checksum + 1);
    // An early end byte would change how the reply is cut, not just spoil it.
    return spoiled == FrameEnd ? static_cast<std::uint8_t>(spoiled + 1) : spoiled;
}

// Lays out pieces one after another from a start time, paced or as whole writes.
class Schedule {
public:
    Schedule(std::chrono::microseconds start, bool paced) : at_(start), paced_(paced) {}

    void Send(std::span<const std::uint8_t> bytes, std::vector<Output>& outputs) {
        if (!paced_) {
            outputs.push_back({At(), {bytes.begin(), bytes.end()}});
            return;
        }
        // A byte is in once its stop bit is.
        for (std::uint8_t byte : bytes) {
            ++sent_;
            outputs.push_back({At(), {byte}});
        }
    }
    void Pause(std::chrono::microseconds pause) { at_ += pause; }
    // When the last byte has left.
    std::chrono::microseconds At() const {
        return at_ +
               std::chrono::duration_cast<std::chrono::microseconds>(ReplyShaper::ByteTime{sent_});
    }

private:
    std::chrono::microseconds at_;
    bool paced_;
    std::int64_t sent_ = 0;
};

} // namespace

void ReplyShaper::SetFaults(const FaultSettings& faults) {
    faults_ = faults;
    unansweredLeft_ = faults.unansweredTimes;
    random_.seed(faults.seed);
}

bool ReplyShaper::Roll(double chance) {
    // Compared on the raw output: std::mt19937 is the same everywhere, distributions are not.
    return static_cast<double>(random_()) < chance * 4294967296.0;
}

std::vector<Output> ReplyShaper::Shape(std::uint8_t command, std::uint8_t value,
                                       std::chrono::microseconds now) {
    if (command == faults_.unanswered && unansweredLeft_ > 0) {
        --unansweredLeft_;
        return {};
    }
    if (faults_.silent || Roll(faults_.drop)) return {};
    const auto named =
        Roll(faults_.wrongCommand) ? static_cast<std::uint8_t>(command ^ 0x01) : command;
    Frame frame =
        Roll(faults_.crInValue) ? ReplyWithCarriageReturn(named, value) : BuildReply(named, value);
    if (Roll(faults_.corrupt)) frame[4] = SpoiledChecksum(frame[4]);

    auto start = now + faults_.turnaround;
    // The pseudo-terminal hands the request over at once; on a real line its six bytes take time.
    if (faults_.paced) start += std::chrono::duration_cast<std::chrono::microseconds>(ByteTime{6});
    if (Roll(faults_.late)) start += LateDelay;
    Schedule schedule(std::max(start, lineFreeAt_), faults_.paced);

    std::vector<Output> outputs;
    if (Roll(faults_.garbage)) {
        std::vector<std::uint8_t> noise(2 + random_() % 11);
        for (auto& byte : noise)
            byte = static_cast<std::uint8_t>(random_());
        schedule.Send(noise, outputs);
    }
    if (Roll(faults_.split)) {
        const std::size_t cut = 1 + random_() % (frame.size() - 1);
        schedule.Send(std::span(frame).first(cut), outputs);
        schedule.Pause(SplitPause);
        schedule.Send(std::span(frame).subspan(cut), outputs);
    } else {
        schedule.Send(frame, outputs);
    }
    lineFreeAt_ = schedule.At();
    for (Output& output : outputs)
        output.delay -= now;
    return outputs;
}
