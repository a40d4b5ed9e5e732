/*
 * Stacks a clickable title row over a body that starts folded. A click flips the state through
 * setAbierta(), and no flag is kept for it: abierta() reads it from the body itself.
 */
#include "presentation/widgets/plegable.h"

#include "core/theme/app_theme.h"
#include "presentation/widgets/iconos.h"

#include <QToolButton>
#include <QVBoxLayout>

Plegable::Plegable(const QString& titulo, const QString& nombre, QWidget* parent)
    : QWidget(parent) {
    auto* columna = new QVBoxLayout(this);
    columna->setContentsMargins(0, 0, 0, 0);
    columna->setSpacing(4);

    cabecera_ = new QToolButton(this);
    cabecera_->setObjectName(nombre + QStringLiteral("-cabecera"));
    cabecera_->setProperty("variante", QStringLiteral("text"));
    cabecera_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    cabecera_->setIcon(icono(Icono::pregunta, AppTheme::of(parent).onSurfaceVariant));
    cabecera_->setIconSize(QSize(18, 18));
    cabecera_->setText(titulo);
    cabecera_->setCursor(Qt::PointingHandCursor);
    columna->addWidget(cabecera_, 0, Qt::AlignLeft);

    cuerpo_ = new QWidget(this);
    cuerpo_->setObjectName(nombre + QStringLiteral("-pasos"));
    columna_ = new QVBoxLayout(cuerpo_);
    columna_->setSpacing(8);
    // Hidden explicitly, so that the body stays folded when the parent is shown later.
    cuerpo_->hide();
    columna->addWidget(cuerpo_);

    connect(cabecera_, &QToolButton::clicked, this, [this] { setAbierta(!abierta()); });
}

bool Plegable::abierta() const {
    // isHidden() looks at the body's own flag, while isVisible() would also be false when a parent
    // is not shown, and an unfolded body would then read as closed.
    return !cuerpo_->isHidden();
}

void Plegable::setAbierta(bool abierta) {
    cuerpo_->setVisible(abierta);
}
