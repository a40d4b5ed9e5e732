#pragma once

#include "domain/entities/pedido_tienda.h"
#include "presentation/widgets/lista_con_vistas.h"
#include "presentation/widgets/modelo_de_filas.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QPersistentModelIndex>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

class ChoiceChips;
class Clock;
class FileSelector;
class PedidosTiendaProvider;
class ProductosRemoteDataSource;
class QLabel;
class QPushButton;
class QStackedLayout;
class TirarParaRefrescar;
class UrlLauncher;

struct ServiciosDePedidosTienda {
    ProductosRemoteDataSource& productos;
    Clock& reloj;
    FileSelector* selector = nullptr;
    UrlLauncher* lanzador = nullptr;
};

// The card of one order ("pedido-" + id): who, when and how, its lines and total, and the
// buttons its state offers. The state buttons are off while the order is busy.
class TarjetaPedido : public QWidget {
    Q_OBJECT
public:
    struct Acciones {
        std::function<void(const QString& accion)> accion;
        std::function<void()> escribirle;  // none: no "Escribirle"
        std::function<void()> recibo;      // none: no "Recibo"
    };
    TarjetaPedido(const PedidoTienda& pedido, bool ocupado, Acciones acciones,
                  QWidget* parent = nullptr);

    // Orders of one shape have cards of one height at a width: every text keeps to its line.
    static QString forma(const PedidoTienda& pedido);
};

// The orders that pass the filter, one row each; the id under IdRol.
class PedidosTiendaModel : public ModeloDeFilas {
    Q_OBJECT
public:
    enum Rol { IdRol = Qt::UserRole + 1 };
    using ModeloDeFilas::ModeloDeFilas;

    void poner(std::vector<PedidoTienda> pedidos);
    const PedidoTienda& pedido(int fila) const { return filas_[std::size_t(fila)]; }
    int rowCount(const QModelIndex& padre = {}) const override;
    QVariant data(const QModelIndex& indice, int rol) const override;

private:
    std::vector<PedidoTienda> filas_;
};

// The list of order cards: a card is made only for the rows in view; rows are measured once
// per shape of order and width.
class VistaDePedidos : public ListaConVistas {
    Q_OBJECT
public:
    using Tarjeta = std::function<QWidget*(const PedidoTienda&, QWidget* parent)>;
    VistaDePedidos(PedidosTiendaModel& modelo, Tarjeta tarjeta, QWidget* parent = nullptr);

    int altoDe(const PedidoTienda& pedido, int ancho) const;

protected:
    QWidget* vistaDeFila(int fila) override;
    QString claveDeFila(int fila) const override;

private:
    PedidosTiendaModel& modelo_;
    Tarjeta tarjeta_;
    mutable QHash<QString, int> altos_;
    mutable int anchoMedido_ = -1;
};

// The "Pedidos" tab of the shop screen: the web-shop orders by state, their changes, receipts
// and messages to the customer. Loads when built; every showing of the tab is a new one.
class PedidosTiendaTab : public QWidget {
    Q_OBJECT
public:
    explicit PedidosTiendaTab(ServiciosDePedidosTienda servicios, QWidget* parent = nullptr);
    ~PedidosTiendaTab() override;

    PedidosTiendaProvider& estado() { return *estado_; }
    PedidosTiendaModel& modelo() { return modelo_; }
    VistaDePedidos* vista() const { return vista_; }

    QCoro::Task<void> cargar();
    QCoro::Task<void> accion(PedidoTienda pedido, QString accion);
    QCoro::Task<void> recibo(PedidoTienda pedido, bool recienConfirmado = false,
                             bool enCola = false);
    QCoro::Task<void> reciboPdf(PedidoTienda pedido);
    QCoro::Task<void> reciboPorWhatsApp(PedidoTienda pedido);
    void escribirle(const PedidoTienda& pedido);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void pintar();
    void ponerChips();
    void pintarChips();
    QWidget* tarjeta(const PedidoTienda& pedido, QWidget* parent);
    void noSeAbrioWhatsApp(const PedidoTienda& pedido);

    ServiciosDePedidosTienda s_;
    PedidosTiendaProvider* estado_ = nullptr;
    PedidosTiendaModel modelo_;
    QStackedLayout* pila_ = nullptr;
    QWidget* espera_ = nullptr;
    QWidget* error_ = nullptr;
    QWidget* lista_ = nullptr;
    QWidget* filaDeChips_ = nullptr;
    ChoiceChips* chips_ = nullptr;
    QWidget* vacio_ = nullptr;
    VistaDePedidos* vista_ = nullptr;
    TirarParaRefrescar* tirar_ = nullptr;
    QString errorMostrado_;
};

// The cancel dialog: the reason, trimmed (maybe empty), or none when the user backs out.
QCoro::Task<std::optional<QString>> pedirMotivo(QWidget* contexto, PedidoTienda pedido);
