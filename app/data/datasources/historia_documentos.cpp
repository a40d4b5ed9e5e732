// The documents of a patient's file and the export of every record.
#include "data/datasources/historia_remote_datasource.h"

#include "core/network/api_client.h"
#include "core/network/encoding.h"
#include "core/utils/ids.h"
#include "core/utils/registro.h"

#include <algorithm>
#include <chrono>
#include <utility>
#include <vector>

namespace {

// subirDocumento writes under this key and bajarDocumento reads from it; id "a1" gives
// "documento/a1". Copies already on the device are found only while the prefix stays the same.
QString claveDeDocumento(const QString& id) {
    return QStringLiteral("documento/") + id;
}

// The upload's query: the file name and the id, then every filled member of the form; a member
// of the same name takes the place of the first two.
Consulta consultaDeSubida(const QString& nombre, const QString& id, const Json& datos) {
    // A list of pairs keeps the order of insertion, and the search below keeps each name from
    // appearing twice.
    std::vector<std::pair<QString, QString>> pares{{QStringLiteral("nombre"), nombre},
                                                   {QStringLiteral("id"), id}};
    if (datos.is_object()) {
        for (const auto& [clave_, valor] : datos.items()) {
            const QString texto_ = textoDeValor(valor);
            // Null and empty members are skipped before the name is looked up, so an empty
            // "nombre" in the form cannot wipe the file's name. A form with "nombre" as "x.pdf"
            // and an empty "titulo" gives that name and the id, with no title.
            if (valor.is_null() || texto_.isEmpty()) {
                continue;
            }
            const QString clave = QString::fromStdString(clave_);
            auto igual = std::find_if(pares.begin(), pares.end(),
                                      [&](const auto& par) { return par.first == clave; });
            if (igual != pares.end()) {
                igual->second = texto_;
            } else {
                pares.emplace_back(clave, texto_);
            }
        }
    }
    Consulta consulta;
    for (auto& [clave, valor] : pares) {
        consulta.agregar(std::move(clave), std::move(valor));
    }
    return consulta;
}

// The entry a queued upload puts first in the stored file's documents.
Json documentoLocal(const QString& id, const Json& datos, const QString& nombre,
                    const QString& tipo, qsizetype tamano, const QString& ahora) {
    // The file name stands in when the form brings no title; subirDocumento uses the same fallback
    // in its description, so the two texts agree.
    const QString titulo = comoTexto(datos, "titulo", nombre);
    return {{"id", utf8(id)},
            {"consultaId", miembro(datos, "consultaId")},
            {"categoria", utf8(comoTexto(datos, "categoria", QStringLiteral("otro")))},
            {"titulo", utf8(titulo)},
            {"descripcion", miembro(datos, "descripcion")},
            {"fecha", miembro(datos, "fecha")},
            {"nombre", utf8(nombre)},
            {"mime", utf8(tipo)},
            {"tamano", qint64(tamano)},
            {"activo", true},
            {"subidoAt", utf8(ahora)},
            {"subidoPor", nullptr}};
}

}  // namespace

QCoro::Task<QString> HistoriaRemoteDataSource::subirDocumento(QString pacienteId, QByteArray bytes,
                                                              Json datos, QString tipo,
                                                              QString nombre) {
    const QString id = nuevoId();
    // The form's fields travel in the query because the bytes are handed over on their own as the
    // file.
    const QString path = ruta({u"pacientes", pacienteId, u"documentos"}) + u'?' +
                         consultaDeSubida(nombre, id, datos).texto();
    const QString clave = claveDeFicha(pacienteId);
    const QString descripcion =
        QStringLiteral("Documento «") + comoTexto(datos, "titulo", nombre) + QStringLiteral("»");
    Json entrada = documentoLocal(id, datos, nombre, tipo, bytes.size(), ahora());
    // The change takes the document's own id. bajarDocumento relies on it when it looks for an
    // upload's bytes under "subida/" plus that id.
    CambioSinConexion cambio(
        descripcion,
        {.id = id,
         .respuestaLocal = Json{{"data", {{"id", utf8(id)}}}},
         .parches = {ParcheGuardado{clave,
                                    QStringLiteral("historia.lista.alta"),
                                    {{"lista", "documentos"}, {"item", std::move(entrada)}}}},
         .refrescar = {clave}});
    // Qt shares the data between the two arrays, so this duplicates no bytes, and the original
    // remains at hand for the stored copy.
    const QByteArray copia = bytes;
    const Escrito escrito = co_await escribirArchivo(copia, std::move(cambio), path, tipo, nombre);
    // A copy under the document's key is made only when the upload did not stay in the queue. A
    // failure to store it is logged in guardarCopia and does not undo an upload that has already
    // gone through.
    if (!escrito.enCola) {
        const QString guardarEn = claveDeDocumento(id);
        co_await guardarCopia(guardarEn, bytes, nombre, tipo);
    }
    // The id in the answer wins; the one made here is the fallback.
    if (escrito.data.is_object()) {
        co_return comoTexto(escrito.data, "id", id);
    }
    co_return QString(id);
}

QCoro::Task<HistoriaRemoteDataSource::BytesDelServidor> HistoriaRemoteDataSource::bytesDelServidor(
    QString path) {
    // The result holds either the bytes or the failure. Only errors that mean there is no server
    // become a result; the others are thrown on, so bajarDocumento does not cover them with a
    // stored copy.
    try {
        QByteArray bytes = co_await api_.getBytes(path);
        co_return BytesDelServidor{.bytes = std::move(bytes)};
    } catch (const ApiException& e) {
        if (!sinServidor(e)) {
            throw;
        }
        co_return BytesDelServidor{.fallo = e};
    }
}

QCoro::Task<void> HistoriaRemoteDataSource::guardarCopia(QString clave, QByteArray bytes,
                                                         std::optional<QString> nombre,
                                                         QString tipo) {
    // Keeping the copy is a convenience, so an ApiException ends in the log. Exceptions of other
    // types still reach the caller.
    try {
        co_await api_.guardarArchivoEnCopia(clave, bytes, nombre, tipo);
    } catch (const ApiException& e) {
        qCWarning(lcOffline) << "no se guardó en este aparato la copia de" << clave << ":"
                             << e.message();
    }
}

QCoro::Task<void> HistoriaRemoteDataSource::editarDocumento(QString id, Json campos,
                                                            QString pacienteId) {
    // The description has to be built before campos is moved away in the call below. There is no
    // co_await, so this is an ordinary function that hands on the task it gets.
    const QString descripcion = u"Cambio en el documento: "_qs + comoTexto(campos, "titulo");
    return cambioEnLaFicha(u"documentos"_qs, std::move(id), std::move(campos), descripcion,
                           std::move(pacienteId));
}

QCoro::Task<QByteArray> HistoriaRemoteDataSource::bajarDocumento(QString id, QString pacienteId) {
    const QString path = ruta({u"documentos", id, u"archivo"});
    // The server comes first, and the stored copies are read only when it cannot be reached.
    const BytesDelServidor delServidor = co_await bytesDelServidor(path);
    if (delServidor.bytes) {
        co_return *delServidor.bytes;
    }
    const QString enCopia = claveDeDocumento(id);
    std::optional<ArchivoGuardado> guardado = co_await api_.leerArchivoGuardado(enCopia);
    if (!guardado) {
        // Second place to look: the bytes of an upload made on this device, for which
        // subirDocumento made no copy under the document's key.
        const QString subida = QStringLiteral("subida/") + id;
        guardado = co_await api_.leerArchivoGuardado(subida);
    }
    if (!guardado) {
        // The 7 and 30 days are fixed words in this message, so they need changing by hand if
        // those periods change.
        throw ApiException(
            QStringLiteral("Sin conexión, y este documento no está guardado en este aparato. Se "
                           "guardan los de los pacientes con cita en los próximos 7 días y los "
                           "subidos en los últimos 30."),
            std::nullopt, ApiErrorType::network);
    }
    const QString accion = QStringLiteral("documento");
    // Reported only when a stored copy is about to be shown, and awaited before the bytes are
    // returned.
    co_await avisarVistaSinConexion(pacienteId, accion);
    co_return QByteArray(guardado->datos);
}

QCoro::Task<QByteArray> HistoriaRemoteDataSource::exportarTodo() {
    // Producing the archive of every record can take minutes.
    const QString path = ruta({u"exportar"});
    // 300 seconds, or five minutes, passed as 300000 milliseconds. The downloads in
    // bytesDelServidor give no wait of their own. No stored copy is tried here, so without a
    // server the export fails.
    const std::chrono::milliseconds espera = std::chrono::seconds(300);
    const QByteArray bytes = co_await api_.getBytes(path, espera);
    co_return bytes;
}
