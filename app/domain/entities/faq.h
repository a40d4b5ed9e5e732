#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <optional>

// One entry of the assistant's knowledge base.
struct Faq {
    // None before the entry exists on the server.
    std::optional<QString> id{};
    QString question{};
    QString answer{};
    // Extra words that lead to this entry.
    QStringList keywords{};
    // Channel keys the entry is used on; empty means every channel.
    QStringList channels{};
    bool isActive = true;
    // Lists answered from the stored copy put the highest first.
    qint64 priority = 0;
    std::optional<QString> category{};
    // Local time.
    std::optional<QDateTime> createdAt{};
    std::optional<QDateTime> updatedAt{};

    // The fields a copy may replace; those left empty keep their value, so a copy can remove
    // neither the id nor the category. The dates are always carried over.
    struct Cambios {
        std::optional<QString> id{};
        std::optional<QString> question{};
        std::optional<QString> answer{};
        std::optional<QStringList> keywords{};
        std::optional<QStringList> channels{};
        std::optional<bool> isActive{};
        std::optional<qint64> priority{};
        std::optional<QString> category{};
    };
    Faq copyWith(const Cambios& cambios) const;

    // `createdAt` takes no part.
    bool operator==(const Faq& otra) const {
        return id == otra.id && question == otra.question && answer == otra.answer &&
               keywords == otra.keywords && channels == otra.channels &&
               isActive == otra.isActive && priority == otra.priority &&
               category == otra.category && updatedAt == otra.updatedAt;
    }
};
