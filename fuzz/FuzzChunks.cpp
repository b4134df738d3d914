// Feeds the input to a ChunkGatherer as a series of reads and checks every chunk it cuts, and what
// the frame checks make of it.
//
// Input: reads as fuzz/Reads.h lays them out. Reading stops once a few pending limits' worth has
// been fed: more only repeats the same states and slows every run.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <span>
#include <vector>

#include "fuzz/Check.h"
#include "fuzz/Reads.h"
#include "link/ChunkGatherer.h"
#include "link/Frame.h"

namespace {

constexpr std::uint8_t ReplacedChecksum = 0xF2;
constexpr std::size_t MaxFed = 3 * ChunkGatherer::MaxPending;

// Written out independently of the frame code, so an acceptance check can be held against it.
bool IsFrame(std::span<const std::uint8_t> bytes, std::uint8_t start) {
    if (bytes.size() != 6 || bytes[0] != start || bytes[5] != FrameEnd) return false;
    const unsigned sum = (bytes[0] + bytes[1] + bytes[2] + bytes[3]) % 256u;
    return bytes[4] == (sum == FrameEnd ? ReplacedChecksum : sum);
}

bool SameBytes(const Frame& frame, std::span<const std::uint8_t> bytes) {
    return std::equal(frame.begin(), frame.end(), bytes.begin(), bytes.end());
}

void CheckChunk(std::span<const std::uint8_t> chunk) {
    FUZZ_CHECK(!chunk.empty());
    FUZZ_CHECK(chunk.size() <= ChunkGatherer::MaxChunk);

    const auto reply = CheckReply(chunk);
    FUZZ_CHECK(reply.has_value() == IsFrame(chunk, ReplyStart));
    if (reply) {
        FUZZ_CHECK(chunk[4] != FrameEnd);
        FUZZ_CHECK(reply->command == chunk[1]);
        FUZZ_CHECK(SameBytes(BuildReply(reply->command, reply->value, chunk[2], chunk[3]), chunk));
    }

    const auto request = CheckRequest(chunk);
    FUZZ_CHECK(request.has_value() == IsFrame(chunk, RequestStart));
    FUZZ_CHECK(!(reply && request));
    if (request) {
        FUZZ_CHECK(chunk[4] != FrameEnd);
        FUZZ_CHECK(request->command == chunk[1]);
        FUZZ_CHECK(request->value == DecodeValue(chunk[2], chunk[3]));
        // Senders set both low halves; such a request must be exactly what BuildRequest makes.
        if ((chunk[2] & 0x0F) == 0x0F && (chunk[3] & 0x0F) == 0x0F)
            FUZZ_CHECK(SameBytes(BuildRequest(request->command, request->value), chunk));
    }
}

// Frames built from arbitrary contents must come back through the checks unchanged.
void CheckRoundTrip(std::span<const std::uint8_t> read) {
    if (read.size() < 4) return;
    const std::uint8_t command = read[0];
    const std::uint8_t value = read[1];

    const Frame reply = BuildReply(command, value, read[2], read[3]);
    FUZZ_CHECK(reply[4] != FrameEnd);
    const auto replyBack = CheckReply(reply);
    FUZZ_CHECK(replyBack && replyBack->command == command && replyBack->value == value);
    FUZZ_CHECK(!CheckRequest(reply));

    const Frame request = BuildRequest(command, value);
    // The controller's receiver relies on a request holding no end byte before its last.
    FUZZ_CHECK(std::find(request.begin() + 2, request.end() - 1, FrameEnd) == request.end() - 1);
    const auto requestBack = CheckRequest(request);
    FUZZ_CHECK(requestBack && requestBack->command == command && requestBack->value == value);
    FUZZ_CHECK(!CheckReply(request));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    ChunkGatherer gatherer;
    // The plainest model of the gatherer: bytes beyond the limit are lost, a read with an end
    // byte hands over the oldest bytes.
    std::deque<std::uint8_t> model;
    std::size_t fed = 0;
    std::size_t handedOver = 0;

    Reads reads({data, size});
    std::vector<std::uint8_t> read;
    while (fed < MaxFed && reads.Next(read)) {
        CheckRoundTrip(read);
        fed += read.size();
        const std::size_t room = ChunkGatherer::MaxPending - model.size();
        model.insert(model.end(), read.begin(), read.begin() + std::min(room, read.size()));
        const bool ends = std::find(read.begin(), read.end(), FrameEnd) != read.end();

        const bool cut = gatherer.Feed(read);
        FUZZ_CHECK(cut == ends);
        if (cut) {
            const auto chunk = gatherer.Chunk();
            const std::size_t expected = std::min(ChunkGatherer::MaxChunk, model.size());
            FUZZ_CHECK(chunk.size() == expected);
            FUZZ_CHECK(std::equal(chunk.begin(), chunk.end(), model.begin()));
            model.erase(model.begin(), model.begin() + static_cast<std::ptrdiff_t>(expected));
            handedOver += chunk.size();
            CheckChunk(chunk);
        }
        FUZZ_CHECK(gatherer.Pending() <= ChunkGatherer::MaxPending);
        FUZZ_CHECK(gatherer.Pending() == model.size());
        FUZZ_CHECK(handedOver + gatherer.Pending() <= fed);
    }
    return 0;
}
