#include "acciones_demo.h"

#include "datos_demo.h"
#include "recursos_demo.h"

#include <QDate>
#include <QDateTime>
#include <QRandomGenerator>

#include <chrono>

// The fleet: its cars and their routes are stored as of one fixed moment and read as of now, so
// the cars look alive; a link code is made up on the spot; an unlinked car stays in the list with
// its "bajaAt". A named namespace of its own: the demo's files are compiled together.
namespace acciones_flotas {
namespace {

using Json = nlohmann::ordered_json;

constexpr const char* kRadios = "/api/admin/flotas/radios";
// The moment the sample files were written at: 9 March 2026, 12:00 in Ecuador.
constexpr qint64 kMomentoDeLosDatos = 1773075600000;
constexpr qint64 kMsPorDia = 86'400'000;

qint64 ahoraMs(ContextoDemo& c) {
    return QDateTime::fromString(QString::fromStdString(c.recursos.ahora()), Qt::ISODateWithMs)
        .toMSecsSinceEpoch();
}

std::string isoDe(qint64 ms) {
    return QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC).toString(Qt::ISODateWithMs).toStdString();
}

void moverPunto(Json& punto, qint64 desfase) {
    if (punto.is_object() && punto.value("t", Json()).is_number()) {
        punto["t"] = punto["t"].get<qint64>() + desfase;
    }
}

Json radiosGuardados(ContextoDemo& c) {
    std::optional<Json> documento = c.recursos.documento(kRadios);
    if (!documento || !documento->is_object() || !(*documento)["radios"].is_array()) {
        return Json{{"radios", Json::array()}};
    }
    return *documento;
}

bool hayRadio(const Json& radios, const std::string& id) {
    for (const Json& radio : radios["radios"]) {
        if (radio.is_object() && radio.value("id", "") == id) {
            return true;
        }
    }
    return false;
}

// GET: the cars with their last contact and point moved from the files' moment to now.
RespuestaDemo leerRadios(const PeticionDemo&, ContextoDemo& c) {
    Json radios = radiosGuardados(c);
    const qint64 desfase = ahoraMs(c) - kMomentoDeLosDatos;
    for (Json& radio : radios["radios"]) {
        if (!radio.is_object()) {
            continue;
        }
        const Json& contacto = radio.value("ultimoContactoAt", Json());
        if (contacto.is_string()) {
            const QDateTime dado = QDateTime::fromString(
                QString::fromStdString(contacto.get<std::string>()), Qt::ISODateWithMs);
            if (dado.isValid()) {
                radio["ultimoContactoAt"] = isoDe(dado.toMSecsSinceEpoch() + desfase);
            }
        }
        if (radio.contains("ultimoPunto")) {
            moverPunto(radio["ultimoPunto"], desfase);
        }
    }
    return respuestaJson(200, radios);
}

// GET ?dia=yyyy-MM-dd: the car's stored route on that day; today it ends now, on another day at
// the same hours. A car without a stored route drove nothing.
RespuestaDemo leerRuta(const PeticionDemo& p, ContextoDemo& c) {
    const QDate dia = QDate::fromString(QString::fromStdString(p.parametro("dia")), Qt::ISODate);
    if (!dia.isValid()) {
        return respuestaDeError(400, "Falta el día del recorrido.");
    }
    if (!hayRadio(radiosGuardados(c), p.partes[0])) {
        return respuestaDeError(404, "Ese carro no existe.");
    }
    std::optional<Json> ruta =
        c.recursos.documento(std::string(kRadios) + "/" + p.partes[0] + "/ruta");
    if (!ruta || !ruta->is_object()) {
        return respuestaJson(200, {{"puntos", Json::array()}, {"km", 0}});
    }
    const qint64 ahora = ahoraMs(c);
    const QDate delDato = QDateTime::fromMSecsSinceEpoch(kMomentoDeLosDatos).date();
    const bool hoy = dia == QDateTime::fromMSecsSinceEpoch(ahora).date();
    const qint64 desfase = hoy ? ahora - kMomentoDeLosDatos : delDato.daysTo(dia) * kMsPorDia;
    Json puntos = Json::array();
    for (Json& punto : (*ruta)["puntos"]) {
        moverPunto(punto, desfase);
        // Nothing yet to come.
        if (!hoy || punto.value("t", Json(0)).get<qint64>() <= ahora) {
            puntos.push_back(punto);
        }
    }
    (*ruta)["puntos"] = std::move(puntos);
    return respuestaJson(200, *ruta);
}

// POST {"nombre"}: a code of eight letters and digits, valid for fifteen minutes.
RespuestaDemo sacarCodigo(const PeticionDemo& p, ContextoDemo& c) {
    if (!p.json.is_object() || !p.json.value("nombre", Json()).is_string() ||
        p.json["nombre"].get<std::string>().empty()) {
        return respuestaJson(422, {{"message", "Revisa los datos marcados."},
                                   {"errors", {{"nombre", "Escribe el nombre del carro."}}}});
    }
    // Without 0, O, 1 and I, which read alike on a small screen.
    static constexpr std::string_view kSignos = "ABCDEFGHJKLMNPQRSTUVWXYZ23456789";
    std::string codigo;
    for (int i = 0; i < 8; ++i) {
        codigo += kSignos[QRandomGenerator::global()->bounded(int(kSignos.size()))];
    }
    return respuestaJson(200, {{"codigo", codigo}, {"caducaAt", isoDe(ahoraMs(c) + 15 * 60'000)}});
}

// POST: the car is unlinked; it stays in the list with "bajaAt", its route kept.
RespuestaDemo darDeBaja(const PeticionDemo& p, ContextoDemo& c) {
    Json radios = radiosGuardados(c);
    for (Json& radio : radios["radios"]) {
        if (radio.is_object() && radio.value("id", "") == p.partes[0]) {
            if (!radio.value("bajaAt", Json()).is_null()) {
                return respuestaDeError(409, "Ese carro ya estaba desvinculado.");
            }
            radio["bajaAt"] = c.recursos.ahora();
            c.recursos.guardar(kRadios, radios);
            return respuestaJson(200, {{"ok", true}});
        }
    }
    return respuestaDeError(404, "Ese carro no existe.");
}

}  // namespace
}  // namespace acciones_flotas

std::vector<FilaDeAccion> accionesDeLaFlota() {
    using namespace acciones_flotas;
    return {
        {"GET", "/api/admin/flotas/radios", "the fleet's cars, their last news as of now",
         leerRadios},
        {"GET", "/api/admin/flotas/radios/{}/ruta", "a car's route of a day, today's up to now",
         leerRuta},
        {"POST", "/api/admin/flotas/codigos", "a one-time link code for a new car", sacarCodigo},
        {"POST", "/api/admin/flotas/radios/{}/baja", "unlinks a car, which the list then marks",
         darDeBaja},
    };
}
