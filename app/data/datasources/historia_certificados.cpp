// The life of a medical certificate, the twin of a prescription's: an attendance record or a
// rest certificate, drafted for a consultation, saved, issued with its number, annulled.
#include "data/datasources/historia_emision.h"

#include "core/network/api_client.h"
#include "core/offline/reglas_certificado.h"
#include "core/offline/reglas_receta.h"
#include "core/pdf/certificado_pdf.h"
#include "core/utils/clock.h"
#include "core/utils/ids.h"
#include "core/utils/lectores.h"

#include <utility>

using namespace historia_emision;

// Saving, issuing and annulling all take their path from here. guardarCertificado also hands it to
// revisionVigente as a key, so a path built in another way would not match.
QString HistoriaRemoteDataSource::rutaCertificado(const QString& id) {
    return ruta({u"certificados", id});
}

// Describes the draft in a BorradorNuevo and leaves the work to crearBorrador. The server's body
// holds only the type; the `vista` function builds the local picture of the draft, made of the
// full view and its row in the list.
QCoro::Task<QString> HistoriaRemoteDataSource::nuevoCertificado(QString pacienteId,
                                                                QString consultaId, QString tipo) {
    // Any type other than "reposo" is handled as an attendance record, here and in the issuing
    // below.
    const bool reposo = tipo == u"reposo";
    const BorradorNuevo clase{
        .lista = QStringLiteral("certificados"),
        .clave = &claveDeCertificado,
        .descripcion = reposo ? QStringLiteral("Certificado de reposo nuevo")
                              : QStringLiteral("Constancia de atención nueva"),
        .cuerpo = {{"tipo", utf8(tipo)}},
        .vista = [tipo, reposo](const BorradorNuevo::Datos& nuevo) {
            // The date and time of the attention are derived from the patient's record and the
            // consultation, and feed the view and the row alike, so the two agree.
            const AtencionDeLaConsulta atencion =
                atencionDeLaConsulta(nuevo.para.ficha, nuevo.consultaId, nuevo.ahora);
            // A rest certificate starts with the consultation's diagnoses, the attention's date as
            // its first day, and preset values for type and contingency. The number of days stays
            // null until someone writes it. An attendance record gets nulls and an empty list in
            // those places.
            const Json campos = {
                {"ciudad", miembro(nuevo.para.misDatos, "ultimaCiudad")},
                {"destinatario", nullptr},
                {"horaDesde", aJson(atencion.hora)},
                {"horaHasta", nullptr},
                {"observaciones", nullptr},
                {"diagnosticos",
                 reposo ? mapas(miembro(nuevo.consulta, "diagnosticosCie")) : Json::array()},
                {"reposoDias", nullptr},
                {"reposoDesde", reposo ? aJson(atencion.fecha) : Json(nullptr)},
                {"reposoTipo", reposo ? Json("absoluto") : Json(nullptr)},
                {"contingencia", reposo ? Json("enfermedad_general") : Json(nullptr)},
                {"justificacion", nullptr}};
            const Json dia = datosDelDia({.consultaId = nuevo.consultaId,
                                          .negocio = nuevo.para.consultorio,
                                          .ficha = nuevo.para.ficha,
                                          .dia = hoyEnEcuador(nuevo.ahora),
                                          .prescriptor = nuevo.para.misDatos});
            // A new draft starts at revision 1 and is given no number, printed data or issue time;
            // those come with emitirCertificadoAqui.
            const Json vista = vistaDeCertificado({.datos = campos,
                                                   .consultaId = nuevo.consultaId,
                                                   .estado = QStringLiteral("borrador"),
                                                   .fechaAtencion = atencion.fecha,
                                                   .id = nuevo.id,
                                                   .pacienteId = nuevo.pacienteId,
                                                   .revision = 1,
                                                   .tipo = tipo,
                                                   .dia = dia});
            // The list's row repeats the view's id, type, state and attention date, so a change to
            // one has to be made in the other. Its null "numero" and "emitidoAt" are filled by the
            // `campos` of an issue made on this device.
            const Json fila = {{"id", utf8(nuevo.id)},
                               {"consultaId", utf8(nuevo.consultaId)},
                               {"tipo", utf8(tipo)},
                               {"estado", "borrador"},
                               {"numero", nullptr},
                               {"emitidoAt", nullptr},
                               {"creadoAt", utf8(nuevo.creadoAt)},
                               {"profesional", utf8(comoTexto(nuevo.para.misDatos, "nombre"))},
                               {"autorId", aJson(nuevo.autorId)},
                               {"fechaAtencion", utf8(atencion.fecha)},
                               {"reposoDias", nullptr}};
            return VistaDelBorrador{.vista = vista, .fila = fila};
        }};
    // Awaited here instead of returning the task directly, so that `clase` lives in this frame
    // until crearBorrador has finished.
    const QString id = co_await crearBorrador(clase, pacienteId, consultaId);
    co_return id;
}

QCoro::Task<HcCertificado> HistoriaRemoteDataSource::guardarCertificado(
    QString id, CertificadoEscrito certificado) {
    const QString path = rutaCertificado(id);
    // Every save sends the full set of fields, whichever of them changed. The revision is the one
    // the client gives for this path, which need not be the caller's, and the local view reads it
    // back from this body so that both carry the same number.
    const Json cuerpo = {{"revision", api_.revisionVigente(path, certificado.revision)},
                         {"ciudad", aJson(certificado.ciudad)},
                         {"destinatario", aJson(certificado.destinatario)},
                         {"horaDesde", aJson(certificado.horaDesde)},
                         {"horaHasta", aJson(certificado.horaHasta)},
                         {"observaciones", aJson(certificado.observaciones)},
                         {"diagnosticos", diagnosticosDe(certificado.diagnosticos)},
                         {"reposoDias", numeroOJson(certificado.reposoDias)},
                         {"reposoDesde", aJson(certificado.reposoDesde)},
                         {"reposoTipo", aJson(certificado.reposoTipo)},
                         {"contingencia", aJson(certificado.contingencia)},
                         {"justificacion", aJson(certificado.justificacion)}};
    const BorradorGuardado clase{
        .lista = QStringLiteral("certificados"),
        .clave = claveDeCertificado(id),
        .descripcion = QStringLiteral("Lo escrito en un certificado"),
        .vista = [](const BorradorGuardado::Datos& guardado) {
            // The body has neither the type nor the attention date, because an edit does not
            // change them; both come from the stored copy.
            const QString tipo = comoTexto(guardado.copia, "tipo");
            const Json vista = vistaDeCertificado(
                {.datos = guardado.cuerpo,
                 .consultaId = guardado.consultaId,
                 .estado = QStringLiteral("borrador"),
                 .fechaAtencion = comoTexto(guardado.copia, "fechaAtencion"),
                 .id = guardado.id,
                 .pacienteId = guardado.pacienteId,
                 .revision = numeroTruncado(miembro(guardado.cuerpo, "revision")),
                 .tipo = tipo,
                 .dia = guardado.dia});
            // An attendance record has no rest days, whatever the editor sent.
            const Json filaCambiada = {{"reposoDias", tipo == u"reposo"
                                                          ? miembro(guardado.cuerpo, "reposoDias")
                                                          : Json(nullptr)}};
            return VistaDelBorrador{.vista = vista, .fila = filaCambiada};
        }};
    // The JSON that guardarBorrador gives back is what the caller receives, so the editor should
    // go on from that certificate and its revision and not from the one it sent.
    const Json escrito = co_await guardarBorrador(clase, id, path, cuerpo);
    co_return HcCertificado::fromJson(escrito);
}

// Issues are chained on turnoDeCertificados_, so that one does not start in the middle of another
// while it waits and the two do not compete for the reserved numbers. The lambda only starts the
// coroutine and passes its copies by value, so the coroutine does not depend on the lambda's life;
// it does need this object to stay alive.
QCoro::Task<HcCertificado> HistoriaRemoteDataSource::emitirCertificado(QString id,
                                                                       qint64 revision) {
    return turnoDeCertificados_.encadenar(
        [this, id, revision] { return emitirCertificadoEnSuTurno(id, revision); });
}

// Fills in what is particular to certificates and lets emitir run the issue. `aqui` is the step
// for issuing on this device, and `sinNumeros` the message for when no reserved number is left.
// Call it through emitirCertificado, since nothing here waits for a turn.
QCoro::Task<HcCertificado> HistoriaRemoteDataSource::emitirCertificadoEnSuTurno(QString id,
                                                                                qint64 revision) {
    const ClaseDeEmision clase{
        .talonario = Talonario::certificados(),
        .ruta = rutaCertificado(id),
        .clave = claveDeCertificado(id),
        .descripcion = QStringLiteral("Certificado emitido sin conexión"),
        .sinNumeros =
            QStringLiteral("Sin conexión, este aparato no tiene números de certificado apartados. "
                           "Conéctate un momento para que los aparte y vuelve a emitirlo."),
        .aqui = &HistoriaRemoteDataSource::emitirCertificadoAqui};
    const Json emitido = co_await emitir(clase, id, revision);
    co_return HcCertificado::fromJson(emitido);
}

// Issues the certificate on the device from stored data. It gathers what is needed, checks it,
// builds the printed data and the view, and hands both to terminarAqui. The result is the refusal:
// nullopt means it was issued, and an exception object is returned instead of thrown.
QCoro::Task<std::optional<ApiException>> HistoriaRemoteDataSource::emitirCertificadoAqui(
    std::shared_ptr<RellenoDelCambio> relleno, Emision emision) {
    const std::optional<ParaRecetar> para = co_await paraRecetar(emision.pacienteId);
    if (!para) {
        co_return sinCopia();
    }
    // A reference into `emision`, which this coroutine holds by value, so it stays valid across
    // the awaits. Both `guardada` and `apartado` are dereferenced without a check: the caller must
    // supply the stored certificate and a reserved number.
    const Json& copia = *emision.guardada;
    const QString numero = numeroDe(*emision.apartado);
    const QString tipo = comoTexto(copia, "tipo");
    // Declared before the try because they are filled inside it and used after it.
    Json datos;
    Json vista;
    // Reading stored JSON can throw std::invalid_argument; the handler turns that into a refusal.
    // terminarAqui stays outside, so an error of the same type thrown there is not reported as an
    // unreadable copy.
    try {
        const QString consultaId = comoTexto(copia, "consultaId");
        const QString fechaAtencion = comoTexto(copia, "fechaAtencion");
        // The patient's and prescriber's details are taken as stored now, with today's date in
        // Ecuador, and not as they were when the draft was made.
        const Json dia = datosDelDia({.consultaId = consultaId,
                                      .negocio = para->consultorio,
                                      .ficha = para->ficha,
                                      .dia = hoyEnEcuador(api_.reloj().ahora()),
                                      .prescriptor = para->misDatos});
        const Json& identificacion = objeto(dia, "identificacion");
        const Json& prescriptor = objeto(dia, "prescriptor");
        // A blank profession becomes nullopt, so the check and the printed title see it as missing
        // and not as an empty text.
        const std::optional<QString> clave =
            noVacio(textoDeValor(miembro(prescriptor, "profesion")).trimmed());
        const std::optional<qint64> dias = campoEntero(copia, "reposoDias");
        const QString desde = campoDeTexto(copia, "reposoDesde");
        // The check runs on the stored draft, before anything is built. For `puedeDarReposo` only
        // an explicit false forbids the rest: a "puedeRecetar" that is null does not block the
        // issue.
        const FieldErrors falta = faltaParaCertificar({
            .tipo = tipo,
            .ciudad = campoDeTexto(copia, "ciudad"),
            .contingencia = campoDeTexto(copia, "contingencia"),
            .diagnosticos = mapas(miembro(copia, "diagnosticos")),
            .fechaAtencion = fechaAtencion,
            .horaDesde = campoDeTexto(copia, "horaDesde"),
            .horaHasta = campoDeTexto(copia, "horaHasta"),
            .justificacion = campoDeTexto(copia, "justificacion"),
            .primerNombre = textoDeValor(miembro(identificacion, "primerNombre")).trimmed(),
            .primerApellido = textoDeValor(miembro(identificacion, "primerApellido")).trimmed(),
            .profesion = clave,
            .puedeDarReposo = miembro(dia, "puedeRecetar") != Json(false),
            .registroAcess = textoDeValor(miembro(prescriptor, "registro")).trimmed(),
            .reposoDesde = desde,
            .reposoDias = dias,
            .reposoTipo = campoDeTexto(copia, "reposoTipo"),
        });
        // The missing fields travel inside the exception, so the caller can point to each one.
        // Returning here means terminarAqui is not reached and the certificate is not completed.
        if (!falta.empty()) {
            co_return ApiException(QStringLiteral("Al certificado le falta lo necesario para "
                                                  "emitirlo."),
                                   400, ApiErrorType::unknown, falta);
        }
        const Json& delDia = objeto(dia, "paciente");
        const ProfesionImpresa impresa = profesionImpresa(
            clave, noVacio(textoDeValor(miembro(prescriptor, "especialidad")).trimmed()));
        // Stays null for an attendance record, so its printed data has no rest section even if the
        // copy holds rest fields.
        Json reposo = nullptr;
        if (tipo == u"reposo") {
            // Only a rest that begins before the attention needs its reason printed.
            const bool antes = desde < fechaAtencion;
            // The last day counts the first one: 3 days from the 10th end on the 12th (10 + 3 -
            // 1), and a single day ends where it began, as does a missing number. `antes` compares
            // the dates as text, which follows time only when they are written year first with
            // padded months and days.
            reposo = {{"dias", numeroOJson(dias)},
                      {"desde", utf8(desde)},
                      {"hasta", utf8(sumarDias(desde, dias.value_or(1) - 1))},
                      {"tipo", miembro(copia, "reposoTipo")},
                      {"contingencia", miembro(copia, "contingencia")},
                      {"justificacion", antes ? miembro(copia, "justificacion") : Json(nullptr)},
                      {"diagnosticos", mapas(miembro(copia, "diagnosticos"))}};
        }
        // This is what gets printed. What the professional wrote comes from the copy, and the
        // details of the people and the establishment from `dia`. The issue time is
        // `emision.cuando` here, in the view and in the row, so the three cannot differ.
        datos = {{"numero", utf8(numero)},
                 {"tipo", utf8(tipo)},
                 {"emitido", utf8(emision.cuando)},
                 {"ciudad", utf8(campoDeTexto(copia, "ciudad"))},
                 {"destinatario", miembro(copia, "destinatario")},
                 {"establecimiento", miembro(dia, "establecimiento")},
                 {"prescriptor",
                  {{"nombre", miembro(prescriptor, "nombre")},
                   {"profesion", utf8(impresa.profesion)},
                   {"especialidad", aJson(impresa.especialidad)},
                   {"registro", miembro(prescriptor, "registro")},
                   {"contacto", miembro(prescriptor, "contacto")}}},
                 {"paciente",
                  {{"nombre", miembro(delDia, "nombre")},
                   {"tipoDocumento", miembro(delDia, "tipoDocumento")},
                   {"documento", miembro(delDia, "documento")},
                   {"edad", miembro(delDia, "edad")}}},
                 {"atencion",
                  {{"fecha", utf8(fechaAtencion)},
                   {"desde", miembro(copia, "horaDesde")},
                   {"hasta", miembro(copia, "horaHasta")}}},
                 {"reposo", std::move(reposo)},
                 {"observaciones", miembro(copia, "observaciones")}};
        // Needs `datos` complete, since it goes in as `impreso`. Unlike a draft's view, this one
        // receives no `dia`: the details of the day are already in the printed data.
        vista = vistaDeCertificado({.datos = copia,
                                    .consultaId = consultaId,
                                    .estado = QStringLiteral("emitido"),
                                    .fechaAtencion = fechaAtencion,
                                    .id = emision.id,
                                    .pacienteId = emision.pacienteId,
                                    .revision = emision.revision,
                                    .tipo = tipo,
                                    .impreso = datos,
                                    .numero = numero,
                                    .emitidoAt = emision.cuando});
    } catch (const std::invalid_argument& error) {
        co_return ilegible(error);
    }

    // The prefix tells the two kinds apart in the file's name: "reposo-" or "constancia-", then
    // the number and ".pdf".
    const QString clase =
        tipo == u"reposo" ? QStringLiteral("reposo-") : QStringLiteral("constancia-");
    // Gathers what terminarAqui needs to finish: how to build the PDF, where it goes, the new view
    // and the row's changed fields. The stored file is keyed by the certificate's id, while the
    // name shown uses its number.
    const Emitido emitido{
        .talonario = Talonario::certificados(),
        .clave = claveDeCertificado(emision.id),
        .lista = QStringLiteral("certificados"),
        .armar = &armarCertificadoPdf,
        .archivo = QStringLiteral("certificado/") + emision.id,
        .nombre = clase + numero + QStringLiteral(".pdf"),
        .datos = datos,
        .vista = vista,
        .campos = {
            {"estado", "emitido"}, {"numero", utf8(numero)}, {"emitidoAt", utf8(emision.cuando)}}};
    // `relleno` is handed over here and must not be used afterwards. The answer of terminarAqui is
    // the answer of the whole issue: a refusal goes up unchanged.
    std::optional<ApiException> rechazo =
        co_await terminarAqui(std::move(relleno), emision, emitido);
    co_return rechazo;
}

// One description serves both endings, a draft that is discarded and an issued certificate that is
// annulled, each with its own text; anular picks the case.
QCoro::Task<void> HistoriaRemoteDataSource::anularCertificado(QString id,
                                                              std::optional<QString> motivo) {
    const Anulacion clase{.ruta = rutaCertificado(id),
                          .clave = claveDeCertificado(id),
                          .lista = QStringLiteral("certificados"),
                          .anulado = QStringLiteral("anulado"),
                          .miembro = "anulado",
                          .anuladoAt = "anuladoAt",
                          .descartado = QStringLiteral("Borrador de certificado descartado"),
                          .anuladoDescripcion = QStringLiteral("Certificado anulado")};
    // `id` is moved only now, after the path and the key have been built from it. Awaiting keeps
    // `clase` alive until anular is done.
    co_await anular(clase, std::move(id), std::move(motivo));
}
