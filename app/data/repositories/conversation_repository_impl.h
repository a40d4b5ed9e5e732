#pragma once

#include "data/datasources/conversation_remote_datasource.h"

// The inbox provider's view of the conversations: filters become the list's "vista".
class ConversationRepositoryImpl {
public:
    explicit ConversationRepositoryImpl(ConversationRemoteDataSource& source) : source_(source) {}

    // `limit` is not passed on: the data source always asks for 30.
    QCoro::Task<PagedResult<Conversation>> fetchConversations(QString channel,
                                                              ConversationFilter filter, int limit,
                                                              int page, QString search);
    QCoro::Task<Conversation> fetchById(QString id) { return source_.getById(std::move(id)); }
    QCoro::Task<std::vector<ConversacionesPorRed>> fetchPorRed() { return source_.porRed(); }
    QCoro::Task<BotStats> fetchStats() { return source_.stats(); }
    QCoro::Task<void> marcarVisto(QString id) { return source_.marcarVisto(std::move(id)); }
    QCoro::Task<void> reply(QString id, QString texto) {
        return source_.responder(std::move(id), std::move(texto));
    }
    QCoro::Task<void> saludar(QString id) { return source_.saludar(std::move(id)); }
    QCoro::Task<void> enviarArchivo(QString id, QByteArray bytes, QString mime, QString nombre,
                                    std::optional<QString> texto = std::nullopt, bool voz = false) {
        return source_.enviarArchivo(std::move(id), std::move(bytes), std::move(mime),
                                     std::move(nombre), std::move(texto), voz);
    }
    QCoro::Task<void> take(QString id) { return source_.tomar(std::move(id)); }
    QCoro::Task<void> release(QString id) { return source_.soltar(std::move(id)); }

    // What the repository does not wrap (the return to the assistant) is asked of it directly.
    ConversationRemoteDataSource& source() const { return source_; }

private:
    ConversationRemoteDataSource& source_;
};
