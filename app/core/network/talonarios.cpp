/*
 * Works out which reserved numbers are still needed and returns the rest to the server.
 * soltarTalonario is the entry and only adds the error handling; soltar does the work in a fixed
 * order: read the meta entry, subtract what the queue uses, send, then rewrite the entry.
 * apartadosDe and enUso are the two sides of that subtraction. The entry is written last, so a
 * failure at an earlier step leaves it as it was.
 */
#include "core/network/talonarios.h"

#include "core/errors/api_exception.h"
#include "core/offline/sin_conexion.h"
#include "core/offline/sqlite.h"
#include "core/storage/en_hilo.h"
#include "core/utils/registro.h"

#include <QLatin1String>
#include <QSet>

#include <vector>

namespace {

void noSeSoltaron(const std::exception& error) {
    qCWarning(lcOffline).noquote() << "no se soltaron los números apartados:" << error.what();
}

// Lets every failure through to soltarTalonario. The texts come by value because the coroutine
// outlives its caller's temporaries, while `store` is a reference and must live until the end.
QCoro::Task<void> soltar(SinConexion& store, QPointer<QObject> cliente, QString usuario,
                         Talonario talonario, EnviarLiberacion enviar) {
    const std::optional<QString> guardados = co_await store.meta(usuario, talonario.meta);
    const std::vector<qint64> apartados = apartadosDe(guardados);
    if (apartados.empty()) {
        co_return;
    }
    const std::vector<OperacionGuardada> cola = co_await store.cola(usuario);
    const QSet<qint64> usados = enUso(cola, talonario.fragmento);
    Json libres = Json::array();
    Json siguen = Json::array();
    // With [7, 8, 9] stored and 8 named by a pending change, `libres` becomes [7, 9] and `siguen`
    // [8].
    for (const qint64 numero : apartados) {
        (usados.contains(numero) ? siguen : libres).push_back(numero);
    }
    const std::optional<QString> aparato = co_await store.dispositivo(usuario);
    // Tested after the last read from the store, since `cliente` may have gone during any of the
    // waits above.
    if (libres.empty() || !aparato || !cliente) {
        co_return;
    }
    const Json cuerpo = {{"dispositivo", aparato->toStdString()}, {"secuenciales", libres}};
    QCoro::Task<Json> envio = enviar(talonario.liberar, cuerpo);
    const Json respuesta = co_await envio;
    Q_UNUSED(respuesta);
    // Reached only when the request did not throw. An empty `siguen` is stored as "[]", which
    // apartadosDe reads as no numbers.
    const QString quedan = QString::fromStdString(siguen.dump());
    co_await store.ponerMeta(usuario, talonario.meta, quedan);
}

}  // namespace

Talonario Talonario::recetas() {
    return {QStringLiteral("apartados"), QStringLiteral("/recetas/"),
            QStringLiteral("/api/admin/historia/recetas/liberar")};
}

Talonario Talonario::certificados() {
    return {QStringLiteral("apartados_certificados"), QStringLiteral("/certificados/"),
            QStringLiteral("/api/admin/historia/certificados/liberar")};
}

std::vector<qint64> apartadosDe(const std::optional<QString>& guardados) {
    const std::optional<Json> lista = parsear(guardados.value_or(QStringLiteral("[]")).toUtf8());
    std::vector<qint64> apartados;
    if (lista && lista->is_array()) {
        for (const Json& numero : *lista) {
            if (numero.is_number()) {
                apartados.push_back(numero.get<qint64>());
            }
        }
    }
    return apartados;
}

std::optional<qint64> apartadoDe(const QString& cuerpo) {
    const std::optional<Json> objeto = parsear(cuerpo.toUtf8());
    if (!objeto || !objeto->is_object() || !miembro(*objeto, "apartado").is_number()) {
        return std::nullopt;
    }
    return miembro(*objeto, "apartado").get<qint64>();
}

// A change has to pass all four tests; an operation that is no longer pending does not hold its
// number back.
QSet<qint64> enUso(const std::vector<OperacionGuardada>& cola, const QString& fragmento) {
    QSet<qint64> usados;
    for (const OperacionGuardada& operacion : cola) {
        if (!operacion.pendiente() || !operacion.ruta.contains(fragmento) ||
            !operacion.ruta.endsWith(QLatin1String("/emitir")) || !operacion.cuerpo) {
            continue;
        }
        if (const std::optional<qint64> numero = apartadoDe(*operacion.cuerpo)) {
            usados.insert(*numero);
        }
    }
    return usados;
}

QCoro::Task<void> soltarTalonario(SinConexion& store, QPointer<QObject> cliente, QString usuario,
                                  Talonario talonario, EnviarLiberacion enviar) {
    // Only these four kinds of failure are logged and dropped; another exception type still
    // reaches the caller.
    try {
        co_await soltar(store, std::move(cliente), std::move(usuario), std::move(talonario),
                        std::move(enviar));
    } catch (const ApiException& e) {
        noSeSoltaron(e);
    } catch (const ErrorDelAlmacen& e) {
        noSeSoltaron(e);
    } catch (const ErrorDeAlmacenSeguro& e) {
        noSeSoltaron(e);
    } catch (const Json::exception& e) {
        noSeSoltaron(e);
    }
}
