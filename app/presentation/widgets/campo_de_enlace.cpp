/*
 * Puts a button and its spinner inside a line edit and turns both a click and Enter into the one
 * signal `leer`. The field reads nothing itself: whoever handles the signal calls
 * ponerLeyendo(true) and, when done, ponerLeyendo(false). That call alone moves the flag, the
 * button and the spinner, so the three stay in step.
 */
#include "presentation/widgets/campo_de_enlace.h"

#include "core/theme/app_theme.h"
#include "presentation/widgets/campos.h"
#include "presentation/widgets/iconos.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QProgressBar>
#include <QToolButton>

CampoDeEnlace::CampoDeEnlace(const QString& ayuda, const QString& claveDelBoton,
                             const QString& claveDelGiro, QWidget* parent)
    : QLineEdit(parent) {
    setInputMethodHints(Qt::ImhUrlCharactersOnly | Qt::ImhNoAutoUppercase);
    // The button sits at the field's end, over its right padding.
    auto* dentro = new QHBoxLayout(this);
    dentro->setContentsMargins(0, 0, 6, 0);
    dentro->addStretch();
    boton_ = new QToolButton(this);
    boton_->setObjectName(claveDelBoton);
    boton_->setProperty("variante", QStringLiteral("text"));
    boton_->setIconSize(QSize(20, 20));
    boton_->setFixedSize(32, 32);
    boton_->setCursor(Qt::PointingHandCursor);
    ponerAyuda(boton_, ayuda);
    boton_->setAccessibleName(ayuda);
    auto* dentroDelBoton = new QHBoxLayout(boton_);
    dentroDelBoton->setContentsMargins(0, 0, 0, 0);
    girando_ = new QProgressBar(boton_);
    girando_->setObjectName(claveDelGiro);
    girando_->setRange(0, 0);
    girando_->setTextVisible(false);
    girando_->setFixedSize(18, 4);
    girando_->hide();
    dentroDelBoton->addWidget(girando_, 0, Qt::AlignCenter);
    dentro->addWidget(boton_, 0, Qt::AlignVCenter);
    // The button takes the last 6 + 32 = 38 pixels; this reserves 30 of them, besides the style's
    // own padding.
    setTextMargins(0, 0, 30, 0);
    connect(boton_, &QToolButton::clicked, this, &CampoDeEnlace::leer);
    ponerLeyendo(false);
}

void CampoDeEnlace::ponerGlifoDelante(Icono glifo) {
    addAction(icono(glifo, AppTheme::of(this).onSurfaceVariant), QLineEdit::LeadingPosition);
}

void CampoDeEnlace::ponerLeyendo(bool leyendo) {
    leyendo_ = leyendo;
    boton_->setEnabled(!leyendo);
    boton_->setIcon(leyendo ? QIcon() : icono(Icono::derecha, AppTheme::of(this).primary));
    girando_->setVisible(leyendo);
}

void CampoDeEnlace::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        // QLineEdit never sees this key, so returnPressed is not emitted for it; connect to `leer`
        // instead.
        Q_EMIT leer();
        event->accept();
        return;
    }
    QLineEdit::keyPressEvent(event);
}
