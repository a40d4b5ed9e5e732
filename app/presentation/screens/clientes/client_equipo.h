#pragma once

#include "domain/entities/cliente.h"

#include <QCoro/QCoroTask>
#include <QDate>
#include <QDateTime>
#include <QString>
#include <QWidget>

#include <optional>

class Clock;
class ClientProvider;
class QLabel;
class QLineEdit;
class QPushButton;
class SwitchRow;

// The days the gift's end-day picker offers at `hoy`: from tomorrow to 1,825 days ahead,
// opening on `hasta` held inside them, or 30 days ahead without one.
struct RangoDeFechas;
RangoDeFechas rangoDelRegalo(const QDate& hoy, const std::optional<QDateTime>& hasta);

// One seat figure: a small muted label above its value, amber when it warns.
class DatoEquipo : public QWidget {
    Q_OBJECT
public:
    DatoEquipo(const QString& etiqueta, const QString& valor, bool aviso,
               QWidget* parent = nullptr);

    QLabel* valor() const { return valor_; }

private:
    QLabel* valor_;
};

// "Su equipo": the business's seats as the sheet opened it, and the gift of up to 200 seats,
// for good or until a chosen day.
class Equipo : public QWidget {
    Q_OBJECT
public:
    Equipo(ClientProvider& clientes, Clock& reloj, const Client& cliente,
           QWidget* parent = nullptr);

    const std::optional<QDateTime>& hasta() const { return hasta_; }

private:
    QCoro::Task<void> elegirFecha();
    QCoro::Task<void> guardar();
    void refrescar();

    ClientProvider& clientes_;
    Clock& reloj_;
    QString tenantId_;
    std::optional<QDateTime> hasta_;
    bool caduca_;
    bool ocupado_ = false;
    QLineEdit* plazas_;
    SwitchRow* caduca_fila_;
    QPushButton* fecha_;
    QPushButton* aplicar_;
};
