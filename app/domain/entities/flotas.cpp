/*
 * Models the fleet screen's data: it reads cars, routes and link codes from JSON and derives the
 * texts shown for them. Reading is strict where a value is indispensable, throwing ErrorDeFormato,
 * and lenient elsewhere, leaving the field empty. The derived texts take the current time or day
 * as a parameter, so the same input gives the same answer. Instants stay in UTC through all
 * arithmetic and become local time only for display.
 */
#include "domain/entities/flotas.h"

#include "core/errors/error_de_formato.h"
#include "core/network/encoding.h"
#include "core/utils/fechas.h"
#include "core/utils/lectores.h"
#include "core/utils/numeros.h"

#include <QLocale>

#include <cmath>

namespace {

// A last point younger than 3 minutes can still show a car as moving.
constexpr qint64 kVentanaDeMovimientoMs = 180'000;
// After 15 minutes without contact a car counts as off or out of signal.
constexpr qint64 kSinSenalMs = 900'000;
// A gap of more than 5 minutes between two points is not counted as driving.
constexpr qint64 kHuecoMaximoMs = 300'000;
constexpr double kVelocidadDeMovimiento = 5.0;

// Accepts JSON integers and decimals but not a number written as text: 12 passes, "12" throws. A
// time in milliseconds passes through double without loss, as present values are far below 2^53.
double numeroRequerido(const Json& json, std::string_view clave) {
    const Json& valor = miembro(json, clave);
    if (!valor.is_number()) {
        throw ErrorDeFormato("Un punto de la ruta no trae su posición o su hora.");
    }
    return valor.get<double>();
}

// A point without a speed counts as standing still, below the 5 km/h limit.
double velocidadDe(const PuntoDeRuta& punto) {
    return punto.velocidad.value_or(0.0);
}

// Signed: negative when `hasta` is the earlier one. Callers rely on that to recognise points out
// of order.
qint64 msEntre(const QDateTime& desde, const QDateTime& hasta) {
    return desde.msecsTo(hasta);
}

}  // namespace

PuntoDeRuta PuntoDeRuta::desdeJson(const Json& json) {
    PuntoDeRuta punto;
    punto.lat = numeroRequerido(json, "lat");
    punto.lng = numeroRequerido(json, "lng");
    // Kept as an instant in UTC and shown in local time: arithmetic on a local time asks the C
    // library for the zone each time, and a day has tens of thousands of points.
    punto.t = QDateTime::fromMSecsSinceEpoch(truncar(numeroRequerido(json, "t")), Qt::UTC);
    // Speed is optional, so anything but a number leaves it empty instead of rejecting the point.
    const Json& velocidad = miembro(json, "velocidad");
    if (velocidad.is_number()) {
        punto.velocidad = velocidad.get<double>();
    }
    return punto;
}

Carro Carro::desdeJson(const Json& json) {
    const Json& id = miembro(json, "id");
    if (!id.is_string()) {
        throw ErrorDeFormato("Un carro de la respuesta no trae su identificador.");
    }
    Carro carro;
    carro.id = textoDeValor(id);
    carro.nombre = comoTexto(json, "nombre");
    carro.deBaja = !miembro(json, "bajaAt").is_null();
    carro.ultimoContactoAt = fechaLeida(miembro(json, "ultimoContactoAt"));
    // A missing or null last point is fine, but an object without a numeric position or time
    // throws and the whole car is rejected.
    const Json& punto = miembro(json, "ultimoPunto");
    if (punto.is_object()) {
        carro.ultimoPunto = PuntoDeRuta::desdeJson(punto);
    }
    const Json& medicion = miembro(json, "medicion");
    if (medicion.is_object()) {
        carro.problema = comoTextoOpcional(medicion, "problema");
    }
    return carro;
}

RutaDelDia RutaDelDia::desdeJson(const Json& json) {
    RutaDelDia ruta;
    // Entries that are not objects are skipped, yet a malformed object aborts the route. Points
    // keep the order received; nothing sorts them, and enMovimiento and cifrasDelDia depend on it.
    for (const Json& punto : lista(json, "puntos")) {
        if (punto.is_object()) {
            ruta.puntos.push_back(PuntoDeRuta::desdeJson(punto));
        }
    }
    ruta.km = numero(json, "km");
    return ruta;
}

std::chrono::milliseconds RutaDelDia::enMovimiento() const {
    qint64 total = 0;
    // Starting at 1 gives each point a predecessor, so no points or a single one yield zero.
    // Points at 0, 60, 120 and 500 s with speeds 0, 20, 0 and 30 give 120 s: the first two gaps
    // touch the fast point, and the last, 380 s, is too long.
    for (size_t i = 1; i < puntos.size(); ++i) {
        const qint64 hueco = msEntre(puntos[i - 1].t, puntos[i].t);
        if (hueco < 0 || hueco > kHuecoMaximoMs) {
            continue;
        }
        if (velocidadDe(puntos[i - 1]) >= kVelocidadDeMovimiento ||
            velocidadDe(puntos[i]) >= kVelocidadDeMovimiento) {
            total += hueco;
        }
    }
    return std::chrono::milliseconds(total);
}

CodigoParaVincular CodigoParaVincular::desdeJson(const Json& json) {
    const Json& codigo = miembro(json, "codigo");
    const std::optional<QDateTime> caduca = fechaLeida(miembro(json, "caducaAt"));
    if (!codigo.is_string() || !caduca) {
        throw ErrorDeFormato("La respuesta no trae el código o su vencimiento.");
    }
    return {textoDeValor(codigo), caduca->toLocalTime()};
}

QString haceDelCarro(const QDateTime& momento, const QDateTime& ahora) {
    // Divisions drop the remainder: 59 s is "ahora" and 47 h is "hace 1 d". A moment later than
    // `ahora` gives a negative count and also reads "ahora".
    const qint64 segundos = msEntre(momento, ahora) / 1000;
    const qint64 minutos = segundos / 60;
    if (minutos < 1) {
        return QStringLiteral("ahora");
    }
    if (minutos < 60) {
        return QStringLiteral("hace %1 min").arg(minutos);
    }
    const qint64 horas = minutos / 60;
    if (horas < 24) {
        return QStringLiteral("hace %1 h").arg(horas);
    }
    return QStringLiteral("hace %1 d").arg(horas / 24);
}

// The first matching case wins, so the order of the checks matters. A problem is shown only while
// the car has no point at all, and a recent moving point outranks the time of last contact.
EstadoDelCarro estadoDelCarro(const Carro& carro, const QDateTime& ahora) {
    const std::optional<PuntoDeRuta>& punto = carro.ultimoPunto;
    if (carro.problema && !carro.problema->isEmpty() && !punto) {
        return {TipoDeEstado::Problema, *carro.problema};
    }
    // Both limits are checked together: a point 2 minutes old at 42.6 km/h reads "En movimiento ·
    // 43 km/h · hace 2 min", while one exactly 180 s old no longer qualifies.
    if (punto && msEntre(punto->t, ahora) < kVentanaDeMovimientoMs &&
        velocidadDe(*punto) >= kVelocidadDeMovimiento) {
        return {TipoDeEstado::EnMovimiento, QStringLiteral("En movimiento · %1 km/h · %2")
                                                .arg(std::lround(velocidadDe(*punto)))
                                                .arg(haceDelCarro(punto->t, ahora))};
    }
    const std::optional<QDateTime>& contacto = carro.ultimoContactoAt;
    if (!contacto || msEntre(*contacto, ahora) >= kSinSenalMs) {
        return {TipoDeEstado::Apagado,
                QStringLiteral("Apagado o sin señal · ") +
                    (contacto ? haceDelCarro(*contacto, ahora) : QStringLiteral("nunca habló"))};
    }
    // The check above has returned if there was no contact, so dereferencing it is valid here. The
    // age shown is that of the last point when there is one.
    return {TipoDeEstado::Parado,
            QStringLiteral("Parado · ") + haceDelCarro(punto ? punto->t : *contacto, ahora)};
}

QString etiquetaDelDia(const QDate& dia, const QDate& hoy) {
    if (claveDeDia(dia) == claveDeDia(hoy)) {
        return QStringLiteral("Hoy");
    }
    return formatearFecha(dia, u"d MMM");
}

std::vector<CifraDelDia> cifrasDelDia(const RutaDelDia* ruta, const QString& nombreDelCarro,
                                      const QDate& dia, const QDate& hoy) {
    const QString etiqueta = etiquetaDelDia(dia, hoy);
    // Also guarantees that front() and back() below have a point to return.
    if (ruta == nullptr || ruta->puntos.empty()) {
        return {
            {QStringLiteral("Sin recorrido"), nombreDelCarro + QStringLiteral(" · ") + etiqueta}};
    }
    // Whole minutes, rounded down: 119 s of motion shows as 1 min.
    const qint64 minutos =
        std::chrono::duration_cast<std::chrono::minutes>(ruta->enMovimiento()).count();
    const auto hora = [](const PuntoDeRuta& p) {
        return formatearFecha(p.t.toLocalTime(), u"HH:mm");
    };
    return {
        {conComa(ruta->km, 1) + QStringLiteral(" km"), etiqueta.toLower()},
        {QStringLiteral("%1 min").arg(minutos), QStringLiteral("en movimiento")},
        {hora(ruta->puntos.front()) + QStringLiteral(" – ") + hora(ruta->puntos.back()),
         QStringLiteral("primer y último punto")},
    };
}

QString codigoAgrupado(const QString& codigo) {
    // Without this, a four-character code would end in a stray blank. "ABCD1234" becomes "ABCD
    // 1234".
    if (codigo.size() <= 4) {
        return codigo;
    }
    return codigo.left(4) + u' ' + codigo.mid(4);
}

QString coordenadaExacta(double grados) {
    // QString::number ignores the user's locale, so the decimal mark is a point and cannot be
    // confused with the comma between latitude and longitude.
    return QString::number(grados, 'g', QLocale::FloatingPointShortest);
}

QUrl enlaceComoLlegar(const QString& base, const PuntoDeRuta& punto) {
    const QUrl sitio(base);
    // Only a bare site passes, with or without the final "/", because the path and query are
    // replaced below.
    if (!sitio.isValid() || sitio.scheme() != QLatin1String("https") || sitio.host().isEmpty() ||
        !sitio.userInfo().isEmpty() || sitio.hasQuery() || sitio.hasFragment() ||
        (!sitio.path().isEmpty() && sitio.path() != QLatin1String("/"))) {
        return {};
    }
    QUrl enlace = sitio;
    enlace.setPath(QStringLiteral("/maps/dir/"));
    // The query is already percent-encoded, so StrictMode takes it as it stands. The comma between
    // the coordinates is added unencoded.
    enlace.setQuery(QStringLiteral("api=1&destination=") +
                        codificarRfc3986(coordenadaExacta(punto.lat)) + u',' +
                        codificarRfc3986(coordenadaExacta(punto.lng)) +
                        QStringLiteral("&travelmode=driving"),
                    QUrl::StrictMode);
    return enlace;
}

QString avisoSinComoLlegar(const PuntoDeRuta& punto) {
    return QStringLiteral("No se pudo abrir Google Maps. El carro está en ") +
           coordenadaExacta(punto.lat) + QStringLiteral(", ") + coordenadaExacta(punto.lng) + u'.';
}
