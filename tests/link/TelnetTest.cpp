// The panel's side of telnet: the line's bytes out of what the server sends, whatever else it
// sends and however it is cut, and the answers its negotiation gets.
#include <gtest/gtest.h>

#include <vector>

#include "link/Telnet.h"

namespace {

using namespace Telnet;
using Bytes = std::vector<std::uint8_t>;

// Joins the parts in the order given, so a case can mix raw command bytes with what Sub and
// TelnetEscape return.
Bytes Cat(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const Bytes& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
}

// Frames one COM-port sub-negotiation, used both for answers expected from the panel and for
// notifications fed to it. Only the value is escaped; the framing bytes must stay single to be
// read as commands. Sub(106, {0xFF, 0x0D}) therefore carries 106, FF, FF, 0D between its opening
// and the closing Iac, Se.
Bytes Sub(std::uint8_t command, Bytes value) {
    return Cat({{Iac, Sb, ComPortOption, command}, TelnetEscape(value), {Iac, Se}});
}

// What the panel sends once the server takes the COM-port option.
const Bytes LineSettings = Cat({Sub(SetBaudRate, {0x00, 0x00, 0x25, 0x80}), Sub(SetDataSize, {8}),
                                Sub(SetParity, {NoParity}), Sub(SetStopSize, {OneStopBit}),
                                Sub(SetControl, {NoFlowControl}), Sub(SetControl, {NoInboundFlowControl}),
                                Sub(SetControl, {DtrOff}), Sub(SetControl, {RtsOff})});

// What one whole run produced, gathered over all its pieces, so the result can be compared without
// regard to where the cuts fell.
struct Decoded {
    Bytes data;
    Bytes answers;
};

// Decodes `received` in pieces of `piece` bytes after the opening.
Decoded Decode(const Bytes& received, std::size_t piece) {
    TelnetSession session;
    // The returned bytes are dropped, but the call has to come first: the cases expect silence
    // when the server agrees to something the opening asked for.
    session.Opening();
    Decoded out;
    // One session serves all the pieces, so a command cut between two of them has to be remembered
    // from one call to the next. `piece` must not be zero, or the loop would never advance.
    for (std::size_t at = 0; at < received.size(); at += piece) {
        Bytes chunk(received.begin() + static_cast<std::ptrdiff_t>(at),
                    received.begin() + static_cast<std::ptrdiff_t>(std::min(received.size(), at + piece)));
        // Decode works in place: the line's bytes end up at the front of the chunk and `kept`
        // counts them, so what lies behind is ignored. Answers must be appended, since the same
        // vector goes into every call.
        const std::size_t kept = session.Decode(chunk, out.answers);
        out.data.insert(out.data.end(), chunk.begin(), chunk.begin() + static_cast<std::ptrdiff_t>(kept));
    }
    return out;
}

TEST(Telnet, AFramesBytesGoOutWithEachFFDoubled) {
    // Each FF is doubled on its own, so a pair becomes four and the six bytes become eight.
    EXPECT_EQ(TelnetEscape(Bytes{0xFA, 0x2F, 0xFF, 0xFF, 0x28, 0x0D}), (Bytes{0xFA, 0x2F, 0xFF, 0xFF, 0xFF, 0xFF, 0x28, 0x0D}));
    EXPECT_EQ(TelnetEscape(Bytes{}), Bytes{});
}

TEST(Telnet, TheOpeningAsksForBinaryAndTheComPortOption) {
    TelnetSession session;
    EXPECT_EQ(session.Opening(), (Bytes{Iac, Will, Binary, Iac, Will, SuppressGoAhead, Iac, Will, ComPortOption, Iac,
                                        Do, Binary, Iac, Do, SuppressGoAhead}));
}

TEST(Telnet, OnlyTheLinesBytesAreKeptAndNegotiationIsAnsweredOnce) {
    const Bytes plain = {0xFC, 0x2A, 0x1F, 0x2F, 0x74, 0x0D};
    const Bytes reply = {0xFC, 0x2F, 0xFF, 0xFF, 0x2A, 0x0D};
    const struct {
        const char* what;
        Bytes received;
        Bytes data;
        // Only what follows the opening; the opening's own bytes are not counted here.
        Bytes answers;
    } cases[] = {
        {"plain bytes", plain, plain, {}},
        {"a doubled FF is one", TelnetEscape(reply), reply, {}},
        {"agreement to what was asked is not answered",
         Cat({{Iac, Do, Binary, Iac, Will, Binary, Iac, Do, SuppressGoAhead, Iac, Will, SuppressGoAhead}, plain}), plain, {}},
        {"the COM-port option taken sets the line", {Iac, Do, ComPortOption}, {}, LineSettings},
        {"taken twice, set once", {Iac, Do, ComPortOption, Iac, Do, ComPortOption}, {}, LineSettings},
        {"other options are refused", {Iac, Do, 1, Iac, Will, 1, Iac, Do, 24, Iac, Will, ComPortOption}, {},
         {Iac, Wont, 1, Iac, Dont, 1, Iac, Wont, 24, Iac, Dont, ComPortOption}},
        {"a refusal of what was asked is not answered", {Iac, Dont, Binary, Iac, Wont, Binary}, {}, {}},
        {"an option taken back is let go", {Iac, Do, Binary, Iac, Dont, Binary, Iac, Will, Binary, Iac, Wont, Binary}, {},
         {Iac, Wont, Binary, Iac, Dont, Binary}},
        {"an option dropped and asked for again is taken again", {Iac, Dont, SuppressGoAhead, Iac, Do, SuppressGoAhead}, {},
         {Iac, Will, SuppressGoAhead}},
        {"the server's notifications carry nothing",
         Cat({{0x01}, Sub(101, {0x00, 0x00, 0x25, 0x80}), Sub(106, {0xFF, 0x0D}), {0x02}}), {0x01, 0x02}, {}},
        {"other commands carry nothing", {0x01, Iac, 241, Iac, 249, Iac, Se, 0x0D}, {0x01, 0x0D}, {}},
        {"a sub-negotiation ended by another command", {Iac, Sb, ComPortOption, 0x0D, Iac, 241, 0x0D}, {0x0D}, {}},
    };
    for (const auto& c : cases) {
        // Pieces of one byte cut every sequence at every possible place. The last size exceeds the
        // input, so six plain bytes with a piece of seven arrive in a single chunk; the added one
        // also keeps the size above zero.
        for (std::size_t piece : {std::size_t{1}, std::size_t{2}, std::size_t{3}, c.received.size() + 1}) {
            const Decoded decoded = Decode(c.received, piece);
            EXPECT_EQ(decoded.data, c.data) << c.what << ", in pieces of " << piece;
            EXPECT_EQ(decoded.answers, c.answers) << c.what << ", in pieces of " << piece;
        }
    }
}

} // namespace
