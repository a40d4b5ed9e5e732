/*
 * Turns the statistics summary into BotStats, with cuenta as the shared lenient reader for the
 * counters at the top level, inside "satisfaccion" and in both breakdown lists. Unusable counters
 * become 0, so a partly malformed answer still gives a summary.
 */
#include "data/models/bot_stats_model.h"

#include "core/utils/numeros.h"

qint64 BotStatsModel::cuenta(const Json& obj, std::string_view key) {
    const Json& v = miembro(obj, key);
    // Integers are taken before the general number case because a detour through double would lose
    // digits above 2^53.
    if (v.is_number_integer()) {
        return v.get<qint64>();
    }
    if (v.is_number()) {
        return truncar(v.get<double>());
    }
    if (v.is_string()) {
        bool ok = false;
        const QString texto = QString::fromStdString(v.get<std::string>()).trimmed();
        // The whole-number parse comes first for the same precision reason, and the second parse
        // catches fractions: "120" is settled here, while "85.7" fails, is read as a real number
        // and is truncated to 85. A text such as "12 abc" fails both and gives 0.
        const qint64 entero = texto.toLongLong(&ok);
        if (ok) {
            return entero;
        }
        const double real = texto.toDouble(&ok);
        return ok ? truncar(real) : 0;
    }
    return 0;
}

BotStats BotStatsModel::fromJson(const Json& json) {
    BotStats s;
    s.conversations = cuenta(json, "conversations");
    s.messages = cuenta(json, "messages");
    s.resolvedByBot = cuenta(json, "resolvedByBot");
    s.fallbacks = cuenta(json, "fallbacks");
    s.resolutionRate = cuenta(json, "resolutionRate");
    s.avgLatencyMs = cuenta(json, "avgLatencyMs");
    const Json& satisfaccion = miembro(json, "satisfaccion");
    if (satisfaccion.is_object()) {
        const Json& media = miembro(satisfaccion, "media");
        // The average keeps its fraction and is not parsed from text, unlike the counts beside it.
        if (media.is_number()) {
            s.satisfaccionMedia = media.get<double>();
        }
        s.satisfaccionRespuestas = cuenta(satisfaccion, "respuestas");
        s.satisfaccionEnviadas = cuenta(satisfaccion, "enviadas");
    }
    for (const Json& e : lista(json, "byChannel")) {
        if (e.is_object()) {
            // A missing "count" gives a row with 0 instead of dropping the channel.
            s.byChannel.push_back({comoTexto(e, "channel"), cuenta(e, "count")});
        }
    }
    for (const Json& e : lista(json, "byResolver")) {
        if (e.is_object()) {
            s.byResolver.push_back({comoTexto(e, "resolvedBy"), cuenta(e, "count")});
        }
    }
    return s;
}
