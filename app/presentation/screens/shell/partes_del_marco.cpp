/*
 * Draws the pieces of the signed-in frame and turns clicks on them into router moves: the side
 * bar, the phone's app bar with its bottom bar and sheet, and the banner shown during a visit. The
 * menus do not update items in place; each mostrar builds a complete new column or row from a view
 * and swaps it for the old one. Rows, tiles and bar items share Pulsable for hover and focus, and
 * IconoConEspera for the glyph with its badge. While the phone's sheet is open it rereads the view
 * whenever the bar is rebuilt, and the chosen route returns to abrirMas, which moves the router
 * after the sheet has closed.
 */
#include "presentation/screens/shell/partes_del_marco.h"

#include "core/theme/app_theme.h"
#include "presentation/providers/auth_provider.h"
#include "presentation/router/app_router.h"
#include "presentation/widgets/app_sheet.h"
#include "presentation/widgets/brand_mark.h"
#include "presentation/widgets/campos.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>

namespace {

// Room around a glyph for its badge.
constexpr int kHolgura = 6;

// Sizes are in pixels because the text is painted into boxes with fixed pixel heights; the family
// still comes from the widget's own font.
QFont fuente(const QFont& base, int pixeles, QFont::Weight peso) {
    QFont f = base;
    f.setPixelSize(pixeles);
    f.setWeight(peso);
    return f;
}

void dibujarTexto(QPainter& p, const QRectF& caja, const QString& texto, const QFont& f,
                  const QColor& color,
                  Qt::Alignment alineacion = Qt::AlignLeft | Qt::AlignVCenter) {
    p.setFont(f);
    p.setPen(color);
    // Text wider than its box ends in an ellipsis instead of running over the arrow or the edge
    // beside it.
    const QString recortado = QFontMetricsF(f).elidedText(texto, Qt::ElideRight, caja.width());
    p.drawText(caja, int(alineacion), recortado);
}

// The caption of a section, upper-cased in small bold letters.
QLabel* encabezado(Grupo grupo, QWidget* parent) {
    // The caption of ninguno is empty, so both menus skip that group before calling this.
    auto* l = textoPlano(captionDe(grupo).toUpper(), parent);
    l->setProperty("rol", QStringLiteral("seccion"));
    QFont f = fuente(l->font(), 11, QFont::Bold);
    f.setLetterSpacing(QFont::AbsoluteSpacing, 0.9);
    l->setFont(f);
    return l;
}

QFrame* divisor(QWidget* parent) {
    auto* linea = new QFrame(parent);
    linea->setProperty("rol", QStringLiteral("divisor"));
    return linea;
}

QString rolDe(const std::optional<AdminUser>& usuario) {
    return rolDelMenu(usuario).label();
}

// A bottom-bar item: the glyph on its indicator, and the short label below.
class BotonDeBarra final : public Pulsable {
public:
    BotonDeBarra(const QString& texto, QWidget* parent) : Pulsable(parent) {
        setText(texto);
        setMinimumHeight(64);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }

    // Set from outside after construction, before the item is laid out; until then it is null,
    // which resizeEvent allows for.
    IconoConEspera* icono = nullptr;

    // Room for the indicator and for the label in its chosen weight, which is never cut.
    QSize minimumSizeHint() const override {
        // Measured in the selected weight even while idle, so selecting an item does not change
        // its width. The 8 extra pixels cover the 2 pixel inset on each side of the label and
        // leave 4 to spare.
        const QFontMetrics medida(fuente(font(), 12, QFont::DemiBold));
        return {std::max(64, medida.horizontalAdvance(text()) + 8), 64};
    }

protected:
    // The glyph sits centred on its indicator.
    void resizeEvent(QResizeEvent*) override {
        if (icono) {
            // 22 is the middle of the indicator, which starts at 6 and is 32 high. A 24 pixel
            // glyph has a 36 pixel holder, so it lands at y = 4.
            icono->move((width() - icono->width()) / 2, 22 - icono->height() / 2);
        }
    }

    void paintEvent(QPaintEvent*) override {
        const AppTheme& tema = AppTheme::of(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF pastilla(width() / 2.0 - 30, 6, 60, 32);
        // Selection takes precedence over hover, so the two tints are not laid over each other.
        if (isChecked()) {
            p.setPen(Qt::NoPen);
            p.setBrush(conOpacidad(tema.primary, 0.14));
            p.drawRoundedRect(pastilla, 16, 16);
        } else if (encima()) {
            p.setPen(Qt::NoPen);
            p.setBrush(conOpacidad(tema.primary, 0.06));
            p.drawRoundedRect(pastilla, 16, 16);
        }
        pintarFoco(p, pastilla, 16);
        const QFont f = fuente(font(), 12, isChecked() ? QFont::DemiBold : QFont::Normal);
        dibujarTexto(p, QRectF(2, 40, width() - 4, 20), text(), f,
                     isChecked() ? tema.primary : tema.onSurfaceVariant, Qt::AlignCenter);
    }
};

// A tile of the "more" sheet: the glyph in a tinted square and the label, shrunk to fit.
class Baldosa final : public Pulsable {
public:
    Baldosa(const Destino& d, int conteo, QWidget* parent) : Pulsable(parent) {
        setText(d.label);
        setObjectName(QStringLiteral("hoja-") + claveDeRuta(d.ruta));
        setMinimumHeight(92);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        icono_ = new IconoConEspera(d.icono, 24, this);
        // The sheet marks no current place: the glyph is drawn outlined, and paintEvent does not
        // look at isChecked.
        icono_->mostrar(false, AppTheme::of(parent).primary, conteo);
    }

    // Shared with the spacers that HojaMas puts in empty cells, so tiles and gaps ask for the same
    // width.
    static constexpr int kAnchoBase = 72;

    QSize sizeHint() const override { return {kAnchoBase, 92}; }

protected:
    void resizeEvent(QResizeEvent*) override {
        // Centres the holder in the 48 pixel square that paintEvent draws from y = 8; with a 36
        // pixel holder that is y = 14.
        icono_->move((width() - icono_->width()) / 2, 8 + (48 - icono_->height()) / 2);
    }

    void paintEvent(QPaintEvent*) override {
        const AppTheme& tema = AppTheme::of(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        if (encima()) {
            p.setPen(Qt::NoPen);
            p.setBrush(conOpacidad(tema.primary, 0.06));
            p.drawRoundedRect(QRectF(rect()), 14, 14);
        }
        pintarFoco(p, QRectF(rect()), 14);
        p.setPen(Qt::NoPen);
        p.setBrush(conOpacidad(tema.primary, 0.08));
        p.drawRoundedRect(QRectF(width() / 2.0 - 24, 8, 48, 48), 14, 14);
        // One line, shrunk until it fits.
        QFont f = fuente(font(), 12, QFont::Medium);
        const qreal ancho = width() - 4;
        // Shrinking stops at 8 pixels; a label that is still too wide is then elided by
        // dibujarTexto.
        while (f.pixelSize() > 8 && QFontMetricsF(f).horizontalAdvance(text()) > ancho) {
            f.setPixelSize(f.pixelSize() - 1);
        }
        dibujarTexto(p, QRectF(2, 62, ancho, 20), text(), f, tema.onSurface, Qt::AlignCenter);
    }

private:
    IconoConEspera* icono_;
};

// The own account's entry at the foot of the "more" sheet.
class EntradaDePerfil final : public Pulsable {
public:
    EntradaDePerfil(const std::optional<AdminUser>& usuario, QWidget* parent) : Pulsable(parent) {
        setObjectName(QStringLiteral("hoja-mi-perfil"));
        setText(QStringLiteral("Mi perfil"));
        setMinimumHeight(64);
        // Only the avatar is a child widget. The two lines of text and the arrow are painted, so
        // paintEvent has to repeat these margins in its own numbers.
        auto* fila = new QHBoxLayout(this);
        fila->setContentsMargins(16, 8, 16, 8);
        fila->addWidget(new Avatar(usuario, this));
        fila->addStretch();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        const AppTheme& tema = AppTheme::of(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        if (encima()) {
            p.fillRect(rect(), conOpacidad(tema.primary, 0.06));
        }
        pintarFoco(p, QRectF(rect()), 0);
        // Left margin, avatar and gap, 68 in all. The 48 taken off on the right hold the arrow's
        // 20, its 16 margin and a gap of 12: in a width of 360 the text runs from 68 to 312 and
        // the arrow from 324 to 344.
        const qreal x = 16 + 36 + 16;
        const qreal ancho = width() - x - 48;
        dibujarTexto(p, QRectF(x, 12, ancho, 20), text(), fuente(font(), 15, QFont::DemiBold),
                     tema.onSurface);
        dibujarTexto(p, QRectF(x, 33, ancho, 18),
                     QStringLiteral("Contraseña, huella o PIN y tus datos"),
                     fuente(font(), 13, QFont::Normal), tema.onSurfaceVariant);
        pintarIcono(p, Icono::derecha, QRectF(width() - 16 - 20, height() / 2.0 - 10, 20, 20),
                    tema.onSurfaceVariant);
    }
};

// The drag handle at the top of the "more" sheet.
class Asa final : public QWidget {
public:
    explicit Asa(QWidget* parent) : QWidget(parent) { setFixedHeight(20); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(conOpacidad(AppTheme::of(this).onSurfaceVariant, 0.4));
        p.drawRoundedRect(QRectF(width() / 2.0 - 16, 8, 32, 4), 2, 2);
    }
};

}  // namespace

// Builds the part of an object name that comes from a route: "/red/comisiones" becomes
// "red-comisiones". The first character is dropped without a look, so routes are expected to begin
// with a slash.
QString claveDeRuta(const QString& ruta) {
    QString clave = ruta.mid(1);
    clave.replace(QLatin1Char('/'), QLatin1Char('-'));
    return clave;
}

// ---- IconoConEspera

IconoConEspera::IconoConEspera(Icono icono, int lado, QWidget* parent)
    : QWidget(parent), icono_(icono), lado_(lado) {
    // The room is added on both sides to keep the glyph centred: a glyph of 22 makes a widget of
    // 34, one of 24 a widget of 36.
    setFixedSize(lado + 2 * kHolgura, lado + 2 * kHolgura);
    // Clicks and hover pass through to the button underneath, which would otherwise have a dead
    // area around its glyph.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    insignia_ = textoPlano(QString(), this);
    insignia_->setObjectName(QStringLiteral("insignia"));
    insignia_->setProperty("rol", QStringLiteral("insignia"));
    insignia_->setAlignment(Qt::AlignCenter);
    insignia_->setAttribute(Qt::WA_TransparentForMouseEvents);
    insignia_->hide();
}

void IconoConEspera::mostrar(bool seleccionado, const QColor& color, int conteo) {
    seleccionado_ = seleccionado;
    color_ = color;
    conteo_ = conteo;
    // Only zero hides the badge.
    insignia_->setVisible(conteo != 0);
    if (conteo != 0) {
        insignia_->setText(QString::number(conteo));
        // The natural size is taken anew for each count, so the badge can also narrow again when
        // 100 drops to 5. The resize then sets the height to 16 and the width to at least that.
        insignia_->adjustSize();
        insignia_->resize(std::max(insignia_->width(), 16), 16);
        // Kept against the right edge, so a longer number grows to the left over the glyph and is
        // not cut off.
        insignia_->move(width() - insignia_->width(), 0);
    }
    update();
}

void IconoConEspera::paintEvent(QPaintEvent*) {
    QPainter p(this);
    pintarIcono(p, icono_, QRectF(kHolgura, kHolgura, lado_, lado_), color_,
                seleccionado_ ? TrazoDeIcono::lleno : TrazoDeIcono::contorno);
}

// ---- Avatar

Avatar::Avatar(const std::optional<AdminUser>& usuario, QWidget* parent)
    : QLabel(usuario ? usuario->initials() : QStringLiteral("?"), parent) {
    setObjectName(QStringLiteral("avatar"));
    setTextFormat(Qt::PlainText);
    setFixedSize(36, 36);
    // A click on the avatar has to reach the row or button that contains it.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void Avatar::paintEvent(QPaintEvent*) {
    const AppTheme& tema = AppTheme::of(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(conOpacidad(tema.primary, 0.15));
    p.drawEllipse(QRectF(rect()).center(), 18, 18);
    // The initials are painted here and not by QLabel, so the font and colour set on this painter
    // are the ones that count.
    p.setFont(fuente(font(), 14, QFont::Bold));
    p.setPen(tema.primary);
    p.drawText(rect(), Qt::AlignCenter, text());
}

// ---- Pulsable

Pulsable::Pulsable(QWidget* parent) : QAbstractButton(parent) {
    // The checked state carries the selection that the menu rows, the bar items and the account
    // button paint.
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
}

void Pulsable::enterEvent(QEnterEvent* event) {
    // The subclasses paint their own hover tint, so each change of this flag needs a repaint.
    encima_ = true;
    update();
    QAbstractButton::enterEvent(event);
}

void Pulsable::leaveEvent(QEvent* event) {
    encima_ = false;
    update();
    QAbstractButton::leaveEvent(event);
}

void Pulsable::pintarFoco(QPainter& p, const QRectF& caja, qreal radio) const {
    if (!hasFocus()) {
        return;
    }
    // Callers go on painting with the same painter, so its pen and brush are put back afterwards.
    p.save();
    p.setPen(QPen(AppTheme::of(this).primary, 2));
    p.setBrush(Qt::NoBrush);
    // The 2 pixel pen is centred on the outline; moving the outline in by 1 keeps the whole ring
    // inside the box.
    p.drawRoundedRect(caja.adjusted(1, 1, -1, -1), radio, radio);
    p.restore();
}

// ---- FilaDelMenu

FilaDelMenu::FilaDelMenu(const Destino& destino, bool seleccionado, bool expandido, int conteo,
                         QWidget* parent)
    : Pulsable(parent), expandido_(expandido) {
    setObjectName(QStringLiteral("menu-") + claveDeRuta(destino.ruta));
    setText(destino.label);
    setChecked(seleccionado);
    setFixedHeight(44);
    // A collapsed row paints no label, so the tooltip is where its name can be read.
    if (!expandido) {
        setToolTip(destino.label);
    }
    const AppTheme& tema = AppTheme::of(parent);
    icono_ = new IconoConEspera(destino.icono, 22, this);
    icono_->mostrar(seleccionado, seleccionado ? tema.primary : tema.onSurfaceVariant, conteo);
    auto* fila = new QHBoxLayout(this);
    // The 6 here and the 6 of room inside the icon's widget start the glyph at 12, the same inset
    // BarraLateral gives the section titles.
    fila->setContentsMargins(expandido ? 6 : 0, 0, 0, 0);
    if (expandido) {
        fila->addWidget(icono_);
        fila->addStretch();
    } else {
        fila->addWidget(icono_, 0, Qt::AlignCenter);
    }
}

void FilaDelMenu::paintEvent(QPaintEvent*) {
    const AppTheme& tema = AppTheme::of(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (isChecked() || encima()) {
        p.setPen(Qt::NoPen);
        p.setBrush(conOpacidad(tema.primary, isChecked() ? 0.10 : 0.05));
        p.drawRoundedRect(QRectF(rect()), 12, 12);
    }
    pintarFoco(p, QRectF(rect()), 12);
    if (expandido_) {
        // Follows the icon's actual place in the layout. With the margin of 6 and a width of 34
        // its right edge is 39, so the label starts at 47.
        const qreal x = icono_->geometry().right() + 8;
        const QFont f = fuente(font(), 14, isChecked() ? QFont::DemiBold : QFont::Medium);
        dibujarTexto(p, QRectF(x, 0, width() - x - 10, height()), text(), f,
                     isChecked() ? tema.primary : tema.onSurface);
    }
}

// ---- MiCuenta

MiCuenta::MiCuenta(const std::optional<AdminUser>& usuario, bool compacto, bool seleccionado,
                   QWidget* parent)
    : Pulsable(parent), compacto_(compacto) {
    setObjectName(QStringLiteral("menu-mi-perfil"));
    setText(usuario ? usuario->name : QStringLiteral("Usuario"));
    // This string is also painted as the second line of the expanded form, so changing it alters
    // both what is read out and what is seen.
    setAccessibleDescription(QStringLiteral("Mi perfil · ") + rolDe(usuario));
    setChecked(seleccionado);
    auto* fila = new QHBoxLayout(this);
    auto* avatar = new Avatar(usuario, this);
    // The compact form is a 52 pixel circle around the avatar and paints no text, hence its
    // tooltip.
    if (compacto) {
        setToolTip(QStringLiteral("Mi perfil"));
        setFixedSize(52, 52);
        fila->setContentsMargins(0, 0, 0, 0);
        fila->addWidget(avatar, 0, Qt::AlignCenter);
    } else {
        setFixedHeight(60);
        fila->setContentsMargins(10, 0, 10, 0);
        fila->addWidget(avatar);
        fila->addStretch();
    }
}

void MiCuenta::paintEvent(QPaintEvent*) {
    const AppTheme& tema = AppTheme::of(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (compacto_) {
        if (isChecked() || encima()) {
            p.setPen(Qt::NoPen);
            p.setBrush(conOpacidad(tema.primary, isChecked() ? 0.10 : 0.05));
            p.drawEllipse(QRectF(rect()).adjusted(1, 1, -1, -1));
        }
        // Half the height as radius makes the focus ring follow the circle.
        pintarFoco(p, QRectF(rect()), height() / 2.0);
        return;
    }
    p.setPen(QPen(isChecked() ? conOpacidad(tema.primary, 0.4) : tema.line, 1));
    p.setBrush(isChecked()
                   ? conOpacidad(tema.primary, 0.10)
                   : (encima() ? conOpacidad(tema.primary, 0.04) : QColor(Qt::transparent)));
    // Half a pixel inwards puts the 1 pixel border on whole pixels, so it stays sharp and inside
    // the widget.
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 14, 14);
    pintarFoco(p, QRectF(rect()), 14);
    // The same margin of 10 and avatar of 36 as in the layout, plus a gap of 10. The 30 taken off
    // on the right hold the arrow's 18, its 8 margin and a gap of 4.
    const qreal x = 10 + 36 + 10;
    const qreal ancho = width() - x - 30;
    dibujarTexto(p, QRectF(x, 11, ancho, 20), text(), fuente(font(), 14, QFont::DemiBold),
                 tema.onSurface);
    dibujarTexto(p, QRectF(x, 31, ancho, 18), accessibleDescription(),
                 fuente(font(), 12, QFont::Normal), tema.onSurfaceVariant);
    pintarIcono(p, Icono::derecha, QRectF(width() - 26, height() / 2.0 - 9, 18, 18),
                tema.onSurfaceVariant);
}

// ---- BarraLateral

BarraLateral::BarraLateral(AppRouter& router, QWidget* parent) : QWidget(parent), router_(router) {
    auto* capa = new QVBoxLayout(this);
    capa->setContentsMargins(0, 0, 0, 0);
    desplazable_ = new QScrollArea(this);
    desplazable_->setObjectName(QStringLiteral("menu-lateral"));
    desplazable_->setProperty("rol", QStringLiteral("menu-lateral"));
    desplazable_->setWidgetResizable(true);
    desplazable_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // One canvas for the bar's life: each build swaps only its column, so the bar keeps its
    // scroll and the focus stays on the row that was clicked.
    auto* lienzo = new QWidget;
    lugar_ = new QVBoxLayout(lienzo);
    lugar_->setContentsMargins(0, 0, 0, 0);
    lugar_->setSpacing(0);
    desplazable_->setWidget(lienzo);
    capa->addWidget(desplazable_);
}

void BarraLateral::mostrar(const VistaDelMenu& vista, bool expandido) {
    setFixedWidth(expandido ? kAnchoExpandida : kAnchoColapsada);

    // The new column is filled completely before it takes the place of the one on show at the end.
    auto* columna = new QWidget;
    auto* capa = new QVBoxLayout(columna);
    capa->setContentsMargins(expandido ? 14 : 8, 18, expandido ? 14 : 8, 16);
    capa->setSpacing(2);
    auto* marca = new BrandMark(40, expandido, columna);
    capa->addWidget(marca, 0, expandido ? Qt::AlignLeft : Qt::AlignHCenter);
    capa->addSpacing(14);

    const bool perfil = vista.enPerfil();
    Grupo anterior = Grupo::ninguno;
    for (int i = 0; i < int(vista.destinos.size()); ++i) {
        const Destino& d = vista.destinos[size_t(i)];
        // A heading, or a line when collapsed, opens where the group differs from the row before.
        // The sequence ninguno, atender, atender, negocio gets two, above the second and the
        // fourth row.
        if (d.grupo != Grupo::ninguno && d.grupo != anterior) {
            capa->addSpacing(expandido ? 12 : 6);
            if (expandido) {
                QLabel* titulo = encabezado(d.grupo, columna);
                titulo->setContentsMargins(12, 0, 0, 4);
                capa->addWidget(titulo);
            } else {
                capa->addWidget(divisor(columna));
                capa->addSpacing(6);
            }
        }
        // Updated for ungrouped rows as well, so a group that resumes after one gets its heading
        // again.
        anterior = d.grupo;
        // Under the own account no row is marked, and the account button at the foot carries the
        // selection instead.
        auto* fila =
            new FilaDelMenu(d, i == vista.actual && !perfil, expandido, vista.conteoDe(d), columna);
        const QString ruta = d.ruta;
        // go may lead back into mostrar through the shell and replace the very row whose click is
        // running. The handler therefore has its own copy of the route and does nothing after the
        // call.
        connect(fila, &QAbstractButton::clicked, this, [this, ruta] { router_.go(ruta); });
        capa->addWidget(fila);
    }
    // Takes up the spare height, which pushes the account button to the foot.
    capa->addStretch(1);
    capa->addSpacing(12);
    auto* cuenta = new MiCuenta(vista.usuario, !expandido, perfil, columna);
    connect(cuenta, &QAbstractButton::clicked, this,
            [this] { router_.go(QStringLiteral("/perfil")); });
    capa->addWidget(cuenta, 0, expandido ? Qt::Alignment() : Qt::AlignHCenter);

    // The returned piece has to be kept, since the next build names it as the one to replace.
    columna_ = reemplazarPieza(lugar_, columna_, columna, desplazable_);
}

// ---- Telefono

Telefono::Telefono(AppRouter& router, QWidget* cuerpo, std::function<VistaDelMenu()> vista,
                   QWidget* parent)
    : QWidget(parent), router_(router), vista_(std::move(vista)) {
    auto* capa = new QVBoxLayout(this);
    capa->setContentsMargins(0, 0, 0, 0);
    capa->setSpacing(0);

    auto* appBar = new QWidget(this);
    appBar->setProperty("rol", QStringLiteral("app-bar"));
    appBar->setAttribute(Qt::WA_StyledBackground);
    appBar->setFixedHeight(56);
    auto* filaDelTitulo = new QHBoxLayout(appBar);
    filaDelTitulo->setContentsMargins(16, 0, 16, 0);
    titulo_ = textoPlano(QString(), appBar);
    titulo_->setObjectName(QStringLiteral("marco-titulo"));
    titulo_->setProperty("rol", QStringLiteral("app-bar-titulo"));
    titulo_->setFont(AppTheme::of(this).textStyle(TextStyle::titleLarge, titulo_->font()));
    filaDelTitulo->addWidget(titulo_);
    capa->addWidget(appBar);

    // The layout makes the body a child of this widget, so it goes when the phone frame goes. The
    // shell takes the page out of it beforehand.
    capa->addWidget(cuerpo, 1);

    // Left empty here: the title and the items appear only with the first mostrar, which the shell
    // calls right after building the frame.
    barra_ = new QWidget(this);
    barra_->setObjectName(QStringLiteral("barra-de-abajo"));
    barra_->setProperty("rol", QStringLiteral("nav-bar"));
    barra_->setAttribute(Qt::WA_StyledBackground);
    auto* filaDeLaBarra = new QHBoxLayout(barra_);
    filaDeLaBarra->setContentsMargins(0, 0, 0, 0);
    capa->addWidget(barra_);
}

void Telefono::mostrar(const VistaDelMenu& vista) {
    titulo_->setText(tituloDelTelefono(vista.destinos, vista.ubicacion));

    const RepartoDelTelefono reparto = repartoDelTelefono(vista.destinos);
    const int seleccion = seleccionDeLaBarra(reparto, vista.actual, vista.ubicacion);
    const AppTheme& tema = AppTheme::of(this);
    auto* items = new QWidget(barra_);
    auto* fila = new QHBoxLayout(items);
    fila->setContentsMargins(4, 2, 4, 2);
    fila->setSpacing(0);
    for (int posicion = 0; posicion < int(reparto.barra.size()); ++posicion) {
        // Two kinds of index meet here: posicion is a place on the bar, like seleccion, while the
        // value stored there is a position in the destinations.
        const Destino& d = vista.destinos[size_t(reparto.barra[size_t(posicion)])];
        const bool elegido = posicion == seleccion;
        // The bar prefers the short label, as with "Historial" for "Historial clínico"; the
        // tooltip keeps the full one.
        auto* item = new BotonDeBarra(d.shortLabel.value_or(d.label), items);
        item->setObjectName(QStringLiteral("barra-") + claveDeRuta(d.ruta));
        item->setToolTip(d.label);
        item->setChecked(elegido);
        item->icono = new IconoConEspera(d.icono, 24, item);
        item->icono->mostrar(elegido, elegido ? tema.primary : tema.onSurfaceVariant,
                             vista.conteoDe(d));
        const QString ruta = d.ruta;
        // The location is the one at build time, which stays right because the shell rebuilds the
        // bar on each move of the router.
        const QString ubicacion = vista.ubicacion;
        connect(item, &QAbstractButton::clicked, this, [this, ruta, ubicacion] {
            // Compares the whole location and not the prefix that selects the item. Tapping the
            // selected item from a page beneath its route goes back up to it, while tapping it on
            // the route itself does nothing.
            if (ruta != ubicacion) {
                router_.go(ruta);
            }
        });
        fila->addWidget(item);
    }
    auto* mas = new BotonDeBarra(QStringLiteral("Más"), items);
    mas->setObjectName(QStringLiteral("barra-mas"));
    const bool masElegido = seleccion == int(reparto.barra.size());
    mas->setChecked(masElegido);
    mas->icono = new IconoConEspera(Icono::masHorizontal, 24, mas);
    // No count is shown here; destinations in the sheet carry theirs on their own tiles.
    mas->icono->mostrar(masElegido, masElegido ? tema.primary : tema.onSurfaceVariant, 0);
    // The returned task is dropped: a QCoro coroutine starts at once and runs on without it.
    connect(mas, &QAbstractButton::clicked, this, [this] { abrirMas(); });
    fila->addWidget(mas);
    retirar(items_);
    barra_->layout()->addWidget(items);
    items->show();
    items_ = items;
    // Sent after the new row is in place; an open sheet rebuilds its tiles and counts on this
    // signal.
    Q_EMIT cambioDeVista();
}

Telefono::~Telefono() {
    if (hoja_) {
        // Lets a waiting abrirMas come to its end. With nothing chosen it returns there without
        // touching the router.
        hoja_->reject();
    }
}

QCoro::Task<void> Telefono::abrirMas() {
    // The frame can be replaced while the sheet is open, for instance when the window grows to
    // tablet size, so after the wait the members may be used only if this is still set.
    const QPointer<Telefono> vivo(this);
    // Held by both the coroutine and the click handler, so it lasts as long as either needs it.
    auto eleccion = std::make_shared<std::optional<QString>>();
    // The sheet receives the function and not a finished view, so it can read current data on each
    // rebuild.
    auto* columna = new HojaMas(vista_);
    SheetOptions opciones;
    opciones.fitContent = true;
    auto* hoja = new AppSheet(this, columna, opciones);
    hoja_ = hoja;
    // The column is the receiver, so the connection ends with it when the sheet is gone.
    connect(this, &Telefono::cambioDeVista, columna, &HojaMas::mostrar);
    connect(columna, &HojaMas::elegido, hoja, [hoja, eleccion](const QString& ruta) {
        *eleccion = ruta;
        // Comes after the choice is stored, because accepting lets the waiting coroutine go on and
        // read it.
        hoja->accept();
    });
    const int resultado = co_await hoja->abrir();
    // The result is not needed: a sheet closed without a choice leaves the shared value empty, and
    // that is what is tested.
    Q_UNUSED(resultado);
    // The sheet is closed first, then the route opens.
    if (!vivo || !*eleccion) {
        co_return;
    }
    // Read again after the wait, since the router may have moved while the sheet was open.
    const QString ubicacion = vista_().ubicacion;
    if (**eleccion != ubicacion) {
        router_.go(**eleccion);
    }
}

// ---- HojaMas

HojaMas::HojaMas(std::function<VistaDelMenu()> vista, QWidget* parent)
    : QWidget(parent), vista_(std::move(vista)) {
    setObjectName(QStringLiteral("hoja-mas"));
    auto* capa = new QVBoxLayout(this);
    capa->setContentsMargins(0, 0, 0, 0);
    // Built at once, so the column already has its content when AppSheet receives it.
    mostrar();
}

void HojaMas::mostrar() {
    const VistaDelMenu vista = vista_();
    const RepartoDelTelefono reparto = repartoDelTelefono(vista.destinos);

    auto* columna = new QWidget(this);
    auto* capa = new QVBoxLayout(columna);
    capa->setContentsMargins(16, 0, 16, 16);
    capa->setSpacing(8);
    capa->addWidget(new Asa(columna));
    // Each group gets its own grid and starts on a new row; entries without a group come without a
    // title.
    for (const Grupo grupo : gruposEnOrden(vista.destinos, reparto.hoja)) {
        if (grupo != Grupo::ninguno) {
            QLabel* titulo = encabezado(grupo, columna);
            titulo->setContentsMargins(4, 8, 0, 0);
            capa->addWidget(titulo);
        }
        auto* rejilla = new QGridLayout;
        rejilla->setSpacing(8);
        for (int c = 0; c < 4; ++c) {
            // Equal stretch divides the width evenly among the four columns.
            rejilla->setColumnStretch(c, 1);
        }
        // Counts only the tiles of this group and gives each its cell: the sixth tile has n = 5
        // and goes to row 1, column 1.
        int n = 0;
        for (int i : reparto.hoja) {
            const Destino& d = vista.destinos[size_t(i)];
            if (d.grupo != grupo) {
                continue;
            }
            auto* baldosa = new Baldosa(d, vista.conteoDe(d), columna);
            const QString ruta = d.ruta;
            connect(baldosa, &QAbstractButton::clicked, this,
                    [this, ruta] { Q_EMIT elegido(ruta); });
            rejilla->addWidget(baldosa, n / 4, n % 4);
            ++n;
        }
        // Empty cells keep the four columns even in a short row.
        for (; n % 4 != 0; ++n) {
            // Six tiles leave n at 6, so cells 6 and 7 get a spacer and the loop stops at 8. A
            // full row adds none.
            rejilla->addItem(new QSpacerItem(Baldosa::kAnchoBase, 0, QSizePolicy::Expanding,
                                             QSizePolicy::Minimum),
                             n / 4, n % 4);
        }
        capa->addLayout(rejilla);
    }
    capa->addWidget(divisor(columna));
    auto* perfil = new EntradaDePerfil(vista.usuario, columna);
    // The account travels by the same signal as the tiles, so abrirMas closes the sheet and moves
    // the router for it in the same way.
    connect(perfil, &QAbstractButton::clicked, this,
            [this] { Q_EMIT elegido(QStringLiteral("/perfil")); });
    capa->addWidget(perfil);

    // The old column goes only now that its successor is complete.
    retirar(columna_);
    layout()->addWidget(columna);
    columna->show();
    columna_ = columna;
}

// ---- ConAvisoDeVisita

ConAvisoDeVisita::ConAvisoDeVisita(AuthProvider& auth, AppRouter& router, QWidget* hijo,
                                   QWidget* parent)
    : QWidget(parent), auth_(auth), router_(&router) {
    auto* capa = new QVBoxLayout(this);
    capa->setContentsMargins(0, 0, 0, 0);
    capa->setSpacing(0);

    aviso_ = new QFrame(this);
    aviso_->setObjectName(QStringLiteral("aviso-de-visita"));
    aviso_->setProperty("rol", QStringLiteral("aviso-visita"));
    const AppTheme& tema = AppTheme::of(this);
    auto* fila = new QHBoxLayout(aviso_);
    fila->setContentsMargins(16, 6, 8, 6);
    fila->setSpacing(12);
    auto* ojo = new QLabel(aviso_);
    // The icon is coloured when the banner is built; seguir later changes only the text and the
    // visibility.
    ojo->setPixmap(icono(Icono::ojo, tema.onTertiaryContainer).pixmap(20, 20));
    fila->addWidget(ojo);
    texto_ = textoPlano(QString(), aviso_);
    texto_->setObjectName(QStringLiteral("aviso-de-visita-texto"));
    texto_->setWordWrap(true);
    fila->addWidget(texto_, 1);
    auto* salir = new QPushButton(icono(Icono::salir, tema.onTertiaryContainer),
                                  QStringLiteral("Salir del cliente"), aviso_);
    salir->setObjectName(QStringLiteral("salir-del-cliente"));
    salir->setProperty("variante", QStringLiteral("text"));
    connect(salir, &QPushButton::clicked, this, &ConAvisoDeVisita::salir);
    fila->addWidget(salir);
    capa->addWidget(aviso_);
    capa->addWidget(hijo, 1);

    connect(&auth_, &SessionNotifier::changed, this, &ConAvisoDeVisita::seguir);
    // The signal reports later changes only, so the state at construction has to be read here.
    seguir();
}

void ConAvisoDeVisita::seguir() {
    const std::optional<QString>& cliente = auth_.clienteEnVisita();
    // Without a visit the banner hides and leaves its room to the content below; its last text
    // stays, unseen.
    aviso_->setVisible(cliente.has_value());
    if (cliente) {
        texto_->setText(QStringLiteral("Estás viendo el panel de ") + *cliente +
                        QStringLiteral(". Solo lectura: no se puede cambiar nada, y la visita "
                                       "queda anotada."));
    }
}

void ConAvisoDeVisita::salir() {
    // Leaving the client can make the session notify, and the shell may then replace the frame
    // that holds this banner. The members are therefore checked again before the move to the
    // client list.
    const QPointer<ConAvisoDeVisita> vivo(this);
    auth_.salirDelCliente();
    if (vivo && router_) {
        router_->go(QStringLiteral("/clients"));
    }
}
