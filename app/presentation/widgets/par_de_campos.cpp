/*
 * Places two widgets by hand, without a layout, side by side or stacked according to the width.
 * The height reported to the parent and the geometry given to the fields rest on the same width
 * test and the same split, so a change in heightForWidth must be mirrored in colocar or a field
 * gets cut off. Resizes and layout requests both lead to colocar.
 */
#include "presentation/widgets/par_de_campos.h"

#include <QEvent>

#include <algorithm>

namespace {

int altoA(const QWidget* w, int ancho) {
    return w->hasHeightForWidth() ? w->heightForWidth(ancho) : w->sizeHint().height();
}

}  // namespace

ParDeCampos::ParDeCampos(QWidget* primero, QWidget* segundo, QWidget* parent)
    : QWidget(parent), primero_(primero), segundo_(segundo) {
    primero_->setParent(this);
    segundo_->setParent(this);
    QSizePolicy politica(QSizePolicy::Preferred, QSizePolicy::Preferred);
    politica.setHeightForWidth(true);
    setSizePolicy(politica);
}

int ParDeCampos::heightForWidth(int ancho) const {
    if (juntos(ancho)) {
        const int mitad = (ancho - kHuecoDelPar) / 2;
        // The second field takes the odd pixel: at 401 the widths are 194 and 195, with 12
        // between.
        return std::max(altoA(primero_, mitad), altoA(segundo_, ancho - kHuecoDelPar - mitad));
    }
    return altoA(primero_, ancho) + kHuecoDelPar + altoA(segundo_, ancho);
}

QSize ParDeCampos::sizeHint() const {
    const int ancho = std::max(
        kAnchoDelPar, primero_->sizeHint().width() + kHuecoDelPar + segundo_->sizeHint().width());
    return {ancho, heightForWidth(ancho)};
}

void ParDeCampos::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    colocar();
}

bool ParDeCampos::event(QEvent* event) {
    // A field laid out again (an error line that shows) tells this row, which has no layout of
    // its own.
    if (event->type() == QEvent::LayoutRequest) {
        // The parent has to ask for the height again; colocar follows at once because no resize
        // comes when the row's size stays the same.
        updateGeometry();
        colocar();
    }
    return QWidget::event(event);
}

void ParDeCampos::colocar() {
    const int ancho = width();
    if (juntos(ancho)) {
        const int mitad = (ancho - kHuecoDelPar) / 2;
        const int resto = ancho - kHuecoDelPar - mitad;
        primero_->setGeometry(0, 0, mitad, altoA(primero_, mitad));
        segundo_->setGeometry(mitad + kHuecoDelPar, 0, resto, altoA(segundo_, resto));
        return;
    }
    const int arriba = altoA(primero_, ancho);
    primero_->setGeometry(0, 0, ancho, arriba);
    segundo_->setGeometry(0, arriba + kHuecoDelPar, ancho, altoA(segundo_, ancho));
}
