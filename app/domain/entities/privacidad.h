#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <optional>

// What the server holds about one person, found by phone or identity number.
struct LoQueHay {
    qint64 conversaciones = 0;
    // In those conversations, the person's and the assistant's.
    qint64 mensajes = 0;
    qint64 solicitudes = 0;
    // Appointments that keep their slot and lose the person's name.
    qint64 citas = 0;
    qint64 programados = 0;
    // The names the person is stored under.
    QStringList nombres{};

    // Nothing to erase: the messages alone do not count, they live in the conversations.
    bool vacio() const {
        return conversaciones == 0 && solicitudes == 0 && citas == 0 && programados == 0;
    }
    bool operator==(const LoQueHay&) const = default;
};

// One erasure done, as the server keeps it: never whom it concerned, only a fingerprint.
struct BorradoHecho {
    QString huella{};
    qint64 conversaciones = 0;
    qint64 mensajes = 0;
    qint64 solicitudes = 0;
    qint64 citasAnonimas = 0;
    qint64 programados = 0;
    QDateTime cuando{};
    std::optional<QString> hechoPor{};
    std::optional<QString> motivo{};

    qint64 total() const {
        return conversaciones + mensajes + solicitudes + citasAnonimas + programados;
    }
};
