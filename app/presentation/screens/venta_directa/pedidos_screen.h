#pragma once

#include "core/utils/json.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <vector>

class ApiClient;
class AppListView;
class AppRouter;
class AuthProvider;
class ChoiceChips;
class FileSelector;
class ModeloDePedidos;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

// What the direct-sales screens need of the panel.
struct ServiciosDeVentaDirecta {
    ApiClient& api;
    AuthProvider& auth;
    AppRouter& router;
    // Without one the detail offers no proof upload.
    FileSelector* selector = nullptr;
};

// A direct-sales page named `clave` on the page colour, and the column of `contenido`.
QVBoxLayout* empezarPaginaDeVentaDirecta(QWidget* pagina, const QString& clave, QWidget* contenido);

// A direct-sales page's scrolling column, at most 1180 wide and pulled to run `recargar`,
// filling `pagina`.
QScrollArea* columnaDeVentaDirecta(QWidget* contenido, const QString& clave,
                                   std::function<QCoro::Task<void>()> recargar, QWidget* pagina);

// One line of an order's history: date and time, who acted ("Cliente / bot" for nobody), the
// action with blanks, and " → " with the state it led to.
QString historialTexto(const Json& entrada);

// The second subtitle line of an order: the total, or the products while the shipping is still
// to be confirmed.
QString totalDePedido(const Json& pedido);

// The direct-sales orders, a page at a time, with a search, the state chips and paging; the
// entry to a new order and to each order's detail. Only the answer of the load started last is
// shown. Keys: "pedidos", "pedidos-nuevo", "pedidos-actualizar", "pedidos-buscar",
// "pedidos-filtro", "pedidos-lista", "pedidos-error", "pedidos-vacio", "pedidos-cargando",
// "pedidos-anterior", "pedidos-pagina", "pedidos-siguiente", "pedidos-columna".
class PedidosScreen : public QWidget {
    Q_OBJECT
public:
    explicit PedidosScreen(ServiciosDeVentaDirecta servicios, QWidget* parent = nullptr);
    ~PedidosScreen() override;

    QCoro::Task<void> cargar();
    // The detail of one order over the screen; the list reloads once it closes.
    QCoro::Task<void> abrir(QString id, bool editable);
    QCoro::Task<void> nuevo();

    int pagina() const { return pagina_; }
    const std::vector<Json>& filas() const;

private:
    void mostrar();
    bool puedeGestionar() const;

    ServiciosDeVentaDirecta servicios_;
    QLineEdit* buscar_ = nullptr;
    ChoiceChips* filtro_ = nullptr;
    QPushButton* nuevo_ = nullptr;
    QVBoxLayout* cuerpo_ = nullptr;
    QWidget* cargando_ = nullptr;
    QWidget* error_ = nullptr;
    QWidget* vacio_ = nullptr;
    AppListView* lista_ = nullptr;
    ModeloDePedidos* modelo_ = nullptr;
    QPushButton* anterior_ = nullptr;
    QPushButton* siguiente_ = nullptr;
    QLabel* textoDePagina_ = nullptr;
    QScrollArea* columna_ = nullptr;

    bool hayFilas_ = false;
    QString estado_ = QStringLiteral("todos");
    std::optional<QString> errorTexto_;
    std::optional<QString> errorMostrado_;
    int pagina_ = 0;
    int numeroDeCarga_ = 0;
    bool haySiguiente_ = false;
};
