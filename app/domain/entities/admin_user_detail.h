#pragma once

#include "domain/entities/user_role.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <optional>

// One staff account of a business, as the account screens list and edit it. The member
// defaults are a new, unsaved account.
struct AdminUserDetail {
    // None until the server has stored the account.
    std::optional<QString> id{};
    QString name{};
    QString email{};
    UserRole role = UserRole::agent;
    bool isActive = true;
    QStringList especialidades{};
    // Local time.
    std::optional<QDateTime> createdAt{};
    std::optional<QDateTime> updatedAt{};

    // The fields a copy may replace; those left empty keep their value.
    struct Cambios {
        std::optional<QString> name{};
        std::optional<QString> email{};
        std::optional<UserRole> role{};
        std::optional<bool> isActive{};
        std::optional<QStringList> especialidades{};
    };
    // Id and dates always stay as they were.
    AdminUserDetail copyWith(const Cambios& cambios) const;

    // The dates do not take part.
    bool operator==(const AdminUserDetail& other) const;

    QString initials() const;
};
