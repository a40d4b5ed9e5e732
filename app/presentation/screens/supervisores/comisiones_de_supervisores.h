#pragma once

#include "data/datasources/supervisores_remote_datasource.h"

#include <QCoro/QCoroTask>
#include <QDate>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class Clock;
class QLabel;
class QScrollArea;
class QToolButton;
class QVBoxLayout;

// The month shown between "Mes anterior" and "Mes siguiente" ("mes-anterior", "mes-texto",
// "mes-siguiente"); the next one is off on the current month.
class SelectorDeMes : public QWidget {
    Q_OBJECT
public:
    SelectorDeMes(std::function<void(QString)> alCambiar, QWidget* parent = nullptr);

    // `actual` is the current month, as the device's clock reads it now.
    void poner(const QString& mes, const QString& actual);

private:
    std::function<void(QString)> alCambiar_;
    QString mes_;
    QToolButton* anterior_;
    QLabel* texto_;
    QToolButton* siguiente_;
};

// The operator's commission lines of one month ("supervisores-comisiones"), starting at the month
// before the current one: the server's total, whether the month is still an estimate, the
// closing of a past month ("cerrar-mes", confirmed by "cerrar-confirmar"), and a card per
// supervisor ("comision-<n>" with "-nombre" and "-total", its lines "comision-<n>-linea-<m>" with
// "-pagar" or "-pagada"). Only the answer of the month asked last is shown.
class ComisionesDeSupervisores : public QWidget {
    Q_OBJECT
public:
    ComisionesDeSupervisores(SupervisoresAdminRemoteDataSource datos, Clock& reloj,
                             QWidget* parent = nullptr);
    ~ComisionesDeSupervisores() override;

    QCoro::Task<void> cargar();
    QString periodo() const { return periodo_; }

    // "YYYY-MM" of a day.
    static QString mesDe(const QDate& dia);
    // The first day of the month `meses` away from `mes` ("YYYY-MM").
    static QDate mover(const QString& mes, int meses);
    // A line's text: "• Directa: 3 empresas, 10 % de $90 = $9" or, of the team,
    // "• Por Vero: 2 empresas, 1 % de $60 = $0,60".
    static QString textoDeLinea(const LineaDeComision& linea);

private:
    QString mesActual() const;
    void irA(QString mes);
    void mostrar();
    QWidget* contenido();
    QCoro::Task<void> pagar(LineaDeComision linea);
    QCoro::Task<void> cerrar();
    // A write, then the month again; a refusal in the error bar.
    QCoro::Task<void> escribirYRecargar(std::function<QCoro::Task<void>()> peticion);

    SupervisoresAdminRemoteDataSource datos_;
    Clock& reloj_;
    QString periodo_;
    std::optional<MesDeComisiones> mes_;
    std::optional<QString> error_;
    int numeroDeCarga_ = 0;

    SelectorDeMes* selector_ = nullptr;
    QWidget* cargando_ = nullptr;
    QLabel* errorTexto_ = nullptr;
    QScrollArea* desplazable_ = nullptr;
    QVBoxLayout* lugar_ = nullptr;
    QWidget* pieza_ = nullptr;
};
