#pragma once

#include "data/datasources/productos_remote_datasource.h"
#include "domain/entities/producto.h"
#include "presentation/widgets/iconos.h"
#include "presentation/widgets/modelo_de_filas.h"

#include <QCoro/QCoroTask>
#include <QImage>
#include <QMap>
#include <QString>
#include <QStyledItemDelegate>
#include <QWidget>

#include <memory>
#include <optional>
#include <vector>

class ApiClient;
class AppListView;
class ChoiceChips;
class FileSelector;
class QLabel;
class QLineEdit;
class QNetworkAccessManager;
class QPushButton;
class QVBoxLayout;
class TirarParaRefrescar;

// What the product list and its editor need of the panel: the client (its base address for
// photos, its clock for today) and the file dialogs for photos.
struct ServiciosDeProductos {
    ApiClient& api;
    FileSelector* selector = nullptr;
};

// One label of a product's card after its price.
struct EtiquetaDeTarjeta {
    QString texto{};
    Icono glifo = Icono::inventario;
    // The glyph in the warning colour.
    bool ambar = false;
    // The key a test finds it by; empty for most.
    QString clave{};

    bool operator==(const EtiquetaDeTarjeta&) const = default;
};

// The labels of a card, in their order; stock, low, category, variants and featured only in
// shop mode.
std::vector<EtiquetaDeTarjeta> etiquetasDeTarjeta(const Producto& producto, bool tienda);

// What the shop's filter block holds.
struct FiltroDeProductos {
    QString busqueda{};
    std::optional<QString> categoria{};
    bool seAcaban = false;
};

// The visible products, one row each, with the photos read so far.
class ModeloDeProductos : public ModeloDeFilas {
public:
    enum Rol {
        IdRol = Qt::UserRole + 1,
        // "producto-" + id, the card's key.
        ClaveRol,
        // "stock-" + id while the card shows its stock label, else empty.
        ClaveDeStockRol,
        // The price text and the labels, as a text for tests and the accessible name.
        EtiquetasRol,
    };

    using ModeloDeFilas::ModeloDeFilas;

    // The rows point into the screen's list; the ones shown before must still be alive.
    void poner(std::vector<const Producto*> filas, bool tienda);
    const Producto* producto(int fila) const;
    bool tienda() const { return tienda_; }
    // The first photo's picture of a product, null until it came.
    QImage foto(const QString& productoId) const { return fotos_.value(productoId); }
    void ponerFoto(const QString& productoId, QImage imagen);
    bool conFoto(const QString& productoId) const { return fotos_.contains(productoId); }

    int rowCount(const QModelIndex& padre = {}) const override;
    QVariant data(const QModelIndex& indice, int rol) const override;

private:
    std::vector<const Producto*> filas_;
    QMap<QString, QImage> fotos_;
    bool tienda_ = false;
};

// A product's card: the 48 px thumbnail, the name on up to two lines, the price and the labels
// wrapping under it, a chevron. Its height follows the width the labels get.
class DelegadoDeProducto : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* p, const QStyleOptionViewItem& opcion,
               const QModelIndex& indice) const override;
    QSize sizeHint(const QStyleOptionViewItem& opcion, const QModelIndex& indice) const override;
};

// The products a business keeps: the header with "Añadir producto", in shop mode the search and
// filter chips, and the cards in a list pulled to refresh; a card opens the editor, and the
// list is read again when the editor wrote something. Keys: "productos", "producto-nuevo",
// "productos-buscar", "filtro-todos", "filtro-se-acaban", "filtro-categoria-" + id,
// "productos-lista", "productos-cargando", "productos-error", "productos-vacio",
// "productos-sin-resultado".
class ProductosScreen : public QWidget {
    Q_OBJECT
public:
    // Without `datos`, a data source over the panel's client. `tienda`: shop mode.
    ProductosScreen(ServiciosDeProductos servicios, std::optional<ProductosRemoteDataSource> datos,
                    bool ventaDirecta, bool tienda, QWidget* parent = nullptr);
    ~ProductosScreen() override;

    // Lower case without the accents of the vowels; "ñ" and everything else stay.
    static QString plano(const QString& texto);
    // The products that pass the category, low-stock and search tests, in their order.
    static std::vector<const Producto*> filtrar(const std::vector<Producto>& productos,
                                                const FiltroDeProductos& filtro);
    // Low or sold out while controlling stock: what "Se acaban" counts and shows.
    static bool seAcaba(const Producto& producto);

    QCoro::Task<void> cargar();
    // The editor for that product, or for a new one.
    QCoro::Task<void> abrir(std::optional<Producto> producto = {});

    const ModeloDeProductos& modelo() const { return *modelo_; }
    AppListView* lista() const { return lista_; }
    const std::optional<std::vector<Producto>>& productos() const { return productos_; }
    const std::vector<CategoriaProducto>& categorias() const { return categorias_; }
    const FiltroDeProductos& filtro() const { return filtro_; }

protected:
    void resizeEvent(QResizeEvent* evento) override;

private:
    void mostrar();
    void filtrarYMostrar();
    void ponerFiltros();
    void traerFotos();

    ServiciosDeProductos servicios_;
    ProductosRemoteDataSource datos_;
    bool ventaDirecta_;
    bool tienda_;
    std::unique_ptr<QNetworkAccessManager> red_;
    QVBoxLayout* columna_ = nullptr;
    QWidget* cabecera_ = nullptr;
    QWidget* filtros_ = nullptr;
    QLineEdit* buscar_ = nullptr;
    QWidget* chips_ = nullptr;
    QPushButton* chipSeAcaban_ = nullptr;
    QWidget* cargando_ = nullptr;
    QWidget* error_ = nullptr;
    QWidget* vacio_ = nullptr;
    QLabel* sinResultado_ = nullptr;
    AppListView* lista_ = nullptr;
    ModeloDeProductos* modelo_ = nullptr;
    TirarParaRefrescar* tirar_ = nullptr;

    std::optional<std::vector<Producto>> productos_;
    std::vector<CategoriaProducto> categorias_;
    std::optional<QString> errorTexto_;
    FiltroDeProductos filtro_;
    // The most recent load started; an older one that ends later is dropped.
    int carga_ = 0;
};
