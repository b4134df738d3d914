// The "Сервиз" window's timed component check against the simulated heater over a pseudo-terminal.
#include <QAction>
#include <QLabel>
#include <QRegularExpression>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <csignal>
#include <functional>
#include <mutex>

#include "common/Readouts.h"
#include "program/CloseOnSignal.h"
#include "service/ProtocolPage.h"
#include "service/ServiceWindow.h"
#include "simulator/HeaterServer.h"
#include "support/PlatformInput.h"
#include "support/ProgramFixture.h"

namespace {

// Runs the service window's timed steps and its start test on a simulated heater, and compares
// what the heater heard, the switches and mode its controller holds, and what the windows and the
// protocol say. The fixture owns the heater and opens the windows on it. A test remembers how many
// commands were heard, clicks, waits for a state and then looks at the commands after that
// position. Silence or slow answers set on the heater put a close, click or signal at an awkward
// moment. The CheckTexts tests need no heater and check the wording alone.
constexpr int StepLimitMs = 20000;

// A label's text as read, the window's non-breaking spaces read as any other.
QString Shown(const QLabel* label) { return QString(label->text()).replace(QChar(0x00A0), QLatin1Char(' ')); }

// Tells the on and off commands from the poll cycle's readings and from START and STOP, so that a
// test can compare the switching alone, in its order.
bool IsActuatorCode(std::uint8_t code) {
    for (const Command command : {Command::GlowPlugOn, Command::GlowPlugOff, Command::WaterPumpOn,
                                  Command::WaterPumpOff, Command::FuelPumpOn, Command::FuelPumpOff,
                                  Command::TurbineOn, Command::TurbineOff})
        if (code == CodeOf(command)) return true;
    return false;
}

class ServiceCheckTest : public ProgramFixture {
protected:
    void SetUp() override { Open(); }
    // Also called in the middle of a test, after a case that closed the panel. The old service
    // window is dropped first, so that it is gone before the main windows are created anew.
    void Open() {
        service.reset();
        CreateWindows({QString::fromStdString(heater.SlavePath())});
        service = Windows().MakeServiceWindow();
        form->Service1->trigger();
        // The check takes the poll cycle's readings, so the poll goes on.
        ASSERT_TRUE(ShowAndConnect());
        form->Timer1.SetEnabled(true);
    }
    // The switches are copied inside WithController, so the caller compares a value of its own
    // while the heater goes on running.
    Actuators Switches() {
        Actuators switches;
        heater.WithController([&](HeaterController& controller) { switches = controller.Switches(); });
        return switches;
    }
    // `from` is a count taken earlier, so the tail is what was heard after it: with 10 remembered
    // and 13 heard by now, the commands at 10, 11 and 12. It must not exceed the present count, or
    // the range is invalid.
    std::vector<std::uint8_t> SentSince(std::size_t from) const {
        const auto all = heater.ReceivedCommands();
        return {all.begin() + static_cast<std::ptrdiff_t>(from), all.end()};
    }
    // Readings that the poll cycle put between the switching commands are dropped and the rest
    // keep their order, so a test can expect an exact list although the number of readings varies.
    std::vector<std::uint8_t> ActuatorCommandsSince(std::size_t from) const {
        std::vector<std::uint8_t> codes = SentSince(from);
        std::erase_if(codes, [](std::uint8_t code) { return !IsActuatorCode(code); });
        return codes;
    }
    // The row index follows the main window's order: 0 is the glow plug, 1 the water pump, 2 the
    // fuel pump and 3 the turbine.
    void StartStep(int actuator, int seconds) {
        // Presented on each call, as an earlier case of the same test may have closed the window.
        service->Present();
        service->StepRows[actuator].seconds->setValue(seconds);
        QTest::mouseClick(service->StepRows[actuator].run, Qt::LeftButton);
    }
    // The check stays active past the off, while it measures and while it waits for the supply, so
    // the figures and the final texts are read after this wait and not as soon as the switch is
    // off.
    bool CheckEnded(int limitMs = StepLimitMs) { return WaitUntil([this] { return !service->Check->Active(); }, limitMs); }
    // Reselects the port and calls `end` inside the half second the port is closed; true when it
    // was called there.
    bool EndDuringAReselectionPause(std::function<void()> end) {
        bool ended = false;
        auto* watch = new QTimer(form);
        // The timer can fire only while Config1Click lets events run, which is how `end` gets
        // called before that call returns. If the port is never seen closed, `ended` stays false
        // and the caller's assertion fails.
        QObject::connect(watch, &QTimer::timeout, watch, [&, watch] {
            if (form->Port.PortOpen()) return;
            // Stopped before `end` is called: `end` may let events run itself, and a second tick
            // would then call it again.
            watch->stop();
            end();
            ended = true;
        });
        // Looking every 5 ms gives about a hundred chances within the half second that the port is
        // closed.
        watch->start(5);
        form->Config1Click();
        // The lambda holds references to this function's locals, so the timer must not live on as
        // the form's child after the return.
        delete watch;
        return ended;
    }

    // The heater's own time of the last `command` it heard, in its milliseconds.
    std::optional<long long> HeardAt(Command command) {
        // The trace callback appends to `traced` under the same mutex, so the list cannot grow
        // while it is searched.
        const std::lock_guard lock(tracedMutex);
        // Searched from the back, since an earlier case of the same test may have sent the same
        // command. Nothing found gives an empty optional, which the caller has to check.
        for (auto line = traced.rbegin(); line != traced.rend(); ++line)
            if (line->second == CodeOf(command)) return line->first;
        return std::nullopt;
    }
    // A bench supply at the level of `raw`, without ripple, once the panel has read it.
    void SteadySupply(std::uint8_t raw) {
        heater.WithController([raw](HeaterController& controller) {
            // The raw level is turned into volts for the simulator: 129 gives 129 × 43 / 512 =
            // 10.83, and with 0.75 added 11.58 V. Without ripple the panel reads the same level
            // again and again, so exact comparisons hold.
            controller.SetSupply({.volts = raw * 43.0 / 512 + 0.75, .rippleVolts = 0});
        });
        const auto reads = [this] {
            const auto all = heater.ReceivedCommands();
            return std::count(all.begin(), all.end(), CodeOf(Command::ReadVoltage));
        };
        // The bar may already show `raw` from before the change, so the level alone proves
        // nothing. At least one more voltage request has to be heard after this count.
        const auto before = reads();
        ASSERT_TRUE(WaitUntil([&] { return reads() > before && form->ProgressBar8->value() == raw; }, StepLimitMs));
    }

    // The mutex and the list are declared ahead of `heater`, so they exist before its trace
    // callback can run and are destroyed after it.
    std::mutex tracedMutex;
    std::vector<std::pair<long long, std::uint8_t>> traced; // heater's milliseconds, command
    // Five times the clock, so the start test's ignition and purge take seconds, and purge still
    // lasts longer than the poll cycle's three ticks.
    static constexpr int Speed = 5;
    HeaterServer heater{std::make_unique<PseudoTerminal>(),
                        {.trace = [this](const std::string& line) {
                             // The first word is the time in milliseconds and the second the
                             // command in hexadecimal: a line starting "1200 5A" is stored as 1200
                             // and 90.
                             const QStringList words = QString::fromStdString(line).split(' ');
                             const std::lock_guard lock(tracedMutex);
                             traced.emplace_back(words[0].toLongLong(), std::uint8_t(words[1].toUInt(nullptr, 16)));
                         },
                         .speed = Speed}};
    // Declared after `heater`, so it is destroyed first and the window never outlives the heater
    // it speaks to.
    std::unique_ptr<ServiceWindow> service;
};

// A finished step with only the two voltages that make the dip. Either may be missing, as when no
// reading came in time.
StepResult Figures(std::optional<int> before, std::optional<int> lowest) {
    StepResult result{.outcome = StepOutcome::Done};
    result.figures.voltsBefore = before;
    result.figures.voltsLowest = lowest;
    return result;
}

// A dip of 0 used to read "0", and a rise from the ripple "-0,08": figures that pass for a load.
TEST(CheckTexts, ADipUnderOneStepOfTheReadoutIsNoVisibleDip) {
    // The expected figures go through the panel's own formatting in the system's locale, so the
    // cases do not depend on whether the decimal sign is a point or a comma.
    const auto volts = [](int hundredths) { return Readouts::HundredthsText(hundredths, QLocale::system()); };
    // The dip is the voltage before less the lowest one, in hundredths. One raw step is 43 / 512
    // V, about 0.084, so 1310 − 1303 = 7 is under a step and not visible, while 1310 − 1302 = 8 is
    // given as a figure. A rise, 1310 − 1318 = −8, reads like no dip. With either voltage missing
    // the cell shows a dash and the phrase is empty, so a missing reading is not taken for a
    // missing dip.
    const struct {
        std::optional<int> before, lowest;
        QString text, phrase;
    } cases[] = {
        {1310, 1318, "няма видим спад", "няма видим спад"},
        {1310, 1310, "няма видим спад", "няма видим спад"},
        {1310, 1303, "няма видим спад", "няма видим спад"},
        {1310, 1302, volts(8), "спад " + volts(8) + " V"},
        {1310, 1209, volts(101), "спад " + volts(101) + " V"},
        {1310, std::nullopt, "—", ""},
        {std::nullopt, 1209, "—", ""},
    };
    for (const auto& c : cases) {
        const StepResult result = Figures(c.before, c.lowest);
        const StepFigures& figures = result.figures;
        EXPECT_EQ(DipText(figures), c.text) << c.before.value_or(-1) << " " << c.lowest.value_or(-1);
        EXPECT_EQ(DipPhrase(figures), c.phrase) << c.before.value_or(-1) << " " << c.lowest.value_or(-1);
    }
}

TEST(CheckTexts, TheOutcomeSaysWhatIsToBeKnownOfTheFigures) {
    // Each case starts from a finished step and sets just the fields that differ, so the table
    // shows which field brings which words.
    const auto with = [](std::function<void(StepResult&)> set) {
        StepResult result{.outcome = StepOutcome::Done};
        set(result);
        return result;
    };
    // The remarks are joined in a fixed order: the outcome, then the time being too short, then
    // the pause. While `pausing` is set a finished step reads as switched off and waiting, but an
    // unconfirmed one keeps its `why` in front. With pauseSeconds 5 and backAfterPause left unset,
    // the text says that the voltage did not return even after 5 s.
    const struct {
        StepResult result;
        QString text;
    } cases[] = {
        {with([](StepResult&) {}), "проведена"},
        {with([](StepResult& r) { r.tooShort = true; }), "проведена; спадът не се вижда за толкова кратко време"},
        {with([](StepResult& r) { r.pausing = true; }), "изключена, изчаква се напрежението да се върне"},
        {with([](StepResult& r) {
             r.pauseSeconds = 3;
             r.backAfterPause = true;
         }),
         "проведена; напрежението се върна след 3 s пауза"},
        {with([](StepResult& r) {
             r.tooShort = true;
             r.pauseSeconds = 5;
         }),
         "проведена; спадът не се вижда за толкова кратко време; напрежението не се върна и след 5 s пауза"},
        {with([](StepResult& r) {
             r.outcome = StepOutcome::NotConfirmed;
             r.why = "изключването не е потвърдено";
             r.pausing = true;
         }),
         "изключването не е потвърдено; изчаква се напрежението да се върне"},
    };
    for (const auto& c : cases) EXPECT_EQ(OutcomeText(c.result), c.text);
}

TEST_F(ServiceCheckTest, AStepSwitchesOnThroughTheMainWindowsRecordAndOffWhenItsTimeIsUp) {
    const auto sent = heater.ReceivedCommands().size();
    StartStep(0, 4);
    // Two of the four seconds left is the middle of the step: the on has been carried out and the
    // off is not due yet, so the checks below do not race with either.
    ASSERT_TRUE(WaitUntil([this] { return service->Check->SecondsLeft() == 2; }));
    EXPECT_TRUE(Switches().glowPlug);
    EXPECT_EQ(form->ProgressBar1->value(), 255) << "the main window's bar fills";
    EXPECT_TRUE(form->ActuatorLeftOn());
    EXPECT_FALSE(form->Button3->isEnabled()) << "and its interlock holds";
    EXPECT_TRUE(form->Button4->isEnabled());
    EXPECT_FALSE(service->RunAllButton->isEnabled());

    ASSERT_TRUE(CheckEnded());
    EXPECT_EQ(ActuatorCommandsSince(sent),
              (std::vector{CodeOf(Command::GlowPlugOn), CodeOf(Command::GlowPlugOff)}));
    // While it ran the poll cycle went on, one reading a tick, and nothing else was sent.
    const auto all = SentSince(sent);
    const auto on = std::find(all.begin(), all.end(), CodeOf(Command::GlowPlugOn));
    const auto off = std::find(all.begin(), all.end(), CodeOf(Command::GlowPlugOff));
    // The distance less one is the number of commands between the two: an on at 2 and an off at 7
    // leave 4. Four seconds at one reading a tick make about four, and a tick near either edge may
    // add or take one.
    EXPECT_GE(off - on - 1, 3);
    EXPECT_LE(off - on - 1, 5);
    for (auto code = on + 1; code != off; ++code)
        EXPECT_TRUE(*code == CodeOf(Command::QueryMode) || *code == CodeOf(Command::ReadVoltage) ||
                    *code == CodeOf(Command::ReadTemperature))
            << int{*code};
    EXPECT_FALSE(Switches().glowPlug);
    EXPECT_FALSE(form->ActuatorLeftOn());
    EXPECT_EQ(form->ProgressBar1->value(), 0);

    const StepResult& result = service->Check->Result(0);
    EXPECT_EQ(result.outcome, StepOutcome::Done);
    const StepFigures& figures = result.figures;
    // The optionals are dereferenced below, so the test has to stop here if one of them is empty.
    ASSERT_TRUE(figures.voltsBefore && figures.voltsLowest && figures.voltsAfter && figures.celsiusBefore &&
                figures.celsiusAfter);
    // The simulated glow plug pulls the supply down by a volt, give or take its ripple.
    EXPECT_GE(*figures.Dip(), 60);
    // The figures are in hundredths, so 60 is 0.60 V: well under the volt that the plug pulls,
    // which leaves room for the ripple, and far above a single step of the readout. The supply
    // must also have risen again after the off.
    EXPECT_GE(*figures.voltsAfter - *figures.voltsLowest, 60);
    EXPECT_EQ(Shown(service->StepRows[0].outcome), "проведена");
    // Two slashes separate the three voltages, and no dash among them means that none is missing.
    EXPECT_TRUE(service->StepRows[0].volts->text().count('/') == 2 && !service->StepRows[0].volts->text().contains("—"));
}

TEST_F(ServiceCheckTest, AStepStillMeasuringAfterItsOffIsSaidSoInTheRowAndTheProtocol) {
    // The expected cell is made from the text on the screen at the moment of the call, and the
    // protocol is built anew each time, so the two have to agree both during the measuring and
    // after it.
    const auto protocolRow = [this] {
        return ProtocolHtml(service->CurrentProtocol(), 600).contains("<td>" + Shown(service->StepRows[1].outcome) + "</td>");
    };
    StartStep(1, 1);
    // `measuring` is the state between the off and the last figures. It is waited for here because
    // the step is neither running nor finished then, and it needs words of its own.
    ASSERT_TRUE(WaitUntil([this] { return service->Check->Result(1).measuring; }));
    // While it measures, at least one of the two figures taken after the off is still missing.
    // Both have to be there once the check has ended.
    EXPECT_FALSE(service->Check->Result(1).figures.voltsAfter && service->Check->Result(1).figures.celsiusAfter);
    EXPECT_EQ(Shown(service->StepRows[1].outcome), "изключена, измерва се");
    EXPECT_TRUE(protocolRow());
    service->Check->Stop("спряна от техника");
    EXPECT_TRUE(service->Check->Result(1).measuring) << "a stop after the off leaves the measuring to finish";

    ASSERT_TRUE(CheckEnded());
    // The reason given to Stop does not show up: the step had already run its full time, so it
    // still counts as carried out. One second is too short for the dip to be seen, and the text
    // says that instead.
    EXPECT_EQ(Shown(service->StepRows[1].outcome), "проведена; спадът не се вижда за толкова кратко време");
    EXPECT_TRUE(protocolRow());
    EXPECT_TRUE(service->Check->Result(1).figures.voltsAfter && service->Check->Result(1).figures.celsiusAfter);
}

TEST_F(ServiceCheckTest, AllFourRunInTheMainWindowsOrderOneAtATime) {
    const auto sent = heater.ReceivedCommands().size();
    for (int step = 0; step < ComponentCheck::StepCount; ++step) service->StepRows[step].seconds->setValue(1);
    QTest::mouseClick(service->RunAllButton, Qt::LeftButton);
    // Each step may wait for the supply after it.
    ASSERT_TRUE(CheckEnded(4 * StepLimitMs));
    // The exact list proves more than the order. Each off comes before the next on, so two
    // actuators are never on together.
    EXPECT_EQ(ActuatorCommandsSince(sent),
              (std::vector{CodeOf(Command::GlowPlugOn), CodeOf(Command::GlowPlugOff), CodeOf(Command::WaterPumpOn),
                           CodeOf(Command::WaterPumpOff), CodeOf(Command::FuelPumpOn), CodeOf(Command::FuelPumpOff),
                           CodeOf(Command::TurbineOn), CodeOf(Command::TurbineOff)}));
    for (int step = 0; step < ComponentCheck::StepCount; ++step)
        EXPECT_EQ(service->Check->Result(step).outcome, StepOutcome::Done) << step;
    EXPECT_EQ(Switches(), Actuators{});
    EXPECT_FALSE(form->ActuatorLeftOn());
}

// The four ran back to back, so a step's "before" was still the last load's tail: the water
// pump's taken while the supply was still coming back from the glow plug.
TEST_F(ServiceCheckTest, TheNextStepWaitsForTheSupplyToComeBackButNotForLong) {
    // Twelve raw steps apart: 12 × 43 / 512 is about 1.01 V, far more than the single step that
    // counts as visible, so the low level cannot pass for a supply that has come back.
    constexpr std::uint8_t Rested = 141, Low = 129; // 12.59 V, and a volt under it
    const struct {
        const char* way;
        bool comesBack;
    } cases[] = {{"comes back", true}, {"stays low", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.way);
        SteadySupply(Rested);
        // The shortest time that still shows a dip keeps the test quick, and it keeps the remark
        // about too short a time out of the row, whose whole text is compared below.
        for (int step = 0; step < ComponentCheck::StepCount; ++step)
            service->StepRows[step].seconds->setValue(ComponentCheck::ShortestVisibleSeconds);
        QTest::mouseClick(service->RunAllButton, Qt::LeftButton);
        // The supply is lowered only once the plug is on. By then the step has taken its "before"
        // at the rested level, which is checked further down.
        ASSERT_TRUE(WaitUntil([this] { return Switches().glowPlug; }, StepLimitMs));
        // A battery that the plug drained, and that does not come back by itself.
        heater.WithController([](HeaterController& controller) {
            controller.SetSupply({.volts = Low * 43.0 / 512 + 0.75, .rippleVolts = 0});
        });
        ASSERT_TRUE(WaitUntil([this] { return service->Check->Result(0).pausing; }, StepLimitMs));
        EXPECT_EQ(Shown(service->StepRows[0].outcome), "изключена, изчаква се напрежението да се върне");
        // As long as the first step waits for the supply, the second must not have switched
        // anything on.
        EXPECT_FALSE(Switches().waterPump);
        if (c.comesBack) SteadySupply(Rested);
        // With the supply left low, nothing but the pause's own limit lets the water pump start,
        // so this wait covers both ways out of the pause.
        ASSERT_TRUE(WaitUntil([this] { return Switches().waterPump; }, StepLimitMs));
        // The first step is finished and the second has taken its "before" by now, so the other
        // steps need not run.
        QTest::mouseClick(service->StopButton, Qt::LeftButton);
        ASSERT_TRUE(CheckEnded());

        const QString row = Shown(service->StepRows[0].outcome);
        EXPECT_TRUE(ProtocolHtml(service->CurrentProtocol(), 600).contains("<td>" + row + "</td>"));
        const int rested = Readouts::VoltageHundredths(Rested);
        EXPECT_EQ(service->Check->Result(0).figures.voltsBefore, rested);
        const auto off = HeardAt(Command::GlowPlugOff), on = HeardAt(Command::WaterPumpOn);
        // Both times are dereferenced for the comparison below, and HeardAt is empty for a command
        // it did not find.
        ASSERT_TRUE(off && on);
        if (c.comesBack) {
            EXPECT_TRUE(QRegularExpression("^проведена; напрежението се върна след [1-5] s пауза$").match(row).hasMatch())
                << row.toStdString();
            EXPECT_EQ(service->Check->Result(1).figures.voltsBefore, rested) << "taken once the supply was back";
        } else {
            EXPECT_EQ(row, "проведена; напрежението не се върна и след 5 s пауза");
            // The times are on the heater's clock, which runs `Speed` times as fast: a limit of 5
            // seconds is 5 × 1000 × 5 = 25000 of its milliseconds.
            EXPECT_GE(*on - *off, ComponentCheck::PauseLimitSeconds * 1000 * Speed);
            // Once the limit has passed the step goes ahead all the same, and its "before" is the
            // voltage as it really was, not the rested one.
            EXPECT_EQ(service->Check->Result(1).figures.voltsBefore, Readouts::VoltageHundredths(Low));
        }
    }
}

TEST_F(ServiceCheckTest, EveryWayOfEndingAStepSwitchesItsActuatorOffAtOnce) {
    // Each way carries the reason expected in the result and whether it takes the main window with
    // it. The ones that close the panel make the loop open a new one before the next case.
    const struct {
        const char* way;
        std::function<void()> end;
        QString why;
        bool panelCloses;
    } ways[] = {
        {"stop button", [this] { QTest::mouseClick(service->StopButton, Qt::LeftButton); },
         "спряна от техника", false},
        {"service window closed", [this] { service->close(); },
         "прозорецът „Сервиз“ е затворен", false},
        {"main window's STOP",
         [this] {
             // Enabled by the next mode reading.
             ASSERT_TRUE(WaitUntil([this] { return form->Button2->isEnabled(); }));
             QTest::mouseClick(form->Button2, Qt::LeftButton);
         },
         "главният прозорец пое управлението", false},
        {"panel closed", [this] { form->close(); }, "панелът се затваря", true},
        {"SIGTERM",
         [this] {
             // Installed just before the signal is raised, since without a handler SIGTERM would
             // end the test program itself. The form is captured as it is now, after Open may have
             // created it anew.
             CloseOnTerminationSignals(form, [this] { form->CloseUnattended(); });
             std::raise(SIGTERM);
             // The close may follow only after raise has returned, so it is waited for here. The
             // checks after `end` expect everything to have happened already.
             WaitUntil([this] { return !form->isVisible(); });
         },
         "панелът се затваря", true},
    };
    for (const auto& way : ways) {
        SCOPED_TRACE(way.way);
        if (!form->isVisible()) Open();
        bool asked = false;
        // Answers yes and notes that it was asked. It is set in each case, as Open may have put up
        // new windows in between.
        form->Ask.ConfirmSwitchOff = [&](const QString&) { return asked = true; };
        StartStep(3, 60);
        // A count under 60 shows that the step's time is already running, so the end does not land
        // in the exchange that switches the turbine on.
        ASSERT_TRUE(WaitUntil([this] { return Switches().turbine && service->Check->SecondsLeft() < 60; }));
        const auto sent = heater.ReceivedCommands().size();
        way.end();
        // There is no wait between `end` and this line: the off must have been sent and carried
        // out by the time the ending call returns.
        EXPECT_FALSE(Switches().turbine);
        EXPECT_EQ(ActuatorCommandsSince(sent), std::vector{CodeOf(Command::TurbineOff)});
        EXPECT_FALSE(asked) << "the step's own actuator needs no question";
        EXPECT_EQ(service->Check->Result(3).outcome, StepOutcome::Interrupted);
        EXPECT_EQ(service->Check->Result(3).why, way.why);
        EXPECT_EQ(form->isVisible(), !way.panelCloses);
        ASSERT_TRUE(CheckEnded());
        EXPECT_FALSE(form->ActuatorLeftOn());
    }
}

// An off due then used to find no port and end the step without it, leaving the turbine running.
TEST_F(ServiceCheckTest, AStepEndedDuringAReselectionsPauseSwitchesOffOnceThePortIsBack) {
    const struct {
        const char* way;
        std::function<void()> end;
    } ways[] = {
        {"stop button", [this] { QTest::mouseClick(service->StopButton, Qt::LeftButton); }},
        {"service window closed", [this] { service->close(); }},
    };
    for (const auto& way : ways) {
        SCOPED_TRACE(way.way);
        StartStep(3, 60);
        ASSERT_TRUE(WaitUntil([this] { return Switches().turbine && service->Check->SecondsLeft() < 60; }));
        const auto sent = heater.ReceivedCommands().size();
        // With the port closed the off cannot be sent when the step is ended, so it has to be kept
        // and sent after the reopening. The check must stay active until then, otherwise
        // CheckEnded would return before the off was heard.
        ASSERT_TRUE(EndDuringAReselectionPause(way.end));
        ASSERT_TRUE(CheckEnded());
        // Exactly one off: it is neither lost with the closed port nor sent again after the
        // reopening.
        EXPECT_EQ(ActuatorCommandsSince(sent), std::vector{CodeOf(Command::TurbineOff)});
        EXPECT_FALSE(Switches().turbine);
        EXPECT_EQ(service->Check->Result(3).outcome, StepOutcome::Interrupted);
        EXPECT_FALSE(form->ActuatorLeftOn());
    }
}

TEST_F(ServiceCheckTest, AStartTestEndedDuringAReselectionsPauseStillStopsTheHeater) {
    service->Present();
    QTest::mouseClick(service->StartCheckRow.run, Qt::LeftButton);
    // Two entries mean that START was given and the ignition was seen, so the heater is running
    // its program and a STOP is really needed.
    ASSERT_TRUE(WaitUntil([this] { return service->Start->Result().timeline.size() >= 2; }));
    const auto sent = heater.ReceivedCommands().size();
    ASSERT_TRUE(EndDuringAReselectionPause([this] { service->close(); }));
    // The STOP can go out only after the port is open again, so it is waited for. It is counted
    // among the rest because the poll cycle's readings may stand around it.
    ASSERT_TRUE(WaitUntil([&] {
        const auto all = SentSince(sent);
        return std::count(all.begin(), all.end(), CodeOf(Command::Stop)) == 1;
    }));
    HeaterMode mode{};
    heater.WithController([&](HeaterController& controller) { mode = controller.Mode(); });
    // A stopped heater purges before it comes to rest, and the purge outlasts a few ticks even at
    // the faster clock, so it is still going on here.
    EXPECT_EQ(mode, HeaterMode::Purge);
}

TEST_F(ServiceCheckTest, ALostConnectionInterruptsTheStepAndTheReconnectSwitchesItOff) {
    StartStep(1, 60);
    ASSERT_TRUE(WaitUntil([this] { return Switches().waterPump && service->Check->SecondsLeft() < 60; }));
    // From here on the heater answers nothing, so neither the readings nor the off can be
    // confirmed. The step has to end without that, and its reason names both the lost connection
    // and the unconfirmed off.
    heater.SetFaults({.silent = true});
    ASSERT_TRUE(CheckEnded());
    EXPECT_EQ(service->Check->Result(1).outcome, StepOutcome::Interrupted);
    EXPECT_EQ(service->Check->Result(1).why, "връзката с печката прекъсна; изключването не е потвърдено");
    EXPECT_TRUE(Shown(service->StepRows[1].outcome).startsWith("прекъсната"));
    heater.SetFaults({});
    // The step is over, but the main window still holds the pump as left on. Its reconnect sends
    // the off, and only the answer to it clears that record.
    ASSERT_TRUE(WaitUntil([this] { return form->Connected && !form->ActuatorLeftOn(); }, StepLimitMs));
    EXPECT_FALSE(Switches().waterPump);
    // The result of a step that has ended is still amended: once the late off is confirmed, that
    // is added to the end of its reason.
    ASSERT_TRUE(WaitUntil([this] { return service->Check->Result(1).why.endsWith("потвърдено по-късно"); }));
}

TEST_F(ServiceCheckTest, AnOnTheHeaterDoesNotConfirmIsSaidSoAndTheNextStepFindsNoConnection) {
    // Set before the click, so the very first on gets no answer.
    heater.SetFaults({.silent = true});
    const auto sent = heater.ReceivedCommands().size();
    QTest::mouseClick(service->RunAllButton, Qt::LeftButton);
    ASSERT_TRUE(CheckEnded());
    EXPECT_EQ(service->Check->Result(0).outcome, StepOutcome::NotConfirmed);
    // Three different outcomes follow from one silence: the first step was sent and not confirmed,
    // the second found no connection and sent no on, and the third was not tried at all.
    EXPECT_EQ(service->Check->Result(1).outcome, StepOutcome::Interrupted);
    EXPECT_EQ(service->Check->Result(1).why, "няма връзка с печката");
    EXPECT_EQ(service->Check->Result(2).outcome, StepOutcome::NotRun);
    const auto actuators = ActuatorCommandsSince(sent);
    EXPECT_EQ(std::count(actuators.begin(), actuators.end(), CodeOf(Command::WaterPumpOn)), 0);
    heater.SetFaults({});
    ASSERT_TRUE(WaitUntil([this] { return form->Connected && !form->ActuatorLeftOn(); }, StepLimitMs));
    // A heater that does not answer may still have switched the plug on. The off is therefore owed
    // although the on was never confirmed, and the reconnect has to settle it.
    EXPECT_EQ(Switches(), Actuators{});
}

// Switching an actuator by hand, or giving START, to a heater that burns would upset its own
// program and claim a start it never made.
TEST_F(ServiceCheckTest, TheCheckAndTheStartTestRefuseARunningHeaterAndSendNothing) {
    heater.WithController([](HeaterController& controller) {
        // Handed straight to the controller and not over the line, so the panel did not start this
        // heater and can learn of it only from the poll cycle.
        const Frame start = BuildRequest(Command::Start, 0);
        controller.Receive(start);
    });
    // The panel must first have read a mode other than 0. Until then it has no reading to refuse
    // by, and the clicks below would test something else.
    ASSERT_TRUE(WaitUntil([this] { return form->LastMode && *form->LastMode != 0; }, StepLimitMs));
    const auto sent = heater.ReceivedCommands().size();
    service->Present();
    const struct {
        const char* way;
        std::function<void()> begin;
        // Reads the row in which the refusal must appear. For all the steps together that is the
        // first row, as the run goes no further.
        std::function<QString()> outcome;
    } ways[] = {
        {"one step", [this] { QTest::mouseClick(service->StepRows[1].run, Qt::LeftButton); },
         [this] { return Shown(service->StepRows[1].outcome); }},
        {"all steps", [this] { QTest::mouseClick(service->RunAllButton, Qt::LeftButton); },
         [this] { return Shown(service->StepRows[0].outcome); }},
        {"start test", [this] { QTest::mouseClick(service->StartCheckRow.run, Qt::LeftButton); },
         [this] { return Shown(service->StartCheckRow.outcome); }},
    };
    for (const auto& way : ways) {
        SCOPED_TRACE(way.way);
        way.begin();
        // Both are waited for, since the same loop serves the component steps and the start test.
        ASSERT_TRUE(WaitUntil([this] { return !service->Check->Active() && !service->Start->Active(); }));
        EXPECT_EQ(way.outcome(), "печката работи: първо СТОП");
    }
    const auto commands = SentSince(sent);
    for (const std::uint8_t code : commands) {
        EXPECT_TRUE(code == CodeOf(Command::QueryMode) || code == CodeOf(Command::ReadVoltage) ||
                    code == CodeOf(Command::ReadTemperature))
            << "only the poll cycle may speak to a running heater, not " << int(code);
    }
}

// Inside a waiting exchange the close used to be let through, as nothing was switched on by hand
// any more, and the heater started by the test went on burning.
TEST_F(ServiceCheckTest, ACloseOrSignalInsideAWaitDuringTheStartTestStopsTheHeater) {
    const struct {
        const char* way;
        std::function<void()> close;
    } ways[] = {
        {"close", [this] { form->close(); }},
        {"SIGTERM", [this] { form->CloseUnattended(); }},
    };
    for (const auto& way : ways) {
        SCOPED_TRACE(way.way);
        // The case before has closed the panel and left a slow heater that may still be purging.
        // The slowness is lifted so that the new panel connects as usual, the heater is told to
        // stop, and the start test waits for it to be at rest, because it refuses a running one.
        if (!form->isVisible()) {
            heater.SetFaults({});
            heater.WithController([](HeaterController& controller) { controller.Receive(BuildRequest(Command::Stop, 0)); });
            service.reset();
            CreateWindows({QString::fromStdString(heater.SlavePath())});
            service = Windows().MakeServiceWindow();
            ASSERT_TRUE(ShowAndConnect());
            form->Timer1.SetEnabled(true);
            ASSERT_TRUE(WaitUntil([this] { return form->HeaterAtRest(); }, StepLimitMs));
        }
        service->Present();
        QTest::mouseClick(service->StartCheckRow.run, Qt::LeftButton);
        // START has been answered and the line is free again, so the close that is set up below
        // meets a later exchange and not the one that starts the heater.
        ASSERT_TRUE(WaitUntil([this] { return !service->Start->Result().timeline.empty() && !form->Busy; }));
        // Slow, but within the panel's wait: the close lands inside an exchange.
        heater.SetFaults({.turnaround = std::chrono::milliseconds(250)});
        const auto sent = heater.ReceivedCommands().size();
        When(form, [this] { return form->Busy; }, way.close);
        ASSERT_TRUE(WaitUntil([this] { return !form->isVisible(); }, StepLimitMs));
        const auto commands = SentSince(sent);
        // Exactly one STOP: closing from inside an exchange must neither drop it nor send it
        // twice.
        EXPECT_EQ(std::count(commands.begin(), commands.end(), CodeOf(Command::Stop)), 1);
        EXPECT_EQ(service->Start->Result().why, "панелът се затваря");
        HeaterMode mode{};
        heater.WithController([&](HeaterController& controller) { mode = controller.Mode(); });
        // With slow answers the closing takes a while, and the purge may have run out by then, so
        // a heater already at rest passes as well.
        EXPECT_TRUE(mode == HeaterMode::Purge || mode == HeaterMode::Stopped) << int(mode);
    }
}

// A signal heard while a step's on waited for its answer held the close until the exchange
// ended; the close then ended the step from inside that exchange, and the end, handed over as
// soon as the line was free, ran itself again and again until the stack ran out.
TEST_F(ServiceCheckTest, ASignalWhileAStepsOnWaitsClosesAndSwitchesItOff) {
    CloseOnTerminationSignals(form, [this] { form->CloseUnattended(); });
    heater.SetFaults({.turnaround = std::chrono::milliseconds(250)});
    // Set up before the step starts, so that it catches the first exchange. Being busy could also
    // mean a reading, so the glow plug must be owed as well, which singles out the exchange of the
    // step's on.
    When(form, [this] { return form->Busy && form->ActuatorOwed(0); }, [] { std::raise(SIGTERM); });
    StartStep(0, 30);
    // The step lasts 30 seconds and this wait at most 20, so a close that held on until the step's
    // own end would fail here.
    ASSERT_TRUE(WaitUntil([this] { return !form->isVisible(); }, StepLimitMs));
    EXPECT_FALSE(Switches().glowPlug);
    EXPECT_FALSE(form->SomethingOwed());
}

// A click that came inside a waiting exchange ran there, so the dialog it opened held that
// exchange, and the step's off behind it, for as long as the dialog stayed open.
TEST_F(ServiceCheckTest, ADialogOpenedByAClickInsideAWaitDoesNotHoldTheStepsOff) {
    StartStep(0, 1);
    ASSERT_TRUE(WaitUntil([this] { return Switches().glowPlug; }));
    bool opened = false;
    bool offWhileOpen = false;
    // Stands in for the real dialog. WaitUntil keeps events running while the call has not
    // returned, just as an open dialog does, so the step's off has to come through under it.
    service->ProtocolTab->SaveDialog = [&](const QString&) {
        opened = true;
        // The person looks for a folder; the step's time runs out meanwhile.
        offWhileOpen = WaitUntil([this] { return !Switches().glowPlug && !service->Check->Active(); }, StepLimitMs);
        return QString();
    };
    service->Pages->setCurrentWidget(service->ProtocolTab);
    // The slow answer, well within the panel's wait, keeps the line busy long enough for the click
    // to arrive in the middle of an exchange.
    heater.SetFaults({.turnaround = std::chrono::milliseconds(250)});
    When(form, [this] { return form->Busy; }, [this] { ClickAsThePlatformDoes(service->ProtocolTab->SaveButton); });
    // Checked apart from offWhileOpen, so that a dialog that never opened is not mistaken for an
    // off that came too late.
    ASSERT_TRUE(WaitUntil([&] { return opened; }, StepLimitMs));
    EXPECT_TRUE(offWhileOpen) << "the glow plug stayed on under the dialog";
    EXPECT_EQ(service->Check->Result(0).outcome, StepOutcome::Done);
}

// The close lets the reader's and the timers' events run out once the port is closed; a click
// queued before it ran there too, and opened the protocol's save dialog on a panel half closed
// (with a second click behind it, a second dialog inside the first).
TEST_F(ServiceCheckTest, AClickQueuedBeforeTheCloseDoesNotRunInsideIt) {
    service->Pages->setCurrentWidget(service->ProtocolTab);
    bool closing = false;
    bool openedWhileClosing = false;
    service->ProtocolTab->SaveDialog = [&](const QString&) {
        // True stays true: a second call after the close has ended cannot wipe out a dialog that
        // opened during it.
        openedWhileClosing = openedWhileClosing || closing;
        return QString();
    };
    // The click is only queued here and still pending when the close begins. QTest::mouseClick
    // would run the button's handler at once, before the close.
    ClickAsThePlatformDoes(service->ProtocolTab->SaveButton);
    // Set just around the close call, so a dialog that opens before or after it does not count.
    closing = true;
    form->close();
    closing = false;
    EXPECT_FALSE(form->isVisible());
    EXPECT_FALSE(openedWhileClosing);
}

// The STOP of a start test cut off by a dark line used to be dropped, the heater left burning.
TEST_F(ServiceCheckTest, AStopOwedWhileTheLineIsDarkGoesOutWhenTheHeaterAnswersAgain) {
    service->Present();
    QTest::mouseClick(service->StartCheckRow.run, Qt::LeftButton);
    // The test is past its START and the line is free, so the silence cuts off a heater that is
    // already running and not the START itself.
    ASSERT_TRUE(WaitUntil([this] { return !service->Start->Result().timeline.empty() && !form->Busy; }));
    heater.SetFaults({.silent = true});
    ASSERT_TRUE(WaitUntil([this] { return !service->Start->Active(); }, StepLimitMs));
    EXPECT_EQ(service->Start->Result().why, "връзката с печката прекъсна");
    EXPECT_TRUE(form->StopOwed());
    // Counted after the test has given up and before the heater may answer again, so a STOP tried
    // during the silence is not among those counted below.
    const auto sent = heater.ReceivedCommands().size();
    heater.SetFaults({});
    ASSERT_TRUE(WaitUntil([this] { return form->Connected && !form->StopOwed(); }, StepLimitMs));
    const auto commands = SentSince(sent);
    EXPECT_EQ(std::count(commands.begin(), commands.end(), CodeOf(Command::Stop)), 1);
    HeaterMode mode{};
    heater.WithController([&](HeaterController& controller) { mode = controller.Mode(); });
    // Purging and being at rest are both right, depending on how long the reconnect took, so only
    // the modes with a flame are ruled out.
    EXPECT_NE(mode, HeaterMode::Ignition);
    EXPECT_NE(mode, HeaterMode::Burn1);
    EXPECT_NE(mode, HeaterMode::Burn2);
}

TEST_F(ServiceCheckTest, TheStartTestFollowsTheModesThroughBurn1AndPurgeToStopped) {
    const auto sent = heater.ReceivedCommands().size();
    service->Present();
    QTest::mouseClick(service->StartCheckRow.run, Qt::LeftButton);
    EXPECT_FALSE(service->RunAllButton->isEnabled()) << "one thing at a time";
    // Ignition, burning and purge all have to run their course, which takes longer than a
    // component step even at the faster clock, so the limit is twice the usual one.
    ASSERT_TRUE(WaitUntil([this] { return !service->Start->Active(); }, 40000));
    const StartResult& result = service->Start->Result();
    EXPECT_EQ(result.outcome, StepOutcome::Done) << result.why.toStdString();
    QStringList events;
    for (const StartEvent& event : result.timeline) events << event.what;
    // The STOP in the middle is given by the test itself once burning has begun. It then follows
    // the heater through the purge and ends only when the heater is at rest.
    EXPECT_EQ(events, (QStringList{"СТАРТ", "запалване", "горене 1", "СТОП", "продухване", "спряна"}));
    // Equal times are allowed, as two events may fall in the same second.
    for (std::size_t event = 1; event < result.timeline.size(); ++event)
        EXPECT_LE(result.timeline[event - 1].seconds, result.timeline[event].seconds);
    // Entry 2 is read next, so a shorter timeline has to stop the test here. That entry is the one
    // where burning began, and it must carry a temperature.
    ASSERT_EQ(result.timeline.size(), 6u);
    EXPECT_TRUE(result.timeline[2].celsius);
    const auto all = SentSince(sent);
    EXPECT_EQ(std::count(all.begin(), all.end(), CodeOf(Command::Start)), 1);
    EXPECT_EQ(std::count(all.begin(), all.end(), CodeOf(Command::Stop)), 1);
    HeaterMode mode{};
    heater.WithController([&](HeaterController& controller) { mode = controller.Mode(); });
    EXPECT_EQ(mode, HeaterMode::Stopped);
    EXPECT_TRUE(Shown(service->StartCheckRow.timeline).startsWith("СТАРТ 0 s")) << Shown(service->StartCheckRow.timeline).toStdString();
}

TEST_F(ServiceCheckTest, TheStartTestGivesUpOnAFlameThatNeverCatchesAndStopsTheHeater) {
    // Without a flame the heater does not get from ignition to burning, so the start test's own
    // limit has to end it.
    heater.WithController([](HeaterController& controller) { controller.SetFlameFails(true); });
    // One minute of the limit in eight seconds: longer than the purge, which then must end in time.
    service->Start->MinuteLength = std::chrono::seconds(8);
    // The limit is given in minutes, and the outcome names it as 1 min although that minute lasts
    // eight seconds here.
    service->StartCheckRow.limitMinutes->setValue(1);
    const auto sent = heater.ReceivedCommands().size();
    service->Present();
    QTest::mouseClick(service->StartCheckRow.run, Qt::LeftButton);
    ASSERT_TRUE(WaitUntil([this] { return !service->Start->Active(); }, 40000));
    const StartResult& result = service->Start->Result();
    EXPECT_EQ(result.outcome, StepOutcome::NotConfirmed);
    EXPECT_EQ(Shown(service->StartCheckRow.outcome), "не стигна горене 1 за 1 min");
    QStringList events;
    for (const StartEvent& event : result.timeline) events << event.what;
    ASSERT_EQ(events, (QStringList{"СТАРТ", "запалване", "СТОП", "продухване", "спряна"}));
    // Entry 2 is the STOP in this timeline, as burning is missing from it. Its time is in real
    // seconds, so the shortened minute shows as 8 and not as 60.
    EXPECT_GE(result.timeline[2].seconds, 8) << "not before the limit";
    const auto all = SentSince(sent);
    EXPECT_EQ(std::count(all.begin(), all.end(), CodeOf(Command::Stop)), 1);
    HeaterMode mode{};
    heater.WithController([&](HeaterController& controller) { mode = controller.Mode(); });
    EXPECT_EQ(mode, HeaterMode::Stopped);
    EXPECT_EQ(Switches(), Actuators{});
    EXPECT_FALSE(form->ActuatorLeftOn());
    EXPECT_TRUE(service->RunAllButton->isEnabled());
}

TEST_F(ServiceCheckTest, ClosingTheServiceWindowDuringTheStartTestStopsTheHeater) {
    service->Present();
    QTest::mouseClick(service->StartCheckRow.run, Qt::LeftButton);
    // Waits for the ignition as well as START, so that the close finds a heater with something to
    // stop.
    ASSERT_TRUE(WaitUntil([this] { return service->Start->Result().timeline.size() >= 2; }));
    const auto sent = heater.ReceivedCommands().size();
    service->close();
    // The whole list is compared and not just counted: the STOP goes out within close() itself,
    // before the poll cycle can send another reading.
    EXPECT_EQ(SentSince(sent), std::vector{CodeOf(Command::Stop)});
    EXPECT_EQ(service->Start->Result().outcome, StepOutcome::Interrupted);
    // A test that was cut off ends with its STOP. It does not follow the purge to the end, which
    // is why the heater is still purging below while the test is no longer active.
    EXPECT_FALSE(service->Start->Active());
    HeaterMode mode{};
    heater.WithController([&](HeaterController& controller) { mode = controller.Mode(); });
    EXPECT_EQ(mode, HeaterMode::Purge);
}

TEST_F(ServiceCheckTest, DurationsAreKeptBetweenRuns) {
    EXPECT_EQ(service->StepRows[0].seconds->value(), 30);
    EXPECT_EQ(service->StepRows[3].seconds->value(), 10);
    service->StepRows[3].seconds->setValue(47);
    // The window is destroyed before the new one is made, so the 47 cannot come from the old spin
    // box and must have been kept outside the window.
    service.reset();
    service = Windows().MakeServiceWindow();
    EXPECT_EQ(service->StepRows[3].seconds->value(), 47);
    // A row nobody changed still shows its 30, so the durations are kept for each step on its own.
    EXPECT_EQ(service->StepRows[0].seconds->value(), 30);
}

} // namespace
