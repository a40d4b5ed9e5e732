/*
 * Gives the base class's load cycle its two parts: pedir asks for the channels and guardar
 * replaces the whole list with the answer.
 */
#include "presentation/providers/listas_del_negocio.h"

#include "data/datasources/channel_remote_datasource.h"

ChannelProvider::ChannelProvider(ChannelRemoteDataSource& source, QObject* parent)
    : SessionNotifier(parent), source_(source) {}

QCoro::Task<void> ChannelProvider::load(bool showSpinner) {
    const std::optional<QString> error =
        co_await cargar(showSpinner, &ChannelProvider::pedir, &ChannelProvider::guardar,
                        "No se pudieron cargar los canales.");
    // Callers read the failure from errorText(), so the returned copy is not needed.
    Q_UNUSED(error);
}

QCoro::Task<std::vector<Channel>> ChannelProvider::pedir() {
    return source_.list();
}

void ChannelProvider::guardar(std::vector<Channel> canales) {
    channels_ = std::move(canales);
}
