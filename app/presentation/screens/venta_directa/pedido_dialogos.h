#pragma once

#include "data/datasources/pedidos_remote_datasource.h"

#include <QCoro/QCoroTask>
#include <QMap>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <optional>
#include <utility>
#include <vector>

class AppRouter;
class Desplegable;
class FileSelector;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QVBoxLayout;

// The "Nuevo pedido" dialog's content: the delivery data and the products with their units. One
// request id for the dialog's whole life, so a second attempt after a failure is the same
// order to the server. `terminar` gets the new order's id. Keys: "nuevo-pedido-nombre",
// "-ciudad", "-direccion", "-producto", "-cantidad", "-anadir", "-lineas", "-sin-catalogo",
// "-cargando", "-error", "-cancelar", "-registrar", "-quitar-" + the product id.
class NuevoPedido : public QWidget {
    Q_OBJECT
public:
    static constexpr int kMaximoDeUnidades = 999;
    static constexpr int kMaximoDeLineas = 30;

    NuevoPedido(PedidosRemoteDataSource datos, std::function<void(std::optional<QString>)> terminar,
                QWidget* parent = nullptr);

    QCoro::Task<void> cargar();
    void anadir();
    QCoro::Task<void> guardar();

    const QString& solicitudId() const { return solicitudId_; }
    const std::vector<std::pair<QString, qint64>>& lineas() const { return lineas_; }
    bool guardando() const { return guardando_; }

private:
    void mostrarLineas();
    void mostrarProductos();
    void ponerError(const std::optional<QString>& texto);
    void ponerGuardando(bool guardando);

    PedidosRemoteDataSource datos_;
    std::function<void(std::optional<QString>)> terminar_;
    QString solicitudId_;
    QLineEdit* nombre_ = nullptr;
    QLineEdit* ciudad_ = nullptr;
    QPlainTextEdit* direccion_ = nullptr;
    QLineEdit* cantidad_ = nullptr;
    QVBoxLayout* lugarDeProductos_ = nullptr;
    QWidget* productos_ = nullptr;
    Desplegable* producto_ = nullptr;
    QPushButton* anadir_ = nullptr;
    QVBoxLayout* lugarDeLineas_ = nullptr;
    QWidget* filas_ = nullptr;
    QLabel* error_ = nullptr;
    QPushButton* cancelar_ = nullptr;
    QPushButton* registrar_ = nullptr;
    std::optional<std::vector<Json>> catalogo_;
    std::vector<std::pair<QString, qint64>> lineas_;
    bool guardando_ = false;
};

// One order's detail: the order, its totals and fields, the proofs, the history, and the
// actions its state offers. Every change is one save of the whole change body with the order's
// `version`, then a reload. Keys: "detalle-pedido-envio", "-metodo", "-referencia",
// "-transportista", "-guia", "-seguimiento", "-nota", "-ver-" + the proof id, "-adjuntar",
// "-chat", "-error", "-actualizar", "-cerrar", "-cancelar", "-guardar", "-avanzar",
// "-historial", "-total", "-cargando".
class DetallePedido : public QWidget {
    Q_OBJECT
public:
    static constexpr qint64 kMaximoDeFoto = 8 * 1024 * 1024;
    static constexpr int kMaximoDeComprobantes = 5;

    struct Servicios {
        PedidosRemoteDataSource datos;
        AppRouter* router = nullptr;
        FileSelector* selector = nullptr;
    };

    DetallePedido(Servicios servicios, QString id, bool permiso, std::function<void()> cerrar,
                  QWidget* parent = nullptr);

    QCoro::Task<void> cargar();
    QCoro::Task<void> guardar(QString destino);
    QCoro::Task<void> subir();
    QCoro::Task<void> ver(QString archivo);

    bool ocupado() const { return ocupado_; }
    bool editable() const;
    const std::optional<Json>& pedido() const { return pedido_; }

private:
    QString estado() const;
    bool pagoFijo() const;
    void mostrar();
    void ponerError(const std::optional<QString>& texto);
    Json cuerpo(const QString& destino, std::optional<qint64> envio) const;
    // Busy while the write runs, then the reload; a failure shows in the error line.
    QCoro::Task<void> escribirYRecargar(QCoro::Task<void> escritura);

    Servicios servicios_;
    QString id_;
    bool permiso_;
    std::function<void()> cerrar_;
    std::optional<Json> pedido_;
    std::optional<QString> error_;
    bool ocupado_ = false;
    QString metodo_;
    std::optional<std::pair<QString, QString>> firmaDelMetodo_;

    QVBoxLayout* columna_ = nullptr;
    QVBoxLayout* lugarDeArriba_ = nullptr;
    QWidget* arriba_ = nullptr;
    QLineEdit* envio_ = nullptr;
    QVBoxLayout* lugarDelMetodo_ = nullptr;
    Desplegable* metodo_Campo_ = nullptr;
    QLineEdit* referencia_ = nullptr;
    QLabel* fijo_ = nullptr;
    QLineEdit* transportista_ = nullptr;
    QLineEdit* guia_ = nullptr;
    QLineEdit* seguimiento_ = nullptr;
    QPlainTextEdit* nota_ = nullptr;
    QVBoxLayout* lugarDeAbajo_ = nullptr;
    QWidget* abajo_ = nullptr;
    QLabel* errorLinea_ = nullptr;
    QPushButton* actualizar_ = nullptr;
    QVBoxLayout* lugarDeAcciones_ = nullptr;
    QWidget* acciones_ = nullptr;
    QWidget* camposDelPedido_ = nullptr;
};

// Opens the dialog over `sobre` and gives the created order's id, or none.
QCoro::Task<std::optional<QString>> abrirNuevoPedido(QWidget* sobre, PedidosRemoteDataSource datos);
// Opens the detail over `sobre` until it is closed.
QCoro::Task<void> abrirDetallePedido(QWidget* sobre, DetallePedido::Servicios servicios, QString id,
                                     bool permiso);
