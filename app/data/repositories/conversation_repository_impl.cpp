/*
 * Fetches a page of conversations, turning the filter into the optional view text that the data
 * source's list takes.
 */
#include "data/repositories/conversation_repository_impl.h"

QCoro::Task<PagedResult<Conversation>> ConversationRepositoryImpl::fetchConversations(
    QString channel, ConversationFilter filter, int limit, int page, QString search) {
    Q_UNUSED(limit);
    const std::optional<QString> vista = vistaDe(filter);
    PagedResult<Conversation> pagina = co_await source_.list(channel, page, search, vista);
    co_return pagina;
}
