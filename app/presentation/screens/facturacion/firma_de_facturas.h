#pragma once

#include <QString>

#include <functional>
#include <optional>

class CandadoProvider;
class QSettings;

// What signing an invoice needs of the session: `candado` asks who signs, `preferencias` holds
// the saved signature, looked up under the token's own account or else under `usuario()`, the
// signed-in user's id (none during a support visit). Without the first two nothing is signed.
struct FirmaDeFacturas {
    CandadoProvider* candado = nullptr;
    QSettings* preferencias = nullptr;
    std::function<std::optional<QString>()> usuario;
};
