/*
 * GoogleTest picks up these PrintTo overloads by argument type when an assertion fails, so a
 * mismatch shows field values instead of raw bytes. The small overloads for text, dates and roles
 * come first, since the overloads for whole records build on them, either directly or through the
 * optional helper. Bools come out as 1 or 0.
 */
#pragma once

#include "core/utils/json.h"
#include "domain/entities/admin_user.h"
#include "domain/entities/admin_user_detail.h"
#include "domain/entities/auth_session.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <optional>
#include <ostream>
#include <sstream>
#include <string>

// Readable failure output for the session and user values.

inline void PrintTo(const QString& s, std::ostream* os) {
    *os << '"' << s.toStdString() << '"';
}

// Milliseconds are kept so that two instants within the same second still print differently.
inline void PrintTo(const QDateTime& d, std::ostream* os) {
    *os << d.toString(Qt::ISODateWithMs).toStdString();
}

inline void PrintTo(const UserRole& r, std::ostream* os) {
    *os << r.serverText().toStdString();
}

namespace printers_detail {
// An empty optional prints a bare none, while a QString holding that word prints in quotes, so the
// two can be told apart.
template <typename T>
std::string opcional(const std::optional<T>& v) {
    if (!v) {
        return "none";
    }
    std::ostringstream os;
    // The unqualified call lets the type of T choose the overload, here QString or QDateTime.
    PrintTo(*v, &os);
    return os.str();
}
}  // namespace printers_detail

inline void PrintTo(const AdminUser& u, std::ostream* os) {
    *os << "AdminUser{id=" << u.id.toStdString() << " name=" << u.name.toStdString()
        << " email=" << u.email.toStdString() << " role=" << u.role.toStdString()
        << " avatarUrl=" << printers_detail::opcional(u.avatarUrl)
        << " perfil=" << u.perfil.toStdString() << " historiaClinica=" << u.historiaClinica
        << " segundoFactorPendiente=" << u.segundoFactorPendiente
        << " facturacion=" << u.facturacion << "}";
}

inline void PrintTo(const AuthSession& s, std::ostream* os) {
    *os << "AuthSession{token=" << s.token.toStdString()
        << " refreshToken=" << printers_detail::opcional(s.refreshToken) << " user=";
    // The nested user reuses the AdminUser overload, which must therefore stay declared above this
    // one.
    PrintTo(s.user, os);
    *os << " expiresAt=" << printers_detail::opcional(s.expiresAt)
        << " mustChangePassword=" << s.mustChangePassword << "}";
}

// Specialities are joined with a bar, so "a" and "b" print as a|b.
inline void PrintTo(const AdminUserDetail& d, std::ostream* os) {
    *os << "AdminUserDetail{id=" << printers_detail::opcional(d.id)
        << " name=" << d.name.toStdString() << " email=" << d.email.toStdString()
        << " role=" << d.role.serverText().toStdString() << " isActive=" << d.isActive
        << " especialidades=" << d.especialidades.join(u'|').toStdString()
        << " createdAt=" << printers_detail::opcional(d.createdAt)
        << " updatedAt=" << printers_detail::opcional(d.updatedAt) << "}";
}
