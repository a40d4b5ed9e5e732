#include "presentation/providers/ganchos_al_cerrar_sesion.h"

#include "core/utils/clock.h"
#include "core/utils/registro.h"

#include <QCoro/QCoroSignal>
#include <QPointer>

#include <exception>
#include <memory>

namespace {

// Ends once, by whichever comes first: the hook or its time limit.
class Meta : public QObject {
    Q_OBJECT
public:
    bool alcanzada = false;
    bool vencida = false;
    void alcanzar(bool porLimite) {
        if (!alcanzada) {
            alcanzada = true;
            vencida = porLimite;
            // Queued: the waiting sign-out never resumes inside a timer's or a hook's callback.
            QMetaObject::invokeMethod(this, &Meta::llegada, Qt::QueuedConnection);
        }
    }
Q_SIGNALS:
    void llegada();
};

// However the hook ends, even by an exception that is not a std::exception, the sign-out
// waits no longer for it.
struct AlTerminar {
    std::shared_ptr<Meta> meta;
    ~AlTerminar() { meta->alcanzar(false); }
};

// A free coroutine: a hook that runs over outlives the runner's wait, and maybe the runner.
QCoro::Task<void> correrUno(std::shared_ptr<Meta> meta, GanchosAlCerrarSesion::Id id,
                            GanchosAlCerrarSesion::Gancho gancho) {
    const AlTerminar fin{std::move(meta)};
    try {
        QCoro::Task<void> tarea = gancho();
        co_await tarea;
    } catch (const std::exception& e) {
        qCWarning(lcSession) << "El gancho de cierre de sesión" << id << "falló:" << e.what();
    }
}

}  // namespace

GanchosAlCerrarSesion::GanchosAlCerrarSesion(Clock& reloj, QObject* parent)
    : QObject(parent), reloj_(reloj) {}

GanchosAlCerrarSesion::Id GanchosAlCerrarSesion::agregar(Gancho gancho) {
    const Id id = siguiente_++;
    ganchos_.push_back({id, std::move(gancho)});
    return id;
}

void GanchosAlCerrarSesion::quitar(Id id) {
    std::erase_if(ganchos_, [id](const Registrado& gancho) { return gancho.id == id; });
}

QCoro::Task<void> GanchosAlCerrarSesion::correr() {
    QPointer<GanchosAlCerrarSesion> self(this);
    const std::vector<Registrado> copia = ganchos_;
    for (const Registrado& gancho : copia) {
        auto meta = std::make_shared<Meta>();
        Meta* destino = meta.get();
        TimerHandle limite =
            reloj_.singleShot(kLimite, destino, [destino] { destino->alcanzar(true); });
        // Not awaited: a hook that outlives its limit goes on alone.
        QCoro::Task<void> corriendo = correrUno(meta, gancho.id, gancho.correr);
        if (!meta->alcanzada) {
            co_await qCoro(destino, &Meta::llegada);
        }
        if (!self) {
            co_return;
        }
        if (meta->vencida) {
            qCWarning(lcSession) << "El gancho de cierre de sesión" << gancho.id << "pasó de"
                                 << kLimite.count() << "ms; la salida sigue sin esperarlo";
        }
    }
}

#include "ganchos_al_cerrar_sesion.moc"
