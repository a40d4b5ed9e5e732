// The venues card against the loopback server and the encrypted offline copy: what it shows for
// each role and list, the form's save and its refusals, online and queued, the removal; the
// venue's point block over a scripted picker and opener; the map picker over a scripted
// position and a clock set by hand; and shots over generated tiles.
#include "presentation/screens/citas/sede_card.h"

#include "core/theme/app_theme.h"
#include "data/datasources/agenda_remote_datasource.h"
#include "presentation/providers/agenda_provider.h"
#include "presentation/screens/citas/marcar_en_el_mapa.h"
#include "presentation/screens/citas/punto_de_la_sede.h"
#include "presentation/widgets/app_sheet.h"
#include "presentation/widgets/mapa_de_teselas.h"
#include "presentation/widgets/mercator.h"

#include "con_sesion.h"
#include "en_pantalla.h"
#include "lanzador_de_prueba.h"
#include "teselas_demo.h"
#include "ubicacion_de_prueba.h"
#include "widgets.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <QUrlQuery>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;
using con_sesion::hasta;

constexpr const char* kSedes = "/api/admin/sedes";
constexpr const char* kZonas = "/api/admin/agenda/zonas";
constexpr const char* kEnlace = "/api/admin/agenda/sede/desde-enlace";

const char* const kDosSedes = R"({"data":[
  {"id":"s1","nombre":"Norte","direccion":"Av. Amazonas 123","zonaHoraria":"America/Bogota",
   "principal":true,"latitud":-0.18,"longitud":-78.48},
  {"id":"s2","nombre":"","latitud":-0.2}]})";
// Leaves out s1's zone, so the card has to put it in itself. The resulting list is Bogota,
// Guayaquil, Madrid, which makes Madrid index 2 in the save test.
const char* const kZonasSinBogota = R"({"data":["America/Guayaquil","Europe/Madrid"]})";

// Wraps a ready value as the task a picker must return. The point comes by value, so the coroutine
// frame holds its own copy and nothing dangles once the caller's argument is gone.
QCoro::Task<std::optional<PuntoEnElMapa>> puntoMarcado(std::optional<PuntoEnElMapa> p) {
    co_return p;
}

// The same user body serves the login and the session check; the role is the one part that varies,
// so a difference between two tests' controls comes from the role or the list.
std::string usuarioDeSedes(const char* rol) {
    return Json{{"id", "u1"},  {"name", "Ana"},        {"email", "ana@ejemplo.ec"},
                {"role", rol}, {"perfil", "medicina"}, {"historiaClinica", false}}
        .dump();
}

// Each test gets a window, a signed-in session and a card built on the members below. Server
// replies that shape the first load must be set before tarjeta(), which signs in, builds the card
// and waits for that load.
class SedeCardTest : public ConSesion<MemorySecureStorage> {
protected:
    SedeCardTest() { AppTheme::light().apply(*qApp); }

    // Default replies for a plain load. A test that needs others registers the same path again
    // before it builds its card.
    void SetUp() override {
        lanzador.conPrograma = {QStringLiteral("https")};
        e.server.on("GET", "/api/admin/agenda", Respuesta{.body = R"({"data":{}})"});
        e.server.on("GET", kZonas, Respuesta{.body = kZonasSinBogota});
        e.server.on("GET", kSedes, Respuesta{.body = kDosSedes});
        ventana = ventanaConColumna(QSize(900, 1000));
    }

    // The window goes first because the card in it works with the session, the data source, the
    // agenda and the launcher, which must still be alive while it is destroyed. The server and the
    // session follow.
    void TearDown() override {
        ventana.reset();
        e.server.bajar();
        ConSesion<MemorySecureStorage>::TearDown();
    }

    // Login and session check answer with the same role, so the two can't disagree. The ASSERT
    // leaves this helper alone, not the caller: after a failed login the test is marked failed but
    // goes on.
    void entrarComo(const char* rol) {
        const QString email = correo();
        // Token and user both carry u1, the user part of the key t1_u1 under which the offline
        // test reads the queue.
        e.server.on("POST", "/api/admin/auth/login",
                    Respuesta{.body = R"({"token":")" + jwt("u1").toStdString() + R"(","user":)" +
                                      usuarioDeSedes(rol) + "}"});
        e.server.on("GET", "/api/admin/auth/me",
                    Respuesta{.body = R"({"user":)" + usuarioDeSedes(rol) + "}"});
        ASSERT_TRUE(entrar(email));
    }

    // The card, once loaded.
    SedeCard* tarjeta(const char* rol = "owner") {
        entrarComo(rol);
        auto* card = new SedeCard(ServiciosDeSedes{.auth = auth,
                                                   .fuente = fuente,
                                                   .agenda = agenda,
                                                   .marcar = marcador(),
                                                   .lanzador = &lanzador});
        // The cast is needed for addStretch(), which plain QLayout lacks. Adding the card to the
        // layout gives it to the window, so ventana.reset() deletes it too.
        auto* columna = qobject_cast<QVBoxLayout*>(ventana->layout());
        columna->addWidget(card);
        columna->addStretch();
        // EXPECT rather than ASSERT, since a function that returns a value can't use ASSERT. On a
        // timeout the card is still returned, unloaded.
        EXPECT_TRUE(hasta([card] { return !card->cargando(); }));
        return card;
    }

    // A picker that notes where it was opened at and gives `marcado`.
    MarcadorEnElMapa marcador() {
        // A plain lambda, not a coroutine: it hands the value to puntoMarcado, so no suspended
        // frame depends on the lambda's captures. It reads `marcado` when the picker is opened, so
        // a test may set it after the card is built.
        return [this](QWidget*, std::optional<PuntoEnElMapa> inicio) {
            aperturas.push_back(inicio);
            return puntoMarcado(marcado);
        };
    }

    // A piece made anew keeps its old one, hidden, until a later turn of the event loop, and
    // shows itself on a later turn too: these find the one that is not hidden.
    static bool aMostrar(const QWidget* w, const QWidget* raiz) {
        // Walks from the widget up to the root, which is left out, and stops at the first ancestor
        // hidden on purpose. isHidden() is also true of a new widget that has not been shown yet;
        // the explicit attribute tells the two apart, so a new piece counts as in view and one put
        // away with hide() does not.
        for (; w && w != raiz; w = w->parentWidget()) {
            if (w->isHidden() && w->testAttribute(Qt::WA_WState_ExplicitShowHide)) {
                return false;
            }
        }
        return true;
    }
    template <class T = QWidget>
    static T* aLaVista(QWidget* raiz, const QString& clave) {
        // A null root gives null, so lookups can be nested, as in textoEn(fila(card, "s1"), ...),
        // without a crash when the row is missing.
        if (!raiz) {
            return nullptr;
        }
        // Several widgets may share a name while an old piece waits to be deleted, so a plain
        // findChild could return the stale one. The first in view wins.
        for (T* w : raiz->findChildren<T*>(clave)) {
            if (aMostrar(w, raiz)) {
                return w;
            }
        }
        return nullptr;
    }
    // The row's name is built from the venue's id: "s1" is looked up as "sede-s1".
    QWidget* fila(QWidget* raiz, const char* id) const {
        return aLaVista(raiz, QStringLiteral("sede-") + QString::fromLatin1(id));
    }
    QWidget* hay(QWidget* raiz, const char* clave) const {
        return aLaVista(raiz, QString::fromLatin1(clave));
    }
    // An empty result means either that no such label is in view or that its text is empty; the
    // tests use it for both.
    QString textoEn(QWidget* raiz, const char* clave) const {
        auto* l = aLaVista<QLabel>(raiz, QString::fromLatin1(clave));
        return l ? l->text() : QString();
    }
    // click() on a disabled button does nothing, so a test whose button may be disabled has to
    // check that itself.
    void pulsar(QWidget* raiz, const char* clave) const {
        auto* b = aLaVista<QAbstractButton>(raiz, QString::fromLatin1(clave));
        ASSERT_NE(b, nullptr) << clave;
        b->click();
    }
    QLineEdit* campo(const char* clave) const {
        return requerido<QLineEdit>(ventana.get(), clave);
    }
    QString snack() const { return en_pantalla::snackDe(ventana.get()); }
    std::size_t pedidas(const char* metodo, const std::string& ruta) const {
        return en_pantalla::pedidasA(e.server, metodo, ruta);
    }
    // Waits until at least one such request has arrived, then parses the latest. A request from an
    // earlier step already satisfies the wait, so a second save to the same path needs the record
    // cleared first. With no request it gives a null Json.
    Json cuerpoDe(const char* metodo, const std::string& ruta) {
        EXPECT_TRUE(hasta([&] { return pedidas(metodo, ruta) > 0; }));
        const auto p = ultimaPeticion(
            e.server, [&](const Peticion& q) { return q.method == metodo && q.path == ruta; });
        return p ? Json::parse(p->body) : Json();
    }

    // Order matters here: the agenda is built on the data source, so the source is declared before
    // it. Destruction runs backwards, which would take the window down before both.
    AgendaRemoteDataSource fuente{e.api, e.reloj};
    AgendaProvider agenda{fuente, e.reloj};
    LanzadorDePrueba lanzador;
    // One entry for each opening of the picker, in order; nullopt means it was opened without a
    // starting point.
    std::vector<std::optional<PuntoEnElMapa>> aperturas;
    // What the scripted picker answers. Left unset, it acts like a picker closed without choosing.
    std::optional<PuntoEnElMapa> marcado;
    std::unique_ptr<QWidget> ventana;
};

TEST_F(SedeCardTest, ShowsTheVenuesForEachRoleAndList) {
    // Nothing at all while the list is on its way.
    e.server.on("GET", kSedes, Respuesta{.body = kDosSedes, .delay = 400ms});
    // Built by hand instead of through tarjeta(), which would wait for the load and miss the
    // hidden state. The 400 ms delay on the list leaves time to look at the card first.
    entrarComo("owner");
    auto* card = new SedeCard(ServiciosDeSedes{
        .auth = auth, .fuente = fuente, .agenda = agenda, .lanzador = &lanzador});
    ventana->layout()->addWidget(card);
    // Gives a pending show its turn; without this the card could pass as hidden merely because no
    // event had run yet.
    QCoreApplication::processEvents();
    EXPECT_FALSE(card->isVisible());
    ASSERT_TRUE(hasta([card] { return !card->cargando(); }));
    EXPECT_TRUE(card->isVisible());

    EXPECT_EQ(textoEn(card, "sedes-titulo"), QStringLiteral("Sedes"));
    EXPECT_EQ(textoEn(fila(card, "s1"), "sede-detalle"), QStringLiteral("Av. Amazonas 123 · con mapa"));
    // s2's name is blank, so the row falls back to a general one.
    EXPECT_EQ(textoEn(fila(card, "s2"), "sede-nombre"), QStringLiteral("El consultorio"));
    // A latitude alone is no point, and no address is warned of.
    EXPECT_EQ(hay(fila(card, "s2"), "sede-detalle"), nullptr);
    EXPECT_FALSE(textoEn(fila(card, "s2"), "sede-sin-direccion").isEmpty());
    EXPECT_TRUE(textoEn(fila(card, "s1"), "sede-sin-direccion").isEmpty());
    EXPECT_NE(hay(fila(card, "s1"), "sede-quitar"), nullptr);
    EXPECT_NE(hay(card, "sedes-anadir"), nullptr);

    // The first venue's zone is offered first and chosen, though the server's list lacks it.
    EXPECT_EQ(card->zonas(), (QStringList{"America/Bogota", "America/Guayaquil", "Europe/Madrid"}));
    EXPECT_EQ(card->zonaElegida(), QStringLiteral("America/Bogota"));
    pulsar(fila(card, "s1"), "sede-cambiar");
    auto* zona = requerido<QComboBox>(card, "sede-zona");
    EXPECT_EQ(zona->currentText(), QStringLiteral("America/Bogota"));
    // Only the main venue's form has the zone; an open row offers no removal.
    EXPECT_EQ(hay(fila(card, "s1"), "sede-quitar"), nullptr);
    // s1's form is still open at this point. Opening s2 moves the single open form over to it,
    // which is why the zone field disappears from the whole card.
    pulsar(fila(card, "s2"), "sede-cambiar");
    EXPECT_EQ(card->abierta(), QStringLiteral("s2"));
    EXPECT_EQ(hay(card, "sede-zona"), nullptr);
}

// With one venue and a role that can't edit, the card is reduced to the row: no heading and no
// controls.
TEST_F(SedeCardTest, OneVenueToAnAgent) {
    e.server.on("GET", kSedes, Respuesta{.body = R"({"data":[{"id":"s1","nombre":"Centro"}]})"});
    SedeCard* card = tarjeta("agent");
    EXPECT_NE(fila(card, "s1"), nullptr);
    EXPECT_TRUE(textoEn(card, "sedes-titulo").isEmpty());
    for (const char* control : {"sede-quitar", "sede-cambiar", "sedes-anadir"}) {
        EXPECT_EQ(hay(card, control), nullptr) << control;
    }
}

TEST_F(SedeCardTest, NoVenuesOfferTheNewVenuesForm) {
    // With no venues and no "America/Guayaquil" offered, no zone is chosen.
    e.server.on("GET", kSedes, Respuesta{.body = R"({"data":[]})"});
    e.server.on("GET", kZonas, Respuesta{.body = R"({"data":["Europe/Madrid"]})"});
    // An admin gets the add button here, as the owner does in the other tests.
    SedeCard* card = tarjeta("admin");
    EXPECT_EQ(card->zonaElegida(), std::nullopt);
    EXPECT_FALSE(textoEn(card, "sedes-vacio").isEmpty());
    pulsar(card, "sedes-anadir");
    // A venue not yet saved has no id, so abierta() holds the constant kNueva instead. nullopt is
    // kept for "no form open", as checked after cancelling.
    EXPECT_EQ(card->abierta(), QString::fromLatin1(SedeCard::kNueva));
    EXPECT_TRUE(textoEn(card, "sedes-vacio").isEmpty());
    EXPECT_EQ(textoEn(card, "sedes-nueva-titulo"), QStringLiteral("Sede nueva"));
    EXPECT_EQ(hay(card, "sedes-anadir"), nullptr);
    EXPECT_EQ(hay(card, "sede-zona"), nullptr);
    pulsar(card, "sede-cancelar");
    EXPECT_EQ(card->abierta(), std::nullopt);
    EXPECT_NE(hay(card, "sedes-anadir"), nullptr);
}

// A failed load must not look like an empty list: the error shows, the "no venues" text does not,
// and adding is held back until the list is known.
TEST_F(SedeCardTest, AFailedLoadSaysSoAndOffersNoNewVenueUntilOneWorks) {
    e.server.on("GET", kSedes,
                Respuesta{.status = 500, .body = R"({"message":"Se cayó la base."})"});
    SedeCard* card = tarjeta();
    EXPECT_EQ(textoEn(card, "sedes-error"), QStringLiteral("Se cayó la base."));
    EXPECT_TRUE(textoEn(card, "sedes-vacio").isEmpty());
    EXPECT_EQ(hay(card, "sedes-anadir"), nullptr);

    e.server.on("GET", kSedes, Respuesta{.body = kDosSedes});
    pulsar(card, "sedes-reintentar");
    // Waits for the row itself, not just for the end of the load, because the rebuilt pieces
    // appear on a later turn of the event loop.
    ASSERT_TRUE(hasta([&] { return fila(card, "s1") != nullptr; }));
    EXPECT_EQ(hay(card, "sedes-error"), nullptr);
    EXPECT_NE(hay(card, "sedes-anadir"), nullptr);
}

TEST_F(SedeCardTest, SavesTheFormWithItsRules) {
    SedeCard* card = tarjeta();
    pulsar(card, "sedes-anadir");
    // Names are measured after trimming: " a " leaves one character and "   " leaves none, and
    // both are refused. "ab", saved below, has two and passes.
    for (const char* corto : {" a ", "   "}) {
        escribirEn(campo("sede-nombre-campo"), QString::fromLatin1(corto));
        pulsar(card, "sede-guardar");
        EXPECT_EQ(textoEn(card, "sede-error"), QStringLiteral("Ponle un nombre, como «Sede Norte»."));
    }
    // The refusals above were decided in the form, without asking the server.
    EXPECT_EQ(pedidas("POST", kSedes), 0u);

    // The 300 ms delay holds the save open long enough to see the "Guardando…" text and both
    // buttons disabled.
    e.server.on("POST", kSedes,
                Respuesta{.body = R"({"data":{"id":"s3","nombre":"ab"}})", .delay = 300ms});
    escribirEn(campo("sede-nombre-campo"), QStringLiteral("ab"));
    escribirEn(campo("sede-direccion-campo"), QStringLiteral("   "));
    pulsar(card, "sede-guardar");
    auto* guardar = requerido<QPushButton>(card, "sede-guardar");
    EXPECT_EQ(guardar->text(), QStringLiteral("Guardando…"));
    EXPECT_FALSE(guardar->isEnabled());
    EXPECT_FALSE(requerido<QPushButton>(card, "sede-cancelar")->isEnabled());
    // A blank address travels as null, not as spaces, and so do the coordinates when there is no
    // point. The comparison is exact, so it also shows that a new venue sends no zone.
    EXPECT_EQ(cuerpoDe("POST", kSedes),
              Json::parse(R"({"nombre":"ab","direccion":null,"latitud":null,"longitud":null})"));
    ASSERT_TRUE(hasta([&] { return !snack().isEmpty(); }));
    EXPECT_EQ(snack(), QStringLiteral("Sede añadida. Ahora dile a cada profesional en qué sede "
                                      "atiende cada día, en Horarios."));
    EXPECT_EQ(card->abierta(), std::nullopt);
    // The card and the agenda read again.
    EXPECT_GE(pedidas("GET", kSedes), 2u);
    EXPECT_GE(pedidas("GET", "/api/admin/agenda"), 1u);

    // The main venue: no zone sent while unchanged, the new one once picked.
    e.server.on("PUT", "/api/admin/sedes/s1", Respuesta{.body = R"({"data":{"id":"s1"}})"});
    // The second half reuses the same card, now reloaded after the new venue was saved.
    pulsar(fila(card, "s1"), "sede-cambiar");
    pulsar(card, "sede-guardar");
    Json cuerpo = cuerpoDe("PUT", "/api/admin/sedes/s1");
    EXPECT_FALSE(cuerpo.contains("zonaHoraria"));
    // The save carries the point even though it was not touched.
    EXPECT_EQ(cuerpo["latitud"], -0.18);
    // Compares the exact text: the notice from adding the venue may still be up, so "not empty"
    // would not prove this save had ended.
    ASSERT_TRUE(hasta([&] { return snack() == QStringLiteral("Guardado"); }));

    // The save just made already counts as a PUT to this path. Without clearing it, cuerpoDe()
    // could return at once with the earlier body, which has no zone.
    e.server.limpiar();
    pulsar(fila(card, "s1"), "sede-cambiar");
    auto* zona = requerido<QComboBox>(card, "sede-zona");
    // Setting the index from code does not emit activated(), which QComboBox keeps for a choice by
    // the user, so the signal is sent by hand. Index 2 is Europe/Madrid.
    zona->setCurrentIndex(2);
    Q_EMIT zona->activated(2);
    pulsar(card, "sede-guardar");
    EXPECT_EQ(cuerpoDe("PUT", "/api/admin/sedes/s1")["zonaHoraria"], "Europe/Madrid");

    // A refusal stays in the form with the server's words and what was typed.
    ASSERT_TRUE(hasta([&] { return !card->abierta(); }));
    // s2 has a blank name, so one must be typed before the form will send anything for the server
    // to refuse.
    e.server.on("PUT", "/api/admin/sedes/s2",
                Respuesta{.status = 422, .body = R"({"message":"Ese nombre ya existe."})"});
    pulsar(fila(card, "s2"), "sede-cambiar");
    escribirEn(campo("sede-nombre-campo"), QStringLiteral("Norte"));
    pulsar(card, "sede-guardar");
    ASSERT_TRUE(hasta([&] { return !textoEn(card, "sede-error").isEmpty(); }));
    EXPECT_EQ(textoEn(card, "sede-error"), QStringLiteral("Ese nombre ya existe."));
    EXPECT_EQ(campo("sede-nombre-campo")->text(), QStringLiteral("Norte"));
    EXPECT_TRUE(requerido<QPushButton>(card, "sede-guardar")->isEnabled());
}

TEST_F(SedeCardTest, OfflineANewVenueIsQueuedAndShowsAfterTheReload) {
    SedeCard* card = tarjeta();
    // Taken down after the first load, so the two venues are already in the offline copy when the
    // reload reads it.
    e.server.bajar();
    pulsar(card, "sedes-anadir");
    escribirEn(campo("sede-nombre-campo"), QStringLiteral("Sur"));
    escribirEn(campo("sede-direccion-campo"), QStringLiteral("Av. Maldonado 9"));
    pulsar(card, "sede-guardar");
    // Three are the two loaded earlier plus the queued one, which is placed last. No error shows,
    // although the server can't be reached.
    ASSERT_TRUE(hasta([&] { return card->sedes().size() == 3; }));
    EXPECT_EQ(card->sedes().back().nombre, QStringLiteral("Sur"));
    EXPECT_TRUE(textoEn(card, "sedes-error").isEmpty());
    // The queue is kept per account, so it is read with this session's key. Exactly one operation
    // shows that the save was not queued twice.
    const std::vector<OperacionGuardada> cola =
        esperar(e.sinConexion.cola(QStringLiteral("t1_u1")));
    ASSERT_EQ(cola.size(), 1u);
    EXPECT_EQ(cola.front().ruta, QString::fromLatin1(kSedes));
    ASSERT_TRUE(hasta([&] { return !snack().isEmpty(); }));
}

TEST_F(SedeCardTest, RemovingAsksFirstAndReportsARefusal) {
    SedeCard* card = tarjeta();
    pulsar(fila(card, "s1"), "sede-quitar");
    AppSheet* hoja = en_pantalla::hojaEn(ventana.get(), "sede-quitar-pregunta");
    ASSERT_NE(hoja, nullptr);
    pulsar(hoja, "sede-quitar-pregunta-no");
    ASSERT_TRUE(hasta([&] { return !hoja->isVisible(); }));
    // One more turn, so that a removal sent by mistake after "no" would reach the count below.
    QCoreApplication::processEvents();
    EXPECT_EQ(pedidas("DELETE", "/api/admin/sedes/s1"), 0u);

    e.server.on("DELETE", "/api/admin/sedes/s1",
                Respuesta{.status = 409, .body = R"({"message":"Tiene citas por delante."})"});
    pulsar(fila(card, "s1"), "sede-quitar");
    hoja = en_pantalla::hojaEn(ventana.get(), "sede-quitar-pregunta");
    ASSERT_NE(hoja, nullptr);
    pulsar(hoja, "sede-quitar-pregunta-si");
    ASSERT_TRUE(hasta([&] { return !snack().isEmpty(); }));
    EXPECT_EQ(snack(), QStringLiteral("Tiene citas por delante."));
    EXPECT_TRUE(en_pantalla::snackDeErrorEn(ventana.get()));
    // The row leaves the list when the server agrees, not when the user does: after the 409 both
    // venues are still there.
    EXPECT_EQ(card->sedes().size(), 2u);
}

TEST_F(SedeCardTest, ThePointFromALinkTheMapAndItsRemoval) {
    SedeCard* card = tarjeta();
    // A venue with a latitude alone has no point: the picker opens without one.
    pulsar(fila(card, "s2"), "sede-cambiar");
    // This pointer is used again after the point is set: the button changes its text in place and
    // is not made anew while the form stays open.
    auto* marcar = requerido<QPushButton>(card, "sede-punto-marcar");
    EXPECT_EQ(marcar->text(), QStringLiteral("Marcar en el mapa"));
    // requerido finds the box even though it is hidden, so this checks that it exists and is not
    // shown, where hay() would give null for either case.
    EXPECT_FALSE(aMostrar(requerido(card, "sede-punto-caja"), card));
    marcado = PuntoEnElMapa{-0.25, -78.5};
    marcar->click();
    ASSERT_TRUE(hasta([&] { return card->latitud().has_value(); }));
    ASSERT_EQ(aperturas.size(), 1u);
    EXPECT_EQ(aperturas.front(), std::nullopt);
    EXPECT_EQ(textoEn(card, "sede-punto-mensaje-texto"), QStringLiteral("Punto marcado en el mapa."));
    EXPECT_EQ(marcar->text(), QStringLiteral("Corregir en el mapa"));

    // A blank link asks nothing and leaves the message.
    QLineEdit* enlace = campo("sede-punto-enlace");
    escribirEn(enlace, QStringLiteral("   "));
    pulsar(card, "sede-punto-leer");
    QCoreApplication::processEvents();
    EXPECT_EQ(pedidas("POST", kEnlace), 0u);
    EXPECT_EQ(textoEn(card, "sede-punto-mensaje-texto"), QStringLiteral("Punto marcado en el mapa."));

    const std::string link = "https://maps.app.goo.gl/abc";
    // The latitude arrives as text with a trailing space, "-0.18 ", and the longitude as a number.
    // Both must be read, giving -0.18 and -78.48.
    e.server.on("POST", kEnlace,
                Respuesta{.body = R"({"data":{"latitud":"-0.18 ","longitud":-78.48}})"});
    // The spaces round the link are trimmed before it is sent: the body checked below holds the
    // bare link. Enter does the same as the read button.
    escribirEn(enlace, QString::fromStdString("  " + link + " "));
    QTest::keyClick(enlace, Qt::Key_Return);
    // The field is emptied once a point has been read, so this doubles as the sign that the answer
    // was handled.
    ASSERT_TRUE(hasta([&] { return enlace->text().isEmpty(); }));
    EXPECT_EQ(cuerpoDe("POST", kEnlace), (Json{{"enlace", link}}));
    EXPECT_EQ(textoEn(card, "sede-punto-mensaje-texto"),
              QStringLiteral("Punto leído del enlace. Compruébalo en el mapa antes de guardar."));
    EXPECT_EQ(textoEn(card, "sede-punto-coordenadas"), QStringLiteral("-0.180000, -78.480000"));
    EXPECT_EQ(card->latitud(), -0.18);

    // Half a point counts as a failed read. The link stays in the field, so the user can correct
    // it or try again.
    e.server.on("POST", kEnlace, Respuesta{.body = R"({"data":{"latitud":-0.1}})"});
    escribirEn(enlace, QString::fromStdString(link));
    pulsar(card, "sede-punto-leer");
    ASSERT_TRUE(hasta([&] { return textoEn(card, "sede-punto-mensaje-texto").startsWith(u"De ese"); }));
    EXPECT_EQ(enlace->text(), QString::fromStdString(link));
    auto* punto = requerido<PuntoDeLaSede>(card, "sede-punto");
    EXPECT_TRUE(punto->mensajeEsFallo());

    // A point off the globe is no point either; the one read before stays.
    for (const char* fuera : {R"({"data":{"latitud":-95.5,"longitud":200.1}})",
                              R"({"data":{"latitud":90.01,"longitud":0}})",
                              R"({"data":{"latitud":0,"longitud":-180.5}})"}) {
        SCOPED_TRACE(fuera);
        e.server.on("POST", kEnlace, Respuesta{.body = fuera});
        // The failure message is the same in every round, so its text can't tell a new answer from
        // the last. A higher request count together with leyendo() being false can.
        const std::size_t antes = pedidas("POST", kEnlace);
        escribirEn(enlace, QString::fromStdString(link));
        pulsar(card, "sede-punto-leer");
        ASSERT_TRUE(hasta([&] { return pedidas("POST", kEnlace) > antes && !punto->leyendo(); }));
        EXPECT_EQ(textoEn(card, "sede-punto-mensaje-texto"),
                  QStringLiteral("De ese enlace no salen coordenadas. En Google Maps, mantén "
                                 "pulsado el sitio y usa Compartir; pega aquí ese enlace."));
        EXPECT_TRUE(punto->mensajeEsFallo());
        EXPECT_EQ(enlace->text(), QString::fromStdString(link));
        EXPECT_EQ(card->latitud(), -0.18);
        EXPECT_EQ(textoEn(card, "sede-punto-coordenadas"), QStringLiteral("-0.180000, -78.480000"));
    }

    // The link from the last round is still in the field, so the button has something to send. An
    // unreachable server gets its own message, apart from the one for a link without coordinates.
    e.server.bajar();
    pulsar(card, "sede-punto-leer");
    ASSERT_TRUE(hasta([&] {
        return textoEn(card, "sede-punto-mensaje-texto") == QStringLiteral("No se pudo leer el enlace.");
    }));
    // Needed again for the save at the end, which has to arrive as a PUT rather than go to the
    // queue.
    e.server.subir();

    // "Ver en el mapa" opens the web map at the point in its shortest form.
    pulsar(card, "sede-punto-ver");
    // The label shows six decimals, "-0.180000, -78.480000", while the link carries
    // "-0.18,-78.48": the address is built from the values, not from the label.
    ASSERT_EQ(lanzador.abiertos.size(), 1u);
    EXPECT_EQ(QUrlQuery(QUrl(lanzador.abiertos.front())).queryItemValue(QStringLiteral("q")),
              QStringLiteral("-0.18,-78.48"));

    // Taken away: no box, no message, none and none to the form, and both null in the save.
    pulsar(card, "sede-punto-quitar");
    EXPECT_FALSE(aMostrar(requerido(card, "sede-punto-caja"), card));
    EXPECT_TRUE(textoEn(card, "sede-punto-mensaje-texto").isEmpty());
    EXPECT_EQ(card->latitud(), std::nullopt);
    EXPECT_EQ(card->longitud(), std::nullopt);
    e.server.on("PUT", "/api/admin/sedes/s2", Respuesta{.body = R"({"data":{"id":"s2"}})"});
    // s2 has no name of its own, and the form would refuse to save without one.
    escribirEn(campo("sede-nombre-campo"), QStringLiteral("Valle"));
    pulsar(card, "sede-guardar");
    const Json cuerpo = cuerpoDe("PUT", "/api/admin/sedes/s2");
    EXPECT_TRUE(cuerpo["latitud"].is_null());
    EXPECT_TRUE(cuerpo["longitud"].is_null());
}

// The picker over the loopback server's tiles, on a clock moved by hand.
class MarcarEnElMapaTest : public SedeCardTest {
protected:
    // Tiles are asked for under /teselas on the loopback server, so the map needs no network. The
    // clock and the location source are the ones the test drives.
    ServiciosDelMapa servicios() {
        OpcionesDelMapa mapa;
        mapa.base = e.server.baseUrl().toString() + QStringLiteral("/teselas");
        return ServiciosDelMapa{.reloj = e.reloj, .ubicacion = &ubicacion, .mapa = mapa};
    }

    // The page opened over the window; its result lands in `elegido`.
    MarcarEnElMapa* abrir(std::optional<PuntoEnElMapa> inicio) {
        // The task must be kept while the page is open, since it carries the result. Each opening
        // replaces the last one, and its result can be taken once.
        tarea.emplace(marcarEnElMapa(ventana.get(), inicio, servicios()));
        MarcarEnElMapa* pagina = nullptr;
        // The task gives back the chosen point and not the page, so the page is looked up by name
        // under the window. It may still be null after the wait, which is why callers check it.
        waitFor([&] {
            pagina = ventana->findChild<MarcarEnElMapa*>(QStringLiteral("mapa-marcar"));
            return pagina && pagina->isVisible();
        });
        return pagina;
    }

    // Presses the button first and then runs the event loop until the page's task ends. The task
    // is moved out, so abrir() must be called again before another use.
    std::optional<PuntoEnElMapa> usar(MarcarEnElMapa* pagina) {
        pulsar(pagina, "mapa-usar");
        return esperar(std::move(*tarea));
    }

    UbicacionDePrueba ubicacion;
    std::optional<QCoro::Task<std::optional<PuntoEnElMapa>>> tarea;
};

TEST_F(MarcarEnElMapaTest, WithAPointItStartsThereAndGivesItBackUntouched) {
    // The point has seven decimals and the label shows six. Getting exactly this value back proves
    // that the result is not read from the label or rounded on the way.
    const PuntoEnElMapa punto{-0.1806532, -78.4678344};
    MarcarEnElMapa* pagina = abrir(punto);
    ASSERT_NE(pagina, nullptr);
    EXPECT_EQ(pagina->mapa()->zoom(), 17);
    EXPECT_EQ(requerido<QLabel>(pagina, "mapa-coordenadas")->text(),
              QStringLiteral("-0.180653, -78.467834"));
    QCoreApplication::processEvents();
    // With a starting point, the device is not asked where it is.
    EXPECT_EQ(ubicacion.vecesPosicion, 0);
    EXPECT_EQ(usar(pagina), punto);
}

TEST_F(MarcarEnElMapaTest, WithoutAPointItLooksForTheDevice) {
    // Each case pairs the permission with the source's answer, and says where the map should end
    // and whether the user is told.
    struct Caso {
        const char* nombre;
        PermisoDeUbicacion permiso;
        std::optional<ResultadoDeUbicacion> respuesta;
        std::optional<PuntoEnElMapa> centro;  // none: the starting view
        bool aviso;
    };
    const PuntoEnElMapa aqui{-2.9, -79.0};
    const Caso casos[] = {
        {"refused", PermisoDeUbicacion::denegadoParaSiempre, std::nullopt, std::nullopt, true},
        {"granted", PermisoDeUbicacion::concedido,
         ResultadoDeUbicacion{.posicion = PosicionDelAparato{.latitud = -2.9, .longitud = -79.0}},
         aqui, false},
        {"refused by the source", PermisoDeUbicacion::concedido,
         ResultadoDeUbicacion{.fallo = FalloDeUbicacion::sinPermiso}, std::nullopt, true},
        {"source failure", PermisoDeUbicacion::concedido,
         ResultadoDeUbicacion{.fallo = FalloDeUbicacion::error}, std::nullopt, false},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nombre);
        // A fresh double for each case sets the counters back to zero. Assigning keeps the same
        // object, so the pointer handed out by servicios() stays valid.
        ubicacion = UbicacionDePrueba();
        // The refused case starts as plainly denied, so the page has to ask once and gets
        // `trasPedir` for an answer. When it is already granted, it must not ask at all.
        ubicacion.permisoActual = c.permiso == PermisoDeUbicacion::concedido
                                      ? PermisoDeUbicacion::concedido
                                      : PermisoDeUbicacion::denegado;
        ubicacion.trasPedir = c.permiso;
        ubicacion.respuesta = c.respuesta;
        MarcarEnElMapa* pagina = abrir(std::nullopt);
        ASSERT_NE(pagina, nullptr);
        // ubicando() is also false before the search starts. Waiting for a permission check as
        // well makes sure the search began and then ended.
        ASSERT_TRUE(hasta([&] { return ubicacion.vecesPermiso > 0 && !pagina->ubicando(); }));
        EXPECT_EQ(ubicacion.vecesPedido, c.permiso == PermisoDeUbicacion::concedido ? 0 : 1);
        const PuntoEnElMapa esperado = c.centro.value_or(MarcarEnElMapa::kInicio);
        // A position found brings the map in to zoom 17, the same as a given point; without one it
        // stays on the wide starting view at 6.
        EXPECT_EQ(pagina->mapa()->zoom(), c.centro ? 17 : 6);
        // The bar shows over the page, where the user looks.
        const QString aviso = en_pantalla::snackDe(pagina);
        // Both refusals, the user's and the source's, are explained. A plain source failure leaves
        // the map at the start without a notice.
        EXPECT_EQ(aviso.isEmpty(), !c.aviso);
        if (c.aviso) {
            EXPECT_EQ(aviso, QStringLiteral("Sin permiso de ubicación. Mueve el mapa a mano hasta "
                                              "el consultorio."));
        }
        // The button gives the map's centre even when nobody has moved it, so the cases without a
        // position return kInicio.
        EXPECT_EQ(usar(pagina), esperado);
        // A new window takes the old page and its notice away, so the next abrir() can't find the
        // previous page by name.
        ventana = ventanaConColumna(QSize(900, 1000));
    }
}

TEST_F(MarcarEnElMapaTest, ASilentSourceIsGivenUpAfterTwelveSeconds) {
    MarcarEnElMapa* pagina = abrir(std::nullopt);
    ASSERT_NE(pagina, nullptr);
    // No answer was scripted, so the source stays waiting and the page's own limit has to end the
    // search.
    ASSERT_TRUE(hasta([&] { return ubicacion.esperando(); }));
    EXPECT_EQ(ubicacion.ultimoLimite, 12s);
    EXPECT_TRUE(pagina->ubicando());
    auto* boton = requerido<QToolButton>(pagina, "mapa-donde-estoy");
    EXPECT_FALSE(boton->isEnabled());
    // Asking again while it looks does nothing.
    esperar(pagina->irADondeEstoy());
    // The count stays at one: the second call returned without starting another request.
    EXPECT_EQ(ubicacion.vecesPosicion, 1);
    // Steps to either side of the limit: at 11 s the page is still looking, and one second more
    // makes 12 and ends it.
    e.reloj.advance(11s);
    QCoreApplication::processEvents();
    EXPECT_TRUE(pagina->ubicando());
    e.reloj.advance(1s);
    ASSERT_TRUE(hasta([&] { return !pagina->ubicando(); }));
    EXPECT_TRUE(boton->isEnabled());
    // Giving up is silent: the button works again and the map stays where it was.
    EXPECT_TRUE(en_pantalla::snackDe(pagina).isEmpty());
    EXPECT_EQ(pagina->centro(), MarcarEnElMapa::kInicio);
    // The source's late answer changes nothing.
    ubicacion.responder(
        ResultadoDeUbicacion{.posicion = PosicionDelAparato{.latitud = 1, .longitud = 1}});
    QCoreApplication::processEvents();
    EXPECT_EQ(pagina->centro(), MarcarEnElMapa::kInicio);

    // Closed without choosing: none.
    pulsar(pagina, "mapa-cerrar");
    EXPECT_EQ(esperar(std::move(*tarea)), std::nullopt);
}

TEST_F(MarcarEnElMapaTest, ShotsOverGeneratedTiles) {
    // Every tile the picker and the venues card can show at their sizes.
    const PuntoEnElMapa punto{-0.176, -78.4843};
    // The area covered, 1400 by 1100, is larger than the 1100 by 800 window, so tiles loaded
    // beyond the visible edge have a reply too.
    for (const Tesela& t : teselasQueCubren(punto, 17, QSizeF(1400, 1100))) {
        e.server.on("GET",
                    "/teselas/" + std::to_string(t.z) + "/" + std::to_string(t.x) + "/" +
                        std::to_string(t.y) + ".png",
                    Respuesta{.body = teselaDeMuestra(t.z, t.x, t.y).toStdString(),
                              .contentType = "image/png"});
    }
    ventana = ventanaConColumna(QSize(1100, 800));
    MarcarEnElMapa* pagina = abrir(punto);
    ASSERT_NE(pagina, nullptr);
    // The shot must wait until no tile is pending, or it would show gaps that vary from run to
    // run.
    ASSERT_TRUE(hasta([&] { return pagina->mapa()->teselasPendientes() == 0; }));
    // The page sits inside a dialog, and the shot is taken of the dialog as a whole.
    auto* dialogo = qobject_cast<QDialog*>(pagina->parentWidget());
    ASSERT_NE(dialogo, nullptr);
    en_pantalla::capturar(dialogo, "mapa.png");
    // Closes the page and lets its task finish while the window still exists, before the teardown
    // removes it.
    pulsar(pagina, "mapa-cerrar");
    esperar(std::move(*tarea));
}

TEST_F(SedeCardTest, ShotsOfTheCardAndItsForm) {
    SedeCard* card = tarjeta();
    en_pantalla::capturar(ventana.get(), "sedes.png");
    // s1 gives the fullest form: as the main venue it has the zone field, and it already has a
    // point.
    pulsar(fila(card, "s1"), "sede-cambiar");
    en_pantalla::capturar(ventana.get(), "sede-formulario.png");
}

}  // namespace
