/*
 * Holds the shop's orders with a filter and the ids being changed, and builds the texts shown for
 * an order. cargar fills the list; cambiar sends one action, replaces the matching order with the
 * returned one and gives back a Cambio, which mensajeDelCambio turns into a notice. cambiar marks
 * the order as busy and leaves it so, and the mark lasts until liberar is called. The shop
 * settings are read on first demand and kept.
 */
#include "presentation/providers/pedidos_tienda_provider.h"

#include "core/utils/fechas.h"
#include "core/utils/numeros.h"
#include "data/datasources/productos_remote_datasource.h"

#include <QPointer>

#include <algorithm>
#include <utility>

namespace {

bool tieneDigito(const QString& texto) {
    return std::any_of(texto.begin(), texto.end(), [](QChar c) { return c.isDigit(); });
}

QString numeroDePedido(const PedidoTienda& pedido) {
    return QString::number(pedido.numero);
}

}  // namespace

// The WhatsApp text wins only when it holds a digit; telefono is the fallback as it stands, and an
// empty result means no contact, which textoDelRecibo relies on.
QString contactoDelPedido(const PedidoTienda& pedido) {
    if (pedido.whatsapp && tieneDigito(*pedido.whatsapp)) {
        return *pedido.whatsapp;
    }
    return pedido.telefono.value_or(QString());
}

QString etiquetaDelEstadoDePedido(const QString& estado) {
    if (estado == u"nuevo") {
        return QStringLiteral("Nuevo");
    }
    if (estado == u"confirmado") {
        return QStringLiteral("Confirmado");
    }
    if (estado == u"entregado") {
        return QStringLiteral("Entregado");
    }
    // States not named above get this label too.
    return QStringLiteral("Cancelado");
}

QStringList lineasDelPedido(const PedidoTienda& pedido) {
    QStringList lineas;
    for (const LineaPedidoTienda& l : pedido.lineas) {
        const QString variante = l.variante ? QStringLiteral(" (") + *l.variante + u')' : QString();
        const Dinero importe = SumaDeDinero().sumar(l.precio, l.cantidad).total();
        lineas.append(QString::number(l.cantidad) + QStringLiteral(" × ") + l.nombre + variante +
                      QStringLiteral(": ") + dolares(importe.enDolares()));
    }
    for (const ComboAplicado& c : pedido.combos) {
        // A combo applied once gets no count; applied three times it shows " (×3)".
        const QString veces =
            c.veces >= 2 ? QStringLiteral(" (×") + QString::number(c.veces) + u')' : QString();
        lineas.append(QStringLiteral("Combo ") + c.nombre + veces + QStringLiteral(": −") +
                      dolares(Dinero(c.ahorro).enDolares()));
    }
    if (pedido.cupon) {
        QString cupon = QStringLiteral("Cupón ") + *pedido.cupon;
        // One effect is shown at most: a discount above zero hides free shipping, and with neither
        // the line is just the coupon's name.
        if (pedido.descuento > 0) {
            cupon += QStringLiteral(": −") + dolares(Dinero(pedido.descuento).enDolares());
        } else if (pedido.envioGratis) {
            cupon += QStringLiteral(": envío gratis");
        }
        lineas.append(cupon);
    }
    return lineas;
}

QString detalleDelPedido(const PedidoTienda& pedido) {
    QString texto = formatearFecha(pedido.fecha, u"d MMM, HH:mm") + QStringLiteral(" · ");
    texto += pedido.entrega == u"envio"
                 ? QStringLiteral("Envío a ") + pedido.direccion.value_or(QString())
                 : QStringLiteral("Retiro en el local");
    if (pedido.telefono) {
        texto += QStringLiteral(" · ") + *pedido.telefono;
    }
    return texto;
}

QString textoDelRecibo(const PedidoTienda& pedido, bool recienConfirmado, bool enCola) {
    QStringList partes;
    // With enCola the stock sentence is left out, since the confirmation is still waiting in the
    // queue.
    if (recienConfirmado && !enCola) {
        partes.append(QStringLiteral("El stock ya está descontado."));
    }
    partes.append(!contactoDelPedido(pedido).isEmpty()
                      ? QStringLiteral("¿Le mandas el recibo a ") + pedido.cliente + u'?'
                      : QStringLiteral("No dejó teléfono: puedes guardar el recibo en PDF y "
                                       "mandárselo como quieras."));
    return partes.join(u' ');
}

const QStringList& PedidosTiendaProvider::estados() {
    static const QStringList lista{QStringLiteral("nuevo"), QStringLiteral("confirmado"),
                                   QStringLiteral("entregado"), QStringLiteral("cancelado")};
    return lista;
}

PedidosTiendaProvider::PedidosTiendaProvider(ProductosRemoteDataSource& datos, QObject* parent)
    : SessionNotifier(parent), datos_(datos) {}

std::vector<PedidoTienda> PedidosTiendaProvider::filtrados() const {
    std::vector<PedidoTienda> lista;
    if (!pedidos_) {
        return lista;
    }
    for (const PedidoTienda& p : *pedidos_) {
        if (!filtro_ || p.estado == *filtro_) {
            lista.push_back(p);
        }
    }
    return lista;
}

void PedidosTiendaProvider::setFiltro(std::optional<QString> filtro) {
    if (filtro == filtro_) {
        return;
    }
    filtro_ = std::move(filtro);
    notifyListeners();
}

int PedidosTiendaProvider::cuantos(const QString& estado) const {
    if (!pedidos_) {
        return 0;
    }
    return int(std::count_if(pedidos_->begin(), pedidos_->end(),
                             [&](const PedidoTienda& p) { return p.estado == estado; }));
}

QCoro::Task<std::optional<QString>> PedidosTiendaProvider::cargar() {
    // The list and the error stay as they are while the load runs.
    const bool showSpinner = false;
    // The base class name is needed because this class's own cargar hides the inherited one.
    std::optional<QString> error = co_await SessionNotifier::cargar(
        showSpinner, &PedidosTiendaProvider::pedir, &PedidosTiendaProvider::guardar,
        "No se pudieron cargar los pedidos.");
    co_return error;
}

QCoro::Task<std::vector<PedidoTienda>> PedidosTiendaProvider::pedir() {
    std::vector<PedidoTienda> lista = co_await datos_.pedidosTienda();
    co_return lista;
}

void PedidosTiendaProvider::guardar(std::vector<PedidoTienda> pedidos) {
    pedidos_ = std::move(pedidos);
}

QCoro::Task<PedidosTiendaProvider::Cambio> PedidosTiendaProvider::cambiar(
    PedidoTienda pedido, QString accion, std::optional<QString> motivo) {
    const QPointer<PedidosTiendaProvider> vivo(this);
    // The state is saved now because the list entry is overwritten later, and mensajeDelCambio
    // needs the old one to decide whether stock returned.
    Cambio cambio{.estadoAntes = pedido.estado};
    // The id is not removed on any path here, failure included; liberar does that.
    ocupados_.insert(pedido.id);
    notifyListeners();
    // A reason is sent with "cancelar" alone; for other actions motivo is dropped.
    const std::optional<QString> razon =
        accion == u"cancelar" ? std::move(motivo) : std::optional<QString>();
    try {
        const QString id = pedido.id;
        PedidoCambiado hecho = co_await datos_.cambiarPedido(id, accion, razon);
        // vivo is tested first because disposed() must not be called on a destroyed object. The
        // early result has neither pedido nor error, so mensajeDelCambio gives an empty text for
        // it.
        if (!vivo || disposed()) {
            co_return cambio;
        }
        cambio.enCola = hecho.enCola;
        if (pedidos_) {
            // The list may have been replaced during the wait, so the order is looked up again by
            // id; without a match nothing changes. The copy must come before the move below, which
            // leaves hecho.pedido unusable.
            for (PedidoTienda& p : *pedidos_) {
                if (p.id == hecho.pedido.id) {
                    p = hecho.pedido;
                }
            }
        }
        cambio.pedido = std::move(hecho.pedido);
    } catch (const ApiException& e) {
        cambio.error = e.message();
    }
    if (vivo && !disposed()) {
        notifyListeners();
    }
    co_return cambio;
}

void PedidosTiendaProvider::liberar(const QString& id) {
    // remove tells whether the id was present, so a repeated call notifies nobody.
    if (ocupados_.remove(id)) {
        notifyListeners();
    }
}

QString PedidosTiendaProvider::mensajeDelCambio(const Cambio& cambio, const QString& accion) {
    if (!cambio.pedido) {
        return {};
    }
    const QString numero = numeroDePedido(*cambio.pedido);
    if (accion == u"entregar") {
        return QStringLiteral("Pedido n.º ") + numero + QStringLiteral(" entregado.");
    }
    if (accion == u"cancelar") {
        // Queued, nothing went back to stock yet.
        const bool volvio = cambio.estadoAntes == u"confirmado" && !cambio.enCola;
        // Cancelling from "confirmado" without queuing says that the stock returned; from "nuevo",
        // or when queued, the text ends at "cancelado."
        return QStringLiteral("Pedido n.º ") + numero +
               (volvio ? QStringLiteral(" cancelado: el stock volvió.")
                       : QStringLiteral(" cancelado."));
    }
    return {};
}

QCoro::Task<std::optional<AjustesTienda>> PedidosTiendaProvider::tienda() {
    if (ajustes_) {
        co_return std::optional<AjustesTienda>(ajustes_);
    }
    const QPointer<PedidosTiendaProvider> vivo(this);
    try {
        AjustesTienda leidos = co_await datos_.ajustesTienda();
        // Only a successful read is kept, so after a failure, which is logged, the next call asks
        // again. The copy into ajustes_ comes first because leidos is moved out below.
        if (vivo) {
            ajustes_ = leidos;
        }
        co_return std::optional<AjustesTienda>(std::move(leidos));
    } catch (const ApiException& e) {
        anotar("Los ajustes de la tienda no se leyeron para un recibo:", e);
    }
    co_return std::nullopt;
}

QString PedidosTiendaProvider::nombreTienda(const std::optional<AjustesTienda>& ajustes) {
    if (!ajustes) {
        return {};
    }
    const QString nombre = ajustes->nombre.value_or(QString()).trimmed();
    // A name made of blanks counts as missing after trimming; the company name is then used as it
    // stands.
    return nombre.isEmpty() ? ajustes->nombreEmpresa : nombre;
}
