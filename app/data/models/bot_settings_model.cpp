/*
 * Reads the assistant's statistics and settings from JSON and writes the settings back as a
 * request body. Statistics pass through cuenta and objetosDe, which turn unusable values into 0
 * and drop list entries that are not objects. Settings start from a default BotSettings whose
 * fields serve as fallbacks, with a separate rule for texts, switches and minutes. The two
 * directions share their keys, so a setting added to the reader has to be added to toBody as well,
 * or changes to it are not sent.
 */
#include "data/models/bot_settings_model.h"

#include "core/utils/lectores.h"

namespace {

// A missing counter and a real zero look the same to the caller. The number 85.7 gives 85, but the
// text "85.7" is not a whole number and gives 0.
qint64 cuenta(const Json& json, std::string_view clave) {
    return enteroLeido(miembro(json, clave)).value_or(0);
}

// The objects of the list under `clave`, in order; other members are skipped.
std::vector<const Json*> objetosDe(const Json& json, std::string_view clave) {
    // The pointers refer to elements of the caller's document, not to copies, so that document
    // must stay alive and unchanged while the vector is in use.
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
        // The average does not go through cuenta, which would cut 4.6 down to 4. A text is not
        // parsed either: without a JSON number the field keeps the entity's own default.
        if (media.is_number()) {
            stats.satisfaccionMedia = media.get<double>();
        }
        stats.satisfaccionRespuestas = cuenta(satisfaccion, "respuestas");
        stats.satisfaccionEnviadas = cuenta(satisfaccion, "enviadas");
    }
    // An object without a usable "count" still produces a row, with 0 as its count; only entries
    // that are not objects disappear.
    for (const Json* fila : objetosDe(json, "byChannel")) {
        stats.byChannel.push_back({comoTexto(*fila, "channel"), cuenta(*fila, "count")});
    }
    for (const Json* fila : objetosDe(json, "byResolver")) {
        stats.byResolver.push_back({comoTexto(*fila, "resolvedBy"), cuenta(*fila, "count")});
    }
    return stats;
}

BotSettings BotSettingsModel::fromJson(const Json& json) {
    // Fallbacks come from this one default object, so changing a default in the entity changes
    // what a missing key means here.
    const BotSettings def;
    const auto texto = [&json](std::string_view clave, const QString& porDefecto) {
        return comoTexto(json, clave, porDefecto);
    };
    // Stricter than cuenta: a JSON number 12.9 gives 12, but a text "20" is not parsed and gives
    // the default passed in.
    const auto minutos = [&json](std::string_view clave, qint64 porDefecto) {
        return numeroTruncado(miembro(json, clave), porDefecto);
    };
    // Equality with JSON true holds for that value alone, so 1, "true", null and a missing key all
    // give false. These switches do not look at `def`: they stay off unless the server turns them
    // on explicitly, whatever default the entity has.
    const auto siEsVerdad = [&json](std::string_view clave) {
        return miembro(json, clave) == Json(true);
    };
    BotSettings s;
    s.businessName = texto("businessName", def.businessName);
    s.persona = texto("persona", def.persona);
    s.fallbackReply = texto("fallbackReply", def.fallbackReply);
    s.language = texto("language", def.language);
    s.iaEnabled = booleano(json, "iaEnabled", def.iaEnabled);
    s.learningEnabled = booleano(json, "learningEnabled", def.learningEnabled);
    s.farewellEnabled = booleano(json, "farewellEnabled", def.farewellEnabled);
    s.farewellMinutes = minutos("farewellMinutes", def.farewellMinutes);
    s.farewellMessage = texto("farewellMessage", def.farewellMessage);
    s.avisarEspera = booleano(json, "avisarEspera", def.avisarEspera);
    s.soltarEnabled = booleano(json, "soltarEnabled", def.soltarEnabled);
    s.soltarMinutos = minutos("soltarMinutos", def.soltarMinutos);
    s.bandejaPorEspera = siEsVerdad("bandejaPorEspera");
    s.botNombre = texto("botNombre", def.botNombre);
    s.seguimientoEnabled = booleano(json, "seguimientoEnabled", def.seguimientoEnabled);
    s.seguimientoMinutos = minutos("seguimientoMinutos", def.seguimientoMinutos);
    s.encuestaEnabled = siEsVerdad("encuestaEnabled");
    // There is no fallback date: without a readable one the settings simply carry no time of last
    // change.
    s.updatedAt = fechaLeida(miembro(json, "updatedAt"));
    return s;
}

// Each of the settings is sent whether or not it changed, so `s` has to be a complete object,
// normally one that was read first and then edited. A value that fromJson replaced with its
// default is therefore sent back as that default.
Json BotSettingsModel::toBody(const BotSettings& s) {
    // A text made only of blanks becomes "" and is still sent, not left out. The language does not
    // pass through this helper and goes exactly as held.
    const auto limpio = [](const QString& texto) {
        return utf8(texto.trimmed());
    };
    return Json{{"businessName", limpio(s.businessName)},
                {"persona", limpio(s.persona)},
                {"fallbackReply", limpio(s.fallbackReply)},
                {"language", utf8(s.language)},
                {"iaEnabled", s.iaEnabled},
                {"learningEnabled", s.learningEnabled},
                {"farewellEnabled", s.farewellEnabled},
                {"farewellMinutes", s.farewellMinutes},
                {"farewellMessage", limpio(s.farewellMessage)},
                {"avisarEspera", s.avisarEspera},
                {"soltarEnabled", s.soltarEnabled},
                {"soltarMinutos", s.soltarMinutos},
                {"bandejaPorEspera", s.bandejaPorEspera},
                {"botNombre", limpio(s.botNombre)},
                {"seguimientoEnabled", s.seguimientoEnabled},
                {"seguimientoMinutos", s.seguimientoMinutos},
                {"encuestaEnabled", s.encuestaEnabled}};
}
