/*
 * Checks the six-byte frames of the heater line in both directions: requests and replies are
 * built, compared with fixed bytes and decoded back, and damaged replies must be refused. Loops
 * over whole byte ranges back up the hand-written rows. The last tests hold the tables of command
 * names, labels and mode texts together.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "link/Frame.h"

namespace {

struct RequestCase {
    Command command;
    std::uint8_t value;
    Frame bytes;
};

TEST(Frame, RequestsAreLaidOutWithNibblesAndChecksum) {
    // The value travels low half first, each half in the upper four bits above a filler F: 70 is
    // 0x46, so 0x6F, then 0x4F. The checksum is the low byte of the sum before it: 0xFA + 0x40 +
    // 0x6F + 0x4F = 0x1F8 gives 0xF8.
    const RequestCase cases[] = {
        {Command::SetFuelIgnition, 70, {0xFA, 0x40, 0x6F, 0x4F, 0xF8, 0x0D}},
        {Command::QueryMode, 0, {0xFA, 0x32, 0x0F, 0x0F, 0x4A, 0x0D}},
        {Command::SetRunTime, 99, {0xFA, 0x49, 0x3F, 0x6F, 0xF1, 0x0D}},
        {Command::SetFuelIgnition, 255, {0xFA, 0x40, 0xFF, 0xFF, 0x38, 0x0D}},
    };
    for (const auto& c : cases) EXPECT_EQ(BuildRequest(c.command, c.value), c.bytes) << int(c.value);
}

TEST(Frame, NoRequestByteBeforeTheLastIsEverTheEndByte) {
    for (int code = 0; code < 256; ++code)
        for (int value = 0; value < 256; ++value) {
            if (code == FrameEnd) continue; // the panel only sends printable codes
            const Frame frame = BuildRequest(static_cast<std::uint8_t>(code), static_cast<std::uint8_t>(value));
            // An end byte inside a frame would cut it short. The value bytes end in F and cannot
            // be one, but the checksum can fall on it: code 0x45 with value 0xB0 sums to 0x20D, so
            // the plain low byte 0x0D must not be sent.
            for (int i = 0; i < 5; ++i) ASSERT_NE(frame[i], FrameEnd) << code << " " << value << " byte " << i;
            ASSERT_EQ(CheckRequest(frame)->value, value);
        }
}

struct ReplyCase {
    std::vector<std::uint8_t> bytes;
    bool accepted;
    std::uint8_t command;
    std::uint8_t value;
};

TEST(Frame, RepliesAreCheckedAndDecoded) {
    const ReplyCase cases[] = {
        {{0xFC, 0x3B, 0x60, 0x90, 0x27, 0x0D}, true, 0x3B, 150},
        {{0xFC, 0x32, 0x20, 0x00, 0x4E, 0x0D}, true, 0x32, 2},
        // byte sum 0x0D: the checksum byte is its complement
        {{0xFC, 0x31, 0xE0, 0x00, 0xF2, 0x0D}, true, 0x31, 14},
        {{0xFC, 0x31, 0xE0, 0x00, 0x0D, 0x0D}, false, 0, 0},
        // low halves are ignored for the value, but count in the checksum
        {{0xFC, 0x3B, 0x67, 0x9A, 0x38, 0x0D}, true, 0x3B, 150},
        {{0xFC, 0x3B, 0x60, 0x90, 0x27}, false, 0, 0},
        {{0xFC, 0x3B, 0x60, 0x90, 0x27, 0x0D, 0x0D}, false, 0, 0},
        {{0xFA, 0x3B, 0x60, 0x90, 0x25, 0x0D}, false, 0, 0},
        {{0xFC, 0x3B, 0x60, 0x90, 0x27, 0x0E}, false, 0, 0},
        {{0xFC, 0x3B, 0x60, 0x90, 0x28, 0x0D}, false, 0, 0},
        {{}, false, 0, 0},
        // an unknown command code is not the check's business
        {{0xFC, 0x7E, 0x10, 0x00, 0x8A, 0x0D}, true, 0x7E, 1},
    };
    for (const auto& c : cases) {
        const auto reply = CheckReply(c.bytes);
        ASSERT_EQ(reply.has_value(), c.accepted) << ::testing::PrintToString(c.bytes);
        // A refused row has no decoded reply to compare; its command and value are mere fillers.
        if (!reply) continue;
        EXPECT_EQ(reply->command, c.command);
        EXPECT_EQ(reply->value, c.value);
    }
}

TEST(Frame, RepliesBuiltForEveryValueDecodeBack) {
    for (int value = 0; value < 256; ++value) {
        const Frame reply = BuildReply(0x50, static_cast<std::uint8_t>(value));
        ASSERT_NE(reply[4], FrameEnd);
        ASSERT_EQ(CheckReply(reply)->value, value);
        ASSERT_FALSE(CheckRequest(reply)); // a reply is not a request
    }
}

TEST(Frame, CommandTableNamesEveryCodeAndModesHaveTexts) {
    EXPECT_EQ(CommandName(0x40), "SetFuelIgnition");
    EXPECT_EQ(CommandName(0x60), "BeforeSettingsRead");
    EXPECT_EQ(CommandName(0x57), "GetRunTime");
    EXPECT_TRUE(CommandName(0x33).empty());
    EXPECT_EQ(HeaterModeText(0), " СТОП");
    EXPECT_EQ(HeaterModeText(4), " ПРОДУХВАНЕ");
    EXPECT_TRUE(HeaterModeText(5).empty());
}

// The frame monitor says what each command does; a command added without words would show a bare code.
TEST(CommandNames, EveryKnownCommandHasItsBulgarianLabel) {
    int named = 0;
    for (int code = 0; code < 256; ++code) {
        if (CommandName(std::uint8_t(code)).empty()) {
            // The tables must agree the other way too: a label for a code without a name fails
            // here.
            EXPECT_TRUE(CommandLabel(std::uint8_t(code)).empty()) << code;
            continue;
        }
        ++named;
        const std::string_view label = CommandLabel(std::uint8_t(code));
        // Cyrillic letters are two bytes from 0xD0 on in UTF-8.
        EXPECT_TRUE(std::any_of(label.begin(), label.end(), [](char byte) { return (byte & 0xE0) == 0xC0; }))
            << CommandName(std::uint8_t(code));
    }
    // Adding or removing a named command means changing this count as well.
    EXPECT_EQ(named, 31);
}

} // namespace
