/*
 * Stands in for the desktop's notification service in tests. publicar exports this object and then
 * claims the bus name, Notify records each call and answers with an id, and retirar gives up the
 * name while the records stay.
 */
#include "servicio_de_avisos_de_prueba.h"

#include <QCoreApplication>

namespace {
const QString kRuta = QStringLiteral("/org/freedesktop/Notifications");
}  // namespace

// The "p" before the process id is needed because no part of a D-Bus name may start with a digit.
ServicioDeAvisosDePrueba::ServicioDeAvisosDePrueba()
    : bus_(QDBusConnection::connectToBus(QDBusConnection::SessionBus,
                                         QStringLiteral("servicio-de-avisos-de-prueba"))),
      nombre_(QStringLiteral("ec.marvessa.pruebas.Avisos.p") +
              QString::number(QCoreApplication::applicationPid())) {}

ServicioDeAvisosDePrueba::~ServicioDeAvisosDePrueba() {
    // The name goes first, so no client finds it with no object behind it.
    retirar();
    bus_.unregisterObject(kRuta);
}

bool ServicioDeAvisosDePrueba::publicar() {
    if (!bus_.isConnected()) {
        return false;
    }
    // Exported before the name is claimed, so whoever sees the name can already call it. The
    // result is false if another connection owns the name.
    bus_.registerObject(kRuta, this, QDBusConnection::ExportAllSlots);
    return bus_.registerService(nombre_);
}

void ServicioDeAvisosDePrueba::retirar() {
    if (bus_.isConnected()) {
        bus_.unregisterService(nombre_);
    }
}

uint ServicioDeAvisosDePrueba::Notify(const QString& app_name, uint replaces_id, const QString&,
                                      const QString& summary, const QString& body,
                                      const QStringList&, const QVariantMap&, int) {
    // A replacement keeps its number. New notices count from 1, because 0 means "replaces
    // nothing".
    const uint id = replaces_id != 0 ? replaces_id : siguiente_++;
    recibidos_.push_back({app_name, replaces_id, summary, body, id});
    return id;
}

QString ServicioDeAvisosDePrueba::GetServerInformation(QString& vendor, QString& version,
                                                       QString& spec_version) {
    // Qt sends the return value first and then these references as further output values.
    vendor = QStringLiteral("pruebas");
    version = QStringLiteral("1");
    spec_version = QStringLiteral("1.2");
    return QStringLiteral("servicio-de-prueba");
}
