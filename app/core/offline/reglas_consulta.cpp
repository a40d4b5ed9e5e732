/*
 * Lists what a patient's data and a consultation still lack, as messages keyed by field, and
 * brings CIE-10 codes to a single written form. The two checks are independent and only read the
 * JSON they get. The one for the consultation gathers its own findings, those of each diagnosis
 * and those of the psychology part into one result. Diagnosis codes are normalized before their
 * form is checked, so the way they were typed does not matter.
 */
#include "core/offline/reglas_consulta.h"

#include "core/offline/reglas_receta.h"
#include "core/psicologia/psicologia.h"

#include <QRegularExpression>
#include <QStringList>

#include <string_view>

namespace {

// Every value is read as its text, trimmed; an absent one is empty.
QString texto(const Json& mapa, std::string_view clave) {
    return comoTexto(mapa, clave).trimmed();
}

// Blank text counts as missing, while a number counts as present because it is read as its text.
bool vacio(const Json& mapa, std::string_view clave) {
    return texto(mapa, clave).isEmpty();
}

struct Signo {
    std::string_view clave;
    const char16_t* etiqueta;
};

// The order here is the order in which the signs are named in the message. The labels are plain
// UTF-16 pointers because a QString could not be part of a constexpr table.
constexpr Signo kSignos[] = {
    {"presionArterial", u"presión arterial"},
    {"frecuenciaCardiaca", u"frecuencia cardiaca"},
    {"frecuenciaRespiratoria", u"frecuencia respiratoria"},
    {"temperatura", u"temperatura"},
    {"peso", u"peso"},
    {"talla", u"talla"},
};

// Adds to `falta` in place. A missing list is reported under "diagnosticos", a faulty entry under
// its position counted from zero, such as "diagnosticos.0".
void faltaEnLosDiagnosticos(const Json& diagnosticos, FieldErrors& falta) {
    if (!diagnosticos.is_array() || diagnosticos.empty()) {
        falta.insert(
            QStringLiteral("diagnosticos"),
            QStringLiteral("Falta al menos un diagnóstico CIE-10, presuntivo o definitivo."));
        // The loop below indexes by position, so it must not run on a value that is not an array.
        return;
    }
    for (std::size_t i = 0; i < diagnosticos.size(); ++i) {
        const Json& diagnostico = diagnosticos[i];
        const QString clave = QStringLiteral("diagnosticos.") + QString::number(i);
        const QString codigo = normalizarCie10(texto(diagnostico, "codigo"));
        // The description is looked at only when the code has the right form, so a diagnosis gets
        // one message at most. The code shown is the normalized one, not the text as typed.
        if (!tieneFormaCie10(codigo)) {
            const QString mostrado = codigo.isEmpty() ? QStringLiteral("(vacío)") : codigo;
            falta.insert(clave,
                         QStringLiteral("El código «") + mostrado +
                             QStringLiteral("» no tiene forma de CIE-10 (por ejemplo, J03.9)."));
        } else if (vacio(diagnostico, "descripcion")) {
            falta.insert(clave,
                         QStringLiteral("Falta la descripción del diagnóstico ") + codigo + u'.');
        }
    }
}

}  // namespace

FieldErrors faltaEnElPaciente(const Json& paciente) {
    FieldErrors falta;
    if (vacio(paciente, "primerNombre")) {
        falta.insert(QStringLiteral("paciente.primerNombre"),
                     QStringLiteral("Falta el primer nombre del paciente."));
    }
    if (vacio(paciente, "primerApellido")) {
        falta.insert(QStringLiteral("paciente.primerApellido"),
                     QStringLiteral("Falta el primer apellido del paciente."));
    }
    // Only the JSON boolean true stands in for the surname; a text "true" or a missing mark still
    // leaves it required.
    if (vacio(paciente, "segundoApellido") &&
        miembro(paciente, "sinSegundoApellido") != Json(true)) {
        falta.insert(
            QStringLiteral("paciente.segundoApellido"),
            QStringLiteral("Falta el segundo apellido del paciente (o marca que no tiene)."));
    }
    if (vacio(paciente, "fechaNacimiento")) {
        falta.insert(QStringLiteral("paciente.fechaNacimiento"),
                     QStringLiteral("Falta la fecha de nacimiento del paciente."));
    }
    if (vacio(paciente, "sexo")) {
        falta.insert(QStringLiteral("paciente.sexo"),
                     QStringLiteral("Falta el sexo biológico del paciente."));
    }
    if (vacio(paciente, "etnia")) {
        falta.insert(QStringLiteral("paciente.etnia"),
                     QStringLiteral("Falta la autoidentificación étnica del paciente."));
    }
    // An unknown state is treated like an unanswered one; any other text passes. The message goes
    // under "alergias", not under the name of the field read here.
    const QString alergias = texto(paciente, "alergiasEstado");
    if (alergias.isEmpty() || alergias == u"desconocido") {
        falta.insert(
            QStringLiteral("paciente.alergias"),
            QStringLiteral("Pregunta por las alergias y regístralas (o marca «No presenta»)."));
    }
    return falta;
}

FieldErrors faltaEnLaConsulta(const Json& consulta) {
    FieldErrors falta;
    if (vacio(consulta, "motivo")) {
        falta.insert(QStringLiteral("motivo"), QStringLiteral("Falta el motivo de consulta."));
    }
    if (vacio(consulta, "enfermedadActual")) {
        falta.insert(QStringLiteral("enfermedadActual"),
                     QStringLiteral("Falta la enfermedad actual."));
    }

    // Not a map: every sign counts as missing, since miembro() gives null for each.
    const Json& signos = miembro(consulta, "signos");
    QStringList sinTomar;
    for (const Signo& signo : kSignos) {
        if (vacio(signos, signo.clave)) {
            sinTomar << QString::fromUtf16(signo.etiqueta);
        }
    }
    // The signs not taken share one message, for example "peso, talla". An explanation in
    // `signosIncompletos` excuses them however many they are, even all six.
    if (!sinTomar.isEmpty() && vacio(consulta, "signosIncompletos")) {
        falta.insert(QStringLiteral("signos"),
                     QStringLiteral("Faltan signos vitales (") +
                         sinTomar.join(QStringLiteral(", ")) +
                         QStringLiteral("): anótalos o explica por qué no se tomaron."));
    }

    // In a psychology consultation the mental-state examination stands for the physical one.
    const Json& psicologia = miembro(consulta, "psicologia");
    if (vacio(consulta, "exploracion") && !tieneExamenMental(psicologia)) {
        falta.insert(QStringLiteral("exploracion"), QStringLiteral("Falta el examen físico."));
    }

    faltaEnLosDiagnosticos(miembro(consulta, "diagnosticosCie"), falta);

    if (vacio(consulta, "plan")) {
        falta.insert(QStringLiteral("plan"), QStringLiteral("Falta el plan de tratamiento."));
    }
    for (const auto& [clave, mensaje] : faltaEnPsicologia(psicologia)) {
        falta.insert(clave, mensaje);
    }
    return falta;
}

// Spaces go even from the middle, and the dot is put in whether typed or not: "j03 9" becomes
// "J03.9". A text that does not fit comes back in capitals without spaces, not empty, so that the
// caller can show it in its message.
QString normalizarCie10(const QString& codigo) {
    QString limpio;
    limpio.reserve(codigo.size());
    for (const QChar c : codigo.toUpper()) {
        if (!c.isSpace()) {
            limpio += c;
        }
    }
    // Built once and reused between calls. The anchored pattern has to cover the whole text, so
    // "J03.912", with three characters after the dot, does not match and is returned whole.
    static const QRegularExpression partes(
        QRegularExpression::anchoredPattern(QStringLiteral("([A-Z][0-9]{2})\\.?([0-9A-Z]{0,2})")));
    const QRegularExpressionMatch m = partes.match(limpio);
    if (!m.hasMatch()) {
        return limpio;
    }
    const QString categoria = m.captured(1);
    const QString subcategoria = m.captured(2);
    // "X" is the filler of a category without subdivision.
    if (subcategoria.isEmpty() || subcategoria == u"X") {
        return categoria;
    }
    return categoria + u'.' + subcategoria;
}
