/*
 * Tries the given folders in order for Qt's own Bulgarian texts and installs the first set that
 * loads, leaving later folders untried.
 */
#include "program/ToolkitTranslation.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

QStringList ToolkitTranslationFolders() {
    return {QCoreApplication::applicationDirPath() + QStringLiteral("/translations"),
            QLibraryInfo::path(QLibraryInfo::TranslationsPath)};
}

bool LoadToolkitTranslation(QCoreApplication& application, const QStringList& folders) {
    auto translator = std::make_unique<QTranslator>(&application);
    const QLocale bulgarian(QLocale::Bulgarian, QLocale::Bulgaria);
    for (const QString& folder : folders) {
        if (translator->load(bulgarian, QStringLiteral("qtbase"), QStringLiteral("_"), folder)) {
            // The application, as its parent, owns the translator from here; when no folder has
            // the texts, the unique_ptr frees it on return.
            QCoreApplication::installTranslator(translator.release());
            return true;
        }
    }
    return false;
}
