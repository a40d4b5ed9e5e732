/*
 * Fills the offline store ahead of need by reading server lists through the API client, on a timer
 * and one request at a time. arrancar sets the areas and starts a pass, correr keeps passes from
 * overlapping, and unaVuelta walks the areas in a fixed order. Most answers are dropped here,
 * since the read itself is the purpose; conversations are compared by version and saved one by
 * one. Passes share the session generation, a stop counter and two stamps that space out the
 * longer lists. Guards taken at the start of a coroutine are tested after a co_await, because the
 * session or this object may have ended meanwhile.
 */
#include "core/network/precarga_sin_conexion.h"

#include "core/errors/api_exception.h"
#include "core/network/api_client.h"
#include "core/network/encoding.h"
#include "core/offline/sin_conexion.h"
#include "core/utils/registro.h"

#include <QHash>
#include <QPointer>

#include <exception>
#include <utility>
#include <vector>

namespace {

// Read by every pass of a business user with configuration, in this order.
const char* const kConfiguracion[] = {"/api/admin/faqs/export", "/api/admin/settings",
                                      "/api/admin/automations", "/api/admin/status",
                                      "/api/admin/productos"};

// Read in this order by every pass with the tienda area on; no stamp spaces these out.
const char* const kTienda[] = {
    "/api/admin/tienda/ajustes",       "/api/admin/tienda/pedidos",
    "/api/admin/productos/categorias", "/api/admin/tienda/descuentos",
    "/api/admin/tienda/clientes",      "/api/admin/tienda/cuentas",
    "/api/admin/tienda/catalogos",     "/api/admin/tienda/catalogos/datos"};

struct ListaDelResto {
    const char* ruta;
    // When true, listasDelResto adds page 1 and limit 50 to the query.
    bool paginada = false;
};

// The remaining lists of a business user; the users' list is read as its first page.
const ListaDelResto kListasDelResto[] = {{"/api/admin/conversations/stats/summary"},
                                         {"/api/admin/conversations/esperando"},
                                         {"/api/admin/settings/pausa"},
                                         {"/api/admin/users", true},
                                         {"/api/admin/channels"},
                                         {"/api/admin/listas"},
                                         {"/api/admin/listas/sugerencias"},
                                         {"/api/admin/campanas"},
                                         {"/api/admin/billing"},
                                         {"/api/admin/billing/movimientos"},
                                         {"/api/admin/billing/comprobantes"},
                                         {"/api/admin/automations/queue"},
                                         {"/api/admin/privacidad/borrados"},
                                         {"/api/admin/agentes/estado"},
                                         {"/api/admin/agentes/revision"},
                                         {"/api/admin/venta-directa/pedidos/catalogo"},
                                         {"/api/admin/venta-directa/prospectos"}};

// Read at most once per stamp interval, and before the owners of each business, which are asked
// for only if this list was walked to its end.
const char* const kPlataforma[] = {"/api/admin/precios",      "/api/admin/precios/personalizados",
                                   "/api/admin/precios/ia",   "/api/admin/plataforma/incidencias",
                                   "/api/admin/supervisores", "/api/supervisor/resumen",
                                   "/api/supervisor/cesiones"};

// N is deduced from the array, so the length cannot drift from the table. The query of each
// Lectura stays at its default.
template <std::size_t N>
std::vector<PrecargaSinConexion::Lectura> lecturasDe(const char* const (&rutas)[N]) {
    std::vector<PrecargaSinConexion::Lectura> lecturas;
    for (const char* ruta : rutas) {
        lecturas.push_back({QString::fromLatin1(ruta)});
    }
    return lecturas;
}

}  // namespace

// The end signal of one pass. It is held by shared pointer so that the running pass and those
// waiting for it can use it after enCurso_ is reset or this object is gone.
struct PrecargaSinConexion::Vuelta {
    CadenaEslabon fin;
};

PrecargaSinConexion::PrecargaSinConexion(ApiClient& api, SinConexion& sinConexion, Clock& reloj,
                                         QObject* parent)
    : QObject(parent), api_(api), sinConexion_(sinConexion), reloj_(reloj) {}

PrecargaSinConexion::~PrecargaSinConexion() = default;

// May be called again: it replaces the areas and the timer. A pass already running reads areas at
// each step, so it picks up the new ones from there on. The stamps are kept, so lists read
// recently are not repeated unless parar came between.
void PrecargaSinConexion::arrancar(AreasDePrecarga nuevas) {
    if (cerrada_) {
        return;
    }
    areas = nuevas;
    temporizador_.cancel();
    temporizador_ = reloj_.periodic(kPeriodo, this, [this] { correr(); });
    // The first pass does not wait for a whole period. The task is dropped on purpose: a QCoro
    // task starts at once and runs on without its handle.
    correr();
}

QCoro::Task<void> PrecargaSinConexion::correr() {
    if (cerrada_) {
        co_return;
    }
    // A second caller does not start a pass of its own; it waits for the current one to end and
    // returns.
    if (enCurso_) {
        const std::shared_ptr<Vuelta> otra = enCurso_;
        // A signal that was already emitted would never wake a later waiter, so the flag is looked
        // at before awaiting.
        if (!otra->fin.hecho) {
            co_await qCoro(&otra->fin, &CadenaEslabon::terminado);
        }
        co_return;
    }
    const auto propia = std::make_shared<Vuelta>();
    enCurso_ = propia;
    const QPointer<PrecargaSinConexion> vivo(this);
    co_await unaVuelta();
    // The object may have been destroyed during the pass, so vivo is tested before the member is
    // read.
    if (vivo && enCurso_ == propia) {
        enCurso_.reset();
    }
    // Outside the condition, so waiters are released even when the object is gone. enCurso_ is
    // reset first, so a waiter that calls correr again on waking starts a new pass instead of
    // finding this one.
    propia->fin.terminar();
}

// Stops the timer but does not cancel a running pass, and arrancar may follow it. Clearing the
// stamps makes the spaced lists due at the next pass.
void PrecargaSinConexion::parar() {
    temporizador_.cancel();
    adjuntosDelMenu_.reset();
    listasDelResto_.reset();
    agendaCompleta_.reset();
    // A pass still running must not stamp work of the session before this stop.
    ++paradas_;
}

// Final, unlike parar: arrancar and correr then return at once, and sigueLaVuelta turns false for
// a running pass.
void PrecargaSinConexion::cerrar() {
    cerrada_ = true;
    temporizador_.cancel();
}

void PrecargaSinConexion::anotar(const std::exception& error) {
    qCDebug(lcOffline).noquote() << QStringLiteral("[precarga] ") + QString::fromUtf8(error.what());
}

// Tells copiarLote whether the next batch is worth trying. Only an ApiException of type network
// says no, since the next request would likely meet the same failure; a rejected request or a
// malformed answer concerns just its own batch.
bool PrecargaSinConexion::seguirTras(const std::exception& error) {
    anotar(error);
    const auto* deLaApi = dynamic_cast<const ApiException*>(&error);
    return !deLaApi || deLaApi->type() != ApiErrorType::network;
}

bool PrecargaSinConexion::sigueLaVuelta() const {
    return !cerrada_ && api_.generacionDeSesion() == generacion_;
}

bool PrecargaSinConexion::sinServidor() const {
    return sinConexion_.sinServidor();
}

// No stamp means due, and reaching the interval exactly counts as due. With kSeisHoras as six
// hours in seconds, a stamp of 08:00 is not due at 13:59 and is due at 14:00. A clock set back
// gives a negative difference, which is not due.
bool PrecargaSinConexion::tocaCada6Horas(const std::optional<QDateTime>& desde) const {
    return !desde || desde->secsTo(reloj_.ahora()) >= kSeisHoras;
}

// pedir swallows its own errors, so one failed list does not keep the others from being read. What
// reaches the catch below, such as an exception from uploading the queue or from reading the saved
// versions, ends this pass and leaves the timer running.
QCoro::Task<void> PrecargaSinConexion::unaVuelta() {
    // A pass never probes: while the server is missing the store's own watch does.
    if (sinServidor() || api_.tokenDeSoporte()) {
        co_return;
    }
    // A pass belongs to the session it began in: a sign-out or sign-in ends it at its next step.
    generacion_ = api_.generacionDeSesion();
    const Sigue vivo(this);
    try {
        // First the queue, so the fresh answers already hold the changes made offline.
        co_await api_.subirLaCola();
        if (!vivo) {
            co_return;
        }
        const QString yo = QStringLiteral("/api/admin/auth/me");
        co_await pedir(yo);
        // vivo comes first in these conditions because areas is a member and must not be read once
        // the object is gone.
        if (vivo && areas.conversaciones) {
            co_await copiarConversaciones();
        }
        if (vivo && areas.configuracion) {
            co_await listasDeConfiguracion();
        }
        if (vivo && areas.agenda) {
            co_await agendaEHistorias();
        }
        if (vivo && areas.tienda) {
            co_await listasDeLaTienda();
        }
        if (vivo) {
            co_await loDemasYLaPlataforma();
        }
    } catch (const std::exception& error) {
        qCDebug(lcOffline).noquote()
            << QStringLiteral("[precarga] se deja para la próxima vuelta: ") +
                   QString::fromUtf8(error.what());
    }
}

// A failure is logged and the task ends normally, so callers cannot tell it from a success. The
// arguments are taken by value because the coroutine keeps them across its suspension.
QCoro::Task<void> PrecargaSinConexion::pedir(QString ruta, std::optional<Json> query) {
    try {
        OpcionesDeGet opciones;
        opciones.queryParameters = std::move(query);
        const Json respuesta = co_await api_.get(ruta, opciones);
        Q_UNUSED(respuesta);
    } catch (const std::exception& error) {
        anotar(error);
    }
}

// Pairs in a vector keep the server's order, which decides who is copied first when the cap per
// pass is reached. On an error it returns what was gathered so far, which is nothing if the
// request itself failed.
QCoro::Task<std::vector<std::pair<QString, QString>>> PrecargaSinConexion::versionesDelServidor() {
    std::vector<std::pair<QString, QString>> versiones;
    try {
        const QString ruta = QStringLiteral("/api/admin/conversations");
        OpcionesDeGet opciones;
        opciones.queryParameters = Json{{"todos", "1"}};
        const Json respuesta = co_await api_.get(ruta, opciones);
        // Maps an id to its index in versiones. The items A:1, B:2, A:3 give A:3, B:2.
        QHash<QString, qsizetype> lugar;
        for (const Json& item : lista(respuesta, "data")) {
            if (!miembro(item, "id").is_string() || !miembro(item, "version").is_string()) {
                continue;
            }
            const QString id = textoDe(item, "id");
            const QString version = textoDe(item, "version");
            // A repeated id keeps its first place and takes the later version.
            if (const auto visto = lugar.constFind(id); visto != lugar.cend()) {
                versiones[std::size_t(*visto)].second = version;
                continue;
            }
            lugar.insert(id, qsizetype(versiones.size()));
            versiones.emplace_back(id, version);
        }
    } catch (const std::exception& error) {
        anotar(error);
    }
    co_return versiones;
}

// Compares the server's versions with those noted at the last copy and fetches only the
// differences. If the server lists A:2, B:1, C:5 and the saved map holds A:1, B:1, D:3, then D is
// dropped, and A and C are copied.
QCoro::Task<void> PrecargaSinConexion::copiarConversaciones() {
    const Sigue vivo(this);
    const auto servidor = co_await versionesDelServidor();
    // Empty also covers a failed read; the saved map is then left untouched.
    if (!vivo || servidor.empty()) {
        co_return;
    }
    const QString clave = QString::fromLatin1(kVersionesDeConversaciones);
    const std::optional<Json> anteriores = co_await api_.leerGuardado(clave);
    if (!vivo) {
        co_return;
    }

    QHash<QString, QString> delServidor;
    for (const auto& [id, version] : servidor) {
        delServidor.insert(id, version);
    }
    Json guardadas = vigentes(anteriores, delServidor);

    QStringList candidatos;
    for (const auto& [id, version] : servidor) {
        // What is beyond the cap is not lost: its saved version still differs, so a later pass
        // selects it.
        if (candidatos.size() == kCopiasPorVuelta) {
            break;
        }
        const Json& guardada = miembro(guardadas, id.toStdString());
        // A conversation never copied has no string here and becomes a candidate. The type test
        // must come first, as get would throw on another type.
        if (!guardada.is_string() ||
            QString::fromStdString(guardada.get<std::string>()) != version) {
            candidatos.append(id);
        }
    }

    // The map is written only along with a batch, so without candidates the dropped ids stay in
    // the stored map until a later pass copies something.
    co_await copiarEnLotes(candidatos, clave, guardadas, &PrecargaSinConexion::copiarLote);
}

QCoro::Task<Json> PrecargaSinConexion::porIds(QString ruta, QStringList ids) {
    OpcionesDeGet opciones;
    // The joint answer is not kept under its own key; copiarLote saves each conversation
    // separately under the key its view reads.
    opciones.guardar = false;
    opciones.queryParameters = Json{{"ids", ids.join(QLatin1Char(',')).toStdString()}};
    Json respuesta = co_await api_.get(ruta, opciones);
    co_return respuesta;
}

// With nothing saved, or something that is not an object, the result is an empty object and every
// listed conversation counts as not yet copied.
Json PrecargaSinConexion::vigentes(const std::optional<Json>& anteriores,
                                   const QHash<QString, QString>& servidor) {
    // Versions of what the server no longer lists are dropped.
    Json guardadas = Json::object();
    if (anteriores && anteriores->is_object()) {
        for (const auto& [id, version] : anteriores->items()) {
            if (servidor.contains(QString::fromStdString(id))) {
                guardadas[id] = textoDeValor(version).toStdString();
            }
        }
    }
    return guardadas;
}

// guardadas lives in this coroutine's frame, so the pointer given to copiar stays valid while it
// is awaited. Five candidates with a batch size of two go as 2, 2 and 1.
QCoro::Task<void> PrecargaSinConexion::copiarEnLotes(QStringList candidatos, QString clave,
                                                     Json guardadas, CopiarLote copiar) {
    const Sigue vivo(this);
    for (qsizetype desde = 0; desde < candidatos.size(); desde += kCopiasPorPeticion) {
        if (sinServidor()) {
            co_return;
        }
        const QStringList lote = candidatos.mid(desde, kCopiasPorPeticion);
        const bool seguir = co_await (this->*copiar)(lote, &guardadas);
        // Tested before saving, so a map built for one session is not written after the session
        // has changed. seguir is looked at only after the save, so copies noted before an error
        // are still recorded.
        if (!vivo) {
            co_return;
        }
        // Saved after every batch, so a pass that ends early keeps what it already stored.
        co_await api_.guardarComo(clave, std::nullopt, guardadas);
        if (!vivo || !seguir) {
            co_return;
        }
    }
}

// Returns false to end the batches and true to go on, including after an error that touches only
// this batch. Ids the server leaves out of its answer get no new version and remain candidates.
QCoro::Task<bool> PrecargaSinConexion::copiarLote(QStringList ids, Json* guardadas) {
    const Sigue vivo(this);
    try {
        const QString ruta = QStringLiteral("/api/admin/conversations/copias");
        const Json respuesta = co_await porIds(ruta, ids);
        if (!vivo) {
            co_return false;
        }
        const Json copias = lista(objeto(respuesta, "data"), "copias");
        for (const Json& item : copias) {
            const Json& conversacion = objeto(item, "conversacion");
            const QString id = textoDe(conversacion, "id");
            // Both the storage key and the map entry are built from the id, so an item without a
            // usable one is skipped.
            if (!miembro(conversacion, "id").is_string() || id.isEmpty()) {
                continue;
            }
            // The key of the conversation view's own read.
            const QString clave =
                Ruta(QStringLiteral("/api/admin/conversations")).segmento(id).texto();
            const Json cuerpo = Json{{"data", conversacion}};
            // The version is noted only after this save, so a failed save leaves the conversation
            // to be copied again. It is taken from the copy, not from the earlier list: if the
            // list said 4 and the copy arrives with 5, the map holds 5, matching what was stored.
            co_await api_.guardarComo(clave, std::nullopt, cuerpo);
            if (!vivo) {
                co_return false;
            }
            (*guardadas)[id.toStdString()] = comoTexto(item, "version").toStdString();
        }
        co_return true;
    } catch (const std::exception& error) {
        co_return seguirTras(error);
    }
}

// With hastaQueFalte it gives up before the next read once the server is missing; without it every
// read is attempted while the guard holds. True means the end was reached, not that each read
// succeeded, and an empty list gives true.
QCoro::Task<bool> PrecargaSinConexion::pedirEnOrden(std::vector<Lectura> lecturas,
                                                    bool hastaQueFalte) {
    const Sigue vivo(this);
    for (const Lectura& lectura : lecturas) {
        if (hastaQueFalte && sinServidor()) {
            co_return false;
        }
        co_await pedir(lectura.ruta, lectura.query);
        if (!vivo) {
            co_return false;
        }
    }
    co_return true;
}

QCoro::Task<void> PrecargaSinConexion::listasDeConfiguracion() {
    const Sigue vivo(this);
    const std::vector<Lectura> listas = lecturasDe(kConfiguracion);
    co_await pedirEnOrden(listas, false);
    if (!vivo) {
        co_return;
    }
    // Asked on every pass, even when the attachments are not due, because this call is also what
    // reads the menu.
    const QStringList opciones = co_await opcionesConAdjuntos();
    if (!vivo || !tocaCada6Horas(adjuntosDelMenu_)) {
        co_return;
    }
    // Taken before the reads, so the interval counts from their start and not from when the last
    // one ended.
    const QDateTime inicio = reloj_.ahora();
    const quint64 paradas = paradas_;
    std::vector<Lectura> adjuntos;
    for (const QString& id : opciones) {
        adjuntos.push_back({Ruta(QStringLiteral("/api/admin/menu/options"))
                                .segmento(id)
                                .segmento(u"attachments")
                                .texto()});
    }
    const bool completa = co_await pedirEnOrden(adjuntos, true);
    // completa goes first: it is false when the guard failed, which keeps paradas_ from being read
    // on a destroyed object. If parar ran meanwhile, say from 3 to 4, the stamp stays empty and
    // the next session reads the attachments again.
    if (completa && paradas == paradas_) {
        adjuntosDelMenu_ = inicio;
    }
}

QCoro::Task<QStringList> PrecargaSinConexion::opcionesConAdjuntos() {
    QStringList ids;
    try {
        const QString ruta = QStringLiteral("/api/admin/menu");
        const Json respuesta = co_await api_.get(ruta);
        for (const Json& opcion : lista(objeto(respuesta, "data"), "options")) {
            const Json& adjuntos = miembro(opcion, "attachmentCount");
            // Counts of 0, 2 and the text "3" select only the second option, so no request is
            // spent on options without attachments.
            if (miembro(opcion, "id").is_string() && !textoDe(opcion, "id").isEmpty() &&
                adjuntos.is_number() && adjuntos.get<double>() > 0) {
                ids.append(textoDe(opcion, "id"));
            }
        }
    } catch (const std::exception& error) {
        anotar(error);
    }
    co_return ids;
}

QCoro::Task<void> PrecargaSinConexion::listasDeLaTienda() {
    const std::vector<Lectura> listas = lecturasDe(kTienda);
    co_await pedirEnOrden(listas, false);
}

// One stamp serves both areas. An area switched on by arrancar shortly after a pass therefore
// waits for the interval, unless parar cleared the stamp.
QCoro::Task<void> PrecargaSinConexion::loDemasYLaPlataforma() {
    if ((!areas.loDemas && !areas.plataforma) || !tocaCada6Horas(listasDelResto_)) {
        co_return;
    }
    const Sigue vivo(this);
    const QDateTime inicio = reloj_.ahora();
    const quint64 paradas = paradas_;
    if (areas.loDemas) {
        co_await listasDelResto();
        if (!vivo) {
            co_return;
        }
    }
    if (areas.plataforma) {
        co_await listasDeLaPlataforma();
        if (!vivo) {
            co_return;
        }
    }
    // The lists a missing server cut short are read again at the next pass.
    if (!sinServidor() && paradas == paradas_) {
        listasDelResto_ = inicio;
    }
}

QCoro::Task<void> PrecargaSinConexion::listasDelResto() {
    std::vector<Lectura> listas;
    for (const ListaDelResto& resto : kListasDelResto) {
        Lectura lectura{QString::fromLatin1(resto.ruta)};
        if (resto.paginada) {
            lectura.query = Json{{"page", 1}, {"limit", 50}};
        }
        listas.push_back(std::move(lectura));
    }
    // The result is not used: the caller tests the guard and the server itself before stamping.
    co_await pedirEnOrden(listas, true);
}

// The businesses are read first and their ids kept, but the owners come last because they cost one
// request per business. A business with id t7 gives /api/admin/tenants/t7/propietarios.
QCoro::Task<void> PrecargaSinConexion::listasDeLaPlataforma() {
    const Sigue vivo(this);
    const QStringList negocios = co_await idsDeNegocios();
    if (!vivo) {
        co_return;
    }
    const std::vector<Lectura> listas = lecturasDe(kPlataforma);
    const bool completa = co_await pedirEnOrden(listas, true);
    if (!vivo || !completa) {
        co_return;
    }
    std::vector<Lectura> propietarios;
    for (const QString& id : negocios) {
        propietarios.push_back({Ruta(QStringLiteral("/api/admin/tenants"))
                                    .segmento(id)
                                    .segmento(u"propietarios")
                                    .texto()});
    }
    co_await pedirEnOrden(propietarios, true);
}

// On an error the ids may be empty, and the fixed platform lists are still read.
QCoro::Task<QStringList> PrecargaSinConexion::idsDeNegocios() {
    QStringList ids;
    try {
        const QString ruta = QStringLiteral("/api/admin/tenants");
        const Json respuesta = co_await api_.get(ruta);
        // Either {"data": [...]} or the bare list.
        const Json negocios = respuesta.is_object() ? lista(respuesta, "data") : respuesta;
        // Any other shape gives no ids. In a list with the ids "a", "" and 7, only "a" is taken.
        if (negocios.is_array()) {
            for (const Json& negocio : negocios) {
                if (miembro(negocio, "id").is_string() && !textoDe(negocio, "id").isEmpty()) {
                    ids.append(textoDe(negocio, "id"));
                }
            }
        }
    } catch (const std::exception& error) {
        anotar(error);
    }
    co_return ids;
}
