/*
 * Draws the shop's categories as cards and turns clicks, drags and dialog answers into writes on
 * the products data source. ListaDeCategorias reports a gesture as a signal with row numbers; the
 * tab looks the row up in its model and starts a coroutine that asks the user where needed,
 * writes, and loads the list again. The tab's categorias_ is the master copy, and pintar hands it
 * to the model. The painter and the mouse handlers both take their rectangles from rectDe, so
 * icons and click areas move together. A coroutine can outlive the tab, so those that use it after
 * a wait check a QPointer first.
 */
#include "presentation/screens/tienda/categorias_tab.h"

#include "core/errors/api_exception.h"
#include "core/theme/app_theme.h"
#include "core/theme/responsive.h"
#include "data/datasources/productos_remote_datasource.h"
#include "presentation/screens/tienda/inventario/nombre_de_categoria.h"
#include "presentation/widgets/app_card.h"
#include "presentation/widgets/app_snack.h"
#include "presentation/widgets/campos.h"
#include "presentation/widgets/estados.h"
#include "presentation/widgets/fila_que_se_parte.h"
#include "presentation/widgets/iconos.h"
#include "presentation/widgets/preguntar.h"

#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QStackedLayout>
#include <QStyledItemDelegate>
#include <QToolTip>
#include <QVBoxLayout>

#include <utility>

namespace {

// Each row is taller than its card by this gap, which is left unpainted below the card. sizeHint
// adds it and both paint and rectDe subtract it, so the three must change together.
constexpr int kHuecoDeCategoria = 8;
constexpr int kBotonDeCategoria = 36;

// Paints one row from the model's texts, asking the list for the place of the handle and the
// buttons instead of working it out again. The list is the delegate's parent as well as its source
// of geometry, so lista_ stays valid for as long as the delegate lives.
class PintorDeCategoria final : public QStyledItemDelegate {
public:
    PintorDeCategoria(ListaDeCategorias* lista) : QStyledItemDelegate(lista), lista_(lista) {}

    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override {
        // The height is 64 for the card plus 8 for the gap, 72 in all. It does not depend on the
        // index, which is what setUniformItemSizes in the list relies on.
        return {100, ListaDeCategorias::kAlto + kHuecoDeCategoria};
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        const AppTheme& tema = AppTheme::of(lista_);
        const QRect tarjeta = option.rect.adjusted(0, 0, 0, -kHuecoDeCategoria);
        painter->save();
        pintarTarjetaDeLista(*painter, option, tarjeta);
        const int fila = index.row();
        // Each part is a 36 pixel square and the icon is inset by 8 on every side, so a 20 pixel
        // icon sits in a larger area to click.
        const QRect asa = lista_->rectDe(fila, ListaDeCategorias::Parte::asa);
        pintarIcono(*painter, Icono::lista, asa.adjusted(8, 8, -8, -8), tema.onSurfaceVariant);
        pintarIcono(
            *painter, Icono::lapiz,
            lista_->rectDe(fila, ListaDeCategorias::Parte::renombrar).adjusted(8, 8, -8, -8),
            tema.onSurfaceVariant);
        pintarIcono(*painter, Icono::papelera,
                    lista_->rectDe(fila, ListaDeCategorias::Parte::quitar).adjusted(8, 8, -8, -8),
                    tema.error);
        // The texts get what is left between the handle and the pencil, less 8 pixels at each end.
        // In a row 600 wide starting at 0, the handle ends at 43 and the pencil starts at 519, so
        // the texts run from 51 to 511.
        const int izquierda = asa.right() + 8;
        const int derecha = lista_->rectDe(fila, ListaDeCategorias::Parte::renombrar).left() - 8;
        const QFontMetrics medidas(option.font);
        QFont negrita = option.font;
        negrita.setBold(true);
        const QFontMetrics deNegrita(negrita);
        // Name and count are centred as one block with 2 pixels between them. With both fonts 16
        // high the block is 34, which leaves 15 pixels above it in a card of 64.
        const int alto = deNegrita.height() + 2 + medidas.height();
        int y = tarjeta.top() + (tarjeta.height() - alto) / 2;
        painter->setFont(negrita);
        painter->setPen(tema.onSurface);
        // In a very narrow window the buttons can overlap the handle and the difference turns
        // negative; zero keeps the rectangles and the eliding valid.
        const int ancho = std::max(0, derecha - izquierda);
        painter->drawText(
            QRect(izquierda, y, ancho, deNegrita.height()), Qt::AlignLeft,
            deNegrita.elidedText(index.data(Qt::DisplayRole).toString(), Qt::ElideRight, ancho));
        y += deNegrita.height() + 2;
        painter->setFont(option.font);
        painter->setPen(tema.onSurfaceVariant);
        painter->drawText(QRect(izquierda, y, ancho, medidas.height()), Qt::AlignLeft,
                          medidas.elidedText(index.data(CategoriasModel::SubtituloRol).toString(),
                                             Qt::ElideRight, ancho));
        painter->restore();
    }

private:
    ListaDeCategorias* lista_;
};

}  // namespace

// Only 1 takes the singular; 0 gives "0 productos".
QString productosDeCategoria(qint64 cuantos) {
    return cuantos == 1 ? QStringLiteral("1 producto")
                        : QString::number(cuantos) + QStringLiteral(" productos");
}

// The dialog tells that products survive the removal: with 3 of them it reads "Sus 3 productos
// quedan sin categoría. No se borra ninguno."
QString textoAlQuitarCategoria(const CategoriaProducto& categoria) {
    if (categoria.productos == 0) {
        return QStringLiteral("No tiene productos.");
    }
    return QStringLiteral("Sus ") + QString::number(categoria.productos) + u' ' +
           (categoria.productos == 1 ? QStringLiteral("producto queda")
                                     : QStringLiteral("productos quedan")) +
           QStringLiteral(" sin categoría. No se borra ninguno.");
}

void CategoriasModel::poner(std::vector<CategoriaProducto> categorias) {
    // The key that identifies a row joins id and name, so a renamed category no longer matches its
    // old row. The line break keeps the two parts from running together, as "a" with "bc" and "ab"
    // with "c" would.
    reemplazarFilas(filas_, std::move(categorias),
                    [](const CategoriaProducto& c) { return c.id + u'\n' + c.nombre; });
}

int CategoriasModel::rowCount(const QModelIndex& padre) const {
    // The list is flat: a valid parent is itself a row and has no children, as Qt expects of a
    // list model.
    return padre.isValid() ? 0 : int(filas_.size());
}

QVariant CategoriasModel::data(const QModelIndex& indice, int rol) const {
    // A stale index past the end gets an empty value instead of reading outside the vector.
    if (!indice.isValid() || indice.row() >= rowCount()) {
        return {};
    }
    const CategoriaProducto& c = filas_[std::size_t(indice.row())];
    switch (rol) {
        case Qt::DisplayRole:
            return c.nombre;
        case IdRol:
            return c.id;
        case SubtituloRol:
            return productosDeCategoria(c.productos);
        case Qt::AccessibleTextRole:
            return QStringLiteral("categoria-") + c.id;
        default:
            return {};
    }
}

ListaDeCategorias::ListaDeCategorias(CategoriasModel& modelo, QWidget* parent)
    : QListView(parent), modelo_(modelo) {
    setObjectName(QStringLiteral("categorias-lista"));
    setProperty("rol", QStringLiteral("lista-de-tarjetas"));
    setFrameShape(QFrame::NoFrame);
    setUniformItemSizes(true);
    // Rows act on a click and are never left selected.
    setSelectionMode(QAbstractItemView::NoSelection);
    // The toolkit's own dragging stays off: only the handle moves a row.
    setDragEnabled(false);
    // Without tracking, move events come only while a button is down, and the cursor could not
    // turn into a hand when it hovers over the handle.
    setMouseTracking(true);
    viewport()->setAutoFillBackground(false);
    setItemDelegate(new PintorDeCategoria(this));
    setModel(&modelo_);
}

// Gives viewport coordinates, so the result follows scrolling and can be compared directly with
// mouse positions. The gap is taken off first and the 36 pixel square is centred in the 64 pixel
// card, 14 below its top. In a row 600 wide starting at 0, the pencil covers 519 to 554 and the
// bin 555 to 590: they touch but share no pixel.
QRect ListaDeCategorias::rectDe(int fila, Parte parte) const {
    const QRect r = visualRect(modelo_.index(fila)).adjusted(0, 0, 0, -kHuecoDeCategoria);
    const int y = r.top() + (r.height() - kBotonDeCategoria) / 2;
    switch (parte) {
        case Parte::asa:
            return {r.left() + 8, y, kBotonDeCategoria, kBotonDeCategoria};
        case Parte::renombrar:
            return {r.right() - 8 - 2 * kBotonDeCategoria, y, kBotonDeCategoria, kBotonDeCategoria};
        case Parte::quitar:
            break;
    }
    return {r.right() - 8 - kBotonDeCategoria, y, kBotonDeCategoria, kBotonDeCategoria};
}

// Returns -1 off the rows. The gap under a card belongs to that card's row, since the view knows
// only the full row height.
int ListaDeCategorias::filaEn(const QPoint& punto) const {
    const QModelIndex i = indexAt(punto);
    return i.isValid() ? i.row() : -1;
}

void ListaDeCategorias::mousePressEvent(QMouseEvent* event) {
    const int fila = filaEn(event->position().toPoint());
    if (event->button() == Qt::LeftButton && fila >= 0 &&
        rectDe(fila, Parte::asa).contains(event->position().toPoint())) {
        // Having a value in arrastrada_ is what marks a drag in progress. The target starts as the
        // row itself, so a press and release without moving reorders nothing.
        arrastrada_ = fila;
        destino_ = fila;
        viewport()->setCursor(Qt::ClosedHandCursor);
        event->accept();
        return;
    }
    QListView::mousePressEvent(event);
}

void ListaDeCategorias::mouseMoveEvent(QMouseEvent* event) {
    if (arrastrada_) {
        const QPoint p = event->position().toPoint();
        const int fila = filaEn(p);
        // Off the rows, a pointer above the viewport means the first row and any other place the
        // last one: with five rows, dropping in the empty space under them gives 4.
        destino_ = fila >= 0 ? fila : (p.y() < 0 ? 0 : modelo_.rowCount() - 1);
        event->accept();
        return;
    }
    const int fila = filaEn(event->position().toPoint());
    const bool sobreAsa =
        fila >= 0 && rectDe(fila, Parte::asa).contains(event->position().toPoint());
    viewport()->setCursor(sobreAsa ? Qt::OpenHandCursor : Qt::ArrowCursor);
    QListView::mouseMoveEvent(event);
}

void ListaDeCategorias::mouseReleaseEvent(QMouseEvent* event) {
    if (arrastrada_) {
        // The start row is copied and the drag ended before the signal goes out, so the slots,
        // which may replace the rows, run with no drag pending.
        const int desde = *arrastrada_;
        arrastrada_.reset();
        viewport()->setCursor(Qt::OpenHandCursor);
        event->accept();
        // Dropping a row on itself is no move and sends nothing to the server.
        if (destino_ >= 0 && destino_ != desde) {
            Q_EMIT movida(desde, destino_);
        }
        return;
    }
    // Without a drag, the release is what counts as the click: the bin asks for removal and the
    // remaining area of the row for a new name.
    const QPoint p = event->position().toPoint();
    const int fila = filaEn(p);
    if (event->button() == Qt::LeftButton && fila >= 0) {
        event->accept();
        if (rectDe(fila, Parte::quitar).contains(p)) {
            Q_EMIT quitarPedido(fila);
        } else {
            // The pencil or anywhere else on the row.
            Q_EMIT renombrarPedido(fila);
        }
        return;
    }
    QListView::mouseReleaseEvent(event);
}

// Tooltips depend on the button under the pointer, not on the row, so they are answered here.
// Returning true keeps the base class from looking for a tooltip in the model; over any other area
// an open one is hidden.
bool ListaDeCategorias::viewportEvent(QEvent* event) {
    if (event->type() == QEvent::ToolTip) {
        auto* ayuda = static_cast<QHelpEvent*>(event);
        const int fila = filaEn(ayuda->pos());
        QString texto;
        if (fila >= 0 && rectDe(fila, Parte::renombrar).contains(ayuda->pos())) {
            texto = QStringLiteral("Cambiar el nombre");
        } else if (fila >= 0 && rectDe(fila, Parte::quitar).contains(ayuda->pos())) {
            texto = QStringLiteral("Quitar");
        }
        if (texto.isEmpty()) {
            QToolTip::hideText();
        } else {
            QToolTip::showText(ayuda->globalPos(), texto, viewport());
        }
        return true;
    }
    return QListView::viewportEvent(event);
}

CategoriasTab::CategoriasTab(ProductosRemoteDataSource& datos, QWidget* parent)
    : QWidget(parent), datos_(datos) {
    setObjectName(QStringLiteral("categorias-tienda"));
    // The stack starts with two pages, the wait and the content. The error page is made by pintar
    // when a load fails before there is a list.
    pila_ = new QStackedLayout(this);
    espera_ = cargandoCentrado(QStringLiteral("categorias-cargando"), this);
    pila_->addWidget(espera_);

    contenido_ = new QWidget(this);
    auto* columna = new QVBoxLayout(contenido_);
    columna->setContentsMargins(32, 16, 32, 16);
    columna->setSpacing(12);
    auto* cabeza = new FilaQueSeParte(contenido_, 12);
    QLabel* ayuda = rotulo(QStringLiteral("Agrupa tus productos: así se filtran aquí y se ordenan "
                                          "en la página web. Añade las que quieras; arrástralas "
                                          "para ordenarlas."),
                           cabeza, "apagado");
    cabeza->agregarQueLlena(ayuda, 240);
    auto* anadir = new QPushButton(QStringLiteral("Añadir categoría"), cabeza);
    anadir->setObjectName(QStringLiteral("categoria-nueva"));
    anadir->setProperty("variante", "filled");
    anadir->setIcon(icono(Icono::mas, Qt::white));
    connect(anadir, &QPushButton::clicked, this, [this] { nueva(); });
    cabeza->agregar(anadir);
    columna->addWidget(cabeza);
    vacio_ = new EmptyState(Icono::marcador, QStringLiteral("Todavía no hay categorías"),
                            QStringLiteral("Por ejemplo: Earcuff, Pulseras, Sets de joyería, "
                                           "Empaques."),
                            std::nullopt, {}, contenido_);
    vacio_->setObjectName(QStringLiteral("categorias-vacio"));
    columna->addWidget(vacio_, 1);
    lista_ = new ListaDeCategorias(modelo_, contenido_);
    columna->addWidget(lista_, 1);
    pila_->addWidget(contenido_);
    connect(lista_, &ListaDeCategorias::renombrarPedido, this,
            [this](int fila) { renombrar(modelo_.categorias()[std::size_t(fila)]); });
    connect(lista_, &ListaDeCategorias::quitarPedido, this,
            [this](int fila) { quitar(modelo_.categorias()[std::size_t(fila)]); });
    connect(lista_, &ListaDeCategorias::movida, this,
            [this](int desde, int hasta) { mover(desde, hasta); });
    // Neither list nor error exists yet, so this shows the wait page; cargar then paints again
    // when its answer comes.
    pintar();
    cargar();
}

// Picks the page from two optionals. A list that was read once wins over an error, so a later load
// that fails leaves the last list on show. Only without a list does error_ decide between the
// error page, whose retry calls cargar, and the wait.
void CategoriasTab::pintar() {
    if (!categorias_) {
        if (!error_) {
            pila_->setCurrentWidget(espera_);
            return;
        }
        errorVista_ = errorEnPila(
            pila_, errorVista_, *error_, [this] { cargar(); }, QStringLiteral("categorias-error"));
        return;
    }
    pila_->setCurrentWidget(contenido_);
    vacio_->setVisible(categorias_->empty());
    lista_->setVisible(!categorias_->empty());
    modelo_.poner(*categorias_);
}

void CategoriasTab::fallo(const ApiException& error) {
    // The first field error is preferred because it says more than the general message, which
    // serves when there is none.
    showAppSnack(this, error.firstError().value_or(error.message()), true);
}

// Reads the whole list and paints it, or keeps the message of the failure. The tab may be
// destroyed during the wait, so both paths check it before they touch a member.
QCoro::Task<void> CategoriasTab::cargar() {
    const QPointer<CategoriasTab> vivo(this);
    try {
        std::vector<CategoriaProducto> leidas = co_await datos_.categorias();
        if (!vivo) {
            co_return;
        }
        // A good answer also clears an earlier error, so pintar does not meet an old one.
        categorias_ = std::move(leidas);
        error_.reset();
    } catch (const ApiException& e) {
        if (!vivo) {
            co_return;
        }
        error_ = e.message();
    }
    pintar();
}

// Shared end of adding, renaming and removing. QCoro tasks start as soon as they are called, so
// the write is already under way when it arrives here; this waits for it and catches its
// ApiException.
QCoro::Task<void> CategoriasTab::escribirYCargar(QCoro::Task<void> escritura) {
    const QPointer<CategoriasTab> vivo(this);
    try {
        co_await std::move(escritura);
    } catch (const ApiException& e) {
        if (vivo) {
            fallo(e);
        }
        co_return;
    }
    if (vivo) {
        co_await cargar();
    }
}

// Turns a task with a result into the Task<void> that escribirYCargar takes. The returned category
// is dropped because the reload brings it with the rest.
QCoro::Task<void> CategoriasTab::crear(QString nombre) {
    const CategoriaProducto creada = co_await datos_.crearCategoria(std::move(nombre));
    Q_UNUSED(creada);
}

QCoro::Task<void> CategoriasTab::cambiarNombre(QString id, QString nombre) {
    const CategoriaProducto cambiada =
        co_await datos_.renombrarCategoria(std::move(id), std::move(nombre));
    Q_UNUSED(cambiada);
}

QCoro::Task<void> CategoriasTab::nueva() {
    const QPointer<CategoriasTab> vivo(this);
    const std::optional<QString> nombre = co_await pedirNombreDeCategoria(this);
    // No name means the dialog ended without one, and nothing is written.
    if (!vivo || !nombre) {
        co_return;
    }
    QCoro::Task<void> escritura = crear(*nombre);
    co_await escribirYCargar(std::move(escritura));
}

QCoro::Task<void> CategoriasTab::renombrar(CategoriaProducto categoria) {
    const QPointer<CategoriasTab> vivo(this);
    const std::optional<QString> inicial = categoria.nombre;
    const std::optional<QString> nombre = co_await pedirNombreDeCategoria(this, inicial);
    // The same name is no change; another letter case is.
    if (!vivo || !nombre || *nombre == categoria.nombre) {
        co_return;
    }
    QCoro::Task<void> escritura = cambiarNombre(categoria.id, *nombre);
    co_await escribirYCargar(std::move(escritura));
}

QCoro::Task<void> CategoriasTab::quitar(CategoriaProducto categoria) {
    const QPointer<CategoriasTab> vivo(this);
    Pregunta pregunta{
        .titulo = QStringLiteral("¿Quitar «") + categoria.nombre + QStringLiteral("»?"),
        .texto = textoAlQuitarCategoria(categoria),
        .si = QStringLiteral("Quitar"),
        .peligro = true,
        .clave = QStringLiteral("categoria-quitar")};
    const bool si = co_await preguntar(this, std::move(pregunta));
    if (!vivo || !si) {
        co_return;
    }
    QCoro::Task<void> escritura = datos_.borrarCategoria(categoria.id);
    co_await escribirYCargar(std::move(escritura));
}

// Moves a row in a copy, shows it and sends the ids of the whole list in their new order. On
// success nothing is reloaded, as the screen already has that order; on failure the list is read
// again to bring back the order the server keeps.
QCoro::Task<void> CategoriasTab::mover(int desde, int hasta) {
    const QPointer<CategoriasTab> vivo(this);
    // Both positions must be rows of the current list; with no list or a position out of range
    // nothing changes.
    if (!categorias_ || desde < 0 || hasta < 0 || desde >= int(categorias_->size()) ||
        hasta >= int(categorias_->size())) {
        co_return;
    }
    std::vector<CategoriaProducto> copia = *categorias_;
    CategoriaProducto movida = copia[std::size_t(desde)];
    // The target counts in the list without the moved row, so the row ends exactly at `hasta`.
    // From A, B, C, D, moving 0 to 2 leaves B, C, D and then B, C, A, D; moving 3 to 1 gives A, D,
    // B, C. The largest valid target is then the end of the shortened list, still a valid place to
    // insert.
    copia.erase(copia.begin() + desde);
    copia.insert(copia.begin() + hasta, std::move(movida));
    QStringList ids;
    for (const CategoriaProducto& c : copia) {
        ids.append(c.id);
    }
    // The new order shows before the answer.
    categorias_ = std::move(copia);
    pintar();
    // C++ does not allow co_await inside a catch block, so the failure is noted here and the
    // reload waits until after it.
    bool fallida = false;
    try {
        co_await datos_.ordenarCategorias(ids);
    } catch (const ApiException& e) {
        if (vivo) {
            fallo(e);
        }
        fallida = true;
    }
    if (vivo && fallida) {
        co_await cargar();
    }
}

void CategoriasTab::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The shop tabs' page margins: narrower on a phone-wide window.
    const int margen = ResponsiveContext::isMobile(this) ? 16 : 32;
    // Only the sides change; the top and bottom set in the constructor are kept.
    QMargins m = contenido_->layout()->contentsMargins();
    m.setLeft(margen);
    m.setRight(margen);
    contenido_->layout()->setContentsMargins(m);
}
