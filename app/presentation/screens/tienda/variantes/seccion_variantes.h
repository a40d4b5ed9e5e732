#pragma once

#include "domain/entities/producto.h"

#include <QCoro/QCoroTask>
#include <QWidget>

#include <functional>
#include <optional>

class FileSelector;
class Miniatura;
class ProductosRemoteDataSource;
class QLineEdit;
class QNetworkAccessManager;
class QToolButton;
class QVBoxLayout;

// A variant's photo as a thumbnail: the label glyph until the picture at the server's address
// comes (never for an empty address or one off the server's origin).
Miniatura* miniaturaDeVariante(const std::optional<QString>& direccion, int lado,
                               QNetworkAccessManager& red, QWidget* parent);

// The variant editor over `contexto`: a new variant without `variante`. It stays open after
// "Añadir" to take the new variant's photos (picked through `selector`). Gives the product as
// the last write left it, none when nothing was written.
QCoro::Task<std::optional<Producto>> abrirVariante(QWidget* contexto,
                                                   ProductosRemoteDataSource& datos,
                                                   Producto producto,
                                                   std::optional<VarianteProducto> variante = {},
                                                   FileSelector* selector = nullptr);

// The "Variantes" section of a saved product with at most one axis: its active variants with
// thumbnail, price, stock and code, the name of the option the customer chooses, and the
// editor of each. Every product a write returns goes to `alCambiar`.
class SeccionVariantes : public QWidget {
    Q_OBJECT
public:
    using AlCambiar = std::function<void(const Producto&)>;

    SeccionVariantes(Producto producto, ProductosRemoteDataSource& datos, AlCambiar alCambiar,
                     FileSelector* selector = nullptr, QWidget* parent = nullptr);
    ~SeccionVariantes() override;

    // Draws `producto`; the option field keeps what it holds unless the product has just
    // gained its first named axis.
    void ponerProducto(Producto producto);

    QCoro::Task<void> abrir(std::optional<VarianteProducto> variante = {});
    QCoro::Task<void> nombrarOpcion();

private:
    void construir();

    Producto producto_;
    ProductosRemoteDataSource& datos_;
    AlCambiar alCambiar_;
    FileSelector* selector_;
    std::unique_ptr<QNetworkAccessManager> red_;
    QVBoxLayout* columna_ = nullptr;
    QWidget* contenido_ = nullptr;
    QString opcion_;
    QLineEdit* campoDeOpcion_ = nullptr;
    QToolButton* nombrar_ = nullptr;
    bool ocupado_ = false;
};
