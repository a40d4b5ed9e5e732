/*
 * Puts a strip above a page widget and keeps it in step with a payment notice. The constructor
 * builds every widget once, then ties `seguir` to the provider's change signal and calls it
 * directly, so the strip is right before any signal arrives. From then on `seguir` only shows,
 * hides or rewords what is there. The refresh button just asks the provider; what the strip shows
 * changes when the provider signals.
 */
#include "presentation/screens/avisos/avisos_de_pago.h"

#include "core/theme/app_theme.h"
#include "presentation/providers/avisos_de_pago_provider.h"
#include "presentation/router/app_router.h"
#include "presentation/widgets/campos.h"
#include "presentation/widgets/iconos.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

AvisosDePago::AvisosDePago(AvisosDePagoProvider& avisos, AppRouter* router, QWidget* hijo,
                           QWidget* parent)
    : QWidget(parent), avisos_(&avisos), router_(router) {
    auto* columna = new QVBoxLayout(this);
    columna->setContentsMargins(0, 0, 0, 0);
    columna->setSpacing(0);
    franja_ = new QFrame;
    franja_->setObjectName(QStringLiteral("aviso-de-pago"));
    franja_->setProperty("rol", QStringLiteral("franja-pago"));
    auto* fila = new QHBoxLayout(franja_);
    fila->setContentsMargins(16, 6, 8, 6);
    fila->setSpacing(10);
    auto* campana = new QLabel;
    campana->setPixmap(icono(Icono::campanaSonando, AppTheme::of(this).onSurface).pixmap(20, 20));
    fila->addWidget(campana);
    texto_ = textoPlano();
    texto_->setObjectName(QStringLiteral("aviso-de-pago-texto"));
    texto_->setWordWrap(true);
    fila->addWidget(texto_, 1);
    revisar_ = new QPushButton(QStringLiteral("Revisar"));
    revisar_->setObjectName(QStringLiteral("aviso-de-pago-revisar"));
    revisar_->setProperty("variante", QStringLiteral("text"));
    revisar_->setProperty("compacto", true);
    // The router may be null or already destroyed; the click then does nothing.
    connect(revisar_, &QPushButton::clicked, this, [this] {
        if (router_) {
            router_->go(QStringLiteral("/pagos"));
        }
    });
    fila->addWidget(revisar_);
    auto* actualizar = new QToolButton;
    actualizar->setObjectName(QStringLiteral("aviso-de-pago-actualizar"));
    actualizar->setToolTip(QStringLiteral("Actualizar aviso de pago"));
    actualizar->setAccessibleName(QStringLiteral("Actualizar aviso de pago"));
    actualizar->setIcon(icono(Icono::refrescar, AppTheme::of(this).onSurface));
    actualizar->setAutoRaise(true);
    connect(actualizar, &QToolButton::clicked, this, [this] {
        if (avisos_) {
            avisos_->actualizar();
        }
    });
    fila->addWidget(actualizar);
    columna->addWidget(franja_);
    columna->addWidget(hijo, 1);
    // Changing a widget's parent hides it, so the page is shown explicitly after the layout takes
    // it.
    hijo->show();
    connect(avisos_, &SessionNotifier::changed, this, &AvisosDePago::seguir);
    seguir();
}

void AvisosDePago::seguir() {
    // A destroyed provider counts as having no notice. Past the return below `avisos_` is
    // therefore not null, which the later calls rely on.
    const std::optional<QString> aviso = avisos_ ? avisos_->aviso() : std::nullopt;
    franja_->setVisible(aviso.has_value());
    if (!aviso) {
        return;
    }
    // Each pass starts from the provider's own line, so the retry suffix never piles up over
    // repeated failures.
    QString texto = *aviso;
    if (avisos_->fallo()) {
        texto += QString::fromUtf8(AvisosDePagoProvider::kReintentando);
    }
    texto_->setText(texto);
    // Read out when it changes.
    texto_->setAccessibleDescription(texto);
    revisar_->setVisible(avisos_->rolUsado() == QLatin1String("superadmin"));
}
