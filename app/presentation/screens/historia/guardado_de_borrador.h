#pragma once

#include "core/utils/clock.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class ApiException;

// Where a draft's autosave stands, as its status line shows it.
enum class EstadoDeGuardado { guardado, pendiente, guardando, error };

// "Guardado", "Sin guardar…", "Guardando…", "No se pudo guardar".
QString textoDeEstado(EstadoDeGuardado estado);

// The autosave of one clinical draft, shared by its editors; it knows no widget. Every edit is
// counted and restarts a one-shot timer; when the timer runs out (or someone asks), the draft is
// saved through the editor's own call, which sends the current values with the last revision
// and gives back the new one. At most one save loop runs at a time and every caller joins it;
// the loop goes round while edits newer than the last request exist. A 409 answer locks the
// draft for the life of this object: edits are still counted, nothing is sent any more.
// Failures are not retried by themselves: the next edit does it.
class GuardadoDeBorrador : public QObject {
    Q_OBJECT
public:
    // Sends one save with the editor's current values against `revision` and completes with
    // the revision the server gave. Throws ApiException when the server refused it, anything
    // else on other failures.
    using Guardar = std::function<QCoro::Task<qint64>(qint64 revision)>;

    GuardadoDeBorrador(Clock& reloj, std::chrono::milliseconds espera, qint64 revision,
                       Guardar guardar, QObject* parent = nullptr);
    ~GuardadoDeBorrador() override;

    // Counts one edit. Unless locked, the status becomes `pendiente` and the timer starts over.
    void editado();

    // Stops the timer without saving: what is unsaved stays so until the next edit or save.
    void cancelarEspera() { temporizador_.cancel(); }

    // The editor showed a fresh copy of the draft in place of what was typed: nothing is
    // unsaved, and `revision` is the one to send next.
    void reiniciar(qint64 revision);
    // A reload's revision: taken only while nothing is unsaved and no save runs, so that a
    // reload never makes a later save send a revision older than its own edits'.
    void tomarRevision(qint64 revision);

    // Saves now what is still unsaved; true when everything typed so far is saved. False at
    // once when locked; true at once, with nothing sent, when nothing changed. A call while a
    // save loop runs joins it and gets its result.
    QCoro::Task<bool> guardar();

    // The text a failed save shows: the distinct field-error messages joined with a blank, or
    // the message when there are none; only the message when `soloMensaje`.
    static QString textoDeError(const ApiException& error, bool soloMensaje = false);

    // The consultation editor shows the server's message alone, never its field errors.
    void setSoloMensaje(bool soloMensaje) { soloMensaje_ = soloMensaje; }

    // Whether `texto` should go to a message bar now: false when it is the last text shown
    // there, so the same text never shows twice in a row. A true answer remembers it as shown.
    bool mostrarAhora(const QString& texto);

    qint64 revision() const { return revision_; }
    int ediciones() const { return ediciones_; }
    int guardadas() const { return guardadas_; }
    EstadoDeGuardado estado() const { return estado_; }
    // The text of the last failure; none once a save went through.
    const std::optional<QString>& error() const { return error_; }
    bool bloqueado() const { return bloqueado_; }
    // Something was saved during the life of this object.
    bool hayCambios() const { return hayCambios_; }
    // A save loop is running.
    bool enCurso() const { return bool(enCurso_); }

Q_SIGNALS:
    void estadoCambiado(EstadoDeGuardado estado);
    void errorCambiado();
    // The server refused a save with `texto` (the status already says so).
    void rechazado(const QString& texto);
    void bloqueadoCambiado(bool bloqueado);

private:
    struct Vuelta;

    QCoro::Task<bool> guardarPendientes();
    void ponerEstado(EstadoDeGuardado estado);
    void cambiar(EstadoDeGuardado estado, std::optional<QString> error, bool bloqueado);

    Clock& reloj_;
    std::chrono::milliseconds espera_;
    Guardar guardar_;
    TimerHandle temporizador_;
    qint64 revision_;
    int ediciones_ = 0;
    int guardadas_ = 0;
    EstadoDeGuardado estado_ = EstadoDeGuardado::guardado;
    std::optional<QString> error_;
    bool bloqueado_ = false;
    bool hayCambios_ = false;
    bool soloMensaje_ = false;
    std::optional<QString> ultimoMostrado_;
    // The running loop, which every caller of guardar() waits for.
    std::shared_ptr<Vuelta> enCurso_;
};
