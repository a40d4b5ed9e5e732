// The life of a consultation: opened, saved as a draft, finalised or discarded, annotated.
#include "data/datasources/historia_remote_datasource.h"

#include "core/network/api_client.h"
#include "core/offline/reglas_consulta.h"
#include "core/utils/ids.h"
#include "core/utils/lectores.h"

#include <utility>

namespace {

// What attending gives back, from the reply's "data".
HistoriaRemoteDataSource::ConsultaAtendida atendida(const Json& datos) {
    // Both ways through atender end here, the direct POST and the write that may be queued, so the
    // answer atender makes up on the device has to use these same two member names.
    return {.consultaId = comoTexto(datos, "consultaId"),
            .pacienteId = comoTexto(datos, "pacienteId")};
}

// The object test comes first, so a stray entry in a stored list counts as no match and its id is
// not read.
bool esLaDe(const Json& objeto, const QString& id) {
    return objeto.is_object() && idDe(miembro(objeto, "id")) == id;
}

// The live documents of the list hanging on the consultation.
int vivos(const Json& ficha, const char* lista_, const QString& consultaId, const char* anulado) {
    // Each list has its own word for an annulled document, which is why the caller passes it. Any
    // other state counts, drafts included: with three prescriptions on the consultation and one of
    // them "anulada", the result is 2.
    int cuantos = 0;
    for (const Json& documento : lista(ficha, lista_)) {
        if (documento.is_object() && idDe(miembro(documento, "consultaId")) == consultaId &&
            comoTexto(documento, "estado") != QString::fromLatin1(anulado)) {
            ++cuantos;
        }
    }
    return cuantos;
}

// The singular text already holds its number word: 1 gives "una receta", 3 gives "3 recetas". Zero
// would give "0 recetas", so colgadosSinConexion leaves a list out when its count is zero.
QString cuantos(int numero, const QString& uno, const QString& varios) {
    return numero == 1 ? uno : QString::number(numero) + u' ' + varios;
}

}  // namespace

// Builds the row that goes into the stored file for a consultation opened on this device. It
// starts as a draft at revision 1, marked as pending. atender later compares citaId and autorId to
// find such a draft again, so both must be filled in whenever they are known.
Json HistoriaRemoteDataSource::consultaLocal(const QString& id,
                                             const std::optional<QString>& autorId,
                                             const std::optional<QString>& citaId) const {
    return {{"id", utf8(id)},
            {"citaId", aJson(citaId)},
            {"estado", "borrador"},
            {"revision", 1},
            {"profesional", ""},
            {"autorId", aJson(autorId)},
            {"signos", Json::object()},
            {"adendas", Json::array()},
            {"diagnosticosCie", Json::array()},
            {"creadaAt", utf8(ahora())},
            {"pendiente", true}};
}

// Shared by nuevaConsulta and atender. The patch adds the row to the patient's stored file, and
// the same key is listed for refreshing. The local answer is a parameter because the two callers
// read different members from it: "id" in one, "pacienteId" and "consultaId" in the other.
CambioSinConexion HistoriaRemoteDataSource::consultaNueva(const Json& consulta, QString descripcion,
                                                          const QString& pacienteId,
                                                          Json respuestaLocal) const {
    const QString clave = claveDeFicha(pacienteId);
    return CambioSinConexion(
        std::move(descripcion),
        {.respuestaLocal = std::move(respuestaLocal),
         .parches = {ParcheGuardado{
             clave, QStringLiteral("historia.consulta.nueva"), {{"consulta", consulta}}}},
         .refrescar = {clave}});
}

QCoro::Task<QString> HistoriaRemoteDataSource::nuevaConsulta(QString pacienteId,
                                                             std::optional<QString> paciente) {
    // The id is made on the device before anything is sent, so the row in the stored file, the
    // local answer and the body all name the same consultation.
    const QString id = nuevoId();
    const std::optional<QString> autorId = co_await api_.idPropio();
    QString descripcion = QStringLiteral("Abrir una consulta sin cita");
    if (paciente) {
        descripcion += QStringLiteral(" de ") + *paciente;
    }
    const Json local = consultaLocal(id, autorId, std::nullopt);
    CambioSinConexion cambio =
        consultaNueva(local, descripcion, pacienteId, Json{{"data", {{"id", utf8(id)}}}});
    const QString metodo = QStringLiteral("POST");
    const QString path = ruta({u"pacientes", pacienteId, u"consultas"});
    const Json cuerpo = {{"id", utf8(id)}};
    const Escrito escrito = co_await escribir(std::move(cambio), metodo, path, cuerpo);
    // An answer whose data is no object gives an empty string instead of an error, so the caller
    // has to test for it before using the id.
    if (!escrito.data.is_object()) {
        co_return QString();
    }
    co_return comoTexto(escrito.data, "id");
}

QCoro::Task<HistoriaRemoteDataSource::ConsultaAtendida> HistoriaRemoteDataSource::atender(
    QString citaId, QString paciente, std::optional<QString> pacienteId) {
    const QString path = ruta({u"citas", citaId, u"atender"});
    // An empty id is treated like a missing one: the stored file's key and the local answer
    // further down both need a real patient.
    if (!pacienteId || pacienteId->isEmpty()) {
        // Without a file the server makes what is needed: never queued.
        const Json respuesta = co_await api_.post(path);
        co_return atendida(data(respuesta));
    }
    const std::optional<QString> autorId = co_await api_.idPropio();
    // The search for an earlier draft needs the author, since a draft is reused just for the
    // person who opened it. Without a known author, or with the server in reach, a new id is made
    // and the write goes through escribir.
    if (api_.sinServidor() && autorId) {
        std::optional<HcFicha> guardada;
        const QString suyo = *pacienteId;
        try {
            guardada = co_await ficha(suyo);
        } catch (const std::exception&) {
            // No stored file to look in: a new consultation is opened.
        }
        if (guardada) {
            for (const HcConsulta& consulta : guardada->consultas) {
                // Attending the same appointment twice without a server hands back the unfinished
                // consultation already in the file, and no second POST is queued. A finalised one,
                // or one by another author, does not match, so a new consultation is opened.
                if (consulta.citaId == citaId && !consulta.finalizada() &&
                    consulta.autorId == autorId) {
                    co_return ConsultaAtendida{.consultaId = consulta.id,
                                               .pacienteId = *pacienteId};
                }
            }
        }
    }
    const QString id = nuevoId();
    const Json local = consultaLocal(id, autorId, citaId);
    // These are the names atendida reads; changing one here without the other would lose the ids
    // of a consultation opened offline.
    const Json respuestaLocal = {
        {"data", {{"pacienteId", utf8(*pacienteId)}, {"consultaId", utf8(id)}}}};
    const QString descripcion = QStringLiteral("Abrir la consulta de ") + paciente;
    CambioSinConexion cambio = consultaNueva(local, descripcion, *pacienteId, respuestaLocal);
    const QString metodo = QStringLiteral("POST");
    const Json cuerpo = {{"consultaId", utf8(id)}};
    const Escrito escrito = co_await escribir(std::move(cambio), metodo, path, cuerpo);
    co_return atendida(escrito.data);
}

QCoro::Task<qint64> HistoriaRemoteDataSource::guardarConsulta(QString id,
                                                              BorradorDeConsulta borrador,
                                                              QString pacienteId,
                                                              QString paciente) {
    // One path serves both for asking which revision is current and for the PUT below. The draft's
    // own revision is passed along with it, and the result goes into the body and into the local
    // answer.
    const QString path = ruta({u"consultas", id});
    const qint64 revision = api_.revisionVigente(path, borrador.revision);
    // The texts are the base of the body, and the members set afterwards replace any text of the
    // same name. Anything but an object is swapped for an empty one, because named members are
    // assigned to it next.
    Json cuerpo = borrador.textos.is_object() ? borrador.textos : Json::object();
    cuerpo["signos"] = borrador.signos.is_object() ? borrador.signos : Json::object();
    cuerpo["revision"] = revision;
    Json diagnosticos = Json::array();
    for (const HcDiagnostico& diagnostico : borrador.diagnosticos) {
        diagnosticos.push_back(diagnostico.toJson());
    }
    cuerpo["diagnosticosCie"] = std::move(diagnosticos);
    cuerpo["signosIncompletos"] = aJson(borrador.signosIncompletos);
    // Each pair holds a pointer to an optional section: the first star reaches the optional and
    // tests it, the second takes its content. A section without a value is left out of the body
    // altogether, not sent as null.
    for (auto [clave, valor] : {std::pair{"nutricion", &borrador.nutricion},
                                std::pair{"psicologia", &borrador.psicologia},
                                std::pair{"pediatria", &borrador.pediatria}}) {
        if (*valor) {
            cuerpo[clave] = **valor;
        }
    }
    // Tests for presence, not for text: a note that is there but empty is still sent, while an
    // absent one adds no member.
    if (borrador.notaPrivada) {
        cuerpo["notaPrivada"] = utf8(*borrador.notaPrivada);
    }
    const QString clave = claveDeFicha(pacienteId);
    // The local answer must hold a revision, since the check after the write throws when it finds
    // no number. The patch carries the same body as the PUT, so the stored file shows what was
    // sent.
    CambioSinConexion cambio(
        QStringLiteral("Lo escrito en la consulta de ") + paciente,
        {.respuestaLocal = Json{{"data", {{"revision", revision}}}},
         .parches = {ParcheGuardado{clave,
                                    QStringLiteral("historia.consulta.borrador"),
                                    {{"id", utf8(id)}, {"cuerpo", cuerpo}}}},
         .refrescar = {clave},
         .fundir = true});
    const QString metodo = QStringLiteral("PUT");
    const Escrito escrito = co_await escribir(std::move(cambio), metodo, path, cuerpo);
    const Json& nueva = miembro(escrito.data, "revision");
    // The revision is what the caller needs for its next save, so an answer without a number is an
    // error even though the write itself returned. The message asks for a server update.
    if (!nueva.is_number()) {
        throw ApiException(
            QStringLiteral("Actualiza el servidor para guardar esta consulta con seguridad."),
            std::nullopt, ApiErrorType::unknown);
    }
    co_return numeroTruncado(nueva);
}

QCoro::Task<void> HistoriaRemoteDataSource::finalizar(QString id, QString paciente,
                                                      QString pacienteId, qint64 revision) {
    // The moment is read once, so the finalised row in the stored file and the queued body carry
    // the same time.
    const QString cuando = ahora();
    const QString clave = claveDeFicha(pacienteId);
    // The direct request sends the revision alone. The body for the queue adds the time, because a
    // queued request can reach the server long after the consultation was finalised here.
    CambioSinConexion cambio(
        QStringLiteral("Finalizar la consulta de ") + paciente,
        {.parches = {ParcheGuardado{
             clave,
             QStringLiteral("historia.consulta.finalizada"),
             {{"id", utf8(id)}, {"cuando", utf8(cuando)}, {"por", nullptr}}}},
         .refrescar = {clave},
         .cuerpoSinConexion = Json{{"revision", revision}, {"cuando", utf8(cuando)}},
         .antesDeEncolar = [this, pacienteId, id] {
             // The lambda keeps its own copies of the ids, and the method it calls takes them by
             // value, so the check does not depend on the lambda staying alive. It does use this
             // object, which must outlive the write.
             return loQueFaltaSinConexion(pacienteId, id);
         }});
    const QString metodo = QStringLiteral("POST");
    const QString path = ruta({u"consultas", id, u"finalizar"});
    const Json cuerpo = {{"revision", revision}};
    const Escrito escrito = co_await escribir(std::move(cambio), metodo, path, cuerpo);
    Q_UNUSED(escrito);
}

// No stored copy and a copy whose data is no object both come back as nullopt. The two offline
// checks read that as nothing to judge by and let the change go on.
QCoro::Task<std::optional<Json>> HistoriaRemoteDataSource::fichaEnCopia(QString pacienteId) {
    const QString clave = claveDeFicha(pacienteId);
    const std::optional<Json> guardada = co_await api_.leerGuardado(clave);
    if (!guardada) {
        co_return std::nullopt;
    }
    Json datos = data(*guardada);
    if (!datos.is_object()) {
        co_return std::nullopt;
    }
    co_return datos;
}

// Runs before finalizar is queued. An exception in the result stops the change; nullopt lets it
// pass, either because nothing is missing or because the stored file cannot tell.
QCoro::Task<std::optional<ApiException>> HistoriaRemoteDataSource::loQueFaltaSinConexion(
    QString pacienteId, QString consultaId) {
    const std::optional<Json> ficha_ = co_await fichaEnCopia(pacienteId);
    if (!ficha_) {
        co_return std::nullopt;
    }
    const Json* consulta = nullptr;
    // The leading colons pick the global function, which a class member of the same name would
    // hide. There is no early exit, so the last entry with this id is the one checked.
    for (const Json& candidata : ::lista(*ficha_, "consultas")) {
        if (esLaDe(candidata, consultaId)) {
            consulta = &candidata;
        }
    }
    const Json& paciente = miembro(*ficha_, "paciente");
    // Without the consultation or the patient's data there is nothing to check, so finalising is
    // not held back here.
    if (consulta == nullptr || !paciente.is_object()) {
        co_return std::nullopt;
    }
    FieldErrors falta = faltaEnLaConsulta(*consulta);
    // The patient's missing fields join those of the consultation, so the user gets them all in
    // one error and not one group after the other.
    for (const auto& [campo, mensaje] : faltaEnElPaciente(paciente)) {
        falta.insert(campo, mensaje);
    }
    if (falta.empty()) {
        co_return std::nullopt;
    }
    // The 400 is set on the device, with no server answer behind it; the field errors travel with
    // it so that a form can place them.
    co_return ApiException(
        QStringLiteral("Para finalizar, falta lo que pide el formulario 002 del MSP."), 400,
        ApiErrorType::unknown, falta);
}

QCoro::Task<void> HistoriaRemoteDataSource::descartarConsulta(QString id, QString paciente,
                                                              QString pacienteId) {
    const QString clave = claveDeFicha(pacienteId);
    // The patch takes the row with this id out of the file's "consultas" list. As in finalizar, a
    // check runs before queueing, here for documents that still hang on the consultation.
    CambioSinConexion cambio(
        QStringLiteral("Descartar un borrador de ") + paciente,
        {.parches = {ParcheGuardado{clave,
                                    QStringLiteral("historia.lista.quitar"),
                                    {{"lista", "consultas"}, {"id", utf8(id)}}}},
         .refrescar = {clave},
         .antesDeEncolar = [this, pacienteId, id] {
             return colgadosSinConexion(pacienteId, id);
         }});
    const QString metodo = QStringLiteral("POST");
    const QString path = ruta({u"consultas", id, u"descartar"});
    const Json cuerpo = Json::object();
    const Escrito escrito = co_await escribir(std::move(cambio), metodo, path, cuerpo);
    Q_UNUSED(escrito);
}

// Refuses to queue a discard while the stored file shows live prescriptions or certificates on the
// consultation. Without a stored file it answers nullopt and the discard is queued.
QCoro::Task<std::optional<ApiException>> HistoriaRemoteDataSource::colgadosSinConexion(
    QString pacienteId, QString consultaId) {
    const std::optional<Json> ficha_ = co_await fichaEnCopia(pacienteId);
    if (!ficha_) {
        co_return std::nullopt;
    }
    const int recetas = vivos(*ficha_, "recetas", consultaId, "anulada");
    const int certificados = vivos(*ficha_, "certificados", consultaId, "anulado");
    if (recetas == 0 && certificados == 0) {
        co_return std::nullopt;
    }
    // Only lists with something in them add a part. One prescription and two certificates read
    // "Esta consulta tiene una receta y 2 certificados", followed by the advice.
    QStringList partes;
    if (recetas > 0) {
        partes.append(cuantos(recetas, QStringLiteral("una receta"), QStringLiteral("recetas")));
    }
    if (certificados > 0) {
        partes.append(cuantos(certificados, QStringLiteral("un certificado"),
                              QStringLiteral("certificados")));
    }
    co_return ApiException(QStringLiteral("Esta consulta tiene ") +
                               partes.join(QStringLiteral(" y ")) +
                               QStringLiteral(". Descártalos o anúlalos primero, y luego descarta "
                                              "la consulta."),
                           409, ApiErrorType::unknown);
}

QCoro::Task<void> HistoriaRemoteDataSource::adenda(QString consultaId, QString motivo,
                                                   QString pacienteId, QString texto_) {
    const QString id = nuevoId();
    const QString cuando = ahora();
    const Json cuerpo = {{"id", utf8(id)}, {"motivo", utf8(motivo)}, {"texto", utf8(texto_)}};
    // A copy, so that the time goes into the queued body alone and the direct request keeps its
    // three members.
    Json enCola = cuerpo;
    enCola["cuando"] = utf8(cuando);
    // The row shown in the stored file. Author and "anotadaAt" stay null, as this method does not
    // know them, and the id matches the one sent.
    const Json nueva = {{"id", utf8(id)},   {"motivo", utf8(motivo)},   {"texto", utf8(texto_)},
                        {"autor", nullptr}, {"creadaAt", utf8(cuando)}, {"anotadaAt", nullptr}};
    const QString clave = claveDeFicha(pacienteId);
    CambioSinConexion cambio(
        QStringLiteral("Adenda: ") + motivo,
        {.respuestaLocal = Json{{"data", {{"id", utf8(id)}}}},
         .parches = {ParcheGuardado{clave,
                                    QStringLiteral("historia.adenda"),
                                    {{"consultaId", utf8(consultaId)}, {"adenda", nueva}}}},
         .refrescar = {clave},
         .cuerpoSinConexion = std::move(enCola)});
    const QString metodo = QStringLiteral("POST");
    const QString path = ruta({u"consultas", consultaId, u"adendas"});
    const Escrito escrito = co_await escribir(std::move(cambio), metodo, path, cuerpo);
    Q_UNUSED(escrito);
}

// A plain read: the search text goes as a query parameter, and with no fallback here a failed
// request reaches the caller as an exception.
QCoro::Task<std::vector<HcDiagnostico>> HistoriaRemoteDataSource::cie10(QString buscar) {
    const QString path = ruta({u"cie10"});
    const ApiClient::OpcionesGet opciones{.queryParameters = Json{{"buscar", utf8(buscar)}}};
    const Json respuesta = co_await api_.get(path, opciones);
    co_return HcDiagnostico::deLista(data(respuesta));
}
