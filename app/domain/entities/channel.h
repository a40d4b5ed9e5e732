#pragma once

#include <QString>

// A messaging channel of the business, as far as the panel reads it so far.
struct Channel {
    QString id;
    QString type;
    // Both true only for the JSON value true.
    bool configurable = false;
    bool isConnected = false;
};
