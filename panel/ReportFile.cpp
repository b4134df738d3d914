/*
 * Names, encodes and writes a text report. Encode prefers the ANSI code page it is given and turns
 * to UTF-8 only when that would lose characters.
 */
#include "ReportFile.h"

#include <QSaveFile>

namespace ReportFile {

QString NameFor(const QString& chosen) {
    const qsizetype lastSeparator =
        std::max(chosen.lastIndexOf(QLatin1Char('/')), chosen.lastIndexOf(QLatin1Char('\\')));
    const qsizetype dot = chosen.lastIndexOf(QLatin1Char('.'));
    // A dot counts only after the last separator: run.csv becomes run.txt, while in C:\logs.d\run
    // the dot at 7 lies before the separator at 9, so .txt is added to the whole name.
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
    // Decoding back catches characters the encoder replaced without reporting an error.
    if (!ansi.hasError() && QString(ansiBack.decode(bytes)) == text) return bytes;

    QStringEncoder utf8(QStringConverter::Utf8, QStringConverter::Flag::WriteBom);
    return utf8.encode(text);
}

bool Write(const QString& fileName, const QByteArray& bytes, QString& error) {
    QSaveFile file(fileName);
    // QSaveFile puts the new content in place only at commit, so a failure at an earlier step
    // leaves an existing file as it was.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        error = file.errorString();
        return false;
    }
    return true;
}

} // namespace ReportFile
