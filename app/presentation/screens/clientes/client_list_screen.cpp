/*
 * Shows the businesses as painted cards, with search, an active-only filter, notices and ways into
 * the detail, creation and incident screens. The provider holds the data and the filters: controls
 * write to it, its change signal runs one refresh, and that refresh copies the state back into the
 * controls, the model and the visible page. Cards are not widgets; a delegate draws them from a
 * layout that is computed again for measuring, painting and tooltips, so those three must use the
 * same inputs. Sheets are awaited in coroutines that check that the screen still exists before
 * touching it.
 */
#include "presentation/screens/clientes/client_list_screen.h"

#include "core/theme/app_theme.h"
#include "core/theme/colores.h"
#include "core/theme/responsive.h"
#include "core/utils/clock.h"
#include "presentation/providers/client_provider.h"
#include "presentation/screens/clientes/client_form_sheet.h"
#include "presentation/screens/clientes/incidencias_screen.h"
#include "presentation/widgets/app_card.h"
#include "presentation/widgets/app_list_view.h"
#include "presentation/widgets/boton_flotante.h"
#include "presentation/widgets/campos.h"
#include "presentation/widgets/channel_chip.h"
#include "presentation/widgets/content_container.h"
#include "presentation/widgets/estados.h"
#include "presentation/widgets/iconos.h"
#include "presentation/widgets/modelo_de_filas.h"
#include "presentation/widgets/pila_de_paginas.h"
#include "presentation/widgets/tirar_para_refrescar.h"

#include <QHBoxLayout>
#include <QHelpEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QResizeEvent>
#include <QStackedWidget>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QToolButton>
#include <QToolTip>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <utility>

// Counts full 24-hour periods, not calendar dates: a message from 23 hours ago is still "Activo
// hoy", and one from 47 hours ago gives 169200 / 86400 = 1, "Ayer". Without a date there is no
// activity to report.
QString ultimaActividad(const std::optional<QDateTime>& lastMessageAt, const QDateTime& ahora) {
    if (!lastMessageAt) {
        return QStringLiteral("Sin actividad");
    }
    // The floor of zero keeps a message stamped slightly ahead of this clock from giving a
    // negative number of days.
    const qint64 dias = std::max<qint64>(0, lastMessageAt->secsTo(ahora) / 86400);
    if (dias == 0) {
        return QStringLiteral("Activo hoy");
    }
    if (dias == 1) {
        return QStringLiteral("Ayer");
    }
    if (dias < 30) {
        return QStringLiteral("Hace ") + QString::number(dias) + QStringLiteral(" días");
    }
    // A month is a flat 30 days with the rest dropped: 59 days give 1, "Hace un mes", and 60 give
    // "Hace 2 meses". Years are not used, so 365 days read as 12 months.
    const qint64 meses = dias / 30;
    return meses == 1 ? QStringLiteral("Hace un mes")
                      : QStringLiteral("Hace ") + QString::number(meses) + QStringLiteral(" meses");
}

// The order of the tests matters. A missing rate comes first, so any other result guarantees that
// resolutionRate holds a value, and the card painter relies on that when it reads it.
Salud saludDe(const Client& cliente) {
    if (!cliente.resolutionRate) {
        return Salud::sinEstrenar;
    }
    // With under 20 messages the rate says little, so it gets no verdict: 3 messages at 0 % give
    // `pocos`, not `roja`.
    if (cliente.botMessages < 20) {
        return Salud::pocos;
    }
    const qint64 tasa = *cliente.resolutionRate;
    // The limits belong to the better band: 44 is red, 45 and 69 are amber, 70 is green.
    return tasa < 45 ? Salud::roja : tasa < 70 ? Salud::ambar : Salud::verde;
}

// Repeats the tests of saludDe() in the same order, so the limit of 20 has to change in both
// places. An empty result means that there is nothing to explain, and the delegate then shows no
// tooltip.
QString ayudaDeSalud(const Client& cliente) {
    if (!cliente.resolutionRate) {
        return {};
    }
    if (cliente.botMessages < 20) {
        return QStringLiteral("Solo ") + QString::number(cliente.botMessages) +
               QStringLiteral(" mensajes atendidos: todavía es pronto para sacar conclusiones.");
    }
    return QStringLiteral("Resuelve ") + QString::number(*cliente.resolutionRate) +
           QStringLiteral(" de cada 100 mensajes sin pasar a una persona. ") +
           QString::number(cliente.handedOver) + QStringLiteral(" derivados de ") +
           QString::number(cliente.botMessages) + QStringLiteral(".");
}

QColor colorDeSalud(Salud salud, const QColor& gris) {
    // The cases are listed without a default so that a compiler can warn when a new value has no
    // colour; the two states without a verdict share the grey.
    switch (salud) {
        case Salud::roja:
            return QColor::fromRgba(AppColors::kRojo);
        case Salud::ambar:
            return QColor::fromRgba(AppColors::kAmbar);
        case Salud::verde:
            return QColor::fromRgba(AppColors::kVerde);
        case Salud::sinEstrenar:
        case Salud::pocos:
            break;
    }
    return gris;
}

// Red is kept for a business that was in use and went quiet. One that is switched off, or whose
// bot has not handled a message, stays grey however old its last activity is.
bool actividadEnRojo(const Client& cliente, const QDateTime& ahora) {
    return cliente.isActive && cliente.botMessages > 0 && cliente.isDormant(ahora);
}

// The order of this list is the order on the card. planoDe() measures the entries and paint()
// draws them by the same index, so both must call this function for the same client.
std::vector<DatoDeCliente> datosDe(const Client& c) {
    std::vector<DatoDeCliente> datos{
        {Icono::libro, c.faqs,
         c.faqs == 1 ? QStringLiteral("respuesta") : QStringLiteral("respuestas"),
         c.isActive && c.faqs == 0},
        {Icono::conversaciones, c.conversations, QStringLiteral("chats"), false},
        {Icono::calendario, c.conversationsLast7Days, QStringLiteral("en 7 días"), false},
        {Icono::personas, c.users,
         c.users == 1 ? QStringLiteral("usuario") : QStringLiteral("usuarios"), false},
    };
    // The pending figure appears only when there is something to approve, so the list has four or
    // five entries.
    if (c.faqsPending > 0) {
        datos.push_back({Icono::relojDeArena, c.faqsPending, QStringLiteral("por aprobar"), true});
    }
    return datos;
}

namespace {

constexpr int kHuecoEntreTarjetas = 12;
constexpr int kRellenoDeTarjeta = 16;
constexpr int kAnchoDeSalud = 84;

// A colour as text on `fondo`: darkened until it reads at 4.5:1.
QColor tintaSobre(QColor color, const QColor& fondo) {
    // Each turn divides the brightness by 1.12, so twelve turns leave about a quarter of it. The
    // limit ends the loop for a pair of colours that does not reach the contrast.
    for (int vuelta = 0; vuelta < 12 && contraste(color, fondo) < 4.5; ++vuelta) {
        color = color.darker(112);
    }
    return color;
}

}  // namespace

// The businesses that the list shows, in the provider's order.
class ClientesModel final : public ModeloDeFilas {
public:
    using ModeloDeFilas::ModeloDeFilas;

    // Gives reemplazarFilas() the client's id as the key of a row, since a position or a name can
    // change between two loads.
    void poner(std::vector<Client> clientes) {
        reemplazarFilas(clientes_, std::move(clientes), [](const Client& c) { return c.id; });
    }
    // Does no range check, so the caller needs a valid row. The reference points into the vector
    // and must not be kept past the next poner().
    const Client& cliente(int fila) const { return clientes_[std::size_t(fila)]; }

    int rowCount(const QModelIndex& padre = {}) const override {
        // A flat list: a row has no children, so any valid parent reports zero.
        return padre.isValid() ? 0 : int(clientes_.size());
    }
    QVariant data(const QModelIndex& indice, int rol) const override {
        if (!indice.isValid() || indice.row() >= rowCount()) {
            return {};
        }
        // The name is enough for keyboard search and screen readers. The delegate skips the roles
        // and reads the whole Client through cliente().
        if (rol == Qt::DisplayRole || rol == Qt::AccessibleTextRole) {
            return cliente(indice.row()).name;
        }
        return {};
    }

private:
    std::vector<Client> clientes_;
};

namespace {

// Where the parts of one business card go at a width; the card's painter and its height agree
// through it.
struct PlanoDeTarjeta {
    // The visible card alone, without the gap that follows it.
    QRect tarjeta;
    QRect salud;
    QRect nombre;
    // Stays an empty rectangle for an active business, which has no tag.
    QRect etiqueta;
    QRect correo;
    // One rectangle per entry of datosDe(), in the same order; `canales` matches the client's
    // channels in the same way.
    std::vector<QRect> datos;
    std::vector<QRect> canales;
    QRect actividad;
    // The height of the row in the list: the card plus the gap below it.
    int alto = 0;
};

// The fonts of a card, made from the view's font with fixed pixel sizes. Measuring and painting
// must both start from the same base font, or the texts would not fit the boxes computed for them.
struct LetrasDeTarjeta {
    QFont nombre;
    QFont pequena;
    QFont numero;
    QFont salud;
    QFont etiqueta;

    explicit LetrasDeTarjeta(const QFont& base)
        : nombre(base), pequena(base), numero(base), salud(base), etiqueta(base) {
        nombre.setPixelSize(16);
        nombre.setWeight(QFont::DemiBold);
        pequena.setPixelSize(12);
        numero.setPixelSize(13);
        numero.setWeight(QFont::DemiBold);
        salud.setPixelSize(22);
        salud.setWeight(QFont::Bold);
        etiqueta.setPixelSize(11);
        etiqueta.setWeight(QFont::DemiBold);
    }
};

// The width a text takes, rounded up, so that it is never elided in a box of that width.
int anchoDe(const QFont& letra, const QString& texto) {
    // An advance of 41.2 gives 42 + 1 = 43 pixels; the extra one is a margin over the rounding.
    return int(std::ceil(QFontMetricsF(letra).horizontalAdvance(texto))) + 1;
}

QSize medidaDeEtiqueta(const QString& texto, const QFont& letra) {
    // Leaves 6 pixels at each side and 2 above and below, since the text is drawn centred in the
    // box.
    return {anchoDe(letra, texto) + 12, QFontMetrics(letra).height() + 4};
}

int anchoDeDato(const DatoDeCliente& d, const LetrasDeTarjeta& l) {
    // Icon 16, gap 4, number, gap 4, label. paint() places the number at +20 and the label at +24
    // plus the number's width, so these figures must change together.
    return 16 + 4 + anchoDe(l.numero, QString::number(d.numero)) + 4 +
           anchoDe(l.pequena, d.etiqueta);
}

// Lays `anchos` left to right from `x0` to `x1`, wrapping, `alto` per line; gives the rects and
// moves `y` below the last line.
std::vector<QRect> enFilas(const std::vector<int>& anchos, int x0, int x1, int& y, int alto,
                           int hueco) {
    std::vector<QRect> rects;
    int x = x0;
    for (const int ancho : anchos) {
        // The first item of a line never wraps, so one wider than the line does not leave an empty
        // line above it; it is cut to the line's width instead. With widths 100, 100, 100, a gap
        // of 10 and a line from 0 to 250, the items start at 0 and 110, and the third would end at
        // 320, so it opens a second line.
        if (x > x0 && x + ancho > x1) {
            x = x0;
            y += alto + 6;
        }
        rects.emplace_back(x, y, std::min(ancho, x1 - x0), alto);
        x += ancho + hueco;
    }
    // An empty list takes no height and leaves `y` where it was; planoDe() counts on this for a
    // client without channels.
    if (!anchos.empty()) {
        y += alto;
    }
    return rects;
}

// Walks down the card with `y` as the cursor, each block starting where the previous one ended.
// Only the left, top and width of `caja` are read, which lets sizeHint() pass a made-up height and
// still get the one that paint() will use.
PlanoDeTarjeta planoDe(const Client& c, const QRect& caja, const LetrasDeTarjeta& l,
                       const QString& actividad) {
    PlanoDeTarjeta p;
    const int izquierda = caja.left() + kRellenoDeTarjeta;
    const int derecha = caja.right() - kRellenoDeTarjeta;
    int y = caja.top() + kRellenoDeTarjeta;
    const QFontMetrics deNombre(l.nombre);
    const QFontMetrics dePequena(l.pequena);
    // QRect::right() is the last pixel inside. For a box 600 wide at 0 it is 599, so `derecha` is
    // 583, the health box starts at 499 and the name and e-mail must end by 487.
    p.salud = QRect(derecha - kAnchoDeSalud, y, kAnchoDeSalud, 44);
    const int finDelTexto = p.salud.left() - 12;
    const QSize etiqueta =
        c.isActive ? QSize() : medidaDeEtiqueta(QStringLiteral("Desactivado"), l.etiqueta);
    // The name takes its own width so that the tag can sit right after it. A long name gives way:
    // the tag's width and 8 pixels of gap are kept free. The default QSize of an active client is
    // invalid and reserves nothing.
    const int anchoDelNombre =
        std::min(anchoDe(l.nombre, c.name),
                 finDelTexto - izquierda - (etiqueta.isValid() ? etiqueta.width() + 8 : 0));
    p.nombre = QRect(izquierda, y, std::max(0, anchoDelNombre), deNombre.height());
    if (etiqueta.isValid()) {
        // The 9 leaves the 8 pixels reserved above, because right() is still part of the name's
        // box.
        p.etiqueta =
            QRect(QPoint(p.nombre.right() + 9, y + (deNombre.height() - etiqueta.height()) / 2),
                  etiqueta);
    }
    y += deNombre.height() + 2;
    p.correo = QRect(izquierda, y, std::max(0, finDelTexto - izquierda), dePequena.height());
    // Continues below whichever is taller, the two text lines or the health box; the + 1 again
    // turns an inclusive bottom into the next free pixel.
    y = std::max(y + dePequena.height(), p.salud.bottom() + 1) + 12;

    std::vector<int> anchos;
    for (const DatoDeCliente& d : datosDe(c)) {
        anchos.push_back(anchoDeDato(d, l));
    }
    // A line is at least 18 high so that the 16-pixel icon fits even with a small font.
    p.datos = enFilas(anchos, izquierda, derecha, y, std::max(18, dePequena.height()), 18);
    y += 12;

    std::vector<int> chips;
    int altoDeChip = 0;
    for (const QString& canal : c.channels) {
        // Measured with the same flag and font that paint() gives to ChannelChip::pintar(), so
        // that each chip fits its rectangle.
        const QSize m = ChannelChip::medida(canal, false, l.pequena);
        chips.push_back(m.width());
        altoDeChip = std::max(altoDeChip, m.height());
    }
    const int anchoDeActividad = anchoDe(l.pequena, actividad);
    const int altoDeFila = std::max(altoDeChip, dePequena.height());
    // A separate cursor, because enFilas() moves it below the last chip line while `y` is still
    // needed as the top of the first.
    int yChips = y;
    p.canales = enFilas(chips, izquierda, derecha, yChips, altoDeFila, 6);
    // The activity text sits at the end of the last chip line when it fits there.
    const int finDeChips = p.canales.empty() ? izquierda : p.canales.back().right() + 12;
    // If the last chip ends at 200, the text may start from 212. At 80 wide it needs 292, which is
    // within 583, so it is set against the right edge, from 503.
    if (finDeChips + anchoDeActividad <= derecha) {
        const int yFila = p.canales.empty() ? y : p.canales.back().top();
        p.actividad = QRect(derecha - anchoDeActividad, yFila, anchoDeActividad, altoDeFila);
        // With chips, yChips is already below their last line. Without them enFilas() did not move
        // it, so the height of the activity text is added here.
        y = p.canales.empty() ? y + altoDeFila : yChips;
    } else {
        // Otherwise the text gets a line of its own, cut to the inner width of the card when it is
        // longer than that.
        y = yChips + 6;
        p.actividad = QRect(derecha - std::min(anchoDeActividad, derecha - izquierda), y,
                            std::min(anchoDeActividad, derecha - izquierda), altoDeFila);
        y += altoDeFila;
    }
    y += kRellenoDeTarjeta;
    // The card ends where its content does. The row that the view gives to paint() is taller, with
    // the gap and perhaps the room at the end, so the background must be drawn on this rectangle
    // and not on the row.
    p.tarjeta = QRect(caja.left(), caja.top(), caja.width(), y - caja.top());
    p.alto = p.tarjeta.height() + kHuecoEntreTarjetas;
    return p;
}

// One business as a card (`_ClientCard`): everything painted as plain text, faded when it is
// inactive.
class PintorDeCliente final : public QStyledItemDelegate {
public:
    // Keeps a reference to the clock, which must outlive the delegate.
    PintorDeCliente(Clock& reloj, QObject* parent) : QStyledItemDelegate(parent), reloj_(reloj) {}

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& indice) const override {
        // The view asks with an empty rectangle: the card takes the viewport's width.
        const auto* vista = qobject_cast<const QAbstractItemView*>(option.widget);
        // Prefers the viewport's width, then the option's, then 600 so that a view not yet laid
        // out still gets a usable height.
        const int ancho = vista && vista->viewport()->width() > 0 ? vista->viewport()->width()
                          : option.rect.width() > 0               ? option.rect.width()
                                                                  : 600;
        const Client& c = clienteDe(indice);
        const PlanoDeTarjeta p = planoDe(c, QRect(0, 0, ancho, 1000), LetrasDeTarjeta(option.font),
                                         ultimaActividad(c.lastMessageAt, reloj_.ahora()));
        // Room under the last card for the floating button.
        const bool ultima = indice.row() == indice.model()->rowCount() - 1;
        // ajustarAlAncho() sets this property on the list. A missing one converts to 0 and adds no
        // room.
        const int hueco =
            ultima && option.widget ? option.widget->property("huecoAlFinal").toInt() : 0;
        return {ancho, p.alto + hueco};
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& indice) const override {
        const AppTheme& tema = AppTheme::of(option.widget ? option.widget->window() : nullptr);
        const Client& c = clienteDe(indice);
        // Read once, so that the activity text and the decision to paint it red refer to the same
        // moment.
        const QDateTime ahora = reloj_.ahora();
        const QString actividad = ultimaActividad(c.lastMessageAt, ahora);
        const LetrasDeTarjeta l(option.font);
        const PlanoDeTarjeta p = planoDe(c, option.rect, l, actividad);
        const QColor gris = tema.onSurfaceVariant;

        // The view uses one painter for its rows; without the matching restore() the opacity of an
        // inactive card would carry over to the next ones.
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        painter->setOpacity(c.isActive ? 1.0 : 0.55);
        pintarTarjetaDeLista(*painter, option, p.tarjeta);

        // Cuts the text with an ellipsis at the width of its box, so long names and addresses do
        // not run into the health figure.
        const auto texto = [&](const QRect& r, const QFont& letra, const QColor& color,
                               const QString& t, Qt::Alignment a = Qt::AlignLeft) {
            painter->setFont(letra);
            painter->setPen(color);
            painter->drawText(r, a | Qt::AlignVCenter | Qt::TextSingleLine,
                              QFontMetrics(letra).elidedText(t, Qt::ElideRight, r.width()));
        };
        texto(p.nombre, l.nombre, tema.onSurface, c.name);
        if (!c.isActive) {
            pintarEtiqueta(*painter, p.etiqueta, QStringLiteral("Desactivado"), gris, l.etiqueta,
                           tema.surface);
        }
        // A missing and an empty e-mail both show the slug. Because value_or() turns a missing one
        // into an empty string, the optional is read only when it holds something.
        texto(p.correo, l.pequena, gris,
              c.contactEmail.value_or(QString()).isEmpty() ? c.slug : *c.contactEmail);

        // The health figure.
        const Salud salud = saludDe(c);
        // This branch takes the clients without a rate, which makes reading *c.resolutionRate in
        // the other one valid. A client with few messages still shows its percentage there, in
        // grey.
        if (salud == Salud::sinEstrenar) {
            const QSize m = medidaDeEtiqueta(QStringLiteral("Sin estrenar"), l.etiqueta);
            pintarEtiqueta(*painter,
                           QRect(QPoint(p.salud.right() - m.width() + 1, p.salud.top()), m),
                           QStringLiteral("Sin estrenar"), gris, l.etiqueta, tema.surface);
        } else {
            const QColor color = tintaSobre(colorDeSalud(salud, gris), tema.surface);
            const int alto = QFontMetrics(l.salud).height();
            texto(QRect(p.salud.left(), p.salud.top(), p.salud.width(), alto), l.salud, color,
                  QString::number(*c.resolutionRate) + u'%', Qt::AlignRight);
            texto(QRect(p.salud.left(), p.salud.top() + alto, p.salud.width(),
                        QFontMetrics(l.pequena).height()),
                  l.pequena, gris, QStringLiteral("resuelto"), Qt::AlignRight);
        }

        // The figures.
        const std::vector<DatoDeCliente> datos = datosDe(c);
        const QColor ambar = QColor::fromRgba(AppColors::kAmbar);
        // The figures are computed again here, apart from the layout, so the loop stops at the
        // shorter of the two lists.
        for (std::size_t i = 0; i < datos.size() && i < p.datos.size(); ++i) {
            const DatoDeCliente& d = datos[i];
            const QRect& r = p.datos[i];
            pintarIcono(*painter, d.icono, QRectF(r.left(), r.center().y() - 8, 16, 16),
                        d.resaltado ? ambar : gris);
            const QString numero = QString::number(d.numero);
            const int anchoNumero = anchoDe(l.numero, numero);
            // The icon keeps the plain amber, but the number is text and gets the darkened one so
            // that it can be read on the card.
            texto(QRect(r.left() + 20, r.top(), anchoNumero, r.height()), l.numero,
                  d.resaltado ? tintaSobre(ambar, tema.surface) : tema.onSurface, numero);
            const int x = r.left() + 24 + anchoNumero;
            texto(QRect(x, r.top(), std::max(0, r.right() - x + 1), r.height()), l.pequena, gris,
                  d.etiqueta);
        }

        for (int i = 0; i < c.channels.size() && std::size_t(i) < p.canales.size(); ++i) {
            ChannelChip::pintar(*painter, p.canales[std::size_t(i)], c.channels[i], false,
                                l.pequena);
        }
        const QColor colorDeActividad =
            actividadEnRojo(c, ahora) ? tintaSobre(QColor::fromRgba(AppColors::kRojo), tema.surface)
                                      : gris;
        texto(p.actividad, l.pequena, colorDeActividad, actividad, Qt::AlignRight);
        painter->restore();
    }

    bool helpEvent(QHelpEvent* evento, QAbstractItemView* vista, const QStyleOptionViewItem& option,
                   const QModelIndex& indice) override {
        if (evento->type() == QEvent::ToolTip && indice.isValid()) {
            const Client& c = clienteDe(indice);
            // The delegate stores no positions, so the layout is rebuilt from the same rectangle,
            // font and clock to learn where the health box lies under the mouse.
            const PlanoDeTarjeta p = planoDe(c, option.rect, LetrasDeTarjeta(option.font),
                                             ultimaActividad(c.lastMessageAt, reloj_.ahora()));
            const QString ayuda = ayudaDeSalud(c);
            if (!ayuda.isEmpty() && p.salud.contains(evento->pos())) {
                // Passing the box makes Qt hide the tooltip once the mouse leaves it, though it is
                // still over the same card.
                QToolTip::showText(evento->globalPos(), ayuda, vista, p.salud);
                return true;
            }
            // Away from the figure an earlier tooltip is taken down, and returning true keeps the
            // default handling from running.
            QToolTip::hideText();
            return true;
        }
        return QStyledItemDelegate::helpEvent(evento, vista, option, indice);
    }

private:
    static const Client& clienteDe(const QModelIndex& indice) {
        // The cast is unchecked: the view has to hold a ClientesModel directly, and a proxy model
        // put in between would break it.
        return static_cast<const ClientesModel*>(indice.model())->cliente(indice.row());
    }

    // `_Etiqueta`: a small label on a 12 % tint of its colour.
    static void pintarEtiqueta(QPainter& painter, const QRect& r, const QString& t,
                               const QColor& color, const QFont& letra, const QColor& fondo) {
        QPainterPath forma;
        forma.addRoundedRect(QRectF(r), r.height() / 2.0, r.height() / 2.0);
        painter.fillPath(forma, conOpacidad(color, 0.12));
        painter.setFont(letra);
        painter.setPen(tintaSobre(color, fondo));
        painter.drawText(r, Qt::AlignCenter | Qt::TextSingleLine, t);
    }

    Clock& reloj_;
};

// A notice (`_Aviso`): a box tinted with its colour, its glyph and its text in that colour.
QLabel* aviso(Icono glifo, const char* rol, const QString& clave, const QString& ayuda,
              QHBoxLayout* fila, QWidget* parent, const QColor& color) {
    // Returns the text label, not the box. mostrarAvisos() fills the label and reaches the box
    // through parentWidget(), so the label has to stay a direct child of it.
    auto* caja = new QFrame(parent);
    caja->setObjectName(clave);
    caja->setProperty("rol", QString::fromLatin1(rol));
    caja->setToolTip(ayuda);
    auto* dentro = new QHBoxLayout(caja);
    dentro->setContentsMargins(12, 8, 12, 8);
    dentro->setSpacing(8);
    auto* marca = new QLabel(caja);
    marca->setPixmap(icono(glifo, color).pixmap(18, 18));
    dentro->addWidget(marca, 0, Qt::AlignTop);
    QLabel* texto = textoPlano(QString(), caja);
    texto->setObjectName(clave + QStringLiteral("-texto"));
    texto->setWordWrap(true);
    dentro->addWidget(texto, 1);
    fila->addWidget(caja, 1);
    return texto;
}

QString contados(int n, const char* uno, const char* varios) {
    // The two texts differ in form: `uno` is the whole sentence for one, while `varios` follows
    // the number and so begins with a space. 3 gives "3 clientes sin…".
    return n == 1 ? QString::fromUtf8(uno) : QString::number(n) + QString::fromUtf8(varios);
}

}  // namespace

// Builds every widget before the first mostrar() and ajustarAlAncho(), since both use members set
// along the way, such as the search field, the body pages and the floating button.
ClientListScreen::ClientListScreen(ServiciosDeLaFicha servicios, QWidget* parent)
    : QWidget(parent), servicios_(std::move(servicios)) {
    setObjectName(QStringLiteral("clientes-screen"));
    auto* raiz = new QVBoxLayout(this);
    raiz->setContentsMargins(0, 0, 0, 0);

    auto* base = new QWidget;
    base->setProperty("rol", QStringLiteral("pagina"));
    base->setAttribute(Qt::WA_StyledBackground);
    auto* exterior = new QVBoxLayout(base);
    exterior->setContentsMargins(0, 0, 0, 0);
    auto* columnaW = new QWidget;
    auto* columna = new QVBoxLayout(columnaW);
    columna->setContentsMargins(0, 0, 0, 0);
    columna->setSpacing(12);
    columna->addWidget(cabecera(columnaW));

    avisos_ = new QWidget(columnaW);
    avisos_->setObjectName(QStringLiteral("clientes-avisos"));
    auto* filaDeAvisos = new QHBoxLayout(avisos_);
    filaDeAvisos->setContentsMargins(0, 0, 0, 0);
    filaDeAvisos->setSpacing(12);
    sinConocimiento_ = aviso(Icono::bandejaDeSalida, "caja-ambar-tenue",
                             QStringLiteral("clientes-aviso-conocimiento"),
                             QStringLiteral("Su bot no puede responder nada todavía."),
                             filaDeAvisos, avisos_, QColor::fromRgba(AppColors::kAmbar));
    dormidos_ = aviso(Icono::pausa, "caja-roja-tenue", QStringLiteral("clientes-aviso-dormidos"),
                      QStringLiteral("Tuvieron conversaciones y dejaron de tenerlas."),
                      filaDeAvisos, avisos_, QColor::fromRgba(AppColors::kRojo));
    columna->addWidget(avisos_);
    columna->addWidget(filtros(columnaW));

    // Holds one page for each situation: loading, error, no clients, no matches and the list.
    // mostrar() chooses which is seen.
    cuerpo_ = new QStackedWidget(columnaW);
    cuerpo_->setObjectName(QStringLiteral("clientes-cuerpo"));
    cargando_ = cargandoCentrado(QStringLiteral("clientes-cargando"), cuerpo_);
    cuerpo_->addWidget(cargando_);
    // An empty holder with a layout; mostrar() puts a new ErrorState into it for each error.
    error_ = new QWidget(cuerpo_);
    (new QVBoxLayout(error_))->setContentsMargins(0, 0, 0, 0);
    cuerpo_->addWidget(error_);
    auto* vacio = new EmptyState(
        Icono::tienda, QStringLiteral("Todavía no tienes clientes"),
        QStringLiteral("Da de alta un negocio y tendrá su bot, su base de conocimiento y sus "
                       "conversaciones, separados de los demás."),
        QStringLiteral("Dar de alta el primero"), [this] { nuevoCliente(); }, cuerpo_);
    vacio->setObjectName(QStringLiteral("clientes-vacio"));
    sinClientes_ = vacio;
    cuerpo_->addWidget(sinClientes_);
    auto* sinNada = new EmptyState(Icono::lupa, QStringLiteral("Sin resultados"),
                                   QStringLiteral("Ningún cliente coincide con esa búsqueda."),
                                   std::nullopt, {}, cuerpo_);
    sinNada->setObjectName(QStringLiteral("clientes-sin-resultados"));
    sinResultados_ = sinNada;
    cuerpo_->addWidget(sinResultados_);

    modelo_ = new ClientesModel(this);
    lista_ = new AppListView(cuerpo_);
    lista_->setObjectName(QStringLiteral("clientes-lista"));
    lista_->setProperty("rol", QStringLiteral("lista-de-tarjetas"));
    lista_->setItemDelegate(new PintorDeCliente(servicios_.reloj, lista_));
    lista_->setSelectionMode(QAbstractItemView::NoSelection);
    // A card is as high as its figures and channels need at the list's width.
    lista_->setUniformItemSizes(false);
    lista_->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    lista_->setResizeMode(QListView::Adjust);
    lista_->setMouseTracking(true);
    lista_->setHasMore(false);
    lista_->setModel(modelo_);
    // Lets eventFilter() see the viewport's own resizes, which also happen without the screen
    // changing size.
    lista_->viewport()->installEventFilter(this);
    // A click, or Enter on the card that has the focus.
    const auto abrir = [this](const QModelIndex& indice) {
        if (indice.isValid()) {
            abrirFicha(modelo_->cliente(indice.row()));
        }
    };
    connect(lista_, &QListView::clicked, this, abrir);
    connect(lista_, &QListView::activated, this, abrir);
    new TirarParaRefrescar(lista_, [this]() { return servicios_.clientes.load(false); });
    cuerpo_->addWidget(lista_);
    columna->addWidget(cuerpo_, 1);

    exterior->addWidget(new ContentContainer(columnaW, ContentContainer::kDefaultMaxWidth, base));
    flotante_ = new BotonFlotante(Icono::mas, QStringLiteral("Nuevo"),
                                  QStringLiteral("clientes-nuevo-flotante"), base);
    connect(flotante_, &QPushButton::clicked, this, [this] { nuevoCliente(); });

    pila_ = new PilaDePaginas(base, this);
    raiz->addWidget(pila_);

    connect(&servicios_.clientes, &SessionNotifier::changed, this, [this] { mostrar(); });
    mostrar();
    ajustarAlAncho();
    // Loading waits for the event loop, when the screen is fully built. The idle test keeps the
    // data of a provider that was already loaded or is loading.
    QTimer::singleShot(0, this, [this] {
        if (servicios_.clientes.state() == LoadState::idle) {
            servicios_.clientes.load();
        }
    });
}

QWidget* ClientListScreen::cabecera(QWidget* parent) {
    auto* cabeza = new QWidget(parent);
    auto* fila = new QHBoxLayout(cabeza);
    fila->setContentsMargins(0, 0, 0, 0);
    fila->setSpacing(8);
    auto* textos = new QVBoxLayout;
    textos->setSpacing(2);
    textos->addWidget(tituloDePagina(QStringLiteral("Clientes"), this, cabeza));
    // Left empty here because its text depends on the load state; mostrar() writes it.
    subtitulo_ = rotulo(QString(), cabeza, "apagado");
    subtitulo_->setObjectName(QStringLiteral("clientes-cuenta"));
    textos->addWidget(subtitulo_);
    fila->addLayout(textos, 1);
    QToolButton* incidencias = botonDeIcono(Icono::advertencia, QStringLiteral("Incidencias"),
                                            QStringLiteral("clientes-incidencias"), cabeza);
    connect(incidencias, &QToolButton::clicked, this, [this] { abrirIncidencias(); });
    fila->addWidget(incidencias, 0, Qt::AlignVCenter);
    nuevo_ = new QPushButton(QStringLiteral("Nuevo cliente"), cabeza);
    nuevo_->setObjectName(QStringLiteral("clientes-nuevo"));
    nuevo_->setProperty("variante", QStringLiteral("filled"));
    nuevo_->setIcon(icono(Icono::mas, AppTheme::of(this).onPrimary));
    connect(nuevo_, &QPushButton::clicked, this, [this] { nuevoCliente(); });
    fila->addWidget(nuevo_, 0, Qt::AlignVCenter);
    return cabeza;
}

QWidget* ClientListScreen::filtros(QWidget* parent) {
    auto* caja = new QWidget(parent);
    caja->setObjectName(QStringLiteral("clientes-filtros"));
    auto* fila = new QHBoxLayout(caja);
    fila->setContentsMargins(0, 0, 0, 0);
    fila->setSpacing(12);
    // The field starts with what the provider kept, so field, clear button and list agree.
    buscar_ = new QLineEdit(servicios_.clientes.search(), caja);
    buscar_->setObjectName(QStringLiteral("clientes-buscar"));
    buscar_->setPlaceholderText(QStringLiteral("Buscar por negocio, identificador o correo…"));
    buscar_->setClearButtonEnabled(true);
    // textChanged rather than textEdited, so that the clear button resets the provider's search
    // too.
    connect(buscar_, &QLineEdit::textChanged, this,
            [this](const QString& texto) { servicios_.clientes.setSearch(texto); });
    fila->addWidget(buscar_, 1);
    soloActivos_ = new QPushButton(QStringLiteral("Solo activos"), caja);
    soloActivos_->setObjectName(QStringLiteral("clientes-solo-activos"));
    soloActivos_->setProperty("variante", QStringLiteral("chip"));
    soloActivos_->setCheckable(true);
    connect(soloActivos_, &QPushButton::toggled, this,
            [this](bool si) { servicios_.clientes.toggleOnlyActive(si); });
    fila->addWidget(soloActivos_, 0);
    // This stretch is item 2 of the row, after the field and the chip. ajustarAlAncho() addresses
    // it by that index, so adding a widget before it means changing the number there.
    fila->addStretch();
    return caja;
}

// The single refresh, run on each change of the provider. It reads all it needs from there, so it
// can be called at any time, including before the first load.
void ClientListScreen::mostrar() {
    ClientProvider& p = servicios_.clientes;
    const bool lista = p.state() == LoadState::ready;
    subtitulo_->setText(lista ? QString::number(p.activos()) + QStringLiteral(" activos de ") +
                                    QString::number(p.total())
                              : QStringLiteral("Los negocios que tienen tu bot"));
    mostrarAvisos();
    // While the user types, both texts are equal and the field is left alone, which keeps its
    // cursor in place. When they differ, the blocker stops the new text from going back to the
    // provider as another search.
    if (buscar_->text() != p.search()) {
        const QSignalBlocker quieto(buscar_);
        buscar_->setText(p.search());
    }
    {
        // Without the blocker, setting the check would raise toggled and call the provider again
        // from inside its own change signal.
        const QSignalBlocker quieto(soloActivos_);
        soloActivos_->setChecked(p.onlyActive());
    }
    switch (p.state()) {
        case LoadState::idle:
        case LoadState::loading:
            // Returns before the model is touched, so the rows of the last load stay in it behind
            // the loading page.
            cuerpo_->setCurrentWidget(cargando_);
            return;
        case LoadState::error: {
            // The message is given to the view when it is built, so a new error replaces the old
            // view instead of adding a second one to the layout.
            delete errorVista_;
            errorVista_ = new ErrorState(
                p.error().value_or(QStringLiteral("Error al cargar")),
                [this] { servicios_.clientes.load(); }, error_);
            errorVista_->setObjectName(QStringLiteral("clientes-error"));
            error_->layout()->addWidget(errorVista_);
            cuerpo_->setCurrentWidget(error_);
        }
            return;
        case LoadState::ready:
            break;
    }
    modelo_->poner(p.clients());
    // Tells an empty account from a filter without matches: a total of 0 offers to create the
    // first client, while a total of 5 with no rows says that nothing matches.
    if (p.total() == 0) {
        cuerpo_->setCurrentWidget(sinClientes_);
    } else if (modelo_->rowCount() == 0) {
        cuerpo_->setCurrentWidget(sinResultados_);
    } else {
        cuerpo_->setCurrentWidget(lista_);
    }
}

void ClientListScreen::mostrarAvisos() {
    ClientProvider& p = servicios_.clientes;
    const bool lista = p.state() == LoadState::ready;
    // Until the list is ready both counts are taken as 0, which hides the notices instead of
    // showing figures from another state.
    const int sin = lista ? p.sinPonerEnMarcha() : 0;
    const int dormidos = lista ? p.dormidos() : 0;
    sinConocimiento_->setText(
        contados(sin, "1 cliente sin conocimiento cargado", " clientes sin conocimiento cargado"));
    dormidos_->setText(contados(dormidos, "1 cliente sin actividad en dos semanas",
                                " clientes sin actividad en dos semanas"));
    sinConocimiento_->parentWidget()->setVisible(sin > 0);
    dormidos_->parentWidget()->setVisible(dormidos > 0);
    // The row itself is hidden as well, because an empty but visible one would still take the
    // column's spacing.
    avisos_->setVisible(sin > 0 || dormidos > 0);
}

void ClientListScreen::resizeEvent(QResizeEvent* evento) {
    QWidget::resizeEvent(evento);
    ajustarAlAncho();
}

bool ClientListScreen::eventFilter(QObject* objeto, QEvent* evento) {
    // The cards are measured at the list's width: a new width (a scroll bar that comes or
    // goes) measures them again.
    if (evento->type() == QEvent::Resize && objeto == lista_->viewport()) {
        const auto* cambio = static_cast<QResizeEvent*>(evento);
        // Height does not affect how a card is laid out, so only a change of width is worth
        // measuring every row again.
        if (cambio->size().width() != cambio->oldSize().width()) {
            // Put off until the resize has been delivered, so that the list is not laid out again
            // from inside its own resize event. The event is passed on below in either case.
            QTimer::singleShot(0, lista_, [l = QPointer<AppListView>(lista_)] {
                if (l) {
                    l->doItemsLayout();
                }
            });
        }
    }
    return QWidget::eventFilter(objeto, evento);
}

// Switches between the two layouts: a narrow screen has the floating button and a field that takes
// the row, a wide one the header button and a field fixed at 380 pixels by equal limits.
void ClientListScreen::ajustarAlAncho() {
    const bool movil = ResponsiveContext::isMobile(this);
    nuevo_->setVisible(!movil);
    flotante_->setVisible(movil);
    buscar_->setMaximumWidth(movil ? QWIDGETSIZE_MAX : 380);
    buscar_->setMinimumWidth(movil ? 0 : 380);
    // On a wide screen the spare width goes to the empty item at the end; on a narrow one that
    // item gets none, so the search field can grow.
    static_cast<QBoxLayout*>(buscar_->parentWidget()->layout())->setStretch(2, movil ? 0 : 1);
    // Room under the last card for the floating button.
    lista_->setProperty("huecoAlFinal", movil ? BotonFlotante::kHueco : 0);
    // The view does not notice a change of this property, so the rows are measured again here for
    // sizeHint() to read it.
    lista_->doItemsLayout();
}

// Takes the client by value because a reload can replace the model's rows while the sheet is open.
QCoro::Task<void> ClientListScreen::abrirFicha(Client cliente) {
    // A click that also activates the row opens one sheet.
    if (fichaAbierta_) {
        co_return;
    }
    // Set before the wait, so a second signal from the same click finds it on and leaves.
    fichaAbierta_ = true;
    const QPointer<ClientListScreen> vivo(this);
    const std::optional<bool> guardado =
        co_await showClientDetailSheet(this, servicios_, std::move(cliente));
    // The screen may have been destroyed during the wait; from here on no member can be touched
    // without this test.
    if (!vivo) {
        co_return;
    }
    fichaAbierta_ = false;
    // A sheet dismissed without an answer gives nullopt, which counts as nothing saved and causes
    // no reload.
    if (guardado.value_or(false)) {
        servicios_.clientes.load(false);
    }
}

QCoro::Task<void> ClientListScreen::nuevoCliente() {
    const QPointer<ClientListScreen> vivo(this);
    const std::optional<bool> creado =
        co_await showClientFormSheet(this, servicios_.clientes, servicios_.reloj);
    // The pointer is tested first, as servicios_ belongs to the screen. A form that was cancelled
    // or dismissed leaves the list as it is.
    if (vivo && creado.value_or(false)) {
        servicios_.clientes.load(false);
    }
}

void ClientListScreen::abrirIncidencias() {
    // The API pointer is optional in the services; without it the button does nothing, because the
    // incident screen takes a reference.
    if (!servicios_.api) {
        return;
    }
    pila_->apilar(new IncidenciasScreen(*servicios_.api, servicios_.reloj),
                  QStringLiteral("Incidencias"));
}
