#pragma once

#include "domain/entities/automation.h"
#include "presentation/widgets/iconos.h"
#include "presentation/widgets/modelo_de_filas.h"

#include <QColor>
#include <QCoro/QCoroTask>
#include <QPointer>
#include <QStyledItemDelegate>
#include <QWidget>

#include <memory>
#include <vector>

class AppListView;
class AutomationProvider;
class EmptyState;
class QPushButton;
struct AppTheme;

// How a queued message's state shows: "Programado", "Enviado", "Falló" or "Cancelado", with
// its glyph and colour.
struct AspectoDelEnvio {
    QString etiqueta;
    QColor color;
    Icono glifo;
};
AspectoDelEnvio aspectoDelEnvio(ScheduledStatus estado, const AppTheme& tema);

// When a message went or goes: "Enviado el " and `sentAt` for a sent one that has it, else
// "Programado para el " and `sendAt`, as "d MMM HH:mm" in local time.
QString cuandoDelEnvio(const ScheduledMessage& mensaje);

// The send queue as its list shows it, in the holder's order (newest `sendAt` first). Each
// row's texts are worked out once, when the queue is put in.
class ColaDeEnviosModel : public ModeloDeFilas {
    Q_OBJECT
public:
    enum Rol {
        // Qt::DisplayRole: displayName().
        IdRol = Qt::UserRole + 1,
        EstadoRol,  // ScheduledStatus as an int
        MensajeRol,
        CanalRol,
        CuandoRol,      // cuandoDelEnvio()
        ReferenciaRol,  // "ref " and the reference, or empty
        ErrorRol,       // or empty
        CancelableRol,  // pending: the row offers "Cancelar envío"
    };

    using ModeloDeFilas::ModeloDeFilas;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

    // The rows change in place when the queue holds the same messages in the same order;
    // otherwise the model is reset.
    void poner(std::vector<ScheduledMessage> mensajes);
    const ScheduledMessage& mensaje(int fila) const { return filas_[std::size_t(fila)].mensaje; }

private:
    struct Fila {
        ScheduledMessage mensaje;
        QString nombre;
        QString cuando;
    };
    std::vector<Fila> filas_;
};

// Paints a queued message as a card: the state pill, the name and, for a pending one, the
// cancel button; the message on up to two lines; a wrapping row of the channel pill, when it
// goes and the reference; the error in the error colour. Cards are kSeparacion apart, the
// last one followed by room of its own; each is measured once per width, and only in view
// (installed as the view's event filter).
class TarjetaDeEnvio : public QStyledItemDelegate {
    Q_OBJECT
public:
    static constexpr int kSeparacion = 12;

    explicit TarjetaDeEnvio(QObject* parent = nullptr);
    ~TarjetaDeEnvio() override;

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    // Where a card in `fila` has its cancel button.
    static QRect cancelarEn(const QRect& fila);
    // The rows' heights are measured again (the model changed).
    void olvidarMedidas();

Q_SIGNALS:
    void cancelar(const QString& id);

protected:
    // The view it is installed on says when it shows, to lay the cards out at their width.
    bool eventFilter(QObject* vigilado, QEvent* evento) override;
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override;
    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override;

private:
    struct Medidas;
    Medidas& medidas(const QFont& base) const;

    mutable std::unique_ptr<Medidas> medidas_;
    mutable std::vector<int> altos_;
    mutable int anchoMedido_ = -1;
    // Some size was given while the view was out of view.
    mutable bool estimado_ = false;
};

// The "Cola" tab: the holder's queue whatever its load state. Empty, it says so ("cola-vacia");
// otherwise "Enviar ya lo que toque" ("cola-enviar") above the list of cards ("cola-lista").
// A run reports the server's count, or its failure as an error; "Cancelar envío" cancels a
// pending message without asking. Key: "cola".
class QueueTab : public QWidget {
    Q_OBJECT
public:
    explicit QueueTab(AutomationProvider& automatizaciones, QWidget* parent = nullptr);

    AppListView* lista() const { return lista_; }
    ColaDeEnviosModel* modelo() const { return modelo_; }
    QPushButton* enviarYa() const { return enviar_; }

private:
    void pintar();
    QCoro::Task<void> enviar();
    QCoro::Task<void> cancelar(QString id);

    AutomationProvider& automatizaciones_;
    ColaDeEnviosModel* modelo_;
    TarjetaDeEnvio* tarjetas_;
    AppListView* lista_;
    QPushButton* enviar_;
    QWidget* conMensajes_;
    EmptyState* vacia_;
};
