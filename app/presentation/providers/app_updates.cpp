/*
 * Looks for a newer build on the configured server, downloads its installer and verifies it.
 * check() reads the manifest into available_ and remembers the server in availableFrom_;
 * download() fetches that release into a file through recibir() and hands over to
 * installDownloaded(). The flags checking_, downloading_ and installing_ keep these stages from
 * overlapping, and a release counts only while the configured server is still the one it came
 * from. Progress and failures reach the listeners through statusText_, failed_ and progress_,
 * followed by notifyListeners().
 */
#include "presentation/providers/app_updates.h"

#include "core/utils/clock.h"
#include "core/utils/registro.h"

#include <QCoroNetworkReply>
#include <QHostAddress>
#include <QNetworkReply>
#include <QSettings>
#include <QUrlQuery>

#include <cmath>

namespace {

// Milliseconds without any transfer, not a limit for the whole download: a slow connection that
// keeps delivering bytes is not cut off.
constexpr int kEsperaDeLaDescarga = 60000;
// The transfer timeouts end a stalled request; the wait itself has no limit of its own.
constexpr std::chrono::milliseconds kSinLimite{-1};

const char* const kNoSeConsulto =
    "No se pudo consultar la actualización. Comprueba la conexión y que el servidor esté "
    "encendido.";

// Recognises the name localhost or a literal loopback IP. QHostAddress does not resolve names, so
// any other host name gives a null address and counts as remote, even if it would resolve to this
// machine.
bool esLocal(const QUrl& url) {
    const QString host = url.host();
    if (host.compare(QStringLiteral("localhost"), Qt::CaseInsensitive) == 0) {
        return true;
    }
    const QHostAddress direccion(host);
    return !direccion.isNull() && direccion.isLoopback();
}

// Deletion is deferred because the awaiting coroutine can be resumed from within the reply's own
// finished signal, where deleting it directly would destroy an object still in use.
struct RespuestaBorrada {
    void operator()(QNetworkReply* r) const { r->deleteLater(); }
};
using Respuesta = std::unique_ptr<QNetworkReply, RespuestaBorrada>;

// Without an HTTP status the attribute converts to 0, which falls outside 200 to 299 and counts as
// failure.
bool exitosa(QNetworkReply* r) {
    const int estado = r->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    return r->error() == QNetworkReply::NoError && estado >= 200 && estado <= 299;
}

// Redirects are not followed: a 302 comes back as the answer itself and fails the status check. An
// espera of 0 switches the transfer timeout off.
QNetworkRequest peticion(const QUrl& url, int espera) {
    QNetworkRequest p(url);
    p.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    p.setTransferTimeout(espera);
    return p;
}

}  // namespace

// The download in flight: its file, the bytes counted so far and how it ended.
struct AppUpdates::Descarga {
    // excedida, sinEscribir and cancelada each make recibir() drop further data and download()
    // reject the file. esperados comes from the manifest, not from the reply's headers.
    QFile archivo;
    qint64 esperados = 0;
    qint64 recibidos = 0;
    int porcentaje = 0;
    bool excedida = false;
    bool sinEscribir = false;
    bool cancelada = false;
    QPointer<QNetworkReply> respuesta;
};

AppUpdates::AppUpdates(QSettings& preferencias, Clock& reloj, Opciones opciones, QObject* parent)
    : SessionNotifier(parent),
      preferencias_(preferencias),
      reloj_(reloj),
      opciones_(std::move(opciones)) {}

AppUpdates::~AppUpdates() {
    // A request still running never resumes its operation: the holder is going.
    for (QNetworkReply* respuesta : red_.findChildren<QNetworkReply*>()) {
        respuesta->disconnect();
        delete respuesta;
    }
}

// With build 57 installed, a minimum of 60 forces the update and a minimum of 57 does not. Without
// a known release nothing is forced.
bool AppUpdates::forced() const {
    return available_ && installedBuild_ < available_->minimo;
}

// Builds every address used here and throws ErrorDeFormato unless the scheme is https, or http to
// a loopback host when the options allow it. Path, query and fragment of the configured server are
// replaced; its host and port stay.
QUrl AppUpdates::direccion(const QString& servidor, const char* ruta, const char* clave,
                           const QString& valor) const {
    QUrl url(servidor);
    const bool segura = url.scheme() == QLatin1String("https");
    const bool local =
        opciones_.permitirHttpLocal && url.scheme() == QLatin1String("http") && esLocal(url);
    if (!url.isValid() || url.host().isEmpty() || (!segura && !local)) {
        throw ErrorDeFormato("El servidor no usa https");
    }
    url.setPath(QString::fromLatin1(ruta));
    url.setFragment(QString());
    QUrlQuery consulta;
    consulta.addQueryItem(QString::fromLatin1(clave), valor);
    url.setQuery(consulta);
    return url;
}

// Expects "version+build": "1.4.2+57" gives build 57 and the text "1.4.2 (57)". A missing or
// non-numeric build leaves ready_ false, which blocks check(). The first call decides, since later
// ones return at once. Nothing is awaited inside, so it has finished when the call returns.
QCoro::Task<void> AppUpdates::initialize() {
    if (inicializado_) {
        co_return;
    }
    inicializado_ = true;
    const QStringList partes = opciones_.versionDelPaquete.split(QLatin1Char('+'));
    bool entero = false;
    const qint64 build = partes.size() == 2 ? partes.at(1).toLongLong(&entero) : 0;
    if (!entero || partes.at(0).isEmpty()) {
        statusText_ =
            QStringLiteral("No se pudo leer la versión instalada. Reinicia la aplicación.");
        notifyListeners();
        co_return;
    }
    installedBuild_ = build;
    installedVersion_ = partes.at(0) + QStringLiteral(" (") + partes.at(1) + QLatin1Char(')');
    automatic_ = preferencias_.value(QLatin1String(kPreferencia), true).toBool();
    ready_ = true;
    notifyListeners();
}

QCoro::Task<void> AppUpdates::check() {
    co_await initialize();
    if (!ready_ || checking_ || downloading_ || installing_) {
        co_return;
    }
    const QPointer<AppUpdates> vivo(this);
    // A new check forgets the previous release and download, so a failed one leaves nothing to
    // install.
    downloaded_.reset();
    checking_ = true;
    statusText_.reset();
    failed_ = false;
    available_.reset();
    notifyListeners();
    // Kept for the comparison after the wait, since the setting can change while the manifest is
    // on its way.
    const QString servidor = opciones_.servidor();
    try {
        // The current time in the query makes each address different, so a cache can't answer with
        // an older manifest.
        const QUrl url =
            direccion(servidor, kRutaDelManifiesto, "t", QString::number(reloj_.ahoraMs()));
        QNetworkRequest p = peticion(url, 0);  // recibir() keeps the time
        p.setRawHeader("Cache-Control", "no-cache");
        QNetworkReply* respuesta = red_.get(p);
        const QPointer<Cancelacion> sinCancelar;
        const RespuestaRecibida recibida = co_await ::recibir(
            respuesta, opciones_.tiemposDelManifiesto, sinCancelar, opciones_.limiteDelManifiesto);
        if (!vivo) {
            co_return;
        }
        const FinDeRespuesta& fin = recibida.fin;
        if (fin.error != QNetworkReply::NoError || !fin.status || *fin.status < 200 ||
            *fin.status > 299 || recibida.demasiadoGrande) {
            throw ErrorDeFormato("La versión no llegó");
        }
        const AppRelease release = AppRelease::parse(Json::parse(fin.cuerpo.toStdString()));
        // The answer belongs to a server no longer configured, so it is dropped without a status
        // text or a failure.
        if (opciones_.servidor() != servidor) {
            checking_ = false;
            notifyListeners();
            co_return;
        }
        // With build 57 installed, a manifest for 57 or 56 reads as up to date and 58 becomes
        // available_.
        if (installedBuild_ >= release.buildNumber) {
            statusText_ = QStringLiteral("Ya tienes la versión más reciente.");
        } else {
            available_ = release;
            availableFrom_ = servidor;
            statusText_ = QStringLiteral("Disponible: ") + release.version +
                          QStringLiteral(
                              ". Al instalarla, Velarix se cierra un momento y se "
                              "vuelve a abrir.");
        }
    } catch (const std::exception& e) {
        qCInfo(lcNetwork) << "La comprobación de versión falló:" << e.what();
        statusText_ = QString::fromUtf8(kNoSeConsulto);
    }
    checking_ = false;
    notifyListeners();
}

QCoro::Task<void> AppUpdates::checkAutomatically() {
    co_await initialize();
    // downloaded_ counts here because check() would discard a finished download.
    if (!automatic_ || !ready_ || downloading_ || downloaded_) {
        co_return;
    }
    const QPointer<AppUpdates> vivo(this);
    const QString servidor = opciones_.servidor();
    const qint64 ahora = reloj_.ahoraMs();
    if (ultimaAutomatica_ && ultimaAutomatica_->servidor == servidor &&
        ahora - ultimaAutomatica_->momento < kEntreComprobaciones) {
        co_return;
    }
    // Noted before the check, so a failed attempt also starts the waiting period. A different
    // server is not held back by it.
    ultimaAutomatica_ = Comprobacion{ahora, servidor};
    co_await check();
    if (vivo && available_ && !showQuestion_) {
        showQuestion_ = true;
        notifyListeners();
    }
}

QCoro::Task<void> AppUpdates::resume() {
    co_await checkAutomatically();
}

// Runs for each readyRead and once more after the end. The flags are set before abort(), which can
// finish the reply and resume download() at once; for that reason d is not touched afterwards.
void AppUpdates::recibir(Descarga& d, QNetworkReply* respuesta) {
    if (d.excedida || d.cancelada || d.sinEscribir) {
        return;
    }
    const QByteArray trozo = respuesta->readAll();
    if (trozo.isEmpty()) {
        return;
    }
    d.recibidos += trozo.size();
    // Stops an oversized reply before its surplus is written. It also protects the division below:
    // with esperados at 0, the first byte already exceeds it and returns here.
    if (d.recibidos > d.esperados) {
        d.excedida = true;
        respuesta->abort();
        return;
    }
    if (d.archivo.write(trozo) != trozo.size()) {
        d.sinEscribir = true;
        respuesta->abort();
        return;
    }
    progress_ = std::clamp(double(d.recibidos) / double(d.esperados), 0.0, 1.0);
    // Listeners hear only of whole percentages: 50 of 200 bytes is 25, and 51 bytes is still 25,
    // so no notice is sent.
    const int porcentaje = int(std::floor(progress_ * 100));
    if (porcentaje != d.porcentaje) {
        d.porcentaje = porcentaje;
        notifyListeners();
    }
}

QCoro::Task<void> AppUpdates::download() {
    if (downloading_ || installing_) {
        co_return;
    }
    // Without a release from the current server this call only checks; the user has to ask again
    // to download what it finds.
    if (!available_ || availableFrom_ != opciones_.servidor()) {
        co_await check();
        co_return;
    }
    if (downloaded_) {
        co_await installDownloaded();
        co_return;
    }
    const QPointer<AppUpdates> vivo(this);
    const AppRelease release = *available_;
    const QString servidor = opciones_.servidor();
    downloading_ = true;
    failed_ = false;
    progress_ = 0;
    statusText_ = QStringLiteral("Descargando actualización…");
    descarga_ = std::make_unique<Descarga>();
    Descarga* d = descarga_.get();
    d->esperados = release.size;
    notifyListeners();

    QString ruta;
    bool cancelada = false;
    try {
        const QUrl url = direccion(servidor, AppRelease::kRutaDelInstalador, "v",
                                   QString::number(release.buildNumber));
        // ruta stays empty until the address has been accepted, which tells the handler whether
        // there may be a file to delete.
        ruta = instalador_.rutaDeDescarga(release.buildNumber);
        const int fd = InstaladorWindows::crearArchivo(ruta);
        if (fd < 0 || !d->archivo.open(fd, QIODevice::WriteOnly, QFileDevice::AutoCloseHandle)) {
            throw ErrorDeFormato("No se pudo crear el archivo de la descarga");
        }
        const Respuesta respuesta(red_.get(peticion(url, kEsperaDeLaDescarga)));
        d->respuesta = respuesta.get();
        connect(respuesta.get(), &QNetworkReply::readyRead, this,
                [this, d, r = respuesta.get()] { recibir(*d, r); });
        auto llegada = qCoro(respuesta.get());
        co_await llegada.waitForFinished(kSinLimite);
        if (!vivo) {
            co_return;
        }
        // Collects bytes that arrived with the end of the reply. The connection is then cut
        // because its lambda holds d, which is destroyed further down while the reply may still
        // await its deferred deletion.
        recibir(*d, respuesta.get());
        disconnect(respuesta.get(), &QNetworkReply::readyRead, this, nullptr);
        cancelada = d->cancelada;
        d->archivo.close();
        // The size must match exactly: 999 of 1000 promised bytes is refused even with status 200.
        if (d->cancelada || d->excedida || d->sinEscribir || !exitosa(respuesta.get()) ||
            d->recibidos != release.size) {
            throw ErrorDeFormato("La descarga no se completó");
        }
        if (opciones_.servidor() != servidor) {
            throw ErrorDeFormato("El servidor cambió");
        }
        downloaded_ = release;
        statusText_ = QStringLiteral("Descarga completa. Verificando el instalador…");
    } catch (const ErrorDeFormato& e) {
        qCInfo(lcNetwork) << "La descarga de la actualización falló:" << e.what();
        d->archivo.close();
        if (!ruta.isEmpty()) {
            InstaladorWindows::borrar(ruta);
        }
        // A cancellation is the user's choice and is not shown as a failure.
        failed_ = !cancelada;
        statusText_ = cancelada ? QStringLiteral("Descarga cancelada.")
                                : QStringLiteral(
                                      "La descarga no se completó. Comprueba la "
                                      "conexión y el espacio disponible y vuelve a "
                                      "intentarlo.");
    }
    // The download state is cleared before installing, so listeners never see both stages active.
    downloading_ = false;
    descarga_.reset();
    notifyListeners();
    if (downloaded_) {
        co_await installDownloaded();
    }
}

// The flag has to be set before abort(), which can resume download() immediately; that code reads
// it to tell a cancellation from a failure.
void AppUpdates::cancelDownload() {
    if (!descarga_ || descarga_->cancelada) {
        return;
    }
    qCInfo(lcNetwork) << "Descarga cancelada por el usuario.";
    descarga_->cancelada = true;
    if (descarga_->respuesta) {
        descarga_->respuesta->abort();
    }
}

// Checks the file against the manifest's hash and size, then announces its path. Nothing is
// awaited, so it runs to the end within the call. The file is deleted right after the signal, so a
// receiver can count on it only while the signal is being delivered.
QCoro::Task<void> AppUpdates::installDownloaded() {
    if (!downloaded_ || installing_ || availableFrom_ != opciones_.servidor()) {
        co_return;
    }
    installing_ = true;
    notifyListeners();
    const AppRelease release = *downloaded_;
    QString ruta;
    try {
        ruta = instalador_.rutaDeDescarga(release.buildNumber);
        InstaladorWindows::verificar(ruta, release.sha256, release.size);
        statusText_ =
            QStringLiteral("Instalando. Velarix se cierra y se vuelve a abrir en un momento.");
        notifyListeners();
        Q_EMIT instaladorVerificado(ruta);
        // The Windows installer is never started here; what was fetched goes.
        throw ErrorDeFormato("Este sistema no inicia el instalador de Windows");
    } catch (const ErrorDeFormato& e) {
        qCInfo(lcStorage) << "El instalador no se abrió:" << e.what();
        // available_ is kept while downloaded_ is emptied, so the next download() from the same
        // server fetches the file again.
        downloaded_.reset();
        if (!ruta.isEmpty()) {
            InstaladorWindows::borrar(ruta);
        }
        failed_ = true;
        statusText_ = QStringLiteral(
            "No se pudo verificar o abrir el instalador. Vuelve a intentarlo; se descarga otra "
            "vez.");
    }
    installing_ = false;
    notifyListeners();
}

QCoro::Task<void> AppUpdates::setAutomatic(bool valor) {
    preferencias_.setValue(QLatin1String(kPreferencia), valor);
    // Writes at once so that status() reflects this change. On failure automatic_ keeps its old
    // value and matches what listeners were last told.
    preferencias_.sync();
    if (preferencias_.status() != QSettings::NoError) {
        statusText_ = QStringLiteral("No se pudo guardar la preferencia. Inténtalo de nuevo.");
        notifyListeners();
        co_return;
    }
    automatic_ = valor;
    notifyListeners();
    if (valor) {
        // Calls check() directly, so the waiting period of automatic checks does not apply and
        // showQuestion_ is not raised.
        co_await check();
    }
}

// Postponing is ignored for a forced update and during installation; otherwise it also cancels a
// running download.
void AppUpdates::despues() {
    if (forced() || installing_) {
        return;
    }
    cancelDownload();
    showQuestion_ = false;
    notifyListeners();
}

// The download is cancelled before the base class disposes of the notifier, because the abort can
// still lead to notifyListeners().
void AppUpdates::dispose() {
    cancelDownload();
    SessionNotifier::dispose();
}
