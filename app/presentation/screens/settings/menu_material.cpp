/*
 * Shows the material attached to one menu option and lets the user add or remove it. Clicks go
 * down as calls on the MenuProvider held in servicios_; results come back through its changed
 * signal, which makes mostrar() rebuild the rows and set the buttons. The three add actions are
 * coroutines of the same shape: ask through a picker or dialog, check that the widget still lives,
 * send, and report an error in a snack. No list of items is stored here, so what is on screen
 * comes from the provider.
 */
#include "presentation/screens/settings/menu_material.h"

#include "core/archivos/elegir_archivo.h"
#include "core/archivos/error_de_archivo.h"
#include "core/theme/app_theme.h"
#include "core/utils/registro.h"
#include "presentation/providers/menu_provider.h"
#include "presentation/screens/settings/dialogo_ubicacion.h"
#include "presentation/widgets/app_card.h"
#include "presentation/widgets/app_sheet.h"
#include "presentation/widgets/app_snack.h"
#include "presentation/widgets/campos.h"
#include "presentation/widgets/fila_que_se_parte.h"
#include "presentation/widgets/iconos.h"
#include "presentation/widgets/retirar.h"

#include <QHBoxLayout>
#include <QHash>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include <functional>
#include <memory>
#include <utility>

namespace {

constexpr int kLargoDelTextoDelEnlace = 120;

// The picker is asked for these. tipoDe() falls back to PDF, so an extension added here without an
// entry there would be uploaded as application/pdf.
const QStringList& extensionesDeMaterial() {
    static const QStringList extensiones = {
        QStringLiteral("pdf"),  QStringLiteral("jpg"),  QStringLiteral("jpeg"),
        QStringLiteral("png"),  QStringLiteral("webp"), QStringLiteral("ppt"),
        QStringLiteral("pptx"), QStringLiteral("doc"),  QStringLiteral("docx"),
        QStringLiteral("xls"),  QStringLiteral("xlsx")};
    return extensiones;
}

// Fixed notation with five decimals, about a metre of latitude: -2.170998 gives "-2.17100".
QString coordenadaCorta(double valor) {
    return QString::number(valor, 'f', 5);
}

// The muted line under an item's title.
QString detalleDelMaterial(const Attachment& item) {
    if (item.esUbicacion()) {
        // Tests whether the coordinates are present, not their value: a point on the equator, with
        // latitude 0, is still shown. One missing half is enough to give up the pair.
        if (!item.latitud || !item.longitud) {
            return QStringLiteral("Sin coordenadas");
        }
        return coordenadaCorta(*item.latitud) + QStringLiteral(", ") +
               coordenadaCorta(*item.longitud);
    }
    if (item.esEnlace()) {
        return item.url.value_or(QString());
    }
    return MaterialDeOpcion::tamano(item.size.value_or(0));
}

struct TipoDeMaterial {
    Icono icono;
    // Read out in place of the glyph.
    const char* nombre;
};

// Asks in the same order as detalleDelMaterial(), place before link, so the icon and the detail
// line agree on the kind. What is neither of those nor an image ends as a plain file.
TipoDeMaterial tipoDelMaterial(const Attachment& item) {
    if (item.esUbicacion()) {
        return {Icono::ubicacion, "Ubicación"};
    }
    if (item.esEnlace()) {
        return {Icono::enlace, "Enlace"};
    }
    return item.esImagen() ? TipoDeMaterial{Icono::imagen, "Imagen"}
                           : TipoDeMaterial{Icono::archivo, "Archivo"};
}

// One item of the list: its kind, title and detail, and the button that removes it at once.
QWidget* filaDeMaterial(const Attachment& item, bool apagada, const std::function<void()>& quitar,
                        QWidget* parent) {
    const AppTheme& tema = AppTheme::of(parent);
    auto* dentro = new QWidget;
    auto* fila = new QHBoxLayout(dentro);
    fila->setContentsMargins(0, 0, 0, 0);
    fila->setSpacing(12);
    auto* figura = new QLabel(dentro);
    const TipoDeMaterial tipo = tipoDelMaterial(item);
    figura->setObjectName(QStringLiteral("material-icono"));
    // The names are UTF-8 literals, and "Ubicación" has an accent that a Latin-1 conversion would
    // spoil.
    figura->setAccessibleName(QString::fromUtf8(tipo.nombre));
    figura->setPixmap(icono(tipo.icono, tema.primary).pixmap(22, 22));
    fila->addWidget(figura, 0, Qt::AlignVCenter);
    auto* textos = new QVBoxLayout;
    textos->setSpacing(2);
    auto* titulo = new TituloRecortado(item.title, dentro);
    titulo->setObjectName(QStringLiteral("material-titulo"));
    textos->addWidget(titulo);
    auto* detalle = new TituloRecortado(detalleDelMaterial(item), dentro);
    detalle->setObjectName(QStringLiteral("material-detalle"));
    detalle->setProperty("rol", QStringLiteral("apagado"));
    detalle->setFont(tema.textStyle(TextStyle::bodySmall, detalle->font()));
    textos->addWidget(detalle);
    fila->addLayout(textos, 1);
    auto* quitarBoton = new QToolButton(dentro);
    quitarBoton->setObjectName(QStringLiteral("material-quitar"));
    quitarBoton->setProperty("variante", QStringLiteral("text"));
    quitarBoton->setIcon(icono(Icono::cerrar, tema.error));
    quitarBoton->setIconSize(QSize(20, 20));
    ponerAyuda(quitarBoton, QStringLiteral("Quitar"));
    quitarBoton->setAccessibleName(QStringLiteral("Quitar"));
    quitarBoton->setEnabled(!apagada);
    // The button is also the context object, so the connection ends with the row. connect() keeps
    // its own copy of the function, which therefore outlives the caller's.
    QObject::connect(quitarBoton, &QToolButton::clicked, quitarBoton, quitar);
    fila->addWidget(quitarBoton, 0, Qt::AlignVCenter);
    auto* tarjeta = new AppCard(dentro, QMargins(14, 8, 6, 8), {}, parent);
    tarjeta->setObjectName(QStringLiteral("material-fila-") + item.id);
    return tarjeta;
}

// What the link dialog gives: the text and the address as typed.
struct EnlaceNuevo {
    QString texto;
    QString direccion;
};

std::optional<QString> faltaDeTexto(const QString& texto) {
    if (texto.trimmed().isEmpty()) {
        return QStringLiteral("Ponle un texto");
    }
    return std::nullopt;
}

// Gives the message to show, or nothing when the address will do. The emptiness test comes first
// so that a blank field is told it is missing and not that its prefix is wrong. The prefix match
// is case-sensitive, and nothing after the prefix is looked at.
std::optional<QString> faltaDeDireccion(const QString& direccion) {
    const QString limpia = direccion.trimmed();
    if (limpia.isEmpty()) {
        return QStringLiteral("Falta la dirección");
    }
    if (!limpia.startsWith(u"http://") && !limpia.startsWith(u"https://")) {
        return QStringLiteral("Debe empezar por http:// o https://");
    }
    return std::nullopt;
}

// Builds the sheet, waits for it to end and returns the pair, or nothing unless it ended with
// Accepted. The add button's handler calls accept() after both checks pass, so the pair it stores
// has a non-blank text and an http or https prefix. Trimming is for the checks alone: both strings
// come back as typed.
QCoro::Task<std::optional<EnlaceNuevo>> pedirEnlace(QWidget* sobre) {
    const AppTheme& tema = AppTheme::of(sobre);
    auto* raiz = new QWidget;
    raiz->setObjectName(QStringLiteral("enlace-dialogo"));
    // Made first so that the sheet puts the focus in it.
    auto* texto = new QLineEdit(raiz);
    texto->setObjectName(QStringLiteral("enlace-texto"));
    texto->setPlaceholderText(QStringLiteral("Ver catálogo completo"));
    texto->setMaxLength(kLargoDelTextoDelEnlace);
    auto* direccion = new QLineEdit(raiz);
    direccion->setObjectName(QStringLiteral("enlace-direccion"));
    direccion->setPlaceholderText(QStringLiteral("https://tunegocio.ec/catalogo"));
    direccion->setInputMethodHints(Qt::ImhUrlCharactersOnly | Qt::ImhNoAutoUppercase);

    auto* columna = new QVBoxLayout(raiz);
    columna->setContentsMargins(24, 24, 24, 20);
    columna->setSpacing(6);
    auto* cabeza = rotulo(QStringLiteral("Añadir enlace"), raiz);
    cabeza->setFont(tema.textStyle(TextStyle::titleLarge, cabeza->font()));
    columna->addWidget(cabeza);
    columna->addSpacing(10);
    columna->addWidget(textoPlano(QStringLiteral("Texto"), raiz));
    columna->addWidget(texto);
    auto* bajoElTexto = new QHBoxLayout;
    QLabel* errorDelTexto = lineaDeError(raiz);
    errorDelTexto->setObjectName(QStringLiteral("enlace-texto-error"));
    bajoElTexto->addWidget(errorDelTexto, 1);
    auto* cuenta =
        notaPequena(QStringLiteral("0/") + QString::number(kLargoDelTextoDelEnlace), raiz);
    cuenta->setObjectName(QStringLiteral("enlace-contador"));
    cuenta->setWordWrap(false);
    cuenta->setAlignment(Qt::AlignRight | Qt::AlignTop);
    bajoElTexto->addWidget(cuenta, 0, Qt::AlignTop);
    columna->addLayout(bajoElTexto);
    columna->addSpacing(8);
    columna->addWidget(textoPlano(QStringLiteral("Dirección"), raiz));
    columna->addWidget(direccion);
    QLabel* errorDeLaDireccion = lineaDeError(raiz);
    errorDeLaDireccion->setObjectName(QStringLiteral("enlace-direccion-error"));
    columna->addWidget(errorDeLaDireccion);

    auto* botones = new QHBoxLayout;
    botones->setSpacing(8);
    botones->addStretch();
    auto* cancelar = new QPushButton(QStringLiteral("Cancelar"), raiz);
    cancelar->setObjectName(QStringLiteral("enlace-cancelar"));
    cancelar->setProperty("variante", QStringLiteral("text"));
    botones->addWidget(cancelar);
    auto* anadir = new QPushButton(QStringLiteral("Añadir"), raiz);
    anadir->setObjectName(QStringLiteral("enlace-anadir"));
    anadir->setProperty("variante", QStringLiteral("filled"));
    botones->addWidget(anadir);
    columna->addSpacing(12);
    columna->addLayout(botones);

    SheetOptions opciones;
    opciones.maxWidth = 480;
    opciones.fitContent = true;
    auto* hoja = new AppSheet(sobre, raiz, opciones);
    hoja->setObjectName(QStringLiteral("enlace"));
    // Shared by the click handler and this coroutine: the handler fills it before accept(), and
    // the coroutine reads through its own reference once the sheet has ended, whatever became of
    // the handler.
    auto respuesta = std::make_shared<std::optional<EnlaceNuevo>>();
    QObject::connect(texto, &QLineEdit::textChanged, cuenta, [cuenta](const QString& escrito) {
        cuenta->setText(QString::number(escrito.size()) + u'/' +
                        QString::number(kLargoDelTextoDelEnlace));
    });
    QObject::connect(cancelar, &QPushButton::clicked, hoja, &QDialog::reject);
    QObject::connect(anadir, &QPushButton::clicked, hoja, [=] {
        // Both fields are checked before either message is set, so one click reports on both at
        // once. If one of them fails, the sheet stays open with what was typed.
        const std::optional<QString> sinTexto = faltaDeTexto(texto->text());
        const std::optional<QString> sinDireccion = faltaDeDireccion(direccion->text());
        mostrarError(errorDelTexto, texto, sinTexto);
        mostrarError(errorDeLaDireccion, direccion, sinDireccion);
        if (!sinTexto && !sinDireccion) {
            *respuesta = EnlaceNuevo{texto->text(), direccion->text()};
            hoja->accept();
        }
    });
    const int fin = co_await hoja->abrir();
    co_return fin == QDialog::Accepted ? *respuesta : std::nullopt;
}

QPushButton* botonDeMaterial(Icono figura, const QString& texto, const char* clave,
                             QWidget* parent) {
    auto* boton = new QPushButton(icono(figura, AppTheme::of(parent).primary), texto, parent);
    boton->setObjectName(QString::fromLatin1(clave));
    boton->setProperty("variante", QStringLiteral("outlined"));
    return boton;
}

}  // namespace

// Builds the fixed parts once; the rows come from mostrar(). Of the option kept here, the id alone
// is used afterwards, as the items are read from the provider.
MaterialDeOpcion::MaterialDeOpcion(ServiciosDelMenu servicios, MenuOption opcion, QWidget* parent)
    : QWidget(parent), servicios_(std::move(servicios)), opcion_(std::move(opcion)) {
    setObjectName(QStringLiteral("material"));
    auto* columna = new QVBoxLayout(this);
    columna->setContentsMargins(0, 0, 0, 0);
    columna->setSpacing(10);
    auto* cabeza = new QVBoxLayout;
    cabeza->setSpacing(2);
    cabeza->addWidget(tituloDeTarjeta(QStringLiteral("Material que se envía"), this));
    cabeza->addWidget(
        notaPequena(QStringLiteral("Llega detrás de la respuesta, en este orden. En WhatsApp "
                                   "cada cosa es un mensaje aparte; en el chat de la web, una "
                                   "tarjeta."),
                    this));
    columna->addLayout(cabeza);

    lista_ = new QWidget(this);
    lista_->setObjectName(QStringLiteral("material-lista"));
    filas_ = new QVBoxLayout(lista_);
    filas_->setContentsMargins(0, 0, 0, 0);
    filas_->setSpacing(6);
    columna->addWidget(lista_);
    vacio_ = rotulo(QStringLiteral("Sin material. La opción responderá solo con su texto."), this,
                    "apagado");
    vacio_->setObjectName(QStringLiteral("material-vacio"));
    columna->addWidget(vacio_);

    auto* botones = new FilaQueSeParte(this);
    botones->setObjectName(QStringLiteral("material-botones"));
    subir_ = botonDeMaterial(Icono::clip, QStringLiteral("Subir archivo"), "material-subir", this);
    enlace_ =
        botonDeMaterial(Icono::enlace, QStringLiteral("Añadir enlace"), "material-enlace", this);
    ubicacion_ = botonDeMaterial(Icono::ubicacion, QStringLiteral("Añadir ubicación"),
                                 "material-ubicacion", this);
    for (QPushButton* boton : {subir_, enlace_, ubicacion_}) {
        botones->agregar(boton);
    }
    columna->addWidget(botones);
    // The 6 here, like the 16 MB in the next note, is written out by hand: a change to kMaximo or
    // kBytesMaximos needs these texts changed too.
    limite_ = notaPequena(QStringLiteral("Máximo 6. En WhatsApp cada uno llega como un mensaje "
                                         "aparte, y más seguidos parecen spam."),
                          this);
    limite_->setObjectName(QStringLiteral("material-limite"));
    columna->addWidget(limite_);
    columna->addWidget(notaPequena(
        QStringLiteral("PDF, imágenes, presentaciones y documentos de Word o Excel. Hasta 16 MB "
                       "cada uno."),
        this));

    connect(&servicios_.menu, &SessionNotifier::changed, this, &MaterialDeOpcion::mostrar);
    // The lambda drops the returned task: a QCoro task starts at once and runs on without being
    // awaited.
    connect(subir_, &QPushButton::clicked, this, [this] { subir(); });
    connect(enlace_, &QPushButton::clicked, this, [this] { anadirEnlace(); });
    connect(ubicacion_, &QPushButton::clicked, this, [this] { anadirUbicacion(); });
    // Last, because it touches the list, the empty note, the buttons and the limit note made
    // above.
    mostrar();
}

// Expects the extension without its dot. "PPTX" is lowered and found; "pdf" has no entry and gets
// its type from the fallback, as does an unknown or empty extension.
QString MaterialDeOpcion::tipoDe(const QString& extension) {
    static const QHash<QString, QString> tipos = {
        {QStringLiteral("png"), QStringLiteral("image/png")},
        {QStringLiteral("jpg"), QStringLiteral("image/jpeg")},
        {QStringLiteral("jpeg"), QStringLiteral("image/jpeg")},
        {QStringLiteral("webp"), QStringLiteral("image/webp")},
        {QStringLiteral("pptx"),
         QStringLiteral(
             "application/vnd.openxmlformats-officedocument.presentationml.presentation")},
        {QStringLiteral("ppt"), QStringLiteral("application/vnd.ms-powerpoint")},
        {QStringLiteral("docx"),
         QStringLiteral("application/vnd.openxmlformats-officedocument.wordprocessingml.document")},
        {QStringLiteral("doc"), QStringLiteral("application/msword")},
        {QStringLiteral("xlsx"),
         QStringLiteral("application/vnd.openxmlformats-officedocument.spreadsheetml.sheet")},
        {QStringLiteral("xls"), QStringLiteral("application/vnd.ms-excel")},
    };
    return tipos.value(extension.toLower(), QStringLiteral("application/pdf"));
}

QString MaterialDeOpcion::tamano(qint64 bytes) {
    constexpr qint64 kMebibyte = 1024 * 1024;
    if (bytes >= kMebibyte) {
        return QString::number(double(bytes) / double(kMebibyte), 'f', 1) + QStringLiteral(" MB");
    }
    // 1 byte gives (1 + 1023) / 1024 = 1, 1025 bytes give 2048 / 1024 = 2, and 1048575 bytes, one
    // short of a mebibyte, still read "1024 KB". Zero and negative sizes give 0.
    const qint64 kibibytes = bytes > 0 ? (bytes + 1023) / 1024 : 0;
    return QString::number(kibibytes) + QStringLiteral(" KB");
}

// Runs at construction and on each changed signal. It compares nothing with what was shown before:
// the old rows go, and new ones are built from the provider's current list and busy state, in the
// list's order.
void MaterialDeOpcion::mostrar() {
    MenuProvider* menu = &servicios_.menu;
    const std::vector<Attachment> lista = menu->adjuntosDe(opcion_.id);
    const bool ocupado = menu->busy();
    // takeAt() gives null once the layout is empty. It hands over the layout item alone, so the
    // item is deleted here and its widget is dealt with apart.
    while (QLayoutItem* item = filas_->takeAt(0)) {
        // The row may hold the button whose click led here.
        retirar(item->widget());
        delete item;
    }
    for (const Attachment& item : lista) {
        // Copied because item is a reference into lista, which ends with this call, while the
        // button can be clicked long after.
        const QString optionId = opcion_.id;
        const QString id = item.id;
        // A failed removal shows nothing: the row stays.
        const auto quitar = [menu, optionId, id] {
            menu->quitarAdjunto(optionId, id);
        };
        QWidget* fila = filaDeMaterial(item, ocupado, quitar, lista_);
        filas_->addWidget(fila);
        // At once: the layout would show it only on the next turn of the event loop.
        fila->show();
    }
    lista_->setVisible(!lista.empty());
    vacio_->setVisible(lista.empty());
    // With 5 items and an idle provider one more fits; at 6, or while busy, the three buttons are
    // off. ssize() is signed, so it compares with the int limit without mixing signs.
    const bool caben = !ocupado && std::ssize(lista) < kMaximo;
    for (QPushButton* boton : {subir_, enlace_, ubicacion_}) {
        boton->setEnabled(caben);
    }
    limite_->setVisible(std::ssize(lista) >= kMaximo);
}

// Picks a file, checks its size and uploads it. Cancelling ends it silently; a read failure, an
// oversized file and a failed upload show a snack. Success shows nothing here: the new row arrives
// through mostrar().
QCoro::Task<void> MaterialDeOpcion::subir() {
    if (!servicios_.selector) {
        co_return;
    }
    // Taken before the first wait. The widget may be destroyed while the picker is open, and
    // touching a member would then be undefined behaviour; the QPointer turns null and tells.
    const QPointer<MaterialDeOpcion> vivo(this);
    const ElegirArchivo elegir(*servicios_.selector);
    const QStringList extensiones = extensionesDeMaterial();
    std::optional<ArchivoElegido> elegido;
    try {
        elegido = co_await elegir.pedir(extensiones);
    } catch (const ErrorDeArchivo& error) {
        qCWarning(lcUi) << "menu file not read:" << error.mensaje();
        if (vivo) {
            showAppSnack(this, error.mensaje(), true);
        }
        co_return;
    }
    if (!elegido || !vivo) {
        co_return;
    }
    // Checked before sending, so an oversized file costs no upload. The limit itself passes:
    // 16777216 bytes go, 16777217 do not.
    if (elegido->bytes.size() > kBytesMaximos) {
        showAppSnack(this,
                     QStringLiteral("El archivo pasa de 16 MB. Uno tan grande no lo abre nadie "
                                    "desde el móvil con datos: mejor pon un enlace."),
                     true);
        co_return;
    }
    // These copies live in the coroutine's frame until the upload ends, even if the widget and its
    // opcion_ go first.
    const QByteArray bytes = elegido->bytes;
    const QString mime = tipoDe(elegido->extension);
    const QString nombre = elegido->nombre;
    const QString optionId = opcion_.id;
    const std::optional<QString> error =
        co_await servicios_.menu.subirArchivo(bytes, mime, nombre, optionId);
    if (error && vivo) {
        showAppSnack(this, *error, true);
    }
}

// Same path as subir(), with the link dialog in place of the picker. The dialog has already
// checked both strings, so what remains to report is the provider's own error.
QCoro::Task<void> MaterialDeOpcion::anadirEnlace() {
    const QPointer<MaterialDeOpcion> vivo(this);
    QWidget* sobre = this;
    const std::optional<EnlaceNuevo> enlace = co_await pedirEnlace(sobre);
    if (!enlace || !vivo) {
        co_return;
    }
    const QString optionId = opcion_.id;
    const QString texto = enlace->texto;
    const QString direccion = enlace->direccion;
    const std::optional<QString> error =
        co_await servicios_.menu.anadirEnlace(optionId, texto, direccion);
    if (error && vivo) {
        showAppSnack(this, *error, true);
    }
}

// What the dialog needs is copied out before the first wait, and the place is unpacked into locals
// before the second, so neither wait leans on members of a widget that may go.
QCoro::Task<void> MaterialDeOpcion::anadirUbicacion() {
    const QPointer<MaterialDeOpcion> vivo(this);
    QWidget* sobre = this;
    const LectorDeEnlace leer = servicios_.leerEnlace;
    const MarcadorEnElMapa marcar = servicios_.marcarEnElMapa;
    UrlLauncher* lanzador = servicios_.lanzador;
    const std::optional<UbicacionElegida> lugar =
        co_await pedirUbicacion(sobre, leer, marcar, lanzador);
    if (!lugar || !vivo) {
        co_return;
    }
    const QString optionId = opcion_.id;
    const QString nombre = lugar->nombre;
    const double latitud = lugar->latitud;
    const double longitud = lugar->longitud;
    const std::optional<QString> error =
        co_await servicios_.menu.anadirUbicacion(optionId, nombre, latitud, longitud);
    // Tested again, since the widget can also go during the second wait.
    if (error && vivo) {
        showAppSnack(this, *error, true);
    }
}
