// The shop's customer book through its sales data source: the search, the card, the partner
// switch and the create-or-edit write, queued with the device's own record when the server is
// out of reach.
#include "data/datasources/tienda_remote_datasource.h"

#include "core/network/api_client.h"
#include "core/network/encoding.h"
#include "core/offline/caminos.h"
#include "core/utils/clock.h"
#include "domain/entities/lectura_tienda.h"

using namespace Qt::StringLiterals;

namespace {

const QString kClientesGuardados = QString::fromLatin1(TiendaRemoteDataSource::kClientes);
const QString kListaDeClientes = u"data"_s;
const QString kNumeroDeCliente = u"numero"_s;

// The stored customers: the objects of the list, nothing when the answer is not one.
Json clientesGuardados(const std::optional<Json>& respuesta) {
    // An answer that is absent gives an empty array, the same as one whose "data" holds no
    // objects, so guardarCliente can pass the result to revisarCliente without a case of its own
    // for a device that has stored nothing yet.
    Json clientes = Json::array();
    for (const Json& c : respuesta ? lista(*respuesta, "data") : Json::array()) {
        if (c.is_object()) {
            clientes.push_back(c);
        }
    }
    return clientes;
}

// Tries the texts in the order given and returns the first that is not blank, trimmed: {"  ", "Ana
// ", "0991"} gives "Ana". When all are blank the result is an empty string.
QString primerNombreNoVacio(std::initializer_list<QString> textos) {
    for (const QString& t : textos) {
        if (!t.trimmed().isEmpty()) {
            return t.trimmed();
        }
    }
    return {};
}

}  // namespace

// For "0991" this gives "/api/admin/tienda/clientes/0991". cliente() reads from this path and
// guardarCliente() refreshes and patches the stored card under it, so both must go on building it
// here; otherwise an edit made offline would not show on the card.
QString TiendaRemoteDataSource::rutaDeCliente(const QString& numero) {
    return Ruta(kClientesGuardados).segmento(numero).texto();
}

QCoro::Task<std::vector<ClienteTienda>> TiendaRemoteDataSource::clientes(QString buscar) {
    const QString texto = buscar.trimmed();
    const QString path = kClientesGuardados;
    // A blank search sends no query at all, which leaves the bare path. That is the key under
    // which guardarCliente looks up and patches the stored list.
    ApiClient::OpcionesGet opciones{
        .queryParameters =
            texto.isEmpty() ? std::nullopt : std::optional<Json>(Json{{"buscar", utf8(texto)}})};
    const Json respuesta = co_await api_.get(path, std::move(opciones));
    co_return tienda::registrosDe<ClienteTienda>(respuesta, "data");
}

QCoro::Task<FichaCliente> TiendaRemoteDataSource::cliente(QString numero) {
    const QString path = rutaDeCliente(numero);
    const Json respuesta = co_await api_.get(path);
    co_return FichaCliente::fromJson(objeto(respuesta, "data"));
}

QCoro::Task<FichaCliente> TiendaRemoteDataSource::socia(QString numero, bool activa,
                                                        bool nuevoCodigo) {
    const QString path = Ruta(kClientesGuardados).segmento(numero).segmento(u"socia").texto();
    Json cuerpo = Json::object();
    cuerpo["activa"] = activa;
    // The key goes out only when a new code is asked for, while "activa" is sent on each call.
    if (nuevoCodigo) {
        cuerpo["nuevoCodigo"] = true;
    }
    ApiClient::OpcionesPost opciones{.data = std::move(cuerpo)};
    // This goes straight to the server with no queued change. The answer is dropped and the card
    // is read again, so a post that throws ends the coroutine before that read.
    co_await api_.post(path, std::move(opciones));
    FichaCliente ficha = co_await cliente(numero);
    co_return ficha;
}

// Prepares all that the offline case needs (check, local record, patches) before the single write
// at the end, since escribirOEncolar takes both outcomes at once. The caller gets a customer built
// from "data" of whichever answer comes back.
QCoro::Task<ClienteTienda> TiendaRemoteDataSource::guardarCliente(Json datos,
                                                                  std::optional<QString> numero) {
    const QString rutaLista = kClientesGuardados;
    const std::optional<Json> respuestaGuardada = co_await api_.leerGuardado(rutaLista);
    const Json guardados = clientesGuardados(respuestaGuardada);
    // Erasing by key throws on a Json that is no object, hence the type test before it.
    if (numero && datos.is_object()) {
        // The phone of a customer stays: the number is its key.
        datos.erase("telefono");
    }
    // An edit keeps the number it was given; a new customer takes it from the typed phone. If that
    // yields no number, no local record and no patches are made, but the write is still tried.
    const std::optional<QString> clave =
        numero ? numero : numeroDeTelefono(comoTexto(datos, "telefono"));

    std::optional<Json> guardado;
    std::optional<Json> local;
    if (clave) {
        guardado = respuestaGuardada ? elementoEn(*respuestaGuardada, kListaDeClientes,
                                                  aJson(*clave), kNumeroDeCliente)
                                     : std::nullopt;
        local = clienteLocal(*clave, datos, guardado, hoyIso(api_.reloj().ahora()));
    }
    // The name is only for the description of the change: the typed one first, then the stored
    // one, then the number.
    const QString nombre = primerNombreNoVacio(
        {comoTexto(datos, "nombre"), guardado ? comoTexto(*guardado, "nombre") : QString(),
         clave.value_or(QString())});

    // The check runs now, against the list as stored at this moment, and its finished result is
    // what the queue step receives. Without a local record the local answer's "data" is null.
    CambioSinConexion::Opciones opciones{
        .respuestaLocal = Json{{"data", local ? *local : Json()}},
        .refrescar = {kClientesGuardados},
        .antesDeEncolar = revisionYaHecha(revisarCliente(datos, guardados, numero))};
    if (clave) {
        opciones.refrescar << rutaDeCliente(*clave);
    }
    // An edit shows in two stored answers: the customer inside the list, found by "numero", and
    // the card, whose "data" is a single record and so takes a null id.
    if (local && numero) {
        opciones.parches = {Coleccion::cambio(kClientesGuardados, kListaDeClientes, aJson(*numero),
                                              *local, kNumeroDeCliente),
                            Coleccion::cambio(rutaDeCliente(*numero), u"data"_s, Json(), *local)};
    } else if (local) {
        // A new customer goes to the front of the stored list, identified by "numero" as in the
        // edit case.
        opciones.parches = {Coleccion::alta(kClientesGuardados, kListaDeClientes, *local,
                                            {.alFinal = false, .llave = kNumeroDeCliente})};
    }
    // Only an edit has an earlier record to point at, so a new customer leaves base unset.
    if (numero) {
        opciones.base = DondeEsta{.clave = kClientesGuardados,
                                  .camino = kListaDeClientes,
                                  .id = aJson(*numero),
                                  .campoId = kNumeroDeCliente};
    }
    CambioSinConexion cambio(
        (numero ? u"Cambio en el cliente «"_s : u"Nuevo cliente: «"_s) + nombre + u"»"_s,
        std::move(opciones));
    const QString metodo = numero ? u"PUT"_s : u"POST"_s;
    const QString path = numero ? rutaDeCliente(*numero) : kClientesGuardados;
    // Copied after the erase above, so the body of an edit goes out without "telefono".
    const std::optional<Json> enviado = datos;
    const ApiClient::Resultado r =
        co_await api_.escribirOEncolar(std::move(cambio), metodo, path, enviado);
    co_return ClienteTienda::fromJson(objeto(r.datos, "data"));
}
