/*
 * Reads and edits the bot's WhatsApp menu: its greeting, its tree of options and the material
 * attached to each option. Reads turn JSON into structs with defaults for missing values. Apart
 * from file uploads, each edit is built as a CambioSinConexion, which holds a description, patches
 * for the stored answers and the paths to refresh, and goes to escribirOEncolar() together with
 * the real request. The patches address the stored menu by the same path and field names that the
 * reads use, so both sides must change together. New entries get a local id, so the stored copy
 * can show them before the server has answered.
 */
#include "data/datasources/menu_remote_datasource.h"

#include "core/errors/api_exception.h"
#include "core/network/api_client.h"
#include "core/network/encoding.h"
#include "core/offline/cambio_sin_conexion.h"
#include "core/offline/caminos.h"
#include "core/utils/ids.h"
#include "core/utils/lectores.h"

#include <algorithm>
#include <utility>

namespace {

// Where the options lie inside the whole stored answer, {"data": {"options": [...]}};
// BotMenu::fromJson() walks the same shape.
const QString kOpciones = QStringLiteral("data.options");

// One text serves as the request path and as the key of the stored menu, so reads, patches and
// refreshes all meet on the same entry.
QString menu() {
    return QString::fromLatin1(MenuRemoteDataSource::kMenu);
}

QString rutaDeOpcion(const QString& id) {
    return Ruta(menu() + QStringLiteral("/options")).segmento(id).texto();
}

QStringList textos(const Json& valor) {
    QStringList lista;
    if (valor.is_array()) {
        for (const Json& item : valor) {
            lista.append(textoDeValor(item));
        }
    }
    return lista;
}

// Empty for anything but a JSON number, so that a caller can tell "not given" from 0 and keep its
// own default with value_or().
std::optional<qint64> enteroDeNumero(const Json& valor) {
    return valor.is_number() ? std::optional<qint64>(numeroTruncado(valor)) : std::nullopt;
}

// Where an option lies in the stored menu.
DondeEsta laOpcion(const QString& id) {
    return DondeEsta{.clave = menu(), .camino = kOpciones, .id = Json(id.toStdString())};
}

// For edits whose answer nobody needs. createOption() calls the client itself because it returns
// the new option. The arguments are held by value in this coroutine, except `api`, which must
// outlive it.
QCoro::Task<void> escribir(ApiClient& api, CambioSinConexion cambio, QString metodo, QString ruta,
                           std::optional<Json> cuerpo) {
    const ApiClient::Resultado resultado =
        co_await api.escribirOEncolar(std::move(cambio), metodo, ruta, cuerpo);
    Q_UNUSED(resultado);
}

}  // namespace

MenuOption MenuOption::fromJson(const Json& json) {
    MenuOption opcion;
    opcion.id = comoTexto(json, "id");
    opcion.label = comoTexto(json, "label");
    opcion.reply = comoTexto(json, "reply");
    opcion.position = numeroTruncado(miembro(json, "position"));
    // Only a JSON false switches the option off; a missing field, null or the text "false" leaves
    // it active. "menuEnabled" is read in the same way below.
    opcion.isActive = miembro(json, "isActive") != Json(false);
    opcion.parentId = comoTextoOpcional(json, "parentId");
    opcion.frases = textos(miembro(json, "frases"));
    opcion.productos = textos(miembro(json, "productos"));
    return opcion;
}

Attachment Attachment::fromJson(const Json& json) {
    Attachment material;
    material.id = comoTexto(json, "id");
    // The struct's own initial value is the fallback, so an entry without "kind" keeps that
    // default and doesn't end up with an empty kind.
    material.kind = comoTexto(json, "kind", material.kind);
    material.title = comoTexto(json, "title");
    material.url = comoTextoOpcional(json, "url");
    material.mime = comoTextoOpcional(json, "mime");
    material.size = enteroDeNumero(miembro(json, "size"));
    material.latitud = realLeido(miembro(json, "latitud"));
    material.longitud = realLeido(miembro(json, "longitud"));
    return material;
}

BotMenu BotMenu::fromJson(const Json& respuesta) {
    BotMenu leido;
    const Json& datos = objeto(respuesta, "data");
    leido.welcomeMessage = comoTexto(datos, "welcomeMessage");
    leido.menuEnabled = miembro(datos, "menuEnabled") != Json(false);
    for (const Json& opcion : lista(datos, "options")) {
        if (opcion.is_object()) {
            leido.options.push_back(MenuOption::fromJson(opcion));
        }
    }
    const Json& meta = objeto(respuesta, "meta");
    // The limits come from "meta", beside "data", and not from the menu itself. When one is
    // missing or no number, the default set in BotMenu stays.
    leido.maxOptions = enteroDeNumero(miembro(meta, "maxOptions")).value_or(leido.maxOptions);
    leido.maxLabelLength =
        enteroDeNumero(miembro(meta, "maxLabelLength")).value_or(leido.maxLabelLength);
    return leido;
}

std::vector<MenuOption> BotMenu::principales() const {
    return hijasDe(std::nullopt);
}

std::vector<MenuOption> BotMenu::hijasDe(const std::optional<QString>& id) const {
    std::vector<MenuOption> hijas;
    // Compares optionals: two empty ones are equal, so passing std::nullopt selects the options
    // without a parent, which is how principales() works. The order of `options` is kept, and
    // inactive options are included.
    std::copy_if(options.begin(), options.end(), std::back_inserter(hijas),
                 [&id](const MenuOption& opcion) { return opcion.parentId == id; });
    return hijas;
}

bool BotMenu::usaListaEnWhatsApp() const {
    // Counts only active options at the top level. Three of them give false and a fourth gives
    // true; sub-options and inactive ones don't matter.
    const auto activas = std::count_if(options.begin(), options.end(), [](const MenuOption& o) {
        return !o.parentId && o.isActive;
    });
    return activas > 3;
}

QString MenuRemoteDataSource::material(const QString& optionId) {
    return rutaDeOpcion(optionId) + QStringLiteral("/attachments");
}

QCoro::Task<BotMenu> MenuRemoteDataSource::load() {
    const QString ruta = menu();
    const Json respuesta = co_await api_.get(ruta);
    co_return BotMenu::fromJson(respuesta);
}

QCoro::Task<std::vector<Attachment>> MenuRemoteDataSource::attachments(QString optionId) {
    const QString ruta = material(optionId);
    // Carries the error out of the catch block, because C++ doesn't allow co_await inside a
    // handler and the stored menu has to be read with one.
    std::optional<ApiException> sinServidor;
    std::vector<Attachment> lista;
    try {
        const Json respuesta = co_await api_.get(ruta);
        // The :: is needed because the local `lista` hides the helper of the same name.
        for (const Json& item : ::lista(respuesta, "data")) {
            if (item.is_object()) {
                lista.push_back(Attachment::fromJson(item));
            }
        }
        co_return lista;
    } catch (const ApiException& error) {
        // Only a missing connection justifies looking at the stored menu. Other errors, such as a
        // refusal by the server, go to the caller as they are.
        if (error.type() != ApiErrorType::network) {
            throw;
        }
        sinServidor = error;
    }
    // Never read with a connection: the stored menu may say there is nothing to read.
    const QString clave = menu();
    const std::optional<Json> guardado = co_await api_.leerGuardado(clave);
    const std::optional<Json> opcion =
        guardado ? elementoEn(*guardado, kOpciones, Json(optionId.toStdString())) : std::nullopt;
    if (opcion) {
        const Json& cuantos = miembro(*opcion, "attachmentCount");
        // Only a stored count of exactly 0 proves that the list is empty, and then the still empty
        // `lista` is the right answer. A missing option, a missing count or a count of 2 leaves
        // the contents unknown, so the network error is thrown below.
        if (cuantos.is_number() && cuantos.get<double>() == 0) {
            co_return lista;
        }
    }
    // Set on every path that gets here, since the try block either returns or ends in the handler
    // that fills it.
    throw *sinServidor;
}

QCoro::Task<void> MenuRemoteDataSource::saveSettings(bool menuEnabled, QString welcomeMessage) {
    const Json cuerpo = {{"welcomeMessage", welcomeMessage.trimmed().toStdString()},
                         {"menuEnabled", menuEnabled}};
    // "data" is a single object and not a list, so the patch gets a null id where the option
    // patches pass the option's id. The same `cuerpo` is both patch and request body, which keeps
    // the stored greeting equal to the one sent, trimming included.
    CambioSinConexion cambio(
        QStringLiteral("El saludo del menú"),
        {.parches = {Coleccion::cambio(menu(), QStringLiteral("data"), Json(), cuerpo)},
         .refrescar = {menu()},
         .base = DondeEsta{.clave = menu(), .camino = QStringLiteral("data")}});
    const QString metodo = QStringLiteral("PUT");
    const QString ruta = menu();
    const std::optional<Json> enviado = cuerpo;
    co_await escribir(api_, std::move(cambio), metodo, ruta, enviado);
}

QCoro::Task<std::optional<MenuOption>> MenuRemoteDataSource::createOption(
    QStringList frases, QString label, std::optional<QString> parentId, QString reply) {
    Json cuerpo = {{"label", label.trimmed().toStdString()},
                   {"reply", reply.trimmed().toStdString()},
                   {"isActive", true},
                   {"frases", listaDeTextos(frases)}};
    // A top-level option is sent without "parentId", whereas the local copy further down holds an
    // explicit null; MenuOption::fromJson() and the sibling search treat both as having no parent.
    if (parentId) {
        cuerpo["parentId"] = parentId->toStdString();
    }
    // This id goes into the local option and, as "_id", into the queued body; both must carry the
    // same value so that they speak of the same option.
    const QString idLocal = nuevoId();

    // After the greatest position among the stored siblings.
    const QString clave = menu();
    const std::optional<Json> guardado = co_await api_.leerGuardado(clave);
    // Siblings may sit below 0 or between whole numbers, so the greatest position as it is, plus
    // one; a whole number stays one.
    std::optional<Json> mayor;
    if (guardado) {
        for (const Json& lista : listasEn(*guardado, kOpciones)) {
            for (const Json& opcion : lista) {
                const Json& padre = miembro(opcion, "parentId");
                const std::optional<QString> suyo =
                    padre.is_null() ? std::nullopt : std::optional<QString>(textoDeValor(padre));
                const Json& posicion = miembro(opcion, "position");
                if (opcion.is_object() && suyo == parentId && posicion.is_number()) {
                    // Compares as double but keeps the JSON value itself, so the step below can
                    // still tell whole numbers from fractions.
                    if (!mayor || posicion.get<double>() > mayor->get<double>()) {
                        mayor = posicion;
                    }
                }
            }
        }
    }
    // Positions 0, 1 and 2 give 3, a greatest position of 2.5 gives 3.5, and -4 gives -3. Without
    // numbered siblings, or without a stored menu, the new option gets 0.
    const Json siguiente = !mayor                      ? Json(0)
                           : mayor->is_number_float() ? Json(mayor->get<double>() + 1)
                                                       : Json(mayor->get<qint64>() + 1);
    // Takes the shape of an option in the server's answer, because BotMenu::fromJson() will read
    // it from the stored menu. The "attachmentCount" of 0 lets attachments() answer with an empty
    // list for this option when there is no connection.
    const Json local = {{"id", idLocal.toStdString()},
                        {"label", cuerpo["label"]},
                        {"reply", cuerpo["reply"]},
                        {"frases", cuerpo["frases"]},
                        {"position", siguiente},
                        {"isActive", true},
                        {"parentId", parentId ? Json(parentId->toStdString()) : Json()},
                        {"attachmentCount", 0},
                        {"productos", Json::array()}};
    // A copy, so that "_id" is only in the body meant for the queue and the direct request goes
    // without it.
    Json enCola = cuerpo;
    enCola["_id"] = idLocal.toStdString();
    CambioSinConexion cambio(
        QStringLiteral("Nueva opción del menú: «") + label.trimmed() + QStringLiteral("»"),
        {.respuestaLocal = Json{{"data", local}},
         .parches = {Coleccion::alta(menu(), kOpciones, local)},
         .refrescar = {menu()},
         .cuerpoSinConexion = enCola});
    const QString metodo = QStringLiteral("POST");
    const QString ruta = menu() + QStringLiteral("/options");
    const std::optional<Json> enviado = cuerpo;
    const ApiClient::Resultado resultado =
        co_await api_.escribirOEncolar(std::move(cambio), metodo, ruta, enviado);
    const Json& datos = miembro(resultado.datos, "data");
    // The local answer is wrapped in "data" like the server's, so one reading serves both. An
    // answer without that object gives an empty result, not an error: the write itself didn't
    // fail.
    if (!datos.is_object()) {
        co_return std::nullopt;
    }
    co_return MenuOption::fromJson(datos);
}

QCoro::Task<void> MenuRemoteDataSource::updateOption(MenuOption option) {
    // Only these four fields are sent. Changes to the position, parent or products of `option` are
    // ignored here; the order has its own request in reorder().
    const Json cuerpo = {{"label", option.label.trimmed().toStdString()},
                         {"reply", option.reply.trimmed().toStdString()},
                         {"isActive", option.isActive},
                         {"frases", listaDeTextos(option.frases)}};
    CambioSinConexion cambio(
        QStringLiteral("Cambio en la opción del menú «") + option.label.trimmed() +
            QStringLiteral("»"),
        {.parches = {Coleccion::cambio(menu(), kOpciones, Json(option.id.toStdString()), cuerpo)},
         .refrescar = {menu()},
         .base = laOpcion(option.id)});
    const QString metodo = QStringLiteral("PUT");
    const QString ruta = rutaDeOpcion(option.id);
    const std::optional<Json> enviado = cuerpo;
    co_await escribir(api_, std::move(cambio), metodo, ruta, enviado);
}

QCoro::Task<void> MenuRemoteDataSource::reorder(QStringList ids) {
    const Json cuerpo = {{"ids", listaDeTextos(ids)}};
    // The patch takes its ids from the body itself, so the stored order and the requested one
    // can't differ. `cuerpo` is const, and reading a key that isn't there would be undefined
    // behaviour, so "ids" must be set above.
    CambioSinConexion cambio(
        QStringLiteral("El orden del menú"),
        {.parches = {Coleccion::orden(menu(), kOpciones, cuerpo["ids"])}, .refrescar = {menu()}});
    const QString metodo = QStringLiteral("PUT");
    const QString ruta = menu() + QStringLiteral("/order");
    const std::optional<Json> enviado = cuerpo;
    co_await escribir(api_, std::move(cambio), metodo, ruta, enviado);
}

QCoro::Task<void> MenuRemoteDataSource::deleteOption(QString optionId) {
    const QString clave = menu();
    // The stored menu is read only to name the option in the description. If the menu or the
    // option isn't stored, the name stays empty, as in «», and the deletion goes ahead all the
    // same.
    const std::optional<Json> guardado = co_await api_.leerGuardado(clave);
    const std::optional<Json> opcion =
        guardado ? elementoEn(*guardado, kOpciones, Json(optionId.toStdString())) : std::nullopt;
    const QString etiqueta = opcion ? comoTexto(*opcion, "label") : QString();
    CambioSinConexion cambio(
        QStringLiteral("Quitar la opción del menú «") + etiqueta + QStringLiteral("»"),
        {.parches = {Coleccion::quitar(menu(), kOpciones, Json(optionId.toStdString()),
                                       QStringLiteral("parentId"))},
         .refrescar = {menu()},
         .base = laOpcion(optionId)});
    const QString metodo = QStringLiteral("DELETE");
    const QString ruta = rutaDeOpcion(optionId);
    // Left empty on purpose: this DELETE has no body, and the path alone says which option goes.
    const std::optional<Json> sinCuerpo;
    co_await escribir(api_, std::move(cambio), metodo, ruta, sinCuerpo);
}

QCoro::Task<void> MenuRemoteDataSource::addLink(QString optionId, QString title, QString url) {
    const QString titulo = title.trimmed();
    const Json cuerpo = {{"title", titulo.toStdString()}, {"url", url.trimmed().toStdString()}};
    // Used twice by materialNuevo(): as the last path segment, giving ".../attachments/link", and
    // as the "kind" of the local entry. Both uses need the same word.
    const QString tipo = QStringLiteral("link");
    const QString descripcion =
        QStringLiteral("Enlace «") + titulo + QStringLiteral("» en el menú");
    co_await materialNuevo(optionId, tipo, cuerpo, descripcion);
}

QCoro::Task<void> MenuRemoteDataSource::addUbicacion(QString optionId, QString title,
                                                     double latitud, double longitud) {
    const QString titulo = title.trimmed();
    // The keys must match those that Attachment::fromJson() reads, because materialNuevo() copies
    // this body into the stored list as it stands.
    const Json cuerpo = {
        {"title", titulo.toStdString()}, {"latitud", latitud}, {"longitud", longitud}};
    const QString tipo = QStringLiteral("ubicacion");
    const QString descripcion =
        QStringLiteral("Ubicación «") + titulo + QStringLiteral("» en el menú");
    co_await materialNuevo(optionId, tipo, cuerpo, descripcion);
}

// Shared by addLink() and addUbicacion(). It makes a local entry from the body, patches two stored
// answers and sends the request or leaves it in the queue.
QCoro::Task<void> MenuRemoteDataSource::materialNuevo(QString optionId, QString tipo, Json cuerpo,
                                                      QString descripcion) {
    const QString idLocal = nuevoId();
    Json local = {{"kind", tipo.toStdString()}};
    // The body's fields join "kind", so a link becomes {"kind", "title", "url"} and then gets its
    // "id". The id is set last, so no field of the body can replace it.
    for (const auto& [clave, valor] : cuerpo.items()) {
        local[clave] = valor;
    }
    local["id"] = idLocal.toStdString();
    Json enCola = cuerpo;
    enCola["_id"] = idLocal.toStdString();
    const QString lista = material(optionId);
    // Two stored answers change together: the option's own list gains the entry, and its count in
    // the menu rises by one. Without the second patch a stored count of 0 would still tell
    // attachments() that there is nothing to read.
    CambioSinConexion cambio(
        std::move(descripcion),
        {.parches = {Coleccion::alta(lista, QStringLiteral("data"), local),
                     Coleccion::sumar(menu(), kOpciones, Json(optionId.toStdString()),
                                      QStringLiteral("attachmentCount"), 1)},
         .refrescar = {lista, menu()},
         .cuerpoSinConexion = enCola});
    const QString metodo = QStringLiteral("POST");
    const QString ruta = lista + QStringLiteral("/") + tipo;
    const std::optional<Json> enviado = cuerpo;
    co_await escribir(api_, std::move(cambio), metodo, ruta, enviado);
}

QCoro::Task<Json> MenuRemoteDataSource::uploadFile(QByteArray bytes, QString mime, QString nombre,
                                                   QString optionId) {
    // The name is percent-encoded because it stands in the query: "a&b.pdf" goes as "a%26b.pdf",
    // where a bare & would end the value after "a".
    const QString ruta =
        material(optionId) + QStringLiteral("/file?filename=") + codificarRfc3986(nombre);
    // Sent directly and never queued, unlike the other edits, so without a connection the upload
    // fails with an exception. No patch is made here either, so the stored list and count stay as
    // they were.
    Json respuesta = co_await api_.postBytes(ruta, bytes, mime);
    co_return respuesta;
}

QCoro::Task<void> MenuRemoteDataSource::deleteAttachment(QString attachmentId, QString optionId) {
    const QString lista = material(optionId);
    // Mirrors materialNuevo(): the entry leaves the option's list and the count in the menu drops
    // by one, so the two stored answers stay in step.
    CambioSinConexion cambio(
        QStringLiteral("Quitar material del menú"),
        {.parches = {Coleccion::quitar(lista, QStringLiteral("data"),
                                       Json(attachmentId.toStdString())),
                     Coleccion::sumar(menu(), kOpciones, Json(optionId.toStdString()),
                                      QStringLiteral("attachmentCount"), -1)},
         .refrescar = {lista, menu()}});
    const QString metodo = QStringLiteral("DELETE");
    // The server finds the attachment by its own id alone; `optionId` serves only to locate the
    // stored list and the count.
    const QString ruta =
        Ruta(menu() + QStringLiteral("/attachments")).segmento(attachmentId).texto();
    const std::optional<Json> sinCuerpo;
    co_await escribir(api_, std::move(cambio), metodo, ruta, sinCuerpo);
}
