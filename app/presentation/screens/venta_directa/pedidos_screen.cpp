/*
 * Shows orders from the server one page at a time and leads to the dialogs that create and inspect
 * them. Filter, search, paging, refresh and the dialogs all go through `cargar`, which reads the
 * current state, page and search text, asks the data source, hands the rows to the model and lets
 * `mostrar` derive every visible piece from the members. The model turns each JSON order into
 * three texts that the delegate paints. Work continues after suspensions, so a coroutine here
 * checks that the screen still exists, and a load also that no newer one began, before touching
 * members.
 */
#include "presentation/screens/venta_directa/pedidos_screen.h"

#include "core/errors/api_exception.h"
#include "core/errors/error_de_formato.h"
#include "core/theme/app_theme.h"
#include "core/utils/lectores.h"
#include "data/datasources/pedidos_remote_datasource.h"
#include "presentation/providers/auth_provider.h"
#include "presentation/screens/venta_directa/pedido_dialogos.h"
#include "presentation/widgets/app_list_view.h"
#include "presentation/widgets/campos.h"
#include "presentation/widgets/estados.h"
#include "presentation/widgets/iconos.h"
#include "presentation/widgets/modelo_de_filas.h"
#include "presentation/widgets/opciones.h"
#include "presentation/widgets/retirar.h"
#include "presentation/widgets/tirar_para_refrescar.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Shared by the delegate's `sizeHint` and the list height set in `mostrar`; the two must agree,
// because the list has no scroll bar of its own to reach rows that don't fit.
constexpr int kAltoDeFilaDePedido = 84;
const char* const kTextoGeneralDePedidos = "No se pudo completar la operación. Inténtalo de nuevo.";

// Tolerates an odd answer: a value that is not an array gives no rows, and elements that are not
// objects are skipped, so [{…}, null, 3] gives one row. The model can then read members of every
// row it holds.
std::vector<Json> filasDePedidos(const Json& valor) {
    std::vector<Json> filas;
    if (valor.is_array()) {
        for (const Json& fila : valor) {
            if (fila.is_object()) {
                filas.push_back(fila);
            }
        }
    }
    return filas;
}

// An order whose name is empty still gets a readable title: number 15 without a name gives "15 ·
// Por completar".
QString tituloDePedido(const Json& pedido) {
    const QString nombre = comoTexto(pedido, "nombre");
    return comoTexto(pedido, "numero") + QStringLiteral(" · ") +
           (nombre.isEmpty() ? QStringLiteral("Por completar") : nombre);
}

}  // namespace

// Called last in a page's construction: it installs the page's only layout, so `pagina` must not
// have one yet, while `contenido` already has its own from `empezarPaginaDeVentaDirecta`.
QScrollArea* columnaDeVentaDirecta(QWidget* contenido, const QString& clave,
                                   std::function<QCoro::Task<void>()> recargar, QWidget* pagina) {
    // The pull lives in the column, a child of the page: it never outlives what it reloads.
    QScrollArea* columna = columnaDesplazable(contenido, clave, std::move(recargar), pagina, 1180);
    auto* raiz = new QVBoxLayout(pagina);
    raiz->setContentsMargins(0, 0, 0, 0);
    raiz->addWidget(columna);
    return columna;
}

QVBoxLayout* empezarPaginaDeVentaDirecta(QWidget* pagina, const QString& clave,
                                         QWidget* contenido) {
    pagina->setObjectName(clave);
    pagina->setProperty("rol", QStringLiteral("pagina"));
    // A plain QWidget subclass does not paint a style sheet background without this attribute.
    pagina->setAttribute(Qt::WA_StyledBackground);
    auto* columna = new QVBoxLayout(contenido);
    columna->setContentsMargins(0, 0, 0, 0);
    columna->setSpacing(12);
    return columna;
}

// Works on the text alone, with no date parsing or time zone conversion. A time ending in
// "T10:20:30.55Z" becomes " 10:20:30": the T turns into a blank and everything from the first dot
// on goes, the zone suffix included. Without a dot, whatever follows the seconds stays.
QString historialTexto(const Json& entrada) {
    QString fecha = comoTexto(entrada, "created_at");
    if (const qsizetype t = fecha.indexOf(u'T'); t >= 0) {
        fecha[t] = u' ';
    }
    if (const qsizetype punto = fecha.indexOf(u'.'); punto >= 0) {
        fecha.truncate(punto);
    }
    QString accion = comoTexto(entrada, "accion");
    accion.replace(u'_', u' ');
    QString linea =
        fecha + QStringLiteral(" · ") +
        comoTextoOpcional(entrada, "responsable").value_or(QStringLiteral("Cliente / bot")) +
        QStringLiteral(" · ") + accion;
    const Json& detalle = miembro(entrada, "detalle");
    // The arrow is added just when the entry's detail is an object that carries a state; other
    // entries end with the action.
    if (detalle.is_object()) {
        if (const std::optional<QString> estado = comoTextoOpcional(detalle, "estado")) {
            linea += QStringLiteral(" → ") + etiquetaDePedido(*estado);
        }
    }
    return linea;
}

QString totalDePedido(const Json& pedido) {
    const qint64 subtotal = numeroTruncado(miembro(pedido, "subtotal_cents"));
    const Json& envio = miembro(pedido, "envio_cents");
    // Null means the shipping is not set yet, which differs from zero: 0 is a confirmed free
    // shipping and shows as a total. With 12000 and 1500 cents, 13500 goes to `dineroPedido`; with
    // 12000 and null, just the 12000 of the products.
    if (envio.is_null()) {
        return QStringLiteral("Productos: ") + dineroPedido(subtotal) +
               QStringLiteral(" · envío por confirmar");
    }
    return QStringLiteral("Total: ") + dineroPedido(subtotal + numeroTruncado(envio));
}

// The page of orders, one row each.
class ModeloDePedidos : public ModeloDeFilas {
public:
    // Custom roles start above Qt::UserRole, so they can't collide with the roles Qt itself asks
    // for. `FilaDePedido` reads both in this order.
    enum { LineaUnoRole = Qt::UserRole + 1, LineaDosRole };

    using ModeloDeFilas::ModeloDeFilas;

    // The order id is the key given to `reemplazarFilas` to tell the rows apart.
    void poner(std::vector<Json> filas) {
        reemplazarFilas(filas_, std::move(filas),
                        [](const Json& fila) { return comoTexto(fila, "id"); });
    }
    const std::vector<Json>& filas() const { return filas_; }

    int rowCount(const QModelIndex& padre = {}) const override {
        // A flat list: a valid parent is a row, and rows have no children.
        return padre.isValid() ? 0 : int(filas_.size());
    }
    QVariant data(const QModelIndex& indice, int rol) const override {
        // An invalid index or a row past the end gives an empty value instead of reading outside
        // the vector.
        if (!indice.isValid() || indice.row() >= int(filas_.size())) {
            return {};
        }
        const Json& fila = filas_[std::size_t(indice.row())];
        switch (rol) {
            case Qt::DisplayRole:
                return tituloDePedido(fila);
            case LineaUnoRole:
                return etiquetaDePedido(comoTexto(fila, "estado")) + QStringLiteral(" · ") +
                       comoTexto(fila, "ciudad");
            case LineaDosRole:
                return totalDePedido(fila);
            default:
                return {};
        }
    }

private:
    std::vector<Json> filas_;
};

namespace {

// A three-line row: the bag in front, the title, the state and city, the total, a chevron.
class FilaDePedido : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    QSize sizeHint(const QStyleOptionViewItem& opcion, const QModelIndex&) const override {
        return {opcion.rect.width(), kAltoDeFilaDePedido};
    }

    // Paints straight from the model's three roles. The painter is shared with the other rows,
    // hence the save and restore around the changes of font, pen and hint.
    void paint(QPainter* p, const QStyleOptionViewItem& opcion,
               const QModelIndex& indice) const override {
        const AppTheme& tema = AppTheme::of(opcion.widget);
        p->save();
        p->setRenderHint(QPainter::Antialiasing);
        const QRect caja = opcion.rect;
        if (opcion.state & QStyle::State_MouseOver) {
            p->fillRect(caja, tema.inputFill);
        }
        pintarIcono(*p, Icono::bolsa, QRectF(caja.left() + 16, caja.center().y() - 12, 24, 24),
                    tema.primary);
        pintarIcono(*p, Icono::derecha, QRectF(caja.right() - 36, caja.center().y() - 10, 20, 20),
                    tema.onSurfaceVariant);
        // The text starts after the bag: 16 of margin, 24 of icon and 16 of gap make 56. On the
        // right it stops 44 before the edge, 8 short of the chevron's box, and longer text is
        // elided to that width.
        const int izquierda = caja.left() + 56;
        const int ancho = caja.right() - 44 - izquierda;
        QFont fuerte = opcion.font;
        fuerte.setWeight(QFont::DemiBold);
        const QFontMetrics medidaFuerte(fuerte);
        const QFontMetrics medida(opcion.font);
        const int alto = medida.height();
        // Centres the block of three lines and its two gaps of 2. With heights of 18 for the bold
        // font and 16 for the normal one, the block is 18 + 32 + 4 = 54, which leaves (84 - 54) /
        // 2 = 15 above and below.
        int y = caja.top() + (caja.height() - medidaFuerte.height() - 2 * alto - 4) / 2;
        p->setFont(fuerte);
        p->setPen(tema.onSurface);
        p->drawText(QRect(izquierda, y, ancho, medidaFuerte.height()),
                    Qt::AlignLeft | Qt::AlignVCenter,
                    medidaFuerte.elidedText(indice.data(Qt::DisplayRole).toString(), Qt::ElideRight,
                                            ancho));
        y += medidaFuerte.height() + 2;
        p->setFont(opcion.font);
        p->setPen(tema.onSurfaceVariant);
        for (const int rol :
             {int(ModeloDePedidos::LineaUnoRole), int(ModeloDePedidos::LineaDosRole)}) {
            p->drawText(QRect(izquierda, y, ancho, alto), Qt::AlignLeft | Qt::AlignVCenter,
                        medida.elidedText(indice.data(rol).toString(), Qt::ElideRight, ancho));
            y += alto + 2;
        }
        p->setPen(tema.line);
        p->drawLine(caja.left() + 16, caja.bottom(), caja.right() - 16, caja.bottom());
        p->restore();
    }
};

}  // namespace

// Builds every widget before the first `mostrar`, which uses them without null checks. The click
// handlers drop the task they start: a QCoro task begins at once and goes on without its handle,
// so the coroutines guard themselves against the screen's end.
PedidosScreen::PedidosScreen(ServiciosDeVentaDirecta servicios, QWidget* parent)
    : QWidget(parent), servicios_(servicios) {
    auto* contenido = new QWidget;
    QVBoxLayout* columna = empezarPaginaDeVentaDirecta(this, QStringLiteral("pedidos"), contenido);
    columna->addWidget(tituloDePagina(QStringLiteral("Pedidos"), this, contenido));
    columna->addWidget(rotulo(QStringLiteral("Solicitudes de compra, comprobantes y entregas. El "
                                             "vendedor confirma el envío y el pago."),
                              contenido, "apagado"));

    auto* botones = new QHBoxLayout;
    botones->setSpacing(8);
    nuevo_ = new QPushButton(QStringLiteral("Nuevo pedido"), contenido);
    nuevo_->setObjectName(QStringLiteral("pedidos-nuevo"));
    nuevo_->setProperty("variante", QStringLiteral("filled"));
    nuevo_->setIcon(icono(Icono::mas, AppTheme::of(this).onPrimary));
    connect(nuevo_, &QPushButton::clicked, this, [this] { nuevo(); });
    nuevo_->setVisible(puedeGestionar());
    botones->addWidget(nuevo_);
    botones->addStretch();
    QToolButton* actualizar = botonDeIcono(Icono::refrescar, QStringLiteral("Actualizar pedidos"),
                                           QStringLiteral("pedidos-actualizar"), contenido);
    connect(actualizar, &QToolButton::clicked, this, [this] { cargar(); });
    botones->addWidget(actualizar);
    columna->addLayout(botones);

    buscar_ = new QLineEdit(contenido);
    buscar_->setObjectName(QStringLiteral("pedidos-buscar"));
    buscar_->setPlaceholderText(QStringLiteral("Buscar por cliente o número"));
    buscar_->setAccessibleName(QStringLiteral("Buscar por cliente o número"));
    buscar_->addAction(icono(Icono::lupa, AppTheme::of(this).onSurfaceVariant),
                       QLineEdit::LeadingPosition);
    // Typing alone loads nothing. A new search goes back to the first page, since the old page
    // number belongs to another result.
    connect(buscar_, &QLineEdit::returnPressed, this, [this] {
        pagina_ = 0;
        cargar();
    });
    columna->addWidget(buscar_);

    QList<Opcion> opciones{
        {QStringLiteral("todos"), QStringLiteral("Todos"), QStringLiteral("pedidos-filtro-todos")}};
    for (const auto& [clave, etiqueta] : estadosDePedido()) {
        opciones.append({clave, etiqueta, QStringLiteral("pedidos-filtro-") + clave});
    }
    filtro_ = new ChoiceChips(opciones, false, contenido);
    filtro_->setObjectName(QStringLiteral("pedidos-filtro"));
    filtro_->partirEnLineas();
    filtro_->setSeleccion(estado_);
    // A click on the chip already chosen loads again too.
    for (const Opcion& opcion : opciones) {
        // Copied for the lambda, because `opciones` is gone once the constructor returns.
        const QString valor = opcion.valor;
        connect(filtro_->chip(valor), &QPushButton::clicked, this, [this, valor] {
            estado_ = valor;
            filtro_->setSeleccion(valor);
            pagina_ = 0;
            cargar();
        });
    }
    columna->addWidget(filtro_);

    cuerpo_ = new QVBoxLayout;
    cuerpo_->setContentsMargins(0, 0, 0, 0);
    columna->addLayout(cuerpo_);
    cargando_ = cargandoCentrado(QStringLiteral("pedidos-cargando"), contenido);
    cuerpo_->addWidget(cargando_);
    vacio_ =
        new EmptyState(Icono::bolsa, QStringLiteral("Todavía no hay pedidos"),
                       QStringLiteral("Los clientes pueden elegir «Hacer un pedido» en el bot. "
                                      "También puedes registrarlos aquí."),
                       std::nullopt, {}, contenido);
    vacio_->setObjectName(QStringLiteral("pedidos-vacio"));
    cuerpo_->addWidget(vacio_);
    modelo_ = new ModeloDePedidos(this);
    lista_ = new AppListView(contenido);
    lista_->setObjectName(QStringLiteral("pedidos-lista"));
    lista_->setItemDelegate(new FilaDePedido(lista_));
    lista_->setModel(modelo_);
    lista_->setHasMore(false);
    // The list is as tall as its rows and the page's column does the scrolling.
    lista_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Without mouse tracking, moves with no button pressed would not reach the list, and the
    // delegate's hover fill depends on them.
    lista_->setMouseTracking(true);
    connect(lista_, &QAbstractItemView::clicked, this, [this](const QModelIndex& indice) {
        // The row is checked against the current rows before it is used to index them.
        if (indice.row() < int(modelo_->filas().size())) {
            abrir(comoTexto(modelo_->filas()[std::size_t(indice.row())], "id"), puedeGestionar());
        }
    });
    cuerpo_->addWidget(lista_);

    auto* paginas = new QHBoxLayout;
    anterior_ = new QPushButton(QStringLiteral("Anterior"), contenido);
    anterior_->setObjectName(QStringLiteral("pedidos-anterior"));
    anterior_->setProperty("variante", QStringLiteral("text"));
    connect(anterior_, &QPushButton::clicked, this, [this] {
        // Can't go below zero: `cargar` runs `mostrar` before it first suspends, and that disables
        // this button as soon as the page is 0.
        --pagina_;
        cargar();
    });
    textoDePagina_ = textoPlano(QString(), contenido);
    textoDePagina_->setObjectName(QStringLiteral("pedidos-pagina"));
    siguiente_ = new QPushButton(QStringLiteral("Siguiente"), contenido);
    siguiente_->setObjectName(QStringLiteral("pedidos-siguiente"));
    siguiente_->setProperty("variante", QStringLiteral("text"));
    connect(siguiente_, &QPushButton::clicked, this, [this] {
        ++pagina_;
        cargar();
    });
    paginas->addStretch();
    paginas->addWidget(anterior_);
    paginas->addWidget(textoDePagina_);
    paginas->addWidget(siguiente_);
    paginas->addStretch();
    columna->addLayout(paginas);
    columna->addStretch();

    columna_ = columnaDeVentaDirecta(
        contenido, QStringLiteral("pedidos-columna"), [this] { return cargar(); }, this);

    mostrar();
    cargar();
}

PedidosScreen::~PedidosScreen() = default;

const std::vector<Json>& PedidosScreen::filas() const {
    return modelo_->filas();
}

// Asked anew on each use, so a change of user takes effect at the next `mostrar`. Without a user
// the answer is no.
bool PedidosScreen::puedeGestionar() const {
    const std::optional<AdminUser> usuario = servicios_.auth.user();
    return usuario && usuario->canManageKnowledge();
}

// Loads the current page and shows the result. Loads may overlap; each takes a number, and one
// that finds a higher number on resuming leaves without touching anything, whether it succeeded or
// failed. Exceptions other than the two caught here travel on through the task.
QCoro::Task<void> PedidosScreen::cargar() {
    const QPointer<PedidosScreen> vivo(this);
    const int esta = ++numeroDeCarga_;
    PedidosRemoteDataSource datos(servicios_.api);
    // The request's values are fixed before the suspension, as the members may change while it
    // waits. The search text comes from the field itself, so every load sends what is written
    // there, not just the one started with Return.
    const QString estado = estado_;
    const qint64 pagina = pagina_;
    const QString busqueda = buscar_->text().trimmed();
    // Updates the page number and buttons at once. Old rows or an old error stay in view until the
    // answer arrives.
    mostrar();
    std::optional<QString> fallo;
    try {
        const Json respuesta = co_await datos.listar(estado, pagina, busqueda);
        // `vivo` goes first: with the screen destroyed, reading `numeroDeCarga_` would touch freed
        // memory.
        if (!vivo || numeroDeCarga_ != esta) {
            co_return;
        }
        modelo_->poner(filasDePedidos(miembro(respuesta, "data")));
        // Means that a listing has arrived at least once, even an empty one. It never goes back to
        // false, so the spinner belongs to the time before the first success.
        hayFilas_ = true;
        const Json& siguiente = miembro(respuesta, "siguiente");
        // Anything but a literal true, a missing or null value included, counts as no further
        // page.
        haySiguiente_ = siguiente.is_boolean() && siguiente.get<bool>();
        errorTexto_.reset();
    } catch (const ApiException& e) {
        fallo = e.message();
    } catch (const ErrorDeFormato&) {
        fallo = QString::fromUtf8(kTextoGeneralDePedidos);
    }
    // Needed again for the failures, which skip the check inside the try.
    if (!vivo || numeroDeCarga_ != esta) {
        co_return;
    }
    // A failure leaves the rows, the page number and `haySiguiente_` as they were, so a retry asks
    // for the same page.
    if (fallo) {
        errorTexto_ = fallo;
    }
    mostrar();
}

// Derives the view from the members, so it can be called at any time after construction. Exactly
// one of four pieces is meant for each state: the error first, then the spinner before any
// listing, then the empty notice or the list.
void PedidosScreen::mostrar() {
    nuevo_->setVisible(puedeGestionar());
    const bool conError = errorTexto_.has_value();
    // The error widget is rebuilt just when its text changes; the same failure twice in a row
    // keeps the one on show. `errorMostrado_` is cleared along with the widget, so the same text
    // can appear again after a success.
    if (conError && errorMostrado_ != errorTexto_) {
        auto* nuevoError = new ErrorState(*errorTexto_, [this] { cargar(); });
        nuevoError->setObjectName(QStringLiteral("pedidos-error"));
        error_ = reemplazarPieza(cuerpo_, error_, nuevoError, columna_);
        errorMostrado_ = errorTexto_;
    } else if (!conError && error_) {
        retirar(error_);
        error_ = nullptr;
        errorMostrado_.reset();
    }
    cargando_->setVisible(!conError && !hayFilas_);
    vacio_->setVisible(!conError && hayFilas_ && modelo_->filas().empty());
    lista_->setVisible(!conError && hayFilas_ && !modelo_->filas().empty());
    // Ten rows give 10 * 84 + 2 = 842 pixels, enough to show them all without inner scrolling.
    lista_->setFixedHeight(int(modelo_->filas().size()) * kAltoDeFilaDePedido + 2);
    anterior_->setEnabled(pagina_ >= 1);
    siguiente_->setEnabled(haySiguiente_);
    // Pages count from 0 in `pagina_` and in the request, and from 1 on screen.
    textoDePagina_->setText(QStringLiteral("Página ") + QString::number(pagina_ + 1));
}

// Suspended for as long as the detail is open. `id` is taken by value so that the coroutine owns
// it, as the caller's string may be gone by then. The reload afterwards picks up changes made in
// the detail, and is skipped if the screen closed meanwhile.
QCoro::Task<void> PedidosScreen::abrir(QString id, bool editable) {
    const QPointer<PedidosScreen> vivo(this);
    DetallePedido::Servicios servicios{.datos = PedidosRemoteDataSource(servicios_.api),
                                       .router = &servicios_.router,
                                       .selector = servicios_.selector};
    co_await abrirDetallePedido(this, std::move(servicios), std::move(id), editable);
    if (vivo) {
        co_await vivo->cargar();
    }
}

// Runs in three steps: the dialog, a reload of the list, then the detail of the new order, after
// which `abrir` reloads once more. A cancelled dialog gives no id, so it ends after the first
// reload.
QCoro::Task<void> PedidosScreen::nuevo() {
    const QPointer<PedidosScreen> vivo(this);
    PedidosRemoteDataSource datos(servicios_.api);
    const std::optional<QString> id = co_await abrirNuevoPedido(this, datos);
    if (!vivo) {
        co_return;
    }
    co_await cargar();
    // Checked again because the reload suspended too, and the screen may have gone during it.
    if (vivo && id) {
        const bool conPermiso = true;
        co_await abrir(*id, conPermiso);
    }
}
