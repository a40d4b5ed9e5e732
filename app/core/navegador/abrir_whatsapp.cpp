/*
 * Builds the app link and the web link of a chat from a phone number and a message, and opens the
 * first that works. Both links share the digit filter and the message encoding; the app link
 * already has a query, so its text follows "&", while the web link's text starts the query with
 * "?".
 */
#include "core/navegador/abrir_whatsapp.h"

#include "interfaces/url_launcher.h"

#include <QUrl>

namespace {

// Empty for a blank message; otherwise the whole text, blanks at its ends included, with
// every UTF-8 byte outside letters, digits and - _ . ! ~ * ' ( ) as %XX (upper-case).
QString texto(QStringView mensaje) {
    if (mensaje.trimmed().isEmpty()) {
        return {};
    }
    return QString::fromLatin1(mensaje.toUtf8().toPercentEncoding("!*'()"));
}

}  // namespace

QString AbrirWhatsApp::soloDigitos(QStringView texto) {
    QString digitos;
    for (const QChar c : texto) {
        // QChar::isDigit would also accept the digits of other scripts.
        if (c >= u'0' && c <= u'9') {
            digitos.append(c);
        }
    }
    return digitos;
}

QString AbrirWhatsApp::enlaceDeApp(QStringView telefono, QStringView mensaje) {
    QString enlace = QStringLiteral("whatsapp://send?phone=") + soloDigitos(telefono);
    // Encoding keeps the message in one parameter: "a&b" goes as "a%26b".
    if (const QString t = texto(mensaje); !t.isEmpty()) {
        enlace += QStringLiteral("&text=") + t;
    }
    return enlace;
}

QString AbrirWhatsApp::enlaceWeb(QStringView telefono, QStringView mensaje) {
    QString enlace = QString::fromLatin1(kWeb) + soloDigitos(telefono);
    if (const QString t = texto(mensaje); !t.isEmpty()) {
        enlace += QStringLiteral("?text=") + t;
    }
    return enlace;
}

bool AbrirWhatsApp::conversacion(QStringView telefono, QStringView mensaje) const {
    if (soloDigitos(telefono).isEmpty()) {
        return false;
    }
    const QUrl app(enlaceDeApp(telefono, mensaje), QUrl::StrictMode);
    if (lanzador_.puedeAbrir(app) && lanzador_.abrir(app)) {
        return true;
    }
    // abrir returns a sentence on failure, so an empty result means success; the sentence itself
    // is dropped.
    return !navegador_.abrir(enlaceWeb(telefono, mensaje)).has_value();
}
