// Input as a windowing system delivers it: queued in Qt's platform event queue and dispatched by
// the event loop, so a panel that holds user input during a wait holds this too.
#pragma once

class QWidget;

// A left press and release at the middle of `target`, in its window.
void ClickAsThePlatformDoes(QWidget* target);
