#pragma once

#include "domain/entities/agenda.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QtGlobal>

#include <optional>

class QWidget;

// What the consultation dialog starts from: a professional's default consultation, or one of
// its consultation types (new or existing).
struct ConsultaAEditar {
    // The professional's name, for the title of the default consultation.
    QString profesional{};
    // The starting duration in minutes and price in cents.
    ConsultaDe consulta{};
    // A named consultation type rather than the default consultation.
    bool esTipo = false;
    // "" for a new type and for the default consultation.
    QString nombre{};
    std::optional<QString> indicaciones{};
    // "presencial" or "virtual".
    QString modalidad = QStringLiteral("presencial");
    std::optional<QString> enlace{};
};

// What the dialog gives once "Guardar" passes its checks; the caller saves it.
struct ConsultaEditada {
    // The price in cents, 0 for no price.
    ConsultaDe consulta{};
    // Trimmed; none when empty. Given whatever the modality.
    std::optional<QString> enlaceVirtual{};
    // Trimmed; none when empty.
    std::optional<QString> indicaciones{};
    QString modalidad{};
    // Trimmed; "" for the default consultation.
    QString nombre{};
};

// A typed price in whole cents: "," read as the decimal point and "$" dropped; an empty text
// is 0 (no price). The cents are rounded from the exact decimal, halves away from zero ("1,005"
// gives 101). None for a text that is no number, or a number below 0 or above 100000.
std::optional<qint64> enCentavos(const QString& texto);

// Asks over `sobre` for a consultation's duration, price, modality, video-call link and
// instructions, plus the name when it is a type, starting from `datos`. The link is checked
// (https only) for a virtual consultation alone. Gives the values once "Guardar" passes, none
// when cancelled, dismissed, or when `sobre` goes. It saves nothing.
//
// The sheet is "consulta"; inside: "consulta-titulo", "consulta-nombre", "consulta-duracion"
// (a drop-down of minutes, each entry's data the number), "consulta-citas" (the line that
// counts a morning's appointments), "consulta-precio", "consulta-modalidad" with
// "consulta-presencial" and "consulta-virtual", "consulta-enlace", "consulta-indicaciones",
// "consulta-cancelar" and "consulta-guardar"; each checked field's message line is its key
// followed by "-error".
QCoro::Task<std::optional<ConsultaEditada>> editarConsulta(QWidget* sobre, ConsultaAEditar datos);
