/*
 * Holds the register's rules as functions without state: reading cash and working out change,
 * checking a discount, filtering partners and wording the sale lines. Typed cash runs through
 * vueltoDe, whose result feeds faltaPlata and lineaDeVuelto, so the message and the block on the
 * sale follow one test.
 */
#include "presentation/screens/tienda/caja/reglas_de_caja.h"

#include "core/utils/decimal.h"
#include "core/utils/numeros.h"
#include "presentation/screens/tienda/caja/formas_de_pago.h"

#include <QStringList>

namespace {

// Every comma is turned into a point, so "12,50" becomes "12.50", while "1.234,56" becomes
// "1.234.56", whose two points keep it from reading as a number.
QString conPuntoDecimal(const QString& texto) {
    QString t = texto.trimmed();
    t.replace(u',', u'.');
    return t;
}

}  // namespace

std::vector<double> billetes(double total) {
    std::vector<double> montos{total};
    for (const double billete : {5.0, 10.0, 20.0, 50.0, 100.0}) {
        // Strictly above, so a total that equals a bill is not offered twice: 20 gives 20, 50,
        // 100. The cap counts the total too: 3.50 gives 3.50, 5, 10, 20.
        if (billete > total && montos.size() < 4) {
            montos.push_back(billete);
        }
    }
    return montos;
}

// Comparing doubles exactly works here because billetes puts the total itself, unchanged, in the
// first place.
QString etiquetaDeBillete(double monto, double total) {
    return monto == total ? QStringLiteral("Justo") : dolares(monto);
}

QString textoDeBillete(double monto) {
    return Dinero(monto).texto();
}

std::optional<double> plataRecibida(const QString& recibe) {
    return decimalTecleado(conPuntoDecimal(recibe));
}

std::optional<double> vueltoDe(const QString& recibe, double total) {
    // Text that plataRecibida refuses has no change either, so both functions agree on what counts
    // as an amount.
    if (!plataRecibida(recibe)) {
        return std::nullopt;
    }
    try {
        const std::optional<Decimal> plata = Decimal::leer(conPuntoDecimal(recibe));
        const std::optional<Decimal> cobrado = Decimal::deDoble(total);
        if (!plata || !cobrado) {
            return std::nullopt;
        }
        // Subtracts by adding the total times -1, in decimals, so binary fractions cannot tip the
        // rounding to cents: "20" over 12.50 gives 7.50.
        const Decimal diferencia = *plata + *cobrado * Decimal(-1);
        return Dinero::deCentavos(diferencia.redondeado(2)).enDolares();
    } catch (const NumeroFueraDeRango&) {
        // Past any cash a register takes: no change to show.
        return std::nullopt;
    }
}

std::optional<LineaDeVuelto> lineaDeVuelto(const QString& forma, std::optional<double> vuelto,
                                           bool conCupon) {
    if (forma != u"efectivo" || !vuelto) {
        return std::nullopt;
    }
    if (faltaPlata(forma, vuelto, conCupon)) {
        // The change is negative here, so its sign is flipped: -2.50 reads as 2.50 missing.
        return LineaDeVuelto{QStringLiteral("No alcanza: faltan ") + dolares(-*vuelto), true};
    }
    return LineaDeVuelto{QStringLiteral("Vuelto: ") + dolares(*vuelto), false};
}

// A missing change is not a shortfall: an empty or unreadable amount gives false, and so does a
// change of exactly 0.
bool faltaPlata(const QString& forma, std::optional<double> vuelto, bool conCupon) {
    return forma == u"efectivo" && vuelto && *vuelto < 0 && !conCupon;
}

std::optional<DescuentoElegido> leerDescuento(const QString& tipo, const QString& texto) {
    const QString escrito = texto.trimmed();
    if (tipo == u"cupon") {
        if (escrito.isEmpty()) {
            return std::nullopt;
        }
        return DescuentoElegido{escrito.toUpper(), tipo, 0};
    }
    const std::optional<double> valor = decimalTecleado(conPuntoDecimal(escrito));
    // A percentage of exactly 100 passes and 100.5 does not; the upper limit does not apply to an
    // amount. Writing the test as "not above 0" also turns away a value that is not a number.
    if (!valor || !(*valor > 0) || (tipo == u"porcentaje" && *valor > 100)) {
        return std::nullopt;
    }
    return DescuentoElegido{std::nullopt, tipo, *valor};
}

bool pasaFiltroDeSocia(const SociaCaja& socia, const QString& filtro) {
    const QString t = filtro.trimmed().toLower();
    if (t.isEmpty()) {
        return true;
    }
    if (socia.nombre.value_or(QString()).toLower().contains(t)) {
        return true;
    }
    // Gathers the digits from anywhere in the text, so "098-765" becomes "098765" and then
    // "98765", which may match at any place in the number. "007" shrinks to "7" and is too short
    // to match.
    QString d;
    for (const QChar c : t) {
        if (c >= u'0' && c <= u'9') {
            d += c;
        }
    }
    while (d.startsWith(u'0')) {
        d.remove(0, 1);
    }
    return d.size() >= 3 && socia.numero.contains(d);
}

QString lineaDeResumen(const ResumenDelDia& resumen) {
    return QString::number(resumen.cuantas) +
           (resumen.cuantas == 1 ? QStringLiteral(" venta") : QStringLiteral(" ventas")) +
           QStringLiteral(" · ") + dolares(resumen.total);
}

QString lineaPorForma(const ResumenDelDia& resumen) {
    QStringList partes;
    for (const auto& [forma, total] : resumen.porForma) {
        partes << etiquetaDeForma(forma) + QStringLiteral(": ") + dolares(total);
    }
    return partes.join(QStringLiteral(" · "));
}

// A pending sale shows its state in place of a number. The time is moved to the local zone before
// it is cut to hours and minutes.
QString cabezaDeVenta(const VentaCaja& venta) {
    QString texto = venta.pendiente ? QStringLiteral("Pendiente de subir")
                                    : QStringLiteral("n.º ") + QString::number(venta.numero);
    texto += QStringLiteral(" · ") + venta.fecha.toLocalTime().toString(QStringLiteral("HH:mm"));
    if (venta.cliente && !venta.cliente->isEmpty()) {
        texto += QStringLiteral(" · ") + *venta.cliente;
    }
    return texto;
}

// An empty variant or seller counts as absent, so no bare brackets or trailing separator appear.
QString detalleDeVenta(const VentaCaja& venta) {
    QStringList lineas;
    for (const LineaVentaCaja& l : venta.lineas) {
        QString linea = QString::number(l.cantidad) + QStringLiteral(" × ") + l.nombre;
        if (l.variante && !l.variante->isEmpty()) {
            linea += QStringLiteral(" (") + *l.variante + u')';
        }
        lineas << linea;
    }
    QString texto = lineas.join(QStringLiteral(", ")) + QStringLiteral(" · ") +
                    etiquetaDeForma(venta.formaPago);
    if (venta.vendedor && !venta.vendedor->isEmpty()) {
        texto += QStringLiteral(" · ") + *venta.vendedor;
    }
    return texto;
}

QString lineaDeAnulada(const VentaCaja& venta) {
    QString texto = QStringLiteral("Anulada");
    if (venta.motivo && !venta.motivo->isEmpty()) {
        texto += QStringLiteral(": ") + *venta.motivo;
    }
    return texto;
}
