#pragma once

#include <QString>
#include <QStringView>

#include <vector>

// The role of a staff account. Converts to its Value, so it compares and switches like the
// enum; the order of Value is the role's index.
class UserRole {
public:
    enum Value : int { superadmin, supervisor, owner, admin, agent, medico };

    // A role that was never given is an agent, like any text the server sends that is not a
    // known role.
    constexpr UserRole() = default;
    constexpr UserRole(Value value) : value_(value) {}

    constexpr operator Value() const { return value_; }
    constexpr int index() const { return value_; }

    // Case-insensitive; every text that is not another role ("agent", "" included) is agent.
    static UserRole fromString(QStringView text);

    // The roles a business may give to one of its staff accounts, in the order offered.
    static const std::vector<UserRole>& asignables();

    // The name the server uses: "superadmin", "owner", ...
    QString serverText() const;
    // What the screens show: "Plataforma", "Propietario", ...
    QString label() const;

private:
    Value value_ = agent;
};
