/*
 * Turns a set of settings into the text report and back. Writing goes from Lines, which puts the
 * heading before a line a setting, through Encode to WriteFile; reading goes from ReadFile, which
 * bounds the size, through Read, which decodes, splits and checks the lines. Both directions build
 * a line's beginning with StartOf, so names are spelled alike on both sides. A failed read carries
 * a message in place of the values.
 */
#include "control/SettingsReport.h"

#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <bitset>
#include <utility>

#include "common/SystemErrors.h"
#include "common/WholeFile.h"

namespace SettingsReport {

namespace {

QString NameOf(const SettingRange& setting) { return QString::fromUtf8(setting.name); }

// A setting's line up to its value.
QString StartOf(const SettingRange& setting) { return NameOf(setting) + QStringLiteral(" ="); }

// UTF-8 goes first because it can fail: Cyrillic in a one-byte code page is seldom valid UTF-8,
// while a code page would take most UTF-8 bytes and show wrong letters.
QString Decode(const QByteArray& bytes, QStringDecoder& ansi) {
    QStringDecoder utf8(QStringConverter::Utf8);
    // The decoder takes a leading byte-order mark away by itself.
    QString text = utf8.decode(bytes);
    if (!utf8.hasError()) return text;
    return ansi.decode(bytes);
}

// The value after the line's start: plain decimal digits, blanks around them allowed.
std::optional<int> Number(const QString& text) {
    const QString digits = text.trimmed();
    // Six digits at most keep toInt from overflowing: 999999 is the largest number that gets
    // through, and Read's range check judges it.
    if (digits.isEmpty() || digits.size() > 6) return std::nullopt;
    // Compared with the ASCII digits because QChar::isDigit also accepts those of other scripts. A
    // sign is refused too, so "-5" is no number.
    for (const QChar digit : digits)
        if (digit < QLatin1Char('0') || digit > QLatin1Char('9')) return std::nullopt;
    return digits.toInt();
}

Contents Fault(QString error) { return {std::nullopt, std::move(error)}; }

} // namespace

QString NameFor(const QString& chosen) {
    const qsizetype lastSeparator =
        std::max(chosen.lastIndexOf(QLatin1Char('/')), chosen.lastIndexOf(QLatin1Char('\\')));
    const qsizetype dot = chosen.lastIndexOf(QLatin1Char('.'));
    // A dot counts only after the last separator: "a.b/report" has them at 1 and 3 and becomes
    // "a.b/report.txt". With neither present both are -1 and the name stays whole.
    const QString stem = dot > lastSeparator ? chosen.left(dot) : chosen;
    return stem + QStringLiteral(".txt");
}

bool SameName(const QString& first, const QString& second, Qt::CaseSensitivity fileNames) {
    return QString::compare(first, second, fileNames) == 0;
}

QString LineOf(Setting setting, int value) {
    return StartOf(RangeOf(setting)) + QLatin1Char(' ') + QString::number(value);
}

QStringList Lines(const Values& values) {
    QStringList lines{QString::fromUtf8(Heading)};
    for (const SettingRange& range : SettingRanges) lines << LineOf(range.setting, values[IndexOf(range.setting)]);
    return lines;
}

QByteArray Encode(const QStringList& lines, QStringEncoder ansi, QStringDecoder ansiBack) {
    QString text;
    for (const QString& line : lines) text += line + QStringLiteral("\r\n");

    QByteArray bytes = ansi.encode(text);
    // Decoding back catches a letter the encoder replaced without reporting an error; one such
    // letter sends the whole text to UTF-8.
    if (!ansi.hasError() && QString(ansiBack.decode(bytes)) == text) return bytes;

    QStringEncoder utf8(QStringConverter::Utf8, QStringConverter::Flag::WriteBom);
    return utf8.encode(text);
}

bool WriteFile(const QString& fileName, const QStringList& lines, QString& error) {
    return WriteWholeFile(
        fileName, Encode(lines, QStringEncoder(QStringConverter::System), QStringDecoder(QStringConverter::System)),
        error);
}

Contents Read(const QByteArray& bytes, const Ranges& settings, QStringDecoder ansi) {
    if (bytes.size() > MostBytes)
        return Fault(QStringLiteral("Файлът е по-голям от 64 KiB, а отчетът с настройки е няколко реда."));
    QStringList text = Decode(bytes, ansi).split(QLatin1Char('\n'));
    for (QString& line : text)
        if (line.endsWith(QLatin1Char('\r'))) line.chop(1);
    // The last line ends like the others; blank lines after it say nothing.
    while (!text.isEmpty() && text.last().trimmed().isEmpty()) text.removeLast();

    // Blanks around the heading are forgiven, but a setting's line must begin with its name at the
    // first character.
    if (text.isEmpty() || text.first().trimmed() != QString::fromUtf8(Heading))
        return Fault(QStringLiteral("Ред 1: очаква се „%1“. Файлът не е отчет с настройки.")
                         .arg(QString::fromUtf8(Heading)));
    Values values{};
    std::bitset<SettingCount> seen;
    for (qsizetype number = 1; number < text.size(); ++number) {
        const QString& line = text[number];
        const QString where = QStringLiteral("Ред %1: ").arg(number + 1);
        // The compared start includes " =", so a name that begins another, longer name does not
        // match the longer one's line.
        std::size_t setting = 0;
        while (setting < SettingCount && !line.startsWith(StartOf(settings[setting]))) ++setting;
        if (setting == SettingCount)
            return Fault(where + QStringLiteral("„%1“ не е ред от отчета с настройки.").arg(line.left(60)));
        const SettingRange& expected = settings[setting];
        if (seen[setting]) return Fault(where + QStringLiteral("„%1“ се повтаря.").arg(NameOf(expected)));
        seen[setting] = true;
        const auto value = Number(line.mid(StartOf(expected).size()));
        if (!value)
            return Fault(where + QStringLiteral("стойността на „%1“ не е цяло число.").arg(NameOf(expected)));
        if (*value < expected.lowest || *value > expected.highest)
            return Fault(where + QStringLiteral("%1 за „%2“ е извън обхвата от %3 до %4.")
                                     .arg(*value)
                                     .arg(NameOf(expected))
                                     .arg(expected.lowest)
                                     .arg(expected.highest));
        // The position in `settings` is the index into Values, so that table has to be in IndexOf
        // order.
        values[setting] = *value;
    }
    // Lines may come in any order; the first missing one in the table's order is named.
    for (std::size_t setting = 0; setting < SettingCount; ++setting)
        if (!seen[setting]) return Fault(QStringLiteral("Липсва редът „%1“.").arg(NameOf(settings[setting])));
    return {values, {}};
}

Contents ReadFile(const QString& fileName) {
    QFile file(fileName);
    const QString name = QFileInfo(fileName).fileName();
    if (!file.open(QIODevice::ReadOnly))
        return {std::nullopt, QStringLiteral("„%1“ не се отваря: %2").arg(name, SystemErrorInBulgarian(file.errorString()))};
    // One byte over the limit is enough for the reader to refuse it.
    const QByteArray bytes = file.read(MostBytes + 1);
    // Not valid UTF-8, it came from a Windows PC, whose panel wrote the code page of its Cyrillic
    // texts: the same file opens on every system. The system's own is left where the toolkit
    // knows no other.
    QStringDecoder cyrillic("windows-1251");
    auto contents = Read(bytes, SettingRanges, cyrillic.isValid() ? std::move(cyrillic) : QStringDecoder(QStringConverter::System));
    // Both texts go in with one call, so a "%2" within the file name is not taken for a place to
    // fill.
    if (!contents.values) contents.error = QStringLiteral("„%1“: %2").arg(name, contents.error);
    return contents;
}

} // namespace SettingsReport
