#pragma once

#include "core/errors/api_exception.h"
#include "core/utils/json.h"

#include <QDateTime>
#include <QString>
#include <QtGlobal>

#include <optional>

// The medical certificate made without a connection: an attention certificate ("atencion",
// with arrival and departure times) or a rest certificate ("reposo", with its days, kind,
// contingency and diagnoses). Pure functions over the stored JSON; type and date errors throw
// std::invalid_argument, as in the prescription rules.

struct AtencionDeLaConsulta {
    QString fecha{};
    // Only when the consultation comes from an appointment with a start.
    std::optional<QString> hora{};
};
// Date and time of the attention in Ecuador (UTC−5): the appointment's start, else the
// consultation's creation, else `ahora` (date only in the last two cases).
AtencionDeLaConsulta atencionDeLaConsulta(const Json& ficha, const QString& consultaId,
                                          const QDateTime& ahora);

struct ProfesionImpresa {
    std::optional<QString> especialidad{};
    QString profesion{};
};
// The issuer's profession as printed on the certificate.
ProfesionImpresa profesionImpresa(const std::optional<QString>& clave,
                                  const std::optional<QString>& especialidad);

// What a certificate still lacks before it is issued, in check order. The checks of the rest
// run only for "reposo".
struct DatosParaCertificar {
    QString tipo{};
    QString ciudad{};
    QString contingencia{};
    Json diagnosticos = Json::array();
    QString fechaAtencion{};
    QString horaDesde{};
    QString horaHasta{};
    QString justificacion{};
    QString primerNombre{};
    QString primerApellido{};
    std::optional<QString> profesion{};
    // False when the prescriber's `puedeRecetar` is false.
    bool puedeDarReposo = true;
    QString registroAcess{};
    QString reposoDesde{};
    std::optional<qint64> reposoDias{};
    QString reposoTipo{};
};
FieldErrors faltaParaCertificar(const DatosParaCertificar& datos);

// The local view of a certificate. `falta` is filled only for a draft with day data.
struct EntradaDeCertificado {
    Json datos{};
    QString consultaId{};
    QString estado{};
    QString fechaAtencion{};
    QString id{};
    QString pacienteId{};
    qint64 revision = 0;
    QString tipo{};
    std::optional<Json> dia{};
    std::optional<Json> impreso{};
    // As printed: "000015".
    std::optional<QString> numero{};
    std::optional<QString> emitidoAt{};
};
Json vistaDeCertificado(const EntradaDeCertificado& entrada);
