#pragma once

#include "presentation/widgets/iconos.h"

#include <QColor>
#include <QString>
#include <QWidget>

#include <optional>

class QPainter;

// A state shown as a rounded pill: an optional glyph and a label in `color` on a light tint of
// it, the label small and semi-bold. The label is also its accessible name.
class PildoraTenida : public QWidget {
    Q_OBJECT
public:
    explicit PildoraTenida(QWidget* parent = nullptr);
    PildoraTenida(const QString& etiqueta, const QColor& color,
                  std::optional<Icono> glifo = std::nullopt, QWidget* parent = nullptr);

    void poner(const QString& etiqueta, const QColor& color,
               std::optional<Icono> glifo = std::nullopt);
    const QString& etiqueta() const { return etiqueta_; }
    const QColor& color() const { return color_; }

    // The pill as a delegate draws it in a list row: its size in `base`, and the pill itself
    // painted into `caja`.
    static QSize medida(const QString& etiqueta, std::optional<Icono> glifo, const QFont& base);
    static void pintar(QPainter& painter, const QRect& caja, const QString& etiqueta,
                       const QColor& color, std::optional<Icono> glifo, const QFont& base);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString etiqueta_;
    QColor color_;
    std::optional<Icono> glifo_;
};
