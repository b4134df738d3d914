/*
 * Feeds a ChunkGatherer the bytes of successive reads and checks where it cuts them into chunks.
 * The gatherer keeps bytes between calls, so each test starts with a fresh one and the order of
 * its feeds matters; the Feed helper turns "no chunk yet" into an empty vector.
 */
#include <gtest/gtest.h>

#include <vector>

#include "link/ChunkGatherer.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes Feed(ChunkGatherer& gatherer, const Bytes& bytes) {
    if (!gatherer.Feed(bytes)) return {};
    const auto chunk = gatherer.Chunk();
    return {chunk.begin(), chunk.end()};
}

TEST(ChunkGatherer, CutsAtTheReadThatBringsTheEndByte) {
    ChunkGatherer gatherer;
    EXPECT_TRUE(Feed(gatherer, {0xFC, 0x3B}).empty());
    EXPECT_TRUE(Feed(gatherer, {0x60, 0x90, 0x27}).empty());
    EXPECT_EQ(Feed(gatherer, {0x0D}), (Bytes{0xFC, 0x3B, 0x60, 0x90, 0x27, 0x0D}));
    EXPECT_EQ(gatherer.Pending(), 0u);
}

TEST(ChunkGatherer, TakesEverythingThatArrivedWithTheEndByte) {
    ChunkGatherer gatherer;
    const Bytes twoReplies{0xFC, 0x3B, 0x60, 0x90, 0x27, 0x0D, 0xFC, 0x32, 0x20, 0x00, 0x4E, 0x0D};
    EXPECT_EQ(Feed(gatherer, twoReplies), twoReplies);
    // bytes after the end byte in the same read belong to this chunk too
    EXPECT_EQ(Feed(gatherer, {0x0D, 0xFC, 0x3B}), (Bytes{0x0D, 0xFC, 0x3B}));
}

TEST(ChunkGatherer, CapsAChunkAt255AndStartsTheNextWithTheRest) {
    ChunkGatherer gatherer;
    Bytes many(300, 0x55);
    many.back() = 0x0D;
    // The first 255 bytes leave 45 behind, the end byte among them, yet these wait for the next
    // read: one more end byte makes 45 + 1 = 46.
    EXPECT_EQ(Feed(gatherer, many).size(), 255u);
    EXPECT_EQ(gatherer.Pending(), 45u);
    EXPECT_EQ(Feed(gatherer, {0x0D}).size(), 46u);
}

TEST(ChunkGatherer, BoundsWhatItHoldsWithoutAnEndByte) {
    ChunkGatherer gatherer;
    const Bytes garbage(1000, 0x55);
    for (int i = 0; i < 1000; ++i) ASSERT_FALSE(gatherer.Feed(garbage));
    EXPECT_EQ(gatherer.Pending(), ChunkGatherer::MaxPending);
}

} // namespace
