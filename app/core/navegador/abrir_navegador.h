#pragma once

#include <QString>

#include <optional>

class UrlLauncher;

// Opens web links in the desktop's browser. Only http and https addresses are handed over:
// a link from the server or a user could otherwise start any program that claims a scheme.
class AbrirNavegador {
public:
    explicit AbrirNavegador(UrlLauncher& lanzador) : lanzador_(lanzador) {}

    // None when the browser took the link; otherwise the Spanish sentence that says why not
    // (not a web link, no browser, the launch failed). Nothing is shown here.
    std::optional<QString> abrir(const QString& enlace) const;

private:
    UrlLauncher& lanzador_;
};
