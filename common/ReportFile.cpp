/*
 * Settles the report's file name and its bytes, trying the ANSI code page before it falls back to
 * UTF-8.
 */
#include "common/ReportFile.h"

namespace ReportFile {

QString NameFor(const QString& chosen) {
    const qsizetype lastSeparator =
        std::max(chosen.lastIndexOf(QLatin1Char('/')), chosen.lastIndexOf(QLatin1Char('\\')));
    // A dot before the last separator belongs to a folder: "a.b/c" becomes "a.b/c.txt", not
    // "a.txt".
    const qsizetype dot = chosen.lastIndexOf(QLatin1Char('.'));
    const QString stem = dot > lastSeparator ? chosen.left(dot) : chosen;
    return stem + QStringLiteral(".txt");
}

bool SameName(const QString& first, const QString& second, Qt::CaseSensitivity fileNames) {
    return QString::compare(first, second, fileNames) == 0;
}

QByteArray Encode(const QStringList& lines, QStringEncoder ansi, QStringDecoder ansiBack) {
    QString text;
    for (const QString& line : lines) text += line + QStringLiteral("\r\n");

    QByteArray bytes = ansi.encode(text);
    // Decoded back and compared, since a code page may put a similar letter in without reporting
    // an error.
    if (!ansi.hasError() && QString(ansiBack.decode(bytes)) == text) return bytes;

    QStringEncoder utf8(QStringConverter::Utf8, QStringConverter::Flag::WriteBom);
    return utf8.encode(text);
}

} // namespace ReportFile
