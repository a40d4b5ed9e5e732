#pragma once

#include "core/utils/json.h"

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QUrl>

#include <chrono>
#include <optional>
#include <vector>

// One GPS point of a radio. `t` the instant (in UTC; shown in local time); `velocidad` in km/h.
struct PuntoDeRuta {
    double lat = 0;
    double lng = 0;
    QDateTime t;
    std::optional<double> velocidad;

    // Throws ErrorDeFormato without numeric "lat", "lng" and "t" (milliseconds since the epoch).
    static PuntoDeRuta desdeJson(const Json& json);
};

// A vehicle with a linked radio. `deBaja` when "bajaAt" is present and not null.
struct Carro {
    QString id;
    QString nombre;
    bool deBaja = false;
    std::optional<QDateTime> ultimoContactoAt;
    std::optional<PuntoDeRuta> ultimoPunto;
    std::optional<QString> problema;

    // Throws ErrorDeFormato without a text "id".
    static Carro desdeJson(const Json& json);
};

// The route of one vehicle on one day, oldest point first, with the kilometres the server
// counted.
struct RutaDelDia {
    std::vector<PuntoDeRuta> puntos;
    double km = 0;

    // The time in motion: the gaps of at most 300 s between consecutive points where either
    // point goes at 5 km/h or more; a gap backwards or longer adds nothing.
    std::chrono::milliseconds enMovimiento() const;

    static RutaDelDia desdeJson(const Json& json);
};

// A one-time code a radio links with, valid until `caducaAt` (local time).
struct CodigoParaVincular {
    QString codigo;
    QDateTime caducaAt;

    // Throws ErrorDeFormato without a text "codigo" and an ISO 8601 "caducaAt".
    static CodigoParaVincular desdeJson(const Json& json);
};

// What the fleet list says of a car, from the car and the current local time `ahora`.
enum class TipoDeEstado { Problema, EnMovimiento, Apagado, Parado };

struct EstadoDelCarro {
    TipoDeEstado tipo = TipoDeEstado::Apagado;
    QString texto;
};

EstadoDelCarro estadoDelCarro(const Carro& carro, const QDateTime& ahora);

// The age of `momento` in whole units: "ahora", "hace 5 min", "hace 3 h", "hace 2 d".
QString haceDelCarro(const QDateTime& momento, const QDateTime& ahora);

// "Hoy" when `dia` is `hoy`, else the date as "9 mar".
QString etiquetaDelDia(const QDate& dia, const QDate& hoy);

// One figure of the day's summary: a value over its caption.
struct CifraDelDia {
    QString valor;
    QString leyenda;

    bool operator==(const CifraDelDia&) const = default;
};

// Distance, time in motion and first and last point of a day with points; else one
// "Sin recorrido" over the car's name and the day.
std::vector<CifraDelDia> cifrasDelDia(const RutaDelDia* ruta, const QString& nombreDelCarro,
                                      const QDate& dia, const QDate& hoy);

// A link code as the dialog shows it: its first four characters, a blank and the rest; one of
// four characters or fewer whole.
QString codigoAgrupado(const QString& codigo);

// A coordinate in its shortest exact decimal form.
QString coordenadaExacta(double grados);

// The driving directions to `punto` on the maps site at `base` ("https://www.google.com"):
// "<base>/maps/dir/?api=1&destination=<lat>,<lng>&travelmode=driving". Empty when `base` is
// not an https address without a path, query or credentials.
QUrl enlaceComoLlegar(const QString& base, const PuntoDeRuta& punto);
// What the fleet screen says when the directions cannot be opened.
QString avisoSinComoLlegar(const PuntoDeRuta& punto);
