/*
 * Shows a shop's sales figures for a span of days and lets the user change that span. A chip click
 * goes through elegirPeriodo() to cargar(), which turns the period key into two dates, waits for
 * the data source and stores either the figures or an error text. mostrar() then rebuilds what is
 * seen from those two fields, with cuerpo() arranging the cards and rows that the small functions
 * at the top build. Loads may overlap, so carga_ numbers them, and a coroutine checks that number
 * and that the screen still exists before it touches a member.
 */
#include "presentation/screens/tienda/cuentas_screen.h"

#include "core/errors/api_exception.h"
#include "core/theme/app_theme.h"
#include "core/theme/responsive.h"
#include "core/utils/clock.h"
#include "core/utils/fechas.h"
#include "core/utils/numeros.h"
#include "presentation/widgets/app_card.h"
#include "presentation/widgets/campos.h"
#include "presentation/widgets/estados.h"
#include "presentation/widgets/fila_desplazable.h"
#include "presentation/widgets/fila_que_se_parte.h"
#include "presentation/widgets/opciones.h"
#include "presentation/widgets/retirar.h"
#include "presentation/widgets/tirar_para_refrescar.h"

#include <QHBoxLayout>
#include <QHelpEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QToolTip>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// A 14 wide bar in a 22 wide column leaves 4 free on either side.
constexpr int kAnchoDeColumna = 22;
constexpr int kAnchoDeBarra = 14;
constexpr int kAltoDeBarras = 150;
// Taken from the 150 of the whole widget, this leaves 40 under the tallest bar: a gap of 4 and a
// day number up to 36 high. A larger font would push the top of the tallest bar out of the widget.
constexpr int kAltoMaximoDeBarra = 110;

// The list is built once and lives as long as the program, so callers may keep the reference. The
// keys must match the ones diasDelPeriodo() compares: a key unknown there would quietly show the
// current month.
const QList<Opcion>& periodosDeCuentas() {
    static const QList<Opcion> periodos{
        {QStringLiteral("hoy"), QStringLiteral("Hoy"), QStringLiteral("cuentas-hoy")},
        {QStringLiteral("semana"), QStringLiteral("Esta semana"), QStringLiteral("cuentas-semana")},
        {QStringLiteral("mes"), QStringLiteral("Este mes"), QStringLiteral("cuentas-mes")},
        {QStringLiteral("pasado"), QStringLiteral("Mes pasado"), QStringLiteral("cuentas-pasado")},
        {QStringLiteral("elegir"), QStringLiteral("Elegir fechas"),
         QStringLiteral("cuentas-elegir")},
    };
    return periodos;
}

// Only exactly 1 takes the singular, so zero reads "0 ventas".
QString ventasEnTexto(qint64 n) {
    return QString::number(n) + u' ' +
           (n == 1 ? QStringLiteral("venta") : QStringLiteral("ventas"));
}

QString diaCortoDeCuentas(const QDateTime& dia) {
    return formatearFecha(dia, u"d 'de' MMM");
}

QLabel* apagadoPequeno(const QString& texto, QWidget* parent) {
    QLabel* l = rotulo(texto, parent, "apagado");
    l->setFont(AppTheme::of(parent).textStyle(TextStyle::bodySmall, l->font()));
    return l;
}

// Used both to work out a card's height and to fix its width; the two must agree, or the height
// would belong to another line wrapping.
constexpr int kAnchoDeCifra = 168;

// A figure card as tall as its texts at its width: a caption may take two lines.
class TarjetaDeCifra : public AppCard {
public:
    TarjetaDeCifra(QWidget* dentro, QWidget* parent)
        : AppCard(dentro, QMargins(14, 12, 14, 12), {}, parent) {}
    // Asks the layout how tall the texts are when wrapped at this width, since a hint taken at
    // some other width could count too few lines. Without a layout only the base card's height is
    // left to go by.
    QSize sizeHint() const override {
        return {kAnchoDeCifra, layout() ? layout()->totalHeightForWidth(kAnchoDeCifra)
                                        : AppCard::sizeHint().height()};
    }
    // With the minimum equal to the hint, a layout around the card has no reason to squeeze it and
    // cut the last line of the caption.
    QSize minimumSizeHint() const override { return sizeHint(); }
};

// One figure card: the label, the value (keyed) and a muted caption, 168 wide.
QWidget* cifraDeCuentas(const QString& etiqueta, const QString& valor, const QString& clave,
                        const QString& pie, QWidget* parent) {
    auto* dentro = new QWidget;
    auto* col = new QVBoxLayout(dentro);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    // `dentro` has no parent yet, so the theme is asked of the widget the card will live in.
    const AppTheme& tema = AppTheme::of(parent);
    QLabel* arriba = rotulo(etiqueta, dentro);
    arriba->setFont(tema.textStyle(TextStyle::labelLarge, arriba->font()));
    col->addWidget(arriba);
    col->addSpacing(4);
    QLabel* cifra = rotulo(valor, dentro);
    // The key sits on the value's label and not on the card, so a lookup by name gives the
    // figure's text directly.
    cifra->setObjectName(clave);
    cifra->setFont(tema.textStyle(TextStyle::headlineSmall, cifra->font()));
    col->addWidget(cifra);
    col->addWidget(apagadoPequeno(pie, dentro));
    auto* tarjeta = new TarjetaDeCifra(dentro, parent);
    tarjeta->setFixedWidth(kAnchoDeCifra);
    return tarjeta;
}

// A row: the label taking the free width, the value at the end.
QWidget* filaDeCuentas(const QString& etiqueta, const QString& valor, QWidget* parent) {
    auto* fila = new QWidget(parent);
    auto* h = new QHBoxLayout(fila);
    h->setContentsMargins(0, 3, 0, 3);
    h->setSpacing(12);
    // The stretch of 1 gives the label all the spare width, which pushes the value to the right
    // edge.
    h->addWidget(rotulo(etiqueta, fila), 1);
    QLabel* cifra = textoPlano(valor, fila);
    QFont fuerte = cifra->font();
    fuerte.setWeight(QFont::DemiBold);
    cifra->setFont(fuerte);
    cifra->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // Aligned to the top so that the value stays level with the first line when the label needs
    // several.
    h->addWidget(cifra, 0, Qt::AlignTop);
    return fila;
}

// A section card: the title, the optional help, 8 of space and the rows.
QWidget* seccionDeCuentas(const QString& titulo, const std::vector<QWidget*>& filas,
                          QWidget* parent, const QString& ayuda = {}) {
    auto* dentro = new QWidget;
    auto* col = new QVBoxLayout(dentro);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    QLabel* cabeza = rotulo(titulo, dentro);
    cabeza->setFont(AppTheme::of(parent).textStyle(TextStyle::titleMedium, cabeza->font()));
    col->addWidget(cabeza);
    if (!ayuda.isEmpty()) {
        col->addWidget(apagadoPequeno(ayuda, dentro));
    }
    col->addSpacing(8);
    for (QWidget* f : filas) {
        // The rows were built under another widget (cuerpo() passes its own), so they move into
        // this card and are destroyed with it.
        f->setParent(dentro);
        col->addWidget(f);
    }
    return new AppCard(dentro, QMargins(16, 14, 16, 14), {}, parent);
}

}  // namespace

// Worked out for Wednesday 12 March 2025: "hoy" is the 12th alone, "semana" the 10th to the 12th,
// "mes" the 1st to the 12th and "pasado" 1 to 28 February. A single day is written with both ends
// equal, which cuerpo() relies on for its range label.
DiasElegidos diasDelPeriodo(const QString& clave, QDate hoy,
                            const std::optional<DiasElegidos>& elegidos) {
    if (clave == u"hoy") {
        return {hoy, hoy};
    }
    if (clave == u"semana") {
        // dayOfWeek() runs from 1 on Monday to 7 on Sunday, so a Wednesday goes back 2 days, a
        // Monday none and a Sunday 6.
        return {hoy.addDays(-(hoy.dayOfWeek() - 1)), hoy};
    }
    if (clave == u"pasado") {
        // Both ends are counted from the 1st of this month, so month lengths and leap years need
        // no care: the day before 1 March is the last of February, and in January the step back
        // lands in December of the year before.
        const QDate primeroDeEste(hoy.year(), hoy.month(), 1);
        return {primeroDeEste.addMonths(-1), primeroDeEste.addDays(-1)};
    }
    // Without chosen days this falls through to the month at the end, so the optional is not read
    // while empty.
    if (clave == u"elegir" && elegidos) {
        return *elegidos;
    }
    return {QDate(hoy.year(), hoy.month(), 1), hoy};
}

QString formaDePagoDeCuentas(const QString& clave) {
    if (clave == u"efectivo") {
        return QStringLiteral("Efectivo");
    }
    if (clave == u"transferencia") {
        return QStringLiteral("Transferencia");
    }
    if (clave == u"tarjeta") {
        return QStringLiteral("Tarjeta");
    }
    if (clave == u"otro") {
        return QStringLiteral("Otro");
    }
    if (clave == u"pagina") {
        return QStringLiteral("Por la página");
    }
    // An unlisted key keeps its row, and so its amount, under the raw key instead of vanishing
    // from the section.
    return clave;
}

// ---- The bars ----

BarrasDeCuentas::BarrasDeCuentas(std::vector<CuentasTienda::Dia> porDia, QWidget* parent)
    : QWidget(parent), porDia_(std::move(porDia)) {
    setObjectName(QStringLiteral("cuentas-barras"));
    setMouseTracking(true);
    // The days are set only at construction, so the size can be fixed once; a new answer brings a
    // new widget. The full width is kept so that the row around it can scroll.
    setFixedSize(sizeHint());
    // Makes the long press: a press starts the timer and a release stops it, so the tip appears
    // only when the button stays down for half a second. The slot reads `donde_`, which the press
    // stored.
    pulsacion_.setSingleShot(true);
    pulsacion_.setInterval(500);
    connect(&pulsacion_, &QTimer::timeout, this, [this] {
        const QString tip = tipEn(donde_.x());
        if (!tip.isEmpty()) {
            QToolTip::showText(mapToGlobal(donde_), tip, this);
        }
    });
}

QSize BarrasDeCuentas::sizeHint() const {
    // At least 1 wide, so that a period without days does not ask for an empty size. A month of 31
    // days takes 31 * 22 = 682.
    return {std::max(1, int(porDia_.size()) * kAnchoDeColumna), kAltoDeBarras};
}

QString BarrasDeCuentas::tipEn(int x) const {
    // Whole division finds the column: x = 47 gives 2, the third day. Division rounds towards
    // zero, so x = -5 would give column 0, which is why the sign of x is tested separately below.
    const int i = x / kAnchoDeColumna;
    if (x < 0 || i >= int(porDia_.size())) {
        return {};
    }
    const CuentasTienda::Dia& d = porDia_[std::size_t(i)];
    return diaCortoDeCuentas(d.dia) + QStringLiteral(": ") + dolares(d.total) +
           QStringLiteral(" (") + QString::number(d.ventas) + u')';
}

bool BarrasDeCuentas::event(QEvent* evento) {
    // The text depends on where the pointer is, so it is worked out at each request instead of
    // being set once as the widget's tooltip.
    if (evento->type() == QEvent::ToolTip) {
        auto* ayuda = static_cast<QHelpEvent*>(evento);
        const QString tip = tipEn(ayuda->pos().x());
        if (tip.isEmpty()) {
            // Takes away a tip that may still be showing from a column.
            QToolTip::hideText();
        } else {
            QToolTip::showText(ayuda->globalPos(), tip, this);
        }
        return true;
    }
    return QWidget::event(evento);
}

void BarrasDeCuentas::mousePressEvent(QMouseEvent* evento) {
    // Kept because the timer fires later, when this event no longer exists.
    donde_ = evento->position().toPoint();
    pulsacion_.start();
    // The base handler leaves the event ignored, so the press still travels on to the parent
    // widget.
    QWidget::mousePressEvent(evento);
}

void BarrasDeCuentas::mouseReleaseEvent(QMouseEvent* evento) {
    // A release before the 500 ms cancels the long press; after them the timer has already fired
    // and this does nothing.
    pulsacion_.stop();
    QWidget::mouseReleaseEvent(evento);
}

void BarrasDeCuentas::paintEvent(QPaintEvent*) {
    const AppTheme& tema = AppTheme::of(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The largest total of the period sets the scale, so bars compare only within one period. If
    // it stays at 0 no bar is drawn.
    double escala = 0;
    for (const CuentasTienda::Dia& d : porDia_) {
        escala = std::max(escala, d.total);
    }
    QFont letra = tema.textStyle(TextStyle::labelLarge, font());
    // pixelSize() is -1 for a font sized in points, and then 11 is used. Otherwise the number is 3
    // smaller than the theme's text but not under 9: 14 becomes 11, and 11 becomes 9.
    letra.setPixelSize(std::max(9, letra.pixelSize() > 0 ? letra.pixelSize() - 3 : 11));
    p.setFont(letra);
    const QFontMetrics medida(letra);
    // The line the bars stand on. With text 16 high it is 150 - 16 - 4 = 130, so the tallest bar
    // runs from 20 down to 130 and the day number from 134 to 150.
    const int base = height() - medida.height() - 4;
    for (std::size_t i = 0; i < porDia_.size(); ++i) {
        const CuentasTienda::Dia& d = porDia_[i];
        const int x = int(i) * kAnchoDeColumna;
        // A day of $30 against a best day of $120 gets 110 * 30 / 120 = 27.5. The test on `escala`
        // avoids dividing by zero when nothing was sold.
        const double alto = escala > 0 ? kAltoMaximoDeBarra * d.total / escala : 0;
        if (alto > 0) {
            const QRectF barra(x + (kAnchoDeColumna - kAnchoDeBarra) / 2.0, base - alto,
                               kAnchoDeBarra, alto);
            QPainterPath camino;
            // Only the top corners are rounded. On a bar lower than 4 the radius shrinks to its
            // height, or the curve would start below the base line.
            const double radio = std::min(4.0, alto);
            camino.moveTo(barra.bottomLeft());
            camino.lineTo(barra.left(), barra.top() + radio);
            camino.quadTo(barra.topLeft(), QPointF(barra.left() + radio, barra.top()));
            camino.lineTo(barra.right() - radio, barra.top());
            camino.quadTo(barra.topRight(), QPointF(barra.right(), barra.top() + radio));
            camino.lineTo(barra.bottomRight());
            camino.closeSubpath();
            p.fillPath(camino, tema.primary);
        }
        // Outside the test on the height, so a day without sales still shows its number and the
        // gap can be read.
        p.setPen(tema.onSurfaceVariant);
        p.drawText(QRect(x, base + 4, kAnchoDeColumna, medida.height()), Qt::AlignCenter,
                   QString::number(d.dia.date().day()));
    }
}

// ---- The screen ----

CuentasScreen::CuentasScreen(ApiClient& api, Clock& reloj, QWidget* parent)
    : QWidget(parent), t_(api), reloj_(reloj) {
    setObjectName(QStringLiteral("cuentas"));
    setProperty("rol", QStringLiteral("pagina"));
    setAttribute(Qt::WA_StyledBackground);
    raiz_ = new QVBoxLayout(this);
    raiz_->setContentsMargins(0, 0, 0, 0);
    // Puts the loading piece up before the first answer arrives. The task of cargar() is then
    // dropped on purpose: a QCoro task starts when called and runs on without its handle.
    mostrar();
    cargar();
}

CuentasScreen::~CuentasScreen() = default;

QDate CuentasScreen::hoy() const {
    return reloj_.ahora().toLocalTime().date();
}

DiasElegidos CuentasScreen::rango() const {
    return diasDelPeriodo(periodo_, hoy(), elegidos_);
}

QCoro::Task<void> CuentasScreen::cargar() {
    // Turns null if the screen is destroyed during the wait.
    const QPointer<CuentasScreen> vivo(this);
    // Each load takes the next number. If the user picks a second period while load 4 is under
    // way, carga_ becomes 5 and the answer to 4 is thrown away when it comes, whichever arrives
    // first.
    const int esta = ++carga_;
    const DiasElegidos dias = rango();
    // A copy in the coroutine's own frame, so the call under way does not depend on a member of a
    // screen that may be gone.
    TiendaRemoteDataSource t = t_;
    try {
        CuentasTienda cuentas = co_await t.cuentas(dias.desde, dias.hasta);
        // `vivo` has to be tested first, because carga_ can only be read while the screen exists.
        // The same test guards the error path, so an outdated failure is dropped too.
        if (!vivo || esta != carga_) {
            co_return;
        }
        cuentas_ = std::move(cuentas);
        error_.reset();
    } catch (const ApiException& e) {
        if (!vivo || esta != carga_) {
            co_return;
        }
        // Figures from an earlier load stay in place, and mostrar() prefers them; the error text
        // is seen only while there are none.
        error_ = e.message();
    }
    mostrar();
}

// The key is taken by value because the coroutine goes on using it after the dialog and the
// caller's click handler have ended.
QCoro::Task<void> CuentasScreen::elegirPeriodo(QString clave) {
    const QPointer<CuentasScreen> vivo(this);
    if (clave == u"elegir") {
        const QDate hoyDia = hoy();
        // The dialog opens on the days chosen last time, or on the 1st of this month to today the
        // first time.
        const DiasElegidos inicial =
            elegidos_.value_or(DiasElegidos{QDate(hoyDia.year(), hoyDia.month(), 1), hoyDia});
        const RangoDeFechas limites{QDate(2025, 1, 1), inicial.desde, hoyDia};
        const std::optional<DiasElegidos> dias =
            co_await elegirDias(this, QStringLiteral("Elegir fechas"), limites, inicial,
                                QStringLiteral("cuentas-elegir-dias"));
        if (!vivo) {
            co_return;
        }
        if (!dias) {
            // The chip the click marked goes back to the period shown.
            if (chips_) {
                chips_->setSeleccion(periodo_);
            }
            co_return;
        }
        elegidos_ = dias;
    }
    // Reached only once the days are settled, so cancelling the dialog leaves the period, the
    // chosen days and the figures as they were.
    periodo_ = clave;
    // The chips do not exist until the first figures have arrived.
    if (chips_) {
        chips_->setSeleccion(periodo_);
    }
    co_await cargar();
}

// Works in two stages. Until there are figures the page is a single piece, loading or error.
// Afterwards the scrolling list and its chips are built once and kept, and each load replaces only
// the part below the chips.
void CuentasScreen::mostrar() {
    if (!cuentas_) {
        QWidget* nueva = nullptr;
        if (error_) {
            nueva = new ErrorState(*error_, [this] { cargar(); });
            nueva->setObjectName(QStringLiteral("cuentas-error"));
        } else {
            nueva = cargandoCentrado(QStringLiteral("cuentas-cargando"));
        }
        pieza_ = reemplazarPieza(raiz_, pieza_, nueva);
        return;
    }
    if (!lista_) {
        auto* contenido = new QWidget;
        columna_ = new QVBoxLayout(contenido);
        columna_->setContentsMargins(0, 0, 0, 0);
        columna_->setSpacing(0);
        chips_ = new ChoiceChips(periodosDeCuentas(), false, contenido);
        chips_->setObjectName(QStringLiteral("cuentas-periodos"));
        chips_->partirEnLineas(8);
        chips_->setSeleccion(periodo_);
        for (const Opcion& opcion : periodosDeCuentas()) {
            const QString valor = opcion.valor;
            // A click on the chip already selected counts too, so "Elegir fechas" can be opened
            // again to change the days.
            connect(chips_->chip(valor), &QPushButton::clicked, this,
                    [this, valor] { elegirPeriodo(valor); });
        }
        columna_->addWidget(chips_);
        // The reload callback returns the task instead of dropping it, so the pull gesture can
        // tell when the load has ended.
        lista_ = columnaDesplazable(
            contenido, QStringLiteral("cuentas-lista"), [this] { return cargar(); }, nullptr, 1180);
        pieza_ = reemplazarPieza(raiz_, pieza_, lista_);
    }
    cifras_ = reemplazarPieza(columna_, cifras_, cuerpo(), lista_);
}

// Needs cuentas_ to hold a value, which mostrar() checks before calling. It builds a new tree for
// each answer; no label is updated in place.
QWidget* CuentasScreen::cuerpo() {
    const CuentasTienda& c = *cuentas_;
    auto* w = new QWidget;
    auto* col = new QVBoxLayout(w);
    col->setContentsMargins(0, 12, 0, 32);
    col->setSpacing(0);

    // The dates come from the answer and not from rango(), so the label names the days of the
    // figures on view even while another period is loading.
    const QString desde = diaCortoDeCuentas(c.desde);
    QLabel* rango = apagadoPequeno(
        c.desde == c.hasta
            ? desde
            : QStringLiteral("Del ") + desde + QStringLiteral(" al ") + diaCortoDeCuentas(c.hasta),
        w);
    rango->setObjectName(QStringLiteral("cuentas-rango"));
    col->addWidget(rango);
    col->addSpacing(12);

    auto* cifras = new FilaQueSeParte(w, 12);
    cifras->agregar(cifraDeCuentas(QStringLiteral("Vendido"), dolares(c.total),
                                   QStringLiteral("cuentas-total"), ventasEnTexto(c.ventas), w));
    cifras->agregar(cifraDeCuentas(
        QStringLiteral("Margen"), c.margen ? dolares(*c.margen) : QStringLiteral("—"),
        QStringLiteral("cuentas-margen"), QStringLiteral("lo que queda tras el costo"), w));
    cifras->agregar(cifraDeCuentas(QStringLiteral("Ticket promedio"), dolares(c.ticketPromedio),
                                   QStringLiteral("cuentas-ticket"), QStringLiteral("por venta"),
                                   w));
    cifras->agregar(cifraDeCuentas(QStringLiteral("Hoy"), dolares(c.totalHoy),
                                   QStringLiteral("cuentas-hoy-total"), ventasEnTexto(c.ventasHoy),
                                   w));
    if (c.descuentos > 0) {
        cifras->agregar(cifraDeCuentas(QStringLiteral("Descuentos"), dolares(c.descuentos),
                                       QStringLiteral("cuentas-descuentos"),
                                       QStringLiteral("cupones y a mano"), w));
    }
    col->addWidget(cifras);

    // The words follow the number: 1 gives "1 venta tiene ... no cuenta" and 2 gives "2 ventas
    // tienen ... no cuentan", the final "n" being added to the verb.
    if (c.ventasSinCosto > 0) {
        const bool una = c.ventasSinCosto == 1;
        col->addSpacing(10);
        QLabel* aviso = apagadoPequeno(
            QString::number(c.ventasSinCosto) + u' ' +
                (una ? QStringLiteral("venta tiene") : QStringLiteral("ventas tienen")) +
                QStringLiteral(" algún producto sin costo y no cuenta") +
                (una ? QString() : QStringLiteral("n")) +
                QStringLiteral(" en el margen. Pon el costo en Productos."),
            w);
        aviso->setObjectName(QStringLiteral("cuentas-sin-costo"));
        col->addWidget(aviso);
    }

    // Bars are scaled against each other, so a single day would always be a full bar and tell
    // nothing.
    if (c.porDia.size() >= 2) {
        col->addSpacing(20);
        QLabel* titulo = rotulo(QStringLiteral("Día a día"), w);
        titulo->setObjectName(QStringLiteral("cuentas-dia-a-dia"));
        titulo->setFont(AppTheme::of(this).textStyle(TextStyle::titleMedium, titulo->font()));
        col->addWidget(titulo);
        col->addSpacing(8);
        // The bars get their own copy of the days and do not depend on cuentas_, which a later
        // load replaces.
        col->addWidget(new FilaDesplazable(new BarrasDeCuentas(c.porDia), w));
    }

    col->addSpacing(20);
    std::vector<QWidget*> como;
    // Only "caja" is told apart; any other origin is labelled as sold through the page.
    for (const auto& [clave, origen] : c.porOrigen) {
        como.push_back(filaDeCuentas(
            clave == u"caja" ? QStringLiteral("En la caja") : QStringLiteral("Por la página"),
            QString::number(origen.ventas) + QStringLiteral(" · ") + dolares(origen.total), w));
    }
    // The line separates origins from forms of payment and is left out when there is nothing above
    // it.
    if (!c.porOrigen.empty()) {
        como.push_back(lineaDivisoria(w));
    }
    for (const auto& [clave, monto] : c.porFormaDePago) {
        como.push_back(filaDeCuentas(formaDePagoDeCuentas(clave), dolares(monto), w));
    }
    if (c.porOrigen.empty()) {
        como.push_back(apagadoPequeno(QStringLiteral("Todavía no hay ventas en estas fechas."), w));
    }
    col->addWidget(seccionDeCuentas(QStringLiteral("Cómo se vendió"), como, w));
    col->addSpacing(12);

    std::vector<QWidget*> mas;
    for (const CuentasTienda::Vendido& v : c.masVendidos) {
        mas.push_back(filaDeCuentas(
            v.nombre, QString::number(v.unidades) + QStringLiteral(" · ") + dolares(v.total), w));
    }
    // A line of text stands in for the rows, so the section does not show an empty card.
    if (mas.empty()) {
        mas.push_back(apagadoPequeno(QStringLiteral("Nada todavía."), w));
    }
    col->addWidget(seccionDeCuentas(QStringLiteral("Lo más vendido"), mas, w));
    col->addSpacing(12);

    std::vector<QWidget*> quietos;
    for (const CuentasTienda::Quieto& q : c.sinMovimiento) {
        quietos.push_back(filaDeCuentas(q.nombre,
                                        QString::number(q.stock) + QStringLiteral(" en stock · ") +
                                            (q.ultimaVenta ? QStringLiteral("última venta: ") +
                                                                 diaCortoDeCuentas(*q.ultimaVenta)
                                                           : QStringLiteral("nunca vendido")),
                                        w));
    }
    if (quietos.empty()) {
        quietos.push_back(apagadoPequeno(
            QStringLiteral("Todo lo que tiene stock se vendió en el último mes."), w));
    }
    col->addWidget(seccionDeCuentas(
        QStringLiteral("Lo que no se mueve"), quietos, w,
        QStringLiteral("Con stock y sin ninguna venta en 30 días: una promoción o un descuento "
                       "puede moverlo.")));
    col->addSpacing(12);

    std::vector<QWidget*> inventario{
        filaDeCuentas(QStringLiteral("Unidades"), QString::number(c.unidades), w),
        filaDeCuentas(QStringLiteral("Al costo"), dolares(c.valorCosto), w),
        filaDeCuentas(QStringLiteral("A precio de venta"), dolares(c.valorVenta), w)};
    if (c.productosSinCosto > 0) {
        // Same agreement as in the notice on the margin: "1 producto ... no suma", "3 productos
        // ... no suman".
        const bool uno = c.productosSinCosto == 1;
        inventario.push_back(apagadoPequeno(
            QString::number(c.productosSinCosto) + u' ' +
                (uno ? QStringLiteral("producto") : QStringLiteral("productos")) +
                QStringLiteral(" con stock sin costo: no suma") +
                (uno ? QString() : QStringLiteral("n")) + QStringLiteral(" «al costo»."),
            w));
    }
    col->addWidget(seccionDeCuentas(QStringLiteral("Lo que vale el inventario"), inventario, w,
                                    QStringLiteral("Hoy, con lo apartado en las cajas.")));
    // Takes up the height left over, so the sections stay together at the top of a tall window.
    col->addStretch();
    return w;
}
