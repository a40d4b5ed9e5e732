/*
 * Lists the store's saved catalogues as cards and turns a catalogue into a PDF to view or save.
 * CatalogosProvider reads the list together with the account, and its change signal makes the tab
 * redraw a loading piece, an error or the cards. Cards do no server work: their callbacks go back
 * to the tab, which runs the action and then reloads the list. PDF work goes through
 * descargarCatalogo(), which can leave a stored copy that the cards look up when they are built.
 * Coroutines hold a QPointer and test it after waiting, since the widget may be gone.
 */
#include "presentation/screens/tienda/catalogos/catalogos_tab.h"

#include "core/archivos/error_de_archivo.h"
#include "core/archivos/guardar_archivo.h"
#include "core/catalogo/armar_pdf.h"
#include "core/errors/api_exception.h"
#include "core/network/api_client.h"
#include "core/theme/app_theme.h"
#include "core/theme/responsive.h"
#include "core/utils/fechas.h"
#include "presentation/providers/auth_provider.h"
#include "presentation/screens/tienda/catalogos/para_el_bot.h"
#include "presentation/screens/visor/visor_pdf.h"
#include "presentation/widgets/app_card.h"
#include "presentation/widgets/app_sheet.h"
#include "presentation/widgets/app_snack.h"
#include "presentation/widgets/campos.h"
#include "presentation/widgets/estados.h"
#include "presentation/widgets/fila_que_se_parte.h"
#include "presentation/widgets/iconos.h"
#include "presentation/widgets/pildora_tenida.h"
#include "presentation/widgets/preguntar.h"
#include "presentation/widgets/retirar.h"
#include "presentation/widgets/tirar_para_refrescar.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include <utility>

namespace {

constexpr int kAnchoDeTarjetaDeCatalogo = 400;
constexpr int kHuecoEntreCatalogos = 14;

// In a Qt date format quoted text is literal; without the quotes the d of "de" would be read as
// the day number.
const QString kMomentoDeCatalogo = QStringLiteral("d 'de' MMM, HH:mm");

// Builds object names that are unique per catalogue: piece "pdf" and id 7 give "catalogo-pdf-7".
// The piece must be Latin-1 text.
QString claveDeCatalogo(const char* pieza, const QString& id) {
    return QStringLiteral("catalogo-") + QLatin1String(pieza) + QLatin1Char('-') + id;
}

// A card as wide as the tab gives it, so that the row lays it out at that width and height.
class TarjetaDeAnchoFijo : public AppCard {
public:
    using AppCard::AppCard;

    // An unchanged width returns at once, so repeated resize events do not ask for a new layout
    // each time. A new width is both fixed on the widget and announced through updateGeometry(),
    // because sizeHint() depends on it.
    void ponerAncho(int ancho) {
        if (ancho != ancho_) {
            ancho_ = ancho;
            setFixedWidth(ancho);
            updateGeometry();
        }
    }

    QSize sizeHint() const override {
        // The height is the one the content needs at the width set, for instance when a long name
        // wraps. Before ponerAncho() runs the width is 0, which is why a card gets its width
        // before it joins a row.
        return {ancho_,
                hasHeightForWidth() ? heightForWidth(ancho_) : AppCard::sizeHint().height()};
    }

private:
    int ancho_ = 0;
};

// The cards flow in rows 14 apart, each 400 wide, or as wide as the row on a phone.
class FilaDeCatalogos : public FilaQueSeParte {
public:
    explicit FilaDeCatalogos(QWidget* parent) : FilaQueSeParte(parent, kHuecoEntreCatalogos) {}

    // The way to add cards to this row: it sets a starting width first, and it guarantees the type
    // that resizeEvent() casts to. A widget of another type added through agregar() would break
    // that cast.
    void agregarTarjeta(TarjetaDeAnchoFijo* tarjeta) {
        tarjeta->ponerAncho(kAnchoDeTarjetaDeCatalogo);
        agregar(tarjeta);
    }

protected:
    void resizeEvent(QResizeEvent* evento) override {
        const int fila = evento->size().width();
        // On a phone a card takes the full row. Elsewhere it is 400 wide or the row if that is
        // narrower: a row of 900 gives 400, one of 350 gives 350.
        const int ancho =
            ResponsiveContext::isMobile(this) ? fila : std::min(kAnchoDeTarjetaDeCatalogo, fila);
        for (QWidget* pieza : piezas()) {
            static_cast<TarjetaDeAnchoFijo*>(pieza)->ponerAncho(ancho);
        }
        // Called last, so that the base class sees cards that already have their new widths and
        // the heights that go with them.
        FilaQueSeParte::resizeEvent(evento);
    }
};

QWidget* azulejoDelModelo(Modelo modelo, QWidget* parent) {
    auto* azulejo = new QFrame(parent);
    azulejo->setProperty("rol", QStringLiteral("caja-tenida"));
    azulejo->setFixedSize(48, 48);
    auto* dentro = new QVBoxLayout(azulejo);
    dentro->setContentsMargins(0, 0, 0, 0);
    auto* glifo = new QLabel(azulejo);
    glifo->setPixmap(
        icono(glifoDelModelo(modelo), AppTheme::of(parent).primary).pixmap(QSize(26, 26)));
    glifo->setAlignment(Qt::AlignCenter);
    dentro->addWidget(glifo);
    return azulejo;
}

}  // namespace

QString nombreDelModelo(Modelo modelo) {
    // There is no default case, so a compiler with switch warnings on points out a model added to
    // the enum and not named here. A value outside the enum falls through to the grid's name
    // below.
    switch (modelo) {
        case Modelo::cuadricula:
            return QStringLiteral("Cuadrícula");
        case Modelo::lista:
            return QStringLiteral("Lista");
        case Modelo::destacado:
            return QStringLiteral("Destacado");
        case Modelo::minimalista:
            return QStringLiteral("Minimalista");
        case Modelo::navidad:
            return QStringLiteral("Navidad");
        case Modelo::sanValentin:
            return QStringLiteral("San Valentín");
        case Modelo::diaDeLaMadre:
            return QStringLiteral("Día de la Madre");
        case Modelo::blackFriday:
            return QStringLiteral("Black Friday");
        case Modelo::revista:
            return QStringLiteral("Revista");
        case Modelo::album:
            return QStringLiteral("Álbum");
    }
    return QStringLiteral("Cuadrícula");
}

Icono glifoDelModelo(Modelo modelo) {
    // Follows the same pattern as nombreDelModelo(), with the grid's icon as the fallback. A new
    // model needs an entry in both, since the card's chip shows the name and the icon side by
    // side.
    switch (modelo) {
        case Modelo::cuadricula:
            return Icono::tablero;
        case Modelo::lista:
            return Icono::lista;
        case Modelo::destacado:
            return Icono::archivo;
        case Modelo::minimalista:
            return Icono::recibo;
        case Modelo::navidad:
            return Icono::chispas;
        case Modelo::sanValentin:
            return Icono::corazon;
        case Modelo::diaDeLaMadre:
            return Icono::corazonLleno;
        case Modelo::blackFriday:
            return Icono::rayo;
        case Modelo::revista:
            return Icono::libro;
        case Modelo::album:
            return Icono::imagen;
    }
    return Icono::tablero;
}

PildoraTenida* _chip(const QString& texto, Icono glifo, QWidget* parent,
                     std::optional<QColor> color) {
    // Without a colour the chip takes the theme's muted text colour. The card passes one for the
    // main-catalogue chip and for the one that says it is not uploaded yet.
    const QColor tinta = color.value_or(AppTheme::of(parent).onSurfaceVariant);
    return new PildoraTenida(texto, tinta, glifo, parent);
}

_Aviso::_Aviso(Icono glifo, const QString& texto, QWidget* parent) : QWidget(parent) {
    auto* marco = new QVBoxLayout(this);
    marco->setContentsMargins(0, 0, 0, 0);
    marco->addWidget(avisoAmbar(texto, QString(), this, glifo));
}

// Building the PDF.

void mostrarAvisosDelCatalogo(QWidget* sobre, const QStringList& avisos) {
    // One message per notice, in order; an empty list shows nothing.
    for (const QString& aviso : avisos) {
        showAppSnack(sobre, aviso);
    }
}

namespace {

// Both are QPointers because the sheet and its label can be destroyed while the PDF is still being
// built. Each use tests them first.
struct HojaDeProgresoDelCatalogo {
    QPointer<AppSheet> hoja;
    QPointer<QLabel> texto;
};

// Builds the progress sheet without opening it; the caller opens it and keeps the task. It cannot
// be dismissed by the user, so the caller must close it on every path.
HojaDeProgresoDelCatalogo abrirProgresoDelCatalogo(QWidget* sobre) {
    auto* contenido = new QWidget;
    contenido->setObjectName(QStringLiteral("catalogo-progreso"));
    auto* columna = new QVBoxLayout(contenido);
    columna->setContentsMargins(24, 24, 24, 24);
    columna->setSpacing(14);
    auto* giro = new QProgressBar(contenido);
    // A range of 0 to 0 makes QProgressBar show a busy animation instead of a percentage, as the
    // length of the work is not known.
    giro->setRange(0, 0);
    giro->setTextVisible(false);
    giro->setFixedHeight(4);
    columna->addWidget(giro);
    QLabel* texto = rotulo(QStringLiteral("Trayendo los productos…"), contenido);
    texto->setObjectName(QStringLiteral("catalogo-progreso-texto"));
    columna->addWidget(texto);
    auto* hoja = new AppSheet(
        sobre, contenido, SheetOptions{.maxWidth = 360, .fitContent = true, .dismissible = false});
    hoja->setObjectName(QStringLiteral("catalogo-progreso-hoja"));
    return {.hoja = hoja, .texto = texto};
}

}  // namespace

QCoro::Task<void> descargarCatalogo(QWidget* sobre, AjustesCatalogo ajustes, ApiClient& api,
                                    CatalogosRemoteDataSource datos, FileSelector& selector,
                                    std::optional<QString> catalogoId, bool guardar) {
    // `api` and `selector` are held by reference, so they must outlive the whole operation, viewer
    // included. The other arguments live in the coroutine itself, and `sobre` is watched here
    // because it may be destroyed during a wait.
    const QPointer<QWidget> vivo(sobre);
    HojaDeProgresoDelCatalogo progreso = abrirProgresoDelCatalogo(sobre);
    // The call already opens the sheet. Its task is kept and not awaited yet, since it ends only
    // when the sheet closes and the work has to run meanwhile.
    QCoro::Task<int> abierta = progreso.hoja->abrir();
    // Tests the pointer because the sheet may already have gone along with its parent.
    const auto cerrarProgreso = [&progreso] {
        if (progreso.hoja) {
            progreso.hoja->done(QDialog::Accepted);
        }
    };
    QByteArray pdf;
    QString nombre;
    QStringList avisos;
    try {
        const CatalogoDeLaTienda tienda = co_await datos.datos();
        // The store's own date wins; without one, the API client's clock is used, turned into
        // local time.
        const QDateTime fecha = tienda.fecha.value_or(api.reloj().ahora().toLocalTime());
        DatosCatalogo contenido = armarCatalogo(tienda, ajustes, fecha);
        if (progreso.texto) {
            progreso.texto->setText(QStringLiteral("Armando el PDF…"));
        }
        // The notices and the file name are read before `contenido` is moved into the PDF builder
        // below; afterwards it no longer holds reliable data.
        avisos = contenido.avisos;
        nombre = catalogo::nombreDelPdf(contenido);
        pdf = co_await catalogo::armarCatalogoPdf(api, std::move(contenido));
        // Only a catalogue with an id leaves a copy of its PDF, kept under the account and that
        // id. The card uses the same pair to offer its "Abrir el último PDF" link.
        if (catalogoId) {
            const std::optional<QString> cuenta = co_await api.usuarioPropio();
            catalogo::guardarUltimoPdf(cuenta, *catalogoId, pdf);
        }
    } catch (const ApiException& e) {
        // An API error already carries a message for the user, so it is shown as it is. The sheet
        // closes first, whether or not `vivo` still exists.
        cerrarProgreso();
        if (vivo) {
            showAppSnack(vivo, e.message(), true);
        }
        co_return;
    } catch (const std::exception& e) {
        // Other standard exceptions, such as one thrown while the document is built, get a
        // sentence in front because their text alone would not say what failed.
        cerrarProgreso();
        if (vivo) {
            showAppSnack(
                vivo,
                QStringLiteral("No se pudo armar el catálogo: ") + QString::fromUtf8(e.what()),
                true);
        }
        co_return;
    }
    cerrarProgreso();
    // done() only asks the sheet to close. Waiting for its task makes sure it has finished before
    // a message, a file dialog or the viewer appears over the same widget.
    co_await std::move(abierta);
    if (!vivo) {
        co_return;
    }
    mostrarAvisosDelCatalogo(vivo, avisos);
    // Lives in the coroutine's frame, so the reference handed to the viewer stays valid for as
    // long as verPdf() is awaited.
    GuardarArchivo guardarArchivo(selector);
    // `guardar` chooses between two endings: save to a file and stop, or open the viewer with the
    // same bytes and name. A failed save is reported only if the widget still exists.
    if (guardar) {
        try {
            const QString extension = QStringLiteral("pdf");
            const QString titulo = QStringLiteral("Guardar el catálogo");
            co_await guardarArchivo.guardar(pdf, extension, nombre, titulo);
        } catch (const ErrorDeArchivo& e) {
            if (vivo) {
                showAppSnack(vivo, e.mensaje(), true);
            }
        }
        co_return;
    }
    co_await verPdf(vivo, pdf, nombre, guardarArchivo);
}

// The list.

CatalogosProvider::CatalogosProvider(ApiClient& api, QObject* parent)
    : SessionNotifier(parent), api_(api), datos_(api) {}

QCoro::Task<std::optional<QString>> CatalogosProvider::cargar(bool showSpinner) {
    // Hands the base class the two halves of a load: pedir() reads and changes no member,
    // guardar() puts the result in place. The returned text is the error, if there was one.
    const std::optional<QString> error = co_await SessionNotifier::cargar(
        showSpinner, &CatalogosProvider::pedir, &CatalogosProvider::guardar,
        "No se pudieron leer los catálogos.");
    co_return error;
}

QCoro::Task<CatalogosProvider::Leido> CatalogosProvider::pedir() {
    // The account lookup starts before the list is awaited, so both can be in progress together.
    // Its result is collected after the list has arrived.
    QCoro::Task<std::optional<QString>> deQuien = api_.usuarioPropio();
    std::vector<CatalogoGuardado> lista = co_await datos_.lista();
    const std::optional<QString> cuenta = co_await std::move(deQuien);
    co_return Leido{.lista = std::move(lista), .cuenta = cuenta};
}

void CatalogosProvider::guardar(Leido leido) {
    // List and account are replaced together, so the cards look for stored PDFs under the account
    // read along with the list.
    lista_ = std::move(leido.lista);
    cuenta_ = std::move(leido.cuenta);
}

// The card.

_TarjetaDeCatalogo::_TarjetaDeCatalogo(CatalogoGuardado catalogo, bool mandan,
                                       std::optional<QString> cuenta, Acciones acciones,
                                       QWidget* parent)
    : QWidget(parent),
      catalogo_(std::move(catalogo)),
      mandan_(mandan),
      cuenta_(std::move(cuenta)),
      acciones_(std::move(acciones)) {
    // The card is drawn once from its copy of the catalogue and never updated; a change shows up
    // when the tab builds new cards.
    const AppTheme& tema = AppTheme::of(this);
    const QString id = catalogo_.id();
    auto* columna = new QVBoxLayout(this);
    columna->setContentsMargins(0, 0, 0, 0);
    columna->setSpacing(12);

    auto* cabeza = new QHBoxLayout;
    cabeza->setSpacing(12);
    cabeza->addWidget(azulejoDelModelo(catalogo_.modelo(), this), 0, Qt::AlignTop);
    auto* datos = new QVBoxLayout;
    datos->setSpacing(6);
    if (catalogo_.principal()) {
        PildoraTenida* principal =
            _chip(QStringLiteral("Principal"), Icono::estrella, this, tema.espera);
        principal->setObjectName(claveDeCatalogo("principal-chip", id));
        datos->addWidget(principal, 0, Qt::AlignLeft);
    }
    QLabel* nombre = tituloDeTarjeta(catalogo_.nombre(), this);
    nombre->setObjectName(claveDeCatalogo("nombre", id));
    nombre->setWordWrap(true);
    datos->addWidget(nombre);
    auto* chips = new FilaQueSeParte(this);
    chips->setObjectName(claveDeCatalogo("chips", id));
    chips->agregar(
        _chip(nombreDelModelo(catalogo_.modelo()), glifoDelModelo(catalogo_.modelo()), chips));
    // Prices are the usual case, so only their absence gets a chip.
    if (!catalogo_.mostrarPrecios()) {
        chips->agregar(_chip(QStringLiteral("Sin precios"), Icono::etiqueta, chips));
    }
    if (catalogo_.enCola()) {
        chips->agregar(
            _chip(QStringLiteral("Sin subir todavía"), Icono::nubeSubida, chips, tema.espera));
    }
    datos->addWidget(chips);
    QStringList partes;
    // The last editor is preferred, and the creator stands in when nobody has changed the
    // catalogue. Name and date are each optional: both are joined with " · ", one stands alone,
    // and with neither the line is left out.
    if (const std::optional<QString> quien =
            catalogo_.cambiadoPor().has_value() ? catalogo_.cambiadoPor() : catalogo_.creadoPor()) {
        partes << QStringLiteral("Lo cambió ") + *quien;
    }
    if (const std::optional<QDateTime> cuando = catalogo_.cambiado()) {
        partes << formatearFecha(*cuando, kMomentoDeCatalogo);
    }
    if (!partes.isEmpty()) {
        QLabel* linea = notaPequena(partes.join(QStringLiteral(" · ")), this);
        linea->setObjectName(claveDeCatalogo("cambiado", id));
        datos->addWidget(linea);
    }
    cabeza->addLayout(datos, 1);
    cabeza->addWidget(menu(this), 0, Qt::AlignTop);
    columna->addLayout(cabeza);

    // The link exists only if a copy of the PDF is stored for this account and catalogue. The
    // lookup happens here, at construction, so a PDF made later needs a new card to be seen.
    if (const std::optional<QDateTime> ultimo = catalogo::cuandoDelUltimoPdf(cuenta_, id)) {
        auto* enlace = new QPushButton(
            textoDeBoton(QStringLiteral("Abrir el último PDF (") +
                         formatearFecha(*ultimo, kMomentoDeCatalogo) + QLatin1Char(')')),
            this);
        enlace->setObjectName(claveDeCatalogo("ultimo", id));
        enlace->setProperty("variante", QStringLiteral("text"));
        enlace->setProperty("compacto", true);
        enlace->setProperty("alInicio", true);
        enlace->setIcon(icono(Icono::pdf, tema.primary));
        connect(enlace, &QPushButton::clicked, this, [this] { abrirUltimo(); });
        columna->addWidget(enlace, 0, Qt::AlignLeft);
    }

    if (conBloqueDelBot(catalogo_, mandan_)) {
        // The block gets no services of its own: the action names it raises go through the same
        // `accion` callback as the card's menu.
        columna->addWidget(new _ParaElBotEnLaTarjeta(
            catalogo_, mandan_, [this](const QString& accion) { acciones_.accion(accion); }, this));
    }

    auto* botones = new FilaQueSeParte(this, 8);
    auto* abrirPdf = new QPushButton(QStringLiteral("Abrir PDF"), botones);
    abrirPdf->setObjectName(claveDeCatalogo("pdf", id));
    abrirPdf->setProperty("variante", QStringLiteral("tonal"));
    abrirPdf->setIcon(icono(Icono::pdf, tema.primary));
    connect(abrirPdf, &QPushButton::clicked, this, [this] { acciones_.abrirPdf(); });
    botones->agregar(abrirPdf);
    auto* imagenes = new QPushButton(QStringLiteral("Imágenes"), botones);
    imagenes->setObjectName(claveDeCatalogo("imagenes", id));
    imagenes->setProperty("variante", QStringLiteral("tonal"));
    imagenes->setIcon(icono(Icono::imagen, tema.primary));
    // Sent as a named action and not through abrirPdf or guardarPdf. It matches none of the names
    // that CatalogosTab::accion() compares directly, so it is left to that method's
    // esAccionDelBot() test.
    connect(imagenes, &QPushButton::clicked, this,
            [this] { acciones_.accion(QStringLiteral("bot-imagenes")); });
    botones->agregar(imagenes);
    QToolButton* descargar = botonDeIcono(Icono::descargar, QStringLiteral("Descargar el PDF"),
                                          claveDeCatalogo("descargar", id), botones);
    connect(descargar, &QToolButton::clicked, this, [this] { acciones_.guardarPdf(); });
    botones->agregar(descargar);
    columna->addWidget(botones);
}

// Builds the "Más" button with its menu. Every entry sends a short name to acciones_.accion, and
// those names must match the ones CatalogosTab::accion() compares; one that matches nothing ends
// there without effect.
QWidget* _TarjetaDeCatalogo::menu(QWidget* parent) {
    const AppTheme& tema = AppTheme::of(this);
    const QString id = catalogo_.id();
    auto* boton = new QToolButton(parent);
    boton->setObjectName(claveDeCatalogo("menu", id));
    boton->setProperty("variante", QStringLiteral("text"));
    boton->setIcon(icono(Icono::masHorizontal, tema.onSurfaceVariant));
    boton->setAccessibleName(QStringLiteral("Más"));
    ponerAyuda(boton, QStringLiteral("Más"));
    boton->setPopupMode(QToolButton::InstantPopup);
    auto* menu = new QMenu(boton);
    // A menu entry is one line: its second line shows as the entry's tip.
    menu->setToolTipsVisible(true);
    // Makes the handler for one entry. The name is copied into a QString inside the handler, so it
    // does not depend on the pointer passed in.
    const auto correr = [this](const char* nombre) {
        return [this, accion = QString::fromLatin1(nombre)] {
            acciones_.accion(accion);
        };
    };
    QAction* duplicar =
        menu->addAction(icono(Icono::copiar, tema.onSurface), QStringLiteral("Duplicar"));
    duplicar->setObjectName(claveDeCatalogo("duplicar", id));
    connect(duplicar, &QAction::triggered, this, correr("duplicar"));
    // Only what is on the server can be made the main one or deleted.
    if (mandan_ && !catalogo_.enCola()) {
        const bool esPrincipal = catalogo_.principal();
        // A wholesale catalogue cannot be made the main one, so its entry is disabled and the tip
        // says why. One that is already the main one stays enabled even if it is wholesale, so
        // that the mark can still be removed.
        const bool bloqueado = !esPrincipal && catalogo_.ajustes().mayorista;
        QAction* principal = menu->addAction(
            icono(Icono::estrella, bloqueado ? tema.onSurfaceVariant : tema.onSurface),
            esPrincipal ? QStringLiteral("Que ya no sea el principal")
                        : QStringLiteral("Hacerlo el principal"));
        principal->setObjectName(claveDeCatalogo("principal", id));
        principal->setToolTip(bloqueado ? QStringLiteral("Uno de mayorista no puede serlo")
                                        : QStringLiteral("El que mandará el bot"));
        principal->setEnabled(!bloqueado);
        connect(principal, &QAction::triggered, this, correr("principal"));
        menu->addSeparator();
        QAction* borrar =
            menu->addAction(icono(Icono::papelera, tema.error), QStringLiteral("Borrar"));
        borrar->setObjectName(claveDeCatalogo("borrar", id));
        connect(borrar, &QAction::triggered, this, correr("borrar"));
    }
    // setMenu() does not take ownership; the menu is freed because the button was given as its
    // parent.
    boton->setMenu(menu);
    return boton;
}

QCoro::Task<void> _TarjetaDeCatalogo::abrirUltimo() {
    const QPointer<_TarjetaDeCatalogo> vivo(this);
    // Account and id are copied to locals as well, so the lookup does not depend on a card that a
    // reload may replace while the file is being read.
    const QString id = catalogo_.id();
    const std::optional<QString> cuenta = cuenta_;
    try {
        const std::optional<catalogo::UltimoPdf> ultimo = co_await catalogo::ultimoPdf(cuenta, id);
        // If the stored copy has gone since the card was drawn, the click does nothing.
        if (!vivo || !ultimo) {
            co_return;
        }
        // The name is built from the catalogue's link, so a link word "navidad" gives
        // "catalogo-navidad.pdf". Without a link an empty text is passed to palabraDelEnlace().
        const QString nombre = QStringLiteral("catalogo-") +
                               catalogo::palabraDelEnlace(catalogo_.enlace().value_or(QString())) +
                               QStringLiteral(".pdf");
        acciones_.verUltimo(ultimo->bytes, nombre);
    } catch (const ErrorDeArchivo& e) {
        if (vivo) {
            showAppSnack(vivo, e.mensaje(), true);
        }
    }
}

// The tab.

CatalogosTab::CatalogosTab(ServiciosDeCatalogos servicios, QWidget* parent)
    : QWidget(parent),
      servicios_(std::move(servicios)),
      provider_(new CatalogosProvider(servicios_.api, this)) {
    setObjectName(QStringLiteral("catalogos"));
    // The permission is read once, when the tab is built, and passed to each card and to the bot
    // actions. Without an auth provider mandan_ keeps its initial value.
    if (servicios_.auth) {
        const std::optional<AdminUser> usuario = servicios_.auth->user();
        mandan_ = usuario && usuario->canManageKnowledge();
    }
    marco_ = new QVBoxLayout(this);
    marco_->setContentsMargins(0, 0, 0, 0);
    marco_->setSpacing(0);

    auto* columna = new QWidget;
    auto* vertical = new QVBoxLayout(columna);
    vertical->setContentsMargins(0, 0, 0, 0);
    vertical->setSpacing(16);
    QLabel* intro = rotulo(
        QStringLiteral("Arma catálogos con tus productos para mandarlos por WhatsApp, "
                       "imprimirlos o subirlos a tus historias. Los precios y los agotados salen "
                       "de tu tienda."),
        columna, "apagado");
    intro->setMaximumWidth(560);
    vertical->addWidget(intro);
    auto* nuevo = new QPushButton(QStringLiteral("Nuevo catálogo"), columna);
    nuevo->setObjectName(QStringLiteral("catalogo-nuevo"));
    nuevo->setProperty("variante", QStringLiteral("filled"));
    nuevo->setIcon(icono(Icono::mas, AppTheme::of(this).onPrimary));
    connect(nuevo, &QPushButton::clicked, this, [this] { abrir(std::nullopt); });
    vertical->addWidget(nuevo, 0, Qt::AlignLeft);
    // The slot for the cards or the empty state. Only what is inside it gets replaced, so the
    // introduction and the "Nuevo catálogo" button stay put across reloads.
    lugar_ = new QVBoxLayout;
    lugar_->setContentsMargins(0, 0, 0, 0);
    vertical->addLayout(lugar_);
    vertical->addStretch();
    desplazable_ = columnaDesplazable(
        columna, QStringLiteral("catalogos-lista"), [this] { return recargar(); }, this, 1180);
    // Hidden until there is a list; until then mostrar() puts the loading or error piece straight
    // into marco_.
    desplazable_->hide();
    marco_->addWidget(desplazable_);

    // The order matters: the signal is connected before loading, so no change is missed, and
    // mostrar() runs once by hand to give the tab content before the load reports anything. The
    // load then goes on by itself after the constructor returns.
    connect(provider_, &SessionNotifier::changed, this, &CatalogosTab::mostrar);
    mostrar();
    cargar();
}

CatalogosTab::~CatalogosTab() = default;

QCoro::Task<void> CatalogosTab::cargar() {
    // The first load and the retry after an error ask for the spinner; recargar() passes false,
    // for a refresh behind the cards already on screen.
    co_await provider_->cargar(true);
}

QCoro::Task<void> CatalogosTab::recargar() {
    co_await provider_->cargar(false);
}

void CatalogosTab::mostrar() {
    const std::optional<std::vector<CatalogoGuardado>>& lista = provider_->lista();
    // The choice depends on whether a list is held, not on the load state. A reload that fails
    // while the provider still holds its list therefore leaves the cards in place.
    if (!lista) {
        QWidget* nueva = nullptr;
        // The error piece needs both a text and the error state; any other case without a list
        // counts as still loading. Its retry runs cargar() again.
        if (const std::optional<QString>& error = provider_->errorText();
            error && provider_->loadState() == LoadState::error) {
            auto* estado = new ErrorState(*error, [this] { cargar(); });
            estado->setObjectName(QStringLiteral("catalogos-error"));
            nueva = estado;
        } else {
            nueva = cargandoCentrado(QStringLiteral("catalogos-cargando"));
        }
        pieza_ = reemplazarPieza(marco_, pieza_, nueva);
        return;
    }
    if (pieza_) {
        // The placeholder goes before the list appears. Its pointer is cleared so that a later
        // call does not hand a retired widget to reemplazarPieza().
        retirar(pieza_);
        pieza_ = nullptr;
    }
    desplazable_->show();
    // The cards are built afresh every time, and lista_ remembers the current widget so that the
    // next call can replace it.
    lista_ = reemplazarPieza(lugar_, lista_, cuerpo(), desplazable_);
}

QWidget* CatalogosTab::cuerpo() {
    // The list must exist, as the optional is read without a test here; mostrar() and pdf() both
    // check it before calling.
    const std::vector<CatalogoGuardado>& lista = *provider_->lista();
    if (lista.empty()) {
        auto* vacio = new EmptyState(
            Icono::libro, QStringLiteral("Todavía no hay catálogos"),
            QStringLiteral("Por ejemplo: «Navidad», «Solo pulseras» o «Para cotizar» (sin "
                           "precios)."));
        vacio->setObjectName(QStringLiteral("catalogos-vacio"));
        return vacio;
    }
    auto* fila = new FilaDeCatalogos(nullptr);
    fila->setObjectName(QStringLiteral("catalogos-tarjetas"));
    for (const CatalogoGuardado& catalogo : lista) {
        // The callbacks hold a QPointer to the tab and their own copy of the catalogue. They do
        // nothing once the tab is gone, and they do not depend on the provider's vector, which a
        // reload replaces.
        const QPointer<CatalogosTab> tab(this);
        _TarjetaDeCatalogo::Acciones acciones{.abrirPdf =
                                                  [tab, catalogo] {
                                                      if (tab) {
                                                          tab->pdf(catalogo, false);
                                                      }
                                                  },
                                              .guardarPdf =
                                                  [tab, catalogo] {
                                                      if (tab) {
                                                          tab->pdf(catalogo, true);
                                                      }
                                                  },
                                              .accion =
                                                  [tab, catalogo](QString nombre) {
                                                      if (tab) {
                                                          tab->accion(std::move(nombre), catalogo);
                                                      }
                                                  },
                                              .verUltimo =
                                                  [tab](QByteArray bytes, QString nombre) {
                                                      if (tab) {
                                                          tab->verUltimo(std::move(bytes),
                                                                         std::move(nombre));
                                                      }
                                                  }};
        auto* tarjeta =
            new _TarjetaDeCatalogo(catalogo, mandan_, provider_->cuenta(), std::move(acciones));
        // The outer card handles a click on its surface by opening the editor with this catalogue;
        // the PDF and menu controls inside have their own callbacks.
        auto* card = new TarjetaDeAnchoFijo(tarjeta, QMargins(16, 16, 16, 16), [tab, catalogo] {
            if (tab) {
                tab->abrir(catalogo);
            }
        });
        card->setObjectName(QStringLiteral("catalogo-") + catalogo.id());
        fila->agregarTarjeta(card);
    }
    return fila;
}

QCoro::Task<void> CatalogosTab::abrir(std::optional<CatalogoGuardado> catalogo) {
    // Without an editor service the call does nothing. With std::nullopt the editor is opened for
    // a new catalogue, otherwise for the one given.
    if (!servicios_.abrirEditor) {
        co_return;
    }
    const QPointer<CatalogosTab> vivo(this);
    QWidget* sobre = this;
    const bool guardado = co_await servicios_.abrirEditor(sobre, std::move(catalogo));
    // The list is read again only when the editor reports that it saved; closing it without saving
    // costs no request.
    if (vivo && guardado) {
        co_await recargar();
    }
}

QCoro::Task<void> CatalogosTab::accion(QString nombre, CatalogoGuardado catalogo) {
    const QPointer<CatalogosTab> vivo(this);
    const QString id = catalogo.id();
    CatalogosRemoteDataSource& datos = provider_->datos();
    // Filled only by branches that succeed here and have something to say. Reaching the end of the
    // method means the list changed and must be reloaded; a branch that changed nothing leaves
    // early.
    std::optional<QString> mensaje;
    try {
        if (nombre == u"duplicar") {
            co_await datos.duplicar(id);
            mensaje = QStringLiteral("Listo: «") + catalogo.nombre() + QStringLiteral(" (copia)».");
        } else if (nombre == u"principal") {
            // The action is a toggle: the old mark decides both the value sent and the message. If
            // it was the main one, false is sent and the text says it no longer is.
            const bool era = catalogo.principal();
            const bool principal = !era;
            co_await datos.marcarPrincipal(id, principal);
            mensaje = era ? QStringLiteral("Ya no es el principal.")
                          : QStringLiteral("«") + catalogo.nombre() +
                                QStringLiteral("» es el principal.");
        } else if (nombre == u"borrar") {
            Pregunta pregunta{
                .titulo = QStringLiteral("¿Borrar «") + catalogo.nombre() + QStringLiteral("»?"),
                .texto = QStringLiteral("Se borra el catálogo, no los productos. Los PDF que ya "
                                        "mandaste siguen en los teléfonos de quien los tenga."),
                .si = QStringLiteral("Borrar"),
                .peligro = true,
                .clave = QStringLiteral("catalogo-borrar")};
            QWidget* sobre = this;
            // Nothing is deleted without a yes. The tab is tested too, since it may have been
            // closed while the question was open.
            const bool si = co_await preguntar(sobre, std::move(pregunta));
            if (!vivo || !si) {
                co_return;
            }
            co_await datos.borrar(id);
        } else if (nombre == u"bot-quitar") {
            co_await datos.quitarDelBot(id);
            mensaje = QStringLiteral("Listo: el bot vuelve a mandar la lista de productos.");
        } else if (esAccionDelBot(nombre)) {
            QWidget* sobre = this;
            const ServiciosDelBot bot{.api = servicios_.api,
                                      .catalogos = datos,
                                      .selector = &servicios_.selector,
                                      .rasterizador = servicios_.rasterizador};
            // These actions get the permission with them and only answer whether the list needs
            // reading again. `mensaje` stays empty here, so no message of success is added by this
            // method.
            const bool recargarDespues =
                co_await accionDelBot(sobre, bot, nombre, catalogo, mandan_);
            if (!vivo || !recargarDespues) {
                co_return;
            }
        } else {
            // An unknown name ends here, before any message or reload.
            co_return;
        }
    } catch (const ApiException& e) {
        // A refused request is shown if the tab still exists, and the cards stay as they were,
        // with no reload.
        if (vivo) {
            showAppSnack(this, e.message(), true);
        }
        co_return;
    }
    if (!vivo) {
        co_return;
    }
    if (mensaje) {
        showAppSnack(this, *mensaje);
    }
    co_await recargar();
}

QCoro::Task<void> CatalogosTab::pdf(CatalogoGuardado catalogo, bool guardar) {
    const QPointer<CatalogosTab> vivo(this);
    QWidget* sobre = this;
    const AjustesCatalogo ajustes = catalogo.ajustes();
    const std::optional<QString> id = catalogo.id();
    CatalogosRemoteDataSource datos = provider_->datos();
    // Returns when the viewer has closed, the save has ended or the build has failed, so the
    // redraw below comes after any new copy has been stored.
    co_await descargarCatalogo(sobre, ajustes, servicios_.api, datos, servicios_.selector, id,
                               guardar);
    // The cards look their last PDF up again.
    if (vivo && provider_->lista()) {
        // Only the cards are rebuilt, from the list already held, with no request to the server.
        // The list is tested first because cuerpo() reads it directly.
        lista_ = reemplazarPieza(lugar_, lista_, cuerpo(), desplazable_);
    }
}

QCoro::Task<void> CatalogosTab::verUltimo(QByteArray bytes, QString nombre) {
    // Kept in this coroutine while the viewer is open, because the viewer works with a reference
    // to it. The bytes come from the stored copy, so opening the last PDF neither asks for the
    // products nor builds the document again.
    GuardarArchivo guardarArchivo(servicios_.selector);
    QWidget* sobre = this;
    co_await verPdf(sobre, std::move(bytes), std::move(nombre), guardarArchivo);
}
