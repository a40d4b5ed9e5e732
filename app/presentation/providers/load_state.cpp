/*
 * Gives each load state its qualified name as text; error leaves the switch and shares the final
 * return with any unlisted value.
 */
#include "presentation/providers/load_state.h"

QString toString(LoadState state) {
    switch (state) {
        case LoadState::idle:
            return QStringLiteral("LoadState.idle");
        case LoadState::loading:
            return QStringLiteral("LoadState.loading");
        case LoadState::ready:
            return QStringLiteral("LoadState.ready");
        case LoadState::error:
            break;
    }
    return QStringLiteral("LoadState.error");
}
