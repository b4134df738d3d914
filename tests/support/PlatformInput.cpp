/*
 * Queues a left click with Qt's platform layer and returns before it is delivered; the event loop
 * must run for the target to see it.
 */
#include "support/PlatformInput.h"

#include <QWidget>
#include <QWindow>
#include <qpa/qwindowsysteminterface.h>

void ClickAsThePlatformDoes(QWidget* target) {
    QWidget* top = target->window();
    QWindow* window = top->windowHandle();
    // Without a native window there is nowhere to deliver, so nothing is queued.
    if (!window) return;
    const QPointF at = target->mapTo(top, QPointF(target->rect().center()));
    for (const auto type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease})
        QWindowSystemInterface::handleMouseEvent<QWindowSystemInterface::AsynchronousDelivery>(
            window, at, window->mapToGlobal(at), type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton,
            Qt::LeftButton, type);
}
