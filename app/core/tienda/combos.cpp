/*
 * Works out which combos a sale earns and what they save. The sale's lines are spread into one
 * pool of single units per product, dearest first, and a count per product marks how many units
 * from the front are taken. Each pass tries the combos against what is left, applies the best one
 * and moves those counts on, until no combo saves anything. The remaining code reads combos and
 * their results from JSON, writes results back, and prices a combo.
 */
#include "core/tienda/combos.h"

#include "core/utils/decimal.h"
#include "core/utils/lectores.h"
#include "core/utils/numeros.h"

#include <QHash>

#include <algorithm>
#include <optional>
#include <utility>

namespace {

// One unit of a sale's line, as the pools of the engine hold it.
struct UnidadDeCombo {
    qsizetype linea = 0;
    double precio = 0;
    double base = 0;
};

using PozosDeCombo = QHash<QString, std::vector<UnidadDeCombo>>;

double restaDeDinero(double a, double b) {
    return SumaDeDinero().sumar(a).sumar(b, -1).total().enDolares();
}

double sumaDeDinero(double a, double b) {
    return SumaDeDinero().sumar(a).sumar(b).total().enDolares();
}

// The saving of the combo on the dearest free units, or nothing when it does not fit.
std::optional<double> probarCombo(const ComboVigente& combo, const PozosDeCombo& pozos,
                                  const QHash<QString, qint64>& usados) {
    if (combo.items.empty()) {
        return std::nullopt;
    }
    // Units this try has already taken, should a combo name one product twice.
    std::vector<std::pair<QStringView, qint64>> tomados;
    SumaDeDinero total;
    SumaDeDinero normal;
    for (const ItemDeCombo& item : combo.items) {
        if (item.cantidad < 1) {
            return std::nullopt;
        }
        const auto pozo = pozos.constFind(item.productoId);
        if (pozo == pozos.cend()) {
            return std::nullopt;
        }
        // Taken units are the front of the pool, so the free ones start at this index. With prices
        // 9, 7 and 5 and one unit used, an item of two takes the 7 and the 5.
        qint64 desde = usados.value(item.productoId);
        for (const auto& [producto, cuantos] : tomados) {
            desde += producto == item.productoId ? cuantos : 0;
        }
        if (qint64(pozo->size()) - desde < item.cantidad) {
            return std::nullopt;
        }
        for (qint64 i = desde; i < desde + item.cantidad; ++i) {
            total.sumar((*pozo)[qsizetype(i)].precio);
            normal.sumar((*pozo)[qsizetype(i)].base);
        }
        tomados.emplace_back(item.productoId, item.cantidad);
    }
    // The combo is priced from the normal prices, but the saving is measured against what the
    // lines pay. Two units with base 10 sold at 8 under a 25 percent combo cost 15 and save 16 -
    // 15 = 1; the result can be negative when the lines are already cheaper.
    const double precio = precioDelCombo(combo.tipo, combo.valor, normal.total().enDolares());
    return restaDeDinero(total.total().enDolares(), precio);
}

bool compartenProducto(const ComboVigente& a, const ComboVigente& b) {
    return std::any_of(a.items.begin(), a.items.end(), [&b](const ItemDeCombo& x) {
        return std::any_of(b.items.begin(), b.items.end(),
                           [&x](const ItemDeCombo& y) { return x.productoId == y.productoId; });
    });
}

// The product is worked out in decimals because a binary double holds a half cent such as 1.005 as
// slightly less, which would round down.
double porcentajeFuera(double normal, double porcentaje) {
    try {
        const std::optional<Decimal> n = Decimal::deDoble(normal);
        const std::optional<Decimal> p = Decimal::deDoble(porcentaje);
        if (n && p) {
            const Decimal queda = Decimal(100) + *p * Decimal(-1);
            return Dinero::deCentavos((*n * queda * Decimal(1, 2)).redondeado(2)).enDolares();
        }
    } catch (const NumeroFueraDeRango&) {
    }
    // Reached when either number has no decimal form or the decimal arithmetic goes out of range;
    // plain doubles then give the price.
    return Dinero(normal * (100 - porcentaje) / 100).enDolares();
}

}  // namespace

ComboVigente ComboVigente::fromJson(const Json& json) {
    ComboVigente c;
    c.id = comoTexto(json, "id");
    c.nombre = comoTexto(json, "nombre");
    c.tipo = comoTexto(json, "tipo", QStringLiteral("precio"));
    c.valor = numero(json, "valor", 0);
    for (const Json& e : lista(json, "items")) {
        // Entries that are not objects are skipped; a combo left with no items this way never
        // applies.
        if (e.is_object()) {
            c.items.push_back(
                {numeroTruncado(miembro(e, "cantidad"), 1), comoTexto(e, "productoId")});
        }
    }
    return c;
}

ComboAplicado ComboAplicado::fromJson(const Json& json) {
    return {comoTexto(json, "nombre"), numeroTruncado(miembro(json, "veces"), 1),
            numero(json, "ahorro", 0)};
}

std::vector<ComboAplicado> ComboAplicado::listaDe(const Json& json, std::string_view clave) {
    std::vector<ComboAplicado> r;
    for (const Json& e : lista(json, clave)) {
        if (e.is_object()) {
            r.push_back(fromJson(e));
        }
    }
    return r;
}

Json ComboAplicado::toJson() const {
    Json j = Json::object();
    j["nombre"] = aJson(nombre);
    j["veces"] = veces;
    j["ahorro"] = ahorro;
    return j;
}

double precioDelCombo(const QString& tipo, double valor, double normal) {
    if (tipo == u"precio") {
        return valor;
    }
    if (tipo == u"porcentaje") {
        return porcentajeFuera(normal, valor);
    }
    return std::max(restaDeDinero(normal, valor), 0.0);
}

// Greedy: a combo once applied is not undone. With three units of one product at 10, 10 and 6 and
// a combo of two for 15, the first pass saves 5; the unit left over cannot fill the combo again,
// so the result is one use and a saving of 5.
ResultadoCombos aplicarCombos(const std::vector<LineaParaCombo>& lineas,
                              const std::vector<ComboVigente>& combos) {
    ResultadoCombos resultado;
    if (combos.empty()) {
        return resultado;
    }
    PozosDeCombo pozos;
    for (qsizetype i = 0; i < qsizetype(lineas.size()); ++i) {
        const LineaParaCombo& linea = lineas[size_t(i)];
        // Lines of the same product share a pool, so a combo can draw units from several lines. A
        // line with no units adds nothing to it.
        std::vector<UnidadDeCombo>& pozo = pozos[linea.productoId];
        for (qint64 n = 0; n < linea.cantidad; ++n) {
            pozo.push_back({i, linea.precio, linea.base});
        }
    }
    // Units go in by line, so a stable sort keeps equal prices in the order of their lines.
    for (auto& pozo : pozos) {
        // The counts in `usados` are positions in this order, so the pools must not be reordered
        // or shortened once the passes begin.
        std::stable_sort(
            pozo.begin(), pozo.end(),
            [](const UnidadDeCombo& a, const UnidadDeCombo& b) { return a.precio > b.precio; });
    }

    QHash<QString, qint64> usados;
    QHash<QString, qsizetype> lugarDe;  // combo id -> its place in resultado.combos
    // A combo's try changes only once units of one of its products are taken.
    std::vector<std::optional<std::optional<double>>> probados(combos.size());
    // This ends because an applied combo has items of at least one unit each, so every pass that
    // continues uses up part of a finite pool.
    while (true) {
        const ComboVigente* mejor = nullptr;
        double ahorroMejor = 0;
        for (size_t k = 0; k < combos.size(); ++k) {
            // The outer optional tells whether the try is still current, the inner one whether the
            // combo fits. A combo that does not fit is remembered as well and not tried again
            // until its products change.
            if (!probados[k]) {
                probados[k] = probarCombo(combos[k], pozos, usados);
            }
            const std::optional<double>& ahorro = *probados[k];
            // The strict comparison, starting from 0, keeps the earlier combo on a tie and leaves
            // out savings of zero or less.
            if (ahorro && *ahorro > ahorroMejor) {
                mejor = &combos[k];
                ahorroMejor = *ahorro;
            }
        }
        if (mejor == nullptr) {
            break;
        }
        for (const ItemDeCombo& item : mejor->items) {
            usados[item.productoId] += item.cantidad;
        }
        // The applied combo shares products with itself, so its own try is dropped too and the
        // next pass checks whether it fits once more.
        for (size_t k = 0; k < combos.size(); ++k) {
            if (probados[k] && compartenProducto(combos[k], *mejor)) {
                probados[k].reset();
            }
        }
        // Uses are gathered by id, so combos listed with the same id end up in one entry, under
        // the name of the one applied last.
        const auto lugar = lugarDe.constFind(mejor->id);
        if (lugar == lugarDe.cend()) {
            lugarDe.insert(mejor->id, qsizetype(resultado.combos.size()));
            resultado.combos.push_back({mejor->nombre, 1, sumaDeDinero(0, ahorroMejor)});
        } else {
            ComboAplicado& aplicado = resultado.combos[size_t(*lugar)];
            aplicado.nombre = mejor->nombre;
            aplicado.veces += 1;
            aplicado.ahorro = sumaDeDinero(aplicado.ahorro, ahorroMejor);
        }
    }
    // The total adds up the amounts already stored per combo, so it agrees with the entries the
    // caller receives.
    SumaDeDinero total;
    for (const ComboAplicado& c : resultado.combos) {
        total.sumar(c.ahorro);
    }
    resultado.ahorro = total.total().enDolares();
    return resultado;
}
