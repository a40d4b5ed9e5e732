#pragma once

#include "core/errors/api_exception.h"
#include "core/utils/json.h"

#include <QDateTime>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <optional>
#include <string_view>

// What the server would supply for a prescription made without a connection: the day data
// (patient as printed, allergies, prescriber, establishment), what the national prescription
// norm still lacks before issuing, the medicines as issued and the local view the clinical
// data source stores in place of the server's answer. Pure functions over the stored JSON.
//
// A value of another type than the one named (a `ciudad` that is not text, a `vigenciaDias`
// that is not a number, a `prescriptor` that is not a map) throws std::invalid_argument; a
// text that is not a yyyy-mm-dd date handed to sumarDias throws std::invalid_argument too.

// Shared helpers (the certificate rules use them as well).

// Nothing for the empty text, else the text.
std::optional<QString> noVacio(const QString& texto);
// Empty for null, else the value's text form, trimmed.
QString textoRecortado(const Json& valor);
// The elements of a list that are maps, in order; an empty list for anything else.
Json mapasDe(const Json& valor);
// Lower case, without accents (á → a, ñ → n, ç → c, ...).
QString sinTildes(const QString& texto);
// The words of a text after sinTildes, split at every run of characters outside a to z.
QSet<QString> palabrasDe(const QString& texto);
// The ICD-10 form as typed: "J03.9", "A09", "B20.01"; "J039" and "j03.9" are not.
bool tieneFormaCie10(const QString& codigo);
// The diagnoses (maps) as the norm checks them: at least one, each with the ICD-10 form and a
// description, under "diagnosticos" and "diagnosticos." + index.
FieldErrors faltaEnDiagnosticos(const Json& diagnosticos);
// A missing-data map as a JSON object, in its order.
Json faltaComoJson(const FieldErrors& falta);
// Readers of the editable fields: the member as trimmed text (empty when absent or null), and
// the member truncated to a whole number (nothing when absent or null). Both throw when the
// member holds another type.
QString campoDeTexto(const Json& mapa, std::string_view clave);
std::optional<qint64> campoEntero(const Json& mapa, std::string_view clave);

// Today in Ecuador (UTC−5) at the instant `ahora`, as yyyy-mm-dd.
QString hoyEnEcuador(const QDateTime& ahora);
// The yyyy-mm-dd date `dias` days later (earlier when negative).
QString sumarDias(const QString& fecha, qint64 dias);
// "20 días", "11 meses", "1 año 3 meses", "7 años"; nothing when a date is not yyyy-mm-dd,
// the birth is after the day or the age passes 150 years.
std::optional<QString> edadParaReceta(const QString& nacimiento, const QString& dia);

// "APELLIDO1 APELLIDO2 NOMBRE1 NOMBRE2"; nothing without a first name and a first surname.
std::optional<QString> nombreOficial(const Json& identificacion);
// "medico", "medico_especialista", "odontologo", "obstetriz" from the specialities, or nothing
// when none of them prescribes.
std::optional<QString> profesionDeEspecialidades(const QStringList& especialidades);
// "Medicina general", ... for a profession key; nothing for an unknown key.
std::optional<QString> nombreDeProfesion(const QString& clave);

// The day data of a prescription or certificate. The consultation is looked up by its id in
// the patient file; `pesoKg` is copied as given.
struct EntradaDelDia {
    QString consultaId{};
    QString negocio{};
    Json ficha{};
    QString dia{};
    Json prescriptor{};
    Json pesoKg = nullptr;
};
Json datosDelDia(const EntradaDelDia& entrada);

// By whole words: "Amoxicilina 500 mg" is one, "amoxicilinas" is not.
bool esAntimicrobiano(const QString& texto);
// Some medicine is flagged as antimicrobial or its name is one.
bool llevaAntimicrobiano(const Json& medicamentos);

// What the norm requires before a prescription is issued, in check order.
struct DatosParaEmitir {
    QString ciudad{};
    Json diagnosticos = Json::array();
    Json medicamentos = Json::array();
    std::optional<QString> profesion{};
    QString registroAcess{};
    QString signosAlarma{};
    std::optional<qint64> vigenciaDias{};
};
FieldErrors faltaParaEmitir(const DatosParaEmitir& datos);

// Copies of the medicines with `antimicrobiano`, `controlado` and `cantidadLetras` set. Every
// `cantidad` must be a number: run faltaParaEmitir first.
Json medicamentosParaEmitir(const Json& medicamentos);

// The local view of a prescription. `falta` is filled only for a draft with day data.
struct EntradaDeReceta {
    QString consultaId{};
    QString estado{};
    QString id{};
    QString pacienteId{};
    Json datos{};
    qint64 revision = 0;
    std::optional<Json> dia{};
    std::optional<Json> impreso{};
    // As printed: "000042".
    std::optional<QString> numero{};
    std::optional<QString> emitidaAt{};
};
Json vistaDeReceta(const EntradaDeReceta& entrada);
