/*
 * Holds the checks and proposals behind the editing of weekly call ranges, as functions that keep
 * no state between calls. A new range passes through them in order: a proposed start, a proposed
 * end, the hours turned into text, the check against the existing list and the sorted insertion.
 */
#include "presentation/screens/ajustes/reglas_de_tramos.h"

#include <QStringList>

#include <algorithm>
#include <utility>

namespace {

// One field of "HH:mm" as a number from 0 to `mayor`, else `porDefecto`.
int parteDeHora(const QString& parte, int mayor, int porDefecto) {
    bool ok = false;
    const int n = parte.trimmed().toInt(&ok);
    return ok && n >= 0 && n <= mayor ? n : porDefecto;
}

}  // namespace

QString nombreDelDia(qint64 dia) {
    static const std::array<QString, 7> kNombres{
        QStringLiteral("Domingo"),   QStringLiteral("Lunes"),  QStringLiteral("Martes"),
        QStringLiteral("Miércoles"), QStringLiteral("Jueves"), QStringLiteral("Viernes"),
        QStringLiteral("Sábado")};
    return dia >= 0 && dia < qint64(kNombres.size()) ? kNombres[std::size_t(dia)] : QString();
}

std::vector<TramoLlamadas> tramosDelDia(const std::vector<TramoLlamadas>& horario, qint64 dia) {
    std::vector<TramoLlamadas> delDia;
    std::copy_if(horario.begin(), horario.end(), std::back_inserter(delDia),
                 [dia](const TramoLlamadas& t) { return t.dia == dia; });
    return delDia;
}

QTime horaLeida(const QString& texto) {
    // value() gives an empty text for a missing field, which then takes its default: "18" reads as
    // 18:00 and "25:30" as 09:30.
    const QStringList partes = texto.split(u':');
    return {parteDeHora(partes.value(0), 23, 9), parteDeHora(partes.value(1), 59, 0)};
}

QTime inicioPropuesto(const std::vector<TramoLlamadas>& delDia) {
    return delDia.empty() ? QTime(9, 0) : horaLeida(delDia.back().hasta);
}

QTime finPropuesto(QTime desde) {
    // The hour stops at 23 and the minutes stay: 21:30 proposes 23:30.
    return {std::clamp(desde.hour() + 4, 0, 23), desde.minute()};
}

QString textoDeHora(QTime hora) {
    // The padding matters, because ranges are compared as texts: "09:00" sorts before "18:00", but
    // "9:00" would sort after it.
    return QStringLiteral("%1:%2")
        .arg(hora.hour(), 2, 10, QLatin1Char('0'))
        .arg(hora.minute(), 2, 10, QLatin1Char('0'));
}

std::optional<QString> motivoParaRechazar(const std::vector<TramoLlamadas>& horario,
                                          const TramoLlamadas& nuevo) {
    if (nuevo.desde >= nuevo.hasta) {
        return QStringLiteral("La hora de fin tiene que ser después de la de inicio.");
    }
    // Ranges that only touch (one ends as the other starts) leave no minute in common.
    const bool seCruza = std::any_of(horario.begin(), horario.end(), [&](const TramoLlamadas& t) {
        // Both comparisons are strict: beside 09:00 to 13:00, a range from 13:00 passes and one
        // from 12:30 is refused.
        return t.dia == nuevo.dia && nuevo.desde < t.hasta && t.desde < nuevo.hasta;
    });
    if (seCruza) {
        return QStringLiteral("Ese tramo se cruza con otro del mismo día.");
    }
    // Counts the ranges before the insertion: with 27 there is room for one more.
    if (horario.size() >= kTramosPorSemana) {
        return QStringLiteral("Como mucho 28 tramos en la semana.");
    }
    return std::nullopt;
}

std::vector<TramoLlamadas> conTramo(std::vector<TramoLlamadas> horario, TramoLlamadas nuevo) {
    horario.push_back(std::move(nuevo));
    std::stable_sort(horario.begin(), horario.end(),
                     [](const TramoLlamadas& a, const TramoLlamadas& b) {
                         return a.dia != b.dia ? a.dia < b.dia : a.desde < b.desde;
                     });
    return horario;
}

std::vector<TramoLlamadas> deLunesAViernes() {
    std::vector<TramoLlamadas> semana;
    for (qint64 dia = 1; dia <= 5; ++dia) {
        semana.push_back(
            {.dia = dia, .desde = QStringLiteral("09:00"), .hasta = QStringLiteral("18:00")});
    }
    return semana;
}
