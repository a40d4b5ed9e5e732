#include "core/avisos/notificaciones_de_escritorio.h"

#include "core/utils/registro.h"

#include <QCoro/QCoroDBusPendingCall>
#include <QCoro/QCoroSignal>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QPointer>
#include <QVariantMap>

NotificacionesDeEscritorio::NotificacionesDeEscritorio(QDBusConnection bus, QString servicio,
                                                       QObject* parent)
    : QObject(parent), bus_(std::move(bus)), servicio_(std::move(servicio)) {}

QDBusMessage NotificacionesDeEscritorio::llamada(const char* metodo) const {
    return QDBusMessage::createMethodCall(servicio_, QString::fromLatin1(kRuta),
                                          QString::fromLatin1(kInterfaz),
                                          QString::fromLatin1(metodo));
}

NotificacionesDeEscritorio& NotificacionesDeEscritorio::delProceso() {
    static auto* instancia = new NotificacionesDeEscritorio(QDBusConnection::sessionBus());
    return *instancia;
}

QCoro::Task<bool> NotificacionesDeEscritorio::iniciar() {
    if (!empezada_) {
        empezada_ = true;
        arrancar();
    }
    const bool listo = co_await iniciada();
    co_return listo;
}

QCoro::Task<bool> NotificacionesDeEscritorio::iniciada() {
    if (!empezada_) {
        co_return false;
    }
    if (!resultado_) {
        const QPointer<NotificacionesDeEscritorio> vivo(this);
        auto fin = qCoro(this, &NotificacionesDeEscritorio::terminoElInicio);
        co_await fin;
        if (!vivo) {
            co_return false;
        }
    }
    co_return resultado_.value_or(false);
}

QCoro::Task<void> NotificacionesDeEscritorio::arrancar() {
    const QPointer<NotificacionesDeEscritorio> vivo(this);
    const QDBusMessage pregunta = llamada("GetServerInformation");
    QDBusPendingCall pendiente = bus_.asyncCall(pregunta);
    const QDBusMessage respuesta = co_await pendiente;
    if (!vivo) {
        co_return;
    }
    resultado_ = respuesta.type() != QDBusMessage::ErrorMessage;
    if (!*resultado_) {
        qCInfo(lcUi) << "No hay servicio de avisos del escritorio:" << respuesta.errorName();
    }
    Q_EMIT terminoElInicio();
}

QCoro::Task<void> NotificacionesDeEscritorio::mostrar(QString titulo, QString cuerpo,
                                                      QString etiqueta) {
    const QPointer<NotificacionesDeEscritorio> vivo(this);
    QDBusMessage aviso = llamada("Notify");
    const uint reemplaza = idPorEtiqueta_.value(etiqueta, 0);
    aviso << QString::fromLatin1(kAplicacion) << reemplaza << QString() << titulo << cuerpo
          << QStringList() << QVariantMap() << int(-1);
    QDBusPendingCall pendiente = bus_.asyncCall(aviso);
    const QDBusMessage respuesta = co_await pendiente;
    if (!vivo) {
        co_return;
    }
    if (respuesta.type() == QDBusMessage::ErrorMessage) {
        qCInfo(lcUi) << "El escritorio no mostró un aviso:" << respuesta.errorName();
        co_return;
    }
    const QList<QVariant> valores = respuesta.arguments();
    if (!valores.isEmpty()) {
        idPorEtiqueta_.insert(etiqueta, valores.first().toUInt());
    }
}
