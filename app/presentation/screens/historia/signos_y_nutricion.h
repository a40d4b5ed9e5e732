#pragma once

#include "core/nutricion/nutricion.h"  // MapaDeTextos

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <optional>

struct BloqueDeCampo;
class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QVBoxLayout;
class QWidget;

// The vital signs and the nutrition assessment of a consultation. The consultation editor owns
// the values: these sections are built once with them and hand every change back through
// their callbacks, so what the user types stays where it is (focus included).

// The vital signs in their order: clave, nombre, unidad, and whether the national form asks for it.
struct SignoVital {
    QString clave;
    QString nombre;
    QString unidad;
    bool requerido;
};
const QList<SignoVital>& signosVitales();
// The trimmed non-empty values of `mapa` by key (what a save sends and the summaries read).
MapaDeTextos valoresEscritos(const MapaDeTextos& mapa);
// Whether the "¿Por qué faltan signos vitales?" field shows: a required sign blank after
// trimming, or a reason already written.
bool pideMotivoDeSignos(const MapaDeTextos& signos, const QString& motivo);
// The read-only line ("Presión arterial: 120/80 mmHg · … · IMC: 24,2 kg/m² · No tomados: …");
// empty when nothing to say.
QString lineaDeSignos(const MapaDeTextos& signos, const QString& motivo);

// The sixteen assessment text fields in order, and the field limits.
const QStringList& camposNutricionales();
int topeNutricional(const QString& clave);
// The goals: "bajar" "Bajar de peso", "mantener" …, "subir" ….
const QList<QPair<QString, QString>>& objetivosNutricionales();
// The assessment's values: every field non-empty after trimming (trimmed), plus "actividad"
// and "objetivo" when chosen.
MapaDeTextos valoresDeValoracion(const MapaDeTextos& campos,
                                 const std::optional<QString>& actividad,
                                 const std::optional<QString>& objetivo);
// "Los porcentajes suman 101 %: deberían sumar 100 %." when sumaDeMacros is more than 0.5 away
// from 100; none otherwise.
std::optional<QString> avisoDeMacros(const MapaDeTextos& valores);
// The suggested energy as a whole number when gastoTotalSugerido gives one and "kcal" is
// blank; none otherwise.
std::optional<int> kcalSugeridas(const MapaDeTextos& valores, const MapaDeTextos& signos,
                                 std::optional<int> edad, const std::optional<QString>& sexo);
// "plan-de-alimentacion-" + the name in lower case with every run of characters other than
// a-z and 0-9 made one "-" + ".pdf".
QString nombreDelPdfDelPlan(const QString& paciente);

// Vital signs. Editable: the fields "signo-<clave>" (150 px, " *" on required, unit as
// suffix), the read-only "signo-imc" ("—" without an index, suffix "kg/m²"), the reason field
// "signos-incompletos" shown as pideMotivoDeSignos says. Read-only: one selectable line (key
// "signos-linea") under the heading, and the whole widget hidden when the line is empty.
class SignosVitales : public QWidget {
    Q_OBJECT
public:
    // `alCambiar` gets (clave, text) for a sign, and ("signosIncompletos", text) for the reason.
    using AlCambiar = std::function<void(const QString& clave, const QString& texto)>;
    SignosVitales(MapaDeTextos signos, QString motivo, bool editable, AlCambiar alCambiar,
                  QWidget* parent = nullptr);
    // Takes no input while the editor is busy.
    void setOcupado(bool ocupado);
    const MapaDeTextos& signos() const { return signos_; }  // as typed
    const QString& motivo() const { return motivo_; }

private:
    void armarEditable(QVBoxLayout* columna);
    void armarSoloLectura(QVBoxLayout* columna);
    void actualizar();

    MapaDeTextos signos_;
    QString motivo_;
    AlCambiar alCambiar_;
    QList<QLineEdit*> campos_;
    QLineEdit* imc_ = nullptr;
    QLineEdit* campoDelMotivo_ = nullptr;
    QWidget* bloqueDelMotivo_ = nullptr;
};

// Nutrition assessment, basic or full, editable or read-only: heading, note, measurements,
// activity "nutricion-actividad", goal "nutricion-objetivo", the short and long fields
// "nutricion-<clave>", the summary box "nutricion-resumen" (with the under-18 note), the amber
// warning "nutricion-macros", the button "nutricion-usar-sugerido" (writes the whole number
// into the "kcal" field, which then reaches alCambiar like typing), the place of the meal-plan
// view and the button "nutricion-pdf".
class ValoracionNutricional : public QWidget {
    Q_OBJECT
public:
    struct Datos {
        MapaDeTextos campos;  // the sixteen fields' texts by key (missing = empty)
        bool editable = true;
        bool basica = false;
        std::optional<QString> actividad;
        std::optional<QString> objetivo;
        MapaDeTextos signos;  // the vital-sign values (valoresEscritos)
        std::optional<int> edad;
        std::optional<QString> sexo;
        MapaDeTextos plan;  // the meal-plan entries of the nutrition map
    };
    struct Avisos {
        std::function<void(const QString& clave, const QString& texto)> alCambiar;  // a text field
        std::function<void(const QString&)> alCambiarActividad;
        std::function<void(const QString&)> alCambiarObjetivo;
        std::function<void()> alPedirPdf;
        // Builds the meal-plan view (null for none: its place stays empty).
        std::function<QWidget*()> vistaDelPlan;
    };
    ValoracionNutricional(Datos datos, Avisos avisos, QWidget* parent = nullptr);
    // The vital signs changed in the editor: the summary and the suggestion follow.
    void setSignos(MapaDeTextos signos);
    void setOcupado(bool ocupado);
    MapaDeTextos valores() const;  // valoresDeValoracion of the current state

private:
    void armarEditable(QVBoxLayout* columna);
    void armarSoloLectura(QVBoxLayout* columna);
    QWidget* corto(const QString& clave, const QString& nombre, const QString& unidad = {},
                   int ancho = 175);
    QWidget* largo(const QString& clave, int lineas, const QString& nombre);
    QComboBox* desplegable(const BloqueDeCampo& bloque, const QString& clave,
                           const QString& etiqueta);
    QFrame* cajaDelResumen();
    QPushButton* botonDelPdf();
    void actualizar();

    Datos datos_;
    Avisos avisos_;
    QWidget* dentro_ = nullptr;
    QFrame* resumen_ = nullptr;
    QWidget* lineasDelResumen_ = nullptr;
    QLabel* avisoDeMacros_ = nullptr;
    QPushButton* usarSugerido_ = nullptr;
    QLineEdit* kcal_ = nullptr;
    QList<QLineEdit*> lineas_;
    QList<QPlainTextEdit*> cajas_;
    QList<QComboBox*> listas_;
    QList<QPushButton*> botones_;
};
