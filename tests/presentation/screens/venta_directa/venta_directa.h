#pragma once

// The direct-sales screens' fixture: a signed-in user over the loopback server, the router and a
// scripted file dialog, and the sample orders the tests read.

#include "presentation/router/app_router.h"
#include "presentation/screens/venta_directa/pedidos_screen.h"

#include "pantalla_con_sesion.h"
#include "selector_de_prueba.h"

#include <memory>
#include <string>

class VentaDirectaTest : public PantallaConSesion {
protected:
    using PantallaConSesion::PantallaConSesion;

    void TearDown() override {
        ventana.reset();
        router.reset();
        PantallaConSesion::TearDown();
    }

    void empezar(const std::string& rol = "owner", QSize tamano = QSize(1280, 900)) {
        entrarComo(rol, "venta_directa");
        abrirVentana(tamano);
        router = std::make_unique<AppRouter>(auth);
    }

    ServiciosDeVentaDirecta servicios() {
        return ServiciosDeVentaDirecta{
            .api = e.api, .auth = auth, .router = *router, .selector = &selector};
    }

    std::unique_ptr<AppRouter> router;
    SelectorDePrueba selector;
};

// An order as the detail reads it, in `estado`.
inline Json pedidoDePrueba(const std::string& estado) {
    Json pedido = Json::parse(R"({"id":"p-1","numero":"VD-0007","nombre":"Rosa Cando",
        "ciudad":"Ambato","direccion":"Av. Cevallos 12","estado":"","subtotal_cents":2500,
        "envio_cents":null,"lineas":[{"nombre":"Detergente","cantidad":2,"precioCents":1250}],
        "comprobantes":[],"historial":[],"version":4,"conversation_id":"c-9",
        "pago_confirmado_at":null,"metodo_pago":"","referencia_pago":"","transportista":"",
        "guia":"","seguimiento_url":"","nota":""})");
    pedido["estado"] = estado;
    return pedido;
}
