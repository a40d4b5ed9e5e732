/*
 * Watches for ringing WhatsApp calls on behalf of the signed-in user and floats a notice over the
 * content it wraps. A session change leads through seguirSesion_() to arrancar_(), which clears
 * the old state, registers the phone, reads the settings and starts the timers. From then on
 * revisar_() fetches the calls, mostrar_() decides what is seen and heard, and redibujar_() places
 * the notice. The start-up, settings, polling and registration coroutines compare generacion_
 * after waiting, so an answer belonging to an earlier session is dropped.
 */
#include "presentation/screens/llamadas/vigilante_de_llamadas.h"

#include "core/errors/api_exception.h"
#include "core/llamadas/llamadas_nativas.h"
#include "core/llamadas/timbre.h"
#include "core/theme/app_theme.h"
#include "core/utils/registro.h"
#include "domain/entities/user_role.h"
#include "presentation/providers/auth_provider.h"
#include "presentation/providers/claves_de_sesion.h"
#include "presentation/screens/llamadas/llamada_screen.h"
#include "presentation/widgets/app_lifecycle.h"
#include "presentation/widgets/app_snack.h"
#include "presentation/widgets/campos.h"
#include "presentation/widgets/iconos.h"

#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace {

constexpr int kAnchoDelAviso = 460;

}  // namespace

// The notice of the first ringing call, floated at the top centre of the frame: who calls, how
// many more ring, and the three actions.
class AvisoDeLlamada : public QFrame {
public:
    explicit AvisoDeLlamada(QWidget* parent) : QFrame(parent) {
        setObjectName(QStringLiteral("aviso-de-llamada"));
        setProperty("rol", QStringLiteral("aviso-flotante"));
        setAttribute(Qt::WA_StyledBackground);
        const AppTheme& tema = AppTheme::of(this);
        const QColor verde(AppColors::kVerdeLlamada);
        auto* sombra = new QGraphicsDropShadowEffect(this);
        sombra->setBlurRadius(28);
        sombra->setOffset(0, 6);
        sombra->setColor(QColor(0, 0, 0, 60));
        // The frame takes ownership of the effect.
        setGraphicsEffect(sombra);

        auto* columna = new QVBoxLayout(this);
        columna->setContentsMargins(16, 14, 10, 14);
        columna->setSpacing(12);
        auto* fila = new QHBoxLayout;
        fila->setSpacing(12);
        auto* avatar = new QLabel(this);
        avatar->setPixmap(circuloSonando(verde));
        avatar->setFixedSize(44, 44);
        fila->addWidget(avatar, 0, Qt::AlignTop);
        auto* textos = new QVBoxLayout;
        textos->setSpacing(2);
        titulo_ = textoPlano(QString(), this);
        titulo_->setObjectName(QStringLiteral("aviso-llamada-titulo"));
        titulo_->setProperty("rol", QStringLiteral("llamada"));
        QFont fuente = tema.textStyle(TextStyle::labelLarge, titulo_->font());
        titulo_->setFont(fuente);
        textos->addWidget(titulo_);
        nombre_ = new TituloRecortado(QString(), this);
        nombre_->setObjectName(QStringLiteral("aviso-llamada-nombre"));
        QFont negrita = tema.textStyle(TextStyle::titleMedium, nombre_->font());
        negrita.setBold(true);
        nombre_->setFont(negrita);
        textos->addWidget(nombre_);
        telefono_ = textoPlano(QString(), this);
        telefono_->setObjectName(QStringLiteral("aviso-llamada-telefono"));
        telefono_->setProperty("rol", QStringLiteral("apagado"));
        telefono_->setFont(tema.textStyle(TextStyle::bodySmall, telefono_->font()));
        textos->addWidget(telefono_);
        fila->addLayout(textos, 1);
        ignorar_ = new QPushButton(this);
        ignorar_->setObjectName(QStringLiteral("aviso-llamada-ignorar"));
        ignorar_->setProperty("variante", QStringLiteral("text"));
        ignorar_->setIcon(icono(Icono::cerrar, tema.onSurfaceVariant));
        ponerAyuda(ignorar_, QStringLiteral("Que suene solo en los demás"));
        fila->addWidget(ignorar_, 0, Qt::AlignTop);
        columna->addLayout(fila);

        auto* botones = new QHBoxLayout;
        botones->setContentsMargins(0, 0, 6, 0);
        botones->setSpacing(10);
        rechazar_ = new QPushButton(QStringLiteral("Rechazar"), this);
        rechazar_->setObjectName(QStringLiteral("aviso-llamada-rechazar"));
        rechazar_->setProperty("error", true);
        rechazar_->setIcon(icono(Icono::colgar, tema.error));
        botones->addWidget(rechazar_, 1);
        contestar_ = new QPushButton(QStringLiteral("Contestar"), this);
        contestar_->setObjectName(QStringLiteral("aviso-llamada-contestar"));
        contestar_->setProperty("variante", QStringLiteral("llamada"));
        contestar_->setIcon(icono(Icono::telefono, Qt::white));
        botones->addWidget(contestar_, 1);
        columna->addLayout(botones);
        // A child that was not hidden explicitly would appear together with its parent. The notice
        // has to wait until redibujar_() has a call to show.
        hide();
    }

    QPushButton* ignorar() const { return ignorar_; }
    QPushButton* rechazar() const { return rechazar_; }
    QPushButton* contestar() const { return contestar_; }

    // `mas` counts the visible calls besides this one: with three waiting it is 2 and the title
    // ends in "y 2 más", with one it is 0 and the title stays plain.
    void mostrar(const LlamadaEntrante& llamada, std::size_t mas) {
        titulo_->setText(mas == 0 ? QStringLiteral("Llamada de WhatsApp")
                                  : QStringLiteral("Llamada de WhatsApp · y ") +
                                        QString::number(mas) + QStringLiteral(" más"));
        nombre_->setTexto(llamada.nombreMostrado());
        // The phone line is shown only beside a real name. A missing or blank name or number, such
        // as a few spaces, hides it. The plus sign is added here and is not expected in the stored
        // number.
        const bool ambos = llamada.nombre && !llamada.nombre->trimmed().isEmpty() &&
                           llamada.telefono && !llamada.telefono->trimmed().isEmpty();
        telefono_->setText(ambos ? QStringLiteral("+") + *llamada.telefono : QString());
        telefono_->setVisible(ambos);
    }

private:
    QPixmap circuloSonando(const QColor& verde) const {
        const qreal escala = devicePixelRatioF();
        // The pixmap is allocated in device pixels and drawn in logical ones: at a scale of 2 it
        // holds 88 by 88 pixels while the painter still works in 44 by 44, which keeps the circle
        // sharp.
        QPixmap lienzo(QSize(44, 44) * escala);
        lienzo.setDevicePixelRatio(escala);
        lienzo.fill(Qt::transparent);
        QPainter p(&lienzo);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(verde);
        p.drawEllipse(QRectF(0, 0, 44, 44));
        pintarIcono(p, Icono::telefono, QRectF(11, 11, 22, 22), Qt::white);
        return lienzo;
    }

    QLabel* titulo_;
    TituloRecortado* nombre_;
    QLabel* telefono_;
    QPushButton* ignorar_;
    QPushButton* rechazar_;
    QPushButton* contestar_;
};

// One object shared by the whole process, created on first use. Emitting its cambio signal makes a
// living watcher read the settings again without waiting for its timer.
AjustesCambiados& VigilanteDeLlamadas::ajustesCambiados() {
    static AjustesCambiados contador;
    return contador;
}

// Gives the identity under which calls are watched, or none when there is no session or user,
// during a visit, or for a role other than owner, admin or agent. Server, user id and role are
// joined with colons, so a change in any of the three counts as a new session.
std::optional<QString> VigilanteDeLlamadas::claveDeSesion(const AuthProvider& auth,
                                                          const QString& servidor) {
    const std::optional<AdminUser> usuario = auth.user();
    if (!conSesion(auth) || !usuario || enVisita(auth)) {
        return std::nullopt;
    }
    const UserRole rol = UserRole::fromString(usuario->role);
    if (rol != UserRole::owner && rol != UserRole::admin && rol != UserRole::agent) {
        return std::nullopt;
    }
    return servidor + QLatin1Char(':') + usuario->id + QLatin1Char(':') + rol.serverText();
}

VigilanteDeLlamadas::VigilanteDeLlamadas(Servicios servicios, QWidget* contenido, QWidget* parent)
    : QWidget(parent), servicios_(std::move(servicios)), contenido_(contenido) {
    setObjectName(QStringLiteral("vigilante-de-llamadas"));
    auto* columna = new QVBoxLayout(this);
    columna->setContentsMargins(0, 0, 0, 0);
    columna->addWidget(contenido_);
    aviso_ = new AvisoDeLlamada(this);
    connect(aviso_->ignorar(), &QPushButton::clicked, this, &VigilanteDeLlamadas::ignorar_);
    // The list is checked at click time, as the call may have gone since the notice was drawn.
    // rechazar_() takes the id by value, which matters because mostrar_() empties visibles_ while
    // that coroutine is still using it.
    connect(aviso_->rechazar(), &QPushButton::clicked, this, [this] {
        if (!visibles_.empty()) {
            rechazar_(visibles_.front().id);
        }
    });
    connect(aviso_->contestar(), &QPushButton::clicked, this, [this] {
        if (!visibles_.empty()) {
            const LlamadaEntrante& llamada = visibles_.front();
            contestar_(llamada.id, llamada.nombreMostrado());
        }
    });

    // The life cycle is optional. Without it alCambiarCiclo_(), which dereferences the pointer, is
    // never connected.
    if (servicios_.ciclo) {
        enPrimerPlano_ = servicios_.ciclo->state() == AppLifecycle::State::resumed;
        connect(servicios_.ciclo, &AppLifecycle::stateChanged, this,
                &VigilanteDeLlamadas::alCambiarCiclo_);
    }
    connect(&ajustesCambiados(), &AjustesCambiados::cambio, this,
            [this] { leerAjustes_(generacion_); });
    connect(&servicios_.auth, &SessionNotifier::changed, this, &VigilanteDeLlamadas::seguirSesion_);
    // A session that was already open emits no change, so it is picked up here.
    seguirSesion_();
}

VigilanteDeLlamadas::~VigilanteDeLlamadas() {
    // Raised first so that work still in flight counts as outdated. Nothing is redrawn, since the
    // widget is going away.
    ++generacion_;
    parar_(false);
}

// The session notifier also fires for changes that do not matter here. Only a different key
// restarts the watch, so a call on screen survives the others.
void VigilanteDeLlamadas::seguirSesion_() {
    const std::optional<QString> clave = claveDeSesion(servicios_.auth, servicios_.servidor());
    if (clave == clave_) {
        return;
    }
    clave_ = clave;
    // After the current turn, once the frame that follows the session is built.
    QTimer::singleShot(0, this, [this] { arrancar_(); });
}

// Runs for each new key, including none, in which case it only stops. The generation is raised
// before parar_(), so answers to requests of the previous session find themselves outdated.
QCoro::Task<> VigilanteDeLlamadas::arrancar_() {
    const QPointer<VigilanteDeLlamadas> vivo(this);
    const quint64 g = ++generacion_;
    parar_(true);
    if (!clave_) {
        co_return;
    }
    alCerrar_ = &servicios_.auth;
    // Lets closing the session forget the phone first. The lambda is not itself a coroutine: it
    // returns the task of a member, or an empty one if the watcher is gone, so no suspended body
    // depends on the lambda's captures.
    ganchoAlCerrar_ = servicios_.auth.alCerrarSesion([this, vivo]() -> QCoro::Task<void> {
        if (vivo) {
            return olvidarTelefono_();
        }
        return []() -> QCoro::Task<void> {
            co_return;
        }();
    });
    // This function runs once per session but the native service stays the same. A second
    // connection would deliver each event twice.
    if (!suscrito_) {
        suscrito_ = true;
        connect(&servicios_.nativas, &LlamadasNativas::eventos, this,
                &VigilanteDeLlamadas::alEventoNativo_);
    }
    // Registration comes before the settings because token_ decides, in ponerReloj_() and
    // mostrar_(), whether the phone's own notices can replace polling and ringing.
    co_await registrarTelefono_(g);
    if (!vivo) {
        co_return;
    }
    co_await leerAjustes_(g);
    if (!vivo || g != generacion_) {
        co_return;
    }
    lecturaDeAjustes_ =
        servicios_.reloj.periodic(kCadaLecturaDeAjustes, this, [this, g] { leerAjustes_(g); });
    // Picks up a notification action that was waiting before the watch was ready. The pair holds
    // the action first and the call second, hence the swapped arguments below.
    const std::optional<std::pair<QString, QString>> pendiente =
        co_await servicios_.nativas.pendiente();
    if (vivo && pendiente && g == generacion_) {
        alPulsarNotificacion_(pendiente->second, pendiente->first);
    }
}

// Returns the watcher to its idle state and can be called when nothing is running. The hook is
// removed through the same AuthProvider it was added to, so it must go before alCerrar_ is
// cleared. Redrawing is needed only if a notice was showing and the widget lives on.
void VigilanteDeLlamadas::parar_(bool redibujar) {
    revision_.cancel();
    lecturaDeAjustes_.cancel();
    if (alCerrar_ && ganchoAlCerrar_) {
        alCerrar_->quitarAlCerrarSesion(*ganchoAlCerrar_);
    }
    alCerrar_ = nullptr;
    ganchoAlCerrar_.reset();
    habilitado_ = false;
    avisosConAppCerrada_ = false;
    token_.reset();
    ignorados_.clear();
    sonando_.clear();
    if (!visibles_.empty()) {
        visibles_.clear();
        if (redibujar) {
            redibujar_();
        }
    }
    servicios_.timbre.callar();
}

// Runs at start, on a timer and when the settings change. A failed reading is logged and leaves
// the previous settings in force until the next one.
QCoro::Task<> VigilanteDeLlamadas::leerAjustes_(quint64 g) {
    if (!clave_) {
        co_return;
    }
    const QPointer<VigilanteDeLlamadas> vivo(this);
    LlamadasRemoteDataSource& llamadas = servicios_.llamadas;
    AjustesLlamadas ajustes;
    try {
        const AjustesLlamadas leidos = co_await llamadas.ajustes();
        ajustes = leidos;
    } catch (const ApiException& e) {
        qCInfo(lcNetwork) << "no se pudieron leer los ajustes de las llamadas:" << e.message();
        co_return;
    }
    if (!vivo || g != generacion_) {
        co_return;
    }
    // Both flags are stored before ponerReloj_(), which reads them. Answering needs the feature to
    // be active and this user to be allowed.
    habilitado_ = ajustes.activo && ajustes.puedeContestar;
    avisosConAppCerrada_ = ajustes.avisosConAppCerrada;
    ponerReloj_();
    if (habilitado_) {
        revisar_();
    } else {
        // An empty list hides the notice, silences the ringtone and cancels the native notices of
        // the calls that were ringing.
        mostrar_({});
    }
}

void VigilanteDeLlamadas::ponerReloj_() {
    // In the background the phone's own notices take over, where there are any.
    const bool encendido =
        habilitado_ && (enPrimerPlano_ || !(avisosConAppCerrada_ && token_.has_value()));
    if (!encendido) {
        revision_.cancel();
    } else if (!revision_) {
        revision_ = servicios_.reloj.periodic(kCadaRevision, this, [this] { revisar_(); });
    }
}

QCoro::Task<> VigilanteDeLlamadas::revisar_() {
    // The timer, native events and a return to the foreground can ask at nearly the same time. One
    // request is enough, and the extra ones are dropped rather than queued.
    if (ocupado_ || !habilitado_) {
        co_return;
    }
    const QPointer<VigilanteDeLlamadas> vivo(this);
    LlamadasRemoteDataSource& llamadas = servicios_.llamadas;
    const quint64 g = generacion_;
    ocupado_ = true;
    try {
        const std::vector<LlamadaEntrante> todas = co_await llamadas.activas();
        if (!vivo) {
            co_return;
        }
        // Released before the generation is compared, otherwise an outdated answer would leave
        // polling blocked.
        ocupado_ = false;
        if (g != generacion_) {
            co_return;
        }
        std::vector<LlamadaEntrante> sonando;
        std::copy_if(todas.begin(), todas.end(), std::back_inserter(sonando),
                     [](const LlamadaEntrante& llamada) { return llamada.sonando(); });
        mostrar_(std::move(sonando));
    } catch (const ApiException& e) {
        if (!vivo) {
            co_return;
        }
        ocupado_ = false;
        // Refused: this user may no longer answer here, until the settings say otherwise.
        if (g == generacion_ && e.statusCode() == 403) {
            habilitado_ = false;
            ponerReloj_();
            mostrar_({});
        }
    }
}

// Single entry for changes to the ringing list. With A and B ringing and A ignored, only B is
// visible. If the next answer holds B and C, A's native notice is cancelled, A leaves ignorados_,
// and B is shown with one more waiting. The list comes by value, so callers may pass sonando_
// itself to apply a new ignored call; nothing is then cancelled, as the old and new ids match.
void VigilanteDeLlamadas::mostrar_(std::vector<LlamadaEntrante> sonando) {
    QSet<QString> ahora;
    for (const LlamadaEntrante& llamada : sonando) {
        ahora.insert(llamada.id);
    }
    const std::vector<LlamadaEntrante> antes = std::exchange(sonando_, std::move(sonando));
    visibles_.clear();
    for (const LlamadaEntrante& llamada : sonando_) {
        if (!ignorados_.contains(llamada.id)) {
            visibles_.push_back(llamada);
        }
    }
    for (const LlamadaEntrante& llamada : antes) {
        if (!ahora.contains(llamada.id)) {
            servicios_.nativas.cancelar(llamada.id);
        }
    }
    // A call that stopped ringing is forgotten.
    for (auto it = ignorados_.begin(); it != ignorados_.end();) {
        it = ahora.contains(*it) ? std::next(it) : ignorados_.erase(it);
    }
    // The ringtone stays silent during an answered call, even if the notice shows another one, and
    // when the registered phone's own notices do the ringing.
    if (visibles_.empty() || contestando_ || (avisosConAppCerrada_ && token_)) {
        servicios_.timbre.callar();
    } else {
        servicios_.timbre.sonar();
    }
    redibujar_();
}

void VigilanteDeLlamadas::redibujar_() {
    if (visibles_.empty()) {
        aviso_->hide();
        return;
    }
    // The list is not empty at this point, so the unsigned subtraction cannot wrap around.
    aviso_->mostrar(visibles_.front(), visibles_.size() - 1);
    const QSize medida = aviso_->sizeHint();
    // Keeps 12 px free on each side up to the maximum width: a frame of 400 gives a notice of 376
    // at x = 12, one of 1000 gives 460 at x = 270.
    const int ancho = std::min(kAnchoDelAviso, width() - 24);
    // The notice is outside the layout, so its geometry is set by hand. heightForWidth() is -1
    // when the height does not depend on the width, and the maximum then falls back to the size
    // hint.
    aviso_->setGeometry((width() - ancho) / 2, 12, ancho,
                        std::max(medida.height(), aviso_->heightForWidth(ancho)));
    aviso_->raise();
    aviso_->show();
}

// No layout moves the notice, so it has to be centred again whenever the frame changes size.
void VigilanteDeLlamadas::resizeEvent(QResizeEvent* evento) {
    QWidget::resizeEvent(evento);
    if (aviso_->isVisible()) {
        redibujar_();
    }
}

void VigilanteDeLlamadas::ignorar_() {
    if (visibles_.empty()) {
        return;
    }
    // Only this watcher stops showing the call and nothing is sent to the server. The next visible
    // call, if there is one, takes its place.
    ignorados_.insert(visibles_.front().id);
    mostrar_(sonando_);
}

QCoro::Task<> VigilanteDeLlamadas::rechazar_(QString id) {
    const QPointer<VigilanteDeLlamadas> vivo(this);
    LlamadasRemoteDataSource& llamadas = servicios_.llamadas;
    // The call disappears before the server replies, so the button feels immediate. mostrar_()
    // receives the same list and cancels no native notice, which is why it is done separately
    // below.
    ignorados_.insert(id);
    mostrar_(sonando_);
    servicios_.nativas.cancelar(id);
    try {
        co_await llamadas.rechazar(id);
    } catch (const ApiException& e) {
        if (vivo) {
            showAppSnack(this, e.message(), true);
        }
    }
}

// Holds one answered call at a time and stays suspended while its page is open. The name is absent
// when the answer comes from a notification.
QCoro::Task<> VigilanteDeLlamadas::contestar_(QString id, std::optional<QString> nombre) {
    if (contestando_) {
        co_return;
    }
    const QPointer<VigilanteDeLlamadas> vivo(this);
    // Must precede mostrar_(), which reads it to silence the ringtone before the call page opens.
    contestando_ = id;
    ignorados_.insert(id);
    mostrar_(sonando_);
    LlamadaEnCurso::Servicios servicios{.llamadas = servicios_.llamadas,
                                        .timbre = servicios_.timbre,
                                        .nativas = servicios_.nativas,
                                        .webRtc = servicios_.webRtc,
                                        .reloj = servicios_.reloj,
                                        .stun = servicios_.stun ? servicios_.stun() : QString()};
    LlamadaScreen::AbrirChat abrirChat = servicios_.abrirChat;
    co_await LlamadaScreen::abrir(this, std::move(servicios), id, std::move(nombre),
                                  std::move(abrirChat));
    if (!vivo) {
        co_return;
    }
    // Ringing is allowed again only after the page has closed. The immediate check brings up calls
    // that are still waiting.
    contestando_.reset();
    revisar_();
}

// The same press can arrive both as a native event and through pendiente(). Call and action
// together form the key, as in "abc:contestar", so a repeat is ignored while a different action on
// that call still runs. An action that is neither answering nor rejecting just refreshes the list.
void VigilanteDeLlamadas::alPulsarNotificacion_(const QString& llamada, const QString& accion) {
    const QString hecha = llamada + QLatin1Char(':') + accion;
    if (acciones_.contains(hecha)) {
        return;
    }
    acciones_.insert(hecha);
    if (accion == u"contestar") {
        contestar_(llamada, std::nullopt);
    } else if (accion == u"rechazar") {
        rechazar_(llamada);
    } else {
        revisar_();
    }
}

void VigilanteDeLlamadas::alEventoNativo_(const LlamadaNativa& evento) {
    // The connection outlives the session, so events that arrive while nobody may answer are
    // dropped here.
    if (!clave_) {
        return;
    }
    if (evento.tipo == u"accion") {
        if (const std::optional<QString> llamada = evento.llamada()) {
            alPulsarNotificacion_(*llamada, evento.accion());
        }
        servicios_.nativas.pendiente();
    } else if (evento.tipo == u"entrante" || evento.tipo == u"cancelada") {
        // The event serves only as a prompt: the list of calls is still taken from the server.
        revisar_();
    } else if (evento.tipo == u"token") {
        registrarTelefono_(generacion_);
    }
}

// Without a device token nothing is sent and token_ stays empty, so the app keeps polling in the
// background.
QCoro::Task<> VigilanteDeLlamadas::registrarTelefono_(quint64 g) {
    const QPointer<VigilanteDeLlamadas> vivo(this);
    LlamadasRemoteDataSource& llamadas = servicios_.llamadas;
    const std::optional<QString> token = co_await servicios_.nativas.token();
    if (!vivo || !token || g != generacion_) {
        co_return;
    }
    const QString registrado = *token;
    try {
        co_await llamadas.registrarTelefono(registrado);
    } catch (const ApiException& e) {
        qCInfo(lcNetwork) << "no se pudo registrar el teléfono para las llamadas:" << e.message();
        co_return;
    }
    if (vivo && g == generacion_) {
        // Stored only after the server has accepted it, because a value here means that the
        // phone's own notices can be relied on.
        token_ = registrado;
    }
}

QCoro::Task<> VigilanteDeLlamadas::olvidarTelefono_() {
    LlamadasRemoteDataSource& llamadas = servicios_.llamadas;
    // Emptied before the request, so a second call during the wait finds no token and sends
    // nothing.
    const std::optional<QString> token = std::exchange(token_, std::nullopt);
    if (token) {
        const QString olvidado = *token;
        co_await llamadas.olvidarTelefono(olvidado);
    }
}

void VigilanteDeLlamadas::alCambiarCiclo_() {
    // Updated even without a session, so that the next one starts from the right state.
    enPrimerPlano_ = servicios_.ciclo->state() == AppLifecycle::State::resumed;
    if (!clave_) {
        return;
    }
    ponerReloj_();
    // Coming back checks at once instead of waiting for a tick, as polling may have been off in
    // the background.
    if (enPrimerPlano_ && habilitado_) {
        revisar_();
    }
}
