#pragma once

#include "presentation/widgets/iconos.h"

#include <QImage>
#include <QRectF>
#include <QWidget>

struct AppTheme;
class QPainter;

// A square thumbnail with rounded corners: a picture scaled to cover the square, or (until one
// comes, and when none can) the surface colour with a glyph in the middle.
class Miniatura : public QWidget {
    Q_OBJECT
public:
    Miniatura(int lado, Icono siNoHay, QWidget* parent = nullptr);

    // A null image puts the glyph back.
    void ponerImagen(const QImage& imagen);
    bool conImagen() const { return !imagen_.isNull(); }
    Icono siNoHay() const { return siNoHay_; }

    // The same square painted by a list's delegate in `caja`: the picture, or the glyph when
    // `imagen` is null.
    static void pintar(QPainter& p, const QRectF& caja, const QImage& imagen, Icono siNoHay,
                       const AppTheme& tema);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Icono siNoHay_;
    QImage imagen_;
};
