/*
 * Turns each way a server call can fail into an ApiException that carries the sentence for the
 * user, a kind and, when there was an answer, its status. fromTransport sorts by the kind of
 * failure and hands answered requests to fromResponse, which starts from a sentence chosen by
 * status and lets the JSON body replace it and add field errors. The failures the client raises
 * itself have fixed sentences and no status. FieldErrors is a vector searched from the front,
 * which keeps the order of insertion.
 */
#include "core/errors/api_exception.h"

#include "core/utils/json.h"

#include <QStringList>

namespace {

// A missing status arrives here as 0 and gets the generic sentence, as 418 does; 503 gets the one
// for server errors.
QString mensajePorEstado(int status) {
    switch (status) {
        case 400:
            return QStringLiteral("La petición contiene datos inválidos.");
        case 401:
            return QStringLiteral("Sesión expirada o credenciales incorrectas.");
        case 403:
            return QStringLiteral("No tienes permisos para realizar esta acción.");
        case 404:
            return QStringLiteral("El recurso solicitado no existe.");
        case 409:
            return QStringLiteral("El registro ya existe o está en conflicto.");
        case 422:
            return QStringLiteral("Revisa los campos del formulario.");
        default:
            return status >= 500
                       ? QStringLiteral("Error interno del servidor. Inténtalo más tarde.")
                       : QStringLiteral("Ocurrió un error inesperado.");
    }
}

// The body as a JSON object, or nothing when it is not strict UTF-8, not JSON or not an object.
// The parser itself refuses malformed UTF-8 (overlong forms and surrogates included).
std::optional<Json> cuerpoObjeto(const QByteArray& body) {
    std::optional<Json> doc = parsear(body);
    if (!doc || !doc->is_object()) {
        return std::nullopt;
    }
    return doc;
}

// For failures with no answer behind them: the status stays none, so toString() prints
// "ApiException(null): " before the sentence.
ApiException constante(ApiErrorType type, const char* message) {
    return ApiException(QString::fromUtf8(message), std::nullopt, type);
}

}  // namespace

QString toString(ApiErrorType type) {
    switch (type) {
        case ApiErrorType::network:
            return QStringLiteral("ApiErrorType.network");
        case ApiErrorType::timeout:
            return QStringLiteral("ApiErrorType.timeout");
        case ApiErrorType::unauthorized:
            return QStringLiteral("ApiErrorType.unauthorized");
        case ApiErrorType::server:
            return QStringLiteral("ApiErrorType.server");
        case ApiErrorType::unknown:
            return QStringLiteral("ApiErrorType.unknown");
        case ApiErrorType::cancelled:
            return QStringLiteral("ApiErrorType.cancelled");
    }
    // Reached only with a value outside the enum. The switch has no default, so compilers can warn
    // when a new kind is left out.
    return {};
}

FieldErrors::FieldErrors(std::initializer_list<Entry> entries) {
    // Goes through insert so that repeated fields merge: {a, 1}, {b, 2}, {a, 3} ends as a = 3, b =
    // 2, with a still first.
    for (const Entry& e : entries) {
        insert(e.first, e.second);
    }
}

void FieldErrors::insert(const QString& field, const QString& message) {
    for (Entry& e : entries_) {
        if (e.first == field) {
            e.second = message;
            return;
        }
    }
    entries_.emplace_back(field, message);
}

std::optional<QString> FieldErrors::value(QStringView field) const {
    for (const Entry& e : entries_) {
        if (e.first == field) {
            return e.second;
        }
    }
    return std::nullopt;
}

std::optional<FieldErrors::Entry> FieldErrors::first() const {
    if (entries_.empty()) {
        return std::nullopt;
    }
    return entries_.front();
}

// utf8_ is made from the member message_, since the parameter has already been moved from; this
// relies on message_ being declared before it. The bytes are kept in a member because what()
// returns a pointer into them, which must last as long as the exception.
ApiException::ApiException(QString message, std::optional<int> statusCode, ApiErrorType type,
                           FieldErrors errors, bool necesitaSegundoFactor)
    : message_(std::move(message)),
      statusCode_(statusCode),
      type_(type),
      errors_(std::move(errors)),
      necesitaSegundoFactor_(necesitaSegundoFactor),
      utf8_(message_.toUtf8()) {}

std::optional<QString> ApiException::firstError() const {
    if (auto entry = errors_.first()) {
        return entry->second;
    }
    return std::nullopt;
}

QString ApiException::toString() const {
    const QString status = statusCode_ ? QString::number(*statusCode_) : QStringLiteral("null");
    return QStringLiteral("ApiException(") + status + QStringLiteral("): ") + message_;
}

ApiException ApiException::fromTransport(const TransportFailure& failure) {
    using Kind = TransportFailure::Kind;
    switch (failure.kind) {
        case Kind::badCertificate:
            return constante(ApiErrorType::network, "Certificado SSL no válido.");
        case Kind::badResponse:
            return fromResponse(failure.status, failure.body);
        case Kind::cancelled:
            return constante(ApiErrorType::cancelled, "Petición cancelada.");
        case Kind::timeout:
            return constante(ApiErrorType::timeout, "El servidor tardó demasiado en responder.");
        // These kinds have no sentence of their own: they leave the switch for the connection
        // message after it.
        case Kind::connectionError:
        case Kind::other:
            break;
    }
    return constante(ApiErrorType::network,
                     "No se pudo conectar con el servidor. Revisa tu conexión o la URL de la API.");
}

// The body only refines what the status already gives. A 422 with "message": "Faltan datos" and
// "errors": {"email": ["Requerido", "Muy corto"]} ends with that message, the entry email =
// "Requerido, Muy corto" and the type server. With an unreadable body it would keep the sentence
// for 422 and have no field errors.
ApiException ApiException::fromResponse(std::optional<int> status, const QByteArray& body) {
    QString message = mensajePorEstado(status.value_or(0));
    FieldErrors errors;

    if (const std::optional<Json> obj = cuerpoObjeto(body)) {
        // "error" is read only when "message" is absent or null, whatever "message" holds.
        const Json& mensaje = miembro(*obj, "message");
        const Json& servidor = mensaje.is_null() ? miembro(*obj, "error") : mensaje;
        if (servidor.is_string()) {
            const QString texto = textoDeValor(servidor);
            // A blank text would leave the user with an empty notice, so the status sentence
            // stays. It also stays when "message" holds something other than text, such as a
            // number, and "error" is not tried then.
            if (!texto.trimmed().isEmpty()) {
                message = texto;
            }
        }

        // Settled before the field errors are read, so this exception carries none. Its type is
        // unauthorized whatever the status, so callers should test the flag to tell it from an
        // ended session.
        if (booleano(*obj, "necesitaSegundoFactor", false)) {
            return ApiException(message, status, ApiErrorType::unauthorized, {}, true);
        }

        for (const auto& [campo, valor] : objeto(*obj, "errors").items()) {
            QString texto;
            // A field may bring several messages; they are joined into one text because
            // FieldErrors holds a single message for each field.
            if (valor.is_array()) {
                QStringList partes;
                for (const Json& parte : valor) {
                    partes.append(textoDeValor(parte));
                }
                texto = partes.join(QStringLiteral(", "));
            } else {
                texto = textoDeValor(valor);
            }
            errors.insert(QString::fromStdString(campo), texto);
        }
    }

    // An empty optional equals neither number, so a missing status is typed server, just like 404
    // or 500.
    const bool sinPermiso = status == 401 || status == 403;
    return ApiException(message, status,
                        sinPermiso ? ApiErrorType::unauthorized : ApiErrorType::server,
                        std::move(errors));
}

ApiException ApiException::sinConexionNoGuardado() {
    return constante(
        ApiErrorType::network,
        "Sin conexión con el servidor: esto no se guardó. Inténtalo cuando vuelva la conexión.");
}

ApiException ApiException::sinConexionCopiaVencida() {
    return constante(ApiErrorType::network,
                     "Pasaron más de 7 días sin conectarte. Conéctate para volver a ver los "
                     "datos guardados.");
}

ApiException ApiException::sinConexionSinCopia() {
    return constante(ApiErrorType::network,
                     "Sin conexión con el servidor, y esta pantalla todavía no se había abierto "
                     "con conexión en este aparato. Se cargará cuando vuelva la conexión.");
}

ApiException ApiException::sesionTerminada() {
    // Shares its type with an aborted request, so code that looks only at the type treats both
    // alike.
    return constante(ApiErrorType::cancelled, "La sesión cambió.");
}

ApiException ApiException::unexpected(const QString& what) {
    // The only builder here that gives the type unknown, which sets these failures apart from
    // those of the network or the server.
    return ApiException(QStringLiteral("Error inesperado: ") + what, std::nullopt,
                        ApiErrorType::unknown);
}
