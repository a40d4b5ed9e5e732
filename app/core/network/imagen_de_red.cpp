/*
 * Fetches pictures outside the API client and keeps addresses within one origin. enElOrigenDe()
 * resolves an address and lets it through only if mismoOrigen() agrees. traerImagen() does not
 * check the origin of the address it is given, so a caller that wants that limit passes it through
 * enElOrigenDe() first.
 */
#include "core/network/imagen_de_red.h"

#include "core/network/recepcion.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>

namespace {

int puertoDelOrigen(const QUrl& url) {
    if (url.scheme() == u"https") {
        return url.port(443);
    }
    return url.port(url.scheme() == u"http" ? 80 : -1);
}

}  // namespace

bool mismoOrigen(const QUrl& a, const QUrl& b) {
    return a.scheme() == b.scheme() && a.host() == b.host() &&
           puertoDelOrigen(a) == puertoDelOrigen(b);
}

std::optional<QUrl> enElOrigenDe(const QUrl& base, const QString& direccion) {
    const QString limpia = direccion.trimmed();
    if (limpia.isEmpty() || !base.isValid() || base.host().isEmpty()) {
        return std::nullopt;
    }
    const QUrl relativa(limpia);
    if (!relativa.isValid()) {
        return std::nullopt;
    }
    // A whole address, or one such as "//otro/foto.jpg", replaces the base's host here, which is
    // why the origin is compared after resolving.
    const QUrl url = base.resolved(relativa);
    if (!url.isValid() || !mismoOrigen(url, base)) {
        return std::nullopt;
    }
    return url;
}

QCoro::Task<QImage> traerImagen(QNetworkAccessManager& red, QUrl url, qint64 limite,
                                QNetworkRequest::RedirectPolicy redirecciones) {
    QNetworkRequest pedido(url);
    // Manual in both directions: cookies held by the shared manager are not sent, and those of the
    // answer are not stored.
    pedido.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    pedido.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    pedido.setAttribute(QNetworkRequest::RedirectPolicyAttribute, redirecciones);
    // recibir() keeps the time.
    pedido.setTransferTimeout(0);
    QNetworkReply* reply = red.get(pedido);
    const TiemposDeRed tiempos;
    const QPointer<Cancelacion> sinCancelar;
    const RespuestaRecibida recibida = co_await recibir(reply, tiempos, sinCancelar, limite);
    const FinDeRespuesta& fin = recibida.fin;
    // A redirect that was not followed ends with a 3xx status and gives a null image too.
    const bool bien = fin.error == QNetworkReply::NoError && fin.status && *fin.status >= 200 &&
                      *fin.status < 300 && !recibida.demasiadoGrande;
    co_return bien ? QImage::fromData(fin.cuerpo) : QImage();
}
