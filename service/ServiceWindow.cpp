/*
 * Puts the component check, the start check, the heater's settings and the protocol into one
 * window with three tabs. The buttons start a check, and each Changed signal leads to ShowCheck,
 * which redraws the rows from both checks' results and locks the run buttons while either is
 * active. The Stop button, closing the window and the main window's taking over all end in
 * StopAll. When the protocol page saves, CurrentProtocol collects the typed fields, the last read
 * settings, the results, the verdicts and a chart of the time the checks took.
 */
#include "service/ServiceWindow.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QDateTime>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>
#include <algorithm>

#include "common/Readouts.h"
#include "common/SettingsStore.h"
#include "config/PyrmeldConfig.h"
#include "control/HeaterControl.h"
#include "link/SettingRanges.h"
#include "session/SessionHistory.h"
#include "trends/ChartReduction.h"
#include "trends/TrendsChart.h"
#include "widgets/UpDown.h"

namespace {

// Kept between runs under these names, in the main window's order of the actuators.
constexpr const char* DurationValues[ComponentCheck::StepCount] = {
    "ServiceCheck/GlowPlugSeconds", "ServiceCheck/WaterPumpSeconds", "ServiceCheck/FuelPumpSeconds",
    "ServiceCheck/TurbineSeconds"};
// The glow plug needs longer to show its full load.
constexpr int DefaultSeconds[ComponentCheck::StepCount] = {30, 10, 10, 10};
constexpr int LongestSeconds = 120;
const QString StartLimitValue = QStringLiteral("ServiceCheck/StartLimitMinutes");
constexpr int LongestStartLimitMinutes = 60;

// A missing, non-numeric or out-of-range value gives the fallback rather than the nearest bound.
// With 1 to 120 allowed and 30 as the fallback, a stored 45 stays 45, while 0 and 500 both become
// 30.
int KeptNumber(const QSettings& store, const QString& name, int lowest, int highest, int fallBack) {
    bool valid = false;
    const int value = store.value(name).toInt(&valid);
    return valid && value >= lowest && value <= highest ? value : fallBack;
}

// Narrow enough for the window to fit a 1024 px screen; a longer outcome wraps. Fixed, as a
// wrapped label asks for more room the longer its text, and the window would grow with it.
constexpr int OutcomeWidth = 140;
// A note of a few words shows whole.
constexpr int NoteLetters = 28;

const QChar NoBreak(0x00A0);

// A figure and its unit on one line: a wrapped text breaks before "12 s", never inside it.
QString KeptTogether(QString text) {
    // The digit and the unit are captured and put back with a no-break space between them. The
    // lookahead refuses a unit that is only the start of a word: "12 s" is joined, "5 steps" is
    // left as it was. Being static, the pattern is built once, which matters as ShowCheck comes
    // here for every row.
    static const QRegularExpression figureAndUnit(QStringLiteral("(\\d) (s|min|V|°C)(?!\\w)"));
    return text.replace(figureAndUnit, QStringLiteral("\\1") + NoBreak + QStringLiteral("\\2"));
}

QLabel* OutcomeLabel() {
    auto* label = new QLabel;
    label->setWordWrap(true);
    label->setFixedWidth(OutcomeWidth);
    return label;
}

QLineEdit* NoteEdit() {
    auto* edit = new QLineEdit;
    edit->setMinimumWidth(edit->fontMetrics().averageCharWidth() * NoteLetters);
    return edit;
}

// The entries follow the order of Verdicts, so an entry's index is also its place in that array.
// CurrentProtocol relies on this to turn the selection back into a Verdict; sorting the box or
// adding an entry to it alone would record wrong judgements.
QComboBox* VerdictBox() {
    auto* box = new QComboBox;
    for (const Verdict verdict : Verdicts) box->addItem(VerdictText(verdict));
    return box;
}

// An event A at 95 seconds and 42 degrees becomes "A 95 s (42 °C)", and one without a temperature
// "A 95 s". The spaces inside each are no-break ones; those around the arrows stay ordinary, so a
// wrapped label can break there. An empty timeline gives a dash.
QString TimelineText(const std::vector<StartEvent>& timeline) {
    QStringList events;
    for (const StartEvent& event : timeline) {
        QString text = QStringLiteral("%1 %2 s").arg(event.what).arg(event.seconds);
        if (event.celsius) text += QStringLiteral(" (%1 °C)").arg(*event.celsius);
        // Each event whole on its line: the lines break between them.
        events << text.replace(QLatin1Char(' '), NoBreak);
    }
    return events.isEmpty() ? QStringLiteral("—") : events.join(QStringLiteral(" → "));
}

// Only an absent value gives the dash; a measured 0 is shown as a figure.
QString Figure(const std::optional<int>& value, bool hundredths) {
    if (!value) return QStringLiteral("—");
    return hundredths ? Readouts::HundredthsText(*value, QLocale::system()) : QString::number(*value);
}

} // namespace

ServiceWindow::ServiceWindow(HeaterControl& control, QWidget* owner, const SessionHistory& history)
    : QWidget(owner, Qt::Window), control_(control), history_(history) {
    setObjectName("Service");
    setWindowTitle(QStringLiteral("Сервиз"));
    Check = new ComponentCheck(control_, this);
    Start = new StartCheck(control_, this);
    Pages = new QTabWidget(this);
    Pages->setObjectName("ServicePages");
    CheckPage = BuildCheckPage();
    Pages->addTab(CheckPage, QStringLiteral("Проверка"));
    Settings = new SettingsPage(control_);
    // Asked anew at each call, so the answer follows the checks as they start and end: settings
    // may be written only while neither runs.
    Settings->MayWrite = [this] { return !Check->Active() && !Start->Active(); };
    Pages->addTab(Settings, QStringLiteral("Настройки"));
    ProtocolTab = new ProtocolPage;
    ProtocolTab->Gather = [this] { return CurrentProtocol(); };
    Pages->addTab(ProtocolTab, QStringLiteral("Протокол"));
    connect(Pages, &QTabWidget::currentChanged, this, [this] {
        if (Pages->currentWidget() == Settings) Settings->Refresh();
    });
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->addWidget(Pages);

    connect(Check, &ComponentCheck::Changed, this, &ServiceWindow::ShowCheck);
    connect(Start, &StartCheck::Changed, this, &ServiceWindow::ShowCheck);
    // The first callback stops whatever runs, with a reason that depends on whether the panel is
    // closing; the second tells whether anything runs. Both hold this window's pointer, so they
    // must not outlive it.
    control_.HandOver(
        [this](bool closing) {
            StopAll(closing ? QStringLiteral("панелът се затваря")
                            : QStringLiteral("главният прозорец пое управлението"));
        },
        [this] { return Check->Active() || Start->Active(); });
    // Comes last, as it writes into the labels and buttons BuildCheckPage made and reads both
    // checks. It puts the dashes and the enabled states in place before the first Changed signal.
    ShowCheck();
}

ServiceWindow::~ServiceWindow() {
    // Takes back the callbacks set in the constructor, since the control is held by reference and
    // may live on; a later call would otherwise reach a destroyed window.
    control_.HandOver({}, {});
}

// Row 0 of the grid holds the headings, then comes a row for each step, the start check, the
// buttons and an empty row that takes the spare height. With four steps these are rows 1 to 4, 5,
// 6 and 7.
QWidget* ServiceWindow::BuildCheckPage() {
    auto* page = new QWidget;
    auto* grid = new QGridLayout(page);
    const QStringList headings{QStringLiteral("Компонент"),
                               QStringLiteral("Време, s"),
                               QString(),
                               QStringLiteral("U, V: преди /\nнай-ниско / след"),
                               QStringLiteral("Спад, V"),
                               QStringLiteral("t, °C: преди /\nслед"),
                               QStringLiteral("Резултат"),
                               QStringLiteral("Оценка"),
                               QStringLiteral("Бележка")};
    // The figures' headings short, as in the protocol, so the note has room; in words on hover.
    const QStringList meanings{
        {}, {}, {},
        QStringLiteral("Захранващо напрежение: преди включването, най-ниското докато е включена, след изключването"),
        QStringLiteral("Спадът на напрежението под товара"),
        QStringLiteral("Температура на корпуса: преди включването и след изключването")};
    for (int column = 0; column < headings.size(); ++column) {
        auto* heading = new QLabel(headings[column]);
        heading->setStyleSheet(QStringLiteral("font-weight: bold"));
        // The list of meanings ends before the list of headings, so the later columns must not
        // index it.
        if (column < meanings.size()) heading->setToolTip(meanings[column]);
        grid->addWidget(heading, 0, column);
    }
    const auto store = SettingsStore::Open();
    for (int step = 0; step < ComponentCheck::StepCount; ++step) {
        StepRow& row = StepRows[step];
        row.name = new QLabel(control_.ActuatorName(step));
        row.seconds = new QSpinBox;
        // The range goes before the value: a new spin box allows 0 to 99 and would cut a kept 110
        // down to 99.
        row.seconds->setRange(1, LongestSeconds);
        row.seconds->setValue(KeptNumber(*store, DurationValues[step], 1, LongestSeconds, DefaultSeconds[step]));
        row.run = new QPushButton(QStringLiteral("Пусни"));
        row.volts = new QLabel;
        // As wide as the widest figures, so the window keeps its width as they come.
        row.volts->setMinimumWidth(row.volts->fontMetrics().horizontalAdvance(
            QStringLiteral("%1 / %1 / %1").arg(Readouts::HundredthsText(8888, QLocale::system()))));
        row.dip = new QLabel;
        // "няма видим спад" wraps, so the column stays as narrow as its heading and figures.
        row.dip->setWordWrap(true);
        row.dip->setMaximumWidth(row.dip->fontMetrics().horizontalAdvance(QStringLiteral("няма видим")) + 4);
        row.celsius = new QLabel;
        row.outcome = OutcomeLabel();
        row.verdict = VerdictBox();
        row.note = NoteEdit();
        // Named by the step, which is the actuator's place in the main window's order.
        row.seconds->setObjectName(QStringLiteral("Step%1Seconds").arg(step));
        row.run->setObjectName(QStringLiteral("Step%1Run").arg(step));
        row.outcome->setObjectName(QStringLiteral("Step%1Outcome").arg(step));
        const QList<QWidget*> cells{row.name, row.seconds, row.run,     row.volts, row.dip,
                                    row.celsius, row.outcome, row.verdict, row.note};
        for (int column = 0; column < cells.size(); ++column) grid->addWidget(cells[column], step + 1, column);
        // The step is copied for the row, while the duration is read at the click, so the latest
        // figure counts.
        connect(row.run, &QPushButton::clicked, this, [this, step] { Check->Run(step, StepRows[step].seconds->value()); });
        // Connected only after the kept value is set. KeepDurations reads the spin boxes of all
        // rows, and while this loop runs the later ones do not exist yet.
        connect(row.seconds, &QSpinBox::valueChanged, this, &ServiceWindow::KeepDurations);
    }
    AddStartRow(grid, ComponentCheck::StepCount + 1);
    auto* buttons = new QHBoxLayout;
    RunAllButton = new QPushButton(QStringLiteral("Пусни всички"));
    StopButton = new QPushButton(QStringLiteral("Стоп"));
    RunAllButton->setObjectName("RunAll");
    StopButton->setObjectName("StopCheck");
    buttons->addWidget(RunAllButton);
    buttons->addWidget(StopButton);
    buttons->addStretch();
    grid->addLayout(buttons, ComponentCheck::StepCount + 2, 0, 1, headings.size());
    grid->setRowStretch(ComponentCheck::StepCount + 3, 1);
    // Spare width goes to the last column, the notes, as the outcome labels are fixed and the
    // figures need no more.
    grid->setColumnStretch(headings.size() - 1, 1);
    connect(RunAllButton, &QPushButton::clicked, this, [this] { Check->RunAll(Durations()); });
    connect(StopButton, &QPushButton::clicked, this, [this] { StopAll(QStringLiteral("спряна от техника")); });
    return page;
}

// The start check has no voltage or temperature figures of its own, so its timeline spans columns
// 3 to 5, where the steps show theirs. Outcome, verdict and note thereby stay under the same
// headings as in the rows above.
void ServiceWindow::AddStartRow(QGridLayout* grid, int line) {
    StartRow& row = StartCheckRow;
    row.name = new QLabel(QStringLiteral("Пускане"));
    row.limitMinutes = new QSpinBox;
    row.limitMinutes->setRange(1, LongestStartLimitMinutes);
    row.limitMinutes->setSuffix(QStringLiteral(" min"));
    row.limitMinutes->setToolTip(QStringLiteral("Докога да се чака горене 1, и после спирането"));
    row.limitMinutes->setValue(KeptNumber(*SettingsStore::Open(), StartLimitValue, 1, LongestStartLimitMinutes,
                                          StartCheck::DefaultLimitMinutes));
    row.run = new QPushButton(QStringLiteral("Пусни"));
    row.timeline = new QLabel;
    row.timeline->setWordWrap(true);
    row.outcome = OutcomeLabel();
    row.verdict = VerdictBox();
    row.note = NoteEdit();
    grid->addWidget(row.name, line, 0);
    grid->addWidget(row.limitMinutes, line, 1);
    grid->addWidget(row.run, line, 2);
    grid->addWidget(row.timeline, line, 3, 1, 3);
    grid->addWidget(row.outcome, line, 6);
    grid->addWidget(row.verdict, line, 7);
    grid->addWidget(row.note, line, 8);
    connect(row.run, &QPushButton::clicked, this, [this] { Start->Run(StartCheckRow.limitMinutes->value()); });
    connect(row.limitMinutes, &QSpinBox::valueChanged, this, [](int minutes) {
        SettingsStore::Open()->setValue(StartLimitValue, minutes);
    });
}

// Both are told to stop without asking which one runs, and both get the same reason. Closing the
// window comes here at any time, so Stop is also called on an idle check.
void ServiceWindow::StopAll(const QString& why) {
    Check->Stop(why);
    Start->Stop(why);
}

// Showing a window that is already visible does not bring it forward, hence the raising and
// activating.
void ServiceWindow::Present() {
    show();
    raise();
    activateWindow();
}

// Stops the checks before the window goes, so no component is left running with its Stop button
// out of sight.
void ServiceWindow::closeEvent(QCloseEvent* event) {
    StopAll(QStringLiteral("прозорецът „Сервиз“ е затворен"));
    QWidget::closeEvent(event);
}

// Redraws everything from the current results, so it can be called at any time and in any order of
// signals. Verdicts and notes are left alone: they belong to the technician, stay editable during
// a check and survive each redraw.
void ServiceWindow::ShowCheck() {
    // One flag for both checks: either of them running blocks every start button and duration, so
    // the two cannot be started side by side from here.
    const bool active = Check->Active() || Start->Active();
    for (int step = 0; step < ComponentCheck::StepCount; ++step) {
        const StepRow& row = StepRows[step];
        const StepResult& result = Check->Result(step);
        const StepFigures& figures = result.figures;
        row.run->setEnabled(!active);
        row.seconds->setEnabled(!active);
        row.volts->setText(QStringLiteral("%1 / %2 / %3")
                               .arg(Figure(figures.voltsBefore, true), Figure(figures.voltsLowest, true),
                                    Figure(figures.voltsAfter, true)));
        row.dip->setText(DipText(figures));
        row.celsius->setText(QStringLiteral("%1 / %2").arg(Figure(figures.celsiusBefore, false),
                                                           Figure(figures.celsiusAfter, false)));
        // The countdown shows only in the current step's row and only while seconds are left. With
        // step 2 current and 7 seconds to go, that row reads "включена, остават 7 s"; at 0 it goes
        // back to its outcome text, as the other rows have throughout.
        row.outcome->setText(KeptTogether(Check->Current() == step && Check->SecondsLeft() > 0
                                              ? QStringLiteral("включена, остават %1 s").arg(Check->SecondsLeft())
                                              : OutcomeText(result)));
    }
    const StartResult& start = Start->Result();
    StartCheckRow.run->setEnabled(!active);
    StartCheckRow.limitMinutes->setEnabled(!active);
    StartCheckRow.timeline->setText(TimelineText(start.timeline));
    StartCheckRow.outcome->setText(KeptTogether(OutcomeText(start.outcome, start.why)));
    RunAllButton->setEnabled(!active);
    StopButton->setEnabled(active);
}

// In step order, the order in which RunAll takes them and KeepDurations pairs them with the stored
// names.
std::array<int, ComponentCheck::StepCount> ServiceWindow::Durations() const {
    std::array<int, ComponentCheck::StepCount> seconds{};
    for (int step = 0; step < ComponentCheck::StepCount; ++step) seconds[step] = StepRows[step].seconds->value();
    return seconds;
}

// Reads everything at the moment of the call and changes nothing, so it can be repeated. A check
// that is still running goes in with the result it has so far.
Protocol ServiceWindow::CurrentProtocol() const {
    Protocol protocol;
    protocol.fields = ProtocolTab->Fields();
    protocol.at = QDateTime::currentDateTime();
    protocol.version = QStringLiteral(PYRMELD_VERSION);
    protocol.port = QString::fromStdString(control_.PortInUse());
    // Not the spinners, which may have been stepped while the heater was out of reach.
    for (const SettingRange& range : SettingRanges)
        protocol.settings.emplace_back(range.setting, control_.SettingsLastRead()[IndexOf(range.setting)]);
    // The box's index leads straight into Verdicts: 0 is None, 2 is Faulty. The first entry added
    // to a box becomes the current one, so an untouched row counts as not judged.
    for (int step = 0; step < ComponentCheck::StepCount; ++step)
        protocol.steps.push_back({StepRows[step].name->text(), Check->Result(step),
                                  Verdicts[StepRows[step].verdict->currentIndex()], StepRows[step].note->text()});
    protocol.start = Start->Result();
    protocol.startVerdict = Verdicts[StartCheckRow.verdict->currentIndex()];
    protocol.startNote = StartCheckRow.note->text();
    protocol.chart = ChartOfTheCheck();
    return protocol;
}

// Finds the stretch of time that covers every check that ran and draws it from the session's
// history. Steps run from 100 to 130 and from 150 to 160 give one span from 100 to 160, the pause
// included.
QImage ServiceWindow::ChartOfTheCheck() const {
    std::optional<WallClock::time_point> from, to;
    const auto span = [&](WallClock::time_point begin, WallClock::time_point end) {
        // A default time marks a check that has not run. Taken into the span, it would stretch the
        // chart back to the clock's epoch.
        if (begin == WallClock::time_point{}) return;
        from = from ? std::min(*from, begin) : begin;
        to = to ? std::max(*to, end) : end;
    };
    for (int step = 0; step < ComponentCheck::StepCount; ++step) span(Check->Result(step).from, Check->Result(step).to);
    span(Start->Result().from, Start->Result().to);
    // With no check run or no readings there is nothing to draw, and the null image stands for no
    // chart.
    if (!from || history_.Readings().Empty()) return {};
    // A temporary chart that is never shown, so no layout sizes it and its size is set by hand. It
    // has to be refreshed before its picture is taken, and it goes away on return.
    TrendsChart chart(history_);
    chart.resize(1200, 520);
    chart.Refresh();
    // A little before and after, so the readings either side of each step show.
    return chart.PictureOf(ChartKey(*from) - 10, ChartKey(*to) + 10, {1200, 460});
}

// Stores the durations of all steps whenever one changes, so the caller need not say which.
void ServiceWindow::KeepDurations() const {
    const auto store = SettingsStore::Open();
    const auto seconds = Durations();
    for (int step = 0; step < ComponentCheck::StepCount; ++step) store->setValue(DurationValues[step], seconds[step]);
}
