#include "data/datasources/agenda_remote_datasource.h"

#include "core/network/api_client.h"

QCoro::Task<Agenda> AgendaRemoteDataSource::agenda() {
    const QString ruta = QStringLiteral("/api/admin/agenda");
    const Json respuesta = co_await api_.get(ruta);
    const Json& data = objeto(respuesta, "data");
    Agenda agenda;
    agenda.recordatorioHoras = entero(data, "recordatorioHoras");
    for (const Json& p : lista(data, "profesionales")) {
        if (!p.is_object()) {
            continue;
        }
        Profesional profesional{comoTexto(p, "id"), comoTexto(p, "nombre"), {}};
        for (const Json& h : lista(p, "horarios")) {
            if (h.is_object()) {
                profesional.horarios.push_back({comoTexto(h, "id"), int(entero(h, "diaSemana")),
                                                comoTexto(h, "sedeId"), comoTexto(h, "desde"),
                                                comoTexto(h, "hasta")});
            }
        }
        agenda.profesionales.push_back(std::move(profesional));
    }
    for (const Json& s : lista(data, "sedes")) {
        if (s.is_object()) {
            agenda.sedes.push_back(
                {comoTexto(s, "id"), comoTexto(s, "nombre"), comoTextoOpcional(s, "direccion")});
        }
    }
    co_return agenda;
}
