#pragma once

#include <QString>

#include <array>

// How a register sale is paid: the key the sale carries as "formaPago" and its label, in the
// order the payment dialog offers them. Only "efectivo" asks for the cash received.
struct FormaDePago {
    const char* clave;
    const char* etiqueta;
};

inline constexpr std::array<FormaDePago, 4> formasDePago{{
    {"efectivo", "Efectivo"},
    {"transferencia", "Transferencia"},
    {"tarjeta", "Tarjeta"},
    {"otro", "Otro"},
}};

// The label of a payment key; a key the table lacks is shown as it is.
inline QString etiquetaDeForma(const QString& clave) {
    for (const FormaDePago& f : formasDePago) {
        if (clave == QLatin1String(f.clave)) {
            return QString::fromUtf8(f.etiqueta);
        }
    }
    return clave;
}
