// The booking page tab's card of the booking rules.
#include "presentation/screens/citas/pagina_citas_tab.h"

#include "presentation/screens/citas/pagina_citas_tab_partes.h"
#include "presentation/widgets/campos.h"
#include "presentation/widgets/desplegable.h"
#include "presentation/widgets/fila_que_se_parte.h"
#include "presentation/widgets/opciones.h"
#include "presentation/widgets/retirar.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// Builds the card of the booking rules: three drop-downs and the choice of whether to ask for the
// reason of the visit. A rule is known by its index: 0 is the notice in minutes, 1 the days ahead
// and 2 the hours for cancelling. The table, textoDeRegla(), desplegable() and ponerPreferencia()
// must agree on that order. A choice is stored by ponerPreferencia(), which then has reglas()
// build the piece again.
struct EleccionDeRegla {
    // In the unit of its rule: 60 is one hour in the first list and sixty days in the second.
    qint64 valor;
    const char* texto;
};

struct ReglaDeLaPagina {
    const char* etiqueta;
    std::vector<EleccionDeRegla> elecciones;
};

// The position in this array is the rule's index, so moving an entry would tie its label to
// another member. The table is built on the first call and shared afterwards.
const std::array<ReglaDeLaPagina, 3>& reglasDeLaPagina() {
    static const std::array<ReglaDeLaPagina, 3> reglas = {
        ReglaDeLaPagina{"Se puede reservar desde",
                        {{0, "En el momento"},
                         {60, "1 hora antes"},
                         {120, "2 horas antes"},
                         {240, "4 horas antes"},
                         {1440, "Un día antes"},
                         {2880, "Dos días antes"}}},
        ReglaDeLaPagina{"Y hasta",
                        {{7, "Una semana antes"},
                         {15, "15 días antes"},
                         {30, "30 días antes"},
                         {60, "60 días antes"},
                         {90, "90 días antes"}}},
        ReglaDeLaPagina{"Cancelar o cambiar desde la página",
                        {{0, "Hasta la hora de la cita"},
                         {2, "Hasta 2 horas antes"},
                         {12, "Hasta 12 horas antes"},
                         {24, "Hasta 24 horas antes"},
                         {48, "Hasta 48 horas antes"}}},
    };
    return reglas;
}

}  // namespace

// Words a saved value that is not among the choices: 90 for rule 0 gives "90 minutos antes", and 6
// for rule 2 gives "Hasta 6 horas antes".
QString PaginaCitasTab::textoDeRegla(int regla, qint64 valor) {
    switch (regla) {
        case 0:
            return QString::number(valor) + QStringLiteral(" minutos antes");
        case 1:
            return QString::number(valor) + QStringLiteral(" días antes");
        default:
            return QStringLiteral("Hasta ") + QString::number(valor) +
                   QStringLiteral(" horas antes");
    }
}

// Depends on estrecha_, which construir() and resizeEvent() therefore set before calling it.
QWidget* PaginaCitasTab::reglas() {
    auto* caja = new QWidget;
    auto* columna = new QVBoxLayout(caja);
    columna->setContentsMargins(0, 0, 0, 0);
    columna->setSpacing(14);
    auto* desplegables = new FilaQueSeParte(caja, 16);
    for (int regla = 0; regla < 3; ++regla) {
        QWidget* d = desplegable(regla);
        if (estrecha_) {
            columna->addWidget(d);
        } else {
            desplegables->agregar(d);
        }
    }
    if (estrecha_) {
        // The narrow form stacks the drop-downs in the column. The unused row is already a child
        // of caja and would otherwise stay there outside the layout.
        delete desplegables;
    } else {
        columna->addWidget(desplegables);
    }
    columna->addWidget(etiquetaDeCampo(QStringLiteral("Pedir el motivo de la consulta"), caja));
    auto* motivo = new SegmentedButton(
        {{QStringLiteral("no"), QStringLiteral("No"), QStringLiteral("pagina-motivo-no")},
         {QStringLiteral("opcional"), QStringLiteral("Si quiere"),
          QStringLiteral("pagina-motivo-opcional")},
         {QStringLiteral("siempre"), QStringLiteral("Sí, siempre"),
          QStringLiteral("pagina-motivo-siempre")}},
        false, caja);
    motivo->setObjectName(QStringLiteral("pagina-citas-motivo"));
    motivo->setSeleccion(motivo_);
    // Connected after the selection is set, so the starting value does not come back through the
    // signal.
    connect(motivo, &SegmentedButton::cambiado, this,
            [this](int, const QString& valor) { motivo_ = valor; });
    auto* filaDelMotivo = new QHBoxLayout;
    filaDelMotivo->addWidget(motivo);
    filaDelMotivo->addStretch();
    columna->addLayout(filaDelMotivo);
    return caja;
}

QWidget* PaginaCitasTab::desplegable(int regla) {
    const ReglaDeLaPagina& r = reglasDeLaPagina()[std::size_t(regla)];
    const qint64 actual = regla == 0 ? anticipacion_ : regla == 1 ? diasAdelante_ : cancelarHoras_;
    auto* combo = new Desplegable;
    // The object's name contains the current value, as in "Y hasta-30", so it changes with the
    // choice.
    combo->setObjectName(QString::fromUtf8(r.etiqueta) + u'-' + QString::number(actual));
    combo->setAccessibleName(QString::fromUtf8(r.etiqueta));
    const bool entreLasElecciones = std::any_of(r.elecciones.begin(), r.elecciones.end(),
                                                [&](const auto& e) { return e.valor == actual; });
    // A value outside the list gets an item of its own at the top. Otherwise the control could not
    // show what the server really has.
    if (!entreLasElecciones) {
        combo->addItem(textoDeRegla(regla, actual), actual);
    }
    for (const EleccionDeRegla& e : r.elecciones) {
        combo->addItem(QString::fromUtf8(e.texto), e.valor);
    }
    // The value is sure to be found: it is either one of the choices or the item added above.
    combo->setCurrentIndex(combo->findData(actual));
    // activated comes from the user's pick and not from setCurrentIndex(). Building the control
    // therefore does not store a value or start another rebuild.
    connect(combo, &QComboBox::activated, this, [this, combo, regla](int indice) {
        // The value is read from the combo before the call, which replaces this very combo.
        ponerPreferencia(regla, combo->itemData(indice).toLongLong());
    });
    if (!estrecha_) {
        combo->setFixedWidth(kAnchoDeLaVista);
    }
    return campoDePaginaConEtiqueta(QString::fromUtf8(r.etiqueta), combo, nullptr);
}

// The conditional yields the member itself, so the assignment writes to it; the three members must
// share one type for that. The mapping is the one desplegable() reads with.
void PaginaCitasTab::ponerPreferencia(int regla, qint64 valor) {
    (regla == 0 ? anticipacion_ : regla == 1 ? diasAdelante_ : cancelarHoras_) = valor;
    // The list drops a value of the server's that is no choice once another is chosen.
    reglas_ = reemplazarPieza(lugarDeReglas_, reglas_, reglas());
}
