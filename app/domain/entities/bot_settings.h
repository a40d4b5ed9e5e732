#pragma once

#include <QDateTime>
#include <QString>

#include <optional>
#include <tuple>

// What copyWith replaces: every field of the settings but the language and the time of the
// last change, which always come from the settings copied.
struct CambiosDeAjustes {
    std::optional<QString> businessName{};
    std::optional<QString> persona{};
    std::optional<QString> fallbackReply{};
    std::optional<bool> iaEnabled{};
    std::optional<bool> learningEnabled{};
    std::optional<bool> farewellEnabled{};
    std::optional<qint64> farewellMinutes{};
    std::optional<QString> farewellMessage{};
    std::optional<bool> avisarEspera{};
    std::optional<bool> soltarEnabled{};
    std::optional<qint64> soltarMinutos{};
    std::optional<bool> bandejaPorEspera{};
    std::optional<QString> botNombre{};
    std::optional<bool> seguimientoEnabled{};
    std::optional<qint64> seguimientoMinutos{};
    std::optional<bool> encuestaEnabled{};
};

// The business's one record of assistant behaviour. The defaults are also what a holder shows
// before its first load. No range is enforced here: whatever the server sends is kept.
struct BotSettings {
    QString businessName{};
    // The first line of the assistant's instructions.
    QString persona{};
    // Said before handing the customer to a person.
    QString fallbackReply{};
    // Never edited by the panel; sent back as read.
    QString language = QStringLiteral("es");
    bool iaEnabled = true;
    bool learningEnabled = true;
    bool farewellEnabled = false;
    // Silence after which the next message starts a new conversation.
    qint64 farewellMinutes = 15;
    QString farewellMessage{};
    // Tell the staff when a customer asks for a person.
    bool avisarEspera = true;
    // Hand a conversation a person took and left back to the assistant.
    bool soltarEnabled = true;
    qint64 soltarMinutos = 30;
    // Inbox order: longest waiting first instead of most recent first.
    bool bandejaPorEspera = false;
    // The assistant's own name in the messages it sends by itself; empty for none.
    QString botNombre{};
    bool seguimientoEnabled = true;
    qint64 seguimientoMinutos = 10;
    bool encuestaEnabled = false;
    // The server's time of the last change, in local time.
    std::optional<QDateTime> updatedAt{};

    // The 17 fields that make two settings equal, in the wire order; not updatedAt.
    auto props() const {
        return std::tie(businessName, persona, fallbackReply, language, iaEnabled, learningEnabled,
                        farewellEnabled, farewellMinutes, farewellMessage, avisarEspera,
                        soltarEnabled, soltarMinutos, bandejaPorEspera, botNombre,
                        seguimientoEnabled, seguimientoMinutos, encuestaEnabled);
    }
    bool operator==(const BotSettings& otra) const { return props() == otra.props(); }

    BotSettings copyWith(const CambiosDeAjustes& cambios) const;
};
