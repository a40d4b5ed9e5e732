#pragma once

#include "core/archivos/elegir_archivo.h"
#include "domain/entities/pagos.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QWidget>

#include <optional>
#include <vector>

class ApiClient;
class Desplegable;
class FileSelector;
class QLabel;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

// The businesses' monthly payments, a page at a time, filtered by state. The reviewer (the
// platform operator) checks them; a supervisor sees those of its companies. Only the answer of
// the load started last is shown; a failed load keeps the cards on view. Keys: "pagos",
// "pagos-actualizar", "pagos-estado", "pagos-error", "pagos-cargando", "pagos-vacio",
// "pagos-pago-<n>" (with "-titulo" and "-detalle"), "pagos-anterior", "pagos-pagina",
// "pagos-siguiente".
class PagosScreen : public QWidget {
    Q_OBJECT
public:
    // Without a file selector a draft's detail offers no photo upload.
    PagosScreen(ApiClient& api, bool revisor, FileSelector* selector = nullptr,
                QWidget* parent = nullptr);
    ~PagosScreen() override;

    QCoro::Task<void> cargar();
    // What the filter does when a state is chosen: back to the first page, the spinner, a load.
    void filtrar(const QString& estado);
    int pagina() const { return pagina_; }
    // One payment's detail and its review actions (keys "pago-detalle", "pago-<acción>",
    // "pago-fotos", "pago-foto-<n>", "pago-error"); the history reloads once it closes.
    QCoro::Task<void> abrirDetalle(PagoRegistrado pago);
    // The new payment ("pago-nuevo"), or the free trial with `gratis`; the history reloads once
    // it closes.
    QCoro::Task<void> abrirNuevo(bool gratis);
    // The new payment's amount: "^\d{1,7}([.,]\d{1,2})?$" trimmed, then in cents.
    static std::optional<qint64> centavosDelMonto(const QString& texto);
    // Adds a chosen file to the open "pago-nuevo", as its chooser does.
    static void agregarFotoAlNuevo(QWidget* nuevo, ArchivoElegido archivo);

    // A card's second line: "2026-03 · transferencia", then the state, the photos and, when it
    // has one, " · Vence " and the day.
    static QString detalleDePago(const PagoRegistrado& pago);

private:
    void mostrar();
    void irAPagina(int pagina);
    QWidget* tarjetas();

    ApiClient& api_;
    bool revisor_;
    FileSelector* selector_;
    std::optional<std::vector<PagoRegistrado>> pagos_;
    QString estado_ = QStringLiteral("todos");
    int pagina_ = 0;
    bool haySiguiente_ = false;
    std::optional<QString> error_;
    int numeroDeCarga_ = 0;

    QScrollArea* desplazable_ = nullptr;
    QVBoxLayout* cuerpo_ = nullptr;
    QLabel* errorTexto_ = nullptr;
    QWidget* cargando_ = nullptr;
    QLabel* vacio_ = nullptr;
    QWidget* lista_ = nullptr;
    QPushButton* anterior_ = nullptr;
    QLabel* textoDePagina_ = nullptr;
    QPushButton* siguiente_ = nullptr;
};
