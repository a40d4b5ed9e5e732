#pragma once

#include "domain/entities/caja.h"
#include "domain/entities/venta_nueva.h"

#include <QObject>
#include <QString>

#include <optional>
#include <vector>

// One line of the register's ticket.
struct LineaDeTicket {
    ProductoCaja producto{};
    std::optional<VarianteCaja> variante{};
    qint64 cantidad = 1;  // at least 1
    bool conPrecioSocia = false;

    QString clave() const;
    double precioUnitario() const;
    double precioBase() const;
};

// What is being rung up at the register. The screen changes the members directly and then
// calls avisar(); the figures are worked out anew on every read. UI thread only.
class Ticket : public QObject {
    Q_OBJECT
public:
    explicit Ticket(QObject* parent = nullptr);

    std::vector<LineaDeTicket> lineas{};
    std::optional<DescuentoManual> descuentoManual{};
    std::optional<QString> cupon{};      // priced by the server, not here
    std::vector<ComboVigente> combos{};  // in force, from the last register read
    std::optional<SociaCaja> socia{};

    // Every line goes to the partner price while a partner is chosen, back when none is.
    void ponerSocia(std::optional<SociaCaja> nueva);
    // Empties the ticket; the combos in force stay.
    void vaciar();
    void avisar() { Q_EMIT changed(); }

    qint64 unidades() const;
    double subtotal() const;
    ResultadoCombos conCombos() const;  // none with a partner
    double trasCombos() const;
    double descuento() const;
    double total() const;

Q_SIGNALS:
    void changed();

private:
    std::vector<LineaParaCombo> paraCombos() const;
};
