#pragma once

#include "data/datasources/tienda_remote_datasource.h"
#include "domain/entities/caja.h"
#include "presentation/providers/ticket_de_caja.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>

#include <memory>
#include <optional>
#include <vector>

class ApiClient;

// The cash register's state: the last register read, the search and the category chosen, the
// ticket, and the checkout's steps. The screen shows it and forwards the cashier's acts; a
// result that comes back after the holder is gone is dropped. UI thread only.
class CajaProvider : public QObject {
    Q_OBJECT
public:
    explicit CajaProvider(ApiClient& api, QObject* parent = nullptr);
    ~CajaProvider() override;

    TiendaRemoteDataSource& datos() { return datos_; }
    Ticket& ticket() { return ticket_; }
    const Ticket& ticket() const { return ticket_; }
    const std::optional<tienda::Caja>& caja() const { return caja_; }
    const std::optional<QString>& errorDeCarga() const { return errorDeCarga_; }
    const std::optional<QString>& aparato() const { return aparato_; }
    const QString& busqueda() const { return busqueda_; }
    const std::optional<QString>& categoria() const { return categoria_; }

    // Asks for the device id once, then reads the register. A failure keeps the register shown
    // and records its message; a partner no longer among the shop's goes from the ticket.
    QCoro::Task<void> cargar();

    void ponerBusqueda(const QString& texto);
    // A category chosen again, or none, shows every category.
    void elegirCategoria(const std::optional<QString>& id);

    // The products passing the category and the search, in the register's order.
    std::vector<const ProductoCaja*> filtrados() const;
    // Units this device may sell of the product or variant; none without stock control.
    std::optional<qint64> hay(const ProductoCaja& p, const VarianteCaja* v,
                              bool soloApartado = false) const;
    // What the tile counts: available (none without stock control) and reserved here.
    std::optional<qint64> disponible(const ProductoCaja& p) const;
    qint64 aqui(const ProductoCaja& p) const;
    bool agotado(const ProductoCaja& p) const;
    // "Agotado", " ", "Quedan 3" or "Quedan 5 · 2 aquí".
    QString lineaDeStock(const ProductoCaja& p) const;
    // "desde $8" or "$12,50"; the struck before-price only for a product without variants.
    static QString lineaDePrecio(const ProductoCaja& p);
    static std::optional<QString> precioTachado(const ProductoCaja& p);
    // "Dorado  $8  quedan 3", the option of a variant in the choice.
    QString opcionDeVariante(const ProductoCaja& p, const VarianteCaja& v) const;

    // One unit more of the product or variant; the message when the stock does not reach.
    std::optional<QString> agregar(const ProductoCaja& p, const VarianteCaja* v);

    // The first product or variant whose code is exactly the text (trimmed, any letter case),
    // its variants before its own code.
    struct Coincidencia {
        const ProductoCaja* producto = nullptr;
        const VarianteCaja* variante = nullptr;
    };
    std::optional<Coincidencia> porCodigo(const QString& texto) const;

    // One checkout at a time: false while another runs. terminarCobro frees it.
    bool empezarCobro();
    void terminarCobro();
    bool cobrando() const { return cobrando_; }

    // What stops a sale from being queued on this device (coupon, device id, reservations, in
    // that order); none when it may be.
    std::optional<QString> revisarSinConexion() const;
    // The sale of the ticket with a new id; payment and customer are the caller's to fill.
    VentaNueva ventaDelTicket() const;
    // Sends the sale or queues it; a queued one goes through revisarSinConexion first.
    QCoro::Task<VentaHecha> vender(VentaNueva venta);

Q_SIGNALS:
    void changed();

private:
    TiendaRemoteDataSource datos_;
    Ticket ticket_;
    std::optional<tienda::Caja> caja_{};
    std::optional<QString> errorDeCarga_{};
    std::optional<QString> aparato_{};
    bool aparatoPedido_ = false;
    QString busqueda_{};
    std::optional<QString> categoria_{};
    bool cobrando_ = false;
    std::shared_ptr<bool> vivo_ = std::make_shared<bool>(true);
};

// The products of the register in the category (none: all) whose name, code or variant code
// holds the search, trimmed and in any letter case, in the register's order.
std::vector<const ProductoCaja*> productosQuePasan(const tienda::Caja& caja,
                                                   const QString& busqueda,
                                                   const std::optional<QString>& categoria);

// The name of a ticket line: "Aretes", or "Aretes (Dorado)" for a variant.
QString nombreDeLinea(const ProductoCaja& p, const VarianteCaja* v);
