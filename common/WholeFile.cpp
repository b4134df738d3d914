/*
 * Writes through QSaveFile, whose temporary file replaces the target only in commit(); an earlier
 * return discards it, and `error` is set only on failure.
 */
#include "common/WholeFile.h"

#include <QSaveFile>

#include "common/SystemErrors.h"

bool WriteWholeFile(const QString& fileName, const QByteArray& bytes, QString& error) {
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        error = SystemErrorInBulgarian(file.errorString());
        return false;
    }
    return true;
}

QString WithExtension(const QString& typed, const QString& extension) {
    return typed.endsWith(extension, Qt::CaseInsensitive) ? typed : typed + extension;
}
