#include "core/pediatria/pediatria.h"

#include <QRegularExpression>

namespace {

std::optional<QDate> fechaDe(const QString& texto) {
    static const QRegularExpression patron(QStringLiteral("^([0-9]{4})-([0-9]{2})-([0-9]{2})"));
    const auto hallado = patron.match(texto);
    if (!hallado.hasMatch()) {
        return std::nullopt;
    }
    // Built by adding, so an out-of-range month or day carries over.
    const QDate fecha = QDate(hallado.captured(1).toInt(), 1, 1)
                            .addMonths(hallado.captured(2).toInt() - 1)
                            .addDays(hallado.captured(3).toInt() - 1);
    return fecha.isValid() ? std::optional(fecha) : std::nullopt;
}

// The day the practice lives in: the instant's local calendar day, not its UTC day.
std::optional<QDate> diaDe(const QDateTime& instante) {
    if (!instante.isValid()) {
        return std::nullopt;
    }
    return instante.toLocalTime().date();
}

QString conUnidad(int n, const char* una, const char* varias) {
    return QString::number(n) + u' ' + QString::fromUtf8(n == 1 ? una : varias);
}

}  // namespace

std::optional<int> diasDeVida(const QString& nacimiento, const QDateTime& referencia) {
    const auto desde = fechaDe(nacimiento);
    const auto hasta = diaDe(referencia);
    if (!desde || !hasta) {
        return std::nullopt;
    }
    const qint64 dias = desde->daysTo(*hasta);
    return dias >= 0 ? std::optional(int(dias)) : std::nullopt;
}

std::optional<int> mesesCumplidos(const QString& nacimiento, const QDateTime& referencia) {
    const auto desde = fechaDe(nacimiento);
    const auto hasta = diaDe(referencia);
    if (!desde || !hasta) {
        return std::nullopt;
    }
    int meses = (hasta->year() - desde->year()) * 12 + (hasta->month() - desde->month());
    if (hasta->day() < desde->day()) {
        --meses;
    }
    return meses >= 0 ? std::optional(meses) : std::nullopt;
}

std::optional<QString> edadComoMsp(const QString& nacimiento, const QDateTime& referencia) {
    const auto dias = diasDeVida(nacimiento, referencia);
    const auto meses = mesesCumplidos(nacimiento, referencia);
    if (!dias || !meses) {
        return std::nullopt;
    }
    if (*meses >= 12) {
        QString texto = conUnidad(*meses / 12, "año", "años");
        if (const int resto = *meses % 12; resto >= 1) {
            texto += u' ' + conUnidad(resto, "mes", "meses");
        }
        return texto;
    }
    if (*meses >= 3) {
        return QString::number(*meses) + QStringLiteral(" meses");
    }
    const int semanas = *dias / 7;
    return semanas >= 1 ? conUnidad(semanas, "semana", "semanas") : conUnidad(*dias, "día", "días");
}
