/*
 * Builds a session from the sign-in answer: the tokens, the user through AdminUserModel, and an
 * absolute expiry worked out from a relative number of seconds. segundosDe accepts several JSON
 * types for that number and gives nothing when it cannot be held in 64 bits, in which case the
 * session keeps its default expiry.
 */
#include "data/models/auth_session_model.h"

#include "data/models/admin_user_model.h"

#include <cmath>
#include <limits>

namespace {

// A number truncated to whole seconds, or any other value's text read as a whole number.
std::optional<qint64> segundosDe(const Json& valor) {
    if (valor.is_null()) {
        return std::nullopt;
    }
    // This branch must come before the integer one, because the library's is_number_integer is
    // also true for unsigned values, and one above 2^63-1 would not fit the signed result.
    if (valor.is_number_unsigned()) {
        const auto n = valor.get<std::uint64_t>();
        if (n > std::uint64_t(std::numeric_limits<qint64>::max())) {
            return std::nullopt;
        }
        return qint64(n);
    }
    if (valor.is_number_integer()) {
        return valor.get<std::int64_t>();
    }
    if (valor.is_number_float()) {
        // Truncation goes toward zero, so 3599.9 gives 3599. The range test has to precede the
        // cast, since converting a double that does not fit is undefined behaviour.
        const double d = std::trunc(valor.get<double>());
        // 2^63 itself does not fit.
        if (!std::isfinite(d) || std::fabs(d) >= 9223372036854775808.0) {
            return std::nullopt;
        }
        return qint64(d);
    }
    bool ok = false;
    const qint64 n = textoDeValor(valor).toLongLong(&ok, 10);
    return ok ? std::optional<qint64>(n) : std::nullopt;
}

}  // namespace

AuthSession AuthSessionModel::fromJson(const Json& json, const QDateTime& leidoEn) {
    AuthSession session;
    session.token = primerTexto(json, {"token", "accessToken", "access_token"}).value_or(QString());
    session.refreshToken = comoTextoOpcional(json, "refreshToken");

    const Json& user = miembro(json, "user");
    // "data" is consulted only when "user" is absent or null; a "user" of another type, such as a
    // text, does not fall through to it.
    const Json& usuario = user.is_null() ? miembro(json, "data") : user;
    if (usuario.is_object()) {
        session.user = AdminUserModel::fromJson(usuario);
    }

    if (const auto segundos = segundosDe(miembro(json, "expiresIn"))) {
        const QDateTime vence = leidoEn.toLocalTime().addSecs(*segundos);
        // Adding a huge number of seconds can leave the range of QDateTime and give an invalid
        // date, which is dropped here. Read at 10:00 with 3600 seconds, the session expires at
        // 11:00; zero or negative seconds are kept and give an expiry at or before the reading
        // time.
        if (vence.isValid()) {
            session.expiresAt = vence;
        }
    }
    session.mustChangePassword = booleano(json, "mustChangePassword", false);
    return session;
}
