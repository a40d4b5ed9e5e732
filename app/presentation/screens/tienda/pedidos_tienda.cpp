/*
 * Shows the orders that reach a shop from its web page as a list of cards, with chips to filter
 * them by state and buttons to move an order on, open its receipt or write to the customer. The
 * provider holds the orders, the filter and the marks of busy orders; when it signals a change,
 * `pintar` picks the page of the stack and hands the filtered orders to the model. The view asks
 * the tab for a card per row, and the card's buttons call back into the tab, which awaits the
 * provider and then rebuilds the cards. Row heights come from a sample card cached by shape, so
 * the card's constructor, `forma` and `altoDe` must change together. The tab can be destroyed
 * while a coroutine waits, so the tab's coroutines hold a QPointer to it.
 */
#include "presentation/screens/tienda/pedidos_tienda.h"

#include "core/archivos/guardar_archivo.h"
#include "core/navegador/abrir_whatsapp.h"
#include "core/pdf/recibo_pdf.h"
#include "core/theme/app_theme.h"
#include "core/theme/responsive.h"
#include "core/utils/numeros.h"
#include "core/utils/recursos.h"
#include "presentation/providers/pedidos_tienda_provider.h"
#include "presentation/widgets/app_card.h"
#include "presentation/widgets/app_sheet.h"
#include "presentation/widgets/app_snack.h"
#include "presentation/widgets/campos.h"
#include "presentation/widgets/estados.h"
#include "presentation/widgets/fila_desplazable.h"
#include "presentation/widgets/fila_que_se_parte.h"
#include "presentation/widgets/iconos.h"
#include "presentation/widgets/opciones.h"
#include "presentation/widgets/pedir_texto.h"
#include "presentation/widgets/preguntar.h"
#include "presentation/widgets/tirar_para_refrescar.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QStackedLayout>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <exception>
#include <memory>
#include <utility>

namespace {

// Space under each card, in pixels. It is the card's own bottom margin, `altoDe` takes it off the
// measured height and `sizeHint` adds it back, so the three uses must share this value.
constexpr int kHuecoEntrePedidos = 12;

QString numeroDelPedido(const PedidoTienda& p) {
    return QString::number(p.numero);
}

// Style role of the state label. Whatever is not one of the three states tested, a cancelled order
// included, ends in "error".
QString rolDelEstadoDePedido(const QString& estado) {
    if (estado == u"nuevo") {
        return QStringLiteral("etiqueta-secundaria");
    }
    if (estado == u"confirmado") {
        return QStringLiteral("primario");
    }
    if (estado == u"entregado") {
        return QStringLiteral("bien");
    }
    return QStringLiteral("error");
}

// Builds a card button whose object name is `clave`. The icon is tinted here because it is drawn
// in a given colour: "filled" wins over `enError`, so a filled button gets `onPrimary` even when
// it is marked as an error.
QPushButton* botonDePedido(const QString& texto, Icono glifo, const QString& clave,
                           const char* variante, QWidget* parent, bool enError = false) {
    auto* b = new QPushButton(textoDeBoton(texto), parent);
    b->setObjectName(clave);
    b->setProperty("variante", variante);
    const AppTheme& tema = AppTheme::of(parent);
    const QColor tinta = qstrcmp(variante, "filled") == 0 ? tema.onPrimary
                         : enError                        ? tema.error
                                                          : tema.primary;
    if (enError) {
        b->setProperty("error", true);
    }
    b->setIcon(icono(glifo, tinta));
    return b;
}

// A one-line text of the card, cut with "…" when it does not fit.
TituloRecortado* lineaDePedido(const QString& texto, QWidget* parent, const char* rol = nullptr) {
    auto* l = new TituloRecortado(texto, parent);
    if (rol) {
        l->setProperty("rol", rol);
    }
    return l;
}

// Measures rows of the list: a row's height is its card's, worked out by the view.
class MedidaDePedido final : public QStyledItemDelegate {
public:
    // The view is also the QObject parent, so the delegate is deleted with it. The model is held
    // by reference and must outlive both.
    MedidaDePedido(VistaDePedidos* vista, PedidosTiendaModel& modelo)
        : QStyledItemDelegate(vista), vista_(vista), modelo_(modelo) {}
    // Takes the width from the viewport, not from `option`, because the cached heights are tied to
    // that width. A card cached at 140 gives a row of 152, gap included.
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        const int ancho = vista_->viewport()->width();
        return {ancho, vista_->altoDe(modelo_.pedido(index.row()), ancho) + kHuecoEntrePedidos};
    }
    // Draws nothing on purpose: what is seen in a row is the card widget made by `vistaDeFila`,
    // and default painting would put the DisplayRole text behind it.
    void paint(QPainter*, const QStyleOptionViewItem&, const QModelIndex&) const override {}

private:
    VistaDePedidos* vista_;
    PedidosTiendaModel& modelo_;
};

}  // namespace

// The card.

TarjetaPedido::TarjetaPedido(const PedidoTienda& pedido, bool ocupado, Acciones acciones,
                             QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("pedido-") + pedido.id);
    auto* exterior = new QVBoxLayout(this);
    // The gap belongs to the card itself, so a measured card already includes it.
    exterior->setContentsMargins(0, 0, 0, kHuecoEntrePedidos);
    auto* cuerpo = new QWidget;
    auto* columna = new QVBoxLayout(cuerpo);
    columna->setContentsMargins(0, 0, 0, 0);
    columna->setSpacing(4);

    auto* cabeza = new QHBoxLayout;
    auto* titulo = lineaDePedido(QStringLiteral("Pedido n.º ") + numeroDelPedido(pedido) +
                                     QStringLiteral(" · ") + pedido.cliente,
                                 cuerpo);
    titulo->setObjectName(QStringLiteral("pedido-titulo-") + pedido.id);
    QFont negrita = titulo->font();
    negrita.setBold(true);
    titulo->setFont(negrita);
    // The stretch of 1 gives the title the width left over, so a long customer name is cut before
    // the state label loses room.
    cabeza->addWidget(titulo, 1);
    QLabel* estado = textoPlano(etiquetaDelEstadoDePedido(pedido.estado), cuerpo);
    estado->setObjectName(QStringLiteral("pedido-estado-") + pedido.id);
    estado->setProperty("rol", rolDelEstadoDePedido(pedido.estado));
    cabeza->addWidget(estado);
    columna->addLayout(cabeza);

    auto* detalle = lineaDePedido(detalleDelPedido(pedido), cuerpo, "apagado");
    detalle->setObjectName(QStringLiteral("pedido-detalle-") + pedido.id);
    columna->addWidget(detalle);

    // The texts come as one flat list and are told apart only by position: first the articles,
    // then the combos, then the coupon. `lineasDelPedido` must keep that order or the names and
    // styles below land on the wrong lines.
    const QStringList lineas = lineasDelPedido(pedido);
    const int articulos = int(pedido.lineas.size());
    const int combos = int(pedido.combos.size());
    for (int i = 0; i < lineas.size(); ++i) {
        // With 2 articles and 1 combo, rows 0 and 1 are articles, row 2 is the combo (`combos[2 -
        // 2]`) and a row 3 would be the coupon.
        const bool esCombo = i >= articulos && i < articulos + combos;
        auto* l = lineaDePedido(lineas[i], cuerpo, esCombo ? "apagado" : nullptr);
        if (esCombo) {
            l->setObjectName(QStringLiteral("pedido-combo-") + pedido.id + u'-' +
                             pedido.combos[std::size_t(i - articulos)].nombre);
        } else if (i >= articulos + combos) {
            l->setObjectName(QStringLiteral("pedido-cupon-") + pedido.id);
        } else {
            // The article lines of one order share this name, so a lookup by name has to expect
            // several matches.
            l->setObjectName(QStringLiteral("pedido-linea-") + pedido.id);
        }
        columna->addWidget(l);
    }
    auto* total = lineaDePedido(
        QStringLiteral("Total: ") + dolares(Dinero(pedido.total).enDolares()), cuerpo);
    total->setObjectName(QStringLiteral("pedido-total-") + pedido.id);
    total->setFont(negrita);
    columna->addWidget(total);
    // An absent note and an empty one both add no line. `forma` makes the same test, here and for
    // the reason below, because each line changes the card's height.
    if (pedido.observacion && !pedido.observacion->isEmpty()) {
        columna->addWidget(
            lineaDePedido(QStringLiteral("Observación: ") + *pedido.observacion, cuerpo));
    }
    if (pedido.motivo && !pedido.motivo->isEmpty()) {
        columna->addWidget(lineaDePedido(QStringLiteral("Motivo: ") + *pedido.motivo, cuerpo));
    }

    auto* botones = new FilaQueSeParte(cuerpo, 8);
    const QString& id = pedido.id;
    // Copied out of `acciones` so that the click lambdas can hold their own copy: the parameter is
    // gone once the constructor returns, while the clicks come later.
    auto accion = acciones.accion;
    if (pedido.estado == u"nuevo") {
        QPushButton* b = botonDePedido(QStringLiteral("Confirmar"), Icono::visto,
                                       QStringLiteral("pedido-confirmar-") + id, "filled", cuerpo);
        // A busy order keeps its buttons but disables those that change its state, so a second
        // click can't start another change. Receipt and chat stay enabled, and the card's height
        // does not move.
        b->setEnabled(!ocupado);
        // The word sent is the action, not the new state. `PedidosTiendaTab::accion` compares it
        // with "confirmar" and "cancelar" to decide on the extra steps, so the spelling must match
        // there.
        connect(b, &QPushButton::clicked, this, [accion] { accion(QStringLiteral("confirmar")); });
        botones->agregar(b);
    }
    if (pedido.estado == u"confirmado") {
        QPushButton* b = botonDePedido(QStringLiteral("Entregado"), Icono::camion,
                                       QStringLiteral("pedido-entregar-") + id, "filled", cuerpo);
        b->setEnabled(!ocupado);
        connect(b, &QPushButton::clicked, this, [accion] { accion(QStringLiteral("entregar")); });
        botones->agregar(b);
    }
    // The presence of the callback decides whether the button exists. The caller applies the rule
    // on states, and `altoDe` passes empty lambdas just to get the same buttons.
    if (acciones.recibo) {
        QPushButton* b = botonDePedido(QStringLiteral("Recibo"), Icono::recibo,
                                       QStringLiteral("pedido-recibo-") + id, "text", cuerpo);
        connect(b, &QPushButton::clicked, this, acciones.recibo);
        botones->agregar(b);
    }
    if (acciones.escribirle) {
        QPushButton* b = botonDePedido(QStringLiteral("Escribirle"), Icono::chat,
                                       QStringLiteral("pedido-escribirle-") + id, "text", cuerpo);
        connect(b, &QPushButton::clicked, this, acciones.escribirle);
        botones->agregar(b);
    }
    // Only new and confirmed orders can be cancelled; in any other state the card offers no button
    // that changes the state.
    if (pedido.estado == u"nuevo" || pedido.estado == u"confirmado") {
        QPushButton* b =
            botonDePedido(QStringLiteral("Cancelar"), Icono::cerrar,
                          QStringLiteral("pedido-cancelar-") + id, "text", cuerpo, true);
        b->setEnabled(!ocupado);
        connect(b, &QPushButton::clicked, this, [accion] { accion(QStringLiteral("cancelar")); });
        botones->agregar(b);
    }
    columna->addSpacing(4);
    columna->addWidget(botones);
    exterior->addWidget(new AppCard(cuerpo));
}

// Key of a card's height: two orders with the same key must produce cards of the same height. A
// confirmed order with 2 articles, 1 combo, a phone and no coupon or notes gives
// "2/1/0/0/0/confirmado/1/1". Anything new that adds a line or a button to the card has to be
// added here too, or rows will reuse a height that does not fit.
QString TarjetaPedido::forma(const PedidoTienda& p) {
    const bool recibo = p.estado == u"confirmado" || p.estado == u"entregado";
    // The state itself enters the key only where it brings its own buttons. The rest share "-",
    // and the receipt flag still separates a delivered order from a cancelled one.
    const bool estado = p.estado == u"nuevo" || p.estado == u"confirmado";
    return QStringLiteral("%1/%2/%3/%4/%5/%6/%7/%8")
        .arg(p.lineas.size())
        .arg(p.combos.size())
        .arg(p.cupon ? 1 : 0)
        .arg(p.observacion && !p.observacion->isEmpty() ? 1 : 0)
        .arg(p.motivo && !p.motivo->isEmpty() ? 1 : 0)
        .arg(estado ? p.estado : QStringLiteral("-"))
        .arg(recibo ? 1 : 0)
        .arg(p.telefono ? 1 : 0);
}

// The model.

void PedidosTiendaModel::poner(std::vector<PedidoTienda> pedidos) {
    // Rows are keyed by order id, the same key `claveDeFila` gives the view.
    reemplazarFilas(filas_, std::move(pedidos), [](const PedidoTienda& p) { return p.id; });
}

int PedidosTiendaModel::rowCount(const QModelIndex& padre) const {
    // Qt asks for the children of every index; a flat list must answer 0 for a valid parent or the
    // rows would look like a tree.
    return padre.isValid() ? 0 : int(filas_.size());
}

// Serves just the id and a short title. The cards don't go through here: they are built from the
// whole order returned by `pedido(row)`.
QVariant PedidosTiendaModel::data(const QModelIndex& indice, int rol) const {
    if (!indice.isValid() || indice.row() >= rowCount()) {
        return {};
    }
    const PedidoTienda& p = filas_[std::size_t(indice.row())];
    if (rol == IdRol) {
        return p.id;
    }
    if (rol == Qt::DisplayRole) {
        return QStringLiteral("Pedido n.º ") + numeroDelPedido(p);
    }
    return {};
}

// The view.

VistaDePedidos::VistaDePedidos(PedidosTiendaModel& modelo, Tarjeta tarjeta, QWidget* parent)
    : ListaConVistas(parent), modelo_(modelo), tarjeta_(std::move(tarjeta)) {
    setObjectName(QStringLiteral("pedidos-lista"));
    setProperty("rol", QStringLiteral("lista-de-tarjetas"));
    setFrameShape(QFrame::NoFrame);
    setSelectionMode(QAbstractItemView::NoSelection);
    // Cards are tall, so scrolling goes by pixels rather than jumping a whole row at a time.
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // A bar that is always there keeps the viewport width steady when the list grows past the
    // window. If it came and went, each change of width would empty the height cache and lay the
    // cards out again.
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setFocusPolicy(Qt::NoFocus);
    viewport()->setAutoFillBackground(false);
    setItemDelegate(new MedidaDePedido(this, modelo_));
    setModel(&modelo_);
    // After a layout change a row number may stand for another order, so the cards are built
    // again.
    connect(&modelo_, &QAbstractItemModel::layoutChanged, this, [this] { rehacerVistas(); });
}

// Height of an order's card without the gap below it. It builds a real card off screen the first
// time a shape is seen and then answers from the cache, which keeps the cost low when the list
// asks for the size of many rows.
int VistaDePedidos::altoDe(const PedidoTienda& pedido, int ancho) const {
    // The cache is valid for one width only. Going from 700 to 680 empties it, and each shape is
    // measured again when it is next asked for.
    if (ancho != anchoMedido_) {
        altos_.clear();
        anchoMedido_ = ancho;
    }
    const QString forma = TarjetaPedido::forma(pedido);
    const auto hallado = altos_.constFind(forma);
    if (hallado != altos_.constEnd()) {
        return *hallado;
    }
    // A card of this shape, measured once: its texts keep to one line each.
    TarjetaPedido muestra(
        pedido, false,
        TarjetaPedido::Acciones{
            .accion = [](const QString&) {},
            .escribirle = pedido.telefono ? std::function<void()>([] {}) : std::function<void()>(),
            .recibo = pedido.estado == u"confirmado" || pedido.estado == u"entregado"
                          ? std::function<void()>([] {})
                          : std::function<void()>()});
    // The sample is a local widget used only for measuring; this attribute keeps it from appearing
    // as a window.
    muestra.setAttribute(Qt::WA_DontShowOnScreen);
    // Applies style and fonts now. A widget that has never been shown may not have them yet, and
    // the measure would come out different from the real card.
    muestra.ensurePolished();
    muestra.resize(ancho, 10);
    // The row of buttons can make the height depend on the width, so the layout is asked for that
    // width when it supports it. The 10 given to `resize` plays no part in the result.
    const int alto =
        muestra.hasHeightForWidth() ? muestra.heightForWidth(ancho) : muestra.sizeHint().height();
    // A sample of 152 is stored as 140; `sizeHint` adds the 12 again.
    const int sinHueco = alto - kHuecoEntrePedidos;
    altos_.insert(forma, sinHueco);
    return sinHueco;
}

// Builds the card through the tab's factory, with the viewport as parent. The card reads the order
// and its busy mark only at this moment, so a later change shows once the views are rebuilt.
QWidget* VistaDePedidos::vistaDeFila(int fila) {
    return tarjeta_(modelo_.pedido(fila), viewport());
}

QString VistaDePedidos::claveDeFila(int fila) const {
    return modelo_.pedido(fila).id;
}

// The tab.

PedidosTiendaTab::PedidosTiendaTab(ServiciosDePedidosTienda servicios, QWidget* parent)
    : QWidget(parent),
      s_(servicios),
      estado_(new PedidosTiendaProvider(servicios.productos, this)) {
    setObjectName(QStringLiteral("pedidos-tienda"));
    pila_ = new QStackedLayout(this);
    espera_ = cargandoCentrado(QStringLiteral("pedidos-cargando"), this);
    pila_->addWidget(espera_);

    lista_ = new QWidget(this);
    auto* columna = new QVBoxLayout(lista_);
    const int margen = 32;
    columna->setContentsMargins(margen, 16, margen, 0);
    columna->setSpacing(12);
    QLabel* ayuda = rotulo(QStringLiteral("Lo que piden por tu página web. Al confirmar un pedido "
                                          "se descuenta el stock; si después lo cancelas, vuelve."),
                           lista_, "apagado");
    columna->addWidget(ayuda);
    filaDeChips_ = new QWidget(lista_);
    auto* filaChips = new QHBoxLayout(filaDeChips_);
    filaChips->setContentsMargins(0, 0, 0, 0);
    // Needs `filaDeChips_` with its layout already set, since it takes that layout back and adds
    // the chips to it.
    ponerChips();
    auto* desplazable = new FilaDesplazable(filaDeChips_, lista_);
    columna->addWidget(desplazable);
    // The title starts empty because it depends on the filter; `pintar` writes it.
    vacio_ = new EmptyState(Icono::bolsa, QString(),
                            QStringLiteral("Cuando alguien haga un pedido en tu página, aparece "
                                           "aquí y te llega un aviso."),
                            std::nullopt, {}, lista_);
    vacio_->setObjectName(QStringLiteral("pedidos-vacio"));
    columna->addWidget(vacio_, 1);
    vista_ = new VistaDePedidos(
        modelo_, [this](const PedidoTienda& p, QWidget* parent) { return tarjeta(p, parent); },
        lista_);
    columna->addWidget(vista_, 1);
    tirar_ = new TirarParaRefrescar(vista_, [this]() -> QCoro::Task<void> { return cargar(); });
    pila_->addWidget(lista_);

    connect(estado_, &SessionNotifier::changed, this, &PedidosTiendaTab::pintar);
    // Paints once before loading so that the stack shows the right page from the start, normally
    // the waiting one, instead of staying blank until the first answer.
    pintar();
    cargar();
}

PedidosTiendaTab::~PedidosTiendaTab() {
    // Called while the tab is still whole. Its child widgets are deleted later, in the QWidget
    // destructor.
    estado_->dispose();
}

// Loads the orders and repaints. It serves the first load, the refresh button, the pull gesture
// and the retry of the error page.
QCoro::Task<void> PedidosTiendaTab::cargar() {
    const QPointer<PedidosTiendaTab> vivo(this);
    const std::optional<QString> error = co_await estado_->cargar();
    // The returned error is not needed: `pintar` reads it from the provider's `errorText`.
    Q_UNUSED(error);
    if (vivo) {
        pintar();
    }
}

// Chooses between the waiting, error and list pages. Loaded orders win over an error, so a refresh
// that fails with orders on hand leaves the list in view.
void PedidosTiendaTab::pintar() {
    const auto& pedidos = estado_->pedidos();
    if (!pedidos) {
        const std::optional<QString>& error = estado_->errorText();
        if (!error) {
            pila_->setCurrentWidget(espera_);
            return;
        }
        // `pintar` runs on every change of the provider, so the error page is rebuilt only when
        // its text differs from the one on show.
        if (!error_ || errorMostrado_ != *error) {
            error_ = errorEnPila(
                pila_, error_, *error, [this] { cargar(); }, QStringLiteral("pedidos-error"));
            errorMostrado_ = *error;
        }
        pila_->setCurrentWidget(error_);
        return;
    }
    pila_->setCurrentWidget(lista_);
    pintarChips();
    std::vector<PedidoTienda> filtrados = estado_->filtrados();
    // Must be read before the vector is moved into the model at the end.
    const bool vacio = filtrados.empty();
    // With the filter on new orders the title names them; another filter, or none, gets the
    // general text.
    if (auto* titulo = vacio_->findChild<QLabel*>(QStringLiteral("empty-state-titulo"))) {
        titulo->setText(estado_->filtro() == QStringLiteral("nuevo")
                            ? QStringLiteral("No hay pedidos nuevos")
                            : QStringLiteral("Ningún pedido aquí"));
    }
    // The empty notice and the list share the same stretch of the column, so exactly one of them
    // is visible.
    vacio_->setVisible(vacio);
    vista_->setVisible(!vacio);
    modelo_.poner(std::move(filtrados));
}

void PedidosTiendaTab::ponerChips() {
    auto* fila = static_cast<QHBoxLayout*>(filaDeChips_->layout());
    QList<Opcion> opciones;
    for (const QString& estado : PedidosTiendaProvider::estados()) {
        opciones.append(
            Opcion{.valor = estado, .clave = QStringLiteral("pedidos-filtro-") + estado});
    }
    opciones.append(
        Opcion{.valor = QStringLiteral("todos"), .clave = QStringLiteral("pedidos-filtro-todos")});
    chips_ = new ChoiceChips(opciones, false, filaDeChips_);
    for (const Opcion& o : opciones) {
        if (QPushButton* chip = chips_->chip(o.valor)) {
            chip->setObjectName(o.clave);
        }
    }
    connect(chips_, &ChoiceChips::seleccionCambiada, this, [this](const QString& valor) {
        estado_->setFiltro(valor == u"todos" ? std::nullopt : std::optional<QString>(valor));
    });
    fila->addWidget(chips_);
    QToolButton* actualizar = botonDeIcono(Icono::refrescar, QStringLiteral("Actualizar"),
                                           QStringLiteral("pedidos-actualizar"), filaDeChips_);
    connect(actualizar, &QToolButton::clicked, this, [this] { cargar(); });
    fila->addWidget(actualizar);
    fila->addStretch();
}

void PedidosTiendaTab::pintarChips() {
    // Paired by position with `PedidosTiendaProvider::estados()`. A state added or moved there
    // needs the same change here, as the loop indexes this array with the other list's positions.
    static const char* const plurales[] = {"Nuevos", "Confirmados", "Entregados", "Cancelados"};
    const QStringList& estados = PedidosTiendaProvider::estados();
    for (int i = 0; i < estados.size(); ++i) {
        chips_->chip(estados[i])
            ->setText(QString::fromLatin1(plurales[i]) + QStringLiteral(" (") +
                      QString::number(estado_->cuantos(estados[i])) + u')');
    }
    const int todos = estado_->pedidos() ? int(estado_->pedidos()->size()) : 0;
    chips_->chip(QStringLiteral("todos"))
        ->setText(QStringLiteral("Todos (") + QString::number(todos) + u')');
    chips_->setSeleccion(estado_->filtro().value_or(QStringLiteral("todos")));
}

// Builds the card of an order and ties its buttons to this tab. The lambdas keep a copy of the
// order, since the model may replace its rows while the card lives, and a QPointer so that a late
// click on a tab already gone does nothing.
QWidget* PedidosTiendaTab::tarjeta(const PedidoTienda& p, QWidget* parent) {
    QPointer<PedidosTiendaTab> yo(this);
    TarjetaPedido::Acciones acciones{.accion = [yo, p](const QString& a) {
        if (yo) {
            yo->accion(p, a);
        }
    }};
    if (p.telefono) {
        acciones.escribirle = [yo, p] {
            if (yo) {
                yo->escribirle(p);
            }
        };
    }
    // The same condition is written in `altoDe` and in `forma`; if one differs, the measured card
    // and the real one have different buttons.
    if (p.estado == u"confirmado" || p.estado == u"entregado") {
        acciones.recibo = [yo, p] {
            if (yo) {
                yo->recibo(p);
            }
        };
    }
    return new TarjetaPedido(p, estado_->ocupado(p.id), std::move(acciones), parent);
}

// Runs a change of state from the click to the final message. The order and the action are taken
// by value because the card that started this is replaced during the coroutine, and references
// into it would dangle.
QCoro::Task<void> PedidosTiendaTab::accion(PedidoTienda pedido, QString accion) {
    const QPointer<PedidosTiendaTab> vivo(this);
    std::optional<QString> motivo;
    if (accion == u"cancelar") {
        std::optional<QString> dicho = co_await pedirMotivo(this, pedido);
        // No value means the user backed out of the question, so the order stays as it was.
        if (!vivo || !dicho) {
            co_return;
        }
        motivo = std::move(dicho);
    }
    PedidosTiendaProvider::Cambio cambio = co_await estado_->cambiar(pedido, accion, motivo);
    if (!vivo) {
        co_return;
    }
    // Shows the outcome at once. When confirming, the receipt below may stay open a long time and
    // the card behind it should already be up to date.
    vista_->rehacerVistas();
    if (cambio.error) {
        showAppSnack(this, *cambio.error, true);
    } else if (accion == u"confirmar" && cambio.pedido) {
        const PedidoTienda confirmado = *cambio.pedido;
        const bool recienConfirmado = true;
        const bool enCola = cambio.enCola;
        // Waits until the receipt sheet is closed, so the order is not released before then.
        co_await recibo(confirmado, recienConfirmado, enCola);
        if (!vivo) {
            co_return;
        }
    } else {
        const QString mensaje = PedidosTiendaProvider::mensajeDelCambio(cambio, accion);
        if (!mensaje.isEmpty()) {
            showAppSnack(this, mensaje);
        }
    }
    // Reached after success and after an error alike, so the order does not stay blocked. The
    // second rebuild is what enables its buttons again, because a card reads the busy mark only
    // when it is built.
    estado_->liberar(pedido.id);
    vista_->rehacerVistas();
}

// Shows the receipt sheet and finishes when it closes. `recienConfirmado` changes the title, adds
// the check mark and, with `enCola`, shapes the text.
QCoro::Task<void> PedidosTiendaTab::recibo(PedidoTienda pedido, bool recienConfirmado,
                                           bool enCola) {
    const QPointer<PedidosTiendaTab> vivo(this);
    const QString numero = numeroDelPedido(pedido);
    HojaDeDialogo h = hojaDeDialogo(
        recienConfirmado ? QStringLiteral("Pedido n.º ") + numero + QStringLiteral(" confirmado")
                         : QStringLiteral("Recibo del pedido n.º ") + numero);
    if (recienConfirmado) {
        auto* marca = new QLabel(h.raiz);
        marca->setObjectName(QStringLiteral("recibo-check"));
        marca->setPixmap(
            icono(Icono::checkCirculo, QColor(QStringLiteral("#16A34A"))).pixmap(QSize(48, 48)));
        // Position 0 puts the mark above whatever the sheet's column already holds.
        h.columna->insertWidget(0, marca, 0, Qt::AlignHCenter);
    }
    QLabel* texto = rotulo(textoDelRecibo(pedido, recienConfirmado, enCola), h.raiz);
    texto->setObjectName(QStringLiteral("recibo-texto"));
    h.columna->addWidget(texto);
    QPushButton* pdf = h.boton(QStringLiteral("PDF"), QStringLiteral("recibo-pdf"), "text");
    pdf->setIcon(icono(Icono::recibo, pdf->palette().buttonText().color()));
    QPushButton* whatsapp = nullptr;
    // Without a contact there is nobody to send to, so the button is not created and the pointer
    // stays null for the check below.
    if (!contactoDelPedido(pedido).isEmpty()) {
        whatsapp =
            h.boton(QStringLiteral("Por WhatsApp"), QStringLiteral("recibo-whatsapp"), "text");
        whatsapp->setIcon(icono(Icono::chat, whatsapp->palette().buttonText().color()));
    }
    QPushButton* listo = h.boton(QStringLiteral("Listo"), QStringLiteral("recibo-listo"), "filled");
    AppSheet* hoja = h.hoja(this, QStringLiteral("recibo-hoja"));
    // The handlers of PDF and WhatsApp don't close the sheet, so both can be used before "Listo"
    // accepts it. Each holds its own copy of the order.
    connect(pdf, &QPushButton::clicked, this, [this, pedido] { reciboPdf(pedido); });
    if (whatsapp) {
        connect(whatsapp, &QPushButton::clicked, this,
                [this, pedido] { reciboPorWhatsApp(pedido); });
    }
    connect(listo, &QPushButton::clicked, hoja, &QDialog::accept);
    const int fin = co_await hoja->abrir();
    Q_UNUSED(fin);
    Q_UNUSED(vivo);
}

// Builds the PDF and offers to save it. Every exception along the way ends in the same message,
// shown after the try block.
QCoro::Task<void> PedidosTiendaTab::reciboPdf(PedidoTienda pedido) {
    const QPointer<PedidosTiendaTab> vivo(this);
    bool fallo = false;
    try {
        const std::optional<AjustesTienda> ajustes = co_await estado_->tienda();
        // Each wait may outlast the tab, so this check is repeated before its members are used
        // again.
        if (!vivo) {
            co_return;
        }
        const QByteArray regular = leerRecurso(QStringLiteral("assets/fuentes/DejaVuSans.ttf"));
        const QByteArray negrita =
            leerRecurso(QStringLiteral("assets/fuentes/DejaVuSans-Bold.ttf"));
        // Without shop settings the receipt is still made, only with no pickup place.
        const std::optional<QString> retiro =
            ajustes ? ajustes->retiroDonde : std::optional<QString>();
        const QString negocio = PedidosTiendaProvider::nombreTienda(ajustes);
        const QByteArray bytes =
            co_await reciboDelPedidoPdf(pedido, regular, negrita, retiro, negocio);
        if (!vivo) {
            co_return;
        }
        if (!s_.selector) {
            // A missing file selector is turned into an exception to reach the same message as any
            // other failure.
            throw std::runtime_error("sin selector");
        }
        const GuardarArchivo guardar(*s_.selector);
        const QString extension = QStringLiteral("pdf");
        const QString nombre = GuardarArchivo::nombreSeguro(
            QStringLiteral("recibo-pedido-") + numeroDelPedido(pedido), extension);
        const QString titulo = QStringLiteral("Guardar el recibo");
        const bool guardado = co_await guardar.guardar(bytes, extension, nombre, titulo);
        // A save that returns false ends in silence; only an exception counts as a failure here.
        Q_UNUSED(guardado);
    } catch (const std::exception&) {
        fallo = true;
    }
    // The exception may arrive once the tab is gone, and then there is nowhere to show the
    // message.
    if (fallo && vivo) {
        showAppSnack(this, QStringLiteral("No se pudo armar el recibo."), true);
    }
}

QCoro::Task<void> PedidosTiendaTab::reciboPorWhatsApp(PedidoTienda pedido) {
    const QPointer<PedidosTiendaTab> vivo(this);
    const std::optional<AjustesTienda> ajustes = co_await estado_->tienda();
    if (!vivo) {
        co_return;
    }
    const QString texto =
        reciboDelPedidoEnTexto(pedido, ajustes ? ajustes->retiroDonde : std::optional<QString>(),
                               PedidosTiendaProvider::nombreTienda(ajustes));
    // Without a launcher the `&&` stops before dereferencing it and the result is false, so the
    // user gets the same fallback as when WhatsApp does not open.
    const bool abierto =
        s_.lanzador && AbrirWhatsApp(*s_.lanzador).conversacion(contactoDelPedido(pedido), texto);
    if (!abierto) {
        noSeAbrioWhatsApp(pedido);
    }
}

void PedidosTiendaTab::escribirle(const PedidoTienda& pedido) {
    const QString texto = QStringLiteral("Hola ") + pedido.cliente +
                          QStringLiteral(", te escribimos por tu pedido n.º ") +
                          numeroDelPedido(pedido) + u'.';
    const bool abierto =
        s_.lanzador && AbrirWhatsApp(*s_.lanzador).conversacion(contactoDelPedido(pedido), texto);
    if (!abierto) {
        noSeAbrioWhatsApp(pedido);
    }
}

// Gives the number so the user can write by other means; a missing or empty phone shows as a dash.
void PedidosTiendaTab::noSeAbrioWhatsApp(const PedidoTienda& pedido) {
    const QString telefono = pedido.telefono.value_or(QString());
    showAppSnack(this,
                 QStringLiteral("No se pudo abrir WhatsApp. Su número: ") +
                     (telefono.isEmpty() ? QStringLiteral("—") : telefono),
                 true);
}

// Asks for the reason of a cancellation, up to 300 characters. The answer goes back untouched, and
// `accion` takes the lack of a value as "don't cancel". The order is a copy that lives as long as
// the coroutine.
QCoro::Task<std::optional<QString>> pedirMotivo(QWidget* contexto, PedidoTienda pedido) {
    const QString titulo =
        QStringLiteral("¿Cancelar el pedido n.º ") + numeroDelPedido(pedido) + u'?';
    // The note about the stock appears only for a confirmed order, since confirming is what takes
    // the stock out.
    OpcionesDePedirTexto opciones{
        .campo = QStringLiteral("pedido-motivo"),
        .explicacion =
            pedido.estado == u"confirmado"
                ? QStringLiteral("Estaba confirmado: lo que se descontó vuelve al stock.")
                : QString(),
        .maxCaracteres = 300,
        .no = QStringLiteral("No"),
        .claveDelSi = QStringLiteral("pedido-cancelar-si")};
    const QString confirmar = QStringLiteral("Cancelar pedido");
    const QString etiqueta = QStringLiteral("Motivo (opcional)");
    std::optional<QString> motivo =
        co_await pedirTexto(contexto, confirmar, etiqueta, titulo, std::move(opciones));
    co_return motivo;
}

void PedidosTiendaTab::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The shop tabs' page margins: narrower on a phone-wide window.
    const int margen = ResponsiveContext::isMobile(this) ? 16 : 32;
    // Starts from the current margins so that only the sides change; the 16 above and 0 below set
    // in the constructor stay. At 16 per side a 400 pixel page leaves 368 for the list, and that
    // new width makes `altoDe` measure again.
    QMargins m = lista_->layout()->contentsMargins();
    m.setLeft(margen);
    m.setRight(margen);
    lista_->layout()->setContentsMargins(m);
}
