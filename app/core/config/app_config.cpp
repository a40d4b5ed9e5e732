#include "core/config/app_config.h"

#include "core/utils/registro.h"

#include <QSettings>

const char* const AppConfig::kServidorPorDefecto = MARVESSA_API_BASE_URL;
const char* const AppConfig::kMapaWeb = MARVESSA_MAPA_WEB_URL;
const char* const AppConfig::kStunPorDefecto = MARVESSA_LLAMADAS_STUN;
const char* const AppConfig::kDominioDePaginas = MARVESSA_PAGINAS_DE_CITAS;
std::optional<QString> AppConfig::servidorGuardado_;

void AppConfig::cargarServidorGuardado() {
    QSettings preferencias;
    cargarServidorGuardado(preferencias);
}

void AppConfig::cargarServidorGuardado(QSettings& preferencias) {
    servidorGuardado_.reset();
    if (preferencias.status() != QSettings::NoError) {
        qCWarning(lcSession)
            << "no se pudieron leer las preferencias; se usa el servidor por defecto";
        return;
    }
    const QVariant valor = preferencias.value(QString::fromLatin1(kClave));
    if (valor.typeId() == QMetaType::QString) {
        servidorGuardado_ = valor.toString();
    }
}

QString AppConfig::apiBaseUrl() {
    if (servidorGuardado_ && !servidorGuardado_->isEmpty()) {
        return *servidorGuardado_;
    }
    return QString::fromLatin1(kServidorPorDefecto);
}

QString AppConfig::stunDeLlamadas() {
    const QSettings preferencias;
    return stunDeLlamadas(preferencias);
}

QString AppConfig::stunDeLlamadas(const QSettings& preferencias) {
    const QVariant valor = preferencias.value(QString::fromLatin1(kClaveStun));
    if (valor.typeId() == QMetaType::QString) {
        return valor.toString().trimmed();
    }
    return QString::fromLatin1(kStunPorDefecto);
}
