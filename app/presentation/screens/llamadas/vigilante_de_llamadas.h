#pragma once

#include "core/utils/clock.h"
#include "data/datasources/llamadas_remote_datasource.h"
#include "presentation/providers/ganchos_al_cerrar_sesion.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

class AppLifecycle;
class AuthProvider;
class AvisoDeLlamada;
class LlamadasNativas;
struct LlamadaNativa;
class Timbre;
class WebRtc;

// The process-wide count of saved call settings: the settings card raises it after every
// save, and every incoming-call watcher reads the settings again when it changes.
class AjustesCambiados : public QObject {
    Q_OBJECT
public:
    int valor() const { return valor_; }
    void aumentar() {
        ++valor_;
        Q_EMIT cambio(valor_);
    }

Q_SIGNALS:
    void cambio(int valor);

private:
    int valor_ = 0;
};

// Rings the panel when a customer calls the business on WhatsApp. It wraps the signed-in frame
// and, for an owner, administrator or agent outside a support visit whose business takes calls,
// asks the server every 3 s for the ringing calls, floats a notice for the first of them over
// the top of the frame, rings, and opens the call page when the user answers. A call can also be
// rejected, or silenced on this device only. The settings are read again every 60 s and after
// every save of the settings card.
class VigilanteDeLlamadas : public QWidget {
    Q_OBJECT
public:
    static constexpr std::chrono::seconds kCadaRevision{3};
    static constexpr std::chrono::seconds kCadaLecturaDeAjustes{60};

    struct Servicios {
        AuthProvider& auth;
        LlamadasRemoteDataSource& llamadas;
        Timbre& timbre;
        LlamadasNativas& nativas;
        Clock& reloj;
        // The application's life cycle; without one the panel counts as in the foreground.
        AppLifecycle* ciclo = nullptr;
        // What the call page answers with; none where the desktop has no WebRTC.
        WebRtc* webRtc = nullptr;
        // The server address of the session key, and the calls' STUN server; read when used.
        std::function<QString()> servidor;
        std::function<QString()> stun;
        // Opens a conversation of the inbox.
        std::function<void(QString conversationId)> abrirChat;
    };

    VigilanteDeLlamadas(Servicios servicios, QWidget* contenido, QWidget* parent = nullptr);
    ~VigilanteDeLlamadas() override;

    // The one counter of the process.
    static AjustesCambiados& ajustesCambiados();
    // Server, user id and role joined by ":", for an owner, administrator or agent signed in
    // outside a support visit; none otherwise.
    static std::optional<QString> claveDeSesion(const AuthProvider& auth, const QString& servidor);

    QWidget* contenido() const { return contenido_; }
    // The ringing calls not silenced here, in the server's order; the notice shows the first.
    const std::vector<LlamadaEntrante>& visibles() const { return visibles_; }
    // Calls are on for the business and this user may answer them.
    bool habilitado() const { return habilitado_; }
    bool vigilando() const { return bool(revision_); }

protected:
    void resizeEvent(QResizeEvent* evento) override;

private:
    void seguirSesion_();
    QCoro::Task<> arrancar_();
    void parar_(bool redibujar);
    QCoro::Task<> leerAjustes_(quint64 generacion);
    void ponerReloj_();
    QCoro::Task<> revisar_();
    void mostrar_(std::vector<LlamadaEntrante> sonando);
    void redibujar_();
    void ignorar_();
    QCoro::Task<> rechazar_(QString id);
    QCoro::Task<> contestar_(QString id, std::optional<QString> nombre);
    void alPulsarNotificacion_(const QString& llamada, const QString& accion);
    void alEventoNativo_(const LlamadaNativa& evento);
    QCoro::Task<> registrarTelefono_(quint64 generacion);
    QCoro::Task<> olvidarTelefono_();
    void alCambiarCiclo_();

    Servicios servicios_;
    QWidget* contenido_;
    AvisoDeLlamada* aviso_;
    std::optional<QString> clave_;
    quint64 generacion_ = 0;
    bool habilitado_ = false;
    bool avisosConAppCerrada_ = false;
    bool enPrimerPlano_ = true;
    bool ocupado_ = false;
    std::optional<QString> token_;
    std::optional<QString> contestando_;
    std::vector<LlamadaEntrante> visibles_;
    std::vector<LlamadaEntrante> sonando_;
    QSet<QString> ignorados_;
    QSet<QString> acciones_;
    TimerHandle revision_;
    TimerHandle lecturaDeAjustes_;
    bool suscrito_ = false;
    QPointer<AuthProvider> alCerrar_;
    std::optional<GanchosAlCerrarSesion::Id> ganchoAlCerrar_;
};
