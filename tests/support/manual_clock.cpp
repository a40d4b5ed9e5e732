/*
 * Keeps a clock that stands still until a test calls advance(), which runs the due timers in order
 * on the calling thread. Timers follow elapsed time, while wall time adds an offset to it, so
 * setNow() changes the date without firing or delaying a timer. Handles refer weakly to the shared
 * state, so they may outlive the clock.
 */
#include "manual_clock.h"

#include <QPointer>

#include <algorithm>
#include <utility>
#include <vector>

struct ManualClock::Estado {
    struct Programado {
        quint64 id;
        quint64 orden;   // breaks ties between timers due at the same moment
        qint64 vence;    // elapsed-time milliseconds
        qint64 periodo;  // 0 for a single shot
        // Tells a timer made without a context from one whose context was destroyed, as the
        // QPointer is null in both cases.
        bool conContexto;
        QPointer<QObject> contexto;
        std::function<void()> fn;
    };

    qint64 transcurrido = 0;  // elapsed time, only moved by advance()
    qint64 desfase = 0;       // wall time = transcurrido + desfase
    quint64 siguienteId = 1;
    quint64 siguienteOrden = 1;
    std::vector<Programado> programados;

    void quitar(quint64 id) {
        std::erase_if(programados, [id](const Programado& p) { return p.id == id; });
    }
};

ManualClock::ManualClock(const QDateTime& inicio) : estado_(std::make_shared<Estado>()) {
    estado_->desfase = inicio.toMSecsSinceEpoch();
}

ManualClock::~ManualClock() = default;

QDateTime ManualClock::ahora() const {
    return QDateTime::fromMSecsSinceEpoch(ahoraMs(), Qt::UTC);
}

qint64 ManualClock::ahoraMs() const {
    return estado_->transcurrido + estado_->desfase;
}

TimerHandle ManualClock::singleShot(std::chrono::milliseconds delay, QObject* context,
                                    std::function<void()> fn) {
    return programar(delay, std::chrono::milliseconds(0), context, std::move(fn));
}

TimerHandle ManualClock::periodic(std::chrono::milliseconds period, QObject* context,
                                  std::function<void()> fn) {
    // A zero period would fire without end within any span.
    return programar(period, std::max(period, std::chrono::milliseconds(1)), context,
                     std::move(fn));
}

// A negative wait counts as zero. Such a timer does not run here but in the next advance(), even
// one of 0 ms.
TimerHandle ManualClock::programar(std::chrono::milliseconds espera,
                                   std::chrono::milliseconds periodo, QObject* context,
                                   std::function<void()> fn) {
    Estado& e = *estado_;
    const quint64 id = e.siguienteId++;
    e.programados.push_back({id, e.siguienteOrden++,
                             e.transcurrido + std::max<qint64>(espera.count(), 0), periodo.count(),
                             context != nullptr, context, std::move(fn)});
    return TimerHandle([debil = std::weak_ptr<Estado>(estado_), id] {
        if (auto estado = debil.lock()) {
            estado->quitar(id);
        }
    });
}

// With a 10 ms periodic timer, advance(25) from zero fires it at 10 and 20, leaves it due at 30
// and ends at 25. The earliest entry is looked up afresh on each pass because callbacks may change
// the list.
void ManualClock::advance(std::chrono::milliseconds span) {
    Estado& e = *estado_;
    const qint64 hasta = e.transcurrido + std::max<qint64>(span.count(), 0);
    for (;;) {
        auto proximo = std::min_element(
            e.programados.begin(), e.programados.end(), [](const auto& a, const auto& b) {
                return std::pair(a.vence, a.orden) < std::pair(b.vence, b.orden);
            });
        if (proximo == e.programados.end() || proximo->vence > hasta) {
            break;
        }
        e.transcurrido = std::max(e.transcurrido, proximo->vence);
        if (proximo->conContexto && !proximo->contexto) {
            e.programados.erase(proximo);
            continue;
        }
        // The callback may cancel or add timers, so the entry is settled before it runs.
        std::function<void()> fn = proximo->fn;
        if (proximo->periodo > 0) {
            proximo->vence += proximo->periodo;
            // A new order number puts the timer behind others already due at the same moment.
            proximo->orden = e.siguienteOrden++;
        } else {
            e.programados.erase(proximo);
        }
        fn();
    }
    // A callback may itself call advance() and pass hasta; time must not go back then.
    e.transcurrido = std::max(e.transcurrido, hasta);
}

void ManualClock::setNow(const QDateTime& instante) {
    estado_->desfase = instante.toMSecsSinceEpoch() - estado_->transcurrido;
}
