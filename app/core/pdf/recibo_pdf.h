#pragma once

#include "domain/entities/pedido_tienda.h"
#include "domain/entities/venta_caja.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <QCoro/QCoroTask>

#include <optional>

// The receipt of a sale on an 80 mm roll: one page as tall as its content. It is the shop's
// record of the sale, not a tax document. Throws CaracterNoRepresentable for a text the fonts
// cannot draw, before any bytes exist.
QCoro::Task<QByteArray> reciboPdf(QByteArray negrita, QByteArray regular, QString negocio,
                                  VentaCaja venta, std::optional<QString> titulo = std::nullopt,
                                  QStringList notas = {});

// The receipt of a web-shop order: the order as a sale, titled with its number, with how it is
// handed over as its note.
QCoro::Task<QByteArray> reciboDelPedidoPdf(PedidoTienda pedido, QByteArray regular,
                                           QByteArray negrita, std::optional<QString> retiro,
                                           QString negocio);

// The same receipt as a chat message.
QString reciboDelPedidoEnTexto(const PedidoTienda& pedido, const std::optional<QString>& retiro,
                               const QString& negocio);

// The order as a delivered (or cancelled) sale without payment details.
VentaCaja ventaDelPedido(const PedidoTienda& pedido);

// "Envío a …" for a delivery, else where the order is picked up ("Retiro en el local" when the
// shop names no place).
QString entregaDelPedido(const PedidoTienda& pedido, const std::optional<QString>& retiro);
