#pragma once

#include "core/errors/api_exception.h"

#include <QByteArray>
#include <QNetworkReply>

#include <optional>

// How a finished reply becomes a failure of the client's error model. Only plain values go in,
// so the rule is read and tested without a network.

// What a reply left once it finished. Every member has an initializer, so a case may leave any
// of them out.
struct FinDeRespuesta {
    QNetworkReply::NetworkError error = QNetworkReply::NoError;
    // None when no status line arrived.
    std::optional<int> status{};
    QByteArray cuerpo{};
    // One of our own timers aborted it.
    bool vencida = false;
    // The caller aborted it.
    bool cancelada = false;
};

struct FalloDeRespuesta {
    TransportFailure fallo;
    // The server did not answer at all (see significaInalcanzable()).
    bool inalcanzable = false;
    // The request surely never reached it: no connection was made (refused, unknown host).
    bool sinLlegar = false;
};

// None when the reply is an accepted answer. In order:
// - our time-out, then the caller's cancel: both abort the reply, after which Qt reports only
//   "cancelled", so the flags say which it was;
// - a status outside 100..399 is a bad response whatever Qt's error, so the caller keeps the
//   server's body and status;
// - otherwise Qt's error by what it means: a refused TLS certificate, a cancel, a time-out, a
//   connection that failed or broke, or any other error (a bad response when a status came);
// - a reply with neither error nor status is some other failure.
std::optional<FalloDeRespuesta> falloDeRespuesta(const FinDeRespuesta& fin);

// Whether a failure means the server did not answer at all, as opposed to one that answered
// badly: then reads may come from the offline copy and writes wait in the queue. No connection,
// a time-out or an unknown transport failure; of the answers, only a gateway's 502, 503, 504.
bool significaInalcanzable(const TransportFailure& fallo);
