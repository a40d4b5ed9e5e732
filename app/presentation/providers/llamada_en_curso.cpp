/*
 * Answers an incoming call and keeps it until one side ends it. The constructor starts contestar_,
 * which reads the call and hands its offer to conectar_; that opens the microphone, negotiates the
 * connection, sends the answer to the server and starts the timers. While the object lives, each
 * ending goes through terminar_, which acts once and releases the audio. The coroutines can
 * outlive the object, so after a wait they test a QPointer before using members, and they keep
 * their own id and data source reference.
 */
#include "presentation/providers/llamada_en_curso.h"

#include "core/errors/api_exception.h"
#include "core/llamadas/llamadas_nativas.h"
#include "core/llamadas/timbre.h"
#include "core/utils/registro.h"
#include "core/utils/respuesta_esperada.h"
#include "data/datasources/llamadas_remote_datasource.h"
#include "interfaces/webrtc.h"

#include <QCoro/QCoroFuture>
#include <QPointer>

#include <stdexcept>
#include <utility>

namespace {

// A failure of the WebRTC stack while answering; its text follows "No se pudo contestar: ".
class FalloDeLaLlamada : public std::runtime_error {
public:
    explicit FalloDeLaLlamada(const QString& texto)
        : std::runtime_error(texto.toStdString()), texto_(texto) {}
    const QString& texto() const { return texto_; }

private:
    QString texto_;
};

const QString kConexionCerrada = QStringLiteral("la conexión ya se cerró.");

using Leida = std::pair<std::optional<RtcSessionDescription>, std::optional<QString>>;
using Captura = std::pair<std::shared_ptr<MediaStream>, std::optional<QString>>;

// The answer of one step of the connection: none, or why it failed; kConexionCerrada when the
// connection closed first.
QCoro::Task<std::optional<QString>> hecho(std::function<void(RtcPeerConnection::Done)> pedir) {
    const RespuestaEsperada<std::optional<QString>> espera(kConexionCerrada);
    pedir(espera.respuesta());
    const QFuture<std::optional<QString>> futuro = espera.futuro();
    const std::optional<QString> fallo = co_await futuro;
    co_return fallo;
}

// The description a step of the connection gives, or why none came.
QCoro::Task<Leida> descripcionDe(std::function<void(RtcPeerConnection::DescriptionDone)> pedir) {
    const RespuestaEsperada<Leida> espera(Leida{std::nullopt, kConexionCerrada});
    // The wait carries a single value, so the callback's two arguments are folded into one pair.
    pedir([r = espera.respuesta()](const std::optional<RtcSessionDescription>& descripcion,
                                   const std::optional<QString>& fallo) {
        r(Leida{descripcion, fallo});
    });
    const QFuture<Leida> futuro = espera.futuro();
    const Leida leida = co_await futuro;
    co_return leida;
}

// Tells the server the call is over, without anyone waiting; a refusal changes nothing.
QCoro::Task<> avisarQueSeColgo(LlamadasRemoteDataSource& llamadas, QString id) {
    // This may run after the call object is gone: it owns its id, but the data source must outlive
    // it.
    try {
        co_await llamadas.colgar(id);
    } catch (const ApiException& e) {
        qCInfo(lcNetwork) << "no se pudo avisar que se colgó la llamada:" << e.message();
    }
}

}  // namespace

LlamadaEnCurso::LlamadaEnCurso(Servicios servicios, QString id, std::optional<QString> nombre,
                               QObject* parent)
    : SessionNotifier(parent),
      servicios_(std::move(servicios)),
      id_(std::move(id)),
      nombre_(std::move(nombre)) {
    // Runs inside the constructor up to its first real wait, with the members already initialised,
    // and then goes on detached.
    contestar_();
}

LlamadaEnCurso::~LlamadaEnCurso() {
    reloj_.cancel();
    revision_.cancel();
    // An object dropped while connecting or talking still reports the hang-up. An ended call is
    // not reported from here, and colgar sends its own report.
    if (fase_ != Fase::terminada && !colgadaAqui_) {
        avisarQueSeColgo(servicios_.llamadas, id_);
    }
    soltar_();
}

// A missing or blank name gives the generic text; any other name is returned untrimmed.
QString LlamadaEnCurso::nombre() const {
    return nombre_ && !nombre_->trimmed().isEmpty() ? *nombre_ : QStringLiteral("Un cliente");
}

QString LlamadaEnCurso::estado() const {
    switch (fase_) {
        case Fase::conectando:
            return QStringLiteral("Conectando…");
        case Fase::enCurso:
            return tiempo(duracion_);
        case Fase::terminada:
            break;
    }
    // Only an ended call gets here, since the other two phases return inside the switch.
    return aviso_.value_or(QStringLiteral("Llamada terminada."));
}

QString LlamadaEnCurso::tiempo(std::chrono::seconds duracion) {
    // 75 seconds give "01:15" and 3661 give "61:01", as minutes do not roll over into hours. A
    // negative duration, possible when the clock is set back, counts as zero.
    const qint64 segundos = std::max<qint64>(0, duracion.count());
    return QStringLiteral("%1:%2")
        .arg(segundos / 60, 2, 10, QLatin1Char('0'))
        .arg(segundos % 60, 2, 10, QLatin1Char('0'));
}

QCoro::Task<> LlamadaEnCurso::contestar_() {
    const QPointer<LlamadaEnCurso> vivo(this);
    // Taken before the first wait, because members cannot be read once the object is gone.
    LlamadasRemoteDataSource& llamadas = servicios_.llamadas;
    const QString id = id_;
    // These two calls come before the details are read, so they happen even when that read fails.
    servicios_.timbre.callar();
    co_await servicios_.nativas.cancelar(id);
    if (!vivo) {
        co_return;
    }
    try {
        const LlamadaEntrante llamada = co_await llamadas.detalle(id);
        if (!vivo) {
            co_return;
        }
        nombre_ = llamada.nombreMostrado();
        conversacion_ = llamada.conversationId;
        notifyListeners();
        // A hang-up during the read still lets the name be updated, but the call is not answered.
        if (fase_ == Fase::terminada) {
            co_return;
        }
        // Only a call that still rings and carries an offer can be answered. One taken by Ana on
        // another account ends with "Ya la atendió Ana."; one that is this user's, or that names
        // nobody, ends with "Esa llamada ya terminó."
        if (!llamada.sonando() || !llamada.sdp) {
            const bool deOtro = llamada.atendidaPor && !llamada.esMia;
            terminar_(deOtro ? QStringLiteral("Ya la atendió ") + *llamada.atendidaPor +
                                   QLatin1Char('.')
                             : QStringLiteral("Esa llamada ya terminó."));
            co_return;
        }
        const QString oferta = *llamada.sdp;
        co_await conectar_(oferta);
        if (!vivo) {
            co_return;
        }
    } catch (const ApiException& e) {
        if (vivo) {
            terminar_(e.message());
        }
    } catch (const FalloDeLaLlamada& e) {
        // When a hang-up caused the failure the phase is already ended, so terminar_ ignores this
        // text and the first notice stays.
        if (vivo) {
            terminar_(QStringLiteral("No se pudo contestar: ") + e.texto());
        }
    }
}

QCoro::Task<> LlamadaEnCurso::conectar_(QString oferta) {
    const QPointer<LlamadaEnCurso> vivo(this);
    LlamadasRemoteDataSource& llamadas = servicios_.llamadas;
    const QString id = id_;

    // The microphone, audio only.
    Captura captura{nullptr, QStringLiteral("No hay micrófono.")};
    // Without a WebRTC stack captura keeps its initial value with no stream, so the check further
    // down ends the call before servicios_.webRtc is used again.
    if (WebRtc* webRtc = servicios_.webRtc) {
        const RespuestaEsperada<Captura> espera(Captura{nullptr, kConexionCerrada});
        webRtc->getUserMedia(MediaConstraints{.audio = true, .video = false},
                             [r = espera.respuesta()](std::shared_ptr<MediaStream> stream,
                                                      const std::optional<QString>& error) {
                                 r(Captura{std::move(stream), error});
                             });
        const QFuture<Captura> futuro = espera.futuro();
        const Captura abierta = co_await futuro;
        captura = abierta;
    }
    if (!vivo || fase_ == Fase::terminada) {
        // Hung up or gone meanwhile: the microphone is let go at once.
        if (captura.first) {
            captura.first->dispose();
        }
        co_return;
    }
    if (!captura.first || captura.second) {
        terminar_(
            QStringLiteral("Sin permiso para el micrófono no se puede contestar. Dale "
                           "permiso a la app y vuelve a intentarlo."));
        co_return;
    }
    // From here on soltar_ releases the microphone, so a hang-up during any later step closes it.
    microfono_ = captura.first;

    RtcConfiguration configuracion;
    // With no STUN server the connection gathers only the addresses of the device itself.
    if (!servicios_.stun.isEmpty()) {
        configuracion.iceServers.push_back(RtcIceServer{.urls = {servicios_.stun}});
    }
    QString error;
    conexion_ = servicios_.webRtc->createPeerConnection(configuracion, &error);
    if (!conexion_) {
        // contestar_ catches this and ends the call, which also releases the microphone opened
        // above.
        throw FalloDeLaLlamada(error);
    }

    // Gathering ends when the stack says so, or after three seconds at most.
    const RespuestaEsperada<bool> reunidos(false);
    // Shared by two sources: completed gathering answers true and the time limit answers false.
    // Either one lets the wait below go on.
    std::function<void(bool)> avisarReunidos = reunidos.respuesta();
    conexion_->setHandlers(RtcPeerConnection::Handlers{
        // On the next turn: hanging up releases the connection, whose report this is.
        .connectionState =
            [this](RtcPeerConnectionState estado) {
                if (estado == RtcPeerConnectionState::failed) {
                    // With this object as context, Qt drops the queued call if the object is
                    // destroyed first.
                    QMetaObject::invokeMethod(
                        this,
                        [this] {
                            // The call may have ended between the report and this turn.
                            if (fase_ != Fase::terminada) {
                                colgar(QStringLiteral("Se cortó el audio."));
                            }
                        },
                        Qt::QueuedConnection);
                }
            },
        .iceGatheringState =
            [avisarReunidos](RtcIceGatheringState estado) {
                if (estado == RtcIceGatheringState::complete) {
                    avisarReunidos(true);
                }
            },
        .track =
            [] {
            }});
    // Added before the answer is created, so that the answer offers to send the microphone's
    // audio.
    for (const std::shared_ptr<MediaStreamTrack>& pista : microfono_->audioTracks()) {
        conexion_->addTrack(pista, microfono_);
    }

    // Each step below meets a connection that a hang-up may have closed meanwhile: its answer
    // then comes as kConexionCerrada, which ends nothing more.
    const auto seguir = [&]() {
        // vivo is tested first, since conexion_ belongs to an object that may be gone.
        if (!vivo || !conexion_) {
            throw FalloDeLaLlamada(kConexionCerrada);
        }
    };

    // The remote offer has to be set before an answer can be created. Capturing this is enough
    // here: hecho calls the function before its first wait, while the object and its connection
    // are still there.
    const std::function<void(RtcPeerConnection::Done)> ponerLaOferta =
        [this, &oferta](RtcPeerConnection::Done listo) {
            conexion_->setRemoteDescription(RtcSessionDescription{QStringLiteral("offer"), oferta},
                                            std::move(listo));
        };
    const std::optional<QString> falloDeLaOferta = co_await hecho(ponerLaOferta);
    seguir();
    if (falloDeLaOferta) {
        throw FalloDeLaLlamada(*falloDeLaOferta);
    }

    const std::function<void(RtcPeerConnection::DescriptionDone)> crearLaRespuesta =
        [this](RtcPeerConnection::DescriptionDone listo) {
            conexion_->createAnswer(RtcAnswerOptions{}, std::move(listo));
        };
    const Leida creada = co_await descripcionDe(crearLaRespuesta);
    seguir();
    if (!creada.first) {
        throw FalloDeLaLlamada(creada.second.value_or(kConexionCerrada));
    }
    const RtcSessionDescription respuesta = *creada.first;

    // The frame keeps no answer of its own, so a holder that goes meanwhile (its timer and
    // connection with it) still wakes the wait for the candidates.
    const TimerHandle limite = servicios_.reloj.singleShot(
        kEsperaDeCandidatos, this,
        [avisar = std::exchange(avisarReunidos, nullptr)] { avisar(false); });
    // Setting the local description starts the gathering, so the handlers and the time limit are
    // already in place.
    const std::function<void(RtcPeerConnection::Done)> ponerLaRespuesta =
        [this, &respuesta](RtcPeerConnection::Done listo) {
            conexion_->setLocalDescription(respuesta, std::move(listo));
        };
    const std::optional<QString> falloDeLaRespuesta = co_await hecho(ponerLaRespuesta);
    seguir();
    if (falloDeLaRespuesta) {
        throw FalloDeLaLlamada(*falloDeLaRespuesta);
    }
    // Gathering may have finished during the step above; the future then holds its result and the
    // wait ends at once.
    const QFuture<bool> futuroReunidos = reunidos.futuro();
    const bool completos = co_await futuroReunidos;
    Q_UNUSED(completos);
    seguir();

    // Sent once, with the candidates gathered so far; none go later.
    const std::function<void(RtcPeerConnection::DescriptionDone)> leerLaLocal =
        [this](RtcPeerConnection::DescriptionDone listo) {
            conexion_->localDescription(std::move(listo));
        };
    const Leida local = co_await descripcionDe(leerLaLocal);
    seguir();
    // The local description includes the gathered candidates. The answer as first created serves
    // only when the local one is missing or empty.
    const QString sdp =
        local.first && !local.first->sdp.isEmpty() ? local.first->sdp : respuesta.sdp;
    co_await llamadas.contestar(id, sdp);
    if (!vivo || fase_ == Fase::terminada) {
        // Hung up while the answer was on its way: the server connected it, so it is told.
        avisarQueSeColgo(llamadas, id);
        co_return;
    }
    empezarAHablar_();
}

void LlamadaEnCurso::empezarAHablar_() {
    // Talking time counts from the moment the server accepted the answer, not from when the
    // connection began.
    inicio_ = servicios_.reloj.ahora();
    cambiarFase_(Fase::enCurso);
    reloj_ = servicios_.reloj.periodic(kCadaSegundo, this, [this] {
        if (inicio_) {
            // Measured from the start instead of adding one per tick, so late ticks cause no
            // drift: after a tick delayed to the fifth second the text reads "00:05".
            duracion_ = std::chrono::seconds(inicio_->secsTo(servicios_.reloj.ahora()));
            notifyListeners();
        }
    });
    revision_ = servicios_.reloj.periodic(kRevision, this, [this] { mirar_(); });
}

void LlamadaEnCurso::cambiarFase_(Fase fase) {
    // Set before notifying, so a listener that reads estado() sees the new phase.
    fase_ = fase;
    notifyListeners();
}

QCoro::Task<> LlamadaEnCurso::mirar_() {
    // Only one check runs at a time. When an answer takes longer than kRevision, the ticks in
    // between return here.
    if (fase_ != Fase::enCurso || mirando_) {
        co_return;
    }
    const QPointer<LlamadaEnCurso> vivo(this);
    LlamadasRemoteDataSource& llamadas = servicios_.llamadas;
    const QString id = id_;
    mirando_ = true;
    try {
        const LlamadaEntrante llamada = co_await llamadas.detalle(id);
        if (!vivo) {
            co_return;
        }
        // Each path that leaves the object alive must clear this flag, or no later tick would
        // check the call again.
        mirando_ = false;
        // The server reported the end: it needs no hang-up.
        if (fase_ == Fase::enCurso && llamada.terminada()) {
            terminar_(QStringLiteral("El cliente colgó."));
        }
    } catch (const ApiException& e) {
        if (vivo) {
            mirando_ = false;
        }
        // A failed check does not end the call; the next tick tries again.
        qCInfo(lcNetwork) << "no se pudo revisar la llamada:" << e.message();
    }
}

// Ends the call here first and tells the server afterwards, so a slow server does not keep the
// microphone open. A second hang-up returns at once and sends no second report.
QCoro::Task<> LlamadaEnCurso::colgar(QString aviso) {
    if (fase_ == Fase::terminada) {
        co_return;
    }
    // Taken now because terminar_ notifies listeners, which may drop this object; no member is
    // read after it.
    LlamadasRemoteDataSource& llamadas = servicios_.llamadas;
    const QString id = id_;
    colgadaAqui_ = true;
    terminar_(aviso);
    co_await avisarQueSeColgo(llamadas, id);
}

// Muting disables the tracks but leaves the microphone open, so turning it back on needs no new
// capture. Outside a running call it does nothing.
void LlamadaEnCurso::cambiarSilencio() {
    if (fase_ != Fase::enCurso) {
        return;
    }
    silenciado_ = !silenciado_;
    notifyListeners();
    if (microfono_) {
        for (const std::shared_ptr<MediaStreamTrack>& pista : microfono_->audioTracks()) {
            pista->setEnabled(!silenciado_);
        }
    }
}

void LlamadaEnCurso::terminar_(const QString& aviso) {
    // The first ending wins. If the user hangs up while connecting and the interrupted step then
    // fails, the hang-up's notice is the one kept.
    if (fase_ == Fase::terminada) {
        return;
    }
    // Timers and audio go before the phase changes, so listeners are told only once everything is
    // released.
    reloj_.cancel();
    revision_.cancel();
    soltar_();
    aviso_ = aviso;
    cambiarFase_(Fase::terminada);
}

void LlamadaEnCurso::soltar_() {
    // The members are emptied before anything is stopped or closed, so a callback that comes back
    // here finds nothing left to release. For the same reason the destructor can call this after
    // terminar_ already has.
    const std::shared_ptr<MediaStream> microfono = std::exchange(microfono_, nullptr);
    const std::unique_ptr<RtcPeerConnection> conexion = std::exchange(conexion_, nullptr);
    if (microfono) {
        for (const std::shared_ptr<MediaStreamTrack>& pista : microfono->audioTracks()) {
            pista->stop();
        }
        microfono->dispose();
    }
    if (conexion) {
        conexion->close();
    }
}
