#pragma once

#include "core/utils/json.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <optional>

class FacturacionRemoteDataSource;
class QWidget;
struct FactConfig;
struct FactEmisor;

// Opens the issuer editor over `contexto` for `emisor`, or for a new issuer (of the practice
// when `paraConsultorio`); true after a save, false after "Cancelar".
QCoro::Task<bool> abrirEmisor(QWidget* contexto, const FactConfig& config, bool paraConsultorio,
                              FacturacionRemoteDataSource& datos, std::optional<FactEmisor> emisor);

// What the issuer editor holds, as typed (untrimmed).
struct ValoresDelEmisor {
    // The owner chosen for a new issuer: empty for the practice, else the professional's id.
    std::optional<QString> dueno{};
    QString ruc{};
    QString razon{};
    QString comercial{};
    QString matriz{};
    QString local{};
    QString estab = QStringLiteral("001");
    QString ptoEmi = QStringLiteral("001");
    QString desde = QStringLiteral("1");
    QString talonario{};
    QString especial{};
    QString retencion{};
    // "yyyy-MM-dd" as picked or stored.
    std::optional<QString> vence{};
    QString regimen = QStringLiteral("general");
    bool contabilidad = false;
    qint64 ambiente = 1;
    bool enUso = true;

    // What the editor starts with for `emisor` (none: a new issuer).
    static ValoresDelEmisor de(const std::optional<FactEmisor>& emisor);
};

// The body a save of `emisor` (none: a new one) sends: every key present, in the server's
// order, a blank optional text as null, the sales-note book only under the popular-business
// regime, and a first number that does not read as one as 1.
Json cuerpoDelEmisor(const std::optional<FactEmisor>& emisor, const ValoresDelEmisor& valores);
