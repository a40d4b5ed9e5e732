/*
 * Turns the server's list of coming appointments into a row of cards whose wording ages with the
 * clock. cargar() stores the list, the offset to the server's clock and the error state, then
 * hands over to pintar(), which a second timer also calls without any request. pintar() keeps what
 * has not ended by ahora() and either refills the existing row or swaps in the line that
 * sinCitas() builds. One instant is read per redraw and passed down to cuandoEs(), so the cards of
 * a redraw agree with each other.
 */
#include "presentation/screens/citas/proximas_citas.h"

#include "core/errors/api_exception.h"
#include "core/errors/error_de_formato.h"
#include "core/theme/app_theme.h"
#include "core/utils/fechas.h"
#include "core/utils/numeros.h"
#include "core/utils/registro.h"
#include "data/datasources/agenda_remote_datasource.h"
#include "presentation/widgets/campos.h"
#include "presentation/widgets/fila_desplazable.h"
#include "presentation/widgets/retirar.h"

#include <QFontMetrics>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <set>
#include <utility>

namespace {

// The padding of a card of the strip.
constexpr QMargins kMargenDeTarjeta(12, 8, 12, 8);

// The whole seconds from `desde` to `hasta`, truncated toward zero, in minutes rounded up.
qint64 minutosRedondeadosHasta(const QDateTime& desde, const QDateTime& hasta) {
    // Adding 59 before dividing rounds up: 60 s gives 1, 61 s gives (61 + 59) / 60 = 2. The
    // fraction of a second is dropped first, so 60.9 s still gives 1.
    const qint64 segundos = desde.msecsTo(hasta) / 1000;
    // For a moment already past, rounding up means toward zero: -61 s gives -(61 / 60) = -1.
    return segundos >= 0 ? (segundos + 59) / 60 : -(-segundos / 60);
}

}  // namespace

QString cuandoEs(const QDateTime& inicio, const QDateTime& fin, const QDateTime& ahora) {
    if (inicio <= ahora) {
        // With 61 s left m is 2 and the minutes are shown; with 60 s or less, or an end already
        // past, m is at most 1 and the text is "termina ya".
        const qint64 m = minutosRedondeadosHasta(ahora, fin);
        return m > 1 ? QStringLiteral("Ahora · termina en %1 min").arg(m)
                     : QStringLiteral("Ahora · termina ya");
    }
    const qint64 m = minutosRedondeadosHasta(ahora, inicio);
    // The limit applies to the rounded value: 59 min 30 s rounds up to 60, misses this branch and
    // comes out below as "En 1 h".
    if (m < 60) {
        return QStringLiteral("En %1 min").arg(m);
    }
    const QDateTime local = inicio.toLocalTime();
    const qint64 dias = ahora.toLocalTime().date().daysTo(local.date());
    // Both conditions matter. At 22:00 an appointment at 01:00 is on another day but only 180
    // minutes away, so it falls through to "En 3 h"; one at 09:30 is 690 minutes away and reads
    // "Mañana 09:30".
    if (dias != 0 && m >= 360) {
        const QString hora = formatearFecha(local, u"HH:mm");
        if (dias == 1) {
            return QStringLiteral("Mañana ") + hora;
        }
        // Any full stop in the short day name is removed, since a comma follows the day number.
        return formatearFecha(local, u"EEE d").remove(u'.') + QStringLiteral(", ") + hora;
    }
    const qint64 h = m / 60;
    const qint64 r = m % 60;
    // From three hours on the minutes are rounded into the hours: 200 min is 3.33 and gives "En 3
    // h". Below that only a remainder under five minutes is dropped: 63 min gives "En 1 h", 80 min
    // goes on to "En 1 h 20 min".
    if (h >= 3 || r < 5) {
        return QStringLiteral("En %1 h").arg(qint64(redondear(double(m) / 60.0, 0)));
    }
    return QStringLiteral("En %1 h %2 min").arg(h).arg(r);
}

QString TarjetaDeCita::ayudaDe(const CitaSiguiente& cita) {
    return formatearFecha(cita.inicio.toLocalTime(), u"EEEE d 'de' MMMM, HH:mm") +
           QStringLiteral(" – ") + formatearFecha(cita.fin.toLocalTime(), u"HH:mm") +
           QStringLiteral(" · con ") + cita.profesional;
}

TarjetaDeCita::TarjetaDeCita(const CitaSiguiente& cita, const QDateTime& ahora, bool conProfesional,
                             bool primera, QWidget* parent)
    : QFrame(parent) {
    setObjectName(QStringLiteral("proxima-") + cita.id);
    setProperty("primera", primera);
    // The first one on the primary tint, the others on the surface with a thin border.
    setProperty("rol", primera ? QStringLiteral("banda") : QStringLiteral("aviso-flotante"));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    ponerAyuda(this, ayudaDe(cita));
    const AppTheme& tema = AppTheme::of(this);
    auto* columna = new QVBoxLayout(this);
    columna->setContentsMargins(kMargenDeTarjeta);
    columna->setSpacing(2);

    QLabel* cuando = textoPlano(cuandoEs(cita.inicio, cita.fin, ahora), this);
    cuando->setObjectName(QStringLiteral("proxima-cuando"));
    QFont negrita = tema.textStyle(TextStyle::labelLarge, cuando->font());
    negrita.setBold(true);
    cuando->setFont(negrita);
    // Having started wins over being first, so a first card already under way takes "primario" and
    // not "sobre-banda".
    if (cita.inicio <= ahora) {
        cuando->setProperty("rol", QStringLiteral("primario"));
    } else if (primera) {
        cuando->setProperty("rol", QStringLiteral("sobre-banda"));
    }
    columna->addWidget(cuando);

    const QString quien =
        conProfesional ? cita.paciente + QStringLiteral(" · ") + cita.profesional : cita.paciente;
    // Starts empty because its text can only be cut once the card's width is known, at the end of
    // this constructor.
    QLabel* linea = textoPlano(QString(), this);
    linea->setObjectName(QStringLiteral("proxima-quien"));
    linea->setFont(tema.textStyle(TextStyle::bodySmall, linea->font()));
    columna->addWidget(linea);

    // The card's border from the style sheet takes its share of the fixed width too.
    ensurePolished();
    const int lados = kMargenDeTarjeta.left() + kMargenDeTarjeta.right() +
                      contentsMargins().left() + contentsMargins().right();
    // Advances in fractions of a pixel, rounded up: the elision compares them unrounded.
    const auto largo = [](const QFont& fuente, const QString& texto) {
        return int(std::ceil(QFontMetricsF(fuente).horizontalAdvance(texto)));
    };
    const int primeraLinea = largo(cuando->font(), cuando->text());
    // With 26 px of sides, a longest text of 40 px gives 66 and is raised to 120, while one of 300
    // px gives 326 and is lowered to 240.
    const int natural = std::clamp(std::max(primeraLinea, largo(linea->font(), quien)) + lados,
                                   kAnchoMinimo, kAnchoMaximo);
    // The "when" is never cut; the second line is, to the card.
    const int ancho = std::max(natural, primeraLinea + lados);
    setFixedWidth(ancho);
    linea->setText(QFontMetrics(linea->font()).elidedText(quien, Qt::ElideRight, ancho - lados));
    // The accessible name keeps the whole text, which the visible line may have lost to the cut.
    linea->setAccessibleName(quien);
}

ProximasCitas::ProximasCitas(AgendaRemoteDataSource& agenda, Clock& reloj, QWidget* parent)
    : QWidget(parent), agenda_(agenda), reloj_(reloj) {
    setObjectName(QStringLiteral("proximas-citas"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto* columna = new QVBoxLayout(this);
    columna->setContentsMargins(0, 0, 0, 0);
    columna->setSpacing(0);

    auto* dentro = new QVBoxLayout;
    dentro->setContentsMargins(16, 10, 16, 10);
    dentro->setSpacing(6);
    QLabel* titulo = notaPequena(QStringLiteral("Lo que viene"), this);
    titulo->setObjectName(QStringLiteral("proximas-titulo"));
    dentro->addWidget(titulo);
    lugar_ = new QVBoxLayout;
    lugar_->setContentsMargins(0, 0, 0, 0);
    dentro->addLayout(lugar_);
    columna->addLayout(dentro);

    auto* linea = new QFrame(this);
    linea->setProperty("rol", QStringLiteral("divisor"));
    columna->addWidget(linea);

    // Painted before any answer, with cargada_ still false, so the strip opens with the
    // fixed-height placeholder.
    pintar();
    redibujo_ = reloj_.periodic(kCadaRedibujo, this, [this] { pintar(); });
    recarga_ = reloj_.periodic(kCadaRecarga, this, [this] { cargar(); });
    // The task is dropped on purpose: a QCoro::Task starts at once and runs on without its handle,
    // so cargar() has to check by itself that the widget still exists.
    cargar();
}

QDateTime ProximasCitas::ahora() const {
    // Until a load succeeds the offset is 0 and this is simply the local clock.
    return QDateTime::fromMSecsSinceEpoch(reloj_.ahoraMs() + desfaseMs_).toLocalTime();
}

QCoro::Task<void> ProximasCitas::cargar() {
    const QPointer<ProximasCitas> vivo(this);
    std::optional<CitasSiguientes> llegadas;
    try {
        CitasSiguientes leidas = co_await agenda_.siguientes();
        llegadas = std::move(leidas);
    } catch (const ApiException& e) {
        qCInfo(lcUi) << "Las próximas citas no se cargaron:" << e.message();
    } catch (const ErrorDeFormato& e) {
        qCInfo(lcUi) << "Las próximas citas no se leyeron:" << e.what();
    }
    // The widget may be destroyed while the request is pending. Members may be touched only after
    // this check; the handlers above just log.
    if (!vivo) {
        co_return;
    }
    // Set on failure too; otherwise the placeholder would stay and hide the error.
    cargada_ = true;
    if (llegadas) {
        // If the server says 10:00:05 when the clock reads 10:00:00, the offset is +5000 ms. A
        // failed load leaves both the offset and citas_ as they were.
        desfaseMs_ = llegadas->ahora.toMSecsSinceEpoch() - reloj_.ahoraMs();
        citas_ = std::move(llegadas->citas);
        error_.reset();
    } else {
        error_ = QStringLiteral("No se pudieron cargar las próximas citas.");
    }
    pintar();
}

void ProximasCitas::pintar() {
    const QDateTime ya = ahora();
    // Points into citas_, which must not change before the cards below are built.
    std::vector<const CitaSiguiente*> mostradas;
    std::set<QString> profesionales;
    for (const CitaSiguiente& c : citas_) {
        // An appointment that ends exactly now is already left out.
        if (c.fin > ya) {
            mostradas.push_back(&c);
            profesionales.insert(c.profesionalId);
        }
    }
    if (mostradas.empty() || !cargada_) {
        // Built again only when it says something else, so "Reintentar" keeps the focus.
        const QString estado = !cargada_ ? QStringLiteral("espera") : error_.value_or(QString());
        // The check on fila_ is needed because estadoSinCitas_ keeps its old text while cards are
        // shown; without it, the change from cards back to the same empty line would be skipped.
        if (pieza_ && !fila_ && estado == estadoSinCitas_) {
            return;
        }
        estadoSinCitas_ = estado;
        QWidget* nueva = nullptr;
        if (cargada_) {
            nueva = sinCitas();
        } else {
            nueva = new QWidget(this);
            nueva->setObjectName(QStringLiteral("proximas-espera"));
            nueva->setFixedHeight(56);
        }
        pieza_ = reemplazarPieza(lugar_, pieza_, nueva);
        // The row is no longer the current piece, so both pointers are cleared and the next redraw
        // with cards builds a new one.
        fila_ = nullptr;
        tarjetas_ = nullptr;
        return;
    }
    if (!fila_) {
        auto* contenido = new QWidget;
        tarjetas_ = new QHBoxLayout(contenido);
        tarjetas_->setContentsMargins(0, 0, 0, 0);
        tarjetas_->setSpacing(8);
        fila_ = new FilaDesplazable(contenido, this);
        fila_->setObjectName(QStringLiteral("proximas-fila"));
        pieza_ = reemplazarPieza(lugar_, pieza_, fila_);
    }
    // The row stays, so a redraw keeps where it was scrolled to.
    while (QLayoutItem* item = tarjetas_->takeAt(0)) {
        // The stretch added at the end of a redraw is an item without a widget.
        if (item->widget()) {
            retirar(item->widget());
        }
        // takeAt() hands the item over to the caller, and deleting it does not delete the widget
        // it held.
        delete item;
    }
    QWidget* contenido = fila_->widget();
    // Counted by id over the cards shown, so the names disappear once the remaining appointments
    // belong to one professional.
    const bool conProfesional = profesionales.size() > 1;
    for (std::size_t i = 0; i < mostradas.size(); ++i) {
        auto* tarjeta = new TarjetaDeCita(*mostradas[i], ya, conProfesional, i == 0, contenido);
        tarjetas_->addWidget(tarjeta);
        // A new child starts hidden and layouts give hidden widgets no room, so each card is shown
        // before the row's geometry is updated.
        tarjeta->show();
    }
    tarjetas_->addStretch();
    // The row's height follows its cards, which its layout does not see.
    fila_->updateGeometry();
}

QWidget* ProximasCitas::sinCitas() {
    auto* caja = new QWidget(this);
    auto* fila = new QHBoxLayout(caja);
    fila->setContentsMargins(0, 0, 0, 0);
    fila->setSpacing(8);
    QLabel* texto =
        rotulo(error_.value_or(QStringLiteral("No hay más citas en los próximos 7 días.")), caja,
               error_ ? "error" : "apagado");
    texto->setObjectName(QStringLiteral("proximas-vacio"));
    fila->addWidget(texto);
    if (error_) {
        auto* reintentar = new QPushButton(QStringLiteral("Reintentar"), caja);
        reintentar->setObjectName(QStringLiteral("proximas-reintentar"));
        reintentar->setProperty("variante", QStringLiteral("text"));
        reintentar->setProperty("compacto", true);
        // If the retry fails with the same text, pintar() leaves this button in place.
        connect(reintentar, &QPushButton::clicked, this, [this] { cargar(); });
        fila->addWidget(reintentar, 0, Qt::AlignVCenter);
    }
    fila->addStretch(1);
    return caja;
}
