#include "qt_geolocation.h"

#include <QDeadlineTimer>
#include <QGeoCoordinate>
#include <QGeoPositionInfo>
#include <QGeoPositionInfoSource>
#include <QMetaEnum>
#include <QTimer>

#include <algorithm>
#include <climits>
#include <cmath>
#include <vector>

namespace {

// Our own limit comes a little after the source's, which normally answers first; it only
// covers a source that never signals anything.
constexpr std::chrono::milliseconds kMargenDeLaGuardia{500};
// Qt's timers count in int milliseconds.
constexpr std::chrono::milliseconds kLimiteMayor{INT_MAX - kMargenDeLaGuardia.count()};

FalloDeUbicacion falloPor(QGeoPositionInfoSource::Error error) {
    switch (error) {
        case QGeoPositionInfoSource::AccessError:
            return FalloDeUbicacion::sinPermiso;
        case QGeoPositionInfoSource::UpdateTimeoutError:
            return FalloDeUbicacion::tiempoAgotado;
        default:
            return FalloDeUbicacion::error;
    }
}

ResultadoDeUbicacion fallo(FalloDeUbicacion motivo) {
    return {.posicion = std::nullopt, .fallo = motivo};
}

PosicionDelAparato posicionDe(const QGeoPositionInfo& info) {
    PosicionDelAparato posicion{
        .latitud = info.coordinate().latitude(),
        .longitud = info.coordinate().longitude(),
        .cuando = info.timestamp(),
    };
    const double precision = info.attribute(QGeoPositionInfo::HorizontalAccuracy);
    if (info.hasAttribute(QGeoPositionInfo::HorizontalAccuracy) && std::isfinite(precision)) {
        posicion.precisionMetros = precision;
    }
    return posicion;
}

}  // namespace

// The source and the calls waiting for it. Every connection, timer and answer has this object
// as its context, so none of them runs once it is gone.
class QtGeolocation::Fuente final : public QObject {
public:
    explicit Fuente(const Opciones& opciones) {
        origen_ =
            opciones.fuente.isEmpty()
                ? QGeoPositionInfoSource::createDefaultSource(opciones.parametros, this)
                : QGeoPositionInfoSource::createSource(opciones.fuente, opciones.parametros, this);
        if (!origen_) {
            qWarning("geolocation: no hay fuente de posiciones \"%s\"",
                     qUtf8Printable(opciones.fuente.isEmpty() ? QStringLiteral("predeterminada")
                                                              : opciones.fuente));
            return;
        }
        origen_->setPreferredPositioningMethods(QGeoPositionInfoSource::AllPositioningMethods);
        connect(origen_, &QGeoPositionInfoSource::positionUpdated, this, &Fuente::alLlegar);
        connect(origen_, &QGeoPositionInfoSource::errorOccurred, this, &Fuente::alFallar);
    }

    void pedir(std::chrono::milliseconds limite, PosicionCallback done) {
        if (!origen_) {
            entregar(std::move(done), fallo(FalloDeUbicacion::sinFuente));
            return;
        }
        const quint64 numero = ++ultimoNumero_;
        pedidos_.push_back({numero, std::move(done), QDeadlineTimer(limite)});
        QTimer::singleShot(limite + kMargenDeLaGuardia, this, [this, numero] { vencer(numero); });
        solicitarSiHaceFalta();
    }

private:
    struct Pedido {
        quint64 numero = 0;
        PosicionCallback done;
        QDeadlineTimer plazo;
    };

    // The source runs one request at a time and ignores another while it does; the call whose
    // limit comes first is the one it runs.
    void solicitarSiHaceFalta() {
        // A source may answer inside requestUpdate; the outer loop then looks again.
        if (solicitando_) {
            return;
        }
        solicitando_ = true;
        while (!enCurso_ && !pedidos_.empty()) {
            agotarSi([](const Pedido& pedido) { return pedido.plazo.hasExpired(); });
            if (pedidos_.empty()) {
                break;
            }
            const auto primero = std::min_element(
                pedidos_.begin(), pedidos_.end(),
                [](const Pedido& a, const Pedido& b) { return a.plazo < b.plazo; });
            enCurso_ = primero->numero;
            origen_->requestUpdate(static_cast<int>(primero->plazo.remainingTime()));
        }
        solicitando_ = false;
    }

    void alLlegar(const QGeoPositionInfo& info) {
        if (!info.isValid() || !info.coordinate().isValid()) {
            return;
        }
        enCurso_.reset();
        const ResultadoDeUbicacion resultado{.posicion = posicionDe(info)};
        for (Pedido& pedido : std::exchange(pedidos_, {})) {
            entregar(std::move(pedido.done), resultado);
        }
    }

    void alFallar(QGeoPositionInfoSource::Error error) {
        if (error == QGeoPositionInfoSource::NoError) {
            return;
        }
        if (error == QGeoPositionInfoSource::UpdateTimeoutError) {
            // The source's limit was the running call's; the others wait on with theirs.
            const std::optional<quint64> vencido = std::exchange(enCurso_, std::nullopt);
            agotarSi([&](const Pedido& pedido) {
                return pedido.numero == vencido || pedido.plazo.hasExpired();
            });
            solicitarSiHaceFalta();
            return;
        }
        qWarning("geolocation: la fuente de posiciones falló (%s)",
                 QMetaEnum::fromType<QGeoPositionInfoSource::Error>().valueToKey(error));
        enCurso_.reset();
        const ResultadoDeUbicacion resultado = fallo(falloPor(error));
        for (Pedido& pedido : std::exchange(pedidos_, {})) {
            entregar(std::move(pedido.done), resultado);
        }
    }

    // The source said nothing within this call's limit.
    void vencer(quint64 numero) {
        agotarSi([numero](const Pedido& pedido) { return pedido.numero == numero; });
        if (enCurso_ == numero) {
            enCurso_.reset();
            solicitarSiHaceFalta();
        }
    }

    // Ends the calls that meet `condicion` with tiempoAgotado.
    template <class Condicion>
    void agotarSi(Condicion condicion) {
        const auto desde = std::stable_partition(pedidos_.begin(), pedidos_.end(),
                                                 [&](const Pedido& p) { return !condicion(p); });
        std::vector<Pedido> agotados(std::make_move_iterator(desde),
                                     std::make_move_iterator(pedidos_.end()));
        pedidos_.erase(desde, pedidos_.end());
        for (Pedido& pedido : agotados) {
            entregar(std::move(pedido.done), fallo(FalloDeUbicacion::tiempoAgotado));
        }
    }

    // From the event loop, never inside a call or a source's signal: a caller may destroy the
    // plug-in in its callback, and the source must not be deleted while it emits.
    void entregar(PosicionCallback done, const ResultadoDeUbicacion& resultado) {
        QMetaObject::invokeMethod(
            this, [done = std::move(done), resultado] { done(resultado); }, Qt::QueuedConnection);
    }

    QGeoPositionInfoSource* origen_ = nullptr;
    std::vector<Pedido> pedidos_;
    // The call whose limit the source's request runs on.
    std::optional<quint64> enCurso_;
    quint64 ultimoNumero_ = 0;
    bool solicitando_ = false;
};

QtGeolocation::QtGeolocation() : QtGeolocation(Opciones{}) {}

QtGeolocation::QtGeolocation(Opciones opciones) : opciones_(std::move(opciones)) {}

QtGeolocation::~QtGeolocation() = default;

void QtGeolocation::permiso(PermisoCallback done) {
    done(PermisoDeUbicacion::concedido);
}

void QtGeolocation::pedirPermiso(PermisoCallback done) {
    done(PermisoDeUbicacion::concedido);
}

void QtGeolocation::posicion(std::chrono::milliseconds limite, PosicionCallback done) {
    if (!fuente_) {
        fuente_ = std::make_unique<Fuente>(opciones_);
    }
    fuente_->pedir(std::clamp(limite, std::chrono::milliseconds::zero(), kLimiteMayor),
                   std::move(done));
}
