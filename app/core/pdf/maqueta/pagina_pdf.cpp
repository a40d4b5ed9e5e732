#include "core/pdf/maqueta/pagina_pdf.h"

#include "core/pdf/maqueta/fuentes_del_documento.h"

#include <podofo/podofo.h>

#include <algorithm>
#include <cmath>

using namespace PoDoFo;

namespace {

// A plain decimal: no exponent, at most four places, no trailing zeros.
QByteArray num(double v) {
    if (std::abs(v) < 0.00005) {
        return "0";
    }
    QByteArray t = QByteArray::number(v, 'f', 4);
    while (t.endsWith('0')) {
        t.chop(1);
    }
    if (t.endsWith('.')) {
        t.chop(1);
    }
    return t;
}

QByteArray par(QPointF p) {
    return num(p.x()) + ' ' + num(p.y());
}

}  // namespace

PaginaPdf::PaginaPdf(PdfMemDocument* documento, int indice, FuentesDelDocumento* fuentes,
                     double ancho, double alto)
    : documento_(documento),
      indice_(indice),
      fuentes_(fuentes),
      ancho_(ancho),
      alto_(alto),
      // The flip to top-left coordinates that every page's operators start with.
      actual_(1, 0, 0, -1, 0, alto) {}

PaginaPdf::~PaginaPdf() = default;

// Asked for each time: the page objects PoDoFo hands out do not outlive its page cache.
PdfPage* PaginaPdf::pagina() const {
    return documento_->GetPage(indice_);
}

void PaginaPdf::color(const QColor& c, bool relleno) {
    operadores_ += num(c.redF()) + ' ' + num(c.greenF()) + ' ' + num(c.blueF()) +
                   (relleno ? " rg\n" : " RG\n");
}

void PaginaPdf::opacidad(double relleno, double trazo) {
    if (relleno >= 1 && trazo >= 1) {
        return;
    }
    const QByteArray nombre = fuentes_->estado(relleno, trazo);
    if (!estadosUsados_.contains(nombre)) {
        estadosUsados_.append(nombre);
    }
    operadores_ += '/' + nombre + " gs\n";
}

void PaginaPdf::texto(QStringView texto, const EstiloDeTexto& estilo, QPointF arriba) {
    textos({{texto, arriba.x()}}, estilo, arriba.y());
}

void PaginaPdf::textos(const QList<std::pair<QStringView, double>>& tramos,
                       const EstiloDeTexto& estilo, double arriba) {
    if (std::all_of(tramos.begin(), tramos.end(),
                    [](const auto& t) { return t.first.isEmpty(); })) {
        return;
    }
    const FuenteTrueType& f = *estilo.fuente;
    const QByteArray nombre = fuentes_->nombre(estilo.fuente);
    if (!fuentesUsadas_.contains(nombre)) {
        fuentesUsadas_.append(nombre);
    }
    const double base = arriba + double(f.ascenso()) / f.unidadesPorEm() * estilo.tamano;
    operadores_ += "q\n";
    opacidad(estilo.opacidad, 1);
    color(estilo.color, true);
    operadores_ += "BT\n/" + nombre + ' ' + num(estilo.tamano) + " Tf\n";
    if (estilo.espaciado != 0) {
        operadores_ += num(estilo.espaciado) + " Tc\n";
    }
    for (const auto& [texto, x] : tramos) {
        if (texto.isEmpty()) {
            continue;
        }
        // The text matrix turns the page's flip back, so glyphs stand upright.
        operadores_ += "1 0 0 -1 " + num(x) + ' ' + num(base) + " Tm\n";
        operadores_ += fuentes_->glifos(estilo.fuente, texto) + " Tj\n";
    }
    operadores_ += "ET\nQ\n";
}

void PaginaPdf::camino(const QRectF& c, double radio) {
    const double r = std::min({radio, c.width() / 2, c.height() / 2});
    if (r <= 0) {
        operadores_ +=
            num(c.x()) + ' ' + num(c.y()) + ' ' + num(c.width()) + ' ' + num(c.height()) + " re\n";
        return;
    }
    // Quarter circles as cubic curves.
    const double k = r * 0.5522847498;
    const double x0 = c.left(), y0 = c.top(), x1 = c.right(), y1 = c.bottom();
    auto curva = [&](QPointF a, QPointF b, QPointF fin) {
        operadores_ += par(a) + ' ' + par(b) + ' ' + par(fin) + " c\n";
    };
    operadores_ += par({x0 + r, y0}) + " m\n" + par({x1 - r, y0}) + " l\n";
    curva({x1 - r + k, y0}, {x1, y0 + r - k}, {x1, y0 + r});
    operadores_ += par({x1, y1 - r}) + " l\n";
    curva({x1, y1 - r + k}, {x1 - r + k, y1}, {x1 - r, y1});
    operadores_ += par({x0 + r, y1}) + " l\n";
    curva({x0 + r - k, y1}, {x0, y1 - r + k}, {x0, y1 - r});
    operadores_ += par({x0, y0 + r}) + " l\n";
    curva({x0, y0 + r - k}, {x0 + r - k, y0}, {x0 + r, y0});
    operadores_ += "h\n";
}

void PaginaPdf::trazar(const Trazo& t) {
    color(t.color, false);
    operadores_ += num(t.grosor) + " w\n[";
    for (qsizetype i = 0; i < t.guiones.size(); ++i) {
        operadores_ += (i ? " " : "") + num(t.guiones[i]);
    }
    operadores_ += "] 0 d\n";
}

void PaginaPdf::caja(const QRectF& c, const std::optional<QColor>& relleno,
                     const std::optional<Trazo>& borde, double radio, double opacidadCaja) {
    if (!relleno && !borde) {
        return;
    }
    operadores_ += "q\n";
    opacidad(relleno ? opacidadCaja : 1, borde ? opacidadCaja * borde->opacidad : 1);
    if (relleno) {
        color(*relleno, true);
    }
    if (borde) {
        trazar(*borde);
    }
    camino(c, radio);
    operadores_ += relleno && borde ? "B\nQ\n" : relleno ? "f\nQ\n" : "S\nQ\n";
}

void PaginaPdf::linea(QPointF desde, QPointF hasta, const Trazo& t) {
    operadores_ += "q\n";
    opacidad(1, t.opacidad);
    trazar(t);
    operadores_ += par(desde) + " m\n" + par(hasta) + " l\nS\nQ\n";
}

void PaginaPdf::guardar() {
    pila_.append(actual_);
    operadores_ += "q\n";
}

void PaginaPdf::restaurar() {
    if (pila_.isEmpty()) {
        return;
    }
    actual_ = pila_.takeLast();
    operadores_ += "Q\n";
}

void PaginaPdf::concatenar(const QTransform& m) {
    actual_ = m * actual_;
    operadores_ += num(m.m11()) + ' ' + num(m.m12()) + ' ' + num(m.m21()) + ' ' + num(m.m22()) +
                   ' ' + num(m.dx()) + ' ' + num(m.dy()) + " cm\n";
}

void PaginaPdf::trasladar(double dx, double dy) {
    concatenar(QTransform::fromTranslate(dx, dy));
}

void PaginaPdf::rotar(double grados, QPointF centro) {
    const double a = grados * M_PI / 180;
    const double c = std::cos(a), s = std::sin(a);
    // In top-left coordinates (y downward) this matrix turns clockwise as seen.
    concatenar(QTransform(c, s, -s, c, centro.x() - c * centro.x() + s * centro.y(),
                          centro.y() - s * centro.x() - c * centro.y()));
}

void PaginaPdf::recortar(const QRectF& c) {
    camino(c, 0);
    operadores_ += "W n\n";
}

void PaginaPdf::ponerEntrada(const QByteArray& clave, const PdfObject& valor) {
    PdfDictionary& d = pagina()->GetObject()->GetDictionary();
    d.RemoveKey(PdfName(clave.toStdString()));
    d.AddKey(PdfName(clave.toStdString()), valor);
}

void PaginaPdf::ponerNumeros(const QByteArray& clave, const QList<double>& numeros) {
    PdfArray lista;
    for (double v : numeros) {
        lista.push_back(PdfObject(v));
    }
    ponerEntrada(clave, PdfObject(lista));
}

void PaginaPdf::terminar() {
    while (!pila_.isEmpty()) {
        restaurar();
    }
    const QByteArray todo = "1 0 0 -1 0 " + num(alto_) + " cm\n" + operadores_;
    PdfPage* estaPagina = pagina();
    PdfObject* contenido = estaPagina->GetContentsForAppending();
    contenido->GetStream()->Set(todo.constData(), todo.size());

    PdfObject* recursos = estaPagina->GetResources();
    auto anadir = [&](const char* grupo, const QList<QByteArray>& nombres) {
        if (nombres.isEmpty()) {
            return;
        }
        PdfDictionary d;
        for (const QByteArray& n : nombres) {
            d.AddKey(PdfName(n.toStdString()), fuentes_->objeto(n)->Reference());
        }
        recursos->GetDictionary().AddKey(grupo, d);
    };
    anadir("Font", fuentesUsadas_);
    anadir("ExtGState", estadosUsados_);
}
