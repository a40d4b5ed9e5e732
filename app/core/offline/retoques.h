#pragma once

#include "core/offline/parche_guardado.h"
#include "core/utils/json.h"

// The cached answer `respuesta` with the local change `parche` applied, so that screens show
// a queued write before the server has it. Items the patch adds or changes carry
// "pendiente": true. The kinds that add an item add it once however often they are applied;
// the counting kinds count every time.
//
// The patch never half-applies: an unknown kind, an answer that is not an object or an
// answer the rewrite cannot handle comes back unchanged.
Json aplicarRetoque(const Json& respuesta, const ParcheGuardado& parche);

// The same change made on `respuesta` itself, without a copy, for an answer kept in memory.
// False when the patch has nothing to do with it (an unknown kind, an answer that is not an
// object). A rewrite that fails throws and may leave `respuesta` partly changed: the caller
// then throws it away.
bool retocarEnSitio(Json& respuesta, const ParcheGuardado& parche);
