#include "presentation/providers/conversation_provider.h"

#include "core/network/api_client.h"
#include "data/datasources/conversation_remote_datasource.h"

ConversationProvider::ConversationProvider(ConversationRemoteDataSource& source, ApiClient& api,
                                           QObject* parent)
    : SessionNotifier(parent), source_(source), api_(api) {}

QCoro::Task<void> ConversationProvider::loadStats() {
    if (disposed()) {
        co_return;
    }
    const QPointer<ConversationProvider> vivo(this);
    const quint64 pedido = ++pedidoDeStats_;
    const int generacion = api_.generacionDeSesion();
    statsLoadState_ = LoadState::loading;
    notifyListeners();
    std::optional<BotStats> nuevo;
    try {
        nuevo = co_await source_.stats();
    } catch (const ApiException& e) {
        qCInfo(lcSession) << "No se cargaron las estadísticas:" << e.message();
    } catch (const std::exception& e) {
        qCWarning(lcSession) << "Las estadísticas fallaron sin respuesta del servidor:" << e.what();
    }
    if (!vivo || disposed() || pedido != pedidoDeStats_ ||
        generacion != api_.generacionDeSesion()) {
        co_return;
    }
    if (nuevo) {
        stats_ = std::move(*nuevo);
        statsLoadState_ = LoadState::ready;
    } else {
        statsLoadState_ = LoadState::error;
    }
    notifyListeners();
}
