#pragma once

#include "domain/entities/precios.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <optional>

class PreciosProvider;
class QScrollArea;
class QVBoxLayout;

// What the amount dialog ends with: nothing, the removal button, or an amount in the dialog's
// unit.
struct CantidadPedida {
    bool quitar = false;
    std::optional<qint64> cantidad{};
};

// What the amount dialog asks: its texts, the amount it starts with and the one it compares
// against, in whole units of the place `lugares` (2 for cents, 6 for micro-dollars), shown
// with at least `decimales` places (more where the amount has them).
struct PedidoDeCantidad {
    QString titulo{};
    QString ayuda{};
    qint64 minimo = 0;
    qint64 inicial = 0;
    // None when nothing is set yet (a size without a cap): any amount is a change.
    std::optional<qint64> actual{};
    int lugares = 2;
    int decimales = 2;
    // The removal button's label; none for no such button.
    std::optional<QString> quitar{};
};

// The typed amount read exactly in whole units of `lugares` places, halves away from zero; the
// error to show under the field otherwise ("Escribe una cantidad válida", "No puede ser cero").
struct LecturaDeCantidad {
    std::optional<qint64> cantidad{};
    QString error{};
};
LecturaDeCantidad leerCantidad(const QString& texto, int lugares, qint64 minimo);
// `unidades` of `lugares` places with a decimal point, at least `decimales` places and more
// where the amount has them: 12345 micro-dollars with 4 gives "0.012345", 5000000 with 2
// "5.00".
QString cantidadExacta(qint64 unidades, int lugares, int decimales);
// `unidades` of `lugares` places rounded to `decimales` places, with a decimal point: 12345
// micro-dollars to 4 gives "0.0123", 2900 cents to 2 "29.00".
QString cantidadConPunto(qint64 unidades, int lugares, int decimales);

// The operator's price list at "/precios": what a client pays, the custom prices of medium and
// large companies, Meta's tariffs and, when the server has them, the AI caps with this month's
// spend. A tap on a row opens the amount dialog ("precios-cantidad"); a save goes through the
// holder, which loads again quietly, and the rows follow in place.
class PreciosScreen : public QWidget {
    Q_OBJECT
public:
    explicit PreciosScreen(PreciosProvider& precios, QWidget* parent = nullptr);

    QCoro::Task<void> _editarPrecio(Precio precio);
    QCoro::Task<void> _editarTarifa(TarifaMeta tarifa);
    QCoro::Task<void> _editarPersonalizado(QString tamano, Precio precio);
    QCoro::Task<void> _editarTopeIA(TopeIA tope);

private:
    QCoro::Task<CantidadPedida> _pedirCantidad(PedidoDeCantidad pedido);
    // The snack of a save: its error, or `bien`.
    void avisar(const std::optional<QString>& error, const QString& bien);
    void mostrar();
    QWidget* tarjetas();
    QWidget* _Linea(const Precio& precio, QWidget* parent);
    QWidget* _LineaEscalon(const QString& tamano, const Precio& precio, QWidget* parent);
    QWidget* _LineaTarifa(const TarifaMeta& tarifa, QWidget* parent);
    QWidget* lineaDeTope(const TopeIA& tope, QWidget* parent);
    QWidget* gastoDeIA(QWidget* parent);

    PreciosProvider& precios_;
    QScrollArea* desplazable_ = nullptr;
    QVBoxLayout* lugar_ = nullptr;
    QPointer<QWidget> pieza_;
};
