#pragma once

#include <QHash>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <QVariant>

#include <chrono>
#include <vector>

// The screens the routes lead to; the navigation frame maps each to its widget.
enum class Pantalla {
    splash,
    login,
    faqForm,
    dashboard,
    knowledge,
    status,
    automation,
    citas,
    facturacion,
    historia,
    campanas,
    interesados,
    pedidos,
    tienda,
    vender,
    clientesTienda,
    cuentas,
    misCarros,
    conversations,
    channels,
    precios,
    billing,
    userList,
    clientList,
    supervisoresAdmin,
    pagos,
    miRed,
    misComisiones,
    simulador,
    settings,
    miPerfil,
};

// One route of the panel.
struct RutaDelPanel {
    // "/faqs/:id/edit": a segment that starts with ":" takes one segment of the address.
    QString patron;
    Pantalla pantalla;
    // Inside the one shell route: shown in the navigation frame, with the fade transition.
    bool enMarco = true;
    // The query parameters the screen reads.
    QStringList consultas{};
    // The payments screen in reviewer mode ("/pagos"; "/red/pagos" shows the supervisor's own).
    bool revisor = false;
};

// The fade of every page of the shell route.
inline constexpr std::chrono::milliseconds kFundidoDeEntrada{180};
inline constexpr std::chrono::milliseconds kFundidoDeSalida{300};

// The 33 routes: the four outside the frame, then the frame's pages in its order.
const std::vector<RutaDelPanel>& tablaDeRutas();

// What an address leads to.
struct Coincidencia {
    // Null when no route matches: the page then shows textoNoEncontrada().
    const RutaDelPanel* ruta = nullptr;
    // The address as asked, with its query.
    QString ubicacion{};
    // Its path, without the query: what the role rules look at.
    QString camino{};
    // The route's path parameters, decoded ("id" of "/faqs/:id/edit").
    QHash<QString, QString> parametros{};
    // The query parameters the route reads that the address carries, decoded ("+" is a blank).
    QHash<QString, QString> consulta{};
    // The object handed over with the navigation (the FAQ to edit); the screen checks its type.
    QVariant extra{};

    // "Ruta no encontrada: " and the address.
    QString textoNoEncontrada() const;
};

Coincidencia emparejar(const QString& ubicacion, QVariant extra = {});

// The path of an address: everything before "?" or "#".
QString caminoDe(QStringView ubicacion);
