#include <QDir>
#include <QFile>
#include <QPlainTextEdit>
#include <QTabWidget>

#include "common/ReportFile.h"
#include "support/PanelFixture.h"
#include "widgets/UpDown.h"

namespace {

QByteArray ReadAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void WriteAll(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

TEST(ReportFile, TheExtensionOfTheLastPathElementBecomesTxt) {
    const std::pair<const char*, const char*> cases[] = {
        {"/tmp/report.csv", "/tmp/report.txt"},   {"/tmp/report", "/tmp/report.txt"},
        {"/tmp/my.report.dat", "/tmp/my.report.txt"}, {"/tmp/a.b/report", "/tmp/a.b/report.txt"},
        {"C:\\logs.d\\report", "C:\\logs.d\\report.txt"}, {"/tmp/report.txt", "/tmp/report.txt"},
    };
    for (const auto& [chosen, saved] : cases) EXPECT_EQ(ReportFile::NameFor(chosen), saved) << chosen;
}

TEST(ReportFile, LinesEndInCrLfInTheAnsiCodePageOrUtf8WhenItCannotHoldThem) {
    const QStringList lines{"Настройки", "Време на Работа = 60"};
    // Cyrillic code page: one byte a letter, no byte-order mark
    EXPECT_EQ(ReportFile::Encode(lines, QStringEncoder("windows-1251"), QStringDecoder("windows-1251")),
              QByteArray("\xCD\xE0\xF1\xF2\xF0\xEE\xE9\xEA\xE8\r\n"
                         "\xC2\xF0\xE5\xEC\xE5 \xED\xE0 \xD0\xE0\xE1\xEE\xF2\xE0 = 60\r\n"));
    // a Western code page would turn the letters into "?": UTF-8 with a byte-order mark instead
    const QByteArray utf8 = QByteArray("\xEF\xBB\xBF") + QString("Настройки\r\nВреме на Работа = 60\r\n").toUtf8();
    EXPECT_EQ(ReportFile::Encode(lines, QStringEncoder(QStringConverter::Latin1), QStringDecoder(QStringConverter::Latin1)),
              utf8);
    EXPECT_EQ(ReportFile::Encode({"= 60"}, QStringEncoder(QStringConverter::Latin1), QStringDecoder(QStringConverter::Latin1)),
              QByteArray("= 60\r\n"));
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
    form->PageControl1->setCurrentIndex(0);
    form->PageControl1->setCurrentWidget(form->TabSheet4);
    EXPECT_EQ(form->Memo1->document()->lineCount(), 8);
}

TEST_F(LogTest, TheReportIsSavedAsShownUnderTheTxtNameAndTheNameIsRemembered) {
    form->FillSettingsLog();
    form->UpDown1->SetPosition(99); // changed since the page was shown: the file still has 70
    answer = dir.filePath("report.csv");
    form->Image2Click();
    QByteArray expected = QString(ShownReport).replace("\n", "\r\n").toUtf8() + "\r\n";
    EXPECT_EQ(ReadAll(dir.filePath("report.txt")), expected);
    EXPECT_FALSE(QFile::exists(answer));
    answer.clear(); // cancelled
    form->Image2Click();
    EXPECT_EQ(dialogOpenedWith, (QStringList{"", dir.filePath("report.csv")}));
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
    WriteAll(longName, "old report");
    answer = longName;
    form->Image2Click();
    EXPECT_EQ(dialogsSeen, QStringList{"QMessageBox"});
    EXPECT_EQ(ReadAll(longName), "old report");
    EXPECT_EQ(form->Memo1->toPlainText(), QString(ShownReport));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 1);
}

} // namespace
