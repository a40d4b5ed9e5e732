#pragma once

#include "domain/entities/agenda.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

class AgendaProvider;
class AuthProvider;
class QLabel;
class QVBoxLayout;

// What the days-off dialog gives once "Marcar" is pressed.
struct BloqueoElegido {
    // Exactly as typed: the caller trims it and leaves it out when empty.
    QString motivo;
    // None: the whole practice.
    std::optional<QString> profesionalId;

    bool operator==(const BloqueoElegido&) const = default;
};

// Asks over `sobre` whose days off the marked days are and why: `dias` marked days forming
// `tramos` runs of consecutive days, for one of the active `profesionales` (in the holder's
// order). With `todoElConsultorio` (owners and admins) "Todo el consultorio" comes first and
// every professional is offered; otherwise only the user's own files, and "Marcar" stays
// disabled when there is none. The user's own file is chosen at first, else the whole practice.
// Gives none when cancelled, dismissed, or when `sobre` goes.
//
// The sheet is "bloqueo"; inside: "bloqueo-titulo", "bloqueo-quien" (the drop-down),
// "bloqueo-motivo", "bloqueo-tramos" (the runs line, only for more than one run),
// "bloqueo-cancelar" and "bloqueo-marcar".
QCoro::Task<std::optional<BloqueoElegido>> pedirBloqueo(
    QWidget* sobre, int dias, int tramos, std::vector<ProfesionalAgenda> profesionales,
    bool todoElConsultorio);

// A run of consecutive marked days: its first and last day key ("yyyy-MM-dd"), the same key
// twice for a single day.
struct TramoDeDias {
    QString desde;
    QString hasta;

    bool operator==(const TramoDeDias&) const = default;
};

// The runs of day keys given in ascending order, in date order. Days are counted on the
// calendar, so a night the clocks move still joins its two days.
std::vector<TramoDeDias> enTramos(const QStringList& dias);

// What the message bar says after an accepted run that cancelled appointments ("Días marcados ·
// 2 citas canceladas, 0 pacientes avisados · 2 por llamar"); none when nothing was cancelled.
std::optional<QString> resumenDeDiasMarcados(const ResumenDelBloqueo& resumen);

// Turns the holder's marked days into days off: asks whose and why (pedirBloqueo, with the active
// professionals; the whole practice for owners and admins), then sends each run in date order,
// one after another. A refusal that counts the appointments in those days ("Hay 3 …") is asked
// about ("bloqueo-citas", its buttons "-no" and "-si") and, confirmed, sent again with that
// count. Reports over `contexto` in the message bar; stops without a word once `contexto` goes.
QCoro::Task<void> marcarNoLaborables(QWidget* contexto, AgendaProvider& agenda, AuthProvider& auth);

// The amber bar under the month calendar while days are marked: "1 día marcado" or "n días
// marcados", "Quitar la selección" (unmarks them) and "No laborable" (`noLaborable`). Named
// "marcados"; inside "marcados-titulo", "marcados-quitar" and "marcados-no-laborable".
class BarraDeMarcados : public QWidget {
    Q_OBJECT
public:
    BarraDeMarcados(AgendaProvider& agenda, std::function<void()> noLaborable,
                    QWidget* parent = nullptr);

private:
    void pintar();

    AgendaProvider& agenda_;
    QLabel* titulo_ = nullptr;
};

// The card of the days off in force, shown while there is any: one line per range (its days,
// whose and why) with "Volver a trabajar esos días", which removes it at once. Named
// "dias-no-laborables"; each line "no-laborable-" + its id, inside "-dias", "-quien" and
// "-quitar".
class DiasNoLaborables : public QWidget {
    Q_OBJECT
public:
    explicit DiasNoLaborables(AgendaProvider& agenda, QWidget* parent = nullptr);

    QCoro::Task<void> quitar(QString id);

    // "3 de marzo de 2025 → 5 de marzo de 2025", or the one day alone.
    static QString dias(const DiaBloqueado& bloqueo);
    // "Todo el consultorio · Vacaciones": whose and why, the empty parts left out.
    static QString quien(const DiaBloqueado& bloqueo);

private:
    void pintar();

    AgendaProvider& agenda_;
    QVBoxLayout* lugar_ = nullptr;
    QWidget* contenido_ = nullptr;
};
