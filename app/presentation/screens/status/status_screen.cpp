/*
 * Shows the scheduled statuses and the reminders still to be posted by hand, and lets an owner or
 * admin create, edit, delete or tick them off. The provider holds the data: its change signal, and
 * that of the auth provider, lead to pintar, which compares a snapshot of what is to be shown with
 * the last one and rebuilds the body through contenido when they differ. User actions run as
 * coroutines that call the provider and report with a snack. They can outlive the screen, so
 * members are touched after a wait once a guarded pointer shows it still exists. Thumbnails come
 * separately, through a cache and a queue per address.
 */
#include "presentation/screens/status/status_screen.h"

#include "core/network/imagen_de_red.h"
#include "core/theme/app_theme.h"
#include "core/theme/responsive.h"
#include "core/utils/fechas.h"
#include "domain/entities/user_role.h"
#include "presentation/providers/auth_provider.h"
#include "presentation/providers/status_provider.h"
#include "presentation/screens/status/status_form_sheet.h"
#include "presentation/widgets/app_card.h"
#include "presentation/widgets/app_lifecycle.h"
#include "presentation/widgets/app_snack.h"
#include "presentation/widgets/boton_flotante.h"
#include "presentation/widgets/campos.h"
#include "presentation/widgets/content_container.h"
#include "presentation/widgets/estados.h"
#include "presentation/widgets/fila_que_se_parte.h"
#include "presentation/widgets/iconos.h"
#include "presentation/widgets/miniatura.h"
#include "presentation/widgets/pildora_tenida.h"
#include "presentation/widgets/preguntar.h"
#include "presentation/widgets/retirar.h"
#include "presentation/widgets/texto_recortado.h"
#include "presentation/widgets/tirar_para_refrescar.h"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QNetworkAccessManager>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

namespace {

constexpr int kLadoDeMiniaturaDeEstado = 64;
constexpr int kLadoDeMiniaturaPendiente = 48;
// A thumbnail is kept in memory at most this large.
constexpr int kLadoGuardadoDeMiniatura = 256;

const QString kAyudaDePublicacionSola = QStringLiteral(
    "Velarix la publica sola, a la hora programada. Hace falta la cuenta conectada en Canales.");

}  // namespace

// Copies the id and due time out of the reminder, so the card does not depend on the board it was
// built from. The time label starts empty and is filled by the last call, which needs cuando_ to
// exist already.
StatusPendingCard::StatusPendingCard(const StatusReminder& recordatorio, const QDateTime& ahora,
                                     QWidget* parent)
    : QFrame(parent), id_(recordatorio.id), dueAt_(recordatorio.dueAt) {
    // Child names are built on this key: id "7" gives "estado-pendiente-7" for the card and
    // "estado-pendiente-7-hecho" for its button.
    const QString clave = QStringLiteral("estado-pendiente-") + recordatorio.id;
    setObjectName(clave);
    setProperty("rol", QStringLiteral("caja-verde"));
    auto* fila = new QHBoxLayout(this);
    fila->setContentsMargins(12, 12, 12, 12);
    fila->setSpacing(12);
    miniatura_ = new Miniatura(kLadoDeMiniaturaPendiente, Icono::pelicula, this);
    miniatura_->setObjectName(clave + QStringLiteral("-miniatura"));
    fila->addWidget(miniatura_, 0, Qt::AlignVCenter);
    auto* textos = new QVBoxLayout;
    textos->setSpacing(2);
    QLabel* titulo = etiquetaDeCampo(recordatorio.title, this);
    titulo->setObjectName(clave + QStringLiteral("-titulo"));
    textos->addWidget(titulo);
    cuando_ = rotulo(QString(), this, "apagado");
    cuando_->setObjectName(clave + QStringLiteral("-cuando"));
    textos->addWidget(cuando_);
    fila->addLayout(textos, 1);
    hecho_ = new QPushButton(QStringLiteral("Ya lo subí"), this);
    hecho_->setObjectName(clave + QStringLiteral("-hecho"));
    hecho_->setProperty("variante", QStringLiteral("text"));
    fila->addWidget(hecho_, 0, Qt::AlignVCenter);
    ponerAhora(ahora);
}

// Rewrites just the label from the stored due time, so the text can age without rebuilding the
// card. With 125 minutes elapsed it reads "Tocaba hace 2 h".
void StatusPendingCard::ponerAhora(const QDateTime& ahora) {
    cuando_->setText(QStringLiteral("Tocaba ") + StatusScreen::cuando(dueAt_, ahora));
}

// One target of a status: its label on a tint of its colour, with its glyph and what happens
// there as the tooltip.
class StatusScreen::Destino : public PildoraTenida {
public:
    Destino(const QString& clave, QWidget* parent) : PildoraTenida(parent) {
        // WhatsApp is the one target posted by hand, so it gets its own colour, bell and tooltip
        // and returns before the automatic wording below is applied.
        if (clave == u"whatsapp") {
            poner(QStringLiteral("WhatsApp"), AppTheme::of(parent).onSurfaceVariant,
                  Icono::campanaSonando);
            ponerAyuda(this, QStringLiteral("Meta no deja publicar estados de WhatsApp por API: "
                                            "llegará un aviso para subirlo a mano."));
            return;
        }
        // A key that is neither Instagram nor Facebook keeps its raw text as the label, and still
        // gets the glyph and tooltip of automatic publishing.
        QString etiqueta = clave;
        if (clave == u"instagram") {
            etiqueta = QStringLiteral("Instagram");
        } else if (clave == u"facebook") {
            etiqueta = QStringLiteral("Facebook");
        }
        poner(etiqueta, QColor::fromRgba(AppColors::kVerde), Icono::refrescar);
        ponerAyuda(this, kAyudaDePublicacionSola);
    }
};

// One status: its thumbnail, title line, schedule, text and targets, with edit and delete at
// the end; the whole row faded when it is shown dimmed.
class StatusScreen::Tarjeta : public QWidget {
public:
    // Builds the row as a separate widget and wraps it in the card at the end. Clicks and the
    // picture are not handled here: the row leaves its thumbnail and two buttons in public
    // pointers, which contenido connects and fills.
    Tarjeta(const StatusPost& post, QWidget* parent) : QWidget(parent) {
        const QString clave = QStringLiteral("estado-") + post.id;
        setObjectName(clave);
        const AppTheme& tema = AppTheme::of(parent);
        const Aspecto aspecto = comoSeMuestra(post);

        auto* fila = new QWidget;
        fila->setObjectName(clave + QStringLiteral("-fila"));
        auto* horizontal = new QHBoxLayout(fila);
        horizontal->setContentsMargins(0, 0, 0, 0);
        horizontal->setSpacing(14);
        miniatura = new Miniatura(kLadoDeMiniaturaDeEstado,
                                  post.isVideo ? Icono::pelicula : Icono::imagen, fila);
        miniatura->setObjectName(clave + QStringLiteral("-miniatura"));
        horizontal->addWidget(miniatura, 0, Qt::AlignTop);

        auto* columna = new QVBoxLayout;
        columna->setSpacing(4);
        QLabel* titulo = etiquetaDeCampo(aspecto.titulo, fila);
        titulo->setObjectName(clave + QStringLiteral("-titulo"));
        columna->addWidget(titulo);
        QLabel* subtitulo = rotulo(aspecto.subtitulo, fila, "apagado");
        subtitulo->setObjectName(clave + QStringLiteral("-subtitulo"));
        columna->addWidget(subtitulo);
        if (post.caption && !post.caption->isEmpty()) {
            auto* texto = new TextoRecortado(*post.caption, 2, fila);
            texto->setObjectName(clave + QStringLiteral("-texto"));
            columna->addWidget(texto);
        }
        // The chips sit in a wrapping row, because the number of targets varies with the post and
        // they may not fit on one line.
        auto* destinos = new FilaQueSeParte(fila);
        for (const QString& destino : post.targets) {
            auto* chip = new Destino(destino, destinos);
            chip->setObjectName(clave + QStringLiteral("-destino-") + destino);
            destinos->agregar(chip);
        }
        columna->addSpacing(2);
        columna->addWidget(destinos);
        horizontal->addLayout(columna, 1);

        editar = botonDeIcono(Icono::lapiz, QStringLiteral("Editar estado"),
                              clave + QStringLiteral("-editar"), fila);
        horizontal->addWidget(editar, 0, Qt::AlignTop);
        eliminar = botonDeIcono(Icono::papelera, QStringLiteral("Eliminar"),
                                clave + QStringLiteral("-eliminar"), fila, tema.error);
        horizontal->addWidget(eliminar, 0, Qt::AlignTop);
        // The effect is set on the inner row, not on the card around it, so the content fades
        // while the card's own frame keeps full strength. It changes painting alone: the edit and
        // delete buttons of a paused status still work.
        if (aspecto.atenuado) {
            auto* tenue = new QGraphicsOpacityEffect(fila);
            tenue->setOpacity(0.5);
            fila->setGraphicsEffect(tenue);
        }

        auto* marco = new QVBoxLayout(this);
        marco->setContentsMargins(0, 0, 0, 0);
        marco->addWidget(new AppCard(fila, QMargins(20, 20, 20, 20), {}, this));
    }

    // Owned by the widget tree, so they are valid as long as the row is. They are plain pointers
    // because contenido uses them right after construction; what must last longer is kept in a
    // QPointer.
    Miniatura* miniatura = nullptr;
    QToolButton* editar = nullptr;
    QToolButton* eliminar = nullptr;
};

// The order of the tests decides. An active post shows its schedule, even if it has run before. An
// inactive one counts as published if it was a one-time post that has run; otherwise it is dimmed
// and marked as paused.
StatusScreen::Aspecto StatusScreen::comoSeMuestra(const StatusPost& post) {
    if (post.isActive) {
        return {false, post.schedule, post.title};
    }
    // Both conditions are needed: a recurring post that ran and was then stopped is paused, not
    // published, and so is a one-time post stopped before its run. The second test also protects
    // the dereference of lastRunAt below.
    if (post.frequency == u"once" && post.lastRunAt) {
        return {false, QStringLiteral("Se publicó el ") + cuandoSePublico(*post.lastRunAt),
                post.title + QStringLiteral(" (publicado)")};
    }
    return {true, post.schedule, post.title + QStringLiteral(" (pausado)")};
}

// Turns the elapsed time into one unit, the largest that fits, dropping the remainder. 59 min 59 s
// gives "hace 59 min", 60 minutes give "hace 1 h", and 50 hours give "hace 2 días".
QString StatusScreen::cuando(const QDateTime& dueAt, const QDateTime& ahora) {
    // Truncated toward zero, unit by unit.
    const qint64 minutos = dueAt.msecsTo(ahora) / 60000;
    if (minutos < 60) {
        return QStringLiteral("hace %1 min").arg(minutos);
    }
    const qint64 horas = minutos / 60;
    // Hours are shown up to 23. 1439 minutes make 23 and stay as hours, while 1440 make 24 and
    // pass to the division into days.
    if (horas > 23) {
        return QStringLiteral("hace %1 días").arg(horas / 24);
    }
    return QStringLiteral("hace %1 h").arg(horas);
}

// Prefers the long form with the month's name. If the formatter returns nothing, the short numeric
// form stands in, such as "05/03 14:30", so the sentence built around it does not end without a
// date.
QString StatusScreen::cuandoSePublico(const QDateTime& fecha) {
    const QString larga = formatearFecha(fecha, u"d 'de' MMMM 'a las' HH:mm");
    return larga.isEmpty() ? fecha.toString(QStringLiteral("dd/MM HH:mm")) : larga;
}

// The layout, the scroll area and the floating button must exist before the final call to pintar,
// which uses all three. No load is started here; the first one waits until the screen is shown.
StatusScreen::StatusScreen(Servicios servicios, QWidget* parent)
    : QWidget(parent), servicios_(std::move(servicios)), red_(new QNetworkAccessManager(this)) {
    setObjectName(QStringLiteral("estados"));
    // Transparent: the knowledge page shows it on its own background.
    auto* columna = new QWidget;
    lugar_ = new QVBoxLayout(columna);
    lugar_->setContentsMargins(0, 0, 0, 0);

    // The refresh callback holds a guarded pointer instead of the screen or a bare reference, so a
    // pull after the provider has been destroyed does nothing.
    const QPointer<StatusProvider> estados(&servicios_.estados);
    desplazable_ = columnaDesplazable(
        columna, QStringLiteral("estados-lista"),
        [estados]() -> QCoro::Task<void> {
            if (estados) {
                co_await estados->load(false);
            }
        },
        this, ContentContainer::kDefaultMaxWidth);
    desplazable_->setFrameShape(QFrame::NoFrame);
    auto* marco = new QVBoxLayout(this);
    marco->setContentsMargins(0, 0, 0, 0);
    marco->addWidget(desplazable_);

    // A child of the screen and not of the scrolled column, so it does not move with the list.
    // pintar decides when it is visible.
    flotante_ = new BotonFlotante(Icono::camara, QStringLiteral("Nuevo"),
                                  QStringLiteral("estados-nuevo-flotante"), this);
    connect(flotante_, &QPushButton::clicked, this, [this] { abrirFormulario(std::nullopt); });
    flotante_->hide();

    connect(&servicios_.estados, &SessionNotifier::changed, this, &StatusScreen::pintar);
    // The role comes from the auth provider, so a change of user must repaint as well: it can add
    // or remove the create button and enable or disable the row actions.
    connect(&servicios_.auth, &SessionNotifier::changed, this, &StatusScreen::pintar);
    cadaMinuto_ = servicios_.reloj.periodic(kCadaCuanto, this, [this] { alTocar(); });
    pintar();
}

StatusScreen::~StatusScreen() = default;

// With no user signed in the role falls back to "agent", which is neither owner nor admin, so the
// answer is no.
bool StatusScreen::puedeCambiar() const {
    const std::optional<AdminUser> usuario = servicios_.auth.user();
    const UserRole rol = UserRole::fromString(usuario ? usuario->role : QStringLiteral("agent"));
    return rol == UserRole::owner || rol == UserRole::admin;
}

// The first show queues a load, and later shows just repaint, leaving newer data to the timer or a
// pull. The queued call is tied to the screen and is dropped if the screen is destroyed first.
void StatusScreen::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (!mostrado_) {
        mostrado_ = true;
        // After the first frame.
        QTimer::singleShot(0, this, [this] { refrescar(); });
    }
    pintar();
}

// Repaints when the width crosses the mobile limit, and not on other resizes, so dragging a window
// edge does not run pintar at each step. Before the first paint there is no snapshot to compare
// with.
void StatusScreen::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (pintado_ && pintado_->movil != ResponsiveContext::isMobile(this)) {
        pintar();
    }
}

// Skips the periodic reload while the app is not in the foreground. Without a lifecycle object
// there is nothing to ask, so it reloads at each tick.
void StatusScreen::alTocar() {
    if (!servicios_.ciclo || servicios_.ciclo->state() == AppLifecycle::State::resumed) {
        refrescar();
    }
}

QCoro::Task<void> StatusScreen::refrescar() {
    // Keeps a slow load from being joined by another from the timer or the first show. The pull
    // gesture and the retry button call the provider directly and do not pass through this flag.
    if (refrescando_) {
        co_return;
    }
    const QPointer<StatusScreen> vivo(this);
    refrescando_ = true;
    co_await servicios_.estados.load(false);
    // The screen may have been destroyed during the wait, and the flag with it, so it is cleared
    // after checking. Leaving it set on a living screen would stop the periodic reloads for good.
    if (vivo) {
        refrescando_ = false;
    }
}

// Gathers what decides the look of the body into one value and rebuilds if that value changed.
// This makes it cheap to call from signals, shows and resizes: a repeat with the same data keeps
// the widgets and the thumbnails already in them.
void StatusScreen::pintar() {
    const StatusProvider& estados = servicios_.estados;
    Pintado ahora;
    ahora.estado = estados.state();
    ahora.puede = puedeCambiar();
    ahora.movil = ResponsiveContext::isMobile(this);
    // The error and the board are copied in their own state alone. A leftover message or board in
    // the provider therefore cannot make two equal screens look different and force a rebuild.
    if (ahora.estado == LoadState::error) {
        ahora.error = estados.error();
    }
    if (ahora.estado == LoadState::ready) {
        ahora.tablero = estados.board();
    }
    flotante_->setVisible(ahora.puede && ahora.movil);
    // A notification that changes none of these values, such as the start or end of a save, still
    // has to reach the buttons and the elapsed times, so those are updated in place.
    if (pintado_ == ahora) {
        seguirAlHolder();
        return;
    }
    pintado_ = ahora;
    // Both lists point at widgets of the body about to be replaced. They are emptied before
    // contenido fills them again, or old entries would pile up with each rebuild.
    acciones_.clear();
    pendientes_.clear();

    QWidget* nuevo = nullptr;
    switch (ahora.estado) {
        case LoadState::idle:
        case LoadState::loading:
            nuevo = cargandoCentrado(QStringLiteral("estados-cargando"));
            break;
        case LoadState::error: {
            // The retry callback can be called long after this paint, so it keeps a guarded
            // pointer to the provider and captures nothing of the local snapshot.
            const QPointer<StatusProvider> fuente(&servicios_.estados);
            auto* error =
                new ErrorState(ahora.error.value_or(QStringLiteral("Error al cargar")), [fuente] {
                    if (fuente) {
                        fuente->load(true);
                    }
                });
            error->setObjectName(QStringLiteral("estados-error"));
            nuevo = error;
            break;
        }
        case LoadState::ready:
            nuevo = contenido(ahora.tablero, ahora.puede, ahora.movil);
            break;
    }
    // The new piece is kept as cuerpo_ so that the next rebuild knows which one to take out. The
    // call after it is needed because fresh buttons start enabled, whatever the role or a save in
    // progress.
    cuerpo_ = reemplazarPieza(lugar_, cuerpo_, nuevo, desplazable_);
    seguirAlHolder();
}

// Builds the whole body for a loaded board and returns it without a parent, for pintar to place.
// As it goes it registers the buttons in acciones_ and the reminder cards in pendientes_; a new
// control that changes data should join acciones_ to be locked during a save.
QWidget* StatusScreen::contenido(const StatusBoard& tablero, bool puede, bool movil) {
    auto* lista = new QWidget;
    lista->setObjectName(QStringLiteral("estados-contenido"));
    auto* columna = new QVBoxLayout(lista);
    columna->setContentsMargins(0, 0, 0, 0);
    columna->setSpacing(12);

    columna->addWidget(tituloDePagina(QStringLiteral("Estados"), this, lista));
    columna->addWidget(
        rotulo(QStringLiteral("Para recibir notificaciones, abre Velarix en Android. El navegador "
                              "muestra los pendientes, pero no programa alarmas en el teléfono."),
               lista));

    columna->addWidget(avisoAmbar(
        QStringLiteral("Toca la notificación para compartir directamente en WhatsApp: elige Mi "
                       "estado y confirma la publicación. Si descartas la notificación, puedes "
                       "publicar desde Pendientes. Después de publicar, márcalo como hecho; abrir "
                       "WhatsApp no lo elimina de aquí."),
        QStringLiteral("estados-aviso"), lista, true));

    if (!tablero.pending.empty()) {
        auto* pendientes = new QWidget(lista);
        pendientes->setObjectName(QStringLiteral("estados-pendientes"));
        auto* enPendientes = new QVBoxLayout(pendientes);
        enPendientes->setContentsMargins(0, 8, 0, 0);
        enPendientes->setSpacing(8);
        enPendientes->addWidget(tituloDeSeccion(QStringLiteral("Toca publicar ahora"), pendientes));
        // Read once, so that the cards built in this pass measure their delay from the same
        // instant.
        const QDateTime ahora = servicios_.reloj.ahora();
        for (const StatusReminder& recordatorio : tablero.pending) {
            auto* tarjeta = new StatusPendingCard(recordatorio, ahora, pendientes);
            // A reminder of a video shows the film without reading the video.
            const auto post = std::find_if(
                tablero.posts.begin(), tablero.posts.end(),
                [&recordatorio](const StatusPost& p) { return p.id == recordatorio.postId; });
            // The test for a missing post comes first because the iterator cannot be read at the
            // end. A reminder whose post is not on the board is treated as a picture and its
            // address is fetched.
            if (post == tablero.posts.end() || !post->isVideo) {
                mostrarEn(tarjeta->miniatura(), recordatorio.url);
            }
            // The button keeps its own copy of the id: the reminder belongs to the board passed
            // in, which may be gone by the time of the click.
            const QString id = recordatorio.id;
            connect(tarjeta->hecho(), &QPushButton::clicked, this, [this, id] { marcarHecho(id); });
            acciones_ << tarjeta->hecho();
            pendientes_ << tarjeta;
            enPendientes->addWidget(tarjeta);
        }
        columna->addWidget(pendientes);
    }

    auto* cabeza = new QHBoxLayout;
    cabeza->setContentsMargins(0, 8, 0, 0);
    cabeza->addWidget(tituloDeSeccion(QStringLiteral("Programados"), lista), 1);
    // On a wide screen the create button sits beside the heading; on mobile the floating one takes
    // its place, so the two do not appear together.
    if (puede && !movil) {
        auto* crear = new QPushButton(QStringLiteral("Nuevo estado"), lista);
        crear->setObjectName(QStringLiteral("estados-nuevo"));
        crear->setProperty("variante", QStringLiteral("filled"));
        crear->setIcon(icono(Icono::camara, AppTheme::of(this).onPrimary));
        crear->setIconSize(QSize(18, 18));
        connect(crear, &QPushButton::clicked, this, [this] { abrirFormulario(std::nullopt); });
        acciones_ << crear;
        cabeza->addWidget(crear);
    }
    columna->addLayout(cabeza);

    for (const StatusPost& post : tablero.posts) {
        auto* tarjeta = new Tarjeta(post, lista);
        if (!post.isVideo) {
            mostrarEn(tarjeta->miniatura, post.url);
        }
        // The whole post is captured by value, so the form opens with the data this row was
        // showing even if the board is replaced meanwhile. The buttons are added for all roles,
        // and seguirAlHolder disables them for those who cannot change anything.
        connect(tarjeta->editar, &QToolButton::clicked, this,
                [this, post] { abrirFormulario(post); });
        connect(tarjeta->eliminar, &QToolButton::clicked, this, [this, post] { eliminar(post); });
        acciones_ << tarjeta->editar << tarjeta->eliminar;
        columna->addWidget(tarjeta);
    }
    if (tablero.posts.empty()) {
        QLabel* vacio =
            rotulo(QStringLiteral("Todavía no hay estados programados."), lista, "apagado");
        vacio->setObjectName(QStringLiteral("estados-vacio"));
        columna->addWidget(vacio);
    }
    // Leaves room below the last row, so that it can be scrolled clear of the floating button
    // shown under the same two conditions.
    if (puede && movil) {
        columna->addSpacing(BotonFlotante::kHueco);
    }
    columna->addStretch();
    return lista;
}

// Updates what can change without a rebuild: whether the actions are enabled, and the elapsed time
// on the pending cards. Actions are locked while the provider is saving, which prevents a second
// click from starting another change. Entries are guarded pointers and those already destroyed are
// skipped.
void StatusScreen::seguirAlHolder() {
    const bool libre = !servicios_.estados.guardando() && puedeCambiar();
    for (const QPointer<QWidget>& accion : std::as_const(acciones_)) {
        if (accion) {
            accion->setEnabled(libre);
        }
    }
    const QDateTime ahora = servicios_.reloj.ahora();
    for (const QPointer<StatusPendingCard>& tarjeta : std::as_const(pendientes_)) {
        if (tarjeta) {
            tarjeta->ponerAhora(ahora);
        }
    }
}

// Fills a thumbnail from the cache, or queues it until its address has been read. If the address
// cannot be resolved against the API's origin, nothing is requested and the thumbnail stays as it
// was built.
void StatusScreen::mostrarEn(Miniatura* miniatura, const QString& ruta) {
    const std::optional<QUrl> url = enElOrigenDe(QUrl(servicios_.apiBaseUrl), ruta);
    if (!url) {
        return;
    }
    const QString clave = url->toString();
    if (const auto leida = miniaturas_.constFind(clave); leida != miniaturas_.constEnd()) {
        miniatura->ponerImagen(*leida);
        return;
    }
    QList<QPointer<Miniatura>>& cola = esperando_[clave];
    cola << miniatura;
    // The first in the queue starts the download and later ones just wait. A reminder and its post
    // with the same picture make sizes 1 and 2, so one request serves both; a rebuild during the
    // download joins the queue too. The reference must not be used after this call, since traer
    // removes the entry.
    if (cola.size() == 1) {
        traer(*url);
    }
}

// Takes the address by value because the coroutine goes on after mostrarEn has returned and its
// local copy is gone.
QCoro::Task<void> StatusScreen::traer(QUrl url) {
    const QPointer<StatusScreen> vivo(this);
    QNetworkAccessManager& red = *red_;
    const qint64 limite = servicios_.estados.maxBytes();
    const QImage leida = co_await traerImagen(red, url, limite);
    if (!vivo) {
        co_return;
    }
    const QString clave = url.toString();
    QImage imagen = leida;
    if (!imagen.isNull()) {
        if (imagen.width() > kLadoGuardadoDeMiniatura ||
            imagen.height() > kLadoGuardadoDeMiniatura) {
            // Scaling by expansion makes the picture cover the square instead of fitting inside
            // it: 1000 by 500 becomes 512 by 256. The shorter side is 256 and the longer may
            // exceed it, which leaves enough pixels to fill a square thumbnail.
            imagen = imagen.scaled(kLadoGuardadoDeMiniatura, kLadoGuardadoDeMiniatura,
                                   Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
        }
        // A failure is not kept: the next build asks again.
        miniaturas_.insert(clave, imagen);
    }
    // Taking the queue out also removes its key, so after a failure the next request finds an
    // empty queue and downloads again. On failure the waiting thumbnails receive a null image.
    // Those destroyed by a rebuild are skipped.
    for (const QPointer<Miniatura>& miniatura : esperando_.take(clave)) {
        if (miniatura) {
            miniatura->ponerImagen(imagen);
        }
    }
}

// Serves both creation, with no post, and editing. The post is held by value, so it lasts while
// the sheet is open.
QCoro::Task<void> StatusScreen::abrirFormulario(std::optional<StatusPost> post) {
    const QPointer<StatusScreen> vivo(this);
    const bool editando = post.has_value();
    const std::optional<bool> guardado =
        co_await showStatusFormSheet(this, servicios_.estados, servicios_.selector, post);
    // Comparing the optional with true leaves out both a cancel and a dismissal, so the message
    // appears after a save and in no other case.
    if (vivo && guardado == true) {
        showAppSnack(this, editando ? QStringLiteral("Programación actualizada")
                                    : QStringLiteral("Estado programado"));
    }
}

// Asks first and removes after a yes. The post is a copy because the row it came from may be
// rebuilt while the question is open. Success shows no message here; a failure shows the
// provider's text.
QCoro::Task<void> StatusScreen::eliminar(StatusPost post) {
    const QPointer<StatusScreen> vivo(this);
    Pregunta pregunta{.titulo = QStringLiteral("Eliminar estado"),
                      .texto = QStringLiteral("Se quitará \"") + post.title +
                               QStringLiteral("\" y su archivo. Los avisos pendientes de este "
                                              "estado también desaparecen."),
                      .si = QStringLiteral("Eliminar"),
                      .peligro = true,
                      .clave = QStringLiteral("estado-eliminar")};
    const bool si = co_await preguntar(this, std::move(pregunta));
    // If the screen went away while the question was open, nothing is removed, even if the answer
    // was yes: servicios_ belongs to the screen and can no longer be read.
    if (!vivo || !si) {
        co_return;
    }
    const QString id = post.id;
    const std::optional<QString> error = co_await servicios_.estados.remove(id);
    if (vivo && error) {
        showAppSnack(this, *error, true);
    }
}

// Has no confirmation, unlike deletion. The id is taken by value because it must last through the
// wait, and a returned error is shown if the screen is still there.
QCoro::Task<void> StatusScreen::marcarHecho(QString id) {
    const QPointer<StatusScreen> vivo(this);
    const std::optional<QString> error = co_await servicios_.estados.markDone(id);
    if (vivo && error) {
        showAppSnack(this, *error, true);
    }
}
