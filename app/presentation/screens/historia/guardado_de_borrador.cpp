/*
 * Saves a draft through a callback, after a pause in typing or on request, and reports progress by
 * signals. Two counters drive it: `ediciones_` grows with each edit, `guardadas_` takes the count
 * a finished request covered, and equal counters mean nothing is unsaved. `guardar` refuses, joins
 * the running loop or starts one in `guardarPendientes`. Requests follow one another, because each
 * must carry the revision the previous one returned. Status, error text and lock change together
 * in `cambiar`.
 */
#include "presentation/screens/historia/guardado_de_borrador.h"

#include "core/errors/api_exception.h"
#include "core/utils/cadena.h"

#include <QPointer>
#include <QStringList>

#include <utility>

namespace {

const QString kSinConexion = QStringLiteral("No se pudo guardar. Revisa la conexión.");

}  // namespace

QString textoDeEstado(EstadoDeGuardado estado) {
    switch (estado) {
        case EstadoDeGuardado::guardado:
            return QStringLiteral("Guardado");
        case EstadoDeGuardado::pendiente:
            return QStringLiteral("Sin guardar…");
        case EstadoDeGuardado::guardando:
            return QStringLiteral("Guardando…");
        case EstadoDeGuardado::error:
            return QStringLiteral("No se pudo guardar");
    }
    return {};
}

// One save loop as its joiners see it: the result, once `fin` says it has ended.
struct GuardadoDeBorrador::Vuelta {
    CadenaEslabon fin;
    bool resultado = false;
};

GuardadoDeBorrador::GuardadoDeBorrador(Clock& reloj, std::chrono::milliseconds espera,
                                       qint64 revision, Guardar guardar, QObject* parent)
    : QObject(parent),
      reloj_(reloj),
      espera_(espera),
      guardar_(std::move(guardar)),
      revision_(revision) {}

GuardadoDeBorrador::~GuardadoDeBorrador() = default;

void GuardadoDeBorrador::editado() {
    ++ediciones_;
    if (bloqueado_) {
        return;
    }
    ponerEstado(EstadoDeGuardado::pendiente);
    temporizador_ = reloj_.singleShot(espera_, this, [this] { guardar(); });
}

void GuardadoDeBorrador::reiniciar(qint64 revision) {
    temporizador_.cancel();
    ediciones_ = 0;
    guardadas_ = 0;
    revision_ = revision;
    ponerEstado(EstadoDeGuardado::guardado);
}

void GuardadoDeBorrador::tomarRevision(qint64 revision) {
    // During a loop the revision belongs to the requests in flight; replacing it then would mix
    // two sequences.
    if (guardadas_ == ediciones_ && !enCurso_) {
        revision_ = revision;
    }
}

QCoro::Task<bool> GuardadoDeBorrador::guardar() {
    temporizador_.cancel();
    if (bloqueado_) {
        co_return false;
    }
    if (enCurso_) {
        // This share keeps the record readable after the loop's owner clears `enCurso_` or this
        // object is destroyed; nothing after the wait touches a member.
        const std::shared_ptr<Vuelta> otra = enCurso_;
        if (!otra->fin.hecho) {
            co_await qCoro(&otra->fin, &CadenaEslabon::terminado);
        }
        const bool suya = otra->resultado;
        co_return suya;
    }
    if (guardadas_ == ediciones_) {
        co_return true;
    }
    const auto propia = std::make_shared<Vuelta>();
    enCurso_ = propia;
    const QPointer<GuardadoDeBorrador> vivo(this);
    const bool resultado = co_await guardarPendientes();
    // The order matters: the result is stored before the joiners wake to read it, and `enCurso_`
    // is cleared first so that a joiner calling `guardar` again does not join a finished loop.
    propia->resultado = resultado;
    if (vivo && enCurso_ == propia) {
        enCurso_.reset();
    }
    propia->fin.terminar();
    co_return resultado;
}

QCoro::Task<bool> GuardadoDeBorrador::guardarPendientes() {
    const QPointer<GuardadoDeBorrador> vivo(this);
    // The editor's call outlives this object when it is destroyed during a request.
    const Guardar guardar = guardar_;
    ponerEstado(EstadoDeGuardado::guardando);
    try {
        while (guardadas_ != ediciones_) {
            // Edits made while the request runs stay counted above this one.
            const int anotadas = ediciones_;
            const qint64 enviada = revision_;
            const qint64 nueva = co_await guardar(enviada);
            if (!vivo) {
                co_return false;
            }
            revision_ = nueva;
            // If edit 4 arrives while the request for 3 runs, this becomes 3 against 4 and the
            // loop sends again with the new revision.
            guardadas_ = anotadas;
            hayCambios_ = true;
        }
    } catch (const ApiException& e) {
        if (!vivo) {
            co_return false;
        }
        const QString texto = textoDeError(e, soloMensaje_);
        cambiar(EstadoDeGuardado::error, texto, e.statusCode() == 409);
        // A listener of the signals in `cambiar` may have destroyed this object.
        if (vivo) {
            Q_EMIT rechazado(texto);
        }
        co_return false;
    } catch (...) {
        if (!vivo) {
            co_return false;
        }
        // Failures other than ApiException show this fixed text and do not emit `rechazado`.
        cambiar(EstadoDeGuardado::error, kSinConexion, bloqueado_);
        co_return false;
    }
    cambiar(EstadoDeGuardado::guardado, std::nullopt, bloqueado_);
    co_return true;
}

QString GuardadoDeBorrador::textoDeError(const ApiException& error, bool soloMensaje) {
    if (soloMensaje || error.errors().empty()) {
        return error.message();
    }
    QStringList distintos;
    for (const auto& [campo, mensaje] : error.errors()) {
        // Two fields that both answer "Obligatorio" give that word once.
        if (!distintos.contains(mensaje)) {
            distintos << mensaje;
        }
    }
    return distintos.join(QLatin1Char(' '));
}

bool GuardadoDeBorrador::mostrarAhora(const QString& texto) {
    // Before the first text the optional is unset and equals nothing, so even an empty string
    // counts as new.
    if (ultimoMostrado_ == texto) {
        return false;
    }
    ultimoMostrado_ = texto;
    return true;
}

void GuardadoDeBorrador::ponerEstado(EstadoDeGuardado estado) {
    // Keeps the error text and the lock: the text of a failure stays while a new save is pending
    // or running.
    cambiar(estado, error_, bloqueado_);
}

void GuardadoDeBorrador::cambiar(EstadoDeGuardado estado, std::optional<QString> error,
                                 bool bloqueado) {
    // Every field first, so each listener reads the whole new state.
    const bool otroEstado = std::exchange(estado_, estado) != estado;
    const bool otroError = error_ != error;
    error_ = std::move(error);
    const bool otroBloqueo = std::exchange(bloqueado_, bloqueado) != bloqueado;
    // A listener may close the editor, and this object with it.
    const QPointer<GuardadoDeBorrador> vivo(this);
    if (otroEstado) {
        Q_EMIT estadoCambiado(estado);
    }
    if (vivo && otroError) {
        Q_EMIT errorCambiado();
    }
    if (vivo && otroBloqueo) {
        Q_EMIT bloqueadoCambiado(bloqueado);
    }
}
