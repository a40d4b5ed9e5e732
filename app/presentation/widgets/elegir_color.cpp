/*
 * Draws a modal colour palette and hands back the colour chosen in it as hex text. One shared
 * state holds the colour twice, as HSV for the handles and as RGB for the samples and the result,
 * and the painted pieces keep references to it. A drag on the square or bar edits the HSV, derives
 * the RGB and calls the state's callback, which rewrites the code field and repaints; a swatch or
 * typed code goes the other way, from RGB to HSV. That callback has to be set before the sheet
 * opens, since a drag calls it unconditionally.
 */
#include "presentation/widgets/elegir_color.h"

#include "core/theme/app_theme.h"
#include "core/theme/colores.h"
#include "presentation/widgets/app_sheet.h"
#include "presentation/widgets/campos.h"
#include "presentation/widgets/fila_desplazable.h"
#include "presentation/widgets/preguntar.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <memory>
#include <utility>

namespace {

// Entries stay in upper-case "#RRGGBB": a swatch finds out whether it is current by comparing this
// text with what hexDe gives, and a click on it dereferences the parsed colour with no fallback.
constexpr std::array<const char*, 24> kMuestrasDePaleta = {
    "#000000", "#FFFFFF", "#F7F5F2", "#FAFAF9", "#665865", "#A79CB8", "#D4B483", "#B7A9A0",
    "#1F2937", "#E5E7EB", "#D97706", "#16A34A", "#3F5B3A", "#C08A3E", "#9D3C5B", "#F6D6DE",
    "#0E5A7A", "#D3E9F2", "#B91C1C", "#7C3AED", "#2563EB", "#F59E0B", "#0F766E", "#BE185D"};

constexpr QRgb kColorSinElegir = 0xFF665865;

// The colour while the palette is open: hue in degrees, saturation and value from 0 to 1.
struct Hsv {
    double tono = 0;
    double saturacion = 0;
    double valor = 0;

    // Qt reports a hue of -1 for greys, black and white, which have none; the max turns that into
    // 0 so the bar's handle has a place to stand.
    static Hsv de(const QColor& color) {
        const QColor hsv = color.toHsv();
        return {std::max(0.0, double(hsv.hsvHueF())) * 360.0, hsv.hsvSaturationF(),
                hsv.valueF()};
    }
    QColor color() const { return colorDeHsv(tono, saturacion, valor); }
};

// A drag goes on reporting positions after the pointer leaves the widget, so fractions below 0 or
// above 1 do arrive here and stick to the nearest edge.
double entreCeroYUno(double x) {
    return std::clamp(x, 0.0, 1.0);
}

// The state every piece of the palette reads, and how a piece tells the others. A colour set
// from a code or a swatch is kept exactly as well, so that it comes back unchanged.
struct EstadoDePaleta {
    // Kept besides the RGB because the RGB can't hold it all: once value is dragged down to 0 the
    // colour is plain black, yet hue and saturation survive here and come back when value rises.
    Hsv hsv;
    QColor rgb;
    // Run after the two colours above agree, because the listeners read them straight away.
    std::function<void()> cambiado;

    // For colours that come from outside: the RGB is stored untouched and only the handles'
    // position is derived from it.
    void ponerColor(const QColor& color) {
        rgb = color;
        hsv = Hsv::de(color);
    }
    // For drags: the HSV leads and the RGB is rounded from it, so the HSV must be written first.
    void ponerHsv() { rgb = hsv.color(); }
};

// The saturation-value square of the current hue, with its handle.
class CuadroDePaleta final : public QWidget {
public:
    CuadroDePaleta(EstadoDePaleta& estado, int alto, QWidget* parent)
        : QWidget(parent), estado_(estado) {
        setObjectName(QStringLiteral("paleta-cuadro"));
        setFixedHeight(alto);
        setCursor(Qt::CrossCursor);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF caja = QRectF(rect());
        QPainterPath redondeado;
        redondeado.addRoundedRect(caja, 10, 10);
        p.setClipPath(redondeado);
        // Two layers make the square: white to the pure hue from left to right gives saturation,
        // then transparent to black from top to bottom gives value. The order matters, as the
        // black has to cover the hue.
        QLinearGradient horizontal(caja.topLeft(), caja.topRight());
        horizontal.setColorAt(0, Qt::white);
        horizontal.setColorAt(1, Hsv{estado_.hsv.tono, 1, 1}.color());
        p.fillRect(caja, horizontal);
        QLinearGradient vertical(caja.topLeft(), caja.bottomLeft());
        vertical.setColorAt(0, Qt::transparent);
        vertical.setColorAt(1, Qt::black);
        p.fillRect(caja, vertical);
        // The handle is drawn unclipped, or the rounded corners would cut it at the extremes.
        p.setClipping(false);
        // Inverse of tocar: in a 200 by 120 square, saturation 0.25 and value 0.75 put the handle
        // at (50, 30). Value grows upwards while y grows downwards, hence the 1 minus.
        const QPointF centro(estado_.hsv.saturacion * width(),
                             (1 - estado_.hsv.valor) * height());
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0, 0, 0, 50));
        p.drawEllipse(centro + QPointF(0, 1), 11.5, 11.5);
        p.setPen(QPen(Qt::white, 3));
        p.setBrush(estado_.rgb);
        p.drawEllipse(centro, 8.5, 8.5);
    }
    void mousePressEvent(QMouseEvent* event) override { tocar(event->position()); }
    void mouseMoveEvent(QMouseEvent* event) override { tocar(event->position()); }

private:
    void tocar(const QPointF& punto) {
        // The max keeps a widget without width or height from dividing by zero.
        estado_.hsv.saturacion = entreCeroYUno(punto.x() / std::max(1, width()));
        estado_.hsv.valor = 1 - entreCeroYUno(punto.y() / std::max(1, height()));
        estado_.ponerHsv();
        estado_.cambiado();
    }

    EstadoDePaleta& estado_;
};

// The hue bar: the pure hues in a row, with a handle at the current one.
class TonoDePaleta final : public QWidget {
public:
    TonoDePaleta(EstadoDePaleta& estado, QWidget* parent) : QWidget(parent), estado_(estado) {
        setObjectName(QStringLiteral("paleta-tono"));
        setFixedHeight(26);
        setCursor(Qt::PointingHandCursor);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF banda = QRectF(rect()).adjusted(0, 4, 0, -4);
        QLinearGradient tonos(banda.topLeft(), banda.topRight());
        // Seven stops, 60 degrees apart, are enough because between neighbouring pure hues only
        // one channel changes, and it does so linearly. 360 wraps to 0, so both ends of the bar
        // are red.
        for (int grados = 0; grados <= 360; grados += 60) {
            tonos.setColorAt(grados / 360.0, Hsv{double(grados % 360), 1, 1}.color());
        }
        p.setPen(Qt::NoPen);
        p.setBrush(tonos);
        p.drawRoundedRect(banda, banda.height() / 2, banda.height() / 2);
        const QPointF centro(estado_.hsv.tono / 360.0 * width(), height() / 2.0);
        p.setPen(QPen(Qt::white, 3));
        p.setBrush(Hsv{estado_.hsv.tono, 1, 1}.color());
        // Radius 11.5 plus half of the 3-wide pen is 13, exactly half of the fixed height of 26,
        // so the ring just fits; a larger handle needs a taller bar.
        p.drawEllipse(centro, 11.5, 11.5);
    }
    void mousePressEvent(QMouseEvent* event) override { tocar(event->position()); }
    void mouseMoveEvent(QMouseEvent* event) override { tocar(event->position()); }

private:
    void tocar(const QPointF& punto) {
        Hsv& hsv = estado_.hsv;
        // The right end gives 360, not 0: it is the same red, but the handle stays where it was
        // dropped instead of jumping to the left end.
        hsv.tono = entreCeroYUno(punto.x() / std::max(1, width())) * 360.0;
        // A hue picked on a grey, white or black shows that hue.
        if (hsv.saturacion < 0.15 || hsv.valor < 0.15) {
            // Without this the bar would seem dead on such colours: at saturation 0 every hue
            // gives the same grey.
            hsv.saturacion = 0.75;
            hsv.valor = 0.85;
        }
        estado_.ponerHsv();
        estado_.cambiado();
    }

    EstadoDePaleta& estado_;
};

// One ready colour: a rounded square, ringed in the primary colour while it is the current one.
class MuestraDePaleta final : public QAbstractButton {
public:
    MuestraDePaleta(const QString& hex, const EstadoDePaleta& estado, QWidget* parent)
        : QAbstractButton(parent), hex_(hex), estado_(estado) {
        setObjectName(QStringLiteral("paleta-rapido-") + hex);
        setFixedSize(30, 30);
        setCursor(Qt::PointingHandCursor);
        setAccessibleName(hex);
    }
    const QString& hex() const { return hex_; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const AppTheme& tema = AppTheme::of(this);
        const bool actual = hexDe(estado_.rgb) == hex_;
        const double ancho = actual ? 2.5 : 1.0;
        p.setPen(QPen(actual ? tema.primary : tema.line, ancho));
        p.setBrush(colorDeHex(hex_).value_or(QColor()));
        // The pen straddles the outline, so the rectangle shrinks by half its width (1.25 for the
        // current swatch, 0.5 otherwise) to keep the stroke inside the widget.
        const double medio = ancho / 2;
        p.drawRoundedRect(QRectF(rect()).adjusted(medio, medio, -medio, -medio), 7, 7);
    }

private:
    QString hex_;
    const EstadoDePaleta& estado_;
};

// The current colour, as a rounded square.
class MuestraActual final : public QWidget {
public:
    MuestraActual(const EstadoDePaleta& estado, QWidget* parent)
        : QWidget(parent), estado_(estado) {
        setObjectName(QStringLiteral("paleta-muestra"));
        setFixedSize(44, 44);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(AppTheme::of(this).line, 1));
        p.setBrush(estado_.rgb);
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
    }

private:
    const EstadoDePaleta& estado_;
};

// The code field's text read as a colour, with "#" put in front when it lacks one.
std::optional<QColor> colorDelCodigo(const QString& texto) {
    return colorDeHex(texto.startsWith(u'#') ? texto : QStringLiteral("#") + texto);
}

}  // namespace

// Worked example, hue 210, saturation 0.5, value 0.8: h is 3.5, croma 0.4, x 0.2 and m 0.4. Sector
// 3 gives (0, 0.2, 0.4), and adding m gives (0.4, 0.6, 0.8), that is (102, 153, 204) or #6699CC.
QColor colorDeHsv(double tono, double saturacion, double valor) {
    const double s = std::clamp(saturacion, 0.0, 1.0);
    const double v = std::clamp(valor, 0.0, 1.0);
    // Clamping first and wrapping after keeps h from 0 up to but not including 6, so the switch
    // sees sectors 0 to 5 and its default is sector 5.
    const double h = std::fmod(std::clamp(tono, 0.0, 360.0), 360.0) / 60.0;
    const double croma = v * s;
    // The middle channel: it climbs from 0 to croma across even sectors and falls back across odd
    // ones.
    const double x = croma * (1 - std::abs(std::fmod(h, 2.0) - 1));
    const double m = v - croma;
    double r = 0;
    double g = 0;
    double b = 0;
    switch (int(h)) {
        case 0:
            r = croma;
            g = x;
            break;
        case 1:
            r = x;
            g = croma;
            break;
        case 2:
            g = croma;
            b = x;
            break;
        case 3:
            g = x;
            b = croma;
            break;
        case 4:
            r = x;
            b = croma;
            break;
        default:
            r = croma;
            b = x;
            break;
    }
    const auto paso = [m](double canal) {
        return int(std::lround((canal + m) * 255));
    };
    return QColor(paso(r), paso(g), paso(b));
}

// The strings are taken by value because a coroutine's reference parameters could dangle once it
// suspends.
QCoro::Task<std::optional<QString>> elegirColor(QWidget* sobre, QString inicial, QString titulo) {
    auto estado = std::make_shared<EstadoDePaleta>();
    estado->ponerColor(colorDeHex(inicial).value_or(QColor::fromRgb(kColorSinElegir)));

    HojaDeDialogo h = hojaDeDialogo();
    auto* cabeza = new TituloRecortado(titulo, h.raiz);
    cabeza->setObjectName(QStringLiteral("paleta-titulo"));
    cabeza->setFont(AppTheme::light().textStyle(TextStyle::titleLarge, cabeza->font()));
    h.columna->addWidget(cabeza);

    // The square takes 24% of the window's height within limits: 600 gives 144, 400 gives 96
    // raised to 110, and 800 gives 192 cut to 170.
    const int altoDeLaVentana = sobre ? sobre->window()->height() : 600;
    auto* cuadro =
        new CuadroDePaleta(*estado, std::clamp(int(altoDeLaVentana * 0.24), 110, 170), h.raiz);
    h.columna->addWidget(cuadro);
    auto* tono = new TonoDePaleta(*estado, h.raiz);
    h.columna->addWidget(tono);

    auto* muestras = new QWidget;
    auto* filaDeMuestras = new QHBoxLayout(muestras);
    filaDeMuestras->setContentsMargins(0, 2, 0, 2);
    filaDeMuestras->setSpacing(6);
    QList<MuestraDePaleta*> rapidas;
    for (const char* hex : kMuestrasDePaleta) {
        auto* muestra = new MuestraDePaleta(QString::fromLatin1(hex), *estado, muestras);
        filaDeMuestras->addWidget(muestra);
        rapidas << muestra;
    }
    auto* desplazable = new FilaDesplazable(muestras, h.raiz);
    // A 30-high swatch plus the row's margins of 2 above and below; change them together.
    desplazable->setFixedHeight(34);
    h.columna->addWidget(desplazable);

    auto* filaDelCodigo = new QHBoxLayout;
    filaDelCodigo->setSpacing(12);
    auto* actual = new MuestraActual(*estado, h.raiz);
    filaDelCodigo->addWidget(actual, 0, Qt::AlignTop);
    auto* columnaDelCodigo = new QVBoxLayout;
    columnaDelCodigo->setSpacing(4);
    columnaDelCodigo->addWidget(etiquetaDeCampo(QStringLiteral("Código"), h.raiz));
    auto* campo = new QLineEdit(inicial.trimmed().toUpper(), h.raiz);
    campo->setObjectName(QStringLiteral("paleta-hex"));
    campo->setPlaceholderText(QStringLiteral("#665865"));
    campo->setAccessibleName(QStringLiteral("Código"));
    soloCaracteres(campo, esCaracterDeColor, 7);
    columnaDelCodigo->addWidget(campo);
    QLabel* error = lineaDeError(h.raiz);
    error->setObjectName(QStringLiteral("paleta-hex-error"));
    columnaDelCodigo->addWidget(error);
    filaDelCodigo->addLayout(columnaDelCodigo, 1);
    h.columna->addLayout(filaDelCodigo);

    QPushButton* cancelar =
        h.boton(QStringLiteral("Cancelar"), QStringLiteral("paleta-cancelar"), "text");
    QPushButton* listo = h.boton(QStringLiteral("Listo"), QStringLiteral("paleta-listo"), "filled");
    AppSheet* hoja = h.hoja(sobre, QStringLiteral("paleta"), 340);

    // Judges only the field's text, never the state, which may still hold an earlier colour while
    // the text is unreadable.
    const auto validar = [campo, error, listo] {
        const bool valido = colorDelCodigo(campo->text()).has_value();
        mostrarError(error, campo,
                     valido ? std::nullopt : std::optional(QStringLiteral("Como #665865")));
        listo->setEnabled(valido);
    };
    const auto repintar = [cuadro, tono, actual, rapidas] {
        cuadro->update();
        tono->update();
        actual->update();
        for (MuestraDePaleta* m : rapidas) {
            m->update();
        }
    };
    // A change from the square, the bar or a swatch rewrites the code.
    // Not the shared pointer: the state would hold itself.
    estado->cambiado = [e = estado.get(), campo, validar, repintar] {
        // setText does not emit textEdited, so this never reaches the typing handler below. If it
        // did, the HSV would be derived again from rounded RGB, and a drag into black would lose
        // its hue.
        campo->setText(hexDe(e->rgb));
        validar();
        repintar();
    };
    for (MuestraDePaleta* m : rapidas) {
        QObject::connect(m, &QAbstractButton::clicked, hoja, [estado, m] {
            estado->ponerColor(*colorDeHex(m->hex()));
            estado->cambiado();
        });
    }
    // Typing keeps the text as typed; a colour in it becomes the current one.
    QObject::connect(campo, &QLineEdit::textEdited, hoja, [estado, campo, validar, repintar] {
        // Unreadable text leaves the last good colour in the state and on the samples; validar
        // then disables "Listo", so that stale colour can't be accepted.
        if (const std::optional<QColor> leido = colorDelCodigo(campo->text())) {
            estado->ponerColor(*leido);
        }
        validar();
        repintar();
    });
    // Nothing has been edited yet, so the opening text is checked by hand: when it is no colour,
    // the error shows and "Listo" starts disabled, although the palette already displays the
    // default.
    validar();

    // Shared between the button's handler, which fills it before accepting, and the coroutine,
    // which reads it after the sheet ends without touching any widget.
    auto elegido = std::make_shared<std::optional<QString>>();
    QObject::connect(cancelar, &QPushButton::clicked, hoja, &QDialog::reject);
    QObject::connect(listo, &QPushButton::clicked, hoja, [hoja, estado, elegido] {
        *elegido = hexDe(estado->rgb);
        hoja->accept();
    });
    const int fin = co_await hoja->abrir();
    co_return fin == QDialog::Accepted ? *elegido : std::nullopt;
}
