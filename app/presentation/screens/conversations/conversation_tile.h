#pragma once

#include "domain/entities/conversation.h"
#include "presentation/widgets/modelo_de_filas.h"

#include <QDateTime>
#include <QStyledItemDelegate>

#include <optional>
#include <vector>

// How long ago `momento` was at `ahora`, in whole units: "ahora" (under a minute, or ahead),
// "hace 5 min", "hace 3 h", "ayer", "hace 4 d", and from 7 days on the day and month ("3 dic").
QString tiempoRelativo(const QDateTime& momento, const QDateTime& ahora);

// The waiting line of a tile: "Pidió una persona · " for a customer who asked for a person,
// "El bot no supo responder · " otherwise, then the wait in words; none without a wait.
std::optional<QString> lineaDeEspera(const Conversation& conversacion, const QDateTime& ahora);

// One page of the inbox as the list shows it; the texts of each tile are worked out when the
// page is put in, at that moment's time.
class ConversacionesModel : public ModeloDeFilas {
    Q_OBJECT
public:
    enum Rol {
        // Qt::DisplayRole: the display name.
        EtiquetaRol = Qt::UserRole + 1,  // "#7", or empty
        TiempoRol,                       // tiempoRelativo of the last message
        EsperaRol,                       // lineaDeEspera, or empty
        EsperandoRol,                    // the customer asked for a person (raised hand)
        UltimoRol,                       // the last message, or empty
        CanalRol,
        MensajesRol,  // the message count
        NoVistoRol,
        ElegidaRol,  // it is the open conversation
        IdRol,
    };

    using ModeloDeFilas::ModeloDeFilas;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

    // The rows change in place when the page holds the same conversations in the same order;
    // otherwise the model is reset.
    void poner(std::vector<Conversation> conversaciones, const QString& elegida,
               const QDateTime& ahora);
    const Conversation& conversacion(int fila) const { return filas_[size_t(fila)].conversacion; }
    // -1 when the page does not hold it.
    int filaDe(const QString& id) const;

private:
    struct Fila {
        Conversation conversacion;
        QString tiempo;
        QString espera;
        bool elegida = false;
    };
    std::vector<Fila> filas_;
};

// Paints a tile of the inbox: avatar, name, unseen dot, visitor number and time; the waiting
// line in amber; the last message on up to two lines; the channel pill and the message count.
// Tiles are 10 pixels apart; a tile is as tall as its lines.
class TarjetaDeConversacion : public QStyledItemDelegate {
    Q_OBJECT
public:
    static constexpr int kSeparacion = 10;

    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};
