/*
 * Turns drawing calls into the operators of one PDF page, gathered as text in `operadores_`, while
 * `usados_` keeps the names of the fonts, states, pictures and shadings they mention. `guardar`,
 * `restaurar` and `concatenar` write the transformations and mirror them in `actual_` and `pila_`,
 * so that links can be placed in page space. A group sets both buffers aside and starts new ones.
 * The page's stream, its resources, the groups and the link annotations are written by `terminar`,
 * which has to come after the last drawing call; shadings and pictures enter the document as they
 * are drawn.
 */
#include "core/pdf/maqueta/pagina_pdf.h"

#include "core/pdf/maqueta/fuentes_del_documento.h"
#include "core/pdf/maqueta/imagen_pdf.h"

#include <QPainterPath>
#include <QUrl>

#include <podofo/podofo.h>

#include <algorithm>
#include <cmath>

using namespace PoDoFo;

namespace {

// A plain decimal: no exponent, at most four places, no trailing zeros.
QByteArray num(double v) {
    // Without this, a tiny negative such as -0.00004 would come out as "-0".
    if (std::abs(v) < 0.00005) {
        return "0";
    }
    // Four decimals guarantee a point, so the stripping stops there and leaves the whole part
    // alone: 100 goes "100.0000", "100.", "100", and 12.5 ends as "12.5".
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

QByteArray elemento(const QPainterPath::Element& e) {
    return num(e.x) + ' ' + num(e.y);
}

}  // namespace

// Keeps `documento` and `fuentes` as plain pointers it does not own, so both must outlive the
// page. `actual_` starts as the matrix that `terminar` writes before the operators: on a page 800
// high, (10, 20) lands at (10, 780).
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

// "rg" sets the fill colour and "RG" the stroke colour, with components from 0 to 1. The alpha of
// `c` is not written; transparency goes through `opacidad`.
void PaginaPdf::color(const QColor& c, bool relleno) {
    operadores_ += num(c.redF()) + ' ' + num(c.greenF()) + ' ' + num(c.blueF()) +
                   (relleno ? " rg\n" : " RG\n");
}

// The state holds until the enclosing "Q", so callers write their "q" first. Two opaque values
// write nothing, which relies on the state outside being opaque too.
void PaginaPdf::opacidad(double relleno, double trazo) {
    if (relleno >= 1 && trazo >= 1) {
        return;
    }
    const QByteArray nombre = fuentes_->estado(relleno, trazo);
    usar(usados_.estados, nombre);
    operadores_ += '/' + nombre + " gs\n";
}

void PaginaPdf::texto(QStringView texto, const EstiloDeTexto& estilo, QPointF arriba) {
    textos({{texto, arriba.x()}}, estilo, arriba.y());
}

void PaginaPdf::textos(const QList<std::pair<QStringView, double>>& tramos,
                       const EstiloDeTexto& estilo, double arriba) {
    // With no text to show, the font is neither looked at nor listed in the page's resources, so
    // `estilo.fuente` has to be set only when some run has text.
    if (std::all_of(tramos.begin(), tramos.end(),
                    [](const auto& t) { return t.first.isEmpty(); })) {
        return;
    }
    const FuenteTrueType& f = *estilo.fuente;
    const QByteArray nombre = fuentes_->nombre(estilo.fuente);
    usar(usados_.fuentes, nombre);
    // The ascent is in font units and is scaled to the size: 1800 of 2000 units at size 10 puts
    // the baseline 9 points below `arriba`.
    const double base = arriba + double(f.ascenso()) / f.unidadesPorEm() * estilo.tamano;
    // The colour, the opacity and the character spacing all end with the "Q", so a later text
    // without `espaciado` need not reset "Tc".
    operadores_ += "q\n";
    opacidad(estilo.opacidad, 1);
    color(estilo.color, true);
    operadores_ += "BT\n/" + nombre + ' ' + num(estilo.tamano) + " Tf\n";
    if (estilo.espaciado != 0) {
        operadores_ += num(estilo.espaciado) + " Tc\n";
    }
    // "Tm" replaces the text position instead of adding to it, so each x counts from the same
    // origin, whatever the width of the run before.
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

// Adds only the path; the caller must follow it with an operator that paints or clips. State
// operators such as colours and line widths have to come before it, since PDF does not allow them
// between a path and its painting.
void PaginaPdf::camino(const QRectF& c, double radio) {
    // The radius cannot pass half the shorter side, or the corners would overlap: a box of 100 ×
    // 20 with radius 15 gets 10, and its short sides become half circles.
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
    // Runs from the end of the top-left corner along the top, then right, bottom and left, with
    // one curve at each corner; the last one ends where the path began.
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

// Keeps each name once, in order of first use. A name that the operators mention but no list holds
// would have no entry in the resources that `terminar` builds.
void PaginaPdf::usar(QList<QByteArray>& lista, const QByteArray& nombre) {
    if (!lista.contains(nombre)) {
        lista.append(nombre);
    }
}

void PaginaPdf::camino(const QPainterPath& c) {
    for (int i = 0; i < c.elementCount(); ++i) {
        const QPainterPath::Element e = c.elementAt(i);
        if (e.isMoveTo()) {
            if (i > 0) {
                operadores_ += "h\n";
            }
            operadores_ += elemento(e) + " m\n";
        } else if (e.isLineTo()) {
            // A Qt curve takes three elements in a row: the first control point, the second and
            // the end. They make one "c", and `i` skips the two already used.
            operadores_ += elemento(e) + " l\n";
        } else if (e.isCurveTo() && i + 2 < c.elementCount()) {
            operadores_ += elemento(e) + ' ' + elemento(c.elementAt(i + 1)) + ' ' +
                           elemento(c.elementAt(i + 2)) + " c\n";
            i += 2;
        }
    }
}

// Sets the stroke's state without drawing. It must run inside the caller's "q" and before the
// path. `t.opacidad` is left to the caller, which combines it with the opacity of the whole shape.
void PaginaPdf::trazar(const Trazo& t) {
    color(t.color, false);
    // Flat ends are the PDF default and need no operator. Round ends also bring round joins ("1
    // j"); square ends leave the joins as they are.
    if (t.extremo != Extremo::plano) {
        operadores_ += t.extremo == Extremo::redondo ? "1 J\n1 j\n" : "2 J\n";
    }
    // Dashes of 3 and 2 points give "[3 2] 0 d"; an empty list gives "[] 0 d", a solid line.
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
    // The outline's own opacity multiplies that of the box: 0.5 and 0.5 give a stroke of 0.25. A
    // part that is not drawn counts as 1, so it does not call for a state by itself.
    opacidad(relleno ? opacidadCaja : 1, borde ? opacidadCaja * borde->opacidad : 1);
    if (relleno) {
        color(*relleno, true);
    }
    if (borde) {
        trazar(*borde);
    }
    camino(c, radio);
    // "B" fills and then strokes the same path, "f" only fills and "S" only strokes.
    operadores_ += relleno && borde ? "B\nQ\n" : relleno ? "f\nQ\n" : "S\nQ\n";
}

void PaginaPdf::forma(const QPainterPath& c, const std::optional<QColor>& relleno,
                      const std::optional<Trazo>& borde, double opacidadForma) {
    if ((!relleno && !borde) || c.isEmpty()) {
        return;
    }
    operadores_ += "q\n";
    opacidad(relleno ? opacidadForma : 1, borde ? opacidadForma * borde->opacidad : 1);
    if (relleno) {
        color(*relleno, true);
    }
    if (borde) {
        trazar(*borde);
    }
    camino(c);
    // The starred operators fill by the even-odd rule, the plain ones by the winding rule. It
    // decides what counts as inside, so a lone stroke does not need it.
    const bool parImpar = c.fillRule() == Qt::OddEvenFill;
    if (relleno && borde) {
        operadores_ += parImpar ? "B*\n" : "B\n";
    } else if (relleno) {
        operadores_ += parImpar ? "f*\n" : "f\n";
    } else {
        operadores_ += "S\n";
    }
    operadores_ += "Q\n";
}

void PaginaPdf::degradado(const QPainterPath& c, const Degradado& g, double opacidadForma) {
    if (c.isEmpty() || g.paradas.isEmpty()) {
        return;
    }
    // Colours from 0 to 1, the first and last stops held beyond their offsets.
    QList<std::pair<double, QColor>> paradas = g.paradas;
    // After these two steps there are at least two stops and they span 0 to 1. Red at 0.2 and blue
    // at 0.8 become red at 0 and 0.2, blue at 0.8 and 1; a single stop gives one flat colour.
    if (paradas.first().first > 0) {
        paradas.prepend({0, paradas.first().second});
    }
    if (paradas.last().first < 1) {
        paradas.append({1, paradas.last().second});
    }
    auto rgb = [](const QColor& k) {
        PdfArray a;
        a.push_back(PdfObject(k.redF()));
        a.push_back(PdfObject(k.greenF()));
        a.push_back(PdfObject(k.blueF()));
        return a;
    };
    // One stretch between two stops: an exponential function with exponent 1, which is a straight
    // blend from `a` to `b`.
    auto tramo = [&](const QColor& a, const QColor& b) {
        PdfDictionary f;
        f.AddKey("FunctionType", PdfObject(pdf_int64(2)));
        PdfArray dominio;
        dominio.push_back(PdfObject(0.0));
        dominio.push_back(PdfObject(1.0));
        f.AddKey("Domain", dominio);
        f.AddKey("C0", rgb(a));
        f.AddKey("C1", rgb(b));
        f.AddKey("N", PdfObject(1.0));
        return f;
    };
    PdfDictionary funcion;
    if (paradas.size() == 2) {
        funcion = tramo(paradas[0].second, paradas[1].second);
    } else {
        // Three or more stops need a stitching function that joins one blend per pair of
        // neighbours. `Bounds` holds just the inner offsets, one fewer than the functions, and
        // `Encode` stretches each piece back to 0 to 1. The four stops of red at 0, red at 0.2,
        // blue at 0.8 and blue at 1 give three functions and the bounds 0.2 and 0.8.
        funcion.AddKey("FunctionType", PdfObject(pdf_int64(3)));
        PdfArray dominio, funciones, limites, codificar;
        dominio.push_back(PdfObject(0.0));
        dominio.push_back(PdfObject(1.0));
        for (qsizetype i = 0; i + 1 < paradas.size(); ++i) {
            funciones.push_back(PdfObject(tramo(paradas[i].second, paradas[i + 1].second)));
            if (i > 0) {
                limites.push_back(PdfObject(std::clamp(paradas[i].first, 0.0, 1.0)));
            }
            codificar.push_back(PdfObject(0.0));
            codificar.push_back(PdfObject(1.0));
        }
        funcion.AddKey("Domain", dominio);
        funcion.AddKey("Functions", funciones);
        funcion.AddKey("Bounds", limites);
        funcion.AddKey("Encode", codificar);
    }
    PdfArray coordenadas;
    // A linear shading takes its two end points. A radial one takes two circles: the first has
    // radius 0 at `foco`, the second has `radio` about `centro`.
    if (g.tipo == Degradado::lineal) {
        for (double v : {g.desde.x(), g.desde.y(), g.hasta.x(), g.hasta.y()}) {
            coordenadas.push_back(PdfObject(v));
        }
    } else {
        for (double v : {g.foco.x(), g.foco.y(), 0.0, g.centro.x(), g.centro.y(), g.radio}) {
            coordenadas.push_back(PdfObject(v));
        }
    }
    // The end colours go on past both ends, so the shape is also painted where it reaches beyond
    // the gradient.
    PdfArray extender;
    extender.push_back(PdfVariant(true));
    extender.push_back(PdfVariant(true));
    PdfObject* sombreado = documento_->GetObjects().CreateObject();
    PdfDictionary& d = sombreado->GetDictionary();
    d.AddKey("ShadingType", PdfObject(pdf_int64(g.tipo == Degradado::lineal ? 2 : 3)));
    d.AddKey("ColorSpace", PdfName("DeviceRGB"));
    d.AddKey("Coords", coordenadas);
    d.AddKey("Function", funcion);
    d.AddKey("Extend", extender);
    const QByteArray nombre = fuentes_->reservar("Sh");
    fuentes_->poner(nombre, sombreado);
    usar(usados_.sombreados, nombre);

    // The outline becomes the clip, and "sh" then paints all of it. The path has to be written
    // before the "cm" below, because its points are in the current coordinates and not in
    // fractions of the box. A box of 200 × 40 at (100, 50) takes the fraction (0.5, 0.5) to (200,
    // 70).
    operadores_ += "q\n";
    opacidad(opacidadForma, 1);
    camino(c);
    operadores_ += c.fillRule() == Qt::OddEvenFill ? "W* n\n" : "W n\n";
    if (g.enCaja) {
        // Only for the gradient, which the "Q" ends: the page's matrix stays as it was.
        const QRectF b = c.boundingRect();
        operadores_ += num(b.width()) + " 0 0 " + num(b.height()) + ' ' + num(b.x()) + ' ' +
                       num(b.y()) + " cm\n";
    }
    operadores_ += '/' + nombre + " sh\nQ\n";
}

void PaginaPdf::imagen(const std::shared_ptr<const ImagenPdf>& imagen, const QRectF& destino,
                       double opacidadImagen) {
    if (!imagen || destino.isEmpty()) {
        return;
    }
    // An empty name means that this picture is not in the document yet. It is then written once
    // and noted with `anotarImagen`, and later calls find the name and only draw it.
    QByteArray nombre = fuentes_->imagen(imagen);
    if (nombre.isEmpty()) {
        PdfVecObjects& objetos = documento_->GetObjects();
        // Dictionary entries shared by the picture and its mask; the mask takes the same pixel
        // size with one component.
        auto marco = [&](PdfObject* o, int componentes) {
            PdfDictionary& d = o->GetDictionary();
            d.AddKey("Type", PdfName("XObject"));
            d.AddKey("Subtype", PdfName("Image"));
            d.AddKey("Width", PdfObject(pdf_int64(imagen->pixelesDeAncho())));
            d.AddKey("Height", PdfObject(pdf_int64(imagen->pixelesDeAlto())));
            d.AddKey("BitsPerComponent", PdfObject(pdf_int64(8)));
            d.AddKey("ColorSpace", PdfName(componentes == 1   ? "DeviceGray"
                                           : componentes == 4 ? "DeviceCMYK"
                                                              : "DeviceRGB"));
        };
        PdfObject* o = objetos.CreateObject();
        marco(o, imagen->componentes());
        if (imagen->esJpeg()) {
            // The JPEG's own bytes, with no filter of ours over them.
            PdfMemoryInputStream entrada(imagen->datos().constData(), imagen->datos().size());
            o->GetStream()->SetRawData(&entrada, imagen->datos().size());
            o->GetDictionary().AddKey("Filter", PdfName("DCTDecode"));
            // Swaps the ends of the range for each of the four components, so stored values are
            // read inverted.
            if (imagen->invertida()) {
                PdfArray decode;
                for (int i = 0; i < 4; ++i) {
                    decode.push_back(PdfObject(pdf_int64(1)));
                    decode.push_back(PdfObject(pdf_int64(0)));
                }
                o->GetDictionary().AddKey("Decode", decode);
            }
        } else {
            // PDF keeps transparency out of the colour samples, so the alpha goes into a grey
            // image of its own, tied to the picture by `SMask`.
            o->GetStream()->Set(imagen->datos().constData(), imagen->datos().size());
            if (!imagen->alfa().isEmpty()) {
                PdfObject* mascara = objetos.CreateObject();
                marco(mascara, 1);
                mascara->GetStream()->Set(imagen->alfa().constData(), imagen->alfa().size());
                o->GetDictionary().AddKey("SMask", mascara->Reference());
            }
        }
        nombre = fuentes_->reservar("Im");
        fuentes_->poner(nombre, o);
        fuentes_->anotarImagen(imagen, nombre);
    }
    usar(usados_.xobjetos, nombre);
    // PDF draws an image in the unit square, so the matrix has to carry that square onto
    // `destino`. `guardar` and `restaurar` serve here instead of a bare "q" and "Q" because
    // `concatenar` also changes `actual_`.
    guardar();
    opacidad(opacidadImagen, 1);
    concatenar(imagen->haciaCaja(destino));
    operadores_ += '/' + nombre + " Do\n";
    restaurar();
}

// Sets aside what the outer level has so far and starts empty, so the group collects its own
// resources. `actual_` goes on unchanged: the group is later drawn in place, under the same
// matrix.
void PaginaPdf::empezarGrupo() {
    abiertos_.append({operadores_, usados_});
    operadores_.clear();
    usados_ = {};
}

// Gives the outer level its buffers back and leaves there a single "Do" for the whole group. Only
// the name is reserved now; the object is made in `terminar`. Without an open group it does
// nothing.
void PaginaPdf::terminarGrupo(double opacidadGrupo) {
    if (abiertos_.isEmpty()) {
        return;
    }
    Grupo g{operadores_, usados_, fuentes_->reservar("Fm")};
    std::tie(operadores_, usados_) = abiertos_.takeLast();
    // This comes after the outer level is back, so the name lands in the resources of the level
    // that draws the group.
    usar(usados_.xobjetos, g.nombre);
    operadores_ += "q\n";
    opacidad(opacidadGrupo, opacidadGrupo);
    operadores_ += '/' + g.nombre + " Do\nQ\n";
    grupos_.append(std::move(g));
}

// Accepts tel and mailto with a path, and http and https with a host; other schemes give false.
// The scheme is compared in lower case, and "https:" alone fails for lack of a host.
bool PaginaPdf::enlaceAdmitido(const QString& direccion) {
    const QUrl url(direccion, QUrl::StrictMode);
    const QString esquema = url.scheme().toLower();
    if (!url.isValid()) {
        return false;
    }
    if (esquema == u"tel") {
        return !url.path().isEmpty();
    }
    // An address alone: anything after it could add recipients or attachments.
    if (esquema == u"mailto") {
        return !url.path().isEmpty() && !url.hasQuery() && !url.hasFragment();
    }
    return (esquema == u"http" || esquema == u"https") && !url.host().isEmpty();
}

bool PaginaPdf::enlace(const QRectF& caja, const QString& direccion) {
    if (!enlaceAdmitido(direccion) || caja.isEmpty()) {
        return false;
    }
    // Annotations do not follow the page's operators, so the box is mapped now, while the
    // transformation is in force. On an untransformed page 800 high, a box from y 20 to 50 goes to
    // 750 to 780. A turned box becomes the upright rectangle around it.
    enlaces_.append({actual_.mapRect(caja), direccion});
    return true;
}

void PaginaPdf::linea(QPointF desde, QPointF hasta, const Trazo& t) {
    operadores_ += "q\n";
    opacidad(1, t.opacidad);
    trazar(t);
    operadores_ += par(desde) + " m\n" + par(hasta) + " l\nS\nQ\n";
}

// Pairs the "q" in the stream with a copy of the matrix, so `actual_` and the viewer's matrix
// return together.
void PaginaPdf::guardar() {
    pila_.append(actual_);
    operadores_ += "q\n";
}

void PaginaPdf::restaurar() {
    // A restore without its save is ignored; a "Q" too many would unbalance the stream.
    if (pila_.isEmpty()) {
        return;
    }
    actual_ = pila_.takeLast();
    operadores_ += "Q\n";
}

// The new matrix goes on the left, as "cm" does: a point passes first through `m` and then through
// what was there. After `trasladar(10, 20)` on a page 800 high, (0, 0) lands at (10, 780).
void PaginaPdf::concatenar(const QTransform& m) {
    actual_ = m * actual_;
    operadores_ += num(m.m11()) + ' ' + num(m.m12()) + ' ' + num(m.m21()) + ' ' + num(m.m22()) +
                   ' ' + num(m.dx()) + ' ' + num(m.dy()) + " cm\n";
}

void PaginaPdf::trasladar(double dx, double dy) {
    concatenar(QTransform::fromTranslate(dx, dy));
}

// The translation keeps `centro` where it is. At 90 degrees about (50, 20) it is (70, -30): the
// centre maps to itself and (60, 20), to its right, goes to (50, 30), below it.
void PaginaPdf::rotar(double grados, QPointF centro) {
    const double a = grados * M_PI / 180;
    const double c = std::cos(a), s = std::sin(a);
    // In top-left coordinates (y downward) this matrix turns clockwise as seen.
    concatenar(QTransform(c, s, -s, c, centro.x() - c * centro.x() + s * centro.y(),
                          centro.y() - s * centro.x() - c * centro.y()));
}

// A clip can only shrink, and it ends with a "Q", so call `guardar` first; otherwise it holds for
// the rest of that level.
void PaginaPdf::recortar(const QRectF& c) {
    camino(c, 0);
    operadores_ += "W n\n";
}

void PaginaPdf::recortar(const QPainterPath& c) {
    camino(c);
    operadores_ += c.fillRule() == Qt::OddEvenFill ? "W* n\n" : "W n\n";
}

// Goes straight into the page's dictionary, without waiting for `terminar` as the operators do.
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

// Meant to run once, after all drawing: the buffers are not emptied, so a second call would create
// the groups and links again.
void PaginaPdf::terminar() {
    // Groups close before the saves, so that each pending "Q" goes into the page's own operators
    // and not into a group's.
    while (!abiertos_.isEmpty()) {
        terminarGrupo(1);
    }
    while (!pila_.isEmpty()) {
        restaurar();
    }
    // Turns the names of one level into its resource dictionary, leaving out empty categories.
    // Each name must already have its object in `fuentes_`.
    auto recursosDe = [&](const Usados& u) {
        PdfDictionary recursos;
        auto anadir = [&](const char* grupo, const QList<QByteArray>& nombres) {
            if (nombres.isEmpty()) {
                return;
            }
            PdfDictionary d;
            for (const QByteArray& n : nombres) {
                d.AddKey(PdfName(n.toStdString()), fuentes_->objeto(n)->Reference());
            }
            recursos.AddKey(grupo, d);
        };
        anadir("Font", u.fuentes);
        anadir("ExtGState", u.estados);
        anadir("XObject", u.xobjetos);
        anadir("Shading", u.sombreados);
        return recursos;
    };
    // The groups closed inner first, so each one's groups are written before it.
    for (const Grupo& g : grupos_) {
        PdfObject* o = documento_->GetObjects().CreateObject("XObject");
        PdfDictionary& d = o->GetDictionary();
        d.AddKey("Subtype", PdfName("Form"));
        PdfArray caja;
        // A form is clipped to its `BBox`, so this one is far larger than a usual page. The
        // transparency group below is what lets the form be composed apart before its opacity is
        // applied.
        for (double v : {-1e5, -1e5, 1e5, 1e5}) {
            caja.push_back(PdfObject(v));
        }
        d.AddKey("BBox", caja);
        PdfDictionary transparencia;
        transparencia.AddKey("S", PdfName("Transparency"));
        d.AddKey("Group", transparencia);
        d.AddKey("Resources", recursosDe(g.usados));
        o->GetStream()->Set(g.operadores.constData(), g.operadores.size());
        fuentes_->poner(g.nombre, o);
    }
    // The flip goes in front of the page's operators only; groups are drawn under it and must not
    // repeat it.
    const QByteArray todo = "1 0 0 -1 0 " + num(alto_) + " cm\n" + operadores_;
    PdfPage* estaPagina = pagina();
    PdfObject* contenido = estaPagina->GetContentsForAppending();
    contenido->GetStream()->Set(todo.constData(), todo.size());

    PdfObject* recursos = estaPagina->GetResources();
    const PdfDictionary propios = recursosDe(usados_);
    // Adds the categories one by one to the dictionary the page already has, so entries under
    // other keys stay.
    for (const auto& [clave, valor] : propios.GetKeys()) {
        recursos->GetDictionary().AddKey(clave, *valor);
    }
    if (!enlaces_.isEmpty()) {
        PdfArray anotaciones;
        for (const Enlace& e : enlaces_) {
            PdfObject* a = documento_->GetObjects().CreateObject("Annot");
            PdfDictionary& d = a->GetDictionary();
            d.AddKey("Subtype", PdfName("Link"));
            PdfArray rect, borde;
            // The box is already in page space with y upward, so `top` is its smaller y and the
            // order is lower left, then upper right.
            for (double v : {e.caja.left(), e.caja.top(), e.caja.right(), e.caja.bottom()}) {
                rect.push_back(PdfObject(v));
            }
            // Three zeros, the last being the width, leave the link without a visible frame.
            for (int i = 0; i < 3; ++i) {
                borde.push_back(PdfObject(pdf_int64(0)));
            }
            d.AddKey("Rect", rect);
            d.AddKey("Border", borde);
            PdfDictionary accion;
            accion.AddKey("S", PdfName("URI"));
            accion.AddKey("URI", PdfString(e.direccion.toUtf8().constData()));
            d.AddKey("A", accion);
            anotaciones.push_back(a->Reference());
        }
        estaPagina->GetObject()->GetDictionary().AddKey("Annots", anotaciones);
    }
}
