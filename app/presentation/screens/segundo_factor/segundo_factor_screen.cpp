#include "presentation/screens/segundo_factor/segundo_factor_screen.h"

#include "core/theme/app_theme.h"
#include "presentation/providers/auth_provider.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

SegundoFactorScreen::SegundoFactorScreen(SegundoFactorRemoteDataSource& segundoFactor,
                                         AuthProvider& auth, bool obligatorio, QWidget* parent)
    : QWidget(parent), segundoFactor_(segundoFactor), auth_(auth), obligatorio_(obligatorio) {
    setObjectName(QStringLiteral("segundo-factor-obligatorio"));
    setProperty("rol", QStringLiteral("pagina"));
    setAttribute(Qt::WA_StyledBackground);
    auto* capa = new QVBoxLayout(this);
    capa->setContentsMargins(24, 24, 24, 24);
    capa->setSpacing(16);
    capa->addStretch();
    auto* titulo = new QLabel(QStringLiteral("Activa la verificación en dos pasos"), this);
    titulo->setObjectName(QStringLiteral("segundo-factor-titulo"));
    titulo->setFont(AppTheme::of(this).textStyle(TextStyle::headlineSmall, titulo->font()));
    titulo->setAlignment(Qt::AlignCenter);
    titulo->setWordWrap(true);
    capa->addWidget(titulo);
    auto* salir = new QPushButton(QStringLiteral("Cerrar sesión"), this);
    salir->setObjectName(QStringLiteral("segundo-factor-cerrar-sesion"));
    salir->setProperty("variante", QStringLiteral("text"));
    connect(salir, &QPushButton::clicked, this, [this] { cerrarSesion(); });
    capa->addWidget(salir, 0, Qt::AlignHCenter);
    capa->addStretch();
}

QCoro::Task<void> SegundoFactorScreen::cerrarSesion() {
    co_await auth_.logout();
}
