#pragma once

#include "core/utils/clock.h"
#include "presentation/providers/session_notifier.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QString>

#include <chrono>
#include <memory>
#include <optional>

class LlamadasNativas;
class LlamadasRemoteDataSource;
class MediaStream;
class RtcPeerConnection;
class Timbre;
class WebRtc;

// One answered WhatsApp call, from the answer to its end: it silences the ringtone, fetches
// the call, opens the microphone, answers the caller's offer over WebRTC, then keeps the running
// time and checks every two seconds whether the customer hung up. It starts answering as soon as
// it is made; destroying it before the end hangs up. The call screen shows it.
class LlamadaEnCurso : public SessionNotifier {
    Q_OBJECT
public:
    // Only forward: terminada is final.
    enum class Fase { conectando, enCurso, terminada };

    static constexpr std::chrono::seconds kEsperaDeCandidatos{3};
    static constexpr std::chrono::seconds kCadaSegundo{1};
    static constexpr std::chrono::seconds kRevision{2};

    struct Servicios {
        LlamadasRemoteDataSource& llamadas;
        Timbre& timbre;
        LlamadasNativas& nativas;
        // The desktop's WebRTC stack; without one the microphone cannot be opened.
        WebRtc* webRtc;
        Clock& reloj;
        // "stun:host:port"; empty: no STUN server.
        QString stun;
    };

    LlamadaEnCurso(Servicios servicios, QString id, std::optional<QString> nombre,
                   QObject* parent = nullptr);
    ~LlamadaEnCurso() override;

    const QString& id() const { return id_; }
    Fase fase() const { return fase_; }
    // The name, "Un cliente" when none is known.
    QString nombre() const;
    // The customer's conversation, once the call is fetched.
    const std::optional<QString>& conversacion() const { return conversacion_; }
    // The line under the name: "Conectando…", the running time, or the end notice.
    QString estado() const;
    const std::optional<QString>& aviso() const { return aviso_; }
    bool silenciado() const { return silenciado_; }
    std::chrono::seconds duracion() const { return duracion_; }

    // Hangs up unless the call has ended, tells the server, and ignores its refusal.
    QCoro::Task<> colgar(QString aviso = QStringLiteral("Llamada terminada."));
    // Mutes or opens the microphone; only while the call is live.
    void cambiarSilencio();

    // "mm:ss", the minutes not wrapped at 60: 75 s "01:15", 3,725 s "62:05".
    static QString tiempo(std::chrono::seconds duracion);

private:
    QCoro::Task<> contestar_();
    // The steps of the answer past the checks; throws what ends the call.
    QCoro::Task<> conectar_(QString oferta);
    void terminar_(const QString& aviso);
    void soltar_();
    QCoro::Task<> mirar_();
    void empezarAHablar_();
    void cambiarFase_(Fase fase);

    Servicios servicios_;
    QString id_;
    Fase fase_ = Fase::conectando;
    std::optional<QString> aviso_;
    std::optional<QString> nombre_;
    std::optional<QString> conversacion_;
    bool silenciado_ = false;
    std::chrono::seconds duracion_{0};
    std::shared_ptr<MediaStream> microfono_;
    std::unique_ptr<RtcPeerConnection> conexion_;
    TimerHandle reloj_;
    TimerHandle revision_;
    std::optional<QDateTime> inicio_;
    bool colgadaAqui_ = false;
    bool mirando_ = false;
};
