/*
 * Turns a typed weight and height into the body-mass index text, giving nothing when either is
 * unusable.
 */
#include "data/datasources/historia_msp.h"

#include "core/utils/numeros.h"

std::optional<QString> calcularImc(const std::optional<QString>& peso,
                                   const std::optional<QString>& talla) {
    const std::optional<double> kilos = numeroNutricional(peso);
    const std::optional<double> centimetros = numeroNutricional(talla);
    if (!kilos || !centimetros || *kilos <= 0 || *kilos > 400 || *centimetros < 30 ||
        *centimetros > 250) {
        return std::nullopt;
    }
    // 70 kg and 175 cm give 70 / 3.0625 = 22.86, shown as "22,9".
    const double metros = *centimetros / 100;
    return conComa(*kilos / (metros * metros), 1);
}
