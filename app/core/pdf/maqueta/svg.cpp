/*
 * Parses SVG text once, in the DibujoSvg constructor, into a tree of Nodo plus a table of
 * gradients, and paints that tree on a PDF page as often as asked. LectorSvg walks the XML tokens
 * recursively, handing each element's computed style down to its children, while the free
 * functions turn attribute text into numbers, colours, transforms and paths. Gradients are looked
 * up by id only while painting, so a shape may name one defined after it. The Lectura ties both
 * halves together: the reader fills it, and afterwards it is only read.
 */
#include "core/pdf/maqueta/svg.h"

#include <QHash>
#include <QPainterPath>
#include <QRegularExpression>
#include <QTransform>
#include <QXmlStreamReader>

#include <cmath>
#include <stdexcept>

namespace dibujo_svg {

// The tipo decides which field counts: colorDe for a colour, id for a gradient. A default one
// paints nothing.
struct Pintura {
    enum Tipo { ninguna, color, degradado } tipo = ninguna;
    QColor colorDe;
    QString id;
};

// The inheritable properties. The defaults are what the root starts from: black fill, no stroke,
// width 1. Opacity of the element itself is left out on purpose, because it must not pass to
// children; it lives in Nodo.
struct EstiloSvg {
    Pintura relleno{Pintura::color, Qt::black, {}};
    Pintura trazo{};
    double grosor = 1;
    Extremo extremo = Extremo::plano;
    double opacidadRelleno = 1;
    double opacidadTrazo = 1;
    Qt::FillRule regla = Qt::WindingFill;
};

// One element of the tree, which owns its children by value. The transform m takes the node's
// coordinates to its parent's. Painting uses hijos when grupo is set, and camino with estilo
// otherwise.
struct Nodo {
    bool grupo = false;
    QTransform m;
    double opacidad = 1;
    std::vector<Nodo> hijos;  // a group's
    QPainterPath camino;      // a shape's, in its own coordinates
    EstiloSvg estilo;
};

// A gradient as written, before its reference is resolved. conParadas tells whether it has stops
// of its own; only when it has none does degradadoDe look at desde.
struct GradienteSvg {
    Degradado base;
    bool unidadesDeCaja = true;
    bool conParadas = false;
    QString desde;  // the gradient whose stops it takes, by id
};

// Every refusal goes through here. Being noreturn, it lets a function with a result, such as
// bandera in caminoSvg, end in a failure without a return.
[[noreturn]] void fallar(const QString& porque) {
    throw std::invalid_argument(("El dibujo no se puede leer: " + porque).toStdString());
}

// Only a bare number or one in "px" is understood: "12px" gives 12, while "12pt" gives siNo.
// Infinities and NaN also give siNo, so no such value reaches the geometry.
double numero(QStringView t, double siNo = 0) {
    QString s = t.trimmed().toString();
    if (s.endsWith(u"px")) {
        s.chop(2);
    }
    bool bien = false;
    const double v = s.toDouble(&bien);
    return bien && std::isfinite(v) ? v : siNo;
}

// A number or a percentage, as a fraction when `fraccion` (0.5 for "50%").
double medida(QStringView t, double siNo, double porciento) {
    // A percentage is taken of porciento, so "50%" with porciento 200 gives 100. A plain number is
    // returned as it is and porciento plays no part.
    const QString s = t.trimmed().toString();
    if (s.endsWith(u'%')) {
        return numero(QStringView(s).chopped(1), siNo * 100) / 100 * porciento;
    }
    return numero(s, siNo);
}

// Picks out the numbers wherever they stand and takes anything between them as a separator. A sign
// or a second point starts a new number: "10-5" gives 10 and -5, and "1.5.5" gives 1.5 and .5.
QList<double> numeros(QStringView t) {
    static const QRegularExpression re(
        QStringLiteral("[-+]?(?:\\d+\\.?\\d*|\\.\\d+)(?:[eE][-+]?\\d+)?"));
    QList<double> r;
    for (auto it = re.globalMatch(t); it.hasNext();) {
        r << it.next().captured(0).toDouble();
    }
    return r;
}

// Reads "rgb(...)" here and leaves names and "#" forms to QColor. One percent sign makes all three
// channels percentages, so 20% becomes 51; channels are clamped to 0..255 before rounding.
std::optional<QColor> colorSvg(QString t) {
    t = t.trimmed();
    if (t.startsWith(u"rgb(")) {
        const QList<double> v = numeros(t);
        if (v.size() >= 3) {
            const bool porciento = t.contains(u'%');
            auto canal = [&](double x) {
                return std::clamp(porciento ? x * 2.55 : x, 0.0, 255.0);
            };
            return QColor(int(std::lround(canal(v[0]))), int(std::lround(canal(v[1]))),
                          int(std::lround(canal(v[2]))));
        }
        return std::nullopt;
    }
    const QColor c(t);
    if (!c.isValid()) {
        return std::nullopt;
    }
    return c;
}

// An empty optional and a default Pintura mean different things: the first is text not understood,
// for which heredar keeps the parent's paint, and the second is an explicit "paint nothing".
std::optional<Pintura> pinturaSvg(const QString& texto) {
    const QString t = texto.trimmed();
    if (t == u"none" || t == u"transparent") {
        return Pintura{};
    }
    if (t.startsWith(u"url(")) {
        static const QRegularExpression re(QStringLiteral("^url\\(\\s*['\"]?#([^'\")\\s]+)"));
        const auto m = re.match(t);
        if (!m.hasMatch()) {
            return Pintura{};  // nothing outside this text is followed
        }
        return Pintura{Pintura::degradado, {}, m.captured(1)};
    }
    if (const auto c = colorSvg(t)) {
        return Pintura{Pintura::color, *c, {}};
    }
    return std::nullopt;
}

// Unknown functions, or ones with too few numbers, are passed over and the rest still apply.
QTransform transformacion(QStringView texto) {
    static const QRegularExpression re(QStringLiteral("(\\w+)\\s*\\(([^)]*)\\)"));
    QTransform total;
    for (auto it = re.globalMatch(texto); it.hasNext();) {
        const auto m = it.next();
        const QString tipo = m.captured(1);
        const QList<double> v = numeros(m.captured(2));
        QTransform t;
        if (tipo == u"translate" && !v.isEmpty()) {
            t.translate(v[0], v.value(1, 0));
        } else if (tipo == u"scale" && !v.isEmpty()) {
            t.scale(v[0], v.value(1, v[0]));
        } else if (tipo == u"rotate" && !v.isEmpty()) {
            // Turning about a point: QTransform applies the latest call to the points first, so
            // the centre goes to the origin, the turn follows, and the centre is put back.
            const double cx = v.value(1, 0), cy = v.value(2, 0);
            t.translate(cx, cy);
            t.rotate(v[0]);
            t.translate(-cx, -cy);
        } else if (tipo == u"matrix" && v.size() == 6) {
            t = QTransform(v[0], v[1], v[2], v[3], v[4], v[5]);
        } else if (tipo == u"skewX" && !v.isEmpty()) {
            t.shear(std::tan(v[0] * M_PI / 180), 0);
        } else if (tipo == u"skewY" && !v.isEmpty()) {
            t.shear(0, std::tan(v[0] * M_PI / 180));
        } else {
            continue;
        }
        // The list applies right to left: the last one acts on the points first.
        total = t * total;
    }
    return total;
}

// An elliptical arc as cubic curves, from the current point (SVG's endpoint form).
void arco(QPainterPath& p, QPointF desde, double rx, double ry, double giro, bool grande,
          bool horario, QPointF hasta) {
    // The path's current point must already be `desde`, since the curves are appended without a
    // move. Equal ends draw nothing, and a zero radius becomes a straight line, which also keeps
    // the divisions below from dividing by zero.
    if (desde == hasta) {
        return;
    }
    rx = std::abs(rx);
    ry = std::abs(ry);
    if (rx == 0 || ry == 0) {
        p.lineTo(hasta);
        return;
    }
    const double phi = giro * M_PI / 180, cp = std::cos(phi), sp = std::sin(phi);
    // Half the chord, turned into the ellipse's own axes, where the centre is easier to solve for.
    const double dx = (desde.x() - hasta.x()) / 2, dy = (desde.y() - hasta.y()) / 2;
    const double x1 = cp * dx + sp * dy, y1 = -sp * dx + cp * dy;
    // Above 1 the radii are too small to join both ends, so both grow by the same factor until
    // they just reach. For ends 10 apart and radii 3, lambda is 25/9 and the radii become 5.
    const double lambda = x1 * x1 / (rx * rx) + y1 * y1 / (ry * ry);
    if (lambda > 1) {
        rx *= std::sqrt(lambda);
        ry *= std::sqrt(lambda);
    }
    const double num = rx * rx * ry * ry - rx * rx * y1 * y1 - ry * ry * x1 * x1;
    const double den = rx * rx * y1 * y1 + ry * ry * x1 * x1;
    // The max guards against a numerator slightly below zero from rounding, which is likely just
    // after the radii have been enlarged; the square root would give NaN.
    double k = den == 0 ? 0 : std::sqrt(std::max(0.0, num / den));
    // Two ellipses of this size pass through both ends, with centres on opposite sides of the
    // chord. The two flags together choose the side.
    if (grande == horario) {
        k = -k;
    }
    const double cx1 = k * rx * y1 / ry, cy1 = -k * ry * x1 / rx;
    const double cx = cp * cx1 - sp * cy1 + (desde.x() + hasta.x()) / 2;
    const double cy = sp * cx1 + cp * cy1 + (desde.y() + hasta.y()) / 2;
    auto angulo = [](double ux, double uy, double vx, double vy) {
        return std::atan2(ux * vy - uy * vx, ux * vx + uy * vy);
    };
    const double t1 = angulo(1, 0, (x1 - cx1) / rx, (y1 - cy1) / ry);
    double dt = angulo((x1 - cx1) / rx, (y1 - cy1) / ry, (-x1 - cx1) / rx, (-y1 - cy1) / ry);
    // atan2 gives the shorter turn, between -π and π. A full turn is added or taken away when its
    // sign goes against the asked direction.
    if (!horario && dt > 0) {
        dt -= 2 * M_PI;
    } else if (horario && dt < 0) {
        dt += 2 * M_PI;
    }
    // One curve for each quarter turn at most, for accuracy. The small subtraction keeps rounding
    // from adding a piece to an exact multiple: half a turn gives 2 pieces, a paso of π/2 and an
    // alfa of about 0.5523.
    const int partes = int(std::ceil(std::abs(dt) / (M_PI / 2) - 1e-9));
    const double paso = dt / std::max(1, partes);
    const double alfa = 4.0 / 3 * std::tan(paso / 4);
    auto punto = [&](double t) {
        return QPointF(cx + rx * std::cos(t) * cp - ry * std::sin(t) * sp,
                       cy + rx * std::cos(t) * sp + ry * std::sin(t) * cp);
    };
    auto derivada = [&](double t) {
        return QPointF(-rx * std::sin(t) * cp - ry * std::cos(t) * sp,
                       -rx * std::sin(t) * sp + ry * std::cos(t) * cp);
    };
    double t = t1;
    for (int i = 0; i < std::max(1, partes); ++i) {
        const double t2 = t + paso;
        const QPointF a = punto(t), b = punto(t2);
        const QPointF c1 = a + alfa * derivada(t), c2 = b - alfa * derivada(t2);
        // The last piece ends on `hasta` itself rather than on the computed point, so rounding
        // doesn't open a gap before the next segment.
        p.cubicTo(c1, c2, i + 1 == std::max(1, partes) ? hasta : b);
        t = t2;
    }
}

// Path data: M L H V C S Q T A Z, upper case absolute, lower case relative.
QPainterPath caminoSvg(const QString& d) {
    // The lambdas below share the cursor i: each skips blanks and commas and leaves i after what
    // it read. actual is the current point, inicio the start of the subpath, control the last
    // control point and previo the last order in upper case.
    QPainterPath p;
    qsizetype i = 0;
    const qsizetype n = d.size();
    auto blancos = [&] {
        while (i < n && (d[i].isSpace() || d[i] == u',')) {
            ++i;
        }
    };
    auto hayNumero = [&] {
        blancos();
        return i < n && (d[i].isDigit() || d[i] == u'-' || d[i] == u'+' || d[i] == u'.');
    };
    // Stops at a second point or at a sign outside the exponent, so numbers may be written without
    // separators: "1.5.5" is read as 1.5 and then .5. Text that yields no finite number throws.
    auto leer = [&]() -> double {
        blancos();
        const qsizetype inicio = i;
        if (i < n && (d[i] == u'-' || d[i] == u'+')) {
            ++i;
        }
        bool punto = false;
        while (i < n && (d[i].isDigit() || (d[i] == u'.' && !punto))) {
            punto = punto || d[i] == u'.';
            ++i;
        }
        if (i < n && (d[i] == u'e' || d[i] == u'E')) {
            ++i;
            if (i < n && (d[i] == u'-' || d[i] == u'+')) {
                ++i;
            }
            while (i < n && d[i].isDigit()) {
                ++i;
            }
        }
        bool bien = false;
        const double v = QStringView(d).mid(inicio, i - inicio).toDouble(&bien);
        if (!bien || !std::isfinite(v)) {
            fallar(QStringLiteral("un número del camino no se entiende"));
        }
        return v;
    };
    // A flag is exactly one character, because flags may be run together with what follows: in
    // "0110" the flags are 0 and 1 and the next number is 10. Reading it with leer would swallow
    // all four digits.
    auto bandera = [&]() -> bool {
        blancos();
        if (i < n && (d[i] == u'0' || d[i] == u'1')) {
            return d[i++] == u'1';
        }
        fallar(QStringLiteral("un arco sin sus banderas"));
    };
    QPointF actual, inicio, control;
    QChar previo;
    QChar orden;
    while (true) {
        blancos();
        if (i >= n) {
            break;
        }
        // Without a new letter the previous order repeats with the next numbers, as in "L 1 1 2
        // 2".
        if (d[i].isLetter()) {
            orden = d[i++];
        } else if (orden.isNull()) {
            fallar(QStringLiteral("el camino no empieza por una orden"));
        }
        const bool rel = orden.isLower();
        const QChar o = orden.toUpper();
        const QPointF base = rel ? actual : QPointF();
        // Closing returns the current point to the start of the subpath, from where later relative
        // orders count. The order is cleared because Z takes no numbers: if it stayed, a number
        // after it would repeat Z forever without moving the cursor.
        if (o == u'Z') {
            p.closeSubpath();
            actual = inicio;
            previo = o;
            orden = QChar();
            continue;
        }
        if (!hayNumero()) {
            fallar(QStringLiteral("a la orden «") + orden + QStringLiteral("» le faltan números"));
        }
        if (o == u'M') {
            // Separate declarators are evaluated from left to right. Calling leer twice within the
            // arguments of one function call would leave the order of x and y unspecified; the
            // same holds for the orders below.
            const double x = leer(), y = leer();
            actual = base + QPointF(x, y);
            p.moveTo(actual);
            inicio = actual;
            orden = rel ? u'l' : u'L';  // pairs after a move are lines
        } else if (o == u'L') {
            const double x = leer(), y = leer();
            actual = base + QPointF(x, y);
            p.lineTo(actual);
        } else if (o == u'H') {
            actual.setX((rel ? actual.x() : 0) + leer());
            p.lineTo(actual);
        } else if (o == u'V') {
            actual.setY((rel ? actual.y() : 0) + leer());
            p.lineTo(actual);
        } else if (o == u'C') {
            const double a = leer(), b = leer(), c = leer(), e = leer(), f = leer(), g = leer();
            const QPointF c1 = base + QPointF(a, b);
            control = base + QPointF(c, e);
            actual = base + QPointF(f, g);
            p.cubicTo(c1, control, actual);
        } else if (o == u'S') {
            // The first control point mirrors the previous one about the current point, so it must
            // be worked out before control and actual change. With control (8, 10) and actual (10,
            // 10) it is (12, 10). After any order other than C or S it is the current point.
            const QPointF c1 = (previo == u'C' || previo == u'S') ? 2 * actual - control : actual;
            const double c = leer(), e = leer(), f = leer(), g = leer();
            control = base + QPointF(c, e);
            actual = base + QPointF(f, g);
            p.cubicTo(c1, control, actual);
        } else if (o == u'Q') {
            const double a = leer(), b = leer(), c = leer(), e = leer();
            control = base + QPointF(a, b);
            actual = base + QPointF(c, e);
            p.quadTo(control, actual);
        } else if (o == u'T') {
            // The mirrored point is stored in control, so a run of T orders keeps mirroring it.
            // After "Q 5 5 10 0" the first T uses (15, -5).
            control = (previo == u'Q' || previo == u'T') ? 2 * actual - control : actual;
            const double c = leer(), e = leer();
            actual = base + QPointF(c, e);
            p.quadTo(control, actual);
        } else if (o == u'A') {
            const double rx = leer(), ry = leer(), giro = leer();
            const bool grande = bandera(), horario = bandera();
            const double x = leer(), y = leer();
            const QPointF hasta = base + QPointF(x, y);
            arco(p, actual, rx, ry, giro, grande, horario, hasta);
            actual = hasta;
        } else {
            fallar(QStringLiteral("la orden «") + orden + QStringLiteral("» no se conoce"));
        }
        previo = o;
    }
    return p;
}

// Takes the numbers in pairs and drops an odd one at the end. Closing needs at least two points.
QPainterPath puntos(const QString& texto, bool cerrar) {
    const QList<double> v = numeros(texto);
    QPainterPath p;
    for (qsizetype i = 0; i + 1 < v.size(); i += 2) {
        if (i == 0) {
            p.moveTo(v[i], v[i + 1]);
        } else {
            p.lineTo(v[i], v[i + 1]);
        }
    }
    if (cerrar && v.size() >= 4) {
        p.closeSubpath();
    }
    return p;
}

}  // namespace dibujo_svg

// All that the text yields, filled by LectorSvg. raiz is in the coordinates of vista, and
// degradados is keyed by id without the "#".
struct DibujoSvg::Lectura {
    QRectF vista;
    dibujo_svg::Nodo raiz;
    QHash<QString, dibujo_svg::GradienteSvg> degradados;
};

namespace dibujo_svg {

// A recursive reader with two rules to keep. Each method that handles an element consumes it up to
// its end tag. And estiloPropio_ holds the attributes of the latest element only, so whatever a
// method needs from it must be taken before reading any child.
class LectorSvg {
public:
    explicit LectorSvg(const QString& texto) : xml_(texto) {}

    void leer(DibujoSvg::Lectura& l) {
        lectura_ = &l;
        while (!xml_.atEnd()) {
            const auto t = xml_.readNext();
            revisar(t);
            if (t == QXmlStreamReader::StartElement) {
                if (xml_.name() != u"svg") {
                    fallar(QStringLiteral("no empieza por <svg>"));
                }
                raiz();
                break;
            }
        }
        // skipCurrentElement doesn't pass through revisar, and an error inside it makes atEnd
        // true, which ends the loops without a throw. This check is what reports it.
        if (xml_.hasError()) {
            fallar(xml_.errorString());
        }
    }

private:
    // Called on each token readNext gives. Refusing the DTD token stops the reading before any
    // entity it declares can be used; the predefined ones, such as "&amp;", come as plain text and
    // pass.
    void revisar(QXmlStreamReader::TokenType t) {
        if (t == QXmlStreamReader::DTD || t == QXmlStreamReader::EntityReference) {
            fallar(QStringLiteral("trae declaraciones o entidades"));
        }
        if (t == QXmlStreamReader::Invalid) {
            fallar(xml_.errorString());
        }
    }

    QString atributo(QStringView nombre) const { return estiloPropio_.value(nombre.toString()); }

    // The element's presentation attributes and its "style", the latter winning.
    void tomarAtributos() {
        estiloPropio_.clear();
        for (const QXmlStreamAttribute& a : xml_.attributes()) {
            estiloPropio_.insert(a.qualifiedName().toString(), a.value().toString());
        }
        const QString estilo = estiloPropio_.value(QStringLiteral("style"));
        for (const QString& d : estilo.split(u';', Qt::SkipEmptyParts)) {
            // Splits at the first colon only, so a value may contain others. A piece with no colon
            // or no name before it is ignored.
            const qsizetype dos = d.indexOf(u':');
            if (dos > 0) {
                estiloPropio_.insert(d.left(dos).trimmed(), d.mid(dos + 1).trimmed());
            }
        }
    }

    // Works on a copy of the parent's style and overwrites what the element sets. Paint that isn't
    // understood, such as "inherit", keeps the parent's value, and so does an unreadable width; a
    // negative width becomes 0, which draws no stroke.
    EstiloSvg heredar(EstiloSvg e) const {
        if (const QString v = atributo(u"fill"); !v.isEmpty()) {
            if (const auto p = pinturaSvg(v)) {
                e.relleno = *p;
            }
        }
        if (const QString v = atributo(u"stroke"); !v.isEmpty()) {
            if (const auto p = pinturaSvg(v)) {
                e.trazo = *p;
            }
        }
        if (const QString v = atributo(u"stroke-width"); !v.isEmpty()) {
            e.grosor = std::max(0.0, numero(v, e.grosor));
        }
        if (const QString v = atributo(u"stroke-linecap"); !v.isEmpty()) {
            e.extremo = v == u"round"    ? Extremo::redondo
                        : v == u"square" ? Extremo::cuadrado
                                         : Extremo::plano;
        }
        if (const QString v = atributo(u"fill-opacity"); !v.isEmpty()) {
            e.opacidadRelleno = std::clamp(numero(v, 1), 0.0, 1.0);
        }
        if (const QString v = atributo(u"stroke-opacity"); !v.isEmpty()) {
            e.opacidadTrazo = std::clamp(numero(v, 1), 0.0, 1.0);
        }
        if (const QString v = atributo(u"fill-rule"); !v.isEmpty()) {
            e.regla = v == u"evenodd" ? Qt::OddEvenFill : Qt::WindingFill;
        }
        return e;
    }

    void raiz() {
        tomarAtributos();
        const QList<double> caja = numeros(atributo(u"viewBox"));
        // The view is settled before any child is read, since gradients in user units take their
        // percentages from it. Without a usable viewBox, a width of "200px" and a height of "100"
        // give the view (0, 0, 200, 100).
        if (caja.size() == 4 && caja[2] > 0 && caja[3] > 0) {
            lectura_->vista = QRectF(caja[0], caja[1], caja[2], caja[3]);
        } else {
            const double w = numero(atributo(u"width")), h = numero(atributo(u"height"));
            if (w <= 0 || h <= 0) {
                fallar(QStringLiteral("no tiene caja de vista ni tamaño"));
            }
            lectura_->vista = QRectF(0, 0, w, h);
        }
        lectura_->raiz.grupo = true;
        const EstiloSvg estilo = heredar(EstiloSvg{});
        hijos(lectura_->raiz, estilo);
    }

    // Reads up to the end of the current element, adding what it draws to `grupo`.
    void hijos(Nodo& grupo, const EstiloSvg& estilo) {
        // The end tag seen here belongs to the current element only because elemento has consumed
        // each child whole. Leaving a child's end tag unread would end this loop too early.
        while (!xml_.atEnd()) {
            const auto t = xml_.readNext();
            revisar(t);
            if (t == QXmlStreamReader::EndElement) {
                return;
            }
            if (t != QXmlStreamReader::StartElement) {
                continue;
            }
            elemento(grupo, estilo);
        }
    }

    void elemento(Nodo& grupo, const EstiloSvg& heredado) {
        const QString nombre = xml_.name().toString();
        tomarAtributos();
        if (nombre == u"linearGradient" || nombre == u"radialGradient") {
            degradado(nombre == u"radialGradient");
            return;
        }
        if (nombre == u"defs") {
            Nodo apartado;
            hijos(apartado, heredado);  // only the gradients in it count
            return;
        }
        Nodo nodo;
        nodo.m = transformacion(atributo(u"transform"));
        // Kept on the node and not in the style, so that pintarNodo applies it once and children
        // don't inherit it.
        nodo.opacidad = std::clamp(numero(atributo(u"opacity"), 1), 0.0, 1.0);
        nodo.estilo = heredar(heredado);
        // Skipping the whole element leaves out its descendants too, along with any gradients
        // defined inside.
        if (atributo(u"display") == u"none") {
            xml_.skipCurrentElement();
            return;
        }
        if (nombre == u"g") {
            nodo.grupo = true;
            const EstiloSvg estilo = nodo.estilo;
            hijos(nodo, estilo);
            grupo.hijos.push_back(std::move(nodo));
            return;
        }
        QPainterPath c;
        auto n = [this](QStringView a) {
            return numero(atributo(a));
        };
        if (nombre == u"path") {
            c = caminoSvg(atributo(u"d"));
        } else if (nombre == u"circle") {
            // Without a positive radius the path stays empty, and pintarNodo paints nothing for
            // it.
            const double r = n(u"r");
            if (r > 0) {
                c.addEllipse(QPointF(n(u"cx"), n(u"cy")), r, r);
            }
        } else if (nombre == u"ellipse") {
            const double rx = n(u"rx"), ry = n(u"ry");
            if (rx > 0 && ry > 0) {
                c.addEllipse(QPointF(n(u"cx"), n(u"cy")), rx, ry);
            }
        } else if (nombre == u"rect") {
            const QRectF r(n(u"x"), n(u"y"), n(u"width"), n(u"height"));
            double rx = n(u"rx"), ry = n(u"ry");
            // A missing radius copies the other one, and each is then limited to half its side: rx
            // 4 alone on a 6 by 20 rectangle gives 3 and 4.
            if (atributo(u"rx").isEmpty()) {
                rx = ry;
            }
            if (atributo(u"ry").isEmpty()) {
                ry = rx;
            }
            if (!r.isEmpty()) {
                c.addRoundedRect(r, std::min(rx, r.width() / 2), std::min(ry, r.height() / 2));
            }
        } else if (nombre == u"line") {
            c.moveTo(n(u"x1"), n(u"y1"));
            c.lineTo(n(u"x2"), n(u"y2"));
        } else if (nombre == u"polygon" || nombre == u"polyline") {
            c = puntos(atributo(u"points"), nombre == u"polygon");
        } else {
            // Text, pictures, uses and the rest are not drawn.
            xml_.skipCurrentElement();
            return;
        }
        xml_.skipCurrentElement();
        // The rule travels inside the path, as pintarNodo passes no separate one to the page.
        c.setFillRule(nodo.estilo.regla);
        nodo.camino = c;
        grupo.hijos.push_back(std::move(nodo));
    }

    void degradado(bool radial) {
        GradienteSvg g;
        g.base.tipo = radial ? Degradado::radial : Degradado::lineal;
        const QString id = atributo(u"id");
        g.unidadesDeCaja = atributo(u"gradientUnits") != u"userSpaceOnUse";
        const QRectF v = lectura_->vista;
        // In box units "50%" is 0.5; in user units, with a view 200 wide, it is 100. Both lambdas
        // read estiloPropio_, so they serve only until the first stop replaces it.
        auto x = [&](QStringView a, double siNo) {
            const QString t = atributo(a);
            return t.isEmpty() ? siNo : medida(t, siNo, g.unidadesDeCaja ? 1 : v.width());
        };
        auto y = [&](QStringView a, double siNo) {
            const QString t = atributo(a);
            return t.isEmpty() ? siNo : medida(t, siNo, g.unidadesDeCaja ? 1 : v.height());
        };
        const double ancho = g.unidadesDeCaja ? 1 : v.width(),
                     alto = g.unidadesDeCaja ? 1 : v.height();
        if (radial) {
            g.base.centro = {x(u"cx", 0.5 * ancho), y(u"cy", 0.5 * alto)};
            g.base.radio = x(u"r", 0.5 * ancho);
            // The focus falls back to the centre, which therefore has to be set first.
            g.base.foco = {x(u"fx", g.base.centro.x()), y(u"fy", g.base.centro.y())};
        } else {
            g.base.desde = {x(u"x1", 0), y(u"y1", 0)};
            g.base.hasta = {x(u"x2", ancho), y(u"y2", 0)};
        }
        g.base.enCaja = g.unidadesDeCaja;
        QString href = atributo(u"href");
        if (href.isEmpty()) {
            // Attributes are stored under their qualified names, prefix included, hence the two
            // spellings. Only a "#id" is taken as a reference.
            href = atributo(u"xlink:href");
        }
        if (href.startsWith(u'#')) {
            g.desde = href.mid(1);
        }
        while (!xml_.atEnd()) {
            const auto t = xml_.readNext();
            revisar(t);
            if (t == QXmlStreamReader::EndElement) {
                break;
            }
            if (t != QXmlStreamReader::StartElement) {
                continue;
            }
            if (xml_.name() == u"stop") {
                tomarAtributos();
                const double o = std::clamp(medida(atributo(u"offset"), 0, 1), 0.0, 1.0);
                QColor c = colorSvg(atributo(u"stop-color")).value_or(QColor(Qt::black));
                // Offsets never go backwards: a stop at 0.3 after one at 0.6 is stored at 0.6.
                const double previo = g.base.paradas.isEmpty() ? 0 : g.base.paradas.last().first;
                g.base.paradas.append({std::max(o, previo), c});
                g.conParadas = true;
            }
            xml_.skipCurrentElement();
        }
        // A gradient without an id can't be named by any shape, so it is dropped. A repeated id
        // replaces the earlier entry.
        if (!id.isEmpty()) {
            lectura_->degradados.insert(id, g);
        }
    }

    QXmlStreamReader xml_;
    DibujoSvg::Lectura* lectura_ = nullptr;
    QHash<QString, QString> estiloPropio_;
};

// The gradient's stops, following "#id" references within the text (never in a loop).
std::optional<Degradado> degradadoDe(const DibujoSvg::Lectura& l, const QString& id) {
    auto it = l.degradados.constFind(id);
    if (it == l.degradados.constEnd()) {
        return std::nullopt;
    }
    // The geometry is the gradient's own; only the stops may come from another.
    Degradado d = it->base;
    QString siguiente = it->desde;
    // The limit of 8 steps ends a circle such as "a" to "b" to "a". If "a" refers to "b" and "b"
    // to "c", which has stops, the second step finds them.
    for (int vuelta = 0; !it->conParadas && !siguiente.isEmpty() && vuelta < 8; ++vuelta) {
        auto otro = l.degradados.constFind(siguiente);
        if (otro == l.degradados.constEnd()) {
            break;
        }
        if (otro->conParadas) {
            d.paradas = otro->base.paradas;
            break;
        }
        siguiente = otro->desde;
    }
    // A returned gradient has at least one stop, on which pintarNodo relies when it takes the
    // first.
    if (d.paradas.isEmpty()) {
        return std::nullopt;
    }
    return d;
}

void pintarNodo(PaginaPdf& pagina, const DibujoSvg::Lectura& l, const Nodo& n) {
    // A translucent group is painted apart and blended once as a whole; fading each child instead
    // would let overlapping ones show through each other. A shape multiplies its opacity into its
    // paints: 0.5 with a fill-opacity of 0.5 gives 0.25.
    const bool apartado = n.grupo && n.opacidad < 1;
    if (apartado) {
        pagina.empezarGrupo();
    }
    pagina.guardar();
    if (!n.m.isIdentity()) {
        pagina.transformar(n.m);
    }
    if (n.grupo) {
        for (const Nodo& h : n.hijos) {
            pintarNodo(pagina, l, h);
        }
    } else if (!n.camino.isEmpty()) {
        const EstiloSvg& e = n.estilo;
        const double op = n.opacidad;
        if (e.relleno.tipo == Pintura::color) {
            pagina.forma(n.camino, e.relleno.colorDe, std::nullopt, e.opacidadRelleno * op);
        } else if (e.relleno.tipo == Pintura::degradado) {
            if (const auto d = degradadoDe(l, e.relleno.id)) {
                pagina.degradado(n.camino, *d, e.opacidadRelleno * op);
            }
        }
        // The stroke comes after the fill and so lies over its inner half.
        if (e.trazo.tipo != Pintura::ninguna && e.grosor > 0) {
            Trazo t;
            t.grosor = e.grosor;
            t.extremo = e.extremo;
            t.color = e.trazo.colorDe;
            if (e.trazo.tipo == Pintura::degradado) {
                // A stroke takes its gradient's first colour.
                const auto d = degradadoDe(l, e.trazo.id);
                t.color = d ? d->paradas.first().second : QColor(Qt::black);
            }
            QPainterPath abierto = n.camino;
            pagina.forma(abierto, std::nullopt, t, e.opacidadTrazo * op);
        }
    }
    pagina.restaurar();
    if (apartado) {
        pagina.terminarGrupo(n.opacidad);
    }
}

}  // namespace dibujo_svg

using namespace dibujo_svg;

// A failure throws before the object exists, so the other methods can use lectura_ without
// checking it. The view is never empty here, which lets pintar divide by its sides.
DibujoSvg::DibujoSvg(const QString& svg, double ancho, double alto) : ancho_(ancho), alto_(alto) {
    auto l = std::make_shared<Lectura>();
    LectorSvg(svg).leer(*l);
    if (l->vista.isEmpty()) {
        fallar(QStringLiteral("no hay <svg>"));
    }
    lectura_ = std::move(l);
}

DibujoSvg::~DibujoSvg() = default;

QRectF DibujoSvg::vista() const {
    return lectura_->vista;
}

void DibujoSvg::pintar(PaginaPdf& pagina, const QRectF& caja) const {
    const QRectF v = lectura_->vista;
    if (caja.isEmpty()) {
        return;
    }
    // The smaller scale fits both sides, and the spare room is halved. A view of 100 by 50 at the
    // origin, in a 200 by 200 box at the origin, gets s 2, tx 0 and ty 50.
    const double s = std::min(caja.width() / v.width(), caja.height() / v.height());
    const double tx = caja.left() + (caja.width() - v.width() * s) / 2 - v.left() * s;
    const double ty = caja.top() + (caja.height() - v.height() * s) / 2 - v.top() * s;
    pagina.guardar();
    // The cut comes before the transform because caja is in the page's coordinates, not the
    // drawing's.
    pagina.recortar(caja);
    pagina.transformar(QTransform(s, 0, 0, s, tx, ty));
    pintarNodo(pagina, *lectura_, lectura_->raiz);
    pagina.restaurar();
}
