/*
 * Asks with a Yes/No box that shows the file name without its folder; Escape counts as a refusal,
 * like No.
 */
#include "widgets/ReplaceQuestion.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QMessageBox>

bool AskReplace(QWidget* parent, const QString& fileName) {
    return QMessageBox::question(parent, QCoreApplication::applicationName(),
                                 QStringLiteral("Файлът „%1“ вече съществува. Да бъде ли заменен?")
                                     .arg(QFileInfo(fileName).fileName())) == QMessageBox::Yes;
}
