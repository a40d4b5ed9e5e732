#pragma once

#include "data/datasources/productos_remote_datasource.h"
#include "domain/entities/producto.h"
#include "presentation/screens/productos/productos_screen.h"

#include <QCoro/QCoroTask>
#include <QDate>
#include <QMap>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class ChoiceChips;
class DesplegableRecortado;
class QBoxLayout;
class QLabel;
class QLineEdit;
class QNetworkAccessManager;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QScrollArea;
class QToolButton;
class SwitchRow;
class TituloRecortado;

// Opens the editor of `producto` (none: a new one) over `sobre`: a dialog at most 560 × 820, a
// bottom sheet of 94 % of the height on a phone-wide window. True when it wrote something (the
// list reads itself again), false when it closed without a change. The sheet is
// "producto-hoja".
QCoro::Task<bool> abrirProducto(QWidget* sobre, ServiciosDeProductos servicios,
                                std::vector<CategoriaProducto> categorias,
                                ProductosRemoteDataSource datos, bool tienda,
                                std::optional<Producto> producto, bool ventaDirecta);

// What the inventory section holds, as typed.
struct ValoresDeInventario {
    bool tienda = false;
    std::optional<QString> categoriaId{};
    QString costo{};
    QString mayorista{};
    QString codigo{};
    bool destacado = false;
    bool enCatalogo = true;
    bool controlaStock = false;
    QString stockMinimo{};
    QString stockInicial{};
};

// One product's form: name, price, description, other names, the promotion with its last day,
// sold out, visible, in shop mode the inventory, the photos and the footer. It validates only
// when saving. Keys: "producto-titulo", "producto-cerrar", "producto-nombre",
// "producto-precio", "producto-descripcion", "producto-frases", "producto-promo",
// "producto-promo-en-precio", "producto-promo-en-porcentaje", "producto-promo-pct",
// "producto-precio-promo", "producto-promo-hasta", "producto-agotado", "producto-activo",
// "producto-inventario", "producto-fotos", "producto-foto", "producto-foto-quitar-" + photo id,
// "producto-quitar", "producto-guardar"; a field's error line is its key + "-error", the
// percentage's help line "producto-promo-pct-ayuda". The inventory: "producto-categoria-" + the
// number of categories, "producto-nueva-categoria", "producto-costo", "producto-mayorista",
// "producto-codigo", "producto-destacado", "producto-en-catalogo", "producto-controla-stock",
// "producto-stock-inicial", "producto-stock-minimo", "producto-stock-pendiente" (the notice
// before the first save with stock), "producto-stock" (the stock box),
// "producto-variantes-nota", "producto-seccion-variantes" and "producto-variantes".
class EditorDeProducto : public QWidget {
    Q_OBJECT
public:
    EditorDeProducto(ServiciosDeProductos servicios, ProductosRemoteDataSource datos,
                     std::optional<Producto> producto, bool ventaDirecta, bool tienda,
                     std::vector<CategoriaProducto> categorias, QWidget* parent = nullptr);
    ~EditorDeProducto() override;

    // A typed amount: trimmed, every "," as the decimal point; none when that is no number
    // ("1.234,5" is none).
    static std::optional<double> leer(const QString& texto);
    // An amount for a field: "12", "12,50".
    static QString numero(double valor);
    // The price's check (`promo` false) and the promotion price's; `precio` is the price
    // field's text, compared against only when it reads as a number.
    static std::optional<QString> precioValido(const QString& texto, bool promo,
                                               const QString& precio = QString());
    // The price less the percentage, to the cent, rounded exactly; none unless both read
    // and the percentage lies strictly between 0 and 100.
    static std::optional<double> precioConPorcentaje(const QString& precio,
                                                     const QString& porcentaje);

    // The inventory keys of a save body; empty outside shop mode. "stockInicial" only for a
    // new product that counts its stock, with more than 0.
    static Json datosDeInventario(const ValoresDeInventario& valores, bool nuevo);

    // A product the inventory sections handed back: it becomes the one edited.
    void alDia(const Producto& producto);

    // Asks for a category's name, creates it and chooses it.
    QCoro::Task<void> nuevaCategoria();
    // The combinations dialog of a product with two axes.
    QCoro::Task<void> combinaciones();

    QCoro::Task<void> guardar();
    QCoro::Task<void> borrar();
    QCoro::Task<void> foto();
    QCoro::Task<void> quitarFoto(QString fotoId);
    QCoro::Task<void> elegirHasta();

    const std::optional<Producto>& actual() const { return actual_; }
    bool cambiado() const { return cambiado_; }
    const QMap<QString, QString>& errores() const { return errores_; }
    const std::vector<CategoriaProducto>& categorias() const { return categorias_; }
    const std::optional<QDate>& hasta() const { return hasta_; }
    const std::optional<QString>& categoriaId() const { return categoriaId_; }
    ValoresDeInventario valoresDeInventario() const;
    // What a save sends now.
    Json cuerpo() const;

    // Ends the sheet that holds it; its result is the changed flag.
    std::function<void()> cerrar;

private:
    // An amount's field: digits, "." and "," only.
    static QLineEdit* campoDeMonto(const QString& clave, QWidget* parent);
    QWidget* construirFotos();
    void construirInventario(QBoxLayout* columna, QWidget* cuerpo);
    void ponerCategorias();
    // The stock box and the variants, drawn again for the product as it is now.
    void pintarInventario();
    void refrescar();
    void ponerErrores();
    void ponerOcupado(bool ocupado);
    bool validar();
    QDate hoy() const;

    ServiciosDeProductos servicios_;
    ProductosRemoteDataSource datos_;
    std::optional<Producto> actual_;
    bool ventaDirecta_;
    bool tienda_;
    std::vector<CategoriaProducto> categorias_;
    std::unique_ptr<QNetworkAccessManager> red_;

    TituloRecortado* titulo_ = nullptr;
    QScrollArea* desplazable_ = nullptr;
    QLineEdit* nombre_ = nullptr;
    QLineEdit* precio_ = nullptr;
    QPlainTextEdit* descripcion_ = nullptr;
    QPlainTextEdit* frases_ = nullptr;
    SwitchRow* enPromo_ = nullptr;
    QWidget* promo_ = nullptr;
    ChoiceChips* modo_ = nullptr;
    QWidget* filaPct_ = nullptr;
    QLineEdit* promoPct_ = nullptr;
    QLabel* ayudaPct_ = nullptr;
    QWidget* filaPrecioPromo_ = nullptr;
    QLineEdit* precioPromo_ = nullptr;
    QPushButton* hastaBoton_ = nullptr;
    SwitchRow* agotado_ = nullptr;
    SwitchRow* activo_ = nullptr;
    QBoxLayout* lugarDeFotos_ = nullptr;
    QWidget* fotos_ = nullptr;
    QLabel* notaDeFotos_ = nullptr;
    QPushButton* quitar_ = nullptr;
    QPushButton* guardar_ = nullptr;
    QProgressBar* giro_ = nullptr;
    QBoxLayout* lugarDeCategoria_ = nullptr;
    DesplegableRecortado* categoria_ = nullptr;
    QToolButton* nuevaCategoria_ = nullptr;
    QLineEdit* costo_ = nullptr;
    QLineEdit* mayorista_ = nullptr;
    QLineEdit* codigo_ = nullptr;
    SwitchRow* destacado_ = nullptr;
    SwitchRow* enCatalogo_ = nullptr;
    SwitchRow* controlaStock_ = nullptr;
    QWidget* filaStockInicial_ = nullptr;
    QLineEdit* stockInicial_ = nullptr;
    QWidget* filaStockMinimo_ = nullptr;
    QLineEdit* stockMinimo_ = nullptr;
    QBoxLayout* lugarDeStock_ = nullptr;
    QWidget* stock_ = nullptr;
    QBoxLayout* lugarDeVariantes_ = nullptr;
    QWidget* variantes_ = nullptr;
    QPointer<QPushButton> combinaciones_;
    // Each body key's error line and the field it marks.
    QMap<QString, std::pair<QLabel*, QWidget*>> lineas_;

    bool promoEnPorcentaje_ = false;
    std::optional<QDate> hasta_;
    std::optional<QString> categoriaId_;
    QMap<QString, QString> errores_;
    bool ocupado_ = false;
    bool cambiado_ = false;
};
