#include "presentation/screens/users/selector_especialidades.h"

#include "presentation/providers/especialidades_provider.h"
#include "presentation/widgets/campos.h"
#include "presentation/widgets/fila_que_se_parte.h"
#include "presentation/widgets/retirar.h"

#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <utility>

SelectorEspecialidades::SelectorEspecialidades(EspecialidadesProvider& especialidades,
                                               QStringList elegidas,
                                               std::function<void(const QStringList&)> alCambiar,
                                               bool esMiCuenta, QWidget* parent)
    : QWidget(parent),
      especialidades_(especialidades),
      elegidas_(std::move(elegidas)),
      alCambiar_(std::move(alCambiar)),
      esMiCuenta_(esMiCuenta) {
    setObjectName(QStringLiteral("selector-especialidades"));
    lugar_ = new QVBoxLayout(this);
    lugar_->setContentsMargins(0, 0, 0, 0);
    connect(&especialidades_, &SessionNotifier::changed, this, &SelectorEspecialidades::pintar);
    pintar();
    QTimer::singleShot(0, this, [this] {
        if (especialidades_.estado() == LoadState::idle) {
            especialidades_.load(false);
        }
    });
}

void SelectorEspecialidades::pintar() {
    auto* cuerpo = new QWidget;
    auto* columna = new QVBoxLayout(cuerpo);
    columna->setContentsMargins(0, 0, 0, 0);
    columna->setSpacing(8);
    QStringList nombres = especialidades_.nombres();
    for (const QString& elegida : std::as_const(elegidas_)) {
        if (!nombres.contains(elegida)) {
            nombres << elegida;
        }
    }
    auto* fila = new FilaQueSeParte(cuerpo);
    int n = 0;
    for (const QString& nombre : std::as_const(nombres)) {
        auto* chip = new QPushButton(nombre);
        chip->setObjectName(QStringLiteral("especialidad-%1").arg(n++));
        chip->setProperty("variante", QStringLiteral("chip"));
        chip->setCheckable(true);
        chip->setChecked(elegidas_.contains(nombre));
        connect(chip, &QPushButton::toggled, this, [this, nombre](bool marcada) {
            if (marcada && !elegidas_.contains(nombre)) {
                elegidas_ << nombre;
            } else if (!marcada) {
                elegidas_.removeAll(nombre);
            }
            if (alCambiar_) {
                alCambiar_(elegidas_);
            }
            pintar();
        });
        fila->agregar(chip);
    }
    columna->addWidget(fila);
    if (elegidas_.isEmpty()) {
        QLabel* nota = notaPequena(
            esMiCuenta_ ? QStringLiteral("Si tú también atiendes pacientes, elige tu especialidad. "
                                         "Aparecerás como una opción más para ellos.")
                        : QStringLiteral("Sin especialidad no aparece entre las opciones del "
                                         "paciente. Es lo correcto para recepción o "
                                         "administración."),
            cuerpo);
        nota->setObjectName(QStringLiteral("selector-especialidades-nota"));
        columna->addWidget(nota);
    }
    contenido_ = reemplazarPieza(lugar_, contenido_, cuerpo);
}
