#pragma once

#include "core/pdf/hoja.h"
#include "core/utils/json.h"

#include <QDateTime>
#include <QString>

#include <optional>
#include <string_view>

// What the certificate and the prescription read and print alike.

// Tones of both documents.
const Tono& tonoMarca();       // #0e7490, header band and labels
const Tono& tonoMarcaClara();  // #ecfeff, address and number in the band
const Tono& tonoSuave();       // #6b7280, details and footers
const Tono& tonoRojo();        // #b91c1c, allergies and the annulment stamp
const Tono& tonoBlanco();

// A text style of both documents; without a colour it prints in `tonoTinta()`.
Estilo estilo(double tam, bool negrita = false, std::optional<Tono> color = std::nullopt,
              Alineacion alineacion = Alineacion::izquierda);

// A member as text without surrounding blanks; "" when absent.
QString campo(const Json& datos, std::string_view clave);

// "5 de marzo de 2025": the day of the instant on the Ecuador clock, whatever the device's zone.
QString fechaLarga(const QDateTime& instante);

// An ISO 8601 instant; a time without a zone is Ecuador's.
std::optional<QDateTime> instanteDe(const QString& texto);
// When an annulment took place: its `fecha`, or `at` when that is absent.
std::optional<QDateTime> momentoDeLaAnulacion(const Json& anulado);

// The prescriber's `profesion` and `especialidad`, the non-empty ones joined by " · ".
QString profesionDe(const Json& prescriptor);
// "Reg. ACESS " and the number, and the `contacto` when there is one, joined by " · ".
QString registroDe(const Json& prescriptor);
