#include "bombear.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QTimer>

bool bombearHasta(const std::function<bool()>& listo, int timeoutMs) {
    const QDeadlineTimer limite(timeoutMs);
    // Wakes the wait now and then, for conditions that other threads change and for the end.
    QTimer despertador;
    despertador.start(10);
    while (!listo()) {
        if (limite.hasExpired()) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    return true;
}
