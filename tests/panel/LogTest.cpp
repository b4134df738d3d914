/*
 * Drives the panel's settings log page and checks the text in its memo, the file saved from it and
 * the answers to the dialogs on the way. The fixture puts closures in place of the save dialog and
 * the replace question; they note what they were asked and return `answer` and `replace` as these
 * stand at the time of the call. A test therefore fills the memo first, then sets the answers,
 * then calls `Image2Click`. What is saved is the memo's text, so a spinner moved after the memo
 * was filled does not reach the file.
 */
#include <QDir>
#include <QFile>
#include <QPlainTextEdit>
#include <QTabWidget>

#include "control/SettingsReport.h"
#include "link/SettingRanges.h"
#include "panel/SettingRows.h"
#include "support/PanelFixture.h"
#include "widgets/UpDown.h"

namespace {

// A file that does not open reads as empty, so a missing report fails the comparison with the
// expected text.
QByteArray ReadAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A failed ASSERT leaves this helper but not the test that called it. The file is closed on
// return, so the panel finds the bytes on disk.
void WriteAll(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

class LogTest : public PanelFixture {
protected:
    void SetUp() override {
        CreateWindows({});
        form->Ask.SaveDialog1 = [this](const QString& last) {
            dialogOpenedWith << last;
            return answer;
        };
        form->Ask.ConfirmReplace = [this](const QString& fileName) {
            asked << fileName;
            return replace;
        };
    }
    QStringList dialogOpenedWith;
    QString answer;
    QStringList asked;
    bool replace = false;
    QTemporaryDir dir;
};

const char* const ShownReport =
    "Настройки\n"
    "Горивна Помпа Режим Палене = 70\n"
    "Горивна Помпа Режим Горене 1 = 70\n"
    "Горивна Помпа Режим Горене 2 = 70\n"
    "Турбина Режим Палене = 5\n"
    "Турбина Режим Горене 1 = 5\n"
    "Турбина Режим Горене 2 = 5\n"
    "Време на Работа = 60";

TEST_F(LogTest, ShowingTheLogPageBuildsTheEightLinesAfresh) {
    form->PageControl1->setCurrentWidget(form->TabSheet4);
    EXPECT_EQ(form->Memo1->toPlainText(), QString(ShownReport));
    // Coming back fills the memo a second time; lines appended to the old ones would make 16.
    form->PageControl1->setCurrentIndex(0);
    form->PageControl1->setCurrentWidget(form->TabSheet4);
    EXPECT_EQ(form->Memo1->document()->lineCount(), 8);
}

TEST_F(LogTest, TheReportIsSavedAsShownUnderTheTxtNameAndTheNameIsRemembered) {
    form->FillSettingsLog();
    form->UpDown1->SetPosition(99); // changed since the page was shown: the file still has 70
    answer = dir.filePath("report.csv");
    form->Image2Click();
    // The memo's seven breaks become CRLF, and the eighth line gets one too.
    QByteArray expected = QString(ShownReport).replace("\n", "\r\n").toUtf8() + "\r\n";
    EXPECT_EQ(ReadAll(dir.filePath("report.txt")), expected);
    EXPECT_FALSE(QFile::exists(answer));
    answer.clear(); // cancelled
    form->Image2Click();
    EXPECT_EQ(dialogOpenedWith, (QStringList{"", dir.filePath("report.csv")}));
    EXPECT_TRUE(dialogsSeen.isEmpty());
}

// What the page saves, the service window's settings page and --write-settings read back as the
// spinners stood, each setting on a value of its own.
TEST_F(LogTest, TheSavedReportReadsBackAsTheSpinnersStood) {
    SettingsReport::Values set{};
    for (const SettingRow& row : SettingRows) {
        const std::size_t setting = IndexOf(row.setting);
        // Settings with the same range still differ: indexes 0 and 1 get lowest + 1 and lowest +
        // 2, so two swapped lines would show.
        set[setting] = RangeOf(row.setting).lowest + int(setting) + 1;
        (form->*row.spinner)->SetPosition(set[setting]);
    }
    form->PageControl1->setCurrentWidget(form->TabSheet4);
    answer = dir.filePath("report");
    form->Image2Click();
    const auto contents = SettingsReport::ReadFile(dir.filePath("report.txt"));
    EXPECT_EQ(contents.values, std::optional(set)) << contents.error.toStdString();
    EXPECT_TRUE(dialogsSeen.isEmpty());
}

TEST_F(LogTest, AnotherFileThatTheRuleLandsOnIsReplacedOnlyWhenTheUserAgrees) {
    form->FillSettingsLog();
    WriteAll(dir.filePath("notes.txt"), "keep me");
    answer = dir.filePath("notes");
    form->Image2Click();
    EXPECT_EQ(asked, QStringList{dir.filePath("notes.txt")});
    EXPECT_EQ(ReadAll(dir.filePath("notes.txt")), "keep me");
    replace = true;
    form->Image2Click();
    EXPECT_TRUE(ReadAll(dir.filePath("notes.txt")).startsWith(QString("Настройки").toUtf8()));
    // the chosen name itself is replaced without a question
    asked.clear();
    answer = dir.filePath("notes.txt");
    form->Image2Click();
    EXPECT_TRUE(asked.isEmpty());
}

TEST_F(LogTest, AFailedWriteShowsTheErrorAndLeavesTheOldFileAndTheMemo) {
    form->FillSettingsLog();
    // the name fits, the save file's temporary name beside it does not
    const QString longName = dir.filePath(QString(250, 'r') + ".txt");
    // 250 letters and ".txt" make 254 bytes, one below the usual limit of 255 for a file name. The
    // name already ends in ".txt", so no replace question stops the save.
    WriteAll(longName, "old report");
    answer = longName;
    form->Image2Click();
    EXPECT_EQ(dialogsSeen, QStringList{"QMessageBox"});
    EXPECT_EQ(ReadAll(longName), "old report");
    EXPECT_EQ(form->Memo1->toPlainText(), QString(ShownReport));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 1);
}

} // namespace
