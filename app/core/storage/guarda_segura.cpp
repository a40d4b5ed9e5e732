/*
 * Keeps one JSON entry per e-mail in the secure store and turns it back into a typed value. A
 * write goes from toJson through enHilo to the store; a read comes back through parsear and
 * fromJson, which checks the fields before it builds anything. Reads answer nullopt when the store
 * fails or the text is invalid, while writes, removals and listings hand the store's result to
 * exigir. Nothing is cached, so each call reaches the store.
 */
#include "core/storage/guarda_segura.h"

#include "core/storage/en_hilo.h"

#include <cstdint>
#include <limits>

namespace {

// Only a JSON integer within `T`: 3.0 and "3" are not one.
template <class T>
std::optional<T> enteroDe(const Json& obj, std::string_view clave) {
    const Json& valor = miembro(obj, clave);
    // The JSON library's is_number_integer is also true for unsigned values, so this test has to
    // come first: a number above the int64 range would otherwise be read as signed and wrap. For
    // int, 2147483647 passes and 2147483648 gives nullopt.
    if (valor.is_number_unsigned()) {
        const auto n = valor.get<std::uint64_t>();
        if (n > std::uint64_t(std::numeric_limits<T>::max())) {
            return std::nullopt;
        }
        return T(n);
    }
    if (valor.is_number_integer()) {
        const auto n = valor.get<std::int64_t>();
        if (n < std::int64_t(std::numeric_limits<T>::min()) ||
            n > std::int64_t(std::numeric_limits<T>::max())) {
            return std::nullopt;
        }
        return T(n);
    }
    return std::nullopt;
}

constexpr int kIntentosDeListar = 3;

}  // namespace

LlaveDeEntrada LlaveDeEntrada::conFallos(int nuevos) const {
    LlaveDeEntrada copia = *this;
    copia.fallos = nuevos;
    return copia;
}

Json LlaveDeEntrada::toJson() const {
    Json json = Json::object();
    json["usuario"] = usuario.toStdString();
    json["cuenta"] = cuenta.toStdString();
    json["token"] = token.toStdString();
    json["sal"] = sal.toStdString();
    json["verificador"] = verificador.toStdString();
    json["vueltas"] = vueltas;
    json["fallos"] = fallos;
    json["conConexion"] = conConexion.toMSecsSinceEpoch();
    return json;
}

std::optional<LlaveDeEntrada> LlaveDeEntrada::fromJson(const Json& json) {
    if (!json.is_object()) {
        return std::nullopt;
    }
    // cuenta is not in this list because an entry may lack it; without the four named here as
    // strings the entry is refused.
    for (const char* clave : {"usuario", "token", "sal", "verificador"}) {
        if (!miembro(json, clave).is_string()) {
            return std::nullopt;
        }
    }
    const std::optional<int> vueltas = enteroDe<int>(json, "vueltas");
    const std::optional<int> fallos = enteroDe<int>(json, "fallos");
    const std::optional<qint64> ms = enteroDe<qint64>(json, "conConexion");
    // At least one round is required, so a vueltas of 0 or less refuses the entry, while fallos
    // may be 0.
    if (!vueltas || *vueltas <= 0 || !fallos || !ms) {
        return std::nullopt;
    }
    LlaveDeEntrada llave;
    llave.usuario = textoDe(json, "usuario");
    llave.cuenta = textoDe(json, "cuenta");
    llave.token = textoDe(json, "token");
    llave.sal = textoDe(json, "sal");
    llave.verificador = textoDe(json, "verificador");
    llave.vueltas = *vueltas;
    llave.fallos = *fallos;
    // The milliseconds name an instant, so an entry written in one time zone reads back as the
    // same moment in another.
    llave.conConexion = QDateTime::fromMSecsSinceEpoch(*ms).toLocalTime();
    return llave;
}

QString GuardaSegura::nombre(const QString& email) {
    return QString::fromLatin1(kPrefijo) + email;
}

QCoro::Task<std::optional<LlaveDeEntrada>> GuardaSegura::leer(QString email) {
    // Named locals only around co_await (docs/hacking.md, compiler traps).
    const QString clave = nombre(email);
    const auto leido = co_await enHilo(&SecureStorage::read, store_, trabajos_, clave);
    if (!leido.ok() || !leido.value) {
        co_return std::nullopt;
    }
    const std::optional<Json> json = parsear(leido.value->toUtf8());
    if (!json) {
        co_return std::nullopt;
    }
    co_return LlaveDeEntrada::fromJson(*json);
}

QCoro::Task<void> GuardaSegura::guardar(QString email, LlaveDeEntrada llave) {
    const QString clave = nombre(email);
    const QString texto = QString::fromStdString(llave.toJson().dump());
    const SecureStorageResult escrito =
        co_await enHilo(&SecureStorage::write, store_, trabajos_, clave, texto);
    exigir(escrito);
}

QCoro::Task<void> GuardaSegura::borrar(QString email) {
    const QString clave = nombre(email);
    const SecureStorageResult borrado =
        co_await enHilo(&SecureStorage::remove, store_, trabajos_, clave);
    exigir(borrado);
}

QCoro::Task<QStringList> GuardaSegura::correos() {
    // This listing counts as attempt 1, so with kIntentosDeListar at 3 the loop adds at most two
    // more.
    auto claves = co_await enHilo(&SecureStorage::keys, store_, trabajos_);
    // The Secret Service fails a listing when an item is deleted while it runs; the next
    // listing sees the settled store. Locked or missing stores are not retried.
    for (int intento = 1;
         intento < kIntentosDeListar && claves.status == SecureStorageStatus::failed; ++intento) {
        auto otra = co_await enHilo(&SecureStorage::keys, store_, trabajos_);
        claves = std::move(otra);
    }
    // Judges the last listing made; failures of earlier attempts are forgotten.
    exigir(claves);
    // The prefix has 21 characters, so mid(21) leaves the e-mail exactly as nombre received it.
    const qsizetype largo = qsizetype(qstrlen(kPrefijo));
    QStringList lista;
    for (const QString& clave : claves.value) {
        if (clave.startsWith(QLatin1String(kPrefijo))) {
            lista.append(clave.mid(largo));
        }
    }
    co_return lista;
}
