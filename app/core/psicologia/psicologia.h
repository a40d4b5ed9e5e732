#pragma once

#include "core/errors/api_exception.h"
#include "core/nutricion/nutricion.h"
#include "core/utils/json.h"

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <optional>
#include <utility>

// The psychology section of a consultation: its keys and choices, the two screening scales,
// the risk warnings, the consent rule and the summary lines. Maps are text to text; an absent
// key and an empty text mean the same. Texts are counted in characters (code points).

struct OpcionPsicologica {
    QString valor;
    QString etiqueta;
};

// A choice key with its stored values in the order the section offers them. The two scale keys
// ("phq9", "gad7") hold answers instead, so their list is empty.
struct EleccionPsicologica {
    QString clave;
    QList<OpcionPsicologica> opciones;
};

struct ParteDelExamen {
    QString clave;
    QString nombre;
};

struct ParteDelPlanTerapeutico {
    QString clave;
    int lineas;  // the height of its field
    QString nombre;
};

// The fourteen free-text keys, in the section's order.
const QStringList& textosPsicologicos();
// The ten choice keys.
const QList<EleccionPsicologica>& eleccionesPsicologicas();
// The label of a stored choice, or none for an unknown key or value.
std::optional<QString> etiquetaPsicologica(const QString& clave, const QString& valor);
// The seven parts of the mental-state examination.
const QList<ParteDelExamen>& examenMental();
const QList<ParteDelPlanTerapeutico>& planTerapeutico();
// The length limit of a text, 1000 for a key without its own.
int topePsicologico(const QString& clave);

// A screening scale. Its answers are stored as one character per item: the digit 0 to 3, or
// "-" for an item left unanswered ("11111111-").
class EscalaPsicologica {
public:
    static const EscalaPsicologica& phq9();
    static const EscalaPsicologica& gad7();
    // PHQ-9, then GAD-7.
    static const QList<EscalaPsicologica>& todas();

    QString clave;
    QString nombre;
    QString mide;  // what it measures, before a severity label: "síntomas depresivos"
    QStringList preguntas;
    QList<std::pair<int, QString>> bandas;  // highest total of the band and its label, ascending
};

struct ResultadoDeEscala {
    std::optional<QString> etiqueta;  // none while incomplete
    std::optional<int> total;         // none while incomplete
    int respondidas = 0;
};

// None when no item is answered; incomplete unless every item and nothing else is answered.
std::optional<ResultadoDeEscala> puntuarEscala(const EscalaPsicologica& escala,
                                               const std::optional<QString>& respuestas);
// "12 de 27 · síntomas depresivos moderados" or "incompleta (6 de 7 respondidas)".
std::optional<QString> textoDeEscala(const EscalaPsicologica& escala,
                                     const std::optional<QString>& respuestas);
// One entry per item: the digit stored there, or none.
QList<std::optional<int>> respuestasDe(const EscalaPsicologica& escala,
                                       const std::optional<QString>& respuestas);
// The stored text of the answers, none when nothing is answered.
std::optional<QString> guardarRespuestas(const QList<std::optional<int>>& respuestas);

// The warnings of the item 9 of the PHQ-9, an active ideation and a high risk without a plan.
QStringList avisosDeRiesgo(const MapaDeTextos& psicologia);
// Sesión, Consentimiento informado, the scales, Riesgo and Nivel de riesgo, each when it has
// content.
QList<LineaDeResumen> resumenPsicologico(const MapaDeTextos& psicologia);

// The text with its first character in upper case.
QString primeraMayuscula(const QString& texto);

// True when any of the mental-state texts is filled in; false for anything but an object.
bool tieneExamenMental(const Json& seccion);
// The same for the section's own map.
bool tieneExamenMental(const MapaDeTextos& psicologia);

// The missing informed consent of a filled section ("psicologia.consentimiento"); empty
// otherwise, also for a value that is not an object or an empty one.
FieldErrors faltaEnPsicologia(const Json& seccion);
