#pragma once

#include <QCoro/QCoroTask>
#include <QWidget>

class ApiClient;
class QPushButton;
class QVBoxLayout;
class SwitchRow;

// The own account's card with the two mute switches (notices, calls), valid on every device of
// the user, and a test notice. A switch moves only once the server has answered.
class SilenciarAvisos : public QWidget {
    Q_OBJECT
public:
    explicit SilenciarAvisos(ApiClient& client, QWidget* parent = nullptr);

    bool ocupado() const { return ocupado_; }

Q_SIGNALS:
    // The preferences were read (or failed to be) and the card stands.
    void listo();
    // A save or test ended.
    void terminado();

private:
    enum class Cual { avisos, llamadas };

    QCoro::Task<void> cargar();
    QCoro::Task<void> guardar(Cual cual, bool valor);
    QCoro::Task<void> probar();
    void construir();
    void marcar();

    ApiClient& client_;
    bool avisos_ = false;
    bool llamadas_ = false;
    bool ocupado_ = false;
    QVBoxLayout* lugar_ = nullptr;
    SwitchRow* filaAvisos_ = nullptr;
    SwitchRow* filaLlamadas_ = nullptr;
    QPushButton* probar_ = nullptr;
};

// Browser notices: checks the server's key and this browser's subscription, and shows nothing
// on the desktop.
class AvisosNavegador : public QWidget {
    Q_OBJECT
public:
    explicit AvisosNavegador(ApiClient& client, QWidget* parent = nullptr);

private:
    QCoro::Task<void> revisar();

    ApiClient& client_;
};
