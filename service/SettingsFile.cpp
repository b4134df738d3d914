/*
 * Reads a bounded part of a settings report, has SettingsReport parse it and puts the file's short
 * name before a parsing error.
 */
#include "service/SettingsFile.h"

#include <QFile>
#include <QFileInfo>

#include "service/PanelReportLines.h"

SettingsReport::Contents ReadSettingsFile(const QString& fileName) {
    QFile file(fileName);
    const QString name = QFileInfo(fileName).fileName();
    if (!file.open(QIODevice::ReadOnly))
        return {std::nullopt, QStringLiteral("„%1“ не се отваря: %2").arg(name, file.errorString())};
    // One byte over the limit is enough for the reader to refuse it.
    const QByteArray bytes = file.read(SettingsReport::MostBytes + 1);
    auto contents = SettingsReport::Read(bytes, PanelReportLines(), QStringDecoder(QStringConverter::System));
    // The failed open above already names the file; the parser sees only bytes and cannot.
    if (!contents.values) contents.error = QStringLiteral("„%1“: %2").arg(name, contents.error);
    return contents;
}
