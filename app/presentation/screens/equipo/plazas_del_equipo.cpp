/*
 * Shows how many team places the business has, uses and pays for, and lets the user contract or
 * release one. The card is drawn from the balance held by BillingProvider and rebuilt whole at
 * each change signal, so no figure is stored in the widget. Contracting goes through a
 * confirmation with the new monthly price, releasing goes straight to the change, and both end in
 * cambiar. That coroutine blocks the buttons through ocupada_, sends the new total, reloads the
 * balance and only then reports an error.
 */
#include "presentation/screens/equipo/plazas_del_equipo.h"

#include "core/theme/app_theme.h"
#include "presentation/providers/billing_provider.h"
#include "presentation/widgets/app_snack.h"
#include "presentation/widgets/campos.h"
#include "presentation/widgets/fila_que_se_parte.h"
#include "presentation/widgets/iconos.h"
#include "presentation/widgets/preguntar.h"
#include "presentation/widgets/retirar.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// Zero and one have their own sentences because the Spanish wording changes; from 2 on the number
// is inserted, as in "Te quedan 4 plazas libres".
QString plazasLibresTexto(qint64 libres) {
    if (libres == 0) {
        return QStringLiteral("No te quedan plazas libres");
    }
    if (libres == 1) {
        return QStringLiteral("Te queda 1 plaza libre");
    }
    return QStringLiteral("Te quedan ") + QString::number(libres) +
           QStringLiteral(" plazas libres");
}

}  // namespace

// Subscribes before the first drawing, so a balance that arrives later repaints the card, and one
// that is already there shows at once.
PlazasDelEquipo::PlazasDelEquipo(BillingProvider& billing, QWidget* parent)
    : QWidget(parent), billing_(billing) {
    setObjectName(QStringLiteral("plazas"));
    lugar_ = new QVBoxLayout(this);
    lugar_->setContentsMargins(0, 0, 0, 0);
    connect(&billing_, &SessionNotifier::changed, this, [this] { pintar(); });
    pintar();
    // On the first turn, once the screen stands: the card hides itself until there is a state.
    const QPointer<BillingProvider> fuente(&billing_);
    // The timer has this widget as its context, so it is dropped if the widget goes first, and the
    // QPointer covers the provider going first. Only an idle provider is asked to load; in any
    // other state it is left alone, which avoids a repeated request.
    QTimer::singleShot(0, this, [fuente] {
        if (fuente && fuente->state() == LoadState::idle) {
            fuente->load();
        }
    });
}

// Rebuilds the card from the current balance. It can run at any moment, also in the middle of a
// change, so whatever must survive a repaint has to live in the widget, as ocupada_ does, and not
// in the buttons.
void PlazasDelEquipo::pintar() {
    const std::optional<EstadoDelSaldo>& saldo = billing_.saldo();
    // Without a balance there are no figures to show, so the whole widget hides; the end of this
    // method shows it again once there is one.
    if (!saldo) {
        setVisible(false);
        return;
    }
    const qint64 c = saldo->capacidadEquipo;
    const qint64 l = saldo->plazasLibres;
    const qint64 p = saldo->plazasContratadas;
    const qint64 u = saldo->centsPorUsuario;
    const qint64 e = saldo->personasEnEquipo;
    const AppTheme& tema = AppTheme::of(this);
    // Having no free place switches three things together: this ink, the role of the box and the
    // icon.
    const QColor tinta = l == 0 ? tema.espera : tema.primary;

    auto* caja = new QFrame(this);
    caja->setObjectName(QStringLiteral("plazas-tarjeta"));
    caja->setProperty("rol", l == 0 ? QStringLiteral("caja-ambar") : QStringLiteral("caja-tenida"));
    auto* fila = new QHBoxLayout(caja);
    fila->setContentsMargins(16, 14, 16, 14);
    fila->setSpacing(12);
    auto* glifo = new QLabel(caja);
    glifo->setObjectName(QStringLiteral("plazas-glifo"));
    glifo->setPixmap(icono(l == 0 ? Icono::personaTachada : Icono::grupo, tinta).pixmap(20, 20));
    fila->addWidget(glifo, 0, Qt::AlignTop);
    auto* columna = new QVBoxLayout;
    columna->setSpacing(4);
    QLabel* libres = rotulo(plazasLibresTexto(l), caja);
    libres->setObjectName(QStringLiteral("plazas-libres"));
    QFont fuerte = libres->font();
    fuerte.setWeight(QFont::DemiBold);
    libres->setFont(fuerte);
    columna->addWidget(libres);
    QLabel* caben =
        notaPequena(QStringLiteral("Caben ") + QString::number(c) +
                        QStringLiteral(" personas además de ti; usas ") + QString::number(e) +
                        QStringLiteral(". Tu cuenta no ocupa plaza."),
                    caja);
    caben->setObjectName(QStringLiteral("plazas-caben"));
    caben->setWordWrap(true);
    columna->addWidget(caben);
    // The line appears only with contracted places. The price is in cents and multiplied before
    // formatting: 3 places at 500 cents are formatted from 1500. For one place the product is the
    // unit price itself.
    if (p > 0) {
        QLabel* pagas =
            notaPequena(p == 1 ? QStringLiteral("Pagas 1 plaza extra: ") +
                                     saldo::dolaresDeCentavos(u) + QStringLiteral(" al mes.")
                               : QStringLiteral("Pagas ") + QString::number(p) +
                                     QStringLiteral(" plazas extra: ") +
                                     saldo::dolaresDeCentavos(p * u) + QStringLiteral(" al mes."),
                        caja);
        pagas->setObjectName(QStringLiteral("plazas-pagas"));
        pagas->setWordWrap(true);
        columna->addWidget(pagas);
    }
    // Without a price per user there is nothing to offer, so neither button is built, not even the
    // one to release.
    if (u > 0) {
        auto* botones = new FilaQueSeParte(caja, 8);
        auto* contratar = new QPushButton(QStringLiteral("Contratar otra por ") +
                                              saldo::dolaresDeCentavos(u) + QStringLiteral("/mes"),
                                          botones);
        contratar->setObjectName(QStringLiteral("plazas-contratar"));
        contratar->setProperty("variante", QStringLiteral("tonal"));
        contratar->setIcon(icono(Icono::mas, tema.primary));
        // Read at each repaint, so a change signal that arrives while a request is running draws
        // the buttons disabled again.
        contratar->setEnabled(!ocupada_);
        // The count is captured by value and sent as a new total, not as a difference: with 2
        // contracted, this button asks for 3 and the release button for 1.
        connect(contratar, &QPushButton::clicked, this, [this, p] { confirmarYContratar(p + 1); });
        botones->agregar(contratar);
        // Releasing needs a contracted place and a free one. With 2 contracted and 0 free the
        // button is missing, since somebody occupies each place.
        if (p > 0 && l > 0) {
            auto* soltar = new QPushButton(QStringLiteral("Soltar una plaza"), botones);
            soltar->setObjectName(QStringLiteral("plazas-soltar"));
            soltar->setProperty("variante", QStringLiteral("text"));
            soltar->setEnabled(!ocupada_);
            connect(soltar, &QPushButton::clicked, this, [this, p] { cambiar(p - 1); });
            botones->agregar(soltar);
        }
        columna->addSpacing(4);
        columna->addWidget(botones);
    }
    fila->addLayout(columna, 1);
    // The new card takes the place of the previous one, and tarjeta_ keeps what is returned so
    // that the next repaint knows what to replace.
    tarjeta_ = reemplazarPieza(lugar_, tarjeta_, caja);
    setVisible(true);
}

// `plazas` is the total after the purchase, and the price shown is for all of them, not for the
// added one: going from 2 to 3 at 500 cents asks about 1500 cents a month.
QCoro::Task<void> PlazasDelEquipo::confirmarYContratar(qint64 plazas) {
    const std::optional<EstadoDelSaldo>& saldo = billing_.saldo();
    if (!saldo) {
        co_return;
    }
    const qint64 precio = plazas * saldo->centsPorUsuario;
    Pregunta pregunta{
        .titulo = QStringLiteral("Contratar una plaza más"),
        .texto = QStringLiteral("Pasarás a tener ") + QString::number(plazas) +
                 QStringLiteral(" ") +
                 (plazas == 1 ? QStringLiteral("plaza contratada")
                              : QStringLiteral("plazas contratadas")) +
                 QStringLiteral(", que son ") + saldo::dolaresDeCentavos(precio) +
                 QStringLiteral(" al mes sumados a tu cuota.\n\nPuedes soltarlas cuando quieras, "
                                "siempre que no estén ocupadas."),
        .si = QStringLiteral("Contratar"),
        .clave = QStringLiteral("plazas-confirmar")};
    // The widget may be destroyed while the question is open. The guard is read before touching
    // any member, and the question was fully worded before the wait, so the balance is not read
    // again afterwards.
    const QPointer<PlazasDelEquipo> vivo(this);
    const bool si = co_await preguntar(this, std::move(pregunta));
    if (vivo && si) {
        co_await cambiar(plazas);
    }
}

// Sets the contracted total to `plazas`. The buttons are disabled before the first wait, which
// keeps a second click from sending another total based on the same old count.
QCoro::Task<void> PlazasDelEquipo::cambiar(qint64 plazas) {
    const QPointer<PlazasDelEquipo> vivo(this);
    ocupada_ = true;
    pintar();
    const std::optional<QString> error = co_await billing_.contratarPlazas(plazas);
    if (!vivo) {
        co_return;
    }
    const bool showSpinner = false;
    // Reloaded after a failure too, so the card shows what the provider holds now and not what the
    // user asked for. `error` is kept aside until the end.
    co_await billing_.load(showSpinner);
    if (!vivo) {
        co_return;
    }
    // Freed only after the reload, so the next click starts from the refreshed count. The explicit
    // repaint is needed because ocupada_ changes without any signal from the provider.
    ocupada_ = false;
    pintar();
    if (error) {
        showAppSnack(this, *error, true);
    }
}
