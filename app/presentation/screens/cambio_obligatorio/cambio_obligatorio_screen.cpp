#include "presentation/screens/cambio_obligatorio/cambio_obligatorio_screen.h"

#include <QLabel>
#include <QVBoxLayout>

CambioObligatorioScreen::CambioObligatorioScreen(AuthProvider& auth, UserProvider& usuarios,
                                                 QWidget* parent)
    : QWidget(parent) {
    Q_UNUSED(auth);
    Q_UNUSED(usuarios);
    auto* capa = new QVBoxLayout(this);
    capa->addWidget(new QLabel(QStringLiteral("Crea tu contraseña"), this));
}
