/*
 * Measures, splits and paints the blocks of a document: paragraphs, columns, rows and framed
 * boxes. A block is asked for its height at some width, cut with `partir` when it does not fit,
 * and painted into a box; containers hand the same calls down to their children with the width
 * left for them. A cut gives a first part and a rest, a null rest when everything fitted, or
 * nothing when the block cannot be cut there. Painting works the layout out again from the width
 * of its box, so that width must be the one used for measuring.
 */
#include "core/pdf/maqueta/elementos.h"

#include "core/pdf/maqueta/codigos.h"

#include <QRegularExpression>

#include <algorithm>
#include <cmath>

namespace {

// A surrogate pair counts once, so letter spacing is added once per character and not per UTF-16
// unit.
qsizetype codigosDe(QStringView t) {
    qsizetype n = 0;
    paraCadaCodigo(t, [&](char32_t) { ++n; });
    return n;
}

// A block with its own pagination rules, drawn as it is.
class Atado : public ElementoPdf {
public:
    Atado(Bloque b, bool entero, bool conElSiguiente)
        : b_(std::move(b)), entero_(entero), conElSiguiente_(conElSiguiente) {}
    double alto(double ancho) const override { return b_->alto(ancho); }
    double anchoNatural(double ancho) const override { return b_->anchoNatural(ancho); }
    void pintar(PaginaPdf& p, const QRectF& c) const override { b_->pintar(p, c); }
    // A block kept whole, or a heading, splits only at the top of a page, where something must
    // go so that the build ends: a heading cut short would end its page (its bottom margin
    // alone left out is enough for that). Its parts still head what follows.
    std::optional<std::pair<Bloque, Bloque>> partir(double ancho, double alto,
                                                    bool alMenosUno) const override {
        if ((entero_ || conElSiguiente_) && !alMenosUno) {
            return std::nullopt;
        }
        auto partes = b_->partir(ancho, alto, alMenosUno);
        if (partes && conElSiguiente_) {
            // Both parts are wrapped again because the cut returns plain blocks without the mark.
            // The `::` is needed, as the member of the same name hides the free function. The
            // `entero` mark of this wrapper is not handed on, so the rest is not held together by
            // it.
            partes->first = ::conElSiguiente(partes->first);
            if (partes->second) {
                partes->second = ::conElSiguiente(partes->second);
            }
        }
        return partes;
    }
    bool entero() const override { return entero_; }
    bool conElSiguiente() const override { return conElSiguiente_; }

private:
    Bloque b_;
    bool entero_, conElSiguiente_;
};

// Tells whether sides can be drawn as one outline; the comparison is exact, so the slightest
// difference in thickness draws them one by one.
bool iguales(const Trazo& a, const Trazo& b) {
    return a.color == b.color && a.grosor == b.grosor && a.guiones == b.guiones &&
           a.opacidad == b.opacidad && a.extremo == b.extremo;
}

using Cara = std::shared_ptr<const FuenteTrueType>;

// The text cut into runs of one face each: every character in the first of `cara` and the
// fallbacks that has it, else in `cara`.
std::vector<std::pair<const Cara*, QString>> tramosPorCara(const Cara& cara,
                                                           const std::vector<Cara>& respaldo,
                                                           QStringView texto) {
    // The pairs point into `cara` and `respaldo`, which must outlive the result.
    std::vector<std::pair<const Cara*, QString>> r;
    paraCadaCodigo(texto, [&](char32_t c) {
        const Cara* elegida = &cara;
        // Tabs and line ends seldom have a glyph; they stay in the first face and do not search
        // the fallbacks.
        if (cara->glifo(c) == 0 && c != U'\t' && c != U'\n' && c != U'\r') {
            for (const Cara& otra : respaldo) {
                if (otra->glifo(c) != 0) {
                    elegida = &otra;
                    break;
                }
            }
        }
        // Faces are compared by the font they point to, so neighbours in the same font join. With
        // an arrow found only in a fallback, "ab→c" gives three runs: "ab", "→" and "c".
        if (r.empty() || r.back().first->get() != elegida->get()) {
            r.push_back({elegida, QString()});
        }
        r.back().second += QString::fromUcs4(&c, 1);
    });
    return r;
}

}  // namespace

// By default a block cannot be cut, not even when `alMenosUno` asks for it. A column forced to
// place such a block puts it whole in the first part, though it overflows.
std::optional<std::pair<Bloque, Bloque>> ElementoPdf::partir(double, double, bool) const {
    return std::nullopt;
}

// The other mark is read from the block and carried over, so wrapping in `entero` and
// `conElSiguiente` gives both marks in either order. The block must not be null.
Bloque entero(Bloque bloque) {
    const bool conElSiguiente = bloque->conElSiguiente();
    return std::make_shared<Atado>(std::move(bloque), true, conElSiguiente);
}

Bloque conElSiguiente(Bloque bloque) {
    const bool entero = bloque->entero();
    return std::make_shared<Atado>(std::move(bloque), entero, true);
}

// --- Parrafo

Parrafo::Parrafo(Tema tema, const QString& texto, EstiloDeParrafo estilo)
    : tema_(std::move(tema)), estilo_(estilo) {
    // Words and their end-of-line marks are kept in two parallel vectors of equal length. "a  b",
    // an empty line and "c" give the words a, b, empty, c with the marks false, true, true, true.
    const QStringList renglones = texto.split(u'\n');
    for (const QString& renglon : renglones) {
        // Runs of spaces, tabs and carriage returns collapse into one gap. A no-break space is not
        // in the set, so it stays inside its word and holds it together.
        const QStringList palabras =
            renglon.split(QRegularExpression(QStringLiteral("[ \\t\\r]+")), Qt::SkipEmptyParts);
        if (palabras.isEmpty()) {
            // An empty line still needs a word, of width 0, or it would take no height.
            palabras_.push_back({QString(), 0});
            finDeRenglon_.push_back(true);
            continue;
        }
        for (const QString& p : palabras) {
            palabras_.push_back({p, medir(p)});
            finDeRenglon_.push_back(false);
        }
        finDeRenglon_.back() = true;
    }
}

// Builds a part of a cut paragraph from words already measured. `siguePara` says that the text
// goes on in another part, so the last line here is not the end of a paragraph and may be
// justified.
Parrafo::Parrafo(Tema tema, std::vector<Palabra> palabras, std::vector<bool> finDeRenglon,
                 EstiloDeParrafo estilo, bool siguePara)
    : tema_(std::move(tema)),
      estilo_(estilo),
      palabras_(std::move(palabras)),
      finDeRenglon_(std::move(finDeRenglon)),
      siguePara_(siguePara) {}

const FuenteTrueType& Parrafo::fuente() const {
    return *cara();
}

const std::shared_ptr<const FuenteTrueType>& Parrafo::cara() const {
    return estilo_.negrita ? tema_.negrita : tema_.regular;
}

// Letter spacing is counted after the last character too. A text of three characters and 1.5 em at
// size 10 with spacing 0.2 measures 15 + 0.6 = 15.6. With fallbacks the text is cut into the same
// runs that `escribir` draws, so measure and drawing agree.
double Parrafo::medir(QStringView texto) const {
    const double espacios = estilo_.espaciado * double(codigosDe(texto));
    if (tema_.respaldo.empty()) {
        return fuente().anchoEnEm(texto) * estilo_.tam + espacios;
    }
    double em = 0;
    for (const auto& [c, t] : tramosPorCara(cara(), tema_.respaldo, texto)) {
        em += (*c)->anchoEnEm(t);
    }
    return em * estilo_.tam + espacios;
}

void Parrafo::escribir(PaginaPdf& pagina, const QString& texto, double x, double y) const {
    EstiloDeTexto estilo{cara(), estilo_.tam, estilo_.color, estilo_.espaciado};
    if (tema_.respaldo.empty()) {
        pagina.texto(texto, estilo, {x, y});
        return;
    }
    const FuenteTrueType& f = fuente();
    const double ascenso = double(f.ascenso()) / f.unidadesPorEm();
    for (const auto& [c, t] : tramosPorCara(cara(), tema_.respaldo, texto)) {
        // Every face on the first face's baseline.
        const double suyo = double((*c)->ascenso()) / (*c)->unidadesPorEm();
        // With an ascent of 0.9 em in the first face and 0.8 in this one, at size 10 the run goes
        // 1 lower, which brings both baselines together.
        estilo.fuente = *c;
        pagina.texto(t, estilo, {x, y + (ascenso - suyo) * estilo_.tam});
        // The advance must be what `medir` added for this run; otherwise the end of the text would
        // drift from the width used for breaking and aligning.
        x += (*c)->anchoEnEm(t) * estilo_.tam + estilo_.espaciado * double(codigosDe(t));
    }
}

// The descent is negative in TrueType, so subtracting it adds: 900 and -200 in an em of 1000 give
// 11 at size 10. The first face alone decides, so a fallback character does not change the spacing
// of its line.
double Parrafo::altoDeLinea() const {
    const FuenteTrueType& f = fuente();
    return double(f.ascenso() - f.descenso()) / f.unidadesPorEm() * estilo_.tam;
}

// Keeps the lines of the last width asked for. The reference returned and the indices into
// `piezas_` hold only until a call with another width, which rebuilds both.
const std::vector<Parrafo::Linea>& Parrafo::cortar(double ancho) const {
    if (ancho == anchoCortado_) {
        return lineas_;
    }
    anchoCortado_ = ancho;
    piezas_.clear();
    finDePieza_.clear();
    lineas_.clear();
    const double blanco = medir(u" ");

    // Words wider than the line are broken between characters.
    for (size_t i = 0; i < palabras_.size(); ++i) {
        const Palabra& p = palabras_[i];
        // The tolerance keeps a word exactly as wide as the line from being broken by rounding.
        if (p.ancho <= ancho + kHolgura) {
            piezas_.push_back(p);
            finDePieza_.push_back(finDeRenglon_[i]);
            continue;
        }
        QString trozo;
        paraCadaCodigo(p.texto, [&](char32_t c) {
            const QString mas = trozo + QString::fromUcs4(&c, 1);
            // A piece takes its first character whatever its width, so the walk moves on even when
            // the line is narrower than one character. With characters 10 wide and a line of 35,
            // "abcdef" breaks into "abc" and "def".
            if (!trozo.isEmpty() && medir(mas) > ancho + kHolgura) {
                piezas_.push_back({trozo, medir(trozo)});
                finDePieza_.push_back(false);
                trozo = QString::fromUcs4(&c, 1);
            } else {
                trozo = mas;
            }
        });
        piezas_.push_back({trozo, medir(trozo)});
        // Only the last piece inherits the word's mark; on an earlier one it would end the line of
        // text in the middle of the word.
        finDePieza_.push_back(finDeRenglon_[i]);
    }

    Linea actual{0, 0, 0, false};
    for (qsizetype i = 0; i < qsizetype(piezas_.size()); ++i) {
        const double w = piezas_[size_t(i)].ancho;
        // The space counts only between words, not at the start of a line. At width 100 with a
        // space of 3, words of 40, 40 and 30 give 83 and then 116, so the third opens a new line.
        if (actual.hasta > actual.desde && actual.ancho + blanco + w > ancho + kHolgura) {
            lineas_.push_back(actual);
            actual = {i, i, 0, false};
        }
        actual.ancho += (actual.hasta > actual.desde ? blanco : 0) + w;
        actual.hasta = i + 1;
        if (finDePieza_[size_t(i)]) {
            actual.ultima = true;
            lineas_.push_back(actual);
            actual = {i + 1, i + 1, 0, false};
        }
    }
    // Words are left over here when the last one carries no end mark, as in a part cut in the
    // middle of a line of text.
    if (actual.hasta > actual.desde) {
        lineas_.push_back(actual);
    }
    if (!lineas_.empty()) {
        // The last line counts as an end unless the text goes on in another part; there it must be
        // justified like the lines before it.
        lineas_.back().ultima = !siguePara_;
    }

    if (estilo_.maxLineas > 0 && qsizetype(lineas_.size()) > estilo_.maxLineas) {
        lineas_.resize(size_t(estilo_.maxLineas));
        Linea& ultima = lineas_.back();
        // The shortened line counts as an end, so that justifying does not spread its words.
        ultima.ultima = true;
        // This changes the piece and not the word in `palabras_`, so cutting again at another
        // width starts from the full text.
        Palabra& p = piezas_[size_t(ultima.hasta - 1)];
        const double antes = ultima.ancho - p.ancho;
        QString t = p.texto;
        // Only the last word of the line gives way. With 80 taken before it, a line of 100,
        // characters 4.5 wide and an ellipsis of 8, "casa" needs 26 and "cas" 21.5, while "ca"
        // needs 17 and stays as "ca…". If nothing fits, the ellipsis stands alone.
        while (!t.isEmpty() && antes + medir(QString(t + u'…')) > ancho + kHolgura) {
            // A low surrogate goes together with its high one, so no half character is left before
            // the ellipsis.
            t.chop(t.size() >= 2 && t.back().isLowSurrogate() ? 2 : 1);
        }
        p = {t + u'…', medir(QString(t + u'…'))};
        ultima.ancho = antes + p.ancho;
    }
    return lineas_;
}

// Gives the text as it is painted, with broken words in pieces and any ellipsis in place.
QStringList Parrafo::lineas(double ancho) const {
    QStringList r;
    for (const Linea& l : cortar(ancho)) {
        QStringList palabras;
        for (qsizetype i = l.desde; i < l.hasta; ++i) {
            palabras << piezas_[size_t(i)].texto;
        }
        r << palabras.join(u' ');
    }
    return r;
}

double Parrafo::alto(double ancho) const {
    const qsizetype n = qsizetype(cortar(ancho).size());
    return n == 0 ? 0 : double(n) * altoDeLinea() + double(n - 1) * estilo_.interlineado;
}

double Parrafo::anchoNatural(double ancho) const {
    double mayor = 0;
    for (const Linea& l : cortar(ancho)) {
        mayor = std::max(mayor, l.ancho);
    }
    return std::min(ancho, mayor);
}

// Reads the lines and pieces of the last cut, so `cortar` must have run at the intended width. It
// takes pieces and not words, which keeps broken words and the ellipsis as they are.
std::shared_ptr<Parrafo> Parrafo::trozo(qsizetype desde, qsizetype hasta, bool sigue) const {
    const Linea& a = lineas_[size_t(desde)];
    const Linea& b = lineas_[size_t(hasta - 1)];
    std::vector<Palabra> palabras(piezas_.begin() + a.desde, piezas_.begin() + b.hasta);
    std::vector<bool> fines(finDePieza_.begin() + a.desde, finDePieza_.begin() + b.hasta);
    EstiloDeParrafo estilo = estilo_;
    // The line limit has already been applied to the whole; on a part it would count from the
    // start again and drop text.
    estilo.maxLineas = 0;
    return std::shared_ptr<Parrafo>(
        new Parrafo(tema_, std::move(palabras), std::move(fines), estilo, sigue));
}

std::optional<std::pair<Bloque, Bloque>> Parrafo::partir(double ancho, double alto,
                                                         bool alMenosUno) const {
    const qsizetype n = qsizetype(cortar(ancho).size());
    const double lh = altoDeLinea();
    // Counts the lines that fit, with a gap before each but the first. Lines of 11 with 2 between
    // them take 11, 24 and 37, so a height of 30 holds two.
    qsizetype caben = 0;
    while (caben < n &&
           double(caben + 1) * lh + double(caben) * estilo_.interlineado <= alto + kHolgura) {
        ++caben;
    }
    // Taking one line that does not fit makes each forced cut move forward; without it a page too
    // low for a line would be tried again without end.
    if (caben == 0 && alMenosUno && n > 0) {
        caben = 1;
    }
    if (caben == 0) {
        return std::nullopt;
    }
    if (caben >= n) {
        // Everything fits: a copy goes out as the first part, with no rest.
        return std::pair<Bloque, Bloque>{std::make_shared<Parrafo>(*this), nullptr};
    }
    // Only a cut inside a line of text leaves the first part open. The rest takes this paragraph's
    // own `siguePara_`, since it ends where this one ends.
    const bool cortaRenglon = !lineas_[size_t(caben - 1)].ultima;
    // The lines are cut once more at the same width, so the parts keep the same lines.
    auto primera = trozo(0, caben, cortaRenglon);
    auto resto = trozo(caben, n, siguePara_);
    return std::pair<Bloque, Bloque>{primera, resto};
}

void Parrafo::pintar(PaginaPdf& pagina, const QRectF& caja) const {
    const std::vector<Linea>& lineas = cortar(caja.width());
    const EstiloDeTexto estilo{cara(), estilo_.tam, estilo_.color, estilo_.espaciado};
    const double lh = altoDeLinea();
    const FuenteTrueType& f = fuente();
    const double base = double(f.ascenso()) / f.unidadesPorEm() * estilo_.tam;
    double y = caja.top();
    for (const Linea& l : lineas) {
        const qsizetype palabras = l.hasta - l.desde;
        double desde = caja.left(), hasta = caja.left() + l.ancho;
        // The last line of a text and a line of one word are not spread out; they fall to the
        // other branch and start at the left edge.
        if (estilo_.alineado == Alineado::justificado && !l.ultima && palabras > 1) {
            // In a box of 100, words of 30, 20 and 25 leave 25 for two gaps of 12.5, so they start
            // at 0, 42.5 and 75. The natural width of a space plays no part.
            double suma = 0;
            for (qsizetype i = l.desde; i < l.hasta; ++i) {
                suma += piezas_[size_t(i)].ancho;
            }
            // Each word placed on its own: word spacing (Tw) does nothing on two-byte glyph
            // strings. The last word is set against the right edge.
            const double hueco = (caja.width() - suma) / double(palabras - 1);
            // The views point into `piezas_`, which must not be rebuilt before they are drawn.
            QList<std::pair<QStringView, double>> tramos;
            double x = caja.left();
            for (qsizetype i = l.desde; i < l.hasta; ++i) {
                const Palabra& p = piezas_[size_t(i)];
                tramos.append({p.texto, i + 1 == l.hasta ? caja.right() - p.ancho : x});
                x += p.ancho + hueco;
            }
            if (tema_.respaldo.empty()) {
                // One face can draw the whole line in one call; with fallbacks each word may need
                // several faces, so it goes through `escribir`.
                pagina.textos(tramos, estilo, y);
            } else {
                for (const auto& [t, x0] : tramos) {
                    escribir(pagina, t.toString(), x0, y);
                }
            }
            hasta = caja.right();
        } else {
            // Joining with one space matches the width `cortar` counted between words, so
            // `l.ancho` holds for aligning and for the strike-through.
            QString texto;
            for (qsizetype i = l.desde; i < l.hasta; ++i) {
                if (i > l.desde) {
                    texto += u' ';
                }
                texto += piezas_[size_t(i)].texto;
            }
            double x = caja.left();
            if (estilo_.alineado == Alineado::derecha) {
                x = caja.right() - l.ancho;
            } else if (estilo_.alineado == Alineado::centro) {
                x = caja.left() + (caja.width() - l.ancho) / 2;
            }
            escribir(pagina, texto, x, y);
            desde = x;
            hasta = x + l.ancho;
        }
        if (estilo_.tachado && hasta > desde) {
            // Through the middle of the lower-case letters.
            const double alto = y + base - 0.3 * estilo_.tam;
            Trazo raya;
            raya.color = estilo_.color;
            // The thickness follows the size, 0.6 at size 10, and stops at 0.5 for sizes under
            // about 8.3.
            raya.grosor = std::max(0.5, 0.06 * estilo_.tam);
            pagina.linea({desde, alto}, {hasta, alto}, raya);
        }
        y += lh + estilo_.interlineado;
    }
}

// --- Columna

Columna::Columna(std::vector<Bloque> hijos, Alineado alineado, std::optional<double> altoFijo)
    : hijos_(std::move(hijos)), alineado_(alineado), altoFijo_(altoFijo) {
    // Callers may pass null for a child they do not want; the rest of the class relies on there
    // being none.
    std::erase(hijos_, nullptr);
}

Bloque flexible(double factor) {
    return std::make_shared<Flexible>(factor);
}

// Measuring, cutting and painting all take a child's width from here. If one of them used another
// width, text would wrap differently and the heights would no longer match.
double Columna::anchoDe(const Bloque& hijo, double ancho) const {
    return alineado_ == Alineado::justificado ? ancho : hijo->anchoNatural(ancho);
}

double Columna::alto(double ancho) const {
    if (altoFijo_) {
        return *altoFijo_;
    }
    double suma = 0;
    for (const Bloque& h : hijos_) {
        suma += h->alto(anchoDe(h, ancho));
    }
    return suma;
}

double Columna::anchoNatural(double ancho) const {
    double mayor = 0;
    for (const Bloque& h : hijos_) {
        mayor = std::max(mayor, h->anchoNatural(ancho));
    }
    return mayor;
}

// Flexible spaces grow only in a column of fixed height. With 100 fixed and 40 taken by the other
// children, factors 1 and 2 share 60 as 20 and 40.
void Columna::pintar(PaginaPdf& pagina, const QRectF& caja) const {
    double y = caja.top();
    // What the fixed height leaves, shared by the flexible spaces.
    double libre = 0, factores = 0;
    if (altoFijo_) {
        libre = *altoFijo_;
        for (const Bloque& h : hijos_) {
            if (const auto* f = dynamic_cast<const Flexible*>(h.get())) {
                factores += f->factor();
            } else {
                libre -= h->alto(anchoDe(h, caja.width()));
            }
        }
        // When the children are taller than the fixed height the flexible spaces shrink to 0, and
        // the children run past the bottom.
        libre = std::max(0.0, libre);
    }
    for (const Bloque& h : hijos_) {
        const double w = anchoDe(h, caja.width());
        double a = h->alto(w);
        // Without a fixed height `factores` stays 0 and the space keeps the height it gives
        // itself.
        if (const auto* f = dynamic_cast<const Flexible*>(h.get()); f && factores > 0) {
            a = libre * f->factor() / factores;
        }
        double x = caja.left();
        if (alineado_ == Alineado::derecha) {
            x = caja.right() - w;
        } else if (alineado_ == Alineado::centro) {
            x = caja.left() + (caja.width() - w) / 2;
        }
        h->pintar(pagina, QRectF(x, y, w, a));
        y += a;
    }
}

// Goes down the children until one does not fit, then tries to cut inside it and otherwise cuts
// before it. A column of fixed height is not cut.
std::optional<std::pair<Bloque, Bloque>> Columna::partir(double ancho, double alto,
                                                         bool alMenosUno) const {
    if (altoFijo_) {
        return std::nullopt;
    }
    auto columna = [&](std::vector<Bloque> hijos) -> Bloque {
        // A child cut with no rest leaves a null, which is dropped here; a part with no children
        // becomes null, which tells the caller that nothing is left.
        std::erase(hijos, nullptr);
        return hijos.empty() ? nullptr : std::make_shared<Columna>(std::move(hijos), alineado_);
    };
    double y = 0;
    for (size_t i = 0; i < hijos_.size(); ++i) {
        const Bloque& h = hijos_[i];
        const double w = anchoDe(h, ancho);
        const double a = h->alto(w);
        if (y + a <= alto + kHolgura) {
            y += a;
            continue;
        }
        const bool primero = i == 0;
        // Only the first child may be forced, because any later one already has something above it
        // and can move to the next page. A child marked whole is not asked otherwise.
        if (!h->entero() || (alMenosUno && primero)) {
            if (auto p = h->partir(w, alto - y, alMenosUno && primero)) {
                // With three children of 30 and a height of 50, the second is offered the
                // remaining 20. If it splits, the first part holds child one and the top of two,
                // and the rest holds the bottom of two and child three.
                std::vector<Bloque> antes(hijos_.begin(), hijos_.begin() + qsizetype(i));
                antes.push_back(p->first);
                std::vector<Bloque> despues{p->second};
                despues.insert(despues.end(), hijos_.begin() + qsizetype(i) + 1, hijos_.end());
                return std::pair{columna(std::move(antes)), columna(std::move(despues))};
            }
        }
        // The children before the cut stay, but not the headings that would end them.
        size_t corte = i;
        // With a text, a heading and a table that does not fit, the cut moves from 2 to 1 and the
        // heading goes along with the table.
        while (corte > 0 && hijos_[corte - 1]->conElSiguiente()) {
            --corte;
        }
        // Only headings come before the cut, so going back left nothing. Unless forced, the column
        // reports that it cannot be cut and can move whole to the next page.
        if (corte == 0) {
            if (!alMenosUno) {
                return std::nullopt;
            }
            // Forced, the headings stay without what they head, or the first child goes in though
            // it overflows; either way the first part is not empty.
            corte = std::max<size_t>(i, 1);
        }
        return std::pair{columna({hijos_.begin(), hijos_.begin() + qsizetype(corte)}),
                         columna({hijos_.begin() + qsizetype(corte), hijos_.end()})};
    }
    return std::pair<Bloque, Bloque>{std::make_shared<Columna>(*this), nullptr};
}

// --- Fila

Fila::Fila(std::vector<CeldaDeFila> celdas, double espacio, Vertical vertical)
    : celdas_(std::move(celdas)), espacio_(espacio), vertical_(vertical) {
    std::erase_if(celdas_, [](const CeldaDeFila& c) { return c.bloque == nullptr; });
}

// Shares out the width in order: fixed and proportional cells, then natural ones from left to
// right, then what remains. Measuring and painting both call it, so their widths agree.
std::vector<double> Fila::anchos(double ancho) const {
    const size_t n = celdas_.size();
    std::vector<double> r(n, 0);
    double libre = ancho - espacio_ * double(n > 0 ? n - 1 : 0);
    int restos = 0;
    double factores = 0;
    auto flexibleDe = [this](size_t i) {
        return dynamic_cast<const Flexible*>(celdas_[i].bloque.get());
    };
    for (size_t i = 0; i < n; ++i) {
        const AnchoEnFila& a = celdas_[i].ancho;
        if (const Flexible* f = flexibleDe(i)) {
            factores += f->factor();
            continue;
        }
        if (a.tipo == AnchoEnFila::fijo) {
            r[i] = a.valor;
        } else if (a.tipo == AnchoEnFila::proporcional) {
            // The share is of the row without its gaps, not of what is still free. In 200 with
            // gaps of 10, cells of 50 fixed, 0.25 proportional and the rest get 50, 45 and 85 out
            // of 180.
            r[i] = a.valor * (ancho - espacio_ * double(n > 0 ? n - 1 : 0));
        } else {
            restos += a.tipo == AnchoEnFila::resto;
            continue;
        }
        libre -= r[i];
    }
    for (size_t i = 0; i < n; ++i) {
        const AnchoEnFila::Tipo t = celdas_[i].ancho.tipo;
        // Flexible spaces take all that is left over, so beside them a cell of the rest falls back
        // to its natural width. Each cell is offered only what the earlier ones left.
        if ((t == AnchoEnFila::natural || (factores > 0 && t == AnchoEnFila::resto)) &&
            !flexibleDe(i)) {
            r[i] = celdas_[i].bloque->anchoNatural(std::max(0.0, libre));
            libre -= r[i];
        }
    }
    // The flexible spaces share what is left; without them the cells of the rest do.
    for (size_t i = 0; i < n; ++i) {
        if (const Flexible* f = flexibleDe(i)) {
            r[i] = std::max(0.0, libre) * f->factor() / factores;
        } else if (celdas_[i].ancho.tipo == AnchoEnFila::resto && factores == 0) {
            // `restos` is at least 1 here, since this cell was counted in the first pass.
            r[i] = std::max(0.0, libre / restos);
        }
    }
    return r;
}

double Fila::alto(double ancho) const {
    const std::vector<double> w = anchos(ancho);
    double mayor = 0;
    for (size_t i = 0; i < celdas_.size(); ++i) {
        mayor = std::max(mayor, celdas_[i].bloque->alto(w[i]));
    }
    return mayor;
}

double Fila::anchoNatural(double ancho) const {
    for (const CeldaDeFila& c : celdas_) {
        // Such a cell depends on the width of the row, so the row claims all that is offered.
        if (c.ancho.tipo == AnchoEnFila::resto || c.ancho.tipo == AnchoEnFila::proporcional) {
            return ancho;
        }
    }
    const std::vector<double> w = anchos(ancho);
    double suma = espacio_ * double(w.empty() ? 0 : w.size() - 1);
    for (double v : w) {
        suma += v;
    }
    return std::min(ancho, suma);
}

void Fila::pintar(PaginaPdf& pagina, const QRectF& caja) const {
    const std::vector<double> w = anchos(caja.width());
    double x = caja.left();
    for (size_t i = 0; i < celdas_.size(); ++i) {
        // A cell is painted at its own height and not the row's, so a background in a short cell
        // does not reach the bottom of the row.
        const double a = celdas_[i].bloque->alto(w[i]);
        double y = caja.top();
        if (vertical_ == Vertical::centro) {
            y += (caja.height() - a) / 2;
        } else if (vertical_ == Vertical::abajo) {
            y = caja.bottom() - a;
        }
        celdas_[i].bloque->pintar(pagina, QRectF(x, y, w[i], a));
        x += w[i] + espacio_;
    }
}

// --- Caja

Caja::Caja(Bloque hijo, EstiloDeCaja estilo) : hijo_(std::move(hijo)), estilo_(std::move(estilo)) {}

// A fixed width is that of the frame, without margins, and ignores the width offered. Otherwise
// 200 offered, less margins of 10 and padding of 5 on each side, leaves 170 for the child.
double Caja::anchoInterior(double ancho) const {
    const double marco = estilo_.ancho ? *estilo_.ancho : ancho - estilo_.margen.horizontal();
    return std::max(0.0, marco - estilo_.relleno.horizontal());
}

// An explicit height wins over a proportion, and a proportion over the contents: a frame 180 wide
// with 0.5 is 90 tall whatever it holds. Without a child only the padding counts.
double Caja::altoDelMarco(double ancho) const {
    if (estilo_.alto) {
        return *estilo_.alto;
    }
    if (estilo_.proporcion) {
        const double marco = estilo_.ancho ? *estilo_.ancho : ancho - estilo_.margen.horizontal();
        return std::max(0.0, marco) * *estilo_.proporcion;
    }
    return estilo_.relleno.vertical() + (hijo_ ? hijo_->alto(anchoInterior(ancho)) : 0);
}

double Caja::alto(double ancho) const {
    return estilo_.margen.vertical() + altoDelMarco(ancho);
}

double Caja::anchoNatural(double ancho) const {
    const double fuera = estilo_.margen.horizontal();
    if (estilo_.ancho) {
        return std::min(ancho, fuera + *estilo_.ancho);
    }
    // The height follows from the width here, so the box takes the full width rather than the
    // child's.
    if (estilo_.proporcion) {
        return ancho;
    }
    const double dentro = estilo_.relleno.horizontal();
    return std::min(
        ancho,
        fuera + dentro + (hijo_ ? hijo_->anchoNatural(std::max(0.0, ancho - fuera - dentro)) : 0));
}

void Caja::pintar(PaginaPdf& pagina, const QRectF& caja) const {
    const Lados& m = estilo_.margen;
    const double ancho = estilo_.ancho ? *estilo_.ancho : caja.width() - m.horizontal();
    // Without a height of its own the frame fills the box it is given, so a container that hands
    // over a taller box stretches the background too.
    const double alto = estilo_.alto || estilo_.proporcion ? altoDelMarco(caja.width())
                                                           : caja.height() - m.vertical();
    const QRectF marco(caja.left() + m.izquierda, caja.top() + m.arriba, ancho, alto);
    // Frame and child are painted as a group and faded once at the end; fading them separately
    // would let the background show through the child.
    const bool apartada = estilo_.opacidad < 1;
    if (apartada) {
        pagina.empezarGrupo();
    }
    pintarMarco(pagina, marco, estilo_);
    if (hijo_) {
        const Lados& r = estilo_.relleno;
        const QRectF dentro = marco.adjusted(r.izquierda, r.arriba, -r.derecha, -r.abajo);
        // A centred child is measured at its natural width, and if it is taller than the inside it
        // sticks out equally above and below.
        const double w = estilo_.centrado ? hijo_->anchoNatural(dentro.width()) : dentro.width();
        const double h = hijo_->alto(w);
        const QPointF esquina =
            estilo_.centrado ? QPointF(dentro.center().x() - w / 2, dentro.center().y() - h / 2)
                             : dentro.topLeft();
        if (estilo_.recortar) {
            pagina.guardar();
            // The clip follows the outer edge of the frame, not the padding, and must be lifted
            // before anything else is painted.
            pagina.recortar(estilo_.forma(marco));
        }
        hijo_->pintar(pagina, QRectF(esquina, QSizeF(w, h)));
        if (estilo_.recortar) {
            pagina.restaurar();
        }
    }
    if (apartada) {
        pagina.terminarGrupo(estilo_.opacidad);
    }
}

std::optional<std::pair<Bloque, Bloque>> Caja::partir(double ancho, double alto,
                                                      bool alMenosUno) const {
    // A height set from outside cannot be shared between two parts, and without a child there is
    // nothing to cut.
    if (estilo_.alto || estilo_.proporcion || !hijo_) {
        return std::nullopt;
    }
    // The bottom margin is not counted, because the first part drops it. With 100 to fill, a top
    // margin of 10 and padding of 5 above and below, the child is offered 80.
    const double fuera = estilo_.margen.arriba + estilo_.relleno.vertical();
    auto p = hijo_->partir(anchoInterior(ancho), alto - fuera, alMenosUno);
    if (!p) {
        return std::nullopt;
    }
    EstiloDeCaja primera = estilo_, resto = estilo_;
    // The margins vanish at the cut, but padding, background and borders stay on both parts, so
    // each looks like a closed box. The bottom margin goes even when there is no rest.
    primera.margen.abajo = 0;
    resto.margen.arriba = 0;
    return std::pair<Bloque, Bloque>{
        std::make_shared<Caja>(p->first, primera),
        p->second ? std::make_shared<Caja>(p->second, resto) : nullptr};
}

// `crecer` moves the outline outwards on all sides, which is how the shadow gets its layers. The
// corners run clockwise from the top left.
QPainterPath EstiloDeCaja::forma(const QRectF& marco, double crecer) const {
    const QRectF c = marco.adjusted(-crecer, -crecer, crecer, crecer);
    QPainterPath p;
    p.setFillRule(Qt::WindingFill);
    if (circulo) {
        // The ellipse fills the rectangle, so it is a circle only when the frame is square.
        p.addEllipse(c);
        return p;
    }
    std::array<double, 4> r = radios.value_or(std::array<double, 4>{radio, radio, radio, radio});
    // Radii that do not fit are scaled down together, as CSS does.
    double escala = 1;
    const double lados[4][2] = {{r[0] + r[1], c.width()},
                                {r[1] + r[2], c.height()},
                                {r[2] + r[3], c.width()},
                                {r[3] + r[0], c.height()}};
    for (const auto& [suma, largo] : lados) {
        // A frame of 100 × 40 with radii of 30 needs 60 on its short sides, so the scale is 40 /
        // 60 and all four radii become 20. One scale for all keeps their proportions.
        if (suma > 0 && suma > largo) {
            escala = std::min(escala, largo / suma);
        }
    }
    for (double& v : r) {
        // A rounded corner grows with the outline and stays parallel to it; a square corner stays
        // square.
        v = v > 0 ? std::max(0.0, v * escala + (radio > 0 || radios ? crecer : 0)) : 0;
    }
    const double x0 = c.left(), y0 = c.top(), x1 = c.right(), y1 = c.bottom();
    p.moveTo(x0 + r[0], y0);
    p.lineTo(x1 - r[1], y0);
    if (r[1] > 0) {
        // Qt counts angles counter-clockwise from the right, so the arc starts at the top and the
        // negative sweep follows the clockwise path.
        p.arcTo(QRectF(x1 - 2 * r[1], y0, 2 * r[1], 2 * r[1]), 90, -90);
    }
    p.lineTo(x1, y1 - r[2]);
    if (r[2] > 0) {
        p.arcTo(QRectF(x1 - 2 * r[2], y1 - 2 * r[2], 2 * r[2], 2 * r[2]), 0, -90);
    }
    p.lineTo(x0 + r[3], y1);
    if (r[3] > 0) {
        p.arcTo(QRectF(x0, y1 - 2 * r[3], 2 * r[3], 2 * r[3]), 270, -90);
    }
    p.lineTo(x0, y0 + r[0]);
    if (r[0] > 0) {
        p.arcTo(QRectF(x0, y0, 2 * r[0], 2 * r[0]), 180, -90);
    }
    p.closeSubpath();
    return p;
}

// Paints from back to front: shadow, background, gradient and border. A plain frame with four
// equal sides takes one call; other shapes go through a path, and unequal sides are drawn as
// separate lines.
void pintarMarco(PaginaPdf& pagina, const QRectF& marco, const EstiloDeCaja& e) {
    const bool cuatro = e.arriba && e.derecha && e.abajo && e.izquierda &&
                        iguales(*e.arriba, *e.derecha) && iguales(*e.arriba, *e.abajo) &&
                        iguales(*e.arriba, *e.izquierda);
    const bool conForma = e.radios || e.circulo || e.degradado || e.sombra;
    if (e.sombra) {
        // Outer outlines first, each faint; where they stack the shadow darkens.
        constexpr int kCapas = 4;
        const Sombra& s = *e.sombra;
        QColor color = s.color;
        const double alfa = color.alphaF();
        // The colour is made opaque because the opacity goes in separately for each layer.
        color.setAlphaF(1);
        const QRectF movido = marco.translated(s.desplazamiento);
        for (int i = 0; i < kCapas; ++i) {
            // A blur of 8 without extension gives outlines grown by 3.5, 2.5, 1.5 and 0.5.
            const double crecer = s.extension + s.desenfoque * (1 - (i + 0.5) / kCapas) / 2;
            // The opacity of a layer is chosen so that four stacked ones add up to the shadow's
            // own: for 0.5 each gets 1 - 0.5^(1/4) ≈ 0.16.
            pagina.forma(e.forma(movido, crecer), color, std::nullopt,
                         1 - std::pow(1 - alfa, 1.0 / kCapas));
        }
    }
    if (!conForma && cuatro) {
        pagina.caja(marco, e.fondo, e.arriba, e.radio);
        return;
    }
    if (conForma) {
        const QPainterPath forma = e.forma(marco);
        if (e.fondo) {
            pagina.forma(forma, e.fondo, std::nullopt, e.fondo->alphaF());
        }
        if (e.degradado) {
            pagina.degradado(forma, *e.degradado);
        }
        // A circle or a frame with its own radii has one continuous outline, so the top stroke
        // draws it all and the other sides are not looked at. A gradient or shadow with unequal
        // sides goes on to the separate lines.
        if (cuatro || e.circulo || e.radios) {
            if (e.arriba) {
                pagina.forma(forma, std::nullopt, e.arriba);
            }
            return;
        }
    } else if (e.fondo) {
        pagina.caja(marco, e.fondo, std::nullopt, e.radio);
    }
    const std::pair<const std::optional<Trazo>*, std::pair<QPointF, QPointF>> lados[] = {
        {&e.arriba, {marco.topLeft(), marco.topRight()}},
        {&e.derecha, {marco.topRight(), marco.bottomRight()}},
        {&e.abajo, {marco.bottomLeft(), marco.bottomRight()}},
        {&e.izquierda, {marco.topLeft(), marco.bottomLeft()}}};
    for (const auto& [trazo, tramo] : lados) {
        if (*trazo) {
            pagina.linea(tramo.first, tramo.second, **trazo);
        }
    }
}

// --- Regla

void Regla::pintar(PaginaPdf& pagina, const QRectF& caja) const {
    // A stroke is centred on its path, so half the thickness down keeps it inside the box: one 2
    // thick runs at 1 and covers 0 to 2.
    const double y = caja.top() + trazo_.grosor / 2;
    pagina.linea({caja.left(), y}, {caja.right(), y}, trazo_);
}
