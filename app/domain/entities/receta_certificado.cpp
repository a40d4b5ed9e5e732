/*
 * Reads prescriptions, certificates, their list rows and the prescriber's data from JSON, and
 * builds the texts and the outgoing JSON of a medicine line. Each reader takes its members by key
 * through the lectura_clinica functions. The full records also hand nested parts on to other
 * readers: medicine lines, diagnoses, signature and annulment. The helpers for signature and
 * annulment serve both kinds of document, which differ in the key they pass. Nothing is shared
 * between calls, so the readers can run in any order.
 */
#include "domain/entities/receta_certificado.h"

#include <tuple>
#include <utility>

// The readers of lectura_clinica come in function by function: a using-directive at file
// scope would reach the sources compiled after this one in the same unity batch.

namespace {

// An empty quantity goes out as an explicit null, so the key stays in the line: 21 gives 21, none
// gives null.
Json aJsonOpcional(const std::optional<qint64>& numero) {
    return numero ? Json(*numero) : Json(nullptr);
}

// Only an object counts as a signature. Even an empty object gives one, with the default mode
// "manuscrita", so callers must test the optional and not the fields inside it.
std::optional<HcRecetaFirma> firmaDe(const Json& json) {
    const Json& firma = miembro(json, "firma");
    if (!firma.is_object()) {
        return std::nullopt;
    }
    return HcRecetaFirma::fromJson(firma);
}

// The annulment object's `at` and `motivo`, when the member is an object.
std::pair<std::optional<QDateTime>, std::optional<QString>> anulacionDe(const Json& json,
                                                                        std::string_view clave) {
    using namespace lectura_clinica;
    const Json& anulacion = miembro(json, clave);
    if (!anulacion.is_object()) {
        // Both halves are empty here, so the std::tie in the callers leaves date and reason unset
        // together.
        return {};
    }
    return {fechaDe(anulacion, "at"), opcional(anulacion, "motivo")};
}

}  // namespace

// Empty name parts are left out before the join, so no stray space appears: "Amoxicilina" with no
// concentration and the form "cápsulas" gives "Amoxicilina · cápsulas".
QString HcMedicamentoReceta::titulo() const {
    QStringList nombre;
    for (const QString& parte : {dci, concentracion}) {
        if (!parte.isEmpty()) {
            nombre.append(parte);
        }
    }
    QString titulo = nombre.join(u' ');
    if (!forma.isEmpty()) {
        titulo += QStringLiteral(" · ") + forma;
    }
    return titulo;
}

// The order is fixed: dose, frequency, route, duration. "vía " and "durante " are added only to a
// part that has text, so a bare prefix cannot appear: "1 cápsula" and "7 días" alone give "1
// cápsula, durante 7 días". With all four empty the result is an empty string.
QString HcMedicamentoReceta::posologia() const {
    QStringList partes;
    for (const QString& parte : {dosis, frecuencia}) {
        if (!parte.isEmpty()) {
            partes.append(parte);
        }
    }
    if (!via.isEmpty()) {
        partes.append(QStringLiteral("vía ") + via);
    }
    if (!duracion.isEmpty()) {
        partes.append(QStringLiteral("durante ") + duracion);
    }
    return partes.join(QStringLiteral(", "));
}

Json HcMedicamentoReceta::toJson() const {
    // Each inner pair begins with a string, which makes the outer braces a JSON object and not an
    // array. Empty texts are sent as "", not left out.
    return {{"dci", dci.toStdString()},
            {"concentracion", concentracion.toStdString()},
            {"forma", forma.toStdString()},
            {"via", via.toStdString()},
            {"cantidad", aJsonOpcional(cantidad)},
            {"unidad", unidad.toStdString()},
            {"dosis", dosis.toStdString()},
            {"frecuencia", frecuencia.toStdString()},
            {"duracion", duracion.toStdString()},
            {"indicaciones", aJson(indicaciones)},
            {"antimicrobiano", antimicrobiano}};
}

// Reads one key more than toJson writes: a line written there and read back here has no
// `cantidadLetras`.
HcMedicamentoReceta HcMedicamentoReceta::fromJson(const Json& json) {
    using namespace lectura_clinica;
    // Designated initializers must follow the order in which the struct declares its fields, so a
    // field moved in the header has to move here too.
    return {.dci = textoO(json, "dci"),
            .concentracion = textoO(json, "concentracion"),
            .forma = textoO(json, "forma"),
            .via = textoO(json, "via"),
            .cantidad = enteroDe(json, "cantidad"),
            .unidad = textoO(json, "unidad"),
            .dosis = textoO(json, "dosis"),
            .frecuencia = textoO(json, "frecuencia"),
            .duracion = textoO(json, "duracion"),
            .indicaciones = opcional(json, "indicaciones"),
            .antimicrobiano = siEsTrue(json, "antimicrobiano"),
            .cantidadLetras = opcional(json, "cantidadLetras")};
}

HcRecetaFirma HcRecetaFirma::fromJson(const Json& json) {
    using namespace lectura_clinica;
    // Without a mode the signature reads as handwritten; electronica() holds only for the exact
    // text "electronica".
    return {.modo = textoO(json, "modo", QStringLiteral("manuscrita")),
            .mime = opcional(json, "mime"),
            .titular = opcional(json, "titular"),
            .emisor = opcional(json, "emisor"),
            .avisos = textos(json, "avisos")};
}

HcReceta HcReceta::fromJson(const Json& json) {
    using namespace lectura_clinica;
    // Filled by assignment and not in one initializer, because the allergies and the annulment
    // each set two fields from one nested object.
    HcReceta receta;
    receta.sinSubir = siEsTrue(json, "sinSubir");
    receta.emitidaAnotadaAt = fechaDe(json, "emitidaAnotadaAt");
    receta.id = textoO(json, "id");
    receta.pacienteId = textoO(json, "pacienteId");
    receta.estado = textoO(json, "estado", QStringLiteral("borrador"));
    // An empty read becomes 1, the same value as the field's own default, so a record without a
    // revision equals a fresh one here.
    receta.revision = enteroDe(json, "revision").value_or(1);
    receta.esMia = siEsTrue(json, "esMia");
    receta.numero = opcional(json, "numero");
    receta.emitidaAt = fechaDe(json, "emitidaAt");
    receta.ciudad = opcional(json, "ciudad");
    receta.pesoKg = decimalDe(json, "pesoKg");
    receta.diagnosticos = HcDiagnostico::deLista(miembro(json, "diagnosticos"));
    receta.medicamentos = listaDe<HcMedicamentoReceta>(json, "medicamentos");
    receta.indicaciones = opcional(json, "indicaciones");
    receta.signosAlarma = opcional(json, "signosAlarma");
    receta.vigenciaDias = enteroDe(json, "vigenciaDias");
    receta.validaHasta = opcional(json, "validaHasta");
    receta.paciente = mapa(miembro(json, "paciente"));
    const Json& alergias = miembro(json, "alergias");
    // Without an object the list stays empty and `alergiasEstado` unset. An empty list alone does
    // not tell that case from an object that lists nothing.
    if (alergias.is_object()) {
        receta.alergias = textos(alergias, "lista");
        receta.alergiasEstado = opcional(alergias, "estado");
    }
    receta.prescriptor = mapa(miembro(json, "prescriptor"));
    receta.firma = firmaDe(json);
    // std::tie assigns both fields from one read. The state is not derived from this object:
    // anulada() looks only at `estado`.
    std::tie(receta.anuladaAt, receta.motivoAnulacion) = anulacionDe(json, "anulada");
    receta.falta = mapa(miembro(json, "falta"));
    return receta;
}

HcRecetaResumen HcRecetaResumen::fromJson(const Json& json) {
    using namespace lectura_clinica;
    // The row is flatter than the full record: the signature mode and the annulment reason are
    // direct members here, and "medicamentos" is a list of texts where HcReceta has objects.
    return {.id = textoO(json, "id"),
            .estado = textoO(json, "estado", QStringLiteral("borrador")),
            .profesional = textoO(json, "profesional"),
            .pendiente = siEsTrue(json, "pendiente"),
            .numero = opcional(json, "numero"),
            .emitidaAt = fechaDe(json, "emitidaAt"),
            .creadaAt = fechaDe(json, "creadaAt"),
            .medicamentos = textos(json, "medicamentos"),
            .firmaModo = opcional(json, "firmaModo"),
            .motivoAnulacion = opcional(json, "motivoAnulacion")};
}

// The generic name is for a type this code does not know. A certificate read without "tipo" gets
// "atencion" from fromJson and so shows "Constancia de atención".
QString HcCertificado::nombreDelTipo() const {
    if (tipo == u"atencion") {
        return QStringLiteral("Constancia de atención");
    }
    if (tipo == u"reposo") {
        return QStringLiteral("Certificado de reposo");
    }
    return QStringLiteral("Certificado");
}

HcCertificado HcCertificado::fromJson(const Json& json) {
    using namespace lectura_clinica;
    HcCertificado certificado;
    certificado.id = textoO(json, "id");
    certificado.tipo = textoO(json, "tipo", QStringLiteral("atencion"));
    certificado.estado = textoO(json, "estado", QStringLiteral("borrador"));
    certificado.fechaAtencion = textoO(json, "fechaAtencion");
    certificado.revision = enteroDe(json, "revision").value_or(1);
    certificado.esMio = siEsTrue(json, "esMio");
    certificado.numero = opcional(json, "numero");
    certificado.emitidoAt = fechaDe(json, "emitidoAt");
    certificado.emitidoAnotadoAt = fechaDe(json, "emitidoAnotadoAt");
    certificado.ciudad = opcional(json, "ciudad");
    certificado.destinatario = opcional(json, "destinatario");
    certificado.horaDesde = opcional(json, "horaDesde");
    certificado.horaHasta = opcional(json, "horaHasta");
    certificado.observaciones = opcional(json, "observaciones");
    certificado.diagnosticos = HcDiagnostico::deLista(miembro(json, "diagnosticos"));
    // The rest fields are read whatever `tipo` says, so code that shows them must ask reposo()
    // first and not infer the type from a value being there.
    certificado.reposoDias = enteroDe(json, "reposoDias");
    certificado.reposoDesde = opcional(json, "reposoDesde");
    certificado.reposoHasta = opcional(json, "reposoHasta");
    certificado.reposoTipo = opcional(json, "reposoTipo");
    certificado.contingencia = opcional(json, "contingencia");
    certificado.justificacion = opcional(json, "justificacion");
    // Certificates use mapaSinNulos for both people where prescriptions use mapa; exchanging the
    // two changes which blank entries reach the document.
    certificado.paciente = mapaSinNulos(miembro(json, "paciente"));
    certificado.prescriptor = mapaSinNulos(miembro(json, "prescriptor"));
    certificado.firma = firmaDe(json);
    // Same helper as for a prescription, but under the masculine key "anulado". With "anulada" the
    // two fields would stay empty without any error.
    std::tie(certificado.anuladoAt, certificado.motivoAnulacion) = anulacionDe(json, "anulado");
    certificado.falta = mapa(miembro(json, "falta"));
    certificado.sinSubir = siEsTrue(json, "sinSubir");
    return certificado;
}

HcCertificadoResumen HcCertificadoResumen::fromJson(const Json& json) {
    using namespace lectura_clinica;
    // `reposoDias` goes through enteroDe, so a value that is not a number throws here as it does
    // for the full certificate.
    return {.id = textoO(json, "id"),
            .tipo = textoO(json, "tipo", QStringLiteral("atencion")),
            .estado = textoO(json, "estado", QStringLiteral("borrador")),
            .profesional = textoO(json, "profesional"),
            .numero = opcional(json, "numero"),
            .emitidoAt = fechaDe(json, "emitidoAt"),
            .creadoAt = fechaDe(json, "creadoAt"),
            .reposoDias = enteroDe(json, "reposoDias"),
            .firmaModo = opcional(json, "firmaModo"),
            .motivoAnulacion = opcional(json, "motivoAnulacion"),
            .pendiente = siEsTrue(json, "pendiente")};
}

MisDatosReceta MisDatosReceta::fromJson(const Json& json) {
    using namespace lectura_clinica;
    // `especialidades` starts empty and is filled below, where each entry gets its own type test.
    MisDatosReceta datos{.puedeRecetar = salvoFalse(json, "puedeRecetar"),
                         .nombre = textoO(json, "nombre"),
                         .profesion = opcional(json, "profesion"),
                         .registroAcess = opcional(json, "registroAcess"),
                         .contactoReceta = opcional(json, "contactoReceta"),
                         .profesionSugerida = siEsTrue(json, "profesionSugerida"),
                         .especialidades = {},
                         .consultorio = opcional(json, "consultorio")};
    const Json& especialidades = miembro(json, "especialidades");
    // The array test matters because iterating a single JSON value visits that value itself: a
    // bare "Pediatría" would otherwise be taken as a list of one.
    if (especialidades.is_array()) {
        for (const Json& especialidad : especialidades) {
            // Entries of another type are skipped and the rest kept in order: ["Pediatría", 5,
            // null] gives just "Pediatría".
            if (especialidad.is_string()) {
                datos.especialidades.append(textoDeValor(especialidad));
            }
        }
    }
    return datos;
}
