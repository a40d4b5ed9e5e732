// The card of the patients' reminder on the working-hours tab.
#include "presentation/screens/citas/horarios_tab.h"

#include "core/theme/app_theme.h"
#include "presentation/providers/agenda_provider.h"
#include "presentation/screens/citas/horarios_tab_partes.h"
#include "presentation/widgets/app_card.h"
#include "presentation/widgets/app_snack.h"
#include "presentation/widgets/campos.h"
#include "presentation/widgets/iconos.h"
#include "presentation/widgets/opciones.h"
#include "presentation/widgets/preguntar.h"
#include "presentation/widgets/retirar.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// The reminder's choices, in hours.
const qint64 kHorasDelRecordatorio[] = {2, 4, 12, 24, 48, 72};

}  // namespace

RecordatorioAlPaciente::RecordatorioAlPaciente(AgendaProvider& agenda, QWidget* parent)
    : QWidget(parent), agenda_(agenda) {
    // The first pintar comes by a direct call, because changed reports later changes and the card
    // needs its content before any of them. lugar_ must exist by then, since pintar puts the card
    // into it.
    setObjectName(QStringLiteral("recordatorio-al-paciente"));
    lugar_ = new QVBoxLayout(this);
    lugar_->setContentsMargins(0, 0, 0, 0);
    connect(&agenda_, &SessionNotifier::changed, this, &RecordatorioAlPaciente::pintar);
    pintar();
}

// Whole division by 24 drops the remainder, so this suits the offered choices and would blur
// values between them: 12 gives "12 horas antes", 24 and also 36 give "un día antes", 48 gives "2
// días antes".
QString RecordatorioAlPaciente::enPalabras(qint64 horas) {
    if (horas < 24) {
        return QString::number(horas) + QStringLiteral(" horas antes");
    }
    if (horas / 24 == 1) {
        return QStringLiteral("un día antes");
    }
    return QString::number(horas / 24) + QStringLiteral(" días antes");
}

// The setting and the busy flag are read once at the top, so the switch, its subtitle and the
// button agree within one card. The whole card is built anew and then put in place of the old one.
void RecordatorioAlPaciente::pintar() {
    const std::optional<qint64> horas = agenda_.recordatorioHoras();
    const bool ocupado = agenda_.guardando();
    auto* dentro = new QWidget;
    auto* columna = new QVBoxLayout(dentro);
    columna->setContentsMargins(0, 0, 0, 0);
    columna->setSpacing(8);
    auto* interruptor = new SwitchRow(
        QStringLiteral("Recordarle la cita al paciente"),
        horas ? QStringLiteral("Le llega ") + enPalabras(*horas) +
                    QStringLiteral(", por donde pidió la cita.")
              : QStringLiteral("Apagado. Quien se olvida de su cita deja un hueco que ya no se "
                               "puede vender."),
        dentro);
    interruptor->setObjectName(QStringLiteral("recordatorio-interruptor"));
    interruptor->ponerGlifo(Icono::campanaSonando, AppTheme::of(this).primary);
    // The state is set before toggled is connected, so painting a reminder that is already on
    // cannot reach guardar and start a write.
    interruptor->setChecked(horas.has_value());
    interruptor->setEnabled(!ocupado);
    connect(interruptor, &SwitchRow::toggled, this, [this](bool encendido) {
        // Switching on always starts from 24 hours, which is among the choices and reads "un día
        // antes"; nullopt is how the agenda is told to switch it off.
        guardar(encendido ? std::optional<qint64>(24) : std::nullopt);
    });
    columna->addWidget(interruptor);
    // Without a reminder there is no number to show or change, so the card ends at the switch.
    if (horas) {
        QPushButton* cambiar = botonCompactoDeHorarios(
            Icono::reloj, QStringLiteral("Cambiar: ahora es ") + enPalabras(*horas),
            QStringLiteral("recordatorio-cambiar"), dentro);
        cambiar->setEnabled(!ocupado);
        connect(cambiar, &QPushButton::clicked, this, [this] { elegir(); });
        columna->addWidget(cambiar, 0, Qt::AlignLeft);
        QLabel* nota = notaPequena(
            QStringLiteral("Sale por el mismo canal por el que pidió la cita. Una cita que "
                           "apuntaste tú a mano no tiene conversación detrás, así que a esa "
                           "persona hay que llamarla."),
            dentro);
        nota->setObjectName(QStringLiteral("recordatorio-nota"));
        columna->addWidget(nota);
    }
    auto* tarjeta = new AppCard(dentro, kDentroDeLasFichas);
    // tarjeta_ is null on the first paint. What comes back is kept, because the next paint has to
    // hand it over as the card to replace.
    tarjeta_ = reemplazarPieza(lugar_, tarjeta_, tarjeta);
}

// The agenda takes the new value and a failure comes back as text. The widget may be destroyed
// during the wait, so the guard is tested before the snack uses this as its parent.
QCoro::Task<void> RecordatorioAlPaciente::guardar(std::optional<qint64> horas) {
    const QPointer<RecordatorioAlPaciente> vivo(this);
    const std::optional<QString> error = co_await agenda_.cambiarRecordatorio(horas);
    if (vivo && error) {
        showAppSnack(this, *error, true);
    }
}

QCoro::Task<void> RecordatorioAlPaciente::elegir() {
    const QPointer<RecordatorioAlPaciente> vivo(this);
    QList<Opcion> opciones;
    for (const qint64 horas : kHorasDelRecordatorio) {
        // The hours travel as the option's key: 48 has the key "48", the label "2 días antes" and
        // the name "recordatorio-48". The key must stay a plain number, as it is parsed back
        // below.
        opciones.append({QString::number(horas), enPalabras(horas),
                         QStringLiteral("recordatorio-%1").arg(horas)});
    }
    const QString titulo = QStringLiteral("¿Cuánto antes se le recuerda?");
    const QString clave = QStringLiteral("recordatorio-elegir");
    const std::optional<QString> elegida = co_await elegirUno(this, titulo, opciones, clave);
    // A dismissed question changes nothing. The guard has to come before guardar, which uses
    // agenda_ through this.
    if (!vivo || !elegida) {
        co_return;
    }
    co_await guardar(elegida->toLongLong());
}
