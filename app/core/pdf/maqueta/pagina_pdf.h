#pragma once

#include "core/pdf/maqueta/fuente_true_type.h"

#include <QByteArray>
#include <QColor>
#include <QList>
#include <QPointF>
#include <QRectF>
#include <QTransform>

#include <memory>
#include <optional>
#include <utility>

class QPainterPath;
class ImagenPdf;

namespace PoDoFo {
class PdfMemDocument;
class PdfObject;
class PdfPage;
}  // namespace PoDoFo

class FuentesDelDocumento;

struct EstiloDeTexto {
    std::shared_ptr<const FuenteTrueType> fuente;
    double tamano = 10;
    QColor color = Qt::black;
    double espaciado = 0;  // extra space after each character (Tc), in points
    double opacidad = 1;
};

enum class Extremo { plano, redondo, cuadrado };  // the ends of an open line

struct Trazo {
    QColor color = Qt::black;
    double grosor = 1;
    QList<double> guiones;  // dash pattern in points; empty for a solid line
    double opacidad = 1;
    Extremo extremo = Extremo::plano;
};

// A colour gradient: linear from `desde` to `hasta`, or radial from `foco` out to the circle of
// `radio` about `centro`. With `enCaja` the points and the radius are fractions of the painted
// shape's bounding box, else points of the current coordinates.
struct Degradado {
    enum Tipo { lineal, radial } tipo = lineal;
    bool enCaja = true;
    QPointF desde{0, 0}, hasta{1, 0};
    QPointF centro{0.5, 0.5}, foco{0.5, 0.5};
    double radio = 0.5;
    QList<std::pair<double, QColor>> paradas;  // offsets from 0 to 1, in order
};

// One page of a DocumentoPdf. Coordinates are points from the page's top-left corner, y
// downward; transformations change them until the matching `restaurar`.
class PaginaPdf {
public:
    PaginaPdf(PoDoFo::PdfMemDocument* documento, int indice, FuentesDelDocumento* fuentes,
              double ancho, double alto);
    ~PaginaPdf();
    PaginaPdf(const PaginaPdf&) = delete;
    PaginaPdf& operator=(const PaginaPdf&) = delete;

    double ancho() const { return ancho_; }
    double alto() const { return alto_; }

    // One line as it comes (no wrapping, no kerning) with the top of its line box at `arriba`
    // and its baseline at arriba.y + ascent × size. A code point without a glyph in the face
    // draws the face's .notdef glyph.
    void texto(QStringView texto, const EstiloDeTexto& estilo, QPointF arriba);
    // Several runs of one style on one line box whose top is `arriba`, each from its own x, in
    // one text object.
    void textos(const QList<std::pair<QStringView, double>>& tramos, const EstiloDeTexto& estilo,
                double arriba);

    // A rectangle with all four corners rounded by `radio`, filled and/or outlined.
    void caja(const QRectF& caja, const std::optional<QColor>& relleno,
              const std::optional<Trazo>& borde = std::nullopt, double radio = 0,
              double opacidad = 1);
    void linea(QPointF desde, QPointF hasta, const Trazo& trazo);
    // Any outline, filled by its fill rule and/or stroked.
    void forma(const QPainterPath& camino, const std::optional<QColor>& relleno,
               const std::optional<Trazo>& borde = std::nullopt, double opacidad = 1);
    // The inside of the outline painted with a gradient.
    void degradado(const QPainterPath& camino, const Degradado& degradado, double opacidad = 1);
    // The picture stretched over `destino`, turned as its orientation says. A picture is
    // written once per document however often it is drawn.
    void imagen(const std::shared_ptr<const ImagenPdf>& imagen, const QRectF& destino,
                double opacidad = 1);
    // What is drawn up to the matching `terminarGrupo` is composed apart and laid on the page
    // at `opacidad` as one (overlaps inside do not darken). Saves and restores must pair inside.
    void empezarGrupo();
    void terminarGrupo(double opacidad);
    // A link over the box as it stands on the page under the current transformation. Only
    // http, https and tel addresses are linked; false when the address is left out.
    bool enlace(const QRectF& caja, const QString& direccion);
    static bool enlaceAdmitido(const QString& direccion);

    void guardar();
    void restaurar();
    void trasladar(double dx, double dy);
    // Turns what follows about `centro`; positive degrees turn clockwise on the page.
    void rotar(double grados, QPointF centro);
    // Nothing outside the rectangle is drawn until the matching `restaurar`.
    void recortar(const QRectF& caja);
    void recortar(const QPainterPath& camino);
    void transformar(const QTransform& m) { concatenar(m); }

    // From this page's current coordinates to the PDF's default user space (origin at the
    // lower left, y upward).
    QTransform transformacion() const { return actual_; }

    // An entry in the page object's own dictionary; a later one with the same key replaces it.
    void ponerEntrada(const QByteArray& clave, const PoDoFo::PdfObject& valor);
    void ponerNumeros(const QByteArray& clave, const QList<double>& numeros);

    // The page's operators so far (without the first flip to top-left coordinates).
    const QByteArray& operadores() const { return operadores_; }
    void terminar();

private:
    void color(const QColor& color, bool relleno);
    void opacidad(double relleno, double trazo);
    void trazar(const Trazo& trazo);
    void camino(const QRectF& caja, double radio);
    void camino(const QPainterPath& camino);
    void concatenar(const QTransform& m);
    void usar(QList<QByteArray>& lista, const QByteArray& nombre);

    PoDoFo::PdfPage* pagina() const;

    PoDoFo::PdfMemDocument* documento_;
    int indice_;
    FuentesDelDocumento* fuentes_;
    double ancho_;
    double alto_;
    QByteArray operadores_;
    QTransform actual_;
    QList<QTransform> pila_;
    struct Usados {
        QList<QByteArray> fuentes, estados, xobjetos, sombreados;
    };
    struct Grupo {
        QByteArray operadores;
        Usados usados;
        QByteArray nombre;
    };
    struct Enlace {
        QRectF caja;  // in the PDF's default user space
        QString direccion;
    };
    Usados usados_;
    QList<std::pair<QByteArray, Usados>> abiertos_;  // the levels outside the open groups
    QList<Grupo> grupos_;
    QList<Enlace> enlaces_;
};
