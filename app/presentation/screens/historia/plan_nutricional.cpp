/*
 * Keeps a nutrition plan as a map of texts by key, with functions that derive marks, copies and
 * reading lines from it and a widget that edits or shows it. Typing goes from a field through
 * poner into the map, and through avisar to the owner's callback. Copying a day or a week and
 * removing a supplement are first worked out as lists of assignments, then written into the
 * fields, so they follow the same path. actualizar redraws the controls from the map and from the
 * chosen type, week, day and row count. Fields are made when first needed and then kept, hidden
 * while not in use.
 */
#include "presentation/screens/historia/plan_nutricional.h"

#include "core/nutricion/nutricion.h"
#include "core/theme/app_theme.h"
#include "presentation/screens/historia/piezas_de_seccion.h"
#include "presentation/screens/historia/signos_y_nutricion.h"  // valoresEscritos
#include "presentation/widgets/app_sheet.h"
#include "presentation/widgets/campos.h"
#include "presentation/widgets/fila_que_se_parte.h"
#include "presentation/widgets/iconos.h"
#include "presentation/widgets/opciones.h"
#include "presentation/widgets/preguntar.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QToolButton>
#include <QVBoxLayout>

#include <QCoro/QCoroTask>

#include <algorithm>
#include <memory>
#include <utility>

// The bare meal keys belong to the one-day plan, the "s" keys to the weekly and monthly ones. The
// patterns are anchored at the start only, so "s2_mie_" is accepted with anything after it, while
// "s5_lun_x" and "sup9_x" are not. The digit ranges are written out here, so a change in the
// number of weeks or in kMaxSuplementos has to be made here too.
bool PlanNutricional::esSuya(const QString& clave) {
    static const QRegularExpression celda(QStringLiteral("^s[1-4]_(lun|mar|mie|jue|vie|sab|dom)_"));
    static const QRegularExpression suplemento(QStringLiteral("^sup[1-8]_"));
    if (clave == u"planTipo" || celda.match(clave).hasMatch() ||
        suplemento.match(clave).hasMatch()) {
        return true;
    }
    for (const auto& comida : tiemposDeComida()) {
        if (clave == comida.clave) {
            return true;
        }
    }
    return false;
}

// --- The rules ---

const QList<QPair<QString, QString>>& tiposDePlan() {
    static const QList<QPair<QString, QString>> tabla = {
        {u"diario"_qs, u"Un día tipo"_qs},
        {u"semanal"_qs, u"Semanal"_qs},
        {u"mensual"_qs, u"Mensual"_qs},
    };
    return tabla;
}

const QList<CampoDeSuplemento>& camposDeSuplemento() {
    static const QList<CampoDeSuplemento> tabla = {
        {u"producto"_qs, u"Producto"_qs, u"Multivitamínico"_qs, 120, 230},
        {u"dosis"_qs, u"Dosis o porción"_qs, u"1 tableta"_qs, 120, 170},
        {u"cuando"_qs, u"Cuándo"_qs, u"Con el desayuno"_qs, 160, 230},
        {u"duracion"_qs, u"Por cuánto tiempo"_qs, u"30 días"_qs, 60, 170},
    };
    return tabla;
}

// The limit is per meal box; the weekly and monthly plans share the smaller one.
int topeDeComida(const QString& tipo) {
    return tipo == u"diario" ? 1500 : 800;
}

// Gives the number of the last row with text in some field, not how many rows have text: with rows
// 1 and 3 filled it is 3, so the blank row 2 keeps its place. Scanning downwards lets the first
// hit decide; 0 means there are no supplements.
int filasDeSuplementos(const MapaDeTextos& plan) {
    for (int n = kMaxSuplementos; n >= 1; --n) {
        for (const CampoDeSuplemento& campo : camposDeSuplemento()) {
            if (!plan.value(claveSuplemento(n, campo.clave)).trimmed().isEmpty()) {
                return n;
            }
        }
    }
    return 0;
}

// A missing key reads as an empty text, and spaces alone count as nothing, so neither earns the
// day its mark.
bool diaConTexto(const MapaDeTextos& plan, int semana, const QString& dia) {
    const QList<TiempoDeComida>& comidas = tiemposDeComida();
    return std::any_of(comidas.cbegin(), comidas.cend(), [&](const TiempoDeComida& comida) {
        return !plan.value(clavePlan(semana, dia, comida.clave)).trimmed().isEmpty();
    });
}

bool semanaConTexto(const MapaDeTextos& plan, int semana) {
    const QList<DiaDeLaSemana>& dias = diasDeLaSemana();
    return std::any_of(dias.cbegin(), dias.cend(), [&](const DiaDeLaSemana& dia) {
        return diaConTexto(plan, semana, dia.clave);
    });
}

QString etiquetaDeSemana(const MapaDeTextos& plan, int semana) {
    const QString etiqueta = u"Semana "_qs + QString::number(semana);
    return semanaConTexto(plan, semana) ? etiqueta + u" ✓"_qs : etiqueta;
}

QString etiquetaDeDia(const MapaDeTextos& plan, int semana, const DiaDeLaSemana& dia) {
    return diaConTexto(plan, semana, dia.clave) ? dia.corto + u" ✓"_qs : dia.corto;
}

// From week 1, "lun", with `dias` {"mie"}: one week alone yields that week's "mie". With
// `todasLasSemanas` over weeks 1 to 4 it yields "mie" in all four and "lun" in weeks 2 to 4, seven
// days in all, each with one assignment per meal.
QList<AsignacionDelPlan> copiaDelDia(const MapaDeTextos& plan, const QString& tipo, int semana,
                                     const QString& dia, const QStringList& dias,
                                     bool todasLasSemanas) {
    QList<AsignacionDelPlan> asignaciones;
    const QList<int> semanas = todasLasSemanas ? semanasDe(tipo) : QList<int>{semana};
    for (const int destino : semanas) {
        for (const DiaDeLaSemana& otro : diasDeLaSemana()) {
            // The source day is never written onto itself, even when `dias` names it.
            const bool marcado = otro.clave != dia && dias.contains(otro.clave);
            // With all the weeks chosen the source day also goes to the other weeks, whether or
            // not any day is marked.
            const bool elMismoEnOtraSemana = otro.clave == dia && destino != semana;
            if (!marcado && !elMismoEnOtraSemana) {
                continue;
            }
            for (const TiempoDeComida& comida : tiemposDeComida()) {
                // Blank meals are copied too: a missing key gives an empty text, which clears
                // whatever the destination had. That is what makes the copy a replacement and not
                // a merge.
                asignaciones.append({clavePlan(destino, otro.clave, comida.clave),
                                     plan.value(clavePlan(semana, dia, comida.clave))});
            }
        }
    }
    return asignaciones;
}

// All cells of each other week are assigned, blank ones included, so those weeks end up equal to
// this one. A type with no other week gives an empty list.
QList<AsignacionDelPlan> copiaDeLaSemana(const MapaDeTextos& plan, const QString& tipo,
                                         int semana) {
    QList<AsignacionDelPlan> asignaciones;
    for (const int destino : semanasDe(tipo)) {
        if (destino == semana) {
            continue;
        }
        for (const DiaDeLaSemana& dia : diasDeLaSemana()) {
            for (const TiempoDeComida& comida : tiemposDeComida()) {
                asignaciones.append({clavePlan(destino, dia.clave, comida.clave),
                                     plan.value(clavePlan(semana, dia.clave, comida.clave))});
            }
        }
    }
    return asignaciones;
}

// Closes the gap by moving each later row up one. With `numero` 2 and `filas` 4, row 3 goes to 2,
// row 4 to 3, and row 4 is blanked. A number outside 1 to `filas` gives no assignments.
QList<AsignacionDelPlan> quitaDelSuplemento(const MapaDeTextos& plan, int numero, int filas) {
    QList<AsignacionDelPlan> asignaciones;
    if (numero < 1 || numero > filas) {
        return asignaciones;
    }
    for (int m = numero; m < filas; ++m) {
        for (const CampoDeSuplemento& campo : camposDeSuplemento()) {
            asignaciones.append(
                {claveSuplemento(m, campo.clave), plan.value(claveSuplemento(m + 1, campo.clave))});
        }
    }
    // The last row's text now stands one row higher, or is itself the one removed when `numero`
    // equals `filas`; in both cases the row must be left blank.
    for (const CampoDeSuplemento& campo : camposDeSuplemento()) {
        asignaciones.append({claveSuplemento(filas, campo.clave), QString()});
    }
    return asignaciones;
}

// Meals are gathered apart first, because their heading is added only when there is at least one
// line to go under it. Supplements get their heading in the same way, independently of the meals,
// so a plan with neither gives an empty list.
QList<RenglonDelPlan> lecturaDelPlan(const MapaDeTextos& plan) {
    using Clase = RenglonDelPlan::Clase;
    const QString tipo = tipoDePlan(plan);
    QList<RenglonDelPlan> comidas;
    if (tipo == u"diario") {
        for (const TiempoDeComida& comida : tiemposDeComida()) {
            // Only the bare meal keys are read here; weekly cells that the map may still hold are
            // not shown for a one-day plan.
            const QString texto = plan.value(comida.clave).trimmed();
            if (!texto.isEmpty()) {
                comidas.append({Clase::linea, comida.nombre + u": "_qs + texto});
            }
        }
    } else {
        for (const SemanaDelPlan& semana : planPorDias(plan)) {
            if (tipo == u"mensual") {
                comidas.append({Clase::semana, u"Semana "_qs + QString::number(semana.semana)});
            }
            for (const DiaDelPlan& dia : semana.dias) {
                QStringList partes;
                for (const ComidaDelPlan& comida : dia.comidas) {
                    partes.append(comida.tiempo.toLower() + u", "_qs + comida.texto);
                }
                // A day becomes a single line: meals named Desayuno and Cena on a day named Lunes
                // read "Lunes: desayuno, avena; cena, sopa".
                comidas.append({Clase::linea, dia.dia + u": "_qs + partes.join(u"; "_qs)});
            }
        }
    }

    QList<RenglonDelPlan> renglones;
    if (!comidas.isEmpty()) {
        QString titulo = u"Plan de alimentación"_qs;
        for (const auto& [clave, etiqueta] : tiposDePlan()) {
            // The type is added in lower case, as in "Plan de alimentación semanal"; the one-day
            // plan keeps the bare heading.
            if (clave == tipo && tipo != u"diario") {
                titulo += u' ' + etiqueta.toLower();
            }
        }
        renglones.append({Clase::titulo, titulo});
        renglones.append(comidas);
    }
    const QList<Suplemento> suplementos = suplementosDe(plan);
    if (!suplementos.isEmpty()) {
        renglones.append({Clase::titulo, u"Suplementos indicados"_qs});
        for (const Suplemento& s : suplementos) {
            renglones.append({Clase::linea, u"•  "_qs + lineaDeSuplemento(s)});
        }
    }
    return renglones;
}

// --- The widget ---

namespace {

constexpr int kMinLineasDeComida = 1;
constexpr int kMaxLineasDeComida = 7;

// An unknown key falls back to the first day, so callers always have a day to name.
const DiaDeLaSemana& diaDelPlan(const QString& clave) {
    for (const DiaDeLaSemana& dia : diasDeLaSemana()) {
        if (dia.clave == clave) {
            return dia;
        }
    }
    return diasDeLaSemana().first();
}

// Week 0 stands for the one-day plan, which has a single group whatever `dia` says. Otherwise week
// 2 and "mie" give "s2_mie", the start of that day's cell keys.
QString claveDeGrupo(int semana, const QString& dia) {
    return semana == 0 ? u"diario"_qs : u's' + QString::number(semana) + u'_' + dia;
}

// Runs on each redraw, so the text is set only when it differs; an unchanged chip causes no new
// layout.
void ponerEtiqueta(ChoiceChips* chips, const QString& valor, const QString& etiqueta) {
    if (QPushButton* chip = chips->chip(valor); chip && chip->text() != etiqueta) {
        chip->setText(etiqueta);
    }
}

// The texts and the callback are taken by value because the coroutine is suspended while the sheet
// is open, after the caller's own variables have gone. Confirming with no box marked still calls
// `alCopiar`, with an empty list of days.
QCoro::Task<void> preguntarCopiaDelDia(QWidget* sobre, QString tipo, QString dia,
                                       std::function<void(QStringList, bool)> alCopiar) {
    const DiaDeLaSemana& actual = diaDelPlan(dia);
    HojaDeDialogo h = hojaDeDialogo(u"Copiar el "_qs + actual.nombre.toLower() + u" a…"_qs);
    h.columna->setSpacing(6);
    QList<QCheckBox*> casillas;
    for (const DiaDeLaSemana& otro : diasDeLaSemana()) {
        if (otro.clave == dia) {
            continue;
        }
        auto* casilla = new QCheckBox(otro.nombre, h.raiz);
        casilla->setObjectName(u"copiar-a-"_qs + otro.clave);
        // The key travels with the box, so the confirm handler needs no second list kept in step
        // with `casillas`.
        casilla->setProperty("dia", otro.clave);
        h.columna->addWidget(casilla);
        casillas.append(casilla);
    }
    // Stays null unless the plan is monthly; the confirm handler tests for that and then takes it
    // as false.
    QCheckBox* todasLasSemanas = nullptr;
    if (tipo == u"mensual") {
        h.columna->addSpacing(6);
        todasLasSemanas = new QCheckBox(u"En las 4 semanas"_qs, h.raiz);
        todasLasSemanas->setObjectName(u"copiar-dia-semanas"_qs);
        h.columna->addWidget(todasLasSemanas);
    }
    h.columna->addSpacing(6);
    h.columna->addWidget(notaPequena(u"Lo que ya haya en esos días se reemplaza."_qs, h.raiz));

    QPushButton* todos = h.boton(u"Todos"_qs, u"copiar-dia-todos"_qs, "text");
    // "Todos" marks the days and closes nothing: it stands apart from the closing buttons.
    h.botones->removeWidget(todos);
    h.botones->insertWidget(0, todos);
    QPushButton* cancelar = h.boton(u"Cancelar"_qs, u"copiar-dia-cancelar"_qs, "text");
    QPushButton* copiar = h.boton(u"Copiar"_qs, u"copiar-dia-confirmar"_qs, "filled");
    AppSheet* hoja = h.hoja(sobre, u"copiar-dia"_qs, 420);

    struct Eleccion {
        QStringList dias;
        bool todasLasSemanas = false;
    };
    // Shared between the handler that fills it and the coroutine that reads it after the sheet has
    // finished, when the check boxes can no longer be asked.
    auto eleccion = std::make_shared<Eleccion>();
    QObject::connect(todos, &QPushButton::clicked, hoja, [casillas] {
        for (QCheckBox* casilla : casillas) {
            casilla->setChecked(true);
        }
    });
    QObject::connect(cancelar, &QPushButton::clicked, hoja, &QDialog::reject);
    QObject::connect(
        copiar, &QPushButton::clicked, hoja, [hoja, casillas, todasLasSemanas, eleccion] {
            // Read while the sheet is there: it goes once it finishes.
            for (QCheckBox* casilla : casillas) {
                if (casilla->isChecked()) {
                    eleccion->dias.append(casilla->property("dia").toString());
                }
            }
            eleccion->todasLasSemanas = todasLasSemanas && todasLasSemanas->isChecked();
            hoja->accept();
        });
    // Suspends here until the sheet closes; cancelling or dismissing it ends the task without
    // calling `alCopiar`.
    const int fin = co_await hoja->abrir();
    if (fin == QDialog::Accepted && alCopiar) {
        alCopiar(eleccion->dias, eleccion->todasLasSemanas);
    }
}

QCoro::Task<void> preguntarCopiaDeLaSemana(QWidget* sobre, int semana,
                                           std::function<void()> alCopiar) {
    Pregunta pregunta{
        .titulo = u"Copiar la semana "_qs + QString::number(semana) + u" a las demás"_qs,
        .texto = u"Las otras semanas quedan iguales a esta. Lo que ya tengan se reemplaza."_qs,
        .no = u"Cancelar"_qs,
        .si = u"Copiar"_qs,
        .clave = u"copiar-semana"_qs,
    };
    const bool si = co_await preguntar(sobre, std::move(pregunta));
    if (si && alCopiar) {
        alCopiar();
    }
}

}  // namespace

// `plan` is moved into `v_`, and the initialisers after it read `v_`, so `v_` must stay declared
// ahead of those members in the class. `avisado_` starts as what the stored plan already holds, so
// the owner is told only of later changes.
PlanNutricional::PlanNutricional(MapaDeTextos plan, bool editable, AlCambiar alCambiar,
                                 QWidget* parent)
    : QWidget(parent),
      v_(std::move(plan)),
      avisado_(valoresEscritos(v_)),
      alCambiar_(std::move(alCambiar)),
      tipo_(tipoDePlan(v_)),
      dia_(diasDeLaSemana().first().clave),
      filas_(filasDeSuplementos(v_)) {
    auto* columna = new QVBoxLayout(this);
    columna->setContentsMargins(0, 0, 0, 0);
    columna->setSpacing(12);
    if (editable) {
        armarEditable(columna);
    } else {
        armarLectura(columna);
    }
}

// Builds the frame and the controls that are always there. The meal boxes and supplement rows are
// left to the closing actualizar, which makes just those the current choice needs.
void PlanNutricional::armarEditable(QVBoxLayout* columna) {
    columna->addWidget(tituloDeSeccion(u"Plan de alimentación"_qs, this));

    QList<Opcion> tipos;
    for (const auto& [clave, etiqueta] : tiposDePlan()) {
        tipos.append({clave, etiqueta, u"plan-tipo-"_qs + clave});
    }
    selector_ = new SegmentedButton(tipos, false, this);
    selector_->setObjectName(u"plan-tipo"_qs);
    selector_->setMaximumWidth(460);
    connect(selector_, &SegmentedButton::cambiado, this,
            [this](int, const QString& tipo) { cambiarTipo(tipo); });
    columna->addWidget(selector_);

    zonaSemanal_ = new QWidget(this);
    auto* arriba = new QVBoxLayout(zonaSemanal_);
    arriba->setContentsMargins(0, 0, 0, 0);
    arriba->setSpacing(10);
    QList<Opcion> semanas;
    // The chips for the monthly weeks are made whatever the type is; actualizar hides them unless
    // the plan is monthly, so changing type builds nothing here.
    for (const int n : semanasDe(u"mensual"_qs)) {
        semanas.append(
            {QString::number(n), etiquetaDeSemana(v_, n), u"plan-semana-"_qs + QString::number(n)});
    }
    semanas_ = new ChoiceChips(semanas, false, zonaSemanal_);
    semanas_->partirEnLineas();
    connect(semanas_, &ChoiceChips::seleccionCambiada, this, [this](const QString& valor) {
        semana_ = valor.toInt();
        actualizar();
    });
    arriba->addWidget(semanas_);
    QList<Opcion> dias;
    for (const DiaDeLaSemana& dia : diasDeLaSemana()) {
        dias.append({dia.clave, dia.corto, u"plan-dia-"_qs + dia.clave});
    }
    dias_ = new ChoiceChips(dias, false, zonaSemanal_);
    dias_->partirEnLineas();
    connect(dias_, &ChoiceChips::seleccionCambiada, this, [this](const QString& valor) {
        dia_ = valor;
        actualizar();
    });
    arriba->addWidget(dias_);
    // Left empty because its text depends on the type, week and day, which actualizar writes.
    tituloDelDia_ = etiquetaDeCampo(QString(), zonaSemanal_);
    tituloDelDia_->setObjectName(u"plan-dia-titulo"_qs);
    tituloDelDia_->setFont(
        AppTheme::of(this).textStyle(TextStyle::titleMedium, tituloDelDia_->font()));
    arriba->addSpacing(4);
    arriba->addWidget(tituloDelDia_);
    columna->addWidget(zonaSemanal_);

    auto* comidas = new QWidget(this);
    comidasCapa_ = new QVBoxLayout(comidas);
    comidasCapa_->setContentsMargins(0, 0, 0, 0);
    columna->addWidget(comidas);

    auto* pie = new FilaQueSeParte(this, 8);
    pieSemanal_ = pie;
    copiarDia_ = new QPushButton(pie);
    copiarDia_->setObjectName(u"plan-copiar-dia"_qs);
    copiarDia_->setProperty("variante", u"outlined"_qs);
    connect(copiarDia_, &QPushButton::clicked, this, &PlanNutricional::pedirCopiaDelDia);
    pie->agregar(copiarDia_);
    copiarSemana_ = new QPushButton(pie);
    copiarSemana_->setObjectName(u"plan-copiar-semana"_qs);
    copiarSemana_->setProperty("variante", u"outlined"_qs);
    connect(copiarSemana_, &QPushButton::clicked, this, &PlanNutricional::pedirCopiaDeLaSemana);
    pie->agregar(copiarSemana_);
    columna->addWidget(pie);

    columna->addSpacing(8);
    columna->addWidget(tituloDeSeccion(u"Suplementos e indicaciones"_qs, this));
    columna->addWidget(notaPequena(
        u"Multivitamínicos, proteína, creatina, omega 3… de venta libre. Son indicaciones "
        u"nutricionales, no una receta: los medicamentos los receta un médico."_qs,
        this));
    auto* suplementos = new QWidget(this);
    suplementosCapa_ = new QVBoxLayout(suplementos);
    suplementosCapa_->setContentsMargins(0, 0, 0, 0);
    suplementosCapa_->setSpacing(12);
    columna->addWidget(suplementos);
    anadir_ = new QPushButton(u"Añadir suplemento"_qs, this);
    anadir_->setObjectName(u"suplemento-anadir"_qs);
    anadir_->setProperty("variante", u"text"_qs);
    anadir_->setIcon(icono(Icono::mas, AppTheme::of(this).primary));
    connect(anadir_, &QPushButton::clicked, this, [this] {
        // The button is hidden at the limit; this keeps `filas_` within it however the click
        // arrives.
        if (filas_ >= kMaxSuplementos) {
            return;
        }
        // Only the count grows. A blank row has no key in `v_`, so the owner hears nothing until
        // something is typed in it, and a row left blank at the end is not there when the plan is
        // next opened.
        ++filas_;
        actualizar();
        // The new row's field exists only after actualizar has made it, so the lookup has to come
        // second.
        if (QLineEdit* producto =
                suplementos_.value(claveSuplemento(filas_, camposDeSuplemento().first().clave))) {
            producto->setFocus(Qt::OtherFocusReason);
        }
    });
    columna->addWidget(anadir_, 0, Qt::AlignLeft);

    actualizar();
}

// Turns each line of lecturaDelPlan into a label of its own, named after its kind. None of the
// editing controls are made, which leaves `selector_` null and makes actualizar return at once.
void PlanNutricional::armarLectura(QVBoxLayout* columna) {
    auto* lectura = new QWidget(this);
    lectura->setObjectName(u"plan-lectura"_qs);
    auto* capa = new QVBoxLayout(lectura);
    capa->setContentsMargins(0, 0, 0, 0);
    capa->setSpacing(6);
    const QList<RenglonDelPlan> renglones = lecturaDelPlan(v_);
    bool primero = true;
    for (const RenglonDelPlan& renglon : renglones) {
        QLabel* label = nullptr;
        // Each kind must set `label`, which is used unchecked after the switch.
        switch (renglon.clase) {
            case RenglonDelPlan::Clase::titulo:
                if (!primero) {
                    capa->addSpacing(6);
                }
                label = etiquetaDeCampo(renglon.texto, lectura);
                label->setObjectName(u"plan-lectura-titulo"_qs);
                break;
            case RenglonDelPlan::Clase::semana:
                label = etiquetaDeCampo(renglon.texto, lectura);
                label->setProperty("rol", u"apagado"_qs);
                label->setObjectName(u"plan-lectura-semana"_qs);
                break;
            case RenglonDelPlan::Clase::linea:
                label = rotulo(renglon.texto, lectura);
                label->setObjectName(u"plan-lectura-linea"_qs);
                break;
        }
        // The texts were typed by a user: without this a label could take something like "<b>" for
        // markup instead of showing it as written.
        label->setTextFormat(Qt::PlainText);
        label->setTextInteractionFlags(Qt::TextSelectableByMouse);
        capa->addWidget(label);
        primero = false;
    }
    columna->addWidget(lectura);
    // Neither meals nor supplements: the assessment shows no block at all.
    setVisible(!renglones.isEmpty());
}

// Makes the boxes of one day once and hands back the same group from then on. The map is read only
// at that moment; afterwards the boxes hold the text and `v_` follows them, so a later change has
// to be written into the boxes, as aplicar does, or they would show something old. The group comes
// back hidden, and actualizar decides which one is seen.
QWidget* PlanNutricional::grupoDeComidas(int semana, const QString& dia) {
    const QString claveDelGrupo = claveDeGrupo(semana, dia);
    if (QWidget* hecho = grupos_.value(claveDelGrupo)) {
        return hecho;
    }
    auto* grupo = new QWidget(comidasCapa_->parentWidget());
    grupo->setObjectName(u"plan-comidas-"_qs + claveDelGrupo);
    auto* capa = new QVBoxLayout(grupo);
    capa->setContentsMargins(0, 0, 0, 0);
    capa->setSpacing(10);
    // "semanal" stands for the monthly plan as well, since both have the same limit.
    const int topeBase = topeDeComida(semana == 0 ? u"diario"_qs : u"semanal"_qs);
    for (const TiempoDeComida& comida : tiemposDeComida()) {
        const QString clave = semana == 0 ? comida.clave : clavePlan(semana, dia, comida.clave);
        const BloqueDeCampo bloque = bloqueDeCampo(comida.nombre, grupo, false);
        const QString guardado = v_.value(clave);
        // A stored text longer than the limit is not cut by showing it.
        const qsizetype tope = std::max<qsizetype>(topeBase, caracteresVistos(guardado));
        QPlainTextEdit* caja =
            cajaConTope(kMinLineasDeComida, kMaxLineasDeComida, tope, bloque.bloque);
        // Filled before the change handler is connected, so showing a stored text does not count
        // as an edit.
        caja->setPlainText(guardado);
        // setOcupado reaches only the boxes that exist when it runs; one made while busy has to
        // start locked.
        caja->setReadOnly(ocupado_);
        ponerEnBloque(bloque, caja, u"nutricion-"_qs + clave, comida.nombre);
        capa->addWidget(bloque.bloque);
        comidas_.insert(clave, caja);
        // The box has cut the text to its limit before this reads it.
        connect(caja, &QPlainTextEdit::textChanged, this,
                [this, caja, clave] { poner(clave, caja->toPlainText()); });
    }
    grupo->hide();
    comidasCapa_->addWidget(grupo);
    grupos_.insert(claveDelGrupo, grupo);
    return grupo;
}

// Makes the missing rows in order up to `numero`, so that row n always sits at index n - 1: with
// two rows made, asking for 4 makes 3 and 4 and returns the fourth. `numero` must be at least 1.
QWidget* PlanNutricional::filaDeSuplemento(int numero) {
    while (renglones_.size() < numero) {
        const int n = int(renglones_.size()) + 1;
        auto* fila = new QWidget(suplementosCapa_->parentWidget());
        fila->setObjectName(u"suplemento-"_qs + QString::number(n));
        auto* capa = new QHBoxLayout(fila);
        capa->setContentsMargins(0, 0, 0, 0);
        capa->setSpacing(8);
        auto* campos = new FilaQueSeParte(fila, 12);
        for (const CampoDeSuplemento& campo : camposDeSuplemento()) {
            const QString clave = claveSuplemento(n, campo.clave);
            const BloqueDeCampo bloque = bloqueDeCampo(campo.etiqueta, campos, false);
            const QString guardado = v_.value(clave);
            QLineEdit* linea =
                lineaCorta(bloque, u"suplemento-"_qs + QString::number(n) + u'-' + campo.clave,
                           campo.etiqueta, campo.ancho);
            // The limit is raised to the length of a stored text that exceeds it, as for the meal
            // boxes: 130 stored characters in a field of 120 give a limit of 130.
            cortarEnCaracteres(linea, std::max<qsizetype>(campo.tope, caracteresVistos(guardado)));
            linea->setText(guardado);
            linea->setPlaceholderText(campo.pista);
            linea->setReadOnly(ocupado_);
            campos->agregar(bloque.bloque);
            suplementos_.insert(clave, linea);
            connect(linea, &QLineEdit::textChanged, this,
                    [this, clave](const QString& texto) { poner(clave, texto); });
        }
        capa->addWidget(campos, 1);
        QToolButton* quitar =
            botonDeIcono(Icono::papelera, u"Quitar"_qs,
                         u"suplemento-"_qs + QString::number(n) + u"-quitar"_qs, fila);
        // `n` is the row's place, not a given supplement: once row 2 is removed, the same button
        // removes the text that moved up from row 3.
        connect(quitar, &QToolButton::clicked, this, [this, n] { quitarSuplemento(n); });
        capa->addWidget(quitar, 0, Qt::AlignBottom);
        quitar_.append(quitar);
        fila->hide();
        suplementosCapa_->addWidget(fila);
        renglones_.append(fila);
    }
    return renglones_.at(numero - 1);
}

// A blank text removes the key instead of storing it, so an erased field and one never filled look
// alike in the map. Other texts are kept as typed, outer spaces included.
void PlanNutricional::poner(const QString& clave, const QString& texto) {
    if (texto.trimmed().isEmpty()) {
        v_.remove(clave);
    } else {
        v_.insert(clave, texto);
    }
    avisar();
}

// Compares what valoresEscritos makes of the map with what was last reported, so an edit that
// leaves that equal neither redraws nor calls the owner.
void PlanNutricional::avisar() {
    MapaDeTextos nuevo = valoresEscritos(v_);
    if (nuevo == avisado_) {
        return;
    }
    // Recorded before redrawing and calling out, so a nested call that changes nothing more finds
    // the two equal and stops.
    avisado_ = std::move(nuevo);
    actualizar();
    if (alCambiar_) {
        alCambiar_(avisado_);
    }
}

// Writes into the fields and lets their change signals update `v_`, so the map and the screen
// cannot drift apart. The owner can therefore be called several times in one operation, once for
// each change that counts. The list carries its own texts, already read from the map, so writing
// one cell does not alter what a later one receives.
void PlanNutricional::aplicar(const QList<AsignacionDelPlan>& asignaciones) {
    for (const auto& [clave, texto] : asignaciones) {
        // Every field an edit reaches is made first, shown or not, so the edit goes the one way
        // typing goes.
        if (clave.startsWith(u"sup")) {
            // In "sup2_producto" the row is the character at index 3; reading a single digit is
            // enough only while there are at most nine rows.
            filaDeSuplemento(clave.mid(3, 1).toInt());
            if (QLineEdit* linea = suplementos_.value(clave)) {
                linea->setText(texto);
            }
            continue;
        }
        // In "s3_jue_cena" index 1 gives week 3 and the three characters from index 3 give "jue".
        // The prefix takes seven characters, so a longer key is needed to name a meal; a bare meal
        // key goes straight to the lookup below.
        if (clave.size() > 7 && clave.at(0) == u's' && clave.at(2) == u'_') {
            grupoDeComidas(clave.at(1).digitValue(), clave.mid(3, 3));
        }
        // Setting the same text again would still signal a change and lose the cursor and undo
        // history, so equal boxes are left alone.
        if (QPlainTextEdit* caja = comidas_.value(clave); caja && caja->toPlainText() != texto) {
            caja->setPlainText(texto);
        }
    }
}

// Only the type and week change: the texts written under the other types stay in `v_`, so going
// back to a type finds them again.
void PlanNutricional::cambiarTipo(const QString& tipo) {
    tipo_ = tipo;
    semana_ = 1;
    // The one-day plan is the default and is stored as the absence of the key.
    if (tipo == u"diario") {
        v_.remove(u"planTipo"_qs);
    } else {
        v_.insert(u"planTipo"_qs, tipo);
    }
    // avisar redraws only when the reported values differ, but the type and week shown have to be
    // refreshed in either case.
    actualizar();
    avisar();
}

void PlanNutricional::pedirCopiaDelDia() {
    // The answer comes later, when this widget may already be gone; the guarded pointer then turns
    // the callback into nothing.
    QPointer<PlanNutricional> yo(this);
    auto alCopiar = [yo](QStringList dias, bool todasLasSemanas) {
        if (yo) {
            yo->copiarDia(dias, todasLasSemanas);
        }
    };
    // The task is not awaited: the click handler returns at once and the choice comes back through
    // `alCopiar`.
    preguntarCopiaDelDia(this, tipo_, dia_, std::move(alCopiar));
}

void PlanNutricional::pedirCopiaDeLaSemana() {
    QPointer<PlanNutricional> yo(this);
    auto alCopiar = [yo] {
        if (yo) {
            // The assignments are worked out once the answer is yes, from the map as it stands
            // then.
            yo->aplicar(copiaDeLaSemana(yo->v_, yo->tipo_, yo->semana_));
            yo->actualizar();
        }
    };
    preguntarCopiaDeLaSemana(this, semana_, std::move(alCopiar));
}

void PlanNutricional::copiarDia(const QStringList& dias, bool todasLasSemanas) {
    // The whole list is computed from `v_` before aplicar begins to change it through the fields.
    aplicar(copiaDelDia(v_, tipo_, semana_, dia_, dias, todasLasSemanas));
    actualizar();
}

void PlanNutricional::quitarSuplemento(int numero) {
    if (numero < 1 || numero > filas_) {
        return;
    }
    // The count must still be the old one here, both to move the last row up and to blank it.
    // Dropping it afterwards hides a row that is already empty, so adding a supplement later
    // brings back a blank row.
    aplicar(quitaDelSuplemento(v_, numero, filas_));
    --filas_;
    actualizar();
}

// Can be run at any time and any number of times: it derives visibility, labels and enabled state
// from the current members and never rewrites a field's text. It may make the fields that the
// current choice needs, and it does not report to the owner.
void PlanNutricional::actualizar() {
    if (!selector_) {
        return;
    }
    const bool diario = tipo_ == u"diario";
    const bool mensual = tipo_ == u"mensual";
    selector_->setSeleccion(tipo_);
    selector_->setEnabled(!ocupado_);
    zonaSemanal_->setVisible(!diario);
    pieSemanal_->setVisible(!diario);
    semanas_->setVisible(mensual);

    // A chip whose label gains its mark asks its wrapping row for a new layout by itself.
    for (const int n : semanasDe(u"mensual"_qs)) {
        ponerEtiqueta(semanas_, QString::number(n), etiquetaDeSemana(v_, n));
    }
    semanas_->setSeleccion(QString::number(semana_));
    for (const DiaDeLaSemana& dia : diasDeLaSemana()) {
        ponerEtiqueta(dias_, dia.clave, etiquetaDeDia(v_, semana_, dia));
    }
    dias_->setSeleccion(dia_);

    const DiaDeLaSemana& hoy = diaDelPlan(dia_);
    // A monthly plan on week 2 reads as the day's name and then "· semana 2"; a weekly one shows
    // the day alone.
    tituloDelDia_->setText(mensual ? hoy.nombre + u" · semana "_qs + QString::number(semana_)
                                   : hoy.nombre);
    // Fetched before the loop because it may add a group to `grupos_`. The one-day plan uses week
    // 0; the others use `semana_`, which cambiarTipo returns to 1.
    QWidget* actual = grupoDeComidas(diario ? 0 : semana_, dia_);
    for (QWidget* grupo : std::as_const(grupos_)) {
        grupo->setVisible(grupo == actual);
    }

    copiarDia_->setText(u"Copiar el "_qs + hoy.nombre.toLower() + u" a otros días"_qs);
    // A blank day cannot be offered as a source, since copying it would only erase the others. The
    // week's button below follows the same rule.
    copiarDia_->setEnabled(!ocupado_ && diaConTexto(v_, semana_, dia_));
    copiarSemana_->setText(u"Copiar la semana "_qs + QString::number(semana_) + u" a las demás"_qs);
    copiarSemana_->setEnabled(!ocupado_ && semanaConTexto(v_, semana_));
    copiarSemana_->setVisible(mensual);

    // filaDeSuplemento needs a number of at least 1, so a plan without supplements makes no row.
    if (filas_ > 0) {
        filaDeSuplemento(filas_);
    }
    // Rows past the count are hidden, not destroyed, and serve again when a supplement is added.
    for (int n = 1; n <= int(renglones_.size()); ++n) {
        renglones_.at(n - 1)->setVisible(n <= filas_);
    }
    for (QToolButton* quitar : std::as_const(quitar_)) {
        quitar->setEnabled(!ocupado_);
    }
    anadir_->setVisible(filas_ < kMaxSuplementos);
    anadir_->setEnabled(!ocupado_);
}

// The flag is set first because actualizar may make fields, and these read it to start locked.
// ocuparCampos is given only the text fields; the buttons and the type selector are handled in
// actualizar. The week and day chips are left as they are, so the other days can still be looked
// at while busy.
void PlanNutricional::setOcupado(bool ocupado) {
    ocupado_ = ocupado;
    ocuparCampos(ocupado, suplementos_.values(), comidas_.values());
    actualizar();
}
