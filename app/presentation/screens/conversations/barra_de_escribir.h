#pragma once

#include "core/grabadora/grabadora.h"
#include "core/utils/clock.h"

#include <QCoro/QCoroTask>
#include <QPoint>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <chrono>
#include <functional>
#include <memory>

class AudioRecorder;
class QLabel;
class QPlainTextEdit;
class QProgressBar;
class QTextDocument;
class QToolButton;

namespace barra_detalle {
class BotonDeLaBarra;
class CampoDeRespuesta;
class Parpadeo;
class PistaDeCandado;
class TextoDeslizable;
}  // namespace barra_detalle

// The bar at the foot of an open conversation: the reply field, attach and camera, and the
// voice-note gestures (tap for a hands-free recording, a long press to record while held, a
// slide left to discard, a slide up to lock). The host owns the text and the sending; the bar
// owns only the recording and its state.
class BarraDeEscribir : public QWidget {
    Q_OBJECT
public:
    enum class Modo { escribiendo, preparando, sosteniendo, bloqueado };

    static constexpr std::chrono::milliseconds kTick{200};
    static constexpr std::chrono::milliseconds kPulsacionLarga{180};
    static constexpr std::chrono::milliseconds kMinimo{1000};
    static constexpr std::chrono::milliseconds kMaximo{900'000};
    static constexpr int kCancelarX = -110;
    static constexpr int kBloquearY = -90;

    struct Entradas {
        // The reply text, owned by the host; none gives the bar a document of its own.
        QTextDocument* controlador = nullptr;
        QString canal;
        bool activa = true;
        bool enviando = false;
        QString pista;
        bool conCamara = false;
        // Sends a finished note; the bar waits for it.
        std::function<QCoro::Task<>(NotaGrabada)> alMandarNota;
    };

    // `grabador` is the desktop's recorder (none: notes cannot be recorded); `reloj` times the
    // long press and the recording's ticks.
    BarraDeEscribir(Entradas entradas, AudioRecorder* grabador, Clock& reloj,
                    QWidget* parent = nullptr);
    ~BarraDeEscribir() override;

    // The host built the bar again with these inputs.
    void setEntradas(Entradas entradas);

    Modo modo() const { return modo_; }
    std::chrono::milliseconds transcurrido() const { return transcurrido_; }
    QPoint arrastre() const { return arrastre_; }
    // The clock of a recording: "0:07", "12:30".
    static QString reloj2(std::chrono::milliseconds transcurrido);

Q_SIGNALS:
    // Every edit, with the whole new text.
    void alCambiar(const QString& texto);
    void alEnviar();
    void alAdjuntar();
    void alTomarFoto();

protected:
    bool eventFilter(QObject* objeto, QEvent* evento) override;
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    enum class Papel { enviarTexto, notaEnviar, microfono };
    enum class Gesto { ninguno, boton, pendiente, largo };

    void usarControlador(QTextDocument* controlador);
    void textoCambiado();
    bool hayTexto() const;
    bool admiteArchivos() const;
    Papel papel() const;
    void redibujar();
    void colocarPista();

    void presionar(const QPoint& donde);
    void moverPresion(const QPoint& donde);
    void soltarPresion(bool dentro);
    void teclaDelBoton();

    void tocarMicrofono();
    QCoro::Task<> empezar(bool mantener);
    void tick();
    void soltar();
    void mover(const QPoint& desplazamiento);
    QCoro::Task<> terminarYEnviar();
    QCoro::Task<> cancelar();
    void volverAEscribir();
    void aviso(const QString& texto, bool esError);

    Entradas entradas_;
    AudioRecorder* grabador_;
    Clock& reloj_;

    Modo modo_ = Modo::escribiendo;
    std::unique_ptr<GrabadoraDelAparato> grabadora_;
    TimerHandle temporizador_;
    std::chrono::milliseconds transcurrido_{0};
    QPoint arrastre_;
    bool soltoAntes_ = false;

    Gesto gesto_ = Gesto::ninguno;
    Papel papelAlPresionar_ = Papel::microfono;
    QPoint inicio_;
    TimerHandle largo_;

    QTextDocument* propio_;
    QPointer<QTextDocument> controlador_;
    QString ultimoTexto_;

    QWidget* caja_;
    barra_detalle::CampoDeRespuesta* campo_;
    QToolButton* adjuntar_;
    QToolButton* camara_;
    QWidget* panel_;
    QToolButton* descartar_;
    QProgressBar* girando_;
    QLabel* abriendo_;
    barra_detalle::Parpadeo* parpadeo_;
    QLabel* relojTexto_;
    barra_detalle::TextoDeslizable* desliza_;
    QWidget* relleno_;
    QLabel* grabando_;
    barra_detalle::BotonDeLaBarra* boton_;
    QPointer<barra_detalle::PistaDeCandado> pistaCandado_;
};
