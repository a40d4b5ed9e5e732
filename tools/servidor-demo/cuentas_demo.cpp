/*
 * Answers the account calls of the demo server from a fixed set of sample accounts kept in memory.
 * A request enters through atender, which matches the path, finds the account behind the bearer
 * token and hands it, with the body, to a private method; login and logout are answered before
 * that lookup. Accounts and their second-factor state are shared between requests, so atender
 * holds the mutex while a private method runs, and those methods must not lock it again. The
 * second factor needs empezar first and then activar; from then on entrar also asks for a code.
 */
#include "cuentas_demo.h"

#include "sesiones_demo.h"
#include "totp_demo.h"

#include <QRandomGenerator>
#include <QString>
#include <QUrl>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>

namespace {

using Json = nlohmann::ordered_json;

// The trailing slash matters: atender cuts this prefix off, so that "/api/admin/auth/2fa/activar"
// leaves "2fa/activar" to compare.
constexpr const char* kAuth = "/api/admin/auth/";
// Goes into the link twice, before the account and as the issuer parameter. It is read as Latin-1
// there, so keep it to plain ASCII.
constexpr const char* kEmisor = "Velarix";

// Without blanks at either end, and in lower case when `minusculas`.
std::string limpio(const std::string& texto, bool minusculas = false) {
    const QString recortado = QString::fromStdString(texto).trimmed();
    return (minusculas ? recortado.toLower() : recortado).toStdString();
}

// The body as a JSON object; an empty one when it is not one.
Json objetoDe(const std::string& cuerpo) {
    // With exceptions switched off, text that does not parse gives a discarded value, which is not
    // an object either. Callers then see missing fields and answer with their usual validation
    // errors.
    Json peticion = Json::parse(cuerpo, nullptr, false);
    return peticion.is_object() ? peticion : Json::object();
}

// A missing field and one of another type both come back as empty text, so {"email": 5} is treated
// like a form without an email.
std::string textoDe(const Json& objeto, const char* clave) {
    const auto valor = objeto.find(clave);
    return valor != objeto.end() && valor->is_string() ? valor->get<std::string>() : std::string{};
}

// The message goes out twice: once for the whole form and once in a list under the field's name,
// the same shape entrar builds when fields are empty.
RespuestaDemo conErrorEn(const char* campo, const std::string& mensaje) {
    return respuestaJson(422,
                         {{"message", mensaje}, {"errors", {{campo, Json::array({mensaje})}}}});
}

// A wrong password is a 401 too; the flag is what tells the caller that the password was right and
// only the code is missing or wrong.
RespuestaDemo pideCodigo(const std::string& mensaje) {
    return respuestaJson(401, {{"message", mensaje}, {"necesitaSegundoFactor", true}});
}

// Draws from the system's generator rather than a seeded one, as the bytes become a second-factor
// secret. The result is raw binary that may hold zero bytes, so it needs enBase32 before it goes
// into JSON or a link.
std::string bytesAleatorios(std::size_t cuantos) {
    std::string bytes(cuantos, '\0');
    for (char& b : bytes) {
        b = static_cast<char>(QRandomGenerator::system()->bounded(256));
    }
    return bytes;
}

// Eight codes such as "4f2a-91c0", each good for one sign-in.
std::vector<std::string> respaldosNuevos() {
    std::vector<std::string> codigos;
    for (int i = 0; i < CuentasDemo::kCodigosDeRespaldo; ++i) {
        // Four hex digits, a dash, four more and the closing zero: exactly 10 characters. The
        // bound 0x10000 keeps each half at ffff or below, so a longer format needs a larger array.
        std::array<char, 10> texto{};
        std::snprintf(texto.data(), texto.size(), "%04x-%04x",
                      QRandomGenerator::system()->bounded(0x10000),
                      QRandomGenerator::system()->bounded(0x10000));
        codigos.emplace_back(texto.data());
    }
    return codigos;
}

// The provisioning link an authenticator app reads from the QR code.
std::string enlaceOtpauth(const std::string& correo, const std::string& secreto) {
    const QByteArray emisor = QUrl::toPercentEncoding(QString::fromLatin1(kEmisor));
    // The "@" stays readable, while other reserved characters are escaped: a "+" in the address
    // becomes "%2B".
    const QByteArray cuenta = QUrl::toPercentEncoding(QString::fromStdString(correo), "@");
    return "otpauth://totp/" + emisor.toStdString() + ':' + cuenta.toStdString() +
           "?secret=" + enBase32(secreto) + "&issuer=" + emisor.toStdString() +
           "&algorithm=SHA1&digits=6&period=30";
}

std::int64_t ahoraEnSegundos() {
    return std::chrono::duration_cast<std::chrono::seconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

}  // namespace

// Without a clock, or with an empty one, the system time is used; passing one lets the caller
// decide which one-time codes are valid.
CuentasDemo::CuentasDemo(SesionesDemo& sesiones, Reloj reloj)
    : sesiones_(sesiones), reloj_(reloj ? std::move(reloj) : Reloj(ahoraEnSegundos)) {
    const std::optional<std::string> consultorio = "consultorio-demo";
    // Designated initializers must follow the order in which Cuenta declares its fields. Write
    // each email in lower case, because entrar lowers the typed one before comparing. An account
    // without negocioId belongs to no business: its user carries a null tenantId, and visita
    // cannot find a business through it.
    const Cuenta muestras[] = {
        {.id = "usr-demo-1",
         .nombre = "Ana Salazar",
         .correo = "demo@marvessa.ec",
         .rol = "owner",
         .perfil = "medicina",
         .negocioId = consultorio,
         .negocio = "Consultorio Demo",
         .historiaClinica = true,
         .facturacion = true,
         .clave = "demo1234"},
        // Signs in with a temporary password, so the panel asks for a new one first.
        {.id = "usr-demo-2",
         .nombre = "Carla Mendoza",
         .correo = "cambio@marvessa.ec",
         .rol = "owner",
         .perfil = "general",
         .negocioId = "recepcion-demo",
         .negocio = "Recepción Demo",
         .clave = "temporal1",
         .debeCambiarClave = true},
        {.id = "usr-demo-3",
         .nombre = "Lucía Andrade",
         .correo = "tienda@marvessa.ec",
         .rol = "owner",
         .perfil = "tienda",
         .negocioId = "bisuteria-luna",
         .negocio = "Bisutería Luna",
         .clave = "demo1234"},
        {.id = "usr-demo-4",
         .nombre = "Jorge Villacís",
         .correo = "ventas@marvessa.ec",
         .rol = "owner",
         .perfil = "venta_directa",
         .negocioId = "distribuidora-andina",
         .negocio = "Distribuidora Andina",
         .clave = "demo1234"},
        {.id = "usr-demo-5",
         .nombre = "Miguel Cárdenas",
         .correo = "flota@marvessa.ec",
         .rol = "owner",
         .perfil = "flotas",
         .negocioId = "transportes-del-valle",
         .negocio = "Transportes del Valle",
         .clave = "demo1234"},
        {.id = "usr-demo-6",
         .nombre = "Paula Ortega",
         .correo = "plataforma@marvessa.ec",
         .rol = "superadmin",
         .perfil = "general",
         .clave = "demo1234"},
        {.id = "usr-demo-7",
         .nombre = "Andrés Molina",
         .correo = "red@marvessa.ec",
         .rol = "supervisor",
         .perfil = "general",
         .clave = "demo1234"},
        {.id = "usr-demo-8",
         .nombre = "Sofía Herrera",
         .correo = "admin@marvessa.ec",
         .rol = "admin",
         .perfil = "medicina",
         .negocioId = consultorio,
         .negocio = "Consultorio Demo",
         .historiaClinica = true,
         .facturacion = true,
         .clave = "demo1234"},
        {.id = "usr-demo-9",
         .nombre = "Diego Ramos",
         .correo = "agente@marvessa.ec",
         .rol = "agent",
         .perfil = "medicina",
         .negocioId = consultorio,
         .negocio = "Consultorio Demo",
         .clave = "demo1234"},
        {.id = "usr-demo-10",
         .nombre = "Luis Paredes",
         .correo = "medico@marvessa.ec",
         .rol = "medico",
         .perfil = "medicina",
         .negocioId = consultorio,
         .negocio = "Consultorio Demo",
         .historiaClinica = true,
         .facturacion = true,
         .clave = "demo1234"},
    };
    // The map sorts ids as text, which puts "usr-demo-10" before "usr-demo-2"; orden_ keeps the
    // order of the list above for muestras.
    for (const Cuenta& cuenta : muestras) {
        cuentas_.emplace(cuenta.id, cuenta);
        orden_.push_back(cuenta.id);
    }
}

std::optional<RespuestaDemo> CuentasDemo::atender(const std::string& metodo,
                                                  const std::string& ruta, const std::string& token,
                                                  const std::string& cuerpo) {
    // The support call lies outside the auth prefix, so it is matched first. The length check
    // demands a business id between both parts: in "/api/admin/tenants/soporte" they share a
    // slash, so the path has 26 characters against 19 + 8, and the subtraction below would wrap
    // around.
    const bool esPost = metodo == "POST";
    constexpr std::string_view kNegocios = "/api/admin/tenants/";
    constexpr std::string_view kSoporte = "/soporte";
    if (esPost && ruta.starts_with(kNegocios) && ruta.ends_with(kSoporte) &&
        ruta.size() > kNegocios.size() + kSoporte.size()) {
        const std::string negocio =
            ruta.substr(kNegocios.size(), ruta.size() - kNegocios.size() - kSoporte.size());
        const std::lock_guard lock(mutex_);
        const std::optional<std::string> id = sesiones_.cuentaDe(token);
        // A token can name an account that is not in the map; both that and an unknown token end
        // as the same 401.
        const auto cuenta = id ? cuentas_.find(*id) : cuentas_.end();
        if (cuenta == cuentas_.end()) {
            return respuestaDeError(401, "Sesión expirada o credenciales incorrectas.");
        }
        // An id with a slash means a longer path that only looks like this call, so it is left
        // unanswered for the caller to try elsewhere.
        return negocio.find('/') == std::string::npos ? visita(cuenta->second, negocio)
                                                      : std::optional<RespuestaDemo>();
    }
    if (!ruta.starts_with(kAuth)) {
        return std::nullopt;
    }
    const std::string llamada = ruta.substr(std::string_view(kAuth).size());
    // Held until the answer is built, since the methods below change the account through a
    // reference into the map. The mutex is not recursive, so none of them may call nombreDe.
    const std::lock_guard lock(mutex_);
    if (esPost && llamada == "login") {
        return entrar(cuerpo);
    }
    // Comes before the token is looked up, so signing out with an expired token still answers 200.
    if (esPost && llamada == "logout") {
        sesiones_.cerrar(token);
        return respuestaJson(200, {{"message", "Sesión cerrada."}});
    }
    // Checked before the token, so that an unknown path or a wrong method under the prefix gives
    // no answer instead of a 401. A new call has to be added here as well as below; otherwise it
    // never reaches its branch.
    const bool conocida = (metodo == "GET" && (llamada == "me" || llamada == "2fa")) ||
                          (esPost && (llamada == "change-password" ||
                                      llamada == "cerrar-sesiones" || llamada == "2fa/empezar" ||
                                      llamada == "2fa/activar" || llamada == "2fa/apagar"));
    if (!conocida) {
        return std::nullopt;
    }
    const std::optional<std::string> id = sesiones_.cuentaDe(token);
    const auto cuenta = id ? cuentas_.find(*id) : cuentas_.end();
    if (cuenta == cuentas_.end()) {
        return respuestaDeError(401, "Sesión expirada o credenciales incorrectas.");
    }
    if (llamada == "me") {
        return respuestaJson(200, {{"user", usuario(cuenta->second)}});
    }
    if (llamada == "change-password") {
        return cambiarClave(cuenta->second, cuerpo);
    }
    // The old sessions are closed before the new one is opened; the other way round, the token in
    // this answer would be among those closed.
    if (llamada == "cerrar-sesiones") {
        sesiones_.cerrarTodas(cuenta->second.id);
        return respuestaJson(200, {{"message", "Se cerraron las demás sesiones."},
                                   {"token", abrirSesion(cuenta->second)}});
    }
    if (llamada == "2fa") {
        return estado(cuenta->second);
    }
    if (llamada == "2fa/empezar") {
        return empezar(cuenta->second);
    }
    if (llamada == "2fa/activar") {
        return activar(cuenta->second, cuerpo);
    }
    // Only "2fa/apagar" is left by now. A call added to the list above without its own branch
    // would end up here and switch the second factor off.
    return apagar(cuenta->second, cuerpo);
}

// Passwords come from the live accounts, so after a password change the list shows the new one.
std::vector<CuentasDemo::Muestra> CuentasDemo::muestras() const {
    std::vector<Muestra> lista;
    for (const std::string& id : orden_) {
        const Cuenta& c = cuentas_.at(id);
        lista.push_back({c.correo, c.clave, c.rol, c.perfil, c.negocio});
    }
    return lista;
}

std::string CuentasDemo::abrirSesion(const Cuenta& cuenta) {
    return sesiones_.abrir({.cuenta = cuenta.id, .negocio = cuenta.negocioId});
}

std::optional<std::string> CuentasDemo::nombreDe(const std::string& id) {
    const std::lock_guard lock(mutex_);
    const auto cuenta = cuentas_.find(id);
    return cuenta == cuentas_.end() ? std::nullopt : std::optional(cuenta->second.nombre);
}

// Checks run from cheap to final: empty fields (422, all of them reported at once), email with
// password (401), then the code if the second factor is on. Tokens are created only after all
// three pass, so a refused attempt leaves no session behind.
RespuestaDemo CuentasDemo::entrar(const std::string& cuerpo) {
    const Json peticion = objetoDe(cuerpo);
    const std::string correo = limpio(textoDe(peticion, "email"), true);
    // Not trimmed, unlike the email: blanks are part of a password.
    const std::string clave = textoDe(peticion, "password");
    Json errores = Json::object();
    if (correo.empty()) {
        errores["email"] = Json::array({"Escribe tu correo."});
    }
    if (clave.empty()) {
        errores["password"] = Json::array({"Escribe tu contraseña."});
    }
    if (!errores.empty()) {
        return respuestaJson(
            422, {{"message", "Revisa los campos del formulario."}, {"errors", errores}});
    }
    // Email and password are matched together, so the answer does not tell which of the two was
    // wrong.
    const auto cuenta = std::find_if(cuentas_.begin(), cuentas_.end(), [&](const auto& par) {
        return par.second.correo == correo && par.second.clave == clave;
    });
    if (cuenta == cuentas_.end()) {
        return respuestaDeError(401, "Correo o contraseña incorrectos.");
    }
    Cuenta& dueno = cuenta->second;
    // Only a confirmed secret counts. An account that called empezar but not activar still signs
    // in with its password alone.
    if (dueno.secreto) {
        const std::string codigo = limpio(textoDe(peticion, "codigo"));
        if (codigo.empty()) {
            return pideCodigo("Escribe el código de tu app de autenticación.");
        }
        if (!codigoValido(dueno, codigo)) {
            return pideCodigo("El código no es correcto. Revisa la hora del teléfono.");
        }
    }
    // Both tokens carry the same account and business, so a renewed session can stay in the same
    // place.
    const Json sesion = {
        {"token", abrirSesion(dueno)},
        {"refreshToken", sesiones_.refresco({.cuenta = dueno.id, .negocio = dueno.negocioId})},
        {"expiresIn", SesionesDemo::kVigencia.count()},
                         {"mustChangePassword", dueno.debeCambiarClave},
                         {"user", usuario(dueno)}};
    return respuestaJson(200, sesion);
}

Json CuentasDemo::usuario(const Cuenta& cuenta) {
    // Starts as null so that tenantId is always present in the answer, as null for users without a
    // business.
    Json negocio = nullptr;
    if (cuenta.negocioId) {
        negocio = *cuenta.negocioId;
    }
    return {{"id", cuenta.id},
            {"name", cuenta.nombre},
            {"email", cuenta.correo},
            {"role", cuenta.rol},
            {"tenantId", negocio},
            {"tenantName", cuenta.negocio},
            {"avatarUrl", nullptr},
            {"perfil", cuenta.perfil},
            {"historiaClinica", cuenta.historiaClinica},
            {"segundoFactorPendiente", false},
            {"facturacion", cuenta.facturacion}};
}

// The current password is asked for even though the token is valid. Nothing changes until both
// checks pass; then the temporary-password mark is cleared too, and the next sign-in no longer
// reports mustChangePassword.
RespuestaDemo CuentasDemo::cambiarClave(Cuenta& cuenta, const std::string& cuerpo) {
    const Json peticion = objetoDe(cuerpo);
    if (textoDe(peticion, "currentPassword") != cuenta.clave) {
        return conErrorEn("currentPassword", "La contraseña actual no es correcta.");
    }
    const std::string nueva = textoDe(peticion, "newPassword");
    if (nueva.size() < 8) {
        return conErrorEn("newPassword", "La contraseña nueva necesita al menos 8 caracteres.");
    }
    cuenta.clave = nueva;
    cuenta.debeCambiarClave = false;
    return respuestaJson(
        200, {{"message", "Contraseña actualizada."}, {"token", abrirSesion(cuenta)}});
}

// A set-up that has begun but is not confirmed still reads as not activated. The count drops by
// one with each backup code spent, from 8 to 7 after the first.
RespuestaDemo CuentasDemo::estado(const Cuenta& cuenta) const {
    return respuestaJson(200, {{"data",
                                {{"activado", cuenta.secreto.has_value()},
                                 {"respaldosQueQuedan", cuenta.respaldos.size()}}}});
}

// Calling this again before confirming replaces the pending secret, so codes from the earlier QR
// no longer activate anything. The 409 keeps a secret in use from being replaced without going
// through apagar first.
RespuestaDemo CuentasDemo::empezar(Cuenta& cuenta) {
    if (cuenta.secreto) {
        return respuestaDeError(409, "La verificación en dos pasos ya está activada.");
    }
    // 160 bits, the size RFC 4226 recommends for HMAC-SHA1.
    cuenta.secretoNuevo = bytesAleatorios(20);
    return respuestaJson(200, {{"data",
                                {{"secreto", enBase32(*cuenta.secretoNuevo)},
                                 {"url", enlaceOtpauth(cuenta.correo, *cuenta.secretoNuevo)}}}});
}

RespuestaDemo CuentasDemo::activar(Cuenta& cuenta, const std::string& cuerpo) {
    if (!cuenta.secretoNuevo) {
        return respuestaDeError(409, "No hay una activación en curso. Empieza otra vez.");
    }
    const std::string codigo = textoDe(objetoDe(cuerpo), "codigo");
    // A correct code proves that the app holds the secret before sign-in starts to depend on it.
    // On a wrong one the pending secret stays, so the user can try again with the same QR.
    if (!codigoTotpValido(*cuenta.secretoNuevo, codigo, reloj_())) {
        return conErrorEn("codigo", "El código no es correcto. Revisa la hora del teléfono.");
    }
    // Moves the secret into use and empties the pending one in a single step, so a second activar
    // answers 409. The backup codes are shown only in this answer; estado gives just their number.
    cuenta.secreto = std::exchange(cuenta.secretoNuevo, std::nullopt);
    cuenta.respaldos = respaldosNuevos();
    return respuestaJson(200, {{"data", {{"codigosDeRespaldo", cuenta.respaldos}}},
                               {"token", abrirSesion(cuenta)}});
}

// Takes the password, not a code. Also drops a pending set-up, so activar answers 409 until
// empezar runs again, and it succeeds when nothing was activated.
RespuestaDemo CuentasDemo::apagar(Cuenta& cuenta, const std::string& cuerpo) {
    if (textoDe(objetoDe(cuerpo), "password") != cuenta.clave) {
        return conErrorEn("password", "La contraseña no es correcta.");
    }
    cuenta.secreto.reset();
    cuenta.secretoNuevo.reset();
    cuenta.respaldos.clear();
    return respuestaJson(200, {{"token", abrirSesion(cuenta)}});
}

RespuestaDemo CuentasDemo::visita(const Cuenta& cuenta, const std::string& negocio) {
    if (cuenta.rol != "superadmin") {
        return respuestaDeError(403, "Solo el equipo de la plataforma puede entrar a un negocio.");
    }
    // Any account of the business will do, as only the business name is taken from it. Accounts
    // without negocioId hold an empty optional, which never equals a string.
    const auto dueno = std::find_if(cuentas_.begin(), cuentas_.end(), [&](const auto& par) {
        return par.second.negocioId == negocio;
    });
    if (dueno == cuentas_.end()) {
        return respuestaDeError(404, "Ese negocio no existe.");
    }
    // The session stays under the operator's own account, with the visited business in place of
    // its own and the support mark set.
    const std::string token =
        sesiones_.abrir({.cuenta = cuenta.id, .negocio = negocio, .soporte = true});
    return respuestaJson(
        200, {{"data", {{"tenantName", dueno->second.negocio}, {"token", token}}}});
}

// The account must have a secret, which is dereferenced unchecked; entrar tests it first. The
// one-time code is tried before the backup codes, so a backup code is spent only when it is what
// opened the account.
bool CuentasDemo::codigoValido(Cuenta& cuenta, const std::string& codigo) {
    if (codigoTotpValido(*cuenta.secreto, codigo, reloj_())) {
        return true;
    }
    // Backup codes are made in lower case, so "4F2A-91C0" is lowered to match "4f2a-91c0".
    const auto respaldo =
        std::find(cuenta.respaldos.begin(), cuenta.respaldos.end(), limpio(codigo, true));
    if (respaldo == cuenta.respaldos.end()) {
        return false;
    }
    cuenta.respaldos.erase(respaldo);
    return true;
}
