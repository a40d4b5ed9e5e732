#pragma once

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

// One row of the built-in catalogue. Rows are compared by identity: callers hold pointers
// into catalogoDeEspecialidades().
struct EspecialidadDelCatalogo {
    // Lower case, words joined by underscores ("medicina_general").
    QString clave;
    // Spanish display name ("Medicina general").
    QString nombre;
    // Offered at once by the selector, without searching.
    bool basica = false;
    // Whole alternative names, already in normal form.
    QStringList sinonimos;
    // Word beginnings, already in normal form.
    QStringList prefijos;
};

// The 36 rows in their fixed order: the classifier tries them first to last.
const std::vector<EspecialidadDelCatalogo>& catalogoDeEspecialidades();

// Lower case, the Spanish accents folded, everything but a-z, 0-9 and spaces turned into a
// space, runs of spaces made one, trimmed.
QString normalizarEspecialidad(const QString& texto);

// The `clave` of the row that a free-text speciality names, or nothing. Whole names and
// synonyms of any row win over word beginnings; within each pass the earlier row wins.
std::optional<QString> tipoDeEspecialidad(const std::optional<QString>& texto);

// True when some element classifies as that section's speciality.
bool esDePediatria(const std::vector<std::optional<QString>>& especialidades);
// Psychology or psychiatry.
bool esDePsicologia(const std::vector<std::optional<QString>>& especialidades);
bool esDeNutricion(const std::vector<std::optional<QString>>& especialidades);

// A new list of the rows marked `basica`, in catalogue order.
std::vector<const EspecialidadDelCatalogo*> especialidadesBasicas();
