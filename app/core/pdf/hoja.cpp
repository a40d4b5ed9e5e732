/*
 * Collects pages of placed elements in memory, measures and wraps text with two TrueType faces,
 * and writes the result out as PDF pages at the end. Placing calls append to the current page,
 * which the page methods select or create, and nothing is drawn until `escribirEn` replays the
 * pages in order. Wrapping, height and alignment all rest on the same glyph advances, so a height
 * computed before placing agrees with the lines placed later. `fluirTexto` builds on this to carry
 * a long text over several pages, relying on its callback to change the current one.
 */
#include "core/pdf/hoja.h"

#include "core/pdf/maqueta/codigos.h"
#include "core/pdf/maqueta/comprobar_caracteres.h"

#include <QRegularExpression>

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace {

// A paragraph as code points, with the sum of the advances before each one.
struct ParrafoMedido {
    // A view, not a copy: the measured text must outlive this object.
    QStringView texto;
    std::vector<qsizetype> inicio;  // UTF-16 offset of each code point, and the end
    std::vector<qint64> antes;      // font units before each code point, and the total
    std::vector<bool> blanco;

    // Both `inicio` and `antes` get one closing entry, so a range may end at `codigos()`. A code
    // point above 0xFFFF takes two UTF-16 units: for a letter, an emoji and a letter, `inicio` is
    // 0, 1, 3, 4.
    ParrafoMedido(QStringView t, const FuenteTrueType& f) : texto(t) {
        qsizetype en = 0;
        qint64 suma = 0;
        paraCadaCodigo(t, [&](char32_t c) {
            inicio.push_back(en);
            antes.push_back(suma);
            blanco.push_back(QChar::isSpace(c));
            en += c > 0xFFFF ? 2 : 1;
            suma += f.unidades(c);
        });
        inicio.push_back(en);
        antes.push_back(suma);
    }
    qsizetype codigos() const { return qsizetype(blanco.size()); }
    // A difference of two running sums, so the wrapping can test many ranges without measuring the
    // text again.
    qint64 unidades(qsizetype desde, qsizetype hasta) const { return antes[hasta] - antes[desde]; }
    QString trozo(qsizetype desde, qsizetype hasta) const {
        return texto.mid(inicio[desde], inicio[hasta] - inicio[desde]).toString();
    }
};

// Blanks left at a line's end would count in its width and shift right-aligned or centred text.
QString sinBlancosAlFinal(QString t) {
    qsizetype n = t.size();
    while (n > 0 && t[n - 1].isSpace()) {
        --n;
    }
    t.truncate(n);
    return t;
}

// Drops the last code point.
void quitarUltimo(QString& t) {
    // A surrogate pair goes as a whole, since half of one is not a valid character.
    const bool par =
        t.size() >= 2 && t[t.size() - 1].isLowSurrogate() && t[t.size() - 2].isHighSurrogate();
    t.chop(par ? 2 : 1);
}

}  // namespace

const Tono& tonoTinta() {
    static const Tono tono(0x1f, 0x29, 0x37);
    return tono;
}

const Tono& tonoLinea() {
    static const Tono tono(0xe5, 0xe7, 0xeb);
    return tono;
}

Hoja::Hoja(const QByteArray& regular, const QByteArray& negrita, DiferenciasDeHoja diferencias)
    : regular_(FuenteTrueType::desdeBytes(regular)),
      negrita_(FuenteTrueType::desdeBytes(negrita)),
      diferencias_(diferencias) {}

// Unlike `irA_`, refuses a page that does not exist yet.
void Hoja::setActual(int pagina) {
    if (pagina < 0 || pagina >= int(paginas_.size())) {
        throw std::out_of_range("la hoja no tiene esa página");
    }
    actual_ = pagina;
}

void Hoja::nueva_() {
    paginas_.emplace_back();
    actual_ = int(paginas_.size()) - 1;
}

// Pages skipped on the way are created empty and stay in the document: from a single page,
// `irA_(3)` leaves four, and `escribirEn` writes them all.
void Hoja::irA_(int pagina) {
    if (pagina < 0) {
        throw std::out_of_range("página negativa");
    }
    while (int(paginas_.size()) <= pagina) {
        paginas_.emplace_back();
    }
    actual_ = pagina;
}

// `actual_` is a valid index here: the list starts with one page, none is removed, and each method
// that moves `actual_` checks or creates its target.
void Hoja::poner(Elemento elemento) {
    paginas_[actual_].push_back(std::move(elemento));
}

void Hoja::caja(const Tono& tono, double x, double y, double ancho, double alto,
                std::optional<Tono> borde, std::optional<double> radio) {
    poner(CajaPuesta{tono, x, y, ancho, alto, borde, radio.value_or(diferencias_.radio)});
}

// `y` is the middle of the rule, not its top: at 100 the 0.7 thickness covers 99.65 to 100.35.
void Hoja::raya_(const Tono& tono, double x1, double x2, double y) {
    poner(RayaPuesta{tono, x1, y - 0.35, x2 - x1, 0.7});
}

const FuenteTrueType& Hoja::fuenteDe(const Estilo& estilo) const {
    return estilo.negrita ? *negrita_ : *regular_;
}

double Hoja::anchoDe(QStringView texto, const Estilo& estilo) const {
    return fuenteDe(estilo).anchoEnEm(texto) * estilo.tam;
}

double Hoja::altoDeTexto(const Estilo& estilo) const {
    const FuenteTrueType& f = fuenteDe(estilo);
    return double(f.ascenso() - f.descenso()) / f.unidadesPorEm() * estilo.tam;
}

double Hoja::altoDeLinea(const Estilo& estilo) const {
    return altoDeTexto(estilo) + diferencias_.k;
}

// Both faces are checked whatever the style, so a text that passes can be set in regular or bold.
void Hoja::comprobar(QStringView texto) const {
    comprobarCaracteres(texto, {regular_.get(), negrita_.get()});
}

// Greedy wrapping, one paragraph per newline. Each paragraph yields at least one entry, so an
// empty text gives one empty line and "a\n" gives two. Blanks opening a paragraph are dropped;
// those between words on one line are kept as written.
QStringList Hoja::lineas(QStringView texto, const Estilo& estilo, double ancho) const {
    const FuenteTrueType& f = fuenteDe(estilo);
    // The same sum as anchoDe, so "fits" means the same here and there.
    auto cabe = [&](qint64 unidades) {
        return double(unidades) / f.unidadesPorEm() * estilo.tam <= ancho;
    };
    QStringList salida;
    for (QStringView resto = texto;;) {
        const qsizetype salto = resto.indexOf(u'\n');
        QStringView parrafo = salto < 0 ? resto : resto.first(salto);
        if (salto >= 0 && parrafo.endsWith(u'\r')) {
            parrafo.chop(1);
        }
        const ParrafoMedido p(parrafo, f);
        const qsizetype n = p.codigos();
        qsizetype i = 0;
        while (i < n && p.blanco[i]) {
            ++i;
        }
        if (i == n) {
            // A blank paragraph still takes a line, which keeps its height in every count based on
            // the result.
            salida.append(QString());
        } else {
            // Current line: code points [desde, hasta).
            qsizetype desde = i, hasta = i;
            while (i < n) {
                qsizetype fin = i;
                while (fin < n && !p.blanco[fin]) {
                    ++fin;
                }
                // The word's end is kept apart from the end of the blanks after it: only the word
                // must fit the width, while the blanks stay in the range in case another word
                // follows.
                const qsizetype finDeLaPalabra = fin;
                while (fin < n && p.blanco[fin]) {
                    ++fin;
                }
                if (cabe(p.unidades(desde, finDeLaPalabra))) {
                    hasta = fin;
                    i = fin;
                    continue;
                }
                // False when the paragraph's first word is itself too wide; without the test an
                // empty line would come before its pieces.
                if (hasta > desde) {
                    salida.append(sinBlancosAlFinal(p.trozo(desde, hasta)));
                }
                qsizetype w = i;
                // Cuts a word wider than the line into the longest prefixes that fit. Each piece
                // has at least one code point, even if that one is too wide, so the loop advances.
                // With equal glyphs and room for four, a word of ten gives pieces of 4 and 4, and
                // the last 2 go on below.
                while (!cabe(p.unidades(w, finDeLaPalabra)) && finDeLaPalabra - w >= 2) {
                    qsizetype m = finDeLaPalabra - w - 1;
                    while (m > 1 && !cabe(p.unidades(w, w + m))) {
                        --m;
                    }
                    salida.append(p.trozo(w, w + m));
                    w += m;
                }
                // The tail of the word opens the current line, so the next word may still join it.
                desde = w;
                hasta = fin;
                i = fin;
            }
            salida.append(sinBlancosAlFinal(p.trozo(desde, hasta)));
        }
        if (salto < 0) {
            break;
        }
        resto = resto.sliced(salto + 1);
    }
    return salida;
}

void Hoja::linea_(const QString& texto, const Estilo& estilo, double x, double y, double ancho) {
    // Nothing is stored for an empty line, but `en` has already counted its height in the position
    // of the lines after it.
    if (texto.isEmpty()) {
        return;
    }
    poner(LineaDeTexto{texto, estilo, x, y, ancho});
}

void Hoja::linea(const QString& texto, const Estilo& estilo, double x, double y, double ancho) {
    comprobar(texto);
    const QStringList partes = lineas(texto, estilo, ancho);
    QString primera = partes.isEmpty() ? QString() : partes.first();
    if (partes.size() > 1) {
        // Shortens by code points until the text and the ellipsis fit together. It stops at an
        // empty text, so in a very narrow width the ellipsis is placed alone.
        while (!primera.isEmpty() && anchoDe(QString(primera + u'…'), estilo) > ancho) {
            quitarUltimo(primera);
        }
        primera = sinBlancosAlFinal(primera) + u'…';
    }
    linea_(primera, estilo, x, y, ancho);
}

void Hoja::en(const QString& texto, const Estilo& estilo, double x, double y, double ancho) {
    comprobar(texto);
    const QStringList partes = lineas(texto, estilo, ancho);
    const double alto = altoDeLinea(estilo);
    for (qsizetype i = 0; i < partes.size(); ++i) {
        linea_(partes[i], estilo, x, y + double(i) * alto, ancho);
    }
}

double HojaDeReceta::alto(QStringView texto, const Estilo& estilo, double ancho) const {
    comprobar(texto);
    return double(lineas(texto, estilo, ancho).size()) * altoDeLinea(estilo);
}

// `pasar` must make the next page current, because `en` places on whichever page is current, and
// must return `arriba`. The space from `arriba` to `limite` has to hold at least one line, or the
// loop would never finish.
void fluirTexto(Hoja& hoja, QString texto, const Estilo& estilo, double x, double ancho, double& y,
                double limite, double arriba, const std::function<double()>& pasar) {
    static const QRegularExpression blancos(QStringLiteral("\\s+"));
    const double alto = hoja.altoDeLinea(estilo);
    auto altoDe = [&](const QString& t) {
        return double(hoja.lineas(t, estilo, ancho).size()) * alto;
    };
    while (!texto.isEmpty()) {
        hoja.comprobar(texto);
        // A text that fits whole is placed unsplit, so its own line breaks survive.
        if (y + altoDe(texto) <= limite) {
            hoja.en(texto, estilo, x, y, ancho);
            y += altoDe(texto);
            return;
        }
        // The most words, joined by single blanks, that fit; a word more never takes fewer lines.
        const QStringList palabras = texto.split(blancos, Qt::SkipEmptyParts);
        // Binary search: `caben` words are known to fit and `sobran` are taken not to. `sobran`
        // starts one past the count because all the words may fit once line breaks have become
        // blanks. With five words it first tries 3, then 4 or 1.
        qsizetype caben = 0, sobran = palabras.size() + 1;
        while (sobran - caben > 1) {
            const qsizetype c = (caben + sobran) / 2;
            (y + altoDe(palabras.first(c).join(u' ')) <= limite ? caben : sobran) = c;
        }
        if (caben >= 1) {
            hoja.en(palabras.first(caben).join(u' '), estilo, x, y, ancho);
            texto = palabras.sliced(caben).join(u' ');
        } else if (!palabras.isEmpty() && altoDe(palabras.first()) > limite - arriba) {
            // No page holds the first word: its wrapped pieces that fit stay here and the rest
            // of it goes on, joined again.
            const QStringList trozos = hoja.lineas(palabras.first(), estilo, ancho);
            // Whole lines left on this page: with `y` 700, `limite` 760 and lines of 14, 60 / 14
            // gives 4. Zero or less places nothing here and the word waits for the next page.
            const qsizetype aqui = std::min(trozos.size(), qsizetype((limite - y) / alto));
            if (aqui >= 1) {
                // Joined by newlines, so `en` keeps these same cuts.
                hoja.en(trozos.first(aqui).join(u'\n'), estilo, x, y, ancho);
                // Joined with nothing between, so the rest of the word gets no blanks inside and
                // can wrap anew.
                QStringList resto{trozos.sliced(aqui).join(QString())};
                resto += palabras.sliced(1);
                texto = resto.join(u' ');
            }
        }
        // Also reached with nothing placed, when the first word fits a full page but not what is
        // left of this one. The new `y` replaces the old, which is why the branches above don't
        // advance it.
        y = pasar();
    }
}

Elemento palabraGirada(const Hoja& hoja, const QString& palabra, const Estilo& estilo,
                       double opacidad, const QRectF& banda, double radianes) {
    hoja.comprobar(palabra);
    const double ancho = hoja.anchoDe(palabra, estilo);
    const QPointF arriba(banda.center().x() - ancho / 2,
                         banda.center().y() - hoja.altoDeTexto(estilo) / 2);
    EstiloDeTexto e = hoja.estiloDeTexto(estilo);
    e.opacidad = opacidad;
    // The closure holds copies and no reference to `hoja`, since it runs only when the page is
    // written.
    return ElementoListo{[palabra, e, arriba, banda, radianes](PaginaPdf& pagina) {
        pagina.guardar();
        // Positive degrees turn clockwise on the page.
        pagina.rotar(-radianes * 180 / M_PI, banda.center());
        pagina.texto(palabra, e, arriba);
        // Undoes the turn, so elements placed later on the page stay upright.
        pagina.restaurar();
    }};
}

EstiloDeTexto Hoja::estiloDeTexto(const Estilo& estilo) const {
    EstiloDeTexto e;
    e.fuente = estilo.negrita ? negrita_ : regular_;
    e.tamano = estilo.tam;
    e.color = estilo.color.value_or(tonoTinta());
    return e;
}

void Hoja::escribirEn(DocumentoPdf& documento, double ancho, double alto) const {
    for (const std::vector<Elemento>& elementos : paginas_) {
        PaginaPdf& pagina = documento.nuevaPagina(ancho, alto);
        pagina.guardar();
        pagina.recortar(QRectF(0, 0, ancho, alto));
        for (const Elemento& elemento : elementos) {
            std::visit(
                [&](const auto& e) {
                    using T = std::decay_t<decltype(e)>;
                    if constexpr (std::is_same_v<T, LineaDeTexto>) {
                        // The width left over decides the shift: a text 150 wide in 200 leaves 50,
                        // so it moves 50 to the right-aligned position or 25 to the centred one.
                        const double libre = e.ancho - anchoDe(e.texto, e.estilo);
                        const double x = e.estilo.alineacion == Alineacion::derecha ? e.x + libre
                                         : e.estilo.alineacion == Alineacion::centro
                                             ? e.x + libre / 2
                                             : e.x;
                        pagina.texto(e.texto, estiloDeTexto(e.estilo), QPointF(x, e.y));
                    } else if constexpr (std::is_same_v<T, CajaPuesta>) {
                        std::optional<Trazo> borde;
                        if (e.borde) {
                            borde = Trazo{*e.borde, 0.8, {}, 1};
                        }
                        pagina.caja(QRectF(e.x, e.y, e.ancho, e.alto), e.tono, borde, e.radio);
                    } else if constexpr (std::is_same_v<T, RayaPuesta>) {
                        pagina.caja(QRectF(e.x, e.y, e.ancho, e.alto), e.tono);
                    } else {
                        // Takes any remaining alternative of `Elemento`; a new kind without
                        // `dibujar` would fail to compile here until it gets its own branch.
                        e.dibujar(pagina);
                    }
                },
                elemento);
        }
        pagina.restaurar();
    }
}
