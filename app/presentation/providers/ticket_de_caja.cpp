/*
 * Works out the figures of the register's ticket from its public members. Each amount goes through
 * paraCombos, which turns the lines into plain quantities and prices for the domain functions, so
 * nothing is cached and no figure can lag behind the lines.
 */
#include "presentation/providers/ticket_de_caja.h"

QString LineaDeTicket::clave() const {
    return claveDeLinea(producto.id,
                        variante ? std::optional<QString>(variante->id) : std::nullopt);
}

double LineaDeTicket::precioUnitario() const {
    // The leading :: is needed: inside the member, the bare name would find the member itself,
    // which takes no arguments.
    return ::precioUnitario(producto, variante ? &*variante : nullptr, conPrecioSocia);
}

double LineaDeTicket::precioBase() const {
    return ::precioBase(producto, variante ? &*variante : nullptr);
}

Ticket::Ticket(QObject* parent) : QObject(parent) {}

void Ticket::ponerSocia(std::optional<SociaCaja> nueva) {
    socia = std::move(nueva);
    // Only lines already on the ticket are switched; one added later has to bring its own flag.
    for (LineaDeTicket& l : lineas) {
        l.conPrecioSocia = socia.has_value();
    }
    Q_EMIT changed();
}

void Ticket::vaciar() {
    lineas.clear();
    descuentoManual.reset();
    cupon.reset();
    socia.reset();
    Q_EMIT changed();
}

std::vector<LineaParaCombo> Ticket::paraCombos() const {
    std::vector<LineaParaCombo> r;
    r.reserve(lineas.size());
    for (const LineaDeTicket& l : lineas) {
        r.push_back({l.producto.id, l.cantidad, l.precioUnitario(), l.precioBase()});
    }
    return r;
}

qint64 Ticket::unidades() const {
    qint64 n = 0;
    for (const LineaDeTicket& l : lineas) {
        n += l.cantidad;
    }
    return n;
}

double Ticket::subtotal() const {
    return subtotalDe(paraCombos());
}

ResultadoCombos Ticket::conCombos() const {
    return combosDe(paraCombos(), combos, socia.has_value());
}

double Ticket::trasCombos() const {
    return trasCombosDe(paraCombos(), combos, socia.has_value());
}

double Ticket::descuento() const {
    // The manual discount is worked out on what remains after the combos, not on the subtotal.
    return descuentoDe(descuentoManual, trasCombos());
}

double Ticket::total() const {
    return totalDe(paraCombos(), combos, socia.has_value(), descuentoManual);
}
