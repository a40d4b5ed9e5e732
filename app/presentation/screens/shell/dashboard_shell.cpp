/*
 * Chooses one of four frames for the signed-in user and renews it when the session, the router, a
 * badge source or the screen size changes. These triggers go through reconstruir, which folds
 * nested calls into a loop around construir. construir compares the frame that is due with the one
 * on show, replaces the widgets only when they differ, and otherwise just hands the menu a fresh
 * view. The page is reused by successive frames, so guardarPagina has to take it back under the
 * shell before the frame around it is retired.
 */
#include "presentation/screens/shell/dashboard_shell.h"

#include "core/offline/sin_conexion.h"
#include "core/theme/responsive.h"
#include "data/datasources/segundo_factor_remote_datasource.h"
#include "presentation/providers/auth_provider.h"
#include "presentation/providers/avisos_de_pago_provider.h"
#include "presentation/providers/session_scope.h"
#include "presentation/providers/user_provider.h"
#include "presentation/router/app_router.h"
#include "presentation/screens/avisos/avisos_de_pago.h"
#include "presentation/screens/cambio_obligatorio/cambio_obligatorio_screen.h"
#include "presentation/screens/candado/candado_de_huella.h"
#include "presentation/screens/segundo_factor/segundo_factor_screen.h"
#include "presentation/screens/shell/partes_del_marco.h"
#include "presentation/widgets/aviso_sin_conexion.h"

#include <QHBoxLayout>
#include <QResizeEvent>
#include <QVBoxLayout>

DashboardShell::DashboardShell(AuthProvider& auth, CandadoProvider& candado, SessionScope& sesion,
                               SinConexion* sinConexion, AppRouter& router, QWidget* pagina,
                               QWidget* parent)
    : QWidget(parent),
      auth_(auth),
      candado_(candado),
      sesion_(sesion),
      sinConexion_(sinConexion),
      router_(router),
      pagina_(pagina) {
    auto* capa = new QVBoxLayout(this);
    capa->setContentsMargins(0, 0, 0, 0);
    if (pagina_) {
        // The page waits here as a hidden child until cuerpo() places it, so behind an obligation
        // screen it stays alive but unseen.
        pagina_->setParent(this);
        pagina_->hide();
    }
    connect(&auth_, &SessionNotifier::changed, this, &DashboardShell::reconstruir);
    connect(&router_, &AppRouter::cambio, this, &DashboardShell::reconstruir);
    reconstruir();
}

DashboardShell::~DashboardShell() {
    // The connections end here, while the members that reconstruir reads still exist, instead of
    // later in the QObject destructor.
    for (const Insignia& insignia : std::as_const(insignias_)) {
        disconnect(insignia.conexion);
    }
}

void DashboardShell::setPagina(QWidget* pagina) {
    // Besides saving a rebuild, this keeps a page from being retired as its own predecessor at the
    // end.
    if (pagina == pagina_) {
        return;
    }
    guardarPagina();
    QPointer<QWidget> anterior = pagina_;
    pagina_ = pagina;
    if (pagina_) {
        pagina_->setParent(this);
        pagina_->hide();
    }
    // The menu's body held the old page: build it again. An obligation screen stays as it is,
    // with what was typed into it.
    if (forma_ == Forma::telefono || forma_ == Forma::lateral) {
        forma_ = Forma::ninguna;
    }
    reconstruir();
    // Retired last, once the rebuilt frame holds the new page.
    retirar(anterior);
}

void DashboardShell::quitarInsignia(const QString& ruta) {
    if (const auto en = insignias_.find(ruta); en != insignias_.end()) {
        // Erasing the entry alone would leave the source still triggering rebuilds.
        disconnect(en->conexion);
        insignias_.erase(en);
        reconstruir();
    }
}

int DashboardShell::enEspera(const QString& ruta) const {
    const auto en = insignias_.constFind(ruta);
    // The QPointer turns null when the source is destroyed, so a count bound to a dead source is
    // not called.
    if (en == insignias_.constEnd() || !en->fuente || !en->conteo) {
        return 0;
    }
    return en->conteo();
}

DashboardShell::Forma DashboardShell::formaDebida() const {
    const std::optional<AuthSession>& sesion = auth_.session();
    // The password change is tested first, so it wins when both obligations are pending.
    if (sesion && sesion->mustChangePassword) {
        return Forma::cambioObligatorio;
    }
    if (auth_.debeActivarSegundoFactor()) {
        return Forma::segundoFactor;
    }
    return ResponsiveContext::isMobile(this) ? Forma::telefono : Forma::lateral;
}

VistaDelMenu DashboardShell::vista() const {
    VistaDelMenu v;
    v.usuario = auth_.user();
    v.destinos = destinationsFor(v.usuario);
    v.ubicacion = router_.actual().camino;
    v.actual = indiceActual(v.destinos, v.ubicacion);
    // The rest of the view is a snapshot, but counts are read from the shell at the moment they
    // are asked for. The view must therefore not outlive the shell.
    v.espera = [this](const QString& ruta) {
        return enEspera(ruta);
    };
    return v;
}

void DashboardShell::guardarPagina() {
    if (pagina_ && pagina_->parentWidget() != this) {
        pagina_->hide();
        pagina_->setParent(this);
    }
}

// The offline strip around the visit banner around the payment strip around the page.
QWidget* DashboardShell::cuerpo() {
    QWidget* pagina = pagina_ ? pagina_.data() : new QWidget;
    QWidget* conPago = pagina;
    if (sesion_.ofrecido<AvisosDePagoProvider>()) {
        conPago = new AvisosDePago(sesion_.leer<AvisosDePagoProvider>(), &router_, pagina);
    }
    auto* visita = new ConAvisoDeVisita(auth_, router_, conPago);
    // cuerpo() undoes the explicit hide() of the waiting page; Qt would otherwise keep it hidden
    // inside a visible parent.
    pagina->show();
    return new AvisoSinConexion(sinConexion_, visita);
}

void DashboardShell::reconstruir() {
    // A piece built below may make a holder notify; that build follows this one.
    if (construyendo_) {
        // Several calls during one pass add a single further pass, since only this flag is set.
        otraVez_ = true;
        return;
    }
    construyendo_ = true;
    do {
        otraVez_ = false;
        construir();
    } while (otraVez_);
    construyendo_ = false;
}

void DashboardShell::construir() {
    tamano_ = ResponsiveContext::screenSize(this);
    const Forma forma = formaDebida();
    // A null actual_ covers the first build and a frame that was destroyed from elsewhere.
    if (forma != forma_ || !actual_) {
        guardarPagina();
        retirar(actual_);
        // An obligation screen sets neither pointer, and the update at the end must not reach a
        // menu of the retired frame.
        telefono_ = nullptr;
        lateral_ = nullptr;
        QWidget* nuevo = nullptr;
        switch (forma) {
            case Forma::cambioObligatorio:
                nuevo = new CambioObligatorioScreen(auth_, sesion_.leer<UserProvider>());
                break;
            case Forma::segundoFactor:
                nuevo = new SegundoFactorScreen(sesion_.leer<SegundoFactorRemoteDataSource>(),
                                                auth_, true, sesion_.leer<FileSelector*>());
                break;
            case Forma::telefono: {
                auto* telefono = new Telefono(router_, cuerpo(), [this] { return vista(); });
                telefono_ = telefono;
                nuevo = new OfertaDeHuella(candado_, telefono);
                break;
            }
            case Forma::lateral:
            // formaDebida does not return ninguna; it is listed only to complete the switch.
            case Forma::ninguna: {
                auto* fila = new QWidget;
                fila->setProperty("rol", QStringLiteral("pagina"));
                fila->setAttribute(Qt::WA_StyledBackground);
                auto* capa = new QHBoxLayout(fila);
                capa->setContentsMargins(0, 0, 0, 0);
                capa->setSpacing(0);
                auto* barra = new BarraLateral(router_, fila);
                lateral_ = barra;
                capa->addWidget(barra);
                capa->addWidget(cuerpo(), 1);
                nuevo = new OfertaDeHuella(candado_, fila);
                break;
            }
        }
        layout()->addWidget(nuevo);
        nuevo->show();
        actual_ = nuevo;
        forma_ = forma;
    }
    // Runs after a new frame and also when the frame stayed, which is how a moved route or a
    // changed count reaches the menu. Going from tablet to desktop keeps the side bar and only
    // expands it.
    if (telefono_) {
        telefono_->mostrar(vista());
    } else if (lateral_) {
        lateral_->mostrar(vista(), ResponsiveContext::isDesktop(this));
    }
}

void DashboardShell::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // Resizing within one size class rebuilds nothing.
    if (ResponsiveContext::screenSize(this) != tamano_) {
        reconstruir();
    }
}
