#pragma once

#include "core/actualizaciones/app_release.h"
#include "core/actualizaciones/instalador_windows.h"
#include "core/network/recepcion.h"
#include "presentation/providers/session_notifier.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QFile>
#include <QNetworkAccessManager>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class Clock;
class QNetworkReply;
class QSettings;

// The panel's own updates, read from the server it talks to: the version file, the download
// of the installer into a private folder and its size and SHA-256 check. Its own HTTP client
// carries none of the panel's headers, follows no redirect and speaks only https (plain http
// only to this machine, and only when the owner allows it, as tests do). Starting the Windows
// installer is not done on this system: a verified installer is reported by
// instaladorVerificado() and then deleted like a rejected one. UI thread only; one per run.
class AppUpdates : public SessionNotifier {
    Q_OBJECT
public:
    static constexpr const char* kPreferencia = "updates.automatic";
    static constexpr const char* kRutaDelManifiesto = "/descargas/version-windows.json";
    static constexpr qint64 kEntreComprobaciones = 6 * 60 * 60 * 1000;

    struct Opciones {
        // The configured server address, read again at the end of every operation.
        std::function<QString()> servidor;
        // "version+build", as the application's package gives it.
        QString versionDelPaquete;
        // Plain http to a loopback address.
        bool permitirHttpLocal = false;
        // The version file's time-outs (four receive time-outs in all, as the client's) and
        // its largest size.
        TiemposDeRed tiemposDelManifiesto{std::chrono::seconds(15), std::chrono::seconds(15)};
        qint64 limiteDelManifiesto = 64 * 1024;
    };

    AppUpdates(QSettings& preferencias, Clock& reloj, Opciones opciones, QObject* parent = nullptr);
    ~AppUpdates() override;

    const QString& installedVersion() const { return installedVersion_; }
    qint64 installedBuild() const { return installedBuild_; }
    bool ready() const { return ready_; }
    bool automatic() const { return automatic_; }
    bool checking() const { return checking_; }
    bool downloading() const { return downloading_; }
    bool installing() const { return installing_; }
    double progress() const { return progress_; }
    const std::optional<AppRelease>& available() const { return available_; }
    const std::optional<QString>& availableFrom() const { return availableFrom_; }
    const std::optional<AppRelease>& downloaded() const { return downloaded_; }
    const std::optional<QString>& statusText() const { return statusText_; }
    bool failed() const { return failed_; }
    bool showQuestion() const { return showQuestion_; }
    // The available release may not be put off: the installed build is below its minimum.
    bool forced() const;
    // Where the installer of that build lands; made on first use.
    QString rutaDeDescarga(qint64 buildNumber) { return instalador_.rutaDeDescarga(buildNumber); }

    QCoro::Task<void> initialize();
    QCoro::Task<void> check();
    QCoro::Task<void> checkAutomatically();
    QCoro::Task<void> resume();
    QCoro::Task<void> download();
    void cancelDownload();
    QCoro::Task<void> setAutomatic(bool valor);
    QCoro::Task<void> installDownloaded();
    void despues();

    void dispose() override;

Q_SIGNALS:
    // The installer at `ruta` has the announced size and SHA-256.
    void instaladorVerificado(const QString& ruta);

private:
    struct Descarga;
    struct Comprobacion {
        qint64 momento = 0;
        QString servidor;
    };

    // The path resolved against the server's address, with that one query; throws
    // ErrorDeFormato for an address that is not https.
    QUrl direccion(const QString& servidor, const char* ruta, const char* clave,
                   const QString& valor) const;
    void recibir(Descarga& d, QNetworkReply* respuesta);

    QSettings& preferencias_;
    Clock& reloj_;
    Opciones opciones_;
    QNetworkAccessManager red_;
    InstaladorWindows instalador_;

    QString installedVersion_;
    qint64 installedBuild_ = 0;
    bool inicializado_ = false;
    bool ready_ = false;
    bool automatic_ = false;
    bool checking_ = false;
    bool downloading_ = false;
    bool installing_ = false;
    double progress_ = 0;
    std::optional<AppRelease> available_;
    std::optional<QString> availableFrom_;
    std::optional<AppRelease> downloaded_;
    std::optional<QString> statusText_;
    bool failed_ = false;
    bool showQuestion_ = false;
    std::optional<Comprobacion> ultimaAutomatica_;
    std::unique_ptr<Descarga> descarga_;
};
