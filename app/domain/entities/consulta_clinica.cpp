/*
 * Reads a consultation with its diagnoses and addenda from JSON, and writes a diagnosis back to
 * it. HcConsulta::fromJson drives the rest: it walks the table from seccionesDeConsulta to collect
 * the free texts, then hands the nested lists to the readers of HcAdenda and HcDiagnostico. The
 * table is shared, so its keys and order decide both which texts are read and how they are
 * ordered.
 */
#include "domain/entities/consulta_clinica.h"

// The readers of lectura_clinica come in function by function: a using-directive at file
// scope would reach the sources compiled after this one in the same unity batch.

const std::vector<SeccionDeConsulta>& seccionesDeConsulta() {
    // Built on the first call and kept for the life of the program, so the returned reference
    // stays valid. Each key is also the name of the JSON member that holds the section's text;
    // changing one here stops that text from being read.
    static const std::vector<SeccionDeConsulta> secciones = {
        {QStringLiteral("motivo"), 2, QStringLiteral("Motivo de consulta")},
        {QStringLiteral("enfermedadActual"), 4, QStringLiteral("Enfermedad actual")},
        {QStringLiteral("exploracion"), 4, QStringLiteral("Examen físico")},
        {QStringLiteral("valoracion"), 3, QStringLiteral("Valoración")},
        {QStringLiteral("diagnosticos"), 2, QStringLiteral("Notas del diagnóstico")},
        {QStringLiteral("plan"), 4, QStringLiteral("Plan de tratamiento")},
        {QStringLiteral("examenes"), 2, QStringLiteral("Exámenes solicitados")},
        {QStringLiteral("derivaciones"), 2, QStringLiteral("Derivaciones")},
        {QStringLiteral("seguimiento"), 2, QStringLiteral("Seguimiento")},
    };
    return secciones;
}

HcDiagnostico HcDiagnostico::fromJson(const Json& json) {
    using namespace lectura_clinica;
    // Only the text "DEF" makes a diagnosis definitive. A missing or unknown type falls back to
    // "PRE", so `tipo` holds one of these two values after reading.
    const bool definitivo = textoO(json, "tipo", QStringLiteral("PRE")) == u"DEF";
    return {.codigo = textoO(json, "codigo"),
            .descripcion = textoO(json, "descripcion"),
            .tipo = definitivo ? QStringLiteral("DEF") : QStringLiteral("PRE")};
}

std::vector<HcDiagnostico> HcDiagnostico::deLista(const Json& valor) {
    using namespace lectura_clinica;
    std::vector<HcDiagnostico> diagnosticos;
    for (const Json& objeto : lista(valor)) {
        diagnosticos.push_back(fromJson(objeto));
    }
    return diagnosticos;
}

// Writes the same three keys that fromJson reads, so the two must change together. The texts are
// converted to UTF-8 for the JSON.
Json HcDiagnostico::toJson() const {
    return {{"codigo", codigo.toStdString()},
            {"descripcion", descripcion.toStdString()},
            {"tipo", tipo.toStdString()}};
}

HcAdenda HcAdenda::fromJson(const Json& json) {
    using namespace lectura_clinica;
    return {.motivo = textoO(json, "motivo"),
            .texto = textoO(json, "texto"),
            .autor = opcional(json, "autor"),
            .creadaAt = fechaDe(json, "creadaAt"),
            .anotadaAt = fechaDe(json, "anotadaAt"),
            .pendiente = siEsTrue(json, "pendiente")};
}

// An exception from reading `revision` leaves this method before anything is returned, so the
// caller gets no half-filled consultation.
HcConsulta HcConsulta::fromJson(const Json& json) {
    using namespace lectura_clinica;
    HcConsulta consulta;
    consulta.id = textoO(json, "id");
    consulta.estado = textoO(json, "estado", QStringLiteral("borrador"));
    consulta.profesional = textoO(json, "profesional");
    // A missing revision counts as 1, the same as the struct's default.
    consulta.revision = enteroDe(json, "revision").value_or(1);
    consulta.citaId = opcional(json, "citaId");
    consulta.especialidad = opcional(json, "especialidad");
    consulta.autorId = opcional(json, "autorId");
    consulta.autor = opcional(json, "autor");
    for (const SeccionDeConsulta& seccion : seccionesDeConsulta()) {
        // A section without text gets no entry at all, so a missing key in `textos` means an empty
        // section.
        if (const auto texto_ = opcional(json, seccion.clave.toStdString())) {
            consulta.textos.insertar(seccion.clave, *texto_);
        }
    }
    consulta.signos = mapaDeTextos(miembro(json, "signos"));
    consulta.creadaAt = fechaDe(json, "creadaAt");
    consulta.finalizadaAt = fechaDe(json, "finalizadaAt");
    consulta.finalizadaAnotadaAt = fechaDe(json, "finalizadaAnotadaAt");
    consulta.pendiente = siEsTrue(json, "pendiente");
    consulta.adendas = listaDe<HcAdenda>(json, "adendas");
    // Goes through deLista, so an absent list gives no diagnoses and each type is normalised.
    consulta.diagnosticosCie = HcDiagnostico::deLista(miembro(json, "diagnosticosCie"));
    consulta.signosIncompletos = opcional(json, "signosIncompletos");
    consulta.nutricion = mapaDeTextos(miembro(json, "nutricion"));
    consulta.psicologia = mapaDeTextos(miembro(json, "psicologia"));
    consulta.pediatria = mapaDeTextos(miembro(json, "pediatria"));
    const Json& nota = miembro(json, "notaPrivada");
    // Checked by hand and not through `opcional`, because a private note keeps its spaces and an
    // empty note differs from none. A value that is not a text leaves it unset.
    if (nota.is_string()) {
        consulta.notaPrivada = textoDeValor(nota);
    }
    return consulta;
}
