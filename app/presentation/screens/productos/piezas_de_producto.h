#pragma once

#include "domain/entities/producto.h"
#include "presentation/widgets/iconos.h"

#include <QDate>
#include <QImage>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QWidget>

#include <optional>

struct AppTheme;
class Miniatura;
class QNetworkAccessManager;
class QPainter;

// The small pieces the product list, the product editor and the products of a menu button share.

// The price a customer pays today: "Agotado" when sold out; a running promotion with its last
// day as "$8 hasta el 31 de mayo (antes $10)"; else the price ("$12", "$12,50").
QString precioDeHoy(const Producto& producto);

// "1 de enero", "31 de diciembre".
QString diaYMes(const QDate& dia);
QString diaYMes(const QDateTime& dia);

// The address of a product photo: its `url` resolved against the server's base, only while it
// stays on the server's origin; none for a photo not uploaded yet (an empty `url`).
std::optional<QUrl> direccionDeFoto(const QUrl& base, const FotoProducto& foto);

// A card's small label: a glyph and a short text in a rounded box on the neutral fill. The
// list paints them with `pintar`; `medida` is the box's size for that text.
class EtiquetaDeProducto : public QWidget {
    Q_OBJECT
public:
    EtiquetaDeProducto(QString texto, Icono glifo, QWidget* parent = nullptr, bool ambar = false);

    const QString& texto() const { return texto_; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

    static QFont fuente(const QFont& base);
    static QSize medida(const QString& texto, const QFont& base);
    // `ambar`: the glyph in the warning colour (a product running low).
    static void pintar(QPainter& p, const QRect& caja, const QString& texto, Icono glifo,
                       bool ambar, const AppTheme& tema, const QFont& base);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString texto_;
    Icono glifo_;
    bool ambar_;
};

// A product's square thumbnail on the kit's Miniatura: the photo, fetched without the token
// from the server's own origin and cropped to cover, or the box glyph without a photo, for a
// photo not uploaded yet, for an address off the server and when the picture cannot be read.
class MiniaturaDeProducto : public QWidget {
    Q_OBJECT
public:
    // The largest picture read.
    static constexpr qint64 kLimite = 6 * 1024 * 1024;

    MiniaturaDeProducto(int lado, const std::optional<FotoProducto>& foto,
                        QNetworkAccessManager* red, const QUrl& base, QWidget* parent = nullptr);

    bool conImagen() const;
    // The address it reads, none when it shows the glyph without asking.
    const std::optional<QUrl>& direccion() const { return direccion_; }

private:
    Miniatura* miniatura_ = nullptr;
    std::optional<QUrl> direccion_;
};
