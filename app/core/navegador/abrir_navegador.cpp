#include "core/navegador/abrir_navegador.h"

#include "core/utils/registro.h"
#include "interfaces/url_launcher.h"

#include <QUrl>

std::optional<QString> AbrirNavegador::abrir(const QString& enlace) const {
    const QUrl url(enlace.trimmed(), QUrl::StrictMode);
    const QString esquema = url.scheme();
    // User info only serves to make "https://banco.ec@otro.ec" look like another site.
    if (!url.isValid() || (esquema != u"http" && esquema != u"https") || url.host().isEmpty() ||
        !url.userInfo().isEmpty()) {
        return QStringLiteral("Solo se pueden abrir enlaces web (http o https).");
    }
    // Asked first: a launcher may report success once it has merely started the opener.
    if (!lanzador_.puedeAbrir(url)) {
        return QStringLiteral("No hay un navegador para abrir el enlace.");
    }
    if (!lanzador_.abrir(url)) {
        qCWarning(lcNetwork) << "El escritorio no abrió un enlace de" << url.host();
        return QStringLiteral("No se pudo abrir el enlace.");
    }
    return std::nullopt;
}
