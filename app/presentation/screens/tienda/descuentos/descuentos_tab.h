#pragma once

#include "domain/entities/ofertas_tienda.h"
#include "domain/entities/producto.h"
#include "presentation/providers/session_notifier.h"

#include <QCoro/QCoroTask>
#include <QDate>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <optional>
#include <vector>

class Clock;
class ProductosRemoteDataSource;
class QStackedLayout;
class QVBoxLayout;
class TiendaRemoteDataSource;

// A day as "5 de mayo": no year.
QString diaBonito(const QDate& dia);

// The rows' subtitles.
QString subtituloDeDescuento(const DescuentoTienda& d);
QString subtituloDeCupon(const CuponTienda& c);
QString subtituloDeCombo(const ComboTienda& c);

// The state badge of an offer: its label and its tone ("vigente", "primario", "error",
// "apagado"), the tone naming the style sheet's colour.
struct EstadoDeOferta {
    QString etiqueta;
    QString tono;
};
EstadoDeOferta estadoDeOferta(const QString& estado);

// What the discounts tab shows: the offers, categories and products of the last load that
// worked, and the text of the last failed one.
class DescuentosEstado : public SessionNotifier {
    Q_OBJECT
public:
    DescuentosEstado(ProductosRemoteDataSource& productos, TiendaRemoteDataSource& tienda,
                     QObject* parent = nullptr);

    const std::optional<DescuentosYCupones>& listas() const { return listas_; }
    const std::vector<CategoriaProducto>& categorias() const { return categorias_; }
    const std::vector<Producto>& productos() const { return productos_; }

    // The three reads at once; an earlier load's lists stay until the new ones arrive.
    QCoro::Task<void> cargar();

private:
    ProductosRemoteDataSource& fuenteProductos_;
    TiendaRemoteDataSource& fuenteTienda_;
    std::optional<DescuentosYCupones> listas_;
    std::vector<CategoriaProducto> categorias_;
    std::vector<Producto> productos_;
};

// The "Descuentos" tab of the shop: the automatic discounts, the combos and the coupons, each
// opened in its editor; a save or removal there reloads the lists.
class DescuentosTab : public QWidget {
    Q_OBJECT
public:
    DescuentosTab(ProductosRemoteDataSource& productos, TiendaRemoteDataSource& tienda,
                  Clock& reloj, QWidget* parent = nullptr);

    DescuentosEstado& estado() { return estado_; }

    QCoro::Task<void> cargar();
    // The discount and coupon editor; none for a new record.
    QCoro::Task<void> abrir(bool cupon, std::optional<DescuentoTienda> descuento = std::nullopt,
                            std::optional<CuponTienda> cupon_ = std::nullopt);
    QCoro::Task<void> abrirCombo(std::optional<ComboTienda> combo = std::nullopt);

private:
    void pintar();
    void llenarSecciones();
    QWidget* seccion(const QString& titulo, const QString& boton, const QString& clave,
                     const QString& explicacion, const QString& vacio, bool estaVacia);
    QWidget* tarjeta(const QString& clave, int glifo, const QString& titulo, bool negrita,
                     const QString& subtitulo, const QString& estado, std::function<void()> tocar);

    TiendaRemoteDataSource& tienda_;
    Clock& reloj_;
    DescuentosEstado estado_;
    QStackedLayout* pila_ = nullptr;
    QWidget* espera_ = nullptr;
    QPointer<QWidget> errorVista_;
    QWidget* contenido_ = nullptr;
    QVBoxLayout* columna_ = nullptr;
    QWidget* secciones_ = nullptr;
};
