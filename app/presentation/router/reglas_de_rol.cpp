/*
 * Decides where a path ends from nothing but the session status, the account and the path itself.
 * redirigir() picks the target by status and leaves a signed-in account to destinoConSesion(), a
 * chain of early returns in which order matters. Refusals mostly fall back to inicioDe(), and each
 * of those homes passes the chain unchanged, so a redirect settles after one step.
 */
#include "presentation/router/reglas_de_rol.h"

#include "domain/entities/user_role.h"

#include <initializer_list>

namespace {

bool empiezaPorAlguno(QStringView camino, std::initializer_list<const char16_t*> prefijos) {
    for (const char16_t* prefijo : prefijos) {
        if (camino.startsWith(QStringView(prefijo))) {
            return true;
        }
    }
    return false;
}

// The role goes through UserRole::fromString here, while rolEs() compares the raw text. A missing
// account is read as "agent".
bool esSuperadmin(const std::optional<AdminUser>& usuario) {
    return UserRole::fromString(usuario ? QStringView(usuario->role) : QStringView(u"agent")) ==
           UserRole::superadmin;
}

bool rolEs(const std::optional<AdminUser>& usuario, QStringView rol) {
    return usuario && usuario->role == rol;
}

// A missing account fails every test, so the negated rules below treat it as lacking the feature.
template <class Prueba>
bool tiene(const std::optional<AdminUser>& usuario, Prueba prueba) {
    return usuario && prueba(*usuario);
}

// The role rules in their order; the first that applies decides.
QString destinoConSesion(const std::optional<AdminUser>& usuario, QStringView camino) {
    const QString inicio = inicioDe(usuario);
    const bool superadmin = esSuperadmin(usuario);
    if (camino == u"/login" || camino == u"/") {
        return inicio;
    }
    // Both outcomes return, so no later rule applies to a supervisor: "/red/pagos" stays, "/pagos"
    // becomes "/red".
    if (rolEs(usuario, u"supervisor")) {
        return empiezaPorAlguno(camino, {u"/red", u"/settings", u"/perfil"})
                   ? camino.toString()
                   : QStringLiteral("/red");
    }
    if (camino.startsWith(u"/red")) {
        return inicio;
    }
    if (!superadmin && empiezaPorAlguno(camino, {u"/supervisores", u"/pagos"})) {
        return inicio;
    }
    // A list of closed pages: what is not named, such as "/precios", goes on to the rules below.
    if (superadmin &&
        empiezaPorAlguno(
            camino, {u"/dashboard", u"/faqs", u"/faqs/new", u"/automations", u"/conversations",
                     u"/channels", u"/users", u"/estados", u"/citas", u"/historia", u"/facturacion",
                     u"/interesados", u"/pedidos", u"/productos", u"/vender", u"/clientes",
                     u"/cuentas", u"/carros"})) {
        return QStringLiteral("/clients");
    }
    // The reverse, a list of open pages: "/dashboard" becomes "/citas". "/historia" and
    // "/facturacion" pass here but still need their flags below.
    if (rolEs(usuario, u"medico") &&
        !empiezaPorAlguno(camino,
                          {u"/citas", u"/historia", u"/facturacion", u"/settings", u"/perfil"})) {
        return QStringLiteral("/citas");
    }
    if (!tiene(usuario, [](const AdminUser& u) { return u.historiaClinica; }) &&
        camino.startsWith(u"/historia")) {
        return inicio;
    }
    if (!tiene(usuario, [](const AdminUser& u) { return u.facturacion; }) &&
        camino.startsWith(u"/facturacion")) {
        return inicio;
    }
    // "/cuentas" has to pass twice: here as a store, and further down through
    // canManageKnowledge().
    if (!tiene(usuario, [](const AdminUser& u) { return u.esTienda(); }) &&
        empiezaPorAlguno(camino, {u"/productos", u"/vender", u"/clientes", u"/cuentas"})) {
        return inicio;
    }
    if (!tiene(usuario, [](const AdminUser& u) { return u.esFlotas(); }) &&
        camino.startsWith(u"/carros")) {
        return inicio;
    }
    if (!tiene(usuario, [](const AdminUser& u) { return u.canManageKnowledge(); }) &&
        camino.startsWith(u"/cuentas")) {
        return inicio;
    }
    // Doctors and supervisors asking for "/clients" were already sent away above, so "/dashboard"
    // is the home of whoever is left.
    if (!superadmin && camino.startsWith(u"/clients")) {
        return QStringLiteral("/dashboard");
    }
    return camino.toString();
}

}  // namespace

QString inicioDe(const std::optional<AdminUser>& usuario) {
    if (esSuperadmin(usuario)) {
        return QStringLiteral("/clients");
    }
    if (rolEs(usuario, u"supervisor")) {
        return QStringLiteral("/red");
    }
    if (rolEs(usuario, u"medico")) {
        return QStringLiteral("/citas");
    }
    return QStringLiteral("/dashboard");
}

std::optional<QString> redirigir(AuthStatus status, const std::optional<AdminUser>& usuario,
                                 QStringView camino) {
    QString destino;
    switch (status) {
        case AuthStatus::checking:
            destino = QStringLiteral("/");
            break;
        case AuthStatus::unauthenticated:
            destino = QStringLiteral("/login");
            break;
        case AuthStatus::authenticated:
            destino = destinoConSesion(usuario, camino);
            break;
    }
    // Already at the target means stay: signed out, "/login" gives none while "/faqs" gives
    // "/login".
    if (destino == camino) {
        return std::nullopt;
    }
    return destino;
}
