/*
 * Turns the server's answers about supervisors, their businesses and their commissions into plain
 * structs. Figures pass through two small helpers, one that falls back to 0 and one that can say
 * "none"; lists pass through a third, which calls the element's reader on each object. Totals and
 * rates are copied as sent, never added up or checked against the lines beside them. No state is
 * kept between calls.
 */
#include "domain/entities/red_de_supervisores.h"

#include "core/utils/lectores.h"

namespace {

// A missing key and a real zero both come out as 0. Where that difference matters, use
// cifraOpcionalDeRed.
qint64 cifraDeRed(const Json& json, std::string_view clave) {
    return numeroTruncado(miembro(json, clave));
}

// The type test comes first so that an absent figure stays apart from zero: a JSON 0 is a value,
// while a missing key, null or the text "0" gives none.
std::optional<qint64> cifraOpcionalDeRed(const Json& json, std::string_view clave) {
    const Json& valor = miembro(json, clave);
    if (!valor.is_number()) {
        return std::nullopt;
    }
    return numeroTruncado(valor);
}

// T appears only in the return type, so callers must name it; Leer is deduced and can be a static
// fromJson or a lambda. Elements that are not objects are dropped and the order of the others is
// kept: [{…}, null, 7] gives one element.
template <typename T, typename Leer>
std::vector<T> objetosDeRed(const Json& json, std::string_view clave, Leer leer) {
    std::vector<T> leidos;
    for (const Json& elemento : lista(json, clave)) {
        if (elemento.is_object()) {
            leidos.push_back(leer(elemento));
        }
    }
    return leidos;
}

}  // namespace

Supervisor Supervisor::fromJson(const Json& json) {
    // The boolean test must come before get<bool>, which throws on another type. Missing, null, 0
    // or the text "false" all leave the account active.
    const Json& activo = miembro(json, "activo");
    return Supervisor{.id = comoTexto(json, "id"),
                      .nombre = comoTexto(json, "nombre"),
                      .email = comoTexto(json, "email"),
                      .telefono = comoTextoOpcional(json, "telefono"),
                      .activo = !(activo.is_boolean() && !activo.get<bool>()),
                      .patrocinadorId = comoTextoOpcional(json, "patrocinadorId"),
                      .patrocinadorNombre = comoTextoOpcional(json, "patrocinadorNombre"),
                      .invitados = cifraDeRed(json, "invitados"),
                      .empresas = cifraDeRed(json, "empresas"),
                      .activasEsteMes = cifraDeRed(json, "activasEsteMes"),
                      .pendienteCents = cifraDeRed(json, "pendienteCents")};
}

Cesion Cesion::fromJson(const Json& json) {
    // Compared only once known to be a string, since get would throw on another type. The match is
    // exact: "Hecha" or a missing key reads as an offer received.
    const Json& sentido = miembro(json, "sentido");
    return Cesion{.id = comoTexto(json, "id"),
                  .empresa = comoTexto(json, "empresa"),
                  .estado = comoTexto(json, "estado"),
                  .hecha = sentido.is_string() && sentido.get<std::string>() == "hecha",
                  .deNombre = comoTextoOpcional(json, "deNombre"),
                  .aNombre = comoTextoOpcional(json, "aNombre")};
}

EmpresaDelSupervisor EmpresaDelSupervisor::fromJson(const Json& json) {
    // `activa` is the server's own answer and is not worked out from the payment, so a business
    // can have an amount and still not count.
    return EmpresaDelSupervisor{.id = comoTexto(json, "id"),
                                .nombre = comoTexto(json, "nombre"),
                                .pagoEsteMesCents = cifraOpcionalDeRed(json, "pagoEsteMesCents"),
                                .activa = booleano(json, "activa", false)};
}

InvitadoDelEquipo InvitadoDelEquipo::fromJson(const Json& json) {
    return InvitadoDelEquipo{.nombre = comoTexto(json, "nombre"),
                             .empresasActivas = cifraDeRed(json, "empresasActivas"),
                             .porcentaje = cifraDeRed(json, "porcentaje"),
                             .montoCents = cifraDeRed(json, "montoCents")};
}

ResumenDelSupervisor ResumenDelSupervisor::fromJson(const Json& json) {
    // The three estimates sit one level down and are flattened into the summary. Without
    // "estimado" they are 0 while the rest is still read. The total is not a sum made here: 3000
    // and 500 with no "totalCents" give a total of 0.
    const Json& estimado = objeto(json, "estimado");
    return ResumenDelSupervisor{
        .nombre = comoTexto(json, "nombre"),
        .mes = comoTexto(json, "mes"),
        .patrocinador = comoTextoOpcional(json, "patrocinador"),
        .empresas =
            objetosDeRed<EmpresaDelSupervisor>(json, "empresas", &EmpresaDelSupervisor::fromJson),
        .porcentajeDirecto = cifraDeRed(json, "porcentajeDirecto"),
        .empresasActivas = cifraDeRed(json, "empresasActivas"),
        .siguientePorcentaje = cifraOpcionalDeRed(json, "siguientePorcentaje"),
        .equipo = objetosDeRed<InvitadoDelEquipo>(json, "equipo", &InvitadoDelEquipo::fromJson),
        .directaCents = cifraDeRed(estimado, "directaCents"),
        .pasivaCents = cifraDeRed(estimado, "pasivaCents"),
        .totalCents = cifraDeRed(estimado, "totalCents")};
}

LineaDeComision LineaDeComision::fromJson(const Json& json) {
    // Missing texts choose the plain case: a line without "tipo" counts as direct, and one without
    // "estado" as pending, so it cannot pass for paid. `deNombre` may come under either of two
    // keys.
    return LineaDeComision{
        .id = comoTextoOpcional(json, "id"),
        .supervisorNombre = comoTexto(json, "supervisorNombre"),
        .tipo = comoTexto(json, "tipo", QStringLiteral("directa")),
        .deNombre = primerTexto(json, {"deSupervisorNombre", "deNombre"}),
        .empresas = cifraDeRed(json, "empresas"),
        .baseCents = cifraDeRed(json, "baseCents"),
        .porcentaje = cifraDeRed(json, "porcentaje"),
        .montoCents = cifraDeRed(json, "montoCents"),
        .estado = comoTexto(json, "estado", QStringLiteral("pendiente")),
        .periodo = comoTextoOpcional(json, "periodo"),
        .detalle = objetosDeRed<DetalleDeComision>(json, "detalle", [](const Json& d) {
            // DetalleDeComision has no reader of its own, so the lambda does that work; `d` has
            // already been tested as an object.
            return DetalleDeComision{.baseCents = cifraDeRed(d, "baseCents"),
                                     .nombre = comoTexto(d, "nombre")};
        })};
}

MesDeComisiones MesDeComisiones::fromJson(const Json& json) {
    // The opposite rule to a supervisor's `activo`: only the JSON true closes the month, and
    // anything else leaves it open.
    const Json& cerrado = miembro(json, "cerrado");
    return MesDeComisiones{
        .cerrado = cerrado.is_boolean() && cerrado.get<bool>(),
        .lineas = objetosDeRed<LineaDeComision>(json, "lineas", &LineaDeComision::fromJson),
        .totalCents = cifraDeRed(json, "totalCents")};
}

Simulacion Simulacion::fromJson(const Json& json) {
    const Json& directa = objeto(json, "directa");
    // Read with miembro, not objeto, because the type is tested below: {"porcentaje": 15} gives
    // 15, while null, a missing key or an object without that number gives none.
    const Json& siguiente = miembro(json, "siguiente");
    return Simulacion{
        .empresas = cifraDeRed(directa, "empresas"),
        .baseCents = cifraDeRed(directa, "baseCents"),
        .porcentaje = cifraDeRed(directa, "porcentaje"),
        .montoCents = cifraDeRed(directa, "montoCents"),
        .noCuentan = cifraDeRed(directa, "noCuentan"),
        .equipo = objetosDeRed<EquipoSimulado>(json, "equipo",
                                               [](const Json& e) {
                                                   // These are the invitee's own figures, under the
                                                   // same key names as the ones in "directa"; they must
                                                   // be read from `e`, not from the outer objects.
                                                   return EquipoSimulado{
                                                       .empresas = cifraDeRed(e, "empresas"),
                                                       .montoCents = cifraDeRed(e, "montoCents"),
                                                       .noCuentan = cifraDeRed(e, "noCuentan"),
                                                       .nombre = comoTexto(e, "nombre"),
                                                       .porcentaje = cifraDeRed(e, "porcentaje")};
                                               }),
        .totalCents = cifraDeRed(json, "totalCents"),
        .planBaseCents = cifraDeRed(json, "planBaseCents"),
        .siguientePorcentaje =
            siguiente.is_object() ? cifraOpcionalDeRed(siguiente, "porcentaje") : std::nullopt};
}
