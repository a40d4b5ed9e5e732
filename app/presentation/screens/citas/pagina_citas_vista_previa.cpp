// The drawing of the public page beside the booking page tab.
#include "presentation/screens/citas/pagina_citas_tab.h"

#include "core/theme/app_theme.h"
#include "core/theme/colores.h"
#include "presentation/widgets/iconos.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>

#include <algorithm>
#include <utility>

namespace {

// Paints a fixed picture of the public booking page from the last entry handed to the widget: its
// colours, name, tagline and logo, around sample texts that are written in the code. Setting a new
// entry only stores it and asks for a repaint; the paint event works everything else out again
// from that entry. It draws from top to bottom, each block starting at the height where the one
// above ended, so a change in one block moves those below it. One flag, true only for the
// "cercana" design, picks between two sets of colours, radii and spacing all the way down.
const QColor kTintaDeLaVista(0x0F, 0x1E, 0x29);
const QColor kTintaSuaveDeLaVista(0x4C, 0x5E, 0x6C);
const QColor kBordeDeLaVista(0xD8, 0xE1, 0xE7);

// The three colours drawn, each falling back on its own default when its text is no colour.
struct ColoresDeLaVista {
    QColor principal;
    QColor acento;
    QColor fondo;

    static ColoresDeLaVista de(const ColoresPagina& c) {
        // The argument of value_or is evaluated even when the written colour is good, so the
        // defaults of ColoresPagina must themselves parse as colours on every call.
        const ColoresPagina def;
        return {colorDeHex(c.principal).value_or(*colorDeHex(def.principal)),
                colorDeHex(c.acento).value_or(*colorDeHex(def.acento)),
                colorDeHex(c.fondo).value_or(*colorDeHex(def.fondo))};
    }
};

// `base` at `px` logical pixels, in `peso`.
QFont fuenteDeLaVista(const QWidget* w, QFont base, double px, int peso) {
    // Qt takes the size in points, so the pixels are converted with the widget's vertical DPI: 12
    // px at 96 DPI gives 9 points. The max keeps the division away from zero.
    base.setPointSizeF(px * 72.0 / std::max(1, w->logicalDpiY()));
    base.setWeight(QFont::Weight(peso));
    return base;
}

// The lines of `texto` broken to `ancho`, at most `maximo`; the last one cut with an
// ellipsis when more would follow.
QStringList lineasDeLaVista(const QString& texto, const QFont& fuente, double ancho, int maximo) {
    QTextLayout disposicion(texto, fuente);
    QTextOption opcion;
    opcion.setWrapMode(QTextOption::WordWrap);
    disposicion.setTextOption(opcion);
    QStringList lineas;
    disposicion.beginLayout();
    for (QTextLine linea = disposicion.createLine(); linea.isValid();
         linea = disposicion.createLine()) {
        linea.setLineWidth(ancho);
        // With `maximo` 4 this is reached with three lines stored. The fourth takes all the
        // remaining text, not just what the layout would put on it, so that elidedText can see
        // whether it fits: if it does it stays whole, otherwise it ends in an ellipsis.
        if (int(lineas.size()) == maximo - 1) {
            const QString resto = texto.mid(linea.textStart());
            lineas << QFontMetricsF(fuente).elidedText(resto.simplified(), Qt::ElideRight, ancho);
            break;
        }
        lineas << texto.mid(linea.textStart(), linea.textLength()).trimmed();
    }
    disposicion.endLayout();
    return lineas;
}

// Draws `lineas` from `arriba`, each `alto` apart, and gives the height used.
double pintarLineasDeLaVista(QPainter& p, const QStringList& lineas, const QFont& fuente, double x,
                    double arriba, double alto) {
    p.setFont(fuente);
    const QFontMetricsF medidas(fuente);
    // drawText with a point takes the baseline, not the top. The font's height is centred in the
    // line and the ascent added: a line of 23 with height 20 and ascent 16 puts the baseline 17.5
    // below its top.
    const double base = (alto - medidas.height()) / 2 + medidas.ascent();
    for (int i = 0; i < lineas.size(); ++i) {
        p.drawText(QPointF(x, arriba + i * alto + base), lineas[i]);
    }
    return lineas.size() * alto;
}

}  // namespace

VistaPreviaDeLaPagina::VistaPreviaDeLaPagina(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("pagina-citas-vista-previa"));
    // The size is fixed because the painting uses absolute margins and box sizes that do not scale
    // with the widget.
    setFixedSize(260, 500);
    setAccessibleName(QStringLiteral("Así se verá"));
}

// Replaces the whole entry, so a field the caller leaves out goes back to its default instead of
// keeping the earlier value. update() only schedules the painting, and several calls before the
// next paint end in a single one.
void VistaPreviaDeLaPagina::poner(EntradaDeLaVistaPrevia entrada) {
    entrada_ = std::move(entrada);
    update();
}

void VistaPreviaDeLaPagina::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    // An unknown or empty design key needs no check of its own: it fails this comparison and takes
    // the other branch everywhere below.
    const bool cercana = entrada_.diseno == u"cercana";
    const ColoresDeLaVista c = ColoresDeLaVista::de(entrada_.colores);
    const QColor sobrePrincipal = textoSobre(c.principal);
    const QColor sobreAcento = textoSobre(c.acento);

    // The phone and its screen.
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x11, 0x11, 0x11));
    p.drawRoundedRect(QRectF(rect()), 30, 30);
    // The 8 px left around form the phone's frame; the screen is 244 × 484.
    const QRectF pantalla = QRectF(rect()).adjusted(8, 8, -8, -8);
    QPainterPath recorte;
    recorte.addRoundedRect(pantalla, 22, 22);
    // Stays in force for the rest of the painting, so the header's square corners and any text
    // that is too long are cut at the rounded screen.
    p.setClipPath(recorte);
    p.fillRect(pantalla, c.fondo);
    const double izquierda = pantalla.left();
    const double ancho = pantalla.width();
    double y = pantalla.top();

    // The header bar.
    const double altoDeCabecera = 12 + 26 + 10;
    p.fillRect(QRectF(izquierda, y, ancho, altoDeCabecera), cercana ? c.principal : Qt::white);
    const QRectF cajaDelLogo(izquierda + 12, y + 12, 26, 26);
    // 13 is half of the 26 px box, which makes it a circle in "cercana"; 7 leaves a rounded
    // square.
    const double radio = cercana ? 13 : 7;
    const QString nombre = entrada_.nombre;
    if (entrada_.conLogo) {
        p.setBrush(Qt::white);
        p.drawRoundedRect(cajaDelLogo, radio, radio);
        if (!entrada_.logo.isNull()) {
            // The picture is fitted whole and centred, never stretched: one of 200 × 100 becomes
            // 26 × 13, with 6.5 px of the white box above and below.
            const QSizeF medida = QSizeF(entrada_.logo.size()).scaled(cajaDelLogo.size(),
                                                                      Qt::KeepAspectRatio);
            const QRectF donde(cajaDelLogo.center() - QPointF(medida.width(), medida.height()) / 2,
                               medida);
            QPainterPath dentro;
            dentro.addRoundedRect(cajaDelLogo, radio, radio);
            p.save();
            // IntersectClip narrows the screen's clip instead of replacing it, and the save and
            // restore around it bring the screen's clip back for what follows.
            p.setClipPath(dentro, Qt::IntersectClip);
            p.drawImage(donde, entrada_.logo);
            p.restore();
        }
    } else {
        p.setBrush(cercana ? QColor(Qt::white) : c.principal);
        p.drawRoundedRect(cajaDelLogo, radio, radio);
        const QString inicial = nombre.isEmpty() ? QStringLiteral("?") : nombre.left(1).toUpper();
        p.setPen(cercana ? c.principal : QColor(Qt::white));
        p.setFont(fuenteDeLaVista(this, font(), 13, QFont::Bold));
        p.drawText(cajaDelLogo, Qt::AlignCenter, inicial);
    }
    {
        const QFont fuente = fuenteDeLaVista(this, font(), 12.5, QFont::Bold);
        const double x = cajaDelLogo.right() + 8;
        const double anchoDelNombre = pantalla.right() - 12 - x;
        p.setFont(fuente);
        p.setPen(cercana ? sobrePrincipal : kTintaDeLaVista);
        p.drawText(QRectF(x, cajaDelLogo.top(), anchoDelNombre, cajaDelLogo.height()),
                   Qt::AlignVCenter | Qt::AlignLeft,
                   QFontMetricsF(fuente).elidedText(nombre, Qt::ElideRight, anchoDelNombre));
    }
    y += altoDeCabecera;

    // The welcome block.
    {
        // "cercana" leaves more room at the bottom because its text sits on a coloured block with
        // rounded lower corners.
        const double arriba = cercana ? 6 : 16;
        const double abajo = cercana ? 22 : 10;
        const double anchoDelTexto = ancho - 28;
        const QFont titulo = fuenteDeLaVista(this, font(), 19, QFont::ExtraBold);
        const QStringList lineasDelTitulo = lineasDeLaVista(
            QStringLiteral("Tu cita, sin llamar y sin hacer fila"), titulo, anchoDelTexto, 4);
        const QFont lema = fuenteDeLaVista(this, font(), 11, QFont::Normal);
        const QString textoDelLema = entrada_.lema.isEmpty()
                                         ? QStringLiteral("Escoge el día y la hora que te queden mejor.")
                                         : entrada_.lema;
        const QStringList lineasDelLema = lineasDeLaVista(textoDelLema, lema, anchoDelTexto, 2);
        const QFont boton = fuenteDeLaVista(this, font(), 11.5, QFont::Bold);
        const QString textoDelBoton = QStringLiteral("Agendar cita →");
        const QFontMetricsF medidasDelBoton(boton);
        // Leaves 14 px on each side of the text and 9 px above and below it.
        const QSizeF medidaDelBoton(medidasDelBoton.horizontalAdvance(textoDelBoton) + 28,
                                    medidasDelBoton.height() + 18);
        const double altoDelTitulo = QFontMetricsF(titulo).height() * 1.15;
        const double altoDelLema = QFontMetricsF(lema).height();
        // Added up before anything is drawn, because the coloured block has to be painted behind
        // the text. The 6 and the 10 are the same gaps that `yy` skips further down, so both
        // places must change together.
        const double alto = arriba + lineasDelTitulo.size() * altoDelTitulo + 6 +
                            lineasDelLema.size() * altoDelLema + 10 + medidaDelBoton.height() +
                            abajo;
        if (cercana) {
            QPainterPath bloque;
            const QRectF caja(izquierda, y, ancho, alto);
            // The top corners stay square so that the block joins the header bar, which has the
            // same colour. Qt measures angles counterclockwise from three o'clock, so each sweep
            // of -90 turns clockwise: the first from the right side to the bottom, the second from
            // the bottom (270) up to the left side.
            bloque.moveTo(caja.topLeft());
            bloque.lineTo(caja.topRight());
            bloque.lineTo(caja.right(), caja.bottom() - 24);
            bloque.arcTo(QRectF(caja.right() - 48, caja.bottom() - 48, 48, 48), 0, -90);
            bloque.lineTo(caja.left() + 24, caja.bottom());
            bloque.arcTo(QRectF(caja.left(), caja.bottom() - 48, 48, 48), 270, -90);
            bloque.closeSubpath();
            p.setPen(Qt::NoPen);
            p.setBrush(c.principal);
            p.drawPath(bloque);
        }
        const double x = izquierda + 14;
        double yy = y + arriba;
        p.setPen(cercana ? sobrePrincipal : kTintaDeLaVista);
        yy += pintarLineasDeLaVista(p, lineasDelTitulo, titulo, x, yy, altoDelTitulo);
        yy += 6;
        p.setPen(cercana ? conOpacidad(sobrePrincipal, 0.9) : kTintaSuaveDeLaVista);
        yy += pintarLineasDeLaVista(p, lineasDelLema, lema, x, yy, altoDelLema);
        yy += 10;
        const QRectF cajaDelBoton(QPointF(x, yy), medidaDelBoton);
        // Half of the height as radius gives a pill shape.
        const double radioDelBoton = cercana ? cajaDelBoton.height() / 2 : 8;
        p.setPen(Qt::NoPen);
        p.setBrush(cercana ? c.acento : c.principal);
        p.drawRoundedRect(cajaDelBoton, radioDelBoton, radioDelBoton);
        p.setPen(cercana ? sobreAcento : sobrePrincipal);
        p.setFont(boton);
        p.drawText(cajaDelBoton, Qt::AlignCenter, textoDelBoton);
        y += alto;
    }

    // The first free slot.
    {
        const QFont pequena = [&] {
            QFont f = fuenteDeLaVista(this, font(), 8.5, QFont::Bold);
            f.setLetterSpacing(QFont::AbsoluteSpacing, 0.5);
            return f;
        }();
        const QFont hora = fuenteDeLaVista(this, font(), 12, QFont::Bold);
        const double altoDeLasLineas =
            QFontMetricsF(pequena).height() + QFontMetricsF(hora).height();
        // The taller of the 18 px clock and the two lines of text decides the height, plus 10 px
        // above and below. Both are then centred on the card's middle, so they stay aligned
        // whichever wins.
        const double alto = std::max(18.0, altoDeLasLineas) + 20;
        const QRectF tarjeta(izquierda + 12, y + 10, ancho - 24, alto);
        QColor relleno = Qt::white;
        if (!cercana) {
            // The accent at 16 % over white.
            relleno = QColor::fromRgbF(1 - 0.16 * (1 - c.acento.redF()),
                                       1 - 0.16 * (1 - c.acento.greenF()),
                                       1 - 0.16 * (1 - c.acento.blueF()));
        }
        const double radioDeLaTarjeta = cercana ? 18 : 10;
        p.setPen(Qt::NoPen);
        p.setBrush(relleno);
        p.drawRoundedRect(tarjeta, radioDeLaTarjeta, radioDeLaTarjeta);
        const QRectF reloj(tarjeta.left() + 10, tarjeta.center().y() - 9, 18, 18);
        pintarIcono(p, Icono::reloj, reloj, c.acento);
        const double x = reloj.right() + 8;
        double yy = tarjeta.center().y() - altoDeLasLineas / 2;
        p.setPen(kTintaDeLaVista);
        yy += pintarLineasDeLaVista(p, {QStringLiteral("PRIMERA HORA LIBRE")}, pequena, x, yy,
                           QFontMetricsF(pequena).height());
        pintarLineasDeLaVista(p, {QStringLiteral("Mañana · 08:30")}, hora, x, yy,
                     QFontMetricsF(hora).height());
        // Set rather than added to, since the card's bottom already includes the 10 px gap above
        // it.
        y = tarjeta.bottom();
    }

    // Two tiles.
    {
        const double hueco = 8;
        // With the 244 px screen this gives (244 - 24 - 8) / 2 = 106 for each tile, which leaves
        // the same 12 px margin on both sides.
        const double anchoDeLosDos = (ancho - 24 - hueco) / 2;
        const double radioDeLasCeldas = cercana ? 18 : 10;
        const QFont fuente = fuenteDeLaVista(this, font(), 10.5, QFont::Bold);
        const QString textos[] = {QStringLiteral("Medicina general"), QStringLiteral("Pediatría")};
        for (int i = 0; i < 2; ++i) {
            const QRectF celda(izquierda + 12 + i * (anchoDeLosDos + hueco), y + 12, anchoDeLosDos,
                               54);
            p.setPen(cercana ? QPen(Qt::NoPen) : QPen(kBordeDeLaVista, 1));
            p.setBrush(Qt::white);
            // A 1 px pen is centred on the edge of the shape, so the outlined tile is inset by
            // half a pixel to keep the whole stroke inside its cell. Without an outline the full
            // cell is filled.
            p.drawRoundedRect(cercana ? celda : celda.adjusted(0.5, 0.5, -0.5, -0.5),
                              radioDeLasCeldas, radioDeLasCeldas);
            p.setPen(kTintaDeLaVista);
            p.setFont(fuente);
            p.drawText(celda.adjusted(8, 8, -8, -8), Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap,
                       textos[i]);
        }
    }
}
