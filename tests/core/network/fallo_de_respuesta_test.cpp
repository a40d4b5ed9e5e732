/*
 * Checks how the end of a reply, described by its network error, status, body and two flags for
 * our own time-out and cancel, is sorted into an accepted answer or one kind of transport failure.
 * One table drives a single loop, which first compares whether there is a failure at all and then
 * its details.
 */
#include "core/network/fallo_de_respuesta.h"

#include <gtest/gtest.h>

namespace {

using Kind = TransportFailure::Kind;
using E = QNetworkReply::NetworkError;

struct Caso {
    const char* nombre;
    // Fields left out keep their defaults, so `{}` is a reply with neither error nor status.
    FinDeRespuesta fin;
    // None: an accepted answer.
    std::optional<Kind> kind;
    // Expected for time-outs, connection errors, 502 to 504 and replies that end without a status
    // for no clearer reason; not for a 500, a cancel or a refused certificate.
    bool inalcanzable = false;
    // The failure keeps the server's status and body.
    bool conRespuesta = false;
    // The request surely never reached the server.
    bool sinLlegar = false;
};

// The order of the checks matters: the time-out flag wins over the cancel flag and over a status
// of 500, and a protocol error counts as a bad response once a status of 200 has arrived.
TEST(FalloDeRespuesta, AFinishedReplyMapsToOneFailureOfTheErrorModel) {
    const QByteArray cuerpo = R"({"message":"no"})";
    const Caso casos[] = {
        {"200", {.status = 200, .cuerpo = cuerpo}, {}},
        {"399", {.status = 399}, {}},
        {"no status and no error", {}, Kind::other, true},
        {"404", {E::ContentNotFoundError, 404, cuerpo}, Kind::badResponse, false, true},
        {"401", {E::AuthenticationRequiredError, 401, cuerpo}, Kind::badResponse, false, true},
        {"500", {E::InternalServerError, 500, cuerpo}, Kind::badResponse, false, true},
        {"502", {E::UnknownServerError, 502}, Kind::badResponse, true, true},
        {"503", {E::ServiceUnavailableError, 503}, Kind::badResponse, true, true},
        {"504", {E::UnknownServerError, 504}, Kind::badResponse, true, true},
        {"status below 100", {.status = 99, .cuerpo = cuerpo}, Kind::badResponse, false, true},
        // Our own abort reports OperationCanceledError: the flags tell what it was.
        {"our time-out", {E::OperationCanceledError, 200, {}, true}, Kind::timeout, true},
        {"the caller's cancel", {E::OperationCanceledError, {}, {}, false, true}, Kind::cancelled},
        {"time-out wins over a status", {E::NoError, 500, {}, true, true}, Kind::timeout, true},
        {"Qt's cancel", {E::OperationCanceledError}, Kind::cancelled},
        {"Qt's time-out", {E::TimeoutError}, Kind::timeout, true},
        {"TLS refused", {E::SslHandshakeFailedError}, Kind::badCertificate},
        {"refused", {E::ConnectionRefusedError}, Kind::connectionError, true, false, true},
        {"closed", {E::RemoteHostClosedError}, Kind::connectionError, true},
        {"host not found", {E::HostNotFoundError}, Kind::connectionError, true, false, true},
        {"no proxy", {E::ProxyConnectionRefusedError}, Kind::connectionError, true, false, true},
        {"proxy time-out", {E::ProxyTimeoutError}, Kind::connectionError, true},
        {"protocol error without status", {E::ProtocolFailure}, Kind::other, true},
        {"protocol error, 2xx", {E::ProtocolFailure, 200, cuerpo}, Kind::badResponse, false, true},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nombre);
        const std::optional<FalloDeRespuesta> fallo = falloDeRespuesta(c.fin);
        // Stops the test on a mismatch, since the lines below dereference both optionals.
        ASSERT_EQ(fallo.has_value(), c.kind.has_value());
        if (!fallo) {
            continue;
        }
        EXPECT_EQ(fallo->fallo.kind, *c.kind);
        EXPECT_EQ(fallo->inalcanzable, c.inalcanzable);
        EXPECT_EQ(fallo->sinLlegar, c.sinLlegar);
        // Without `conRespuesta` both must be empty even if the reply had them: "our time-out"
        // ends with status 200, yet the failure carries none.
        EXPECT_EQ(fallo->fallo.status, c.conRespuesta ? c.fin.status : std::nullopt);
        EXPECT_EQ(fallo->fallo.body, c.conRespuesta ? c.fin.cuerpo : QByteArray());
    }
}

}  // namespace
