/*
 * Builds the mark once, in the constructor: a fixed square that paints itself under a drop shadow
 * and, on request, two labels stacked beside it and sized from the square.
 */
#include "presentation/widgets/brand_mark.h"

#include "core/theme/app_theme.h"
#include "marca.h"
#include "presentation/widgets/campos.h"

#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace {

class Cuadro final : public QWidget {
public:
    Cuadro(int lado, QWidget* parent) : QWidget(parent) { setFixedSize(lado, lado); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        marca::pintarMarca(p, rect());
    }
};

}  // namespace

BrandMark::BrandMark(int size, bool withWordmark, QWidget* parent)
    : QWidget(parent), lado_(size), palabras_(withWordmark) {
    auto* fila = new QHBoxLayout(this);
    // Room for the shadow, which falls 6 down with a blur of 18.
    fila->setContentsMargins(9, 3, 9, 15);
    fila->setSpacing(12);

    auto* cuadro = new Cuadro(size, this);
    cuadro->setObjectName(QStringLiteral("brand-mark"));
    auto* sombra = new QGraphicsDropShadowEffect(cuadro);
    sombra->setColor(conOpacidad(QColor(marca::kDegradadoDesde), 0.35));
    sombra->setOffset(0, 6);
    // The row's margins come from these numbers, half the blur shifted by the offset: 9 at the
    // sides, 9 - 6 = 3 above and 9 + 6 = 15 below. Change them together, or the shadow is cut off.
    sombra->setBlurRadius(18);
    cuadro->setGraphicsEffect(sombra);
    fila->addWidget(cuadro, 0, Qt::AlignVCenter);

    if (!withWordmark) {
        fila->addStretch();
        return;
    }
    const AppTheme& tema = AppTheme::of(parent ? parent : this);
    auto* palabras = new QVBoxLayout;
    palabras->setSpacing(0);
    auto* nombre = textoPlano(QStringLiteral("Velarix"), this);
    QFont grande = font();
    grande.setPixelSize(std::max(14, size * 2 / 5));
    // Two fifths of the square, with a floor that keeps small marks readable: 40 gives 16, while
    // 30 would give 12 and gets 14.
    grande.setWeight(QFont::ExtraBold);
    nombre->setFont(grande);
    auto* consola = textoPlano(QStringLiteral("Console"), this);
    QFont chica = font();
    chica.setPixelSize(std::max(10, size / 4));
    chica.setLetterSpacing(QFont::AbsoluteSpacing, 1.4);
    consola->setFont(chica);
    QPalette apagada = consola->palette();
    apagada.setColor(QPalette::WindowText, tema.onSurfaceVariant);
    consola->setPalette(apagada);
    palabras->addWidget(nombre);
    palabras->addWidget(consola);
    fila->addLayout(palabras);
    fila->addStretch();
}
