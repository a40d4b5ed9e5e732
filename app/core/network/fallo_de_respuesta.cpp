/*
 * Reduces a finished reply to one failure, or to none when the answer is accepted. falloDe()
 * decides in a fixed order and turns to deErrorDeQt() only when neither our flags nor the status
 * settle it. falloDeRespuesta() then adds two separate judgements: whether the server counts as
 * unreachable, taken from the failure, and whether no connection was made, taken from the reply
 * itself.
 */
#include "core/network/fallo_de_respuesta.h"

namespace {

using Kind = TransportFailure::Kind;

// Asked before the status is looked at: a 200 whose connection broke halfway is a connectionError,
// not a bad response.
bool esFalloDeConexion(QNetworkReply::NetworkError error) {
    switch (error) {
        case QNetworkReply::ConnectionRefusedError:
        case QNetworkReply::RemoteHostClosedError:
        case QNetworkReply::HostNotFoundError:
        case QNetworkReply::TemporaryNetworkFailureError:
        case QNetworkReply::NetworkSessionFailedError:
        case QNetworkReply::UnknownNetworkError:
        case QNetworkReply::ProxyConnectionRefusedError:
        case QNetworkReply::ProxyConnectionClosedError:
        case QNetworkReply::ProxyNotFoundError:
        case QNetworkReply::ProxyTimeoutError:
            return true;
        default:
            return false;
    }
}

TransportFailure deErrorDeQt(const FinDeRespuesta& fin) {
    switch (fin.error) {
        case QNetworkReply::SslHandshakeFailedError:
            return TransportFailure(Kind::badCertificate);
        case QNetworkReply::OperationCanceledError:
            return TransportFailure(Kind::cancelled);
        case QNetworkReply::TimeoutError:
            return TransportFailure(Kind::timeout);
        default:
            break;
    }
    if (esFalloDeConexion(fin.error)) {
        return TransportFailure(Kind::connectionError);
    }
    // Only a status in 100..399 gets this far. With one, the failure is an answer gone wrong and
    // the server counts as reached; without one it is `other`, which counts as unreachable.
    return TransportFailure(fin.status ? Kind::badResponse : Kind::other, fin.status, fin.cuerpo);
}

// Lists only errors that come before a connection exists. RemoteHostClosedError is absent because
// the server may already have had the request by then, and a time-out or a status also rules the
// claim out.
bool sinConexionHecha(const FinDeRespuesta& fin) {
    switch (fin.error) {
        case QNetworkReply::ConnectionRefusedError:
        case QNetworkReply::HostNotFoundError:
        case QNetworkReply::ProxyConnectionRefusedError:
        case QNetworkReply::ProxyNotFoundError:
            return !fin.vencida && !fin.status;
        default:
            return false;
    }
}

std::optional<TransportFailure> falloDe(const FinDeRespuesta& fin) {
    if (fin.vencida) {
        return TransportFailure(Kind::timeout);
    }
    if (fin.cancelada) {
        return TransportFailure(Kind::cancelled);
    }
    if (fin.status && (*fin.status >= 400 || *fin.status < 100)) {
        return TransportFailure(Kind::badResponse, fin.status, fin.cuerpo);
    }
    if (fin.error != QNetworkReply::NoError) {
        return deErrorDeQt(fin);
    }
    if (!fin.status) {
        return TransportFailure(Kind::other);
    }
    return std::nullopt;
}

}  // namespace

std::optional<FalloDeRespuesta> falloDeRespuesta(const FinDeRespuesta& fin) {
    std::optional<TransportFailure> fallo = falloDe(fin);
    if (!fallo) {
        return std::nullopt;
    }
    // Must be read before the next line moves the failure away.
    const bool inalcanzable = significaInalcanzable(*fallo);
    return FalloDeRespuesta{std::move(*fallo), inalcanzable, sinConexionHecha(fin)};
}

bool significaInalcanzable(const TransportFailure& fallo) {
    switch (fallo.kind) {
        case Kind::connectionError:
        case Kind::timeout:
        case Kind::other:
            return true;
        case Kind::badResponse:
            // A missing status equals none of the three, so it gives false.
            return fallo.status == 502 || fallo.status == 503 || fallo.status == 504;
        case Kind::badCertificate:
        case Kind::cancelled:
            return false;
    }
    return false;
}
