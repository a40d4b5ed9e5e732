#pragma once

#include "domain/entities/caja.h"

#include <QString>

#include <optional>
#include <vector>

// The register dialogs' rules that need no widget. Money in dollars, rounded through Dinero.

// The quick cash amounts of a total: the total itself, then the bills 5, 10, 20, 50 and 100 above
// it, the smallest first, four amounts at most.
std::vector<double> billetes(double total);
// A quick amount's chip: "Justo" for the total itself, else the shop's money text ("$20").
QString etiquetaDeBillete(double monto, double total);
// What a quick amount writes into the cash field: "20,00", "12,50".
QString textoDeBillete(double monto);

// The cash typed: trimmed, "," read as the decimal point; none when it is no number ("1.234,56").
std::optional<double> plataRecibida(const QString& recibe);
// The change of the cash typed over `total`: the typed amount less the total, exactly, rounded
// once to cents ("12,345" over 10 is 2.35); negative when it falls short; none without an
// amount.
std::optional<double> vueltoDe(const QString& recibe, double total);

// The change line under the cash field: the text and whether it shows a shortfall.
struct LineaDeVuelto {
    QString texto{};
    bool falta = false;
};
// Only for cash with a change to show. With a coupon the server sets the final total, so a
// shortfall reads as a negative change and does not stop the sale.
std::optional<LineaDeVuelto> lineaDeVuelto(const QString& forma, std::optional<double> vuelto,
                                           bool conCupon);
// The sale is short: cash, a change below 0 and no coupon. "Confirmar venta" waits then.
bool faltaPlata(const QString& forma, std::optional<double> vuelto, bool conCupon);

// What the discount dialog answers. `tipo` is "porcentaje", "monto", "cupon" or "quitar".
struct DescuentoElegido {
    std::optional<QString> cupon{};
    QString tipo{};
    double valor = 0;
};
// "Listo" over the kind chosen and the field's text: a coupon's code in capitals, a percentage
// above 0 up to 100, an amount above 0; none for anything else (the dialog then stays as it is).
std::optional<DescuentoElegido> leerDescuento(const QString& tipo, const QString& texto);

// Whether a partner passes the search text: by name (as written, accents count) or, with at
// least 3 digits once the leading zeros go, by number.
bool pasaFiltroDeSocia(const SociaCaja& socia, const QString& filtro);

// "1 venta · $12,50", "0 ventas · $0".
QString lineaDeResumen(const ResumenDelDia& resumen);
// "Efectivo: $12,50 · cripto: $3"; empty without sales.
QString lineaPorForma(const ResumenDelDia& resumen);
// A sale's card, top left: "n.º 12 · 10:30 · Ana", or "Pendiente de subir · 10:30".
QString cabezaDeVenta(const VentaCaja& venta);
// A sale's card, small line: "2 × Aretes (Dorado), 1 × Collar · Efectivo · Carla".
QString detalleDeVenta(const VentaCaja& venta);
// "Anulada" or "Anulada: roto".
QString lineaDeAnulada(const VentaCaja& venta);
