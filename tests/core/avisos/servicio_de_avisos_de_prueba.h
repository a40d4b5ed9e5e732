#pragma once

// A notification service of the tests' own on the session bus, on a connection of its own: it
// serves the desktop's notification interface under a name of this process (tests run side by
// side in one session) and records every notice it is handed.

#include <QDBusConnection>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <vector>

struct AvisoRecibido {
    QString aplicacion;
    uint reemplaza = 0;
    QString titulo;
    QString cuerpo;
    uint id = 0;
};

class ServicioDeAvisosDePrueba : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    ServicioDeAvisosDePrueba();
    ~ServicioDeAvisosDePrueba() override;

    // The bus name it answers under.
    const QString& nombre() const { return nombre_; }
    // Owns the name; false without a session bus.
    bool publicar();
    // Gives the name up (the desktop then has no notification service).
    void retirar();

    const std::vector<AvisoRecibido>& recibidos() const { return recibidos_; }
    void limpiar() { recibidos_.clear(); }

public Q_SLOTS:
    uint Notify(const QString& app_name, uint replaces_id, const QString& app_icon,
                const QString& summary, const QString& body, const QStringList& actions,
                const QVariantMap& hints, int expire_timeout);
    QString GetServerInformation(QString& vendor, QString& version, QString& spec_version);

private:
    QDBusConnection bus_;
    QString nombre_;
    std::vector<AvisoRecibido> recibidos_;
    uint siguiente_ = 1;
};
