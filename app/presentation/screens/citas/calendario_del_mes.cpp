/*
 * Draws the month of an agenda as a card with a grid of day cells, and turns presses on them into
 * calls to the agenda provider. The provider holds the state: every change it signals rebuilds the
 * whole card from its current values, and the cells keep only a snapshot of their day. A tap opens
 * the day, or toggles its mark while days are being marked, and a long press toggles the mark in
 * either case. Those calls can bring on a new change signal, and so a repaint while a cell is
 * still handling its own event.
 */
#include "presentation/screens/citas/calendario_del_mes.h"

#include "core/theme/app_theme.h"
#include "core/utils/fechas.h"
#include "presentation/providers/agenda_provider.h"
#include "presentation/widgets/app_card.h"
#include "presentation/widgets/campos.h"
#include "presentation/widgets/iconos.h"
#include "presentation/widgets/retirar.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// The dot is drawn at the screen's pixel ratio to stay sharp: at a ratio of 2 the pixmap has 16 by
// 16 pixels, but the painter still works in 8 by 8 units.
QWidget* leyenda(const QColor& color, const QString& texto, QWidget* parent) {
    auto* entrada = new QWidget(parent);
    auto* fila = new QHBoxLayout(entrada);
    fila->setContentsMargins(0, 0, 0, 0);
    fila->setSpacing(6);
    auto* punto = new QLabel(entrada);
    QPixmap lleno(QSize(8, 8) * entrada->devicePixelRatioF());
    lleno.setDevicePixelRatio(entrada->devicePixelRatioF());
    // A new pixmap has undefined contents, so it is cleared before the circle is drawn. The inner
    // block then ends the painter before the pixmap is handed to the label.
    lleno.fill(Qt::transparent);
    {
        QPainter p(&lleno);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(color);
        p.drawEllipse(QRectF(0, 0, 8, 8));
    }
    punto->setPixmap(lleno);
    fila->addWidget(punto);
    fila->addWidget(notaPequena(texto, entrada));
    return entrada;
}

// The button shows only an icon, so the help text also serves as its accessible name.
QToolButton* flecha(Icono glifo, const QString& ayuda, const QString& clave, QWidget* parent) {
    auto* boton = new QToolButton(parent);
    boton->setObjectName(clave);
    boton->setProperty("variante", QStringLiteral("text"));
    boton->setIcon(icono(glifo, AppTheme::of(parent).primary));
    boton->setIconSize(QSize(20, 20));
    boton->setAccessibleName(ayuda);
    ponerAyuda(boton, ayuda);
    return boton;
}

}  // namespace

// Places the month in weeks that start on Monday. Qt numbers Monday 1 and Sunday 7, so the blanks
// before day 1 go from 0 to 6, and the rows are rounded up. March 2026 starts on a Sunday: (7 + 6)
// % 7 = 6 blanks, 31 days, (6 + 31 + 6) / 7 = 6 rows. February 2021 starts on a Monday with 28
// days: 0 blanks and 34 / 7 = 4 rows.
CuadriculaDelMes CuadriculaDelMes::de(const QDate& mes) {
    const QDate primero(mes.year(), mes.month(), 1);
    CuadriculaDelMes c;
    c.blancos = (primero.dayOfWeek() + 6) % 7;
    c.dias = primero.daysInMonth();
    c.filas = (c.blancos + c.dias + 6) / 7;
    return c;
}

CasillaDelDia::CasillaDelDia(int dia, EstadoDeCasilla estado, Clock& reloj, QWidget* parent)
    : QAbstractButton(parent), estado_(estado), reloj_(reloj) {
    setText(QString::number(dia));
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setProperty("marcada", estado_.marcada);
    setProperty("seleccionada", estado_.seleccionada);
    // The keyboard's Space or Enter taps it.
    connect(this, &QAbstractButton::clicked, this, &CasillaDelDia::tocada);
}

// The left button does not reach the base class, here or on release, so a mouse press does not
// emit clicked. Otherwise the connection in the constructor would give a second tocada for the
// same tap.
void CasillaDelDia::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        QAbstractButton::mousePressEvent(event);
        return;
    }
    event->accept();
    fueLargo_ = false;
    setDown(true);
    largo_ = reloj_.singleShot(kLargo, this, [this] {
        // Set before the signal so that the release that follows is not taken for a tap as well.
        fueLargo_ = true;
        setDown(false);
        Q_EMIT pulsadaLargo();
    });
}

void CasillaDelDia::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        QAbstractButton::mouseReleaseEvent(event);
        return;
    }
    event->accept();
    // An empty handle takes the place of the pending timer's, so that a short press does not turn
    // into a long one later.
    largo_ = TimerHandle();
    setDown(false);
    // Letting go outside the cell cancels the tap.
    if (!fueLargo_ && rect().contains(event->position().toPoint())) {
        Q_EMIT tocada();
    }
    // This member is written after the slots of tocada have run, so the cell must outlive them
    // even when they repaint the calendar.
    fueLargo_ = false;
}

// A mark wins over the selection: a day that is both is filled in amber.
CasillaDelDia::Relleno CasillaDelDia::relleno(const EstadoDeCasilla& e) {
    return e.marcada ? Relleno::ambar : e.seleccionada ? Relleno::primario : Relleno::ninguno;
}

// Today gets its ring only when the circle is not filled, so a selected or marked today looks like
// any other such day.
bool CasillaDelDia::anillo(const EstadoDeCasilla& e) {
    return e.hoy && relleno(e) == Relleno::ninguno;
}

CasillaDelDia::Debajo CasillaDelDia::debajo(const EstadoDeCasilla& e) {
    // A blocked day never shows its count.
    return e.bloqueada ? Debajo::punto : e.citas > 0 ? Debajo::cuenta : Debajo::nada;
}

void CasillaDelDia::paintEvent(QPaintEvent*) {
    const AppTheme& tema = AppTheme::of(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The circle is at most 34 wide and leaves at least 2 on each side, the room the focus halo
    // needs: a cell 30 wide gets a circle of 26 starting at x = 2.
    const qreal lado = std::min<qreal>(34, width() - 4);
    const QRectF circulo((width() - lado) / 2, 2, lado, lado);
    const Relleno fondo = relleno(estado_);
    const bool lleno = fondo != Relleno::ninguno;
    if (lleno) {
        p.setPen(Qt::NoPen);
        p.setBrush(fondo == Relleno::ambar ? QColor(AppColors::kAmbar) : tema.primary);
        p.drawEllipse(circulo);
    } else if (anillo(estado_)) {
        p.setPen(QPen(tema.primary, 1.5));
        p.setBrush(Qt::NoBrush);
        // The inset of 1 keeps the 1.5 stroke, which is centred on its path, inside the circle's
        // area.
        p.drawEllipse(circulo.adjusted(1, 1, -1, -1));
    }
    if (hasFocus() || isDown()) {
        p.setPen(Qt::NoPen);
        p.setBrush(conOpacidad(tema.primary, 0.12));
        p.drawEllipse(circulo.adjusted(-2, -2, 2, 2));
    }
    QFont numero = font();
    numero.setWeight(estado_.atiende ? QFont::DemiBold : QFont::Normal);
    p.setFont(numero);
    p.setPen(lleno ? tema.onPrimary : estado_.atiende ? tema.onSurface : tema.onSurfaceVariant);
    p.drawText(circulo, Qt::AlignCenter, text());

    // What is left of the cell below the circle. With a circle of 34 it starts at y = 37, so the
    // dot for a blocked day covers 40 to 46.
    const QRectF linea(0, circulo.bottom() + 1, width(), height() - circulo.bottom() - 1);
    switch (debajo(estado_)) {
        case Debajo::punto:
            p.setPen(Qt::NoPen);
            p.setBrush(tema.error);
            p.drawEllipse(QRectF(linea.center().x() - 3, linea.top() + 3, 6, 6));
            break;
        case Debajo::cuenta: {
            QFont cuenta = font();
            cuenta.setPointSizeF(9);
            cuenta.setBold(true);
            p.setFont(cuenta);
            p.setPen(tema.primary);
            p.drawText(linea, Qt::AlignHCenter | Qt::AlignTop, QString::number(estado_.citas));
            break;
        }
        case Debajo::nada:
            break;
    }
}

CalendarioDelMes::CalendarioDelMes(AgendaProvider& agenda, Clock& reloj, QWidget* parent)
    : QWidget(parent), agenda_(agenda), reloj_(reloj) {
    setObjectName(QStringLiteral("calendario"));
    lugar_ = new QVBoxLayout(this);
    lugar_->setContentsMargins(0, 0, 0, 0);
    connect(&agenda_, &SessionNotifier::changed, this, &CalendarioDelMes::pintar);
    pintar();
}

void CalendarioDelMes::tocar(const QDate& dia) {
    if (agenda_.marcando()) {
        agenda_.alternarMarca(AgendaProvider::clave(dia));
    } else {
        // Noon stands for the whole day and keeps clear of the clock changes that some time zones
        // make at midnight.
        agenda_.abrirDia(QDateTime(dia, QTime(12, 0)));
    }
}

// Builds everything anew from the provider and then swaps it in, so no cell has to be updated in
// place. An error adds a row on top, and the grid is still drawn below it.
void CalendarioDelMes::pintar() {
    const AppTheme& tema = AppTheme::of(this);
    auto* cuerpo = new QWidget;
    auto* columna = new QVBoxLayout(cuerpo);
    columna->setContentsMargins(0, 0, 0, 0);
    columna->setSpacing(8);

    if (const std::optional<QString>& error = agenda_.errorDelMes()) {
        auto* fila = new QHBoxLayout;
        QLabel* texto = rotulo(*error, cuerpo, "error");
        texto->setObjectName(QStringLiteral("mes-error"));
        fila->addWidget(texto, 1);
        auto* reintentar = new QPushButton(QStringLiteral("Reintentar"), cuerpo);
        reintentar->setObjectName(QStringLiteral("mes-reintentar"));
        reintentar->setProperty("variante", QStringLiteral("tonal"));
        // A step of 0 asks for the month already on show.
        connect(reintentar, &QPushButton::clicked, this, [this] { agenda_.cambiarMes(0); });
        fila->addWidget(reintentar);
        columna->addLayout(fila);
    }

    const QDate mes = agenda_.mesVisible();
    auto* cabeza = new QHBoxLayout;
    QLabel* nombre = tituloDeTarjeta(
        nombreDeMes(mes.month()) + QStringLiteral(" de ") + QString::number(mes.year()), cuerpo);
    nombre->setObjectName(QStringLiteral("mes-nombre"));
    cabeza->addWidget(nombre, 1);
    QToolButton* anterior = flecha(Icono::flechaArriba, QStringLiteral("Mes anterior"),
                                   QStringLiteral("mes-anterior"), cuerpo);
    connect(anterior, &QToolButton::clicked, this, [this] { agenda_.cambiarMes(-1); });
    QToolButton* siguiente = flecha(Icono::flechaAbajo, QStringLiteral("Mes siguiente"),
                                    QStringLiteral("mes-siguiente"), cuerpo);
    connect(siguiente, &QToolButton::clicked, this, [this] { agenda_.cambiarMes(1); });
    cabeza->addWidget(anterior);
    cabeza->addWidget(siguiente);
    columna->addLayout(cabeza);

    auto* rejilla = new QGridLayout;
    rejilla->setHorizontalSpacing(2);
    rejilla->setVerticalSpacing(2);
    const QStringList iniciales{QStringLiteral("L"), QStringLiteral("M"), QStringLiteral("X"),
                                QStringLiteral("J"), QStringLiteral("V"), QStringLiteral("S"),
                                QStringLiteral("D")};
    for (int c = 0; c < 7; ++c) {
        QLabel* inicial = notaPequena(iniciales[c], cuerpo);
        inicial->setObjectName(QStringLiteral("inicial-%1").arg(c));
        inicial->setAlignment(Qt::AlignCenter);
        rejilla->addWidget(inicial, 0, c);
        rejilla->setColumnStretch(c, 1);
    }
    const MesDeAgenda& resumen = agenda_.resumenDelMes();
    const CuadriculaDelMes cuadricula = CuadriculaDelMes::de(mes);
    const QString elegido = AgendaProvider::clave(agenda_.diaElegido().date());
    // Today comes from the injected clock, in local time, and is worked out again on each repaint.
    const QString hoy = AgendaProvider::clave(reloj_.ahora().toLocalTime().date());
    const QStringList& marcados = agenda_.diasMarcados();
    for (int r = 0; r < cuadricula.filas; ++r) {
        for (int c = 0; c < 7; ++c) {
            // Day number of this position, where values outside the month leave a gap. With 6
            // blanks, row 0 column 6 gives 0 + 6 - 6 + 1 = 1, and row 5 column 1 gives 35 + 1 - 6
            // + 1 = 31.
            const int n = r * 7 + c - cuadricula.blancos + 1;
            if (n < 1 || n > cuadricula.dias) {
                continue;
            }
            const QDate dia(mes.year(), mes.month(), n);
            const QString clave = AgendaProvider::clave(dia);
            const EstadoDeCasilla estado{
                .seleccionada = clave == elegido,
                .atiende = std::find(resumen.diasQueAtiende.begin(), resumen.diasQueAtiende.end(),
                                     dia.dayOfWeek() % 7) != resumen.diasQueAtiende.end(),
                .citas = resumen.citasPorDia.value(clave, 0),
                .bloqueada = resumen.diasBloqueados.contains(clave),
                .hoy = clave == hoy,
                .marcada = marcados.contains(clave)};
            auto* casilla = new CasillaDelDia(n, estado, reloj_, cuerpo);
            casilla->setObjectName(QStringLiteral("casilla-") + clave);
            // The date and the key are captured by value because the slots run long after this
            // loop has ended.
            connect(casilla, &CasillaDelDia::tocada, this, [this, dia] { tocar(dia); });
            connect(casilla, &CasillaDelDia::pulsadaLargo, this,
                    [this, clave] { agenda_.alternarMarca(clave); });
            // Row 0 holds the weekday initials, so the weeks start one row lower.
            rejilla->addWidget(casilla, r + 1, c);
        }
    }
    columna->addLayout(rejilla);

    auto* leyendas = new QHBoxLayout;
    leyendas->setSpacing(16);
    leyendas->addWidget(leyenda(tema.primary, QStringLiteral("atiende"), cuerpo));
    leyendas->addWidget(leyenda(tema.error, QStringLiteral("bloqueado"), cuerpo));
    leyendas->addStretch();
    columna->addLayout(leyendas);

    // Shown at once in place of the old one (whose cell may be sending the signal that led
    // here), so the agenda around it keeps its height and its scroll.
    contenido_ = reemplazarPieza(lugar_, contenido_, new AppCard(cuerpo));
}
