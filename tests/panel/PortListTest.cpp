// The port list on Linux: names a person can read, a saved port that outlives a replug, and why
// there is no port. The system's /sys and /dev/serial/by-id are fixture directories here.
#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QMessageBox>
#include <QPainter>
#include <QScreen>
#include <QTimer>

#include "common/SerialPorts.h"
#include "support/PanelFixture.h"
#include "support/PortHolderProcess.h"
#include "support/ScriptedLine.h"
#include "widgets/VisualStyle.h"

namespace {

// A /sys and a /dev/serial/by-id with only what the test puts there.
class SystemStandIn {
public:
    PortPlaces Places() const { return {dir_.filePath("by-id"), dir_.filePath("sys")}; }

    // A USB adapter as the kernel shows it: the tty's device under the USB device, which has the
    // product name when the adapter gives one, one level further down for usb-serial than for
    // ACM; above them the root hub, with a name of its own.
    void Adapter(const QString& tty, const QByteArray& product) {
        // For ttyUSB0 the device link leads to usb1/1-ttyUSB0/1-1:1.0/ttyUSB0, for ttyACM0 to
        // usb1/1-ttyACM0/1-1:1.0. The tty is part of the USB device's directory name, so several
        // adapters under the one hub keep their own product files.
        const QString hub = dir_.filePath("sys/devices/pci0000:00/usb1");
        // The hub has the same two files as an adapter. A search that climbs past an adapter
        // without a product name would come back with the hub's name, which the cases with an
        // empty product catch.
        UsbDevice(hub, "xHCI Host Controller\n");
        const QString usb = hub + "/1-" + tty;
        UsbDevice(usb, product);
        const QString device = usb + "/1-1:1.0" + (tty.startsWith("ttyACM") ? "" : "/" + tty);
        QDir().mkpath(device);
        // The class directory has to be there before the link, as `QFile::link` makes no parent
        // directories.
        QDir().mkpath(dir_.filePath("sys/class/tty/" + tty));
        QFile::link(device, dir_.filePath("sys/class/tty/" + tty + "/device"));
    }

    // Returns the link's path.
    QString StableName(const QString& name, const QString& device) {
        // The device need not exist: a link to a path that is gone stands for an adapter that was
        // pulled. Names must differ within a test, because `QFile::link` does not replace a link
        // that is there.
        QDir().mkpath(dir_.filePath("by-id"));
        const QString link = dir_.filePath("by-id/" + name);
        QFile::link(device, link);
        return link;
    }

private:
    static void UsbDevice(const QString& dir, const QByteArray& product) {
        QDir().mkpath(dir);
        Write(dir + "/idVendor", "0403\n");
        // Null and empty differ here: `{}` leaves the product file out, while "" would write an
        // empty one.
        if (!product.isNull()) Write(dir + "/product", product);
    }
    static void Write(const QString& path, const QByteArray& bytes) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }

    QTemporaryDir dir_;
};

TEST(DescribePortTest, APortShowsItsDeviceNameAndTheAdapterTheSystemNames) {
    SystemStandIn system;
    system.Adapter("ttyUSB0", "FT232R USB UART\n");
    system.Adapter("ttyACM0", "CP2102 USB to UART Bridge Controller\n");
    // The line break, the tab and the escape character must not reach the list. Each run of them
    // becomes one space and the break at the end is dropped, which gives "Evil Name [31m".
    system.Adapter("ttyUSB2", "Evil\n\tName\x1b[31m\n");
    system.Adapter("ttyUSB3", {});
    system.Adapter("ttyACM1", {});
    const struct {
        QString path, label, adapter;
    } cases[] = {
        {"/dev/ttyUSB0", "ttyUSB0", "FT232R USB UART"},
        {"/dev/ttyACM0", "ttyACM0", "CP2102 USB to UART Bridge Controller"},
        {"/dev/ttyUSB1", "ttyUSB1", ""},
        {"/dev/ttyUSB2", "ttyUSB2", "Evil Name [31m"},
        {"/dev/ttyUSB3", "ttyUSB3", ""},
        {"/dev/ttyACM1", "ttyACM1", ""},
        {"/dev/pts/7", "pts/7", ""},
        {"/tmp/heater", "/tmp/heater", ""},
    };
    for (const auto& c : cases) {
        const PortEntry port = DescribePort(c.path, system.Places());
        EXPECT_EQ(port.path, c.path);
        EXPECT_EQ(port.label, c.label) << c.path.toStdString();
        EXPECT_EQ(port.adapter, c.adapter) << c.path.toStdString();
        EXPECT_EQ(port.stableName, "") << c.path.toStdString();
    }
}

// The link is found by what it points to, so the device's path and the link's own path lead to the
// same stable name. The by-id directory also holds a dangling link, which must neither match nor
// disturb the search.
TEST(DescribePortTest, ThePortsStableNameIsTheByIdLinkToIt) {
    SystemStandIn system;
    ScriptedLine linked(ScriptedLine::Silent()), unlinked(ScriptedLine::Silent());
    const QString link = system.StableName("usb-FTDI_FT232R_USB_UART_A1-if00-port0", PathOf(linked));
    system.StableName("usb-gone-if00-port0", "/dev/pyrmeld-gone");
    EXPECT_EQ(DescribePort(PathOf(linked), system.Places()).stableName, link);
    EXPECT_EQ(DescribePort(link, system.Places()).stableName, link) << "named by its link";
    EXPECT_EQ(DescribePort(PathOf(unlinked), system.Places()).stableName, "");
}

// The adapter's name follows the path in brackets if there is one, and the programs holding the
// port follow the reason, separated by commas. A busy port whose holder is not known gets the bare
// sentence.
TEST(RefusalTextTest, EachDeviceSaysWhyItDidNotOpen) {
    const PortEntry usb{"/dev/ttyUSB0", "ttyUSB0", "FT232R USB UART"};
    const PortEntry acm{"/dev/ttyACM0", "ttyACM0"};
    const struct {
        RefusedPort refused;
        QString line;
    } cases[] = {
        {{usb, PortAccess::Denied, {}}, "/dev/ttyUSB0 (FT232R USB UART): нямате права за достъп до него."},
        {{acm, PortAccess::Busy, {}}, "/dev/ttyACM0: използва се от друга програма."},
        {{acm, PortAccess::Busy, {{812, "ModemManager"}}},
         "/dev/ttyACM0: използва се от друга програма — ModemManager (процес 812)."},
        {{acm, PortAccess::Busy, {{812, "ModemManager"}, {900, "mini\ncom%2"}}},
         "/dev/ttyACM0: използва се от друга програма — ModemManager (процес 812), mini com%2 (процес 900)."},
    };
    // The last case has a program name with a line break and a "%2" in it. The break becomes a
    // space, and the "%2" must survive: filling the text in by chained `arg` calls could take it
    // for a place marker and put a number there.
    for (const auto& c : cases) EXPECT_EQ(RefusalLine(c.refused), c.line);
}

// Advice goes by the reasons present: joining the group for a denied port, closing the other
// program for a busy one, and both for a mixed list. Each refused port also has its own bulleted
// line, whatever the mix.
TEST(RefusalTextTest, TheMessageSaysWhatToDoForEachReasonGiven) {
    const RefusedPort denied{{"/dev/ttyUSB0", "ttyUSB0"}, PortAccess::Denied, {}};
    const RefusedPort busy{{"/dev/ttyACM0", "ttyACM0"}, PortAccess::Busy, {}};
    const QString joinDialout = "\n\n    sudo usermod -aG dialout $USER\n\nпосле излезте от системата и влезте отново.";
    const QString closeHolder = "Затворете програмата, която използва порта, и стартирайте панела отново.";
    const struct {
        QList<RefusedPort> refused;
        bool join, close;
    } cases[] = {{{denied}, true, false}, {{busy}, false, true}, {{denied, busy}, true, true}};
    for (const auto& c : cases) {
        const QString message = RefusalMessage(c.refused);
        for (const RefusedPort& port : c.refused) EXPECT_TRUE(message.contains("\n• " + RefusalLine(port)));
        EXPECT_EQ(message.contains(joinDialout), c.join) << message.toStdString();
        EXPECT_EQ(message.contains(closeHolder), c.close) << message.toStdString();
    }
}

class PortListTest : public PanelFixture {
protected:
    // Members are built before the constructor's body runs, so `system` has its directory here.
    // The places have to be set before a test calls `CreateWindows`.
    PortListTest() { startOptions.portPlaces = system.Places(); }

    // Reads the text shown in the rows, which is not what `SelectedPort` returns: a row "pts/7"
    // stands for "/dev/pts/7".
    QStringList Labels() const {
        QStringList labels;
        for (int row = 0; row < Form2->ComboBox1->count(); ++row) labels << Form2->ComboBox1->itemText(row);
        return labels;
    }

    // Shows the window as the program does and returns what it wrote on standard error.
    std::string ShowCapturingStandardError() {
        ::testing::internal::CaptureStderr();
        // The capture spans just this call, so what the program writes while the windows are
        // created is not in the result.
        form->show();
        return ::testing::internal::GetCapturedStderr();
    }

    SystemStandIn system;
    ScriptedLine first{ScriptedLine::Silent()}, second{ScriptedLine::Silent()};
};

TEST_F(PortListTest, TheBoxShowsDeviceNamesAndEveryUserOfTheChoiceGetsThePath) {
    CreateWindows({PathOf(first), PathOf(second)});
    form->show();
    // /dev/pts/N shows as pts/N.
    EXPECT_EQ(Labels(), (QStringList{PathOf(first).mid(5), PathOf(second).mid(5)}));
    EXPECT_EQ(Form2->SelectedPort(), PathOf(first));
    Form2->ComboBox1->setCurrentIndex(1);
    form->Config1Click();
    EXPECT_TRUE(form->Port.PortOpen());
    // A port the panel has open cannot be opened exclusively by the test. After the change the
    // first must be free and the second taken, which also shows that the row's path was used and
    // not its label.
    EXPECT_TRUE(CanOpenExclusively(first.SlavePath())) << "the path of the entry chosen was opened";
    EXPECT_FALSE(CanOpenExclusively(second.SlavePath()));
    form->close();
    EXPECT_EQ(SavedSettings().value("Port").toString(), PathOf(second));
}

// Pictures for the documentation, in the program's look, written where PYRMELD_PICTURES says.
class PortPictures {
public:
    PortPictures() { ApplyVisualStyle(*qApp); }
    // The style sheet belongs to the whole application, so it is taken off again for the tests
    // that run later in the same process.
    ~PortPictures() { qApp->setStyleSheet({}); }

    // With the variable unset nothing is written and the test goes on; with it set, a picture that
    // cannot be saved fails the test.
    static void Keep(const QImage& image, const QString& name) {
        const QString dir = qEnvironmentVariable("PYRMELD_PICTURES");
        if (dir.isEmpty()) return;
        EXPECT_TRUE(image.save(QDir(dir).filePath(name), "PNG")) << name.toStdString();
    }
};

// The dialog with its port list open over the box, on a grey desktop, as one picture.
QImage WithOpenList(TForm2& dialog) {
    // The open list is a top-level window of its own, so grabbing the dialog does not show it. The
    // two are grabbed apart and put together here.
    QWidget* list = dialog.ComboBox1->view()->window();
    // A top-level window's position is in screen coordinates; the dialog's own are needed to join
    // the two rectangles.
    const QRect listAt(dialog.mapFromGlobal(list->pos()), list->size());
    const QRect whole = dialog.rect().united(listAt);
    QImage picture(whole.size(), QImage::Format_RGB32);
    picture.fill(Qt::darkGray);
    QPainter painter(&picture);
    // Drawing is shifted by the joined rectangle's corner, which need not be the dialog's. If the
    // list began 20 px left of the dialog, the corner would be at x = -20, the dialog would be
    // drawn at 20 and the list at 0.
    painter.drawPixmap(-whole.topLeft(), dialog.grab());
    painter.drawPixmap(listAt.topLeft() - whole.topLeft(), list->grab());
    return picture;
}

TEST(PortListLookTest, TheOpenListIsAsWideAsItsLongestEntry) {
    const PortPictures pictures;
    SystemStandIn system;
    system.Adapter("ttyUSB0", "FT232R USB UART");
    system.Adapter("ttyUSB1", "CP2102 USB to UART Bridge Controller");
    TForm2 dialog(nullptr);
    dialog.ComboBox1->clear();
    for (const char* path : {"/dev/ttyUSB0", "/dev/ttyUSB1"}) dialog.AddPort(DescribePort(path, system.Places()));
    dialog.show();
    dialog.move(0, 0); // the offscreen screen is 800 px wide: room on the right for the list
    dialog.ComboBox1->showPopup();
    const QAbstractItemView* list = dialog.ComboBox1->view();
    const QFontMetrics metrics(list->font());
    // The viewport is measured and not the list, since a frame or a scroll bar takes width from
    // the text. The row in the open list carries the adapter's name after the device, unlike the
    // closed box checked below.
    for (const QString row : {"ttyUSB0 · FT232R USB UART", "ttyUSB1 · CP2102 USB to UART Bridge Controller"})
        EXPECT_GT(list->viewport()->width(), metrics.horizontalAdvance(row)) << row.toStdString();
    EXPECT_EQ(dialog.ComboBox1->currentText(), "ttyUSB0") << "the closed box shows the device only";
    // The box keeps its width in the dialog; only the list grows with its entries.
    EXPECT_EQ(dialog.ComboBox1->width(), 121);
    PortPictures::Keep(WithOpenList(dialog), "port-list.png");
}

TEST_F(PortListTest, TheSavedStableNameFindsTheAdapterUnderItsNewPath) {
    ScriptedLine unlisted(ScriptedLine::Silent());
    const QString toSecond = system.StableName("usb-FTDI_FT232R_USB_UART_A1-if00-port0", PathOf(second));
    const QString toUnlisted = system.StableName("usb-Prolific_PL2303-if00-port0", PathOf(unlisted));
    const QString gone = system.StableName("usb-gone-if00-port0", "/dev/pyrmeld-gone");
    // The stable name wins over the saved path when it leads to a listed port: the first case
    // saves the first path and still selects the second port. A link that leads nowhere or to a
    // port not listed falls back to the path, as does an empty name.
    const struct {
        QString port, stableName, selected;
    } cases[] = {
        {PathOf(first), toSecond, PathOf(second)},
        {PathOf(first), gone, PathOf(first)},
        {PathOf(first), toUnlisted, PathOf(first)},
        {PathOf(second), "", PathOf(second)},
    };
    for (const auto& c : cases) {
        // Closing the window at the end of a round saves the settings again, so both keys are
        // written anew before the next windows are created.
        SavedSettings().setValue("Port", c.port);
        SavedSettings().setValue("PortById", c.stableName);
        CreateWindows({PathOf(first), PathOf(second)});
        form->show();
        EXPECT_EQ(Form2->SelectedPort(), c.selected) << c.stableName.toStdString();
        EXPECT_TRUE(form->Port.PortOpen());
        form->close();
    }
}

TEST_F(PortListTest, ClosingSavesThePathAndTheStableNameOfTheChosenPort) {
    const QString link = system.StableName("usb-FTDI_FT232R_USB_UART_A1-if00-port0", PathOf(second));
    // The order matters: the first round saves the second port with its link, and the next one
    // chooses a port without a link, so the key from the round before has to be removed.
    for (const int chosen : {1, 0}) {
        CreateWindows({PathOf(first), PathOf(second)});
        form->show();
        Form2->ComboBox1->setCurrentIndex(chosen);
        form->close();
        EXPECT_EQ(SavedSettings().value("Port").toString(), chosen == 1 ? PathOf(second) : PathOf(first));
        EXPECT_EQ(SavedSettings().value("PortById").toString(), chosen == 1 ? link : "");
        // A missing key and an empty value both read as "", so the key's absence is checked on its
        // own.
        EXPECT_EQ(SavedSettings().contains("PortById"), chosen == 1) << "none left over from before";
    }
}

TEST_F(PortListTest, WithNoPortADeviceHeldByAnotherProgramIsExplainedNamingIt) {
    // The port has to be held by a separate process before the windows are created, so that the
    // panel finds it busy and can name the program and its process number.
    PortHolderProcess holder(first.SlavePath(), "port-holder");
    ASSERT_TRUE(holder.Holding());
    CreateWindows({PathOf(first)});
    const std::string said = ShowCapturingStandardError();
    EXPECT_EQ(dialogsSeen, (QStringList{"Form3", "RefusedPorts"}));
    const QString line = QString("• %1: използва се от друга програма — port-holder (процес %2).")
                             .arg(PathOf(first))
                             .arg(holder.Pid());
    // The line is searched for and not compared with the whole output, which may hold other text.
    EXPECT_NE(said.find(line.toStdString()), std::string::npos) << said;
    EXPECT_FALSE(form->Port.PortOpen());
}

TEST_F(PortListTest, WithNoPortADeviceTheUserMayNotOpenIsExplainedWithTheFix) {
    system.Adapter("ttyUSB0", "FT232R USB UART");
    // The answer is scripted because the real one depends on the machine and on who runs the test;
    // root, for one, is not refused by file permissions.
    startOptions.probe = [](const std::string& path) {
        return path == "/dev/ttyUSB0" ? PortAccess::Denied : PortAccess::Absent;
    };
    CreateWindows({"/dev/ttyUSB0", "/dev/ttyS3"});
    const std::string said = ShowCapturingStandardError();
    EXPECT_EQ(dialogsSeen, (QStringList{"Form3", "RefusedPorts"}));
    // The expected text comes from the same functions the panel may use, so a wrong wording could
    // agree with itself. The two literal searches further down pin the words.
    const QString expected = RefusalMessage({{DescribePort("/dev/ttyUSB0", system.Places()), PortAccess::Denied, {}}});
    EXPECT_NE(said.find((expected + "\n").toStdString()), std::string::npos) << said;
    EXPECT_NE(said.find("/dev/ttyUSB0 (FT232R USB UART): нямате права"), std::string::npos);
    EXPECT_NE(said.find("sudo usermod -aG dialout $USER"), std::string::npos);
    EXPECT_EQ(said.find("ttyS3"), std::string::npos) << "a name with nothing behind it is left out";
}

TEST_F(PortListTest, WithAPortListedARefusedDeviceOnlyGetsALineOnStandardError) {
    // Only ttyUSB0 is scripted; other paths go to the real probe, so the first line is found open
    // to use as it would be in the program.
    startOptions.probe = [](const std::string& path) {
        return path == "/dev/ttyUSB0" ? PortAccess::Denied : ProbeAccess(path);
    };
    CreateWindows({"/dev/ttyUSB0", PathOf(first)});
    const std::string said = ShowCapturingStandardError();
    EXPECT_TRUE(dialogsSeen.isEmpty());
    // The toolkit may add warnings of its own on the offscreen platform.
    EXPECT_NE(said.find("pyrmeld: /dev/ttyUSB0: нямате права за достъп до него.\n"), std::string::npos) << said;
    // The bullet belongs to the message for the case of no port at all, so its absence shows that
    // just the single line was written.
    EXPECT_EQ(said.find("•"), std::string::npos) << "no whole message";
    EXPECT_EQ(Form2->SelectedPort(), PathOf(first));
    EXPECT_TRUE(form->Port.PortOpen());
}

// A path with no device behind it is not a refusal: the error about having no port comes up alone,
// without a second dialog or a line naming the path.
TEST_F(PortListTest, WithNothingRefusedNothingMoreIsSaid) {
    CreateWindows({"/dev/pyrmeld-no-such-port"});
    EXPECT_EQ(ShowCapturingStandardError().find("pyrmeld-no-such-port"), std::string::npos);
    EXPECT_EQ(dialogsSeen, QStringList{"Form3"});
}

TEST_F(PortListTest, TheNoPermissionMessageFollowsTheNoPortErrorAndFitsTheScreen) {
    const PortPictures pictures;
    system.Adapter("ttyUSB0", "FT232R USB UART");
    startOptions.probe = [](const std::string& path) {
        return path == "/dev/ttyUSB0" ? PortAccess::Denied : PortAccess::Absent;
    };
    CreateWindows({"/dev/ttyUSB0"});
    // The fixture would otherwise close the dialogs itself, perhaps before the picture is taken.
    StopAnsweringDialogs();
    QStringList seen;
    QImage message;
    QTimer answer;
    // `form->show()` does not return while a modal dialog is open, so the timer does the work from
    // inside the dialog's event loop. A tick that finds no dialog does nothing; otherwise the name
    // is noted, the picture is taken while the dialog is still visible, and `done` lets the start
    // go on to the next one.
    QObject::connect(&answer, &QTimer::timeout, [&] {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (!dialog) return;
        seen << dialog->objectName();
        if (dialog->objectName() == "RefusedPorts") message = dialog->grab().toImage();
        dialog->done(1);
    });
    answer.start(20);
    form->show();
    EXPECT_EQ(seen, (QStringList{"Form3", "RefusedPorts"}));
    // A null image measures 0 by 0 and would pass both size limits below.
    ASSERT_FALSE(message.isNull());
    const QSize screen = QGuiApplication::primaryScreen()->availableSize();
    // On a screen 800 px wide the message may take at most 400.
    EXPECT_LE(message.width(), screen.width() / 2);
    EXPECT_LE(message.height(), screen.height() / 2);
    PortPictures::Keep(message, "no-permission.png");
}

} // namespace
