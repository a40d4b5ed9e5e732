#pragma once

#include "interfaces/url_launcher.h"

// Opens links with the desktop's default program for their scheme, as GIO resolves it.
// The same lookup answers puedeAbrir, so a link that can be opened is never a guess.
class GioUrlLauncher final : public UrlLauncher {
public:
    bool puedeAbrir(const QUrl& url) const override;
    bool abrir(const QUrl& url) override;
};
