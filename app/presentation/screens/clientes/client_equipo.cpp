/*
 * Shows one client business's seat figures and lets the operator give it extra seats, with or
 * without an end date. The figures are built once in the constructor from the client passed in,
 * while the controls are repainted by refrescar from the switch state, the chosen date and the
 * busy flag. The date picker and the save are coroutines started by button clicks, and both check
 * that the widget still exists after waiting. Saving validates the input, locks the controls,
 * hands the gift to the client provider and reports the outcome in a snack.
 */
#include "presentation/screens/clientes/client_equipo.h"

#include "core/theme/app_theme.h"
#include "core/utils/clock.h"
#include "presentation/providers/client_provider.h"
#include "presentation/screens/clientes/client_detail_sheet.h"
#include "presentation/widgets/app_snack.h"
#include "presentation/widgets/campos.h"
#include "presentation/widgets/elegir_fecha.h"
#include "presentation/widgets/fila_que_se_parte.h"
#include "presentation/widgets/iconos.h"
#include "presentation/widgets/lugar_del_foco.h"
#include "presentation/widgets/opciones.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// Upper limit checked in guardar. The error message there spells out 200 as text, so both must
// change together.
constexpr int kPlazasMaximas = 200;
// Five times 365 days, counted from today; it bounds the last day the picker offers.
constexpr int kDiasHastaElUltimo = 1825;
constexpr int kDiasSinFin = 30;

}  // namespace

// The range starts tomorrow, so a gift can't be set to end today. With today at 10 March 2024 the
// limits are 11 March 2024 and 9 March 2029. No previous end opens on 9 April 2024, and an end of
// 1 February 2024 is clamped to 11 March.
RangoDeFechas rangoDelRegalo(const QDate& hoy, const std::optional<QDateTime>& hasta) {
    const QDate primera = hoy.addDays(1);
    const QDate ultima = hoy.addDays(kDiasHastaElUltimo);
    // A gift that already ended would open the picker before its first day.
    const QDate inicial =
        hasta ? std::clamp(hasta->toLocalTime().date(), primera, ultima) : hoy.addDays(kDiasSinFin);
    return RangoDeFechas{primera, inicial, ultima};
}

DatoEquipo::DatoEquipo(const QString& etiqueta, const QString& valor, bool aviso, QWidget* parent)
    : QWidget(parent) {
    auto* columna = new QVBoxLayout(this);
    columna->setContentsMargins(0, 0, 16, 0);
    columna->setSpacing(2);
    columna->addWidget(notaPequena(etiqueta, this));
    valor_ = textoPlano(valor, this);
    QFont fuente = valor_->font();
    fuente.setWeight(QFont::DemiBold);
    valor_->setFont(fuente);
    if (aviso) {
        valor_->setProperty("rol", QStringLiteral("espera"));
    }
    columna->addWidget(valor_);
}

Equipo::Equipo(ClientProvider& clientes, Clock& reloj, const Client& c, QWidget* parent)
    : QWidget(parent),
      clientes_(clientes),
      reloj_(reloj),
      tenantId_(c.id),
      hasta_(c.giftUntil),
      caduca_(c.giftUntil.has_value()) {
    setObjectName(QStringLiteral("cliente-equipo"));
    auto* columna = new QVBoxLayout(this);
    columna->setContentsMargins(0, 0, 0, 0);
    columna->setSpacing(8);

    auto* datos = new FilaQueSeParte(this, 8);
    const auto dato = [&](const char* clave, const QString& etiqueta, const QString& valor,
                          bool aviso) {
        auto* d = new DatoEquipo(etiqueta, valor, aviso, datos);
        d->setObjectName(QString::fromLatin1(clave));
        datos->agregar(d);
    };
    dato("equipo-del-plan", QStringLiteral("Del plan"), QString::number(c.planUsers), false);
    dato("equipo-contratadas", QStringLiteral("Contratadas"), QString::number(c.contractedUsers),
         false);
    // A dash stands for no gift. The warning needs at least one gifted seat whose gift isn't
    // active, so a zero is never highlighted.
    dato("equipo-regaladas", QStringLiteral("Regaladas"),
         c.giftedUsers == 0 ? QStringLiteral("—") : QString::number(c.giftedUsers),
         c.giftedUsers >= 1 && !c.giftActive);
    // One user is left out of the count, with a floor of zero: 4 users show 3, while 1 or 0 show 0
    // instead of a negative number.
    dato("equipo-en-su-equipo", QStringLiteral("En su equipo"),
         QString::number(c.users < 1 ? 0 : c.users - 1), false);
    dato("equipo-libres", QStringLiteral("Libres"), QString::number(c.freeSeats), c.freeSeats == 0);
    columna->addWidget(datos);

    // A gift without an end date gets no line, since both sentences need a date to write.
    if (c.giftedUsers > 0 && c.giftUntil) {
        QLabel* linea = c.giftActive ? rotulo(QStringLiteral("El regalo vale hasta el ") +
                                                  fechaDeLaFicha(*c.giftUntil) + QLatin1Char('.'),
                                              this, "apagado")
                                     : rotulo(QStringLiteral("El regalo caducó el ") +
                                                  fechaDeLaFicha(*c.giftUntil) +
                                                  QStringLiteral(": esas plazas ya no cuentan."),
                                              this, "espera");
        linea->setObjectName(QStringLiteral("equipo-fin-del-regalo"));
        columna->addWidget(linea);
    }

    auto* fila = new FilaQueSeParte(this, 12);
    auto* campo = new QWidget(fila);
    auto* campoColumna = new QVBoxLayout(campo);
    campoColumna->setContentsMargins(0, 0, 0, 0);
    campoColumna->setSpacing(2);
    campoColumna->addWidget(etiquetaDeCampo(QStringLiteral("Regalar"), campo));
    // Starts with the current gift, so applying without editing sends the same number again.
    plazas_ = new QLineEdit(QString::number(c.giftedUsers), campo);
    plazas_->setObjectName(QStringLiteral("equipo-plazas"));
    plazas_->setAccessibleName(QStringLiteral("Regalar"));
    plazas_->setFixedWidth(110);
    // Only a hint for on-screen keyboards; other text can still be typed, which is why guardar
    // parses and checks the range.
    plazas_->setInputMethodHints(Qt::ImhDigitsOnly);
    campoColumna->addWidget(plazas_);
    campoColumna->addWidget(notaPequena(QStringLiteral("plazas"), campo));
    fila->agregar(campo);

    auto* fin = new QWidget(fila);
    auto* finColumna = new QVBoxLayout(fin);
    finColumna->setContentsMargins(0, 0, 0, 0);
    finColumna->setSpacing(4);
    // Created without a title because refrescar writes it according to the switch state.
    caduca_fila_ = new SwitchRow(QString(), QString(), fin);
    caduca_fila_->setObjectName(QStringLiteral("equipo-caduca"));
    // Set before the toggled signal is connected, so the initial state doesn't run the handler
    // while later widgets are still missing.
    caduca_fila_->setChecked(caduca_);
    finColumna->addWidget(caduca_fila_);
    fecha_ = new QPushButton(fin);
    fecha_->setObjectName(QStringLiteral("equipo-fecha"));
    fecha_->setProperty("variante", QStringLiteral("outlined"));
    fecha_->setIcon(icono(Icono::calendario, AppTheme::of(this).primary));
    finColumna->addWidget(fecha_, 0, Qt::AlignLeft);
    fila->agregar(fin);
    columna->addWidget(fila);

    aplicar_ = new QPushButton(this);
    aplicar_->setObjectName(QStringLiteral("equipo-aplicar"));
    aplicar_->setProperty("variante", QStringLiteral("filled"));
    columna->addWidget(aplicar_, 0, Qt::AlignRight);
    columna->addWidget(notaPequena(
        QStringLiteral("Poner 0 retira el regalo. Las plazas regaladas se suman a las del plan "
                       "mientras duren; al caducar, lo que sobre vuelve a cobrarse en la "
                       "siguiente cuota."),
        this));

    connect(caduca_fila_, &SwitchRow::toggled, this, [this](bool encendido) {
        caduca_ = encendido;
        refrescar();
    });
    connect(fecha_, &QPushButton::clicked, this, [this] { elegirFecha(); });
    connect(aplicar_, &QPushButton::clicked, this, [this] { guardar(); });
    // Repaints when the provider changes, so a save begun elsewhere also locks these controls
    // through saving().
    connect(&clientes_, &SessionNotifier::changed, this, [this] { refrescar(); });
    refrescar();
}

// Derives the controls' state from the fields and can be called at any time after construction.
// Turning the switch off hides the date button but keeps hasta_, so turning it on again brings the
// same date back.
void Equipo::refrescar() {
    const bool libre = !clientes_.saving() && !ocupado_;
    caduca_fila_->setTitulo(caduca_ ? QStringLiteral("Con fecha de fin")
                                    : QStringLiteral("Sin caducidad"));
    fecha_->setVisible(caduca_);
    fecha_->setText(hasta_ ? fechaDeLaFicha(*hasta_) : QStringLiteral("Elegir fecha"));
    aplicar_->setText(ocupado_ ? QStringLiteral("Guardando…") : QStringLiteral("Aplicar regalo"));
    habilitarConSuFoco(plazas_, libre);
    habilitarConSuFoco(caduca_fila_, libre);
    habilitarConSuFoco(fecha_, libre);
    habilitarConSuFoco(aplicar_, libre);
}

QCoro::Task<void> Equipo::elegirFecha() {
    const QPointer<Equipo> vivo(this);
    const QDate hoy = reloj_.ahora().toLocalTime().date();
    RangoDeFechas rango = rangoDelRegalo(hoy, hasta_);
    // The leading :: selects the free function; without it the name would resolve to this member.
    const std::optional<QDate> dia = co_await ::elegirFecha(
        this, QStringLiteral("Hasta cuándo dura el regalo"), rango, QStringLiteral("equipo-dia"));
    // The pointer is tested before any member is touched, as the sheet may have been closed while
    // the picker was open. No day returned leaves the earlier date as it was.
    if (!vivo || !dia) {
        co_return;
    }
    hasta_ = QDateTime(*dia, QTime(0, 0));
    refrescar();
}

QCoro::Task<void> Equipo::guardar() {
    bool esNumero = false;
    const int n = plazas_->text().trimmed().toInt(&esNumero);
    // Empty or non-numeric text fails the conversion; -1 and 201 fail the range, while " 12 "
    // passes after trimming.
    if (!esNumero || n < 0 || n > kPlazasMaximas) {
        showAppSnack(this, QStringLiteral("Pon un número entre 0 y 200."), true);
        co_return;
    }
    // A date is demanded only when seats are given: withdrawing with 0 works even if the switch is
    // on and no date was picked.
    if (n > 0 && caduca_ && !hasta_) {
        showAppSnack(this, QStringLiteral("Elige hasta cuándo dura el regalo."), true);
        co_return;
    }
    const QPointer<Equipo> vivo(this);
    // Kept in a local so that the final message names the date that was sent. It is empty for 0
    // seats or when the switch is off.
    const std::optional<QDateTime> fin = n > 0 && caduca_ ? hasta_ : std::optional<QDateTime>();
    // Set before repainting, so the button shows its saving text and the controls lock before the
    // request starts.
    ocupado_ = true;
    refrescar();
    // A local copy lives in the coroutine's frame, so it outlasts this widget if that is destroyed
    // during the wait.
    const QString id = tenantId_;
    const std::optional<QString> error = co_await clientes_.regalarPlazas(id, n, fin);
    if (!vivo) {
        co_return;
    }
    ocupado_ = false;
    refrescar();
    // A value here is the error text; the typed number and date stay in place for another try.
    if (error) {
        showAppSnack(this, *error, true);
    } else if (n == 0) {
        showAppSnack(this, QStringLiteral("Regalo retirado."));
    } else if (fin) {
        showAppSnack(
            this,
            QStringLiteral("Regaladas %1 plazas hasta el %2.").arg(n).arg(fechaDeLaFicha(*fin)));
    } else {
        showAppSnack(this, QStringLiteral("Regaladas %1 plazas, sin caducidad.").arg(n));
    }
}
