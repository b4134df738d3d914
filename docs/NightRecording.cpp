// pyrmeld-night-recording FILE.csv: a night of the simulated heater as --record would have kept
// it, at the model's own clock instead of the wall's, so the guide can show a reopened overnight
// recording without a night's wait. The panel's poll cycle (mode, voltage, temperature, one a
// second) asks the model in real frames; START is given four times, and the line is lost once.
#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <cstdio>

#include "simulator/HeaterController.h"
#include "trends/SessionCsv.h"

namespace {

using namespace std::chrono;

struct Event {
    minutes at; // since the evening's start
    const char* what;
};
// START at these times; the line lost for three minutes in the middle of the night.
constexpr Event Events[] = {{minutes(5), "СТАРТ"}, {minutes(150), "СТАРТ"}, {minutes(330), "СТАРТ"},
                            {minutes(480), "СТАРТ"}};
constexpr minutes LostFrom{250};
constexpr minutes LostFor{3};
constexpr minutes Night{9 * 60};

std::optional<std::uint8_t> Ask(HeaterController& heater, Command command) {
    const Frame request = BuildRequest(command, 0);
    for (const Output& output : heater.Receive(request))
        if (const auto reply = CheckReply(output.bytes); reply && reply->command == CodeOf(command)) return reply->value;
    return std::nullopt;
}

} // namespace

int main(int argc, char* argv[]) {
    QCoreApplication application(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: pyrmeld-night-recording FILE.csv\n");
        return 2;
    }
    SessionCsv::Recorder recorder;
    QString error;
    QFile::remove(QString::fromLocal8Bit(argv[1]));
    if (!recorder.Open(QString::fromLocal8Bit(argv[1]), error)) {
        std::fprintf(stderr, "pyrmeld-night-recording: %s\n", qUtf8Printable(error));
        return 1;
    }
    HeaterController heater;
    const QDateTime evening(QDate(2026, 12, 16), QTime(21, 30));
    const auto start = WallClock::time_point(milliseconds(evening.toMSecsSinceEpoch()));
    const Command poll[] = {Command::QueryMode, Command::ReadVoltage, Command::ReadTemperature};
    std::size_t next = 0;
    bool connected = false;
    for (seconds at{0}; at < Night; ++at) {
        const auto wall = start + at;
        for (const Event& event : Events)
            if (at == event.at) {
                Ask(heater, Command::Start);
                recorder.Marked({wall, MarkerKind::Commanded, event.what});
            }
        const bool lost = at >= LostFrom && at < LostFrom + LostFor;
        if (lost != !connected) {
            connected = !lost;
            recorder.Marked({wall, connected ? MarkerKind::ConnectionBack : MarkerKind::ConnectionLost});
        }
        if (connected) {
            const Command quantity = poll[next++ % std::size(poll)];
            if (const auto raw = Ask(heater, quantity))
                recorder.Read({wall, quantity, *raw, BuildReply(CodeOf(quantity), *raw)});
        }
        heater.Advance(seconds(1));
    }
    return 0;
}
