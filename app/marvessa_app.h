#pragma once

#include "core/di/app_dependencies.h"
#include "core/huella/entrada_sin_conexion.h"
#include "core/huella/huella_del_sistema.h"
#include "core/huella/pin_del_aparato.h"
#include "core/storage/guarda_segura.h"
#include "presentation/providers/auth_provider.h"
#include "presentation/providers/candado_provider.h"
#include "presentation/providers/session_scope.h"
#include "presentation/router/rutas.h"
#include "presentation/widgets/vistas_ajenas.h"

#include <QList>
#include <QPointer>
#include <QSettings>
#include <QWidget>

#include <memory>
#include <optional>

class AppLifecycle;
class AppRouter;
class AppUpdates;
class AppView;
class CandadoDeHuella;
class DashboardShell;
class AudioRecorder;
class FileSelector;
class Geolocation;
class PdfRenderer;
class LocalAuth;
class QVBoxLayout;
class UrlLauncher;
class WebRtc;

// The watch keys handed to the session-bound watchers at each session sync.
struct ClavesDeVigilancia {
    std::optional<QString> negocio;
    std::optional<QString> conversaciones;
    bool medico = false;
    // The business key for a practice ("medicina"), else none.
    std::optional<QString> citas;

    bool operator==(const ClavesDeVigilancia&) const = default;
};
Q_DECLARE_METATYPE(ClavesDeVigilancia)

// The root view: it holds the process-wide holders (device lock, session holder), keys the
// session scopes from the session holder on every notification, tells the device lock who is
// signed in, and hosts the application view, built anew below the scopes whenever one of their
// keys changes.
class MarvessaApp : public QWidget {
    Q_OBJECT
public:
    struct Opciones {
        // Derivation rounds of the PIN and of the offline entry.
        int vueltas = EntradaSinConexion::kVueltas;
        // The desktop's own verification; none where there is no such plug-in.
        LocalAuth* localAuth = nullptr;
        // The desktop's file dialogs; none where there is no such plug-in.
        FileSelector* fileSelector = nullptr;
        // The desktop's voice-note recorder; none where there is no such plug-in.
        AudioRecorder* audioRecorder = nullptr;
        // The desktop's WebRTC stack for the calls; none where there is no such plug-in.
        WebRtc* webRtc = nullptr;
        // "version+build" of the installed program; empty runs without update checks.
        QString versionDelPaquete{};
        // The desktop's link opener; none where there is no such plug-in.
        UrlLauncher* lanzador = nullptr;
        // The device's position; none where there is no such plug-in.
        Geolocation* ubicacion = nullptr;
        // The desktop's PDF page rasteriser (the catalogue images); none where there is none.
        PdfRenderer* rasterizador = nullptr;
    };

    MarvessaApp(std::unique_ptr<AppDependencies> dependencias, Opciones opciones,
                QWidget* parent = nullptr);
    explicit MarvessaApp(std::unique_ptr<AppDependencies> dependencias, QWidget* parent = nullptr)
        : MarvessaApp(std::move(dependencias), Opciones{}, parent) {}
    ~MarvessaApp() override;

    AppDependencies& dependencies() const { return *dependencias_; }
    AuthProvider& auth() { return *auth_; }
    CandadoProvider& candado() { return *candado_; }
    SessionScope& sesion() { return *sesion_; }
    MedicalSessionScope& medica() { return *medica_; }
    // The program's own updates; none without a package version.
    AppUpdates* actualizaciones() const { return actualizaciones_.get(); }
    // The plain preferences store of the device.
    QSettings& preferencias() { return preferencias_; }
    UrlLauncher* lanzador() const { return lanzador_; }
    Geolocation* ubicacion() const { return ubicacion_; }
    // The application view of the current session keys.
    AppView* vista() const { return vista_; }

Q_SIGNALS:
    // A new application view stands (after a key change).
    void vistaNueva(AppView* vista);

private:
    void ofrecerHolders();
    void seguirSesion();
    void avisarAlCandado();
    void construirVista();
    // A signed-in session ended (signed out, expired): every sheet, dialog and full page it left
    // over the window is hidden at once, before the sign-in shows, and goes with its view.
    void cerrarLoDeLaSesion();

    std::unique_ptr<AppDependencies> dependencias_;
    QSettings preferencias_;
    GuardaSegura guarda_;
    EntradaSinConexion entrada_;
    PinesSeguros pines_;
    PinDelAparato pin_;
    HuellaDelSistema huella_;
    // Offered to the scope as a value that may be null.
    FileSelector* selector_ = nullptr;
    AudioRecorder* grabador_ = nullptr;
    WebRtc* webRtc_ = nullptr;
    std::unique_ptr<CandadoProvider> candado_;
    std::unique_ptr<AuthProvider> auth_;
    std::unique_ptr<SessionScope> sesion_;
    std::unique_ptr<MedicalSessionScope> medica_;
    std::unique_ptr<AppUpdates> actualizaciones_;
    UrlLauncher* lanzador_ = nullptr;
    Geolocation* ubicacion_ = nullptr;
    PdfRenderer* rasterizador_ = nullptr;
    AppLifecycle* ciclo_ = nullptr;
    QVBoxLayout* columna_ = nullptr;
    QPointer<AppView> vista_;
    // The scope keys the view was built for.
    QString clavesDeLaVista_;
    // What the device lock was last told; kept here, not in the view that a sign-in builds
    // anew, so that only the check at start counts as a restored session.
    AuthStatus ultimoEstado_ = AuthStatus::checking;
    std::optional<QString> usuarioDelCandado_;
    bool conSesion_ = false;
    // What the ended session left open, hidden, to be deleted before its view.
    QList<QPointer<QWidget>> deLaSesionQueTermino_;
};

// The application view: owns the router and shows its page, and keeps the session-bound
// watchers in step with the session (one sync per turn of the event loop however many
// notifications came).
class AppView : public QWidget {
    Q_OBJECT
public:
    explicit AppView(MarvessaApp& raiz, QWidget* parent = nullptr);
    ~AppView() override;

    AppRouter& router() const { return *router_; }
    // The page the router shows now, inside the lock's cover (and the frame when it has one).
    QWidget* pagina() const { return pagina_; }
    DashboardShell* marco() const;
    // The application came back to the foreground.
    void alVolver();

Q_SIGNALS:
    // The watchers were handed these keys.
    void sesionSincronizada(const ClavesDeVigilancia& claves);
    // The page of a new location stands.
    void paginaCambiada();

private:
    void syncSession();
    void sincronizar();
    void mostrar();
    // The router laid a page over the one on top, or took the top one away.
    void apilar();
    void desapilar();
    QWidget* paginaDe(const Coincidencia& coincidencia);
    QWidget* dashboard();
    // The cards of other parts that the settings and the own account host.
    VistasAjenas vistasAjenas();
    // Taps on notices of the other platforms (nothing raises them on the desktop).
    void abrirAvisos();
    bool puedeAbrirAvisos() const;

    MarvessaApp& raiz_;
    AuthProvider& auth_;
    std::unique_ptr<AppRouter> router_;
    bool syncPending_ = false;
    // The keys handed to the watchers at the last sync.
    ClavesDeVigilancia claves_;
    CandadoDeHuella* candadoDeHuella_ = nullptr;
    QVBoxLayout* lugar_ = nullptr;
    // What fills the place: a page outside the frame, or the frame around its page.
    QPointer<QWidget> arriba_;
    QPointer<DashboardShell> marco_;
    QPointer<QWidget> pagina_;
    // The pages stacked over arriba_, the last on top; those below are hidden, not rebuilt.
    QList<QPointer<QWidget>> apiladas_;
    // The page of arriba_ while pages stand over it.
    QPointer<QWidget> paginaDeAbajo_;
    int avisoVisto_ = 0;
    int esperaVista_ = 0;
    int citasVistas_ = 0;
};
