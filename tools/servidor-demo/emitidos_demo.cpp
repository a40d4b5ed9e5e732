/*
 * Answers the writes and PDF requests of one kind of document, and holds the helpers for reading,
 * checking and printing it. A document lives in two places in DatosDemo: whole at its own path,
 * and as a row in its patient's file, so a change that shows in both must be stored in both.
 * atender() matches the path, takes the lock and calls a virtual hook. The protected methods take
 * no lock themselves, so they belong inside those hooks. A hook creates with pedirAlta() and then
 * darDeAlta(), or changes a draft with pedirSobreElBorrador() and then guardarDocumento(), going
 * on only when the first step left no refusal.
 */
#include "emitidos_demo.h"

#include "datos_demo.h"

#include <QDate>
#include <QDateTime>
#include <QStringList>
#include <QUuid>

#include <algorithm>

namespace {

using Json = nlohmann::ordered_json;

// The sample PDF that stands for every prescription's and certificate's, their signed copies,
// and the invoices' printouts.
constexpr const char* kPdfDeMuestra = "/archivos/c-101/receta.pdf";

// Zero takes the plural, so a child born today reads "0 días".
std::string plural(qint64 n, const char* uno, const char* varios) {
    return std::to_string(n) + ' ' + (n == 1 ? uno : varios);
}

// "8 meses", "3 años 2 meses", "42 años" from a yyyy-MM-dd birth date; empty when there is none
// or it is after today.
std::string edadImpresa(const QString& nacimiento) {
    // Text that is no date, the empty one included, gives an invalid QDate, which the check below
    // turns into an empty age.
    const QDate dia = QDate::fromString(nacimiento, Qt::ISODate);
    const QDate hoy = QDate::currentDate();
    if (!dia.isValid() || dia > hoy) {
        return {};
    }
    // Whole months lived: the current one counts only once its day is reached. Born on 31 March
    // 2020, on 30 March 2024 that is 4 * 12 + 3 - 3 - 1 = 47, printed "3 años 11 meses".
    const int meses = (hoy.year() - dia.year()) * 12 + hoy.month() - dia.month() -
                      (hoy.day() < dia.day() ? 1 : 0);
    if (meses < 1) {
        return plural(dia.daysTo(hoy), "día", "días");
    }
    if (meses < 12) {
        return plural(meses, "mes", "meses");
    }
    // The division drops the months left over: 38 months give 3 years, and the 2 remaining are
    // added below only under five years, so 62 months print just "5 años".
    std::string edad = plural(meses / 12, "año", "años");
    // Months still matter for a small child.
    if (meses / 12 < 5 && meses % 12 > 0) {
        edad += ' ' + plural(meses % 12, "mes", "meses");
    }
    return edad;
}

// An unknown key gives an empty text, which prescriptorImpreso() prints as null.
QString nombreDeProfesionDemo(const QString& clave) {
    if (clave == u"medico") {
        return QStringLiteral("Medicina general");
    }
    if (clave == u"medico_especialista") {
        return QStringLiteral("Medicina especializada");
    }
    if (clave == u"odontologo") {
        return QStringLiteral("Odontología");
    }
    if (clave == u"obstetriz") {
        return QStringLiteral("Obstetricia");
    }
    return {};
}

}  // namespace

// Gives a copy, so a change to it reaches the store only through DatosDemo::guardar(). The parse
// runs with exceptions off, and its discarded value becomes null, so callers need a single
// is_object() test for both a missing and a broken file.
Json leerJsonDeDocumento(const DatosDemo& datos, const std::string& ruta) {
    const std::optional<std::string> texto = datos.leer(ruta);
    if (!texto) {
        return nullptr;
    }
    const Json json = Json::parse(*texto, nullptr, false);
    return json.is_discarded() ? Json(nullptr) : json;
}

// The type is tested first because value() throws on anything but an object.
Json miembroDeDocumento(const Json& objeto, const char* clave) {
    return objeto.is_object() ? objeto.value(clave, Json()) : Json();
}

// A member of another type, such as a number, reads the same as an absent one: empty.
QString textoDeDocumento(const Json& objeto, const char* clave) {
    const Json valor = miembroDeDocumento(objeto, clave);
    return valor.is_string() ? QString::fromStdString(valor.get<std::string>()).trimmed()
                             : QString();
}

Json textoONulo(const QString& texto) {
    return texto.isEmpty() ? Json(nullptr) : Json(texto.toStdString());
}

std::string rutaDeFichaDemo(const std::string& pacienteId) {
    return std::string(kPacientesDemo) + pacienteId;
}

// Indexing adds the member when it is absent, and whatever is not a list is replaced by an empty
// one, so this can change `ficha`. The pointer leads into `ficha` and holds only while that object
// lives and its members stay where they are.
Json* listaDeLaFicha(Json& ficha, const char* lista) {
    if (!ficha.is_object() || !ficha.contains("data") || !ficha["data"].is_object()) {
        return nullptr;
    }
    Json& filas = ficha["data"][lista];
    if (!filas.is_array()) {
        filas = Json::array();
    }
    return &filas;
}

// Gives end() when no row matches, which must not be dereferenced or erased. Elements that are not
// objects are passed over, since value() would throw on them, and an id stored as a number does
// not match its text.
Json::iterator conIdEnLista(Json& lista, const std::string& id) {
    return std::find_if(lista.begin(), lista.end(), [&](const Json& elemento) {
        return elemento.is_object() && elemento.value("id", Json()) == Json(id);
    });
}

// A local QDateTime prints in ISO form without its offset. Converting it to a fixed offset first
// makes the text end in one, such as "-05:00".
std::string ahoraConZona() {
    const QDateTime ahora = QDateTime::currentDateTime();
    return ahora.toOffsetFromUtc(ahora.offsetFromUtc()).toString(Qt::ISODate).toStdString();
}

// Decomposition splits "í" into "i" and a combining accent, and dropping the marks leaves the bare
// letter: "Odontología" gives "odontologia", and "ñ" becomes "n".
QString plegadoDemo(const QString& texto) {
    QString plegado;
    for (const QChar c : texto.normalized(QString::NormalizationForm_D)) {
        if (c.category() != QChar::Mark_NonSpacing) {
            plegado += c.toLower();
        }
    }
    return plegado;
}

Json pacienteImpreso(const Json& paciente) {
    QStringList partes;
    for (const char* clave :
         {"primerApellido", "segundoApellido", "primerNombre", "segundoNombre"}) {
        partes << textoDeDocumento(paciente, clave);
    }
    // The official name needs at least the first surname and the first given name, else the plain
    // "nombre" is used. This must be decided before the empty parts are removed, because removal
    // shifts the positions: "Pérez", "", "Ana", "" becomes "Pérez", "Ana".
    const bool oficial = !partes[0].isEmpty() && !partes[2].isEmpty();
    partes.removeAll(QString());
    const QString nombre = oficial ? partes.join(u' ') : textoDeDocumento(paciente, "nombre");
    const QString tipo = textoDeDocumento(paciente, "tipoDocumento");
    QString sexo = textoDeDocumento(paciente, "sexo");
    // An empty text has no first character to change.
    if (!sexo.isEmpty()) {
        sexo[0] = sexo[0].toUpper();
    }
    // An unknown age or document number prints as an empty text, but an unknown sex as null.
    return {{"nombre", nombre.toUpper().toStdString()},
            {"tipoDocumento", tipo.isEmpty() ? std::string("cedula") : tipo.toStdString()},
            {"documento", textoDeDocumento(paciente, "cedula").toStdString()},
            {"edad", edadImpresa(textoDeDocumento(paciente, "fechaNacimiento"))},
            {"sexo", textoONulo(sexo)}};
}

Json prescriptorImpreso(const Json& misDatos, const Json& consulta) {
    const QString clave = textoDeDocumento(misDatos, "profesion");
    const QString profesion = nombreDeProfesionDemo(clave);
    // The consultation's speciality is tried first, then the prescriber's own in their stored
    // order.
    QStringList candidatas{textoDeDocumento(consulta, "especialidad")};
    const Json especialidades = miembroDeDocumento(misDatos, "especialidades");
    // Anything but a list counts as no specialities. Without the test, an object's values would be
    // walked as if they were a list.
    for (const Json& especialidad : especialidades.is_array() ? especialidades : Json::array()) {
        if (especialidad.is_string()) {
            candidatas << QString::fromStdString(especialidad.get<std::string>()).trimmed();
        }
    }
    QString especialidad;
    for (const QString& candidata : candidatas) {
        const QString llana = plegadoDemo(candidata);
        // Compared without case or accents: for the profession "Odontología", "odontologia" is
        // passed over and "Endodoncia" is taken. "Medicina general" is passed over under any
        // profession, and when no candidate is left the speciality prints as null.
        if (!candidata.isEmpty() && llana != plegadoDemo(profesion) &&
            llana != u"medicina general") {
            especialidad = candidata;
            break;
        }
    }
    return {{"nombre", textoDeDocumento(misDatos, "nombre").toStdString()},
            {"profesion", textoONulo(profesion)},
            {"profesionClave", textoONulo(clave)},
            {"especialidad", textoONulo(especialidad)},
            {"registro", textoONulo(textoDeDocumento(misDatos, "registroAcess"))},
            {"contacto", textoONulo(textoDeDocumento(misDatos, "contactoReceta"))}};
}

// Expects the object inside the file's "data", not the whole file, and gives a copy of the
// consultation.
Json consultaDeLaFicha(const Json& ficha, const std::string& consultaId) {
    const Json consultas = miembroDeDocumento(ficha, "consultas");
    for (const Json& consulta : consultas.is_array() ? consultas : Json::array()) {
        if (consulta.is_object() && consulta.value("id", Json()) == Json(consultaId)) {
            return consulta;
        }
    }
    return nullptr;
}

// Null fits every kind, so a save can empty a member. `numero` takes whole numbers too, `entero`
// refuses 2.0, and an empty list passes as a list of objects.
bool valeComo(const Json& valor, TipoGuardable tipo) {
    switch (tipo) {
        case TipoGuardable::texto:
            return valor.is_null() || valor.is_string();
        case TipoGuardable::numero:
            return valor.is_null() || valor.is_number();
        case TipoGuardable::entero:
            return valor.is_null() || valor.is_number_integer();
        case TipoGuardable::listaDeMapas:
            return valor.is_null() ||
                   (valor.is_array() && std::all_of(valor.begin(), valor.end(),
                                                    [](const Json& v) { return v.is_object(); }));
    }
    return false;
}

// The parser would reject an empty text, hence the "{}". Callers must test is_object() before
// using the result, as a discarded value is no object.
Json cuerpoDeLaPeticion(const std::string& cuerpo) {
    return Json::parse(cuerpo.empty() ? std::string("{}") : cuerpo, nullptr, false);
}

std::optional<std::string> idParaCrear(const Json& pedido) {
    std::string id = pedido.is_string() ? pedido.get<std::string>() : std::string();
    if (id.empty()) {
        id = QUuid::createUuid().toString(QUuid::WithoutBraces).toStdString();
    }
    // The slash needs its own test: "a/b" would pass rutaSegura() as two good segments, but an id
    // must be only one.
    if (id.find('/') != std::string::npos || !DatosDemo::rutaSegura('/' + id)) {
        return std::nullopt;
    }
    return id;
}

RespuestaDemo invalidaDemo() {
    return respuestaDeError(400, "La petición contiene datos inválidos.");
}

RespuestaDemo noExisteDemo() {
    return respuestaDeError(404, "El recurso solicitado no existe.");
}

std::optional<std::string> idDeDocumentoCon(const std::string& ruta, std::string_view prefijo,
                                            std::string_view final) {
    // The strict size test leaves at least one character for the id and keeps prefix and ending
    // from overlapping.
    if (!ruta.starts_with(prefijo) || !ruta.ends_with(final) ||
        ruta.size() <= prefijo.size() + final.size()) {
        return std::nullopt;
    }
    std::string id = ruta.substr(prefijo.size(), ruta.size() - prefijo.size() - final.size());
    // With an empty ending, "<prefix>r1/emitir" would give "r1/emitir". The slash turns it away,
    // so a save's path is not confused with the longer ones.
    if (id.find('/') != std::string::npos) {
        return std::nullopt;
    }
    return id;
}

Json misDatosDemo(const DatosDemo& datos) {
    return miembroDeDocumento(leerJsonDeDocumento(datos, kMisDatosDemo), "data");
}

// The pointer leads into `ficha`: a change through it is kept only once the file is stored, and
// adding or removing rows makes it stale.
Json* DocumentoYFicha::fila(const std::string& id) {
    Json* todas = filas();
    if (!todas) {
        return nullptr;
    }
    const auto es = conIdEnLista(*todas, id);
    return es == todas->end() ? nullptr : &*es;
}

std::optional<RespuestaDemo> negativaDelBorrador(const Json& documento, const Json& dato,
                                                 const NegativasDeBorrador& negativas) {
    if (!documento.is_object()) {
        return noExisteDemo();
    }
    // The state is tested before the revision, so a document already issued answers 403 even when
    // the revision is old too.
    if (textoDeDocumento(documento, "estado") != u"borrador") {
        return respuestaDeError(403, negativas.yaNoEsBorrador);
    }
    // `dato` must already be known to hold a whole "revision", as pedirSobreElBorrador() checks;
    // the read here does not test it.
    if (dato["revision"].get<std::int64_t>() != revisionDeDocumento(documento)) {
        return respuestaDeError(409, negativas.guardadoEnOtroLado);
    }
    return std::nullopt;
}

// `documento` must be an object, or value() throws. A document stored without a revision accepts a
// first save that names revision 1.
std::int64_t revisionDeDocumento(const Json& documento) {
    const Json valor = documento.value("revision", Json(1));
    return valor.is_number_integer() ? valor.get<std::int64_t>() : 1;
}

std::optional<std::string> pacienteDeLaRuta(const std::string& ruta, std::string_view final) {
    return idDeDocumentoCon(ruta, kPacientesDemo, final);
}

RespuestaDemo pdfDeDocumento(const DatosDemo& datos, const std::string& ruta, bool firmada,
                             const NegativasDePdf& negativas) {
    const Json documento = miembroDeDocumento(leerJsonDeDocumento(datos, ruta), "data");
    if (!documento.is_object()) {
        return noExisteDemo();
    }
    // A draft has no number yet, so nothing to print.
    if (textoDeDocumento(documento, "estado") == u"borrador") {
        return respuestaDeError(409, negativas.borrador);
    }
    if (firmada) {
        const Json firma = miembroDeDocumento(documento, "firma");
        if (!firma.is_object()) {
            return respuestaDeError(404, negativas.sinFirmada);
        }
        // The bytes come from the path beside the document, but their content type from the
        // document's own `firma`.
        if (std::optional<std::string> subida = datos.leer(rutaDeFirmadaDemo(ruta))) {
            const std::string tipo = textoDeDocumento(firma, "mime").toStdString();
            return RespuestaDemo{200, std::move(*subida),
                                 tipo.empty() ? std::string("application/pdf") : tipo};
        }
    }
    return pdfDeMuestraDemo(datos);
}

// The extra segment keeps this path from being read as a document's id, since idDeDocumentoCon()
// refuses a slash.
std::string rutaDeFirmadaDemo(const std::string& rutaDelDocumento) {
    return rutaDelDocumento + "/firmada";
}

RespuestaDemo pdfDeMuestraDemo(const DatosDemo& datos) {
    // leer() looks only for JSON files, so the PDF's bytes are read by the call for files under
    // "/archivos".
    const std::optional<std::string> bytes = datos.leerArchivoDeChat(kPdfDeMuestra);
    if (!bytes) {
        return noExisteDemo();
    }
    return RespuestaDemo{200, *bytes, "application/pdf"};
}

// `datos` is kept by reference and must outlive this object. The counter is held in memory only,
// so numbering starts again from `ultimoNumero` with each new object.
EmitidosDemo::EmitidosDemo(DatosDemo& datos, const char* coleccion, NegativasDePdf negativas,
                           std::int64_t ultimoNumero)
    : datos_(datos),
      coleccion_(coleccion),
      prefijo_(std::string("/api/admin/historia/") + coleccion + '/'),
      negativas_(negativas),
      ultimoNumero_(ultimoNumero) {}

// The lock is taken once the path matches and held through the whole hook, so its reading,
// checking and storing are not mixed with another request to the same object. The mutex is not
// recursive: a hook that called atender() or pdf() on its own object would lock it twice.
std::optional<RespuestaDemo> EmitidosDemo::atender(const std::string& metodo,
                                                   const std::string& ruta,
                                                   const std::string& cuerpo) {
    if (metodo == "POST") {
        if (const auto paciente = pacienteDeLaRuta(ruta, '/' + coleccion_)) {
            const std::lock_guard lock(mutex_);
            return crear(*paciente, cuerpo);
        }
        if (const auto id = idDeDocumentoCon(ruta, prefijo_, "/emitir")) {
            const std::lock_guard lock(mutex_);
            return emitir(*id, cuerpo);
        }
        if (const auto id = idDeDocumentoCon(ruta, prefijo_, "/anular")) {
            const std::lock_guard lock(mutex_);
            return anular(*id, cuerpo);
        }
    }
    if (metodo == "PUT") {
        if (const auto id = idDeDocumentoCon(ruta, prefijo_, "")) {
            const std::lock_guard lock(mutex_);
            return guardar(*id, cuerpo);
        }
    }
    return std::nullopt;
}

std::optional<RespuestaDemo> EmitidosDemo::pdf(const std::string& ruta, bool firmada) {
    const std::optional<std::string> id = idDeDocumentoCon(ruta, prefijo_, "/pdf");
    if (!id) {
        return std::nullopt;
    }
    const std::lock_guard lock(mutex_);
    return pdfDeDocumento(datos_, rutaDe(*id), firmada, negativas_);
}

DocumentoYFicha EmitidosDemo::leerConSuFicha(const std::string& id) const {
    DocumentoYFicha leido;
    // Points into this object's own text, so the result must not outlive the object.
    leido.lista = coleccion_.c_str();
    leido.documento = miembroDeDocumento(leerJsonDeDocumento(datos_, rutaDe(id)), "data");
    leido.pacienteId = textoDeDocumento(leido.documento, "pacienteId").toStdString();
    if (!leido.pacienteId.empty()) {
        leido.ficha = leerJsonDeDocumento(datos_, rutaDeFichaDemo(leido.pacienteId));
    }
    return leido;
}

EmitidosDemo::Alta EmitidosDemo::pedirAlta(const std::string& pacienteId, const Json& consultaId,
                                           const Json& pedido) const {
    Alta alta;
    alta.ficha = leerJsonDeDocumento(datos_, rutaDeFichaDemo(pacienteId));
    // Besides testing the file, this makes sure the copy in `alta` has its list of rows, which
    // darDeAlta() then uses without a test.
    if (!listaDeLaFicha(alta.ficha, coleccion_.c_str())) {
        alta.respuesta = noExisteDemo();
        return alta;
    }
    const std::optional<std::string> pedida = idParaCrear(pedido);
    if (!pedida) {
        alta.respuesta = invalidaDemo();
        return alta;
    }
    alta.id = *pedida;
    // Looked up before the consultation is checked, so a repeated creation gets its first answer
    // and writes nothing. An id whose document was deleted reads as none and can be used again.
    if (datos_.leer(rutaDe(alta.id))) {
        alta.respuesta = respuestaJson(200, {{"data", {{"id", alta.id}}}});
        return alta;
    }
    if (consultaId.is_string()) {
        alta.consulta = consultaDeLaFicha(alta.ficha["data"], consultaId.get<std::string>());
        if (alta.consulta.is_null()) {
            alta.respuesta = respuestaDeError(400, "Esa consulta no es de este paciente.");
        }
    }
    return alta;
}

RespuestaDemo EmitidosDemo::darDeAlta(Alta& alta, const std::string& pacienteId,
                                      const Json& documento, const Json& fila) {
    // Not null only because pedirAlta() found the list: call this just for an `alta` without
    // `respuesta`.
    Json* filas = listaDeLaFicha(alta.ficha, coleccion_.c_str());
    filas->insert(filas->begin(), fila);
    datos_.guardar(rutaDe(alta.id), Json{{"data", documento}}.dump());
    datos_.guardar(rutaDeFichaDemo(pacienteId), alta.ficha.dump());
    return respuestaJson(200, {{"data", {{"id", alta.id}}}});
}

EmitidosDemo::SobreElBorrador EmitidosDemo::pedirSobreElBorrador(
    const std::string& id, const std::string& cuerpo, std::span<const GuardableDemo> guardables,
    const NegativasDeBorrador& negativas) const {
    SobreElBorrador pedido;
    pedido.dato = cuerpoDeLaPeticion(cuerpo);
    const Json& dato = pedido.dato;
    if (!dato.is_object() || !dato.value("revision", Json()).is_number_integer()) {
        pedido.negativa = invalidaDemo();
        return pedido;
    }
    // Every member is checked before anything is copied, so a refusal never follows a partial
    // change. Members absent from the body are not an error.
    for (const auto& [clave, tipo] : guardables) {
        if (dato.contains(clave) && !valeComo(dato[clave], tipo)) {
            pedido.negativa = invalidaDemo();
            return pedido;
        }
    }
    pedido.leido = leerConSuFicha(id);
    Json& documento = pedido.leido.documento;
    pedido.negativa = negativaDelBorrador(documento, dato, negativas);
    if (pedido.negativa) {
        return pedido;
    }
    // The revision is handed back as stored. Nothing here raises it, and guardarDocumento() stores
    // the document just as given, so that step is the hook's.
    pedido.revision = revisionDeDocumento(documento);
    // An absent member keeps its stored value, while one sent as null replaces it. Members of the
    // body outside `guardables` are ignored.
    for (const auto& [clave, tipo] : guardables) {
        if (dato.contains(clave)) {
            documento[clave] = dato[clave];
        }
    }
    return pedido;
}

// Stores only the document: a change that its row also shows needs the patient's file stored as
// well.
RespuestaDemo EmitidosDemo::guardarDocumento(const std::string& id, const Json& documento) {
    datos_.guardar(rutaDe(id), Json{{"data", documento}}.dump());
    return respuestaJson(200, {{"data", documento}});
}

RespuestaDemo EmitidosDemo::anularDocumento(const std::string& id, const std::string& cuerpo,
                                            const Anulacion& anulacion) {
    const Json dato = cuerpoDeLaPeticion(cuerpo);
    // An absent reason passes as null here, because a draft can go without one. It is asked for
    // further down, once the document is known to be issued.
    const Json motivo = dato.is_object() ? dato.value("motivo", Json()) : Json();
    if (!dato.is_object() || !(motivo.is_null() || motivo.is_string())) {
        return invalidaDemo();
    }
    DocumentoYFicha leido = leerConSuFicha(id);
    Json& documento = leido.documento;
    if (!documento.is_object()) {
        return noExisteDemo();
    }
    const QString estado = textoDeDocumento(documento, "estado");
    // A draft was never issued: it goes without a trace.
    if (estado == u"borrador") {
        // Finding the row also proves that the list exists and that the erase below gets a real
        // position, not end().
        if (leido.fila(id)) {
            Json* filas = leido.filas();
            filas->erase(conIdEnLista(*filas, id));
            datos_.guardar(rutaDeFichaDemo(leido.pacienteId), leido.ficha.dump());
        }
        // The deletion is remembered as a mark, so a sample file at the same path does not bring
        // the document back.
        datos_.borrar(rutaDe(id));
        return respuestaJson(200, {{"data", {{"id", id}}}});
    }
    // Whatever is neither a draft nor in the issued state is refused here, not just the annulled
    // state.
    if (estado != QLatin1String(anulacion.emitido)) {
        return respuestaDeError(403, anulacion.yaAnulado);
    }
    // The text is trimmed, so a reason of blanks alone counts as missing.
    const QString porQue = textoDeDocumento(dato, "motivo");
    if (porQue.isEmpty()) {
        return respuestaJson(400, {{"message", anulacion.faltaMotivo},
                                   {"errors", {{"motivo", anulacion.faltaMotivo}}}});
    }
    // Taken once, so the document and its row carry the same instant.
    const std::string at = ahoraConZona();
    documento["estado"] = anulacion.anulado;
    // The state's name is also the key of the details: "anulada" is both the value of "estado" and
    // the member holding the instant and the reason.
    documento[anulacion.anulado] = {{"at", at}, {"motivo", porQue.toStdString()}};
    documento["revision"] = revisionDeDocumento(documento) + 1;
    // A document without a row is still annulled; only the write of the patient's file is left
    // out.
    if (Json* fila = leido.fila(id)) {
        (*fila)["estado"] = anulacion.anulado;
        (*fila)[anulacion.anuladoAt] = at;
        (*fila)["motivoAnulacion"] = porQue.toStdString();
        datos_.guardar(rutaDeFichaDemo(leido.pacienteId), leido.ficha.dump());
    }
    datos_.guardar(rutaDe(id), Json{{"data", documento}}.dump());
    return respuestaJson(200, {{"data", documento}});
}

// Each call uses up a number, so call it after the checks have passed. Six is the least width, not
// a limit: 123 is followed by "000124", and 1000000 prints in full.
std::string EmitidosDemo::siguienteNumero() {
    ++ultimoNumero_;
    return QStringLiteral("%1")
        .arg(qlonglong(ultimoNumero_), 6, 10, QLatin1Char('0'))
        .toStdString();
}
