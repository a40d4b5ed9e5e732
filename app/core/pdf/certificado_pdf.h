#pragma once

#include "core/utils/json.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <QCoro/QCoroTask>

#include <optional>

// The wording of a medical certificate, in the order the document prints it.
struct ParrafosDelCertificado {
    QString saludo;
    QStringList apertura;
    QStringList diagnosticos;  // empty for an attendance record
    std::optional<QString> reposo;
    QStringList extras;
    QString cierre;
};

// A rest certificate when `reposo` is a map and `tipo` is not "atencion"; an attendance record
// otherwise.
ParrafosDelCertificado parrafosDelCertificado(const Json& datos);

// A number of days as words before a noun: 1 "un", 21 "veintiún", 31 "treinta y un".
QString diasEnLetras(qint64 dias);

// "2025-03-05" gives "5 de marzo de 2025"; any text that is not such a day key, a month outside
// 01 to 12 included, comes back as it is.
QString fechaDeIso(const QString& texto);

// The medical certificate as an A4 PDF laid out on the device: the body flows under a header
// repeated on every page, the footer counts the pages and the signature block stands on the last
// one; `ahora` stands for a missing issue time. Throws CaracterNoRepresentable for a text the
// fonts cannot draw, before any bytes exist.
QCoro::Task<QByteArray> armarCertificadoPdf(Json datos, QByteArray negrita, QByteArray regular,
                                            QDateTime ahora,
                                            std::optional<Json> anulado = std::nullopt,
                                            bool copia = false);
