#pragma once

#include <QUrl>

// Hands links to the desktop. Only http and https (with a host), tel, mailto and whatsapp
// links are ever opened.
class UrlLauncher {
public:
    static constexpr const char* kInterface = "velarix.url_launcher";

    virtual ~UrlLauncher() = default;

    // The link is allowed and the desktop has a program for its scheme.
    virtual bool puedeAbrir(const QUrl& url) const = 0;
    // Whether the program for the link was started; refused links are never tried.
    virtual bool abrir(const QUrl& url) = 0;
};
