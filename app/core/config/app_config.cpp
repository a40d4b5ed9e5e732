/*
 * Resolves the addresses the panel uses from two layers: a text in the QSettings preferences and,
 * behind it, a constant fixed at build time. The server address is held in a static that
 * cargarServidorGuardado fills, so apiBaseUrl gives the built-in one until that has run, and a
 * later change in the preferences shows only after another load. The map and STUN getters hold
 * nothing: each call reads the preferences again, and the overloads that take a QSettings do the
 * work on the store they are given.
 */
#include "core/config/app_config.h"

#include "core/utils/registro.h"

#include <QSettings>

const char* const AppConfig::kServidorPorDefecto = MARVESSA_API_BASE_URL;
const char* const AppConfig::kMapaWeb = MARVESSA_MAPA_WEB_URL;
const char* const AppConfig::kTeselasPorDefecto = MARVESSA_MAPA_TESELAS_URL;
const char* const AppConfig::kComoLlegarPorDefecto = MARVESSA_MAPA_COMO_LLEGAR_URL;
const char* const AppConfig::kStunPorDefecto = MARVESSA_LLAMADAS_STUN;
const char* const AppConfig::kDominioDePaginas = MARVESSA_PAGINAS_DE_CITAS;
const char* const AppConfig::kDominioDeTiendas = MARVESSA_PAGINAS_DE_TIENDAS;
const char* const AppConfig::kPlantillaDeVentaDirecta = MARVESSA_VENTA_DIRECTA_PLANTILLA;
const char* const AppConfig::kMarcaDeVentaDirecta = MARVESSA_VENTA_DIRECTA_MARCA;
std::optional<QString> AppConfig::servidorGuardado_;

void AppConfig::cargarServidorGuardado() {
    QSettings preferencias;
    cargarServidorGuardado(preferencias);
}

void AppConfig::cargarServidorGuardado(QSettings& preferencias) {
    // Cleared first, so that a store that cannot be read, or a value of another type, leaves the
    // default in force even when an earlier load had found an address.
    servidorGuardado_.reset();
    if (preferencias.status() != QSettings::NoError) {
        qCWarning(lcSession)
            << "no se pudieron leer las preferencias; se usa el servidor por defecto";
        return;
    }
    const QVariant valor = preferencias.value(QString::fromLatin1(kClave));
    // A missing key gives an invalid QVariant, whose type is not QString, so it ends like a value
    // of another type: nothing is kept. An empty text is kept here, and apiBaseUrl passes over it.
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

namespace {

// The text saved under `clave`, trimmed; none when it is not a text or blank.
std::optional<QString> direccionGuardada(const QSettings& preferencias, const char* clave) {
    const QVariant valor = preferencias.value(QString::fromLatin1(clave));
    if (valor.typeId() != QMetaType::QString || valor.toString().trimmed().isEmpty()) {
        return std::nullopt;
    }
    return valor.toString().trimmed();
}

}  // namespace

QString AppConfig::mapaWeb() {
    const QSettings preferencias;
    return mapaWeb(preferencias);
}

QString AppConfig::mapaWeb(const QSettings& preferencias) {
    return direccionGuardada(preferencias, kClaveMapaWeb).value_or(QString::fromUtf8(kMapaWeb));
}

QString AppConfig::comoLlegar() {
    const QSettings preferencias;
    return comoLlegar(preferencias);
}

QString AppConfig::comoLlegar(const QSettings& preferencias) {
    return direccionGuardada(preferencias, kClaveComoLlegar)
        .value_or(QString::fromUtf8(kComoLlegarPorDefecto));
}

QString AppConfig::teselasDelMapa() {
    const QSettings preferencias;
    return teselasDelMapa(preferencias);
}

QString AppConfig::teselasDelMapa(const QSettings& preferencias) {
    return direccionGuardada(preferencias, kClaveTeselas)
        .value_or(QString::fromUtf8(kTeselasPorDefecto));
}

QString AppConfig::stunDeLlamadas() {
    const QSettings preferencias;
    return stunDeLlamadas(preferencias);
}

QString AppConfig::stunDeLlamadas(const QSettings& preferencias) {
    // Not read through direccionGuardada, because here an empty text is an answer: "" or "  "
    // returns an empty string instead of the build value. Only a missing key or a value that is
    // not a text falls through to the default.
    const QVariant valor = preferencias.value(QString::fromLatin1(kClaveStun));
    if (valor.typeId() == QMetaType::QString) {
        return valor.toString().trimmed();
    }
    return QString::fromLatin1(kStunPorDefecto);
}
