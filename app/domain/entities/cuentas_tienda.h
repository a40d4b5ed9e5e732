#pragma once

#include "core/utils/json.h"

#include <QDateTime>
#include <QString>
#include <QtGlobal>

#include <optional>
#include <utility>
#include <vector>

// The shop's figures for one period, as the server computes them. Money in dollars, rounded to
// cents. Dates as written, without conversion to local time; an unreadable one is the moment of
// reading.
struct CuentasTienda {
    struct Dia {
        QDateTime dia;
        double total = 0;
        qint64 ventas = 0;
    };
    struct Origen {
        double total = 0;
        qint64 ventas = 0;
    };
    struct Vendido {
        QString nombre;
        double total = 0;
        qint64 unidades = 0;
    };
    struct Quieto {
        QString nombre;
        qint64 stock = 0;
        std::optional<QDateTime> ultimaVenta;
    };

    QDateTime desde;
    QDateTime hasta;
    qint64 ventasHoy = 0;
    double totalHoy = 0;
    qint64 ventas = 0;
    double total = 0;
    double descuentos = 0;
    double ticketPromedio = 0;
    std::optional<double> margen;  // none: no margin known
    qint64 ventasSinCosto = 0;
    std::vector<Dia> porDia;
    // In the answer's key order.
    std::vector<std::pair<QString, Origen>> porOrigen;
    std::vector<std::pair<QString, double>> porFormaDePago;
    std::vector<Vendido> masVendidos;
    std::vector<Quieto> sinMovimiento;
    qint64 unidades = 0;
    double valorCosto = 0;
    double valorVenta = 0;
    qint64 productosSinCosto = 0;

    static CuentasTienda fromJson(const Json& json);
};
