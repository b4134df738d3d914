// --dump-layout, as the Windows leg's script uses it: a click at the place it gives for a control
// lands on that control of windows built the program's way, and the codes are those the panel
// sends.
#include <QApplication>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMenuBar>
#include <QProcess>
#include <QPushButton>
#include <QSpinBox>
#include <QTabBar>
#include <QTabWidget>
#include <QTemporaryDir>

#include "service/ServiceWindow.h"
#include "support/ProgramFixture.h"
#include "widgets/RubyGraphite.h"
#include "widgets/VisualStyle.h"

namespace {

using Codes = std::vector<int>;

// The layout stays empty when no file could be read or its JSON did not parse, so a lookup in it
// finds nothing instead of failing.
struct Dump {
    int exitCode = -1;
    QString errors;
    QJsonObject layout;
};

// Runs the program, then reads the file it was told to write. The path is taken from the second
// argument, so callers must put --dump-layout and its file first.
Dump RunDump(const QStringList& arguments, const QString& configHome) {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("XDG_CONFIG_HOME", configHome);
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    QProcess panel;
    panel.setProcessEnvironment(environment);
    panel.start(PYRMELD_EXECUTABLE, arguments);
    EXPECT_TRUE(panel.waitForFinished(30000));
    Dump dump{panel.exitCode(), QString::fromUtf8(panel.readAllStandardError()), {}};
    QFile file(arguments.value(1));
    // A run that is meant to fail leaves no file, and that is no error here; the caller judges it
    // by exit code and message. A file that is there must be valid JSON.
    if (file.open(QIODevice::ReadOnly)) {
        QJsonParseError error;
        dump.layout = QJsonDocument::fromJson(file.readAll(), &error).object();
        EXPECT_EQ(error.error, QJsonParseError::NoError) << error.errorString().toStdString();
    }
    return dump;
}

// The value at a path of keys, or an undefined value.
QJsonValue At(const QJsonObject& root, std::initializer_list<const char*> keys) {
    QJsonValue value = root;
    // toObject gives an empty object for anything that is not one, so after a missing key the
    // remaining steps go on harmlessly and the result is undefined.
    for (const char* key : keys) value = value.toObject().value(QLatin1String(key));
    return value;
}

// An entry that is not a number becomes -1, which equals no byte code, so it shows up in a
// comparison. A value that is not an array gives an empty list.
Codes CodesOf(const QJsonValue& list) {
    Codes codes;
    for (const QJsonValue& code : list.toArray()) codes.push_back(code.toInt(-1));
    return codes;
}

// Whole-number halves are near enough for a click: x 10 and width 75 give 10 + 37 = 47.
QPoint Centre(const QJsonObject& place) {
    return {place["x"].toInt() + place["width"].toInt() / 2, place["y"].toInt() + place["height"].toInt() / 2};
}

class LayoutDumpTest : public ProgramFixture {
protected:
    // Each test gets a fresh dump from the real program. If it fails, the fatal assertion keeps
    // the test body from running on an empty layout.
    void SetUp() override {
        const Dump dump = RunDump({"--dump-layout", config.filePath("layout.json")}, config.path());
        ASSERT_EQ(dump.exitCode, 0) << dump.errors.toStdString();
        layout = dump.layout;
    }

    QJsonObject Controls(const char* window) const { return At(layout, {"windows", window, "controls"}).toObject(); }

    // The widget under the dump's centre of `name` in `window`, with `page` of `pages` in front.
    static QWidget* Under(QWidget& window, const QJsonObject& controls, const char* name, QTabWidget* pages = nullptr,
                          QWidget* page = nullptr) {
        // childAt passes over hidden widgets, and the pages of a tab widget that are not in front
        // are hidden, so the page has to be brought forward before the lookup.
        if (pages) pages->setCurrentWidget(page);
        if (!controls.contains(name)) return nullptr;
        return window.childAt(Centre(controls[name].toObject()));
    }

    // Holds the dump and is also the settings folder of the run, so anything the program saved
    // would lie beside layout.json.
    QTemporaryDir config;
    QJsonObject layout;
};

TEST_F(LayoutDumpTest, AClickAtAControlsPlaceLandsOnItInWindowsBuiltTheProgramsWay) {
    ApplyVisualStyle(*qApp); // the program's look, whose margins move the pages
    CreateWindows({});
    const auto service = Windows().MakeServiceWindow();
    form->show(); // no port: the dialog saying so is answered
    service->Present();
    // Both windows must be visible before childAt can find their controls.
    ASSERT_TRUE(WaitUntil([&] { return form->isVisible() && service->isVisible(); }));

    const QJsonObject main = Controls("Form1");
    EXPECT_EQ(Under(*form, main, "Button3", form->PageControl1, form->TabSheet1), form->Button3);
    EXPECT_EQ(Under(*form, main, "Button16", form->PageControl1, form->PageFuel), form->Button16)
        << "a page not in front is placed as when it is";
    EXPECT_EQ(Under(*form, main, "Button7", form->PageControl1, form->TabSheet3), form->Button7);
    EXPECT_EQ(Under(*form, main, "Button11"), form->Button11) << "the bottom strip, under the pages";
    EXPECT_EQ(At(layout, {"windows", "Form1", "client"}).toObject(),
              (QJsonObject{{"width", form->width()}, {"height", form->height()}}));
    // The dump counts from the window's corner and actionAt from the menu bar's, so the bar's
    // position is taken off.
    const QPoint serviceItem = Centre(main["Service1"].toObject()) - form->menuBar()->pos();
    EXPECT_EQ(form->menuBar()->actionAt(serviceItem), form->Service1);
    const QJsonArray tabs = At(layout, {"windows", "Form1", "tabs", "PageControl1"}).toArray();
    // Fatal, because the second tab is read next.
    ASSERT_EQ(tabs.size(), form->PageControl1->count());
    const QJsonObject fuelTab = tabs[1].toObject();
    EXPECT_EQ(fuelTab["text"], "ГОРИВО");
    // mapFrom turns the window's coordinates into the tab bar's own, which tabAt expects.
    EXPECT_EQ(form->PageControl1->tabBar()->tabAt(form->PageControl1->tabBar()->mapFrom(form, Centre(fuelTab))), 1);

    const QJsonObject check = Controls("Service");
    EXPECT_EQ(Under(*service, check, "Step1Run", service->Pages, service->CheckPage), service->StepRows[1].run);
    const QWidget* seconds = Under(*service, check, "Step1Seconds");
    // childAt returns the innermost widget, and a spin box has a line edit inside it. A hit on
    // that editor counts as well, so its parent is compared.
    EXPECT_TRUE(seconds && (seconds == service->StepRows[1].seconds || seconds->parentWidget() == service->StepRows[1].seconds));
    EXPECT_EQ(Under(*service, check, "SaveProtocol", service->Pages, service->ProtocolTab), service->ProtocolTab->SaveButton);
    EXPECT_EQ(At(layout, {"windows", "Service", "client", "width"}).toInt(), service->width());
}

TEST_F(LayoutDumpTest, TheCodesAreThoseOfTheCommandTableAndOfThePanelsFirstTicks) {
    const QJsonObject commands = layout["commands"].toObject();
    int named = 0;
    // Goes through all 256 byte values and looks up each one that has a name. A name missing from
    // the dump reads as -1 and fails.
    for (int code = 0; code < 256; ++code) {
        const std::string_view name = CommandName(static_cast<std::uint8_t>(code));
        if (name.empty()) continue;
        ++named;
        EXPECT_EQ(commands[QString::fromLatin1(name.data(), name.size())].toInt(-1), code) << name;
    }
    // The loop shows that no named command is missing; equal counts show that the dump adds none.
    EXPECT_EQ(commands.size(), named);

    const QJsonArray ticks = layout["ticks"].toArray();
    ASSERT_GE(ticks.size(), 7);
    // The first tick sends 16 codes and then 0x32, which opens the cycle that the later ticks
    // continue.
    EXPECT_EQ(CodesOf(ticks[0]), (Codes{0x32, 0x36, 0x38, 0x3F, 0x44, 0x3A, 0x3B, 0x3C, 0x60, 0x50, 0x51, 0x52, 0x53,
                                        0x54, 0x55, 0x57, 0x32}));
    // One code a tick, chosen by the remainder: tick 1 sends 0x3B, tick 2 sends 0x3C, tick 3 is
    // back at 0x32, and so on to tick 6.
    for (int tick = 1; tick < 7; ++tick)
        EXPECT_EQ(CodesOf(ticks[tick]), Codes{(Codes{0x32, 0x3B, 0x3C})[tick % 3]}) << tick;
    EXPECT_EQ(layout["actuators"].toArray()[1].toObject(),
              (QJsonObject{{"name", "ВОДНА ПОМПА"}, {"on", 0x37}, {"off", 0x38}}));

    // The chart's colour is compared with the one the widgets use, so the two cannot drift apart;
    // the palette's ruby is pinned to a fixed value.
    EXPECT_EQ(At(layout, {"colours", "chart", "temperature"}), RubyGraphite::Colour(RubyGraphite::RubyLabel).name());
    EXPECT_EQ(At(layout, {"colours", "palette", "ruby"}), "#9b111e");
    EXPECT_EQ(QDir(config.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).join(' ').toStdString(),
              "layout.json")
        << "no port or setting was saved";
}

TEST_F(LayoutDumpTest, ItTakesNoOtherOptionAndSaysWhenItCannotWrite) {
    const Dump beside = RunDump({"--dump-layout", config.filePath("other.json"), "--demo"}, config.path());
    EXPECT_EQ(beside.exitCode, 2);
    EXPECT_TRUE(beside.errors.contains("--dump-layout takes no other option"));
    // The parent folder does not exist, so the file cannot be created. This is status 1, a run
    // that failed, as against 2 above for a line that was refused.
    const QString nowhere = config.filePath("no-such-folder/layout.json");
    const Dump unwritable = RunDump({"--dump-layout", nowhere}, config.path());
    EXPECT_EQ(unwritable.exitCode, 1);
    EXPECT_TRUE(unwritable.errors.contains("cannot write " + nowhere)) << unwritable.errors.toStdString();
}

} // namespace
