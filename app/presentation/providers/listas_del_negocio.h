#pragma once

#include "data/datasources/agenda_remote_datasource.h"
#include "domain/entities/agenda.h"
#include "domain/entities/channel.h"
#include "presentation/providers/medical_notifier.h"
#include "presentation/providers/session_notifier.h"

#include <QCoro/QCoroTask>

#include <vector>

class AgendaRemoteDataSource;
class ChannelRemoteDataSource;

// The business's messaging channels. One per business session.
class ChannelProvider : public SessionNotifier {
    Q_OBJECT
public:
    explicit ChannelProvider(ChannelRemoteDataSource& source, QObject* parent = nullptr);

    // Failures end in errorText(): the server's message or "No se pudieron cargar los canales.".
    QCoro::Task<void> load(bool showSpinner = true);
    std::vector<Channel> channels() const { return channels_; }

private:
    QCoro::Task<std::vector<Channel>> pedir();
    void guardar(std::vector<Channel> canales);

    ChannelRemoteDataSource& source_;
    std::vector<Channel> channels_;
};

// The practice's professionals, venues and reminder setting. One per medical session.
class AgendaProvider : public MedicalNotifier {
    Q_OBJECT
public:
    explicit AgendaProvider(AgendaRemoteDataSource& source, QObject* parent = nullptr);

    // Failures end in errorText(): the server's message or "No se pudo cargar la agenda.".
    QCoro::Task<void> load(bool showSpinner = true);

    std::vector<ProfesionalAgenda> profesionales() const { return agenda_.profesionales; }
    std::vector<Sede> sedes() const { return agenda_.sedes; }
    std::optional<qint64> recordatorioHoras() const { return agenda_.recordatorioHoras; }
    // Some professional has at least one working time range.
    bool hayHorario() const;

private:
    QCoro::Task<AgendaListada> pedir();
    void guardar(AgendaListada agenda);

    AgendaRemoteDataSource& source_;
    AgendaListada agenda_;
};
