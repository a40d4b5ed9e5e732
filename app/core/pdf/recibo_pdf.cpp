/*
 * Lays out a sale as a PDF receipt for a paper roll, and turns a web-shop order into the same kind
 * of sale so that both print alike. `armar` does the layout: it fills a `Renglones` with rows from
 * top to bottom, wraps them in one column and hands that to a page group with no fixed height.
 * Both PDF entry points end there, the order's one by way of `ventaDelPedido`. The chat message
 * starts from the same converted sale but joins plain lines, with no fonts involved. Rows come out
 * in the order they are added, so the sequence of calls in `armar` is the receipt's layout.
 */
#include "core/pdf/recibo_pdf.h"

#include "core/pdf/maqueta/comprobar_caracteres.h"
#include "core/pdf/maqueta/documento_pdf.h"
#include "core/pdf/maqueta/flujo.h"
#include "core/utils/fechas.h"
#include "core/utils/numeros.h"

namespace {

// In points, 72 to the inch: 80 / 25.4 × 72 = 226.77.
constexpr double kRollo = 226.77;  // 80 mm

// One receipt's rows, each text checked against both faces before it is laid out.
class Renglones {
public:
    // The bold style is copied from the normal one after its size is set, so both share 8.5; the
    // other styles start from the defaults and set their own size.
    explicit Renglones(const Tema& tema) : tema_(tema) {
        normal_.tam = 8.5;
        negrita_ = normal_;
        negrita_.negrita = true;
        chica_.tam = 7;
        chica_.color = QColor::fromRgbF(0.38, 0.38, 0.38);
        titulo_.tam = 12;
        titulo_.negrita = true;
        enfasis_.tam = 11;
        enfasis_.negrita = true;
    }

    const EstiloDeParrafo& normal() const { return normal_; }
    const EstiloDeParrafo& negrita() const { return negrita_; }
    const EstiloDeParrafo& chica() const { return chica_; }
    const EstiloDeParrafo& titulo() const { return titulo_; }
    const EstiloDeParrafo& enfasis() const { return enfasis_; }

    // The style comes by value, so setting the alignment here leaves the shared style of the class
    // as it was.
    void texto(const QString& t, EstiloDeParrafo estilo, Alineado alineado = Alineado::centro) {
        estilo.alineado = alineado;
        filas_.push_back(parrafo(t, estilo));
    }
    void espacio(double alto) { filas_.push_back(std::make_shared<Espacio>(alto)); }
    // The row is 16 points high with the line at its middle, which leaves 8 points of air on each
    // side.
    void regla() {
        filas_.push_back(std::make_shared<Pintado>(-1, 16, [](PaginaPdf& p, const QRectF& c) {
            p.linea({c.left(), c.center().y()}, {c.right(), c.center().y()},
                    Trazo{Qt::black, 0.5, {}, 1});
        }));
    }
    // The label wraps in what the value leaves; the value keeps its width at the right.
    void importe(const QString& rotulo, const QString& valor) { importe(rotulo, valor, normal_); }
    // `arriba` keeps the amount level with the first line of a label that wraps.
    void importe(const QString& rotulo, const QString& valor, const EstiloDeParrafo& estilo) {
        filas_.push_back(std::make_shared<Fila>(
            std::vector<CeldaDeFila>{{parrafo(rotulo, estilo), {AnchoEnFila::resto}},
                                     {parrafo(valor, estilo), {AnchoEnFila::natural}}},
            6, Vertical::arriba));
    }
    // A text set as it comes, its leading blanks kept.
    void sangrado(const QString& t, const EstiloDeParrafo& estilo) {
        // This row is painted directly and never passes through `parrafo`, so it has to make the
        // character check itself.
        comprobar(t);
        EstiloDeTexto e{estilo.negrita ? tema_.negrita : tema_.regular, estilo.tam, estilo.color};
        const FuenteTrueType& f = *e.fuente;
        // Font units turned into points; the descent is negative, so subtracting it adds the part
        // below the baseline. With 1900, -500 and 2048 units per em, size 7 gives 2400 / 2048 × 7
        // = 8.2.
        const double alto = double(f.ascenso() - f.descenso()) / f.unidadesPorEm() * estilo.tam;
        // Text and style are captured by value because the painting runs later, when the locals of
        // this call are gone.
        filas_.push_back(std::make_shared<Pintado>(
            -1, alto, [t, e](PaginaPdf& p, const QRectF& c) { p.texto(t, e, c.topLeft()); }));
    }

    Bloque columna() const { return std::make_shared<Columna>(filas_); }

private:
    void comprobar(const QString& t) const {
        comprobarCaracteres(t, {tema_.regular.get(), tema_.negrita.get()});
    }
    Bloque parrafo(const QString& t, const EstiloDeParrafo& estilo) const {
        comprobar(t);
        return std::make_shared<Parrafo>(tema_, t, estilo);
    }

    Tema tema_;
    EstiloDeParrafo normal_, negrita_, chica_, titulo_, enfasis_;
    std::vector<Bloque> filas_;
};

// An unknown code is returned as it is, so a new way of paying prints its raw code until it gets a
// name here.
QString formaDePago(const QString& forma) {
    if (forma == u"efectivo") {
        return QStringLiteral("Efectivo");
    }
    if (forma == u"transferencia") {
        return QStringLiteral("Transferencia");
    }
    if (forma == u"tarjeta") {
        return QStringLiteral("Tarjeta");
    }
    if (forma == u"otro") {
        return QStringLiteral("Otro");
    }
    return forma;
}

// "Combo Dúo (×2)".
QString nombreDelCombo(const ComboAplicado& combo) {
    // The count shows from two on; a combo applied once prints its name alone.
    return QStringLiteral("Combo ") + combo.nombre +
           (combo.veces >= 2 ? QStringLiteral(" (×%1)").arg(combo.veces) : QString());
}

// The line's amount, exact and rounded once: "$7,50".
QString importeDe(const LineaVentaCaja& l) {
    // Uses the same money sum as the subtotal in `ventaDelPedido`, not a plain product, so both
    // follow one arithmetic. 2.50 × 3 gives 7.50.
    return dolares(SumaDeDinero().sumar(l.precio, l.cantidad).total().enDolares());
}

// "3 × Café (grande)".
QString cantidadYNombre(qint64 cantidad, const QString& nombre,
                        const std::optional<QString>& variante) {
    // The count is filled in before the name is joined on, so a "%1" inside a product's name is
    // left alone.
    return QStringLiteral("%1 × ").arg(cantidad) + nombre +
           (variante ? QStringLiteral(" (") + *variante + u')' : QString());
}

// `titulo`, when given, replaces the line with the sale's number. Each text is checked as its row
// is added, so one that cannot be drawn throws before the document is created.
QByteArray armar(const QByteArray& negrita, const QByteArray& regular, const QString& negocio,
                 const VentaCaja& venta, const std::optional<QString>& titulo,
                 const QStringList& notas) {
    // The regular face goes first here while the parameters bring the bold one first; both are
    // plain byte arrays, so the compiler would not notice a swap.
    const Tema tema{FuenteTrueType::desdeBytes(regular), FuenteTrueType::desdeBytes(negrita)};
    Renglones r(tema);
    r.texto(negocio, r.titulo());
    r.espacio(2);
    // A number of 0 marks a sale that has not been given one yet.
    r.texto(titulo.value_or(venta.numero == 0 ? QStringLiteral("Venta · pendiente de número")
                                              : QStringLiteral("Venta n.º %1").arg(venta.numero)),
            r.negrita());
    r.texto(formatearFecha(venta.fecha, u"d 'de' MMMM 'de' y, HH:mm"), r.chica());
    if (venta.cliente) {
        r.texto(QStringLiteral("Cliente: ") + *venta.cliente, r.chica());
    }
    if (venta.anulada()) {
        r.espacio(4);
        r.texto(QStringLiteral("ANULADA"), r.enfasis());
    }
    r.regla();
    for (const LineaVentaCaja& l : venta.lineas) {
        r.importe(cantidadYNombre(l.cantidad, l.nombre, l.variante), importeDe(l));
        // With a single unit the price would only repeat the amount beside it. Two at 2.50 show
        // the amount 5.00 and, below, 2.50 for each.
        if (l.cantidad >= 2) {
            r.sangrado(QStringLiteral("   ") + dolares(l.precio) + QStringLiteral(" c/u"),
                       r.chica());
        }
        r.espacio(2);
    }
    r.regla();
    // The subtotal appears only when a combo or a discount stands between it and the total.
    if (venta.descuento > 0 || !venta.combos.empty()) {
        r.importe(QStringLiteral("Subtotal"), dolares(venta.subtotal));
    }
    for (const ComboAplicado& c : venta.combos) {
        r.importe(nombreDelCombo(c), u'-' + dolares(c.ahorro));
    }
    if (venta.descuento > 0) {
        // The coupon's code wins over the discount's note, and the note over the general word.
        r.importe(venta.cupon ? QStringLiteral("Cupón ") + *venta.cupon
                              : venta.descuentoNota.value_or(QStringLiteral("Descuento")),
                  u'-' + dolares(venta.descuento));
    }
    r.importe(QStringLiteral("TOTAL"), dolares(venta.total), r.enfasis());
    r.espacio(3);
    if (!venta.formaPago.isEmpty()) {
        r.importe(QStringLiteral("Pago"), formaDePago(venta.formaPago));
    }
    if (venta.recibido) {
        r.importe(QStringLiteral("Recibido"), dolares(*venta.recibido));
    }
    // A change of zero leaves no line.
    if (venta.vuelto && *venta.vuelto > 0) {
        r.importe(QStringLiteral("Vuelto"), dolares(*venta.vuelto));
    }
    for (const QString& nota : notas) {
        r.texto(nota, r.normal(), Alineado::izquierda);
    }
    r.espacio(8);
    r.texto(QStringLiteral("¡Gracias por tu compra!"), r.negrita());
    r.espacio(2);
    r.texto(QStringLiteral("Constancia de la venta. No es un comprobante electrónico del SRI."),
            r.chica());

    GrupoDePaginas rollo;
    rollo.ancho = kRollo;
    // With no height given, the page grows with its content. The margins are in points: 11.34 is 4
    // mm and 14.17 is 5 mm.
    rollo.alto = std::nullopt;
    rollo.margenes = {11.34, 14.17, 11.34, 14.17};
    rollo.contenido = {r.columna()};
    Flujo flujo;
    flujo.anadir(std::move(rollo));
    DatosDelDocumento datos;
    datos.titulo =
        QStringLiteral("Recibo ") + (venta.numero == 0 ? QString() : QString::number(venta.numero));
    datos.autor = negocio;
    DocumentoPdf documento(datos);
    flujo.escribirEn(documento);
    return documento.bytes();
}

}  // namespace

// There is no `co_await` inside: the work is done in one go, and a text that cannot be drawn
// throws where the task is awaited.
QCoro::Task<QByteArray> reciboPdf(QByteArray negrita, QByteArray regular, QString negocio,
                                  VentaCaja venta, std::optional<QString> titulo,
                                  QStringList notas) {
    co_return armar(negrita, regular, negocio, venta, titulo, notas);
}

// Takes the regular face before the bold one, the reverse of `reciboPdf`; the call to `armar` puts
// them back in its order.
QCoro::Task<QByteArray> reciboDelPedidoPdf(PedidoTienda pedido, QByteArray regular,
                                           QByteArray negrita, std::optional<QString> retiro,
                                           QString negocio) {
    co_return armar(negrita, regular, negocio, ventaDelPedido(pedido),
                    QStringLiteral("Pedido n.º %1").arg(pedido.numero),
                    {entregaDelPedido(pedido, retiro)});
}

VentaCaja ventaDelPedido(const PedidoTienda& pedido) {
    VentaCaja v;
    v.id = pedido.id;
    v.numero = pedido.numero;
    v.fecha = pedido.fecha;
    // The total is copied from the order, while the subtotal further down is added up from its
    // lines.
    v.total = pedido.total;
    v.descuento = pedido.descuento;
    v.combos = pedido.combos;
    v.cliente = pedido.cliente;
    v.telefono = pedido.telefono;
    v.whatsapp = pedido.whatsapp;
    v.cupon = pedido.cupon;
    // Any state other than cancelled becomes delivered, even for an order that is only confirmed.
    // Whoever needs the real state has to read the order.
    v.estado =
        pedido.estado == u"cancelado" ? QStringLiteral("cancelado") : QStringLiteral("entregado");
    SumaDeDinero suma;
    for (const LineaPedidoTienda& l : pedido.lineas) {
        suma.sumar(l.precio, l.cantidad);
        // The fields are set by position, so this list must follow the order in which
        // `LineaVentaCaja` declares them.
        v.lineas.push_back({QString(), std::nullopt, l.nombre, l.variante, l.cantidad, l.precio});
    }
    v.subtotal = suma.total().enDolares();
    // Combo savings are kept apart from `descuento`: two combos saving 1.00 and 0.50 give 1.50
    // here and leave the discount untouched.
    SumaDeDinero ahorro;
    for (const ComboAplicado& c : pedido.combos) {
        ahorro.sumar(c.ahorro);
    }
    v.descuentoCombos = ahorro.total().enDolares();
    // An empty payment method makes `armar` leave out the payment line.
    v.formaPago = QString();
    return v;
}

// Any handover other than "envio" counts as a pick-up, and a place made only of blanks counts as
// none.
QString entregaDelPedido(const PedidoTienda& pedido, const std::optional<QString>& retiro) {
    if (pedido.entrega == u"envio") {
        return QStringLiteral("Envío a ") + pedido.direccion.value_or(QString()) +
               (pedido.envioGratis ? QStringLiteral(" (envío gratis)") : QString());
    }
    const QString lugar = retiro ? retiro->trimmed() : QString();
    return QStringLiteral("Retiro ") +
           (lugar.isEmpty() ? QStringLiteral("en el local") : QStringLiteral("en ") + lugar);
}

QString reciboDelPedidoEnTexto(const PedidoTienda& pedido, const std::optional<QString>& retiro,
                               const QString& negocio) {
    const VentaCaja venta = ventaDelPedido(pedido);
    // A real minus sign (U+2212), where the printed receipt uses a hyphen.
    const QString menos = QStringLiteral(": \u2212");
    QStringList r;
    // Reads the state from the order, because the converted sale already says delivered for a
    // confirmed one.
    r << QStringLiteral("Hola ") + pedido.cliente + QStringLiteral(" 👋 Tu pedido n.º ") +
             QString::number(pedido.numero) + QStringLiteral(" en ") + negocio + u' ' +
             (pedido.estado == u"entregado" ? QStringLiteral("ya fue entregado")
                                            : QStringLiteral("está confirmado")) +
             QStringLiteral(" ✅");
    // Empty entries turn into blank lines when the list is joined at the end.
    r << QString();
    for (const LineaVentaCaja& l : venta.lineas) {
        r << QStringLiteral("• ") + cantidadYNombre(l.cantidad, l.nombre, l.variante) +
                 QStringLiteral(": ") + importeDe(l);
    }
    r << QString();
    if (!venta.combos.empty() || venta.descuento > 0) {
        r << QStringLiteral("Subtotal: ") + dolares(venta.subtotal);
    }
    for (const ComboAplicado& c : venta.combos) {
        r << nombreDelCombo(c) + menos + dolares(c.ahorro);
    }
    if (venta.descuento > 0) {
        // The converted sale never receives a discount note, so the choice is between the coupon
        // and the general word.
        r << (venta.cupon ? QStringLiteral("Cupón ") + *venta.cupon : QStringLiteral("Descuento")) +
                 menos + dolares(venta.descuento);
    }
    r << QStringLiteral("Total: ") + dolares(venta.total);
    r << entregaDelPedido(pedido, retiro);
    r << QString();
    r << QStringLiteral("Gracias por tu compra 🧾");
    return r.join(u'\n');
}
