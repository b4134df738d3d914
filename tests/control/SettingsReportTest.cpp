// Reading a saved settings report back: the files the panel writes on any system, and damaged or
// foreign ones, each refused with the line that is wrong.
#include <gtest/gtest.h>

#include <QStringEncoder>

#include "service/PanelReportLines.h"

namespace {

using Values = std::array<int, SettingCount>;

const QString Report = QStringLiteral(
    "Настройки\n"
    "Горивна Помпа Режим Палене = 120\n"
    "Горивна Помпа Режим Горене 1 = 45\n"
    "Горивна Помпа Режим Горене 2 = 100\n"
    "Турбина Режим Палене = 0\n"
    "Турбина Режим Горене 1 = 10\n"
    "Турбина Режим Горене 2 = 7\n"
    "Време на Работа = 99\n");
const Values ReportValues{120, 45, 100, 0, 10, 7, 99};

QByteArray Utf8(const QString& text) { return text.toUtf8(); }
QByteArray Cp1251(const QString& text) { return QStringEncoder("windows-1251").encode(text); }
QString CrLf(QString text) { return text.replace(QStringLiteral("\n"), QStringLiteral("\r\n")); }
QString Replaced(const QString& line, const QString& with) {
    QString text = Report;
    return text.replace(line, with);
}

SettingsReport::Contents Read(const QByteArray& bytes) {
    return SettingsReport::Read(bytes, PanelReportLines(), QStringDecoder("windows-1251"));
}

TEST(SettingsReport, ReadsWhatThePanelSavesOnAnySystem) {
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
        EXPECT_FALSE(contents.values);
        EXPECT_EQ(contents.error, file.error);
    }
}

} // namespace
