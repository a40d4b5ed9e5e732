#pragma once

#include "data/datasources/llamadas_remote_datasource.h"

#include <QString>
#include <QTime>

#include <array>
#include <cstddef>
#include <optional>
#include <vector>

// The rules of the weekly call ranges. Times are compared as their "HH:mm" texts, so a range
// never crosses midnight.

inline constexpr std::size_t kTramosPorSemana = 28;

// The days as the settings list them, Monday first.
inline constexpr std::array<qint64, 7> kDiasDesdeElLunes{1, 2, 3, 4, 5, 6, 0};

// "Domingo" (0) to "Sábado" (6); empty for any other number.
QString nombreDelDia(qint64 dia);

// The ranges of `dia`, in the order of `horario`.
std::vector<TramoLlamadas> tramosDelDia(const std::vector<TramoLlamadas>& horario, qint64 dia);

// "HH:mm" read back: an hour that does not read as 0..23 counts as 9, minutes that do not read
// as 0..59 as 0.
QTime horaLeida(const QString& texto);

// Where a new range of the day starts by default: the end of its last range, else 09:00.
QTime inicioPropuesto(const std::vector<TramoLlamadas>& delDia);

// Where a range that starts at `desde` ends by default: four hours later, within the same day.
QTime finPropuesto(QTime desde);

// Two digits each, 24-hour clock.
QString textoDeHora(QTime hora);

// Why `nuevo` cannot join `horario`, the first rule it breaks; none when it can.
std::optional<QString> motivoParaRechazar(const std::vector<TramoLlamadas>& horario,
                                          const TramoLlamadas& nuevo);

// `horario` with `nuevo`, ordered by day (Sunday first) and then by start.
std::vector<TramoLlamadas> conTramo(std::vector<TramoLlamadas> horario, TramoLlamadas nuevo);

// Monday to Friday, 09:00 to 18:00.
std::vector<TramoLlamadas> deLunesAViernes();
