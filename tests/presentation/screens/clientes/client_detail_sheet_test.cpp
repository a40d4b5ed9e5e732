// The client detail sheet against the loopback server: the snippet, the header and the record
// form, the owner password reset, the support visit, the figures, the settings that change at
// once (a refusal puts back what the server last accepted), the channels and the seats.
#include "presentation/screens/clientes/client_detail_sheet.h"

#include "core/config/app_config.h"
#include "core/utils/fechas.h"
#include "data/datasources/precios_remote_datasource.h"
#include "presentation/providers/client_provider.h"
#include "presentation/providers/precios_provider.h"
#include "presentation/screens/clientes/client_ajustes.h"
#include "presentation/screens/clientes/client_canales.h"
#include "presentation/screens/clientes/client_equipo.h"
#include "presentation/screens/clientes/client_metricas.h"
#include "presentation/widgets/app_sheet.h"
#include "presentation/widgets/copiable.h"
#include "presentation/widgets/desplegable.h"
#include "presentation/widgets/elegir_fecha.h"
#include "presentation/widgets/opciones.h"

#include "en_pantalla.h"
#include "pantalla_con_sesion.h"

#include <QCalendarWidget>
#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;
using con_sesion::hasta;
using en_pantalla::snackDe;
using en_pantalla::snackDeErrorEn;

// Deeper paths are built as std::string(kNegocio) + "/…", since two C strings can't be joined with
// +.
constexpr const char* kNegocio = "/api/admin/tenants/t-1";

// The complete business as the server would send it. update() replaces or adds top-level keys, so
// {{"isActive", false}} changes one value and keeps the rest, and {{"faqs", 0}} adds a key the
// base leaves out. Leaving out such keys is deliberate in tests that check a missing value.
Json negocioDeFicha(const Json& cambios = Json::object()) {
    Json base = {{"id", "t-1"},
                 {"name", "Panadería La Espiga"},
                 {"slug", "panaderia-la-espiga"},
                 {"createdAt", "2024-03-05T10:00:00"},
                 {"contactEmail", "hola@espiga.ec"},
                 {"notes", "Paga a fin de mes"},
                 {"isActive", true},
                 {"planStatus", "activo"},
                 {"perfil", "general"},
                 {"tamano", "pequena"},
                 {"users", 3}};
    base.update(cambios);
    return base;
}

// Goes through the model's own JSON reading, so defaults for absent keys are part of what the
// sheet tests see.
Client clienteDeFicha(const Json& cambios = Json::object()) {
    return ClientModel::fromJson(negocioDeFicha(cambios), QDateTime::currentDateTime());
}

// Each entry serves a case of the channel lines: a price of 0 is included in the plan, 990 is a
// monthly price, and an empty label falls back to the key. The entries of kind "plan" and "equipo"
// must not become channels.
const char* const kPreciosDeFicha = R"({"data":{"precios":[
    {"key":"base","cents":2900,"label":"Plan base","kind":"plan"},
    {"key":"whatsapp","cents":0,"label":"WhatsApp","kind":"canal"},
    {"key":"instagram","cents":990,"label":"Instagram","kind":"canal"},
    {"key":"telegram","cents":500,"label":"","kind":"canal"},
    {"key":"equipo","cents":500,"label":"Cada persona más","kind":"equipo"}]}})";

// The sheet's services over a session, and what its tests read of it.
class FichaDelClienteEnPantalla : public PantallaConSesion {
protected:
    explicit FichaDelClienteEnPantalla(QUrl otroServidor = QUrl())
        : PantallaConSesion(std::move(otroServidor)) {}

    // The order matters. Destroying the window takes the sheet with it, and the coroutine that
    // waits for the sheet then gets up to two seconds to finish, because it writes to members of
    // this fixture. Only after that are the providers disposed and the session closed. In a test
    // that never opened the sheet, terminada stays false and the whole wait runs out.
    void TearDown() override {
        ventana.reset();
        hasta([&] { return terminada; }, 2000);
        proveedor.dispose();
        precios.dispose();
        PantallaConSesion::TearDown();
    }

    // The providers are the fixture's own, so a test can load or inspect what the sheet is using.
    // Navigation is only recorded in rutas, with no router behind it.
    ServiciosDeLaFicha servicios() {
        return ServiciosDeLaFicha{
            proveedor, precios, auth, e.reloj, &e.api, [this](const QString& ruta) {
                rutas.push_back(ruta);
            }};
    }

    // Opens the sheet and leaves its coroutine running in tarea, so the test can go on while the
    // sheet waits for the user. The short pump lets work the sheet put off at opening begin.
    void abrir(const Client& cliente) {
        tarea.emplace(guardarResultado(showClientDetailSheet(ventana.get(), servicios(), cliente)));
        hoja = en_pantalla::hojaEn(ventana.get(), "hoja-cliente-ficha");
        ASSERT_NE(hoja, nullptr);
        bombearHasta([] { return false; }, 30);
    }

    // The task is taken by value so that it lives in this coroutine's own frame; a reference would
    // dangle once abrir() goes on. The result is stored before terminada is set, because tests
    // wait for the flag and then read the result.
    QCoro::Task<void> guardarResultado(QCoro::Task<std::optional<bool>> abierta) {
        const std::optional<bool> r = co_await std::move(abierta);
        resultado = r;
        terminada = true;
    }

    // Searches inside the sheet only. A dialog opened over it belongs to the window, and is
    // reached through hojaEn or responder() instead.
    template <class T = QWidget>
    T* en(const char* clave) const {
        return requerido<T>(hoja, clave);
    }
    // Sends a real mouse click near the left edge, halfway down: (4, 20) on a widget 40 high.
    // Unlike click(), this goes through the widget's own mouse handling.
    void pulsar(QWidget* w) {
        ASSERT_NE(w, nullptr);
        QTest::mouseClick(w, Qt::LeftButton, {}, QPoint(4, w->height() / 2));
    }
    void pulsarEn(const char* clave) { pulsar(en(clave)); }
    // Clicks a button of a dialog over the window.
    void responder(const char* dialogo, const char* boton) {
        // The dialog is looked up in the window, not in the sheet. A failed assertion leaves just
        // this helper, so later checks in the test still run.
        AppSheet* d = en_pantalla::hojaEn(ventana.get(), dialogo);
        ASSERT_NE(d, nullptr) << dialogo;
        QTest::mouseClick(requerido<QPushButton>(d, boton), Qt::LeftButton);
    }
    // Counts requests of the method it is given, and so serves for GET too, despite its name.
    std::size_t escrituras(const char* metodo, const std::string& ruta) const {
        return en_pantalla::pedidasA(e.server, metodo, ruta);
    }
    // Matches the path alone, whatever the method. With no such request it gives a null Json, so
    // the comparison fails instead of parsing an empty body.
    Json ultimoCuerpo(const std::string& ruta) const {
        const auto p = ultimaPeticion(e.server, [&](const Peticion& x) { return x.path == ruta; });
        return p ? Json::parse(p->body) : Json();
    }
    // A bar left from an earlier step with the same text would satisfy this at once, so tests that
    // repeat a message hide the old one first.
    bool esperarSnack(const QString& texto) {
        return hasta([&] { return snackDe(ventana.get()) == texto; }, 5000);
    }
    // Picks by position, while the checks compare keys: position 1 of the plan is "activo", and
    // position 1 of the size is "mediana".
    void elegirSegmento(const char* seccion, int indice) {
        auto* segmentos = en<SegmentedButton>(seccion);
        QTest::mouseClick(segmentos->segmento(indice), Qt::LeftButton);
    }

    // Each provider follows the source it uses in declaration order, so it is destroyed before
    // that source.
    ClientProvider proveedor{clientes};
    PreciosRemoteDataSource fuenteDePrecios{e.api};
    PreciosProvider precios{fuenteDePrecios};
    std::vector<QString> rutas;
    // Optional because the task exists only once a sheet has been opened; emplace then starts it
    // in place.
    std::optional<QCoro::Task<void>> tarea;
    // Owned by the window. It must not be used once the sheet has closed, since the widget may be
    // gone.
    AppSheet* hoja = nullptr;
    // Empty until the sheet gives a value. Tests expect true after a save of the record, and false
    // when it closes after another change or a support visit.
    std::optional<bool> resultado;
    bool terminada = false;
};

class ClientDetailSheetTest : public FichaDelClienteEnPantalla {
protected:
    // The replies are registered before the window opens, so nothing can ask for a path that has
    // no answer yet. The client list is empty because the tests hand the client to the sheet
    // directly.
    void SetUp() override {
        entrarComo("superadmin");
        e.server.on("GET", "/api/admin/tenants", Respuesta{.body = R"({"data":[]})"});
        e.server.on("GET", "/api/admin/precios", Respuesta{.body = kPreciosDeFicha});
        e.server.on("GET", "/api/admin/precios/personalizados", Respuesta{.body = "{}"});
        e.server.on("GET", "/api/admin/precios/ia", Respuesta{.body = "{}"});
        e.server.on("GET", "/api/admin/supervisores",
                    Respuesta{.body = R"({"data":[{"id":"s-1","nombre":"Andrés Molina"},)"
                                      R"({"id":"s-2","nombre":"Verónica Aguirre"}]})"});
        // Wide enough for the desktop layout; the narrow one is covered at 600 by the demo tests.
        abrirVentana(QSize(1280, 900));
    }
};

// The second case puts characters with a meaning in HTML into both values: & becomes &amp;, <
// becomes &lt;, > becomes &gt; and a quote becomes &quot;. Without that, the slug a"b would end
// its attribute early. "/widget.js" goes after the address as it stands, even behind a query.
TEST(FragmentoDeInsercionTest, ThreeLinesWithTheServerAndTheSlugEscaped) {
    EXPECT_EQ(fragmentoDeInsercion(QStringLiteral("https://api.demo.ec"),
                                   QStringLiteral("panaderia-la-espiga")),
              QStringLiteral("<script src=\"https://api.demo.ec/widget.js\"\n"
                             "        data-api=\"https://api.demo.ec\"\n"
                             "        data-tenant=\"panaderia-la-espiga\"></script>\n"));
    EXPECT_EQ(
        fragmentoDeInsercion(QStringLiteral("https://x.ec/?a=1&b=<2>"), QStringLiteral("a\"b")),
        QStringLiteral("<script src=\"https://x.ec/?a=1&amp;b=&lt;2&gt;/widget.js\"\n"
                       "        data-api=\"https://x.ec/?a=1&amp;b=&lt;2&gt;\"\n"
                       "        data-tenant=\"a&quot;b\"></script>\n"));
}

// Counts elapsed blocks of 24 hours, not calendar days. The fixed moment is 08:00 UTC, so 23 hours
// earlier lies on the previous date and still reads "hoy", while 36 hours is one full block,
// "ayer". Months are blocks of 30 days rounded down: 59 days give 1 and 60 give 2.
TEST(DesdeElUltimoMensajeTest, WholeDaysThenWholeMonthsOfThirty) {
    const QDateTime ahora = QDateTime::fromSecsSinceEpoch(1'800'000'000, Qt::UTC);
    const struct {
        std::optional<qint64> horasAntes;
        const char* texto;
    } casos[] = {
        {23, "hoy"},           {36, "ayer"},          {29 * 24, "hace 29 d"}, {30 * 24, "hace 1 m"},
        {59 * 24, "hace 1 m"}, {60 * 24, "hace 2 m"}, {std::nullopt, "nunca"}};
    for (const auto& c : casos) {
        // An empty value stands for a client that has never had a message, which is a different
        // case from a very old one.
        const std::optional<QDateTime> ultimo =
            c.horasAntes ? std::optional<QDateTime>(ahora.addSecs(-*c.horasAntes * 3600))
                         : std::nullopt;
        EXPECT_EQ(desdeElUltimoMensaje(ultimo, ahora), QString::fromUtf8(c.texto)) << c.texto;
    }
}

TEST_F(ClientDetailSheetTest, TheSnippetUsesTheBuiltInServerWithoutASavedOneAndEscapesTheSlug) {
    // The expected snippet rests on the built-in address. A saved server left in the settings
    // would change it, so this is checked before the sheet opens.
    ASSERT_EQ(AppConfig::apiBaseUrl(), QString::fromUtf8(AppConfig::kServidorPorDefecto));
    abrir(clienteDeFicha({{"slug", "a\"b"}}));
    auto* copiable = en("cliente-fragmento")->findChild<Copiable*>();
    ASSERT_NE(copiable, nullptr);
    const QString texto = copiable->texto();
    EXPECT_EQ(texto, fragmentoDeInsercion(QString::fromUtf8(AppConfig::kServidorPorDefecto),
                                          QStringLiteral("a\"b")));
    // The comparison above builds its expectation with the same function the sheet should use, so
    // it couldn't notice missing escaping. This literal does.
    EXPECT_TRUE(texto.contains(QStringLiteral("data-tenant=\"a&quot;b\"")));
}

// The button changes the form alone. The switch, the pending text and the opposite button follow
// at once, but the panel stays closed because its button depends on what the server has, not on
// the unsaved choice.
TEST_F(ClientDetailSheetTest, AnInactiveClientIsActivatedOnlyOnSaveAndItsPanelStaysClosed) {
    abrir(clienteDeFicha({{"isActive", false}}));
    EXPECT_TRUE(en("cliente-activar")->isVisible());
    EXPECT_FALSE(en("cliente-desactivar")->isVisible());
    EXPECT_FALSE(en<SwitchRow>("cliente-activo")->isChecked());
    EXPECT_FALSE(en("cliente-activo-pendiente")->isVisible());
    EXPECT_FALSE(en("cliente-ver-panel")->isEnabled());

    pulsarEn("cliente-activar");
    EXPECT_TRUE(en("cliente-activo-pendiente")->isVisible());
    EXPECT_EQ(en<QLabel>("cliente-activo-pendiente")->text(), "Se activará al guardar.");
    EXPECT_TRUE(en("cliente-desactivar")->isVisible());
    EXPECT_TRUE(en<SwitchRow>("cliente-activo")->isChecked());
    EXPECT_FALSE(en("cliente-ver-panel")->isEnabled());
}

TEST_F(ClientDetailSheetTest, TurningTheSwitchOffAsksAndCancellingLeavesItOn) {
    abrir(clienteDeFicha());
    // Clicks the switch itself, so it is the switch's change that has to raise the question.
    pulsar(en<SwitchRow>("cliente-activo")->interruptor());
    responder("cliente-confirmar-desactivar", "cliente-confirmar-desactivar-no");
    bombearHasta([] { return false; }, 50);
    EXPECT_TRUE(en<SwitchRow>("cliente-activo")->isChecked());
    EXPECT_FALSE(en("cliente-activo-pendiente")->isVisible());

    // The button must lead to the same question as the switch; this time the answer is yes.
    pulsarEn("cliente-desactivar");
    responder("cliente-confirmar-desactivar", "cliente-confirmar-desactivar-si");
    // The answer reaches the form after the dialog closes, so the pending text is awaited.
    ASSERT_TRUE(hasta([&] { return en("cliente-activo-pendiente")->isVisible(); }));
    EXPECT_EQ(en<QLabel>("cliente-activo-pendiente")->text(), "Se desactivará al guardar.");
    EXPECT_FALSE(en<SwitchRow>("cliente-activo")->isChecked());
    // Confirming only marks the change for the next save, so no request may have gone out.
    EXPECT_EQ(escrituras("PATCH", kNegocio), 0u);
}

// An emptied field has to travel as "", so the server can tell "delete it" from "not mentioned".
// The untouched name and state are sent along with it.
TEST_F(ClientDetailSheetTest, SavingAnEmptiedEmailSendsItEmptyAndGivesTrue) {
    e.server.on("PATCH", kNegocio, Respuesta{.body = Json{{"data", negocioDeFicha()}}.dump()});
    abrir(clienteDeFicha());
    en<QLineEdit>("cliente-campo-correo")->clear();
    pulsarEn("cliente-guardar");
    // A successful save closes the sheet by itself, which ends the coroutine. The bar is shown on
    // the window, so it can be read afterwards.
    ASSERT_TRUE(hasta([&] { return terminada; }));
    EXPECT_EQ(resultado, std::optional<bool>(true));
    EXPECT_EQ(snackDe(ventana.get()), "Ficha guardada");
    const Json cuerpo = ultimoCuerpo(kNegocio);
    EXPECT_EQ(cuerpo["contactEmail"], "");
    EXPECT_EQ(cuerpo["name"], "Panadería La Espiga");
    EXPECT_EQ(cuerpo["isActive"], true);
}

// Sections write at once, without the form's save button. Closing afterwards gives false: a value,
// so not the same as no result at all.
TEST_F(ClientDetailSheetTest, TheCrossAfterASectionChangeGivesFalse) {
    e.server.on("PUT", std::string(kNegocio) + "/modo-de-pago", Respuesta{.body = "{}"});
    abrir(clienteDeFicha());
    elegirSegmento("cliente-quien-paga-segmentos", 1);
    // The request is awaited before the cross is pressed, so the change has really gone out when
    // the sheet closes.
    ASSERT_TRUE(hasta([&] { return escrituras("PUT", std::string(kNegocio) + "/modo-de-pago"); }));
    EXPECT_EQ(ultimoCuerpo(std::string(kNegocio) + "/modo-de-pago"),
              Json({{"mode", "plataforma"}}));
    pulsarEn("cliente-cerrar-icono");
    ASSERT_TRUE(hasta([&] { return terminada; }));
    EXPECT_EQ(resultado, std::optional<bool>(false));
}

// Runs three failures over one open sheet, which also shows that the button works again after
// each. In the last one the request succeeds but the reply has no password, and that must count as
// a failure too.
TEST_F(ClientDetailSheetTest, TheResetSaysWhyItCannotGoOn) {
    const std::string propietarios = std::string(kNegocio) + "/propietarios";
    const std::string contrasena = std::string(kNegocio) + "/contrasena";
    const char* const unDueno = R"({"data":[{"id":"u-9","name":"Rosa","email":"rosa@espiga.ec"}]})";
    const struct {
        const char* caso;
        Respuesta lista;
        Respuesta nueva;
        const char* mensaje;
    } casos[] = {
        {"no owners", Respuesta{.body = R"({"data":[]})"}, Respuesta{},
         "Este cliente no tiene ninguna cuenta de propietario activa."},
        {"owners fail", Respuesta{.status = 500, .body = "{}"}, Respuesta{},
         "No se pudieron cargar las cuentas."},
        {"no password", Respuesta{.body = unDueno},
         Respuesta{.body = R"({"data":{"email":"rosa@espiga.ec"}})"}, "No se pudo restablecer."},
    };
    abrir(clienteDeFicha());
    for (const auto& c : casos) {
        SCOPED_TRACE(c.caso);
        // Takes away the bar of the row before, so that an old message can't satisfy the next
        // wait.
        hideAppSnack(ventana.get());
        e.server.on("GET", propietarios, c.lista);
        e.server.on("POST", contrasena, c.nueva);
        pulsarEn("cliente-contrasena");
        // An empty reply to the POST marks the rows that must stop before the account question.
        // The other row has to go through that dialog, even with a single owner to choose from.
        if (c.nueva.body.empty()) {
            EXPECT_TRUE(esperarSnack(QString::fromUtf8(c.mensaje)))
                << snackDe(ventana.get()).toStdString();
            EXPECT_EQ(ventana->findChild<AppSheet*>("cliente-a-que-cuenta"), nullptr);
        } else {
            AppSheet* cual = en_pantalla::hojaEn(ventana.get(), "cliente-a-que-cuenta");
            ASSERT_NE(cual, nullptr);
            QTest::mouseClick(requerido<QPushButton>(cual, "propietario-0"), Qt::LeftButton);
            EXPECT_TRUE(esperarSnack(QString::fromUtf8(c.mensaje)));
            EXPECT_EQ(ultimoCuerpo(contrasena), Json({{"userId", "u-9"}}));
        }
        EXPECT_TRUE(snackDeErrorEn(ventana.get()));
    }
}

// The password is shown in this dialog alone, so neither Escape nor a click outside may close it;
// the user has to press its button. The copy on the clipboard has to disappear later, even though
// the dialog is gone by then.
TEST_F(ClientDetailSheetTest, TheTemporaryPasswordStaysUntilAcknowledgedAndLeavesTheClipboard) {
    e.server.on(
        "GET", std::string(kNegocio) + "/propietarios",
        Respuesta{.body = R"({"data":[{"id":"u-9","name":"Rosa","email":"rosa@espiga.ec"}]})"});
    e.server.on("POST", std::string(kNegocio) + "/contrasena",
                Respuesta{.body = R"({"data":{"email":"rosa@espiga.ec","password":"Tq7-mXr2"}})"});
    abrir(clienteDeFicha());
    pulsarEn("cliente-contrasena");
    AppSheet* cual = en_pantalla::hojaEn(ventana.get(), "cliente-a-que-cuenta");
    ASSERT_NE(cual, nullptr);
    QTest::mouseClick(requerido<QPushButton>(cual, "propietario-0"), Qt::LeftButton);
    AppSheet* temporal = en_pantalla::hojaEn(ventana.get(), "cliente-contrasena-temporal");
    ASSERT_NE(temporal, nullptr);
    EXPECT_FALSE(temporal->options().dismissible);
    auto* copiable = requerido<QWidget>(temporal, "contrasena-temporal")->findChild<Copiable*>();
    ASSERT_NE(copiable, nullptr);
    EXPECT_EQ(copiable->texto(), "Tq7-mXr2");
    QTest::keyClick(temporal, Qt::Key_Escape);
    EXPECT_TRUE(temporal->isVisible());

    QTest::mouseClick(copiable->botonDeCopiar(), Qt::LeftButton);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "Tq7-mXr2");
    QTest::mouseClick(requerido<QPushButton>(temporal, "contrasena-temporal-listo"),
                      Qt::LeftButton);
    // The simulated clock stands in for a minute of waiting. The dialog is already closed, so the
    // clean-up can't depend on it still being open.
    e.reloj.advance(60s);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QString());
}

// Tries a refused visit and then an accepted one in the same sheet. The refusal shows the server's
// own message and leaves the sheet usable, with no navigation.
TEST_F(ClientDetailSheetTest, TheVisitEntersThenGoesToTheDashboardAndAFailureStaysInTheSheet) {
    const std::string soporte = std::string(kNegocio) + "/soporte";
    e.server.on("POST", soporte, Respuesta{.status = 403, .body = R"({"message":"No puedes."})"});
    abrir(clienteDeFicha());
    pulsarEn("cliente-ver-panel");
    responder("cliente-visita", "cliente-visita-si");
    EXPECT_TRUE(esperarSnack(QStringLiteral("No puedes.")));
    EXPECT_TRUE(hoja->isVisible());
    EXPECT_TRUE(rutas.empty());

    // The token is a well-formed one from the fixture's helper, because an accepted visit enters a
    // session with it.
    e.server.on("POST", soporte,
                Respuesta{.body = R"({"data":{"tenantName":"Panadería","token":")" +
                                  jwt("u-superadmin").toStdString() + R"("}})"});
    pulsarEn("cliente-ver-panel");
    responder("cliente-visita", "cliente-visita-si");
    ASSERT_TRUE(hasta([&] { return terminada; }));
    // One refused and one accepted request; a silent retry would raise the count.
    EXPECT_EQ(escrituras("POST", soporte), 2u);
    EXPECT_EQ(resultado, std::optional<bool>(false));
    EXPECT_EQ(rutas, std::vector<QString>{QStringLiteral("/dashboard")});
}

// ---- the figures

class MetricasTest : public ::testing::Test {
protected:
    // The tiles are built without the session window, so the theme has to be applied to the
    // application here.
    MetricasTest() { AppTheme::light().apply(*qApp); }
    // A fixed moment, given to both the model and the tiles, keeps texts such as "hace 20 d" from
    // depending on the day of the run.
    const QDateTime ahora = QDateTime::fromSecsSinceEpoch(1'800'000'000, Qt::UTC);

    // Holds copies of the texts, because the widgets they come from are destroyed when casilla()
    // returns.
    struct Vista {
        QString valor;
        QString etiqueta;
        QString ayuda;
        bool aviso;
    };
    // Builds the whole block for one client and reads one tile. The caption is taken as the second
    // label inside the tile, so a label added before it would change what the tests compare; with
    // fewer than two labels it is empty.
    Vista casilla(const Json& cambios, const char* clave) {
        Metricas m(ClientModel::fromJson(negocioDeFicha(cambios), ahora), ahora);
        auto* c = requerido<Casilla>(&m, clave);
        const QList<QLabel*> textos = c->findChildren<QLabel*>();
        return {c->valor()->text(), textos.size() > 1 ? textos[1]->text() : QString(), c->toolTip(),
                c->aviso()};
    }
    std::string haceDias(int dias) const { return isoUtc(ahora.addDays(-dias)).toStdString(); }
};

TEST_F(MetricasTest, TheTilesTheirTextsAndTheirWarnings) {
    // No rate was sent, which reads as a dash even with five messages. The next client has a rate
    // of 0, and that must read "0%": unknown and zero are different.
    Vista v = casilla({{"botMessages", 5}}, "casilla-resuelto");
    EXPECT_EQ(v.valor, "—");
    EXPECT_TRUE(v.ayuda.contains("Su bot todavía no ha atendido a nadie."))
        << v.ayuda.toStdString();
    v = casilla({{"resolutionRate", 0}, {"handedOver", 2}, {"botMessages", 7}}, "casilla-resuelto");
    EXPECT_EQ(v.valor, "0%");
    EXPECT_TRUE(v.ayuda.contains("2 de 7 mensajes acabaron derivando a alguien del equipo."));

    // The age is 20 days in each row and the text is the same, but the warning needs an active
    // client that has had messages. With none there is nothing that went quiet, and an inactive
    // client is expected to be silent.
    const struct {
        bool activo;
        int mensajes;
        bool aviso;
    } dormidos[] = {{true, 0, false}, {true, 5, true}, {false, 5, false}};
    for (const auto& d : dormidos) {
        v = casilla(
            {{"isActive", d.activo}, {"botMessages", d.mensajes}, {"lastMessageAt", haceDias(20)}},
            "casilla-ultimo");
        EXPECT_EQ(v.aviso, d.aviso) << d.activo << d.mensajes;
        EXPECT_EQ(v.valor, "hace 20 d");
    }
    // No prepared answers is a warning only while the client is active.
    EXPECT_FALSE(casilla({{"isActive", false}, {"faqs", 0}}, "casilla-respuestas").aviso);
    EXPECT_TRUE(casilla({{"isActive", true}, {"faqs", 0}}, "casilla-respuestas").aviso);

    // Only exactly one is singular; zero takes the plural.
    const struct {
        int usuarios;
        const char* etiqueta;
    } usuarios[] = {{1, "usuario"}, {0, "usuarios"}, {2, "usuarios"}};
    for (const auto& u : usuarios) {
        EXPECT_EQ(casilla({{"users", u.usuarios}}, "casilla-usuarios").etiqueta, u.etiqueta);
    }
    // Without channel figures the block isn't built at all, so the search finds no widget rather
    // than a hidden one.
    Metricas sinCanales(clienteDeFicha(), ahora);
    EXPECT_EQ(sinCanales.findChild<QWidget*>("cliente-le-escriben"), nullptr);
}

// ---- the settings

TEST_F(ClientDetailSheetTest, TheProfileShownAgainSendsNothingAndAnotherOneSays) {
    e.server.on("PUT", std::string(kNegocio) + "/perfil", Respuesta{.body = "{}"});
    abrir(clienteDeFicha());
    // "general" is the profile the client already has, so choosing it again changes nothing and
    // mustn't reach the server.
    pulsar(en("perfil-general"));
    bombearHasta([] { return false; }, 50);
    EXPECT_EQ(escrituras("PUT", std::string(kNegocio) + "/perfil"), 0u);
    pulsar(en("perfil-tienda"));
    EXPECT_TRUE(
        esperarSnack(QStringLiteral("Perfil de tienda puesto: ya tiene Productos con su "
                                    "inventario. Se nota en su próxima pantalla.")));
    EXPECT_EQ(ultimoCuerpo(std::string(kNegocio) + "/perfil"), Json({{"perfil", "tienda"}}));
}

// Switching the bot on goes straight through, while going back to the trial stops it and has to be
// confirmed. The direction decides, not the control.
TEST_F(ClientDetailSheetTest, ThePlanAsksOnlyWhenTheBotGoes) {
    const std::string plan = std::string(kNegocio) + "/plan";
    e.server.on("PUT", plan, Respuesta{.body = "{}"});
    abrir(clienteDeFicha({{"planStatus", "prueba"}}));
    elegirSegmento("cliente-plan-segmentos", 1);
    EXPECT_TRUE(esperarSnack(QStringLiteral("Bot activado")));
    EXPECT_EQ(ventana->findChild<AppSheet*>("cliente-plan-confirmar"), nullptr);

    elegirSegmento("cliente-plan-segmentos", 0);
    AppSheet* pregunta = en_pantalla::hojaEn(ventana.get(), "cliente-plan-confirmar");
    ASSERT_NE(pregunta, nullptr);
    EXPECT_EQ(requerido<QLabel>(pregunta, "cliente-plan-confirmar-texto")->text(),
              "Su bot deja de contestar. Conserva los Estados, que son gratis, y todo lo que "
              "tenga guardado.");
    QTest::mouseClick(requerido<QPushButton>(pregunta, "cliente-plan-confirmar-no"),
                      Qt::LeftButton);
    bombearHasta([] { return false; }, 50);
    // The click had already asked for the other segment, so after a "no" the control must show the
    // accepted plan again. The count of one is the earlier activation.
    EXPECT_EQ(en<SegmentedButton>("cliente-plan-segmentos")->seleccion(), "activo");
    EXPECT_EQ(escrituras("PUT", plan), 1u);
}

// Goes from "pequena" to "mediana", which is accepted, and then to "grande", which is refused. The
// control must return to "mediana"; going back to the value the sheet opened with would show a
// size the server no longer has.
TEST_F(ClientDetailSheetTest, ARefusedSizePutsBackTheLastOneTheServerAccepted) {
    const std::string tamano = "/api/admin/precios/empresas/t-1/tamano";
    e.server.on("PUT", tamano, Respuesta{.body = "{}"});
    abrir(clienteDeFicha({{"fichasSinCuenta", 3}}));
    EXPECT_EQ(en<QLabel>("cliente-fichas-sin-cuenta")->text(),
              "Tiene 3 profesionales que atienden sin cuenta del panel.");
    elegirSegmento("cliente-tamano-segmentos", 1);
    EXPECT_TRUE(esperarSnack(QStringLiteral("Ahora paga los precios de empresa mediana")));
    e.server.on("PUT", tamano, Respuesta{.status = 422, .body = R"({"message":"No se puede."})"});
    elegirSegmento("cliente-tamano-segmentos", 2);
    EXPECT_TRUE(esperarSnack(QStringLiteral("No se puede.")));
    EXPECT_TRUE(snackDeErrorEn(ventana.get()));
    EXPECT_EQ(en<SegmentedButton>("cliente-tamano-segmentos")->seleccion(), "mediana");
    // Shows that the refused size was really sent, so the return to "mediana" comes from the
    // answer.
    EXPECT_EQ(ultimoCuerpo(tamano), Json({{"tamano", "grande"}}));
}

TEST(FichasSinCuentaTest, OneProfessionalReadsSingularAndNoneShowsNoLine) {
    AppTheme::light().apply(*qApp);
    const struct {
        int fichas;
        const char* linea;
    } casos[] = {{1, "Tiene 1 profesional que atiende sin cuenta del panel."}, {0, nullptr}};
    for (const auto& c : casos) {
        Entorno e;
        ClientRemoteDataSource fuente{e.api};
        ClientProvider clientes{fuente};
        // The section is built alone, without a sheet. The unique_ptr owns it and, being declared
        // last, destroys it before the provider it uses.
        std::unique_ptr<QWidget> s(
            seccionTamano(clientes, clienteDeFicha({{"fichasSinCuenta", c.fichas}}), nullptr));
        auto* linea = s->findChild<QLabel*>("cliente-fichas-sin-cuenta");
        if (c.linea) {
            ASSERT_NE(linea, nullptr);
            EXPECT_EQ(linea->text(), c.linea);
        } else {
            // No line means no label was created, so a hidden one would fail here.
            EXPECT_EQ(linea, nullptr);
        }
    }
}

TEST_F(ClientDetailSheetTest, TheSupervisorListAndItsChoices) {
    const std::string asignar = "/api/admin/supervisores/empresas/t-1";
    e.server.on("PUT", asignar, Respuesta{.body = "{}"});
    // This supervisor isn't in the served list. The control must fall back to the "none" entry
    // instead of showing an unknown id.
    abrir(clienteDeFicha({{"supervisorId", "s-borrado"}}));
    // The control appears only once the list of supervisors has arrived.
    ASSERT_TRUE(hasta([&] { return hoja->findChild<Desplegable*>("cliente-supervisor"); }));
    auto* lista = en<Desplegable>("cliente-supervisor");
    // The two supervisors served plus the entry for none.
    EXPECT_EQ(lista->count(), 3);
    EXPECT_EQ(lista->currentText(), "Sin supervisor: la vendió la plataforma");
    // Qt emits activated only for a user's pick, not for setCurrentIndex, so the test emits it
    // itself. Picking the entry already shown must send nothing.
    Q_EMIT lista->activated(0);
    bombearHasta([] { return false; }, 50);
    EXPECT_EQ(escrituras("PUT", asignar), 0u);

    // A real pick moves the index first and signals afterwards, so both steps are made in that
    // order.
    lista->setCurrentIndex(1);
    Q_EMIT lista->activated(1);
    EXPECT_TRUE(esperarSnack(QStringLiteral("Supervisor asignado.")));
    EXPECT_EQ(ultimoCuerpo(asignar), Json({{"supervisorId", "s-1"}}));
    lista->setCurrentIndex(0);
    Q_EMIT lista->activated(0);
    EXPECT_TRUE(esperarSnack(QStringLiteral("Queda sin supervisor.")));
    // Removing the supervisor sends an explicit null, not a missing key.
    EXPECT_EQ(ultimoCuerpo(asignar), Json({{"supervisorId", nullptr}}));

    e.server.on("PUT", asignar, Respuesta{.status = 422, .body = R"({"message":"Ya no."})"});
    lista->setCurrentIndex(2);
    Q_EMIT lista->activated(2);
    EXPECT_TRUE(esperarSnack(QStringLiteral("Ya no.")));
    // Returns to "none", the last choice the server accepted, and not to s-1 or the id the sheet
    // opened with.
    EXPECT_EQ(lista->currentIndex(), 0);
}

// The switch moves at once, before the answer, and is put back when the server refuses. Unlike the
// refused size, this refusal is shown in the ordinary bar and not in the error one.
TEST_F(ClientDetailSheetTest, ARefusedInvoicingSwitchGoesBackWithThePlainBar) {
    const std::string facturacion = std::string(kNegocio) + "/facturacion";
    e.server.on("PUT", facturacion,
                Respuesta{.status = 422, .body = R"({"message":"Falta el RUC."})"});
    abrir(clienteDeFicha({{"perfil", "medicina"}}));
    auto* fila = en<SwitchRow>("cliente-facturacion");
    ASSERT_TRUE(fila->isChecked());
    pulsar(fila->interruptor());
    EXPECT_FALSE(fila->isChecked());
    EXPECT_TRUE(esperarSnack(QStringLiteral("Falta el RUC.")));
    EXPECT_FALSE(snackDeErrorEn(ventana.get()));
    EXPECT_TRUE(fila->isChecked());
}

// ---- the channels

TEST_F(ClientDetailSheetTest, TheChannelLinesTheirPricesAndTheirNote) {
    // Loaded before the sheet opens, so the lines are built from a complete price list and needn't
    // be awaited.
    esperar(precios.load());
    abrir(
        clienteDeFicha({{"planStatus", "prueba"}, {"unlockedChannels", Json::array({"tiktok"})}}));
    auto* incluido = en<FilaCanal>("canal-whatsapp");
    EXPECT_EQ(incluido->fila()->subtitulo(), "Incluido en el plan base");
    EXPECT_TRUE(incluido->fila()->isChecked());
    // An included channel can't be switched off, so its line is on but disabled.
    EXPECT_FALSE(incluido->fila()->isEnabled());
    // Prices come in cents: 990 is written as 9.90, always with two decimals, as 1500 gives 15.00
    // below.
    EXPECT_EQ(en<FilaCanal>("canal-instagram")->fila()->subtitulo(), "9.90 $ al mes");
    EXPECT_EQ(
        en<FilaCanal>("canal-telegram")->fila()->findChild<QLabel*>("switch-row-titulo")->text(),
        "telegram");
    // The price list decides which lines exist. A channel unlocked for the client but missing from
    // that list gets none, and neither does the base plan, which is not a channel.
    EXPECT_EQ(hoja->findChild<QWidget*>("canal-tiktok"), nullptr);
    EXPECT_EQ(hoja->findChild<QWidget*>("canal-base"), nullptr);
    EXPECT_EQ(en<QLabel>("cliente-canales-nota")->property("rol").toString(), "error");
    EXPECT_EQ(precioMensualDeCanal(1500), "15.00 $ al mes");
}

// Only one change may be on its way, since each answer decides which set of channels counts as
// accepted. Meanwhile both lines are locked, but the spinner shows only on the one being saved.
TEST_F(ClientDetailSheetTest, OneChannelChangeAtATimeAndARefusalKeepsWhatWasAccepted) {
    esperar(precios.load());
    const std::string instagram = std::string(kNegocio) + "/canales/instagram";
    const std::string telegram = std::string(kNegocio) + "/canales/telegram";
    // The delay leaves time to read the locked state before the answer arrives.
    e.server.on("PUT", instagram, Respuesta{.body = "{}", .delay = 300ms});
    e.server.on("PUT", telegram, Respuesta{.status = 422, .body = R"({"message":"No."})"});
    abrir(clienteDeFicha());
    auto* a = en<FilaCanal>("canal-instagram");
    auto* b = en<FilaCanal>("canal-telegram");
    pulsar(a->fila()->interruptor());
    EXPECT_TRUE(a->fila()->isChecked());
    EXPECT_FALSE(a->fila()->isEnabled());
    EXPECT_FALSE(b->fila()->isEnabled());
    EXPECT_TRUE(a->giro()->isVisible());
    EXPECT_FALSE(b->giro()->isVisible());
    ASSERT_TRUE(hasta([&] { return b->fila()->isEnabled(); }));
    EXPECT_EQ(ultimoCuerpo(instagram), Json({{"unlocked", true}}));

    pulsar(b->fila()->interruptor());
    EXPECT_TRUE(esperarSnack(QStringLiteral("No.")));
    // The refusal undoes Telegram alone. Instagram was accepted a moment earlier and must stay on,
    // so the set to go back to is the last accepted one, not the one the sheet opened with.
    EXPECT_TRUE(a->fila()->isChecked());
    EXPECT_FALSE(b->fila()->isChecked());
    EXPECT_EQ(escrituras("PUT", instagram), 1u);
}

// An empty list is a valid answer, but looks just like one that hasn't been loaded. A sheet that
// asked whenever it saw no prices would ask for ever, so the count must still be one after the
// load has ended.
TEST_F(ClientDetailSheetTest, AnEmptyPriceListIsAskedForOnceAndReadsLoading) {
    e.server.on("GET", "/api/admin/precios", Respuesta{.body = R"({"data":{"precios":[]}})"});
    abrir(clienteDeFicha());
    ASSERT_TRUE(hasta([&] { return escrituras("GET", "/api/admin/precios") == 1; }));
    bombearHasta([&] { return precios.state() == LoadState::ready; }, 2000);
    // Extra time after the reply, in which a second request would show up.
    bombearHasta([] { return false; }, 50);
    EXPECT_EQ(en<QLabel>("cliente-canales-cargando")->text(), "Cargando la lista de canales…");
    EXPECT_EQ(escrituras("GET", "/api/admin/precios"), 1u);
}

// ---- the seats

TEST(RangoDelRegaloTest, FromTomorrowTo1825DaysOpeningInsideThem) {
    // Late December makes the range cross into the next year.
    const QDate hoy(2026, 12, 19);
    RangoDeFechas r = rangoDelRegalo(hoy, std::nullopt);
    EXPECT_EQ(r.primera, QDate(2026, 12, 20));
    EXPECT_EQ(r.ultima, hoy.addDays(1825));
    // Without an earlier gift the picker opens 30 days ahead, here on 18 January 2027.
    EXPECT_EQ(r.inicial, hoy.addDays(30));
    r = rangoDelRegalo(hoy, QDateTime(QDate(2026, 1, 2), QTime(0, 0)));
    // The earlier gift ended in the past, outside the range, so the first day allowed is used. A
    // date inside the range is kept as it is, as the last case shows.
    EXPECT_EQ(r.inicial, QDate(2026, 12, 20));
    r = rangoDelRegalo(hoy, QDateTime(QDate(2027, 2, 1), QTime(0, 0)));
    EXPECT_EQ(r.inicial, QDate(2027, 2, 1));
}

// The values tried are one above the limit, one below zero, a word and nothing. All get the same
// message, which is read without waiting because the check happens before any request.
TEST_F(ClientDetailSheetTest, TheGiftFieldTakesAWholeNumberUpTo200) {
    const std::string regalo = std::string(kNegocio) + "/regalo-plazas";
    e.server.on("PUT", regalo, Respuesta{.body = "{}"});
    abrir(clienteDeFicha());
    auto* campo = en<QLineEdit>("equipo-plazas");
    for (const char* malo : {"201", "-1", "doce", ""}) {
        SCOPED_TRACE(malo);
        hideAppSnack(ventana.get());
        campo->setText(QString::fromUtf8(malo));
        pulsarEn("equipo-aplicar");
        EXPECT_EQ(snackDe(ventana.get()), "Pon un número entre 0 y 200.");
    }
    EXPECT_EQ(escrituras("PUT", regalo), 0u);
    // Spaces around the number are ignored, so " 12 " is sent as 12. With no end date, "until"
    // goes as null.
    campo->setText(QStringLiteral(" 12 "));
    pulsarEn("equipo-aplicar");
    EXPECT_TRUE(esperarSnack(QStringLiteral("Regaladas 12 plazas, sin caducidad.")));
    EXPECT_EQ(ultimoCuerpo(regalo), Json({{"seats", 12}, {"until", nullptr}}));
}

TEST_F(ClientDetailSheetTest, TheGiftsEndDayAndItsMessages) {
    const std::string regalo = std::string(kNegocio) + "/regalo-plazas";
    e.server.on("PUT", regalo, Respuesta{.body = "{}"});
    // Noon local time on 1 February 2024, turned into UTC, so the local date stays the same in
    // whatever time zone the test runs.
    e.reloj.setNow(QDateTime(QDate(2024, 2, 1), QTime(12, 0)).toUTC());
    abrir(clienteDeFicha());
    auto* campo = en<QLineEdit>("equipo-plazas");
    auto* caduca = en<SwitchRow>("equipo-caduca");
    pulsar(caduca->interruptor());
    ASSERT_TRUE(caduca->isChecked());
    EXPECT_EQ(caduca->findChild<QLabel*>("switch-row-titulo")->text(), "Con fecha de fin");

    // Zero takes the gift back. It needs no end day, although the switch is on and none has been
    // chosen, and "until" goes as null.
    campo->setText(QStringLiteral("0"));
    pulsarEn("equipo-aplicar");
    EXPECT_TRUE(esperarSnack(QStringLiteral("Regalo retirado.")));
    EXPECT_EQ(ultimoCuerpo(regalo), Json({{"seats", 0}, {"until", nullptr}}));

    // A real gift with the switch on does need a day. The count of one is the withdrawal before
    // it, so this attempt sent nothing.
    campo->setText(QStringLiteral("5"));
    pulsarEn("equipo-aplicar");
    EXPECT_EQ(snackDe(ventana.get()), "Elige hasta cuándo dura el regalo.");
    EXPECT_EQ(escrituras("PUT", regalo), 1u);

    pulsarEn("equipo-fecha");
    AppSheet* picker = en_pantalla::hojaEn(ventana.get(), "equipo-dia");
    ASSERT_NE(picker, nullptr);
    auto* calendario = requerido<QCalendarWidget>(picker, "equipo-dia-calendario");
    EXPECT_EQ(calendario->minimumDate(), QDate(2024, 2, 2));
    EXPECT_EQ(calendario->maximumDate(), QDate(2024, 2, 1).addDays(1825));
    // Thirty days after 1 February is 2 March, because February 2024 has 29 days.
    EXPECT_EQ(calendario->selectedDate(), QDate(2024, 3, 2));
    calendario->setSelectedDate(QDate(2024, 3, 5));
    QTest::mouseClick(requerido<QPushButton>(picker, "equipo-dia-aceptar"), Qt::LeftButton);
    ASSERT_TRUE(
        hasta([&] { return en<QPushButton>("equipo-fecha")->text() == "5 de marzo de 2024"; }));

    hideAppSnack(ventana.get());
    pulsarEn("equipo-aplicar");
    EXPECT_TRUE(esperarSnack(QStringLiteral("Regaladas 5 plazas hasta el 5 de marzo de 2024.")));
    // The end is sent as the start of the chosen day in local time, expressed in UTC. The text
    // sent may therefore carry another date than the one on the button.
    EXPECT_EQ(ultimoCuerpo(regalo)["until"],
              isoUtc(QDateTime(QDate(2024, 3, 5), QTime(0, 0))).toStdString());

    // Switching the end day off must win over the day still chosen from before: the same five
    // seats now go with a null "until".
    pulsar(caduca->interruptor());
    EXPECT_EQ(caduca->findChild<QLabel*>("switch-row-titulo")->text(), "Sin caducidad");
    pulsarEn("equipo-aplicar");
    EXPECT_TRUE(esperarSnack(QStringLiteral("Regaladas 5 plazas, sin caducidad.")));
    EXPECT_EQ(ultimoCuerpo(regalo), Json({{"seats", 5}, {"until", nullptr}}));
}

// An ended gift keeps its figure of 3 but is shown with the waiting role, and the line below says
// that those seats no longer count. The team reads one less than the users, 4 giving 3, and no
// free seats is marked in the same way.
TEST_F(ClientDetailSheetTest, TheSeatFiguresAndAnEndedGift) {
    abrir(clienteDeFicha({{"giftedUsers", 3},
                          {"giftActive", false},
                          {"giftUntil", "2026-01-10T00:00:00"},
                          {"users", 4},
                          {"freeSeats", 0}}));
    auto* regaladas = en<DatoEquipo>("equipo-regaladas");
    EXPECT_EQ(regaladas->valor()->text(), "3");
    EXPECT_EQ(regaladas->valor()->property("rol").toString(), "espera");
    EXPECT_EQ(en<QLabel>("equipo-fin-del-regalo")->text(),
              "El regalo caducó el 10 de enero de 2026: esas plazas ya no cuentan.");
    EXPECT_EQ(en<QLabel>("equipo-fin-del-regalo")->property("rol").toString(), "espera");
    EXPECT_EQ(en<DatoEquipo>("equipo-en-su-equipo")->valor()->text(), "3");
    EXPECT_EQ(en<DatoEquipo>("equipo-libres")->valor()->property("rol").toString(), "espera");
}

// The subtraction of one stops at zero, so no users gives "0" and not "-1". Without a gift the
// figure is a dash, and with two free seats the role property isn't set at all, which isValid()
// tells apart from an empty one.
TEST(DatoEquipoTest, NoUsersMeansNoneInTheTeam) {
    AppTheme::light().apply(*qApp);
    Entorno e;
    ClientRemoteDataSource fuente{e.api};
    ClientProvider clientes{fuente};
    Equipo equipo(clientes, e.reloj, clienteDeFicha({{"users", 0}, {"freeSeats", 2}}));
    EXPECT_EQ(requerido<DatoEquipo>(&equipo, "equipo-en-su-equipo")->valor()->text(), "0");
    EXPECT_EQ(requerido<DatoEquipo>(&equipo, "equipo-regaladas")->valor()->text(), "—");
    EXPECT_FALSE(
        requerido<DatoEquipo>(&equipo, "equipo-libres")->valor()->property("rol").isValid());
}

// ---- over the demo's businesses

class FichaEnLaDemo : public ConLaDemo<FichaDelClienteEnPantalla> {
protected:
    // The size is a parameter so that the phone-width fixture can reuse everything else.
    explicit FichaEnLaDemo(QSize tamano = QSize(1280, 900))
        : ConLaDemo<FichaDelClienteEnPantalla>(tamano, QStringLiteral("plataforma@marvessa.ec")) {}

    // Loads both lists and then finds the client by its id, so the sheet opens with what the demo
    // really serves. ASSERT can't be used in a function that returns a value, so a missing id
    // records a failure and gives an empty client, and the test goes on.
    Client delaDemo(const char* id) {
        esperar(proveedor.load());
        esperar(precios.load());
        for (const Client& c : proveedor.clients()) {
            if (c.id == QLatin1String(id)) {
                return c;
            }
        }
        ADD_FAILURE() << id;
        return {};
    }
    // Waits for the supervisor control, which arrives with a request of its own. Without that, a
    // capture could show the section still loading.
    void abrirConLaLista(const char* id) {
        abrir(delaDemo(id));
        ASSERT_TRUE(hasta([&] { return hoja->findChild<Desplegable*>("cliente-supervisor"); }));
        bombearHasta([] { return false; }, 50);
    }
};

class FichaEnLaDemoMovil : public FichaEnLaDemo {
protected:
    // At this width the sheet is expected to come up from the bottom edge.
    FichaEnLaDemoMovil() : FichaEnLaDemo(QSize(600, 900)) {}
};

TEST_F(FichaEnLaDemo, ThePracticesSheetAndAChangeThatShowsOnTheNextRead) {
    abrirConLaLista("consultorio-demo");
    EXPECT_EQ(en<QLabel>("cliente-nombre")->text(), "Consultorio Demo");
    EXPECT_NE(hoja->findChild<SwitchRow*>("cliente-facturacion"), nullptr);
    EXPECT_NE(hoja->findChild<FilaCanal*>("canal-telegram"), nullptr);
    en_pantalla::capturar(ventana.get(), "cliente-ficha.png");
    // The sections further down, for review.
    auto* cuerpo = hoja->findChild<QScrollArea*>();
    ASSERT_NE(cuerpo, nullptr);
    // The captures walk down the sheet at half, four fifths and the end of the scroll range.
    // Multiplying before dividing keeps the integer result exact enough: a maximum of 1000 gives
    // 800, while 4 / 5 alone would be 0.
    cuerpo->verticalScrollBar()->setValue(cuerpo->verticalScrollBar()->maximum() / 2);
    en_pantalla::capturar(ventana.get(), "cliente-ficha-secciones.png");
    cuerpo->verticalScrollBar()->setValue(cuerpo->verticalScrollBar()->maximum() * 4 / 5);
    en_pantalla::capturar(ventana.get(), "cliente-ficha-equipo.png");
    cuerpo->verticalScrollBar()->setValue(cuerpo->verticalScrollBar()->maximum());
    en_pantalla::capturar(ventana.get(), "cliente-ficha-final.png");

    elegirSegmento("cliente-tamano-segmentos", 1);
    EXPECT_TRUE(esperarSnack(QStringLiteral("Ahora paga los precios de empresa mediana")));
    // Looks in the provider's list, not in the sheet, so it passes only when the accepted size has
    // reached the data other screens read. The bar may show before that, hence the wait.
    ASSERT_TRUE(hasta([&] {
        for (const Client& c : proveedor.clients()) {
            if (c.id == u"consultorio-demo") {
                return c.tamano == u"mediana";
            }
        }
        return false;
    }));
}

// Goes through the password reset at the narrow width too, since its dialogs are laid out over the
// same small window.
TEST_F(FichaEnLaDemoMovil, TheSheetOnAPhoneWideWindowAndTheTemporaryPassword) {
    abrirConLaLista("distribuidora-andina");
    EXPECT_TRUE(hoja->isBottomSheet());
    en_pantalla::capturar(ventana.get(), "cliente-ficha-movil.png");

    pulsarEn("cliente-contrasena");
    AppSheet* cual = en_pantalla::hojaEn(ventana.get(), "cliente-a-que-cuenta");
    ASSERT_NE(cual, nullptr);
    QTest::mouseClick(requerido<QPushButton>(cual, "propietario-0"), Qt::LeftButton);
    AppSheet* temporal = en_pantalla::hojaEn(ventana.get(), "cliente-contrasena-temporal");
    ASSERT_NE(temporal, nullptr);
    bombearHasta([] { return false; }, 50);
    en_pantalla::capturar(ventana.get(), "cliente-contrasena-temporal.png");
}

}  // namespace
