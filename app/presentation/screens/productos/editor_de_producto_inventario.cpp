// The product editor's inventory section: category, cost, wholesale price, code, the web-page
// switches, the stock control with its first count and alert, the stock box and the variants.
#include "presentation/screens/productos/editor_de_producto.h"

#include "core/errors/api_exception.h"
#include "core/theme/app_theme.h"
#include "presentation/screens/tienda/inventario/nombre_de_categoria.h"
#include "presentation/screens/tienda/inventario/stock_del_producto.h"
#include "presentation/screens/tienda/variantes/seccion_variantes.h"
#include "presentation/screens/tienda/variantes/variantes_sheet.h"
#include "presentation/widgets/app_snack.h"
#include "presentation/widgets/campos.h"
#include "presentation/widgets/desplegable_recortado.h"
#include "presentation/widgets/opciones.h"
#include "presentation/widgets/retirar.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Handed to soloCaracteres by campoDeCantidad as the test for a count's characters. A minus sign,
// a point and a comma are no digits, so they fail it.
bool esDigitoDeStock(QChar c) {
    return c.isDigit();
}

// A trimmed whole number; none when empty or not one.
std::optional<qint64> enteroDeStock(const QString& texto) {
    // The flag, not the value, tells a typed zero from no number: " 12 " gives 12 and "0" gives 0,
    // while "", "1.5" and a value beyond 64 bits leave `ok` false and give none.
    bool ok = false;
    const qint64 n = texto.trimmed().toLongLong(&ok);
    return ok ? std::optional<qint64>(n) : std::nullopt;
}

// The error line under the field keyed `clave`, hidden until it has a message.
QLabel* lineaDeErrorDe(const QString& clave, QWidget* parent) {
    QLabel* linea = lineaDeError(parent);
    linea->setObjectName(clave + QStringLiteral("-error"));
    linea->setWordWrap(true);
    return linea;
}

// A count's field: digits only.
QLineEdit* campoDeCantidad(const QString& clave, const QString& texto, QWidget* parent) {
    auto* campo = new QLineEdit(texto, parent);
    campo->setObjectName(clave);
    campo->setInputMethodHints(Qt::ImhDigitsOnly);
    soloCaracteres(campo, esDigitoDeStock, 9);
    return campo;
}

// A slot in a layout for one piece that gets swapped later through reemplazarPieza. It is created
// without a parent, so the caller must add it to a layout, which then owns it.
QVBoxLayout* lugarSinMargen() {
    auto* lugar = new QVBoxLayout;
    lugar->setContentsMargins(0, 0, 0, 0);
    return lugar;
}

// A field of the inventory with its label above, an optional help line and its error line.
struct CampoDeInventario {
    // The whole block from label to error line, so hiding or showing this one widget takes
    // everything in it along.
    QWidget* fila = nullptr;
    QLabel* error = nullptr;
};

// The field must already have its object name, because the error line's key is derived from it:
// "producto-stock-minimo" gives "producto-stock-minimo-error". An empty `ayuda` adds no help line.
CampoDeInventario campoDeInventario(const QString& etiqueta, QLineEdit* campo, const QString& ayuda,
                                    QWidget* parent) {
    auto* fila = new QWidget(parent);
    auto* c = new QVBoxLayout(fila);
    c->setContentsMargins(0, 0, 0, 0);
    c->setSpacing(4);
    QLabel* titulo = etiquetaDeCampo(etiqueta, fila);
    titulo->setWordWrap(true);
    c->addWidget(titulo);
    // The field was created under another parent. From here the row owns it, and it is destroyed
    // with the row.
    campo->setParent(fila);
    c->addWidget(campo);
    if (!ayuda.isEmpty()) {
        QLabel* linea = rotulo(ayuda, fila, "apagado");
        linea->setWordWrap(true);
        c->addWidget(linea);
    }
    QLabel* error = lineaDeErrorDe(campo->objectName(), fila);
    c->addWidget(error);
    // Takes up any spare height, so label, field and messages stay together at the top.
    c->addStretch(1);
    return {fila, error};
}

}  // namespace

// Turns the typed texts into body keys without reporting errors. In shop mode a blank optional
// field is sent as null and not left out; "stockInicial" is the one key that may be missing.
Json EditorDeProducto::datosDeInventario(const ValoresDeInventario& v, bool nuevo) {
    Json d = Json::object();
    if (!v.tienda) {
        return d;
    }
    // Blank text and text that `leer` cannot read both become null: "12,50" gives 12.5, "" gives
    // null. A typed 0 stays 0, since the optional's presence is tested and not its value.
    const auto monto = [](const QString& texto) {
        const std::optional<double> valor =
            texto.trimmed().isEmpty() ? std::nullopt : EditorDeProducto::leer(texto);
        return valor ? Json(*valor) : Json();
    };
    const std::optional<qint64> minimo = enteroDeStock(v.stockMinimo);
    d["categoriaId"] = v.categoriaId ? Json(v.categoriaId->toStdString()) : Json();
    d["costo"] = monto(v.costo);
    d["precioMayorista"] = monto(v.mayorista);
    d["codigo"] = v.codigo.trimmed().isEmpty() ? Json() : Json(v.codigo.trimmed().toStdString());
    d["destacado"] = v.destacado;
    d["enCatalogo"] = v.enCatalogo;
    d["controlaStock"] = v.controlaStock;
    // A blank minimum is sent as null and a typed "0" as 0, so the two stay distinct in the body.
    d["stockMinimo"] = minimo ? Json(*minimo) : Json();
    if (nuevo && v.controlaStock) {
        const std::optional<qint64> inicial = enteroDeStock(v.stockInicial);
        // For a new product with the switch on, "12" adds the key with 12, while "0" or a blank
        // field leaves the key out altogether.
        if (inicial && *inicial > 0) {
            d["stockInicial"] = *inicial;
        }
    }
    return d;
}

// Outside shop mode the defaults come back before any field pointer is touched. Their `tienda` is
// false, for which datosDeInventario gives an empty object.
ValoresDeInventario EditorDeProducto::valoresDeInventario() const {
    if (!tienda_) {
        return {};
    }
    // The texts go out as typed; trimming and parsing are left to datosDeInventario. The category
    // comes from `categoriaId_` and not from the drop-down, so an id missing from the list is
    // kept.
    return ValoresDeInventario{.tienda = true,
                               .categoriaId = categoriaId_,
                               .costo = costo_->text(),
                               .mayorista = mayorista_->text(),
                               .codigo = codigo_->text(),
                               .destacado = destacado_->isChecked(),
                               .enCatalogo = enCatalogo_->isChecked(),
                               .controlaStock = controlaStock_->isChecked(),
                               .stockMinimo = stockMinimo_->text(),
                               .stockInicial = stockInicial_->text()};
}

// Builds the section from `actual_`, or with starting values for a new product, and registers
// error lines in `lineas_` under the keys of the save body. The stock and variants slots are left
// empty here; pintarInventario fills them.
void EditorDeProducto::construirInventario(QBoxLayout* columna, QWidget* cuerpo) {
    const AppTheme& tema = AppTheme::of(this);
    auto* inventario = new QWidget(cuerpo);
    inventario->setObjectName(QStringLiteral("producto-inventario"));
    auto* c = new QVBoxLayout(inventario);
    c->setContentsMargins(0, 0, 0, 0);
    c->setSpacing(6);
    c->addWidget(lineaDivisoria(inventario));
    c->addWidget(tituloDeSeccion(QStringLiteral("Inventario"), inventario));

    // Must be set before ponerCategorias runs below, since that picks the shown item from it.
    categoriaId_ = actual_ ? actual_->categoriaId : std::nullopt;
    c->addWidget(etiquetaDeCampo(QStringLiteral("Categoría"), inventario));
    auto* filaCategoria = new QHBoxLayout;
    filaCategoria->setSpacing(4);
    lugarDeCategoria_ = lugarSinMargen();
    filaCategoria->addLayout(lugarDeCategoria_, 1);
    nuevaCategoria_ =
        botonDeIcono(Icono::mas, QStringLiteral("Nueva categoría"),
                     QStringLiteral("producto-nueva-categoria"), inventario, tema.primary);
    // The returned task is dropped. A QCoro task starts at once and goes on without its handle, so
    // the coroutine itself has to check that the editor still exists after each wait.
    connect(nuevaCategoria_, &QToolButton::clicked, this, [this] { nuevaCategoria(); });
    filaCategoria->addWidget(nuevaCategoria_);
    c->addLayout(filaCategoria);
    QLabel* errorCategoria = lineaDeErrorDe(QStringLiteral("producto-categoria"), inventario);
    c->addWidget(errorCategoria);
    // The drop-down is built again with each new category: the line marks no field.
    lineas_.insert(QStringLiteral("categoriaId"), {errorCategoria, nullptr});
    ponerCategorias();

    // Labels, fields, help lines and errors each on one line of the grid, so the three fields
    // stay level whichever label wraps.
    auto* tres = new QGridLayout;
    tres->setHorizontalSpacing(10);
    tres->setVerticalSpacing(4);
    int columnaDeCampo = 0;
    // Each call fills the next grid column: label in row 0, field in row 1, help in row 2, error
    // in row 3. `columnaDeCampo` is captured by reference and advanced at the end, so the order of
    // the calls is the order on screen. The field needs its object name beforehand.
    const auto enFila = [&](const QString& etiqueta, QLineEdit* campo, const QString& ayuda,
                            const QString& clave) {
        QLabel* titulo = etiquetaDeCampo(etiqueta, inventario);
        titulo->setWordWrap(true);
        tres->addWidget(titulo, 0, columnaDeCampo, Qt::AlignBottom);
        tres->addWidget(campo, 1, columnaDeCampo);
        // Without help, row 2 of this column stays empty and the error still goes in row 3, level
        // with its neighbours. The code field is such a case.
        if (!ayuda.isEmpty()) {
            QLabel* linea = rotulo(ayuda, inventario, "apagado");
            tres->addWidget(linea, 2, columnaDeCampo, Qt::AlignTop);
        }
        QLabel* error = lineaDeErrorDe(campo->objectName(), inventario);
        tres->addWidget(error, 3, columnaDeCampo, Qt::AlignTop);
        tres->setColumnStretch(columnaDeCampo, 1);
        // The key is the one in the save body, which can differ from the widget's:
        // "precioMayorista" here marks the field "producto-mayorista".
        lineas_.insert(clave, {error, campo});
        ++columnaDeCampo;
    };
    costo_ = campoDeMonto(QStringLiteral("producto-costo"), inventario);
    ponerPrefijo(costo_, QStringLiteral("$ "));
    // Tests whether there is a cost, not its value, so a cost of 0 is shown as well. Without one
    // the field stays blank, which datosDeInventario turns back into null.
    if (actual_ && actual_->costo) {
        costo_->setText(numero(*actual_->costo));
    }
    enFila(QStringLiteral("Costo (opcional)"), costo_, QStringLiteral("No lo ve el cliente."),
           QStringLiteral("costo"));
    mayorista_ = campoDeMonto(QStringLiteral("producto-mayorista"), inventario);
    ponerPrefijo(mayorista_, QStringLiteral("$ "));
    if (actual_ && actual_->precioMayorista) {
        mayorista_->setText(numero(*actual_->precioMayorista));
    }
    enFila(QStringLiteral("Precio de mayorista (opcional)"), mayorista_,
           QStringLiteral("En los catálogos de mayorista, y el precio de tus socias si las "
                          "tienes."),
           QStringLiteral("precioMayorista"));
    codigo_ = new QLineEdit(actual_ ? actual_->codigo.value_or(QString()) : QString(), inventario);
    codigo_->setObjectName(QStringLiteral("producto-codigo"));
    codigo_->setMaxLength(40);
    codigo_->setPlaceholderText(QStringLiteral("X-STAS-S078-19"));
    enFila(QStringLiteral("Código (opcional)"), codigo_, QString(), QStringLiteral("codigo"));
    c->addLayout(tres);

    destacado_ = new SwitchRow(QStringLiteral("Destacado"),
                               QStringLiteral("Sale primero en la página web."), inventario);
    destacado_->setObjectName(QStringLiteral("producto-destacado"));
    destacado_->setChecked(actual_ && actual_->destacado);
    c->addWidget(destacado_);
    enCatalogo_ = new SwitchRow(
        QStringLiteral("En la página web"),
        QStringLiteral("La página de tu tienda llega pronto: aquí eliges si sale en ella."),
        inventario);
    enCatalogo_->setObjectName(QStringLiteral("producto-en-catalogo"));
    // On for a new product, unlike "Destacado" above, which starts off.
    enCatalogo_->setChecked(!actual_ || actual_->enCatalogo);
    c->addWidget(enCatalogo_);
    controlaStock_ = new SwitchRow(QStringLiteral("Llevar el stock"), QString(), inventario);
    controlaStock_->setObjectName(QStringLiteral("producto-controla-stock"));
    // A new product in a shop starts with its stock counted.
    controlaStock_->setChecked(actual_ ? actual_->controlaStock : true);
    // Connected after the starting value is set, so that setting it cannot run pintarInventario
    // while the stock and variants slots are still null.
    connect(controlaStock_, &SwitchRow::toggled, this, [this] {
        refrescar();
        pintarInventario();
    });
    c->addWidget(controlaStock_);

    // Built for a saved product too, because valoresDeInventario reads this field without a null
    // check. datosDeInventario ignores its text unless the product is new.
    stockInicial_ =
        campoDeCantidad(QStringLiteral("producto-stock-inicial"), QString(), inventario);
    const CampoDeInventario inicial = campoDeInventario(
        QStringLiteral("Cuántas hay ahora"), stockInicial_,
        QStringLiteral("Queda como la primera entrada del historial."), inventario);
    filaStockInicial_ = inicial.fila;
    c->addWidget(filaStockInicial_);

    stockMinimo_ = campoDeCantidad(
        QStringLiteral("producto-stock-minimo"),
        actual_ && actual_->stockMinimo ? QString::number(*actual_->stockMinimo) : QString(),
        inventario);
    const CampoDeInventario minimo =
        campoDeInventario(QStringLiteral("Avisarme cuando queden (opcional)"), stockMinimo_,
                          QStringLiteral("Te llega un aviso al bajar a esa cantidad."), inventario);
    filaStockMinimo_ = minimo.fila;
    lineas_.insert(QStringLiteral("stockMinimo"), {minimo.error, stockMinimo_});
    c->addWidget(filaStockMinimo_);

    lugarDeStock_ = lugarSinMargen();
    c->addLayout(lugarDeStock_);
    lugarDeVariantes_ = lugarSinMargen();
    c->addLayout(lugarDeVariantes_);
    columna->addWidget(inventario);
}

// Builds a fresh drop-down from `categorias_` and swaps it for the one in the slot. Item 0 is "Sin
// categoría", so the category at position n of the vector is item n + 1. The object name carries
// the count: three categories give "producto-categoria-3".
void EditorDeProducto::ponerCategorias() {
    auto* lista = new DesplegableRecortado;
    lista->setObjectName(QStringLiteral("producto-categoria-") +
                         QString::number(categorias_.size()));
    lista->addItem(QStringLiteral("Sin categoría"));
    // Index -1 means no selection in a QComboBox. It remains only when an id is set and the loop
    // finds no category with it.
    int elegida = categoriaId_ ? -1 : 0;
    for (const CategoriaProducto& cat : categorias_) {
        lista->addItem(cat.nombre, cat.id);
        if (categoriaId_ && cat.id == *categoriaId_) {
            elegida = lista->count() - 1;
        }
    }
    // An id no category has shows no choice, and is still sent until one is chosen.
    lista->setCurrentIndex(elegida);
    // `activated` fires when the user picks an item, not on setCurrentIndex, so building the list
    // never overwrites `categoriaId_`. Capturing `lista` is sound because it is also the sender:
    // the connection ends with it.
    connect(lista, &QComboBox::activated, this, [this, lista](int indice) {
        categoriaId_ =
            indice <= 0 ? std::nullopt : std::optional<QString>(lista->itemData(indice).toString());
    });
    categoria_ = static_cast<DesplegableRecortado*>(
        reemplazarPieza(lugarDeCategoria_, categoria_, lista, desplazable_));
}

// Draws both slots from `actual_` and the stock switch, so it has to run again when either
// changes. Outside shop mode the switch does not exist, hence the early return.
void EditorDeProducto::pintarInventario() {
    if (!tienda_) {
        return;
    }
    QWidget* stock = nullptr;
    // Compares the switch with the product as last saved. Both on: the stock box. Switch on but
    // the product not yet counting: the notice to save first. A new product or the switch off:
    // nothing.
    if (actual_ && controlaStock_->isChecked()) {
        if (actual_->controlaStock) {
            auto* caja =
                new StockDelProducto(*actual_, datos_, [this](const Producto& p) { alDia(p); });
            caja->setObjectName(QStringLiteral("producto-stock"));
            stock = caja;
        } else {
            QLabel* aviso = rotulo(QStringLiteral("Guarda para empezar a llevar el stock."),
                                   nullptr, "apagado");
            aviso->setObjectName(QStringLiteral("producto-stock-pendiente"));
            aviso->setWordWrap(true);
            stock = aviso;
        }
    }
    // Also called with null, so that a box or notice drawn earlier goes away when the switch is
    // turned off.
    stock_ = reemplazarPieza(lugarDeStock_, stock_, stock, desplazable_);

    const auto alCambiar = [this](const Producto& p) {
        alDia(p);
    };
    if (!actual_) {
        QLabel* nota = rotulo(QStringLiteral("Guárdalo y aquí mismo podrás añadirle variantes "
                                             "(colores, sabores, tamaños…)."),
                              nullptr, "apagado");
        nota->setObjectName(QStringLiteral("producto-variantes-nota"));
        nota->setWordWrap(true);
        variantes_ = reemplazarPieza(lugarDeVariantes_, variantes_, nota, desplazable_);
        return;
    }
    // With no axis or one, the section is edited in place; from two axes on, a button opens the
    // combinations dialog instead. The cast below gives null on the first drawing or when the slot
    // holds the note or the button, and then a new section is built.
    if (actual_->ejes.size() <= 1) {
        // The section drawn before keeps what its option field holds.
        if (auto* seccion = qobject_cast<SeccionVariantes*>(variantes_)) {
            seccion->ponerProducto(*actual_);
            return;
        }
        auto* seccion = new SeccionVariantes(*actual_, datos_, alCambiar, servicios_.selector);
        seccion->setObjectName(QStringLiteral("producto-seccion-variantes"));
        variantes_ = reemplazarPieza(lugarDeVariantes_, variantes_, seccion, desplazable_);
        return;
    }
    QStringList ejes;
    for (const EjeVariante& eje : actual_->ejes) {
        ejes << eje.nombre;
    }
    // The button counts active variants only: axes "Color" and "Talla" with six variants, one of
    // them inactive, read "Combinaciones: Color y Talla (5)".
    qsizetype activas = 0;
    for (const VarianteProducto& v : actual_->variantes) {
        activas += v.activo ? 1 : 0;
    }
    auto* boton =
        new QPushButton(QStringLiteral("Combinaciones: ") + ejes.join(QStringLiteral(" y ")) +
                        QStringLiteral(" (") + QString::number(activas) + u')');
    boton->setObjectName(QStringLiteral("producto-variantes"));
    boton->setProperty("variante", QStringLiteral("outlined"));
    boton->setIcon(icono(Icono::paleta, AppTheme::of(this).primary));
    // Inside a dialog, an auto-default button could be pressed by Enter typed in a text field.
    boton->setAutoDefault(false);
    // A redraw can happen while the editor is busy, so the new button takes the current state.
    // combinaciones checks `ocupado_` again itself.
    boton->setEnabled(!ocupado_);
    auto* fila = new QWidget;
    auto* capa = new QHBoxLayout(fila);
    capa->setContentsMargins(0, 0, 0, 0);
    boton->setParent(fila);
    capa->addWidget(boton);
    capa->addStretch(1);
    connect(boton, &QPushButton::clicked, this, [this] { combinaciones(); });
    // Held in a QPointer because the button belongs to the row: when a later redraw destroys the
    // row, this turns null instead of dangling.
    combinaciones_ = boton;
    variantes_ = reemplazarPieza(lugarDeVariantes_, variantes_, fila, desplazable_);
}

QCoro::Task<void> EditorDeProducto::combinaciones() {
    if (!actual_ || ocupado_) {
        co_return;
    }
    // The editor can be destroyed while the dialog is open. After the wait no member may be used
    // until this has been checked.
    const QPointer<EditorDeProducto> vivo(this);
    // A copy is moved into the dialog, so `actual_` stays whole meanwhile. It is replaced through
    // alDia only if a product comes back.
    Producto producto = *actual_;
    std::optional<Producto> devuelto = co_await abrirVariantes(this, datos_, std::move(producto));
    if (vivo && devuelto) {
        alDia(*devuelto);
    }
}

QCoro::Task<void> EditorDeProducto::nuevaCategoria() {
    const QPointer<EditorDeProducto> vivo(this);
    const std::optional<QString> nombre = co_await pedirNombreDeCategoria(this);
    // `vivo` is tested first because the editor may have gone during the wait. No name or an empty
    // one ends here, before any request is sent.
    if (!vivo || !nombre || nombre->isEmpty()) {
        co_return;
    }
    const QString pedido = *nombre;
    try {
        CategoriaProducto creada = co_await datos_.crearCategoria(pedido);
        // Checked again after the second wait. If the editor is gone, the category has been
        // created but there is no form left to show it in.
        if (!vivo) {
            co_return;
        }
        // Creating the category already counts as a change: even if the product is never saved,
        // closing reports true and the list is read again.
        cambiado_ = true;
        // The id is copied before `creada` is moved into the vector. ponerCategorias comes last,
        // as it needs both the new entry and the chosen id.
        categoriaId_ = creada.id;
        categorias_.push_back(std::move(creada));
        ponerCategorias();
    } catch (const ApiException& e) {
        // The failure can also arrive after the editor is gone, and the message needs it as its
        // parent. The first specific error is preferred, with the general message as fallback; the
        // chosen category and the list stay as they were.
        if (vivo) {
            showAppSnack(this, e.firstError().value_or(e.message()), true);
        }
    }
}
