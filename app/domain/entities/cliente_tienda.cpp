/*
 * Reads the shop's customers, their purchases and the full customer card from JSON.
 * FichaCliente::fromJson joins the other two readers: it takes the customer from the card's own
 * object and the purchases from its history. Entries of a nested list that are no objects are
 * skipped in the loops here, so one bad entry does not lose the rest.
 */
#include "domain/entities/cliente_tienda.h"

#include "core/utils/lectores.h"
#include "domain/entities/caja.h"
#include "domain/entities/lectura_tienda.h"

using namespace Qt::StringLiterals;

namespace {

double plataDeCliente(const Json& json, std::string_view clave) {
    return tienda::decimalOpcional(json, clave).value_or(0);
}

}  // namespace

ClienteTienda ClienteTienda::fromJson(const Json& json) {
    const Json& palabra = miembro(json, "sociaPalabra");
    // The values follow the declaration order of ClienteTienda, so a field added or moved there
    // must be added or moved here too. The two dates keep their written offset, unlike a
    // purchase's date below. The partner word is "socia" only for exactly that text; a missing or
    // different value gives "socio".
    return {comoTexto(json, "numero"),
            comoTexto(json, "telefono"),
            comoTextoOpcional(json, "nombre"),
            comoTextoOpcional(json, "identificacion"),
            comoTextoOpcional(json, "correo"),
            comoTextoOpcional(json, "notas"),
            tienda::enteroO(json, "compras", 0),
            plataDeCliente(json, "gastado"),
            plataDeCliente(json, "ticketPromedio"),
            diaComoEscrito(miembro(json, "ultimaCompra")),
            diaComoEscrito(miembro(json, "desde")),
            tienda::soloTrue(json, "socia"),
            tienda::soloTrue(json, "quiereSerSocia"),
            comoTextoOpcional(json, "ciudad"),
            palabra == Json("socia") ? u"socia"_s : u"socio"_s};
}

CompraCliente CompraCliente::fromJson(const Json& json) {
    CompraCliente c;
    c.id = comoTexto(json, "id");
    c.numero = tienda::enteroO(json, "numero", 0);
    c.origen = comoTexto(json, "origen", c.origen);
    c.estado = comoTexto(json, "estado");
    c.total = plataDeCliente(json, "total");
    // The fallback reads the clock, so reading the same undated purchase twice can give two
    // different dates.
    c.fecha = fechaLeida(miembro(json, "fecha")).value_or(QDateTime::currentDateTime());
    for (const Json& linea : lista(json, "lineas")) {
        if (!linea.is_object()) {
            continue;
        }
        // The quantity is taken as text and not checked as a number. The variant in brackets is
        // added only when there is one.
        QString texto = comoTexto(linea, "cantidad") + u" × "_s + comoTexto(linea, "nombre");
        if (const std::optional<QString> variante = comoTextoOpcional(linea, "variante")) {
            texto += u" ("_s + *variante + u')';
        }
        c.lineas << texto;
    }
    return c;
}

FichaCliente FichaCliente::fromJson(const Json& json) {
    FichaCliente f;
    // The customer's fields lie at the top level of the card, beside "historial" and "favoritos",
    // so the same object is read again.
    f.cliente = ClienteTienda::fromJson(json);
    f.historial = tienda::registrosDe<CompraCliente>(json, "historial");
    for (const Json& favorito : lista(json, "favoritos")) {
        if (favorito.is_object()) {
            f.favoritos.push_back(
                {comoTexto(favorito, "nombre"), tienda::enteroO(favorito, "unidades", 0)});
        }
    }
    f.conversacionId = comoTextoOpcional(json, "conversacionId");
    f.sociaEnlace = comoTextoOpcional(json, "sociaEnlace");
    f.sociosActivos = tienda::soloTrue(json, "sociosActivos");
    return f;
}
