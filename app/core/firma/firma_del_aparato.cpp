/*
 * Runs the device-signature calls over one method channel and turns each answer into a value or a
 * typed exception. A call picks its messenger with mensajeroPara, packs its arguments in a map and
 * awaits a LlamadaAlCanal. It then sorts the answer: error answers first where the call has its
 * own failure for them, valorDe for the other failures, and last the type of the value. The calls
 * read their object's members only before the co_await; what follows works on the coroutine's own
 * locals.
 */
#include "core/firma/firma_del_aparato.h"

#include "core/firma/certificado.h"

#include "binary_messenger.h"
#include "encodable_value.h"
#include "method_channel.h"

#include <coroutine>
#include <memory>
#include <optional>
#include <utility>

namespace {

constexpr char kCanal[] = "velarix/firma";
constexpr char kSinFirma[] = "El sistema no devolvió la firma.";

// Not owned: whoever sets it keeps it alive while calls may use it. Until then it is null, and
// calls without a messenger of their own fail.
BinaryMessenger* mensajeroComun = nullptr;

// Awaits the one answer of a call on the channel. The messenger answers on a later turn of
// the event loop; one that answers at once does not suspend the caller at all.
class LlamadaAlCanal {
public:
    LlamadaAlCanal(BinaryMessenger& mensajero, std::string metodo, EncodableValue argumentos)
        : mensajero_(mensajero),
          metodo_(std::move(metodo)),
          argumentos_(std::move(argumentos)),
          estado_(std::make_shared<Estado>()) {}

    bool await_ready() const noexcept { return false; }

    // The request goes out here, not in the constructor. The handle is stored first because the
    // answer may arrive inside invokeMethod; suspendido is still false then, so the callback only
    // stores the answer and returning false lets the caller go on. Resuming from inside would run
    // the coroutine, and could destroy this awaiter, while this function is still executing.
    bool await_suspend(std::coroutine_handle<> quien) {
        estado_->quien = quien;
        MethodChannel canal(mensajero_, QString::fromLatin1(kCanal));
        // The callback shares ownership of the state and never touches the awaiter or the local
        // channel object. Nothing is locked, so the answer has to arrive on the calling thread.
        canal.invokeMethod(metodo_, argumentos_,
                           [estado = estado_](const MethodResponse& respuesta) {
                               estado->respuesta = respuesta;
                               if (estado->suspendido) {
                                   estado->quien.resume();
                               }
                           });
        // Releases the awaiter's arguments, which for importar include the password, instead of
        // holding them for the whole wait.
        argumentos_ = {};
        if (estado_->respuesta) {
            return false;
        }
        estado_->suspendido = true;
        return true;
    }

    // Moves the answer out, so it can be taken once. Both paths have filled it by now: before the
    // false return, or just before resume.
    MethodResponse await_resume() { return std::move(*estado_->respuesta); }

private:
    struct Estado {
        std::optional<MethodResponse> respuesta;
        std::coroutine_handle<> quien;
        bool suspendido = false;
    };

    BinaryMessenger& mensajero_;
    std::string metodo_;
    EncodableValue argumentos_;
    std::shared_ptr<Estado> estado_;
};

// With neither messenger the failure is the same as for a channel nobody handles. It is thrown
// inside a coroutine, so it reaches whoever awaits the task.
BinaryMessenger& mensajeroPara(BinaryMessenger* dado, const char* metodo) {
    BinaryMessenger* mensajero = dado ? dado : FirmaDelAparato::mensajeroPorOmision();
    if (!mensajero) {
        throw MetodoNoImplementado(QString::fromLatin1(metodo));
    }
    return *mensajero;
}

// The value of a successful answer. Not implemented and undecodable answers throw the
// channel's own failures; error answers are the caller's to read first.
const EncodableValue& valorDe(const MethodResponse& respuesta, const char* metodo) {
    if (const EncodableValue* valor = respuesta.result()) {
        return *valor;
    }
    if (respuesta.isNotImplemented()) {
        throw MetodoNoImplementado(QString::fromLatin1(metodo));
    }
    // Reached from existe and quitar only; firmar and importar turn error answers into their own
    // failures before calling valorDe.
    if (const MethodResponse::Error* error = respuesta.error()) {
        throw ErrorDelCanal(fromUtf8String(error->code), fromUtf8String(error->message));
    }
    throw RespuestaDeOtroTipo(fromUtf8String(respuesta.malformed()->reason));
}

// The error's message, or `porOmision` when it came without one.
QString mensajeDe(const MethodResponse::Error& error, const char* porOmision) {
    return error.message.empty() ? QString::fromUtf8(porOmision) : fromUtf8String(error.message);
}

}  // namespace

// value(0) yields an empty array for an empty chain, where at(0) would assert, and leaves the
// outcome to leer.
CertificadoFirma FirmaCargada::certificado() const {
    return CertificadoFirma::leer(cadena.value(0));
}

ClaveDeFirmaIncorrecta::ClaveDeFirmaIncorrecta()
    : std::runtime_error("La clave no es la de esta firma.") {}

FirmaNoCargada::FirmaNoCargada(const QString& mensaje)
    : std::runtime_error(mensaje.toStdString()) {}

MetodoNoImplementado::MetodoNoImplementado(const QString& metodo)
    : std::runtime_error(QStringLiteral("El canal %1 no atiende \"%2\".")
                             .arg(QString::fromLatin1(kCanal), metodo)
                             .toStdString()) {}

ErrorDelCanal::ErrorDelCanal(QString codigo, const QString& mensaje)
    : std::runtime_error(mensaje.toStdString()), codigo(std::move(codigo)) {}

RespuestaDeOtroTipo::RespuestaDeOtroTipo(const QString& detalle)
    : std::runtime_error(QStringLiteral("El canal %1 respondió algo inesperado: %2")
                             .arg(QString::fromLatin1(kCanal), detalle)
                             .toStdString()) {}

void FirmaDelAparato::usarMensajero(BinaryMessenger* mensajero) {
    mensajeroComun = mensajero;
}

BinaryMessenger* FirmaDelAparato::mensajeroPorOmision() {
    return mensajeroComun;
}

FirmanteDelAparato::FirmanteDelAparato(QString alias, QList<QByteArray> cadena,
                                       BinaryMessenger* mensajero)
    : alias(std::move(alias)), cadena(std::move(cadena)), mensajero_(mensajero) {}

// The bytes come by value because the coroutine outlives the calling expression: a reference could
// dangle once it suspends.
QCoro::Task<QByteArray> FirmanteDelAparato::firmar(QByteArray datos) const {
    BinaryMessenger& mensajero = mensajeroPara(mensajero_, "firmar");
    EncodableValue argumentos = EncodableMap{{"alias", alias}, {"datos", datos}};
    LlamadaAlCanal llamada(mensajero, "firmar", std::move(argumentos));
    const MethodResponse respuesta = co_await llamada;
    if (const MethodResponse::Error* error = respuesta.error()) {
        throw FirmaNoCargada(mensajeDe(*error, "No se pudo firmar."));
    }
    const EncodableValue& valor = valorDe(respuesta, "firmar");
    // Null and zero-length bytes both mean that no signature was made and give the user-facing
    // failure; a value of another type is a channel fault instead.
    if (valor.isNull()) {
        throw FirmaNoCargada(QString::fromUtf8(kSinFirma));
    }
    const std::optional<QByteArray> firma = asQByteArray(valor);
    if (!firma) {
        throw RespuestaDeOtroTipo(QStringLiteral("\"firmar\" no dio bytes"));
    }
    if (firma->isEmpty()) {
        throw FirmaNoCargada(QString::fromUtf8(kSinFirma));
    }
    co_return *firma;
}

QCoro::Task<FirmaCargada> FirmaDelAparato::importar(QByteArray p12, QString clave) const {
    BinaryMessenger& mensajero = mensajeroPara(mensajero_, "importar");
    EncodableValue argumentos = EncodableMap{{"p12", p12}, {"clave", clave}};
    LlamadaAlCanal llamada(mensajero, "importar", std::move(argumentos));
    const MethodResponse respuesta = co_await llamada;
    if (const MethodResponse::Error* error = respuesta.error()) {
        // Only the code "clave" means a wrong password, and the host's text is dropped for it.
        // Other codes keep their message, if they have one.
        if (error->code == "clave") {
            throw ClaveDeFirmaIncorrecta();
        }
        throw FirmaNoCargada(mensajeDe(*error, "No se pudo cargar la firma."));
    }
    const EncodableValue& valor = valorDe(respuesta, "importar");
    const EncodableMap vacio;
    // A null answer is read as an empty map, so it ends in the missing-signature failure below
    // rather than in a wrong-type one.
    const EncodableMap* mapa = valor.isNull() ? &vacio : valor.as<EncodableMap>();
    if (!mapa) {
        throw RespuestaDeOtroTipo(QStringLiteral("\"importar\" no dio un mapa"));
    }
    std::optional<QString> alias;
    if (const EncodableValue* valorAlias = mapa->find("alias");
        valorAlias && !valorAlias->isNull()) {
        alias = asQString(*valorAlias);
        if (!alias) {
            throw RespuestaDeOtroTipo(QStringLiteral("el alias no es un texto"));
        }
    }
    QList<QByteArray> cadena;
    if (const EncodableValue* valorCadena = mapa->find("cadena");
        valorCadena && !valorCadena->isNull()) {
        const EncodableList* elementos = valorCadena->as<EncodableList>();
        if (!elementos) {
            throw RespuestaDeOtroTipo(QStringLiteral("la cadena no es una lista"));
        }
        for (const EncodableValue& elemento : *elementos) {
            const std::optional<QByteArray> der = asQByteArray(elemento);
            if (!der) {
                throw RespuestaDeOtroTipo(
                    QStringLiteral("un certificado de la cadena no son bytes"));
            }
            cadena.append(*der);
        }
    }
    // A missing or null alias, a missing or null chain and an empty list all end here: an alias
    // with an empty "cadena" is refused, so a FirmaCargada built here has at least one
    // certificate.
    if (!alias || cadena.isEmpty()) {
        throw FirmaNoCargada(QString::fromUtf8(kSinFirma));
    }
    // Optional detail: absent or anything but true counts as false and does not fail the import.
    const EncodableValue* enHardware = mapa->find("enHardware");
    FirmaCargada cargada{enHardware && *enHardware == EncodableValue(true), *alias, cadena};
    co_return cargada;
}

QCoro::Task<bool> FirmaDelAparato::existe(QString alias) const {
    BinaryMessenger& mensajero = mensajeroPara(mensajero_, "existe");
    EncodableValue argumentos = EncodableMap{{"alias", alias}};
    LlamadaAlCanal llamada(mensajero, "existe", std::move(argumentos));
    const MethodResponse respuesta = co_await llamada;
    const EncodableValue& valor = valorDe(respuesta, "existe");
    if (valor.isNull()) {
        co_return false;
    }
    const bool* existe = valor.as<bool>();
    if (!existe) {
        throw RespuestaDeOtroTipo(QStringLiteral("\"existe\" no dio un booleano"));
    }
    co_return *existe;
}

QCoro::Task<void> FirmaDelAparato::quitar(QString alias) const {
    BinaryMessenger& mensajero = mensajeroPara(mensajero_, "quitar");
    EncodableValue argumentos = EncodableMap{{"alias", alias}};
    LlamadaAlCanal llamada(mensajero, "quitar", std::move(argumentos));
    const MethodResponse respuesta = co_await llamada;
    // Called for its exceptions alone; whatever value a successful answer carries is ignored.
    valorDe(respuesta, "quitar");
}
