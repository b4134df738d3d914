// The question before a save replaces a file the save dialog did not ask about: the name typed
// without its extension, which the extension made into an existing file's.
#pragma once

#include <QString>

class QWidget;

// True when the user agrees to replace `fileName`.
bool AskReplace(QWidget* parent, const QString& fileName);
