#pragma once

#include "core/errors/api_exception.h"
#include "core/network/talonarios.h"
#include "core/offline/cambio_sin_conexion.h"
#include "core/utils/cadena.h"
#include "domain/entities/ficha_clinica.h"
#include "domain/entities/lectura_clinica.h"
#include "domain/entities/receta_certificado.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QString>

#include <initializer_list>
#include <memory>
#include <optional>
#include <vector>

class ApiClient;
class FirmanteDelAparato;

// The one client of the clinical-record resources under "/api/admin/historia". It holds only
// the ApiClient and the turns of the issues: whatever survives offline lives in the signed-in
// user's store, so one instance serves every user of the process. Reads are answered from the
// stored copy without a server; every write goes through escribir(), which sends it or queues it
// with its patches.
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

    // What guardarFicha changes.
    struct DatosDeFicha {
        // "sin_conocidas" marks that the patient has no known allergies.
        std::optional<QString> alergiasEstado{};
        // Only then is `fechaNacimiento` sent (none clears it).
        bool cambiarFecha = false;
        std::optional<QString> fechaNacimiento{};
        std::optional<QString> motivoCambio{};
    };

    // One page of a file's change log, newest first; `siguiente` is the cursor of the older
    // page, none on the last one.
    struct PaginaDeCambios {
        std::vector<Json> cambios;
        std::optional<QString> siguiente;
    };

    struct ConsultaAtendida {
        QString consultaId;
        QString pacienteId;
    };

    // What the editor saves of a draft.
    struct BorradorDeConsulta {
        // The section texts by key, as the editor gives them.
        Json textos = Json::object();
        Json signos = Json::object();
        qint64 revision = 1;
        std::vector<HcDiagnostico> diagnosticos{};
        std::optional<QString> signosIncompletos{};
        std::optional<QString> notaPrivada{};
        std::optional<Json> nutricion{};
        std::optional<Json> psicologia{};
        std::optional<Json> pediatria{};
    };

    explicit HistoriaRemoteDataSource(ApiClient& api) : api_(api) {}

    // GET .../recetas/{id} and .../certificados/{id}.
    QCoro::Task<HcReceta> receta(QString id);
    QCoro::Task<HcCertificado> certificado(QString id);

    // Patients and their file (historia_fichas.cpp). `buscar` is sent trimmed, and not at all
    // when blank. Offline the stored copies answer, with the queued changes in them.
    QCoro::Task<std::vector<HcPacienteResumen>> pacientes(QString buscar);
    QCoro::Task<HcFicha> ficha(QString pacienteId);
    // `identificacion`: the identification dialog's fields (`documento`, the name parts,
    // `sinSegundoApellido`, ...). Returns the new patient's id, made here, so an offline patient
    // is the same record on the server. The stored lists and a stored file show it at once.
    QCoro::Task<QString> crearPaciente(std::optional<QString> contacto,
                                       std::optional<QString> fechaNacimiento, Json identificacion);
    // The same fields, with `fechaNacimiento` and maybe `motivoCambio`; the reason goes to the
    // server's change log only, never into the stored file.
    QCoro::Task<void> identificacion(QString pacienteId, Json campos);
    QCoro::Task<void> guardarFicha(QString pacienteId, DatosDeFicha datos);
    // Throws ErrorDeFormato when the reply is not a page.
    QCoro::Task<PaginaDeCambios> cambios(QString pacienteId, std::optional<QString> antes = {});
    QCoro::Task<std::vector<HcAcceso>> accesos(QString pacienteId);

    // The file's entries. A creation makes the entry's id here; an edit's `motivoCambio` goes
    // to the server only. Entries are switched off by an edit, never deleted.
    QCoro::Task<void> crearAlergia(QString pacienteId, Json campos);
    QCoro::Task<void> editarAlergia(QString id, Json campos, QString pacienteId);
    QCoro::Task<void> crearMedicamento(QString pacienteId, Json campos);
    QCoro::Task<void> editarMedicamento(QString id, Json campos, QString pacienteId);
    QCoro::Task<void> crearAntecedente(QString pacienteId, Json campos);
    QCoro::Task<void> editarAntecedente(QString id, Json campos, QString pacienteId);
    QCoro::Task<void> crearExamen(QString pacienteId, Json campos);
    QCoro::Task<void> editarExamen(QString id, Json campos, QString pacienteId);
    QCoro::Task<void> crearVacuna(QString pacienteId, Json campos);
    QCoro::Task<void> editarVacuna(QString id, Json campos, QString pacienteId);

    // Consultations (historia_consultas.cpp). `paciente` is the patient's name, for the text
    // of a queued change.
    QCoro::Task<QString> nuevaConsulta(QString pacienteId, std::optional<QString> paciente = {});
    // Opens the consultation of an appointment. While the server is known to be unreachable,
    // the own open draft of that appointment is reused. Without a patient it is never queued.
    QCoro::Task<ConsultaAtendida> atender(QString citaId, QString paciente,
                                          std::optional<QString> pacienteId);
    // Returns the draft's revision now; offline saves of one draft merge into one change.
    QCoro::Task<qint64> guardarConsulta(QString id, BorradorDeConsulta borrador, QString pacienteId,
                                        QString paciente);
    // Offline, refused with 400 and what the national form still lacks.
    QCoro::Task<void> finalizar(QString id, QString paciente, QString pacienteId, qint64 revision);
    // Offline, refused with 409 while prescriptions or certificates hang on it.
    QCoro::Task<void> descartarConsulta(QString id, QString paciente, QString pacienteId);
    QCoro::Task<void> adenda(QString consultaId, QString motivo, QString pacienteId, QString texto);
    // The search text goes unchanged: the search is the server's.
    QCoro::Task<std::vector<HcDiagnostico>> cie10(QString buscar);

    // Prescriptions and certificates (historia_recetas.cpp, historia_certificados.cpp). Made,
    // saved or issued offline, they are built here as the server would answer, from the stored
    // file and the stored prescriber data; an offline issue takes a number of this device's
    // booklet and the PDF is drawn here. Issues of one kind take turns, so two never choose
    // the same number.
    struct RecetaEscrita {
        std::optional<QString> ciudad{};
        std::vector<HcDiagnostico> diagnosticos{};
        std::optional<QString> indicaciones{};
        std::vector<HcMedicamentoReceta> medicamentos{};
        std::optional<double> pesoKg{};
        qint64 revision = 1;
        std::optional<QString> signosAlarma{};
        std::optional<qint64> vigenciaDias{};
    };
    struct CertificadoEscrito {
        std::optional<QString> ciudad{};
        std::optional<QString> contingencia{};
        std::optional<QString> destinatario{};
        std::vector<HcDiagnostico> diagnosticos{};
        // "HH:mm".
        std::optional<QString> horaDesde{};
        std::optional<QString> horaHasta{};
        std::optional<QString> justificacion{};
        std::optional<QString> observaciones{};
        // "yyyy-MM-dd".
        std::optional<QString> reposoDesde{};
        std::optional<qint64> reposoDias{};
        std::optional<QString> reposoTipo{};
        qint64 revision = 1;
    };
    // The new draft's id ("" when the answer holds none).
    QCoro::Task<QString> nuevaReceta(QString pacienteId, QString consultaId);
    QCoro::Task<HcReceta> guardarReceta(QString id, RecetaEscrita receta);
    QCoro::Task<HcReceta> emitirReceta(QString id, qint64 revision);
    // Annuls an issued prescription, or discards a draft.
    QCoro::Task<void> anularReceta(QString id, std::optional<QString> motivo = {});
    // `tipo`: "atencion" or "reposo".
    QCoro::Task<QString> nuevoCertificado(QString pacienteId, QString consultaId, QString tipo);
    QCoro::Task<HcCertificado> guardarCertificado(QString id, CertificadoEscrito certificado);
    QCoro::Task<HcCertificado> emitirCertificado(QString id, qint64 revision);
    QCoro::Task<void> anularCertificado(QString id, std::optional<QString> motivo = {});

    // This device's number booklets (historia_talonario.cpp): the numbers the server reserved
    // for it, kept in the store's meta. A booklet that cannot be read is empty; none of these
    // throws.
    QCoro::Task<std::vector<qint64>> talonario();
    QCoro::Task<std::vector<qint64>> talonarioDeCertificados();
    // The smallest number no pending queued issue of the kind holds.
    QCoro::Task<std::optional<qint64>> libreDelTalonario();
    QCoro::Task<std::optional<qint64>> libreDeCertificados();
    // Drops every occurrence of the number.
    QCoro::Task<void> gastarDelTalonario(qint64 numero);
    QCoro::Task<void> gastarDeCertificados(qint64 numero);
    // The number a queued issue body holds.
    static std::optional<qint64> apartadoDe(const QString& cuerpo);

    static QString rutaReceta(const QString& id);
    static QString rutaCertificado(const QString& id);
    // The maps of a list value; an empty list otherwise.
    static Json mapas(const Json& valor);
    // A consultation's weight in kg: "72,5" is 72.5; kept only above 0 and below 400.
    static std::optional<double> peso(const Json& valor);
    // Six digits at least: 7 is "000007".
    static QString numeroDe(qint64 numero);
    // The document fonts, read once per process from the application's assets.
    struct FuentesDelPdf {
        QByteArray negrita;
        QByteArray regular;
    };
    static const FuentesDelPdf& fuentesDelPdf();
    // The builder of an issued document's PDF (armarRecetaPdf, armarCertificadoPdf).
    using ArmarPdf = QCoro::Task<QByteArray> (*)(Json datos, QByteArray negrita, QByteArray regular,
                                                 QDateTime ahora, std::optional<Json> anulado,
                                                 bool copia);

    // Documents, the export, the record's PDF, the prescription's and certificate's PDFs with
    // their signed copies, and the prescriber's data (historia_documentos.cpp,
    // historia_pdf_descarga.cpp, historia_firmadas.cpp).

    // The record's PDF and the file name to offer for it.
    struct PdfDeHistoria {
        QByteArray bytes;
        QString nombre;
    };

    // `datos`: the document form (`titulo`, `categoria`, `fecha`, `descripcion`,
    // `consultaId`). Returns the document's id, made here, so a document uploaded offline is
    // the same record on the server; meanwhile the stored file lists it as pending and
    // bajarDocumento serves the queued bytes.
    QCoro::Task<QString> subirDocumento(QString pacienteId, QByteArray bytes, Json datos,
                                        QString tipo, QString nombre);
    QCoro::Task<void> editarDocumento(QString id, Json campos, QString pacienteId);
    // Without a server, the copy kept on this device (a notice of the view is queued).
    QCoro::Task<QByteArray> bajarDocumento(QString id, QString pacienteId);
    // The archive of every clinical record (a ZIP); it needs the server.
    QCoro::Task<QByteArray> exportarTodo();

    // Online the server prepares the PDF and it is fetched from its link; without a server it
    // is built here from the stored file (pdfSinConexion).
    QCoro::Task<PdfDeHistoria> descargarPdf(QString pacienteId, std::optional<QString> consultaId,
                                            bool paraFirmar);
    // The address of the PDF the server prepared. It stays on the server's own origin, or the
    // request fails.
    QCoro::Task<QString> enlacePdf(QString pacienteId, std::optional<QString> consultaId,
                                   bool paraFirmar);
    // From the file stored on this device; a notice of the view is queued for the server.
    QCoro::Task<PdfDeHistoria> pdfSinConexion(QString pacienteId, std::optional<QString> consultaId,
                                              bool paraFirmar);
    // A stored certificate as the data its PDF is drawn from.
    static Json datosDeLaVista(const Json& certificado);

    // The PDF, or with `firmada` its signed version. Without a server: the copy issued or
    // signed on this device, or one rebuilt from the saved data.
    QCoro::Task<QByteArray> pdfReceta(QString id, bool firmada);
    QCoro::Task<QByteArray> pdfCertificado(QString id, bool firmada);
    // Signed with the device signature; `firmante` must outlive the call.
    QCoro::Task<QByteArray> firmarRecetaAqui(QString id, const FirmanteDelAparato& firmante,
                                             QString numero);
    QCoro::Task<QByteArray> firmarCertificadoAqui(QString id, const FirmanteDelAparato& firmante,
                                                  QString razon);
    // Uploads a PDF signed here, or queues it; the signed copy stays on this device. The result
    // is the answer's "data" with `enCola`. A 409 whose `confirmar` is "requerido" is answered
    // by calling again with `confirmar`.
    QCoro::Task<Json> subirRecetaFirmadaAqui(QString id, bool confirmar, QString emisor,
                                             QByteArray pdf, QString titular);
    QCoro::Task<Json> subirCertificadoFirmadoAqui(QString id, bool confirmar, QString emisor,
                                                  QByteArray pdf, QString titular);
    // A copy signed elsewhere: an electronic one needs the server and is never queued (the
    // result has no `enCola`); a photo or scan of a copy signed by hand may be queued.
    QCoro::Task<Json> subirRecetaFirmada(QString id, QByteArray bytes, bool electronica,
                                         QString tipo, bool confirmar = false);
    QCoro::Task<Json> subirCertificadoFirmado(QString id, QByteArray bytes, bool electronica,
                                              QString tipo, bool confirmar = false);
    QCoro::Task<MisDatosReceta> misDatosDeReceta();
    // Never queued: it fails without a server.
    QCoro::Task<void> guardarMisDatosDeReceta(std::optional<QString> contactoReceta,
                                              std::optional<QString> profesion,
                                              std::optional<QString> registroAcess);
    QCoro::Task<std::optional<QString>> cuentaPropia();

private:
    // What tells a prescription's operations from a certificate's.
    struct Gemelo;
    static const Gemelo& deReceta();
    static const Gemelo& deCertificado();
    QCoro::Task<QByteArray> pdfDe(const Gemelo& gemelo, QString id, bool firmada);
    // The saved copy drawn again here, marked as a copy (and annulled when it is).
    QCoro::Task<QByteArray> reconstruido(const Gemelo& gemelo, Json guardada);
    // The PDF to sign: the copy issued here while the server has none, else the server's.
    QCoro::Task<QByteArray> originalParaFirmar(const Gemelo& gemelo, QString id);
    QCoro::Task<Json> subirFirmadaAqui(const Gemelo& gemelo, QString id, bool confirmar,
                                       QString emisor, QByteArray pdf, QString titular);
    QCoro::Task<Json> subirFirmada(const Gemelo& gemelo, QString id, QByteArray bytes,
                                   bool electronica, QString tipo, bool confirmar);
    QCoro::Task<std::optional<QByteArray>> firmadaGuardada(const Gemelo& gemelo, QString id);
    // GET as bytes. Without a server to ask, none and the failure; any other failure is thrown.
    struct BytesDelServidor {
        std::optional<QByteArray> bytes{};
        std::optional<ApiException> fallo{};
    };
    QCoro::Task<BytesDelServidor> bytesDelServidor(QString path);
    // Keeps a copy on this device for the offline views. What was sent stays sent: a store that
    // cannot keep it only costs the offline view, so the failure is logged.
    QCoro::Task<void> guardarCopia(QString clave, QByteArray bytes, std::optional<QString> nombre,
                                   QString tipo);
    // The server's address of the prepared PDF, as it gave it.
    QCoro::Task<QString> urlDelEnlace(QString pacienteId, std::optional<QString> consultaId,
                                      bool paraFirmar);
    QString enlaceDe(const QString& url) const;
    // Tells the server that clinical material was seen without it; never fails.
    QCoro::Task<void> avisarVistaSinConexion(QString pacienteId, QString accion);
    // The same notice; its failure reaches the caller.
    QCoro::Task<void> avisoDeVista(QString pacienteId, QString accion);

public:
    // The name from the identification's parts (the second surname left out when the patient
    // has none), blanks trimmed; none when no part is written.
    static std::optional<QString> nombreDePartes(const Json& campos);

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

    // A reply's "data" as a file, prescription or certificate (defaults when it is no object);
    // also how the answers of their writes are read.
    static HcFicha fichaDe(const Json& respuesta);
    static HcReceta recetaDe(const Json& respuesta);
    static HcCertificado certificadoDe(const Json& respuesta);

private:
    // The write of the patient's own data in the stored file.
    QCoro::Task<void> delPaciente(QString pacienteId, QString path, Json cuerpo, Json campos,
                                  QString descripcion);
    QCoro::Task<void> altaEnLaFicha(QString pacienteId, QString lista, Json campos,
                                    QString descripcion);
    QCoro::Task<void> cambioEnLaFicha(QString lista, QString id, Json campos, QString descripcion,
                                      QString pacienteId);
    Json consultaLocal(const QString& id, const std::optional<QString>& autorId,
                       const std::optional<QString>& citaId) const;
    CambioSinConexion consultaNueva(const Json& consulta, QString descripcion,
                                    const QString& pacienteId, Json respuestaLocal) const;
    // The stored file's "data", when it is an object.
    QCoro::Task<std::optional<Json>> fichaEnCopia(QString pacienteId);
    // The checks of finalising and discarding against the stored file, run before queuing.
    QCoro::Task<std::optional<ApiException>> loQueFaltaSinConexion(QString pacienteId,
                                                                   QString consultaId);
    QCoro::Task<std::optional<ApiException>> colgadosSinConexion(QString pacienteId,
                                                                 QString consultaId);
    // "now" in UTC as ISO 8601.
    QString ahora() const;

    // Prescriptions, certificates and their booklets.
    struct ParaRecetar {
        QString consultorio;
        Json ficha;
        Json misDatos;
    };
    // An issue as its offline check gets it.
    struct Emision {
        QString cuando;
        std::optional<qint64> apartado;
        std::optional<QString> dispositivo;
        QString id;
        QString pacienteId;
        std::optional<Json> guardada;
        qint64 revision = 1;
    };
    // The stored answer of `path` unwrapped, when it is an object.
    QCoro::Task<std::optional<Json>> guardada(QString path);
    // What an offline document is made from; none without the stored file or prescriber data.
    QCoro::Task<std::optional<ParaRecetar>> paraRecetar(QString pacienteId);
    QCoro::Task<std::vector<qint64>> talonarioDe(Talonario talonario);
    QCoro::Task<std::optional<qint64>> libreDe(Talonario talonario);
    QCoro::Task<void> gastarDe(Talonario talonario, qint64 numero);
    // Drafting and saving a prescription or certificate: what differs by kind, defined where
    // the two are (historia_emision.h).
    struct BorradorNuevo;
    struct BorradorGuardado;
    // The new draft's id.
    QCoro::Task<QString> crearBorrador(BorradorNuevo clase, QString pacienteId, QString consultaId);
    QCoro::Task<std::optional<ApiException>> nuevoSinConexion(
        std::shared_ptr<RellenoDelCambio> relleno, BorradorNuevo clase, QString id,
        QString pacienteId, QString consultaId, QString creadoAt);
    // The object of the answer.
    QCoro::Task<Json> guardarBorrador(BorradorGuardado clase, QString id, QString path,
                                      Json cuerpo);
    QCoro::Task<std::optional<ApiException>> guardadoSinConexion(
        std::shared_ptr<RellenoDelCambio> relleno, BorradorGuardado clase, QString id,
        std::optional<Json> copia, Json cuerpo);
    QCoro::Task<HcReceta> emitirRecetaEnSuTurno(QString id, qint64 revision);
    QCoro::Task<std::optional<ApiException>> emitirAqui(std::shared_ptr<RellenoDelCambio> relleno,
                                                        Emision emision);
    QCoro::Task<HcCertificado> emitirCertificadoEnSuTurno(QString id, qint64 revision);
    QCoro::Task<std::optional<ApiException>> emitirCertificadoAqui(
        std::shared_ptr<RellenoDelCambio> relleno, Emision emision);
    // Issuing a prescription or certificate: what differs by kind.
    using EmitirAqui = QCoro::Task<std::optional<ApiException>> (HistoriaRemoteDataSource::*)(
        std::shared_ptr<RellenoDelCambio>, Emision);
    struct ClaseDeEmision {
        Talonario talonario;
        QString ruta;
        QString clave;
        QString descripcion;
        // The refusal offline without a free number.
        QString sinNumeros;
        EmitirAqui aqui;
    };
    // The object of the answer, or of the local view when queued.
    QCoro::Task<Json> emitir(ClaseDeEmision clase, QString id, qint64 revision);
    QCoro::Task<std::optional<ApiException>> emisionSinConexion(
        std::shared_ptr<RellenoDelCambio> relleno, ClaseDeEmision clase, Emision emision);
    // What an offline issue made here: its document, its view and its row in the file.
    struct Emitido {
        Talonario talonario;
        QString clave;
        QString lista;
        ArmarPdf armar;
        QString archivo;
        QString nombre;
        Json datos;
        Json vista;
        Json campos;
    };
    // Draws and keeps the PDF, fills what is queued and spends the number.
    QCoro::Task<std::optional<ApiException>> terminarAqui(std::shared_ptr<RellenoDelCambio> relleno,
                                                          Emision emision, Emitido emitido);
    // Annulling a prescription or certificate: the words of the kind.
    struct Anulacion {
        QString ruta;
        QString clave;
        QString lista;
        // "anulada" / "anulado", and the member names that go with it.
        QString anulado;
        const char* miembro;
        const char* anuladoAt;
        QString descartado;
        QString anuladoDescripcion;
    };
    QCoro::Task<void> anular(const Anulacion& clase, QString id, std::optional<QString> motivo);

    ApiClient& api_;
    // One issue of a kind at a time: choosing and spending a number never overlap.
    CadenaSerial turnoDeRecetas_;
    CadenaSerial turnoDeCertificados_;
};
