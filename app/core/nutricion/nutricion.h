#pragma once

#include "core/utils/decimal.h"

#include <QList>
#include <QMap>
#include <QString>

#include <optional>

// The nutrition arithmetic of a consultation and the key scheme of its meal plan. Every map is
// text to text; an absent key and an empty text mean the same. Nothing here fails: a value that
// does not read leaves its result absent or its line out.

// One line of a printed summary, shared by the nutrition, paediatric and psychology modules.
struct LineaDeResumen {
    QString etiqueta;
    QString valor;
    bool operator==(const LineaDeResumen&) const = default;
};

struct NivelDeActividad {
    QString clave;
    double factor;
    QString nombre;
};

struct TiempoDeComida {
    QString clave;
    QString nombre;
};

struct DiaDeLaSemana {
    QString clave;
    QString corto;
    QString nombre;
};

struct Macronutriente {
    QString clave;
    QString nombre;
    int kcalPorGramo;
};

// The tables, in their fixed order.
const QList<NivelDeActividad>& nivelesDeActividad();
const QList<TiempoDeComida>& tiemposDeComida();  // desayuno first
const QList<DiaDeLaSemana>& diasDeLaSemana();    // Monday first
const QList<Macronutriente>& macronutrientes();

struct Suplemento {
    QString producto;
    QString dosis;
    QString cuando;
    QString duracion;
    bool operator==(const Suplemento&) const = default;
};

struct ComidaDelPlan {
    QString tiempo;  // the meal's name, "Media mañana"
    QString texto;   // trimmed
    bool operator==(const ComidaDelPlan&) const = default;
};

struct DiaDelPlan {
    QString dia;  // the day's name, "Lunes"
    QList<ComidaDelPlan> comidas;
    bool operator==(const DiaDelPlan&) const = default;
};

struct SemanaDelPlan {
    int semana = 1;
    QList<DiaDelPlan> dias;
    bool operator==(const SemanaDelPlan&) const = default;
};

struct CinturaCadera {
    std::optional<QString> riesgo;  // none when the sex is unknown
    double indice = 0.0;
};

using MapaDeTextos = QMap<QString, QString>;

// A typed number: digits with an optional decimal part after one point or comma, blanks
// around allowed. Anything else (a sign, a unit, a thousands separator) is none.
std::optional<double> numeroNutricional(const std::optional<QString>& texto);
// The typed number under `clave`, read as numeroNutricional reads it.
std::optional<double> numeroDe(const MapaDeTextos& mapa, const QString& clave);

// Fixed-point text with a decimal comma: coma(24.218) is "24,2".
QString coma(double valor, int decimales = 1);

std::optional<double> factorDeActividad(const std::optional<QString>& clave);
std::optional<QString> nombreDeActividad(const std::optional<QString>& clave);

// Mifflin-St Jeor, for "hombre" or "mujer" of 18 years or more with weight and height above 0.
std::optional<double> gastoEnReposo(int edad, const std::optional<QString>& sexo, double peso,
                                    double talla);

// Resting energy times the activity factor of "actividad", unrounded; weight and height come
// from the vital signs ("peso", "talla").
std::optional<double> gastoTotalSugerido(const MapaDeTextos& nutricion, const MapaDeTextos& signos,
                                         std::optional<int> edad,
                                         const std::optional<QString>& sexo);

// "sin riesgo aumentado", "riesgo aumentado" or "riesgo muy aumentado"; none for an unknown sex.
std::optional<QString> riesgoPorCintura(const std::optional<QString>& sexo, double cintura);
// None when the hip is not above 0.
std::optional<CinturaCadera> indiceCinturaCadera(const std::optional<QString>& sexo, double cintura,
                                                 double cadera);

// "proteinas" + "carbohidratos" + "grasas" as typed, added exactly (18,4 + 50,3 + 30,8 is 99,5,
// not the binary 99,4999…); none when one of them does not read.
std::optional<Decimal> sumaDeMacros(const MapaDeTextos& nutricion);

// IMC, Cintura, Índice cintura/cadera, Gasto en reposo and Plan, each only when it can be said.
QList<LineaDeResumen> resumenNutricional(const MapaDeTextos& nutricion, const MapaDeTextos& signos,
                                         std::optional<int> edad,
                                         const std::optional<QString>& sexo);

// "diario", "semanal" or "mensual" from "planTipo".
QString tipoDePlan(const MapaDeTextos& plan);
// 1 to 4 for "mensual", else only 1.
QList<int> semanasDe(const QString& tipo);
// "s2_mie_almuerzo"
QString clavePlan(int semana, const QString& dia, const QString& comida);
// "sup3_dosis"
QString claveSuplemento(int numero, const QString& campo);

// The filled cells of a weekly or monthly plan by week and day; empty for a one-day plan.
QList<SemanaDelPlan> planPorDias(const MapaDeTextos& plan);
// Supplements 1 to 8 whose product is written, in number order.
QList<Suplemento> suplementosDe(const MapaDeTextos& plan);
// The written fields joined with " · ".
QString lineaDeSuplemento(const Suplemento& suplemento);

// Whether a one-day meal or any cell of the plan holds text.
bool hayPlanDeAlimentacion(const MapaDeTextos& plan);
// Whether the map holds text beyond the basic assessment.
bool esValoracionCompleta(const MapaDeTextos& nutricion);
