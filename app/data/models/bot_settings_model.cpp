#include "data/models/bot_settings_model.h"

#include "core/utils/lectores.h"

namespace {

qint64 cuenta(const Json& json, std::string_view clave) {
    return enteroLeido(miembro(json, clave)).value_or(0);
}

// The objects of the list under `clave`, in order; other members are skipped.
std::vector<const Json*> objetosDe(const Json& json, std::string_view clave) {
    std::vector<const Json*> objetos;
    for (const Json& item : lista(json, clave)) {
        if (item.is_object()) {
            objetos.push_back(&item);
        }
    }
    return objetos;
}

}  // namespace

BotStats BotStatsModel::fromJson(const Json& json) {
    BotStats stats;
    stats.conversations = cuenta(json, "conversations");
    stats.messages = cuenta(json, "messages");
    stats.resolvedByBot = cuenta(json, "resolvedByBot");
    stats.fallbacks = cuenta(json, "fallbacks");
    stats.resolutionRate = cuenta(json, "resolutionRate");
    stats.avgLatencyMs = cuenta(json, "avgLatencyMs");
    const Json& satisfaccion = miembro(json, "satisfaccion");
    if (satisfaccion.is_object()) {
        const Json& media = miembro(satisfaccion, "media");
        if (media.is_number()) {
            stats.satisfaccionMedia = media.get<double>();
        }
        stats.satisfaccionRespuestas = cuenta(satisfaccion, "respuestas");
        stats.satisfaccionEnviadas = cuenta(satisfaccion, "enviadas");
    }
    for (const Json* fila : objetosDe(json, "byChannel")) {
        stats.byChannel.push_back({comoTexto(*fila, "channel"), cuenta(*fila, "count")});
    }
    for (const Json* fila : objetosDe(json, "byResolver")) {
        stats.byResolver.push_back({comoTexto(*fila, "resolvedBy"), cuenta(*fila, "count")});
    }
    return stats;
}
