#pragma once

#include "data/datasources/tienda_remote_datasource.h"
#include "domain/entities/cuentas_tienda.h"
#include "presentation/widgets/elegir_rango.h"

#include <QCoro/QCoroTask>
#include <QDate>
#include <QString>
#include <QTimer>
#include <QWidget>

#include <optional>
#include <vector>

class ApiClient;
class ChoiceChips;
class Clock;
class QScrollArea;
class QVBoxLayout;

// The days a period key stands for on `hoy`: "hoy", "semana" (from this week's Monday),
// "mes" (from the 1st), "pasado" (the whole month before) and "elegir" (the days chosen);
// any other key, and "elegir" without days, is "mes". Only calendar dates: a change of clock
// inside the week moves no day.
DiasElegidos diasDelPeriodo(const QString& clave, QDate hoy,
                            const std::optional<DiasElegidos>& elegidos);

// "efectivo" "Efectivo", ..., "pagina" "Por la página"; another key shows itself.
QString formaDePagoDeCuentas(const QString& clave);

// The day-by-day bars of a period: one column 22 wide per day, the bar's height by the day's
// total against the largest; each column tells its day, total and sales on hover or a long
// press.
class BarrasDeCuentas : public QWidget {
    Q_OBJECT
public:
    explicit BarrasDeCuentas(std::vector<CuentasTienda::Dia> porDia, QWidget* parent = nullptr);

    // "5 de mar: $12 (3)"; "" outside the columns.
    QString tipEn(int x) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    bool event(QEvent* evento) override;
    void paintEvent(QPaintEvent* evento) override;
    void mousePressEvent(QMouseEvent* evento) override;
    void mouseReleaseEvent(QMouseEvent* evento) override;

private:
    std::vector<CuentasTienda::Dia> porDia_;
    QTimer pulsacion_;
    QPoint donde_;
};

// The shop's figures for a period at "/cuentas": the period chips, the range, the figure cards,
// the days' bars and the sections of how, what and what not was sold and what the stock is
// worth. Pulled to load again. Only the answer of the period asked last is shown. Keys:
// "cuentas", "cuentas-" + period key, "cuentas-lista", "cuentas-rango", "cuentas-total",
// "cuentas-margen", "cuentas-ticket", "cuentas-hoy-total", "cuentas-descuentos",
// "cuentas-sin-costo", "cuentas-barras", "cuentas-cargando", "cuentas-error",
// "cuentas-elegir-dias".
class CuentasScreen : public QWidget {
    Q_OBJECT
public:
    CuentasScreen(ApiClient& api, Clock& reloj, QWidget* parent = nullptr);
    ~CuentasScreen() override;

    QCoro::Task<void> cargar();
    QCoro::Task<void> elegirPeriodo(QString clave);

    // Today's local date on the clock, and the days of the period chosen.
    QDate hoy() const;
    DiasElegidos rango() const;
    const QString& periodo() const { return periodo_; }
    const std::optional<CuentasTienda>& cuentas() const { return cuentas_; }

private:
    void mostrar();
    QWidget* cuerpo();

    TiendaRemoteDataSource t_;
    Clock& reloj_;
    QVBoxLayout* raiz_ = nullptr;
    QWidget* pieza_ = nullptr;
    QVBoxLayout* columna_ = nullptr;
    QScrollArea* lista_ = nullptr;
    ChoiceChips* chips_ = nullptr;
    QWidget* cifras_ = nullptr;

    std::optional<CuentasTienda> cuentas_;
    std::optional<QString> error_;
    QString periodo_ = QStringLiteral("mes");
    std::optional<DiasElegidos> elegidos_;
    int carga_ = 0;
};
