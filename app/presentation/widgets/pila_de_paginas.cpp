/*
 * Keeps a base screen at index 0 of a QStackedWidget and lays pages over it, each framed with a
 * bar by conBarra(). apilar() notes the focus before it shows the new frame and volver() undoes
 * both steps, so focoAntes_ holds one entry per open page. The back button and Escape end in
 * volver() too. Titles are not stored apart: they live in the label of the current frame, found by
 * its object name.
 */
#include "presentation/widgets/pila_de_paginas.h"

#include "core/theme/app_theme.h"
#include "presentation/widgets/campos.h"
#include "presentation/widgets/iconos.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QShortcut>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace {

// The page under its bar: the bar, then the page. Its only job is to hold both.
QWidget* conBarra(QWidget* pagina, const QString& titulo, QWidget* accion, QWidget* parent,
                  const std::function<void()>& alVolver) {
    const AppTheme& tema = AppTheme::of(parent);
    auto* marco = new QWidget(parent);
    marco->setProperty("rol", QStringLiteral("pagina"));
    marco->setAttribute(Qt::WA_StyledBackground);
    auto* columna = new QVBoxLayout(marco);
    columna->setContentsMargins(0, 0, 0, 0);
    columna->setSpacing(0);
    auto* barra = new QWidget(marco);
    barra->setProperty("rol", QStringLiteral("app-bar"));
    barra->setAttribute(Qt::WA_StyledBackground);
    auto* fila = new QHBoxLayout(barra);
    fila->setContentsMargins(8, 6, 16, 6);
    auto* atras = new QPushButton(barra);
    atras->setObjectName(QStringLiteral("pagina-volver"));
    atras->setProperty("variante", QStringLiteral("text"));
    atras->setToolTip(QStringLiteral("Volver"));
    // Set first so that the next call can read it back as a 20 by 20 pixmap and mirror it:
    // scale(-1, 1) flips x and leaves y alone.
    atras->setIcon(icono(Icono::derecha, tema.onSurface));
    // The chevron points back.
    atras->setIcon(QIcon(atras->icon().pixmap(20, 20).transformed(QTransform().scale(-1, 1))));
    QObject::connect(atras, &QPushButton::clicked, marco, alVolver);
    // Escape anywhere on the page goes back too; a sheet over it takes its own Escape first.
    new QShortcut(QKeySequence(Qt::Key_Escape), marco, marco, alVolver,
                  Qt::WidgetWithChildrenShortcut);
    fila->addWidget(atras);
    auto* nombre = textoPlano(titulo, barra);
    nombre->setObjectName(QStringLiteral("pagina-titulo"));
    nombre->setProperty("rol", QStringLiteral("app-bar-titulo"));
    nombre->setFont(tema.textStyle(TextStyle::titleLarge, nombre->font()));
    fila->addWidget(nombre, 1);
    // The layout makes the button a child of the bar, so it is deleted together with the frame.
    if (accion) {
        fila->addWidget(accion);
    }
    columna->addWidget(barra);
    // arriba() takes item 1 of this column as the page, so nothing may go between the bar and the
    // page.
    columna->addWidget(pagina, 1);
    return marco;
}

}  // namespace

PilaDePaginas::PilaDePaginas(QWidget* base, QWidget* parent)
    : QWidget(parent), pila_(new QStackedWidget(this)) {
    auto* columna = new QVBoxLayout(this);
    columna->setContentsMargins(0, 0, 0, 0);
    columna->addWidget(pila_);
    // The other methods read index 0 as "no page open", so the base must go in first.
    pila_->addWidget(base);
}

void PilaDePaginas::apilar(QWidget* pagina, const QString& titulo, QWidget* accion) {
    QWidget* marco = conBarra(pagina, titulo, accion, pila_, [this] { volver(); });
    // Taken before the frame is shown, as showing it can move the focus. A null is stored too,
    // which keeps one entry per page.
    focoAntes_.emplace_back(window()->focusWidget());
    pila_->addWidget(marco);
    pila_->setCurrentWidget(marco);
    pagina->setFocus(Qt::OtherFocusReason);
}

void PilaDePaginas::volver() {
    if (pila_->count() < 2) {
        return;
    }
    QWidget* marco = pila_->widget(pila_->count() - 1);
    pila_->removeWidget(marco);
    // The page below must show again before the isVisible() test further down, or its old focus
    // widget would count as hidden.
    pila_->setCurrentIndex(pila_->count() - 1);
    // The call may come from a button or shortcut of this very frame, so the frame must outlive
    // the handler.
    marco->deleteLater();
    const QPointer<QWidget> antes = focoAntes_.empty() ? nullptr : focoAntes_.back();
    if (!focoAntes_.empty()) {
        focoAntes_.pop_back();
    }
    if (antes && antes->isVisible()) {
        antes->setFocus(Qt::OtherFocusReason);
    } else {
        arriba()->setFocus(Qt::OtherFocusReason);
    }
    // Emitted last, so that a slot already sees the new top page, depth and focus.
    Q_EMIT paginaQuitada();
}

void PilaDePaginas::setTitulo(const QString& titulo) {
    if (pila_->currentIndex() == 0) {
        return;
    }
    if (auto* nombre = pila_->currentWidget()->findChild<QLabel*>(QStringLiteral("pagina-titulo"))) {
        nombre->setText(titulo);
    }
}

QString PilaDePaginas::titulo() const {
    if (pila_->currentIndex() == 0) {
        return {};
    }
    const auto* nombre = pila_->currentWidget()->findChild<QLabel*>(QStringLiteral("pagina-titulo"));
    return nombre ? nombre->text() : QString();
}

QWidget* PilaDePaginas::arriba() const {
    QWidget* marco = pila_->currentWidget();
    if (pila_->currentIndex() == 0) {
        return marco;
    }
    // The page is the second item of the column under the bar.
    auto* columna = static_cast<QVBoxLayout*>(marco->layout());
    return columna->itemAt(1)->widget();
}

// The base is not counted: 0 with the base alone, 2 when the stack holds three widgets.
int PilaDePaginas::profundidad() const {
    return pila_->count() - 1;
}
