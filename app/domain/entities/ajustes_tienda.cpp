/*
 * Reads the shop's settings, colours and themes and the answer to a subdomain check, and writes
 * the colours back as JSON. Each reader starts from the defaults declared in the header or from an
 * empty optional, and replaces them with what the server sent. AjustesTienda builds on the other
 * two: its themes are a list of TemaTienda, and both they and the shop's own palette are read by
 * ColoresTienda.
 */
#include "domain/entities/ajustes_tienda.h"

#include "core/utils/lectores.h"
#include "domain/entities/lectura_tienda.h"

using namespace tienda;

// Each colour passes its own current value as the fallback, so the defaults are written only in
// the header.
ColoresTienda ColoresTienda::fromJson(const Json& json) {
    ColoresTienda c;
    c.fondo = textoDe(json, "fondo", c.fondo);
    c.principal = textoDe(json, "principal", c.principal);
    c.secundario = textoDe(json, "secundario", c.secundario);
    c.acento = textoDe(json, "acento", c.acento);
    c.bordes = textoDe(json, "bordes", c.bordes);
    c.disponible = textoDe(json, "disponible", c.disponible);
    return c;
}

// Uses the same six keys as fromJson. A colour added to one must be added to the other, or it is
// lost on the way back.
Json ColoresTienda::toJson() const {
    return Json{{"fondo", utf8(fondo)},           {"principal", utf8(principal)},
                {"secundario", utf8(secundario)}, {"acento", utf8(acento)},
                {"bordes", utf8(bordes)},         {"disponible", utf8(disponible)}};
}

TemaTienda TemaTienda::fromJson(const Json& json) {
    return {ColoresTienda::fromJson(miembro(json, "colores")), comoTexto(json, "nombre")};
}

AjustesTienda AjustesTienda::fromJson(const Json& json) {
    AjustesTienda a;
    a.socios = soloTrue(json, "socios");
    a.sociosPorcentaje = decimalOpcional(json, "sociosPorcentaje");
    a.sociosTexto = comoTextoOpcional(json, "sociosTexto");
    // The default "socio" is replaced only on an exact match, so the word is one of these two.
    if (miembro(json, "sociosPalabra") == Json("socia")) {
        a.sociosPalabra = QStringLiteral("socia");
    }
    a.sociosBoton = soloTrue(json, "sociosBoton");
    a.temas = registrosDe<TemaTienda>(json, "temas");
    a.whatsapp = comoTextoOpcional(json, "whatsapp");
    a.whatsappBonito = comoTextoOpcional(json, "whatsappBonito");
    a.enlace = comoTextoOpcional(json, "enlace");
    a.nombre = comoTextoOpcional(json, "nombre");
    a.nombreEmpresa = comoTexto(json, "nombreEmpresa");
    a.aviso = comoTextoOpcional(json, "aviso");
    a.subdominio = comoTextoOpcional(json, "subdominio");
    a.subdominioSugerido = comoTextoOpcional(json, "subdominioSugerido");
    a.direccion = comoTextoOpcional(json, "direccion");
    a.cambioDeNombreDesde = fechaLeida(miembro(json, "cambioDeNombreDesde"));
    const Json& colores = miembro(json, "colores");
    // Null or missing leaves the palette empty, meaning the shop has none. Any other value gives a
    // full palette, with defaults for the colours it lacks.
    if (!colores.is_null()) {
        a.colores = ColoresTienda::fromJson(colores);
    }
    a.logo = comoTextoOpcional(json, "logo");
    a.portada = comoTextoOpcional(json, "portada");
    // Pickup is on unless the server sends false; delivery below is off unless it sends true.
    a.retiro = salvoFalse(json, "retiro");
    a.retiroDonde = comoTextoOpcional(json, "retiroDonde");
    a.retiroPlazo = comoTextoOpcional(json, "retiroPlazo");
    a.envio = soloTrue(json, "envio");
    a.envioNota = comoTextoOpcional(json, "envioNota");
    a.publicada = soloTrue(json, "publicada");
    a.diseno = comoTexto(json, "diseno", a.diseno);
    a.telefonoBonito = comoTextoOpcional(json, "telefonoBonito");
    a.instagram = comoTextoOpcional(json, "instagram");
    a.tiktok = comoTextoOpcional(json, "tiktok");
    a.facebook = comoTextoOpcional(json, "facebook");
    a.correo = comoTextoOpcional(json, "correo");
    a.ubicacion = comoTextoOpcional(json, "ubicacion");
    // The point may be missing. The two coordinates are read separately, so check both before
    // using them as a place.
    const Json& punto = miembro(json, "punto");
    a.latitud = decimalOpcional(punto, "latitud");
    a.longitud = decimalOpcional(punto, "longitud");
    return a;
}

// The values are given by position, so they must follow the order of the struct's fields. Without
// a clear true the name counts as taken.
SubdominioRevisado SubdominioRevisado::fromJson(const Json& json) {
    return {comoTexto(json, "nombre"), soloTrue(json, "disponible"),
            comoTextoOpcional(json, "motivo"), textosDe(json, "sugerencias")};
}
