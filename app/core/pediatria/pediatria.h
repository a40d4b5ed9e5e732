#pragma once

#include "core/nutricion/nutricion.h"

#include <QDateTime>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <optional>
#include <string_view>
#include <utility>
#include <vector>

// A child's age from the birth date written at the start of its text ("2024-03-15", trailing
// text ignored) and a reference instant, counted on the instant's local calendar day. A day or
// month beyond the calendar carries over (2023-02-30 is 2 March 2023). A birth after the
// reference, an unreadable date or an invalid instant gives none.

// The birth date itself.
std::optional<QDate> leerFechaDeNacimiento(const QString& nacimiento);
// Whole days of life.
std::optional<int> diasDeVida(const QString& nacimiento, const QDateTime& referencia);
// Completed months.
std::optional<int> mesesCumplidos(const QString& nacimiento, const QDateTime& referencia);
// The age as the Ministry's texts write it: "0 días", "5 semanas", "3 meses", "2 años 3 meses".
std::optional<QString> edadComoMsp(const QString& nacimiento, const QDateTime& referencia);

// A child's measurements against the WHO Child Growth Standards (birth to five years) and the
// WHO Growth Reference 2007 (five to nineteen years), with the MSP's class texts and reminders.

struct OpcionPediatrica {
    QString clave;
    QString etiqueta;
};
using OpcionesPediatricas = QList<OpcionPediatrica>;

// "peso_edad", "talla_edad", "peso_talla", "imc_edad", "pc_edad" with their display names.
const OpcionesPediatricas& nombresDeIndicador();
// The lowest and highest plausible z of each indicator.
const QMap<QString, std::pair<double, double>>& limitesPlausibles();
// The option maps of the paediatric section, in the order it offers them.
const OpcionesPediatricas& posiciones();
const OpcionesPediatricas& alimentaciones();
const OpcionesPediatricas& resultadosDenver();
const OpcionesPediatricas& estadosDeVacunas();
const OpcionesPediatricas& estadosDeTamizaje();
// The label of a code in one of the maps above, or none.
std::optional<QString> etiquetaDe(const OpcionesPediatricas& opciones, const QString& clave);

struct TextoPediatrico {
    QString clave;
    int lineas;
    QString nombre;
};
// The free texts of the paediatric map, printed after the summary lines.
const QList<TextoPediatrico>& textosPediatricos();

// A parsed table: L, M, S of row 0, then of row 1, and so on.
struct TablaOms {
    double inicio = 0;
    double paso = 1;
    std::vector<double> valores;

    int filas() const { return int(valores.size() / 3); }
    // The last abscissa.
    double hasta() const { return inicio + (filas() - 1) * paso; }
};

// The rows "L,M,S;L,M,S;…" of a built-in table.
TablaOms leerTablaOms(std::string_view filas, double inicio, double paso);
// A built-in table for "hombre" (boys) or any other sex (girls), parsed on first use and kept
// for the life of the process. An unknown name gives an empty table.
const TablaOms& tablaOms(const QString& nombre, const QString& sexo);

struct Lms {
    double l;
    double m;
    double s;
};
// The parameters at an abscissa, interpolated between rows; none outside the table.
std::optional<Lms> lmsEn(const TablaOms& tabla, double x);

struct TablaEnX {
    const TablaOms& tabla;
    double x;  // in the table's unit: days, months or cm
};
// The table an indicator is read from at an age (days on the curves) and length/height.
std::optional<TablaEnX> tablaDe(const QString& indicador, const QString& sexo, int dias,
                                std::optional<double> talla);

// The LMS z-score; with restricted tails, beyond ±3 it goes on in steps of the 2-3 SD distance.
double puntajeZ(const Lms& lms, bool colasRestringidas, double valor);
// The normal distribution in percent (Abramowitz and Stegun 7.1.26).
double percentil(double z);
// The MSP class of a z-score at an age in days on the curves.
QString clasificar(const QString& indicador, int dias, double z);

struct Medicion {
    QString indicador;
    double valor;      // for "imc_edad", the computed index
    double z;          // rounded to two decimals
    double percentil;  // from the rounded z
    QString clase;
    bool fueraDeRango;  // outside limitesPlausibles
};

// One measurement against one indicator; none for a value not above 0 or without a table.
std::optional<Medicion> medir(const QString& indicador, const QString& sexo, int dias,
                              std::optional<double> talla, double valor);

struct EdadParaCurvas {
    bool corregida;
    int dias;
};
// The age on the curves: corrected for a birth from 22 to before 37 weeks, under 731 days.
EdadParaCurvas edadParaCurvas(int dias, std::optional<double> semanas);
// The length/height as the table at that age expects it (lying up to 730 days, then standing).
double tallaParaCurvas(int dias, const std::optional<QString>& posicion, double talla);

struct Crecimiento {
    QString edad;  // the real age, as the MSP writes it
    int dias;      // on the curves
    bool corregida;
    std::optional<double> talla;  // after the position adjustment
    QList<Medicion> mediciones;   // peso_edad, talla_edad, peso_talla, imc_edad, pc_edad
};

// The growth of one consultation; none for an unknown sex, an unreadable or later birth date,
// or an age of 229 months or more.
std::optional<Crecimiento> crecimiento(const MapaDeTextos& pediatria, const MapaDeTextos& signos,
                                       const QString& nacimiento,
                                       const std::optional<QString>& sexo,
                                       const QDateTime& referencia);

// "Z −2,35 · percentil 0,9 · Peso bajo"
QString textoDeMedicion(const Medicion& medicion);

// The paediatric data as label and value lines; empty for an empty paediatric map.
QList<LineaDeResumen> resumenPediatrico(const MapaDeTextos& pediatria, const MapaDeTextos& signos,
                                        const QString& nacimiento,
                                        const std::optional<QString>& sexo,
                                        const QDateTime& referencia);

// What the MSP asks for at this age and the form does not answer yet.
QStringList loQueTocaPorEdad(const MapaDeTextos& pediatria, int dias, int meses);
