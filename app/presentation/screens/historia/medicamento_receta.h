#pragma once

// The line goes by value as `actual`: an optional needs it whole.
#include "domain/entities/receta_certificado.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <optional>

class QWidget;

// One medicine line of a prescription as the health rules want it written: the generic name,
// strength, form, the total quantity (also written out in words on the prescription), the unit
// that is counted, dose, frequency, route, duration, what the patient is told, and whether it is
// an antimicrobial (which shortens the prescription's validity).

// The quantity when the trimmed text is a whole number from 1 to 9999: digits only, no sign,
// no decimals.
std::optional<qint64> numeroDeCantidad(const QString& texto);

// The trimmed unit is not empty and holds no letter (A-Z, a-z, ÁÉÍÓÚÜÑáéíóúüñ): "30" is a
// quantity typed in the wrong field, "ml" and "g" are units.
bool unidadEsUnNumero(const QString& unidad);

// How a line's quantity reads wherever it is shown, computed from the number (never from the
// words the server once wrote): "21 (VEINTIUNO) tabletas". The unit is trimmed and left out when
// blank; the words are left out when the number has none.
QString cantidadConLetras(qint64 cantidad, const QString& unidad);

// The units the dialog offers to pick, in their order.
const QStringList& unidadesDeMedicamento();

// What the dialog holds while open, every field as typed; made from the line being edited (de)
// or empty for a new one.
struct ValoresDeMedicamentoReceta {
    QString dci{};
    QString concentracion{};
    QString forma{};
    QString via{};
    QString cantidad{};
    QString unidad{};
    QString dosis{};
    QString frecuencia{};
    QString duracion{};
    QString indicaciones{};
    bool antimicrobiano = false;

    static ValoresDeMedicamentoReceta de(const HcMedicamentoReceta& actual);
};

// The line under the field named by `campo` (its key word: "dci", "concentracion", "forma",
// "cantidad", "unidad", "dosis", "frecuencia", "via", "duracion", "indicaciones"), or none. A
// blank required field says so only once "Guardar" was pressed (`guardado`); a unit that is a
// number says so at once; the instructions are never wrong.
std::optional<QString> errorDeMedicamentoReceta(const ValoresDeMedicamentoReceta& v,
                                                const QString& campo, bool guardado);

// "En la receta: 21 (VEINTIUNO) tabletas" while the quantity reads as one, else none.
std::optional<QString> vistaDeCantidad(const ValoresDeMedicamentoReceta& v);

// The line to give back, or none while any field is wrong: every text trimmed, the
// instructions absent when blank, and never the quantity in words (it is written again from
// the number wherever the line is shown).
std::optional<HcMedicamentoReceta> medicamentoRecetaDe(const ValoresDeMedicamentoReceta& v);

// Asks for one medicine line over `contexto`: `actual` is the line to edit, or none for a new
// one. Gives the new line, or none when cancelled or dismissed ("Cancelar", a click outside,
// Escape). The sheet is "medicamento-receta"; each field is "med-" + its key word (above), its
// error line that + "-error" and its note that + "-ayuda"; the unit's list "med-unidades", the
// quantity in words "med-en-letras", the switch "med-antimicrobiano", the buttons
// "med-cancelar" and "med-guardar".
QCoro::Task<std::optional<HcMedicamentoReceta>> pedirMedicamentoReceta(
    QWidget* contexto, std::optional<HcMedicamentoReceta> actual = std::nullopt);
