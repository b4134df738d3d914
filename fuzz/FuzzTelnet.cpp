// Feeds the input to the panel's telnet session as a series of reads from the server, and checks
// what it keeps of the line and what it answers, and the chunks the kept bytes make.
//
// Input: reads as fuzz/Reads.h lays them out, after the panel's opening. Reading stops once a few
// pending limits' worth has been fed.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "fuzz/Check.h"
#include "fuzz/Reads.h"
#include "link/ChunkGatherer.h"
#include "link/Telnet.h"

namespace {

using namespace Telnet;
constexpr std::size_t MaxFed = 3 * ChunkGatherer::MaxPending;
// The most the answers to one byte received can be: a refusal (3), or an agreement to the
// COM-port option with the line's settings after it.
constexpr std::size_t MostAnswerPerByte = 3 + 8 * 12;

bool Wanted(std::uint8_t option) { return option == Binary || option == SuppressGoAhead || option == ComPortOption; }

// The answers are whole telnet commands: option verbs, and the panel's COM-port settings, each
// with its value escaped. The panel never agrees to an option it does not use, and sets the
// line only when the server takes the COM-port option.
void CheckAnswers(const std::vector<std::uint8_t>& answers, std::size_t& settingsSent) {
    std::size_t at = 0;
    while (at < answers.size()) {
        FUZZ_CHECK(answers.size() - at >= 3 && answers[at] == Iac);
        const std::uint8_t verb = answers[at + 1];
        const std::uint8_t option = answers[at + 2];
        if (verb == Sb) {
            FUZZ_CHECK(option == ComPortOption);
            std::size_t end = at + 3;
            while (end + 1 < answers.size() && !(answers[end] == Iac && answers[end + 1] == Se))
                end += answers[end] == Iac ? 2 : 1;
            FUZZ_CHECK(end + 1 < answers.size());
            FUZZ_CHECK(answers[at + 3] >= SetBaudRate && answers[at + 3] <= SetControl);
            ++settingsSent;
            at = end + 2;
            continue;
        }
        FUZZ_CHECK(verb == Will || verb == Wont || verb == Do || verb == Dont);
        if (verb == Will || verb == Do) FUZZ_CHECK(Wanted(option));
        at += 3;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    TelnetSession session;
    TelnetSession whole; // the same stream in one read
    session.Opening();
    whole.Opening();
    ChunkGatherer gatherer;

    std::vector<std::uint8_t> stream;
    std::vector<std::uint8_t> kept;
    std::vector<std::uint8_t> answers;
    std::size_t settingsSent = 0;
    Reads reads({data, size});
    std::vector<std::uint8_t> read;
    while (stream.size() < MaxFed && reads.Next(read)) {
        stream.insert(stream.end(), read.begin(), read.end());

        std::vector<std::uint8_t> said;
        std::vector<std::uint8_t> line = read;
        const std::size_t count = session.Decode(line, said);
        FUZZ_CHECK(count <= read.size());
        FUZZ_CHECK(said.size() <= MostAnswerPerByte * read.size());
        CheckAnswers(said, settingsSent);
        line.resize(count);
        kept.insert(kept.end(), line.begin(), line.end());
        answers.insert(answers.end(), said.begin(), said.end());

        if (gatherer.Feed(line)) FUZZ_CHECK(gatherer.Chunk().size() <= ChunkGatherer::MaxChunk);
        FUZZ_CHECK(gatherer.Pending() <= ChunkGatherer::MaxPending);

        // The line's bytes escaped come back as they were, with nothing to answer.
        TelnetSession fresh;
        std::vector<std::uint8_t> escaped = TelnetEscape(read);
        std::vector<std::uint8_t> none;
        const std::size_t back = fresh.Decode(escaped, none);
        FUZZ_CHECK(back == read.size() && std::equal(read.begin(), read.end(), escaped.begin()));
        FUZZ_CHECK(none.empty());
    }

    std::size_t comPortTaken = 0;
    for (std::size_t i = 2; i < stream.size(); ++i)
        comPortTaken += stream[i - 2] == Iac && stream[i - 1] == Do && stream[i] == ComPortOption;
    FUZZ_CHECK(settingsSent <= 8 * comPortTaken);

    // However the stream is cut, the same bytes are kept and the same answers given.
    std::vector<std::uint8_t> saidWhole;
    const std::size_t count = whole.Decode(stream, saidWhole);
    FUZZ_CHECK(count == kept.size() && std::equal(kept.begin(), kept.end(), stream.begin()));
    FUZZ_CHECK(saidWhole == answers);
    return 0;
}
