// The trends window against the simulated heater: what the frame monitor makes of each line fault,
// the main window left as it was, and a demo run through ignition.
#include <QComboBox>
#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QHeaderView>
#include <QPushButton>
#include <QSortFilterProxyModel>
#include <QTabWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <numeric>
#include <set>
#include <qcustomplot.h>

#include "common/Readouts.h"
#include "session/SessionHistory.h"
#include "simulator/HeaterServer.h"
#include "simulator/InProcessHeater.h"
#include "support/ProgramFixture.h"
#include "support/ScriptedLine.h"
#include "trends/ExchangeMonitor.h"
#include "trends/TrendsChart.h"

namespace {

using namespace std::chrono_literals;

struct Collected : SessionObserver {
    void Exchanged(const ExchangeRecord& record) override { exchanges.push_back(record); }
    std::vector<ExchangeRecord> exchanges;
};

struct MonitoredFault {
    const char* name;
    FaultSettings faults;
    // What every attempt of the exchange must end as.
    std::set<ExchangeOutcome> attempts;
    // How many bytes an attempt's reply cell holds, or -1 for any.
    int replyBytes;
    // The exchange succeeds at its first attempt.
    bool accepted = false;
};

const MonitoredFault MonitoredFaults[] = {
    {"silence", {.silent = true}, {ExchangeOutcome::TimedOut}, 0},
    {"dropped", {.drop = 1}, {ExchangeOutcome::TimedOut}, 0},
    {"corrupted", {.corrupt = 1}, {ExchangeOutcome::Rejected}, 6},
    {"wrong command", {.wrongCommand = 1}, {ExchangeOutcome::OtherCommand}, 6},
    {"split", {.split = 1}, {ExchangeOutcome::Accepted}, 6, true},
    // A burst with no 0x0D in it spoils the reply after it; one with a 0x0D is a row of its own.
    {"garbage", {.garbage = 1, .seed = 3}, {ExchangeOutcome::Rejected, ExchangeOutcome::Accepted}, -1},
};

class Trends : public ProgramFixture {
protected:
    // The attempts of one QueryMode exchange, and the rows of bytes that came outside them, until
    // `shown` holds: late bytes may still be on their way when the exchange ends.
    void Exchange(int replyTimeoutMs, const std::function<bool()>& shown = {}) {
        ShowWithoutPolling();
        form->Feed.Subscribe(&seen);
        form->Timer2.setInterval(replyTimeoutMs);
        form->Connected = true;
        form->Transact(Command::QueryMode, 0);
        if (shown) WaitUntil(shown);
        form->Feed.Unsubscribe(&seen);
    }
    // How many rows show bad bytes.
    long RejectedRows() const {
        return long(std::count_if(seen.exchanges.begin(), seen.exchanges.end(), [](const ExchangeRecord& record) {
            return record.outcome == ExchangeOutcome::Rejected && !record.reply.empty();
        }));
    }
    std::vector<ExchangeRecord> Attempts() const {
        std::vector<ExchangeRecord> attempts;
        std::copy_if(seen.exchanges.begin(), seen.exchanges.end(), std::back_inserter(attempts),
                     [](const ExchangeRecord& record) { return record.command.has_value(); });
        return attempts;
    }

    Collected seen;
};

TEST_F(Trends, TheMonitorNamesWhatEachLineFaultDidToAnExchange) {
    for (const MonitoredFault& row : MonitoredFaults) {
        SCOPED_TRACE(row.name);
        seen.exchanges.clear();
        HeaterServer heater(std::make_unique<PseudoTerminal>(), {.faults = row.faults});
        CreateWindows({QString::fromStdString(heater.SlavePath())});
        // A reply that comes must beat the time-out on a loaded machine too; silence is waited for briefly.
        const bool badBytes = row.faults.garbage > 0 || row.faults.crInValue > 0;
        Exchange(row.replyBytes == 0 ? 60 : 300, [&] { return !badBytes || RejectedRows() > 0; });
        const auto attempts = Attempts();
        ASSERT_FALSE(attempts.empty());
        for (const ExchangeRecord& attempt : attempts) {
            EXPECT_EQ(attempt.command, Command::QueryMode);
            EXPECT_EQ(attempt.request, Bytes({0xFA, 0x32, 0x0F, 0x0F, 0x4A, 0x0D}));
            EXPECT_TRUE(row.attempts.contains(attempt.outcome)) << OutcomeText(attempt.outcome);
            if (row.replyBytes >= 0) {
                EXPECT_EQ(int(attempt.reply.size()), row.replyBytes);
            }
            EXPECT_EQ(attempt.roundTripMs.has_value(), !attempt.reply.empty());
        }
        if (row.accepted) {
            EXPECT_EQ(attempts.size(), 1u);
        } else if (!row.attempts.contains(ExchangeOutcome::Accepted)) {
            EXPECT_EQ(attempts.size(), 3u) << "each of the three attempts has its row";
        }
        if (badBytes) {
            EXPECT_GT(RejectedRows(), 0) << "the bad bytes are shown";
        }
        form->close();
    }
}

TEST_F(Trends, TwoRepliesInOneChunkAreOneRejectedRowWithBoth) {
    ScriptedLine line([](int, const FrameContent& request) {
        auto bytes = ScriptedLine::Reply(request.command);
        const auto again = ScriptedLine::Reply(request.command);
        bytes.insert(bytes.end(), again.begin(), again.end());
        return std::vector<ScriptedLine::Write>{{0ms, bytes}};
    });
    CreateWindows({QString::fromStdString(line.SlavePath())});
    Exchange(300); // each attempt's reply comes inside it
    const auto attempts = Attempts();
    ASSERT_EQ(attempts.size(), 3u);
    for (const ExchangeRecord& attempt : attempts) {
        EXPECT_EQ(attempt.outcome, ExchangeOutcome::Rejected);
        EXPECT_EQ(attempt.reply.size(), 12u);
    }
}

// On a real line the bytes after a 0x0D in a value come a byte time later, and the reply is cut
// there into two bad chunks; here the rest comes once the port has read the first piece, so the
// cut does not hang on the load.
TEST_F(Trends, AReplyCutAtA0x0DInItsValueIsTwoRejectedRows) {
    ScriptedLine line([](int, const FrameContent& request) {
        const Frame reply = BuildReply(request.command, 0x20, 0x0D);
        const auto cut = std::find(reply.begin(), reply.end(), FrameEnd) + 1;
        return std::vector<ScriptedLine::Write>{{0ms, {reply.begin(), cut}},
                                                {0ms, {cut, reply.end()}, false, true}};
    });
    CreateWindows({QString::fromStdString(line.SlavePath())});
    Exchange(300, [&] { return RejectedRows() >= 6; });
    const auto attempts = Attempts();
    ASSERT_EQ(attempts.size(), 3u);
    for (const ExchangeRecord& attempt : attempts) EXPECT_EQ(attempt.outcome, ExchangeOutcome::Rejected);
    EXPECT_GE(RejectedRows(), 6) << "both pieces of each reply are shown";
}

TEST_F(Trends, OpeningTheWindowLeavesTheMainWindowsPagesAsTheyWere) {
    HeaterServer heater(std::make_unique<PseudoTerminal>());
    CreateWindows({QString::fromStdString(heater.SlavePath())});
    ASSERT_TRUE(ShowAndConnect());
    form->Timer3.SetEnabled(false); // the blinking name would differ between two pictures
    const auto pictures = [&] {
        std::vector<QImage> pages;
        for (int page = 0; page < form->PageControl1->count(); ++page) {
            form->PageControl1->setCurrentIndex(page);
            pages.push_back(form->grab().toImage());
        }
        form->PageControl1->setCurrentIndex(0);
        return pages;
    };
    const auto before = pictures();
    const QSize size = form->size();

    TrendsWindow& trends = Windows().Trends();
    form->Trends1->trigger();
    ASSERT_TRUE(WaitUntil([&] { return trends.isVisible(); }));
    trends.Pages->setCurrentIndex(1);
    // An exchange made now reaches the monitor by the window's periodic refresh, which is to have
    // run before the pictures are taken again.
    const int rows = trends.Monitor->Model->rowCount();
    form->Transact(Command::QueryMode, 0);
    EXPECT_TRUE(WaitUntil([&] { return trends.Monitor->Model->rowCount() > rows; }));
    EXPECT_TRUE(trends.isWindow());
    EXPECT_FALSE(trends.isModal());
    EXPECT_GT(trends.Monitor->Model->rowCount(), 10) << "the connect sequence is in the monitor";
    EXPECT_EQ(form->size(), size);
    EXPECT_EQ(form->PageControl1->count(), 5);
    const auto after = pictures();
    for (std::size_t page = 0; page < before.size(); ++page) EXPECT_EQ(before[page], after[page]) << "page " << page + 1;

    // A second click brings the same window to the front.
    form->Trends1->trigger();
    EXPECT_EQ(form->findChildren<TrendsWindow*>().size(), 1);
}

TEST_F(Trends, TheDemoHeaterThroughIgnitionWarmsUpAndTheGlowPlugPullsTheVoltageDown) {
    // Twenty times the clock: ignition's 30 s pass in 1.5 s.
    InProcessHeater heater({.speed = 20});
    startOptions.inProcessPort = {"Симулатор", [&heater] { return heater.Open(); }};
    CreateWindows({}, "Симулатор");
    // The port holds the heater's line: the windows go first, however the test ends.
    const WindowsGoFirst windowsFirst{*this};
    ASSERT_TRUE(ShowAndConnect());
    const SessionHistory& history = Windows().History();
    std::map<int, std::vector<double>> volts, celsius; // by the mode read last before them
    const auto sort = [&] {
        volts.clear();
        celsius.clear();
        int mode = -1;
        for (const Reading& reading : history.Readings()) {
            if (reading.quantity == Command::QueryMode) mode = reading.raw;
            if (reading.quantity == Command::ReadVoltage) volts[mode].push_back(Readouts::VoltageHundredths(reading.raw) / 100.0);
            if (reading.quantity == Command::ReadTemperature) celsius[mode].push_back(Readouts::TemperatureCelsius(reading.raw));
        }
    };
    // The heater's time follows the clock; the panel polls until it has read what is looked at.
    const auto pollUntil = [&](const std::function<bool()>& done) {
        for (QDeadlineTimer deadline(30000); !deadline.hasExpired();) {
            sort();
            if (done()) return;
            form->Timer1Timer();
            QTest::qWait(10);
        }
    };
    pollUntil([&] { return volts[0].size() >= 3 && celsius[0].size() >= 1; });
    form->Button1Click();
    pollUntil([&] { return volts[2].size() >= 3 && !celsius[2].empty() && celsius[2].back() > celsius[0].front() + 10; });
    const auto mean = [](const std::vector<double>& values) {
        return std::accumulate(values.begin(), values.end(), 0.0) / double(values.size());
    };
    for (int seenMode : {0, 1, 2}) ASSERT_GE(volts[seenMode].size(), 3u) << "mode " << seenMode;
    EXPECT_LT(mean(volts[1]), mean(volts[0]) - 0.5) << "the glow plug is on during ignition";
    EXPECT_GT(mean(volts[2]), mean(volts[1]) + 0.5) << "and off again in burn 1";
    ASSERT_GE(celsius[1].size(), 3u);
    EXPECT_GT(celsius[1].back(), celsius[1].front()) << "ignition warms the housing";
    EXPECT_GT(celsius[2].back(), celsius[0].front() + 10);

    // The chart draws what the history holds.
    form->Trends1->trigger();
    TrendsChart& chart = *Windows().Trends().Chart;
    chart.Refresh();
    EXPECT_EQ(std::size_t(chart.Voltage()->dataCount()),
              std::size_t(std::count_if(history.Readings().begin(), history.Readings().end(),
                                        [](const Reading& r) { return r.quantity == Command::ReadVoltage; })));
    EXPECT_GT(chart.Temperature()->dataCount(), 10);
}


} // namespace

namespace {

// A name typed without its extension used to be saved as typed, and the file then opened nowhere.
TEST_F(Trends, ANameTypedWithoutItsExtensionGetsItAndAsksBeforeReplacingAFile) {
    HeaterServer heater(std::make_unique<PseudoTerminal>());
    CreateWindows({QString::fromStdString(heater.SlavePath())});
    ASSERT_TRUE(ShowAndConnect());
    TrendsWindow& trends = Windows().Trends();
    trends.Present();
    QTemporaryDir dir;
    const struct {
        const char* what;
        QString extension;
        std::function<void(const QString& typed)> save;
    } saves[] = {
        {"picture", ".png", [&](const QString& typed) {
             trends.Chart->PictureDialog = [typed](const QString&) { return typed; };
             trends.Chart->PictureButton->click();
         }},
        {"readings", ".csv", [&](const QString& typed) {
             trends.SaveDialog = [typed](const QString&) { return typed; };
             trends.Chart->SaveButton->click();
         }},
    };
    for (const auto& save : saves) {
        SCOPED_TRACE(save.what);
        QStringList asked;
        const auto answer = [&](bool replace) {
            return [&asked, replace](const QString& fileName) {
                asked << fileName;
                return replace;
            };
        };
        trends.ConfirmReplace = trends.Chart->ConfirmReplace = answer(false);
        const QString typed = dir.filePath(save.what);
        save.save(typed);
        EXPECT_TRUE(asked.isEmpty()) << "nothing to replace yet";
        ASSERT_TRUE(QFileInfo::exists(typed + save.extension));
        EXPECT_FALSE(QFileInfo::exists(typed));
        const auto contents = [&] {
            QFile file(typed + save.extension);
            return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
        };
        {
            QFile mark(typed + save.extension);
            ASSERT_TRUE(mark.open(QIODevice::WriteOnly) && mark.write("kept") == 4);
        }
        save.save(typed);
        EXPECT_EQ(asked, QStringList{typed + save.extension});
        EXPECT_EQ(contents(), "kept") << "kept when the answer is no";
        trends.ConfirmReplace = trends.Chart->ConfirmReplace = answer(true);
        save.save(typed);
        EXPECT_NE(contents(), "kept") << "replaced when yes";
    }
}

// At the window's first size every column shows its longest text whole, the result included.
TEST_F(Trends, AtItsFirstSizeTheMonitorCutsNoColumn) {
    CreateWindows({});
    TrendsWindow& trends = Windows().Trends();
    trends.Present();
    trends.Pages->setCurrentWidget(trends.Monitor);
    QTableView& table = *trends.Monitor->Table;
    ASSERT_TRUE(WaitUntil([&] { return table.isVisible() && table.viewport()->width() > 0; }));
    const QHeaderView& header = *table.horizontalHeader();
    const auto fits = [&](int column, const QString& text) {
        return header.sectionSize(column) >= table.fontMetrics().horizontalAdvance(text);
    };
    for (const ExchangeOutcome outcome : ExchangeOutcomes)
        EXPECT_TRUE(fits(ExchangeModel::Outcome, QString::fromUtf8(OutcomeText(outcome)))) << OutcomeText(outcome);
    for (int code = 0; code < 256; ++code) {
        if (CommandName(std::uint8_t(code)).empty()) continue;
        EXPECT_TRUE(fits(ExchangeModel::CommandColumn, CommandShown(std::uint8_t(code)))) << code;
    }
    EXPECT_TRUE(fits(ExchangeModel::Reply, QStringLiteral("FC 3B 88 88 00 0D")));
    const int lastEdge = header.sectionViewportPosition(ExchangeModel::Outcome) + header.sectionSize(ExchangeModel::Outcome);
    EXPECT_LE(lastEdge, table.viewport()->width()) << "the result column runs past the window";
}

TEST_F(Trends, TheMonitorFiltersAndPausesAndTheWindowKeepsItsPlace) {
    HeaterServer heater(std::make_unique<PseudoTerminal>());
    CreateWindows({QString::fromStdString(heater.SlavePath())});
    ASSERT_TRUE(ShowAndConnect());
    TrendsWindow& trends = Windows().Trends();
    trends.Present();
    trends.Pages->setCurrentWidget(trends.Monitor);
    ExchangeMonitor& monitor = *trends.Monitor;
    monitor.Refresh();
    const int all = monitor.Filtered->rowCount();
    ASSERT_GT(all, 10);

    // In words a person reads, the code beside them; the CSV keeps the names of files.
    monitor.CommandFilter->setCurrentIndex(monitor.CommandFilter->findData("0x3B напрежение"));
    ASSERT_GT(monitor.CommandFilter->currentIndex(), 0);
    EXPECT_GE(monitor.Filtered->rowCount(), 1);
    EXPECT_LT(monitor.Filtered->rowCount(), all);
    for (int row = 0; row < monitor.Filtered->rowCount(); ++row)
        EXPECT_EQ(monitor.Filtered->index(row, ExchangeModel::CommandColumn).data().toString(), "0x3B напрежение");
    monitor.CommandFilter->setCurrentIndex(0);
    EXPECT_EQ(monitor.Filtered->rowCount(), all);

    monitor.PauseButton->click();
    form->Transact(Command::QueryMode, 0);
    monitor.Refresh();
    EXPECT_EQ(monitor.Filtered->rowCount(), all) << "paused";
    monitor.PauseButton->click();
    EXPECT_EQ(monitor.Filtered->rowCount(), all + 1) << "the exchange made meanwhile comes in";

    trends.setGeometry(120, 140, 700, 450);
    trends.hide();
    const QRect kept = trends.geometry();
    CreateWindows({QString::fromStdString(heater.SlavePath())});
    Windows().Trends().Present();
    EXPECT_EQ(Windows().Trends().size(), kept.size()) << "the size is kept beside the port";
}

} // namespace
