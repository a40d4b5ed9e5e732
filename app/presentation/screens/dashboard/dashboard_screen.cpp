/*
 * Draws the staff home page: a greeting and first-steps guide built once, and below them a block
 * of figures that is thrown away and built again. The constructor sets up the fixed frame, builds
 * the figures from the summary the conversation holder already has, then asks for a fresh one on
 * the next event loop turn. Each changed signal of that holder leads back to construirCifras, as
 * does a resize that alters the column count. The section builders read the holder's stats and
 * return widgets that construirCifras stacks in order. columnas_ carries the current layout choice
 * between the resize handler and the figure grid.
 */
#include "presentation/screens/dashboard/dashboard_screen.h"

#include "core/theme/app_theme.h"
#include "core/theme/responsive.h"
#include "core/utils/numeros.h"
#include "domain/entities/bot_stats.h"
#include "presentation/providers/auth_provider.h"
#include "presentation/providers/conversation_provider.h"
#include "presentation/widgets/app_card.h"
#include "presentation/widgets/campos.h"
#include "presentation/widgets/channel_chip.h"
#include "presentation/widgets/content_container.h"
#include "presentation/widgets/iconos.h"
#include "presentation/widgets/retirar.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QProgressBar>
#include <QResizeEvent>
#include <QScrollArea>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

namespace {

// Vertical gap in pixels between the sections, used both in the page's list and inside the rebuilt
// figures block, so the two keep the same rhythm.
constexpr int kEntreSecciones = 28;

// How a resolver appears on screen. The bar's segments and the dots of the rows take their colour
// from the same value, which is what lets a reader match one to the other.
struct Capa {
    QString etiqueta;
    QColor color;
};

// Maps a resolver to its label and colour. The unknown case leaves the switch and shares the final
// return with any value outside the listed ones, so a result exists for every input; only that
// neutral colour comes from the theme.
Capa capaDe(MessageResolver resolver, const AppTheme& tema) {
    switch (resolver) {
        case MessageResolver::faq:
            return {QStringLiteral("Base de conocimiento"), QColor::fromRgba(AppColors::kVerde)};
        case MessageResolver::claude:
            return {QStringLiteral("Claude"), QColor::fromRgba(AppColors::kIndigo)};
        case MessageResolver::local:
            return {QStringLiteral("Modelo local"), QColor::fromRgba(AppColors::kTurquesa)};
        case MessageResolver::fallback:
            return {QStringLiteral("Derivado a persona"), QColor::fromRgba(AppColors::kAmbar)};
        case MessageResolver::unknown:
            break;
    }
    return {QStringLiteral("Desconocido"), tema.onSurfaceVariant};
}

// A glyph on a rounded square tinted with its colour, or bare.
class Glifo : public QWidget {
public:
    // The widget is a fixed square of lado pixels. conFondo decides whether the icon fills it or
    // sits inset on a tinted square.
    Glifo(Icono icono, QColor color, int lado, bool conFondo, QWidget* parent = nullptr)
        : QWidget(parent), icono_(icono), color_(color), conFondo_(conFondo) {
        setFixedSize(lado, lado);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QRectF caja = rect();
        if (conFondo_) {
            p.setPen(Qt::NoPen);
            p.setBrush(conOpacidad(color_, 0.12));
            p.drawRoundedRect(caja, 10, 10);
            // The inset leaves room for the background around the icon: a 40 px glyph draws its
            // icon in 40 - 18 = 22 px, while a bare one uses the whole side.
            caja = caja.adjusted(9, 9, -9, -9);
        }
        pintarIcono(p, icono_, caja, color_);
    }

private:
    Icono icono_;
    QColor color_;
    bool conFondo_;
};

// A dot of the layer's or figure's colour.
class Punto : public QWidget {
public:
    explicit Punto(QColor color, QWidget* parent = nullptr) : QWidget(parent), color_(color) {
        setFixedSize(9, 9);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(color_);
        p.drawEllipse(rect());
    }

private:
    QColor color_;
};

// The bar split into one segment per layer, each as wide as its share.
class BarraDeCapas : public QWidget {
public:
    // Takes counts, not percentages; the shares are worked out while painting, so they follow the
    // current width. The order of the vector is the order of the segments from left to right.
    explicit BarraDeCapas(std::vector<std::pair<qint64, QColor>> partes, QWidget* parent = nullptr)
        : QWidget(parent), partes_(std::move(partes)) {
        setFixedHeight(10);
        setMinimumWidth(40);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        qint64 total = 0;
        for (const auto& [cuenta, color] : partes_) {
            total += cuenta;
        }
        // With nothing counted there are no shares to draw, and the division by total below would
        // have a zero divisor.
        if (total <= 0) {
            return;
        }
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath forma;
        forma.addRoundedRect(QRectF(rect()), 5, 5);
        // Clipping to the rounded outline rounds just the two outer ends of the bar; the segments
        // are plain rectangles and meet in straight edges.
        p.setClipPath(forma);
        p.setPen(Qt::NoPen);
        qreal x = 0;
        for (const auto& [cuenta, color] : partes_) {
            // Widths stay fractional and x adds them up, so rounding leaves no gaps between
            // neighbours. Counts of 3 and 1 on a 400 px bar give 300 px and 100 px.
            const qreal ancho = width() * double(cuenta) / double(total);
            p.setBrush(color);
            p.drawRect(QRectF(x, 0, ancho, height()));
            x += ancho;
        }
    }

private:
    std::vector<std::pair<qint64, QColor>> partes_;
};

// Makes a section title. The theme and base font come from referencia because the new label has no
// parent yet and so could not inherit them from the page.
QLabel* encabezado(const QString& contenido, const QWidget* referencia) {
    auto* etiqueta = textoPlano(contenido);
    etiqueta->setFont(
        AppTheme::of(referencia).textStyle(TextStyle::titleMedium, referencia->font()));
    return etiqueta;
}

}  // namespace

// Cuts at the first space, so "Ana María" greets "Hola, Ana"; without a space indexOf gives -1 and
// the whole name is used.
QString saludoPara(const QString& nombre) {
    if (nombre.isEmpty()) {
        return QStringLiteral("Inicio");
    }
    const qsizetype espacio = nombre.indexOf(QLatin1Char(' '));
    return QStringLiteral("Hola, ") + (espacio < 0 ? nombre : nombre.left(espacio));
}

// Tests whether an average exists, not its size: an average of zero would still be written as a
// mark.
QString notaDeSatisfaccion(const BotStats& stats) {
    if (!stats.satisfaccionMedia) {
        return QStringLiteral("Aún sin notas");
    }
    return conComa(*stats.satisfaccionMedia, 1) + QStringLiteral(" de 5");
}

// A total of zero gives 0% instead of a division by zero. Each share is written on its own, so a
// column need not add up to 100: three layers with one message each show 33% three times.
QString parteDelTotal(qint64 cuenta, qint64 total) {
    const double parte = total > 0 ? double(cuenta) * 100.0 / double(total) : 0.0;
    return QString::number(cuenta) + QStringLiteral("  ·  ") + conComa(parte, 0) +
           QStringLiteral("%");
}

// Order matters here: cifras_ has to exist before construirCifras adds to it, and the changed
// signal is connected before the deferred load, so the answer to that load finds the page
// listening. The widgets are created without parents and get them as the layouts and the scroll
// area take them in.
DashboardScreen::DashboardScreen(AuthProvider& auth, ConversationProvider& conversaciones,
                                 FuentesDeLosPasos pasos, QWidget* parent)
    : QWidget(parent), auth_(auth), conversaciones_(conversaciones) {
    setObjectName(QStringLiteral("dashboard"));
    setProperty("rol", QStringLiteral("pagina"));
    // A plain QWidget subclass does not paint a style sheet background by itself; this attribute
    // makes it do so.
    setAttribute(Qt::WA_StyledBackground);

    auto* lienzo = new QWidget;
    auto* lista = new QVBoxLayout(lienzo);
    lista->setContentsMargins(0, 0, 0, 0);
    lista->setSpacing(kEntreSecciones);
    lista->addWidget(cabecera());
    // The sources are moved into the guide, so pasos must not be read after this line.
    lista->addWidget(new PrimerosPasos(std::move(pasos)));
    // The figures get a container of their own, so a rebuild replaces its content and leaves the
    // greeting and the guide above it untouched.
    auto* cifras = new QWidget;
    cifras_ = new QVBoxLayout(cifras);
    cifras_->setContentsMargins(0, 0, 0, 0);
    lista->addWidget(cifras);
    // Adds 40 - 28 = 12 px below the figures; the stretch after it takes the spare height of a
    // short page.
    lista->addSpacing(40 - kEntreSecciones);
    lista->addStretch();

    auto* desplazable = new QScrollArea;
    desplazable->setObjectName(QStringLiteral("dashboard-lista"));
    desplazable->setWidgetResizable(true);
    desplazable->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    desplazable->setFrameShape(QFrame::NoFrame);
    desplazable->setWidget(lienzo);
    auto* raiz = new QVBoxLayout(this);
    raiz->setContentsMargins(0, 0, 0, 0);
    raiz->addWidget(new ContentContainer(desplazable, 1180));

    // With this as context the connection ends with the page, so a holder that outlives it does
    // not call into a destroyed object.
    connect(&conversaciones_, &ConversationProvider::changed, this,
            &DashboardScreen::construirCifras);
    construirCifras();
    // One fresh summary per visit, once the page stands.
    QTimer::singleShot(0, this, [this] { conversaciones_.loadStats(); });
}

// Rebuilds when the width crosses from one column count to the other, not on every resize event,
// which would recreate all cards continuously while a window is dragged.
void DashboardScreen::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // Built again on the next turn, once the new width has reached every layout.
    if (ResponsiveContext::responsive(this, 4, 2) != columnas_) {
        // Storing the new count now, before the queued build runs, keeps further resize events in
        // the same turn from queuing another one.
        columnas_ = ResponsiveContext::responsive(this, 4, 2);
        QTimer::singleShot(0, this, &DashboardScreen::construirCifras);
    }
}

// Runs once, from the constructor, so the greeting keeps the name the session had then. Without a
// signed-in user an empty name is passed and the title falls back to "Inicio".
QWidget* DashboardScreen::cabecera() {
    auto* caja = new QWidget;
    auto* fila = new QHBoxLayout(caja);
    fila->setContentsMargins(0, 0, 0, 0);
    auto* textos = new QVBoxLayout;
    textos->setSpacing(4);
    const std::optional<AdminUser> usuario = auth_.user();
    auto* saludo = textoPlano(saludoPara(usuario ? usuario->name : QString()));
    saludo->setObjectName(QStringLiteral("dashboard-saludo"));
    saludo->setFont(AppTheme::of(this).textStyle(TextStyle::headlineSmall, font()));
    textos->addWidget(saludo);
    textos->addWidget(
        rotulo(QStringLiteral("Así se está comportando tu bot."), nullptr, "apagado"));
    fila->addLayout(textos, 1);
    auto* actualizar = new QToolButton;
    actualizar->setObjectName(QStringLiteral("dashboard-actualizar"));
    actualizar->setToolTip(QStringLiteral("Actualizar"));
    actualizar->setAccessibleName(QStringLiteral("Actualizar"));
    actualizar->setIcon(icono(Icono::refrescar, AppTheme::of(this).onSurfaceVariant));
    actualizar->setIconSize(QSize(22, 22));
    actualizar->setAutoRaise(true);
    // The button just asks for new data; the figures change when the holder emits changed and
    // construirCifras runs.
    connect(actualizar, &QToolButton::clicked, this, [this] { conversaciones_.loadStats(); });
    fila->addWidget(actualizar, 0, Qt::AlignTop);
    return caja;
}

// Replaces the whole figures block. It retires the previous one, takes the column count afresh,
// and then adds either a progress bar or the sections that have something to show.
// tarjetasDeCifras depends on columnas_ being set here first.
void DashboardScreen::construirCifras() {
    retirar(contenido_);
    columnas_ = ResponsiveContext::responsive(this, 4, 2);
    auto* contenido = new QWidget;
    contenido_ = contenido;
    auto* columna = new QVBoxLayout(contenido);
    columna->setContentsMargins(0, 0, 0, 0);
    columna->setSpacing(kEntreSecciones);
    const BotStats& stats = conversaciones_.stats();
    // The progress bar appears just while there are no messages to show. A refresh over existing
    // figures leaves them on screen, and in the other load states the cards are drawn from
    // whatever the holder has.
    if (conversaciones_.statsLoadState() == LoadState::loading && stats.messages == 0) {
        auto* circulo = new QProgressBar;
        circulo->setObjectName(QStringLiteral("dashboard-cargando"));
        // A range from 0 to 0 turns QProgressBar into a busy indicator without a percentage.
        circulo->setRange(0, 0);
        circulo->setTextVisible(false);
        circulo->setFixedSize(160, 6);
        columna->addSpacing(60);
        columna->addWidget(circulo, 0, Qt::AlignHCenter);
        columna->addSpacing(60);
        cifras_->addWidget(contenido);
        contenido->show();
        return;
    }
    columna->addWidget(tarjetasDeCifras());
    // The card depends on surveys sent, not answered, so it can appear before the first mark
    // arrives.
    if (stats.satisfaccionEnviadas > 0) {
        columna->addWidget(satisfaccion());
    }
    if (!stats.byResolver.empty()) {
        auto* seccion = new QWidget;
        auto* vertical = new QVBoxLayout(seccion);
        vertical->setContentsMargins(0, 0, 0, 0);
        vertical->setSpacing(8);
        vertical->addWidget(encabezado(QStringLiteral("Cómo resuelve el bot"), this));
        vertical->addWidget(rotulo(QStringLiteral("Cada escalón cuesta más que el anterior. Cuanto "
                                                  "más peso tenga la base de conocimiento, más "
                                                  "rápido y barato es."),
                                   nullptr, "apagado"));
        // resolutores returns null when its counts add up to zero; the heading and its explanation
        // then stand without a card.
        if (QWidget* tarjeta = resolutores()) {
            vertical->addSpacing(4);
            vertical->addWidget(tarjeta);
        }
        seccion->setObjectName(QStringLiteral("dashboard-seccion-resolutores"));
        columna->addWidget(seccion);
    }
    if (!stats.byChannel.empty()) {
        auto* seccion = new QWidget;
        auto* vertical = new QVBoxLayout(seccion);
        vertical->setContentsMargins(0, 0, 0, 0);
        vertical->setSpacing(12);
        vertical->addWidget(encabezado(QStringLiteral("Por canal"), this));
        vertical->addWidget(canales());
        columna->addWidget(seccion);
    }
    cifras_->addWidget(contenido);
    // Must follow addWidget, which gives the block its parent: show() on a parentless widget would
    // open a separate window. On a page already visible a new child starts hidden.
    contenido->show();
}

// Builds the four headline cards from one table, so a new figure needs just another entry. Object
// names derive from clave: "cifra-mensajes" names the card and "cifra-mensajes-valor" its number.
QWidget* DashboardScreen::tarjetasDeCifras() {
    const BotStats& s = conversaciones_.stats();
    // Decides both the colour and the hint of the resolution card: 70 shows green with no hint, 69
    // shows amber with the advice to add FAQs.
    const bool alta = s.resolutionRate >= 70;
    struct Cifra {
        const char* clave;
        QString etiqueta;
        QString valor;
        QColor color;
        Icono icono;
        // Optional line under the label; when empty, no widget is made for it.
        QString pista;
    };
    const Cifra cifras[] = {
        {"cifra-conversaciones",
         QStringLiteral("Conversaciones"),
         QString::number(s.conversations),
         QColor::fromRgba(AppColors::kIndigo),
         Icono::foro,
         {}},
        {"cifra-mensajes",
         QStringLiteral("Mensajes"),
         QString::number(s.messages),
         QColor::fromRgba(AppColors::kTurquesa),
         Icono::chat,
         {}},
        {"cifra-resueltas", QStringLiteral("Resueltas por el bot"),
         QString::number(s.resolutionRate) + QStringLiteral("%"),
         QColor::fromRgba(alta ? AppColors::kVerde : AppColors::kAmbar), Icono::chispas,
         alta ? QString() : QStringLiteral("Añade FAQs para subirlo")},
        {"cifra-respuesta",
         QStringLiteral("Tiempo de respuesta"),
         s.avgLatencyLabel(),
         QColor::fromRgba(AppColors::kAmbar),
         Icono::rayo,
         {}},
    };
    const bool escritorio = columnas_ == 4;
    auto* rejilla = new QWidget;
    // A short page's spare height goes below the figures, not into them.
    rejilla->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    auto* grid = new QGridLayout(rejilla);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(16);
    // On the desktop the four cards keep their aspect over the width the page gives them; in
    // two columns they take the height of what they show.
    constexpr double kAspecto = 1.65;
    // Estimates the room for the grid: the page width, capped at the same 1180 px as the content
    // container, less 64, and at least 320 while the page is still narrow or not laid out.
    const int anchoUtil = std::max(320, std::min(width(), 1180) - 64);
    // Takes the 16 px gaps off before dividing. A 1400 px page in four columns gives (1116 - 48) /
    // 4 = 267 px per card.
    const int ancho = (anchoUtil - 16 * (columnas_ - 1)) / columnas_;
    // Those 267 px give 267 / 1.65, rounded to 162 px, with 120 as the floor. In two columns 0
    // means that no minimum height is set.
    const int alto = escritorio ? std::max(120, int(std::lround(ancho / kAspecto))) : 0;
    int i = 0;
    for (const Cifra& c : cifras) {
        auto* cuerpo = new QWidget;
        auto* vertical = new QVBoxLayout(cuerpo);
        vertical->setContentsMargins(0, 0, 0, 0);
        vertical->setSpacing(2);
        vertical->addWidget(new Glifo(c.icono, c.color, 40, true));
        vertical->addStretch();
        auto* valor = textoPlano(c.valor);
        valor->setObjectName(QString::fromLatin1(c.clave) + QStringLiteral("-valor"));
        QFont grande = font();
        grande.setPixelSize(28);
        grande.setWeight(QFont::ExtraBold);
        grande.setLetterSpacing(QFont::AbsoluteSpacing, -1);
        valor->setFont(grande);
        vertical->addWidget(valor);
        auto* etiqueta = textoPlano(c.etiqueta);
        etiqueta->setProperty("rol", QStringLiteral("apagado"));
        vertical->addWidget(etiqueta);
        if (!c.pista.isEmpty()) {
            auto* pista = textoPlano(c.pista);
            pista->setObjectName(QString::fromLatin1(c.clave) + QStringLiteral("-pista"));
            QFont chica = font();
            chica.setPointSizeF(10.5);
            chica.setWeight(QFont::DemiBold);
            pista->setFont(chica);
            QPalette paleta = pista->palette();
            // The label draws its text with the WindowText role, so this gives the hint the card's
            // colour; the palette is a copy and has to be set back on the label.
            paleta.setColor(QPalette::WindowText, c.color);
            pista->setPalette(paleta);
            vertical->addWidget(pista);
        }
        auto* tarjeta = new AppCard(cuerpo);
        tarjeta->setObjectName(QString::fromLatin1(c.clave));
        tarjeta->setProperty("color", c.color.name(QColor::HexArgb));
        if (alto > 0) {
            tarjeta->setMinimumHeight(alto);
        }
        // Fills row by row: with two columns the third card, i = 2, lands in row 1, column 0.
        // columnas_ is the divisor, so it must not be zero.
        grid->addWidget(tarjeta, i / columnas_, i % columnas_);
        ++i;
    }
    return rejilla;
}

// Shows the average beside how many answered out of those asked. Called when at least one survey
// was sent; without an average the note reads "Aún sin notas" above the counts.
QWidget* DashboardScreen::satisfaccion() {
    const BotStats& s = conversaciones_.stats();
    auto* cuerpo = new QWidget;
    auto* fila = new QHBoxLayout(cuerpo);
    fila->setContentsMargins(0, 0, 0, 0);
    fila->setSpacing(16);
    fila->addWidget(new Glifo(Icono::estrella, QColor::fromRgba(AppColors::kEstrella), 36, false));
    auto* textos = new QVBoxLayout;
    auto* nota = textoPlano(notaDeSatisfaccion(s));
    nota->setObjectName(QStringLiteral("satisfaccion-nota"));
    QFont negrita = font();
    negrita.setBold(true);
    negrita.setPixelSize(18);
    nota->setFont(negrita);
    textos->addWidget(nota);
    auto* detalle = rotulo(QStringLiteral("Cómo valoran la atención de tu equipo · ") +
                               QString::number(s.satisfaccionRespuestas) + QStringLiteral(" de ") +
                               QString::number(s.satisfaccionEnviadas) +
                               QStringLiteral(" respondieron (últimos 30 días)"),
                           nullptr, "apagado");
    detalle->setObjectName(QStringLiteral("satisfaccion-detalle"));
    textos->addWidget(detalle);
    fila->addLayout(textos, 1);
    auto* tarjeta = new AppCard(cuerpo);
    tarjeta->setObjectName(QStringLiteral("dashboard-satisfaccion"));
    return tarjeta;
}

// Builds the card with the split bar and one row per resolver, or returns null if nothing was
// counted. It goes through the counts twice more after the total, both times in the holder's
// order, so segments and rows line up.
QWidget* DashboardScreen::resolutores() {
    const BotStats& s = conversaciones_.stats();
    qint64 total = 0;
    for (const ResolverCount& r : s.byResolver) {
        total += r.count;
    }
    if (total == 0) {
        return nullptr;
    }
    const AppTheme& tema = AppTheme::of(this);
    std::vector<std::pair<qint64, QColor>> partes;
    for (const ResolverCount& r : s.byResolver) {
        partes.emplace_back(r.count, capaDe(r.resolver(), tema).color);
    }
    auto* cuerpo = new QWidget;
    auto* vertical = new QVBoxLayout(cuerpo);
    vertical->setContentsMargins(0, 0, 0, 0);
    vertical->setSpacing(10);
    // partes is moved into the bar and must not be used afterwards; the rows below read the
    // holder's counts again.
    vertical->addWidget(new BarraDeCapas(std::move(partes)));
    vertical->addSpacing(4);
    int n = 0;
    for (const ResolverCount& r : s.byResolver) {
        const Capa capa = capaDe(r.resolver(), tema);
        auto* fila = new QWidget;
        // The number in the name is the row's position, not the resolver, so it changes if the
        // order of the counts does.
        fila->setObjectName(QStringLiteral("resolutor-") + QString::number(n++));
        auto* horizontal = new QHBoxLayout(fila);
        horizontal->setContentsMargins(0, 0, 0, 0);
        horizontal->setSpacing(10);
        horizontal->addWidget(new Punto(capa.color));
        auto* etiqueta = textoPlano(capa.etiqueta);
        etiqueta->setObjectName(QStringLiteral("etiqueta"));
        horizontal->addWidget(etiqueta, 1);
        auto* cuenta = textoPlano(parteDelTotal(r.count, total));
        cuenta->setObjectName(QStringLiteral("cuenta"));
        cuenta->setProperty("rol", QStringLiteral("apagado"));
        QFont chica = fuenteEscalada(font(), 0.9);
        chica.setWeight(QFont::DemiBold);
        cuenta->setFont(chica);
        horizontal->addWidget(cuenta);
        vertical->addWidget(fila);
    }
    auto* tarjeta = new AppCard(cuerpo);
    tarjeta->setObjectName(QStringLiteral("dashboard-resolutores"));
    return tarjeta;
}

// Lists the conversations per channel. The caller has checked that there is at least one channel,
// so the card is not built empty.
QWidget* DashboardScreen::canales() {
    const BotStats& s = conversaciones_.stats();
    auto* cuerpo = new QWidget;
    auto* vertical = new QVBoxLayout(cuerpo);
    vertical->setContentsMargins(0, 0, 0, 0);
    vertical->setSpacing(8);
    bool primero = true;
    int n = 0;
    for (const ChannelCount& c : s.byChannel) {
        // The divider goes in before every row but the first, which leaves none hanging after the
        // last.
        if (!primero) {
            auto* divisor = new QFrame;
            divisor->setProperty("rol", QStringLiteral("divisor"));
            vertical->addWidget(divisor);
        }
        primero = false;
        auto* fila = new QWidget;
        fila->setObjectName(QStringLiteral("canal-") + QString::number(n++));
        auto* horizontal = new QHBoxLayout(fila);
        horizontal->setContentsMargins(0, 0, 0, 0);
        horizontal->addWidget(new ChannelChip(c.channel, true));
        horizontal->addStretch();
        auto* cuenta = textoPlano(QString::number(c.count) + QStringLiteral(" conversaciones"));
        cuenta->setObjectName(QStringLiteral("cuenta"));
        cuenta->setProperty("rol", QStringLiteral("apagado"));
        horizontal->addWidget(cuenta);
        vertical->addWidget(fila);
    }
    auto* tarjeta = new AppCard(cuerpo);
    tarjeta->setObjectName(QStringLiteral("dashboard-canales"));
    return tarjeta;
}
