/*
 * Builds the whole waiting page in its constructor: a brand mark, a thin bar and a line of text
 * stacked in one column. No signal is connected and no pointer is kept, so the page has no state
 * to update afterwards.
 */
#include "presentation/screens/login/splash_screen.h"

#include "presentation/widgets/brand_mark.h"
#include "presentation/widgets/campos.h"

#include <QLabel>
#include <QProgressBar>
#include <QVBoxLayout>

SplashScreen::SplashScreen(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("splash"));
    setProperty("rol", QStringLiteral("pagina"));
    setAttribute(Qt::WA_StyledBackground);

    // This stretch and the one added last share the spare height equally, which keeps the group
    // vertically centred.
    auto* columna = new QVBoxLayout(this);
    columna->addStretch();
    columna->addWidget(new BrandMark(64, true, this), 0, Qt::AlignHCenter);
    columna->addSpacing(24);

    // A range of 0..0 makes the bar indeterminate.
    auto* barra = new QProgressBar(this);
    barra->setObjectName(QStringLiteral("splash-progreso"));
    barra->setRange(0, 0);
    barra->setTextVisible(false);
    barra->setFixedSize(140, 3);
    columna->addWidget(barra, 0, Qt::AlignHCenter);
    columna->addSpacing(16);

    auto* texto = textoPlano(QStringLiteral("Verificando sesión…"), this);
    texto->setObjectName(QStringLiteral("splash-texto"));
    texto->setProperty("rol", QStringLiteral("apagado"));
    columna->addWidget(texto, 0, Qt::AlignHCenter);
    columna->addStretch();
}
