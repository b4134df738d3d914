#include "service/SettingsReport.h"

#include <QStringList>
#include <bitset>

namespace SettingsReport {

namespace {

QString Decode(const QByteArray& bytes, QStringDecoder& ansi) {
    QStringDecoder utf8(QStringConverter::Utf8);
    // The decoder takes a leading byte-order mark away by itself.
    QString text = utf8.decode(bytes);
    if (!utf8.hasError()) return text;
    return ansi.decode(bytes);
}

// The value after the line's text: plain decimal digits, blanks around them allowed.
std::optional<int> Number(const QString& text) {
    const QString digits = text.trimmed();
    if (digits.isEmpty() || digits.size() > 6) return std::nullopt;
    for (const QChar digit : digits)
        if (digit < QLatin1Char('0') || digit > QLatin1Char('9')) return std::nullopt;
    return digits.toInt();
}

// The text without its trailing "= ", as the user knows the setting.
QString NameOf(const Line& line) {
    QString name = line.text.trimmed();
    if (name.endsWith(QLatin1Char('='))) name.chop(1);
    return name.trimmed();
}

Contents Fault(QString error) { return {std::nullopt, std::move(error)}; }

} // namespace

Contents Read(const QByteArray& bytes, const Lines& lines, QStringDecoder ansi) {
    if (bytes.size() > MostBytes)
        return Fault(QStringLiteral("Файлът е по-голям от 64 KiB, а отчетът с настройки е няколко реда."));
    QStringList text = Decode(bytes, ansi).split(QLatin1Char('\n'));
    for (QString& line : text)
        if (line.endsWith(QLatin1Char('\r'))) line.chop(1);
    // The last line ends like the others; blank lines after it say nothing.
    while (!text.isEmpty() && text.last().trimmed().isEmpty()) text.removeLast();

    if (text.isEmpty() || text.first().trimmed() != QString::fromUtf8(Heading))
        return Fault(QStringLiteral("Ред 1: очаква се „%1“. Файлът не е отчет с настройки.")
                         .arg(QString::fromUtf8(Heading)));
    std::array<int, SettingCount> values{};
    std::bitset<SettingCount> seen;
    for (qsizetype number = 1; number < text.size(); ++number) {
        const QString& line = text[number];
        const QString where = QStringLiteral("Ред %1: ").arg(number + 1);
        std::size_t setting = 0;
        while (setting < SettingCount && !line.startsWith(lines[setting].text.trimmed())) ++setting;
        if (setting == SettingCount)
            return Fault(where + QStringLiteral("„%1“ не е ред от отчета с настройки.").arg(line.left(60)));
        const Line& expected = lines[setting];
        if (seen[setting]) return Fault(where + QStringLiteral("„%1“ се повтаря.").arg(NameOf(expected)));
        seen[setting] = true;
        const auto value = Number(line.mid(expected.text.trimmed().size()));
        if (!value)
            return Fault(where + QStringLiteral("стойността на „%1“ не е цяло число.").arg(NameOf(expected)));
        if (*value < expected.lowest || *value > expected.highest)
            return Fault(where + QStringLiteral("%1 за „%2“ е извън обхвата от %3 до %4.")
                                     .arg(*value)
                                     .arg(NameOf(expected))
                                     .arg(expected.lowest)
                                     .arg(expected.highest));
        values[setting] = *value;
    }
    for (std::size_t setting = 0; setting < SettingCount; ++setting)
        if (!seen[setting]) return Fault(QStringLiteral("Липсва редът „%1“.").arg(NameOf(lines[setting])));
    return {values, {}};
}

} // namespace SettingsReport
