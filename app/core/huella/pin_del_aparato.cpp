/*
 * Stores a six-digit PIN per user in secure storage, as a salted slow hash with a failure count,
 * and checks attempts against it. PinesSeguros moves text in and out of the store on a worker,
 * Registro converts between that text and its fields, and PinDelAparato applies the rules.
 * Setting, checking and removing are queued on the user's chain, so two checks cannot start from
 * the same count. The steps that derive a key confirm through presencia_ that the object is still
 * there before they write.
 */
#include "core/huella/pin_del_aparato.h"

#include "core/huella/huella.h"
#include "core/storage/en_hilo.h"
#include "core/utils/json.h"
#include "core/utils/registro.h"

#include <QRegularExpression>

// The stored form of one PIN. The number of rounds travels with the hash so that a check repeats
// the derivation that produced it.
struct PinDelAparato::Registro {
    QString sal;
    QString verificador;
    qint64 vueltas = 0;
    qint64 fallos = 0;

    QString texto() const {
        const Json json = {{"sal", sal.toStdString()},
                           {"verificador", verificador.toStdString()},
                           {"vueltas", vueltas},
                           {"fallos", fallos}};
        return QString::fromStdString(json.dump());
    }

    // Text that does not parse, or whose fields have the wrong type, yields none, which the
    // callers treat the same as having no PIN.
    static std::optional<Registro> de(const QString& texto) {
        const std::optional<Json> json = parsear(texto.toUtf8());
        if (!json || !json->is_object()) {
            return std::nullopt;
        }
        const Json& sal = miembro(*json, "sal");
        const Json& verificador = miembro(*json, "verificador");
        const Json& vueltas = miembro(*json, "vueltas");
        const Json& fallos = miembro(*json, "fallos");
        if (!sal.is_string() || !verificador.is_string() || !vueltas.is_number_integer() ||
            !fallos.is_number_integer()) {
            return std::nullopt;
        }
        return Registro{QString::fromStdString(sal.get<std::string>()),
                        QString::fromStdString(verificador.get<std::string>()),
                        vueltas.get<qint64>(), fallos.get<qint64>()};
    }
};

QString mensajeDePinEquivocado(int intentosRestantes) {
    if (intentosRestantes == 1) {
        return QStringLiteral("PIN incorrecto. Te queda 1 intento.");
    }
    return QStringLiteral("PIN incorrecto. Te quedan %1 intentos.").arg(intentosRestantes);
}

QString ResultadoPin::mensaje() const {
    switch (tipo) {
        case TipoDePin::ok:
            return {};
        case TipoDePin::equivocado:
            return mensajeDePinEquivocado(intentosRestantes);
        case TipoDePin::borrado:
            return QStringLiteral("Demasiados intentos: el PIN se borró. Entra con tu contraseña.");
        // Shares the closing message below, which also gives the function a return value for every
        // path.
        case TipoDePin::sinPin:
            break;
    }
    return QStringLiteral("Esta cuenta no tiene PIN en este aparato.");
}

QString PinesSeguros::nombre(const QString& usuario) {
    return QLatin1String(kPrefijo) + usuario;
}

QCoro::Task<std::optional<QString>> PinesSeguros::leer(QString usuario) {
    const QString clave = nombre(usuario);
    const SecureStorageAnswer<std::optional<QString>> respuesta =
        co_await enHilo(&SecureStorage::read, store_, trabajos_, clave);
    // A failed read is logged and reported as no PIN, whereas guardar and borrar pass their result
    // to exigir.
    if (!respuesta.ok()) {
        qCWarning(lcStorage) << "El llavero no dio el PIN del aparato:" << respuesta.message;
        co_return std::nullopt;
    }
    co_return respuesta.value;
}

QCoro::Task<void> PinesSeguros::guardar(QString usuario, QString texto) {
    const QString clave = nombre(usuario);
    const SecureStorageResult r =
        co_await enHilo(&SecureStorage::write, store_, trabajos_, clave, texto);
    exigir(r);
}

QCoro::Task<void> PinesSeguros::borrar(QString usuario) {
    const QString clave = nombre(usuario);
    const SecureStorageResult r = co_await enHilo(&SecureStorage::remove, store_, trabajos_, clave);
    exigir(r);
}

bool PinDelAparato::valido(const QString& pin) {
    // Anchored at both ends: "$" alone would let a trailing newline through.
    static const QRegularExpression seisCifras(
        QRegularExpression::anchoredPattern(QStringLiteral("[0-9]{6}")));
    return seisCifras.match(pin).hasMatch();
}

QCoro::Task<std::optional<PinDelAparato::Registro>> PinDelAparato::registroDe(QString usuario) {
    const std::optional<QString> texto = co_await pines_.leer(usuario);
    if (!texto) {
        co_return std::nullopt;
    }
    co_return Registro::de(*texto);
}

QCoro::Task<void> PinDelAparato::poner(QString usuario, QString pin) {
    return cadenaDe(usuario).encadenar([this, usuario, pin] { return pasoPoner(usuario, pin); });
}

QCoro::Task<ResultadoPin> PinDelAparato::comprobar(QString usuario, QString pin) {
    return cadenaDe(usuario).encadenar(
        [this, usuario, pin] { return pasoComprobar(usuario, pin); });
}

QCoro::Task<void> PinDelAparato::quitar(QString usuario) {
    return cadenaDe(usuario).encadenar([this, usuario] { return pasoQuitar(usuario); });
}

QCoro::Task<bool> PinDelAparato::tiene(QString usuario) {
    // Reads without queueing on the chain, so it reflects what is stored at that moment, not a
    // change still waiting its turn.
    const std::optional<Registro> registro = co_await registroDe(usuario);
    co_return registro.has_value();
}

QCoro::Task<std::optional<QString>> PinDelAparato::marca(QString usuario) {
    const std::optional<Registro> registro = co_await registroDe(usuario);
    if (!registro) {
        co_return std::nullopt;
    }
    // The salt serves as the mark: pasoPoner draws a new one for every PIN, even if the digits
    // repeat, while the updates of the failure count keep it.
    co_return registro->sal;
}

QCoro::Task<void> PinDelAparato::pasoPoner(QString usuario, QString pin) {
    // Checked when the step runs, so a malformed PIN reaches the caller as an exception from the
    // awaited task and the stored record is untouched.
    if (!valido(pin)) {
        throw ErrorDeFormato("El PIN son 6 cifras");
    }
    const Presencia::Testigo vivo = presencia_.testigo();
    const QByteArray sal = bytesAlAzar(kLargoDeSal);
    const int vueltas = vueltas_;
    const QByteArray verificador = co_await huellaLenta(pin, sal, vueltas);
    vivo.exigir();
    const Registro registro{aHex(sal), aHex(verificador), vueltas, 0};
    const QString texto = registro.texto();
    co_await pines_.guardar(usuario, texto);
}

QCoro::Task<ResultadoPin> PinDelAparato::pasoComprobar(QString usuario, QString pin) {
    const Presencia::Testigo vivo = presencia_.testigo();
    const std::optional<Registro> registro = co_await registroDe(usuario);
    if (!registro) {
        co_return ResultadoPin{TipoDePin::sinPin, 0};
    }
    // Malformed hexadecimal makes deHex throw, so a damaged record ends the check with an
    // exception and no failure is counted.
    const QByteArray sal = deHex(registro->sal);
    const QByteArray esperado = deHex(registro->verificador);
    const int vueltas = int(registro->vueltas);
    // The format is not checked here; text that is not six digits is derived like any other and
    // counts as a failed attempt.
    const QByteArray dado = co_await huellaLenta(pin, sal, vueltas);
    // The counts are written through the record's owner.
    vivo.exigir();
    if (igualesSinPrisa(dado, esperado)) {
        // The record is rewritten only when there are failures to clear; salt and hash stay the
        // same, so the mark does too.
        if (registro->fallos != 0) {
            Registro limpio = *registro;
            limpio.fallos = 0;
            const QString texto = limpio.texto();
            co_await pines_.guardar(usuario, texto);
        }
        co_return ResultadoPin{TipoDePin::ok, 0};
    }
    const qint64 fallos = registro->fallos + 1;
    // The failure that reaches the limit deletes the record instead of storing the count. A record
    // at kIntentos - 1 is therefore erased by one more wrong PIN, and an answer of equivocado has
    // at least 1 attempt left.
    if (fallos >= kIntentos) {
        co_await pines_.borrar(usuario);
        co_return ResultadoPin{TipoDePin::borrado, 0};
    }
    Registro contado = *registro;
    contado.fallos = fallos;
    const QString texto = contado.texto();
    // Saved before answering, so the next check in the chain reads the raised count.
    co_await pines_.guardar(usuario, texto);
    co_return ResultadoPin{TipoDePin::equivocado, int(kIntentos - fallos)};
}

QCoro::Task<void> PinDelAparato::pasoQuitar(QString usuario) {
    co_await pines_.borrar(usuario);
}
