// The "Сервиз" window's page "Настройки" against the simulated heater: a saved report opened,
// compared and written, and a bad one refused with nothing sent.
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QRegularExpression>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <optional>

#include "control/SettingsReport.h"
#include "service/ServiceWindow.h"
#include "simulator/HeaterServer.h"
#include "support/ProgramFixture.h"
#include "widgets/UpDown.h"

namespace {

// Drives the settings page in-process against a simulated heater on a pseudo-terminal. SetUp
// connects the main window and builds the service window, Open loads a report through the page's
// own button, and the tests then press WriteButton. They judge the result by the table cells, the
// commands the heater received and the values it stored. Messages passed to ShowError collect in
// `errors`, so a test can count and compare them.
class ServiceSettingsTest : public ProgramFixture {
protected:
    void SetUp() override {
        CreateWindows({QString::fromStdString(heater.SlavePath())});
        service = Windows().MakeServiceWindow();
        ASSERT_TRUE(ShowAndConnect());
        page = service->Settings;
        page->ShowError = [this](const QString& message) { errors << message; };
    }
    // A failed ASSERT here returns only from this helper, so the calling test goes on without a
    // report having been opened. The name report.txt matters, because the refusal message quotes
    // it.
    void Open(const QByteArray& bytes) {
        const QString file = files.filePath("report.txt");
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(bytes);
        // Closed before the click, so that buffered bytes are on disk when the page reads the
        // file.
        out.close();
        // The path is captured by copy, since the page keeps this function after Open has
        // returned.
        page->OpenDialog = [file] { return file; };
        QTest::mouseClick(page->OpenButton, Qt::LeftButton);
    }
    // The cell must already hold an item, as item() gives null for one that was never set. Column
    // 1 is the heater's value, 2 the report's, 3 the comparison or the result of the write.
    QString Cell(int row, int column) const { return page->Table->item(row, column)->text(); }

    // Declared before `service`, so it is destroyed after it and the service window never outlives
    // its heater.
    HeaterServer heater{std::make_unique<PseudoTerminal>()};
    std::unique_ptr<ServiceWindow> service;
    SettingsPage* page = nullptr;
    QStringList errors;
    QTemporaryDir files;
};

const QByteArray Report =
    QStringLiteral("Настройки\nГоривна Помпа Режим Палене = 150\nГоривна Помпа Режим Горене 1 = 60\n"
                   "Горивна Помпа Режим Горене 2 = 35\nТурбина Режим Палене = 6\nТурбина Режим Горене 1 = 3\n"
                   "Турбина Режим Горене 2 = 7\nВреме на Работа = 99\n")
        .toUtf8();

TEST_F(ServiceSettingsTest, AReportIsComparedThenWrittenAndEveryValueReadBack) {
    Open(Report);
    ASSERT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
    // The simulated heater's factory values are 120, 60, 45, 6, 4, 7, 30.
    EXPECT_EQ(Cell(0, 1), "120");
    EXPECT_EQ(Cell(0, 2), "150");
    EXPECT_EQ(Cell(0, 3), "различна");
    EXPECT_EQ(Cell(1, 3), "същата");
    EXPECT_TRUE(page->Table->item(0, 3)->font().bold());
    EXPECT_FALSE(page->Table->item(1, 3)->font().bold());

    // Connecting has already sent commands. Remembering the count lets the test cut them off and
    // look only at what the write sent.
    const auto sent = heater.ReceivedCommands().size();
    // A second report opened meanwhile would put half of each into the heater.
    std::optional<bool> openEnabledWhileWriting;
    heater.SetFaults({.turnaround = std::chrono::milliseconds(30)}); // each exchange waits a while
    When(form, [this] { return form->Busy; }, [&] { openEnabledWhileWriting = page->OpenButton->isEnabled(); });
    QTest::mouseClick(page->WriteButton, Qt::LeftButton);
    // The optional stays empty if the busy moment was never seen, and an empty optional does not
    // equal false, so a check that never ran fails here too.
    EXPECT_EQ(openEnabledWhileWriting, false);
    EXPECT_TRUE(page->OpenButton->isEnabled());
    const auto all = heater.ReceivedCommands();
    const std::vector<std::uint8_t> codes(all.begin() + static_cast<std::ptrdiff_t>(sent), all.end());
    // The whole sequence is compared, so an extra, missing, repeated or reordered command fails
    // the test, including one from the main window slipping in during the write.
    EXPECT_EQ(codes, (std::vector<std::uint8_t>{0x40, 0x41, 0x42, 0x45, 0x46, 0x47, 0x49, 0x4B, 0x60, 0x50, 0x51,
                                                0x52, 0x53, 0x54, 0x55, 0x57}));
    const Settings expected{150, 60, 35, 6, 3, 7, 99};
    heater.WithController([&](HeaterController& controller) { EXPECT_EQ(controller.Stored(), expected); });
    // Table rows, `LastGoodValue` and Settings share one index order. Row 0 goes from 120 against
    // 150 to 150 in both columns.
    for (int row = 0; row < static_cast<int>(SettingCount); ++row) {
        EXPECT_EQ(Cell(row, 3), "записано и потвърдено") << row;
        EXPECT_EQ(Cell(row, 1), Cell(row, 2)) << row;
        EXPECT_EQ(form->LastGoodValue[row], expected[row]) << "the fall-back follows the read-back";
    }
    EXPECT_EQ(form->UpDown2->Position(), 99);
    EXPECT_TRUE(page->Outcome->text().startsWith("Всички седем"));
}

// A report written into the wrong heater left no way back to what it held.
TEST_F(ServiceSettingsTest, BeforeEachWriteTheHeatersOwnValuesAreKeptWhereThePageSays) {
    const QDir backups(DataHome() + "/Pyrmeld/резервни-копия");
    const SettingsReport::Values factory{120, 60, 45, 6, 4, 7, 30};
    Open(Report);
    QStringList earlier;
    for (int write = 1; write <= 2; ++write) {
        SCOPED_TRACE(write);
        // The report was opened once, so the second click writes the same values again. A backup
        // is still expected although the heater already holds them.
        QTest::mouseClick(page->WriteButton, Qt::LeftButton);
        ASSERT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
        QStringList kept = backups.entryList(QDir::Files);
        // Taking out the names of earlier rounds leaves just the file this write added. A replaced
        // or missing earlier file makes removeOne fail.
        for (const QString& file : earlier) ASSERT_TRUE(kept.removeOne(file)) << "an earlier one is never replaced";
        ASSERT_EQ(kept.size(), 1);
        const QString& added = kept[0];
        earlier << added;
        // The port's path becomes part of a file name, so the leading slash goes and the others
        // turn into dashes: /dev/pts/3 gives dev-pts-3.
        const QString port = QString::fromStdString(heater.SlavePath()).mid(1).replace('/', '-');
        // The optional -2 allows for both writes falling on the same timestamp, where the second
        // needs a name of its own.
        EXPECT_TRUE(QRegularExpression("^настройки-\\d{4}-\\d\\d-\\d\\d-\\d{6}-" + QRegularExpression::escape(port) +
                                       "(-2)?\\.txt$")
                        .match(added)
                        .hasMatch())
            << added.toStdString();
        EXPECT_TRUE(page->Outcome->text().endsWith("Досегашните настройки на печката са запазени в " +
                                                   QDir::toNativeSeparators(backups.filePath(added))))
            << page->Outcome->text().toStdString();
        // What the heater held before this write.
        const auto contents = SettingsReport::ReadFile(backups.filePath(added));
        ASSERT_TRUE(contents.values) << contents.error.toStdString();
        // The first backup holds the factory values, the second what the first write stored.
        EXPECT_EQ(*contents.values, write == 1 ? factory : (SettingsReport::Values{150, 60, 35, 6, 3, 7, 99}));
    }
}

TEST_F(ServiceSettingsTest, ABackupThatCannotBeSavedWritesNothing) {
    // Where the data folder should be lies a file; even root cannot make a folder in it.
    QFile blocker(files.filePath("not-a-folder"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    // Set after the windows were built, so the test relies on the data folder being looked up when
    // the write begins.
    qputenv("XDG_DATA_HOME", blocker.fileName().toLocal8Bit());
    Open(Report);
    const auto sent = heater.ReceivedCommands().size();
    QTest::mouseClick(page->WriteButton, Qt::LeftButton);
    ASSERT_EQ(errors.size(), 1);
    EXPECT_TRUE(errors[0].startsWith("Досегашните настройки на печката не са запазени: папката ")) << errors[0].toStdString();
    EXPECT_TRUE(errors[0].endsWith("Нищо не е записано в печката.")) << errors[0].toStdString();
    EXPECT_EQ(heater.ReceivedCommands().size(), sent);
    EXPECT_EQ(Cell(0, 1), "120");
}

TEST_F(ServiceSettingsTest, ABadReportIsRefusedNamingTheLineAndNothingIsSent) {
    QByteArray damaged = Report;
    // Only the turbine's line matches, as the pump's reads "Горене 2 = 35". The new value 11 is
    // one past the upper limit.
    damaged.replace("Горене 2 = 7", "Горене 2 = 11");
    // Counted before Open, so a command sent merely by opening the report would be caught as well.
    const auto sent = heater.ReceivedCommands().size();
    Open(damaged);
    ASSERT_EQ(errors.size(), 1);
    EXPECT_TRUE(errors[0].startsWith("„report.txt“: Ред 7: 11 за „Турбина Режим Горене 2“ е извън обхвата от 0 до 10."))
        << errors[0].toStdString();
    EXPECT_TRUE(errors[0].endsWith("Нищо не е изпратено към печката."));
    EXPECT_FALSE(page->WriteButton->isEnabled());
    QTest::mouseClick(page->WriteButton, Qt::LeftButton);
    EXPECT_EQ(heater.ReceivedCommands().size(), sent);
    // The last line of the damaged report is valid, yet its value is not shown: one bad line
    // refuses the whole report.
    EXPECT_EQ(Cell(6, 2), "—");
}

TEST_F(ServiceSettingsTest, NoWriteWhileAnActuatorIsOnByHand) {
    Open(Report);
    QTest::mouseClick(form->Button10, Qt::LeftButton);
    // Counted after the click on Button10, whose own commands must not be taken for part of a
    // write.
    const auto sent = heater.ReceivedCommands().size();
    QTest::mouseClick(page->WriteButton, Qt::LeftButton);
    EXPECT_EQ(errors, QStringList{"Първо изключете ръчно включеното или спрете печката."});
    EXPECT_EQ(heater.ReceivedCommands().size(), sent);
    EXPECT_FALSE(form->Button3->isEnabled()) << "the main window's interlock still holds";
}

} // namespace
