/*
 * Carries the calls for reading, starting, activating and switching off the second factor over the
 * shared ApiClient. Reading the state is a GET; the other three are POSTs that go through the
 * local enviar helper, and each picks its own fields from the answer. Activating and switching off
 * also hand back a token, which the caller must take over because nothing is kept here.
 */
#include "data/datasources/segundo_factor_remote_datasource.h"

#include "core/network/api_client.h"

#include <cmath>
#include <limits>

namespace {

// Truncated towards zero; 0 when absent or not a number.
int enteroTruncado(const Json& obj, std::string_view clave) {
    const Json& valor = miembro(obj, clave);
    if (!valor.is_number()) {
        return 0;
    }
    // Truncating before the range check lets 2147483647.9 pass as 2147483647.
    const double d = std::trunc(valor.get<double>());
    // Converting a double outside the range of int is undefined, so such a value becomes 0 instead
    // of being clamped: 3e9 gives 0, not the largest int.
    if (!std::isfinite(d) || d < std::numeric_limits<int>::min() ||
        d > std::numeric_limits<int>::max()) {
        return 0;
    }
    return int(d);
}

QCoro::Task<Json> enviar(ApiClient& api, QString ruta, std::optional<Json> cuerpo) {
    OpcionesDePost opciones;
    opciones.data = std::move(cuerpo);
    const Json respuesta = co_await api.post(ruta, opciones);
    co_return respuesta;
}

}  // namespace

QCoro::Task<EstadoSegundoFactor> SegundoFactorRemoteDataSource::estado() {
    const QString ruta = QStringLiteral("/api/admin/auth/2fa");
    const OpcionesDeGet opciones{.guardar = true};
    const Json respuesta = co_await api_.get(ruta, opciones);
    const Json& data = objeto(respuesta, "data");
    co_return EstadoSegundoFactor{booleano(data, "activado", false),
                                  enteroTruncado(data, "respaldosQueQuedan")};
}

QCoro::Task<InicioSegundoFactor> SegundoFactorRemoteDataSource::empezar() {
    const QString ruta = QStringLiteral("/api/admin/auth/2fa/empezar");
    const Json respuesta = co_await enviar(api_, ruta, std::nullopt);
    const Json& data = objeto(respuesta, "data");
    co_return InicioSegundoFactor{textoDe(data, "secreto"), textoDe(data, "url")};
}

QCoro::Task<ActivacionSegundoFactor> SegundoFactorRemoteDataSource::activar(QString codigo) {
    const QString ruta = QStringLiteral("/api/admin/auth/2fa/activar");
    const std::optional<Json> cuerpo = Json{{"codigo", codigo.trimmed().toStdString()}};
    const Json respuesta = co_await enviar(api_, ruta, cuerpo);
    ActivacionSegundoFactor activacion;
    // The backup codes lie inside "data", but the token is read from the top level of the answer.
    for (const Json& codigoDeRespaldo : lista(objeto(respuesta, "data"), "codigosDeRespaldo")) {
        activacion.codigos.append(textoDeValor(codigoDeRespaldo));
    }
    activacion.token = textoDe(respuesta, "token");
    co_return activacion;
}

QCoro::Task<QString> SegundoFactorRemoteDataSource::apagar(QString password) {
    const QString ruta = QStringLiteral("/api/admin/auth/2fa/apagar");
    // Goes exactly as typed, unlike the trimmed code in activar(), since spaces can belong to a
    // password.
    const std::optional<Json> cuerpo = Json{{"password", password.toStdString()}};
    const Json respuesta = co_await enviar(api_, ruta, cuerpo);
    co_return textoDe(respuesta, "token");
}

const Clock& SegundoFactorRemoteDataSource::reloj() const {
    return api_.reloj();
}
