/*
 * Checks how an API failure becomes an exception with a status, a type, a message for the user,
 * per-field errors and a second-factor flag. Table-driven cases feed HTTP answers, transport
 * failures and client-side factories to the class, and one shared helper compares all five
 * properties of each result. The expected texts are written out here rather than read from the
 * class, so rewording a message means changing both places. The last tests cover the text forms,
 * the numeric order of the error types and the container of field errors.
 */
#include "core/errors/api_exception.h"

#include <gtest/gtest.h>

#include <QString>

#include <iterator>
#include <optional>
#include <sstream>
#include <string>

// Stays outside the anonymous namespace because googletest finds PrintTo by argument-dependent
// lookup, which searches the namespace of QString, the global one. With it, a failed comparison
// shows readable text in quotes.
void PrintTo(const QString& s, std::ostream* os) {
    *os << '"' << s.toStdString() << '"';
}

namespace {

// Writes the entries in iteration order, so one entry {"a", "1"} comes out as {a: 1; }.
void PrintFieldErrors(const FieldErrors& errors, std::ostream* os) {
    *os << '{';
    for (const auto& [campo, mensaje] : errors) {
        *os << campo.toStdString() << ": " << mensaje.toStdString() << "; ";
    }
    *os << '}';
}

// Uses only EXPECT checks, which don't stop at a mismatch, so one run reports every property that
// differs. It doesn't know which row it is checking; callers set a SCOPED_TRACE first.
void expectException(const ApiException& e, std::optional<int> status, ApiErrorType type,
                     const QString& message, const FieldErrors& errors, bool segundoFactor) {
    EXPECT_EQ(e.statusCode(), status);
    // Compared by name so that a failure prints the type's text instead of a bare number.
    EXPECT_EQ(toString(e.type()), toString(type));
    EXPECT_EQ(e.message(), message);
    // The lambda after << is called on the spot, but only when the check fails, since googletest
    // evaluates the streamed part just then.
    EXPECT_TRUE(e.errors() == errors) << [&] {
        std::ostringstream os;
        PrintFieldErrors(e.errors(), &os);
        return os.str();
    }();
    EXPECT_EQ(e.necesitaSegundoFactor(), segundoFactor);
}

const QString kInvalidos = QStringLiteral("La petición contiene datos inválidos.");
const QString kFormulario = QStringLiteral("Revisa los campos del formulario.");
const QString kInesperado = QStringLiteral("Ocurrió un error inesperado.");
const QString kInterno = QStringLiteral("Error interno del servidor. Inténtalo más tarde.");
// Expected for a connection error and also for a transport failure of the kind "other".
const QString kSinConexion =
    QStringLiteral("No se pudo conectar con el servidor. Revisa tu conexión o la URL de la API.");

// Every status and every shape of body an error answer may carry.
TEST(ApiExceptionTest, FromResponseFollowsTheStatusTableAndTheBody) {
    struct Caso {
        const char* nombre;
        // Doubles as input and expectation: the exception must report the status it was given,
        // with nullopt when there was no answer.
        std::optional<int> status;
        // The invalid UTF-8 rows need ordinary literals, as raw ones would not turn \xff into a
        // byte. A hex escape swallows every hex digit after it, so the character following one
        // must not be such a digit.
        QByteArray body;
        ApiErrorType type;
        // A usable server message is expected untouched, outer spaces included, while a blank one
        // gives way to the status text. The "message" key hides "error" whenever it is present and
        // not null: with 5 or " \t" the result is the status text, not "Cédula inválida".
        QString message;
        // Left out by rows that expect no field errors. Values are expected as text: a list joins
        // its elements, so [1,"b",true] becomes "1, b, true", 12.0 keeps its decimal and an object
        // stays as JSON.
        FieldErrors errors = {};
        // Only a JSON true sets it; the text "true" and the number 1 don't. When set, a 400 turns
        // into unauthorized and the field errors are expected empty even though the body has some.
        bool segundoFactor = false;
    };
    using T = ApiErrorType;
    const QString k401 = QStringLiteral("Sesión expirada o credenciales incorrectas.");
    const QString k409 = QStringLiteral("El registro ya existe o está en conflicto.");
    // clang-format off
    const Caso casos[] = {
        {"400", 400, "", T::server, kInvalidos},
        {"401", 401, "", T::unauthorized, k401},
        {"403", 403, "{}", T::unauthorized, "No tienes permisos para realizar esta acción."},
        {"404", 404, "", T::server, "El recurso solicitado no existe."},
        {"409", 409, "", T::server, k409},
        {"422", 422, "", T::server, kFormulario},
        {"other 4xx", 418, "", T::server, kInesperado},
        {"2xx", 204, "", T::server, kInesperado},
        {"no answer", std::nullopt, "", T::server, kInesperado},
        {"500", 500, "", T::server, kInterno},
        {"502", 502, "", T::server, kInterno},
        {"server message, untrimmed", 500, R"({"message":"  Falló el cobro "})",
         T::server, "  Falló el cobro "},
        {"error when message is absent", 400, R"({"error":"Cédula inválida"})",
         T::server, "Cédula inválida"},
        {"error when message is null", 400, R"({"message":null,"error":"Cédula inválida"})",
         T::server, "Cédula inválida"},
        {"message a number hides error", 400, R"({"message":5,"error":"Cédula inválida"})",
         T::server, kInvalidos},
        {"blank message hides error", 400, R"({"message":" \t","error":"Cédula inválida"})",
         T::server, kInvalidos},
        {"blank message with a list of errors", 422,
         R"({"message":"  ","errors":{"email":["Ya existe","Formato inválido"]}})",
         T::server, kFormulario, {{"email", "Ya existe, Formato inválido"}}},
        {"errors keep the server's order and text forms", 422,
         R"({"errors":{"zona":"Requerida","edad":18,"peso":12.0,"extra":{"a":1},"lista":[1,"b",true]}})",
         T::server, kFormulario,
         {{"zona", "Requerida"}, {"edad", "18"}, {"peso", "12.0"}, {"extra", R"({"a":1})"},
          {"lista", "1, b, true"}}},
        {"errors that are not an object", 422, R"({"errors":["a","b"]})", T::server, kFormulario},
        {"second factor wins over status and errors", 400,
         R"({"message":"Ingresa tu código","necesitaSegundoFactor":true,"errors":{"codigo":"x"}})",
         T::unauthorized, "Ingresa tu código", {}, true},
        {"second factor as text is no flag", 401, R"({"necesitaSegundoFactor":"true"})",
         T::unauthorized, k401},
        {"second factor as 1 is no flag", 400, R"({"necesitaSegundoFactor":1})",
         T::server, kInvalidos},
        {"invalid UTF-8", 409, "{\"message\":\"Ca\xff\"}", T::server, k409},
        {"overlong UTF-8", 400, "{\"message\":\"\xc0\xaf\"}", T::server, kInvalidos},
        {"UTF-8 surrogate", 400, "{\"message\":\"\xed\xa0\x80\"}", T::server, kInvalidos},
        {"not JSON", 503, "<html>Bad gateway</html>", T::server, kInterno},
        {"JSON list", 400, R"([{"message":"no"}])", T::server, kInvalidos},
        {"JSON text", 400, R"("no")", T::server, kInvalidos},
    };
    // clang-format on
    for (const Caso& c : casos) {
        // Adds the row's name to any failure inside the helper, whose own line numbers are the
        // same for every row.
        SCOPED_TRACE(c.nombre);
        expectException(ApiException::fromResponse(c.status, c.body), c.status, c.type, c.message,
                        c.errors, c.segundoFactor);
    }
}

TEST(ApiExceptionTest, FromTransportByKind) {
    using K = TransportFailure::Kind;
    using T = ApiErrorType;
    struct Caso {
        const char* nombre;
        // Holds the kind, then an optional status and body. The bad certificate row fills in 500
        // and "{}" to show that they are ignored: no status is expected. With badResponse they
        // count, so 401 with a message gives unauthorized and that message.
        TransportFailure failure;
        std::optional<int> status;
        ApiErrorType type;
        QString message;
    };
    const Caso casos[] = {
        {"bad certificate", TransportFailure{K::badCertificate, 500, "{}"}, std::nullopt,
         T::network, "Certificado SSL no válido."},
        {"cancelled", TransportFailure{K::cancelled}, std::nullopt, T::cancelled,
         "Petición cancelada."},
        {"connection error", TransportFailure{K::connectionError}, std::nullopt, T::network,
         kSinConexion},
        {"other", TransportFailure{K::other}, std::nullopt, T::network, kSinConexion},
        {"timeout", TransportFailure{K::timeout}, std::nullopt, T::timeout,
         "El servidor tardó demasiado en responder."},
        {"bad response", TransportFailure{K::badResponse, 401, R"({"message":"Clave incorrecta"})"},
         401, T::unauthorized, "Clave incorrecta"},
        {"bad response without answer", TransportFailure{K::badResponse}, std::nullopt, T::server,
         kInesperado},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nombre);
        // No row here carries field errors or a second-factor flag, so both expectations are
        // fixed.
        expectException(ApiException::fromTransport(c.failure), c.status, c.type, c.message, {},
                        false);
    }
}

TEST(ApiExceptionTest, ClientMessages) {
    using T = ApiErrorType;
    struct Caso {
        // Built by the factory right in the table, so each row tests one factory. None of them
        // comes from an answer, hence the null status expected below.
        ApiException e;
        ApiErrorType type;
        QString message;
    };
    const Caso casos[] = {
        {ApiException::sinConexionNoGuardado(), T::network,
         "Sin conexión con el servidor: esto no se guardó. Inténtalo cuando vuelva la "
         "conexión."},
        {ApiException::sinConexionCopiaVencida(), T::network,
         "Pasaron más de 7 días sin conectarte. Conéctate para volver a ver los datos "
         "guardados."},
        {ApiException::sinConexionSinCopia(), T::network,
         "Sin conexión con el servidor, y esta pantalla todavía no se había abierto con "
         "conexión en este aparato. Se cargará cuando vuelva la conexión."},
        {ApiException::unexpected("boom"), T::unknown, "Error inesperado: boom"},
    };
    for (const Caso& c : casos) {
        // The expected message identifies the row, as this table has no name column.
        SCOPED_TRACE(c.message.toStdString());
        expectException(c.e, std::nullopt, c.type, c.message, {}, false);
    }
}

TEST(ApiExceptionTest, TextForms) {
    // An empty body forces the text of the status table, which toString() then puts after the
    // status.
    const ApiException conEstado = ApiException::fromResponse(422, "");
    EXPECT_EQ(conEstado.toString(), "ApiException(422): Revisa los campos del formulario.");
    const ApiException sinEstado =
        ApiException::fromTransport(TransportFailure{TransportFailure::Kind::cancelled});
    EXPECT_EQ(sinEstado.toString(), "ApiException(null): Petición cancelada.");
    // what() carries the message alone, without the "ApiException(...)" prefix. Wrapping it in
    // std::string compares contents; two char pointers would be compared by address.
    EXPECT_EQ(std::string(sinEstado.what()), "Petición cancelada.");

    // The order of the rows matters: each index must equal the numeric value of its type, so
    // network is 0 and cancelled is 5.
    const std::pair<ApiErrorType, const char*> tipos[] = {
        {ApiErrorType::network, "ApiErrorType.network"},
        {ApiErrorType::timeout, "ApiErrorType.timeout"},
        {ApiErrorType::unauthorized, "ApiErrorType.unauthorized"},
        {ApiErrorType::server, "ApiErrorType.server"},
        {ApiErrorType::unknown, "ApiErrorType.unknown"},
        {ApiErrorType::cancelled, "ApiErrorType.cancelled"},
    };
    for (int i = 0; i < int(std::size(tipos)); ++i) {
        EXPECT_EQ(toString(tipos[i].first), tipos[i].second);
        // Inserting or moving a value in the middle of the enum shifts the numbers and fails here.
        EXPECT_EQ(int(tipos[i].first), i) << "declaration order";
    }
}

TEST(ApiExceptionTest, FieldErrorsKeepFirstPlaceAndLookUp) {
    const ApiException e = ApiException::fromResponse(
        422, R"({"errors":{"nombre":"Requerido","email":["Inválido"]}})");
    // The first entry in the server's order, "nombre", gives the text; "email" comes second.
    EXPECT_EQ(e.firstError(), "Requerido");
    // A list with a single element reads as that element, with no separator.
    EXPECT_EQ(e.errors().value(u"email"), "Inválido");
    EXPECT_EQ(e.errors().value(u"clave"), std::nullopt);
    // Without entries the result is nullopt, not an empty string.
    EXPECT_EQ(ApiException::fromResponse(422, "").firstError(), std::nullopt);

    FieldErrors errors{{"a", "1"}, {"b", "2"}};
    // Inserting an existing key replaces its value in place: "a" stays first, now with "3", and
    // the size remains 2.
    errors.insert("a", "3");
    EXPECT_EQ(errors.first(), (FieldErrors::Entry{"a", "3"}));
    EXPECT_EQ(errors.size(), 2);
}

}  // namespace
