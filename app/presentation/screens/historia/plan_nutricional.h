#pragma once

#include "core/nutricion/nutricion.h"  // MapaDeTextos

#include <QHash>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>

class ChoiceChips;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QToolButton;
class QVBoxLayout;
class SegmentedButton;

// The meal plan of a consultation: a one-day plan, a weekly one or a monthly one of four weeks
// (each cell the free text of one meal), and up to eight over-the-counter supplements. Every map
// here holds only plan keys (PlanNutricional::esSuya).

// The plan types in their order: "diario" "Un día tipo", "semanal" "Semanal", "mensual" "Mensual".
const QList<QPair<QString, QString>>& tiposDePlan();

// One field of a supplement row: its key in claveSuplemento, label, hint, limit in characters
// and width in pixels.
struct CampoDeSuplemento {
    QString clave;
    QString etiqueta;
    QString pista;
    int tope;
    int ancho;
};
// "producto", "dosis", "cuando", "duracion", in that order.
const QList<CampoDeSuplemento>& camposDeSuplemento();
constexpr int kMaxSuplementos = 8;

// A meal's limit in characters as the user sees them (caracteresVistos): 1500 in the one-day
// plan, 800 in a weekly or monthly cell.
int topeDeComida(const QString& tipo);

// The supplement rows a stored plan opens with: the highest number from 1 to 8 with any of its
// four fields written (0 for none), so the empty rows before it show too.
int filasDeSuplementos(const MapaDeTextos& plan);

// Whether a meal of that day of that week, or any cell of that week, holds text after trimming.
bool diaConTexto(const MapaDeTextos& plan, int semana, const QString& dia);
bool semanaConTexto(const MapaDeTextos& plan, int semana);
// The chips' labels: "Semana 2" and "Lun", each followed by " ✓" while it holds text.
QString etiquetaDeSemana(const MapaDeTextos& plan, int semana);
QString etiquetaDeDia(const MapaDeTextos& plan, int semana, const DiaDeLaSemana& dia);

// One text a copy or a removal writes into a field (empty: the field is emptied).
using AsignacionDelPlan = QPair<QString, QString>;

// Copying the meals of `dia` in `semana` to the ticked `dias` of that week, or with
// `todasLasSemanas` to those days and `dia` itself in every other week of `tipo` too: what
// each target meal receives, week by week, day by day, in meal order.
QList<AsignacionDelPlan> copiaDelDia(const MapaDeTextos& plan, const QString& tipo, int semana,
                                     const QString& dia, const QStringList& dias,
                                     bool todasLasSemanas);
// Copying week `semana` to every other week of `tipo`: every cell of them, 7 days by 5 meals.
QList<AsignacionDelPlan> copiaDeLaSemana(const MapaDeTextos& plan, const QString& tipo, int semana);
// Removing supplement `numero` out of `filas` rows: the later ones move up one number to close
// the gap, and the four fields of the last row are emptied.
QList<AsignacionDelPlan> quitaDelSuplemento(const MapaDeTextos& plan, int numero, int filas);

// One line of the read-only plan.
struct RenglonDelPlan {
    enum class Clase { titulo, semana, linea };
    Clase clase;
    QString texto;
    bool operator==(const RenglonDelPlan&) const = default;
};
// The read-only plan, in order: the heading and the meals by day ("Lunes: desayuno, avena;
// almuerzo, pollo con arroz") under "Semana n" for a monthly plan, then "Suplementos indicados"
// and one "•  " line per supplement. Empty when it holds neither meals nor supplements.
QList<RenglonDelPlan> lecturaDelPlan(const MapaDeTextos& plan);

// The meal-plan editor inside the nutrition assessment. Editable: the type selector
// "plan-tipo" (segments "plan-tipo-<tipo>"), the week chips "plan-semana-<n>" (monthly), the
// day chips "plan-dia-<dia>", the meal fields "nutricion-<key>", the copy buttons
// "plan-copiar-dia" and "plan-copiar-semana", the supplement fields
// "suplemento-<n>-<campo>" with "suplemento-<n>-quitar", and "suplemento-anadir". Read-only
// ("plan-lectura"): the lines of lecturaDelPlan, the whole widget hidden when there are none.
// Fields are made once, on first use, and kept for the widget's life: a text field is never
// rebuilt under the cursor, and the texts of a week or type not shown stay in the plan.
class PlanNutricional : public QWidget {
    Q_OBJECT
public:
    // Gets the whole plan, trimmed and without empty values, each time it changes.
    using AlCambiar = std::function<void(MapaDeTextos)>;
    PlanNutricional(MapaDeTextos plan, bool editable, AlCambiar alCambiar,
                    QWidget* parent = nullptr);

    // Whether a key of the nutrition map belongs to the meal plan ("planTipo", the one-day
    // meals, the cells "s1_lun_desayuno" to "s4_dom_merienda", the supplements "sup1_" to
    // "sup8_"); every other key belongs to the assessment.
    static bool esSuya(const QString& clave);

    // Takes no input while the editor is busy; the week and day chips still move around.
    void setOcupado(bool ocupado);

    const MapaDeTextos& plan() const { return avisado_; }  // as last reported
    const QString& tipo() const { return tipo_; }
    int semana() const { return semana_; }
    const QString& dia() const { return dia_; }

private:
    void armarEditable(QVBoxLayout* columna);
    void armarLectura(QVBoxLayout* columna);
    QWidget* grupoDeComidas(int semana, const QString& dia);  // semana 0: the one-day plan
    QWidget* filaDeSuplemento(int numero);
    void poner(const QString& clave, const QString& texto);
    void avisar();
    void aplicar(const QList<AsignacionDelPlan>& asignaciones);
    void cambiarTipo(const QString& tipo);
    void pedirCopiaDelDia();
    void pedirCopiaDeLaSemana();
    void copiarDia(const QStringList& dias, bool todasLasSemanas);
    void quitarSuplemento(int numero);
    void actualizar();

    MapaDeTextos v_;
    MapaDeTextos avisado_;
    AlCambiar alCambiar_;
    QString tipo_;
    int semana_ = 1;
    QString dia_;
    int filas_ = 0;
    bool ocupado_ = false;

    // The text fields by plan key, made on first use.
    QHash<QString, QPlainTextEdit*> comidas_;
    QHash<QString, QLineEdit*> suplementos_;
    QHash<QString, QWidget*> grupos_;  // the five meals of a day ("s2_mar", "diario")
    QList<QWidget*> renglones_;        // supplement rows 1.. as made
    QList<QToolButton*> quitar_;

    SegmentedButton* selector_ = nullptr;
    QWidget* zonaSemanal_ = nullptr;
    ChoiceChips* semanas_ = nullptr;
    ChoiceChips* dias_ = nullptr;
    QLabel* tituloDelDia_ = nullptr;
    QVBoxLayout* comidasCapa_ = nullptr;
    QPushButton* copiarDia_ = nullptr;
    QPushButton* copiarSemana_ = nullptr;
    QWidget* pieSemanal_ = nullptr;
    QVBoxLayout* suplementosCapa_ = nullptr;
    QPushButton* anadir_ = nullptr;
};
