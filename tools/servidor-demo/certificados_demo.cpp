/*
 * Drafts, saves, issues and annuls medical certificates kept as JSON documents, each with a
 * summary row in its patient's file. The helpers inherited from EmitidosDemo load what a request
 * needs or hand back a ready refusal, which is returned at once. On a loaded draft,
 * alDiaDeCertificado refreshes the printed patient and prescriber data, and faltaDeCertificado
 * lists what is missing under "falta". That list decides whether emitir may go on. When the row
 * changes, the patient's file is stored before the certificate.
 */
#include "certificados_demo.h"

#include "datos_demo.h"
#include "emitidos_demo.h"

#include <QDate>
#include <QRegularExpression>
#include <QString>

#include <nlohmann/json.hpp>

#include <cstdint>
#include <string_view>

namespace {

using Json = nlohmann::ordered_json;

// What a save may change; the rest (kind, state, number, revision, patient, prescriber) is the
// server's.
constexpr GuardableDemo kGuardablesDeCertificado[] = {
    {"ciudad", TipoGuardable::texto},        {"destinatario", TipoGuardable::texto},
    {"horaDesde", TipoGuardable::texto},     {"horaHasta", TipoGuardable::texto},
    {"observaciones", TipoGuardable::texto}, {"diagnosticos", TipoGuardable::listaDeMapas},
    {"reposoDias", TipoGuardable::entero},   {"reposoDesde", TipoGuardable::texto},
    {"reposoTipo", TipoGuardable::texto},    {"contingencia", TipoGuardable::texto},
    {"justificacion", TipoGuardable::texto},
};

// The members that only a rest certificate keeps.
constexpr const char* kSoloDeReposo[] = {"diagnosticos", "reposoDias",   "reposoDesde",
                                         "reposoTipo",   "contingencia", "justificacion"};

bool esReposoDemo(const Json& certificado) {
    return textoDeDocumento(certificado, "tipo") == u"reposo";
}

// Dates travel as ISO text; "2024-01-31" plus 1 gives "2024-02-01", and negative days go back.
// Text that is not a valid date gives an empty string.
QString masDias(const QString& dia, qint64 dias) {
    const QDate fecha = QDate::fromString(dia, Qt::ISODate);
    return fecha.isValid() ? fecha.addDays(dias).toString(Qt::ISODate) : QString();
}

// "J03.9", "E11": a letter, two digits and an optional part after a dot.
bool conFormaCie10Demo(const QString& codigo) {
    // Built once and shared by later calls. The letter must be upper case and anything after the
    // two digits needs the dot, so "j03.9" and "J039" both fail.
    static const QRegularExpression kCie10(QStringLiteral("^[A-Z][0-9]{2}(\\.[0-9A-Z]{1,4})?$"));
    return kCie10.match(codigo).hasMatch();
}

// What the draft still lacks, as the panel words it when it works without a connection; the
// rest's checks only for a rest certificate.
Json faltaDeCertificado(const Json& certificado, const Json& paciente, const Json& misDatos) {
    // Keys are field names and values the messages shown for them, which emitir sends unchanged as
    // its "errors". An empty object means that the draft can be issued.
    Json falta = Json::object();
    const bool reposo = esReposoDemo(certificado);
    // Only a literal false takes the right away; a null or any other value leaves it in place.
    const bool puedeDarReposo = miembroDeDocumento(misDatos, "puedeRecetar") != Json(false);
    if (reposo && !puedeDarReposo) {
        falta["tipo"] =
            "El certificado de reposo lo emiten médicos, odontólogos y obstetrices. Tu "
            "especialidad puede dar la constancia de atención.";
    }
    // A missing profession is reported only to those who may give rest, whichever kind of
    // certificate this is.
    if (puedeDarReposo && textoDeDocumento(misDatos, "profesion").isEmpty()) {
        falta["profesion"] = "Falta tu profesión (en «Mis datos para recetas»).";
    }
    if (textoDeDocumento(misDatos, "registroAcess").isEmpty()) {
        falta["registroAcess"] =
            "Falta tu número de registro del ACESS (en «Mis datos para recetas»).";
    }
    if (textoDeDocumento(certificado, "ciudad").isEmpty()) {
        falta["ciudad"] = "Falta la ciudad donde se emite.";
    }
    if (textoDeDocumento(paciente, "primerNombre").isEmpty()) {
        falta["paciente.primerNombre"] = "Falta el primer nombre del paciente.";
    }
    if (textoDeDocumento(paciente, "primerApellido").isEmpty()) {
        falta["paciente.primerApellido"] = "Falta el primer apellido del paciente.";
    }
    const QString desde = textoDeDocumento(certificado, "horaDesde");
    const QString hasta = textoDeDocumento(certificado, "horaHasta");
    if (!hasta.isEmpty() && desde.isEmpty()) {
        falta["horaDesde"] = "Si pones la hora de salida, pon también la de llegada.";
    }
    // The hours are compared as text, which follows the clock as long as both are zero-padded:
    // "09:30" sorts before "10:15". Equal hours are refused too.
    if (!hasta.isEmpty() && !desde.isEmpty() && hasta <= desde) {
        falta["horaHasta"] = "La hora de salida tiene que ser después de la de llegada.";
    }
    // Everything below concerns the rest alone, so an attendance record is judged only by the
    // checks above.
    if (!reposo) {
        return falta;
    }

    const Json diagnosticos = miembroDeDocumento(certificado, "diagnosticos");
    if (!diagnosticos.is_array() || diagnosticos.empty()) {
        falta["diagnosticos"] = "Falta al menos un diagnóstico con su código CIE-10.";
    }
    // Testing for an array inside the condition skips the loop when the value is no list, a case
    // already reported above. Each diagnosis gets its own key, such as "diagnosticos.0".
    for (std::size_t i = 0; diagnosticos.is_array() && i < diagnosticos.size(); ++i) {
        const std::string clave = "diagnosticos." + std::to_string(i);
        const QString codigo = textoDeDocumento(diagnosticos[i], "codigo");
        // One message per diagnosis: the description is looked at only once the code has the right
        // form, so the two faults never compete for the same key.
        if (!conFormaCie10Demo(codigo)) {
            falta[clave] = "El código «" +
                           (codigo.isEmpty() ? QStringLiteral("(vacío)") : codigo).toStdString() +
                           "» no tiene forma de CIE-10 (por ejemplo, J03.9).";
        } else if (textoDeDocumento(diagnosticos[i], "descripcion").isEmpty()) {
            falta[clave] = "Falta la descripción del diagnóstico " + codigo.toStdString() + '.';
        }
    }
    // A count that is absent, not whole or zero is treated as not yet filled in.
    const Json dias = miembroDeDocumento(certificado, "reposoDias");
    if (!dias.is_number_integer() || dias.get<std::int64_t>() == 0) {
        falta["reposoDias"] = "Faltan los días de reposo.";
    }
    if (textoDeDocumento(certificado, "reposoTipo").isEmpty()) {
        falta["reposoTipo"] = "Falta si el reposo es absoluto o relativo.";
    }
    if (textoDeDocumento(certificado, "contingencia").isEmpty()) {
        falta["contingencia"] =
            "Falta el tipo de contingencia (enfermedad general, accidente de trabajo…).";
    }
    // ISO days sort as text in date order, so plain comparisons are enough. With the attention on
    // 2024-05-10, a start from 2024-04-10 to 2024-06-09 is accepted, both ends included.
    const QString inicio = textoDeDocumento(certificado, "reposoDesde");
    const QString atencion = textoDeDocumento(certificado, "fechaAtencion");
    if (inicio.isEmpty()) {
        falta["reposoDesde"] = "Falta desde cuándo es el reposo.";
    } else if (inicio > masDias(atencion, 30)) {
        falta["reposoDesde"] = "El reposo no puede empezar más de 30 días después de la atención.";
    } else if (inicio < masDias(atencion, -30)) {
        falta["reposoDesde"] = "El reposo no puede empezar más de 30 días antes de la atención.";
    } else if (inicio < atencion && textoDeDocumento(certificado, "justificacion").size() < 10) {
        falta["justificacion"] = "El reposo empieza antes de la atención: explica por qué.";
    }
    return falta;
}

// The day data of a draft taken anew from the patient's file and the prescriber data, its end
// of rest, and what it lacks after that.
void alDiaDeCertificado(Json& certificado, const Json& ficha, const Json& misDatos) {
    // The consultation is found by the id stored in the certificate, because the printed
    // prescriber depends on it as well as on the prescriber data. The file passed in is its "data"
    // object, not the whole stored answer.
    const Json consulta =
        consultaDeLaFicha(ficha, textoDeDocumento(certificado, "consultaId").toStdString());
    const Json paciente = miembroDeDocumento(ficha, "paciente");
    certificado["paciente"] = pacienteImpreso(paciente);
    certificado["prescriptor"] = prescriptorImpreso(misDatos, consulta);
    // The first day counts as rest: 3 days from 2024-05-10 end on 2024-05-12. Without a start or a
    // positive whole count, the end is null, so an old end never outlives the values it came from.
    const Json dias = miembroDeDocumento(certificado, "reposoDias");
    const QString desde = textoDeDocumento(certificado, "reposoDesde");
    // A rest of n days ends on its n-th day.
    certificado["reposoHasta"] =
        dias.is_number_integer() && dias.get<std::int64_t>() > 0 && !desde.isEmpty()
            ? textoONulo(masDias(desde, dias.get<std::int64_t>() - 1))
            : Json(nullptr);
    // The check gets the patient as the file has it, not the printed form stored above, because it
    // looks at the first name and the first surname separately.
    certificado["falta"] = faltaDeCertificado(certificado, paciente, misDatos);
}

// Shared by guardar and emitir, so both refuse with the same words.
constexpr NegativasDeBorrador kNegativasDelCertificado{
    .yaNoEsBorrador = "Este certificado ya se emitió o se anuló: lo que falte va en uno nuevo.",
    .guardadoEnOtroLado = "Este certificado se guardó en otra ventana o en otro aparato."};

}  // namespace

// Checks the body, lets pedirAlta resolve the patient's file and the consultation, then builds the
// certificate and its row and hands both to darDeAlta. The printed data has to be filled in
// between, since the row copies from it.
RespuestaDemo CertificadosDemo::crear(const std::string& pacienteId, const std::string& cuerpo) {
    const Json dato = cuerpoDeLaPeticion(cuerpo);
    if (!dato.is_object()) {
        return invalidaDemo();
    }
    const Json consultaId = dato.value("consultaId", Json());
    // A body without a kind asks for an attendance record; any value other than the two accepted
    // below is refused.
    const Json tipo = dato.value("tipo", Json("atencion"));
    const Json pedido = dato.value("id", Json());
    // The id is optional, but if sent it must be text; the consultation is always required.
    if (!consultaId.is_string() || !(tipo == Json("atencion") || tipo == Json("reposo")) ||
        !(pedido.is_null() || pedido.is_string())) {
        return invalidaDemo();
    }
    Alta alta = pedirAlta(pacienteId, consultaId, pedido);
    // A filled answer ends the request here as it stands; the id, the consultation and the file
    // are used only when there is none.
    if (alta.respuesta) {
        return *alta.respuesta;
    }
    // These references point into alta, which must stay alive and unchanged until darDeAlta has
    // run.
    const std::string& id = alta.id;
    const Json& consulta = alta.consulta;
    const Json& datosDeLaFicha = alta.ficha["data"];
    // The attention is the consultation's day and the time it was opened.
    const std::string creadoAt = ahoraConZona();
    const QString abierta = textoDeDocumento(consulta, "creadaAt");
    // An opening time of "2024-05-10T09:30:00-05:00" gives the day from its first 10 characters
    // and "09:30" from position 11. If the text is too short for a day, today is used, and if too
    // short for an hour, the hour is left empty.
    const QString fechaAtencion =
        abierta.size() >= 10 ? abierta.left(10) : QDate::currentDate().toString(Qt::ISODate);
    const QString horaDesde = abierta.size() >= 16 ? abierta.mid(11, 5) : QString();
    const Json misDatos = misDatosDemo(datos_);
    // The last city used is offered as a starting value; when there is none, the draft reports the
    // city as missing.
    const Json ciudad = miembroDeDocumento(misDatos, "ultimaCiudad");
    const bool reposo = tipo == Json("reposo");
    // The consultation's coded diagnoses are copied into a rest certificate only; an attendance
    // record starts with an empty list.
    const Json diagnosticos = miembroDeDocumento(consulta, "diagnosticosCie");
    // A rest draft starts on the attention day with a usual type and contingency, but with no
    // number of days, so it can't be issued until a save provides them.
    Json certificado = {
        {"id", id},
        {"pacienteId", pacienteId},
        {"consultaId", consultaId},
        {"tipo", tipo},
        {"estado", "borrador"},
        {"revision", 1},
        {"esMio", true},
        {"numero", nullptr},
        {"emitidoAt", nullptr},
        {"fechaAtencion", fechaAtencion.toStdString()},
        {"ciudad", ciudad.is_string() ? ciudad : Json(nullptr)},
        {"destinatario", nullptr},
        {"horaDesde", textoONulo(horaDesde)},
        {"horaHasta", nullptr},
        {"observaciones", nullptr},
        {"diagnosticos", reposo && diagnosticos.is_array() ? diagnosticos : Json::array()},
        {"reposoDias", nullptr},
        {"reposoDesde", reposo ? Json(fechaAtencion.toStdString()) : Json(nullptr)},
        {"reposoHasta", nullptr},
        {"reposoTipo", reposo ? Json("absoluto") : Json(nullptr)},
        {"contingencia", reposo ? Json("enfermedad_general") : Json(nullptr)},
        {"justificacion", nullptr},
        {"firma", nullptr},
        {"anulado", nullptr},
        {"creadoAt", creadoAt}};
    alDiaDeCertificado(certificado, datosDeLaFicha, misDatos);
    // Built after the refresh because the prescriber's name is read from what alDiaDeCertificado
    // has just written.
    const Json fila = {{"id", id},
                       {"consultaId", consultaId},
                       {"tipo", tipo},
                       {"estado", "borrador"},
                       {"profesional", certificado["prescriptor"]["nombre"]},
                       {"numero", nullptr},
                       {"emitidoAt", nullptr},
                       {"creadoAt", creadoAt},
                       {"fechaAtencion", certificado["fechaAtencion"]},
                       {"reposoDias", nullptr},
                       {"firmaModo", nullptr},
                       {"motivoAnulacion", nullptr}};
    return darDeAlta(alta, pacienteId, certificado, fila);
}

// No field is copied from the body here: the list of changeable fields goes to
// pedirSobreElBorrador, and the steps below put in order the document it returns. What depends on
// those fields is then worked out again.
RespuestaDemo CertificadosDemo::guardar(const std::string& id, const std::string& cuerpo) {
    SobreElBorrador pedido =
        pedirSobreElBorrador(id, cuerpo, kGuardablesDeCertificado, kNegativasDelCertificado);
    if (pedido.negativa) {
        return *pedido.negativa;
    }
    DocumentoYFicha& leido = pedido.leido;
    Json& guardado = leido.documento;
    // The kind is the server's: no save changes it.
    const bool reposo = esReposoDemo(guardado);
    // An attendance record keeps none of the rest's data, whatever was sent.
    if (!reposo) {
        // The diagnoses are reset to an empty list rather than null, so the member keeps its type;
        // the others become null.
        for (const char* clave : kSoloDeReposo) {
            guardado[clave] = std::string_view(clave) == "diagnosticos" ? Json::array() : Json();
        }
    }
    // Covers a rest certificate whose diagnoses are null, so that what is stored is a list here
    // too.
    if (guardado["diagnosticos"].is_null()) {
        guardado["diagnosticos"] = Json::array();
    }
    guardado["revision"] = pedido.revision + 1;
    const Json misDatos = misDatosDemo(datos_);
    // The file's "data" is used only after this test, since the certificate's patient file may not
    // be available.
    if (leido.filas()) {
        alDiaDeCertificado(guardado, leido.ficha["data"], misDatos);
        // The days of rest are the only thing a save changes in the file, so without a row there
        // is nothing to store in it.
        if (Json* fila = leido.fila(id)) {
            (*fila)["reposoDias"] = guardado["reposoDias"];
            datos_.guardar(rutaDeFichaDemo(leido.pacienteId), leido.ficha.dump());
        }
    } else {
        // Without its file the draft keeps the patient it has.
        guardado["falta"] = faltaDeCertificado(guardado, Json(), misDatos);
    }
    return guardarDocumento(id, guardado);
}

// Refreshes the draft first and judges it afterwards, so a certificate that was complete at its
// last save is still refused if the patient or prescriber data has since lost something needed.
RespuestaDemo CertificadosDemo::emitir(const std::string& id, const std::string& cuerpo) {
    // The empty list means that issuing names no changeable fields; edits have to be saved
    // beforehand.
    SobreElBorrador pedido = pedirSobreElBorrador(id, cuerpo, {}, kNegativasDelCertificado);
    if (pedido.negativa) {
        return *pedido.negativa;
    }
    DocumentoYFicha& leido = pedido.leido;
    Json& certificado = leido.documento;
    const std::int64_t revision = pedido.revision;
    // What is printed is what the file and the prescriber data say now.
    const Json misDatos = misDatosDemo(datos_);
    if (leido.filas()) {
        alDiaDeCertificado(certificado, leido.ficha["data"], misDatos);
    } else {
        // Without the file the printed patient and prescriber stay as stored, and the check runs
        // with an empty patient.
        certificado["falta"] = faltaDeCertificado(certificado, Json(), misDatos);
    }
    // Returning here stores nothing, so the draft keeps its state and its revision.
    if (!certificado["falta"].empty()) {
        return respuestaJson(400,
                             {{"message", "Al certificado le falta información para emitirlo."},
                              {"errors", certificado["falta"]}});
    }
    // Taken only after the check, so a refused attempt uses up no number.
    const std::string numero = siguienteNumero();
    const std::string emitidoAt = ahoraConZona();
    certificado["estado"] = "emitido";
    certificado["numero"] = numero;
    certificado["emitidoAt"] = emitidoAt;
    certificado["revision"] = revision + 1;
    certificado["falta"] = Json::object();
    // The row repeats the state, number, time and days, so the list in the patient's file agrees
    // with the certificate itself.
    if (Json* fila = leido.fila(id)) {
        (*fila)["estado"] = "emitido";
        (*fila)["numero"] = numero;
        (*fila)["emitidoAt"] = emitidoAt;
        (*fila)["reposoDias"] = certificado["reposoDias"];
        datos_.guardar(rutaDeFichaDemo(leido.pacienteId), leido.ficha.dump());
    }
    return guardarDocumento(id, certificado);
}

// The steps are those of anularDocumento; this only supplies the state names, the member for the
// time and the messages that suit a certificate.
RespuestaDemo CertificadosDemo::anular(const std::string& id, const std::string& cuerpo) {
    return anularDocumento(id, cuerpo,
                           {.emitido = "emitido",
                            .anulado = "anulado",
                            .anuladoAt = "anuladoAt",
                            .yaAnulado = "Este certificado ya está anulado.",
                            .faltaMotivo = "Escribe por qué anulas el certificado."});
}
