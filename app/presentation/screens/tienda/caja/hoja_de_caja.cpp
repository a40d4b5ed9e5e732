/*
 * Lays out a scrolling column for derived sheets to fill and shows it inside an AppSheet. A
 * derived class adds its widgets to columna() while it is built; abrir then wraps the body,
 * records the sheet and waits until it closes.
 */
#include "presentation/screens/tienda/caja/hoja_de_caja.h"

#include "presentation/widgets/app_sheet.h"
#include "presentation/widgets/content_container.h"

#include <QScrollArea>
#include <QVBoxLayout>

HojaDeCaja::HojaDeCaja(double parteDelAlto, const QString& clave, QWidget* parent)
    : QWidget(parent), parteDelAlto_(parteDelAlto) {
    setObjectName(clave + QStringLiteral("-contenido"));
    auto* raiz = new QVBoxLayout(this);
    raiz->setContentsMargins(0, 0, 0, 0);
    lienzo_ = new QWidget;
    columna_ = new QVBoxLayout(lienzo_);
    columna_->setContentsMargins(20, 16, 20, 20);
    columna_->setSpacing(10);
    QScrollArea* desplazable = desplazableSinMarco(lienzo_, this);
    desplazable->setObjectName(clave + QStringLiteral("-lista"));
    desplazable->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // On the sheet's own surface, not the page's colour.
    desplazable->viewport()->setAutoFillBackground(false);
    lienzo_->setAutoFillBackground(false);
    raiz->addWidget(desplazable);
}

// Takes the height from the window and not from the content: a share of 0.85 in a window 800 high
// gives 680.
QSize HojaDeCaja::sizeHint() const {
    return {720, int(window()->height() * parteDelAlto_)};
}

QCoro::Task<void> HojaDeCaja::abrir(QWidget* sobre, HojaDeCaja* hoja, QString clave) {
    auto* sheet = new AppSheet(
        sobre, hoja, SheetOptions{.mobileHeightFactor = hoja->parteDelAlto_, .dragHandle = true});
    sheet->setObjectName(clave);
    // Set before the wait, because the body needs hoja() while the sheet is open, to close it.
    hoja->hoja_ = sheet;
    co_await sheet->abrir();
}
