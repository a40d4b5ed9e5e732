#include "core/network/recepcion.h"

#include "core/network/cola_de_salida.h"

#include <QCoro/QCoroNetworkReply>
#include <QNetworkReply>
#include <QScopeGuard>
#include <QTimer>

#include <algorithm>
#include <limits>
#include <optional>

namespace {

// The whole answer may take this many receive time-outs.
constexpr int kPlazoEnRecepciones = 4;
// What Qt keeps unread at most: the rest waits in the socket, not in memory.
constexpr qint64 kBufferDeLectura = 256 * 1024;

// Everything but the body, which is read as it comes.
RespuestaRecibida leerFin(QNetworkReply& reply) {
    RespuestaRecibida recibida;
    const QVariant status = reply.attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (status.isValid()) {
        recibida.fin.status = status.toInt();
    }
    recibida.fin.error = reply.error();
    recibida.tipo = reply.header(QNetworkRequest::ContentTypeHeader).toByteArray();
    recibida.pideEsperar = reply.hasRawHeader(QByteArrayLiteral("Retry-After"));
    return recibida;
}

bool anunciaMas(const QNetworkReply& reply, qint64 limite) {
    const QVariant largo = reply.header(QNetworkRequest::ContentLengthHeader);
    return largo.isValid() && largo.toLongLong() > limite;
}

// One reply on its way: our timers, the body read so far and what stopped it. Its handlers go
// with it.
class Conduccion : public QObject {
public:
    Conduccion(QNetworkReply* reply, TiemposDeRed tiempos, qint64 limite,
               const QPointer<Cancelacion>& cancelacion);
    // Once the reply finished.
    RespuestaRecibida terminar();

private:
    void abortar(bool& motivo);
    void enviando(qint64 enviados);
    void vaciando();
    void recibiendo();
    void guardar(const QByteArray& trozo);

    QPointer<QNetworkReply> reply_;
    TiemposDeRed tiempos_;
    qint64 limite_;
    // The body's length and how much of it is out.
    qint64 porEnviar_;
    qint64 enviados_ = 0;
    // Once Qt has written the whole body: what the kernel still holds of it.
    std::optional<ColaDeSalida> salida_;
    qint64 enSalida_ = std::numeric_limits<qint64>::max();
    QTimer conexion_;
    QTimer recepcion_;
    QTimer plazo_;
    QTimer sondeo_;
    bool plazoEnMarcha_ = false;
    bool vencida_ = false;
    bool cancelada_ = false;
    bool demasiadoGrande_ = false;
    QByteArray cuerpo_;
};

Conduccion::Conduccion(QNetworkReply* reply, TiemposDeRed tiempos, qint64 limite,
                       const QPointer<Cancelacion>& cancelacion)
    : reply_(reply),
      tiempos_(tiempos),
      limite_(limite),
      porEnviar_(reply->request().header(QNetworkRequest::ContentLengthHeader).toLongLong()) {
    reply->setReadBufferSize(kBufferDeLectura);
    for (QTimer* timer : {&conexion_, &recepcion_, &plazo_}) {
        timer->setSingleShot(true);
        connect(timer, &QTimer::timeout, this, [this] { abortar(vencida_); });
    }
    sondeo_.setSingleShot(true);
    sondeo_.setInterval(std::clamp(tiempos_.recepcion / 8, std::chrono::milliseconds(10),
                                   std::chrono::milliseconds(250)));
    connect(&sondeo_, &QTimer::timeout, this, &Conduccion::vaciando);
    // Only connecting counts: a request waiting in Qt's queue for a free connection has not
    // started to.
    connect(reply, &QNetworkReply::socketStartedConnecting, this,
            [this] { conexion_.start(tiempos_.conexion); });
    // Qt says the request is out once its headers are; the body may still be on its way.
    connect(reply, &QNetworkReply::requestSent, this, [this] { enviando(enviados_); });
    connect(reply, &QNetworkReply::uploadProgress, this,
            [this](qint64 enviados, qint64) { enviando(enviados); });
    connect(reply, &QNetworkReply::metaDataChanged, this, [this] {
        recibiendo();
        if (anunciaMas(*reply_, limite_)) {
            abortar(demasiadoGrande_);
        }
    });
    connect(reply, &QNetworkReply::readyRead, this, [this] {
        recibiendo();
        guardar(reply_->readAll());
    });
    if (cancelacion) {
        connect(cancelacion.data(), &Cancelacion::pedida, this, [this] { abortar(cancelada_); });
    }
}

void Conduccion::abortar(bool& motivo) {
    motivo = true;
    if (reply_) {
        reply_->abort();
    }
}

// While the body goes out, each piece that leaves is a sign of life; the wait for the answer,
// and its overall deadline, start once the whole body is out. Qt counts a piece as sent once
// it is in the socket, where the kernel may still hold megabytes for a slow server.
void Conduccion::enviando(qint64 enviados) {
    conexion_.stop();
    enviados_ = std::max(enviados_, enviados);
    if (porEnviar_ == 0) {
        recibiendo();
    } else if (enviados_ < porEnviar_) {
        recepcion_.start(tiempos_.recepcion);
    } else if (!salida_) {
        recepcion_.start(tiempos_.recepcion);
        salida_ = ColaDeSalida::tomar(reply_->url());
        vaciando();
    }
}

// What the kernel sends on is a sign of life too, until it holds nothing or the answer comes.
void Conduccion::vaciando() {
    if (plazoEnMarcha_) {
        return;
    }
    const qint64 queda = salida_->pendiente();
    if (queda == 0) {
        recibiendo();
        return;
    }
    if (queda < enSalida_) {
        recepcion_.start(tiempos_.recepcion);
    }
    enSalida_ = queda;
    sondeo_.start();
}

void Conduccion::recibiendo() {
    conexion_.stop();
    recepcion_.start(tiempos_.recepcion);
    if (!plazoEnMarcha_) {
        plazoEnMarcha_ = true;
        plazo_.start(kPlazoEnRecepciones * tiempos_.recepcion);
    }
}

void Conduccion::guardar(const QByteArray& trozo) {
    if (cuerpo_.size() + trozo.size() > limite_) {
        abortar(demasiadoGrande_);
    } else {
        cuerpo_ += trozo;
    }
}

RespuestaRecibida Conduccion::terminar() {
    for (QTimer* timer : {&conexion_, &recepcion_, &plazo_, &sondeo_}) {
        timer->stop();
    }
    if (!reply_) {
        RespuestaRecibida perdida;
        perdida.fin.cancelada = true;
        return perdida;
    }
    if (!demasiadoGrande_ && reply_->isOpen()) {
        guardar(reply_->readAll());
    }
    RespuestaRecibida recibida = leerFin(*reply_);
    recibida.fin.cuerpo = demasiadoGrande_ ? QByteArray() : cuerpo_;
    recibida.fin.vencida = vencida_;
    recibida.fin.cancelada = cancelada_;
    recibida.demasiadoGrande = demasiadoGrande_;
    return recibida;
}

}  // namespace

QCoro::Task<RespuestaRecibida> recibir(QNetworkReply* reply, TiemposDeRed tiempos,
                                       QPointer<Cancelacion> cancelacion, qint64 limite) {
    const QPointer<QNetworkReply> vigilada(reply);
    const auto borrar = qScopeGuard([vigilada] {
        if (vigilada) {
            vigilada->deleteLater();
        }
    });
    Conduccion conduccion(reply, tiempos, limite, cancelacion);
    co_await qCoro(reply).waitForFinished(std::chrono::milliseconds(-1));
    co_return conduccion.terminar();
}
