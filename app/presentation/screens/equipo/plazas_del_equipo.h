#pragma once

#include <QCoro/QCoroTask>
#include <QWidget>

class BillingProvider;
class QVBoxLayout;

// The business's staff seats from its billing state: how many are free, how many the plan
// admits and are used, what the paid ones cost, and the buttons to take one more (after a
// confirmation) or release one. It takes no room until the state is read, and asks for the
// first read itself. Keys: "plazas", "plazas-libres", "plazas-caben", "plazas-pagas",
// "plazas-contratar", "plazas-soltar".
class PlazasDelEquipo : public QWidget {
    Q_OBJECT
public:
    explicit PlazasDelEquipo(BillingProvider& billing, QWidget* parent = nullptr);

    bool ocupada() const { return ocupada_; }

private:
    void pintar();
    QCoro::Task<void> confirmarYContratar(qint64 plazas);
    QCoro::Task<void> cambiar(qint64 plazas);

    BillingProvider& billing_;
    QVBoxLayout* lugar_ = nullptr;
    QWidget* tarjeta_ = nullptr;
    bool ocupada_ = false;
};
