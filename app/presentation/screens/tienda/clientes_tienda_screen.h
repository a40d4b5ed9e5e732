#pragma once

#include "core/utils/clock.h"
#include "data/datasources/tienda_remote_datasource.h"
#include "domain/entities/cliente_tienda.h"
#include "presentation/widgets/modelo_de_filas.h"

#include <QCoro/QCoroTask>
#include <QMap>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

class ApiClient;
class AppListView;
class AppRouter;
class QBoxLayout;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QScrollArea;
class QVBoxLayout;
class UrlLauncher;

// What the customers screen needs of the panel. Without a router the card offers no
// conversation; without a launcher its WhatsApp buttons open nothing.
struct ServiciosDeClientesTienda {
    ApiClient& api;
    Clock& reloj;
    AppRouter* router = nullptr;
    UrlLauncher* lanzador = nullptr;
};

// The name people see: `nombre`, else `telefono`.
QString nombreDeClienteTienda(const ClienteTienda& cliente);
// The row's second line: the phone (only under a name), the purchases and the last one.
QString subtituloDeClienteTienda(const ClienteTienda& cliente);
// "Socia" / "Socio" for a partner, "Quiere ser " + the word for a request, else "".
QString etiquetaDeClienteTienda(const ClienteTienda& cliente);
// What "Mandárselo por WhatsApp" writes to a partner with her link.
QString mensajeDeSocia(const ClienteTienda& cliente, const QString& enlace);

// The customers, one row each, known by their number.
class ModeloDeClientesTienda : public ModeloDeFilas {
public:
    enum { IdRol = Qt::UserRole + 1, PideSerSociaRol };

    using ModeloDeFilas::ModeloDeFilas;

    void poner(std::vector<ClienteTienda> clientes);
    const std::vector<ClienteTienda>& clientes() const { return clientes_; }

    int rowCount(const QModelIndex& padre = {}) const override;
    QVariant data(const QModelIndex& indice, int rol) const override;

private:
    std::vector<ClienteTienda> clientes_;
};

// The shop's customers at "/clientes": the search (350 ms after the last key, on the clock),
// "Nuevo", and the rows; a row opens the customer's card, and the list is read again when the
// card closes. Only the answer of the search asked last is shown. Keys: "clientes",
// "clientes-buscar", "cliente-nuevo", "clientes-lista", "clientes-cargando", "clientes-error",
// "clientes-vacio".
class ClientesTiendaScreen : public QWidget {
    Q_OBJECT
public:
    static constexpr int kPausaDeBusquedaMs = 350;

    explicit ClientesTiendaScreen(ServiciosDeClientesTienda servicios, QWidget* parent = nullptr);
    ~ClientesTiendaScreen() override;

    QCoro::Task<void> cargar();
    QCoro::Task<void> abrir(ClienteTienda cliente);
    QCoro::Task<void> nuevo();

    const ModeloDeClientesTienda& modelo() const { return *modelo_; }

protected:
    void resizeEvent(QResizeEvent* evento) override;

private:
    void alEscribir(const QString& texto);
    void mostrar();

    ServiciosDeClientesTienda servicios_;
    TiendaRemoteDataSource t_;
    QVBoxLayout* columna_ = nullptr;
    QLineEdit* buscar_ = nullptr;
    QWidget* cargando_ = nullptr;
    QWidget* error_ = nullptr;
    QLabel* vacio_ = nullptr;
    AppListView* lista_ = nullptr;
    ModeloDeClientesTienda* modelo_ = nullptr;

    bool hayLista_ = false;
    std::optional<QString> errorTexto_;
    QString busqueda_;
    TimerHandle pausa_;
    int carga_ = 0;
};

// A customer's card in its sheet: the data, the links, the figures, the partner section, the
// notes, the favourites and the purchases. Keys: "ficha", "ficha-nombre", "ficha-editar",
// "ficha-datos", "ficha-whatsapp", "ficha-conversacion", "ficha-gastado", "ficha-socia" and its
// buttons, "ficha-notas", "compra-" + id, "ficha-cargando", "ficha-error".
class FichaClienteTienda : public QWidget {
    Q_OBJECT
public:
    // `cerrar` ends the sheet that holds the card.
    FichaClienteTienda(TiendaRemoteDataSource t, QString numero,
                       ServiciosDeClientesTienda servicios, std::function<void()> cerrar,
                       QWidget* parent = nullptr);

    QCoro::Task<void> cargar();
    QCoro::Task<void> socia(bool activa, bool nuevoCodigo = false);
    QCoro::Task<void> editar();

    const std::optional<FichaCliente>& ficha() const { return ficha_; }

private:
    void mostrar();
    QWidget* cuerpo();
    QWidget* seccionSocia(QWidget* parent);
    void abrirWhatsApp(const QString& mensaje) const;
    void ponerOcupada(bool ocupada);

    TiendaRemoteDataSource t_;
    QString numero_;
    ServiciosDeClientesTienda servicios_;
    std::function<void()> cerrar_;
    QVBoxLayout* lugar_ = nullptr;
    QScrollArea* desplazable_ = nullptr;
    QWidget* pieza_ = nullptr;
    std::optional<FichaCliente> ficha_;
    std::optional<QString> error_;
    bool ocupada_ = false;
};

// Creates a customer (none given) or edits one; true once saved. The sheet is "cliente-hoja".
QCoro::Task<bool> editarClienteTienda(QWidget* sobre, TiendaRemoteDataSource t,
                                      std::optional<ClienteTienda> cliente);

// The form of `editarClienteTienda`. Keys: "cliente-nombre", "cliente-telefono",
// "cliente-cedula", "cliente-correo", "cliente-notas", "cliente-cancelar", "cliente-guardar",
// and each field's error line, its key + "-error".
class EditarClienteTienda : public QWidget {
    Q_OBJECT
public:
    EditarClienteTienda(TiendaRemoteDataSource t, std::optional<ClienteTienda> cliente,
                        QWidget* parent = nullptr);

    QCoro::Task<void> guardar();

private:
    struct Campo {
        QWidget* campo = nullptr;
        QLabel* error = nullptr;
    };

    void ponerErrores(const QMap<QString, QString>& errores);
    void ponerGuardando(bool guardando);

    TiendaRemoteDataSource t_;
    std::optional<ClienteTienda> cliente_;
    QLineEdit* nombre_ = nullptr;
    QLineEdit* telefono_ = nullptr;
    QLineEdit* cedula_ = nullptr;
    QLineEdit* correo_ = nullptr;
    QPlainTextEdit* notas_ = nullptr;
    QPushButton* guardarBoton_ = nullptr;
    QMap<QString, Campo> campos_;
    bool guardando_ = false;
};
