// The life of a prescription: a draft for a consultation, saved as it is written, issued with
// its number, annulled or discarded. What the certificates share with it is here too.
#include "data/datasources/historia_emision.h"
#include "data/datasources/historia_remote_datasource.h"

#include "core/network/api_client.h"
#include "core/offline/reglas_consulta.h"
#include "core/offline/reglas_receta.h"
#include "core/pdf/maqueta/comprobar_caracteres.h"
#include "core/pdf/receta_pdf.h"
#include "core/utils/clock.h"
#include "core/utils/fechas.h"
#include "core/utils/ids.h"
#include "core/utils/lectores.h"
#include "core/utils/recursos.h"

#include <QRegularExpression>

#include <stdexcept>
#include <utility>

namespace historia_emision {

// Has no status because no server answered; the network type tells the caller that a connection
// would solve it.
ApiException sinCopia() {
    return ApiException(
        QStringLiteral("Sin conexión, y en este aparato no están guardados la historia de este "
                       "paciente o tus datos para recetas. Se podrá hacer al volver la conexión."),
        std::nullopt, ApiErrorType::network);
}

ApiException consultaAjena() {
    return ApiException(QStringLiteral("Esa consulta no es de este paciente."), 400,
                        ApiErrorType::unknown);
}

// The rules and views throw std::invalid_argument on data they cannot read. The offline steps turn
// it into an ApiException they return, so the exception does not escape from them.
ApiException ilegible(const std::invalid_argument& error) {
    return ApiException::unexpected(QString::fromUtf8(error.what()));
}

// Tells a lost number reservation from other conflicts that also come as 409. It depends on the
// wording of the server's message: "apartado" or "se liber", in lower case, must appear in it. If
// that wording changes, emitir() stops trying again without a number and the conflict reaches the
// caller.
bool reservaLiberada(const ApiException& error) {
    static const QRegularExpression liberada(QStringLiteral("apartado|se liber"));
    return error.statusCode() == 409 && liberada.match(error.message()).hasMatch();
}

// The pointer leads into the record it was given and is good only while that record lives; null
// means that the consultation is not in it. Entries that are not objects are passed over.
const Json* consultaDe(const Json& ficha, const QString& consultaId) {
    for (const Json& consulta : lista(ficha, "consultas")) {
        if (consulta.is_object() && idDe(miembro(consulta, "id")) == consultaId) {
            return &consulta;
        }
    }
    return nullptr;
}

// A missing number is written as null, not as 0, so the two stay distinct.
Json numeroOJson(const std::optional<qint64>& numero) {
    return numero ? Json(*numero) : Json(nullptr);
}

Json diagnosticosDe(const std::vector<HcDiagnostico>& diagnosticos) {
    // Begins as an array so that no diagnoses gives [] and not null.
    Json lista_ = Json::array();
    for (const HcDiagnostico& diagnostico : diagnosticos) {
        lista_.push_back(diagnostico.toJson());
    }
    return lista_;
}

// A row of the patient's list carries only the names of the medicines, taken from "dci", not their
// doses or instructions.
Json nombresDe(const Json& medicamentos) {
    Json nombres = Json::array();
    for (const Json& medicamento : mapasDe(medicamentos)) {
        nombres.push_back(utf8(comoTexto(medicamento, "dci")));
    }
    return nombres;
}

// Replaces the stored answer whole. The view is wrapped in "data", like an answer of the server,
// because guardada() takes that wrapping off when it reads.
ParcheGuardado entera(const QString& clave, const Json& vista) {
    return ParcheGuardado{
        clave, QStringLiteral("respuesta.entera"), {{"respuesta", {{"data", vista}}}}};
}

// Changes one row in a list of the patient's record. The data must suit the type: "alta" goes with
// "lista" and "item", "cambio" with "lista", "id" and "campos", and "quitar" with "lista" and
// "id".
ParcheGuardado enLaLista(const QString& clave, const char* tipo, Json datos) {
    return ParcheGuardado{clave, QString::fromLatin1(tipo), std::move(datos)};
}

// What has to be read again after a write: the document itself and, when the patient is known, the
// record whose lists show it. Without a stored copy the patient is unknown and only the first key
// is given.
QStringList aRecargar(const QString& clave, const QString& pacienteId) {
    QStringList claves{clave};
    if (!pacienteId.isEmpty()) {
        claves << HistoriaRemoteDataSource::claveDeFicha(pacienteId);
    }
    return claves;
}

Json objetoEscrito(const HistoriaRemoteDataSource::Escrito& escrito) {
    return escrito.data.is_object() ? escrito.data : Json::object();
}

}  // namespace historia_emision

using namespace historia_emision;

// Shared with the certificates.

QString HistoriaRemoteDataSource::rutaReceta(const QString& id) {
    return ruta({u"recetas", id});
}

Json HistoriaRemoteDataSource::mapas(const Json& valor) {
    return mapasDe(valor);
}

// Reads a typed weight with either decimal sign: "72,5" gives 72.5. Both limits are excluded, so
// "0" and "400" give none. The condition is written as a negated range so that a value read as
// NaN, which fails every comparison, is rejected too.
std::optional<double> HistoriaRemoteDataSource::peso(const Json& valor) {
    QString texto = textoDeValor(valor).trimmed();
    texto.replace(u',', u'.');
    bool leido = false;
    const double kilos = texto.toDouble(&leido);
    if (!leido || !(kilos > 0 && kilos < 400)) {
        return std::nullopt;
    }
    return kilos;
}

// Pads to six digits: 42 becomes "000042". A longer number is not cut, so 1234567 stays as it is.
QString HistoriaRemoteDataSource::numeroDe(qint64 numero) {
    return QStringLiteral("%1").arg(numero, 6, 10, QLatin1Char('0'));
}

// The font files are read once, on first use, and kept. The reference stays valid for the rest of
// the program, and carasDelPdf() builds its faces from the same bytes.
const HistoriaRemoteDataSource::FuentesDelPdf& HistoriaRemoteDataSource::fuentesDelPdf() {
    static const FuentesDelPdf fuentes{
        .negrita = leerRecurso(QStringLiteral("assets/fuentes/DejaVuSans-Bold.ttf")),
        .regular = leerRecurso(QStringLiteral("assets/fuentes/DejaVuSans.ttf"))};
    return fuentes;
}

// Reads what this device keeps for a path, without its "data" wrapping. Nothing stored and
// something stored that is not an object both give none, so callers have a single case to handle.
QCoro::Task<std::optional<Json>> HistoriaRemoteDataSource::guardada(QString path) {
    const std::optional<Json> respuesta = co_await api_.leerGuardado(path);
    if (!respuesta) {
        co_return std::nullopt;
    }
    Json datos = data(*respuesta);
    if (!datos.is_object()) {
        co_return std::nullopt;
    }
    co_return datos;
}

// Gathers what is needed to write a prescription without the server. The patient's record and the
// prescriber's data are both required; if one is missing there is no result. The session only adds
// the name of the practice, which is left empty when there is none.
QCoro::Task<std::optional<HistoriaRemoteDataSource::ParaRecetar>>
HistoriaRemoteDataSource::paraRecetar(QString pacienteId) {
    const QString rutaDeFicha = ruta({u"pacientes", pacienteId});
    const std::optional<Json> ficha_ = co_await guardada(rutaDeFicha);
    const QString rutaDeMisDatos = ruta({u"mis-datos-de-receta"});
    const std::optional<Json> misDatos = co_await guardada(rutaDeMisDatos);
    if (!ficha_ || !misDatos) {
        co_return std::nullopt;
    }
    const QString rutaDeSesion = QStringLiteral("/api/admin/auth/me");
    const std::optional<Json> sesion = co_await api_.leerGuardado(rutaDeSesion);
    const QString consultorio = sesion ? textoDe(objeto(*sesion, "user"), "tenantName") : QString();
    co_return ParaRecetar{.consultorio = consultorio, .ficha = *ficha_, .misDatos = *misDatos};
}

// The path shared by new drafts. One body goes to the server and a second one, with the time
// added, is kept for a write without connection; nuevoSinConexion() prepares the local copy for
// that second case.
QCoro::Task<QString> HistoriaRemoteDataSource::crearBorrador(BorradorNuevo clase,
                                                             QString pacienteId,
                                                             QString consultaId) {
    // The id is made here and not by the server, so the draft has the same one with or without
    // connection, and the local copy, the cache key and the body agree on it.
    const QString id = nuevoId();
    const QString creadoAt = ahora();
    Json cuerpo = {{"consultaId", utf8(consultaId)}};
    // The fields of the class come in before the id is set, so they cannot replace it.
    cuerpo.update(clase.cuerpo);
    cuerpo["id"] = utf8(id);
    // Only the body for later carries the moment of creation: by the time it is sent, that moment
    // has passed.
    Json enCola = cuerpo;
    enCola["cuando"] = utf8(creadoAt);
    // Shared by the change and by the callback below: the callback fills it in, and the change
    // reads from the same object. It must be this pointer in both places.
    auto relleno = std::make_shared<RellenoDelCambio>();
    const QString descripcion = clase.descripcion;
    // The callback copies all it uses except this, so the data source has to outlive the write.
    // The local answer holds just the id, enough for the caller to open the draft.
    CambioSinConexion cambio(descripcion,
                             {.respuestaLocal = Json{{"data", {{"id", utf8(id)}}}},
                              .refrescar = {clase.clave(id), claveDeFicha(pacienteId)},
                              .cuerpoSinConexion = std::move(enCola),
                              .antesDeEncolar =
                                  [this, relleno, clase, id, pacienteId, consultaId, creadoAt] {
                                      return nuevoSinConexion(relleno, clase, id, pacienteId,
                                                              consultaId, creadoAt);
                                  },
                              .relleno = relleno});
    const QString metodo = QStringLiteral("POST");
    const QString path = ruta({u"pacientes", pacienteId, clase.lista});
    const Escrito escrito = co_await escribir(std::move(cambio), metodo, path, cuerpo);
    co_return escrito.data.is_object() ? comoTexto(escrito.data, "id") : QString();
}

// Prepares the stored copy of a draft created without connection. A reason to refuse is returned,
// not thrown; none means that the patches are ready in relleno.
QCoro::Task<std::optional<ApiException>> HistoriaRemoteDataSource::nuevoSinConexion(
    std::shared_ptr<RellenoDelCambio> relleno, BorradorNuevo clase, QString id, QString pacienteId,
    QString consultaId, QString creadoAt) {
    const std::optional<ParaRecetar> para = co_await paraRecetar(pacienteId);
    if (!para) {
        co_return sinCopia();
    }
    // The pointer leads into para->ficha, so para has to stay in this scope while the view is
    // built.
    const Json* consulta = consultaDe(para->ficha, consultaId);
    if (consulta == nullptr) {
        co_return consultaAjena();
    }
    const std::optional<QString> autorId = co_await api_.idPropio();
    try {
        const VistaDelBorrador hecha = clase.vista({.para = *para,
                                                    .consulta = *consulta,
                                                    .autorId = autorId,
                                                    .id = id,
                                                    .pacienteId = pacienteId,
                                                    .consultaId = consultaId,
                                                    .creadoAt = creadoAt,
                                                    .ahora = api_.reloj().ahora()});
        // Two patches keep the device consistent: the full view under the draft's own key, and a
        // new row in the patient's record. With just the first, the draft could be opened but
        // would not be listed.
        relleno->parches = std::vector<ParcheGuardado>{
            entera(clase.clave(id), hecha.vista),
            enLaLista(claveDeFicha(pacienteId), "historia.lista.alta",
                      {{"lista", utf8(clase.lista)}, {"item", hecha.fila}})};
    } catch (const std::invalid_argument& error) {
        co_return ilegible(error);
    }
    co_return std::nullopt;
}

// Saves what has been written in a draft. The stored copy is read first because the body does not
// name the patient, whose record must be refreshed too. With a connection the save works without
// that copy; without one, guardadoSinConexion() refuses it.
QCoro::Task<Json> HistoriaRemoteDataSource::guardarBorrador(BorradorGuardado clase, QString id,
                                                            QString path, Json cuerpo) {
    const std::optional<Json> copia = co_await guardada(path);
    const QString pacienteId = copia ? comoTexto(*copia, "pacienteId") : QString();
    auto relleno = std::make_shared<RellenoDelCambio>();
    const QString descripcion = clase.descripcion;
    CambioSinConexion cambio(descripcion, {.refrescar = aRecargar(clase.clave, pacienteId),
                                           .fundir = true,
                                           .antesDeEncolar =
                                               [this, relleno, clase, id, copia, cuerpo] {
                                                   return guardadoSinConexion(relleno, clase, id,
                                                                              copia, cuerpo);
                                               },
                                           .relleno = relleno});
    const QString metodo = QStringLiteral("PUT");
    const Escrito escrito = co_await escribir(std::move(cambio), metodo, path, cuerpo);
    co_return objetoEscrito(escrito);
}

// The offline side of guardarBorrador(): works out the view that the saved draft would have and
// leaves it, with its patches, in relleno.
QCoro::Task<std::optional<ApiException>> HistoriaRemoteDataSource::guardadoSinConexion(
    std::shared_ptr<RellenoDelCambio> relleno, BorradorGuardado clase, QString id,
    std::optional<Json> copia, Json cuerpo) {
    const QString pacienteId = copia ? comoTexto(*copia, "pacienteId") : QString();
    // A missing copy gives an empty patient as well, so past this check copia can be dereferenced.
    if (pacienteId.isEmpty()) {
        co_return sinCopia();
    }
    const std::optional<ParaRecetar> para = co_await paraRecetar(pacienteId);
    if (!para) {
        co_return sinCopia();
    }
    try {
        const QString consultaId = comoTexto(*copia, "consultaId");
        // A certificate sends no weight: the day's data then has none, as for a new one.
        const Json dia = datosDelDia({.consultaId = consultaId,
                                      .negocio = para->consultorio,
                                      .ficha = para->ficha,
                                      .dia = hoyEnEcuador(api_.reloj().ahora()),
                                      .prescriptor = para->misDatos,
                                      .pesoKg = miembro(cuerpo, "pesoKg")});
        const VistaDelBorrador hecha = clase.vista({.copia = *copia,
                                                    .cuerpo = cuerpo,
                                                    .dia = dia,
                                                    .id = id,
                                                    .pacienteId = pacienteId,
                                                    .consultaId = consultaId});
        // The view is also the local answer, so the caller of a save kept on this device receives
        // a whole draft to read, as it does from the server.
        relleno->respuestaLocal = Json{{"data", hecha.vista}};
        // The row is changed and not added, since crearBorrador() or the server has already put it
        // in the list; only the fields in hecha.fila are given.
        relleno->parches = std::vector<ParcheGuardado>{
            entera(clase.clave, hecha.vista),
            enLaLista(claveDeFicha(pacienteId), "historia.lista.cambio",
                      {{"lista", utf8(clase.lista)}, {"id", utf8(id)}, {"campos", hecha.fila}})};
    } catch (const std::invalid_argument& error) {
        co_return ilegible(error);
    }
    co_return std::nullopt;
}

// Annuls an issued document or discards a draft; the server is asked in the same way for both, and
// the difference lies in the local patches and the description. The class is taken by reference,
// so the caller has to keep it alive until the task ends.
QCoro::Task<void> HistoriaRemoteDataSource::anular(const Anulacion& clase, QString id,
                                                   std::optional<QString> motivo) {
    const std::optional<Json> copia = co_await guardada(clase.ruta);
    // Without a stored copy the state is unknown. It is then treated as not a draft: the
    // description is that of an annulment, and there are no patches.
    const bool borrador = copia && comoTexto(*copia, "estado") == u"borrador";
    const QString pacienteId = copia ? comoTexto(*copia, "pacienteId") : QString();
    const QString at = ahora();

    // The patches need only the copy already read, so they are built before the write, with no
    // callback. For the same reason, a missing copy does not refuse the operation.
    std::vector<ParcheGuardado> parches;
    if (copia) {
        // The copy keeps its content and gets the new state, the time and the reason. When no
        // reason was given, the text for a discarded draft takes its place. "sinSubir" marks the
        // stored view.
        Json anulada = *copia;
        anulada["estado"] = utf8(clase.anulado);
        anulada[clase.miembro] = {
            {"at", utf8(at)},
            {"motivo", utf8(motivo.value_or(QStringLiteral("Borrador descartado")))}};
        anulada["sinSubir"] = true;
        parches.push_back(entera(clase.clave, anulada));
    }
    if (!pacienteId.isEmpty()) {
        const QString ficha_ = claveDeFicha(pacienteId);
        // A discarded draft disappears from the patient's list, while an issued document stays
        // there with its new state, its time and its reason, so that its number remains accounted
        // for.
        if (borrador) {
            parches.push_back(enLaLista(ficha_, "historia.lista.quitar",
                                        {{"lista", utf8(clase.lista)}, {"id", utf8(id)}}));
        } else {
            const Json campos = {{"estado", utf8(clase.anulado)},
                                 {clase.anuladoAt, utf8(at)},
                                 {"motivoAnulacion", aJson(motivo)}};
            parches.push_back(
                enLaLista(ficha_, "historia.lista.cambio",
                          {{"lista", utf8(clase.lista)}, {"id", utf8(id)}, {"campos", campos}}));
        }
    }
    Json cuerpo = Json::object();
    // The member is left out, not sent as null, when there is no reason.
    if (motivo) {
        cuerpo["motivo"] = utf8(*motivo);
    }
    CambioSinConexion cambio(
        borrador ? clase.descartado : clase.anuladoDescripcion,
        {.parches = std::move(parches), .refrescar = aRecargar(clase.clave, pacienteId)});
    const QString metodo = QStringLiteral("POST");
    const QString path = clase.ruta + QStringLiteral("/anular");
    const Escrito escrito = co_await escribir(std::move(cambio), metodo, path, cuerpo);
    Q_UNUSED(escrito);
}

// Prescriptions.

QCoro::Task<QString> HistoriaRemoteDataSource::nuevaReceta(QString pacienteId, QString consultaId) {
    // Creates an empty prescription for a consultation. The class says how it differs from other
    // drafts; its view function runs only if the draft has to be prepared on this device, and
    // takes all it needs from its argument.
    const BorradorNuevo clase{
        .lista = QStringLiteral("recetas"),
        .clave = &claveDeReceta,
        .descripcion = QStringLiteral("Receta nueva"),
        .vista = [](const BorradorNuevo::Datos& nueva) {
            const Json& signos = miembro(nueva.consulta, "signos");
            // The weight comes from the vital signs of the consultation through peso(), so a
            // missing, unreadable or out-of-range value becomes null instead of entering the
            // prescription.
            const std::optional<double> kilos =
                signos.is_object() ? peso(miembro(signos, "peso")) : std::nullopt;
            const Json pesoKg = kilos ? Json(*kilos) : Json(nullptr);
            const Json& vigencia = miembro(nueva.para.misDatos, "ultimaVigencia");
            // The starting content: city and validity are the last ones in the prescriber's data,
            // the diagnoses are those of the consultation, and the medicines begin as an empty
            // list to be filled in.
            const Json campos = {
                {"ciudad", miembro(nueva.para.misDatos, "ultimaCiudad")},
                {"pesoKg", pesoKg},
                {"diagnosticos", mapas(miembro(nueva.consulta, "diagnosticosCie"))},
                {"medicamentos", Json::array()},
                {"indicaciones", nullptr},
                {"signosAlarma", nullptr},
                {"vigenciaDias", vigencia}};
            // The day is the one in Ecuador, whatever time zone the device is set to.
            const Json dia = datosDelDia({.consultaId = nueva.consultaId,
                                          .negocio = nueva.para.consultorio,
                                          .ficha = nueva.para.ficha,
                                          .dia = hoyEnEcuador(nueva.ahora),
                                          .prescriptor = nueva.para.misDatos,
                                          .pesoKg = pesoKg});
            // A new draft begins at revision 1.
            const Json vista = vistaDeReceta({.consultaId = nueva.consultaId,
                                              .estado = QStringLiteral("borrador"),
                                              .id = nueva.id,
                                              .pacienteId = nueva.pacienteId,
                                              .datos = campos,
                                              .revision = 1,
                                              .dia = dia});
            // The row for the patient's list has the number and the issue date as null until the
            // prescription is issued; emitirAqui() replaces them through a "cambio" patch.
            const Json fila = {{"id", utf8(nueva.id)},
                               {"consultaId", utf8(nueva.consultaId)},
                               {"estado", "borrador"},
                               {"numero", nullptr},
                               {"emitidaAt", nullptr},
                               {"creadaAt", utf8(nueva.creadoAt)},
                               {"profesional", utf8(comoTexto(nueva.para.misDatos, "nombre"))},
                               {"autorId", aJson(nueva.autorId)},
                               {"vigenciaDias", vigencia},
                               {"medicamentos", Json::array()}};
            return VistaDelBorrador{.vista = vista, .fila = fila};
        }};
    const QString id = co_await crearBorrador(clase, pacienteId, consultaId);
    co_return id;
}

// Writes the whole content each time, with empty fields as null, so clearing a field is saved like
// any other change. The result is read from the answer, be it the server's or the one prepared
// here.
QCoro::Task<HcReceta> HistoriaRemoteDataSource::guardarReceta(QString id, RecetaEscrita receta) {
    const QString path = rutaReceta(id);
    Json medicamentos = Json::array();
    for (const HcMedicamentoReceta& medicamento : receta.medicamentos) {
        medicamentos.push_back(medicamento.toJson());
    }
    const Json cuerpo = {{"revision", api_.revisionVigente(path, receta.revision)},
                         {"ciudad", aJson(receta.ciudad)},
                         {"pesoKg", receta.pesoKg ? Json(*receta.pesoKg) : Json(nullptr)},
                         {"diagnosticos", diagnosticosDe(receta.diagnosticos)},
                         {"medicamentos", std::move(medicamentos)},
                         {"indicaciones", aJson(receta.indicaciones)},
                         {"signosAlarma", aJson(receta.signosAlarma)},
                         {"vigenciaDias", numeroOJson(receta.vigenciaDias)}};
    const BorradorGuardado clase{
        .lista = QStringLiteral("recetas"),
        .clave = claveDeReceta(id),
        .descripcion = QStringLiteral("Lo escrito en una receta"),
        .vista = [](const BorradorGuardado::Datos& guardada) {
            // Works on a copy of the body: the marks set below are for the local view, and what is
            // sent stays as it was written.
            Json campos = guardada.cuerpo;
            for (Json& medicamento : campos["medicamentos"]) {
                if (medicamento.is_object()) {
                    // A medicine counts as an antimicrobial if it was marked as one or if its name
                    // is recognised. A mark of false with a recognised name thus becomes true, but
                    // a true mark is not taken away for an unknown name.
                    medicamento["antimicrobiano"] =
                        miembro(medicamento, "antimicrobiano") == Json(true) ||
                        esAntimicrobiano(comoTexto(medicamento, "dci"));
                }
            }
            const Json vista =
                vistaDeReceta({.consultaId = guardada.consultaId,
                               .estado = QStringLiteral("borrador"),
                               .id = guardada.id,
                               .pacienteId = guardada.pacienteId,
                               .datos = campos,
                               .revision = numeroTruncado(miembro(guardada.cuerpo, "revision")),
                               .dia = guardada.dia});
            // Of the fields in the row, a save can change just these two; number, state and author
            // keep their stored values.
            const Json filaCambiada = {
                {"vigenciaDias", miembro(guardada.cuerpo, "vigenciaDias")},
                {"medicamentos", nombresDe(miembro(guardada.cuerpo, "medicamentos"))}};
            return VistaDelBorrador{.vista = vista, .fila = filaCambiada};
        }};
    const Json escrita = co_await guardarBorrador(clase, id, path, cuerpo);
    co_return HcReceta::fromJson(escrita);
}

// Issues run one after another. emitir() looks up a free number at the start and marks it as spent
// only near the end, with several waits between, so two running at once could take the same
// number.
QCoro::Task<HcReceta> HistoriaRemoteDataSource::emitirReceta(QString id, qint64 revision) {
    return turnoDeRecetas_.encadenar(
        [this, id, revision] { return emitirRecetaEnSuTurno(id, revision); });
}

QCoro::Task<HcReceta> HistoriaRemoteDataSource::emitirRecetaEnSuTurno(QString id, qint64 revision) {
    // What sets a prescription apart from other issued documents: its number book, its keys, its
    // texts, and the member function that issues it on this device. emisionSinConexion() calls
    // that function through the pointer.
    const ClaseDeEmision clase{
        .talonario = Talonario::recetas(),
        .ruta = rutaReceta(id),
        .clave = claveDeReceta(id),
        .descripcion = QStringLiteral("Receta emitida sin conexión"),
        .sinNumeros =
            QStringLiteral("Sin conexión, este aparato no tiene números de receta apartados. "
                           "Conéctate un momento para que los aparte y vuelve a emitirla."),
        .aqui = &HistoriaRemoteDataSource::emitirAqui};
    const Json emitida = co_await emitir(clase, id, revision);
    co_return HcReceta::fromJson(emitida);
}

// Issues a document with a number set apart for this device if there is one. With connection, the
// server receives that number and confirms it; without connection, emisionSinConexion() issues the
// document here with the same number. If the server says that the reservation was released, a
// second request lets it choose the number.
QCoro::Task<Json> HistoriaRemoteDataSource::emitir(ClaseDeEmision clase, QString id,
                                                   qint64 revision) {
    const std::optional<QString> dispositivo = co_await api_.dispositivo();
    std::optional<qint64> apartado;
    // A reserved number belongs to a device, so without an identifier none is looked up. The
    // server can still issue then, but this device cannot do it alone.
    if (dispositivo) {
        apartado = co_await libreDe(clase.talonario);
    }
    const std::optional<Json> copia = co_await guardada(clase.ruta);
    const QString pacienteId = copia ? comoTexto(*copia, "pacienteId") : QString();

    Json cuerpo = {{"revision", revision}};
    // Number and device travel together or not at all.
    if (apartado) {
        cuerpo["dispositivo"] = utf8(*dispositivo);
        cuerpo["apartado"] = *apartado;
    }
    // All that the offline step needs is fixed before the write, so the number, the time and the
    // revision are the same in the request, in the PDF and in the stored copy.
    const Emision emision{.cuando = ahora(),
                          .apartado = apartado,
                          .dispositivo = dispositivo,
                          .id = id,
                          .pacienteId = pacienteId,
                          .guardada = copia,
                          .revision = revision};
    auto relleno = std::make_shared<RellenoDelCambio>();
    // The local answer and the body start as empty objects and are replaced through relleno when
    // terminarAqui() has made the document.
    CambioSinConexion cambio(
        clase.descripcion,
        {.respuestaLocal = Json::object(),
         .refrescar = aRecargar(clase.clave, pacienteId),
         .cuerpoSinConexion = Json::object(),
         .antesDeEncolar = [this, relleno, clase,
                            emision] { return emisionSinConexion(relleno, clase, emision); },
         .relleno = relleno});
    const QString metodo = QStringLiteral("POST");
    const QString path = clase.ruta + QStringLiteral("/emitir");
    // Left empty when the reservation was released. The second request waits, and a handler cannot
    // contain co_await, so it is made after the handler.
    std::optional<Escrito> escrito;
    try {
        escrito = co_await escribir(std::move(cambio), metodo, path, cuerpo);
    } catch (const ApiException& error) {
        // Trying again makes sense only if a number was sent and the server rejected that number;
        // other errors go to the caller.
        if (!apartado || !reservaLiberada(error)) {
            throw;
        }
    }
    if (!escrito) {
        // Once more, without a number: the server gives one of its own.
        const QString vacio = QStringLiteral("[]");
        // The stored numbers are dropped before asking again, so the next issue does not offer the
        // released ones and fail in the same way.
        co_await api_.ponerMetaDeCopia(clase.talonario.meta, vacio);
        const ApiClient::OpcionesPost opciones{.data = Json{{"revision", revision}}};
        // This request carries no CambioSinConexion, so there is no local issue behind it: if it
        // fails, the error reaches the caller.
        const Json respuesta = co_await api_.post(path, opciones);
        const Json datos = data(respuesta);
        co_return datos.is_object() ? datos : Json::object();
    }
    // If the write was queued, terminarAqui() has already spent the number. Here it is spent only
    // when the server has taken it; otherwise it would be offered again.
    if (!escrito->enCola && apartado) {
        co_await gastarDe(clase.talonario, *apartado);
    }
    co_return objetoEscrito(*escrito);
}

// The checks that come before an issue on this device. Past them the number and the copy exist and
// the patient is known, which is what lets the function called below dereference them without
// asking again.
QCoro::Task<std::optional<ApiException>> HistoriaRemoteDataSource::emisionSinConexion(
    std::shared_ptr<RellenoDelCambio> relleno, ClaseDeEmision clase, Emision emision) {
    if (!emision.apartado) {
        co_return ApiException(clase.sinNumeros, std::nullopt, ApiErrorType::network);
    }
    if (!emision.guardada || emision.pacienteId.isEmpty()) {
        co_return sinCopia();
    }
    std::optional<ApiException> rechazo = co_await (this->*clase.aqui)(std::move(relleno), emision);
    co_return rechazo;
}

// Issues a prescription on this device: checks what the norm asks for, builds the printed data and
// the new view, and leaves the PDF, the storage and the number to terminarAqui(). The checks come
// first, so an incomplete prescription uses up nothing.
QCoro::Task<std::optional<ApiException>> HistoriaRemoteDataSource::emitirAqui(
    std::shared_ptr<RellenoDelCambio> relleno, Emision emision) {
    const std::optional<ParaRecetar> para = co_await paraRecetar(emision.pacienteId);
    if (!para) {
        co_return sinCopia();
    }
    // Refers to the parameter, which lives in the coroutine's frame and so stays valid across the
    // waits.
    const Json& copia = *emision.guardada;
    const QString numero = numeroDe(*emision.apartado);
    Json datos;
    Json vista;
    Json campos;
    try {
        const QString consultaId = comoTexto(copia, "consultaId");
        // Read once and used both for the day's data and for the end of the validity, so the two
        // cannot fall on different days.
        const QString hoy = hoyEnEcuador(api_.reloj().ahora());
        const Json& pesoGuardado = miembro(copia, "pesoKg");
        const Json dia =
            datosDelDia({.consultaId = consultaId,
                         .negocio = para->consultorio,
                         .ficha = para->ficha,
                         .dia = hoy,
                         .prescriptor = para->misDatos,
                         .pesoKg = pesoGuardado.is_number() ? Json(pesoGuardado.get<double>())
                                                            : Json(nullptr)});
        const Json medicamentos = mapas(miembro(copia, "medicamentos"));
        const Json& prescriptor = objeto(dia, "prescriptor");
        const QString clave = textoDeValor(miembro(prescriptor, "profesion")).trimmed();
        // What is missing in the patient's identification and what is missing in the prescription
        // are gathered in one set, so the user sees all of it at once instead of one part per
        // attempt.
        FieldErrors falta = faltaEnElPaciente(objeto(dia, "identificacion"));
        const FieldErrors norma = faltaParaEmitir({
            .ciudad = campoDeTexto(copia, "ciudad"),
            .diagnosticos = mapas(miembro(copia, "diagnosticos")),
            .medicamentos = medicamentos,
            .profesion = noVacio(clave),
            .registroAcess = textoDeValor(miembro(prescriptor, "registro")).trimmed(),
            .signosAlarma = campoDeTexto(copia, "signosAlarma"),
            .vigenciaDias = campoEntero(copia, "vigenciaDias"),
        });
        for (const auto& [campo, mensaje] : norma) {
            falta.insert(campo, mensaje);
        }
        if (!falta.empty()) {
            co_return ApiException(
                QStringLiteral("A la receta le falta lo que pide la norma para emitirla."), 400,
                ApiErrorType::unknown, falta);
        }
        // A prescription with an antimicrobial is valid for 3 days, whatever the draft says: with
        // 30 days written and issued on the 10th, it ends on the 13th. Without one, the days of
        // the draft are used.
        const qint64 vigencia =
            llevaAntimicrobiano(medicamentos) ? 3 : campoEntero(copia, "vigenciaDias").value_or(0);
        // The prepared medicines go into both the printed data and the stored view, so what is
        // shown matches the paper.
        const Json preparados = medicamentosParaEmitir(medicamentos);
        // This object is what the PDF is drawn from, what the view keeps as printed and what
        // terminarAqui() puts in the body for the server. A field changed here changes in all
        // three.
        datos = Json::object();
        datos["numero"] = utf8(numero);
        datos["emitida"] = utf8(emision.cuando);
        datos["ciudad"] = utf8(campoDeTexto(copia, "ciudad"));
        datos["validaHasta"] = utf8(sumarDias(hoy, vigencia));
        datos["vigenciaDias"] = vigencia;
        datos["establecimiento"] = miembro(dia, "establecimiento");
        datos["prescriptor"] = {{"nombre", miembro(prescriptor, "nombre")},
                                {"profesion", aJson(nombreDeProfesion(clave))},
                                {"especialidad", miembro(prescriptor, "especialidad")},
                                {"registro", miembro(prescriptor, "registro")},
                                {"contacto", miembro(prescriptor, "contacto")}};
        datos["paciente"] = miembro(dia, "paciente");
        datos["alergias"] = miembro(dia, "alergias");
        datos["diagnosticos"] = mapas(miembro(copia, "diagnosticos"));
        datos["medicamentos"] = preparados;
        datos["indicaciones"] = miembro(copia, "indicaciones");
        datos["signosAlarma"] = utf8(campoDeTexto(copia, "signosAlarma"));

        // The view starts from the draft, so fields that issuing does not touch are kept;
        // medicines and validity take their final values.
        Json emitida = copia;
        emitida["medicamentos"] = preparados;
        emitida["vigenciaDias"] = vigencia;
        vista = vistaDeReceta({.consultaId = consultaId,
                               .estado = QStringLiteral("emitida"),
                               .id = emision.id,
                               .pacienteId = emision.pacienteId,
                               .datos = emitida,
                               .revision = emision.revision,
                               .impreso = datos,
                               .numero = numero,
                               .emitidaAt = emision.cuando});
        // The row in the patient's list receives the number, the state and the validity finally
        // applied, which may differ from the draft's.
        campos = {{"estado", "emitida"},
                  {"numero", utf8(numero)},
                  {"emitidaAt", utf8(emision.cuando)},
                  {"vigenciaDias", vigencia},
                  {"medicamentos", nombresDe(medicamentos)}};
    } catch (const std::invalid_argument& error) {
        co_return ilegible(error);
    }

    // What terminarAqui() needs to finish without knowing that this is a prescription: how to draw
    // it, where to keep it and what to patch. Number 42 gives the file name "receta-000042.pdf".
    const Emitido emitido{.talonario = Talonario::recetas(),
                          .clave = claveDeReceta(emision.id),
                          .lista = QStringLiteral("recetas"),
                          .armar = &armarRecetaPdf,
                          .archivo = QStringLiteral("receta/") + emision.id,
                          .nombre = QStringLiteral("receta-") + numero + QStringLiteral(".pdf"),
                          .datos = datos,
                          .vista = vista,
                          .campos = campos};
    std::optional<ApiException> rechazo =
        co_await terminarAqui(std::move(relleno), emision, emitido);
    co_return rechazo;
}

// The last steps of an issue on this device, in an order that matters: draw the PDF, store it,
// fill in the change, and spend the number. A failure in an earlier step leaves the number free
// for another attempt.
QCoro::Task<std::optional<ApiException>> HistoriaRemoteDataSource::terminarAqui(
    std::shared_ptr<RellenoDelCambio> relleno, Emision emision, Emitido emitido) {
    const FuentesDelPdf& fuentes = fuentesDelPdf();
    const QByteArray negrita = fuentes.negrita;
    const QByteArray regular = fuentes.regular;
    // Empty because a document that is just being issued has no annulment to show.
    const std::optional<Json> sinAnular;
    const QDateTime ahora = api_.reloj().ahora();
    QByteArray pdf;
    std::optional<QString> noSeDibuja;
    try {
        pdf = co_await emitido.armar(emitido.datos, negrita, regular, ahora, sinAnular, false);
    } catch (const CaracterNoRepresentable& error) {
        // A character that the fonts cannot draw is something the user can correct, so the text of
        // the exception is returned as a refusal, with nothing stored yet.
        noSeDibuja = error.mensaje();
    }
    if (noSeDibuja) {
        co_return ApiException(*noSeDibuja, 409, ApiErrorType::unknown);
    }
    const QString tipo = QStringLiteral("application/pdf");
    // The file is kept on the device so the document can be opened and printed before the server
    // knows of it.
    co_await api_.guardarArchivoEnCopia(emitido.archivo, pdf, emitido.nombre, tipo);

    // The body for the server carries the printed data and the PDF itself, so it receives the same
    // document that was handed out here. The bytes go as Base64 because JSON holds only text,
    // which makes them a third larger: 300 KB travel as 400 KB.
    relleno->cuerpoSinConexion =
        Json{{"revision", emision.revision},  {"dispositivo", aJson(emision.dispositivo)},
             {"apartado", *emision.apartado}, {"cuando", utf8(emision.cuando)},
             {"datos", emitido.datos},        {"pdf", pdf.toBase64().toStdString()}};
    // The view is wrapped in "data" like a server's answer, so emitirRecetaEnSuTurno() reads
    // either one in the same way.
    relleno->respuestaLocal = Json{{"data", emitido.vista}};
    relleno->parches = std::vector<ParcheGuardado>{
        entera(emitido.clave, emitido.vista),
        enLaLista(claveDeFicha(emision.pacienteId), "historia.lista.cambio",
                  {{"lista", utf8(emitido.lista)},
                   {"id", utf8(emision.id)},
                   {"campos", emitido.campos}})};
    // From here on the number belongs to this document, although the server has not seen it yet.
    // It has to be spent before the turn ends, or the next issue would find it free again.
    co_await gastarDe(emitido.talonario, *emision.apartado);
    co_return std::nullopt;
}

QCoro::Task<void> HistoriaRemoteDataSource::anularReceta(QString id,
                                                         std::optional<QString> motivo) {
    // The state, the member of the full view and the time field of the row are named separately
    // because the view keeps time and reason in an object, "anulada", while the row has them flat.
    // This local stays alive until anular() ends, as its reference parameter requires.
    const Anulacion clase{.ruta = rutaReceta(id),
                          .clave = claveDeReceta(id),
                          .lista = QStringLiteral("recetas"),
                          .anulado = QStringLiteral("anulada"),
                          .miembro = "anulada",
                          .anuladoAt = "anuladaAt",
                          .descartado = QStringLiteral("Borrador de receta descartado"),
                          .anuladoDescripcion = QStringLiteral("Receta anulada")};
    co_await anular(clase, std::move(id), std::move(motivo));
}
