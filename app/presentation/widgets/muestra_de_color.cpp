/*
 * Shows colours given as text, as a swatch tied to a field and as the dot on a theme's chip. The
 * swatch stores no colour: a text change only asks for a repaint, and each paint parses the
 * field's current text again.
 */
#include "presentation/widgets/muestra_de_color.h"

#include "core/theme/app_theme.h"
#include "core/theme/colores.h"
#include "presentation/widgets/iconos.h"

#include <QLineEdit>
#include <QPainter>
#include <QPushButton>

MuestraDeColor::MuestraDeColor(const QLineEdit* campo, bool conPipeta, QWidget* parent)
    : QAbstractButton(parent), campo_(campo), conPipeta_(conPipeta) {
    setFixedSize(36, 36);
    setCursor(Qt::PointingHandCursor);
    connect(campo, &QLineEdit::textChanged, this, [this] { update(); });
}

void MuestraDeColor::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const AppTheme& tema = AppTheme::of(this);
    // The QPointer turns null when the field is destroyed, so a swatch that outlives it paints as
    // having no colour.
    const std::optional<QColor> color = campo_ ? colorDeHex(campo_->text()) : std::nullopt;
    p.setPen(QPen(hasFocus() ? tema.primary : tema.line, hasFocus() ? 2 : 1));
    p.setBrush(color.value_or(QColor(Qt::transparent)));
    // The inset of 1 leaves room for the outer half of the 2 pixel focus outline, which would
    // otherwise be cut at the widget's edge.
    p.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 8, 8);
    if (conPipeta_) {
        QColor tinta = textoSobre(color.value_or(QColor(Qt::white)));
        tinta.setAlphaF(0.7f);
        pintarIcono(p, Icono::pipeta, QRectF(width() - 16, height() - 16, 12, 12), tinta);
    }
}

namespace {

QIcon puntoDeColor(const QColor& color) {
    // At a ratio of 2 these 28 pixels are 14 logical units, so the 12 unit dot keeps a margin of
    // 1. The ratio is set before the painter opens, since the coordinates below are logical.
    QPixmap lienzo(28, 28);
    lienzo.setDevicePixelRatio(2);
    lienzo.fill(Qt::transparent);
    QPainter p(&lienzo);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(0, 0, 0, 40), 1));
    p.setBrush(color);
    p.drawEllipse(QRectF(1, 1, 12, 12));
    return QIcon(lienzo);
}

}  // namespace

QPushButton* chipDeTema(const QString& nombre, const QString& principal, const QString& clave,
                        QWidget* parent, const QColor& siNoEsColor) {
    auto* chip = new QPushButton(nombre, parent);
    chip->setObjectName(clave);
    chip->setProperty("variante", QStringLiteral("chip"));
    chip->setIcon(puntoDeColor(colorDeHex(principal).value_or(siNoEsColor)));
    return chip;
}
