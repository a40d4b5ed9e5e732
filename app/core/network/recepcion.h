#pragma once

#include "core/network/fallo_de_respuesta.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>

#include <chrono>

class QNetworkReply;

// Lets a caller abort a request it no longer needs; the request fails as cancelled.
class Cancelacion : public QObject {
    Q_OBJECT
public:
    void cancelar() {
        cancelada_ = true;
        Q_EMIT pedida();
    }
    bool cancelada() const { return cancelada_; }
Q_SIGNALS:
    void pedida();

private:
    bool cancelada_ = false;
};

struct TiemposDeRed {
    std::chrono::milliseconds conexion{15000};
    std::chrono::milliseconds recepcion{30000};
};

// What a request got back once its reply finished.
struct RespuestaRecibida {
    FinDeRespuesta fin;
    // The Content-Type header.
    QByteArray tipo;
    // The answer carried "Retry-After".
    bool pideEsperar = false;
    // The answer was, or said it would be, longer than the call's limit: it was aborted there.
    bool demasiadoGrande = false;
};

// Drives `reply` to its end, then deletes it. The time-outs are our own, since Qt's transfer
// time-out reports a cancel: connecting has `tiempos.conexion` from the moment the socket starts
// to connect until the request is out (time spent waiting for a free connection does not
// count); the body, as long as its Content-Length, has `tiempos.recepcion` between two pieces
// sent; the answer then has `tiempos.recepcion` between two signs of life, and four receive
// time-outs in all, so that a trickle that keeps the idle timer alive still ends. The body is
// read as it comes, past `limite` bytes the reply is aborted: a server cannot fill the memory.
// A cancel asked through `cancelacion` aborts it too. A reply its manager deleted meanwhile
// ends as cancelled.
QCoro::Task<RespuestaRecibida> recibir(QNetworkReply* reply, TiemposDeRed tiempos,
                                       QPointer<Cancelacion> cancelacion, qint64 limite);
