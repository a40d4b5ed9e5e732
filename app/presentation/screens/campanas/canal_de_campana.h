#pragma once

#include <QString>

// A channel key as the areas and the campaigns name it: "WhatsApp", "Telegram", "Instagram",
// "Messenger" for "facebook" and `web` for "web" (the areas say "Web", an estimate "la web");
// any other key as it is.
inline QString etiquetaDeCanal(const QString& canal, const QString& web) {
    if (canal == u"whatsapp") {
        return QStringLiteral("WhatsApp");
    }
    if (canal == u"telegram") {
        return QStringLiteral("Telegram");
    }
    if (canal == u"instagram") {
        return QStringLiteral("Instagram");
    }
    if (canal == u"facebook") {
        return QStringLiteral("Messenger");
    }
    if (canal == u"web") {
        return web;
    }
    return canal;
}
