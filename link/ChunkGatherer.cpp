/*
 * Queues incoming bytes and, when a read contains an end byte, moves up to 255 of the oldest into
 * the chunk buffer.
 */
#include "link/ChunkGatherer.h"

#include <algorithm>

#include "link/Frame.h"

ChunkGatherer::ChunkGatherer() { pending_.reserve(MaxPending); }

bool ChunkGatherer::Feed(std::span<const std::uint8_t> bytes) {
    const std::size_t room = MaxPending - pending_.size();
    const auto kept = bytes.first(std::min(room, bytes.size()));
    pending_.insert(pending_.end(), kept.begin(), kept.end());
    if (std::find(bytes.begin(), bytes.end(), FrameEnd) == bytes.end()) return false;

    // With 300 bytes queued, 255 go out and 45 stay for the next read with an end byte.
    chunkLength_ = std::min(MaxChunk, pending_.size());
    std::copy_n(pending_.begin(), chunkLength_, chunk_.begin());
    pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(chunkLength_));
    return true;
}
