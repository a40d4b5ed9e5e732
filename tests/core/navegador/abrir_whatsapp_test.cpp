/*
 * Checks how links leave the application: the WhatsApp links built from a phone and a message, the
 * choice between app and web, and the filter for ordinary web links. Both classes reach the
 * desktop through a launcher, replaced here by one that is told which schemes have a program and
 * which fail, and that records what it was asked to open. The tests therefore compare both the
 * returned result and the recorded links.
 */
#include "core/navegador/abrir_whatsapp.h"
#include "core/navegador/abrir_navegador.h"

#include "lanzador_de_prueba.h"

#include <gtest/gtest.h>

namespace {

// Only the ASCII digits 0 to 9 count. The Arabic-Indic digits are digits for Unicode too, yet they
// are dropped, and "0x1" leaves "01".
TEST(AbrirWhatsApp, KeepsOnlyTheDigitsOfAPhoneText) {
    EXPECT_EQ(AbrirWhatsApp::soloDigitos(u"+593 (99) 123-4567"), QStringLiteral("593991234567"));
    EXPECT_EQ(AbrirWhatsApp::soloDigitos(u"Tel: ٣٤ 0x1"), QStringLiteral("01"));
    EXPECT_EQ(AbrirWhatsApp::soloDigitos(u"sin número"), QString());
}

// A message of spaces alone drops the text parameter, but a message with content keeps its outer
// spaces, as %20 and not as "+". Characters such as & = # + and / are escaped because they would
// otherwise cut or change the query, and "¿" becomes its two UTF-8 bytes, %C2%BF.
TEST(AbrirWhatsApp, TheMessageIsEncodedAsAComponentAndABlankOneIsLeftOut) {
    struct Caso {
        const char* mensaje;
        const char* app;
        const char* web;
    };
    const Caso casos[] = {
        {"", "whatsapp://send?phone=593991", "https://wa.me/593991"},
        {"   ", "whatsapp://send?phone=593991", "https://wa.me/593991"},
        {"Hola, ¿vienes?", "whatsapp://send?phone=593991&text=Hola%2C%20%C2%BFvienes%3F",
         "https://wa.me/593991?text=Hola%2C%20%C2%BFvienes%3F"},
        {" cita mañana ", "whatsapp://send?phone=593991&text=%20cita%20ma%C3%B1ana%20",
         "https://wa.me/593991?text=%20cita%20ma%C3%B1ana%20"},
        {"a-b_c.d!e~f*g'h(i)&j=k#l+m/n",
         "whatsapp://send?phone=593991&text=a-b_c.d!e~f*g'h(i)%26j%3Dk%23l%2Bm%2Fn",
         "https://wa.me/593991?text=a-b_c.d!e~f*g'h(i)%26j%3Dk%23l%2Bm%2Fn"},
    };
    for (const Caso& c : casos) {
        const QString mensaje = QString::fromUtf8(c.mensaje);
        SCOPED_TRACE(c.mensaje);
        EXPECT_EQ(AbrirWhatsApp::enlaceDeApp(u"+593 991", mensaje), QString::fromUtf8(c.app));
        EXPECT_EQ(AbrirWhatsApp::enlaceWeb(u"+593 991", mensaje), QString::fromUtf8(c.web));
    }
}

TEST(AbrirWhatsApp, OpensTheAppWhenOneHandlesItsLinksElseTheWebLink) {
    const QString app = QStringLiteral("whatsapp://send?phone=593991&text=Hola%2C%20Ana");
    const QString web = QStringLiteral("https://wa.me/593991?text=Hola%2C%20Ana");
    struct Caso {
        const char* nombre;
        QStringList conPrograma;
        QStringList fallan;
        bool abierto;
        std::vector<QString> abiertos;
    };
    const QString wa = QStringLiteral("whatsapp");
    const QString https = QStringLiteral("https");
    // A link that fails to open is recorded as well, so "la app falla" lists the app link and then
    // the web link that replaced it.
    const Caso casos[] = {
        {"con la app", {wa, https}, {}, true, {app}},
        // Without a program for whatsapp links the app link is never handed over.
        {"sin la app", {https}, {}, true, {web}},
        {"la app falla", {wa, https}, {wa}, true, {app, web}},
        {"nada", {}, {}, false, {}},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nombre);
        LanzadorDePrueba lanzador;
        lanzador.conPrograma = c.conPrograma;
        lanzador.fallan = c.fallan;
        const AbrirWhatsApp whatsapp(lanzador);
        EXPECT_EQ(whatsapp.conversacion(u"+593 991", u"Hola, Ana"), c.abierto);
        EXPECT_EQ(lanzador.abiertos, c.abiertos);
    }
}

// Both schemes have a program here, so only the empty number can stop it. It stops before the
// launcher is even asked about a scheme.
TEST(AbrirWhatsApp, ANumberWithoutDigitsOpensNothing) {
    LanzadorDePrueba lanzador;
    lanzador.conPrograma = {QStringLiteral("whatsapp"), QStringLiteral("https")};
    EXPECT_FALSE(AbrirWhatsApp(lanzador).conversacion(u"(sin teléfono)", u"Hola"));
    EXPECT_TRUE(lanzador.preguntados.empty());
    EXPECT_TRUE(lanzador.abiertos.empty());
}

TEST(AbrirNavegador, OnlyWebLinksAreHandedToTheDesktop) {
    const QString refusal = QStringLiteral("Solo se pueden abrir enlaces web (http o https).");
    struct Caso {
        const char* enlace;
        std::optional<QString> error;
    };
    // The refused links include one without a host and one with a user name before the @, where
    // the real host is otro.ec although the text starts like banco.ec. Spaces around a web link do
    // not make it invalid.
    const Caso casos[] = {
        {"https://ejemplo.ec/recibo?id=1", std::nullopt},
        {"  http://ejemplo.ec  ", std::nullopt},
        {"file:///etc/passwd", refusal},
        {"javascript:alert(1)", refusal},
        {"data:text/html,<b>x</b>", refusal},
        {"smb://servidor/compartido", refusal},
        {"whatsapp://send?phone=1", refusal},
        {"mailto:ana@ejemplo.ec", refusal},
        {"https://", refusal},
        {"https://banco.ec@otro.ec/entrar", refusal},
        {"ejemplo.ec/sin-esquema", refusal},
        {"", refusal},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.enlace);
        LanzadorDePrueba lanzador;
        // The file and whatsapp schemes get a program too, so their refusal has to come from the
        // link check and not from a lack of handlers.
        lanzador.conPrograma = {QStringLiteral("http"), QStringLiteral("https"),
                                QStringLiteral("file"), QStringLiteral("whatsapp")};
        EXPECT_EQ(AbrirNavegador(lanzador).abrir(QString::fromLatin1(c.enlace)), c.error);
        EXPECT_EQ(lanzador.abiertos.size(), c.error ? 0u : 1u);
    }
}

// Tells two failures apart: with no program for https nothing is opened, while a program that
// exists but fails gives the other message.
TEST(AbrirNavegador, SaysSoWhenNoBrowserTakesTheLink) {
    LanzadorDePrueba sinNavegador;
    EXPECT_EQ(AbrirNavegador(sinNavegador).abrir(QStringLiteral("https://ejemplo.ec")),
              QStringLiteral("No hay un navegador para abrir el enlace."));
    EXPECT_TRUE(sinNavegador.abiertos.empty());

    LanzadorDePrueba falla;
    falla.conPrograma = falla.fallan = {QStringLiteral("https")};
    EXPECT_EQ(AbrirNavegador(falla).abrir(QStringLiteral("https://ejemplo.ec")),
              QStringLiteral("No se pudo abrir el enlace."));
}

}  // namespace
