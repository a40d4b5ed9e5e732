#pragma once

#include "core/errors/api_exception.h"
#include "core/offline/cambio_sin_conexion.h"
#include "domain/entities/ficha_clinica.h"
#include "domain/entities/lectura_clinica.h"
#include "domain/entities/receta_certificado.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QString>

#include <initializer_list>
#include <optional>
#include <vector>

class ApiClient;

// The one client of the clinical-record resources under "/api/admin/historia". It holds only
// the ApiClient: whatever survives offline lives in the signed-in user's store, so one instance
// serves every user of the process. Reads are answered from the stored copy without a server;
// every write goes through escribir(), which sends it or queues it with its patches.
//
// Records read a reply's "data" (an entity of defaults when that is no object); a number member
// that holds something else fails the read with ErrorDeFormato.
class HistoriaRemoteDataSource {
public:
    static constexpr const char* kBase = "/api/admin/historia";

    // What a write gives back: the "data" of the server's reply, or of the change's local
    // answer when it was queued.
    struct Escrito {
        Json data;
        bool enCola = false;
    };

    explicit HistoriaRemoteDataSource(ApiClient& api) : api_(api) {}

    // GET .../recetas/{id} and .../certificados/{id}.
    QCoro::Task<HcReceta> receta(QString id);
    QCoro::Task<HcCertificado> certificado(QString id);

    // Sends the write, or queues it when the server cannot be reached (see
    // ApiClient::escribirOEncolar). Throws ApiException, or what the change's check refused.
    QCoro::Task<Escrito> escribir(CambioSinConexion cambio, QString metodo, QString path,
                                  std::optional<Json> cuerpo = {});
    // The same for raw file bytes, POSTed.
    QCoro::Task<Escrito> escribirArchivo(QByteArray bytes, CambioSinConexion cambio, QString path,
                                         QString tipo, std::optional<QString> nombre = {});

    // Whether a failure means there is no server to ask: a network failure or a time-out, or
    // any failure while the store records the server as unreachable. Only then do operations
    // fall back to what this device keeps.
    bool sinServidor(const ApiException& error) const;

    // The path under kBase, each segment (ids included) percent-encoded as one segment:
    // ruta({u"pacientes", id, u"alergias"}). Reads, patches and keys to reload all build on
    // it, so a patch names the key its read was stored under.
    static QString ruta(std::initializer_list<QStringView> segmentos);
    // The stored keys: a patient's file, the plain patient list, the complete one ("todos=1"),
    // a prescription and a certificate.
    static QString claveDeFicha(const QString& pacienteId);
    static QString claveDePacientes();
    static QString claveDeTodosLosPacientes();
    static QString claveDeReceta(const QString& id);
    static QString claveDeCertificado(const QString& id);

    // The shared readers (lectura_clinica.h), under the names the operations use.
    static Json data(const Json& respuesta) { return lectura_clinica::data(respuesta); }
    static std::vector<Json> lista(const Json& v) { return lectura_clinica::lista(v); }
    static std::optional<QString> texto(const Json& v) { return lectura_clinica::texto(v); }
    static std::optional<QDateTime> fecha(const Json& v) { return lectura_clinica::fecha(v); }
    static TextosPorClave mapaDeTextos(const Json& v) { return lectura_clinica::mapaDeTextos(v); }
    static TextosPorClave mapa(const Json& v) { return lectura_clinica::mapa(v); }
    static TextosPorClave mapaSinNulos(const Json& v) { return lectura_clinica::mapaSinNulos(v); }

    // A reply's "data" as a prescription or certificate (defaults when it is no object); also
    // how the answers of their writes are read.
    static HcReceta recetaDe(const Json& respuesta);
    static HcCertificado certificadoDe(const Json& respuesta);

private:
    ApiClient& api_;
};
