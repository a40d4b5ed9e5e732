#pragma once

#include "core/navegador/abrir_navegador.h"

#include <QString>
#include <QStringView>

class UrlLauncher;

// Opens a WhatsApp chat with a phone number: in the desktop app when one handles whatsapp
// links, else on the web.
class AbrirWhatsApp {
public:
    // The click-to-chat address; the digits follow it.
    static constexpr const char* kWeb = "https://wa.me/";

    explicit AbrirWhatsApp(UrlLauncher& lanzador) : lanzador_(lanzador), navegador_(lanzador) {}

    // Only the ASCII digits of `texto`, in order: "+593 (99) 123-4567" gives "593991234567".
    static QString soloDigitos(QStringView texto);
    // "whatsapp://send?phone=<digits>", then "&text=<message>" unless the message is blank.
    static QString enlaceDeApp(QStringView telefono, QStringView mensaje);
    // kWeb + digits, then "?text=<message>" unless the message is blank.
    static QString enlaceWeb(QStringView telefono, QStringView mensaje);

    // False at once for a number without digits. Tries the app link only when the desktop has
    // a program for whatsapp links (opening reports success once an opener has started, so a
    // failure cannot be waited for), then the web link in the browser. True when one opened.
    bool conversacion(QStringView telefono, QStringView mensaje) const;

private:
    UrlLauncher& lanzador_;
    AbrirNavegador navegador_;
};
