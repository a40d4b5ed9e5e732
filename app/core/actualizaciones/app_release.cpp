#include "core/actualizaciones/app_release.h"

#include <QRegularExpression>

namespace {

[[noreturn]] void invalida() {
    throw ErrorDeFormato("Información de versión inválida");
}

// A JSON integer (12.0 is not one) of at least `minimo`.
qint64 entero(const Json& json, const char* clave, qint64 minimo) {
    const auto en = json.find(clave);
    if (en == json.end() || !en->is_number_integer()) {
        invalida();
    }
    if (en->is_number_unsigned() && en->get<std::uint64_t>() > std::uint64_t(INT64_MAX)) {
        invalida();
    }
    const qint64 valor = en->get<qint64>();
    if (valor < minimo) {
        invalida();
    }
    return valor;
}

QString texto(const Json& json, const char* clave) {
    const auto en = json.find(clave);
    if (en == json.end() || !en->is_string()) {
        invalida();
    }
    return QString::fromStdString(en->get<std::string>());
}

}  // namespace

AppRelease AppRelease::parse(const Json& json) {
    if (!json.is_object()) {
        invalida();
    }
    AppRelease r;
    r.version = texto(json, "version");
    if (r.version.isEmpty()) {
        invalida();
    }
    r.buildNumber = entero(json, "buildNumber", 1);
    if (texto(json, "installerPath") != QLatin1String(kRutaDelInstalador)) {
        invalida();
    }
    static const QRegularExpression kHex(QStringLiteral("^[a-fA-F0-9]{64}$"));
    r.sha256 = texto(json, "sha256");
    if (!kHex.match(r.sha256).hasMatch()) {
        invalida();
    }
    r.sha256 = r.sha256.toLower();
    r.size = entero(json, "size", 1);
    r.minimo = json.contains("minimo") ? entero(json, "minimo", 0) : 0;
    return r;
}
