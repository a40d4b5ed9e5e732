/*
 * Watches the events of a scrolling view and turns a pull past its top into a refresh. The filter
 * feeds a small state machine: a mouse press is held back until its movement tells a click from a
 * drag, while a trackpad scroll becomes a pull at once. Both report their distance to the spinner
 * and end in `soltar`, which either drops the pull or starts the task. The view, the spinner and
 * the object itself can disappear while handlers or the task run, so they are followed through
 * guarded pointers and checked again afterwards.
 */
#include "presentation/widgets/tirar_para_refrescar.h"

#include "core/theme/app_theme.h"
#include "core/utils/registro.h"
#include "presentation/widgets/content_container.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QVariantAnimation>
#include <QWheelEvent>
#include <QWidget>

#include <algorithm>
#include <cstdlib>
#include <exception>

namespace {

// Trackpads without scroll phases end a pull once their events stop for this long.
constexpr int kQuietudDelTrackpadMs = 200;
// Where the spinner stands while the refresh runs, and how far down a pull takes it.
constexpr int kReposoDeLaRueda = 16;
// One and a half times the threshold, 96 pixels: the spinner still follows a little past the point
// where letting go refreshes.
constexpr int kTopeDeLaRueda = TirarParaRefrescar::kUmbral * 3 / 2;

}  // namespace

// A raised disc with an arc: while pulling the arc grows towards the threshold and is faint
// below it; while refreshing it turns.
class TirarParaRefrescar::Rueda : public QWidget {
public:
    // The disc, and room around it for its shadow.
    static constexpr int kDiametro = 36;
    static constexpr int kSombra = 4;

    explicit Rueda(QWidget* parent) : QWidget(parent) {
        setObjectName(QStringLiteral("tirar-refrescando"));
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFixedSize(kDiametro + 2 * kSombra, kDiametro + 2 * kSombra);
        giro_.setStartValue(0.0);
        giro_.setEndValue(360.0);
        giro_.setDuration(900);
        // The turn repeats until `parar` or a new `seguir` stops it.
        giro_.setLoopCount(-1);
        QObject::connect(&giro_, &QVariantAnimation::valueChanged, this,
                         [this](const QVariant& angulo) {
                             angulo_ = angulo.toDouble();
                             update();
                         });
        hide();
    }

    // Half way to the threshold, at 32 of 64, the arc is at 0.5 of its growth and turned 90
    // degrees. Growth stops at 1, but the angle goes on with the pull, so the arc keeps answering
    // the hand past the threshold.
    void seguir(int tirado) {
        giro_.stop();
        avance_ = std::min(1.0, double(tirado) / kUmbral);
        angulo_ = 180.0 * double(tirado) / kUmbral;
        show();
        update();
    }

    void girar() {
        avance_ = 1.0;
        show();
        giro_.start();
    }

    void parar() {
        giro_.stop();
        hide();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        const AppTheme& tema = AppTheme::of(this);
        QPainter pintor(this);
        pintor.setRenderHint(QPainter::Antialiasing);
        const QRectF disco(kSombra, kSombra - 1, kDiametro, kDiametro);
        pintor.setPen(Qt::NoPen);
        pintor.setBrush(conOpacidad(tema.onSurface, 0.05));
        // Faint discs on top of one another, from the widest in, make a shadow that darkens
        // towards the disc. Moved down 1 and widened by 4, the largest fills the 44-pixel widget
        // exactly; a larger `capa` would be clipped.
        for (int capa = kSombra; capa > 0; --capa) {
            pintor.drawEllipse(disco.translated(0, 1).adjusted(-capa, -capa, capa, capa));
        }
        pintor.setPen(QPen(conOpacidad(tema.onSurface, 0.10), 1));
        pintor.setBrush(tema.surface);
        pintor.drawEllipse(disco.adjusted(0.5, 0.5, -0.5, -0.5));

        const bool girando = giro_.state() == QAbstractAnimation::Running;
        const QColor color =
            girando || avance_ >= 1.0 ? tema.primary : conOpacidad(tema.primary, 0.5);
        QPen trazo(color, 3);
        trazo.setCapStyle(Qt::RoundCap);
        pintor.setPen(trazo);
        pintor.setBrush(Qt::NoBrush);
        // Starting from twelve o'clock, a pull at one half has turned 90 degrees, so the arc
        // starts at three o'clock and sweeps 150 clockwise, hence the negative span. The turning
        // arc has a fixed length.
        const double barrido = girando ? 270.0 : 300.0 * avance_;
        // QPainter's angles run anticlockwise in sixteenths of a degree.
        pintor.drawArc(disco.adjusted(9, 9, -9, -9), int((90.0 - angulo_) * 16),
                       int(-barrido * 16));
    }

private:
    QVariantAnimation giro_;
    double avance_ = 0.0;
    double angulo_ = 0.0;
};

TirarParaRefrescar::TirarParaRefrescar(QAbstractScrollArea* vista,
                                       std::function<QCoro::Task<void>()> accion)
    : QObject(vista), vista_(vista), accion_(std::move(accion)) {
    // The viewport is the parent, so the spinner floats over the content instead of scrolling with
    // it. It may be destroyed together with the viewport, which is why it is held in a QPointer.
    rueda_ = new Rueda(vista->viewport());
    quietud_.setSingleShot(true);
    quietud_.setInterval(kQuietudDelTrackpadMs);
    connect(&quietud_, &QTimer::timeout, this, [this] {
        // Silence counts as the fingers lifting, but just for a trackpad pull.
        if (gesto_ == Gesto::conTrackpad) {
            soltar();
        }
    });
    vista->viewport()->installEventFilter(this);
    // A trackpad over the scroll bar or the frame reaches the view itself.
    vista->installEventFilter(this);
}

TirarParaRefrescar::~TirarParaRefrescar() {
    // When the viewport went first, the pointer is already null and this does nothing.
    delete rueda_.data();
}

// Turning it off in the middle of a held press hands that press over, so the view gets it before
// its release. Other pulls are dropped. A refresh already running goes on to its end.
void TirarParaRefrescar::setActivo(bool activo) {
    activo_ = activo;
    if (!activo) {
        if (gesto_ == Gesto::pulsado) {
            cederPulsacion();
        } else {
            cancelar();
        }
    }
}

// Returning true keeps the event from the view. Mouse events count just when they come from the
// viewport, while wheel events are taken from either watched object.
bool TirarParaRefrescar::eventFilter(QObject* objeto, QEvent* evento) {
    if (cediendo_ || !vista_) {
        return false;
    }
    const bool enElVisor = objeto == vista_->viewport();
    bool tomado = false;
    switch (evento->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseMove:
        case QEvent::MouseButtonRelease:
            tomado = enElVisor && filtrarRaton(static_cast<QMouseEvent*>(evento));
            break;
        case QEvent::Wheel:
            tomado = filtrarRueda(static_cast<QWheelEvent*>(evento));
            break;
        case QEvent::Resize:
            if (enElVisor) {
                colocarRueda();
            }
            break;
        case QEvent::Hide:
            if (objeto == vista_ && gesto_ != Gesto::ninguno) {
                cancelar();
            }
            break;
        default:
            break;
    }
    return tomado;
}

bool TirarParaRefrescar::enLoAlto() const {
    const QScrollBar* barra = vista_->verticalScrollBar();
    return barra->value() <= barra->minimum();
}

bool TirarParaRefrescar::filtrarRaton(QMouseEvent* evento) {
    // Measured from the held press, so it means something only in the states that follow one.
    const QPoint recorrido = evento->position().toPoint() - inicio_;
    switch (evento->type()) {
        case QEvent::MouseButtonPress:
            if (gesto_ == Gesto::conRaton) {
                // During a drag, further buttons are swallowed: the view has not seen the first
                // press either.
                return true;
            }
            if (gesto_ == Gesto::pulsado) {
                // Another button joined in: not a pull.
                cederPulsacion();
                return false;
            }
            if (evento->button() != Qt::LeftButton || gesto_ != Gesto::ninguno || !activo_ ||
                refrescando_ || !enLoAlto()) {
                return false;
            }
            // Held back: the view sees it only once it turns out not to be a pull.
            gesto_ = Gesto::pulsado;
            inicio_ = evento->position().toPoint();
            pulsacion_.reset(evento->clone());
            return true;
        case QEvent::MouseMove:
            if (gesto_ != Gesto::pulsado && gesto_ != Gesto::conRaton) {
                return false;
            }
            if (!(evento->buttons() & Qt::LeftButton)) {
                // The release went elsewhere.
                cancelar();
                return false;
            }
            if (gesto_ == Gesto::pulsado) {
                const int paso = QApplication::startDragDistance();
                // Small tremors on both axes still count as a click, so the press stays held.
                if (std::abs(recorrido.x()) <= paso && std::abs(recorrido.y()) <= paso) {
                    return true;
                }
                // Sideways, diagonal and upward moves belong to the view. With a drag distance of
                // 10, a move of (3, 12) is a pull, but (12, 12) is not. The press is delivered
                // first and then this move, in their natural order.
                if (recorrido.y() <= std::abs(recorrido.x())) {
                    cederPulsacion();
                    return false;
                }
                gesto_ = Gesto::conRaton;
            }
            // Half the travel: 128 pixels down give 64, just enough. Going back above the starting
            // point gives 0 and not a negative pull.
            ponerTirado(std::max(0, recorrido.y()) / 2);
            return true;
        case QEvent::MouseButtonRelease:
            if (gesto_ == Gesto::pulsado) {
                // A click: the press goes through now, and then this release.
                cederPulsacion();
                return false;
            }
            if (gesto_ != Gesto::conRaton) {
                return false;
            }
            // Letting go of another button is swallowed without ending the pull.
            if (evento->button() == Qt::LeftButton) {
                soltar();
            }
            return true;
        default:
            return false;
    }
}

bool TirarParaRefrescar::filtrarRueda(QWheelEvent* evento) {
    const Qt::ScrollPhase fase = evento->phase();
    const int dy = evento->pixelDelta().y();
    if (gesto_ == Gesto::conTrackpad) {
        if (fase == Qt::ScrollEnd) {
            soltar();
            return true;
        }
        if (fase == Qt::ScrollMomentum) {
            // The fingers are off: the pull waits for its end without growing.
            return true;
        }
        // Deltas add up with their sign, so moving back shrinks the pull: 100 and then -30 leave
        // 70, shown as 35.
        acumulado_ += dy;
        if (acumulado_ <= 0) {
            // Scrolled back down: the list scrolls again.
            cancelar();
            return false;
        }
        ponerTirado(acumulado_ / 2);
        if (fase == Qt::NoScrollPhase) {
            // Each event starts the wait again; without phases there is no other sign of the end.
            quietud_.start();
        }
        return true;
    }
    // A plain wheel has no pixel delta and never pulls.
    if (gesto_ != Gesto::ninguno || !activo_ || refrescando_ || dy <= 0 || fase == Qt::ScrollEnd ||
        fase == Qt::ScrollMomentum || !enLoAlto()) {
        // Momentum is turned away as well, so a list flung to its top does not begin a pull by
        // itself.
        return false;
    }
    gesto_ = Gesto::conTrackpad;
    acumulado_ = dy;
    ponerTirado(acumulado_ / 2);
    if (fase == Qt::NoScrollPhase) {
        quietud_.start();
    }
    return true;
}

// Delivers the held press to the viewport at once. The callers then return false, so the event
// they are handling reaches the view after it.
void TirarParaRefrescar::cederPulsacion() {
    gesto_ = Gesto::ninguno;
    // The event moves to a local, which keeps it alive during delivery even if a handler destroys
    // this object.
    const std::unique_ptr<QMouseEvent> pulsacion = std::move(pulsacion_);
    if (!pulsacion || !vista_) {
        return;
    }
    const QPointer<TirarParaRefrescar> vivo(this);
    // The sent press comes back through this same filter. Without the flag it would look like a
    // new press at the top and be held again.
    cediendo_ = true;
    QCoreApplication::sendEvent(vista_->viewport(), pulsacion.get());
    if (vivo) {
        cediendo_ = false;
    }
}

void TirarParaRefrescar::ponerTirado(int tirado) {
    tirado_ = tirado;
    if (rueda_) {
        rueda_->seguir(tirado_);
    }
    colocarRueda();
}

void TirarParaRefrescar::soltar() {
    // Has to be read before `cancelar`, which sets the distance to zero.
    const bool basta = tirado_ >= kUmbral;
    cancelar();
    if (!basta) {
        return;
    }
    // Set before placing the spinner, because `colocarRueda` chooses the resting position by it.
    // It also makes later pulls be ignored until the task ends.
    refrescando_ = true;
    if (rueda_) {
        rueda_->girar();
    }
    colocarRueda();
    // A slot connected to `empezo` may delete the view, and this object with it.
    const QPointer<TirarParaRefrescar> vivo(this);
    Q_EMIT empezo();
    if (vivo) {
        refrescar();
    }
}

// Ends whatever gesture is under way without refreshing, and discards a held press instead of
// delivering it. The spinner stays if a refresh is using it.
void TirarParaRefrescar::cancelar() {
    gesto_ = Gesto::ninguno;
    pulsacion_.reset();
    quietud_.stop();
    acumulado_ = 0;
    tirado_ = 0;
    if (rueda_ && !refrescando_) {
        rueda_->parar();
    }
}

QCoro::Task<void> TirarParaRefrescar::refrescar() {
    const QPointer<TirarParaRefrescar> vivo(this);
    try {
        // Both the call and the wait are inside the try: the action may throw before it returns a
        // task or later on, and either way ends in the same clean-up.
        QCoro::Task<void> tarea = accion_();
        co_await tarea;
    } catch (const std::exception& error) {
        qCWarning(lcUi) << "El refresco falló:" << error.what();
    } catch (...) {
        // Whatever the action throws, the spinner has to end.
        qCWarning(lcUi) << "El refresco falló con una excepción desconocida.";
    }
    // The view may have closed during the wait, so no member can be touched before this check.
    if (!vivo) {
        co_return;
    }
    refrescando_ = false;
    if (rueda_) {
        rueda_->parar();
    }
    // Emitted after a failure too, and last, so that a slot finds `refrescando()` false.
    Q_EMIT termino();
}

void TirarParaRefrescar::colocarRueda() {
    if (!rueda_ || !vista_) {
        return;
    }
    const int lado = rueda_->width();
    // The bottom edge follows the pull. The spinner is 44 high, so a pull of 20 puts its top at
    // -24, still partly hidden; 64 puts it at 20, and from 96 on it stays at 52.
    const int y = refrescando_ ? kReposoDeLaRueda : std::min(tirado_, kTopeDeLaRueda) - lado;
    rueda_->move((vista_->viewport()->width() - lado) / 2, y);
    rueda_->raise();
}

QScrollArea* columnaDesplazable(QWidget* columna, const QString& clave,
                                std::function<QCoro::Task<void>()> refrescar, QWidget* parent,
                                int anchoMaximo) {
    auto* lista = new QScrollArea(parent);
    lista->setObjectName(clave);
    lista->setWidgetResizable(true);
    lista->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    lista->setWidget(new ContentContainer(columna, anchoMaximo));
    // An empty function gives a plain scrolling column. The puller needs no variable, since the
    // view owns it as a child.
    if (refrescar) {
        new TirarParaRefrescar(lista, std::move(refrescar));
    }
    return lista;
}
