// Cuts the byte stream of the port into chunks the way the event character of a Windows port
// does: whatever has arrived when a read brings an end byte is one chunk, at most 255 bytes.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

class ChunkGatherer {
public:
    static constexpr std::size_t MaxChunk = 255;
    // Bytes beyond this while no end byte arrives are lost, as in a full driver queue.
    static constexpr std::size_t MaxPending = 4096;

    ChunkGatherer();

    // Takes the bytes of one read; true when they completed a chunk, which Chunk() then holds.
    bool Feed(std::span<const std::uint8_t> bytes);
    std::span<const std::uint8_t> Chunk() const { return std::span(chunk_).first(chunkLength_); }
    std::size_t Pending() const { return pending_.size(); }

private:
    std::vector<std::uint8_t> pending_;
    std::array<std::uint8_t, MaxChunk> chunk_{};
    std::size_t chunkLength_ = 0;
};
