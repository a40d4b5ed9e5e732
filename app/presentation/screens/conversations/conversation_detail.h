#pragma once

#include <QCoro/QCoroTask>
#include <QHash>
#include <QPointer>
#include <QString>
#include <QToolButton>
#include <QWidget>

#include <functional>
#include <memory>

enum class Icono;
class AudioRecorder;
class AuthProvider;
class BarraDeEscribir;
class CampanasProvider;
class Clock;
class ConversationProvider;
class FileSelector;
class MessageList;
class QLabel;
class QPushButton;
class QTextDocument;
class QVBoxLayout;
class TituloRecortado;
struct Conversation;
struct NotaGrabada;
struct ParaAdjuntar;
struct ServiciosDeArchivos;

// What the conversation view needs of the panel. `campanas` is read only when the area button
// is used (the holder is made on its first read).
struct ParaLaConversacion {
    ConversationProvider& conversaciones;
    AuthProvider& auth;
    std::function<CampanasProvider&()> campanas;
    ServiciosDeArchivos& archivos;
    FileSelector& selector;
    // None: no voice notes.
    AudioRecorder* grabador;
    Clock& reloj;
    // The page's storage: where each conversation's message list keeps its place.
    QHash<QString, int>* memoria = nullptr;
};

// The channel's word in the Meta notices: "Instagram" for Instagram, "Messenger" otherwise.
QString nombreDeRed(const QString& canal);
// "Atendida por el bot", "Esperando a una persona", "Atendida por una persona", "Cerrada".
QString textoDeEstado(const Conversation& conversacion);

// The reply area of one conversation: who has it and what that allows, the reply windows of
// WhatsApp and Meta, and the compose bar over a text kept as the conversation's draft. Keys:
// "responder-tomar", "responder-soltar", "responder-devolver", "responder-saludar",
// "responder-fila-asignada", "responder-fila-mia", "responder-fila-humano",
// "responder-fila-ventana", "meta-solo-persona", "meta-sin-plazo", "saludo-dialogo".
class Responder : public QWidget {
    Q_OBJECT
public:
    Responder(QString id, ParaLaConversacion& para, QWidget* parent = nullptr);
    ~Responder() override;

    const QString& conversacionId() const { return id_; }
    // The view of the conversation as the holder has it now.
    void actualizar(const Conversation& conversacion);

    QTextDocument* documento() const { return documento_; }
    BarraDeEscribir* barra() const { return barra_; }

    QCoro::Task<void> enviar();
    QCoro::Task<void> saludar();
    QCoro::Task<void> mandarNota(NotaGrabada nota);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    enum class Accion { tomar, soltar, devolver };
    void ponerFilas(const Conversation& c, bool laLlevo, bool sinVentana, bool soloPersona,
                    bool sinPlazo);
    QCoro::Task<void> cambiar(Accion accion);
    QWidget* fila(const QString& clave, Icono icono, const QString& texto, const char* rol,
                  QPushButton* boton = nullptr, bool botonDebajo = false);
    QPushButton* boton(const QString& clave, const QString& texto, const char* variante);
    void aviso(const QString& texto, bool esError);

    QString id_;
    ParaLaConversacion& para_;
    std::unique_ptr<ParaAdjuntar> adjuntar_;
    QTextDocument* documento_;
    QVBoxLayout* columna_;
    QWidget* filas_ = nullptr;
    QString firma_;
    BarraDeEscribir* barra_ = nullptr;
};

// The messages of one conversation: the spinner before they first come, the refresh error
// row, why the customer waits, and the message list. Keys: "detalle-cargando",
// "detalle-error-al-refrescar", "detalle-error", "por-que-espera".
class DetalleDeMensajes : public QWidget {
    Q_OBJECT
public:
    DetalleDeMensajes(QString id, ParaLaConversacion& para, QWidget* parent = nullptr);

    const QString& conversacionId() const { return id_; }
    void actualizar(const Conversation& conversacion);
    MessageList* lista() const { return lista_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QString id_;
    ParaLaConversacion& para_;
    QVBoxLayout* columna_;
    QWidget* arriba_ = nullptr;
    QWidget* estado_ = nullptr;
    QString firma_;
    MessageList* lista_ = nullptr;
};

// The message area above the reply area, both made anew for another conversation.
class CuerpoDeConversacion : public QWidget {
    Q_OBJECT
public:
    explicit CuerpoDeConversacion(ParaLaConversacion& para, QWidget* parent = nullptr);

    // Nothing without a selected conversation.
    void actualizar();
    DetalleDeMensajes* mensajes() const { return mensajes_; }
    Responder* responder() const { return responder_; }

private:
    ParaLaConversacion& para_;
    QVBoxLayout* columna_;
    DetalleDeMensajes* mensajes_ = nullptr;
    Responder* responder_ = nullptr;
};

// The open conversation beside the inbox's list on wide windows: a card with its header
// (name, status, channel, "Cerrar"), the messages and the reply area. Keys:
// "detalle-panel", "detalle-nombre", "detalle-estado", "detalle-cerrar".
class ConversationDetailPane : public QWidget {
    Q_OBJECT
public:
    explicit ConversationDetailPane(ParaLaConversacion& para, QWidget* parent = nullptr);

    CuerpoDeConversacion* cuerpo() const { return cuerpo_; }

private:
    void actualizar();

    ParaLaConversacion& para_;
    QWidget* cabecera_ = nullptr;
    TituloRecortado* nombre_ = nullptr;
    TituloRecortado* estado_ = nullptr;
    QVBoxLayout* lugarDelCanal_ = nullptr;
    QWidget* chip_ = nullptr;
    QString canal_;
    CuerpoDeConversacion* cuerpo_ = nullptr;
};

// The open conversation as a page of its own on narrow windows: the channel under the page's
// bar, the messages and the reply area; its title and its area button stand in the bar of the
// page stack. Key: "detalle-pagina".
class ConversationDetailScreen : public QWidget {
    Q_OBJECT
public:
    explicit ConversationDetailScreen(ParaLaConversacion& para, QWidget* parent = nullptr);

    // The bar's title: the display name, or "Conversación" without a selection.
    QString titulo() const;
    CuerpoDeConversacion* cuerpo() const { return cuerpo_; }

Q_SIGNALS:
    void tituloCambiado(const QString& titulo);

private:
    void actualizar();

    ParaLaConversacion& para_;
    QWidget* franja_ = nullptr;
    QString canal_;
    QString titulo_;
    CuerpoDeConversacion* cuerpo_ = nullptr;
};

// The bar's button that adds the open conversation to a customer area; hidden for agents and
// without a session. Keys: "boton-de-area", "areas-dialogo", "area:" + the area id.
class BotonDeArea : public QToolButton {
    Q_OBJECT
public:
    BotonDeArea(ParaLaConversacion& para, QWidget* parent = nullptr);

    QCoro::Task<void> elegir();

private:
    ParaLaConversacion& para_;
};
