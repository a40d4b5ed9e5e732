#pragma once

#include "core/utils/clock.h"
#include "presentation/providers/session_notifier.h"

#include <QCoro/QCoroTask>
#include <QSet>
#include <QString>

#include <chrono>
#include <functional>
#include <optional>

class ConversationRemoteDataSource;

// Watches, for the signed-in session, the customers who wait for a person: their number is the
// inbox's badge, and each one who starts waiting, or whom the assistant left without an
// answer, is handed once to the device's alert. UI thread only.
class EsperaProvider : public SessionNotifier {
    Q_OBJECT
public:
    static constexpr std::chrono::seconds kCadaCuanto{30};

    // The device's alert: a heading and a text; the check waits for it. The desktop has none.
    using AvisoDelAparato = std::function<QCoro::Task<void>(QString titulo, QString texto)>;

    EsperaProvider(ConversationRemoteDataSource& source, Clock& reloj, AvisoDelAparato aviso = {},
                   QObject* parent = nullptr);

    // Conversations waiting for a person at the last check.
    int count() const { return count_; }
    const std::optional<QString>& sessionKey() const { return clave_; }

    // A new key starts over: the count drops to 0, the first check runs at once (it alerts
    // nobody) and then one every 30 s. None keeps the watch still.
    void cambiarSesion(std::optional<QString> clave);
    // One check. A failed read changes nothing; a failure that is not the server's propagates.
    QCoro::Task<void> revisar(bool primera = false);

    void dispose() override;

private:
    ConversationRemoteDataSource& source_;
    Clock& reloj_;
    AvisoDelAparato aviso_;
    TimerHandle timer_;
    std::optional<QString> clave_;
    quint64 generacion_ = 0;
    // "espera:" + id and "sin-respuesta:" + id of the entries already seen this session.
    QSet<QString> conocidos_;
    int count_ = 0;
};
