#include "presentation/providers/listas_del_negocio.h"

#include "data/datasources/agenda_remote_datasource.h"
#include "data/datasources/channel_remote_datasource.h"

#include <algorithm>

ChannelProvider::ChannelProvider(ChannelRemoteDataSource& source, QObject* parent)
    : SessionNotifier(parent), source_(source) {}

QCoro::Task<void> ChannelProvider::load(bool showSpinner) {
    const std::optional<QString> error =
        co_await cargar(showSpinner, &ChannelProvider::pedir, &ChannelProvider::guardar,
                        "No se pudieron cargar los canales.");
    Q_UNUSED(error);
}

QCoro::Task<std::vector<Channel>> ChannelProvider::pedir() {
    return source_.list();
}

void ChannelProvider::guardar(std::vector<Channel> canales) {
    channels_ = std::move(canales);
}

AgendaProvider::AgendaProvider(AgendaRemoteDataSource& source, QObject* parent)
    : MedicalNotifier(parent), source_(source) {}

QCoro::Task<void> AgendaProvider::load(bool showSpinner) {
    const std::optional<QString> error =
        co_await cargar(showSpinner, &AgendaProvider::pedir, &AgendaProvider::guardar,
                        "No se pudo cargar la agenda.");
    Q_UNUSED(error);
}

bool AgendaProvider::hayHorario() const {
    return std::any_of(agenda_.profesionales.begin(), agenda_.profesionales.end(),
                       [](const ProfesionalAgenda& p) { return !p.horarios.empty(); });
}

QCoro::Task<AgendaListada> AgendaProvider::pedir() {
    return source_.listar();
}

void AgendaProvider::guardar(AgendaListada agenda) {
    agenda_ = std::move(agenda);
}
