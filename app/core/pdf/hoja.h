#pragma once

#include "core/pdf/maqueta/documento_pdf.h"
#include "core/pdf/maqueta/fuente_true_type.h"

#include <QByteArray>
#include <QColor>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <variant>
#include <vector>

using Tono = QColor;

// The builder's own tones.
const Tono& tonoTinta();  // #1f2937, text without a colour of its own
const Tono& tonoLinea();  // #e5e7eb, the prescription's rules

enum class Alineacion { izquierda, derecha, centro };

struct Estilo {
    double tam = 10;
    bool negrita = false;
    std::optional<Tono> color;  // none: `tinta`
    Alineacion alineacion = Alineacion::izquierda;
};

// Elements of a page; coordinates are points from the page's top-left corner, y downward.
struct LineaDeTexto {
    QString texto;
    Estilo estilo;
    double x = 0, y = 0, ancho = 0;
};
struct CajaPuesta {
    Tono tono;
    double x = 0, y = 0, ancho = 0, alto = 0;
    std::optional<Tono> borde;
    double radio = 0;
};
struct RayaPuesta {
    Tono tono;
    double x = 0, y = 0, ancho = 0, alto = 0;
};
// A document's own element (a stamp, a cut line), drawn where it stands among the others.
struct ElementoListo {
    std::function<void(PaginaPdf&)> dibujar;
};
using Elemento = std::variant<LineaDeTexto, CajaPuesta, RayaPuesta, ElementoListo>;

// Where the certificate's builder and the prescription's differ.
struct DiferenciasDeHoja {
    double k;      // added to a line's height
    double radio;  // default corner radius of a box
};

// Fixed pages on which every line, box and rule is placed at its own position. The builder
// measures its text with the two faces, so a document knows how many lines a text takes
// before placing it. One builder serves one document build.
class Hoja {
public:
    Hoja(const QByteArray& regular, const QByteArray& negrita, DiferenciasDeHoja diferencias);

    const std::vector<std::vector<Elemento>>& paginas() const { return paginas_; }
    int actual() const { return actual_; }
    // Makes an existing page current.
    void setActual(int pagina);

    void poner(Elemento elemento);
    void caja(const Tono& tono, double x, double y, double ancho, double alto,
              std::optional<Tono> borde = std::nullopt, std::optional<double> radio = std::nullopt);
    // One line; a text that needs more ends with "…".
    void linea(const QString& texto, const Estilo& estilo, double x, double y, double ancho);
    // Every wrapped line from y downward; the caller has made sure they fit the page.
    void en(const QString& texto, const Estilo& estilo, double x, double y, double ancho);

    QStringList lineas(QStringView texto, const Estilo& estilo, double ancho) const;
    double altoDeLinea(const Estilo& estilo) const;
    // The face's line box alone: ascent to descent, without the builder's added space.
    double altoDeTexto(const Estilo& estilo) const;
    double anchoDe(QStringView texto, const Estilo& estilo) const;
    // Throws CaracterNoRepresentable for the first character either face lacks.
    void comprobar(QStringView texto) const;

    // Each page as one PDF page of this size with zero margins, its elements in the order
    // placed, clipped to the page.
    void escribirEn(DocumentoPdf& documento, double ancho, double alto) const;

    // The layer's text style of a style: its face, size and colour.
    EstiloDeTexto estiloDeTexto(const Estilo& estilo) const;

    const std::shared_ptr<const FuenteTrueType>& regular() const { return regular_; }
    const std::shared_ptr<const FuenteTrueType>& negrita() const { return negrita_; }

protected:
    void raya_(const Tono& tono, double x1, double x2, double y);
    void nueva_();
    void irA_(int pagina);

private:
    const FuenteTrueType& fuenteDe(const Estilo& estilo) const;
    void linea_(const QString& texto, const Estilo& estilo, double x, double y, double ancho);

    std::shared_ptr<const FuenteTrueType> regular_;
    std::shared_ptr<const FuenteTrueType> negrita_;
    DiferenciasDeHoja diferencias_;
    std::vector<std::vector<Elemento>> paginas_{1};
    int actual_ = 0;
};

// The medical certificate's builder: pages are added at the end.
class HojaDeCertificado : public Hoja {
public:
    HojaDeCertificado(const QByteArray& regular, const QByteArray& negrita)
        : Hoja(regular, negrita, {4.5, 6}) {}
    void nueva() { nueva_(); }
    void raya(const Tono& tono, double x1, double x2, double y) { raya_(tono, x1, x2, y); }
};

// The prescription's builder: any page is reached and made on demand, so two columns can
// paginate apart.
class HojaDeReceta : public Hoja {
public:
    HojaDeReceta(const QByteArray& regular, const QByteArray& negrita)
        : Hoja(regular, negrita, {1.8, 5}) {}
    void irA(int pagina) { irA_(pagina); }
    void raya(double x1, double x2, double y, const Tono& tono = tonoLinea()) {
        raya_(tono, x1, x2, y);
    }
    // Glyph check, then the wrapped lines' height.
    double alto(QStringView texto, const Estilo& estilo, double ancho) const;
};

// A body text flowing down from `y` to `limite` at (x, ancho), on as many pages as it takes.
// What does not fit goes on after `pasar`, which starts the next page and gives the y where its
// body starts (`arriba`). Words stay whole when they fit a page, and the line breaks of a text
// cut between pages become single spaces; a word taller than a whole page is cut between its
// wrapped lines, so every text ends up placed. `y` ends below the text.
void fluirTexto(Hoja& hoja, QString texto, const Estilo& estilo, double x, double ancho, double& y,
                double limite, double arriba, const std::function<double()>& pasar);

// A word drawn faintly across the page (an annulment stamp): its line box centred in `banda`,
// then turned counter-clockwise by `radianes` about the band's centre.
Elemento palabraGirada(const Hoja& hoja, const QString& palabra, const Estilo& estilo,
                       double opacidad, const QRectF& banda, double radianes);
