/*
 * Turns the server's JSON about a business's balance into plain value types and adds up the
 * month's spend. Each fromJson picks its fields by key through the small readers below, so a
 * missing or mistyped value ends as a default or an empty optional rather than an error. The
 * readers of whole answers first step into "data", and into "meta" where it is used, then hand
 * each object of a list to that type's own fromJson. No state outlives a call.
 */
#include "domain/entities/saldo.h"

#include "core/utils/fechas.h"
#include "core/utils/lectores.h"

namespace {

qint64 enteroDelSaldo(const Json& json, std::string_view clave) {
    return numeroTruncado(miembro(json, clave));
}

// Keeps "no number given" apart from 0, which enteroDelSaldo merges: a missing key, null or the
// text "5" gives nullopt, while 0 gives 0. CupoDeIA depends on this, because a topeMicros of 0
// means no AI and an empty one means no cap.
std::optional<qint64> enteroOpcionalDelSaldo(const Json& json, std::string_view clave) {
    const Json& valor = miembro(json, clave);
    if (!valor.is_number()) {
        return std::nullopt;
    }
    return numeroTruncado(valor);
}

template <class T>
std::vector<T> objetosDelSaldo(const Json& json, std::string_view clave) {
    std::vector<T> leidos;
    for (const Json& elemento : lista(json, clave)) {
        // Elements that are not objects are dropped and the order of the rest is kept, so the
        // result can be shorter than the JSON list: an object, a null and a 3 give one entry.
        if (elemento.is_object()) {
            leidos.push_back(T::fromJson(elemento));
        }
    }
    return leidos;
}

// With a zone designator the text gives the same instant whatever the offset assumed for a
// text without one; that instant stays in UTC.
std::optional<QDateTime> instanteDelCupo(const Json& valor) {
    if (!valor.is_string()) {
        return std::nullopt;
    }
    const QString texto = QString::fromStdString(valor.get<std::string>());
    // The same text is read under two assumed offsets. One ending in "Z" gives equal instants, so
    // its zone came from the text; one without a designator gives two different instants and goes
    // on to the local reading.
    const std::optional<QDateTime> sinDesfase = leerInstanteIso(texto, 0);
    const std::optional<QDateTime> conDesfase = leerInstanteIso(texto, 3600);
    // Both optionals are tested before they are dereferenced, so a text that neither reading
    // accepts also falls through to leerInstanteLocal.
    if (sinDesfase && conDesfase && *sinDesfase == *conDesfase) {
        return sinDesfase->toUTC();
    }
    return leerInstanteLocal(texto);
}

}  // namespace

GastoDelMes GastoDelMes::fromJson(const Json& json) {
    return {.category = comoTexto(json, "category"),
            .mensajes = enteroDelSaldo(json, "mensajes"),
            .micros = enteroDelSaldo(json, "micros")};
}

Estimacion Estimacion::fromJson(const Json& json) {
    return {.label = comoTexto(json, "label"),
            .micros = enteroDelSaldo(json, "micros"),
            .mensajes = enteroOpcionalDelSaldo(json, "mensajes")};
}

ExtraDelPlan ExtraDelPlan::fromJson(const Json& json) {
    return {.label = comoTexto(json, "label"), .cents = enteroDelSaldo(json, "cents")};
}

RecargaPendiente RecargaPendiente::fromJson(const Json& json) {
    return {.id = comoTexto(json, "id"), .micros = enteroDelSaldo(json, "micros")};
}

Movimiento Movimiento::fromJson(const Json& json) {
    return {.micros = enteroDelSaldo(json, "micros"), .concepto = comoTexto(json, "concept")};
}

Comprobante Comprobante::fromJson(const Json& json) {
    // Designated initialisers must follow the order in which the struct declares its members, so
    // moving a field in the header means moving it here too. A field left out here would silently
    // keep its default.
    return {.number = enteroDelSaldo(json, "number"),
            .url = comoTexto(json, "url"),
            .micros = enteroDelSaldo(json, "micros"),
            .subtotalMicros = enteroOpcionalDelSaldo(json, "subtotalMicros"),
            .taxMicros = enteroOpcionalDelSaldo(json, "taxMicros"),
            .taxLabel = comoTextoOpcional(json, "taxLabel")};
}

CupoDeIA CupoDeIA::fromJson(const Json& json) {
    // The type is checked before get<bool>, which throws on any other type. A 1 or the text "true"
    // therefore counts as not exhausted.
    const Json& agotado = miembro(json, "agotado");
    return {.llamadas = enteroDelSaldo(json, "llamadas"),
            .topeMicros = enteroOpcionalDelSaldo(json, "topeMicros"),
            .porcentaje = enteroOpcionalDelSaldo(json, "porcentaje"),
            .agotado = agotado.is_boolean() && agotado.get<bool>(),
            .reinicia = instanteDelCupo(miembro(json, "reinicia"))};
}

EstimacionDeRecarga EstimacionDeRecarga::fromJson(const Json& respuesta) {
    const Json& data = objeto(comoObjeto(respuesta), "data");
    // The key "impuesto" occurs at two levels: here it is the object holding the breakdown, and
    // inside it the tax amount. The total comes from "data" itself, not from this object.
    const Json& impuesto = objeto(data, "impuesto");
    EstimacionDeRecarga leida;
    leida.desglose = {.totalMicros = enteroDelSaldo(data, "totalMicros"),
                      .subtotal = enteroDelSaldo(impuesto, "subtotal"),
                      .impuesto = enteroDelSaldo(impuesto, "impuesto"),
                      .etiqueta = comoTexto(impuesto, "etiqueta")};
    leida.estimaciones = objetosDelSaldo<Estimacion>(data, "estimaciones");
    return leida;
}

// Sums every category, known or not; an empty month gives 0. Entries of 1,500,000 and 250,000 give
// 1,750,000, which is 1.75 dollars.
qint64 EstadoDelSaldo::gastoTotalDelMes() const {
    qint64 total = 0;
    for (const GastoDelMes& gasto : monthlySpend) {
        total += gasto.micros;
    }
    return total;
}

EstadoDelSaldo EstadoDelSaldo::fromJson(const Json& respuesta) {
    const Json& cuerpo = comoObjeto(respuesta);
    const Json& data = objeto(cuerpo, "data");
    const Json& meta = objeto(cuerpo, "meta");
    const Json& plan = objeto(data, "subscription");
    EstadoDelSaldo estado;
    // The field's own initial value serves as the fallback, so "activo" and "cliente" are written
    // only in the struct. This works because estado has just been default-constructed.
    estado.planStatus = comoTexto(data, "planStatus", estado.planStatus);
    estado.billingMode = comoTexto(data, "billingMode", estado.billingMode);
    estado.monthlySpend = objetosDelSaldo<GastoDelMes>(data, "monthlySpend");
    estado.explicacionDelPago = comoTexto(meta, "explicacionDelPago");
    estado.balanceMicros = enteroDelSaldo(data, "balanceMicros");
    estado.estimaciones = objetosDelSaldo<Estimacion>(data, "estimaciones");
    estado.baseCents = enteroDelSaldo(plan, "baseCents");
    estado.extras = objetosDelSaldo<ExtraDelPlan>(plan, "extras");
    estado.totalCents = enteroDelSaldo(plan, "totalCents");
    estado.capacidadEquipo = enteroDelSaldo(plan, "capacidadEquipo");
    estado.plazasContratadas = enteroDelSaldo(plan, "plazasContratadas");
    estado.personasEnEquipo = enteroDelSaldo(plan, "personasEnEquipo");
    estado.plazasLibres = enteroDelSaldo(plan, "plazasLibres");
    estado.centsPorUsuario = enteroDelSaldo(plan, "centsPorUsuario");
    estado.pendingRecharges = objetosDelSaldo<RecargaPendiente>(data, "pendingRecharges");
    // Unlike the lists above, this one holds plain values, so its elements are turned into text
    // instead of being filtered for objects.
    if (const Json& gratis = miembro(meta, "gratis"); gratis.is_array()) {
        for (const Json& cosa : gratis) {
            estado.gratis << textoDeValor(cosa);
        }
    }
    estado.avisoTarifas = comoTexto(meta, "avisoTarifas");
    // Without an object here aiUsage stays empty, which differs from a quota whose numbers are all
    // 0.
    if (const Json& cupo = miembro(data, "aiUsage"); cupo.is_object()) {
        estado.aiUsage = CupoDeIA::fromJson(cupo);
    }
    return estado;
}

// In this answer "data" is itself the list, not an object that contains lists.
std::vector<Movimiento> movimientosDe(const Json& respuesta) {
    return objetosDelSaldo<Movimiento>(comoObjeto(respuesta), "data");
}

std::vector<Comprobante> comprobantesDe(const Json& respuesta) {
    return objetosDelSaldo<Comprobante>(comoObjeto(respuesta), "data");
}
