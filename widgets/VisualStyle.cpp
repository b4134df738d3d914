/*
 * Opens the style sheet before touching the application, then sets Fusion as the base style and
 * lays the sheet over it, with its @name@ marks replaced by palette colours.
 */
#include "widgets/VisualStyle.h"

#include <QApplication>
#include <QFile>
#include <QMessageBox>
#include <QStyleFactory>

#include "widgets/RubyGraphite.h"

void ApplyVisualStyle(QApplication& application, const QString& sheetResource) {
    QFile sheet(sheetResource);
    if (!sheet.open(QIODevice::ReadOnly)) {
        QMessageBox::critical(nullptr, QStringLiteral("Pyrmeld"),
                              QStringLiteral("Style 'Ruby Graphite' not found"));
        return;
    }
    application.setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    application.setStyleSheet(RubyGraphite::FillIn(QString::fromUtf8(sheet.readAll())));
}
