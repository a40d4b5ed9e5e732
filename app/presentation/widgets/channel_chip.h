#pragma once

#include "presentation/widgets/iconos.h"

#include <QColor>
#include <QString>
#include <QWidget>

class QPainter;

// A pill with a messaging channel's icon and name in its colour. The key is looked up in
// lower case; an unknown key is shown as given, with a plain dot in the neutral colour.
class ChannelChip : public QWidget {
    Q_OBJECT
public:
    explicit ChannelChip(const QString& channel, bool dense = false, QWidget* parent = nullptr);

    // The channel's icon where a screen draws it without the pill: an unknown key gives the
    // two speech bubbles, not the dot.
    static Icono iconFor(const QString& channel);
    // The name shown for the key.
    static QString nameFor(const QString& channel);
    // The pill as a delegate draws it in a list row: its size for `base`, and the pill itself
    // painted into `caja`.
    static QSize medida(const QString& channel, bool dense, const QFont& base);
    static void pintar(QPainter& painter, const QRect& caja, const QString& channel, bool dense,
                       const QFont& base);

    QString name() const { return nombre_; }
    QColor color() const { return color_; }
    Icono icon() const { return icono_; }
    bool dense() const { return denso_; }
    // On a coloured surface (the brand's gradient) the pill is white with dark text, which
    // reads on any tone of it; elsewhere it is tinted with the channel's colour.
    void setSobreColor(bool sobreColor);
    bool sobreColor() const { return sobreColor_; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:

    QString nombre_;
    QColor color_;
    Icono icono_;
    bool denso_;
    bool sobreColor_ = false;
};
