/*
 * Keeps the object subscribed to the session's feed for its whole lifetime.
 */
#include "service/CheckRun.h"

#include "control/HeaterControl.h"

CheckRun::CheckRun(HeaterControl& control, QObject* parent) : QObject(parent), control_(control) {
    control_.Session().Subscribe(this);
}

CheckRun::~CheckRun() { control_.Session().Unsubscribe(this); }
