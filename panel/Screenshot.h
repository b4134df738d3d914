// Renders the main window to a PNG once the panel has connected and filled in, then ends the
// program: for documentation and for machines without a display.
#pragma once

#include <QString>

class TForm1;

// Page counts from 1; `requiredPort`, when given, is the port the picture must be taken on. The
// program's exit status is 0 when the picture was written, 1 otherwise.
void ScreenshotWhenReady(TForm1& form, const QString& fileName, int page, const QString& requiredPort);
