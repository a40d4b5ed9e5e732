#pragma once

#include "respuesta_demo.h"

#include <map>
#include <mutex>
#include <optional>
#include <string>

class DatosDemo;

// The server's own wording of when a status goes out ("Cada lunes y jueves a las 09:05"): for
// `frecuencia` "once", "daily" or "weekly", the weekdays 1 (Monday) to 7 of a weekly one.
std::string horarioDelEstado(const std::string& frecuencia, const nlohmann::ordered_json& dias,
                             long hora, long minuto);

// The scheduled statuses' upload: POST "/api/admin/status" with the photo or video as the whole
// body (typed image/jpeg, image/png, image/webp or video/mp4) and the settings in the query
// ("title", "targets", "frequency", "hour", "minute", "caption", "weekday", "weekdays") adds an
// active status at the end of the board's "data" and answers it as {"data": status}. The board
// is kept in memory with the other writes; the media itself is not kept, so the new status has
// no "url". Safe to use from several threads.
class EstadosDemo {
public:
    explicit EstadosDemo(DatosDemo& datos) : datos_(datos) {}

    // The answer for an upload; none when the request is not one.
    std::optional<RespuestaDemo> atender(const std::string& metodo, const std::string& ruta,
                                         const std::string& tipo,
                                         const std::multimap<std::string, std::string>& consulta,
                                         const std::string& cuerpo);

private:
    DatosDemo& datos_;
    std::mutex mutex_;
};
