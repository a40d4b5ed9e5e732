/*
 * Shows the catalogue as a list of painted cards, with a search box and filter chips in store
 * mode, and opens the editor for a new or a clicked product. A load replaces the products, then
 * rebuilds the chips, refills the model and asks for the photos not yet requested; an edit that
 * changed something loads again. The model holds plain pointers into the screen's product vector,
 * so the old vector has to live until the model has been given the new rows. One layout function
 * serves both measuring and painting, which keeps a row's height in step with what is drawn in it.
 */
#include "presentation/screens/productos/productos_screen.h"

#include "core/errors/api_exception.h"
#include "core/network/api_client.h"
#include "core/network/imagen_de_red.h"
#include "core/theme/app_theme.h"
#include "core/theme/responsive.h"
#include "presentation/screens/productos/editor_de_producto.h"
#include "presentation/screens/productos/piezas_de_producto.h"
#include "presentation/widgets/app_card.h"
#include "presentation/widgets/app_list_view.h"
#include "presentation/widgets/campos.h"
#include "presentation/widgets/estados.h"
#include "presentation/widgets/fila_desplazable.h"
#include "presentation/widgets/miniatura.h"
#include "presentation/widgets/retirar.h"
#include "presentation/widgets/texto_recortado.h"
#include "presentation/widgets/tirar_para_refrescar.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QNetworkAccessManager>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

namespace {

constexpr int kLadoDeMiniaturaEnLista = 48;
constexpr int kMargenDeTarjeta = 12;
constexpr int kHuecoEntreTarjetas = 8;
constexpr int kHuecoDeEtiquetas = 6;
constexpr int kChevron = 18;

QPushButton* chipDeFiltro(const QString& texto, const QString& clave, QWidget* parent) {
    auto* chip = new QPushButton(textoDeBoton(texto), parent);
    chip->setObjectName(clave);
    chip->setCheckable(true);
    chip->setProperty("variante", QStringLiteral("chip"));
    return chip;
}

// Where the parts of a card go at a width.
struct DisposicionDeTarjeta {
    // The row without the gap below it that parts it from the next card.
    QRect tarjeta;
    QRect miniatura;
    QStringList titulo;
    QRect lugarDelTitulo;
    QRect precio;
    // One box per label, in the order of the labels passed in; `paint` walks both with the same
    // index.
    std::vector<QRect> etiquetas;
    // The height of the whole row, with the gap below the card.
    int alto = 0;
};

QFont fuenteDelTitulo(const QFont& base) {
    QFont f = base;
    f.setWeight(QFont::DemiBold);
    return f;
}

// Called by `sizeHint` to learn the height and by `paint` to place the parts, so both must pass
// the same labels and font. Of `fila` only the left, top and width matter to the text and the
// height: `sizeHint` passes a row 0 high.
DisposicionDeTarjeta disponerTarjeta(const QRect& fila, const Producto& producto,
                                     const std::vector<EtiquetaDeTarjeta>& etiquetas,
                                     const QFont& base) {
    DisposicionDeTarjeta d;
    d.tarjeta = fila.adjusted(0, 0, 0, -kHuecoEntreTarjetas);
    const QRect dentro = d.tarjeta.adjusted(kMargenDeTarjeta, kMargenDeTarjeta, -kMargenDeTarjeta,
                                            -kMargenDeTarjeta);
    d.miniatura =
        QRect(dentro.left(), dentro.top(), kLadoDeMiniaturaEnLista, kLadoDeMiniaturaEnLista);
    // `right()` is the last pixel inside, hence the + 1. In a row 400 wide from 0 the thumbnail
    // ends at 59 and the text starts at 59 + 1 + 12 = 72.
    const int izquierda = d.miniatura.right() + 1 + kMargenDeTarjeta;
    // Leaves room for the chevron and 8 pixels before it. In that row 400 wide it is 387 - 18 - 8
    // - 72 = 289; the floor of 40 keeps a very narrow row from giving a zero or negative width.
    const int ancho = std::max(40, dentro.right() - kChevron - 8 - izquierda);
    const QFont titulo = fuenteDelTitulo(base);
    const QFontMetrics mt(titulo);
    d.titulo = recortarALineas(producto.nombre, titulo, ancho, 2).filas;
    // A product without a name still takes one line, so the price keeps its place under the title.
    if (d.titulo.isEmpty()) {
        d.titulo << QString();
    }
    d.lugarDelTitulo = QRect(izquierda, dentro.top(), ancho, mt.height() * int(d.titulo.size()));
    int y = d.lugarDelTitulo.bottom() + 1 + 4;
    int x = izquierda;
    const QFontMetrics mb(base);
    // Price and labels share one row height, the larger of the plain text and the label box, so
    // they line up on the same middle.
    const int altoDeFila =
        std::max(mb.height(), EtiquetaDeProducto::medida(QString(), base).height());
    // A pixel or two over the advance: elision measures the text unrounded.
    const int anchoDelPrecio = std::min(ancho, mb.horizontalAdvance(precioDeHoy(producto)) + 2);
    d.precio = QRect(x, y, anchoDelPrecio, altoDeFila);
    x += anchoDelPrecio + kHuecoDeEtiquetas;
    for (const EtiquetaDeTarjeta& e : etiquetas) {
        // A label wider than the whole text column is cut to it, and its painter then elides the
        // text.
        const int w = std::min(ancho, EtiquetaDeProducto::medida(e.texto, base).width());
        // Wraps like words. With the column from 72 to 361 and a price 40 wide, x is 118; a label
        // of 150 fits and moves x to 274; one of 100 would end at 374, so it drops to the next row
        // at 72.
        if (x > izquierda && x + w > izquierda + ancho) {
            x = izquierda;
            y += altoDeFila + 4;
        }
        d.etiquetas.emplace_back(x, y, w, altoDeFila);
        x += w + kHuecoDeEtiquetas;
    }
    // The card ends below the lower of the last label row and the thumbnail. With a title line of
    // 20 and rows of 22, the labels end at 12 + 20 + 4 + 22 = 58 and the thumbnail at 60, so the
    // row is 60 + 12 + 8 = 80 high.
    const int fondo = std::max(y + altoDeFila, d.miniatura.bottom() + 1);
    d.alto = fondo - fila.top() + kMargenDeTarjeta + kHuecoEntreTarjetas;
    return d;
}

// Started without being awaited, so the id and the address are copies and the model is a QPointer,
// checked once the picture is here. A picture that cannot be read changes nothing in the model.
QCoro::Task<void> traerFotoDeLaLista(QPointer<ModeloDeProductos> modelo, QNetworkAccessManager& red,
                                     QString id, QUrl direccion) {
    QImage imagen = co_await traerImagen(red, direccion, MiniaturaDeProducto::kLimite);
    if (modelo && !imagen.isNull()) {
        modelo->ponerFoto(id, std::move(imagen));
    }
}

}  // namespace

// The order of the checks is the order of the labels on the card. Layout, painting and the model's
// text roles all take their labels from here, so a new label needs no change in them.
std::vector<EtiquetaDeTarjeta> etiquetasDeTarjeta(const Producto& p, bool tienda) {
    std::vector<EtiquetaDeTarjeta> etiquetas;
    const bool agotado = p.agotadoAhora();
    // The stock and running-low labels are left out when sold out, as the price already says
    // "Agotado". This is the one label with a key, which `ClaveDeStockRol` looks for.
    if (tienda && p.controlaStock && !agotado) {
        etiquetas.push_back({QStringLiteral("Stock: ") + QString::number(p.stock),
                             Icono::inventario, false, QStringLiteral("stock-") + p.id});
    }
    if (tienda && p.pocoStock && !agotado) {
        etiquetas.push_back({QStringLiteral("Se acaba"), Icono::advertencia, true, {}});
    }
    if (tienda && p.categoria) {
        etiquetas.push_back({*p.categoria, Icono::etiqueta, false, {}});
    }
    if (tienda && !p.ejes.empty()) {
        // Counts the variants that are switched on: four variants with one off give "3 variantes".
        const auto activas = std::count_if(p.variantes.begin(), p.variantes.end(),
                                           [](const VarianteProducto& v) { return v.activo; });
        etiquetas.push_back(
            {QString::number(activas) + QStringLiteral(" variantes"), Icono::paleta, false, {}});
    }
    if (tienda && p.destacado) {
        etiquetas.push_back({QStringLiteral("Destacado"), Icono::estrella, false, {}});
    }
    if (p.promoVigente) {
        etiquetas.push_back({QStringLiteral("Promoción"), Icono::porcentaje, false, {}});
    }
    if (!p.activo) {
        etiquetas.push_back({QStringLiteral("Apagado"), Icono::ojoTachado, false, {}});
    }
    // One button is named, as in "En «Menú»"; several are counted, as in "En 3 botones"; with none
    // there is no label.
    if (p.botones.size() == 1) {
        etiquetas.push_back({QStringLiteral("En «") + p.botones.first() + QStringLiteral("»"),
                             Icono::boton,
                             false,
                             {}});
    } else if (p.botones.size() > 1) {
        etiquetas.push_back(
            {QStringLiteral("En %1 botones").arg(p.botones.size()), Icono::boton, false, {}});
    }
    return etiquetas;
}

// ---- The model ----

void ModeloDeProductos::poner(std::vector<const Producto*> filas, bool tienda) {
    // Set before the rows change, because `data` and the delegate read it whenever the view asks
    // about a row.
    tienda_ = tienda;
    // The same products again (a reload) keep the list's place; the old rows must still be
    // there while they are compared.
    reemplazarFilas(filas_, std::move(filas), [](const Producto* p) { return p->id; });
}

// Null for a row out of range, including the -1 of an invalid index. The product belongs to
// whoever filled the model, and the pointer holds until the next `poner`.
const Producto* ModeloDeProductos::producto(int fila) const {
    return fila >= 0 && fila < int(filas_.size()) ? filas_[std::size_t(fila)] : nullptr;
}

// Photos are kept by product id, apart from the rows, so they outlive a reload or a change of
// filter. A photo for a product filtered out is stored without a signal and is there when its row
// comes back.
void ModeloDeProductos::ponerFoto(const QString& productoId, QImage imagen) {
    fotos_.insert(productoId, std::move(imagen));
    for (int i = 0; i < int(filas_.size()); ++i) {
        if (filas_[std::size_t(i)]->id == productoId) {
            Q_EMIT dataChanged(index(i), index(i));
        }
    }
}

int ModeloDeProductos::rowCount(const QModelIndex& padre) const {
    // A flat list: a valid parent is a row, and rows have no children.
    return padre.isValid() ? 0 : int(filas_.size());
}

QVariant ModeloDeProductos::data(const QModelIndex& indice, int rol) const {
    const Producto* p = producto(indice.row());
    if (!indice.isValid() || !p) {
        return {};
    }
    switch (rol) {
        case Qt::DisplayRole:
        case Qt::ToolTipRole:
            return p->nombre;
        case Qt::AccessibleTextRole:
        // Both roles join the same parts. For a product with stock the labels give "$12 · Stock:
        // 3", and the accessible text puts the name first with commas: "Camisa, $12, Stock: 3".
        case EtiquetasRol: {
            QStringList partes{precioDeHoy(*p)};
            for (const EtiquetaDeTarjeta& e : etiquetasDeTarjeta(*p, tienda_)) {
                partes << e.texto;
            }
            return rol == EtiquetasRol
                       ? partes.join(QStringLiteral(" · "))
                       : p->nombre + QStringLiteral(", ") + partes.join(QStringLiteral(", "));
        }
        case IdRol:
            return p->id;
        case ClaveRol:
            return QStringLiteral("producto-") + p->id;
        case ClaveDeStockRol:
            // Goes through the labels as drawn, so the key is empty when the card shows no stock
            // label.
            for (const EtiquetaDeTarjeta& e : etiquetasDeTarjeta(*p, tienda_)) {
                if (!e.clave.isEmpty()) {
                    return e.clave;
                }
            }
            return QString();
        default:
            return {};
    }
}

// ---- The card ----

void DelegadoDeProducto::paint(QPainter* p, const QStyleOptionViewItem& opcion,
                               const QModelIndex& indice) const {
    // The card needs the product itself and not just the roles, so a row from another kind of
    // model is left unpainted.
    const auto* modelo = dynamic_cast<const ModeloDeProductos*>(indice.model());
    const Producto* producto = modelo ? modelo->producto(indice.row()) : nullptr;
    if (!producto) {
        return;
    }
    const AppTheme& tema = AppTheme::of(opcion.widget ? opcion.widget->window() : nullptr);
    // Taken once and used for both the layout and the loop below, which keeps boxes and labels
    // paired.
    const std::vector<EtiquetaDeTarjeta> etiquetas =
        etiquetasDeTarjeta(*producto, modelo->tienda());
    const DisposicionDeTarjeta d = disponerTarjeta(opcion.rect, *producto, etiquetas, opcion.font);
    p->save();
    // The inner save holds whatever the card's background changes; the outer one hands the painter
    // back to the view as it came.
    p->save();
    pintarTarjetaDeLista(*p, opcion, d.tarjeta);
    p->restore();
    Miniatura::pintar(*p, QRectF(d.miniatura), modelo->foto(producto->id), Icono::inventario, tema);
    p->setPen(tema.onSurface);
    p->setFont(fuenteDelTitulo(opcion.font));
    // The same font and line height the layout used, so the lines fill exactly the space kept for
    // the title.
    const int linea = QFontMetrics(p->font()).height();
    for (int i = 0; i < int(d.titulo.size()); ++i) {
        p->drawText(QRect(d.lugarDelTitulo.left(), d.lugarDelTitulo.top() + i * linea,
                          d.lugarDelTitulo.width(), linea),
                    Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, d.titulo[i]);
    }
    // Back to the plain font, with which the width of the price was measured.
    p->setFont(opcion.font);
    p->setPen(producto->agotadoAhora() ? tema.error : tema.onSurface);
    p->drawText(
        d.precio, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
        p->fontMetrics().elidedText(precioDeHoy(*producto), Qt::ElideRight, d.precio.width()));
    for (std::size_t i = 0; i < etiquetas.size(); ++i) {
        EtiquetaDeProducto::pintar(*p, d.etiquetas[i], etiquetas[i].texto, etiquetas[i].glifo,
                                   etiquetas[i].ambar, tema, opcion.font);
    }
    const QRect tarjeta = d.tarjeta;
    QRectF chevron(0, 0, kChevron, kChevron);
    // Fills the room the layout kept on the right: in a card 400 wide the centre is 399 - 12 - 9 =
    // 378, so the glyph runs from 369 to 387 while the text column ends at 361.
    chevron.moveCenter(
        QPointF(tarjeta.right() - kMargenDeTarjeta - kChevron / 2.0, tarjeta.center().y()));
    pintarIcono(*p, Icono::derecha, chevron, tema.onSurfaceVariant);
    p->restore();
}

QSize DelegadoDeProducto::sizeHint(const QStyleOptionViewItem& opcion,
                                   const QModelIndex& indice) const {
    const auto* modelo = dynamic_cast<const ModeloDeProductos*>(indice.model());
    const Producto* producto = modelo ? modelo->producto(indice.row()) : nullptr;
    // The rows are as wide as the viewport, which leaves out the scroll bar.
    const auto* vista = qobject_cast<const QAbstractItemView*>(opcion.widget);
    const int ancho = vista ? vista->viewport()->width() : opcion.rect.width();
    if (!producto) {
        // The height of a card whose text is no taller than its thumbnail: 12 + 48 + 12 and the
        // gap of 8.
        return {ancho, 80};
    }
    // Measured at 200 or more, however narrow the viewport is, so that the text does not wrap into
    // a very tall row; the width returned is still the real one.
    const QRect fila(0, 0, std::max(ancho, 200), 0);
    const DisposicionDeTarjeta d = disponerTarjeta(
        fila, *producto, etiquetasDeTarjeta(*producto, modelo->tienda()), opcion.font);
    return {ancho, d.alto};
}

// ---- The screen ----

ProductosScreen::ProductosScreen(ServiciosDeProductos servicios,
                                 std::optional<ProductosRemoteDataSource> datos, bool ventaDirecta,
                                 bool tienda, QWidget* parent)
    : QWidget(parent),
      servicios_(servicios),
      datos_(datos ? *datos : ProductosRemoteDataSource(servicios.api)),
      ventaDirecta_(ventaDirecta),
      tienda_(tienda),
      red_(std::make_unique<QNetworkAccessManager>()) {
    setObjectName(QStringLiteral("productos"));
    setProperty("rol", QStringLiteral("pagina"));
    // A subclass of QWidget needs this to paint the background its style sheet gives it.
    setAttribute(Qt::WA_StyledBackground);
    columna_ = new QVBoxLayout(this);
    columna_->setSpacing(12);

    cabecera_ = new QWidget(this);
    auto* fila = new QHBoxLayout(cabecera_);
    fila->setContentsMargins(0, 0, 0, 0);
    fila->setSpacing(16);
    QLabel* ayuda =
        rotulo(QStringLiteral("Los precios viven aquí. Los botones que muestran productos dicen el "
                              "precio de hoy, y una promoción se acaba sola el día que termina."),
               cabecera_, "apagado");
    ayuda->setWordWrap(true);
    ayuda->setMaximumWidth(560);
    auto* nuevo = new QPushButton(QStringLiteral("Añadir producto"), cabecera_);
    nuevo->setObjectName(QStringLiteral("producto-nuevo"));
    nuevo->setProperty("variante", QStringLiteral("filled"));
    nuevo->setIcon(icono(Icono::mas, AppTheme::of(this).onPrimary));
    // Called without a product, `abrir` gets an empty optional and the editor is opened for a new
    // one.
    connect(nuevo, &QPushButton::clicked, this, [this] { abrir(); });
    fila->addWidget(ayuda, 1, Qt::AlignVCenter);
    fila->addStretch(0);
    fila->addWidget(nuevo, 0, Qt::AlignTop);
    columna_->addWidget(cabecera_);

    filtros_ = new QWidget(this);
    auto* capaDeFiltros = new QVBoxLayout(filtros_);
    capaDeFiltros->setContentsMargins(0, 0, 0, 0);
    capaDeFiltros->setSpacing(8);
    buscar_ = new QLineEdit(filtros_);
    buscar_->setObjectName(QStringLiteral("productos-buscar"));
    buscar_->setPlaceholderText(QStringLiteral("Buscar por nombre o código"));
    buscar_->setAccessibleName(QStringLiteral("Buscar por nombre o código"));
    buscar_->addAction(icono(Icono::lupa, AppTheme::of(this).onSurfaceVariant),
                       QLineEdit::LeadingPosition);
    // Each change filters the products already loaded; nothing is asked of the server.
    connect(buscar_, &QLineEdit::textChanged, this, [this](const QString& texto) {
        filtro_.busqueda = texto;
        filtrarYMostrar();
    });
    capaDeFiltros->addWidget(buscar_);
    columna_->addWidget(filtros_);

    cargando_ = cargandoCentrado(QStringLiteral("productos-cargando"), this);
    columna_->addWidget(cargando_);
    vacio_ = new EmptyState(Icono::inventario, QStringLiteral("Todavía no hay productos"),
                            QStringLiteral("Añade tus productos con su precio y, si quieres, una "
                                           "foto. Luego, en Botones, elige qué productos muestra "
                                           "cada botón."),
                            std::nullopt, {}, this);
    vacio_->setObjectName(QStringLiteral("productos-vacio"));
    columna_->addWidget(vacio_);
    sinResultado_ = rotulo(QStringLiteral("Ningún producto con ese filtro."), this, "apagado");
    sinResultado_->setObjectName(QStringLiteral("productos-sin-resultado"));
    sinResultado_->setAlignment(Qt::AlignCenter);
    columna_->addWidget(sinResultado_);

    modelo_ = new ModeloDeProductos(this);
    lista_ = new AppListView(this);
    lista_->setObjectName(QStringLiteral("productos-lista"));
    lista_->setProperty("rol", QStringLiteral("lista-de-tarjetas"));
    lista_->setItemDelegate(new DelegadoDeProducto(lista_));
    lista_->setModel(modelo_);
    lista_->setHasMore(false);
    lista_->setMouseTracking(true);
    // A card is as tall as its labels need at the list's width: each row is measured, in
    // batches, so a long list still shows at once.
    lista_->setUniformItemSizes(false);
    lista_->setLayoutMode(QListView::Batched);
    lista_->setBatchSize(200);
    lista_->setResizeMode(QListView::Adjust);
    lista_->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    lista_->setFrameShape(QFrame::NoFrame);
    // `abrir` takes the product by value, so the editor keeps its own copy even if a reload
    // replaces the vector this pointer leads into.
    const auto abrirFila = [this](const QModelIndex& indice) {
        if (const Producto* p = modelo_->producto(indice.row())) {
            abrir(*p);
        }
    };
    connect(lista_, &QAbstractItemView::clicked, this, abrirFila);
    connect(lista_, &QAbstractItemView::activated, this, abrirFila);
    // Hands over the load's task, which ends when the new list is on the screen or has failed.
    tirar_ = new TirarParaRefrescar(lista_, [this] { return cargar(); });
    columna_->addWidget(lista_, 1);
    // This must stay the last item of the column: `filtrarYMostrar` finds it by position to change
    // its stretch.
    columna_->addStretch(0);

    // Shows the loading state first, since there are no products and no error yet; the load then
    // calls `mostrar` again at its end.
    mostrar();
    cargar();
}

ProductosScreen::~ProductosScreen() = default;

void ProductosScreen::resizeEvent(QResizeEvent* evento) {
    const int lado = ResponsiveContext::isMobile(this) ? 12 : 32;
    columna_->setContentsMargins(lado, 16, lado, 8);
    QWidget::resizeEvent(evento);
}

// Applied to both the search and the searched text, so "cafe" finds "Café". Lowering the case
// first lets the switch list small letters alone. An ñ is kept as it is: "ano" does not find
// "año".
QString ProductosScreen::plano(const QString& texto) {
    QString s = texto.toLower();
    for (QChar& c : s) {
        switch (c.unicode()) {
            case u'á':
            case u'à':
                c = u'a';
                break;
            case u'é':
            case u'è':
                c = u'e';
                break;
            case u'í':
            case u'ì':
                c = u'i';
                break;
            case u'ó':
            case u'ò':
                c = u'o';
                break;
            case u'ú':
            case u'ù':
            case u'ü':
                c = u'u';
                break;
            default:
                break;
        }
    }
    return s;
}

// Wider than the "Se acaba" label, which goes away when sold out: a product with counted stock
// that has run out is included here. One marked as sold out without stock control is not, unless
// it is also flagged as low.
bool ProductosScreen::seAcaba(const Producto& p) {
    return p.pocoStock || (p.controlaStock && p.agotadoAhora());
}

// A product has to pass every filter that is set. The result points into `productos`, in its
// order, so it is good only while that vector is neither changed nor destroyed.
std::vector<const Producto*> ProductosScreen::filtrar(const std::vector<Producto>& productos,
                                                      const FiltroDeProductos& filtro) {
    const QString buscado = plano(filtro.busqueda.trimmed());
    std::vector<const Producto*> visibles;
    for (const Producto& p : productos) {
        // With a category chosen, a product without one is left out too.
        if (filtro.categoria && p.categoriaId != filtro.categoria) {
            continue;
        }
        if (filtro.seAcaban && !seAcaba(p)) {
            continue;
        }
        if (!buscado.isEmpty()) {
            bool hallado = plano(p.nombre).contains(buscado) ||
                           plano(p.codigo.value_or(QString())).contains(buscado);
            // A variant's code brings up its product. The loop is skipped when the name or the
            // product's own code has matched, and stops at the first variant that does.
            for (std::size_t i = 0; !hallado && i < p.variantes.size(); ++i) {
                hallado = plano(p.variantes[i].codigo.value_or(QString())).contains(buscado);
            }
            if (!hallado) {
                continue;
            }
        }
        visibles.push_back(&p);
    }
    return visibles;
}

QCoro::Task<void> ProductosScreen::cargar() {
    const QPointer<ProductosScreen> vivo(this);
    // Numbers this load. If a refresh starts while load 1 is waiting, `carga_` becomes 2, and load
    // 1 finds the difference when it resumes and drops its answer, so a late reply cannot replace
    // a newer list.
    const int esta = ++carga_;
    ProductosRemoteDataSource datos = datos_;
    const bool tienda = tienda_;
    // Declared outside the try so that it lives to the end of the function. Moving a vector keeps
    // its elements in place, so the model's pointers still hold until `mostrar` gives it the new
    // rows.
    std::optional<std::vector<Producto>> anteriores;
    try {
        // Both lists are read into locals before a member is touched: if the categories fail, the
        // products on the screen stay as they were.
        std::vector<Producto> productos = co_await datos.listar();
        std::vector<CategoriaProducto> categorias;
        // The second request is skipped when the screen went away during the first.
        if (tienda && vivo) {
            categorias = co_await datos.categorias();
        }
        if (!vivo || esta != carga_) {
            co_return;
        }
        // The shown rows point into the old list until the model has the new one.
        anteriores = std::exchange(productos_, std::move(productos));
        categorias_ = std::move(categorias);
        // A chosen category that no longer exists would hide products with no chip left to show
        // why, so it is dropped.
        if (filtro_.categoria &&
            std::none_of(categorias_.begin(), categorias_.end(),
                         [&](const CategoriaProducto& c) { return c.id == *filtro_.categoria; })) {
            filtro_.categoria.reset();
        }
        errorTexto_.reset();
    } catch (const ApiException& e) {
        if (!vivo || esta != carga_) {
            co_return;
        }
        // `productos_` is left alone: after a failed refresh the earlier list stays on the screen.
        errorTexto_ = e.message();
    }
    // The chips are built anew because the categories and the running-out count may have changed.
    ponerFiltros();
    mostrar();
    traerFotos();
}

// Rebuilds the whole row from `filtro_`, which is the one place where the choice is kept. Every
// chip's handler changes that filter, calls this again and then refills the list.
void ProductosScreen::ponerFiltros() {
    if (!tienda_ || !productos_) {
        return;
    }
    auto* chips = new QWidget;
    auto* fila = new QHBoxLayout(chips);
    fila->setContentsMargins(0, 0, 0, 0);
    fila->setSpacing(8);
    QPushButton* todos =
        chipDeFiltro(QStringLiteral("Todos"), QStringLiteral("filtro-todos"), chips);
    todos->setChecked(!filtro_.categoria && !filtro_.seAcaban);
    connect(todos, &QPushButton::clicked, this, [this] {
        filtro_.categoria.reset();
        filtro_.seAcaban = false;
        ponerFiltros();
        filtrarYMostrar();
    });
    fila->addWidget(todos);
    // Counted over all the products, whatever filter is on.
    const auto n = std::count_if(productos_->begin(), productos_->end(), &ProductosScreen::seAcaba);
    QPushButton* seAcaban = chipDeFiltro(QStringLiteral("Se acaban (%1)").arg(n),
                                         QStringLiteral("filtro-se-acaban"), chips);
    seAcaban->setIcon(icono(Icono::advertencia, AppTheme::of(this).error));
    // Checked before the signal is connected; the other way round, restoring the state would run
    // the handler and rebuild the row from within itself.
    seAcaban->setChecked(filtro_.seAcaban);
    connect(seAcaban, &QPushButton::toggled, this, [this](bool on) {
        filtro_.seAcaban = on;
        ponerFiltros();
        filtrarYMostrar();
    });
    fila->addWidget(seAcaban);
    chipSeAcaban_ = seAcaban;
    for (const CategoriaProducto& c : categorias_) {
        QPushButton* chip =
            chipDeFiltro(c.nombre, QStringLiteral("filtro-categoria-") + c.id, chips);
        chip->setChecked(filtro_.categoria == c.id);
        // Copied for the handler, since a reload replaces `categorias_` and a reference into it
        // would be left dangling.
        const QString id = c.id;
        connect(chip, &QPushButton::toggled, this, [this, id](bool on) {
            // One category at a time: choosing another overwrites it, and pressing the chosen one
            // again clears it. "Se acaban" is separate and can be combined with a category.
            if (on) {
                filtro_.categoria = id;
            } else if (filtro_.categoria == id) {
                filtro_.categoria.reset();
            }
            ponerFiltros();
            filtrarYMostrar();
        });
        fila->addWidget(chip);
    }
    fila->addStretch(1);
    auto* desplazable = new FilaDesplazable(chips);
    desplazable->setObjectName(QStringLiteral("productos-filtros"));
    // The cast holds because the constructor gave `filtros_` a QVBoxLayout. The returned widget is
    // kept as the one to replace at the next rebuild.
    chips_ = reemplazarPieza(static_cast<QBoxLayout*>(filtros_->layout()), chips_, desplazable);
}

void ProductosScreen::filtrarYMostrar() {
    if (!productos_) {
        modelo_->poner({}, tienda_);
    } else if (tienda_) {
        modelo_->poner(filtrar(*productos_, filtro_), tienda_);
    } else {
        // Outside store mode the filters are not shown, so the whole list goes in, in its own
        // order.
        std::vector<const Producto*> todos;
        todos.reserve(productos_->size());
        for (const Producto& p : *productos_) {
            todos.push_back(&p);
        }
        modelo_->poner(std::move(todos), tienda_);
    }
    const bool hay = productos_.has_value();
    const bool ninguno = hay && productos_->empty();
    // Tells a filter that matches nothing from an empty catalogue, so at most one of the two
    // messages and the list is shown.
    const bool vaciaPorFiltro = hay && !ninguno && modelo_->rowCount() == 0;
    vacio_->setVisible(ninguno);
    sinResultado_->setVisible(vaciaPorFiltro);
    lista_->setVisible(hay && !ninguno && !vaciaPorFiltro);
    // The last stretch takes the spare height when the list is not there to fill it, which keeps a
    // message from being spread over the page.
    columna_->setStretch(columna_->count() - 1, lista_->isVisible() ? 0 : 1);
}

void ProductosScreen::mostrar() {
    const bool hay = productos_.has_value();
    cabecera_->setVisible(hay);
    filtros_->setVisible(hay && tienda_ && !productos_->empty());
    // The spinner belongs to the first load alone: once there is a list or an error, a new load
    // leaves it hidden.
    cargando_->setVisible(!hay && !errorTexto_);
    if (error_) {
        retirar(error_);
        error_ = nullptr;
    }
    // An error takes the page only when there is no list to show. Its retry runs the load again,
    // and the next `mostrar` removes this widget.
    if (!hay && errorTexto_) {
        auto* error = new ErrorState(
            *errorTexto_, [this] { cargar(); }, this);
        error->setObjectName(QStringLiteral("productos-error"));
        columna_->insertWidget(columna_->indexOf(vacio_), error, 1);
        error_ = error;
    }
    filtrarYMostrar();
}

void ProductosScreen::traerFotos() {
    if (!productos_) {
        return;
    }
    const QPointer<ModeloDeProductos> modelo(modelo_);
    for (const Producto& p : *productos_) {
        // Goes through all the products, filtered out or not, and passes over those the model has
        // already marked or filled.
        if (p.fotos.empty() || modelo_->conFoto(p.id)) {
            continue;
        }
        const std::optional<QUrl> url = direccionDeFoto(servicios_.api.baseUrl(), p.fotos.front());
        // Left without a mark, so a photo that has no usable address yet is looked at again on the
        // next load.
        if (!url) {
            continue;
        }
        // Marked at once, so that a reload asks for it only once.
        modelo_->ponerFoto(p.id, QImage());
        // Not awaited: the downloads run side by side and each card is repainted when its own
        // picture arrives.
        traerFotoDeLaLista(modelo, *red_, p.id, *url);
    }
}

QCoro::Task<void> ProductosScreen::abrir(std::optional<Producto> producto) {
    const QPointer<ProductosScreen> vivo(this);
    // These copies stay with the coroutine while the editor is open, during which a reload may
    // replace `categorias_` or the screen may be deleted.
    const std::vector<CategoriaProducto> categorias = categorias_;
    ProductosRemoteDataSource datos = datos_;
    const ServiciosDeProductos servicios = servicios_;
    const bool tienda = tienda_;
    const bool ventaDirecta = ventaDirecta_;
    const bool cambiado =
        co_await abrirProducto(this, servicios, categorias, datos, tienda, producto, ventaDirecta);
    // A closed editor without changes costs no request, and a screen that is gone is not touched.
    if (vivo && cambiado) {
        co_await cargar();
    }
}
