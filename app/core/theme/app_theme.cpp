/*
 * Turns one set of colour roles into the look of a Qt Widgets application. build fills the roles
 * for light or dark, and light and dark each keep one finished copy. apply then sets the font, the
 * style that draws check boxes and radio buttons, the palette and the style sheet, in that order.
 * Widgets find their theme again through of, which reads the Window colour that apply put in the
 * palette. The loaded fonts, the style object and the drop-down arrow's file are kept for later
 * calls.
 */
#include "core/theme/app_theme.h"

#include "core/utils/carpeta_privada.h"
#include "core/utils/registro.h"
#include "marca.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFontDatabase>
#include <QHash>
#include <QImage>
#include <QPainter>
#include <QPointer>
#include <QProxyStyle>
#include <QSaveFile>
#include <QStandardPaths>
#include <QStyleOption>
#include <QWidget>

#include <algorithm>
#include <cmath>

namespace {

// Qt's style sheets take the alpha here as 0 to 255, which is what alpha() gives. The light
// primary at 6 % comes out as "rgba(91, 91, 214, 15)": 0.06 of 255 is 15.3 and the fraction is
// dropped.
QString rgba(const QColor& c) {
    return QStringLiteral("rgba(%1, %2, %3, %4)")
        .arg(c.red())
        .arg(c.green())
        .arg(c.blue())
        .arg(c.alpha());
}

// Leaves the alpha out, so a translucent colour would turn opaque here; tints made with
// conOpacidad go through rgba instead.
QString hex(const QColor& c) {
    return c.name(QColor::HexRgb);
}

// The shared style sheet; %-placeholders are the colour roles (see AppTheme::styleSheet).
// Qt's style sheets draw whole pixels, so the focused 1.6 outline is drawn 2 wide.
constexpr const char* kHoja = R"(
QWidget[rol="pagina"], QWidget[rol="app-bar"] { background: @background; }
QLabel[rol="app-bar-titulo"] { color: @onSurface; }
QLabel[rol="apagado"] { color: @onSurfaceVariant; }
QLabel[rol="error"] { color: @errorTexto; }
QLabel[rol="bien"] { color: @verdeTexto; }
QFrame[rol="aviso-error"] { border: 1px solid @error; border-radius: 12px; }
QFrame[rol="aviso-error"] QLabel { color: @errorTexto; }
QFrame[rol="caja-error"] { background: @errorContainer; border: none; border-radius: 12px; }
QFrame[rol="caja-error"] QLabel { color: @onErrorContainer; }
QFrame[rol="franja-ambar"] { background: @amberContainer; border: none; }
QFrame[rol="franja-ambar"] QLabel { color: @amber; font-size: 12px; font-weight: 700; }
QFrame[rol="franja-error"] { background: @errorContainer; border: none; }
QFrame[rol="franja-error"] QLabel { color: @errorTexto; font-size: 12px; font-weight: 700; }
QLineEdit[rol="pin"] { lineedit-password-character: 8226; }
QFrame[rol="divisor"] { background: @line; border: none; min-height: 1px; max-height: 1px; }
QScrollArea, QScrollArea > QWidget > QWidget#qt_scrollarea_viewport { background: transparent; }
QScrollArea { border: none; }

QLineEdit, QPlainTextEdit, QTextEdit, QComboBox, QSpinBox, QDoubleSpinBox, QDateEdit, QTimeEdit {
    background: @inputFill; color: @onSurface; border: 1px solid @line; border-radius: 14px;
    padding: 11px 14px; selection-background-color: @primary; selection-color: @onPrimary;
}
QLineEdit:focus, QPlainTextEdit:focus, QTextEdit:focus, QComboBox:focus, QSpinBox:focus,
QDoubleSpinBox:focus, QDateEdit:focus, QTimeEdit:focus {
    border: 2px solid @primary; padding: 10px 13px;
}
QLineEdit[error="true"], QPlainTextEdit[error="true"], QTextEdit[error="true"],
QComboBox[error="true"] { border: 1px solid @error; }
QLineEdit[error="true"]:focus, QPlainTextEdit[error="true"]:focus, QTextEdit[error="true"]:focus,
QComboBox[error="true"]:focus { border: 2px solid @error; }
QComboBox::drop-down { border: none; width: 28px; }
QComboBox::down-arrow { image: url(@flechaDesplegable); width: 12px; height: 12px; }
QFrame[rol="pildora"] { background: @inputFill; border: 1px solid @line; border-radius: 24px; }
QFrame[rol="pildora"][foco="true"] { border: 2px solid @primary; }
QFrame[rol="pildora"] QPlainTextEdit,
QFrame[rol="pildora"] QPlainTextEdit:focus { background: transparent; border: none; padding: 0; }

QPushButton {
    min-height: 50px; padding: 0 20px; border-radius: 14px; border: 1px solid @line;
    background: transparent; color: @primary; font-size: 15px; font-weight: 600;
}
QPushButton:hover { background: @primaryHover; }
QPushButton:pressed { background: @primaryPressed; color: @primaryTexto; }
QPushButton:disabled { color: @disabledText; }
QPushButton[variante="filled"] { border: none; background: @primary; color: @onPrimary; }
QPushButton[variante="filled"]:hover { background: @primaryLight; }
QPushButton[variante="filled"]:pressed { background: @primaryDark; }
QPushButton[variante="filled"]:disabled { background: @disabledFill; color: @disabledText; }
QPushButton[variante="tonal"] {
    min-height: 36px; padding: 0 14px; border: none; border-radius: 10px; font-size: 14px;
    background: @primarySelected; color: @primaryTexto;
}
QPushButton[variante="tonal"]:hover { background: @primaryPressed; }
QPushButton[variante="tonal"]:disabled { background: @disabledFill; color: @disabledText; }
QPushButton[variante="text"] {
    min-height: 36px; padding: 0 12px; border: none; border-radius: 10px; font-size: 14px;
}
QPushButton[variante="text"][compacto="true"] {
    min-height: 28px; padding: 0 8px; font-size: 13px;
}

QPushButton[variante="chip"] {
    min-height: 32px; max-height: 32px; padding: 0 14px; border-radius: 16px;
    border: 1px solid @line; background: @surface; color: @onSurface;
    font-size: 13px; font-weight: 500;
}
QPushButton[variante="chip"]:hover { background: @primaryHover; }
QPushButton[variante="chip"]:checked {
    background: @primarySelected; border-color: @primary; color: @primaryTexto; font-weight: 600;
}

QPushButton[variante="segmento"] {
    min-height: 40px; max-height: 40px; padding: 0 16px; border: 1px solid @line;
    border-radius: 0; background: @surface; color: @onSurface; font-size: 14px; font-weight: 500;
}
QPushButton[variante="segmento"][posicion="primero"] {
    border-top-left-radius: 20px; border-bottom-left-radius: 20px;
}
QPushButton[variante="segmento"][posicion="ultimo"] {
    border-top-right-radius: 20px; border-bottom-right-radius: 20px;
}
QPushButton[variante="segmento"][posicion="solo"] { border-radius: 20px; }
QPushButton[variante="segmento"][posicion="medio"],
QPushButton[variante="segmento"][posicion="ultimo"] { border-left: none; }
QPushButton[variante="segmento"]:hover { background: @primaryHover; }
QPushButton[variante="segmento"]:checked {
    background: @primarySelected; color: @primaryTexto; font-weight: 600;
}

QTabBar::tab {
    min-height: 44px; padding: 0 16px; border: none; border-bottom: 2px solid transparent;
    background: transparent; color: @onSurfaceVariant; font-size: 14px; font-weight: 600;
}
/* The shop's six tabs with their icons share a bar of at most 640 px. */
QTabBar#tienda-pestanas::tab { padding: 0 8px; }
QTabBar::tab:hover { background: @primaryHover; }
QTabBar::tab:selected { color: @primary; border-bottom: 2px solid @primary; }
QTabBar QToolButton { background: @background; border: none; }

QToolButton[variante="nav"] {
    border: none; border-radius: 16px; padding: 6px 12px; background: @surface;
    color: @onSurfaceVariant; font-size: 12px;
}
QToolButton[variante="nav"]:checked {
    background: @primarySelected; color: @primaryTexto; font-weight: 600;
}
QToolButton[variante="text"] {
    border: none; border-radius: 10px; padding: 6px; background: transparent;
}
QToolButton[variante="text"]:hover { background: @primaryHover; }
QToolButton[variante="outlined"] {
    border: 1px solid @line; border-radius: 10px; padding: 6px; background: transparent;
}
QToolButton[variante="outlined"]:hover { background: @primaryHover; }
QToolButton[variante="text"]::menu-indicator,
QToolButton[variante="outlined"]::menu-indicator { image: none; width: 0; }
QWidget[rol="nav"] { background: @surface; }
QWidget[rol="nav-bar"] {
    background: @surface; min-height: 68px; max-height: 68px; border-top: 1px solid @line;
}
QScrollArea[rol="menu-lateral"] { background: @surface; border-right: 1px solid @line; }
QLabel[rol="seccion"] { color: @onSurfaceVariant; }
QLabel[rol="insignia"] {
    background: @error; color: @onError; border-radius: 8px; padding: 0 4px;
    min-height: 16px; max-height: 16px; font-size: 10px; font-weight: 700;
}
QLabel[rol="etiqueta-secundaria"] {
    background: @primarySelected; color: @secondaryTexto; border-radius: 12px; padding: 3px 10px;
    font-size: 12px; font-weight: 600;
}
QLabel[rol="estado-oferta"] {
    color: @onSurfaceVariant; border: 1px solid @onSurfaceVariant; border-radius: 10px;
    padding: 2px 8px; font-size: 12px;
}
QLabel[rol="estado-oferta"][tono="vigente"] { color: @verdeTexto; border-color: @verdeTexto; }
QLabel[rol="estado-oferta"][tono="primario"] { color: @primaryTexto; border-color: @primaryTexto; }
QLabel[rol="estado-oferta"][tono="error"] { color: @errorTexto; border-color: @errorTexto; }
QLabel[rol="listo"] { color: @secondaryTexto; font-size: 12px; }
QFrame[rol="franja-pago"] { background: @primarySelected; border: none; }
QFrame[rol="franja-pago"] QLabel { color: @onSurface; font-size: 13px; }
QFrame[rol="aviso-visita"] { background: @tertiaryContainer; }
QFrame[rol="aviso-visita"] QLabel { color: @onTertiaryContainer; }
QFrame[rol="aviso-visita"] QPushButton[variante="text"] { color: @onTertiaryContainer; }
QFrame[rol="banda"] { background: @primarySelected; border: none; border-radius: 14px; }
QFrame[rol="caja-tenida"] { background: @primarySelected; border: none; border-radius: 10px; }
QProgressBar[rol="cupo"] { background: @line; border: none; border-radius: 4px; }
QProgressBar[rol="cupo"]::chunk { background: @onSurface; border-radius: 4px; }
QProgressBar[rol="cupo"][nivel="ambar"]::chunk { background: @amber; }
QProgressBar[rol="cupo"][nivel="error"]::chunk { background: @error; }
QFrame[rol="caja-sombreada"] { background: @neutro; border: none; border-radius: 8px; }
QFrame[rol="caja-sombreada"] QPlainTextEdit,
QFrame[rol="caja-sombreada"] QPlainTextEdit:focus { background: transparent; border: none; padding: 0; }
QFrame[rol="caja-sombreada"] QPlainTextEdit { font-family: monospace; font-size: 12px; }
QFrame[rol="caja-ambar"] { background: @amberContainer; border: none; border-radius: 12px; }
QFrame[rol="caja-verde"] {
    background: @verdeTenue; border: 1px solid @verdeBorde; border-radius: 12px;
}
QFrame[rol="caja-ambar"] QLabel { color: @onSurface; }
QFrame[rol="caja-ambar"] QLabel[rol="aviso-ambar"] { color: @esperaTexto; }
QLabel[rol="espera"] { color: @esperaTexto; font-weight: 600; }
QLabel[rol="aviso-ambar"] { color: @esperaTexto; }
QLabel[rol="primario"] { color: @primary; }
QLabel[rol="sobre-banda"] { color: @onPrimaryContainer; }
QPushButton[variante="text"][enFila="true"] { min-height: 50px; }
QPushButton[alInicio="true"] { text-align: left; }
QLabel[rol="etiqueta-verde"] {
    background: @verdeChip; color: @verdeTexto; border-radius: 12px; padding: 3px 10px;
    font-size: 12px; font-weight: 600;
}
QLabel[rol="etiqueta-neutra"] {
    background: @neutro; color: @onSurfaceVariant; border-radius: 12px; padding: 3px 10px;
    font-size: 12px; font-weight: 600;
}
QFrame[rol="etiqueta-error"] { background: @errorContainer; border: none; border-radius: 12px; }
QFrame[rol="etiqueta-error"] QLabel { color: @onErrorContainer; font-size: 12px; font-weight: 600; }
QFrame[rol="etiqueta-terciaria"] {
    background: @tertiaryContainer; border: none; border-radius: 12px;
}
QFrame[rol="etiqueta-terciaria"] QLabel {
    color: @onTertiaryContainer; font-size: 12px; font-weight: 600;
}
QFrame[rol="caja-ambar-tenue"] { background: @ambarTenue; border: none; border-radius: 12px; }
QFrame[rol="caja-ambar-tenue"] QLabel { color: @esperaTexto; }
QFrame[rol="caja-verde-tenue"] { background: @verdeDoce; border: none; border-radius: 12px; }
QFrame[rol="caja-verde-tenue"] QLabel { color: @verdeTexto; }
QFrame[rol="caja-roja-tenue"] { background: @rojoTenue; border: none; border-radius: 12px; }
QFrame[rol="caja-roja-tenue"] QLabel { color: @errorTexto; }
QFrame[rol="clinico-rojo"] { background: @rojoDoce; border: 1px solid @rojoSesenta; border-radius: 12px; }
QFrame[rol="clinico-rojo"] QLabel { color: @errorTexto; font-weight: 700; }
QFrame[rol="clinico-ambar"] { background: @ambarTenue; border: 1px solid @ambarSesenta; border-radius: 12px; }
QFrame[rol="clinico-ambar"] QLabel { color: @esperaTexto; font-weight: 500; }
QFrame[rol="clinico-verde"] { background: @verdeDoce; border: 1px solid @verdeSesenta; border-radius: 12px; }
QFrame[rol="clinico-verde"] QLabel { color: @verdeTexto; font-weight: 500; }
QFrame[rol="clinico-curvas"] { background: @primaryHover; border: none; border-radius: 14px; }
QFrame[rol="clinico-recordatorios"] { background: @ambarOcho; border: none; border-radius: 14px; }
QLabel[rol="clinico-texto-rojo"] { color: @errorTexto; }
QFrame[rol="caja-riesgo"] { background: @rojoOcho; border: 1px solid @rojoMitad; border-radius: 10px; }
QLabel[rol="clinico-texto-ambar"] { color: @esperaTexto; }
QListView[rol="lista-de-tarjetas"] { background: transparent; }
QFrame[rol="casilla"] { border: 1px solid @line; border-radius: 12px; }
QFrame[rol="casilla"][aviso="true"] { border: 1px solid @ambarMitad; }
QFrame[rol="tarjeta-espera"] {
    background: @esperaTenue; border: 1px solid @esperaBorde; border-radius: 12px;
}
QPushButton[error="true"] { color: @errorTexto; border: 1px solid @error; }
QPushButton[variante="peligro"] { border: none; background: @error; color: @onError; }
QPushButton[variante="peligro"]:disabled { background: @disabledFill; color: @disabledText; }
QLabel[rol="llamada"] { color: @verdeTexto; }
QLabel[rol="libre"] { color: @verdeTexto; }
QWidget[rol="visor-oscuro"] QLabel { color: #F5F5F5; }
QFrame[rol="aviso-flotante"] { background: @surface; border: 1px solid @line; border-radius: 16px; }
QPushButton[variante="llamada"] { border: none; background: @llamadaBoton; color: #FFFFFF; }
QPushButton[variante="llamada"]:hover { background: @llamadaBotonClaro; }
QPushButton[variante="llamada"]:disabled { background: @disabledFill; color: @disabledText; }
QPushButton[variante="text"][indice="true"] { color: @onSurface; text-align: left; }
QPushButton[variante="text"][indice="true"][elegido="true"] {
    color: @primaryTexto; background: @primarySelected;
}

QListView, QTreeView, QTableView {
    background: @surface; color: @onSurface; border: none;
    selection-background-color: @primarySelected; selection-color: @onSurface;
}
QToolTip { background: #1F2430; color: white; border: none; padding: 6px 8px; }
QCheckBox, QRadioButton { color: @onSurface; spacing: 8px; }
QMenu { background: @surface; color: @onSurface; border: 1px solid @line; padding: 6px; }
QMenu::item { padding: 8px 18px; border-radius: 8px; }
QMenu::item:selected { background: @primaryHover; }

QScrollBar:vertical { background: transparent; width: 10px; margin: 0; border: none; }
QScrollBar:horizontal { background: transparent; height: 10px; margin: 0; border: none; }
QScrollBar::handle { background: @scrollHandle; border-radius: 3px; margin: 2px; }
QScrollBar::handle:hover, QScrollBar::handle:pressed { background: @scrollHandleHover; }
QScrollBar::handle:vertical { min-height: 32px; }
QScrollBar::handle:horizontal { min-width: 32px; }
QScrollBar::add-line, QScrollBar::sub-line {
    width: 0; height: 0; border: none; background: none; subcontrol-origin: margin;
}
QScrollBar::add-page, QScrollBar::sub-page { background: none; }

QPushButton:focus { border: 2px solid @primary; padding: 0 19px; }
QPushButton[variante="filled"]:focus, QPushButton[variante="peligro"]:focus,
QPushButton[variante="llamada"]:focus {
    border: 2px solid @onSurface; padding: 0 18px;
}
QPushButton[variante="text"]:focus { border: 2px solid @primary; padding: 0 10px; }
QPushButton[variante="tonal"]:focus { border: 2px solid @primary; padding: 0 12px; }
QPushButton[variante="text"][compacto="true"]:focus { padding: 0 6px; }
QPushButton[variante="chip"]:focus { border: 2px solid @primary; padding: 0 13px; }
QPushButton[variante="segmento"]:focus { border: 2px solid @primary; padding: 0 15px; }
QPushButton[error="true"]:focus { border: 2px solid @error; }
QToolButton:focus { border: 2px solid @primary; border-radius: 10px; }
QCheckBox:focus, QRadioButton:focus { background: @primarySelected; border-radius: 6px; }
QListView:focus, QTreeView:focus, QTableView:focus { border: 2px solid @primary; }
)";

// The base style with the check box and the radio button drawn from the palette's roles, so
// that they stand out on the page in either brightness (the platform's own outline is the
// window colour darkened, lost on a dark page).
class EstiloDelTema final : public QProxyStyle {
public:
    // Paints the two indicators in full and leaves all other elements to the base style. The
    // colours come from the option's palette and not from an AppTheme, so one style object serves
    // both brightnesses and a new palette is enough to recolour them.
    void drawPrimitive(PrimitiveElement elemento, const QStyleOption* opcion, QPainter* p,
                       const QWidget* widget) const override {
        if (elemento != PE_IndicatorCheckBox && elemento != PE_IndicatorRadioButton) {
            QProxyStyle::drawPrimitive(elemento, opcion, p, widget);
            return;
        }
        const QPalette& paleta = opcion->palette;
        const bool activa = opcion->state & State_Enabled;
        // State_NoChange is the half-checked state of a three-state box. It counts as marked, so
        // the box is filled, and the branch further down picks a dash in place of the tick.
        const bool marcada = opcion->state & (State_On | State_NoChange);
        // palette() puts the primary colour in Highlight and the text colour at 38 % in the
        // disabled Text role, so a disabled indicator fades along with its label.
        const QColor tinta = activa ? paleta.color(QPalette::Highlight)
                                    : paleta.color(QPalette::Disabled, QPalette::Text);
        // Dark holds onSurfaceVariant in this theme's palette, not a shade of the button, and the
        // unmarked outline depends on that. When disabled, the outline takes the same faded tone
        // as the mark.
        const QColor borde = activa ? paleta.color(QPalette::Dark) : tinta;
        // A pen 2 wide runs along the middle of the shape's edge, so half of it falls outside.
        // Pulling the shape in by 1 keeps the stroke within the option's rectangle: a 16 px
        // indicator gives a 14 px circle whose ring reaches out to 16.
        const QRectF caja = QRectF(opcion->rect).adjusted(1, 1, -1, -1);
        // The painter belongs to the caller, so the pen, brush and render hint changed below must
        // be undone by the restore at the end; a return added in between would skip it.
        p->save();
        p->setRenderHint(QPainter::Antialiasing);
        if (elemento == PE_IndicatorRadioButton) {
            p->setPen(QPen(marcada ? tinta : borde, 2));
            p->setBrush(paleta.color(QPalette::Base));
            p->drawEllipse(caja);
            if (marcada) {
                p->setPen(Qt::NoPen);
                p->setBrush(tinta);
                // This overload takes radii, so a quarter of the width makes a dot half as wide as
                // the circle: 7 px inside a 14 px one.
                p->drawEllipse(caja.center(), caja.width() / 4, caja.height() / 4);
            }
        } else if (marcada) {
            p->setPen(Qt::NoPen);
            p->setBrush(tinta);
            p->drawRoundedRect(caja, 3, 3);
            p->setPen(QPen(paleta.color(QPalette::HighlightedText), 2, Qt::SolidLine, Qt::RoundCap,
                           Qt::RoundJoin));
            if (opcion->state & State_NoChange) {
                p->drawLine(QPointF(caja.left() + 3, caja.center().y()),
                            QPointF(caja.right() - 3, caja.center().y()));
            } else {
                // The points are shares of the box, so the tick grows with the indicator. With a
                // 14 px box at (1, 1) they are (4.08, 8.28), (6.88, 11.08) and (11.92, 5.2): down
                // to the elbow, then up to the right.
                const QPointF marca[] = {
                    {caja.left() + caja.width() * 0.22, caja.top() + caja.height() * 0.52},
                    {caja.left() + caja.width() * 0.42, caja.top() + caja.height() * 0.72},
                    {caja.left() + caja.width() * 0.78, caja.top() + caja.height() * 0.30}};
                p->drawPolyline(marca, 3);
            }
        } else {
            p->setPen(QPen(borde, 2));
            p->setBrush(paleta.color(QPalette::Base));
            p->drawRoundedRect(caja.adjusted(0.5, 0.5, -0.5, -0.5), 3, 3);
        }
        p->restore();
    }
};

}  // namespace

// Replaces the alpha the colour had instead of multiplying it, and works on its own copy, so the
// theme's colour stays as it was. opacidad runs from 0 to 1; 0.38 gives an alpha of 97 out of 255.
QColor conOpacidad(QColor color, double opacidad) {
    color.setAlphaF(opacidad);
    return color;
}

// A QFont holds its size in pixels or in points, and pixelSize() is -1 when it was set in points,
// so the scaling is done in the unit the font already has.
QFont fuenteEscalada(QFont base, double factor) {
    if (base.pixelSize() > 0) {
        // Whole pixels, and at least 1 because Qt refuses a pixel size of 0 or less: 14 at 1.15 is
        // 16.1 and becomes 16, while 12 at 0.01 would round to 0 and becomes 1.
        base.setPixelSize(std::max(1, int(std::lround(base.pixelSize() * factor))));
    } else {
        base.setPointSizeF(base.pointSizeF() * factor);
    }
    return base;
}

// secondary, error, onError and espera have one value for both brightnesses; the other colours are
// chosen by claro. They are written as 0xRRGGBB, and this QColor constructor ignores the alpha
// bits, so they come out opaque. A new role reaches the widgets once it is also used in palette()
// or entered in the table of styleSheet().
AppTheme AppTheme::build(Brightness brightness) {
    const bool claro = brightness == Brightness::light;
    AppTheme t;
    t.brightness = brightness;
    t.primary = claro ? QColor(0x5B5BD6) : QColor(0x8B8BF0);
    t.onPrimary = claro ? QColor(Qt::white) : QColor(0x16146B);
    t.secondary = QColor(0x00B8A9);
    t.surface = claro ? QColor(Qt::white) : QColor(0x171A22);
    t.onSurface = claro ? QColor(0x1B1B21) : QColor(0xE4E4EC);
    t.onSurfaceVariant = claro ? QColor(0x5F6273) : QColor(0xA3A6B6);
    t.error = QColor(0xDC2626);
    t.onError = QColor(Qt::white);
    // of() tells the themes apart by this colour, so the light page must have a lightness of 128
    // or more and the dark page one below 128.
    t.background = QColor(claro ? marca::kFondoClaro : marca::kFondoOscuro);
    t.line = claro ? QColor(0xE3E5EC) : QColor(0x262A35);
    t.inputFill = claro ? QColor(0xFAFBFD) : QColor(0x12141B);
    // The tertiary tones of the seed's scheme (hue turned towards magenta).
    t.tertiaryContainer = claro ? QColor(0xFFD7F3) : QColor(0x5F2A5A);
    t.onTertiaryContainer = claro ? QColor(0x3A0737) : QColor(0xFFD7F3);
    t.errorContainer = claro ? QColor(0xFFDAD6) : QColor(0x93000A);
    t.onErrorContainer = claro ? QColor(0x410002) : QColor(0xFFDAD6);
    t.amber = claro ? QColor(0xB45309) : QColor(0xFCD34D);
    t.amberContainer = claro ? QColor(0xFEF3C7) : QColor(0x3A2E0C);
    // Unlike amber, which changes with the brightness, this is the same in both; styleSheet()
    // makes its tints from it and gives light pages a separate text tone.
    t.espera = QColor(AppColors::kAmbar);
    return t;
}

// Built at the first call and shared for the rest of the process, so callers may keep the
// reference. C++ guarantees that a function's static is constructed once even if threads race for
// it.
const AppTheme& AppTheme::light() {
    static const AppTheme tema = build(Brightness::light);
    return tema;
}

const AppTheme& AppTheme::dark() {
    static const AppTheme tema = build(Brightness::dark);
    return tema;
}

// Works from the widget's own palette, so no theme has to be handed down or stored. It depends on
// apply having put background in the Window role; a widget given a different Window colour gets
// the theme that matches that colour. Without a widget the answer is the light theme.
const AppTheme& AppTheme::of(const QWidget* widget) {
    if (!widget) {
        return light();
    }
    // lightness() is the mean of the largest and the smallest RGB channel: 0x171A22, for example,
    // has 34 and 23 and gives 28, well under 128.
    return widget->palette().color(QPalette::Window).lightness() < 128 ? dark() : light();
}

// Sets the three colour groups one by one because the disabled one differs: its WindowText, Text
// and ButtonText are onSurface at 38 %. EstiloDelTema draws from Base, Highlight, HighlightedText,
// Dark and the disabled Text, and of() reads Window, so a change to one of these roles reaches
// them too.
QPalette AppTheme::palette() const {
    QPalette p;
    for (const auto grupo : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        const bool apagado = grupo == QPalette::Disabled;
        const QColor texto = apagado ? conOpacidad(onSurface, 0.38) : onSurface;
        p.setColor(grupo, QPalette::Window, background);
        p.setColor(grupo, QPalette::WindowText, texto);
        p.setColor(grupo, QPalette::Base, surface);
        p.setColor(grupo, QPalette::AlternateBase, inputFill);
        p.setColor(grupo, QPalette::Text, texto);
        p.setColor(grupo, QPalette::PlaceholderText, onSurfaceVariant);
        p.setColor(grupo, QPalette::Button, surface);
        p.setColor(grupo, QPalette::ButtonText, texto);
        p.setColor(grupo, QPalette::BrightText, onError);
        p.setColor(grupo, QPalette::Highlight, primary);
        p.setColor(grupo, QPalette::HighlightedText, onPrimary);
        p.setColor(grupo, QPalette::Link, primary);
        p.setColor(grupo, QPalette::LinkVisited, primary);
        p.setColor(grupo, QPalette::Mid, line);
        p.setColor(grupo, QPalette::Midlight, line);
        p.setColor(grupo, QPalette::Light, surface);
        p.setColor(grupo, QPalette::Dark, onSurfaceVariant);
        p.setColor(grupo, QPalette::Shadow, QColor(0, 0, 0, 60));
        p.setColor(grupo, QPalette::ToolTipBase, QColor(0x1F2430));
        p.setColor(grupo, QPalette::ToolTipText, Qt::white);
    }
    return p;
}

namespace {

// The drop-down's chevron in `color`, as a file: a style sheet takes images only from files or
// resources. Drawn once per colour into the user's cache and found there at every later start,
// since writing an image loads every image-format plug-in; empty when there is nowhere to write
// it.
QString flechaDesplegable(const QColor& color) {
    const QString cache = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
    // A failure here or further down ends in an empty string, which leaves the drop-down rule
    // without a file to show.
    if (cache.isEmpty()) {
        return {};
    }
    const QString carpeta = cache + QStringLiteral("/tema");
    // The colour is part of the name, alpha first and without the '#': the light onSurfaceVariant
    // gives "flecha-ff5f6273.png". Size and shape are not part of it, so a change to the drawing
    // needs a new name too, or files already in the cache go on being used.
    const QString ruta =
        carpeta + QStringLiteral("/flecha-%1.png").arg(color.name(QColor::HexArgb).mid(1));
    if (QFile::exists(ruta)) {
        return ruta;
    }
    if (!crearCarpetaPrivada(carpeta)) {
        return {};
    }
    // Drawn at twice its 12 px, for high-density screens.
    QImage lienzo(24, 24, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds undefined pixels, so it must be cleared before painting.
    lienzo.fill(Qt::transparent);
    {
        // The inner block ends the painter before the image is saved: its destructor finishes the
        // painting and lets go of the image.
        QPainter p(&lienzo);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(color, 3.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        // Symmetric about x 12, with the tip at y 16 and both ends at y 9. The round caps of the
        // 3.2 wide pen reach 1.6 further and still fit the 24 px canvas.
        const QPointF chevron[] = {{5, 9}, {12, 16}, {19, 9}};
        p.drawPolyline(chevron, 3);
    }
    // Whole or not at all: a file cut short would leave every later start without the chevron.
    QSaveFile archivo(ruta);
    // The chain stops at the first failure, so commit is reached after a complete write. Without
    // commit, QSaveFile drops its temporary file and ruta does not appear, so the next call tries
    // again.
    const bool escrita =
        archivo.open(QIODevice::WriteOnly) && lienzo.save(&archivo, "PNG") && archivo.commit();
    return escrita ? ruta : QString();
}

}  // namespace

// Builds the sheet by putting this theme's values in place of the @names of kHoja. Its selectors
// match dynamic properties such as rol, variante and error, so a widget whose property changes
// after it was first styled has to be polished again to pick up the new rule. The button focus
// rules widen the border and take the same amount off the side padding, so the contents stay put
// sideways: a plain button goes from 1 + 20 to 2 + 19, a text one from 0 + 12 to 2 + 10.
QString AppTheme::styleSheet() const {
    const bool claro = brightness == Brightness::light;
    // Every @name in kHoja needs an entry here, since one without it stays in the sheet as plain
    // text. Solid colours go through hex and tints through rgba. darker and lighter divide or
    // multiply the HSV value: in light, primary's 214 becomes about 134 with darker(160) and 235
    // with lighter(110). In dark, lighter(130) takes 240 past 255, so Qt caps the value and lowers
    // the saturation, which makes the colour paler.
    const QHash<QString, QString> roles = {
        // Text tones: each reads at 4.5 : 1 or more on the page, the surface and the tints it
        // sits on. The bright amber, green, red and teal stay for fills, borders and badges.
        {QStringLiteral("esperaTexto"), claro ? QStringLiteral("#92400E") : hex(espera)},
        {QStringLiteral("verdeTexto"),
         claro ? QStringLiteral("#166534") : QStringLiteral("#22C55E")},
        {QStringLiteral("errorTexto"),
         claro ? QStringLiteral("#B91C1C") : QStringLiteral("#FCA5A5")},
        {QStringLiteral("primaryTexto"), claro ? QStringLiteral("#4545B8") : hex(primary)},
        {QStringLiteral("secondaryTexto"), claro ? QStringLiteral("#115E59") : hex(secondary)},
        // The call button's green, dark enough under its white label.
        {QStringLiteral("llamadaBoton"), QStringLiteral("#166534")},
        {QStringLiteral("llamadaBotonClaro"), QStringLiteral("#15803D")},
        {QStringLiteral("background"), hex(background)},
        {QStringLiteral("onSurfaceVariant"), hex(onSurfaceVariant)},
        {QStringLiteral("onSurface"), hex(onSurface)},
        {QStringLiteral("onPrimary"), hex(onPrimary)},
        {QStringLiteral("surface"), hex(surface)},
        {QStringLiteral("line"), hex(line)},
        {QStringLiteral("inputFill"), hex(inputFill)},
        {QStringLiteral("error"), hex(error)},
        {QStringLiteral("onError"), hex(onError)},
        {QStringLiteral("tertiaryContainer"), hex(tertiaryContainer)},
        {QStringLiteral("onTertiaryContainer"), hex(onTertiaryContainer)},
        {QStringLiteral("errorContainer"), hex(errorContainer)},
        {QStringLiteral("onErrorContainer"), hex(onErrorContainer)},
        {QStringLiteral("amberContainer"), hex(amberContainer)},
        {QStringLiteral("amber"), hex(amber)},
        {QStringLiteral("esperaTenue"), rgba(conOpacidad(espera, 0.10))},
        {QStringLiteral("esperaBorde"), rgba(conOpacidad(espera, 0.35))},
        {QStringLiteral("verdeTenue"), rgba(conOpacidad(QColor(AppColors::kVerde), 0.08))},
        {QStringLiteral("verdeBorde"), rgba(conOpacidad(QColor(AppColors::kVerde), 0.30))},
        {QStringLiteral("verdeChip"), rgba(conOpacidad(QColor(AppColors::kVerde), 0.14))},
        {QStringLiteral("verdeDoce"), rgba(conOpacidad(QColor(AppColors::kVerde), 0.12))},
        {QStringLiteral("ambarTenue"), rgba(conOpacidad(QColor(AppColors::kAmbar), 0.12))},
        {QStringLiteral("rojoTenue"), rgba(conOpacidad(QColor(AppColors::kRojo), 0.10))},
        // The clinical strips: tinted at 12 %, bordered at 60 %.
        {QStringLiteral("rojoDoce"), rgba(conOpacidad(QColor(AppColors::kRojo), 0.12))},
        {QStringLiteral("rojoSesenta"), rgba(conOpacidad(QColor(AppColors::kRojo), 0.60))},
        // The box of a patient's risk warnings.
        {QStringLiteral("rojoOcho"), rgba(conOpacidad(QColor(AppColors::kRojo), 0.08))},
        {QStringLiteral("rojoMitad"), rgba(conOpacidad(QColor(AppColors::kRojo), 0.50))},
        {QStringLiteral("ambarMitad"), rgba(conOpacidad(QColor(AppColors::kAmbar), 0.50))},
        {QStringLiteral("ambarSesenta"), rgba(conOpacidad(QColor(AppColors::kAmbar), 0.60))},
        {QStringLiteral("verdeSesenta"), rgba(conOpacidad(QColor(AppColors::kVerde), 0.60))},
        // The box of what is due at a child's age.
        {QStringLiteral("ambarOcho"), rgba(conOpacidad(QColor(AppColors::kAmbar), 0.08))},
        {QStringLiteral("neutro"), rgba(conOpacidad(onSurface, 0.08))},
        {QStringLiteral("onPrimaryContainer"),
         hex(brightness == Brightness::light ? primary.darker(160) : primary.lighter(130))},
        {QStringLiteral("primaryHover"), rgba(conOpacidad(primary, 0.06))},
        {QStringLiteral("primaryPressed"), rgba(conOpacidad(primary, 0.12))},
        {QStringLiteral("primarySelected"), rgba(conOpacidad(primary, 0.14))},
        {QStringLiteral("primaryLight"), hex(primary.lighter(110))},
        // Pressed: as dark as the label on it allows in either brightness.
        {QStringLiteral("primaryDark"), hex(primary.darker(claro ? 112 : 106))},
        {QStringLiteral("primary"), hex(primary)},
        {QStringLiteral("disabledFill"), rgba(conOpacidad(onSurface, 0.12))},
        {QStringLiteral("disabledText"), rgba(conOpacidad(onSurface, 0.38))},
        {QStringLiteral("scrollHandleHover"), rgba(conOpacidad(onSurface, 0.45))},
        {QStringLiteral("scrollHandle"), rgba(conOpacidad(onSurface, 0.28))},
        {QStringLiteral("flechaDesplegable"), flechaDesplegable(onSurfaceVariant)},
    };
    // Longest names first, so "@primaryHover" is not read as "@primary" + "Hover".
    QStringList nombres = roles.keys();
    // QHash gives its keys in no fixed order, so without the sort the result could differ from run
    // to run. "onSurfaceVariant" with 16 letters comes before "onSurface" with 9; the order among
    // names of equal length does not matter, as neither can be the start of the other.
    std::sort(nombres.begin(), nombres.end(),
              [](const QString& a, const QString& b) { return a.size() > b.size(); });
    QString hoja = QString::fromUtf8(kHoja);
    for (const QString& nombre : nombres) {
        // The '@' is part of the text searched for, so in "background: @background" the value is
        // replaced and the property's name is left alone.
        hoja.replace(QLatin1Char('@') + nombre, roles.value(nombre));
    }
    return hoja;
}

// Works on a copy of base and sets the size, plus the weight for the headline, title and label
// styles; the family and the rest carry over. bodyMedium and bodySmall keep base's weight, so a
// bold base gives bold body text. Leaving out a default branch lets the compiler point out an
// enumerator added without a case.
QFont AppTheme::textStyle(TextStyle style, const QFont& base) const {
    QFont f = base;
    switch (style) {
        case TextStyle::headlineSmall:
            f.setPixelSize(24);
            f.setWeight(QFont::Bold);
            // The spacing is in pixels and not a share of the size, so a font passed on to
            // fuenteEscalada changes size and keeps the same 0.5 px tightening. The other styles
            // keep base's spacing.
            f.setLetterSpacing(QFont::AbsoluteSpacing, -0.5);
            break;
        case TextStyle::titleLarge:
            f.setPixelSize(22);
            f.setWeight(QFont::Bold);
            break;
        case TextStyle::titleMedium:
            f.setPixelSize(16);
            f.setWeight(QFont::DemiBold);
            break;
        case TextStyle::labelLarge:
            f.setPixelSize(14);
            f.setWeight(QFont::DemiBold);
            break;
        case TextStyle::bodyMedium:
            f.setPixelSize(14);
            break;
        case TextStyle::bodySmall:
            f.setPixelSize(12);
            break;
    }
    return f;
}

// Calling this on the other theme switches a running application: the palette and the sheet are
// replaced, while the style object from the first call stays. The palette comes after the style
// because Qt puts the colours back to its defaults when the application style changes. Fonts,
// styles and palettes belong to the UI thread, so the call does too.
void AppTheme::apply(QApplication& app) const {
    QFont fuente = app.font();
    if (const auto inter = cargarInter()) {
        fuente.setFamilies({*inter});
    }
    fuente.setPixelSize(14);
    app.setFont(fuente);
    // Once per process; the application owns it.
    static QPointer<QStyle> estilo;
    // QPointer turns null when the application deletes the style, so a later QApplication in the
    // same process gets a new one instead of a dangling pointer.
    if (!estilo) {
        estilo = new EstiloDelTema;
        app.setStyle(estilo);
    }
    app.setPalette(palette());
    app.setStyleSheet(styleSheet());
}

Brightness AppTheme::systemBrightness() {
    return marca::escritorioOscuro() ? Brightness::dark : Brightness::light;
}

namespace AppColors {

// The channel is lower-cased before the lookup, so the keys of the table must be lower-case: "WEB"
// finds "web". An unknown or empty channel gets the grey given as the default. The colours do not
// depend on the theme.
QColor forChannel(const QString& channel) {
    static const QHash<QString, QColor> colores = {
        {QStringLiteral("whatsapp"), QColor(0x25D366)},
        {QStringLiteral("facebook"), QColor(0x1877F2)},
        {QStringLiteral("instagram"), QColor(0xE1306C)},
        {QStringLiteral("tiktok"), QColor(0x00F2EA)},
        {QStringLiteral("telegram"), QColor(0x229ED9)},
        {QStringLiteral("web"), QColor(0x7C8CF8)},
    };
    return colores.value(channel.toLower(), QColor(0x8B93A7));
}

}  // namespace AppColors

// Returns the family name to ask Qt for, or nullopt when no face could be loaded. The answer is
// remembered per folder, failures included, so fonts put there later are found after a restart.
// The table has no lock, so calls belong on one thread, and the font database needs the
// application object to exist first.
std::optional<QString> cargarInter(const QString& carpeta) {
    // Registering the same files again would only add duplicates to the font database.
    static QHash<QString, std::optional<QString>> cargadas;
    if (const auto it = cargadas.constFind(carpeta); it != cargadas.constEnd()) {
        return *it;
    }
    // The weights the theme uses; the package ships more, which nothing asks for.
    static const QStringList caras = {
        QStringLiteral("Inter-Regular.otf"),   QStringLiteral("Inter-Medium.otf"),
        QStringLiteral("Inter-SemiBold.otf"),  QStringLiteral("Inter-Bold.otf"),
        QStringLiteral("Inter-ExtraBold.otf"),
    };
    const QDir dir(carpeta);
    // fontconfig already lists the faces of the system's own font folder (fonts-inter installs
    // them there): registering them again would only read and parse every file a second time.
    if (carpeta == QLatin1String(kCarpetaDeInter) && QFile::exists(dir.filePath(caras.first())) &&
        QFontDatabase::hasFamily(QStringLiteral("Inter"))) {
        const std::optional<QString> delSistema = QStringLiteral("Inter");
        cargadas.insert(carpeta, delSistema);
        return delSistema;
    }
    std::optional<QString> familia;
    for (const QString& cara : caras) {
        const QString ruta = dir.filePath(cara);
        // A missing face is skipped and does not end the search, so a folder with some of the five
        // still gives a family, and Qt picks the nearest weight for the rest.
        if (!QFile::exists(ruta)) {
            continue;
        }
        const int id = QFontDatabase::addApplicationFont(ruta);
        const QStringList familias = QFontDatabase::applicationFontFamilies(id);
        // The first face that loads names the family, while the loop goes on so that the remaining
        // weights are registered too. An id of -1 means Qt could not load the file, and the next
        // face gets its chance.
        if (id >= 0 && !familias.isEmpty() && !familia) {
            familia = familias.first();
        }
    }
    if (!familia) {
        // Not an error for the user: the platform's sans-serif reads as well.
        qCDebug(lcUi) << "sin la fuente Inter en" << carpeta << "; se usa la del sistema";
    }
    // Stored even when empty, so a folder without the font is searched, and the message logged, a
    // single time.
    cargadas.insert(carpeta, familia);
    return familia;
}
