#pragma once

#include <QCoro/QCoroTask>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QHash>
#include <QObject>
#include <QString>

#include <optional>

// The desktop's notification service (org.freedesktop.Notifications on the session bus). A
// notice replaces the one shown before it under the same tag: the id the service gave that
// one goes along as the id to replace.
class NotificacionesDeEscritorio : public QObject {
    Q_OBJECT
public:
    static constexpr const char* kServicio = "org.freedesktop.Notifications";
    static constexpr const char* kInterfaz = "org.freedesktop.Notifications";
    static constexpr const char* kRuta = "/org/freedesktop/Notifications";
    static constexpr const char* kAplicacion = "Velarix";

    // `servicio` is the bus name to call, the desktop's unless told otherwise.
    explicit NotificacionesDeEscritorio(QDBusConnection bus,
                                        QString servicio = QString::fromLatin1(kServicio),
                                        QObject* parent = nullptr);

    // The one instance of the process, on the session bus.
    static NotificacionesDeEscritorio& delProceso();

    // Asks the service who it is; true when it answers. Started at most once in the life of
    // the instance: later calls join the first and give its result.
    QCoro::Task<bool> iniciar();
    // The result of the start; false when it was never started.
    QCoro::Task<bool> iniciada();

    // Shows one notice; failures are logged and swallowed.
    QCoro::Task<void> mostrar(QString titulo, QString cuerpo, QString etiqueta);

Q_SIGNALS:
    void terminoElInicio();

private:
    QCoro::Task<void> arrancar();
    QDBusMessage llamada(const char* metodo) const;

    QDBusConnection bus_;
    QString servicio_;
    bool empezada_ = false;
    std::optional<bool> resultado_;
    QHash<QString, uint> idPorEtiqueta_;
};
