// The toolkit's own dialogs (file dialog, questions) in the panel's language, Bulgarian, whatever
// the system's language is.
#pragma once

#include <QStringList>

class QCoreApplication;

// Where Qt's translation may be: beside the program (as the Windows package ships it) and in
// Qt's own translations folder.
QStringList ToolkitTranslationFolders();

// Installs Qt's Bulgarian translation from the first folder that has it. False when none has it:
// the panel then runs with the toolkit's English texts.
bool LoadToolkitTranslation(QCoreApplication& application, const QStringList& folders = ToolkitTranslationFolders());
