// The "Tu tienda" tab over the loopback server, its down switch and the manual clock.
#include "presentation/screens/tienda/tu_tienda.h"
#include "presentation/screens/tienda/punto_de_la_tienda.h"

#include "core/config/app_config.h"
#include "data/datasources/productos_remote_datasource.h"
#include "presentation/widgets/app_snack.h"
#include "presentation/widgets/opciones.h"

#include "en_pantalla.h"
#include "esperar.h"
#include "lanzador_de_prueba.h"
#include "pantalla_con_sesion.h"
#include "widgets.h"

#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace std::chrono_literals;

namespace {

// Load and save share this path; the fake answers and the counts tell them apart by method.
constexpr const char* kRutaTuTienda = "/api/admin/tienda/ajustes";
constexpr const char* kRutaSubdominio = "/api/admin/tienda/subdominio";
constexpr const char* kRutaEnlace = "/api/admin/tienda/punto-desde-enlace";

// The server's save: the body laid over what it holds, with its own formatted numbers.
Respuesta guardadoEnElServidor(const Peticion& p) {
    Json datos = Json::parse(R"({"subdominio":"luna","whatsapp":"593991234560",
        "direccion":"https://luna.tienda.marvessa.ec"})");
    const Json cuerpo = Json::parse(p.body);
    // Keys in the body win over the ones above and the rest stay, so an offered "subdominio" is
    // answered as sent, and a null "whatsapp" comes back null.
    datos.update(cuerpo);
    if (cuerpo.contains("whatsapp") && cuerpo["whatsapp"].is_string()) {
        // A made-up format, present only when a number was sent. It gives the page a readable
        // number that differs from the raw one.
        datos["whatsappBonito"] = "099 " + cuerpo["whatsapp"].get<std::string>();
    }
    if (cuerpo.contains("punto") && cuerpo["punto"].is_object()) {
        // Whatever point is sent, the answer is this other one, so a test can tell the server's
        // point from the one the page already had.
        datos["punto"] = Json{{"latitud", -1.5}, {"longitud", -80.5}};
    }
    return Respuesta{.body = Json{{"data", datos}}.dump()};
}

// Tests open the tab on a JSON literal, type or click, move the manual clock where a delay
// matters, and then read the labels, the tab's state and the recorded requests. The launcher and
// the map picker are doubles, and the server can be taken down in the middle of a test.
class TuTiendaTest : public PantallaConSesion {
protected:
    void SetUp() override {
        PantallaConSesion::SetUp();
        entrarComo("owner", "tienda");
        abrirVentana(QSize(1280, 900));
        e.server.on("PUT", kRutaTuTienda, &guardadoEnElServidor);
        lanzador.conPrograma = {QStringLiteral("https")};
    }

    // The window, and the tab inside it, goes before the base tears down the session, so the tab
    // is destroyed while the server, the clock and the doubles it was given still exist.
    void TearDown() override {
        ventana.reset();
        PantallaConSesion::TearDown();
    }

    // Takes any JSON value for "data", "null" included. The answer is set before the tab is built
    // so that its first read finds it, and the helper returns only once the settings are in or the
    // wait has failed.
    AjustesTiendaTab* abrir(const std::string& datos) {
        e.server.on("GET", kRutaTuTienda, Respuesta{.body = R"({"data":)" + datos + "}"});
        auto* tab = new AjustesTiendaTab(
            ServiciosDeTuTienda{
                .productos = fuente, .reloj = e.reloj, .lanzador = &lanzador, .marcar = marcador},
            ventana.get());
        ventana->layout()->addWidget(tab);
        tab->show();
        EXPECT_TRUE(waitFor([&] { return tab->estado().cargados().has_value(); }));
        QTest::qWait(10);
        return tab;
    }

    template <class W = QWidget>
    W* w(const char* clave) {
        return requerido<W>(ventana.get(), clave);
    }
    QLineEdit* campo(const char* clave) { return w<QLineEdit>(clave); }
    QString texto(const char* clave) { return w<QLabel>(clave)->text(); }
    std::size_t revisiones() { return en_pantalla::pedidasA(e.server, "GET", kRutaSubdominio); }
    // Gives whole requests where revisiones gives a count, so that a test can also read the name
    // asked for in the query.
    std::vector<Peticion> revisionesHechas() {
        std::vector<Peticion> r;
        for (const Peticion& p : e.server.peticiones()) {
            if (p.path == kRutaSubdominio) {
                r.push_back(p);
            }
        }
        return r;
    }
    // The body of the last save that reached the server.
    Json ultimoGuardado() {
        Json cuerpo;
        for (const Peticion& p : e.server.peticiones()) {
            if (p.method == "PUT" && p.path == kRutaTuTienda) {
                cuerpo = Json::parse(p.body);
            }
        }
        return cuerpo;
    }
    std::size_t guardados() { return en_pantalla::pedidasA(e.server, "PUT", kRutaTuTienda); }
    QString snack() { return en_pantalla::snackDe(ventana.get()); }
    // Ends as soon as the bar shows this text. If a bar with the same text is still up from an
    // earlier save it ends at once, so tests call hideAppSnack between two equal messages.
    void guardarYEsperar(const QString& mensaje) {
        w<QPushButton>("tienda-guardar")->click();
        EXPECT_TRUE(waitFor([&] { return snack() == mensaje; })) << snack().toStdString();
    }

    ProductosRemoteDataSource fuente{e.api};
    LanzadorDePrueba lanzador;
    std::optional<PuntoEnElMapa> inicioDelMapa;
    bool mapaAbierto = false;
    // What the picker will answer. Empty, as it starts, means that the user left the map without
    // marking anything.
    std::optional<PuntoEnElMapa> puntoDelMapa;
    // Takes the place of the map window: it notes that it was opened and from which point, then
    // answers without waiting. It reads puntoDelMapa at the time of the call, so a test can change
    // the answer between openings.
    MarcadorEnElMapa marcador =
        [this](QWidget*,
               std::optional<PuntoEnElMapa> inicio) -> QCoro::Task<std::optional<PuntoEnElMapa>> {
        mapaAbierto = true;
        inicioDelMapa = inicio;
        co_return puntoDelMapa;
    };
};

TEST_F(TuTiendaTest, LoadShowsDefaultsChecksTheSuggestedNameAtOnceAndShowsThePercentage) {
    // With no settings at all the page must stand on its own defaults: pick-up on, delivery off,
    // "clasico", "socio" and six colours.
    AjustesTiendaTab* tab = abrir("null");
    const EstadoDeTuTienda& s = tab->estado();
    EXPECT_TRUE(s.retiro());
    EXPECT_FALSE(s.envio());
    EXPECT_EQ(s.diseno(), "clasico");
    EXPECT_EQ(s.palabra(), "socio");
    // The position is the index that color and escribirColor take, so the order here is part of
    // what is checked.
    const std::vector<QString> porDefecto{"#FFFFFF", "#1F2937", "#E5E7EB",
                                          "#D97706", "#E5E7EB", "#16A34A"};
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(s.color(i), porDefecto[i]);
    }
    // Nothing saved and nothing suggested leaves no name to ask about.
    EXPECT_EQ(revisiones(), 0u);
    EXPECT_TRUE(w<SwitchRow>("tienda-retiro")->isChecked());
    EXPECT_FALSE(w<SwitchRow>("tienda-envio")->isChecked());
    // The second tab has the same widget keys, so the first must be gone before anything is looked
    // up again.
    delete tab;

    e.server.on("GET", kRutaSubdominio,
                Respuesta{.body = R"({"data":{"nombre":"luna","disponible":true}})"});
    tab = abrir(R"({"subdominioSugerido":"luna","sociosPorcentaje":15.0})");
    EXPECT_EQ(campo("tienda-subdominio")->text(), "luna");
    // The clock has not been moved, so this check does not go through the delay that typed names
    // have.
    ASSERT_TRUE(waitFor([&] { return revisiones() == 1; }));
    EXPECT_EQ(revisionesHechas()[0].query, "nombre=luna");
    // A whole percentage drops its decimals, 15.0 to "15", while 12.5 below keeps its own.
    EXPECT_EQ(campo("tienda-socios-porcentaje")->text(), "15");
    EXPECT_TRUE(waitFor([&] {
        return texto("tienda-subdominio-estado") ==
               QStringLiteral("✓ luna.") + QString::fromUtf8(AppConfig::kDominioDeTiendas) +
                   QStringLiteral(" está disponible");
    }));
    // The property tells a free name from the other outcomes, apart from the wording.
    EXPECT_EQ(w<QLabel>("tienda-subdominio-estado")->property("rol").toString(), "libre");
    EXPECT_EQ(EstadoDeTuTienda::textoDelPorcentaje(12.5), "12.5");
    EXPECT_EQ(EstadoDeTuTienda::textoDelPorcentaje(std::nullopt), "");
}

TEST_F(TuTiendaTest, AddressIsCheckedOnceAfterTheLastKeyAndOnlyWhenItChanged) {
    e.server.on("GET", kRutaSubdominio,
                Respuesta{.body = R"({"data":{"nombre":"mitienda","disponible":false,
                    "motivo":"Ya la usa otra tienda.","sugerencias":["mitienda-ec","mitienda2"]}})"});
    AjustesTiendaTab* tab = abrir(R"({"subdominio":"luna","whatsapp":"593991234560"})");
    QLineEdit* sub = campo("tienda-subdominio");

    // The saved name in other letters, or nothing: no check, no line, no "subdominio".
    for (const QString& escrito : {QStringLiteral("LuNa"), QString()}) {
        // "LuNa" matches the saved "luna" once letter case is ignored, and an empty field has no
        // name to check; neither counts as a change of address.
        escribirEn(sub, escrito);
        // Well past the 450 ms delay, so a check that had been scheduled would have gone out by
        // now.
        e.reloj.advance(1000ms);
        QTest::qWait(20);
        EXPECT_EQ(revisiones(), 0u);
        EXPECT_FALSE(w<QLabel>("tienda-subdominio-estado")->isVisible());
        guardarYEsperar(QStringLiteral("Guardado."));
        EXPECT_FALSE(ultimoGuardado().contains("subdominio"));
        hideAppSnack(ventana.get());
    }

    // Spaces, underscores and "ñ" never go in; a burst of keys is one check, 450 ms after.
    sub->clear();
    for (const QChar c : QStringLiteral("Mi_ Tiñenda")) {
        // The event carries the character as text with no key code, so a letter such as "ñ"
        // reaches the field without needing a key of its own.
        QKeyEvent tecla(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
        QCoreApplication::sendEvent(sub, &tecla);
    }
    // From "Mi_ Tiñenda" the underscore, the space and the "ñ" are dropped and the capitals stay;
    // lower case is applied later, when the name is sent.
    EXPECT_EQ(sub->text(), "MiTienda");
    sub->clear();
    for (const QChar c : QStringLiteral("Mi Tienda")) {
        QTest::keyClicks(sub, QString(c));
        // Each pause is shorter than the 450 ms delay, so each accepted key starts the count again
        // and none of the unfinished names is asked about.
        e.reloj.advance(100ms);
    }
    // The loop already moved the clock 100 ms after the last key: 100 + 349 = 449, one short of
    // the delay. The single millisecond further down completes the 450.
    e.reloj.advance(349ms);
    QTest::qWait(20);
    EXPECT_EQ(revisiones(), 0u);
    e.reloj.advance(1ms);
    ASSERT_TRUE(waitFor([&] { return revisiones() == 1; }));
    EXPECT_EQ(revisionesHechas()[0].query, "nombre=mitienda");
    ASSERT_TRUE(
        waitFor([&] { return texto("tienda-subdominio-estado") == "✗ Ya la usa otra tienda."; }));

    // A chip puts its name in and checks it.
    w<QPushButton>("tienda-sugerencia-mitienda2")->click();
    // The chip's name replaces what was typed.
    EXPECT_EQ(sub->text(), "mitienda2");
    e.reloj.advance(450ms);
    ASSERT_TRUE(waitFor([&] { return revisiones() == 2; }));
    EXPECT_EQ(revisionesHechas()[1].query, "nombre=mitienda2");

    // An answer for a name no longer in the field is dropped.
    e.server.on(
        "GET", kRutaSubdominio,
        Respuesta{.body = R"({"data":{"nombre":"otra","disponible":false}})", .delay = 200ms});
    escribirEn(sub, QStringLiteral("otra"));
    e.reloj.advance(450ms);
    ASSERT_TRUE(waitFor([&] { return revisiones() == 3; }));
    // Typed while the answer for "otra" is still held back by its 200 ms delay, so that answer
    // arrives for a name the field has left behind.
    escribirEn(sub, QStringLiteral("otra2"));
    // Real time, enough for the late answer to arrive. The manual clock does not move, so the
    // check for "otra2" is still waiting and cannot blur the result.
    QTest::qWait(400);
    // The late answer leaves no result behind, and the page is not stuck in its checking state
    // either.
    EXPECT_FALSE(tab->estado().revisado().has_value());
    EXPECT_FALSE(tab->estado().revisando());
    e.server.on("GET", kRutaSubdominio,
                Respuesta{.body = R"({"data":{"nombre":"otra2","disponible":false}})"});
    e.reloj.advance(450ms);
    // This answer has no "motivo", so the line falls back to a general text.
    EXPECT_TRUE(
        waitFor([&] { return texto("tienda-subdominio-estado") == "✗ No está disponible."; }));
    delete tab;

    // Changed recently: the field is locked and says until when.
    abrir(R"({"subdominio":"luna","cambioDeNombreDesde":"2025-03-05T12:00:00"})");
    EXPECT_FALSE(campo("tienda-subdominio")->isEnabled());
    // The day is written before the month and without leading zeros.
    EXPECT_TRUE(texto("tienda-subdominio-nota").endsWith(u"desde el 5/3/2025."));
}

TEST_F(TuTiendaTest, SaveSendsEveryKeyInOrderWithNullsForEmptyFields) {
    // Text is trimmed first, so blanks alone count as empty and become null, while " Ana " is sent
    // as "Ana".
    EXPECT_EQ(vacioANulo(QStringLiteral("  ")), Json(nullptr));
    EXPECT_EQ(vacioANulo(QStringLiteral(" Ana ")), Json("Ana"));
    AjustesTiendaTab* tab = abrir(R"({"subdominio":"luna","retiroDonde":"Cuenca",
        "envioNota":"Solo Cuenca","colores":{"fondo":"#ffffff"}})");
    EstadoDeTuTienda& s = tab->estado();
    escribirEn(campo("tienda-subdominio"), QStringLiteral("Nueva"));
    escribirEn(campo("tienda-nombre"), QStringLiteral("  Luna  "));
    escribirEn(campo("tienda-whatsapp"), QStringLiteral("   "));
    escribirEn(campo("tienda-instagram"), QStringLiteral("@luna"));
    w<SwitchRow>("tienda-retiro")->setChecked(false);
    // A latitude without its longitude is not a point, so "punto" goes out as null below.
    s.ponerPunto(-1.05, std::nullopt);
    w<SwitchRow>("tienda-socios")->setChecked(true);
    escribirEn(campo("tienda-socios-porcentaje"), QStringLiteral("12,5x"));
    // The "x" is refused as it is typed. The comma is accepted and sent as a decimal point, so the
    // body carries the number 12.5.
    EXPECT_EQ(campo("tienda-socios-porcentaje")->text(), "12,5");
    guardarYEsperar(QStringLiteral("Guardado."));
    const Json c = ultimoGuardado();
    std::vector<std::string> claves;
    for (const auto& [clave, valor] : c.items()) {
        claves.push_back(clave);
    }
    // The order can only be checked because Json keeps keys as they were read; a sorted one would
    // start with "aviso". "publicada" is not in the list: a plain save leaves publication alone.
    EXPECT_EQ(claves,
              (std::vector<std::string>{
                  "subdominio",  "nombre",      "aviso",         "whatsapp",    "colores",
                  "retiro",      "retiroDonde", "retiroPlazo",   "envio",       "envioNota",
                  "diseno",      "socios",      "sociosPalabra", "sociosBoton", "sociosPorcentaje",
                  "sociosTexto", "telefono",    "instagram",     "tiktok",      "facebook",
                  "correo",      "ubicacion",   "punto"}));
    EXPECT_EQ(c["subdominio"], "nueva");
    EXPECT_EQ(c["nombre"], "Luna");
    EXPECT_EQ(c["aviso"], nullptr);
    EXPECT_EQ(c["whatsapp"], nullptr);
    // Loaded as "#ffffff" and sent in capitals: colours are brought to one form even when nobody
    // edits them.
    EXPECT_EQ(c["colores"]["fondo"], "#FFFFFF");
    EXPECT_EQ(c["retiro"], false);
    // Pick-up is switched off, yet its place is still sent, so switching it on again later does
    // not mean typing it anew. The delivery note below is treated alike.
    EXPECT_EQ(c["retiroDonde"], "Cuenca");
    EXPECT_EQ(c["envio"], false);
    EXPECT_EQ(c["envioNota"], "Solo Cuenca");
    EXPECT_EQ(c["sociosPorcentaje"], 12.5);
    EXPECT_EQ(c["instagram"], "@luna");
    EXPECT_EQ(c["tiktok"], nullptr);
    EXPECT_EQ(c["punto"], nullptr);

    for (const char* malo : {"1.2.3", ""}) {
        escribirEn(campo("tienda-socios-porcentaje"), QString::fromLatin1(malo));
        // Builds the body without sending it, so both texts can be tried with no save. Neither
        // reads as a number, and null is sent rather than a guess or a zero.
        EXPECT_EQ(s.cuerpo(std::nullopt)->at("sociosPorcentaje"), nullptr) << malo;
    }

    // An invalid colour: only the colour error, nothing sent, no bar.
    hideAppSnack(ventana.get());
    // Saves add up over the test, so "nothing sent" means that this count does not grow.
    const std::size_t antes = guardados();
    // Five digits where a colour needs six.
    s.escribirColor(2, QStringLiteral("#12345"));
    w<QPushButton>("tienda-guardar")->click();
    QTest::qWait(100);
    EXPECT_EQ(guardados(), antes);
    EXPECT_EQ(snack(), QString());
    EXPECT_EQ(s.errores(), (FieldErrors{{"colores", "Cada color, como #665865."}}));
    EXPECT_EQ(texto("tienda-colores-error"), "Cada color, como #665865.");
    // The "#" may be left out and small letters are accepted; the body gets "#A1B2C3". Index 2 is
    // the colour sent as "secundario".
    s.escribirColor(2, QStringLiteral("a1b2c3"));
    EXPECT_EQ(s.coloresEscritos()->at("secundario"), "#A1B2C3");
}

TEST_F(TuTiendaTest, PublishingRefusalsAndTheQueuedSaveKeepingTheTypedNumber) {
    AjustesTiendaTab* tab =
        abrir(R"({"subdominio":"luna","whatsapp":"593991234560","whatsappBonito":"099 123 4560",
        "direccion":"https://luna.tienda.marvessa.ec"})");
    auto* publicada = w<SwitchRow>("tienda-publicada");
    // Address, WhatsApp and a form of delivery, pick-up being on by default, are all there, so the
    // text invites publishing instead of listing what is needed.
    EXPECT_EQ(publicada->subtitulo(), "Todavía no se ve. Publícala cuando la tengas lista.");
    EXPECT_FALSE(w("tienda-abrir")->isVisible());

    // The switch sends the unsaved edits with "publicada".
    escribirEn(campo("tienda-nombre"), QStringLiteral("Luna"));
    // The name was typed but not saved. Sending it along keeps the published page equal to what
    // the owner sees on screen.
    publicada->setChecked(true);
    EXPECT_TRUE(waitFor(
        [&] { return snack() == "Tu página está publicada: https://luna.tienda.marvessa.ec"; }));
    EXPECT_EQ(ultimoGuardado()["publicada"], true);
    EXPECT_EQ(ultimoGuardado()["nombre"], "Luna");
    EXPECT_TRUE(publicada->isChecked());
    w<QPushButton>("tienda-abrir")->click();
    // The address comes from the server's settings and is opened as it is, with no query added.
    EXPECT_EQ(lanzador.abiertos, std::vector<QString>{"https://luna.tienda.marvessa.ec"});
    publicada->setChecked(false);
    EXPECT_TRUE(waitFor([&] { return snack() == "Tu página ya no está publicada."; }));

    // Refusals: the first field error, else the message.
    e.server.on("PUT", kRutaTuTienda,
                Respuesta{.status = 422, .body = R"({"message":"Revisa los campos.","errors":{
                              "whatsapp":["Ese número no es de WhatsApp."],
                              "entrega":["Elige una forma de entrega."]}})"});
    // Both fields get their own error line, but the bar has room for one message and takes the
    // WhatsApp one ahead of the general "Revisa los campos."
    guardarYEsperar(QStringLiteral("Ese número no es de WhatsApp."));
    EXPECT_TRUE(en_pantalla::snackDeErrorEn(ventana.get()));
    EXPECT_EQ(texto("tienda-whatsapp-error"), "Ese número no es de WhatsApp.");
    EXPECT_EQ(texto("tienda-entrega-error"), "Elige una forma de entrega.");
    // No "errors" in this answer, so the bar shows the general message.
    e.server.on("PUT", kRutaTuTienda,
                Respuesta{.status = 409, .body = R"({"message":"No se pudo guardar."})"});
    guardarYEsperar(QStringLiteral("No se pudo guardar."));
    // Neither refusal may undo what was typed.
    EXPECT_EQ(campo("tienda-nombre")->text(), "Luna");

    // Without the server: publishing fails and the switch stays off; a plain save is queued
    // and the typed number stays, and goes again.
    e.server.bajar();
    hideAppSnack(ventana.get());
    // Publishing needs the server's word, so unlike a plain save it is not left for later: the
    // switch goes back and the page is free to save again.
    publicada->setChecked(true);
    EXPECT_TRUE(waitFor([&] {
        return snack() ==
               "Sin conexión con el servidor: esto no se guardó. Inténtalo cuando "
               "vuelva la conexión.";
    }));
    EXPECT_FALSE(tab->estado().guardando());
    EXPECT_FALSE(publicada->isChecked());
    hideAppSnack(ventana.get());
    escribirEn(campo("tienda-whatsapp"), QStringLiteral("0987654321"));
    guardarYEsperar(QStringLiteral("Guardado."));
    // Without the server there is no formatted number to show, so the field must keep what was
    // typed and not return to the loaded one.
    EXPECT_EQ(campo("tienda-whatsapp")->text(), "0987654321");
    // Reads the queue kept for this signed-in user, where the save waits until there is a
    // connection.
    const std::vector<OperacionGuardada> enCola =
        esperar(e.sinConexion.cola(QStringLiteral("t1_u-owner")));
    ASSERT_EQ(enCola.size(), 1u);
    EXPECT_EQ(enCola[0].descripcion, QStringLiteral("Cambio en «Tu tienda»"));
    // The next save gives the same "Guardado.", so the old bar has to go first or the wait would
    // prove nothing.
    hideAppSnack(ventana.get());
    guardarYEsperar(QStringLiteral("Guardado."));
    EXPECT_EQ(campo("tienda-whatsapp")->text(), "0987654321");
    const std::vector<OperacionGuardada> despues =
        esperar(e.sinConexion.cola(QStringLiteral("t1_u-owner")));
    // Only the last entry is examined, so the test holds whether a second save joins the first in
    // the queue or takes its place.
    ASSERT_FALSE(despues.empty());
    ASSERT_TRUE(despues.back().cuerpo.has_value());
    // The number goes out again as typed. Had the first queued save marked it as unchanged or put
    // the loaded number back, this would differ.
    EXPECT_EQ(Json::parse(despues.back().cuerpo->toStdString())["whatsapp"], "0987654321");
}

TEST_F(TuTiendaTest, PublicationTextsAndPartnerWordFollowAtOnce) {
    abrir(R"({"subdominio":"luna","retiro":false,"socios":true,"sociosBoton":true,
        "sociosPorcentaje":10,"sociosTexto":"Hazte parte"})");
    // There is no WhatsApp, and pick-up is off with delivery not set, so the text lists what
    // publishing needs.
    EXPECT_EQ(w<SwitchRow>("tienda-publicada")->subtitulo(),
              "Antes de publicarla: su dirección, el WhatsApp y una forma de entrega (abajo).");
    auto* boton = w<SwitchRow>("tienda-socios-boton");
    // The second segment is "socia". The texts below must follow the click itself, with no save or
    // new read between them.
    w<SegmentedButton>("tienda-socios-palabra")->segmento(1)->click();
    EXPECT_EQ(boton->property("titulo").toString().isEmpty(), true);
    EXPECT_EQ(en_pantalla::textosDe(boton).contains(u"Botón «Hazte socia» en mi página"), true);
    EXPECT_EQ(boton->subtitulo(),
              "Quien lo pide aparece en Clientes, y tú decides si lo haces socia.");
    EXPECT_EQ(texto("tienda-socios-texto-etiqueta"), "Texto de «Hazte socia» (opcional)");
    EXPECT_EQ(texto("tienda-socios-cierre"),
              "En Clientes tienes el enlace de cada socia para mandárselo por WhatsApp.");
    EXPECT_TRUE(
        en_pantalla::textosDe(ventana.get()).contains(u"Descuento general para socias (opcional)"));
    boton->setChecked(false);
    EXPECT_EQ(boton->subtitulo(),
              "Apagado: solo ven su precio a quienes tú les mandes su enlace "
              "(desde Clientes).");
    // With the button off its text has no use on the page, so the field is hidden, though its
    // content is kept.
    EXPECT_FALSE(w("tienda-socios-texto")->isVisible());
    w<SwitchRow>("tienda-socios")->setChecked(false);
    guardarYEsperar(QStringLiteral("Guardado."));
    // Everything about partners is still sent with the main switch off and the text hidden, so
    // turning it off does not wipe the percentage or the wording.
    const Json c = ultimoGuardado();
    EXPECT_EQ(c["socios"], false);
    EXPECT_EQ(c["sociosPalabra"], "socia");
    EXPECT_EQ(c["sociosBoton"], false);
    EXPECT_EQ(c["sociosPorcentaje"], 10.0);
    EXPECT_EQ(c["sociosTexto"], "Hazte parte");
}

TEST_F(TuTiendaTest, MapPointFromALinkOrThePickerShownRemovedAndTakenFromTheSave) {
    AjustesTiendaTab* tab = abrir(R"({"subdominio":"luna"})");
    auto* punto = requerido<PuntoDeLaTienda>(ventana.get(), "tienda-punto-editor");
    QLineEdit* enlace = campo("tienda-punto-enlace");
    auto* leer = w<QToolButton>("tienda-punto-leer");
    auto* aviso = w<QLabel>("tienda-punto-aviso");

    // Blanks alone are no link, so the press must not reach the server.
    enlace->setText(QStringLiteral("   "));
    leer->click();
    QTest::qWait(50);
    EXPECT_EQ(en_pantalla::pedidasA(e.server, "POST", kRutaEnlace), 0u);

    e.server.on("POST", kRutaEnlace,
                Respuesta{.body = R"({"data":{"latitud":-1.05,"longitud":-80.45}})"});
    enlace->setText(QStringLiteral(" https://maps.app.goo.gl/abc "));
    leer->click();
    ASSERT_TRUE(waitFor([&] { return punto->tienePunto(); }));
    // The link is trimmed before it is sent.
    EXPECT_EQ(Json::parse(e.server.peticiones().back().body)["enlace"],
              "https://maps.app.goo.gl/abc");
    // A link that gave its point is used up and the field is emptied; when reading fails it stays,
    // so the user can correct it or try again.
    EXPECT_EQ(enlace->text(), "");
    EXPECT_EQ(aviso->text(), "Punto leído del enlace. Compruébalo en el mapa antes de guardar.");
    EXPECT_EQ(aviso->property("rol").toString(), "bien");
    // The label pads to six decimals, while the map address further down carries the plain number,
    // -1.05.
    EXPECT_EQ(texto("tienda-punto"), "-1.050000, -80.450000");
    EXPECT_EQ(tab->estado().latitud(), -1.05);
    w<QPushButton>("tienda-punto-ver")->click();
    ASSERT_EQ(lanzador.abiertos.size(), 1u);
    EXPECT_TRUE(lanzador.abiertos[0].contains(u"q=-1.05,-80.45"))
        << lanzador.abiertos[0].toStdString();

    // A successful answer without coordinates: the request worked but the link holds no point,
    // which has its own message, different from a failed request.
    e.server.on("POST", kRutaEnlace, Respuesta{.body = R"({"data":{}})"});
    enlace->setText(QStringLiteral("https://otro"));
    leer->click();
    ASSERT_TRUE(
        waitFor([&] { return aviso->text().startsWith(u"De ese enlace no sale el punto."); }));
    EXPECT_EQ(enlace->text(), "https://otro");
    EXPECT_EQ(aviso->property("rol").toString(), "error");

    // The picker starts at the point; leaving it keeps point and message.
    w<QPushButton>("tienda-punto-marcar")->click();
    ASSERT_TRUE(waitFor([&] { return mapaAbierto; }));
    // puntoDelMapa is still empty here, so the picker opens at the current point and is left
    // without an answer; the next checks show that nothing moved.
    EXPECT_EQ(inicioDelMapa, (PuntoEnElMapa{-1.05, -80.45}));
    EXPECT_TRUE(aviso->text().startsWith(u"De ese enlace"));
    EXPECT_EQ(texto("tienda-punto"), "-1.050000, -80.450000");

    e.server.bajar();
    // The link is still in its field from the failed reading, so this press asks again, now with
    // the server down.
    leer->click();
    ASSERT_TRUE(waitFor([&] { return aviso->text() == "No se pudo leer el enlace."; }));
    // A failed reading changes the message only; the earlier point must survive it.
    EXPECT_EQ(texto("tienda-punto"), "-1.050000, -80.450000");
    e.server.subir();

    w<QToolButton>("tienda-punto-quitar")->click();
    // Removing the point also takes its message away, since the message no longer speaks of
    // anything on screen.
    EXPECT_FALSE(aviso->isVisible());
    EXPECT_FALSE(punto->tienePunto());
    guardarYEsperar(QStringLiteral("Guardado."));
    // Null is sent explicitly, so the server learns that the point was removed; a missing key
    // would not say so.
    EXPECT_EQ(ultimoGuardado()["punto"], nullptr);
    hideAppSnack(ventana.get());

    // After a save, the server's point.
    puntoDelMapa = PuntoEnElMapa{-1.2, -80.2};
    w<QPushButton>("tienda-punto-marcar")->click();
    ASSERT_TRUE(waitFor([&] { return punto->tienePunto(); }));
    EXPECT_EQ(aviso->text(), "Punto marcado. Se guarda con «Guardar cambios».");
    guardarYEsperar(QStringLiteral("Guardado."));
    EXPECT_EQ(ultimoGuardado()["punto"]["latitud"], -1.2);
    // The page sent -1.2 but shows -1.5, the value in the answer: after a save the server's point
    // replaces the local one.
    EXPECT_EQ(texto("tienda-punto"), "-1.500000, -80.500000");
}

}  // namespace
