// A window timer with an Enabled switch: enabling a running timer does not restart its period.
#pragma once

#include <QTimer>

class VclTimer : public QTimer {
public:
    VclTimer(int intervalMs, Qt::TimerType type, QObject* parent) : QTimer(parent) {
        setInterval(intervalMs);
        setTimerType(type);
    }
    bool Enabled() const { return isActive(); }
    void SetEnabled(bool enabled) {
        if (!enabled)
            stop();
        else if (!isActive())
            start();
    }
};
