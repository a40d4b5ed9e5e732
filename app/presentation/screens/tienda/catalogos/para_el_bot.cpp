/*
 * Handles what the bot sends when asked for a catalogue: it words the state of the uploaded PDF or
 * images, draws the card's block with its buttons, and turns each button's action text into
 * building, uploading, opening or saving. An images sheet builds pictures on request and keeps
 * them with the fingerprint of the shop data they came from; changing a choice discards both. A
 * paged viewer shows them large. The long operations are coroutines whose widgets may close during
 * a wait, so they test a QPointer before going on. Failures mostly end as a snack message.
 */
#include "presentation/screens/tienda/catalogos/para_el_bot.h"

#include "core/archivos/error_de_archivo.h"
#include "core/archivos/guardar_archivo.h"
#include "core/catalogo/armar_pdf.h"
#include "core/errors/api_exception.h"
#include "core/errors/error_de_formato.h"
#include "core/network/api_client.h"
#include "core/utils/clock.h"
#include "core/utils/fechas.h"
#include "presentation/screens/visor/visor_pdf.h"
#include "presentation/widgets/app_sheet.h"
#include "presentation/widgets/app_snack.h"
#include "presentation/widgets/campos.h"
#include "presentation/widgets/fila_desplazable.h"
#include "presentation/widgets/fila_que_se_parte.h"
#include "presentation/widgets/iconos.h"
#include "presentation/widgets/lugar_del_foco.h"
#include "presentation/widgets/opciones.h"
#include "presentation/widgets/retirar.h"
#include "presentation/widgets/visor_de_foto.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QEasingCurve>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QProgressBar>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Tested before both uploads, the one from the card and the one from the sheet, so that a set that
// is too long is refused before anything is sent.
constexpr int kMaximoDeImagenesDelBot = 10;
// A catalogue's PDF with its photos reduced stays far below this.
constexpr qint64 kMaximoDelMaterial = 64 * 1024 * 1024;

// The number and the option's title are written out in the text, so they have to follow
// kMaximoDeImagenesDelBot and the label of the second radio button in HojaDeImagenes.
const QString kDiezComoMucho = QStringLiteral(
    "El bot manda hasta 10 imágenes. Elige «De a cuatro, por categoría» o sube el PDF.");
const QString kNingunaImagen =
    QStringLiteral("No salió ninguna imagen: el catálogo no tiene productos disponibles.");

// Compares just the eight-byte signature that opens a PNG; the picture itself is not decoded.
bool esPngDelBot(const QByteArray& bytes) {
    return bytes.startsWith(QByteArrayLiteral("\x89PNG\r\n\x1a\n"));
}

// A name without extension: it serves for the PDF, for the ZIP and as the base name passed on for
// the images inside the ZIP.
QString baseDelBot(const CatalogoGuardado& catalogo) {
    return QStringLiteral("catalogo-") +
           catalogo::palabraDelEnlace(catalogo.enlace().value_or(QString())) +
           QStringLiteral("-para-el-bot");
}

// A name other than "unProducto" falls back to four per image, so an unknown value still gives a
// usable layout.
QueLleva queLlevaDe(const QString& nombre) {
    return nombre == u"unProducto" ? QueLleva::unProducto : QueLleva::deACuatro;
}

// Stands in for the shop's date when the data came without one.
QDateTime ahoraDelBot(ApiClient& api) {
    return api.reloj().ahora().toLocalTime();
}

// "Trayendo los productos…" with a spinner, over the screen until the work ends; only the
// work closes it.
class EsperaDelBot {
public:
    // Constructing the object opens the sheet and destroying it closes it, so a local variable
    // covers a whole operation.
    EsperaDelBot(QWidget* sobre, const QString& texto) {
        auto* contenido = new QWidget;
        contenido->setObjectName(QStringLiteral("bot-espera"));
        auto* fila = new QHBoxLayout(contenido);
        fila->setContentsMargins(24, 20, 24, 20);
        fila->setSpacing(14);
        auto* giro = new QProgressBar(contenido);
        // A range from 0 to 0 is Qt's way of asking for a busy bar without a percentage.
        giro->setRange(0, 0);
        giro->setTextVisible(false);
        giro->setFixedSize(28, 4);
        fila->addWidget(giro, 0, Qt::AlignVCenter);
        texto_ = rotulo(texto, contenido);
        texto_->setObjectName(QStringLiteral("bot-espera-texto"));
        fila->addWidget(texto_, 1);
        hoja_ =
            new AppSheet(sobre, contenido,
                         SheetOptions{.maxWidth = 420, .fitContent = true, .dismissible = false});
        hoja_->setObjectName(QStringLiteral("hoja-bot-espera"));
        // The constructor cannot wait, so the task of the open sheet is kept in a member and not
        // awaited; control returns at once and the work goes on underneath.
        abierta_.emplace(hoja_->abrir());
    }
    // The user cannot dismiss the sheet, so it must close on every way out. The destructor covers
    // the early returns in the middle of an upload.
    ~EsperaDelBot() { cerrar(); }
    // Two copies would share one sheet, and the first to be destroyed would close it for the
    // other.
    EsperaDelBot(const EsperaDelBot&) = delete;
    EsperaDelBot& operator=(const EsperaDelBot&) = delete;

    void texto(const QString& texto) {
        // The label goes with the sheet, which may be destroyed along with its window while the
        // work goes on; the QPointer is null by then and the new text is dropped.
        if (texto_) {
            texto_->setText(texto);
        }
    }
    // May be called more than once: the pointer is cleared after the first time, so the destructor
    // finds nothing left to do after an explicit close.
    void cerrar() {
        if (hoja_) {
            hoja_->done(QDialog::Accepted);
        }
        hoja_ = nullptr;
    }

private:
    QPointer<AppSheet> hoja_;
    QPointer<QLabel> texto_;
    std::optional<QCoro::Task<int>> abierta_;
};

// The first detailed error says more than the general message, which is used when there is none.
QString mensajeDe(const ApiException& e) {
    return e.firstError().value_or(e.message());
}

// Saves bytes through the platform's file selector, and returns false after a notice when there is
// none. s is a reference inside a coroutine, so the caller has to keep it alive until the task
// ends. Errors from the saving are not caught here but go to the caller.
QCoro::Task<bool> guardarDelBot(QWidget* contexto, const ServiciosDelBot& s, QByteArray bytes,
                                QString extension, QString nombre, QString titulo) {
    if (!s.selector) {
        showAppSnack(contexto, QStringLiteral("En este equipo no se pueden guardar archivos."),
                     true);
        co_return false;
    }
    // Named locals around every wait: GCC 12 may destroy a temporary of a co_await twice.
    const GuardarArchivo guardar(*s.selector);
    const bool hecho = co_await guardar.guardar(bytes, extension, nombre, titulo);
    co_return hecho;
}

// A PNG as a picture of at most `alto` pixels high, its corners rounded.
QPixmap miniaturaDelBot(const QByteArray& png, int alto, qreal pixeles) {
    const QImage imagen = QImage::fromData(png, "PNG");
    // Bytes that do not decode as PNG give a null pixmap, and the caller has to allow for that.
    if (imagen.isNull()) {
        return {};
    }
    // Scaled in real pixels to stay sharp on dense screens: a height of 220 at a ratio of 1.5
    // gives 330 pixels, with corners of 15. Setting the ratio at the end makes it measure 220
    // again in the layout.
    const QImage chica = imagen.scaledToHeight(int(alto * pixeles), Qt::SmoothTransformation);
    QPixmap salida(chica.size());
    // A new QPixmap has undefined contents, and the clip leaves the corners unpainted, so they
    // must be made transparent first.
    salida.fill(Qt::transparent);
    QPainter pintor(&salida);
    pintor.setRenderHint(QPainter::Antialiasing);
    QPainterPath borde;
    borde.addRoundedRect(QRectF(salida.rect()), 10 * pixeles, 10 * pixeles);
    pintor.setClipPath(borde);
    pintor.drawImage(0, 0, chica);
    // The painter has to let go of the pixmap before its ratio is changed and it is returned.
    pintor.end();
    salida.setDevicePixelRatio(pixeles);
    return salida;
}

// The row of pictures that scrolls sideways; `alPulsar` and `alBajar` (none: no button) get the
// picture's index.
FilaDesplazable* filaDeMiniaturas(const std::vector<QByteArray>& imagenes, int alto,
                                  QWidget* parent, const std::function<void(int)>& alPulsar,
                                  const std::function<void(int)>& alBajar) {
    auto* dentro = new QWidget;
    auto* fila = new QHBoxLayout(dentro);
    fila->setContentsMargins(0, 0, 0, 0);
    fila->setSpacing(10);
    // Without a parent there is no screen to ask, so a ratio of 1 is assumed.
    const qreal pixeles = parent ? parent->devicePixelRatioF() : 1.0;
    for (int i = 0; i < int(imagenes.size()); ++i) {
        auto* celda = new QWidget(dentro);
        auto* col = new QVBoxLayout(celda);
        col->setContentsMargins(0, 0, 0, 0);
        col->setSpacing(4);
        auto* boton = new QToolButton(celda);
        boton->setObjectName(QStringLiteral("imagen-%1").arg(i));
        boton->setProperty("variante", QStringLiteral("text"));
        // An image that does not decode still gets its cell, with an empty icon, so i remains the
        // position in imagenes for both callbacks.
        const QPixmap foto = miniaturaDelBot(imagenes[size_t(i)], alto, pixeles);
        boton->setIcon(QIcon(foto));
        boton->setIconSize(foto.deviceIndependentSize().toSize());
        boton->setAutoRaise(true);
        ponerAyuda(boton, QStringLiteral("Verla en grande"));
        // People count from 1, while the object names and the callbacks count from 0.
        boton->setAccessibleName(QStringLiteral("Imagen %1").arg(i + 1));
        if (alPulsar) {
            // The function is captured by copy, because the reference received here may be gone by
            // the time of a click. The same holds for the download button.
            QObject::connect(boton, &QToolButton::clicked, boton, [alPulsar, i] { alPulsar(i); });
        }
        col->addWidget(boton);
        if (alBajar) {
            auto* bajar = botonDeIcono(Icono::descargar, QStringLiteral("Descargar esta"),
                                       QStringLiteral("imagen-descargar-%1").arg(i), celda);
            QObject::connect(bajar, &QAbstractButton::clicked, bajar, [alBajar, i] { alBajar(i); });
            col->addWidget(bajar, 0, Qt::AlignHCenter);
        }
        fila->addWidget(celda);
    }
    fila->addStretch(1);
    auto* desplazable = new FilaDesplazable(dentro, parent);
    desplazable->setObjectName(QStringLiteral("imagenes-fila"));
    return desplazable;
}

// The uploaded images side by side, with "Cerrar".
QCoro::Task<void> verLoQueMandaElBot(QWidget* contexto, std::vector<QByteArray> imagenes) {
    // The images are a parameter by value, so the coroutine owns them for as long as the sheet is
    // open.
    const int n = int(imagenes.size());
    auto* contenido = new QWidget;
    contenido->setObjectName(QStringLiteral("bot-imagenes"));
    auto* col = new QVBoxLayout(contenido);
    col->setContentsMargins(24, 20, 24, 16);
    col->setSpacing(14);
    col->addWidget(
        tituloDeTarjeta(QStringLiteral("Lo que manda el bot (%1 %2)")
                            .arg(n)
                            .arg(n == 1 ? QStringLiteral("imagen") : QStringLiteral("imágenes")),
                        contenido));
    // Both callbacks are empty: the thumbnails do nothing when clicked and have no download
    // button.
    col->addWidget(filaDeMiniaturas(imagenes, 320, contenido, {}, {}));
    auto* cerrar = new QPushButton(QStringLiteral("Cerrar"), contenido);
    cerrar->setObjectName(QStringLiteral("bot-imagenes-cerrar"));
    col->addWidget(cerrar, 0, Qt::AlignRight);
    auto* hoja =
        new AppSheet(contexto, contenido, SheetOptions{.maxWidth = 880, .fitContent = true});
    QObject::connect(cerrar, &QPushButton::clicked, hoja,
                     [hoja] { hoja->done(QDialog::Rejected); });
    const int fin = co_await hoja->abrir();
    Q_UNUSED(fin);
}

}  // namespace

// ---- The words of the card

QString textoDelBot(const ParaElBot& material) {
    // The words agree with the material in gender and number: "lo" and "subido" for a PDF, "la"
    // and "subida" for one image, "las" and "subidas" for several. Three images up to date and
    // without a date read "Cuando le pidan el catálogo, el bot manda las 3 imágenes. Están al
    // día."
    const bool pdf = material.esPdf();
    const qint64 cuantas = material.cuantas();
    const bool plural = !pdf && cuantas > 1;
    const QString m = pdf            ? QStringLiteral("el PDF")
                      : cuantas == 1 ? QStringLiteral("la imagen")
                                     : QStringLiteral("las %1 imágenes").arg(cuantas);
    QString nota;
    // Without a date of upload the note stays empty, and the sentences close correctly around it.
    if (const std::optional<QDateTime> subido = material.subido()) {
        nota = QStringLiteral(" (") +
               (pdf      ? QStringLiteral("subido")
                : plural ? QStringLiteral("subidas")
                         : QStringLiteral("subida")) +
               QStringLiteral(" el ") + formatearFecha(*subido, u"d 'de' MMM") +
               QStringLiteral(")");
    }
    const QString pronombre = pdf      ? QStringLiteral("lo")
                              : plural ? QStringLiteral("las")
                                       : QStringLiteral("la");
    // The same phrase with a capital, for the two sentences that begin with it: "El PDF", "Las 3
    // imágenes".
    const QString mayuscula = m.left(1).toUpper() + m.mid(1);
    const QString estado = material.estado();
    if (estado == u"alDia") {
        return QStringLiteral("Cuando le pidan el catálogo, el bot manda ") + m + nota +
               QStringLiteral(". ") + (plural ? QStringLiteral("Están") : QStringLiteral("Está")) +
               QStringLiteral(" al día.");
    }
    if (estado == u"vencido") {
        return mayuscula + QStringLiteral(" para el bot ya ") +
               (plural ? QStringLiteral("tienen") : QStringLiteral("tiene")) +
               QStringLiteral(" más de 30 días") + nota +
               QStringLiteral(": el bot manda la lista de productos hasta que ") + pronombre +
               QStringLiteral(" rehagas.");
    }
    // Whatever state is neither "alDia" nor "vencido" ends here, so an unknown state is worded as
    // out of date and never as current.
    return mayuscula + QStringLiteral(" para el bot ya no ") +
           (plural ? QStringLiteral("están") : QStringLiteral("está")) + QStringLiteral(" al día") +
           nota +
           QStringLiteral(
               ": cambió un precio, un agotado o lo que entra. El bot manda la lista "
               "de productos hasta que ") +
           pronombre + QStringLiteral(" rehagas.");
}

// The pronoun is joined to both verbs: "Rehacerlo y subirlo" for a PDF, "Rehacerlas y subirlas"
// for several images.
QString textoDeRehacer(const ParaElBot& material) {
    const QString pronombre = material.esPdf()         ? QStringLiteral("lo")
                              : material.cuantas() > 1 ? QStringLiteral("las")
                                                       : QStringLiteral("la");
    return QStringLiteral("Rehacer") + pronombre + QStringLiteral(" y subir") + pronombre;
}

// Material already uploaded is shown whatever mandan says. Without material, the block is an
// invitation to upload, so it needs both mandan and the principal catalogue.
bool conBloqueDelBot(const CatalogoGuardado& catalogo, bool mandan) {
    return catalogo.paraElBot().has_value() || (mandan && catalogo.principal());
}

// ---- The block on the card

_ParaElBotEnLaTarjeta::_ParaElBotEnLaTarjeta(const CatalogoGuardado& catalogo, bool mandan,
                                             std::function<void(const QString&)> alAccionar,
                                             QWidget* parent)
    : QFrame(parent) {
    const QString id = catalogo.id();
    setObjectName(QStringLiteral("catalogo-bot-") + id);
    const std::optional<ParaElBot> material = catalogo.paraElBot();
    const bool alDia = material && material->alDia();
    // Green covers two cases, material up to date and no material at all; amber is kept for
    // material that has to be made again. The icon and its colour follow the same condition.
    setProperty("rol", alDia || !material ? QStringLiteral("caja-verde-tenue")
                                          : QStringLiteral("caja-ambar-tenue"));
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(12, 10, 12, 10);
    col->setSpacing(8);
    auto* arriba = new QHBoxLayout;
    arriba->setSpacing(10);
    auto* glifo = new QLabel(this);
    glifo->setObjectName(QStringLiteral("catalogo-bot-icono"));
    const QColor tinta = alDia || !material ? QColor(0x16, 0xA3, 0x4A) : QColor(0xF5, 0x9E, 0x0B);
    glifo->setPixmap(icono(alDia || !material ? Icono::robot : Icono::advertencia, tinta)
                         .pixmap(QSize(20, 20), devicePixelRatioF()));
    arriba->addWidget(glifo, 0, Qt::AlignTop);
    const QString texto = material
                              ? textoDelBot(*material)
                              : QStringLiteral(
                                    "Cuando le pidan el catálogo, el bot manda la lista de "
                                    "productos. Sube el PDF o las imágenes para que mande eso.");
    auto* linea = rotulo(texto, this);
    linea->setObjectName(QStringLiteral("catalogo-bot-texto"));
    arriba->addWidget(linea, 1);
    col->addLayout(arriba);

    auto* botones = new FilaQueSeParte(this);
    // The action text goes into the object name and, unchanged, to alAccionar, so it has to match
    // the strings that accionDelBot compares.
    const auto boton = [&](const QString& accion, const QString& etiqueta, bool lleno) {
        auto* b = new QPushButton(textoDeBoton(etiqueta), this);
        b->setObjectName(QStringLiteral("catalogo-") + accion + QLatin1Char('-') + id);
        b->setProperty("variante", lleno ? QStringLiteral("filled") : QStringLiteral("text"));
        connect(b, &QPushButton::clicked, this, [alAccionar, accion] {
            if (alAccionar) {
                alAccionar(accion);
            }
        });
        botones->agregar(b);
    };
    // mandan is not tested here: conBloqueDelBot admits a catalogue without material only when
    // mandan is true.
    if (!material) {
        boton(QStringLiteral("bot-pdf"), QStringLiteral("Subir el PDF"), false);
        boton(QStringLiteral("bot-imagenes"), QStringLiteral("Subir imágenes"), false);
    } else {
        // Making it again is offered, as the filled button, only when the material is out of date.
        if (mandan && !alDia) {
            boton(QStringLiteral("bot-rehacer"), textoDeRehacer(*material), true);
        }
        boton(QStringLiteral("bot-abrir"), QStringLiteral("Abrir"), false);
        boton(QStringLiteral("bot-descargar"), QStringLiteral("Descargar"), false);
        if (mandan) {
            // esAccionDelBot does not list this action and accionDelBot does nothing for it, so
            // the receiver of alAccionar has to handle it separately.
            boton(QStringLiteral("bot-quitar"), QStringLiteral("Quitar"), false);
        }
    }
    // The flat buttons as tall as the filled one, so that the row's texts line up.
    int alto = 0;
    // Finds the buttons by searching the frame, so it has to run after all of them have been
    // added.
    const QList<QPushButton*> todos = findChildren<QPushButton*>();
    for (QPushButton* b : todos) {
        // The style is applied to a widget only when it is polished; without this, the size hint
        // would be measured before the style's padding and font.
        b->ensurePolished();
        alto = std::max(alto, b->sizeHint().height());
    }
    for (QPushButton* b : todos) {
        b->setMinimumHeight(alto);
    }
    col->addWidget(botones);
}

// ---- Building and uploading

QCoro::Task<bool> subirParaElBot(QWidget* contexto, ServiciosDelBot s, CatalogoGuardado catalogo,
                                 std::optional<OpcionesDeImagenes> imagenes) {
    // Without imagenes a PDF is built and uploaded; with them, images made with those options.
    // Catalogue, services and options are parameters by value, so they outlast the caller's own
    // variables during the waits.
    const QPointer<QWidget> vivo(contexto);
    // Declared outside the try block, so the sheet is still there after a failure and can be
    // closed before the message is shown.
    EsperaDelBot espera(contexto, QStringLiteral("Trayendo los productos…"));
    QString error;
    try {
        const CatalogoDeLaTienda datos = co_await s.catalogos.datos();
        if (!vivo) {
            co_return false;
        }
        const QString id = catalogo.id();
        // Without a fingerprint for this catalogue the upload cannot say which state it stands
        // for, so it stops before spending time on building.
        if (!datos.huellas.contains(id)) {
            throw ApiException(QStringLiteral("Para subirlo para el bot hace falta conexión."),
                               std::nullopt, ApiErrorType::unknown);
        }
        // Taken from the same data the content is built from. Reading it again later could pair a
        // newer fingerprint with older content.
        const QString huella = datos.huellas.value(id);
        DatosCatalogo contenido =
            armarCatalogo(datos, catalogo.ajustes(), datos.fecha.value_or(ahoraDelBot(s.api)));
        if (!imagenes) {
            espera.texto(QStringLiteral("Armando el PDF…"));
            const QByteArray pdf = co_await catalogo::armarCatalogoPdf(s.api, contenido);
            const std::optional<QString> cuenta = co_await s.api.usuarioPropio();
            // The finished PDF is stored before the test of whether the screen is still there, so
            // leaving during the build does not lose it.
            catalogo::guardarUltimoPdf(cuenta, id, pdf);
            if (!vivo) {
                co_return false;
            }
            espera.texto(QStringLiteral("Subiéndolo…"));
            const CatalogoGuardado subido = co_await s.catalogos.subirPdfParaElBot(id, pdf, huella);
            Q_UNUSED(subido);
        } else {
            // Only images need the rasterizer, so a device without one can still upload the PDF.
            if (!s.rasterizador) {
                throw catalogo::ErrorDeCatalogo(
                    QStringLiteral("este equipo no puede pasar páginas a imágenes"));
            }
            espera.texto(QStringLiteral("Armando las imágenes…"));
            const OpcionesDeImagenes como = *imagenes;
            const QueLleva que = queLlevaDe(como.que);
            std::vector<QByteArray> hechas = co_await catalogo::armarImagenes(
                s.api, *s.rasterizador, contenido, como.alta, como.combos, que);
            if (!vivo) {
                co_return false;
            }
            // The number depends on the products and is known only after building. Eleven images
            // end here, with nothing uploaded.
            if (hechas.size() > size_t(kMaximoDeImagenesDelBot)) {
                throw ApiException(kDiezComoMucho, std::nullopt, ApiErrorType::unknown);
            }
            if (hechas.empty()) {
                // Empty material would stand for the catalogue without a single product.
                throw ApiException(kNingunaImagen, std::nullopt, ApiErrorType::unknown);
            }
            espera.texto(QStringLiteral("Subiéndolas…"));
            const CatalogoGuardado subido = co_await s.catalogos.subirImagenesParaElBot(
                id, hechas, como.alta, como.combos, huella, como.que);
            Q_UNUSED(subido);
        }
    } catch (const ApiException& e) {
        // An ApiException already carries a message for the user and is shown as it is; the other
        // errors get a few words in front saying what failed.
        error = mensajeDe(e);
    } catch (const catalogo::ErrorDeCatalogo& e) {
        error = QStringLiteral("No se pudo subir: ") + e.mensaje();
    } catch (const ErrorDeFormato& e) {
        error = QStringLiteral("No se pudo subir: ") + QString::fromUtf8(e.what());
    } catch (const std::runtime_error& e) {
        error = QStringLiteral("No se pudo subir: ") + QString::fromUtf8(e.what());
    }
    // The wait sheet closes before the screen is tested and before the result is shown, so the
    // message does not appear underneath it.
    espera.cerrar();
    if (!vivo) {
        co_return false;
    }
    if (!error.isEmpty()) {
        showAppSnack(contexto, error, true);
        co_return false;
    }
    showAppSnack(contexto,
                 QStringLiteral("Listo: cuando le pidan el catálogo, el bot manda ") +
                     (imagenes ? QStringLiteral("estas imágenes") : QStringLiteral("este PDF")) +
                     QStringLiteral("."));
    // True is reached only after a completed upload; a failure or a vanished screen returns false.
    co_return true;
}

// ---- Opening and saving what was uploaded

QCoro::Task<void> _loDelBot(QWidget* contexto, ServiciosDelBot s, CatalogoGuardado catalogo,
                            bool guardar) {
    // Fetches what was uploaded, then saves it or shows it according to guardar. Errors are thrown
    // and not shown here: accionDelBot catches them and turns them into one message.
    const QPointer<QWidget> vivo(contexto);
    const std::optional<ParaElBot> material = catalogo.paraElBot();
    if (!material) {
        co_return;
    }
    std::vector<QByteArray> archivos;
    const QStringList direcciones = material->archivos();
    // The files come one after another, in their stored order, and all are kept in memory before
    // anything is shown. One failed download ends the whole action.
    for (const QString& direccion : direcciones) {
        QByteArray bytes;
        try {
            QByteArray leidos = co_await catalogo::_traer(s.api, direccion, kMaximoDelMaterial);
            bytes = std::move(leidos);
        } catch (const std::runtime_error& e) {
            // ApiException is no runtime_error: it goes to the card as it came.
            throw ApiException(QStringLiteral("No se pudo traer lo que manda el bot: ") +
                                   QString::fromUtf8(e.what()) + QLatin1Char('.'),
                               std::nullopt, ApiErrorType::unknown);
        }
        if (!vivo) {
            co_return;
        }
        archivos.push_back(std::move(bytes));
    }
    if (archivos.empty()) {
        co_return;
    }
    const QString base = baseDelBot(catalogo);
    if (material->esPdf()) {
        const QByteArray pdf = archivos.front();
        const QString nombre = base + QStringLiteral(".pdf");
        // The bytes come from the network, so the header is compared before they are offered to
        // the viewer or saved under a .pdf name.
        if (!pdf.startsWith("%PDF-")) {
            throw catalogo::ErrorDeCatalogo(
                QStringLiteral("Lo que se subió para el bot no es un PDF."));
        }
        if (guardar) {
            const QString extension = QStringLiteral("pdf");
            const QString titulo = QStringLiteral("Guardar el PDF");
            const bool hecho = co_await guardarDelBot(contexto, s, pdf, extension, nombre, titulo);
            Q_UNUSED(hecho);
        } else if (s.selector) {
            // A local of the coroutine, so it exists for as long as the viewer is open.
            GuardarArchivo guardarArchivo(*s.selector);
            co_await verPdf(contexto, pdf, nombre, guardarArchivo);
        } else {
            showAppSnack(contexto, QStringLiteral("En este equipo no se pueden abrir archivos."),
                         true);
        }
        co_return;
    }
    // All the images are tested before the first is shown or packed, so one wrong file stops the
    // whole set and no partial ZIP is written.
    for (const QByteArray& imagen : archivos) {
        if (!esPngDelBot(imagen)) {
            throw catalogo::ErrorDeCatalogo(
                QStringLiteral("Una de las imágenes del bot no es un PNG."));
        }
    }
    if (!guardar) {
        co_await verLoQueMandaElBot(contexto, archivos);
        co_return;
    }
    // The same base names the archive and is handed over for the names of its entries.
    const QByteArray zip = catalogo::zipDeImagenes(base, archivos);
    const QString extension = QStringLiteral("zip");
    const QString nombre = base + QStringLiteral(".zip");
    const QString titulo = QStringLiteral("Guardar las imágenes");
    const bool hecho = co_await guardarDelBot(contexto, s, zip, extension, nombre, titulo);
    Q_UNUSED(hecho);
}

QCoro::Task<bool> _imagenes(QWidget* contexto, ServiciosDelBot s, CatalogoGuardado catalogo,
                            bool mandan) {
    // Has to be read before the catalogue is moved into the sheet on the next line. Uploading from
    // the sheet is offered only for the principal catalogue.
    const bool conSubida = mandan && catalogo.principal();
    auto* hoja = new HojaDeImagenes(s, std::move(catalogo), conSubida);
    auto* sheet = new AppSheet(contexto, hoja, SheetOptions{.maxWidth = 640});
    sheet->setObjectName(QStringLiteral("hoja-imagenes"));
    const std::optional<bool> fin = co_await abrirHojaDeFormulario(sheet);
    // A sheet closed without a result counts as false; true comes only from a completed upload in
    // HojaDeImagenes::subir().
    co_return fin.value_or(false);
}

// Lists the same strings that accionDelBot handles, so an action added there has to be added here
// too.
bool esAccionDelBot(const QString& accion) {
    return accion == u"bot-pdf" || accion == u"bot-rehacer" || accion == u"bot-imagenes" ||
           accion == u"bot-abrir" || accion == u"bot-descargar";
}

// Runs one action of the card's block. The result says whether something new was uploaded, so
// opening and downloading return false even when they succeed.
QCoro::Task<bool> accionDelBot(QWidget* contexto, ServiciosDelBot s, QString accion,
                               CatalogoGuardado catalogo, bool mandan) {
    const QPointer<QWidget> vivo(contexto);
    if (accion == u"bot-pdf") {
        // An empty optional is how subirParaElBot is told to make the PDF.
        const std::optional<OpcionesDeImagenes> ningunas;
        const bool subido = co_await subirParaElBot(contexto, s, catalogo, ningunas);
        co_return subido;
    }
    if (accion == u"bot-rehacer") {
        // Repeats the kind uploaded before: images are made again with the options stored with
        // them, while a PDF, or no material, leads to a PDF.
        const std::optional<ParaElBot> material = catalogo.paraElBot();
        std::optional<OpcionesDeImagenes> imagenes;
        if (material && !material->esPdf()) {
            imagenes = material->como();
        }
        const bool subido = co_await subirParaElBot(contexto, s, catalogo, imagenes);
        co_return subido;
    }
    if (accion == u"bot-imagenes") {
        const bool subidas = co_await _imagenes(contexto, s, catalogo, mandan);
        co_return subidas;
    }
    if (accion == u"bot-abrir" || accion == u"bot-descargar") {
        QString error;
        // The uploads above show their own errors; opening and saving throw theirs, so they are
        // caught here.
        try {
            const bool guardar = accion == u"bot-descargar";
            co_await _loDelBot(contexto, s, catalogo, guardar);
        } catch (const ApiException& e) {
            error = mensajeDe(e);
        } catch (const catalogo::ErrorDeCatalogo& e) {
            error = e.mensaje();
        } catch (const ErrorDeArchivo& e) {
            error = e.mensaje();
        }
        if (vivo && !error.isEmpty()) {
            showAppSnack(contexto, error, true);
        }
    }
    co_return false;
}

// ---- The images sheet

HojaDeImagenes::HojaDeImagenes(ServiciosDelBot servicios, CatalogoGuardado catalogo, bool conSubida,
                               QWidget* parent)
    : QWidget(parent), s_(servicios), catalogo_(std::move(catalogo)), conSubida_(conSubida) {
    setObjectName(QStringLiteral("hoja-de-imagenes"));
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(24, 20, 24, 16);
    col->setSpacing(12);
    col->addWidget(tituloDeTarjeta(
        QStringLiteral("Imágenes de «") + catalogo_.nombre() + QStringLiteral("»"), this));
    col->addWidget(rotulo(QStringLiteral("Para tus historias y estados. En una imagen no se "
                                         "puede tocar nada: abajo va tu WhatsApp y tu página, "
                                         "en grande. Los agotados no salen."),
                          this, "apagado"));

    tamano_ = new SegmentedButton({Opcion{QStringLiteral("alta"), QStringLiteral("Historia"),
                                          QStringLiteral("imagenes-historia")},
                                   Opcion{QStringLiteral("cuadrada"), QStringLiteral("Cuadrado"),
                                          QStringLiteral("imagenes-cuadrado")}},
                                  true, this);
    tamano_->setObjectName(QStringLiteral("imagenes-tamano"));
    // The starting choices are set before their signals are connected, here and for the combos
    // box, so they do not assign the members. The initial values of alta_, que_ and combos_
    // therefore have to agree with what is selected here.
    tamano_->setSeleccion(QStringLiteral("alta"));
    col->addWidget(tamano_, 0, Qt::AlignLeft);
    leyenda_ = notaPequena(QString(), this);
    leyenda_->setObjectName(QStringLiteral("imagenes-leyenda"));
    col->addWidget(leyenda_);
    connect(tamano_, &SegmentedButton::cambiado, this, [this](int, const QString& valor) {
        alta_ = valor == u"alta";
        elegido();
    });

    // Takes the member pointer by reference and fills it in, so one lambda builds both radio
    // buttons with their notes.
    const auto opcion = [&](QRadioButton*& boton, const QString& clave, const QString& titulo,
                            const QString& nota) {
        boton = new QRadioButton(textoDeBoton(titulo), this);
        boton->setObjectName(clave);
        col->addWidget(boton);
        auto* debajo = notaPequena(nota, this);
        debajo->setContentsMargins(26, 0, 0, 0);
        col->addWidget(debajo);
    };
    opcion(uno_, QStringLiteral("imagenes-uno"), QStringLiteral("Un producto por imagen"),
           QStringLiteral("Con sus variantes y su precio."));
    opcion(cuatro_, QStringLiteral("imagenes-cuatro"), QStringLiteral("De a cuatro, por categoría"),
           QStringLiteral("Si son más de cuatro, sigue en otra imagen."));
    auto* grupo = new QButtonGroup(this);
    grupo->addButton(uno_);
    grupo->addButton(cuatro_);
    cuatro_->setChecked(true);
    // buttonClicked also comes when the selected option is clicked again. The comparison keeps
    // that click from throwing away images already built.
    connect(grupo, &QButtonGroup::buttonClicked, this, [this](QAbstractButton* b) {
        const QueLleva nuevo = b == uno_ ? QueLleva::unProducto : QueLleva::deACuatro;
        if (nuevo != que_) {
            que_ = nuevo;
            elegido();
        }
    });
    conCombos_ = new QCheckBox(textoDeBoton(QStringLiteral("Una más por cada combo")), this);
    conCombos_->setObjectName(QStringLiteral("imagenes-combos"));
    conCombos_->setChecked(true);
    col->addWidget(conCombos_);
    connect(conCombos_, &QCheckBox::toggled, this, [this](bool si) {
        combos_ = si;
        elegido();
    });

    // The place for the results: pintar() empties and refills this layout, while the controls
    // around it stay.
    auto* zona = new QWidget(this);
    resultado_ = new QVBoxLayout(zona);
    resultado_->setContentsMargins(0, 4, 0, 0);
    resultado_->setSpacing(8);
    col->addWidget(zona);

    auto* botones = new QHBoxLayout;
    botones->setSpacing(8);
    auto* cerrar = new QPushButton(QStringLiteral("Cerrar"), this);
    cerrar->setObjectName(QStringLiteral("imagenes-cerrar"));
    cerrar->setProperty("variante", QStringLiteral("text"));
    // False tells whoever opened the sheet that nothing was uploaded.
    connect(cerrar, &QPushButton::clicked, this, [this] { terminarHojaDeFormulario(this, false); });
    botones->addWidget(cerrar);
    botones->addStretch(1);
    armar_ = new QPushButton(QStringLiteral("Armar"), this);
    armar_->setObjectName(QStringLiteral("imagenes-armar"));
    armar_->setProperty("variante", QStringLiteral("filled"));
    giroEnBoton(armar_);
    connect(armar_, &QPushButton::clicked, this, [this] { armar(); });
    botones->addWidget(armar_);
    zip_ = new QPushButton(QStringLiteral("Guardar en un ZIP"), this);
    zip_->setObjectName(QStringLiteral("imagenes-zip"));
    connect(zip_, &QPushButton::clicked, this, [this] { guardarZip(); });
    botones->addWidget(zip_);
    paraElBot_ = new QPushButton(QStringLiteral("Subir para el bot"), this);
    paraElBot_->setObjectName(QStringLiteral("imagenes-para-el-bot"));
    paraElBot_->setProperty("variante", QStringLiteral("filled"));
    giroEnBoton(paraElBot_);
    connect(paraElBot_, &QPushButton::clicked, this, [this] { subir(); });
    botones->addWidget(paraElBot_);
    col->addLayout(botones);
    // Has to come last: pintar() uses the legend, the results layout and the three action buttons,
    // all created above.
    pintar();
}

HojaDeImagenes::~HojaDeImagenes() = default;

// The name follows the size chosen now. It fits the images on show because a change of size goes
// through elegido(), which discards them.
QString HojaDeImagenes::base() const {
    return catalogo::palabraDelEnlace(catalogo_.enlace().value_or(QString())) +
           (alta_ ? QStringLiteral("-historia") : QStringLiteral("-cuadrado"));
}

void HojaDeImagenes::elegido() {
    // Images of other choices are no longer these: a build under way is dropped too.
    ++generacion_;
    // A build under way will not reset this flag, as it leaves quietly once its number is out of
    // date. Clearing it here makes "Armar" available again at once.
    armando_ = false;
    construidas_.reset();
    imagenes_.clear();
    // The fingerprint belongs to the discarded images, and subir() must not send it with others.
    huella_.reset();
    pintar();
}

// Redraws the changing parts from the members alone, so a method that changes one of them calls
// this afterwards. It can be called any number of times.
void HojaDeImagenes::pintar() {
    leyenda_->setText(alta_ ? QStringLiteral("1080 × 1920, para historias y estados.")
                            : QStringLiteral("1080 × 1080, para publicaciones."));
    // takeAt hands over the layout item but not its widget, so the two are disposed of separately.
    while (QLayoutItem* item = resultado_->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            retirar(w);
        }
        delete item;
    }
    // The row it pointed to has just been retired, so the pointer must not outlive it.
    fila_ = nullptr;
    // construidas_ tells "built" from "not built yet", which imagenes_ alone cannot: a build
    // without a single picture shows "0 imágenes" and no longer offers "Armar".
    if (construidas_) {
        const int n = int(imagenes_.size());
        auto* cuantas = textoPlano(QStringLiteral("%1 %2").arg(n).arg(
            n == 1 ? QStringLiteral("imagen") : QStringLiteral("imágenes")));
        cuantas->setObjectName(QStringLiteral("imagenes-cuantas"));
        resultado_->addWidget(cuantas);
        // The callbacks live in the thumbnails' buttons; the QPointer makes them do nothing once
        // the sheet is gone.
        const QPointer<HojaDeImagenes> yo(this);
        fila_ = filaDeMiniaturas(
            imagenes_, alta_ ? 220 : 140, this,
            [yo](int i) {
                if (yo) {
                    yo->ver(i);
                }
            },
            [yo](int i) {
                if (yo) {
                    yo->guardarUna(i);
                }
            });
        resultado_->addWidget(fila_);
    }
    // "Armar" goes away when there is a result and comes back when a changed choice discards it.
    armar_->setVisible(!construidas_);
    armar_->setText(armando_ ? QStringLiteral("Armando…") : QStringLiteral("Armar"));
    habilitarConSuFoco(armar_, !armando_);
    if (auto* giro = armar_->findChild<QProgressBar*>()) {
        giro->setVisible(armando_);
    }
    // Saving needs at least one picture; uploading also needs the permission given when the sheet
    // was made.
    const bool hay = !imagenes_.empty();
    zip_->setVisible(hay);
    paraElBot_->setVisible(hay && conSubida_);
    paraElBot_->setText(subiendo_ ? QStringLiteral("Subiendo…")
                                  : QStringLiteral("Subir para el bot"));
    habilitarConSuFoco(paraElBot_, !subiendo_);
    // The busy bar is looked up inside the button, and the button may have none, hence the test.
    if (auto* giro = paraElBot_->findChild<QProgressBar*>()) {
        giro->setVisible(subiendo_);
    }
}

// Builds the images for the present choices. The sheet stays usable meanwhile, so after each wait
// the result counts only if the sheet still exists and no choice has changed.
QCoro::Task<void> HojaDeImagenes::armar() {
    if (armando_) {
        co_return;
    }
    const QPointer<HojaDeImagenes> vivo(this);
    // Each build takes a number of its own. If it starts as 5 and a choice is changed, elegido()
    // raises the counter to 6; on waking, 5 differs from 6 and the build drops its result.
    const int generacion = ++generacion_;
    armando_ = true;
    construidas_.reset();
    imagenes_.clear();
    pintar();
    QString error;
    std::vector<QByteArray> hechas;
    std::optional<QString> huella;
    try {
        // Thrown inside the try block, so a missing rasterizer is reported and the button restored
        // along the same path as other failures.
        if (!s_.rasterizador) {
            throw catalogo::ErrorDeCatalogo(
                QStringLiteral("este equipo no puede pasar páginas a imágenes"));
        }
        const CatalogoDeLaTienda datos = co_await s_.catalogos.datos();
        // Leaves without touching armando_: the flag now belongs to elegido() or to a newer build.
        if (!vivo || generacion != generacion_) {
            co_return;
        }
        const AjustesCatalogo ajustes = ajustesDesdeServidor(catalogo_.mapa());
        DatosCatalogo contenido =
            armarCatalogo(datos, ajustes, datos.fecha.value_or(ahoraDelBot(s_.api)));
        // The choices are copied before the wait, so the whole set is made with one combination.
        const bool alta = alta_, combos = combos_;
        const QueLleva que = que_;
        std::vector<QByteArray> leidas = co_await catalogo::armarImagenes(
            s_.api, *s_.rasterizador, contenido, alta, combos, que);
        hechas = std::move(leidas);
        // The fingerprint may be missing, and that is no error here: the images can still be
        // viewed and saved, and only subir() insists on it.
        if (datos.huellas.contains(catalogo_.id())) {
            huella = datos.huellas.value(catalogo_.id());
        }
    } catch (const ApiException& e) {
        error = mensajeDe(e);
    } catch (const catalogo::ErrorDeCatalogo& e) {
        error = QStringLiteral("No se pudieron armar las imágenes: ") + e.mensaje();
    } catch (const ErrorDeFormato& e) {
        error = QStringLiteral("No se pudieron armar las imágenes: ") + QString::fromUtf8(e.what());
    } catch (const std::runtime_error& e) {
        error = QStringLiteral("No se pudieron armar las imágenes: ") + QString::fromUtf8(e.what());
    }
    // This second test also covers failures, so a build that was dropped does not show an error
    // about choices no longer in force.
    if (!vivo || generacion != generacion_) {
        co_return;
    }
    armando_ = false;
    // After a failure construidas_ stays empty, so pintar() offers "Armar" again for another try.
    if (error.isEmpty()) {
        imagenes_ = std::move(hechas);
        construidas_ = imagenes_;
        huella_ = huella;
    } else {
        showAppSnack(this, error, true);
    }
    pintar();
}

// Uploads the images already on show without building them again. The checks come before the first
// wait, so a refusal leaves the sheet as it was.
QCoro::Task<void> HojaDeImagenes::subir() {
    if (subiendo_ || imagenes_.empty()) {
        co_return;
    }
    if (imagenes_.size() > size_t(kMaximoDeImagenesDelBot)) {
        showAppSnack(this, kDiezComoMucho, true);
        co_return;
    }
    // The images were built from data without a fingerprint for this catalogue, so there is
    // nothing to tell the server which state they stand for.
    if (!huella_) {
        showAppSnack(this, QStringLiteral("Para subirlas para el bot hace falta conexión."), true);
        co_return;
    }
    const QPointer<HojaDeImagenes> vivo(this);
    subiendo_ = true;
    pintar();
    QString error;
    try {
        const QString id = catalogo_.id();
        const QString huella = *huella_;
        // The controls still work during the upload, and elegido() would clear imagenes_, so the
        // images, the options and the fingerprint are copied before the wait.
        std::vector<QByteArray> imagenes = imagenes_;
        const bool alta = alta_, combos = combos_;
        const QString que = nombreDeQueLleva(que_);
        const CatalogoGuardado subido =
            co_await s_.catalogos.subirImagenesParaElBot(id, imagenes, alta, combos, huella, que);
        Q_UNUSED(subido);
    } catch (const ApiException& e) {
        error = mensajeDe(e);
    }
    if (!vivo) {
        co_return;
    }
    subiendo_ = false;
    // The sheet stays open with its images after a failure, so the upload can be tried again
    // without another build.
    if (!error.isEmpty()) {
        showAppSnack(this, error, true);
        pintar();
        co_return;
    }
    showAppSnack(
        this, QStringLiteral("Listo: cuando le pidan el catálogo, el bot manda estas imágenes."));
    // The true result travels through _imagenes to accionDelBot, whose caller learns that there is
    // new material.
    terminarHojaDeFormulario(this, true);
}

QCoro::Task<void> HojaDeImagenes::guardarZip() {
    const QPointer<HojaDeImagenes> vivo(this);
    QString error;
    try {
        // The base name is read once, before the wait, so the archive and its entries carry the
        // same one even if the size is changed while the file dialog is open.
        const QString nombre = base();
        const QByteArray zip = catalogo::zipDeImagenes(nombre, imagenes_);
        const QString extension = QStringLiteral("zip");
        const QString archivo = nombre + QStringLiteral(".zip");
        const QString titulo = QStringLiteral("Guardar las imágenes");
        const bool hecho = co_await guardarDelBot(this, s_, zip, extension, archivo, titulo);
        Q_UNUSED(hecho);
    } catch (const catalogo::ErrorDeCatalogo& e) {
        error = e.mensaje();
    } catch (const ErrorDeArchivo& e) {
        error = e.mensaje();
    }
    if (vivo && !error.isEmpty()) {
        showAppSnack(this, error, true);
    }
}

QCoro::Task<void> HojaDeImagenes::guardarUna(int indice) {
    // The index may come from a viewer opened earlier, and imagenes_ may have been cleared since;
    // in that case nothing is saved.
    if (indice < 0 || indice >= int(imagenes_.size())) {
        co_return;
    }
    const QPointer<HojaDeImagenes> vivo(this);
    QString error;
    try {
        const QByteArray png = imagenes_[size_t(indice)];
        // Files are numbered from 1, and the name comes from the helper for names in the ZIP:
        // index 0 asks for number 1.
        const QString nombre = catalogo::nombreEnElZip(base(), indice + 1);
        const QString extension = QStringLiteral("png");
        const QString titulo = QStringLiteral("Guardar la imagen");
        const bool hecho = co_await guardarDelBot(this, s_, png, extension, nombre, titulo);
        Q_UNUSED(hecho);
    } catch (const ErrorDeArchivo& e) {
        error = e.mensaje();
    }
    if (vivo && !error.isEmpty()) {
        showAppSnack(this, error, true);
    }
}

QCoro::Task<void> HojaDeImagenes::ver(int indice) {
    const QPointer<HojaDeImagenes> yo(this);
    // The viewer's download button comes back here by index, so the saving and its messages are
    // those of the sheet.
    const std::function<void(int)> guardar = [yo](int i) {
        if (yo) {
            yo->guardarUna(i);
        }
    };
    // The viewer gets its own list, so its pages remain even if the sheet drops its images.
    const std::vector<QByteArray> imagenes = imagenes_;
    co_await verImagenes(this, imagenes, indice, guardar);
}

// ---- The viewer

_VisorDeImagenes::_VisorDeImagenes(std::vector<QByteArray> imagenes, int inicio,
                                   std::function<void(int)> guardar, QWidget* parent)
    : QWidget(parent), imagenes_(std::move(imagenes)), guardar_(std::move(guardar)) {
    setObjectName(QStringLiteral("visor-imagenes"));
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(16, 12, 16, 16);
    col->setSpacing(10);
    auto* arriba = new QHBoxLayout;
    cabecera_ = tituloDeTarjeta(QString(), this);
    cabecera_->setObjectName(QStringLiteral("visor-titulo"));
    arriba->addWidget(cabecera_, 1);
    auto* cerrar =
        botonDeIcono(Icono::cerrar, QStringLiteral("Cerrar"), QStringLiteral("visor-cerrar"), this);
    connect(cerrar, &QAbstractButton::clicked, this,
            [this] { terminarHojaDeFormulario(this, false); });
    arriba->addWidget(cerrar);
    col->addLayout(arriba);

    auto* cuerpo = new QHBoxLayout;
    cuerpo->setSpacing(8);
    anterior_ = new QPushButton(QStringLiteral("Anterior"), this);
    anterior_->setObjectName(QStringLiteral("visor-anterior"));
    anterior_->setProperty("variante", QStringLiteral("text"));
    cuerpo->addWidget(anterior_);
    paginas_ = new QScrollArea(this);
    paginas_->setObjectName(QStringLiteral("visor-paginas"));
    paginas_->setFrameShape(QFrame::NoFrame);
    // The strip has to keep its own width, the sum of its pages; if it were fitted to the viewport
    // there would be nothing to scroll.
    paginas_->setWidgetResizable(false);
    // The bars are hidden, but the horizontal one still works: its value is the position that
    // irA() animates and that the page is worked out from.
    paginas_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    paginas_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* tira = new QWidget;
    auto* fila = new QHBoxLayout(tira);
    fila->setContentsMargins(0, 0, 0, 0);
    fila->setSpacing(0);
    // One canvas per image, with no margins or gaps, so page i begins at i times the page width.
    // Both the scrolling and the rounding below rest on that.
    for (const QByteArray& png : imagenes_) {
        auto* lienzo = new LienzoDeFoto(QImage::fromData(png, "PNG"), tira, 4.0);
        fila->addWidget(lienzo);
    }
    paginas_->setWidget(tira);
    cuerpo->addWidget(paginas_, 1);
    siguiente_ = new QPushButton(QStringLiteral("Siguiente"), this);
    siguiente_->setObjectName(QStringLiteral("visor-siguiente"));
    siguiente_->setProperty("variante", QStringLiteral("text"));
    cuerpo->addWidget(siguiente_);
    col->addLayout(cuerpo, 1);

    auto* descargar = new QPushButton(QStringLiteral("Descargar esta imagen"), this);
    descargar->setObjectName(QStringLiteral("visor-descargar"));
    connect(descargar, &QPushButton::clicked, this, [this] {
        // The viewer may be opened without a save function; the button then does nothing.
        if (guardar_) {
            guardar_(indice_);
        }
    });
    col->addWidget(descargar, 0, Qt::AlignHCenter);

    // The index is passed on without a check, since irA() ignores one that is out of range.
    connect(anterior_, &QPushButton::clicked, this, [this] { irA(indice_ - 1); });
    connect(siguiente_, &QPushButton::clicked, this, [this] { irA(indice_ + 1); });
    // A swipe or a scroll that lands on another page is a page change too.
    connect(paginas_->horizontalScrollBar(), &QScrollBar::valueChanged, this, [this](int valor) {
        const int ancho = paginas_->viewport()->width();
        // While irA() animates, the values in between would be taken for page changes and would
        // pull indice_ back, so they are ignored. A width of 0 would also mean dividing by zero.
        if (ancho > 0 && !animacion_) {
            // Rounds to the nearest page: with a width of 400, a value of 150 gives (150 + 200) /
            // 400 = 0 and 250 gives 1.
            const int nuevo = qBound(0, (valor + ancho / 2) / ancho, int(imagenes_.size()) - 1);
            if (nuevo != indice_) {
                indice_ = nuevo;
                mostrar();
            }
        }
    });
    // The inner max keeps the upper bound from being -1 with an empty list; the index is then 0.
    // The strip is not moved here but in ponerTamanoDePagina(), when the page width is known.
    indice_ = qBound(0, inicio, std::max(0, int(imagenes_.size()) - 1));
    mostrar();
}

_VisorDeImagenes::~_VisorDeImagenes() = default;

// Goes to a page with a short slide. The index, title and buttons change at once and the strip
// follows, so quick clicks count from the page already asked for and not from the one still
// passing by.
void _VisorDeImagenes::irA(int indice) {
    if (indice < 0 || indice >= int(imagenes_.size()) || indice == indice_) {
        return;
    }
    indice_ = indice;
    mostrar();
    // Page 2 with a viewport 400 wide lies at 2 * 400 = 800.
    const int destino = indice_ * paginas_->viewport()->width();
    auto* barra = paginas_->horizontalScrollBar();
    // The earlier slide is discarded, as two animations would fight over the same scroll bar. The
    // new one starts from the bar's present value, so the strip does not jump.
    if (animacion_) {
        animacion_->deleteLater();
    }
    auto* mover = new QPropertyAnimation(barra, "value", this);
    mover->setDuration(250);
    mover->setEasingCurve(QEasingCurve::OutCubic);
    mover->setStartValue(barra->value());
    mover->setEndValue(destino);
    animacion_ = mover;
    mover->start(QAbstractAnimation::DeleteWhenStopped);
}

// Updates the title and the two buttons from indice_ and leaves the strip alone, so both a click
// and a scroll can call it without setting off another movement.
void _VisorDeImagenes::mostrar() {
    const int n = int(imagenes_.size());
    cabecera_->setText(QStringLiteral("Imagen %1 de %2").arg(indice_ + 1).arg(n));
    anterior_->setEnabled(indice_ > 0);
    siguiente_->setEnabled(indice_ + 1 < n);
}

// Has to be called once the pages exist and before the viewer is shown: it gives the area and each
// canvas the same size, which makes one page fill the viewport exactly.
void _VisorDeImagenes::ponerTamanoDePagina(QSize lado) {
    paginas_->setFixedSize(lado);
    if (QWidget* tira = paginas_->widget()) {
        for (auto* lienzo : tira->findChildren<LienzoDeFoto*>(Qt::FindDirectChildrenOnly)) {
            lienzo->setFixedSize(lado);
        }
        // The strip takes the sum of its pages as its width, and the range below is computed from
        // that, so this goes first.
        tira->adjustSize();
        // The area takes its new range on a later layout; the first page must show now.
        paginas_->horizontalScrollBar()->setRange(0, std::max(0, tira->width() - lado.width()));
    }
    // A scroll bar clamps its value to its range, so the range must be set before this. With three
    // pages of 400 it runs from 0 to 800, and page 2 lands on 800.
    paginas_->horizontalScrollBar()->setValue(indice_ * lado.width());
}

QCoro::Task<void> verImagenes(QWidget* sobre, std::vector<QByteArray> imagenes, int inicio,
                              std::function<void(int)> guardar) {
    auto* visor = new _VisorDeImagenes(std::move(imagenes), inicio, std::move(guardar));
    // The body: at most 560 wide (the two buttons beside the page) and 72 % of the window's
    // height, the page as tall as it takes.
    const int altoDeVentana = sobre && sobre->window() ? sobre->window()->height() : 900;
    // A window 1000 high gives 720, and without a window the assumed 900 gives 648. One of 250
    // would give 180, so the minimum of 200 applies.
    const int alto = std::max(200, int(altoDeVentana * 0.72));
    // The buttons are found by name, so the names set in the viewer must stay the same. The 16
    // stands for the two gaps of 8 in the row that holds the page between them.
    const int botones =
        visor->findChild<QPushButton*>(QStringLiteral("visor-anterior"))->sizeHint().width() +
        visor->findChild<QPushButton*>(QStringLiteral("visor-siguiente"))->sizeHint().width() + 16;
    // With buttons 90 and 94 wide, 90 + 94 + 16 = 200 and the page gets 560 - 200 = 360. Very wide
    // labels cannot press it below 160.
    visor->ponerTamanoDePagina(QSize(std::max(160, 560 - botones), alto));
    auto* hoja = new AppSheet(sobre, visor, SheetOptions{.maxWidth = 640, .fitContent = true});
    hoja->setObjectName(QStringLiteral("hoja-visor-imagenes"));
    const std::optional<bool> fin = co_await abrirHojaDeFormulario(hoja);
    // The viewer has no outcome to report: the coroutine simply ends when its sheet closes.
    Q_UNUSED(fin);
}
