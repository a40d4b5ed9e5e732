#pragma once

#include <QCoreApplication>

// Runs the event loop long enough for every queued delivery and answer to land.
inline void settle() {
    for (int i = 0; i < 10; ++i) {
        QCoreApplication::processEvents();
    }
}
