// The settings report without a window: its name and bytes, what the writer writes read back on
// any system, and damaged or foreign files, each refused with the line that is wrong.
#include <gtest/gtest.h>

#include <QFile>
#include <QStringEncoder>
#include <QTemporaryDir>

#include "control/SettingsReport.h"

namespace {

using SettingsReport::Values;

// The reference report that the reading tests start from; the damaged files are mostly this text
// with one line changed.
const QString Report = QStringLiteral(
    "Настройки\n"
    "Горивна Помпа Режим Палене = 120\n"
    "Горивна Помпа Режим Горене 1 = 45\n"
    "Горивна Помпа Режим Горене 2 = 100\n"
    "Турбина Режим Палене = 0\n"
    "Турбина Режим Горене 1 = 10\n"
    "Турбина Режим Горене 2 = 7\n"
    "Време на Работа = 99\n");
// In the order of the lines above, all different, so two settings exchanged by the reader would
// show.
const Values ReportValues{120, 45, 100, 0, 10, 7, 99};

QByteArray Utf8(const QString& text) { return text.toUtf8(); }
QByteArray Cp1251(const QString& text) { return QStringEncoder("windows-1251").encode(text); }
QString CrLf(QString text) { return text.replace(QStringLiteral("\n"), QStringLiteral("\r\n")); }
// Works on a copy, but replaces each occurrence, so the text searched for must be found in one
// line only: "Горене 2 = 7" is the turbine's, while the pump's line has 100.
QString Replaced(const QString& line, const QString& with) {
    QString text = Report;
    return text.replace(line, with);
}

// The decoder passed here is the one for text that is not UTF-8. Reports in UTF-8 without a
// byte-order mark must come out right even with windows-1251 given.
SettingsReport::Contents Read(const QByteArray& bytes) {
    return SettingsReport::Read(bytes, SettingRanges, QStringDecoder("windows-1251"));
}

// Only what follows the last dot of the last path element is replaced. The dot in "a.b/report"
// belongs to a folder and stays, and a backslash separates elements just as a slash does.
TEST(SettingsReportFile, TheExtensionOfTheLastPathElementBecomesTxt) {
    const std::pair<const char*, const char*> cases[] = {
        {"/tmp/report.csv", "/tmp/report.txt"},   {"/tmp/report", "/tmp/report.txt"},
        {"/tmp/my.report.dat", "/tmp/my.report.txt"}, {"/tmp/a.b/report", "/tmp/a.b/report.txt"},
        {"C:\\logs.d\\report", "C:\\logs.d\\report.txt"}, {"/tmp/report.txt", "/tmp/report.txt"},
    };
    for (const auto& [chosen, saved] : cases) EXPECT_EQ(SettingsReport::NameFor(chosen), saved) << chosen;
}

// Case is ignored only when the flag says so, and the extension is part of the name.
TEST(SettingsReportFile, NamesCompareAsTheFileSystemDoes) {
    EXPECT_TRUE(SettingsReport::SameName("C:/r/Report.TXT", "C:/r/Report.txt", Qt::CaseInsensitive));
    EXPECT_FALSE(SettingsReport::SameName("/r/Report.TXT", "/r/Report.txt", Qt::CaseSensitive));
    EXPECT_FALSE(SettingsReport::SameName("C:/r/report.log", "C:/r/report.txt", Qt::CaseInsensitive));
}

TEST(SettingsReportFile, LinesEndInCrLfInTheAnsiCodePageOrUtf8WhenItCannotHoldThem) {
    const QStringList lines{"Настройки", "Време на Работа = 60"};
    // Cyrillic code page: one byte a letter, no byte-order mark
    EXPECT_EQ(SettingsReport::Encode(lines, QStringEncoder("windows-1251"), QStringDecoder("windows-1251")),
              QByteArray("\xCD\xE0\xF1\xF2\xF0\xEE\xE9\xEA\xE8\r\n"
                         "\xC2\xF0\xE5\xEC\xE5 \xED\xE0 \xD0\xE0\xE1\xEE\xF2\xE0 = 60\r\n"));
    // a Western code page would turn the letters into "?": UTF-8 with a byte-order mark instead
    const QByteArray utf8 = QByteArray("\xEF\xBB\xBF") + QString("Настройки\r\nВреме на Работа = 60\r\n").toUtf8();
    EXPECT_EQ(SettingsReport::Encode(lines, QStringEncoder(QStringConverter::Latin1), QStringDecoder(QStringConverter::Latin1)),
              utf8);
    // The same Western code page can hold this line, so it is used as it is, with no byte-order
    // mark: the choice depends on the text, not on the code page alone.
    EXPECT_EQ(SettingsReport::Encode({"= 60"}, QStringEncoder(QStringConverter::Latin1), QStringDecoder(QStringConverter::Latin1)),
              QByteArray("= 60\r\n"));
}

// Whatever the system's code page, the reader takes the writer's bytes back to the same values,
// at both ends of each range and with each setting on a value of its own.
TEST(SettingsReport, ReadsBackWhatItsWriterWrote) {
    Values lowest{}, highest{}, apart{};
    for (const SettingRange& range : SettingRanges) {
        const std::size_t setting = IndexOf(range.setting);
        lowest[setting] = range.lowest;
        highest[setting] = range.highest;
        // Adds the setting's index plus one to its lowest value: index 2 with a lowest of 10 gets
        // 13. Settings that share limits then still differ, so an exchange of two would be
        // noticed.
        apart[setting] = range.lowest + int(setting) + 1;
    }
    const std::pair<const char*, Values> cases[] = {{"lowest", lowest}, {"highest", highest}, {"apart", apart}};
    // windows-1252 has no Cyrillic letters, so this pass goes through the UTF-8 fallback with its
    // byte-order mark.
    for (const char* codePage : {"windows-1251", "windows-1252", "UTF-8"})
        for (const auto& [name, values] : cases) {
            SCOPED_TRACE(std::string(codePage) + ", " + name);
            const QByteArray bytes =
                SettingsReport::Encode(SettingsReport::Lines(values), QStringEncoder(codePage), QStringDecoder(codePage));
            const auto contents = SettingsReport::Read(bytes, SettingRanges, QStringDecoder(codePage));
            EXPECT_EQ(contents.values, std::optional(values)) << contents.error.toStdString();
        }
}

// A report saved on a Bulgarian Windows PC was refused on Linux, whose code page is UTF-8.
TEST(SettingsReport, AFileFromABulgarianWindowsPcOpensOnAnySystem) {
    QTemporaryDir folder;
    const QString fileName = folder.filePath("отчет.txt");
    QFile file(fileName);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(Cp1251(CrLf(Report)));
    file.close();
    // ReadFile is given a name and no decoder, so it has to settle the encoding itself, whatever
    // code page the system uses.
    const auto contents = SettingsReport::ReadFile(fileName);
    EXPECT_EQ(contents.values, std::optional(ReportValues)) << contents.error.toStdString();
}

TEST(SettingsReport, ReadsWhatThePanelSavesOnAnySystem) {
    // Whether Qt knows this code page by name depends on how it was built; checking first gives a
    // plain failure instead of garbled text in the cases below.
    ASSERT_TRUE(QStringDecoder("windows-1251").isValid());
    const struct {
        const char* name;
        QByteArray bytes;
    } files[] = {
        {"Windows: ANSI code page, CR LF", Cp1251(CrLf(Report))},
        {"Linux: UTF-8, CR LF", Utf8(CrLf(Report))},
        {"UTF-8 with a byte-order mark", QByteArray("\xEF\xBB\xBF") + Utf8(CrLf(Report))},
        {"LF only, edited elsewhere", Utf8(Report)},
        {"last line without its end", Utf8(Report.chopped(1))},
        {"blanks around a value, blank lines after", Utf8(Replaced("= 45\n", "=  45 \n") + "\n\r\n")},
    };
    for (const auto& file : files) {
        SCOPED_TRACE(file.name);
        const auto contents = Read(file.bytes);
        // The values are optional and absent after a refusal, so a single comparison covers both
        // success and content.
        EXPECT_EQ(contents.values, std::optional(ReportValues)) << contents.error.toStdString();
        EXPECT_TRUE(contents.error.isEmpty());
    }
}

TEST(SettingsReport, RefusesAnythingElseNamingTheLine) {
    const struct {
        const char* name;
        QByteArray bytes;
        QString error;
    } files[] = {
        {"empty", {}, "Ред 1: очаква се „Настройки“. Файлът не е отчет с настройки."},
        {"another text file", "hello\r\nworld\r\n", "Ред 1: очаква се „Настройки“. Файлът не е отчет с настройки."},
        {"binary", QByteArray("\x00\xFF\x0D\x0A\x89PNG", 8), "Ред 1: очаква се „Настройки“. Файлът не е отчет с настройки."},
        {"a line missing", Utf8(Replaced("Време на Работа = 99\n", "")), "Липсва редът „Време на Работа“."},
        {"a line repeated", Utf8(Replaced("Турбина Режим Горене 2 = 7", "Горивна Помпа Режим Горене 1 = 46")),
         "Ред 7: „Горивна Помпа Режим Горене 1“ се повтаря."},
        {"above the range", Utf8(Replaced("Палене = 120", "Палене = 300")),
         "Ред 2: 300 за „Горивна Помпа Режим Палене“ е извън обхвата от 10 до 255."},
        {"below the range", Utf8(Replaced("Горене 1 = 45", "Горене 1 = 9")),
         "Ред 3: 9 за „Горивна Помпа Режим Горене 1“ е извън обхвата от 10 до 100."},
        {"negative", Utf8(Replaced("Работа = 99", "Работа = -1")), "Ред 8: стойността на „Време на Работа“ не е цяло число."},
        {"not a number", Utf8(Replaced("Горене 2 = 7", "Горене 2 = 7a")),
         "Ред 7: стойността на „Турбина Режим Горене 2“ не е цяло число."},
        {"no value", Utf8(Replaced("Турбина Режим Палене = 0", "Турбина Режим Палене =")),
         "Ред 5: стойността на „Турбина Режим Палене“ не е цяло число."},
        {"a huge number", Utf8(Replaced("Работа = 99", "Работа = 99999999999")),
         "Ред 8: стойността на „Време на Работа“ не е цяло число."},
        {"a stray line", Utf8(Report + "Бележка = 1\n"), "Ред 9: „Бележка = 1“ не е ред от отчета с настройки."},
        {"Cyrillic lost to question marks", "?????????\r\n??????? ????? ????? ?????? = 120\r\n",
         "Ред 1: очаква се „Настройки“. Файлът не е отчет с настройки."},
        {"over 64 KiB", Utf8(Report) + QByteArray(64 * 1024, ' '),
         "Файлът е по-голям от 64 KiB, а отчетът с настройки е няколко реда."},
    };
    for (const auto& file : files) {
        SCOPED_TRACE(file.name);
        const auto contents = Read(file.bytes);
        // One wrong line refuses the whole file; no partly read settings are handed out.
        EXPECT_FALSE(contents.values);
        EXPECT_EQ(contents.error, file.error);
    }
}

} // namespace
