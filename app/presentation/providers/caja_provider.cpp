/*
 * Reads the register, filters its products, works out what may be sold and turns the ticket into a
 * sale. filtrados and porCodigo read caja_, so they give nothing until cargar has succeeded once.
 * hay gives the stock figure behind the tile texts, the limit in agregar and the offline check.
 * For a sale, ventaDelTicket copies the ticket and vender sends that copy along with an offline
 * verdict. Product lists and code matches hold pointers into caja_, so they must be dropped once a
 * later cargar replaces it.
 */
#include "presentation/providers/caja_provider.h"

#include "core/errors/api_exception.h"
#include "core/utils/ids.h"
#include "core/utils/numeros.h"

#include <QStringList>

#include <algorithm>

namespace {

// q must come already in lower case, because just the code is lowered here; a missing code does
// not match.
bool contieneCodigo(const std::optional<QString>& codigo, const QString& q) {
    return codigo && codigo->toLower().contains(q);
}

bool esElCodigo(const std::optional<QString>& codigo, const QString& c) {
    return codigo && codigo->toLower() == c;
}

}  // namespace

QString nombreDeLinea(const ProductoCaja& p, const VarianteCaja* v) {
    if (!v) {
        return p.nombre;
    }
    return p.nombre + QStringLiteral(" (") + v->nombre + QLatin1Char(')');
}

CajaProvider::CajaProvider(ApiClient& api, QObject* parent)
    : QObject(parent), datos_(api), ticket_(this) {}

// Tells coroutines still waiting that the object is gone. They hold their own share of the flag,
// so they can read it after the members are destroyed.
CajaProvider::~CajaProvider() {
    *vivo_ = false;
}

QCoro::Task<void> CajaProvider::cargar() {
    const std::shared_ptr<bool> vivo = vivo_;
    try {
        // Marked as asked after an answer, so a failed request is repeated by the next cargar,
        // while an answer of no id is kept.
        if (!aparatoPedido_) {
            std::optional<QString> aparato = co_await datos_.aparato();
            if (!*vivo) {
                co_return;
            }
            aparato_ = std::move(aparato);
            aparatoPedido_ = true;
        }
        tienda::Caja caja = co_await datos_.caja(aparato_);
        if (!*vivo) {
            co_return;
        }
        caja_ = std::move(caja);
        errorDeCarga_.reset();
        // Set before changed goes out, so a listener that reads the ticket meets the same combos
        // as in the new register.
        ticket_.combos = caja_->combos;
        Q_EMIT changed();
        if (ticket_.socia) {
            // A register without a partner list counts as an empty one, so the ticket's partner is
            // removed in that case too.
            const std::vector<SociaCaja> socias = caja_->socias.value_or(std::vector<SociaCaja>{});
            const QString numero = ticket_.socia->numero;
            const bool sigue = std::any_of(socias.begin(), socias.end(),
                                           [&](const SociaCaja& s) { return s.numero == numero; });
            if (!sigue) {
                ticket_.ponerSocia(std::nullopt);
                co_return;
            }
        }
        ticket_.avisar();
    } catch (const ApiException& e) {
        if (!*vivo) {
            co_return;
        }
        errorDeCarga_ = e.message();
        Q_EMIT changed();
    }
}

void CajaProvider::ponerBusqueda(const QString& texto) {
    if (texto == busqueda_) {
        return;
    }
    busqueda_ = texto;
    Q_EMIT changed();
}

void CajaProvider::elegirCategoria(const std::optional<QString>& id) {
    if (id && categoria_ == id) {
        categoria_.reset();
    } else {
        categoria_ = id;
    }
    Q_EMIT changed();
}

std::vector<const ProductoCaja*> CajaProvider::filtrados() const {
    if (!caja_) {
        return {};
    }
    return productosQuePasan(*caja_, busqueda_, categoria_);
}

std::vector<const ProductoCaja*> productosQuePasan(const tienda::Caja& caja,
                                                   const QString& busqueda,
                                                   const std::optional<QString>& categoria) {
    std::vector<const ProductoCaja*> lista;
    const QString q = busqueda.trimmed().toLower();
    for (const ProductoCaja& p : caja.productos) {
        if (categoria && p.categoriaId != categoria) {
            continue;
        }
        // A match on a variant's code brings in the whole product, and just once however many of
        // its variants match.
        const bool pasa =
            q.isEmpty() || p.nombre.toLower().contains(q) || contieneCodigo(p.codigo, q) ||
            std::any_of(p.variantes.begin(), p.variantes.end(),
                        [&](const VarianteCaja& v) { return contieneCodigo(v.codigo, q); });
        if (pasa) {
            lista.push_back(&p);
        }
    }
    return lista;
}

// Adds the units reserved on this device to the general stock, as two separate amounts: 3 in stock
// and 2 reserved give 5, or 2 with soloApartado. For a product with variants pass the variant,
// since a null v reads p.stock. Without a register the reserved part is 0.
std::optional<qint64> CajaProvider::hay(const ProductoCaja& p, const VarianteCaja* v,
                                        bool soloApartado) const {
    if (!p.controlaStock) {
        return std::nullopt;
    }
    const qint64 apartado =
        caja_ ? caja_->apartado(p.id, v ? std::optional<QString>(v->id) : std::nullopt) : 0;
    if (soloApartado) {
        return apartado;
    }
    return apartado + (v ? v->stock : p.stock);
}

// With variants the product's own stock figure is ignored and theirs are added up, 2 and 3 giving
// 5. Callers must keep none, which means uncounted, apart from 0, which means sold out.
std::optional<qint64> CajaProvider::disponible(const ProductoCaja& p) const {
    if (!p.controlaStock) {
        return std::nullopt;
    }
    if (p.variantes.empty()) {
        return hay(p, nullptr);
    }
    qint64 suma = 0;
    for (const VarianteCaja& v : p.variantes) {
        suma += hay(p, &v).value_or(0);
    }
    return suma;
}

// Does not look at controlaStock; lineaDeStock calls it after disponible has shown that the
// product is counted.
qint64 CajaProvider::aqui(const ProductoCaja& p) const {
    if (!caja_) {
        return 0;
    }
    if (p.variantes.empty()) {
        return caja_->apartado(p.id, std::nullopt);
    }
    qint64 suma = 0;
    for (const VarianteCaja& v : p.variantes) {
        suma += caja_->apartado(p.id, v.id);
    }
    return suma;
}

// Compares with an optional holding 0, so a product without stock control, whose disponible is
// empty, does not count as sold out.
bool CajaProvider::agotado(const ProductoCaja& p) const {
    return disponible(p) == std::optional<qint64>(0);
}

QString CajaProvider::lineaDeStock(const ProductoCaja& p) const {
    const std::optional<qint64> hayAhora = disponible(p);
    if (!hayAhora) {
        return QStringLiteral(" ");
    }
    if (*hayAhora == 0) {
        return QStringLiteral("Agotado");
    }
    const qint64 enEste = aqui(p);
    QString texto = QStringLiteral("Quedan ") + QString::number(*hayAhora);
    if (enEste >= 1) {
        texto += QStringLiteral(" · ") + QString::number(enEste) + QStringLiteral(" aquí");
    }
    return texto;
}

// With variants the product's own price is not used: prices of 10 and 8 give "desde " and the 8,
// and a single variant gives its price without the prefix.
QString CajaProvider::lineaDePrecio(const ProductoCaja& p) {
    if (p.variantes.empty()) {
        return dolares(p.precio);
    }
    double menor = p.variantes.front().precio;
    for (const VarianteCaja& v : p.variantes) {
        menor = std::min(menor, v.precio);
    }
    return (p.variantes.size() >= 2 ? QStringLiteral("desde ") : QString()) + dolares(menor);
}

std::optional<QString> CajaProvider::precioTachado(const ProductoCaja& p) {
    if (!p.variantes.empty() || !p.precioAntes) {
        return std::nullopt;
    }
    return dolares(*p.precioAntes);
}

QString CajaProvider::opcionDeVariante(const ProductoCaja& p, const VarianteCaja& v) const {
    QString texto = v.nombre + QStringLiteral("   ") + dolares(v.precio);
    if (p.controlaStock) {
        const qint64 quedan = hay(p, &v).value_or(0);
        texto += QStringLiteral("   ") +
                 (quedan == 0 ? QStringLiteral("agotada")
                              : QStringLiteral("quedan ") + QString::number(quedan));
    }
    return texto;
}

// The limit covers the whole line, units already on the ticket included: with 3 available and 3 on
// the line, 3 < 4 refuses and the message says 3 remain. A refusal leaves the ticket untouched and
// sends no notice.
std::optional<QString> CajaProvider::agregar(const ProductoCaja& p, const VarianteCaja* v) {
    const QString clave = claveDeLinea(p.id, v ? std::optional<QString>(v->id) : std::nullopt);
    auto linea = std::find_if(ticket_.lineas.begin(), ticket_.lineas.end(),
                              [&](const LineaDeTicket& l) { return l.clave() == clave; });
    const qint64 n = linea == ticket_.lineas.end() ? 0 : linea->cantidad;
    const std::optional<qint64> limite = hay(p, v);
    if (limite && *limite < n + 1) {
        if (*limite == 0) {
            return QStringLiteral("No hay ") + nombreDeLinea(p, v) + QLatin1Char('.');
        }
        return QStringLiteral("No hay más: quedan ") + QString::number(*limite) + QLatin1Char('.');
    }
    if (linea != ticket_.lineas.end()) {
        linea->cantidad = n + 1;
    } else {
        LineaDeTicket nueva;
        // The line holds its own copies of product and variant, so it does not depend on the
        // register they came from, which cargar may replace.
        nueva.producto = p;
        if (v) {
            nueva.variante = *v;
        }
        nueva.cantidad = 1;
        nueva.conPrecioSocia = ticket_.socia.has_value();
        ticket_.lineas.push_back(std::move(nueva));
    }
    ticket_.avisar();
    return std::nullopt;
}

std::optional<CajaProvider::Coincidencia> CajaProvider::porCodigo(const QString& texto) const {
    const QString c = texto.trimmed().toLower();
    // An empty text stops here, as otherwise it would equal a code stored as an empty string.
    if (c.isEmpty() || !caja_) {
        return std::nullopt;
    }
    for (const ProductoCaja& p : caja_->productos) {
        for (const VarianteCaja& v : p.variantes) {
            if (esElCodigo(v.codigo, c)) {
                return Coincidencia{&p, &v};
            }
        }
        if (esElCodigo(p.codigo, c)) {
            return Coincidencia{&p, nullptr};
        }
    }
    return std::nullopt;
}

// Claims the checkout for the caller, who must call terminarCobro on every way out, failures
// included; until then further calls return false without a notice.
bool CajaProvider::empezarCobro() {
    if (cobrando_) {
        return false;
    }
    cobrando_ = true;
    Q_EMIT changed();
    return true;
}

void CajaProvider::terminarCobro() {
    cobrando_ = false;
    Q_EMIT changed();
}

// Judges the ticket as it stands now, without asking whether there is a connection.
std::optional<QString> CajaProvider::revisarSinConexion() const {
    if (ticket_.cupon) {
        return QStringLiteral(
            "Sin conexión no se pueden usar cupones. Quítalo o usa un descuento a mano.");
    }
    if (!aparato_) {
        return QStringLiteral("Sin conexión no se puede vender desde el navegador. Usa la app.");
    }
    // Shortfalls are gathered over the whole ticket so that one message names them together: a
    // line of 3 with 2 reserved adds "Aretes (apartadas: 2)".
    QStringList faltan;
    for (const LineaDeTicket& l : ticket_.lineas) {
        if (!l.producto.controlaStock) {
            continue;
        }
        const VarianteCaja* v = l.variante ? &*l.variante : nullptr;
        // The third argument leaves out the general stock, because offline just the reserved units
        // may be sold.
        const qint64 apartadas = hay(l.producto, v, true).value_or(0);
        if (apartadas < l.cantidad) {
            faltan << nombreDeLinea(l.producto, v) + QStringLiteral(" (apartadas: ") +
                          QString::number(apartadas) + QLatin1Char(')');
        }
    }
    if (!faltan.isEmpty()) {
        return QStringLiteral(
                   "Sin conexión solo se vende lo apartado en este aparato. No alcanza: ") +
               faltan.join(QStringLiteral(", ")) + QLatin1Char('.');
    }
    return std::nullopt;
}

// Copies the ticket, so later changes to it do not reach the sale. The id is new on each call, so
// two calls for one ticket make two different sales.
VentaNueva CajaProvider::ventaDelTicket() const {
    VentaNueva venta;
    venta.id = nuevoId();
    for (const LineaDeTicket& l : ticket_.lineas) {
        LineaVentaCaja linea;
        linea.productoId = l.producto.id;
        linea.nombre = l.producto.nombre;
        if (l.variante) {
            linea.varianteId = l.variante->id;
            linea.variante = l.variante->nombre;
        }
        linea.cantidad = l.cantidad;
        linea.precio = l.precioUnitario();
        linea.precioBase = l.precioBase();
        venta.lineas.push_back(std::move(linea));
        if (l.producto.controlaStock) {
            venta.clavesConStock.insert(l.clave());
        }
    }
    venta.cupon = ticket_.cupon;
    venta.descuentoManual = ticket_.descuentoManual;
    venta.combos = ticket_.combos;
    if (ticket_.socia) {
        venta.socia = ticket_.socia->numero;
    }
    return venta;
}

QCoro::Task<VentaHecha> CajaProvider::vender(VentaNueva venta) {
    // Worked out now, from the ticket the sale was made of.
    std::optional<ApiException> rechazo;
    if (const std::optional<QString> motivo = revisarSinConexion()) {
        rechazo = ApiException(*motivo, std::nullopt, ApiErrorType::network);
    }
    CambioSinConexion::AntesDeEncolar revision = revisionYaHecha(std::move(rechazo));
    // Copied before the wait; after it no member is touched, so there is no check of vivo_ here.
    const std::optional<QString> aparato = aparato_;
    VentaHecha hecha = co_await datos_.vender(std::move(venta), aparato, std::move(revision));
    co_return hecha;
}
