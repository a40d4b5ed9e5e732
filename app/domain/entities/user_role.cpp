/*
 * Translates a staff role between its enum value, the server's name and the label on screen.
 * Reading a name compares it with what serverText() writes, so both directions share one spelling.
 */
#include "domain/entities/user_role.h"

UserRole UserRole::fromString(QStringView text) {
    const QString lower = text.toString().toLower();
    // Agent is left out because it is the fallback. A new role must be added to this list, or its
    // name will be read as agent.
    for (const Value v : {superadmin, supervisor, owner, admin, medico}) {
        if (lower == UserRole(v).serverText()) {
            return v;
        }
    }
    return agent;
}

const std::vector<UserRole>& UserRole::asignables() {
    // Built on the first call and then shared, so the returned reference stays valid between
    // calls.
    static const std::vector<UserRole> roles{owner, admin, agent, medico};
    return roles;
}

QString UserRole::serverText() const {
    switch (value_) {
        case superadmin:
            return QStringLiteral("superadmin");
        case supervisor:
            return QStringLiteral("supervisor");
        case owner:
            return QStringLiteral("owner");
        case admin:
            return QStringLiteral("admin");
        case agent:
            return QStringLiteral("agent");
        case medico:
            return QStringLiteral("medico");
    }
    // Reached only by a value outside the enumerators, which a cast could produce.
    return QStringLiteral("agent");
}

QString UserRole::label() const {
    switch (value_) {
        case superadmin:
            return QStringLiteral("Plataforma");
        case supervisor:
            return QStringLiteral("Supervisor");
        case owner:
            return QStringLiteral("Propietario");
        case admin:
            return QStringLiteral("Administrador");
        case agent:
            return QStringLiteral("Agente");
        case medico:
            return QStringLiteral("Médico");
    }
    return QStringLiteral("Agente");
}
