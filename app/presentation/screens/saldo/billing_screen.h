#pragma once

#include "domain/entities/saldo.h"
#include "presentation/providers/load_state.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <optional>
#include <vector>

class BillingProvider;
class Clock;
class FileSelector;
class QScrollArea;
class QVBoxLayout;

// The page of "/saldo": what the business's WhatsApp messages cost and where its account with
// the service stands, from the session's BillingProvider. The head card is the free-version
// offer, the month spend (Meta charges the business's card) or the balance (the platform pays
// Meta); then the announced top-ups, what the balance buys, what costs nothing, the plan, the AI
// quota, the receipts and the last 20 movements. It loads once, after its first frame, while the
// holder was never loaded; it never reloads by itself. From it the user opens the top-up, plan
// and help sheets, cancels an announced top-up and saves a receipt through `selector`.
// Keys: "saldo", "saldo-cargando", "saldo-error", "saldo-contenido", the cards "saldo-saldo",
// "saldo-gasto", "saldo-oferta", "saldo-pendientes", "saldo-para-cuanto", "saldo-gratis",
// "saldo-plan", "saldo-ia", "saldo-comprobantes", "saldo-historial"; "saldo-monto",
// "saldo-sin-saldo", "saldo-recargar", "saldo-ayuda", "saldo-quiero", "saldo-recibida",
// "saldo-pendiente-" + index (with "-texto" and "-cancelar"), "consumo-ia" (with "-barra",
// "-texto", "-poco", "-faq"), "saldo-comprobante-" + index (with "-desglose" and "-guardar"),
// "saldo-movimiento-" + index (with "-monto").
class BillingScreen : public QWidget {
    Q_OBJECT
public:
    struct Servicios {
        BillingProvider& billing;
        // The top-up estimate's wait.
        Clock& reloj;
        // None: receipts cannot be saved.
        FileSelector* selector = nullptr;
    };

    // The movements the page lists at most.
    static constexpr int kMovimientosAlaVista = 20;

    explicit BillingScreen(Servicios servicios, QWidget* parent = nullptr);
    ~BillingScreen() override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    // What the body was built from.
    struct Pintado {
        LoadState estado = LoadState::idle;
        std::optional<QString> error;
        std::optional<EstadoDelSaldo> saldo;
        std::vector<Movimiento> movimientos;
        std::vector<Comprobante> comprobantes;
        bool operator==(const Pintado&) const = default;
    };

    void pintar();
    QWidget* contenido(const Pintado& pintado);
    void seguirAlHolder();

    QCoro::Task<void> recargar();
    QCoro::Task<void> contratar();
    QCoro::Task<void> pedirAyuda();
    QCoro::Task<void> cancelar(QString id);
    QCoro::Task<void> guardarComprobante(Comprobante comprobante);

    Servicios servicios_;
    bool mostrado_ = false;
    QScrollArea* desplazable_ = nullptr;
    QVBoxLayout* lugar_ = nullptr;
    QWidget* cuerpo_ = nullptr;
    std::optional<Pintado> pintado_;
    // The write buttons the busy flag disables.
    QList<QPointer<QWidget>> acciones_;
};
