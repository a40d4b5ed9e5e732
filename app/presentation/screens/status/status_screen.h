#pragma once

#include "core/utils/clock.h"
#include "data/datasources/status_remote_datasource.h"
#include "presentation/providers/session_notifier.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QFrame>
#include <QHash>
#include <QImage>
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <chrono>
#include <optional>

class AppLifecycle;
class AuthProvider;
class BotonFlotante;
class FileSelector;
class Miniatura;
class QLabel;
class QNetworkAccessManager;
class QPushButton;
class QScrollArea;
class QVBoxLayout;
class StatusProvider;
enum class Icono;

// A WhatsApp status due for publishing by hand, on a green tint: its thumbnail (a film when it
// cannot be shown), its title, how long ago it fell due and "Ya lo subí". Keys:
// "estado-pendiente-" + id, followed by "-miniatura", "-cuando" and "-hecho".
class StatusPendingCard : public QFrame {
    Q_OBJECT
public:
    StatusPendingCard(const StatusReminder& recordatorio, const QDateTime& ahora,
                      QWidget* parent = nullptr);

    const QString& id() const { return id_; }
    Miniatura* miniatura() const { return miniatura_; }
    QPushButton* hecho() const { return hecho_; }
    // Words the time since it fell due for `ahora`.
    void ponerAhora(const QDateTime& ahora);

private:
    QString id_;
    QDateTime dueAt_;
    Miniatura* miniatura_;
    QLabel* cuando_;
    QPushButton* hecho_;
};

// The page of scheduled statuses at "/estados", also the knowledge page's tab "Estados": the
// reminders due for WhatsApp, then one card per status with how and where it is published,
// from the session's StatusProvider. It refreshes quietly after its first frame and every
// minute on the Clock while the application is resumed, never two of its own refreshes at
// once; pulling the list down loads quietly too. Owners and administrators create (the
// "Nuevo estado" button, on a phone the floating "Nuevo"), edit and delete statuses and mark
// reminders done; everyone else sees the same page read-only. Thumbnails are fetched from the
// API's own origin only, without the token. Keys: "estados", "estados-lista",
// "estados-cargando", "estados-error", "estados-contenido", "estados-pendientes",
// "estados-nuevo", "estados-nuevo-flotante", "estados-vacio", "estado-" + id (a card, followed
// by "-fila", "-miniatura", "-titulo", "-subtitulo", "-texto", "-destino-" + target,
// "-editar", "-eliminar"), the question "estado-eliminar".
class StatusScreen : public QWidget {
    Q_OBJECT
public:
    struct Servicios {
        AuthProvider& auth;
        StatusProvider& estados;
        Clock& reloj;
        // What the media's paths are resolved against.
        QString apiBaseUrl;
        // None: counted as always resumed.
        AppLifecycle* ciclo = nullptr;
        // None: the form cannot pick a file.
        FileSelector* selector = nullptr;
    };

    static constexpr std::chrono::seconds kCadaCuanto{60};

    // How a status's card shows it.
    struct Aspecto {
        bool atenuado = false;
        QString subtitulo;
        QString titulo;
        bool operator==(const Aspecto&) const = default;
    };
    // Active: as it is. Paused: dimmed, " (pausado)"; but a one-time status already published
    // says when, " (publicado)", undimmed.
    static Aspecto comoSeMuestra(const StatusPost& post);
    // The time since `dueAt` at `ahora`, each unit truncated: "hace 59 min", "hace 23 h",
    // "hace 1 días".
    static QString cuando(const QDateTime& dueAt, const QDateTime& ahora);
    // "4 de marzo a las 09:30", in the zone `fecha` carries.
    static QString cuandoSePublico(const QDateTime& fecha);

    explicit StatusScreen(Servicios servicios, QWidget* parent = nullptr);
    ~StatusScreen() override;

    // One of the page's own refreshes runs.
    bool refrescando() const { return refrescando_; }
    bool puedeCambiar() const;

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    class Tarjeta;
    class Destino;

    // What the body was built from.
    struct Pintado {
        LoadState estado = LoadState::idle;
        std::optional<QString> error;
        bool puede = false;
        bool movil = false;
        StatusBoard tablero;
        bool operator==(const Pintado&) const = default;
    };

    void pintar();
    QWidget* contenido(const StatusBoard& tablero, bool puede, bool movil);
    // The actions follow the holder's busy flag; the reminders' times follow the clock.
    void seguirAlHolder();
    QCoro::Task<void> refrescar();
    void alTocar();

    // A new status without `post`.
    QCoro::Task<void> abrirFormulario(std::optional<StatusPost> post);
    QCoro::Task<void> eliminar(StatusPost post);
    QCoro::Task<void> marcarHecho(QString id);

    // The media at `ruta` into `miniatura`, unless it leaves the API's origin.
    void mostrarEn(Miniatura* miniatura, const QString& ruta);
    QCoro::Task<void> traer(QUrl url);

    Servicios servicios_;
    QNetworkAccessManager* red_;
    TimerHandle cadaMinuto_;
    bool refrescando_ = false;
    bool mostrado_ = false;

    QScrollArea* desplazable_ = nullptr;
    QVBoxLayout* lugar_ = nullptr;
    QWidget* cuerpo_ = nullptr;
    BotonFlotante* flotante_ = nullptr;
    std::optional<Pintado> pintado_;
    // The controls a write disables.
    QList<QPointer<QWidget>> acciones_;
    QList<QPointer<StatusPendingCard>> pendientes_;
    // Thumbnails read this visit, by address; and the views waiting for one under way.
    QHash<QString, QImage> miniaturas_;
    QHash<QString, QList<QPointer<Miniatura>>> esperando_;
};
