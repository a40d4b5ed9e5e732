/*
 * Draws the profile chips from one fixed list and keeps their checked state tied to valor_. The
 * same list builds the chips, switches them on or off and colours their icons, so the three loops
 * stay in step. A tap restores the old choice before it calls the callback, and setValor is what
 * moves the shown choice. Icon colours depend on both selection and palette, so they are painted
 * again after either changes.
 */
#include "presentation/screens/clientes/selector_de_perfil.h"

#include "core/theme/app_theme.h"
#include "presentation/widgets/iconos.h"
#include "presentation/widgets/opciones.h"

#include <QEvent>
#include <QPushButton>
#include <QVBoxLayout>

// Built on the first call and kept for the whole run, so the returned reference stays valid for
// callers.
const QList<SelectorDePerfil::OpcionDePerfil>& SelectorDePerfil::opciones() {
    static const QList<OpcionDePerfil> lista = {
        {Icono::tienda, QStringLiteral("General"), QStringLiteral("general")},
        {Icono::maletinMedico, QStringLiteral("Medicina"), QStringLiteral("medicina")},
        {Icono::grupo, QStringLiteral("Venta directa"), QStringLiteral("venta_directa")},
        {Icono::inventario, QStringLiteral("Tienda"), QStringLiteral("tienda")},
        {Icono::camion, QStringLiteral("Flotas"), QStringLiteral("flotas")},
    };
    return lista;
}

SelectorDePerfil::SelectorDePerfil(QString valor, std::function<void(const QString&)> alCambiar,
                                   QWidget* parent)
    : QWidget(parent), valor_(std::move(valor)), alCambiar_(std::move(alCambiar)) {
    QList<Opcion> chips;
    for (const OpcionDePerfil& o : opciones()) {
        chips.append({.valor = o.valor, .etiqueta = o.nombre, .clave = "perfil-" + o.valor});
    }
    auto* columna = new QVBoxLayout(this);
    columna->setContentsMargins(0, 0, 0, 0);
    chips_ = new ChoiceChips(chips, false, this);
    chips_->partirEnLineas(8);
    columna->addWidget(chips_);
    for (const OpcionDePerfil& o : opciones()) {
        QPushButton* chip = chips_->chip(o.valor);
        chip->setIconSize(QSize(18, 18));
        chip->setEnabled(bool(alCambiar_));
    }
    connect(chips_, &ChoiceChips::seleccionCambiada, this, [this](const QString& elegido) {
        // The chip shows the caller's value until the caller gives a new one.
        chips_->setSeleccion(valor_);
        // Must follow setSeleccion, because the colours are read from each chip's checked state.
        pintarIconos();
        // Called last: if the callback calls setValor at once, the new value stands and is not
        // overwritten by the reset above.
        if (alCambiar_) {
            alCambiar_(elegido);
        }
    });
    setValor(valor_);
}

void SelectorDePerfil::setValor(const QString& valor) {
    valor_ = valor;
    chips_->setSeleccion(valor_);
    pintarIconos();
}

void SelectorDePerfil::changeEvent(QEvent* evento) {
    QWidget::changeEvent(evento);
    // The icons were made with the old theme's colours, so they are made again.
    if (evento->type() == QEvent::PaletteChange) {
        pintarIconos();
    }
}

void SelectorDePerfil::pintarIconos() {
    const AppTheme& tema = AppTheme::of(this);
    for (const OpcionDePerfil& o : opciones()) {
        QPushButton* chip = chips_->chip(o.valor);
        chip->setIcon(icono(o.icono, chip->isChecked() ? tema.primary : tema.onSurfaceVariant));
    }
}
