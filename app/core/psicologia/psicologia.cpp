/*
 * Turns the stored texts of a psychology section into labels, scale scores, risk warnings, summary
 * lines and a consent check. Static tables hold the keys, choices and scales, and the other
 * functions look keys up in them, so a stored value must match its table entry exactly. Scale
 * answers travel as one character per item: guardarRespuestas writes them, respuestasDe reads them
 * back, and puntuarEscala scores them for textoDeEscala, which resumenPsicologico prints. Nothing
 * here changes after its first use, so the functions can be called in any order.
 */
#include "core/psicologia/psicologia.h"

#include <algorithm>
#include <string>
#include <string_view>

namespace {

// Trims first, so a field holding only spaces counts as not filled in.
bool lleno(const Json& seccion, std::string_view clave) {
    return !comoTexto(seccion, clave).trimmed().isEmpty();
}

QString texto(const MapaDeTextos& mapa, const QString& clave) {
    return mapa.value(clave).trimmed();
}

// An absent key, or a value that is not among the key's options, gives an empty text. The summary
// then leaves that part out instead of printing the raw code.
QString etiquetaO(const MapaDeTextos& mapa, const QString& clave) {
    return etiquetaPsicologica(clave, mapa.value(clave)).value_or(QString());
}

// Keeps empty parts out of the list, since joining them would leave a stray " · " in the line.
void siHay(QStringList& partes, const QString& parte) {
    if (!parte.isEmpty()) {
        partes.append(parte);
    }
}

QList<OpcionPsicologica> noOSi() {
    return {{"no", "No"}, {"si", "Sí"}};
}

}  // namespace

const QStringList& textosPsicologicos() {
    static const QStringList claves = {
        "sesion",    "enfoque",        "apariencia", "conciencia",    "atencion",
        "lenguaje",  "percepcion",     "afecto",     "juicio",        "planSeguridad",
        "objetivos", "intervenciones", "tareas",     "proximaSesion",
    };
    return claves;
}

// The values are what records store, and avisosDeRiesgo and resumenPsicologico compare some of
// them literally ("activa_con_plan", "alto", "si", "no"). Renaming one here means changing it
// there too, and records already stored under the old value would lose their label.
const QList<EleccionPsicologica>& eleccionesPsicologicas() {
    static const QList<EleccionPsicologica> elecciones = {
        {"modalidad",
         {{"individual", "Individual"},
          {"pareja", "De pareja"},
          {"familiar", "Familiar"},
          {"grupal", "Grupal"}}},
        {"consentimiento",
         {{"verbal", "Verbal, registrado en esta consulta"},
          {"escrito", "Escrito y firmado"},
          {"ya_consta", "Ya consta de una sesión anterior"}}},
        {"consentimientoDe",
         {{"paciente", "El paciente"}, {"representante", "Su representante legal"}}},
        {"ideacion",
         {{"no", "Sin ideación suicida"},
          {"pasiva", "Ideación pasiva (deseos de morir, sin intención)"},
          {"activa_sin_plan", "Ideación activa, sin plan"},
          {"activa_con_plan", "Ideación activa, con plan"}}},
        {"intentoPrevio", noOSi()},
        {"autolesiones", noOSi()},
        {"riesgoTerceros", noOSi()},
        {"nivelRiesgo", {{"bajo", "Bajo"}, {"moderado", "Moderado"}, {"alto", "Alto"}}},
        {"phq9", {}},
        {"gad7", {}},
    };
    return elecciones;
}

// The match is exact, without trimming or case folding. For "phq9" and "gad7" the option list is
// empty, so they never yield a label; their text comes from textoDeEscala.
std::optional<QString> etiquetaPsicologica(const QString& clave, const QString& valor) {
    for (const auto& eleccion : eleccionesPsicologicas()) {
        if (eleccion.clave != clave) {
            continue;
        }
        for (const auto& opcion : eleccion.opciones) {
            if (opcion.valor == valor) {
                return opcion.etiqueta;
            }
        }
    }
    return std::nullopt;
}

// Both tieneExamenMental overloads walk this list, so a part added here also counts towards
// whether an examination was recorded.
const QList<ParteDelExamen>& examenMental() {
    static const QList<ParteDelExamen> partes = {
        {"apariencia", "Apariencia y conducta"},
        {"conciencia", "Conciencia y orientación"},
        {"atencion", "Atención y memoria"},
        {"lenguaje", "Lenguaje y pensamiento"},
        {"percepcion", "Percepción"},
        {"afecto", "Afecto y estado de ánimo"},
        {"juicio", "Juicio e introspección"},
    };
    return partes;
}

const QList<ParteDelPlanTerapeutico>& planTerapeutico() {
    static const QList<ParteDelPlanTerapeutico> partes = {
        {"objetivos", 2, "Objetivos terapéuticos"},
        {"intervenciones", 3, "Lo trabajado en la sesión"},
        {"tareas", 2, "Tareas para casa"},
        {"proximaSesion", 1, "Para la próxima sesión"},
    };
    return partes;
}

int topePsicologico(const QString& clave) {
    static const QMap<QString, int> topes = {
        {"sesion", 4},       {"enfoque", 200},         {"planSeguridad", 2000},
        {"objetivos", 2000}, {"intervenciones", 3000}, {"tareas", 2000},
    };
    // Keys such as "apariencia" or "proximaSesion" have no entry and get 1000. The function only
    // reports the limit; it does not cut the text.
    return topes.value(clave, 1000);
}

// The order of the questions is part of the stored format, because the character at position i
// answers question i. avisosDeRiesgo also relies on the ninth being the one about death or
// self-harm. The last band ends at 27, the highest total of nine items worth up to 3 each, so
// every complete total finds a label.
const EscalaPsicologica& EscalaPsicologica::phq9() {
    static const EscalaPsicologica escala{
        "phq9",
        "PHQ-9",
        "síntomas depresivos",
        {
            "Poco interés o placer en hacer las cosas",
            "Se ha sentido decaído(a), deprimido(a) o sin esperanza",
            "Dificultad para dormir o para seguir dormido(a), o ha dormido demasiado",
            "Se ha sentido cansado(a) o con poca energía",
            "Poco apetito o ha comido en exceso",
            "Se ha sentido mal consigo mismo(a): que es un fracaso o que le ha fallado a usted "
            "mismo(a) o a su familia",
            "Dificultad para concentrarse en cosas como leer el periódico o ver la televisión",
            "Se ha movido o ha hablado tan despacio que otras personas lo han notado; o lo "
            "contrario: tan inquieto(a) que se ha movido mucho más de lo normal",
            "Ha pensado que estaría mejor muerto(a) o en hacerse daño de alguna manera",
        },
        {{4, "mínimos"},
         {9, "leves"},
         {14, "moderados"},
         {19, "moderadamente graves"},
         {27, "graves"}},
    };
    return escala;
}

// Seven items worth up to 3 each give at most 21, which is where the last band ends.
const EscalaPsicologica& EscalaPsicologica::gad7() {
    static const EscalaPsicologica escala{
        "gad7",
        "GAD-7",
        "síntomas de ansiedad",
        {
            "Se ha sentido nervioso(a), ansioso(a) o con los nervios de punta",
            "No ha podido dejar de preocuparse o controlar la preocupación",
            "Se ha preocupado demasiado por cosas diferentes",
            "Ha tenido dificultad para relajarse",
            "Ha estado tan inquieto(a) que le ha costado quedarse quieto(a)",
            "Se ha molestado o irritado con facilidad",
            "Ha sentido miedo, como si algo terrible fuera a pasar",
        },
        {{4, "mínimos"}, {9, "leves"}, {14, "moderados"}, {21, "graves"}},
    };
    return escala;
}

const QList<EscalaPsicologica>& EscalaPsicologica::todas() {
    // The list holds copies of the two scales and is built once. Its order is also the order of
    // the scale lines in the summary.
    static const QList<EscalaPsicologica> escalas = {phq9(), gad7()};
    return escalas;
}

std::optional<ResultadoDeEscala> puntuarEscala(const EscalaPsicologica& escala,
                                               const std::optional<QString>& respuestas) {
    // Decoding to code points makes each character one position, even one that takes two QChars.
    // An absent text becomes an empty one.
    const QList<uint> caracteres = respuestas.value_or(QString()).toUcs4();
    const auto esRespuesta = [](uint c) {
        return c >= '0' && c <= '3';
    };
    // none_of is also true for an empty list, so an absent or empty text ends here, as does
    // "---------".
    if (std::none_of(caracteres.begin(), caracteres.end(), esRespuesta)) {
        return std::nullopt;
    }
    // Every answer in the text counts, also past the items, as completeness looks at the whole
    // text too: "-------1" has one answer, and a text longer than the scale is never complete.
    const qsizetype n = escala.preguntas.size();
    int respondidas = 0;
    int total = 0;
    for (const uint c : caracteres) {
        if (esRespuesta(c)) {
            ++respondidas;
            total += int(c - '0');
        }
    }
    // Both checks are needed. "1111111-" on the GAD-7 has seven answers but eight characters, so
    // the count alone would let it through. An incomplete scale gets no total, because a partial
    // sum would read as a lower severity.
    if (respondidas != n || caracteres.size() != n) {
        return ResultadoDeEscala{std::nullopt, std::nullopt, respondidas};
    }
    ResultadoDeEscala resultado{std::nullopt, total, respondidas};
    // The bands ascend, so the first limit not below the total is the right one. A PHQ-9 total of
    // 10 passes 4 and 9 and stops at 14, "moderados".
    for (const auto& [tope, etiqueta] : escala.bandas) {
        if (tope >= total) {
            resultado.etiqueta = etiqueta;
            break;
        }
    }
    return resultado;
}

std::optional<QString> textoDeEscala(const EscalaPsicologica& escala,
                                     const std::optional<QString>& respuestas) {
    const auto resultado = puntuarEscala(escala, respuestas);
    if (!resultado) {
        return std::nullopt;
    }
    const qsizetype n = escala.preguntas.size();
    if (!resultado->total) {
        return QStringLiteral("incompleta (") + QString::number(resultado->respondidas) +
               QStringLiteral(" de ") + QString::number(n) + QStringLiteral(" respondidas)");
    }
    // 3 * n is the highest possible total. GAD-7 answers "2222000" add up to 8 and give "8 de 21 ·
    // síntomas de ansiedad leves".
    return QString::number(*resultado->total) + QStringLiteral(" de ") + QString::number(3 * n) +
           QStringLiteral(" · ") + escala.mide + u' ' + resultado->etiqueta.value_or(QString());
}

QList<std::optional<int>> respuestasDe(const EscalaPsicologica& escala,
                                       const std::optional<QString>& respuestas) {
    const QList<uint> caracteres = respuestas.value_or(QString()).toUcs4();
    QList<std::optional<int>> leidas;
    for (qsizetype i = 0; i < escala.preguntas.size(); ++i) {
        // Past the end of a short text, 0 stands in; it is not the character '0', so the item
        // reads as unanswered. The result has one entry per question whatever the text's length,
        // and extra characters are ignored.
        const uint c = i < caracteres.size() ? caracteres[i] : 0;
        leidas.append(c >= '0' && c <= '9' ? std::optional(int(c - '0')) : std::nullopt);
    }
    return leidas;
}

std::optional<QString> guardarRespuestas(const QList<std::optional<int>>& respuestas) {
    QString texto;
    bool alguna = false;
    for (const auto& r : respuestas) {
        // One character per item: a value with no single digit would shift every later item.
        const bool digito = r && *r >= 0 && *r <= 9;
        alguna = alguna || digito;
        texto += digito ? QChar(u'0' + *r) : QChar(u'-');
    }
    // With no answer at all, nothing is returned instead of a row of dashes. Otherwise the dashes
    // stay: answers 2, none, 0 become "2-0".
    return alguna ? std::optional(texto) : std::nullopt;
}

QStringList avisosDeRiesgo(const MapaDeTextos& psicologia) {
    QStringList avisos;
    const QList<uint> phq9 = psicologia.value(EscalaPsicologica::phq9().clave).toUcs4();
    // Looks at the ninth character directly, not at the score, so the warning appears even when
    // the scale is incomplete: "--------1" raises it. The size check must come first to keep the
    // index within range. An answer of 0 raises nothing.
    if (phq9.size() >= 9 && phq9[8] >= '1' && phq9[8] <= '3') {
        avisos.append(
            "En el PHQ-9 contestó que ha pensado en morir o en hacerse daño (pregunta "
            "9): valora el riesgo suicida.");
    }
    const QString ideacion = psicologia.value("ideacion");
    if (ideacion == QStringLiteral("activa_sin_plan") ||
        ideacion == QStringLiteral("activa_con_plan")) {
        avisos.append(
            "Ideación suicida activa: deja anotado el nivel de riesgo y el plan de seguridad.");
    }
    // The plan is trimmed, so one made only of spaces still counts as missing.
    if (psicologia.value("nivelRiesgo") == QStringLiteral("alto") &&
        texto(psicologia, "planSeguridad").isEmpty()) {
        avisos.append("Riesgo alto sin plan de seguridad.");
    }
    return avisos;
}

QList<LineaDeResumen> resumenPsicologico(const MapaDeTextos& psicologia) {
    QList<LineaDeResumen> lineas;
    if (psicologia.isEmpty()) {
        return lineas;
    }
    // Drops a line without a value, so the callers below need not check whether their parts were
    // filled in.
    const auto agregar = [&](const QString& etiqueta, const QString& valor) {
        if (!valor.isEmpty()) {
            lineas.append({etiqueta, valor});
        }
    };

    QStringList sesion;
    if (const QString numero = texto(psicologia, "sesion"); !numero.isEmpty()) {
        sesion.append(QStringLiteral("sesión n.º ") + numero);
    }
    siHay(sesion, etiquetaO(psicologia, "modalidad"));
    if (const QString enfoque = texto(psicologia, "enfoque"); !enfoque.isEmpty()) {
        sesion.append(QStringLiteral("enfoque ") + enfoque);
    }
    // The first part present may start in lower case, as "sesión n.º 3" or "enfoque …" do, so the
    // capital is set after joining: "Sesión n.º 3 · Individual".
    agregar("Sesión", primeraMayuscula(sesion.join(QStringLiteral(" · "))));

    if (QString consentimiento = etiquetaO(psicologia, "consentimiento");
        !consentimiento.isEmpty()) {
        // Who consents is printed only beside a consent. The label is lowered because it continues
        // the sentence: "Escrito y firmado · lo da: el paciente".
        if (const QString quien = etiquetaO(psicologia, "consentimientoDe"); !quien.isEmpty()) {
            consentimiento += QStringLiteral(" · lo da: ") + quien.toLower();
        }
        agregar("Consentimiento informado", consentimiento);
    }

    for (const auto& escala : EscalaPsicologica::todas()) {
        agregar(escala.nombre, textoDeEscala(escala, psicologia.value(escala.clave)).value_or(""));
    }

    QStringList riesgo;
    siHay(riesgo, etiquetaO(psicologia, "ideacion"));
    // Both answers are printed here, while self-harm and risk to others appear only on "si". An
    // unanswered question adds nothing, so it does not read as a denial.
    const QString intento = psicologia.value("intentoPrevio");
    if (intento == QStringLiteral("si")) {
        riesgo.append("con intento previo");
    } else if (intento == QStringLiteral("no")) {
        riesgo.append("sin intentos previos");
    }
    if (psicologia.value("autolesiones") == QStringLiteral("si")) {
        riesgo.append("con autolesiones");
    }
    if (psicologia.value("riesgoTerceros") == QStringLiteral("si")) {
        riesgo.append("con riesgo para terceros");
    }
    agregar("Riesgo", primeraMayuscula(riesgo.join(QStringLiteral(" · "))));
    agregar("Nivel de riesgo (valoración clínica)", etiquetaO(psicologia, "nivelRiesgo"));
    return lineas;
}

QString primeraMayuscula(const QString& texto) {
    if (texto.isEmpty()) {
        return texto;
    }
    // A character outside the basic plane takes two QChars. Splitting the pair would hand toUpper
    // half a character, so both halves are taken together.
    const qsizetype largo = texto.front().isHighSurrogate() && texto.size() > 1 ? 2 : 1;
    return texto.left(largo).toUpper() + texto.mid(largo);
}

bool tieneExamenMental(const Json& seccion) {
    // The object check runs first, so no key is looked up in a value of another kind.
    return seccion.is_object() &&
           std::any_of(examenMental().begin(), examenMental().end(), [&](const ParteDelExamen& p) {
               return lleno(seccion, p.clave.toStdString());
           });
}

bool tieneExamenMental(const MapaDeTextos& psicologia) {
    return std::any_of(examenMental().begin(), examenMental().end(), [&](const ParteDelExamen& p) {
        return !texto(psicologia, p.clave).isEmpty();
    });
}

FieldErrors faltaEnPsicologia(const Json& seccion) {
    FieldErrors falta;
    // An empty object needs no consent, but one with any key does, even if that key's text is
    // blank. Who gave the consent is not required.
    if (seccion.is_object() && !seccion.empty() && !lleno(seccion, "consentimiento")) {
        falta.insert(QStringLiteral("psicologia.consentimiento"),
                     QStringLiteral("Falta registrar el consentimiento informado (Ley Orgánica de "
                                    "Salud Mental, art. 12): verbal, escrito o que ya consta."));
    }
    return falta;
}
