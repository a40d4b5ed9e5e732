#pragma once

#include "core/pdf/maqueta/pagina_pdf.h"

#include <QColor>
#include <QPainterPath>
#include <QRectF>
#include <QString>
#include <QStringList>

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

class ElementoPdf;
using Bloque = std::shared_ptr<const ElementoPdf>;

// Room for rounding when sums of heights are compared with the room left.
constexpr double kHolgura = 1e-6;

// The two faces a document writes with, and the faces that draw what they lack, in order.
struct Tema {
    std::shared_ptr<const FuenteTrueType> regular;
    std::shared_ptr<const FuenteTrueType> negrita;
    std::vector<std::shared_ptr<const FuenteTrueType>> respaldo{};
};

struct Lados {
    double izquierda = 0, arriba = 0, derecha = 0, abajo = 0;
    static Lados todos(double v) { return {v, v, v, v}; }
    double horizontal() const { return izquierda + derecha; }
    double vertical() const { return arriba + abajo; }
};

// An element of a flowing page. Coordinates are those of `PaginaPdf`: points from the top-left
// corner, y downward, under whatever transformation the page holds when it is painted.
class ElementoPdf {
public:
    virtual ~ElementoPdf() = default;

    // Height when laid out `ancho` wide.
    virtual double alto(double ancho) const = 0;
    // The width it takes when free to be narrower than `ancho`.
    virtual double anchoNatural(double ancho) const { return ancho; }
    virtual void pintar(PaginaPdf& pagina, const QRectF& caja) const = 0;
    // The part that fits in `alto` and what is left, or none when nothing fits or the element
    // does not split. With `alMenosUno` it gives up at least its first line, row or child,
    // even when that one is taller than `alto`: the flow asks so at the top of a page.
    virtual std::optional<std::pair<Bloque, Bloque>> partir(double ancho, double alto,
                                                            bool alMenosUno) const;
    // Moves whole to the next page rather than split.
    virtual bool entero() const { return false; }
    // Goes on to the next page with what follows it rather than end a page (a heading).
    virtual bool conElSiguiente() const { return false; }
};

// Kept on one page when it fits one; a taller one splits like its content.
Bloque entero(Bloque bloque);
// Kept on the page where the next block (or its first part) starts, unless that would leave its
// page with nothing else: a heading never ends a page above what it heads.
Bloque conElSiguiente(Bloque bloque);

enum class Alineado { izquierda, derecha, centro, justificado };

struct EstiloDeParrafo {
    double tam = 10;
    QColor color = Qt::black;
    bool negrita = false;
    double espaciado = 0;     // extra space after each character, in points
    double interlineado = 0;  // extra space between lines, in points
    Alineado alineado = Alineado::izquierda;
    int maxLineas = 0;     // 0: no limit; the last kept line ends with "…" when text is left
    bool tachado = false;  // a line of the text's colour through each line
};

// Text wrapped at blanks (a word wider than the line breaks between characters); a line feed
// starts a new line. A justified line places each word, so the last word ends at the right
// edge; a paragraph's last line and a line before a line feed stay aligned left.
class Parrafo : public ElementoPdf {
public:
    Parrafo(Tema tema, const QString& texto, EstiloDeParrafo estilo = {});

    double alto(double ancho) const override;
    double anchoNatural(double ancho) const override;
    void pintar(PaginaPdf& pagina, const QRectF& caja) const override;
    std::optional<std::pair<Bloque, Bloque>> partir(double ancho, double alto,
                                                    bool alMenosUno) const override;

    QStringList lineas(double ancho) const;
    double altoDeLinea() const;

private:
    struct Palabra {
        QString texto;
        double ancho;
    };
    struct Linea {
        qsizetype desde, hasta;  // word range
        double ancho;
        bool ultima;  // ends the paragraph or a line of the source
    };
    Parrafo(Tema tema, std::vector<Palabra> palabras, std::vector<bool> finDeRenglon,
            EstiloDeParrafo estilo, bool siguePara);

    const FuenteTrueType& fuente() const;
    const std::shared_ptr<const FuenteTrueType>& cara() const;
    double medir(QStringView texto) const;
    // Draws one line's text from x, each character in the first face that has it.
    void escribir(PaginaPdf& pagina, const QString& texto, double x, double y) const;
    // The lines at this width, over `piezas_` (the words, the ones wider than a line broken).
    const std::vector<Linea>& cortar(double ancho) const;
    std::shared_ptr<Parrafo> trozo(qsizetype desde, qsizetype hasta, bool sigue) const;

    Tema tema_;
    EstiloDeParrafo estilo_;
    std::vector<Palabra> palabras_;
    std::vector<bool> finDeRenglon_;  // the word ends a line of the source
    bool siguePara_ = false;          // continues on the next page: the last line is justified
    mutable double anchoCortado_ = -1;
    mutable std::vector<Palabra> piezas_;
    mutable std::vector<bool> finDePieza_;
    mutable std::vector<Linea> lineas_;
};

// Children one under the other; a child narrower than the column is placed by `alineado`
// (justified: stretched to the column's width).
// With a height of its own, the flexible spaces among its children (`flexible()`) share what
// the others leave of it.
class Columna : public ElementoPdf {
public:
    explicit Columna(std::vector<Bloque> hijos, Alineado alineado = Alineado::justificado,
                     std::optional<double> altoFijo = std::nullopt);

    double alto(double ancho) const override;
    double anchoNatural(double ancho) const override;
    void pintar(PaginaPdf& pagina, const QRectF& caja) const override;
    std::optional<std::pair<Bloque, Bloque>> partir(double ancho, double alto,
                                                    bool alMenosUno) const override;

private:
    double anchoDe(const Bloque& hijo, double ancho) const;
    std::vector<Bloque> hijos_;
    Alineado alineado_;
    std::optional<double> altoFijo_;
};

// A space that grows: in a row it takes a share of the width left, in a column of fixed
// height a share of the height left.
class Flexible : public ElementoPdf {
public:
    explicit Flexible(double factor = 1) : factor_(factor) {}
    double alto(double) const override { return 0; }
    double anchoNatural(double) const override { return 0; }
    void pintar(PaginaPdf&, const QRectF&) const override {}
    double factor() const { return factor_; }

private:
    double factor_;
};
Bloque flexible(double factor = 1);

struct AnchoEnFila {
    enum Tipo { fijo, proporcional, resto, natural } tipo = resto;
    double valor = 0;  // points for `fijo`, a share of the row for `proporcional`
};
struct CeldaDeFila {
    Bloque bloque;
    AnchoEnFila ancho;
};
enum class Vertical { arriba, centro, abajo };

// Children side by side with `espacio` between them; never splits. Fixed and proportional
// widths are taken first, then natural ones, and what remains is shared by the others.
class Fila : public ElementoPdf {
public:
    explicit Fila(std::vector<CeldaDeFila> celdas, double espacio = 0,
                  Vertical vertical = Vertical::arriba);

    double alto(double ancho) const override;
    double anchoNatural(double ancho) const override;
    void pintar(PaginaPdf& pagina, const QRectF& caja) const override;

private:
    std::vector<double> anchos(double ancho) const;
    std::vector<CeldaDeFila> celdas_;
    double espacio_;
    Vertical vertical_;
};

// A drop shadow: the frame's shape moved by `desplazamiento`, grown by `extension`, its edge
// faded over `desenfoque` (a few stacked translucent outlines: PDF has no blur).
struct Sombra {
    QColor color = QColor(0, 0, 0, 60);
    double desenfoque = 8;
    QPointF desplazamiento{0, 3};
    double extension = 0;
};

struct EstiloDeCaja {
    Lados relleno;  // inset between the frame and the content
    Lados margen;   // outside the frame
    std::optional<QColor> fondo;
    std::optional<Trazo> arriba, derecha, abajo, izquierda;  // border of each side
    double radio = 0;
    std::optional<double> ancho, alto;  // of the frame; none: as the content asks
    // Radii of the top-left, top-right, bottom-right and bottom-left corners, over `radio`.
    std::optional<std::array<double, 4>> radios;
    bool circulo = false;                // an ellipse in the frame
    std::optional<Degradado> degradado;  // painted over `fondo`
    std::optional<Sombra> sombra;
    double opacidad = 1;               // of the whole box, composed as one
    bool recortar = false;             // the content cut to the frame's shape
    std::optional<double> proporcion;  // without `alto`: the frame's height over its width
    bool centrado = false;             // the content in the middle of the frame
    void bordes(const Trazo& t) { arriba = derecha = abajo = izquierda = t; }
    // The frame's outline, with its radii or as a circle.
    QPainterPath forma(const QRectF& marco, double crecer = 0) const;
};

// A frame around one element (or none). It splits where its content does, each part with the
// whole frame; a box of fixed height never splits.
class Caja : public ElementoPdf {
public:
    explicit Caja(Bloque hijo, EstiloDeCaja estilo = {});

    double alto(double ancho) const override;
    double anchoNatural(double ancho) const override;
    void pintar(PaginaPdf& pagina, const QRectF& caja) const override;
    std::optional<std::pair<Bloque, Bloque>> partir(double ancho, double alto,
                                                    bool alMenosUno) const override;

private:
    double anchoInterior(double ancho) const;
    double altoDelMarco(double ancho) const;
    Bloque hijo_;
    EstiloDeCaja estilo_;
};

// Paints a frame of per-side borders, background and radius over `marco`.
void pintarMarco(PaginaPdf& pagina, const QRectF& marco, const EstiloDeCaja& estilo);

class Espacio : public ElementoPdf {
public:
    explicit Espacio(double alto, double ancho = 0) : alto_(alto), ancho_(ancho) {}
    double alto(double) const override { return alto_; }
    double anchoNatural(double ancho) const override { return std::min(ancho, ancho_); }
    void pintar(PaginaPdf&, const QRectF&) const override {}

private:
    double alto_, ancho_;
};

// A horizontal line across the width it is given, as tall as it is thick.
class Regla : public ElementoPdf {
public:
    explicit Regla(Trazo trazo) : trazo_(std::move(trazo)) {}
    double alto(double) const override { return trazo_.grosor; }
    void pintar(PaginaPdf& pagina, const QRectF& caja) const override;

private:
    Trazo trazo_;
};

// An element of a fixed size (a negative width takes what it is given) that paints itself
// with its final box and the page, whose transformation is the current one.
class Pintado : public ElementoPdf {
public:
    using Pintor = std::function<void(PaginaPdf&, const QRectF&)>;
    Pintado(double ancho, double alto, Pintor pintor)
        : ancho_(ancho), alto_(alto), pintor_(std::move(pintor)) {}
    double alto(double) const override { return alto_; }
    double anchoNatural(double ancho) const override {
        return ancho_ < 0 ? ancho : std::min(ancho, ancho_);
    }
    void pintar(PaginaPdf& pagina, const QRectF& caja) const override { pintor_(pagina, caja); }

private:
    double ancho_, alto_;
    Pintor pintor_;
};
