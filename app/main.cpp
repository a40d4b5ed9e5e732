/*
 * Builds the root widget of the app for the host that loads this library. The theme, the locale
 * and the server address are set first, then the dependencies are bootstrapped over the secure
 * storage, and last a MarvessaApp takes them together with the engine's plugins. Marks are left
 * along the way: at load time, after the theme and after the dependencies.
 */
#include "app_entry.h"
#include "core/config/app_config.h"
#include "core/di/app_dependencies.h"
#include "core/firma/firma_del_aparato.h"
#include "core/theme/app_theme.h"
#include "engine.h"
#include "interfaces/audio_recorder.h"
#include "interfaces/file_selector.h"
#include "interfaces/geolocation.h"
#include "interfaces/local_auth.h"
#include "interfaces/pdf_renderer.h"
#include "interfaces/secure_storage.h"
#include "interfaces/url_launcher.h"
#include "interfaces/webrtc.h"
#include "marvessa_app.h"
#include "momentos_de_inicio.h"
#include "presentation/widgets/campos.h"

#include <QApplication>
#include <QLabel>
#include <QLocale>

namespace {

// The first of the library's static initialisers: the loader has mapped and relocated app.so
// and the libraries it brought, and run theirs.
[[gnu::constructor(101)]] void marcarInicializadores() {
    marcarMomentoDeInicio("inicializadores-app");
}

}  // namespace

VELARIX_APP_EXPORT QWidget* velarix_app_main(Engine& engine,
                                             const std::vector<std::string>& arguments) {
    Q_UNUSED(arguments);
    // The desktop's brightness is read before our palette replaces the platform's.
    const Brightness brillo = AppTheme::systemBrightness();
    if (auto* app = qobject_cast<QApplication*>(QCoreApplication::instance())) {
        (brillo == Brightness::dark ? AppTheme::dark() : AppTheme::light()).apply(*app);
    }
    QLocale::setDefault(QLocale(QLocale::Spanish, QLocale::Spain));
    marcarMomentoDeInicio("tema");

    // Comes before apiBaseUrl() is read below, so the dependencies are built with the server this
    // call has put in force.
    AppConfig::cargarServidorGuardado();
    FirmaDelAparato::usarMensajero(&engine.messenger());
    auto* almacenSeguro = engine.plugin<SecureStorage>();
    // bootstrap() takes the storage by reference, so without the plugin the start ends here and
    // the host gets a centred label as its root widget.
    if (!almacenSeguro) {
        auto* aviso = textoPlano(QStringLiteral("Falta el almacén seguro del sistema."));
        aviso->setAlignment(Qt::AlignCenter);
        return aviso;
    }
    auto dependencias = AppDependencies::bootstrap(
        *almacenSeguro, AppDependencies::Opciones{.servidor = AppConfig::apiBaseUrl()});
    marcarMomentoDeInicio("dependencias");
    MarvessaApp::Opciones opciones;
    opciones.localAuth = engine.plugin<LocalAuth>();
    opciones.fileSelector = engine.plugin<FileSelector>();
    opciones.audioRecorder = engine.plugin<AudioRecorder>();
    opciones.webRtc = engine.plugin<WebRtc>();
    opciones.versionDelPaquete = QCoreApplication::applicationVersion();
    opciones.lanzador = engine.plugin<UrlLauncher>();
    opciones.ubicacion = engine.plugin<Geolocation>();
    opciones.rasterizador = engine.plugin<PdfRenderer>();
    // The dependencies are moved in: from here on the widget owns them.
    return new MarvessaApp(std::move(dependencias), opciones);
}
