/*
 * Holds the app's long-lived state in a root widget and shows it through a view that is replaced
 * when the session's keys change. A change in auth_ first hides the dialogs of an ended session,
 * then gives both scopes their keys and tells the lock; a replaced scope queues construirVista(),
 * which swaps the AppView. The view turns the router's signals into pages, in place of the current
 * one or stacked over it, and passes the watch keys to the holders in the scopes. Pages borrow
 * those holders, so views must go before the scopes, and the scopes before what their factories
 * refer to.
 */
#include "marvessa_app.h"

#include "core/avisos/avisos_en_escritorio.h"
#include "core/config/app_config.h"
#include "core/di/app_dependencies.h"
#include "core/theme/responsive.h"
#include "core/utils/registro.h"
#include "presentation/providers/agenda_provider.h"
#include "presentation/providers/app_updates.h"
#include "presentation/providers/automation_provider.h"
#include "presentation/providers/avisos_de_pago_provider.h"
#include "presentation/providers/billing_provider.h"
#include "presentation/providers/bot_settings_provider.h"
#include "presentation/providers/campanas_provider.h"
#include "presentation/providers/channel_provider.h"
#include "presentation/providers/cita_provider.h"
#include "presentation/providers/claves_de_sesion.h"
#include "presentation/providers/client_provider.h"
#include "presentation/providers/conversation_provider.h"
#include "presentation/providers/especialidades_provider.h"
#include "presentation/providers/espera_provider.h"
#include "presentation/providers/faq_provider.h"
#include "presentation/providers/historial_provider.h"
#include "presentation/providers/menu_provider.h"
#include "presentation/providers/precios_provider.h"
#include "presentation/providers/privacidad_provider.h"
#include "presentation/providers/recordatorios_provider.h"
#include "presentation/providers/status_provider.h"
#include "presentation/providers/user_provider.h"
#include "presentation/router/app_router.h"
#include "presentation/router/app_routes.h"
#include "presentation/screens/actualizaciones/vistas_de_actualizacion.h"
#include "presentation/screens/ajustes/bot_settings_section.h"
#include "presentation/screens/ajustes/chats_section.h"
#include "presentation/screens/ajustes/llamadas_section.h"
#include "presentation/screens/ajustes/settings_screen.h"
#include "presentation/screens/automations/automation_screen.h"
#include "presentation/screens/avisos/pausa_del_bot.h"
#include "presentation/screens/avisos/silenciar_avisos.h"
#include "presentation/screens/campanas/campanas_screen.h"
#include "presentation/screens/candado/candado_de_huella.h"
#include "presentation/screens/channels/channels_screen.h"
#include "presentation/screens/channels/whatsapp_perfil.h"
#include "presentation/screens/channels/whatsapp_plantillas.h"
#include "presentation/screens/citas/citas_screen.h"
#include "presentation/screens/citas/pagina_citas_tab.h"
#include "presentation/screens/conversations/conversations_screen.h"
#include "presentation/screens/cuenta/mi_perfil_screen.h"
#include "presentation/screens/dashboard/dashboard_screen.h"
#include "presentation/screens/equipo/user_list_screen.h"
#include "presentation/screens/facturacion/facturacion_screen.h"
#include "presentation/screens/faqs/faq_form_screen.h"
#include "presentation/screens/faqs/knowledge_screen.h"
#include "presentation/screens/flotas/mis_carros_screen.h"
#include "presentation/screens/historia/historia_screen.h"
#include "presentation/screens/llamadas/vigilante_de_llamadas.h"
#include "presentation/screens/login/login_screen.h"
#include "presentation/screens/login/splash_screen.h"
#include "presentation/screens/pagos/pagos_screen.h"
#include "presentation/screens/productos/productos_del_boton.h"
#include "presentation/screens/productos/productos_screen.h"
#include "presentation/screens/supervisores/supervisores_admin_screen.h"
#include "presentation/screens/precios/precios_screen.h"
#include "presentation/screens/clientes/client_list_screen.h"
#include "presentation/screens/red/mi_red_screen.h"
#include "presentation/screens/red/mis_comisiones_screen.h"
#include "presentation/screens/red/simulador_screen.h"
#include "presentation/screens/saldo/billing_screen.h"
#include "presentation/screens/segundo_factor/segundo_factor_screen.h"
#include "presentation/screens/shell/dashboard_shell.h"
#include "presentation/screens/status/status_screen.h"
#include "presentation/screens/tienda/clientes_tienda_screen.h"
#include "presentation/screens/tienda/cuentas_screen.h"
#include "presentation/screens/tienda/tienda_screen.h"
#include "presentation/screens/tienda/vender_screen.h"
#include "presentation/screens/venta_directa/interesados_screen.h"
#include "presentation/screens/venta_directa/pedidos_screen.h"
#include "presentation/widgets/app_lifecycle.h"
#include "presentation/widgets/app_sheet.h"
#include "presentation/widgets/campos.h"
#include "presentation/widgets/capa_completa.h"

#include <QDialog>
#include <QLabel>
#include <QTimer>
#include <QVBoxLayout>

#include <utility>

namespace {

// The platform's verification, owned by the host: the lock only borrows it.
std::shared_ptr<LocalAuth> prestado(LocalAuth* plugin) {
    // The empty deleter is what makes this a loan: when the last copy goes, the plugin stays with
    // the host. With a null plugin the result still tests false, so whoever holds it can check for
    // a missing verification as with a plain pointer.
    return std::shared_ptr<LocalAuth>(plugin, [](LocalAuth*) {});
}

// The statuses page, at its route and as the knowledge page's tab.
StatusScreen* paginaDeEstados(AuthProvider& auth, SessionScope& sesion, Clock& reloj,
                              QWidget* parent = nullptr) {
    return new StatusScreen(
        StatusScreen::Servicios{.auth = auth,
                                .estados = sesion.leer<StatusProvider>(),
                                .reloj = reloj,
                                .apiBaseUrl = AppConfig::apiBaseUrl(),
                                .ciclo = &sesion.leer<AppLifecycle>(),
                                .selector = sesion.leer<FileSelector*>()},
        parent);
}

}  // namespace

// From the third initialiser on, the member dependencias_ is read, since the parameter has been
// moved from and is empty. Members are initialised in the order of their declaration, not of this
// list, so dependencias_ has to be declared ahead of guarda_, entrada_ and pines_, which
// dereference it.
MarvessaApp::MarvessaApp(std::unique_ptr<AppDependencies> dependencias, Opciones opciones,
                         QWidget* parent)
    : QWidget(parent),
      dependencias_(std::move(dependencias)),
      guarda_(dependencias_->almacenSeguro),
      entrada_(guarda_, preferencias_, dependencias_->reloj, opciones.vueltas),
      pines_(dependencias_->almacenSeguro),
      pin_(pines_, opciones.vueltas),
      huella_(prestado(opciones.localAuth)),
      selector_(opciones.fileSelector),
      grabador_(opciones.audioRecorder),
      webRtc_(opciones.webRtc),
      lanzador_(opciones.lanzador),
      ubicacion_(opciones.ubicacion),
      rasterizador_(opciones.rasterizador) {
    setObjectName(QStringLiteral("marvessa-app"));
    // The host's window takes it from its layout.
    setMinimumSize(kAnchoMinimoDeVentana, kAltoMinimoDeVentana);
    AppDependencies& d = *dependencias_;
    candado_ = std::make_unique<CandadoProvider>(pin_, huella_, preferencias_, d.reloj);
    auth_ = std::make_unique<AuthProvider>(d.authRepo, d.api, d.client, entrada_, d.sinConexion,
                                           d.reloj);
    // The captured reference outlives this constructor: it names the object dependencias_ owns,
    // not a local. Both hooks are in place before checkSession() runs, so a session found there
    // can already start the preload.
    auth_->arrancarPrecarga = [&d](const AreasDePrecarga& areas) {
        d.precarga.arrancar(areas);
    };
    auth_->pararPrecarga = [&d] {
        d.precarga.parar();
    };
    // Whatever state this leaves is what the first keys below are computed from. An answer that
    // comes later reaches the scopes through seguirSesion(), once the connections further down
    // exist.
    auth_->checkSession();

    const QString servidor = AppConfig::apiBaseUrl();
    sesion_ = std::make_unique<SessionScope>(claveDeNegocio(*auth_, servidor));
    // The medical scope is built over the session scope, so it comes second here and is reset
    // first in the destructor.
    medica_ = std::make_unique<MedicalSessionScope>(claveMedica(*auth_, servidor), *sesion_);
    // Made before ofrecerHolders(), which dereferences ciclo_ to offer it as a value, and before
    // the lock starts to follow it.
    ciclo_ = new AppLifecycle(this, this);
    ofrecerHolders();

    candado_->seguirCicloDeVida(*ciclo_);

    columna_ = new QVBoxLayout(this);
    columna_->setContentsMargins(0, 0, 0, 0);
    // Without a package version there is no updater: actualizaciones_ stays null, and the
    // destructor and vistasAjenas() both test for that.
    if (!opciones.versionDelPaquete.isEmpty()) {
        // Above the session and outside the lock's cover: an update can be installed while
        // the panel is locked.
        actualizaciones_ = std::make_unique<AppUpdates>(
            preferencias_, d.reloj,
            AppUpdates::Opciones{.servidor = [] { return AppConfig::apiBaseUrl(); },
                                 .versionDelPaquete = opciones.versionDelPaquete});
        // Added before the first view, so it stays at the top: construirVista() appends to the end
        // of the column.
        columna_->addWidget(new AppUpdateNotice(*actualizaciones_, this));
        new AppUpdateQuestion(*actualizaciones_, this);
        connect(ciclo_, &AppLifecycle::resumed, this, [this] { actualizaciones_->resume(); });
        // The check waits for the event loop, so this constructor has finished before it starts.
        // With this as the context object, the timer is dropped if the app goes first.
        QTimer::singleShot(0, this, [this] { actualizaciones_->checkAutomatically(); });
    }
    // First of all that follows the session: the old view already shows the sign-in once the
    // router hears of it.
    connect(auth_.get(), &SessionNotifier::changed, this, [this] {
        // Qt calls slots in the order they were connected, so this one sees the change before
        // seguirSesion() gives the scopes their keys. Dialogs are closed on the step from true to
        // false alone: signing in (false to true) or a change within a session (true to true) just
        // updates conSesion_.
        const bool ahora = conSesion(*auth_);
        if (conSesion_ && !ahora) {
            cerrarLoDeLaSesion();
        }
        conSesion_ = ahora;
    });
    connect(auth_.get(), &SessionNotifier::changed, this, &MarvessaApp::seguirSesion);
    connect(auth_.get(), &SessionNotifier::changed, this, &MarvessaApp::avisarAlCandado);
    // checkSession() ran before the connection above existed, so the state it left is passed on by
    // hand. If that state is still checking, the call merely records it.
    avisarAlCandado();
    connect(ciclo_, &AppLifecycle::resumed, this, [this] {
        // The view is looked up when the signal comes, because it may have been replaced since
        // this connection was made.
        if (vista_) {
            vista_->alVolver();
        }
    });
    // Both scopes announce a change of the business key; the view is rebuilt once, after the
    // notification that caused it has reached the old view too.
    for (SessionScope* scope :
         {static_cast<SessionScope*>(sesion_.get()), static_cast<SessionScope*>(medica_.get())}) {
        connect(scope, &SessionScope::reemplazado, this, &MarvessaApp::construirVista,
                Qt::QueuedConnection);
    }
    // The scopes report replacements, and the first keys replace nothing, so the first view is
    // built by a direct call.
    construirVista();
}

MarvessaApp::~MarvessaApp() {
    // The views (also those waiting for deleteLater) and the scopes go before the holders
    // they read, which are members and would otherwise go first.
    const QObjectList hijos = children();
    // The list is copied because each delete takes its object out of the parent's own list, which
    // would upset a loop over children() itself. Views waiting for deletion are in it too, since
    // leaving the layout and being hidden does not change their parent.
    for (QObject* hijo : hijos) {
        delete hijo;
    }
    medica_.reset();
    sesion_.reset();
    // Disposed after the scopes, because holders made there may still refer to it:
    // AvisosDePagoProvider, for one, is handed *auth_.
    auth_->dispose();
    candado_->dispose();
    if (actualizaciones_) {
        actualizaciones_->dispose();
    }
}

// Tells the two scopes how to make the holders that pages later fetch with leer<T>(). The scope
// chosen decides the key a holder follows: those offered to medica_ go by claveMedica(), the
// others by claveDeNegocio(). The factories capture the dependencies by reference and may run long
// after this method has returned, so the object behind dependencias_ must outlive both scopes.
void MarvessaApp::ofrecerHolders() {
    AppDependencies& d = *dependencias_;
    sesion_->ofrecer<UserProvider>(
        [&d] { return std::make_unique<UserProvider>(d.userRepo, d.reloj); });
    sesion_->ofrecer<FaqProvider>(
        [&d] { return std::make_unique<FaqProvider>(d.faqRepo, d.reloj); });
    // These exist already, so they are offered as values and not as factories. What is offered
    // also fixes how it is read back: the plugin members are pointers, so readers ask for
    // leer<FileSelector*>() and may get null, while segundoFactor and *ciclo_ are read as
    // references.
    sesion_->ofrecerValor(d.segundoFactor);
    sesion_->ofrecerValor(selector_);
    sesion_->ofrecerValor(grabador_);
    sesion_->ofrecerValor(webRtc_);
    sesion_->ofrecerValor(rasterizador_);
    sesion_->ofrecerValor(*ciclo_);
    sesion_->ofrecer<ConversationProvider>(
        [&d] { return std::make_unique<ConversationProvider>(d.conversationRepo, d.reloj); });
    // The desktop has no device alert: the watch shows itself only as the inbox's badge.
    sesion_->ofrecer<EsperaProvider>(
        [&d] { return std::make_unique<EsperaProvider>(d.conversationSource, d.reloj); });
    sesion_->ofrecer<BotSettingsProvider>(
        [&d] { return std::make_unique<BotSettingsProvider>(d.settingsRepo); });
    sesion_->ofrecer<MenuProvider>([&d] { return std::make_unique<MenuProvider>(d.menu); });
    sesion_->ofrecer<CampanasProvider>(
        [&d] { return std::make_unique<CampanasProvider>(d.campanas); });
    sesion_->ofrecer<ChannelProvider>(
        [&d] { return std::make_unique<ChannelProvider>(d.channel); });
    sesion_->ofrecer<AutomationProvider>(
        [&d] { return std::make_unique<AutomationProvider>(d.automations); });
    sesion_->ofrecer<StatusProvider>([&d] { return std::make_unique<StatusProvider>(d.status); });
    sesion_->ofrecer<BillingProvider>(
        [&d] { return std::make_unique<BillingProvider>(d.billing); });
    sesion_->ofrecerAlInstante<AvisosEnEscritorio>(
        [this, &d] {
            // Worked out when the factory runs, so it reflects the session at that moment. The
            // last argument is true for a signed-in user with nothing pending. With
            // mustChangePassword set, or a second factor still to be activated, pendiente is true
            // and the argument is false, even if conSesion() holds.
            const AuthProvider& auth = *auth_;
            const bool pendiente = (auth.session() && auth.session()->mustChangePassword) ||
                                   auth.debeActivarSegundoFactor();
            return std::make_unique<AvisosEnEscritorio>(d.api, d.reloj,
                                                        conSesion(auth) && !pendiente);
        },
        [](AvisosEnEscritorio& avisos) { avisos.cerrar(); });
    // Captures this as well, because auth_ and ciclo_ belong to the app and not to the
    // dependencies.
    sesion_->ofrecer<AvisosDePagoProvider>([this, &d] {
        return std::make_unique<AvisosDePagoProvider>(*auth_, d.api, d.reloj, ciclo_);
    });
    medica_->ofrecer<AgendaProvider>(
        [&d] { return std::make_unique<AgendaProvider>(d.agenda, d.reloj); });
    medica_->ofrecer<CitaProvider>(
        [&d] { return std::make_unique<CitaProvider>(d.citas, d.agenda, d.reloj); });
    medica_->ofrecer<HistorialProvider>(
        [&d] { return std::make_unique<HistorialProvider>(d.agenda); });
    medica_->ofrecer<EspecialidadesProvider>(
        [&d] { return std::make_unique<EspecialidadesProvider>(d.especialidades); });
    medica_->ofrecer<RecordatoriosProvider>(
        [&d] { return std::make_unique<RecordatoriosProvider>(d.recordatorios); });
    sesion_->ofrecer<PrivacidadProvider>(
        [&d] { return std::make_unique<PrivacidadProvider>(d.privacidad); });
    sesion_->ofrecer<ClientProvider>([&d] { return std::make_unique<ClientProvider>(d.client); });
    sesion_->ofrecer<PreciosProvider>(
        [&d] { return std::make_unique<PreciosProvider>(d.precios); });
}

// Recomputes both keys on a change of auth_ and hands them over without comparing them here. The
// business key goes first, as the medical scope rests on the session scope. A scope that was
// replaced answers with reemplazado, whose connection is queued, so the view is not rebuilt inside
// this call and the slots connected after this one still run with the old view in place.
void MarvessaApp::seguirSesion() {
    const QString servidor = AppConfig::apiBaseUrl();
    sesion_->cambiarClave(claveDeNegocio(*auth_, servidor));
    medica_->cambiarClave(claveMedica(*auth_, servidor));
}

// Tells the lock whose session it guards, and whether that session was restored or newly entered.
// The user is compared with the one last passed on, so changes of auth_ that leave the user as it
// was do not reach the lock.
void MarvessaApp::avisarAlCandado() {
    const AuthStatus estado = auth_->status();
    // Nobody is known yet, so the lock hears nothing. Recording the state is what lets the next
    // call recognise a restored session.
    if (estado == AuthStatus::checking) {
        ultimoEstado_ = estado;
        return;
    }
    std::optional<QString> usuario;
    const std::optional<AdminUser> sesion = auth_->user();
    // The lock gets an id for a signed-in user's own session. A visit, or a password that must
    // still be changed, counts as no user, and usuario stays empty.
    if (conSesion(*auth_) && !enVisita(*auth_) && sesion &&
        !(auth_->session() && auth_->session()->mustChangePassword)) {
        usuario = sesion->id;
    }
    // Has to be worked out before ultimoEstado_ is overwritten. Going from checking straight to
    // authenticated gives true; reaching authenticated from another state gives false.
    const bool restaurada =
        ultimoEstado_ == AuthStatus::checking && estado == AuthStatus::authenticated;
    ultimoEstado_ = estado;
    // Take a session restored with a password still to be changed: usuario is empty, so if the
    // lock had no user before, nothing is passed on, but ultimoEstado_ becomes authenticated. Once
    // the password is changed, usuario becomes the id and the lock is told of it with restaurada
    // false, since the step from checking is past.
    if (usuario != usuarioDelCandado_) {
        usuarioDelCandado_ = usuario;
        candado_->alCambiarSesion(usuario, restaurada);
    }
}

void MarvessaApp::construirVista() {
    // Both scopes announce one change of the business key: the second finds the view built.
    const QString claves = sesion_->clave() + QLatin1Char('|') + medica_->clave();
    // With session key a and medical key b the joined text is a|b. If one change replaced both
    // scopes, both queued calls see the same final text: the first builds the view and stores it,
    // the second returns here. The test on vista_ lets the very first call through, whatever the
    // keys are.
    if (vista_ && clavesDeLaVista_ == claves) {
        return;
    }
    if (vista_) {
        // Before the view: whoever awaits one of them goes on only once the view has gone too.
        for (const QPointer<QWidget>& pieza : std::exchange(deLaSesionQueTermino_, {})) {
            // The pointer is null if the piece was deleted in the meantime, for instance along
            // with the screen that owned it. std::exchange has already emptied the member, so a
            // piece is not handled twice.
            if (pieza) {
                pieza->deleteLater();
            }
        }
        // deleteLater() waits for the event loop, so the old view is first taken out of the layout
        // and hidden; otherwise it would share the column with the new one until then.
        columna_->removeWidget(vista_);
        vista_->hide();
        vista_->deleteLater();
    }
    // Changes together with vista_, which the check at the top relies on: text and view must
    // describe the same pair of keys.
    clavesDeLaVista_ = claves;
    vista_ = new AppView(*this, this);
    columna_->addWidget(vista_);
    // At once: a layout alone would show it only on the next turn of the event loop. Before the
    // root is on screen it shows along with the root.
    if (isVisible()) {
        vista_->show();
    }
    // Emitted last, so that listeners find the new view already in the layout.
    Q_EMIT vistaNueva(vista_);
}

// Takes what an ended session left open off the screen at once, in the middle of the changed
// signal. Deleting is left for later because code that opened a dialog may still be waiting for
// it; until then the pieces are noted in deLaSesionQueTermino_.
void MarvessaApp::cerrarLoDeLaSesion() {
    // Sheets and full pages hang from the window (the host's, when there is one), dialogs from
    // the screens that opened them; a sheet inside a full page goes with it.
    for (QDialog* dialogo : window()->findChildren<QDialog*>()) {
        // A dialog hidden along with the page that contains it is no longer visible when its turn
        // comes, so the page alone is noted.
        if (!dialogo->isVisible()) {
            continue;
        }
        // A sheet goes with its shade, which holds it.
        QWidget* pieza = qobject_cast<AppSheet*>(dialogo) ? dialogo->parentWidget() : dialogo;
        pieza->hide();
        deLaSesionQueTermino_ << pieza;
    }
    // They are deleted when the view is built anew, which the end of a session always brings.
}

// The order of the setup matters: the router exists from the initialiser list on, then the page
// area goes inside the lock's cover, then the signals are connected, and last the first page is
// shown. The widget lugar is where pages are laid out, so whatever mostrar() and apilar() add lies
// under candadoDeHuella_.
AppView::AppView(MarvessaApp& raiz, QWidget* parent)
    : QWidget(parent), raiz_(raiz), auth_(raiz.auth()), router_(createRouter(raiz.auth())) {
    setObjectName(QStringLiteral("app-view"));
    auto* columna = new QVBoxLayout(this);
    columna->setContentsMargins(0, 0, 0, 0);
    auto* lugar = new QWidget;
    // Full-window layers (a call) lie over the pages here, under the lock's cover.
    marcarRaizDeNavegacion(lugar);
    lugar_ = new QVBoxLayout(lugar);
    lugar_->setContentsMargins(0, 0, 0, 0);
    candadoDeHuella_ = new CandadoDeHuella(raiz.candado(), &auth_, lugar, this);
    columna->addWidget(candadoDeHuella_);

    connect(&auth_, &SessionNotifier::changed, this, &AppView::syncSession);
    connect(router_.get(), &AppRouter::cambio, this, &AppView::mostrar);
    connect(router_.get(), &AppRouter::apilada, this, &AppView::apilar);
    connect(router_.get(), &AppRouter::desapilada, this, &AppView::desapilar);
    // These announcements come from a shared instance that does not belong to the view. With this
    // as the receiver, Qt drops the connections when the view is deleted, so a replaced view stops
    // listening. The signals in the list end in one slot, which finds out by itself what was
    // opened.
    const AvisosDeEstados* avisos = &AvisosDeEstados::instancia();
    for (auto senal : {&AvisosDeEstados::aperturaCambio, &AvisosDeEstados::aperturaEsperaCambio,
                       &AvisosDeEstados::aperturaCitasCambio}) {
        connect(avisos, senal, this, &AppView::abrirAvisos);
    }
    connect(&AvisosAlTelefono::instancia(), &AvisosAlTelefono::tocadoCambio, this, [this] {
        // Three things must hold before the route changes: there is a tapped notice, it carries a
        // url, and the session may be led to another page. The shared instance is asked again here
        // because the signal brings no notice along.
        const std::optional<AvisoTocado>& tocado = AvisosAlTelefono::instancia().tocado();
        if (tocado && !tocado->url.isEmpty() && puedeAbrirAvisos()) {
            router_->go(tocado->url);
        }
    });
    // syncSession() merely sets a timer, so the page is built first and the holders get their keys
    // on a later turn of the event loop. mostrar() is called by hand because the router was
    // created before cambio was connected, and its first page would otherwise go unnoticed.
    syncSession();
    mostrar();
}

// Defaulted here, where the router's type is complete, as destroying it through its owning pointer
// requires.
AppView::~AppView() = default;

DashboardShell* AppView::marco() const {
    return marco_;
}

// Joins the changes of one turn of the event loop into a single pass: the first sets the flag and
// the timer, later ones return at the flag. Three changes in a row thus lead to one sincronizar(),
// which reads the state as the last of them left it.
void AppView::syncSession() {
    if (syncPending_) {
        return;
    }
    syncPending_ = true;
    QTimer::singleShot(0, this, &AppView::sincronizar);
}

void AppView::sincronizar() {
    // Cleared before anything else, so that a change set off by the calls below can ask for
    // another pass instead of being swallowed by the flag.
    syncPending_ = false;
    // With no verdict on the session yet, the holders keep the keys they have. The change that
    // ends the checking brings this method back.
    if (auth_.status() == AuthStatus::checking) {
        return;
    }
    const QString servidor = AppConfig::apiBaseUrl();
    const std::optional<AdminUser> usuario = auth_.user();
    ClavesDeVigilancia claves;
    claves.medico = usuario && usuario->esMedico();
    claves.negocio = claveDeVigilanciaDeNegocio(auth_, servidor);
    claves.conversaciones = claveDeVigilanciaDeConversaciones(auth_, servidor);
    // Copies the business key before the next step clears it, and the order matters for a doctor
    // of a practice. With business key k, such a doctor ends with citas k and the other two keys
    // empty, while another account of the practice keeps k for both negocio and citas. Outside a
    // practice citas stays empty.
    if (usuario && usuario->esConsultorio()) {
        claves.citas = claves.negocio;
    }
    if (claves.medico) {
        claves.negocio.reset();
        claves.conversaciones.reset();
    }
    // The inbox follows the account, the waiting watch the business; a doctor has neither.
    SessionScope& sesion = raiz_.sesion();
    sesion.leer<ConversationProvider>().cambiarSesion(claves.conversaciones);
    sesion.leer<EsperaProvider>().cambiarSesion(claves.negocio);
    // The scheduled statuses follow the business too, never a doctor.
    sesion.leer<StatusProvider>().cambiarSesion(claves.negocio);
    // The appointment requests of a practice ("medicina"), for its doctors too.
    raiz_.medica().leer<CitaProvider>().cambiarSesion(claves.citas);
    // Kept for alVolver(), and set before the signal below so that both work with the same keys.
    claves_ = claves;
    // An opening that came while the session could not take it is handled now.
    abrirAvisos();
    Q_EMIT sesionSincronizada(claves);
}

// Runs when the app is resumed and has the waiting watch look again at once. For a doctor, and
// until the first sincronizar() has got through, claves_.negocio is empty and nothing happens.
void AppView::alVolver() {
    if (claves_.negocio) {
        raiz_.sesion().leer<EsperaProvider>().revisar();
    }
}

// Answers a change of route. Stacked pages belong to the route being left and go first; then the
// new page is made and either handed to the frame already there or put in place of arriba_, the
// base widget of lugar_. The frame thus survives moves between framed pages, and with it the
// badges and the call watcher around it.
void AppView::mostrar() {
    for (const QPointer<QWidget>& apilada : std::as_const(apiladas_)) {
        if (apilada) {
            lugar_->removeWidget(apilada);
            apilada->hide();
            apilada->deleteLater();
        }
    }
    apiladas_.clear();
    // The first apilar() hid arriba_. If the frame is kept below, it has to be shown again here,
    // because that branch has no show() of its own.
    if (paginaDeAbajo_ && arriba_) {
        arriba_->show();
    }
    paginaDeAbajo_ = nullptr;
    const Coincidencia& actual = router_->actual();
    qCInfo(lcUi) << "página" << actual.camino;
    QWidget* nueva = paginaDe(actual);
    const bool enMarco = actual.ruta && actual.ruta->enMarco;
    // There are three cases. A framed route with a frame in place swaps the page inside it; a
    // framed route without one builds the frame and its watcher around the page; a route outside
    // the frame makes the page itself the base widget. actual.ruta is null for an unknown path, so
    // that notice appears outside the frame.
    if (enMarco && marco_) {
        marco_->setPagina(nueva);
    } else {
        QWidget* arriba = nueva;
        if (enMarco) {
            marco_ = new DashboardShell(auth_, raiz_.candado(), raiz_.sesion(),
                                        &raiz_.dependencies().sinConexion, *router_, nueva);
            // A badge takes the route it sits on, the object and signal that announce a change,
            // and a function that gives the count. The functions capture the holders by pointer,
            // so the frame must not outlive the scopes they come from.
            EsperaProvider* espera = &raiz_.sesion().leer<EsperaProvider>();
            marco_->setInsignia(QStringLiteral("/conversations"), espera, &SessionNotifier::changed,
                                [espera] { return espera->count(); });
            CitaProvider* citas = &raiz_.medica().leer<CitaProvider>();
            marco_->setInsignia(QStringLiteral("/citas"), citas, &SessionNotifier::changed,
                                [citas] { return int(citas->pendientes()); });
            // The call watcher is the frame's outermost view: it lives as long as the frame.
            AppDependencies& d = raiz_.dependencies();
            AppRouter* router = router_.get();
            // From here on arriba is the watcher, no longer the page, which sits in the frame
            // passed as its last argument. servidor and stun are functions, so the watcher gets
            // the setting in force when it asks and not a copy taken now. Opening a chat goes
            // through the router, so it ends in mostrar() like other changes of route.
            arriba = new VigilanteDeLlamadas(
                VigilanteDeLlamadas::Servicios{.auth = auth_,
                                               .llamadas = d.llamadas,
                                               .timbre = d.timbre,
                                               .nativas = d.llamadasNativas,
                                               .reloj = d.reloj,
                                               .ciclo = &raiz_.sesion().leer<AppLifecycle>(),
                                               .webRtc = raiz_.sesion().leer<WebRtc*>(),
                                               .servidor = [] { return AppConfig::apiBaseUrl(); },
                                               .stun = [] { return AppConfig::stunDeLlamadas(); },
                                               .abrirChat =
                                                   [router](const QString& conversacion) {
                                                       router->go(
                                                           AppRoutes::conversacion(conversacion));
                                                   }},
                marco_);
        }
        // The replaced widget is hidden and taken out at once, as its deletion waits for the event
        // loop. When a framed page gives way to an unframed one, arriba_ is the watcher, and the
        // frame goes with it.
        if (arriba_) {
            lugar_->removeWidget(arriba_);
            arriba_->hide();
            arriba_->deleteLater();
        }
        arriba_ = arriba;
        lugar_->addWidget(arriba);
        // A view not on screen yet shows the page along with itself; shown now, the page would
        // be laid out once more, at a size it never has on screen.
        if (isVisible()) {
            arriba->show();
        }
    }
    // pagina_ is the page itself even when arriba_ is the watcher around the frame, so the
    // keyboard focus lands in the content and not on what surrounds it.
    pagina_ = nueva;
    nueva->setFocus(Qt::OtherFocusReason);
    Q_EMIT paginaCambiada();
}

// Lays a page over the current one, which stays alive but hidden until desapilar() brings it back.
// Say page P is in the frame inside watcher W: stacking A notes P in paginaDeAbajo_ and hides W,
// and stacking B hides A. Popping B shows A again; popping A shows W and makes P the current page.
void AppView::apilar() {
    const Coincidencia& arriba = router_->arriba();
    qCInfo(lcUi) << "página encima" << arriba.camino;
    // Noted for the first page of a stack alone: with a second one, pagina_ is itself a stacked
    // page, and the page at the bottom would be forgotten.
    if (apiladas_.isEmpty()) {
        paginaDeAbajo_ = pagina_;
    }
    // Looked up before the new page is appended, or last() would be that very page and it would be
    // hidden as its own background.
    QWidget* debajo = apiladas_.isEmpty() ? arriba_.data() : apiladas_.last().data();
    QWidget* nueva = paginaDe(arriba);
    apiladas_ << nueva;
    lugar_->addWidget(nueva);
    if (debajo) {
        debajo->hide();
    }
    nueva->show();
    pagina_ = nueva;
    nueva->setFocus(Qt::OtherFocusReason);
    Q_EMIT paginaCambiada();
}

void AppView::desapilar() {
    // mostrar() empties the stack when the route changes, so a pop may find nothing left to take
    // off.
    if (apiladas_.isEmpty()) {
        return;
    }
    // takeLast() drops the entry even if its widget has been deleted already and the pointer is
    // null, so the list keeps pace with the router's pops.
    if (QWidget* fuera = apiladas_.takeLast()) {
        lugar_->removeWidget(fuera);
        fuera->hide();
        fuera->deleteLater();
    }
    QWidget* debajo = apiladas_.isEmpty() ? arriba_.data() : apiladas_.last().data();
    // At the bottom of the stack the widget to show and the page to focus can differ: arriba_ may
    // be the watcher, while paginaDeAbajo_ is the page within it. Higher up both are the same
    // stacked page.
    pagina_ = apiladas_.isEmpty() ? paginaDeAbajo_.data() : debajo;
    if (apiladas_.isEmpty()) {
        paginaDeAbajo_ = nullptr;
    }
    if (debajo) {
        debajo->show();
    }
    if (pagina_) {
        pagina_->setFocus(Qt::OtherFocusReason);
    }
    Q_EMIT paginaCambiada();
}

// Makes a new screen for a match, without a parent: mostrar() and apilar() then place it in the
// layout or the frame. A screen starts afresh on each visit, so what should outlast a change of
// page belongs in the scopes' holders. Where a service is passed as a function that calls
// leer<T>(), the holder is fetched when the screen asks for it and not when it opens.
QWidget* AppView::paginaDe(const Coincidencia& coincidencia) {
    if (!coincidencia.ruta) {
        auto* aviso = textoPlano(coincidencia.textoNoEncontrada());
        aviso->setObjectName(QStringLiteral("ruta-no-encontrada"));
        aviso->setAlignment(Qt::AlignCenter);
        return aviso;
    }
    switch (coincidencia.ruta->pantalla) {
        case Pantalla::splash:
            return new SplashScreen;
        case Pantalla::login:
            return new LoginScreen(auth_, &raiz_.candado());
        case Pantalla::dashboard:
            return dashboard();
        case Pantalla::faqForm: {
            // The extra object counts only when it is an entry.
            std::optional<Faq> faq;
            // value<Faq>() on a variant of another type would give a default entry instead of
            // none. With the exact type compared first, faq stays empty in that case.
            if (coincidencia.extra.metaType() == QMetaType::fromType<Faq>()) {
                faq = coincidencia.extra.value<Faq>();
            }
            std::optional<QString> id;
            // Asks whether the parameter is there, not what it holds: a route without id leaves
            // the optional empty, and an id in the path is passed on as it is.
            if (coincidencia.parametros.contains(QStringLiteral("id"))) {
                id = coincidencia.parametros.value(QStringLiteral("id"));
            }
            return new FaqFormScreen(raiz_.sesion().leer<FaqProvider>(),
                                     raiz_.dependencies().faqRemote, *router_, std::move(faq),
                                     std::move(id));
        }
        case Pantalla::conversations: {
            SessionScope& sesion = raiz_.sesion();
            std::optional<QString> abrir;
            // A missing value and an empty one both come out as an empty string. So abrir=42 in
            // the query passes on 42, while abrir= and a query without abrir leave the optional
            // empty.
            if (const QString id = coincidencia.consulta.value(QStringLiteral("abrir"));
                !id.isEmpty()) {
                abrir = id;
            }
            ConversationsScreen::Servicios servicios{
                .auth = auth_,
                .conversaciones = sesion.leer<ConversationProvider>(),
                .campanas = [&sesion]() -> CampanasProvider& {
                    return sesion.leer<CampanasProvider>();
                },
                .reloj = raiz_.dependencies().reloj,
                .apiBaseUrl = AppConfig::apiBaseUrl(),
                .ciclo = &sesion.leer<AppLifecycle>(),
                .selector = sesion.leer<FileSelector*>(),
                .lanzador = raiz_.lanzador(),
                .grabador = sesion.leer<AudioRecorder*>()};
            return new ConversationsScreen(std::move(servicios), std::move(abrir));
        }
        case Pantalla::knowledge: {
            // This and the next references serve the lambdas below. Capturing them by reference
            // binds to the objects they name, which the app and this view hold, so the functions
            // stay usable after this block has ended.
            SessionScope& sesion = raiz_.sesion();
            AppDependencies& d = raiz_.dependencies();
            AuthProvider& auth = auth_;
            UrlLauncher* lanzador = raiz_.lanzador();
            // Copied into the function for the menu, which is called after this block has ended;
            // captured by reference, this local would be gone by then.
            const MarcadorEnElMapa marcador = marcadorEnElMapa(ServiciosDelMapa{
                .reloj = d.reloj, .ubicacion = raiz_.ubicacion(), .mapa = opcionesDelMapa()});
            ServiciosDelConocimiento servicios{
                .auth = auth_,
                .faqs = [&sesion]() -> FaqProvider& { return sesion.leer<FaqProvider>(); },
                .menu =
                    [&sesion, &auth, &d, lanzador, marcador] {
                        // leerEnlace gets its own copy of this pointer, because it goes out with
                        // the returned services and is called after this lambda has finished.
                        AgendaRemoteDataSource* agenda = &d.agenda;
                        return ServiciosDelMenu{
                            .auth = auth,
                            .menu = sesion.leer<MenuProvider>(),
                            .selector = sesion.leer<FileSelector*>(),
                            .leerEnlace =
                                [agenda](QString enlace) {
                                    return agenda->puntoDeUnEnlace(std::move(enlace));
                                },
                            .marcarEnElMapa = marcador,
                            .lanzador = lanzador,
                            .productos = [&d](const QString& opcionId,
                                              const QStringList& productos, QWidget* parent) {
                                return new SeccionProductosDelBoton(opcionId, productos,
                                                                    d.productos, parent);
                            }};
                    },
                .api = d.api,
                .router = *router_,
                .reloj = d.reloj,
                .vistas = vistasAjenas()};
            return new KnowledgeScreen(std::move(servicios));
        }
        case Pantalla::citas: {
            SessionScope& sesion = raiz_.sesion();
            AppDependencies& d = raiz_.dependencies();
            MedicalSessionScope& medica = raiz_.medica();
            // Holders that follow the medical key are read from the medical scope, while the
            // lifecycle and the file selector come from the session's. Both kinds are borrowed, so
            // the screen has to go before either scope does.
            return new CitasScreen(
                CitasScreen::Servicios{.auth = auth_,
                                       .citas = medica.leer<CitaProvider>(),
                                       .agenda = medica.leer<AgendaProvider>(),
                                       .fuenteDeAgenda = d.agenda,
                                       .historia = d.historia,
                                       .router = *router_,
                                       .reloj = d.reloj,
                                       .ciclo = &sesion.leer<AppLifecycle>(),
                                       .lanzador = raiz_.lanzador(),
                                       .historial = &medica.leer<HistorialProvider>(),
                                       .recordatorios = &medica.leer<RecordatoriosProvider>(),
                                       .especialidades = &medica.leer<EspecialidadesProvider>(),
                                       .paginaDeCitas =
                                           [dep = &d, selector = sesion.leer<FileSelector*>(),
                                            lanzador = raiz_.lanzador()]() -> QWidget* {
                                           // Runs when the screen asks for that page. dep,
                                           // selector and lanzador are copies of pointers, so the
                                           // function does not lean on this block's locals, and
                                           // the server address is the one in force at that
                                           // moment.
                                           return new PaginaCitasTab(ServiciosDePaginaCitas{
                                               .api = dep->api,
                                               .reloj = dep->reloj,
                                               .selector = selector,
                                               .lanzador = lanzador,
                                               .apiBaseUrl = AppConfig::apiBaseUrl()});
                                       },
                                       .marcarEnElMapa = marcadorEnElMapa(
                                           ServiciosDelMapa{.reloj = d.reloj,
                                                            .ubicacion = raiz_.ubicacion(),
                                                            .mapa = opcionesDelMapa()})});
        }
        case Pantalla::historia: {
            SessionScope& sesion = raiz_.sesion();
            AppDependencies& d = raiz_.dependencies();
            // Absent and empty values alike are no patient: the list shows.
            auto valor = [&coincidencia](const QString& clave) -> std::optional<QString> {
                // An absent key gives an empty string, so one test covers both cases: paciente=7
                // yields 7, paciente= yields no value.
                const QString texto = coincidencia.consulta.value(clave);
                return texto.isEmpty() ? std::nullopt : std::optional(texto);
            };
            return new HistoriaScreen(
                ServiciosDeHistoria{.historia = d.historia,
                                    .segundoFactor = sesion.leer<SegundoFactorRemoteDataSource>(),
                                    .reloj = d.reloj,
                                    .auth = auth_,
                                    .router = *router_,
                                    .candado = &raiz_.candado(),
                                    .preferencias = &raiz_.preferencias(),
                                    .selector = sesion.leer<FileSelector*>(),
                                    .agenda = &d.agenda},
                valor(QStringLiteral("paciente")), valor(QStringLiteral("consulta")));
        }
        case Pantalla::channels: {
            SessionScope& sesion = raiz_.sesion();
            return new ChannelsScreen(
                ChannelsScreen::Servicios{.auth = auth_,
                                          .canales = sesion.leer<ChannelProvider>(),
                                          .reloj = raiz_.dependencies().reloj,
                                          .lanzador = raiz_.lanzador(),
                                          .vistas = vistasAjenas()});
        }
        case Pantalla::automation:
            return new AutomationScreen(AutomationScreen::Servicios{
                .automatizaciones = raiz_.sesion().leer<AutomationProvider>(),
                .reloj = raiz_.dependencies().reloj});
        case Pantalla::campanas: {
            SessionScope& sesion = raiz_.sesion();
            return new CampanasScreen(sesion.leer<CampanasProvider>(),
                                      sesion.leer<FileSelector*>());
        }
        case Pantalla::status:
            return paginaDeEstados(auth_, raiz_.sesion(), raiz_.dependencies().reloj);
        case Pantalla::billing: {
            SessionScope& sesion = raiz_.sesion();
            return new BillingScreen(
                BillingScreen::Servicios{.billing = sesion.leer<BillingProvider>(),
                                         .reloj = raiz_.dependencies().reloj,
                                         .selector = sesion.leer<FileSelector*>()});
        }
        case Pantalla::userList: {
            SessionScope& sesion = raiz_.sesion();
            const std::optional<AdminUser> usuario = auth_.user();
            // The specialties are fetched for the profile medicina alone. Other accounts, and a
            // missing user, give a null pointer, and the medical scope is not asked for the
            // holder.
            EspecialidadesProvider* especialidades =
                usuario && usuario->perfil == u"medicina"
                    ? &raiz_.medica().leer<EspecialidadesProvider>()
                    : nullptr;
            return new UserListScreen(
                ServiciosDelEquipo{.auth = auth_,
                                   .usuarios = sesion.leer<UserProvider>(),
                                   .billing = sesion.leer<BillingProvider>(),
                                   .especialidades = especialidades});
        }
        case Pantalla::facturacion: {
            AuthProvider& auth = auth_;
            return new FacturacionScreen(raiz_.dependencies().api, nullptr,
                                         raiz_.sesion().leer<FileSelector*>(),
                                         FirmaDeFacturas{.candado = &raiz_.candado(),
                                                         .preferencias = &raiz_.preferencias(),
                                                         .usuario = [&auth] {
                                                             // Read when the screen calls the function, so the id
                                                             // is that of the moment of use and not of the moment
                                                             // the screen was opened.
                                                             return auth.idDelUsuarioPropio();
                                                         }});
        }
        case Pantalla::settings: {
            SessionScope& sesion = raiz_.sesion();
            return new SettingsScreen(
                auth_, *router_,
                [&sesion]() -> PrivacidadProvider& { return sesion.leer<PrivacidadProvider>(); },
                raiz_.lanzador(), vistasAjenas());
        }
        case Pantalla::miPerfil: {
            SessionScope& sesion = raiz_.sesion();
            AuthProvider& auth = auth_;
            return new MiPerfilScreen(
                auth_, raiz_.candado(),
                [&sesion]() -> UserProvider& { return sesion.leer<UserProvider>(); },
                [&sesion, &auth]() -> QWidget* {
                    // A new screen on each call and without a parent, so whoever calls the
                    // function has to place it.
                    return new SegundoFactorScreen(sesion.leer<SegundoFactorRemoteDataSource>(),
                                                   auth, false);
                },
                vistasAjenas(),
                ServiciosDelPerfilClinico{.historia = raiz_.dependencies().historia,
                                          .preferencias = raiz_.preferencias(),
                                          .reloj = raiz_.dependencies().reloj,
                                          .selector = sesion.leer<FileSelector*>()});
        }
        case Pantalla::miRed:
            return new MiRedScreen(ServiciosDeLaRed{.api = raiz_.dependencies().api,
                                                    .reloj = raiz_.dependencies().reloj});
        case Pantalla::misComisiones:
            return new MisComisionesScreen(ServiciosDeLaRed{
                .api = raiz_.dependencies().api, .reloj = raiz_.dependencies().reloj});
        case Pantalla::simulador:
            return new SimuladorScreen(ServiciosDeLaRed{.api = raiz_.dependencies().api,
                                                        .reloj = raiz_.dependencies().reloj});
        case Pantalla::pagos:
            // The second argument tells the screen how it was reached: true for the pattern /pagos
            // itself, false for another pattern that leads to the same Pantalla.
            return new PagosScreen(raiz_.dependencies().api,
                                   coincidencia.ruta->patron == u"/pagos",
                                   raiz_.sesion().leer<FileSelector*>());
        case Pantalla::supervisoresAdmin:
            return new SupervisoresAdminScreen(
                ServiciosDeLaRed{.api = raiz_.dependencies().api,
                                 .reloj = raiz_.dependencies().reloj},
                raiz_.sesion().leer<FileSelector*>());
        case Pantalla::precios:
            return new PreciosScreen(raiz_.sesion().leer<PreciosProvider>());
        case Pantalla::misCarros: {
            AppDependencies& d = raiz_.dependencies();
            return new MisCarrosScreen(
                ServiciosDeFlotas{.flotas = d.flotas,
                                  .reloj = d.reloj,
                                  .lanzador = raiz_.lanzador(),
                                  .ciclo = &raiz_.sesion().leer<AppLifecycle>(),
                                  .mapa = opcionesDelMapa(),
                                  .comoLlegar = AppConfig::comoLlegar()});
        }
        case Pantalla::clientesTienda:
            return new ClientesTiendaScreen(
                ServiciosDeClientesTienda{.api = raiz_.dependencies().api,
                                          .reloj = raiz_.dependencies().reloj,
                                          .router = router_.get(),
                                          .lanzador = raiz_.lanzador()});
        case Pantalla::tienda:
            return new TiendaScreen(
                ServiciosDeTienda{.api = raiz_.dependencies().api,
                                  .reloj = raiz_.dependencies().reloj,
                                  .selector = raiz_.sesion().leer<FileSelector*>(),
                                  .lanzador = raiz_.lanzador(),
                                  .auth = &auth_,
                                  .rasterizador = raiz_.sesion().leer<PdfRenderer*>(),
                                  .marcarEnElMapa = marcadorEnElMapa(
                                      ServiciosDelMapa{.reloj = raiz_.dependencies().reloj,
                                                       .ubicacion = raiz_.ubicacion(),
                                                       .mapa = opcionesDelMapa()}),
                                  .apiBaseUrl = AppConfig::apiBaseUrl()});
        case Pantalla::cuentas:
            return new CuentasScreen(raiz_.dependencies().api, raiz_.dependencies().reloj);
        case Pantalla::clientList: {
            SessionScope& sesion = raiz_.sesion();
            AppRouter* router = router_.get();
            // The ficha can lead elsewhere through irA, which takes the whole route as text and
            // leaves the change of page to the router.
            return new ClientListScreen(ServiciosDeLaFicha{
                .clientes = sesion.leer<ClientProvider>(),
                .precios = sesion.leer<PreciosProvider>(),
                .auth = auth_,
                .reloj = raiz_.dependencies().reloj,
                .api = &raiz_.dependencies().api,
                .irA = [router](const QString& ruta) { router->go(ruta); }});
        }
        case Pantalla::vender:
            return new VenderScreen(
                VenderScreen::Servicios{.api = raiz_.dependencies().api,
                                        .auth = auth_,
                                        .reloj = raiz_.dependencies().reloj,
                                        .selector = raiz_.sesion().leer<FileSelector*>(),
                                        .lanzador = raiz_.lanzador()});
        case Pantalla::pedidos:
        case Pantalla::interesados: {
            ServiciosDeVentaDirecta servicios{.api = raiz_.dependencies().api,
                                              .auth = auth_,
                                              .router = *router_,
                                              .selector = raiz_.sesion().leer<FileSelector*>()};
            // Both cases share the services above, so the screen is chosen here by asking for
            // pantalla a second time.
            if (coincidencia.ruta->pantalla == Pantalla::pedidos) {
                return new PedidosScreen(servicios);
            }
            return new InteresadosScreen(servicios);
        }
        default:
            break;
    }
    // The screens that are not built yet: an empty page named after its route.
    auto* vacia = new QWidget;
    // The pattern is used and not the actual path, so the name is the same whatever the parameters
    // hold: a pattern /x gives pagina:/x.
    vacia->setObjectName(QStringLiteral("pagina:") + coincidencia.ruta->patron);
    vacia->setProperty("rol", QStringLiteral("pagina"));
    // Asks Qt to paint the background a style sheet gives this plain widget.
    vacia->setAttribute(Qt::WA_StyledBackground);
    return vacia;
}

// Returns a function that makes a view from its name and a parent. sinFin and ventaDirecta are
// worked out now and copied in, both false without a user, and stay as they are for as long as the
// function is kept. Holders, by contrast, are read from the scope when a name is asked for. The
// names are compared as exact text, and one that matches nothing yields null, which callers must
// expect.
VistasAjenas AppView::vistasAjenas() {
    AppDependencies& d = raiz_.dependencies();
    AppUpdates* actualizaciones = raiz_.actualizaciones();
    const std::optional<AdminUser> usuario = auth_.user();
    const bool sinFin = usuario && usuario->canManageKnowledge();
    const bool ventaDirecta = usuario && usuario->esVentaDirecta();
    SessionScope& sesion = raiz_.sesion();
    AuthProvider& auth = auth_;
    return [&d, &sesion, &auth, actualizaciones, sinFin, ventaDirecta](
               const QString& nombre, QWidget* parent) -> QWidget* {
        if (nombre == u"ProductosScreen") {
            return new ProductosScreen(
                ServiciosDeProductos{.api = d.api, .selector = sesion.leer<FileSelector*>()},
                std::nullopt, ventaDirecta, false, parent);
        }
        if (nombre == u"StatusScreen") {
            return paginaDeEstados(auth, sesion, d.reloj, parent);
        }
        if (nombre == u"PausaDelBot") {
            return new PausaDelBot(d.api, d.reloj, sinFin, parent);
        }
        if (nombre == u"BotSettingsSection") {
            return new BotSettingsSection(auth, sesion.leer<BotSettingsProvider>(), parent);
        }
        if (nombre == u"ChatsSection") {
            return new ChatsSection(auth, sesion.leer<BotSettingsProvider>(),
                                    sesion.leer<ConversationProvider>(), parent);
        }
        if (nombre == u"LlamadasSection") {
            return new LlamadasSection(d.llamadas, parent, &sesion.leer<AppLifecycle>(),
                                       &d.sinConexion);
        }
        if (nombre == u"PerfilWhatsApp") {
            return new PerfilWhatsApp(d.api, sesion.leer<FileSelector*>(), parent);
        }
        if (nombre == u"PlantillasWhatsApp") {
            return new PlantillasWhatsApp(d.api, parent);
        }
        if (nombre == u"PlantillaContacto") {
            return new PlantillaContacto(d.api, parent);
        }
        if (nombre == u"SilenciarAvisos") {
            return new SilenciarAvisos(d.api, parent);
        }
        if (nombre == u"AvisosNavegador") {
            return new AvisosNavegador(d.api, parent);
        }
        // Needs the updater, which is missing when the app was started without a package version.
        // The name then falls through to the null at the end.
        if (nombre == u"AppUpdateCard" && actualizaciones) {
            return new AppUpdateCard(*actualizaciones, parent);
        }
        return nullptr;
    };
}

QWidget* AppView::dashboard() {
    SessionScope& sesion = raiz_.sesion();
    MedicalSessionScope& medica = raiz_.medica();
    AppRouter* router = router_.get();
    // Filled by position, so the order has to match the fields of FuentesDeLosPasos. The agenda is
    // passed as a function, unlike the other holders, so it is not fetched from the medical scope
    // until a step asks for it.
    FuentesDeLosPasos pasos{
        auth_,
        sesion.leer<ChannelProvider>(),
        sesion.leer<FaqProvider>(),
        sesion.leer<UserProvider>(),
        [&medica]() -> AgendaProvider& { return medica.leer<AgendaProvider>(); },
        raiz_.preferencias(),
        [router](const QString& ruta) {
            router->go(ruta);
        }};
    return new DashboardScreen(auth_, sesion.leer<ConversationProvider>(), std::move(pasos));
}

// Says whether a notice may lead the user to another page: signed in, not on a visit, with no
// password change or second factor pending, and not sinEmpresa(). A true answer also means that
// auth_.user() has a value, which abrirAvisos() relies on.
bool AppView::puedeAbrirAvisos() const {
    const std::optional<AdminUser> usuario = auth_.user();
    return conSesion(auth_) && !enVisita(auth_) && usuario &&
           !(auth_.session() && auth_.session()->mustChangePassword) &&
           !auth_.debeActivarSegundoFactor() && !usuario->sinEmpresa();
}

// Handles the openings announced through AvisosDeEstados. Nothing is queued: each kind has a
// current mark, which is compared with the one this view handled last. An opening the session
// cannot take leaves the stored mark as it was, so the two still differ when sincronizar() calls
// again, and it is handled then.
void AppView::abrirAvisos() {
    const AvisosDeEstados& avisos = AvisosDeEstados::instancia();
    const std::optional<AdminUser> usuario = auth_.user();
    const bool puede = puedeAbrirAvisos();
    // puede has to be tested before usuario is dereferenced, since it is what guarantees a user;
    // without a session the optional is empty. A doctor is turned away here, and the mark is then
    // not stored.
    if (avisos.apertura() != avisoVisto_ && puede && !usuario->esMedico()) {
        avisoVisto_ = avisos.apertura();
        raiz_.sesion().leer<StatusProvider>().load(false);
        router_->go(QStringLiteral("/estados"));
    }
    // The three parts run independently. If several openings are waiting, the go() calls follow
    // one another in this order and the last one decides the page that stays: the inbox over the
    // statuses, and the appointments over both.
    if (avisos.aperturaEspera() != esperaVista_ && puede && !usuario->esMedico()) {
        esperaVista_ = avisos.aperturaEspera();
        router_->go(QStringLiteral("/conversations"));
        raiz_.sesion().leer<ConversationProvider>().loadConversations();
    }
    // Close to puedeAbrirAvisos(), but it asks for esConsultorio() in place of ruling out
    // sinEmpresa(). Doctors are not turned away as they are above, so a doctor of a practice is
    // led to the appointments too, in line with the key that sincronizar() leaves in claves.citas.
    const bool consultorio = conSesion(auth_) && !enVisita(auth_) && usuario &&
                             !(auth_.session() && auth_.session()->mustChangePassword) &&
                             !auth_.debeActivarSegundoFactor() && usuario->esConsultorio();
    if (avisos.aperturaCitas() != citasVistas_ && consultorio) {
        // Stored before the route changes, so a call that comes in while the page is being built
        // finds the opening already handled.
        citasVistas_ = avisos.aperturaCitas();
        router_->go(QStringLiteral("/citas"));
    }
}
