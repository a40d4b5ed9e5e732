#pragma once

#include "domain/entities/venta_caja.h"
#include "presentation/providers/caja_provider.h"

#include <QAbstractListModel>
#include <QCoro/QCoroTask>
#include <QImage>
#include <QPointer>
#include <QSet>
#include <QStyledItemDelegate>
#include <QWidget>

#include <functional>
#include <map>
#include <memory>
#include <optional>

class AppSheet;
class AuthProvider;
class Clock;
class FileSelector;
class QHBoxLayout;
class QLineEdit;
class QListView;
class QNetworkAccessManager;
class QPushButton;
class QStackedWidget;
class QVBoxLayout;
class UrlLauncher;

// The register's products as rows of the grid, in the filtered order.
class ProductosDeCajaModel final : public QAbstractListModel {
public:
    enum Rol { IdRol = Qt::UserRole + 1 };

    explicit ProductosDeCajaModel(const CajaProvider& caja, QObject* parent = nullptr);

    void refrescar();
    const ProductoCaja* producto(int fila) const;
    const QImage* foto(const QString& id) const;
    void ponerFoto(const QString& id, QImage imagen);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

private:
    const CajaProvider& caja_;
    std::vector<const ProductoCaja*> filas_;
    std::map<QString, QImage> fotos_;
};

// One product's tile: the picture or its letter, the name on two lines, the price and the stock.
class TarjetaDeCajaDelegate final : public QStyledItemDelegate {
public:
    TarjetaDeCajaDelegate(const CajaProvider& caja, const ProductosDeCajaModel& modelo,
                          QObject* parent);
    void paint(QPainter* pintor, const QStyleOptionViewItem& opcion,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& opcion, const QModelIndex& index) const override;
    void setAncho(int ancho) { ancho_ = ancho; }

private:
    const CajaProvider& caja_;
    const ProductosDeCajaModel& modelo_;
    int ancho_ = 170;
};

// The ticket beside the grid or in its sheet: lines with their quantities, combos, the partner,
// the discount, the total and "Cobrar". It draws itself again with every change of the ticket.
class PanelTicket final : public QWidget {
public:
    struct Acciones {
        std::function<void()> cobrar;
        std::function<void()> descuento;
        std::function<void(const LineaDeTicket&)> mas;
        std::function<void()> socia;  // none without a partner list
    };
    PanelTicket(CajaProvider& caja, Acciones acciones, QWidget* parent);

private:
    void pintar();

    CajaProvider& caja_;
    Acciones acciones_;
    QVBoxLayout* columna_ = nullptr;
    QPointer<QPushButton> cobrar_;
};

// "/vender": the cash register. Keys: "caja-codigo", "caja-ventas-hoy", "caja-sin-internet",
// "caja-cat-<id>", "caja-rejilla", the panel's "ticket-…" and the after-sale "hecha-…".
class VenderScreen final : public QWidget {
public:
    struct Servicios {
        ApiClient& api;
        AuthProvider& auth;
        Clock& reloj;
        FileSelector* selector = nullptr;
        UrlLauncher* lanzador = nullptr;
    };
    explicit VenderScreen(Servicios servicios, QWidget* parent = nullptr);
    ~VenderScreen() override;

    CajaProvider& caja() { return *caja_; }

    QCoro::Task<void> cobrar();
    QCoro::Task<void> agregar(const ProductoCaja& p, const VarianteCaja* v);
    QCoro::Task<void> conCodigo(QString texto);
    // "recibo-15", or "recibo-" and the first 8 characters of a queued sale's id.
    static QString nombreDelRecibo(const VentaCaja& venta);

protected:
    void resizeEvent(QResizeEvent* evento) override;
    bool eventFilter(QObject* vigilado, QEvent* evento) override;

private:
    void pintar();
    void pintarCabecera();
    void colocar();
    QWidget* catalogo();
    PanelTicket* panel(QWidget* parent, std::function<void()> antesDeCobrar);
    void traerFotos();
    QCoro::Task<void> lanzar(QCoro::Task<void> tarea);
    QCoro::Task<void> elegirYAgregar(QString id);
    QCoro::Task<void> abrirTicket();
    QCoro::Task<void> descuento();
    QCoro::Task<void> elegirSocia();
    QCoro::Task<void> ventasDeHoy();
    QCoro::Task<void> sinInternet();
    QCoro::Task<void> hecha(VentaCaja venta, bool enCola);
    QCoro::Task<void> recibo(VentaCaja venta);
    QCoro::Task<QByteArray> pdfDelRecibo(VentaCaja venta);
    QCoro::Task<void> porWhatsApp(VentaCaja venta);

    Servicios s_;
    std::unique_ptr<CajaProvider> caja_;
    std::unique_ptr<QNetworkAccessManager> red_;
    std::shared_ptr<bool> vivo_ = std::make_shared<bool>(true);
    bool pintadoListo_ = false;
    bool ancho_ = true;

    QStackedWidget* pila_ = nullptr;
    QWidget* listo_ = nullptr;
    QHBoxLayout* fila_ = nullptr;
    QWidget* divisor_ = nullptr;
    PanelTicket* panel_ = nullptr;
    QPushButton* abrir_ = nullptr;
    QLineEdit* codigo_ = nullptr;
    QPushButton* hoy_ = nullptr;
    QPushButton* apartado_ = nullptr;
    QWidget* categorias_ = nullptr;
    QHBoxLayout* filaCategorias_ = nullptr;
    QStackedWidget* cuerpo_ = nullptr;
    QListView* rejilla_ = nullptr;
    QWidget* vacioW_ = nullptr;
    class QLabel* vacio_ = nullptr;
    ProductosDeCajaModel* modelo_ = nullptr;
    TarjetaDeCajaDelegate* delegado_ = nullptr;
    QPointer<AppSheet> hojaDelTicket_;
    QSet<QString> pedidas_;  // products whose photo was asked for
};
