/*
 * Shows two sheets over a parent widget: a form that registers a new order, and a detail view that
 * edits one order and moves it through its states. Each widget keeps its data in members and
 * rebuilds parts of itself from them, while the coroutines fetch or write and then redraw. A
 * coroutine takes a QPointer to its widget before waiting and tests it afterwards, because the
 * sheet may be gone when the answer arrives. In the detail, writes go through one shared path that
 * blocks editing, sends, and reloads the order, so what is shown next comes from the server.
 */
#include "presentation/screens/venta_directa/pedido_dialogos.h"

#include "core/archivos/elegir_archivo.h"
#include "core/archivos/error_de_archivo.h"
#include "core/errors/api_exception.h"
#include "core/errors/error_de_formato.h"
#include "core/theme/app_theme.h"
#include "core/utils/ids.h"
#include "core/utils/lectores.h"
#include "presentation/router/app_router.h"
#include "presentation/router/app_routes.h"
#include "presentation/screens/venta_directa/pedidos_screen.h"
#include "presentation/widgets/app_sheet.h"
#include "presentation/widgets/campos.h"
#include "presentation/widgets/desplazable_a_medida.h"
#include "presentation/widgets/desplegable.h"
#include "presentation/widgets/desplegable_recortado.h"
#include "presentation/widgets/estados.h"
#include "presentation/widgets/iconos.h"
#include "presentation/widgets/preguntar.h"
#include "presentation/widgets/retirar.h"
#include "presentation/widgets/visor_de_foto.h"

#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include <memory>

namespace {

const char* const kTextoGeneralDelPedido = "No se pudo completar la operación. Inténtalo de nuevo.";

// The constant is a plain byte string with accented letters, so it has to be read as UTF-8; read
// as Latin-1, the "ó" in "operación" would come out as two wrong characters.
QString textoGeneralDelPedido() {
    return QString::fromUtf8(kTextoGeneralDelPedido);
}

// Adds a caption and a one-line field to the column and returns the field. The key becomes the
// object name by which the field can be found, and the caption is repeated as accessible name so a
// screen reader can announce the field itself.
QLineEdit* campoDePedido(const QString& etiqueta, const QString& clave, int maximo,
                         QVBoxLayout* columna, QWidget* parent) {
    columna->addWidget(etiquetaDeCampo(etiqueta, parent));
    auto* campo = new QLineEdit(parent);
    campo->setObjectName(clave);
    campo->setAccessibleName(etiqueta);
    // The limit also applies to text set from code: QLineEdit cuts a longer string in setText, so
    // loaded values are held to the same length as typed ones.
    campo->setMaxLength(maximo);
    columna->addWidget(campo);
    return campo;
}

// The forward step of a state: its target and button.
std::optional<std::pair<QString, QString>> pasoSiguiente(const QString& estado) {
    // Each row is current state, next state and button text. For example "pagado" gives
    // "preparando" with "Preparar pedido". States without a row, such as "entregado" or
    // "cancelado", have no forward step and yield nullopt, which leaves the advance button out.
    static const std::vector<std::tuple<QString, QString, QString>> pasos = {
        {QStringLiteral("pendiente"), QStringLiteral("confirmado"),
         QStringLiteral("Confirmar pedido")},
        {QStringLiteral("confirmado"), QStringLiteral("pagado"), QStringLiteral("Confirmar pago")},
        {QStringLiteral("pagado"), QStringLiteral("preparando"), QStringLiteral("Preparar pedido")},
        {QStringLiteral("preparando"), QStringLiteral("enviado"), QStringLiteral("Marcar enviado")},
        {QStringLiteral("enviado"), QStringLiteral("entregado"),
         QStringLiteral("Marcar entregado")},
    };
    for (const auto& [desde, hacia, boton] : pasos) {
        if (desde == estado) {
            return std::pair(hacia, boton);
        }
    }
    return std::nullopt;
}

// Each pair is the code kept in metodo_ and sent to the server, then the label shown in the
// drop-down. The static list lives until the program ends, so returning a reference is valid.
const std::vector<std::pair<QString, QString>>& metodosDePago() {
    static const std::vector<std::pair<QString, QString>> metodos = {
        {QString(), QStringLiteral("Por indicar")},
        {QStringLiteral("transferencia"), QStringLiteral("Transferencia")},
        {QStringLiteral("deposito"), QStringLiteral("Depósito")},
        {QStringLiteral("tarjeta"), QStringLiteral("Tarjeta")},
        {QStringLiteral("efectivo"), QStringLiteral("Efectivo")},
        {QStringLiteral("otro"), QStringLiteral("Otro")},
    };
    return metodos;
}

// Maps a file extension to the MIME type sent with the upload. The comparison is exact, and
// whatever is neither "png" nor "webp" becomes JPEG, which covers both "jpg" and "jpeg". It relies
// on subir asking the file picker for just those four extensions.
QString tipoDeFoto(const QString& extension) {
    if (extension == u"png") {
        return QStringLiteral("image/png");
    }
    if (extension == u"webp") {
        return QStringLiteral("image/webp");
    }
    return QStringLiteral("image/jpeg");
}

}  // namespace

// ---- New order ----

NuevoPedido::NuevoPedido(PedidosRemoteDataSource datos,
                         std::function<void(std::optional<QString>)> terminar, QWidget* parent)
    : QWidget(parent), datos_(datos), terminar_(std::move(terminar)), solicitudId_(nuevoId()) {
    // solicitudId_ is generated once per form, in the initializer list, so a second press of the
    // register button after a failure sends the same request id again.
    setObjectName(QStringLiteral("nuevo-pedido"));
    auto* columna = new QVBoxLayout(this);
    columna->setContentsMargins(24, 20, 24, 20);
    columna->setSpacing(8);
    columna->addWidget(tituloDeSeccion(QStringLiteral("Nuevo pedido"), this));
    nombre_ = campoDePedido(QStringLiteral("Nombre del cliente"),
                            QStringLiteral("nuevo-pedido-nombre"), 120, columna, this);
    ciudad_ = campoDePedido(QStringLiteral("Ciudad"), QStringLiteral("nuevo-pedido-ciudad"), 120,
                            columna, this);
    columna->addWidget(etiquetaDeCampo(QStringLiteral("Dirección o retiro acordado"), this));
    direccion_ = campoDeVariasLineas(1, 3, 500, this);
    direccion_->setObjectName(QStringLiteral("nuevo-pedido-direccion"));
    direccion_->setAccessibleName(QStringLiteral("Dirección o retiro acordado"));
    columna->addWidget(direccion_);

    // An empty layout that reserves the position of the product selector. mostrarProductos swaps
    // its content between the loading sign, the notice and the drop-down without disturbing the
    // widgets around it.
    lugarDeProductos_ = new QVBoxLayout;
    lugarDeProductos_->setContentsMargins(0, 4, 0, 0);
    columna->addLayout(lugarDeProductos_);
    cantidad_ = campoDePedido(QStringLiteral("Cantidad"), QStringLiteral("nuevo-pedido-cantidad"),
                              6, columna, this);
    cantidad_->setText(QStringLiteral("1"));
    // This is just a hint for on-screen keyboards and doesn't stop other characters from being
    // typed, so anadir still has to parse and check the text.
    cantidad_->setInputMethodHints(Qt::ImhDigitsOnly);
    anadir_ = new QPushButton(QStringLiteral("Añadir producto"), this);
    anadir_->setObjectName(QStringLiteral("nuevo-pedido-anadir"));
    anadir_->setProperty("variante", QStringLiteral("outlined"));
    connect(anadir_, &QPushButton::clicked, this, &NuevoPedido::anadir);
    columna->addWidget(anadir_, 0, Qt::AlignLeft);
    lugarDeLineas_ = new QVBoxLayout;
    lugarDeLineas_->setContentsMargins(0, 0, 0, 0);
    columna->addLayout(lugarDeLineas_);
    columna->addWidget(rotulo(QStringLiteral("Se guardarán los precios vigentes del catálogo. El "
                                             "costo de envío se confirma después."),
                              this, "apagado"));
    error_ = rotulo(QString(), this, "error");
    error_->setObjectName(QStringLiteral("nuevo-pedido-error"));
    error_->hide();
    columna->addWidget(error_);

    auto* botones = new QHBoxLayout;
    botones->addStretch();
    cancelar_ = new QPushButton(QStringLiteral("Cancelar"), this);
    cancelar_->setObjectName(QStringLiteral("nuevo-pedido-cancelar"));
    cancelar_->setProperty("variante", QStringLiteral("text"));
    // nullopt tells the opener that no order was created; guardar passes the new order's id
    // through the same callback.
    connect(cancelar_, &QPushButton::clicked, this, [this] { terminar_(std::nullopt); });
    registrar_ = new QPushButton(QStringLiteral("Registrar pedido"), this);
    registrar_->setObjectName(QStringLiteral("nuevo-pedido-registrar"));
    registrar_->setProperty("variante", QStringLiteral("filled"));
    connect(registrar_, &QPushButton::clicked, this, [this] { guardar(); });
    botones->addWidget(cancelar_);
    botones->addWidget(registrar_);
    columna->addLayout(botones);

    // These calls must come after the buttons and the error label exist, because both drawing
    // methods end in ponerGuardando, which uses the buttons without testing them. The first
    // drawing shows the loading sign; cargar then runs on its own and redraws when the catalogue
    // arrives.
    mostrarProductos();
    mostrarLineas();
    cargar();
}

// nullopt clears and hides the line, so it takes no space in the sheet when there is nothing to
// report.
void NuevoPedido::ponerError(const std::optional<QString>& texto) {
    error_->setText(texto.value_or(QString()));
    error_->setVisible(texto.has_value());
}

// Recomputes the enabled state of the buttons, the product selector and the remove buttons from
// the saving flag and the catalogue. The drawing methods call it with the current flag so that
// freshly built widgets get the right state too.
void NuevoPedido::ponerGuardando(bool guardando) {
    guardando_ = guardando;
    registrar_->setText(guardando ? QStringLiteral("Guardando…")
                                  : QStringLiteral("Registrar pedido"));
    // Registering needs a catalogue with at least one product, while the add button needs just a
    // finished load.
    const bool hayCatalogo = catalogo_ && !catalogo_->empty();
    registrar_->setEnabled(!guardando && hayCatalogo);
    cancelar_->setEnabled(!guardando);
    anadir_->setEnabled(!guardando && catalogo_.has_value());
    if (producto_) {
        producto_->setEnabled(!guardando);
    }
    // The remove buttons are rebuilt with each change of the lines and are not kept in members, so
    // they are found by the prefix of their object name.
    for (QToolButton* quitar : findChildren<QToolButton*>()) {
        if (quitar->objectName().startsWith(u"nuevo-pedido-quitar-")) {
            quitar->setEnabled(!guardando);
        }
    }
}

void NuevoPedido::mostrarProductos() {
    auto* pieza = new QWidget;
    auto* columna = new QVBoxLayout(pieza);
    columna->setContentsMargins(0, 0, 0, 0);
    // The old drop-down belongs to the piece about to be replaced. Clearing the pointer first
    // keeps ponerGuardando and anadir from using a widget that is no longer shown when the new
    // piece has no selector.
    producto_ = nullptr;
    if (!catalogo_) {
        columna->addWidget(cargandoCentrado(QStringLiteral("nuevo-pedido-cargando"), pieza));
    } else if (catalogo_->empty()) {
        auto* aviso = rotulo(QStringLiteral("Activa productos disponibles en Conocimiento › "
                                            "Productos antes de crear un pedido."),
                             pieza, "apagado");
        aviso->setObjectName(QStringLiteral("nuevo-pedido-sin-catalogo"));
        columna->addWidget(aviso);
    } else {
        columna->addWidget(etiquetaDeCampo(QStringLiteral("Producto"), pieza));
        producto_ = new DesplegableRecortado(pieza);
        producto_->setObjectName(QStringLiteral("nuevo-pedido-producto"));
        producto_->setAccessibleName(QStringLiteral("Producto"));
        // The width hint follows the minimum of eight characters set below instead of the longest
        // product name, so a long name can't widen the whole sheet.
        producto_->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
        producto_->setMinimumContentsLength(8);
        for (const Json& item : *catalogo_) {
            // A product named "Crema" with price "12.50" reads "Crema · $12.50". The id travels as
            // item data, and that is what anadir reads back.
            producto_->addItem(
                comoTexto(item, "nombre") + QStringLiteral(" · $") + comoTexto(item, "precio"),
                comoTexto(item, "id"));
        }
        // A combo box selects its first item as soon as one is added. Resetting to -1 makes the
        // user choose a product, and anadir treats -1 as no product.
        producto_->setCurrentIndex(-1);
        columna->addWidget(producto_);
    }
    productos_ = reemplazarPieza(lugarDeProductos_, productos_, pieza);
    ponerGuardando(guardando_);
}

// Rebuilds the list of chosen products from lineas_, one row per product id with its quantity and
// a remove button. It has to run after each change to lineas_, and again once the catalogue is
// there to turn ids into names.
void NuevoPedido::mostrarLineas() {
    auto* pieza = new QWidget;
    pieza->setObjectName(QStringLiteral("nuevo-pedido-lineas"));
    auto* columna = new QVBoxLayout(pieza);
    columna->setContentsMargins(0, 0, 0, 0);
    for (const auto& [id, cantidad] : lineas_) {
        // The id stands in for the name while the catalogue is not loaded or when it holds no
        // product with that id, so the row is never blank for lack of a match.
        QString nombre = id;
        for (const Json& item : catalogo_.value_or(std::vector<Json>{})) {
            if (comoTexto(item, "id") == id) {
                nombre = comoTexto(item, "nombre");
            }
        }
        auto* fila = new QHBoxLayout;
        fila->addWidget(rotulo(QString::number(cantidad) + QStringLiteral(" × ") + nombre, pieza),
                        1);
        // The handler keeps its own copy of the id, because erasing the line destroys the string
        // that the loop variable refers to.
        const QString clave = id;
        QToolButton* quitar = botonDeIcono(Icono::cerrar, QStringLiteral("Quitar producto"),
                                           QStringLiteral("nuevo-pedido-quitar-") + id, pieza);
        connect(quitar, &QToolButton::clicked, this, [this, clave] {
            std::erase_if(lineas_, [&clave](const auto& linea) { return linea.first == clave; });
            mostrarLineas();
        });
        fila->addWidget(quitar);
        columna->addLayout(fila);
    }
    filas_ = reemplazarPieza(lugarDeLineas_, filas_, pieza);
    ponerGuardando(guardando_);
}

// Started from the constructor without being awaited; a QCoro task runs on by itself even after
// its task object is dropped. That is why the widget may be destroyed during the wait and vivo is
// tested before any member is touched, on success and on failure alike.
QCoro::Task<void> NuevoPedido::cargar() {
    const QPointer<NuevoPedido> vivo(this);
    std::optional<QString> fallo;
    try {
        std::vector<Json> catalogo = co_await datos_.catalogo();
        if (!vivo) {
            co_return;
        }
        catalogo_ = std::move(catalogo);
        mostrarProductos();
        // Repeated so that lines drawn before the catalogue arrived can change from id to name.
        mostrarLineas();
        co_return;
    } catch (const ApiException& e) {
        fallo = e.message();
    }
    if (vivo) {
        ponerError(fallo);
    }
}

// Adds units to the product's existing line or starts a new one, so an id appears at most once in
// lineas_. All checks come before the first change, and a refused entry leaves the lines as they
// were.
void NuevoPedido::anadir() {
    const QString id = producto_ && producto_->currentIndex() >= 0
                           ? producto_->currentData().toString()
                           : QString();
    bool esNumero = false;
    // The field takes at most six characters, so the number stays far below the range of qint64
    // and adding yaHay to it can't overflow. Empty or non-numeric text leaves esNumero false.
    const qint64 cantidad = cantidad_->text().trimmed().toLongLong(&esNumero);
    auto linea = std::find_if(lineas_.begin(), lineas_.end(),
                              [&id](const auto& l) { return l.first == id; });
    const qint64 yaHay = linea == lineas_.end() ? 0 : linea->second;
    // The limit on lines matters just for a product that is not listed yet; raising the quantity
    // of an existing line takes no new place.
    const bool cabe = linea != lineas_.end() || int(lineas_.size()) < kMaximoDeLineas;
    // The limit holds for the sum as well as for the single entry. With the 999 units the message
    // names, a line of 998 accepts 1 more but refuses 2, since that would make 1000.
    if (id.isEmpty() || !esNumero || cantidad < 1 || cantidad > kMaximoDeUnidades ||
        yaHay + cantidad > kMaximoDeUnidades || !cabe) {
        ponerError(QStringLiteral("Selecciona un producto y entre 1 y 999 unidades."));
        return;
    }
    if (linea == lineas_.end()) {
        lineas_.emplace_back(id, cantidad);
    } else {
        linea->second += cantidad;
    }
    ponerError(std::nullopt);
    mostrarLineas();
}

// Checks the form, sends it, and either reports the new id through terminar_ or shows the error
// and frees the form for another attempt. Typed text and lines stay in place after a failure.
QCoro::Task<void> NuevoPedido::guardar() {
    const QPointer<NuevoPedido> vivo(this);
    const QString nombre = nombre_->text().trimmed();
    const QString ciudad = ciudad_->text().trimmed();
    const QString direccion = direccion_->toPlainText().trimmed();
    // The texts are already trimmed, so spaces alone count as empty; each needs two characters or
    // more. Nothing is sent and no button changes when this check fails.
    if (nombre.size() < 2 || ciudad.size() < 2 || direccion.size() < 2 || lineas_.empty()) {
        ponerError(QStringLiteral("Completa los datos de entrega y añade al menos un producto."));
        co_return;
    }
    // Disabling the buttons before the wait stops a second click from starting another request
    // while the first is running, and also keeps the lines from changing.
    ponerGuardando(true);
    ponerError(std::nullopt);
    Json lineas = Json::array();
    for (const auto& [id, cantidad] : lineas_) {
        lineas.push_back(Json{{"productoId", utf8(id)}, {"cantidad", cantidad}});
    }
    Json cuerpo = Json::object();
    cuerpo["solicitudId"] = utf8(solicitudId_);
    cuerpo["nombre"] = utf8(nombre);
    cuerpo["ciudad"] = utf8(ciudad);
    cuerpo["direccion"] = utf8(direccion);
    cuerpo["lineas"] = std::move(lineas);
    std::optional<QString> fallo;
    try {
        const Json creado = co_await datos_.crear(std::move(cuerpo));
        if (!vivo) {
            co_return;
        }
        // The form is released before terminar_, which closes the sheet; no member is used after
        // that call.
        ponerGuardando(false);
        terminar_(comoTexto(creado, "id"));
        co_return;
    } catch (const ApiException& e) {
        fallo = e.message();
    } catch (const ErrorDeFormato&) {
        // An answer that can't be read shows the general text, whereas an ApiException brings its
        // own message.
        fallo = textoGeneralDelPedido();
    }
    if (vivo) {
        ponerError(fallo);
        ponerGuardando(false);
    }
}

// Opens the form in a sheet and resumes when it closes, giving the id of the created order or
// nullopt after a cancel. The sheet is not dismissible, so the form's own buttons are the intended
// way out.
QCoro::Task<std::optional<QString>> abrirNuevoPedido(QWidget* sobre,
                                                     PedidosRemoteDataSource datos) {
    // The result and the sheet pointer are shared with the callback, which is stored inside the
    // form and so can't depend on this coroutine's local variables. The form must exist before the
    // sheet that holds it, hence the pointer starts empty and is filled in before the sheet opens.
    auto resultado = std::make_shared<std::optional<QString>>();
    auto hoja = std::make_shared<QPointer<AppSheet>>();
    auto* contenido = new NuevoPedido(datos, [resultado, hoja](std::optional<QString> id) {
        *resultado = std::move(id);
        // The QPointer turns null once the sheet is destroyed, so a late report stores the id but
        // does not touch a dead dialog.
        if (*hoja) {
            (*hoja)->done(resultado->has_value() ? QDialog::Accepted : QDialog::Rejected);
        }
    });
    auto* desplazable = new DesplazableAMedida(contenido, nullptr);
    auto* sheet =
        new AppSheet(sobre, desplazable,
                     SheetOptions{.maxWidth = 580, .fitContent = true, .dismissible = false});
    sheet->setObjectName(QStringLiteral("nuevo-pedido-hoja"));
    *hoja = sheet;
    // The dialog code is ignored because resultado already says whether there is an order and
    // which one.
    const int codigo = co_await sheet->abrir();
    Q_UNUSED(codigo);
    co_return std::optional<QString>(*resultado);
}

// ---- Order detail ----

DetallePedido::DetallePedido(Servicios servicios, QString id, bool permiso,
                             std::function<void()> cerrar, QWidget* parent)
    : QWidget(parent),
      servicios_(std::move(servicios)),
      id_(std::move(id)),
      permiso_(permiso),
      cerrar_(std::move(cerrar)) {
    // The input fields are created once and live as long as the widget, so their text survives
    // each redraw. What depends on the order, above and below them, goes into separate layouts
    // that mostrar refills. All of these must exist before mostrar runs at the end.
    setObjectName(QStringLiteral("detalle-pedido"));
    columna_ = new QVBoxLayout(this);
    columna_->setContentsMargins(24, 20, 24, 20);
    columna_->setSpacing(8);
    lugarDeArriba_ = new QVBoxLayout;
    lugarDeArriba_->setContentsMargins(0, 0, 0, 0);
    columna_->addLayout(lugarDeArriba_);

    camposDelPedido_ = new QWidget(this);
    auto* campos = new QVBoxLayout(camposDelPedido_);
    campos->setContentsMargins(0, 0, 0, 0);
    campos->setSpacing(8);
    envio_ = campoDePedido(QStringLiteral("Costo de envío (0 si es gratuito)"),
                           QStringLiteral("detalle-pedido-envio"), 12, campos, camposDelPedido_);
    envio_->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    campos->addWidget(etiquetaDeCampo(QStringLiteral("Método de pago"), camposDelPedido_));
    // Filled by mostrar, which creates the drop-down and decides when to replace it.
    lugarDelMetodo_ = new QVBoxLayout;
    lugarDelMetodo_->setContentsMargins(0, 0, 0, 0);
    campos->addLayout(lugarDelMetodo_);
    referencia_ =
        campoDePedido(QStringLiteral("Referencia del pago"),
                      QStringLiteral("detalle-pedido-referencia"), 120, campos, camposDelPedido_);
    fijo_ = rotulo(QStringLiteral("Pago confirmado por el vendedor. El importe y los datos de pago "
                                  "quedan fijos."),
                   camposDelPedido_, "apagado");
    fijo_->setObjectName(QStringLiteral("detalle-pedido-fijo"));
    campos->addWidget(fijo_);
    transportista_ = campoDePedido(QStringLiteral("Transportista"),
                                   QStringLiteral("detalle-pedido-transportista"), 100, campos,
                                   camposDelPedido_);
    guia_ = campoDePedido(QStringLiteral("Número de guía"), QStringLiteral("detalle-pedido-guia"),
                          120, campos, camposDelPedido_);
    seguimiento_ =
        campoDePedido(QStringLiteral("Enlace HTTPS de seguimiento (opcional)"),
                      QStringLiteral("detalle-pedido-seguimiento"), 1000, campos, camposDelPedido_);
    campos->addWidget(
        etiquetaDeCampo(QStringLiteral("Nota interna / motivo de cancelación"), camposDelPedido_));
    nota_ = campoDeVariasLineas(2, 4, 1000, camposDelPedido_);
    nota_->setObjectName(QStringLiteral("detalle-pedido-nota"));
    nota_->setAccessibleName(QStringLiteral("Nota interna / motivo de cancelación"));
    campos->addWidget(nota_);
    columna_->addWidget(camposDelPedido_);

    lugarDeAbajo_ = new QVBoxLayout;
    lugarDeAbajo_->setContentsMargins(0, 0, 0, 0);
    columna_->addLayout(lugarDeAbajo_);

    errorLinea_ = rotulo(QString(), this, "error");
    errorLinea_->setObjectName(QStringLiteral("detalle-pedido-error"));
    columna_->addWidget(errorLinea_);
    actualizar_ = new QPushButton(QStringLiteral("Actualizar pedido"), this);
    actualizar_->setObjectName(QStringLiteral("detalle-pedido-actualizar"));
    actualizar_->setProperty("variante", QStringLiteral("text"));
    // The button is visible only while there is an error. A successful reload replaces the text in
    // the fields with the server's values.
    connect(actualizar_, &QPushButton::clicked, this, [this] { cargar(); });
    columna_->addWidget(actualizar_, 0, Qt::AlignLeft);

    lugarDeAcciones_ = new QVBoxLayout;
    lugarDeAcciones_->setContentsMargins(0, 8, 0, 0);
    columna_->addLayout(lugarDeAcciones_);
    mostrar();
    cargar();
}

QString DetallePedido::estado() const {
    return pedido_ ? comoTexto(*pedido_, "estado") : QString();
}

// Reads the confirmation time and not the state, so an order that has moved on to "preparando" or
// "enviado" keeps its amount and payment data locked as long as that value is set.
bool DetallePedido::pagoFijo() const {
    return pedido_ && !miembro(*pedido_, "pago_confirmado_at").is_null();
}

// The single rule for whether fields and actions are open: the order is loaded, the user has
// permission, no write is running, and the state is neither finished, cancelled nor a draft.
bool DetallePedido::editable() const {
    const QString e = estado();
    return pedido_ && permiso_ && !ocupado_ && e != u"cancelado" && e != u"entregado" &&
           e != u"borrador";
}

// Stores the text and redraws everything, since an error also decides whether the loading sign and
// the reload button are shown.
void DetallePedido::ponerError(const std::optional<QString>& texto) {
    error_ = texto;
    mostrar();
}

// Redraws the whole view from pedido_, error_, ocupado_ and metodo_, so a change to any of them
// has to be followed by a call. The texts, proofs, history and action buttons are built anew each
// time; the input fields are just enabled or disabled, and their text is left to cargar.
void DetallePedido::mostrar() {
    const AppTheme& tema = AppTheme::of(this);
    const bool puede = editable();
    const bool fijo = pagoFijo();

    // The order's own texts, from the title to the totals.
    auto* arriba = new QWidget;
    auto* columnaArriba = new QVBoxLayout(arriba);
    columnaArriba->setContentsMargins(0, 0, 0, 0);
    columnaArriba->setSpacing(6);
    const QString numero = pedido_ ? comoTexto(*pedido_, "numero") : QString();
    auto* titulo = tituloDeSeccion(numero.isEmpty() ? QStringLiteral("Pedido") : numero, arriba);
    titulo->setObjectName(QStringLiteral("detalle-pedido-titulo"));
    columnaArriba->addWidget(titulo);
    // The loading sign is for the first load alone. If that load fails, the title stays with the
    // error line and the reload button below it.
    if (!pedido_ && !error_) {
        columnaArriba->addWidget(
            cargandoCentrado(QStringLiteral("detalle-pedido-cargando"), arriba));
    }
    if (pedido_) {
        const Json& p = *pedido_;
        auto* estadoTexto = tituloDeTarjeta(etiquetaDePedido(estado()), arriba);
        estadoTexto->setObjectName(QStringLiteral("detalle-pedido-estado"));
        columnaArriba->addWidget(estadoTexto);
        columnaArriba->addWidget(rotulo(comoTexto(p, "nombre") + QStringLiteral(" · ") +
                                            comoTexto(p, "ciudad") + u'\n' +
                                            comoTexto(p, "direccion"),
                                        arriba));
        for (const Json& linea : lista(p, "lineas")) {
            // Amounts are whole cents, which avoids rounding: 3 units at 450 cents make 1350
            // cents, and dineroPedido turns that into text at the end.
            const qint64 cantidad = numeroTruncado(miembro(linea, "cantidad"));
            const qint64 precio = numeroTruncado(miembro(linea, "precioCents"));
            columnaArriba->addWidget(rotulo(QString::number(cantidad) + QStringLiteral(" × ") +
                                                comoTexto(linea, "nombre") + QStringLiteral(" · ") +
                                                dineroPedido(cantidad * precio),
                                            arriba));
        }
        const qint64 subtotal = numeroTruncado(miembro(p, "subtotal_cents"));
        columnaArriba->addWidget(
            rotulo(QStringLiteral("Productos: ") + dineroPedido(subtotal), arriba));
        // Null means the shipping cost is still open, so no total is given. Zero is a real cost: a
        // subtotal of 2000 with shipping 0 totals 2000 cents, and with shipping 350 it totals
        // 2350.
        const Json& envio = miembro(p, "envio_cents");
        auto* total = tituloDeTarjeta(
            envio.is_null()
                ? QStringLiteral("Envío y total final por confirmar.")
                : QStringLiteral("Total: ") + dineroPedido(subtotal + numeroTruncado(envio)),
            arriba);
        total->setObjectName(QStringLiteral("detalle-pedido-total"));
        columnaArriba->addWidget(total);
    }
    arriba_ = reemplazarPieza(lugarDeArriba_, arriba_, arriba);

    camposDelPedido_->setVisible(pedido_.has_value());
    // Shipping cost and payment reference lock once the payment is confirmed, while carrier, guide
    // number, tracking link and note stay open until the order itself can no longer be edited.
    envio_->setEnabled(puede && !fijo);
    referencia_->setEnabled(puede && !fijo);
    fijo_->setVisible(fijo);
    // The casts give the list one common element type; without them the compiler can't deduce it
    // from line edits and a text edit.
    for (QWidget* campo : {static_cast<QWidget*>(transportista_), static_cast<QWidget*>(guia_),
                           static_cast<QWidget*>(seguimiento_), static_cast<QWidget*>(nota_)}) {
        campo->setEnabled(puede);
    }
    // The drop-down is made anew when the order's version or its method changes, so a reload
    // shows the server's method.
    const std::pair<QString, QString> firma(pedido_ ? comoTexto(*pedido_, "version") : QString(),
                                            metodo_);
    // Redraws that merely change the busy state or the error leave the pair equal, and the
    // existing drop-down is kept.
    if (!metodo_Campo_ || firmaDelMetodo_ != firma) {
        auto* desplegable = new Desplegable;
        desplegable->setObjectName(QStringLiteral("detalle-pedido-metodo"));
        desplegable->setAccessibleName(QStringLiteral("Método de pago"));
        for (const auto& [codigo, etiqueta] : metodosDePago()) {
            desplegable->addItem(etiqueta, codigo);
        }
        // A method that is not in the list gives index -1, so nothing appears selected; metodo_
        // still holds the server's value and cuerpo sends that back.
        desplegable->setCurrentIndex(desplegable->findData(metodo_));
        // The activated signal comes from the user's choice and not from setCurrentIndex, so
        // building the drop-down can't call mostrar again from within mostrar.
        connect(desplegable, &QComboBox::activated, this, [this, desplegable](int indice) {
            metodo_ = indice >= 0 ? desplegable->itemData(indice).toString() : QString();
            mostrar();
        });
        metodo_Campo_ =
            static_cast<Desplegable*>(reemplazarPieza(lugarDelMetodo_, metodo_Campo_, desplegable));
        firmaDelMetodo_ = firma;
    }
    // Set outside the rebuild so that a drop-down kept from an earlier redraw follows the current
    // state as well.
    metodo_Campo_->setEnabled(puede && !fijo);

    // Proofs, the chat and the history.
    auto* abajo = new QWidget;
    auto* columnaAbajo = new QVBoxLayout(abajo);
    columnaAbajo->setContentsMargins(0, 0, 0, 0);
    columnaAbajo->setSpacing(6);
    if (pedido_) {
        const Json& p = *pedido_;
        columnaAbajo->addWidget(tituloDeSeccion(QStringLiteral("Comprobantes de pago"), abajo));
        const Json& comprobantes = lista(p, "comprobantes");
        for (const Json& comprobante : comprobantes) {
            const QString archivo = comoTexto(comprobante, "id");
            auto* ver = new QPushButton(QStringLiteral("Ver comprobante"), abajo);
            ver->setObjectName(QStringLiteral("detalle-pedido-ver-") + archivo);
            ver->setProperty("variante", QStringLiteral("outlined"));
            ver->setIcon(icono(Icono::imagen, tema.primary));
            // Looking at a proof needs no editing permission; just a running write blocks it.
            ver->setEnabled(!ocupado_);
            // The explicit this-> is needed because the local button has the same name as the
            // method and hides it.
            connect(ver, &QPushButton::clicked, this, [this, archivo] { this->ver(archivo); });
            columnaAbajo->addWidget(ver, 0, Qt::AlignLeft);
        }
        const QString e = estado();
        // Proofs can be added only before the payment is confirmed, up to the maximum count, and
        // only where a file selector was provided.
        if (puede && (e == u"pendiente" || e == u"confirmado") &&
            comprobantes.size() < std::size_t(kMaximoDeComprobantes) && servicios_.selector) {
            auto* adjuntar = new QPushButton(QStringLiteral("Adjuntar comprobante"), abajo);
            adjuntar->setObjectName(QStringLiteral("detalle-pedido-adjuntar"));
            adjuntar->setProperty("variante", QStringLiteral("outlined"));
            adjuntar->setIcon(icono(Icono::camara, tema.primary));
            connect(adjuntar, &QPushButton::clicked, this, [this] { subir(); });
            columnaAbajo->addWidget(adjuntar, 0, Qt::AlignLeft);
        }
        columnaAbajo->addWidget(
            rotulo(QStringLiteral("Adjuntar una foto no confirma el pago. "
                                  "Revisa el ingreso antes de pulsar «Confirmar "
                                  "pago»."),
                   abajo, "apagado"));
        if (const std::optional<QString> chat = comoTextoOpcional(p, "conversation_id")) {
            auto* abrirChat = new QPushButton(QStringLiteral("Abrir chat del cliente"), abajo);
            abrirChat->setObjectName(QStringLiteral("detalle-pedido-chat"));
            abrirChat->setProperty("variante", QStringLiteral("text"));
            abrirChat->setIcon(icono(Icono::chat, tema.primary));
            abrirChat->setEnabled(!ocupado_);
            const QString conversacion = *chat;
            connect(abrirChat, &QPushButton::clicked, this, [this, conversacion] {
                // The router is fetched before cerrar_ closes the sheet, so the navigation
                // afterwards doesn't have to read servicios_. Closing comes first so the sheet is
                // not left over the chat.
                AppRouter* router = servicios_.router;
                cerrar_();
                if (router) {
                    router->go(AppRoutes::conversacion(conversacion));
                }
            });
            columnaAbajo->addWidget(abrirChat, 0, Qt::AlignLeft);
        }
        columnaAbajo->addWidget(tituloDeSeccion(QStringLiteral("Historial"), abajo));
        auto* historial = new QWidget(abajo);
        historial->setObjectName(QStringLiteral("detalle-pedido-historial"));
        auto* lineas = new QVBoxLayout(historial);
        lineas->setContentsMargins(0, 0, 0, 0);
        for (const Json& entrada : lista(p, "historial")) {
            lineas->addWidget(rotulo(historialTexto(entrada), historial, "apagado"));
        }
        columnaAbajo->addWidget(historial);
    }
    abajo_ = reemplazarPieza(lugarDeAbajo_, abajo_, abajo);

    errorLinea_->setText(error_.value_or(QString()));
    errorLinea_->setVisible(error_.has_value());
    actualizar_->setVisible(error_.has_value());
    actualizar_->setEnabled(!ocupado_);

    // The actions the state offers.
    auto* acciones = new QWidget;
    auto* fila = new QHBoxLayout(acciones);
    fila->setContentsMargins(0, 0, 0, 0);
    fila->addStretch();
    // Builds a button of the action row and appends it, so the order of the calls is the order on
    // screen. The leading stretch pushes the row to the right.
    auto boton = [acciones, fila](const QString& texto, const QString& clave,
                                  const char* variante) {
        auto* b = new QPushButton(texto, acciones);
        b->setObjectName(clave);
        b->setProperty("variante", QString::fromLatin1(variante));
        fila->addWidget(b);
        return b;
    };
    QPushButton* cerrarBoton =
        boton(QStringLiteral("Cerrar"), QStringLiteral("detalle-pedido-cerrar"), "text");
    cerrarBoton->setEnabled(!ocupado_);
    connect(cerrarBoton, &QPushButton::clicked, this, [this] { cerrar_(); });
    if (puede) {
        const QString e = estado();
        // A shipped order can't be cancelled from here. Delivered, cancelled and draft orders
        // don't reach this point, as editable already excludes them.
        if (e != u"enviado") {
            QPushButton* cancelar = boton(QStringLiteral("Cancelar pedido"),
                                          QStringLiteral("detalle-pedido-cancelar"), "text");
            connect(cancelar, &QPushButton::clicked, this,
                    [this] { guardar(QStringLiteral("cancelado")); });
        }
        QPushButton* guardarBoton = boton(QStringLiteral("Guardar datos"),
                                          QStringLiteral("detalle-pedido-guardar"), "outlined");
        // Saving with the current state as target stores the fields without moving the order on.
        connect(guardarBoton, &QPushButton::clicked, this, [this] { guardar(estado()); });
        if (const auto paso = pasoSiguiente(e)) {
            QPushButton* avanzar =
                boton(paso->second, QStringLiteral("detalle-pedido-avanzar"), "filled");
            // The handler needs its own copy of the target, because paso exists only inside this
            // if block.
            const QString destino = paso->first;
            connect(avanzar, &QPushButton::clicked, this, [this, destino] { guardar(destino); });
        }
    }
    acciones_ = reemplazarPieza(lugarDeAcciones_, acciones_, acciones);
}

// Builds the body of an update from the fields as they are now. pedido_ must be loaded, since it
// is read without a test; guardar makes sure of that. The version goes back exactly as it was
// received.
Json DetallePedido::cuerpo(const QString& destino, std::optional<qint64> envio) const {
    Json cuerpo = Json::object();
    cuerpo["version"] = miembro(*pedido_, "version");
    cuerpo["estado"] = utf8(destino);
    // An empty shipping field is sent as null, not as 0, which keeps "still to be confirmed" apart
    // from free shipping.
    cuerpo["envioCents"] = envio ? Json(*envio) : Json(nullptr);
    cuerpo["transportista"] = utf8(transportista_->text().trimmed());
    cuerpo["guia"] = utf8(guia_->text().trimmed());
    cuerpo["seguimientoUrl"] = utf8(seguimiento_->text().trimmed());
    cuerpo["nota"] = utf8(nota_->toPlainText().trimmed());
    cuerpo["metodoPago"] = utf8(metodo_);
    cuerpo["referenciaPago"] = utf8(referencia_->text().trimmed());
    return cuerpo;
}

// Fetches the order and overwrites the fields with it, then redraws. It handles its own failures
// by showing them, so the constructor and the reload button can start it without waiting, and
// escribirYRecargar can await it without its errors being taken for those of the write.
QCoro::Task<void> DetallePedido::cargar() {
    const QPointer<DetallePedido> vivo(this);
    std::optional<QString> fallo;
    try {
        const Json pedido = co_await servicios_.datos.detalle(id_);
        if (!vivo) {
            co_return;
        }
        const Json& envio = miembro(pedido, "envio_cents");
        // The first character of the formatted amount is dropped, so the field holds the rest,
        // which guardar later gives to centavosPedido.
        envio_->setText(envio.is_null() ? QString() : dineroPedido(envio).mid(1));
        transportista_->setText(comoTexto(pedido, "transportista"));
        guia_->setText(comoTexto(pedido, "guia"));
        seguimiento_->setText(comoTexto(pedido, "seguimiento_url"));
        nota_->setPlainText(comoTexto(pedido, "nota"));
        referencia_->setText(comoTexto(pedido, "referencia_pago"));
        metodo_ = comoTexto(pedido, "metodo_pago");
        // Assigned after the fields have been read from the answer: if one of those reads throws,
        // pedido_ keeps the former order and its version. metodo_ is set before mostrar because
        // the drop-down is rebuilt from it.
        pedido_ = pedido;
        error_.reset();
        mostrar();
        co_return;
    } catch (const ApiException& e) {
        fallo = e.message();
    } catch (const ErrorDeFormato&) {
        fallo = textoGeneralDelPedido();
    }
    if (vivo) {
        ponerError(fallo);
    }
}

// Saves the fields together with the target state, asking first when the step is a payment or a
// cancellation. The target is taken by value because a coroutine's parameter has to outlast the
// waits.
QCoro::Task<void> DetallePedido::guardar(QString destino) {
    const QPointer<DetallePedido> vivo(this);
    if (!pedido_) {
        co_return;
    }
    std::optional<qint64> envio;
    if (const QString texto = envio_->text().trimmed(); !texto.isEmpty()) {
        // An empty field is allowed and leaves envio without a value. Text that can't be read as
        // an amount stops the save before any question is asked.
        envio = centavosPedido(texto);
        if (!envio) {
            ponerError(QStringLiteral("Indica un costo de envío válido."));
            co_return;
        }
    }
    // Asked only on the move into "pagado". Saving the data of an order already in that state
    // passes the same target and skips the question.
    if (destino == u"pagado" && estado() != u"pagado") {
        // The amount uses the shipping cost typed in the field, not the stored one: a subtotal of
        // 4000 and a typed 500 cents ask about 4500. An empty field counts as 0 in this sum.
        const qint64 suma = numeroTruncado(miembro(*pedido_, "subtotal_cents")) + envio.value_or(0);
        Pregunta pregunta{
            .titulo = QStringLiteral("Confirmar pago recibido"),
            .texto = QStringLiteral("¿Verificaste que recibiste ") + dineroPedido(suma) +
                     QStringLiteral("? El comprobante por sí solo no confirma el pago. "
                                    "Después de confirmar, el importe quedará fijo."),
            .no = QStringLiteral("Volver"),
            .si = QStringLiteral("Sí, pago verificado"),
            .clave = QStringLiteral("detalle-pedido-confirmar-pago")};
        const bool si = co_await preguntar(this, std::move(pregunta));
        // The detail may have been destroyed while the question was open, so an accepted answer is
        // not enough to go on.
        if (!si || !vivo) {
            co_return;
        }
    }
    if (destino == u"cancelado") {
        Pregunta pregunta{.titulo = QStringLiteral("Cancelar pedido"),
                          .texto = QStringLiteral("Indica el motivo en la nota. Si hubo pago, la "
                                                  "devolución debe resolverse con el cliente; esta "
                                                  "acción no devuelve dinero automáticamente."),
                          .no = QStringLiteral("Volver"),
                          .si = QStringLiteral("Cancelar pedido"),
                          .clave = QStringLiteral("detalle-pedido-confirmar-cancelar")};
        const bool si = co_await preguntar(this, std::move(pregunta));
        if (!si || !vivo) {
            co_return;
        }
    }
    // The old error is cleared here and disappears with the redraw that escribirYRecargar does
    // first.
    error_.reset();
    Json enviado = cuerpo(destino, envio);
    // A QCoro task starts when it is called, so the request is already under way here. An
    // exception stays stored in the task until it is awaited, which happens inside the try block
    // of escribirYRecargar.
    QCoro::Task<void> guardado = servicios_.datos.guardar(id_, std::move(enviado));
    co_await escribirYRecargar(std::move(guardado));
}

// The common path of saving and uploading. The view is locked for the whole time from the write to
// the end of the reload. If the write fails, the reload is skipped, so the typed text remains for
// another attempt.
QCoro::Task<void> DetallePedido::escribirYRecargar(QCoro::Task<void> escritura) {
    const QPointer<DetallePedido> vivo(this);
    ocupado_ = true;
    mostrar();
    std::optional<QString> fallo;
    try {
        co_await std::move(escritura);
        if (!vivo) {
            co_return;
        }
        // The redraw inside cargar happens while ocupado_ is still true and therefore shows
        // everything locked; the last mostrar below opens it again.
        co_await cargar();
    } catch (const ApiException& e) {
        fallo = e.message();
    }
    if (vivo) {
        ocupado_ = false;
        // error_ is replaced only by a failure of the write. A failed reload has already put its
        // own text there, and an unconditional assignment would erase it.
        if (fallo) {
            error_ = fallo;
        }
        mostrar();
    }
}

// Lets the user choose a photo, checks its size and uploads it. The reload that follows brings the
// new proof into the list and updates the count that decides whether another can be added.
QCoro::Task<void> DetallePedido::subir() {
    const QPointer<DetallePedido> vivo(this);
    if (!servicios_.selector) {
        co_return;
    }
    std::optional<ArchivoElegido> archivo;
    try {
        const ElegirArchivo elegir(*servicios_.selector);
        const QStringList extensiones{QStringLiteral("jpg"), QStringLiteral("jpeg"),
                                      QStringLiteral("png"), QStringLiteral("webp")};
        archivo = co_await elegir.pedir(extensiones);
    } catch (const ErrorDeArchivo& e) {
        if (vivo) {
            ponerError(QString::fromUtf8(e.what()));
        }
        co_return;
    }
    // Without a chosen file the method ends silently, with no error shown.
    if (!archivo || !vivo) {
        co_return;
    }
    // Checked before the upload starts, so a photo that is too large costs no transfer and doesn't
    // lock the view.
    if (archivo->bytes.size() > kMaximoDeFoto) {
        ponerError(QStringLiteral("La foto debe pesar como máximo 8 MB."));
        co_return;
    }
    const QString tipo = tipoDeFoto(archivo->extension);
    QCoro::Task<void> subida = servicios_.datos.subir(id_, archivo->bytes, tipo);
    co_await escribirYRecargar(std::move(subida));
}

// Downloads a proof and shows it in a sheet of its own. The id is taken by value because the view
// can be redrawn during the download, and with it the button whose handler held the original.
QCoro::Task<void> DetallePedido::ver(QString archivo) {
    const QPointer<DetallePedido> vivo(this);
    QByteArray bytes;
    try {
        bytes = co_await servicios_.datos.foto(id_, archivo);
    } catch (const ApiException& e) {
        if (vivo) {
            ponerError(e.message());
        }
        co_return;
    }
    if (!vivo) {
        co_return;
    }
    // Decoded from memory; nothing goes to disk.
    auto* marco = new QWidget;
    marco->setObjectName(QStringLiteral("comprobante"));
    auto* capas = new QVBoxLayout(marco);
    capas->setContentsMargins(8, 8, 8, 8);
    auto* arriba = new QHBoxLayout;
    arriba->addStretch();
    QToolButton* cerrar = botonDeIcono(Icono::cerrar, QStringLiteral("Cerrar comprobante"),
                                       QStringLiteral("comprobante-cerrar"), marco);
    arriba->addWidget(cerrar);
    capas->addLayout(arriba);
    // The image format is detected from the bytes, so no type is needed here. Bytes that can't be
    // decoded give a null image, not an exception.
    auto* lienzo = new LienzoDeFoto(QImage::fromData(bytes), marco);
    lienzo->setObjectName(QStringLiteral("comprobante-lienzo"));
    lienzo->setMinimumSize(320, 360);
    capas->addWidget(lienzo, 1);
    // Unlike the two order sheets, this one keeps the default for dismissible, as there is no
    // input in it to lose.
    auto* hoja = new AppSheet(this, marco, SheetOptions{.maxWidth = 900, .maxHeight = 900});
    hoja->setObjectName(QStringLiteral("comprobante-hoja"));
    connect(cerrar, &QToolButton::clicked, hoja, &QDialog::reject);
    const int codigo = co_await hoja->abrir();
    Q_UNUSED(codigo);
}

// Opens the detail in a sheet and resumes when it closes. It returns nothing about changes made
// meanwhile, so a caller that shows orders has to reload to see them.
QCoro::Task<void> abrirDetallePedido(QWidget* sobre, DetallePedido::Servicios servicios, QString id,
                                     bool permiso) {
    // The detail is built before its sheet, so its close callback holds a shared pointer that is
    // filled in afterwards, before the sheet opens. It is tested at the moment of closing because
    // the sheet may be gone by then.
    auto hoja = std::make_shared<QPointer<AppSheet>>();
    auto* contenido = new DetallePedido(std::move(servicios), std::move(id), permiso, [hoja] {
        if (*hoja) {
            (*hoja)->done(QDialog::Accepted);
        }
    });
    auto* desplazable = new DesplazableAMedida(contenido, nullptr);
    auto* sheet =
        new AppSheet(sobre, desplazable,
                     SheetOptions{.maxWidth = 660, .fitContent = true, .dismissible = false});
    sheet->setObjectName(QStringLiteral("detalle-pedido-hoja"));
    *hoja = sheet;
    const int codigo = co_await sheet->abrir();
    Q_UNUSED(codigo);
}
