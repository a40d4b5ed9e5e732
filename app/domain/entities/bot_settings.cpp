/*
 * Makes new settings from a copy of the receiver, which stays unchanged, and the changes that hold
 * a value. Each replaceable field has its own line in copyWith, so a field added to
 * CambiosDeAjustes needs one too or its change is ignored.
 */
#include "domain/entities/bot_settings.h"

namespace {

// Presence decides, not content: false, 0 or an empty text replaces the old value.
template <class T>
void ponerSiViene(T& campo, const std::optional<T>& nuevo) {
    if (nuevo) {
        campo = *nuevo;
    }
}

}  // namespace

BotSettings BotSettings::copyWith(const CambiosDeAjustes& c) const {
    BotSettings copia = *this;
    ponerSiViene(copia.businessName, c.businessName);
    ponerSiViene(copia.persona, c.persona);
    ponerSiViene(copia.fallbackReply, c.fallbackReply);
    ponerSiViene(copia.iaEnabled, c.iaEnabled);
    ponerSiViene(copia.learningEnabled, c.learningEnabled);
    ponerSiViene(copia.farewellEnabled, c.farewellEnabled);
    ponerSiViene(copia.farewellMinutes, c.farewellMinutes);
    ponerSiViene(copia.farewellMessage, c.farewellMessage);
    ponerSiViene(copia.avisarEspera, c.avisarEspera);
    ponerSiViene(copia.soltarEnabled, c.soltarEnabled);
    ponerSiViene(copia.soltarMinutos, c.soltarMinutos);
    ponerSiViene(copia.bandejaPorEspera, c.bandejaPorEspera);
    ponerSiViene(copia.botNombre, c.botNombre);
    ponerSiViene(copia.seguimientoEnabled, c.seguimientoEnabled);
    ponerSiViene(copia.seguimientoMinutos, c.seguimientoMinutos);
    ponerSiViene(copia.encuestaEnabled, c.encuestaEnabled);
    return copia;
}
