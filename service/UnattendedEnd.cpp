#include "UnattendedEnd.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <cstdio>
#include <memory>

#include "Unit1.h"

namespace {
constexpr int OwedLookMs = 100;
}

void ExitOnceOwedIsDelivered(TForm1& form, int status) {
    auto* look = new QTimer(&form);
    auto waited = std::make_shared<QElapsedTimer>();
    waited->start();
    const auto check = [&form, status, look, waited] {
        if (form.SomethingOwed() && waited->elapsed() < OwedPatienceMs) {
            // The record resends what is owed itself; here only a heater between exchanges helps.
            if (!form.CommandMustWait()) form.DeliverOwed();
            if (form.SomethingOwed()) return;
        }
        look->stop();
        look->deleteLater();
        if (form.SomethingOwed()) {
            std::fprintf(stderr, "pyrmeld: печката не потвърди за %d s: %s; проверете я на място.\n",
                         OwedPatienceMs / 1000, qUtf8Printable(form.OwedNames()));
            QCoreApplication::exit(1);
            return;
        }
        QCoreApplication::exit(status);
    };
    QObject::connect(look, &QTimer::timeout, &form, check);
    look->start(OwedLookMs);
    check();
}
