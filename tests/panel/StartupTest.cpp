/*
 * Covers which port the panel opens when its window is first shown, what closing the window saves,
 * and which pages the two menu entries open. Most tests prepare the saved "Port" value and a list
 * of ports, create the windows, show the form and then look at the selection, the dialogs raised
 * and the poll timer. The saved value has to be in place before the form is shown, because that is
 * when it is used. Scripted lines that stay silent stand for the ports, since being able to open
 * them is enough here.
 */
#include <QComboBox>
#include <QLabel>

#include "config/PyrmeldConfig.h"
#include "link/PortUnit.h"
#include "simulator/HeaterServer.h"
#include "support/PanelFixture.h"
#include "support/ScriptedLine.h"

#include <QApplication>
#include <QDesktopServices>
#include <QFile>
#include <QUrl>

namespace {

class StartupTest : public PanelFixture {};

TEST_F(StartupTest, WithoutAUsablePortTheWindowStaysSwitchedOff) {
    CreateWindows({"/dev/pyrmeld-no-such-port"});
    form->show();
    // Start-up without a usable port raises Form3, whereas a failed change of port later raises
    // Form4. Timer1 stays off, so no tick follows.
    EXPECT_EQ(dialogsSeen, QStringList{"Form3"});
    EXPECT_EQ(form->LabelPechka->text(), "ПЕЧКА ИЗКЛЮЧЕНА");
    EXPECT_FALSE(form->Port.PortOpen());
    EXPECT_FALSE(form->Timer1.Enabled());
}

TEST_F(StartupTest, TheSavedPortIsOpenedEvenWhenNotFirstAndMatchedWithoutRegardToCase) {
    ScriptedLine first(ScriptedLine::Silent()), second(ScriptedLine::Silent());
    for (const QString& saved : {PathOf(second), PathOf(second).toUpper()}) {
        SavedSettings().setValue("Port", saved);
        CreateWindows({PathOf(first), PathOf(second)});
        form->show();
        EXPECT_EQ(Form2->ComboBox1->count(), 2);
        // Even for the upper-case saved value the selection has the spelling of the list. That
        // matters where device paths are case-sensitive, as the saved spelling would name no
        // device.
        EXPECT_EQ(Form2->SelectedPort(), PathOf(second)) << saved.toStdString();
        EXPECT_TRUE(form->Port.PortOpen());
        EXPECT_FALSE(CanOpenExclusively(second.SlavePath()));
        EXPECT_TRUE(form->Timer1.Enabled());
        EXPECT_EQ(form->LabelPechka->text(), "НЯМА ВРЪЗКА С ПЕЧКАТА");
        // Closing releases the port for the next round. It also saves the selected port, which the
        // next round replaces before creating its windows.
        form->close();
    }
}

TEST_F(StartupTest, ASavedPortNoLongerPresentSelectsTheFirst) {
    ScriptedLine first(ScriptedLine::Silent()), second(ScriptedLine::Silent());
    SavedSettings().setValue("Port", "/dev/pyrmeld-gone");
    CreateWindows({PathOf(first), PathOf(second)});
    form->show();
    EXPECT_EQ(Form2->SelectedPort(), PathOf(first));
    // Falling back to the first port is silent: the user sees no dialog about the missing one.
    EXPECT_TRUE(dialogsSeen.isEmpty());
}

TEST_F(StartupTest, APortNamedOnTheCommandLineWinsOverTheSavedOne) {
    ScriptedLine first(ScriptedLine::Silent()), second(ScriptedLine::Silent());
    SavedSettings().setValue("Port", PathOf(first));
    // The last argument plays the part of the port given on the command line.
    CreateWindows({PathOf(first), PathOf(second)}, PathOf(second));
    form->show();
    EXPECT_EQ(Form2->SelectedPort(), PathOf(second));
}

TEST_F(StartupTest, AnUnreadableSavedPortEndsStartUpWithTheErrorBox) {
    ScriptedLine line(ScriptedLine::Silent());
    // A list of two strings does not convert to a single string, which makes this value unreadable
    // as a port name.
    SavedSettings().setValue("Port", QStringList{"a", "b"});
    CreateWindows({PathOf(line)});
    form->show();
    EXPECT_EQ(dialogsSeen, QStringList{"QMessageBox"});
    EXPECT_EQ(Form2->ComboBox1->count(), 1);
    // The list is already filled when the error comes, but nothing has been selected in it.
    EXPECT_EQ(Form2->ComboBox1->currentIndex(), -1);
    EXPECT_FALSE(form->Port.PortOpen());
    EXPECT_FALSE(form->Timer1.Enabled());
    form->close();
    EXPECT_EQ(SavedSettings().value("Port").toString(), "") << "closing stores the empty selection over it";
}

TEST_F(StartupTest, ClosingWithAnEmptyListKeepsTheSavedValue) {
    SavedSettings().setValue("Port", "/dev/ttyUSB7");
    CreateWindows({});
    form->show();
    form->close();
    // Unlike a filled list with nothing selected, which stores an empty name, an empty list leaves
    // the setting untouched.
    EXPECT_EQ(SavedSettings().value("Port").toString(), "/dev/ttyUSB7");
}

TEST_F(StartupTest, ClosingDuringATransactionReleasesThePortEndsItAndSavesThePort) {
    ScriptedLine line(ScriptedLine::Silent());
    CreateWindows({PathOf(line)});
    ShowWithoutPolling();
    form->Connected = true;
    // Queued, the close runs from inside the wait of the Transact call below. The single request
    // counted afterwards shows that closing also cancels the remaining attempts.
    QMetaObject::invokeMethod(form, [this] { form->close(); }, Qt::QueuedConnection);
    EXPECT_EQ(form->Transact(Command::QueryMode, 0), 0);
    EXPECT_FALSE(form->Port.PortOpen());
    EXPECT_TRUE(CanOpenExclusively(line.SlavePath()));
    EXPECT_EQ(SavedSettings().value("Port").toString(), PathOf(line));
    EXPECT_EQ(line.Requests().size(), 1u);
    // the handler's later exchanges end at once
    EXPECT_EQ(form->Transact(Command::ReadVoltage, 0), 0);
    EXPECT_FALSE(form->Busy);
}

// Receives what the panel asks the system to open.
class UrlCatcher : public QObject {
    Q_OBJECT
public:
    QList<QUrl> opened;
public slots:
    // The URL handler finds this slot by the name "Open", so the string given to setUrlHandler
    // must change with it. Having Q_OBJECT in a source file is also why StartupTest.moc is
    // included at the end.
    void Open(const QUrl& url) { opened << url; }
};

// The page a build configured, or else the shipped guide of this version, at `section`.
void ExpectPage(const QUrl& opened, const QString& configured, const QString& section) {
    const std::string shown = opened.toString().toStdString();
    if (!configured.isEmpty()) {
        EXPECT_EQ(opened, QUrl(configured)) << shown;
        return;
    }
    ASSERT_TRUE(opened.isLocalFile()) << shown;
    EXPECT_EQ(opened.fragment(), section) << shown;
    // The local path leaves out the fragment, so the file opens whichever section was asked for.
    QFile guide(opened.toLocalFile());
    ASSERT_TRUE(guide.open(QIODevice::ReadOnly)) << shown;
    const QString text = QString::fromUtf8(guide.readAll());
    EXPECT_TRUE(text.contains(QString::fromUtf8("версия " PYRMELD_VERSION))) << shown;
    if (!section.isEmpty()) {
        // The fragment works only if the guide has an element with that id, so renaming the
        // section there breaks the menu entry.
        EXPECT_TRUE(text.contains(QStringLiteral("id=\"%1\"").arg(section))) << shown;
    }
}

TEST_F(StartupTest, TheMenuOpensTheGuideAndItsSectionOnTheMakers) {
    CreateWindows({});
    UrlCatcher catcher;
    const char* schemes[] = {"file", "https"};
    // Both schemes are caught because a configured page may be on the web while the shipped guide
    // is a local file.
    for (const char* scheme : schemes) QDesktopServices::setUrlHandler(scheme, &catcher, "Open");
    form->N2->trigger();
    form->N1->trigger();
    // Handlers are global to the process and point at a local object, so they are removed before
    // an assertion can leave the test early.
    for (const char* scheme : schemes) QDesktopServices::unsetUrlHandler(scheme);
    ASSERT_EQ(catcher.opened.size(), 2);
    ExpectPage(catcher.opened[0], PYRMELD_PRODUCT_URL, QString());
    ExpectPage(catcher.opened[1], PYRMELD_AUTHOR_URL, "avtori");
}

} // namespace

#include "StartupTest.moc"
