#include "core/network/recepcion.h"

#include <QCoro/QCoroNetworkReply>
#include <QNetworkReply>
#include <QScopeGuard>
#include <QTimer>

namespace {

RespuestaRecibida leerFin(QNetworkReply& reply) {
    RespuestaRecibida recibida;
    const QVariant status = reply.attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (status.isValid()) {
        recibida.fin.status = status.toInt();
    }
    if (reply.isOpen()) {
        recibida.fin.cuerpo = reply.readAll();
    }
    recibida.fin.error = reply.error();
    recibida.tipo = reply.header(QNetworkRequest::ContentTypeHeader).toByteArray();
    recibida.pideEsperar = reply.hasRawHeader(QByteArrayLiteral("Retry-After"));
    return recibida;
}

}  // namespace

QCoro::Task<RespuestaRecibida> recibir(QNetworkReply* reply, TiemposDeRed tiempos,
                                       QPointer<Cancelacion> cancelacion) {
    const QPointer<QNetworkReply> vigilada(reply);
    const auto borrar = qScopeGuard([vigilada] {
        if (vigilada) {
            vigilada->deleteLater();
        }
    });
    // The handlers capture this frame: they go with this context when the frame ends.
    const QObject contexto;
    bool vencida = false;
    bool cancelada = false;
    QTimer conexion;
    QTimer recepcion;
    conexion.setSingleShot(true);
    recepcion.setSingleShot(true);
    const auto abortar = [&vigilada](bool& motivo) {
        motivo = true;
        if (vigilada) {
            vigilada->abort();
        }
    };
    const auto vencer = [&] {
        abortar(vencida);
    };
    QObject::connect(&conexion, &QTimer::timeout, &contexto, vencer);
    QObject::connect(&recepcion, &QTimer::timeout, &contexto, vencer);
    const auto recibiendo = [&] {
        conexion.stop();
        recepcion.start(tiempos.recepcion);
    };
    QObject::connect(reply, &QNetworkReply::requestSent, &contexto, recibiendo);
    QObject::connect(reply, &QNetworkReply::metaDataChanged, &contexto, recibiendo);
    QObject::connect(reply, &QNetworkReply::readyRead, &contexto, recibiendo);
    if (cancelacion) {
        QObject::connect(cancelacion.data(), &Cancelacion::pedida, &contexto,
                         [&] { abortar(cancelada); });
    }
    conexion.start(tiempos.conexion);

    co_await qCoro(reply).waitForFinished(std::chrono::milliseconds(-1));
    conexion.stop();
    recepcion.stop();
    if (!vigilada) {
        RespuestaRecibida perdida;
        perdida.fin.cancelada = true;
        co_return perdida;
    }
    RespuestaRecibida recibida = leerFin(*reply);
    recibida.fin.vencida = vencida;
    recibida.fin.cancelada = cancelada;
    co_return recibida;
}
