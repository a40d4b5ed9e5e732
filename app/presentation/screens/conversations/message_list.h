#pragma once

#include "domain/entities/conversation.h"
#include "presentation/widgets/lista_con_vistas.h"

#include <QAbstractListModel>
#include <QColor>
#include <QFontMetrics>
#include <QHash>
#include <QRect>
#include <QSet>
#include <QStyledItemDelegate>

#include <optional>
#include <vector>

enum class Icono;
class QLabel;
struct ServiciosDeArchivos;

// The file-message texts that say only what the file view shows already.
bool esSoloEtiqueta(const QString& content);

// "HH:mm" in local time.
QString horaDeMensaje(const QDateTime& instante);

// How the engine trace draws a resolver.
struct EstiloDeResolver {
    QString etiqueta;
    // None: the theme's muted text colour.
    std::optional<QColor> color;
    Icono icono;
};
EstiloDeResolver estiloDeResolver(MessageResolver resolver);

// The muted part of an assistant message's trace: confidence, latency and time, joined with
// " · ".
QString detalleDeTraza(const ChatMessage& mensaje);

// The line under a message that is not the assistant's.
struct LineaDeHora {
    QString texto;
    // Still waiting in the queue: the theme's secondary colour; otherwise muted.
    bool pendiente = false;
};
LineaDeHora lineaDeHora(const ChatMessage& mensaje);

// The messages of one conversation, in the server's order.
class MensajesModel : public QAbstractListModel {
    Q_OBJECT
public:
    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

    const ChatMessage& mensaje(int fila) const { return mensajes_[static_cast<size_t>(fila)]; }
    const std::vector<ChatMessage>& mensajes() const { return mensajes_; }

    // A refresh: messages added at the end are inserted, changed ones updated in place; any
    // other change resets the model.
    void poner(std::vector<ChatMessage> mensajes);

private:
    std::vector<ChatMessage> mensajes_;
};

// Where the parts of one message sit inside its row.
struct ColocacionDeMensaje {
    QRect burbuja;
    QRect archivo;
    QRect texto;
    QRect noLlego;
    QRect titularNoLlego;
    QRect textoNoLlego;
    // The resolver pill and the muted detail of the trace, or the time line; texts that do not
    // fit their width take more lines.
    QRect pastilla;
    QRect linea;
    int alto = 0;
};

class MessageList;

// Paints the bubbles: the parts that need widgets (selectable text, the file view) are drawn by
// the row widgets of the rows on screen, and painted here only where there is none.
class BurbujaDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    BurbujaDelegate(MessageList& lista, QObject* parent = nullptr);

    const ColocacionDeMensaje& colocacion(int fila, int anchoDeFila) const;
    void olvidar(int desde, int hasta);
    void olvidarTodo();
    void insertadas(int desde, int cuantas);

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    ColocacionDeMensaje calcular(const ChatMessage& mensaje, int anchoDeFila) const;

    MessageList& lista_;
    QFontMetrics medidasDelTexto_;
    QFontMetrics medidasDeLinea_;
    QFontMetrics medidasDePastilla_;
    QFontMetrics medidasDelTitular_;
    QFontMetrics medidasDelError_;
    struct Guardada {
        int ancho = -1;
        ColocacionDeMensaje colocacion;
    };
    mutable std::vector<Guardada> guardadas_;
};

// The messages of the open conversation, newest at the bottom, drawn by a delegate; only the
// rows on screen carry widgets (the selectable text and the file view). Keeps the reader's
// place: scrolled more than 80 pixels up, a new message leaves the view still. Keys:
// "mensajes", "mensajes-vacio", "mensaje-texto", "mensaje-no-llego".
class MessageList : public ListaConVistas {
    Q_OBJECT
public:
    static constexpr int kCercaDelFinal = 80;

    // `memoria`, the page's storage: the distance from the bottom is kept there under
    // "messages-" + the conversation id while the page lives.
    MessageList(QString conversacionId, ServiciosDeArchivos& archivos,
                QHash<QString, int>* memoria = nullptr, QWidget* parent = nullptr);
    ~MessageList() override;

    void mostrar(std::vector<ChatMessage> mensajes);

    const QString& conversacionId() const { return conversacionId_; }
    MensajesModel& modelo() { return modelo_; }
    ServiciosDeArchivos& archivos() { return archivos_; }
    // The scroll offset measured from the bottom.
    int desdeAbajo() const { return desdeAbajo_; }
    bool sinFoto(const QString& id) const { return fotosFallidas_.contains(id); }
    // The photo of that message could not be loaded: its row takes the card's height.
    void fotoFallida(const QString& id);

protected:
    void resizeEvent(QResizeEvent* event) override;
    QWidget* vistaDeFila(int fila) override;
    QString claveDeFila(int fila) const override;

private:
    struct Correccion {
        int desdeAbajo;
        int maximo;
        QString ultimoId;
        bool aplicada = false;
        int crecio = 0;
        int corregido = 0;
    };
    void alCambiarRango(int maximo);
    void terminarCorreccion();
    void anclar(int maximo);
    QString ultimoId() const;

    QString conversacionId_;
    ServiciosDeArchivos& archivos_;
    QHash<QString, int>* memoria_;
    MensajesModel modelo_;
    BurbujaDelegate* delegado_;
    QLabel* vacio_;
    int desdeAbajo_ = 0;
    bool anclando_ = false;
    std::optional<Correccion> correccion_;
    QSet<QString> fotosFallidas_;
};
