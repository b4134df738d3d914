// What the "Сервиз" window runs against the heater, one at a time: the timed check of the
// actuators and the start-up check. Each listens to the session's readings and drives the heater
// only through the control.
#pragma once

#include <QObject>
#include <QString>

#include "session/SessionFeed.h"

class HeaterControl;

class CheckRun : public QObject, public SessionObserver {
    Q_OBJECT
public:
    // Listens to `control`'s session from now on; destroy it before the control.
    CheckRun(HeaterControl& control, QObject* parent);
    ~CheckRun() override;

    virtual bool Active() const = 0;
    // Ends it at once, leaving nothing switched on or started.
    virtual void Stop(const QString& why) = 0;

signals:
    // It began, counted, ended or measured something.
    void Changed();
    // Nothing of it is under way any more.
    void Finished();

protected:
    HeaterControl& control_;
};
