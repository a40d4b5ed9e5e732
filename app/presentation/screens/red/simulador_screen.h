#pragma once

#include "core/utils/clock.h"
#include "data/datasources/supervisores_remote_datasource.h"
#include "presentation/screens/red/red_partes.h"

#include <QCoro/QCoroTask>
#include <QWidget>

#include <optional>
#include <vector>

class QBoxLayout;
class QLineEdit;
class QScrollArea;
class QVBoxLayout;

// The commission simulator ("/red/simulador"): what imagined own businesses pay and, per
// imagined invitee, how many businesses they have and what each pays, sent to the server 500 ms
// after the last change (on the clock) and its answer shown. Only the answer of the newest
// request shows; an older one arriving late is dropped. Inputs and result stand side by side
// from 900 px of window width, the result first below.
class SimuladorScreen : public QWidget {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds kQuietud{500};

    explicit SimuladorScreen(ServiciosDeLaRed servicios, QWidget* parent = nullptr);
    ~SimuladorScreen() override;

protected:
    void resizeEvent(QResizeEvent* evento) override;

private:
    // An imagined invitee's fields as typed.
    struct InvitadoDelSimulador {
        QString nombre;
        QString empresas = QStringLiteral("3");
        QString monto = QStringLiteral("30");
    };

    void cambio();
    QCoro::Task<void> calcular();
    void construirEntradas();
    QWidget* entradas();
    QLineEdit* campoMonto(const QString& texto, const QString& clave, const QString& etiqueta,
                          QWidget* parent);
    void mostrarResultado();
    QWidget* resultado();
    void colocar();

    SupervisorRemoteDataSource datos_;
    Clock& reloj_;
    std::vector<QString> directas_;
    std::vector<InvitadoDelSimulador> invitados_;
    std::optional<Simulacion> respuesta_;
    std::optional<QString> error_;
    TimerHandle espera_;
    // The number of the newest request: an answer of another is dropped.
    int pedido_ = 0;
    QScrollArea* desplazable_;
    QBoxLayout* disposicion_;
    QVBoxLayout* lugarDeEntradas_;
    QWidget* piezaDeEntradas_ = nullptr;
    QVBoxLayout* lugarDelResultado_;
    QWidget* piezaDelResultado_ = nullptr;
    std::optional<bool> ancho_;
};
