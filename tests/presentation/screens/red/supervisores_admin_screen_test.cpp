// The operator's supervisors screen against the loopback server: its tabs, the accounts with
// their form and temporary passwords, the commissions of a month on a set clock, and shots over
// the demo's sample.
#include "presentation/screens/supervisores/supervisores_admin_screen.h"

#include "presentation/screens/supervisores/comisiones_de_supervisores.h"
#include "presentation/screens/supervisores/red_de_supervisores.h"
#include "presentation/widgets/desplegable.h"
#include "presentation/widgets/opciones.h"

#include "entorno.h"
#include "pantalla_de_la_red.h"

#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTabBar>
#include <QToolButton>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <optional>
#include <string>
#include <utility>

namespace {

using con_sesion::hasta;

constexpr const char* kSupervisoresAdmin = "/api/admin/supervisores";
constexpr const char* kComisionesAdmin = "/api/admin/supervisores/comisiones";

// Each entry leaves out different fields: the second has no "activo" or "invitados", and the third
// has a sponsor's id without the name and no counts at all. The tests rely on these gaps to check
// what the screen assumes.
const char* const kTresSupervisores =
    R"({"data":[{"id":"s1","nombre":"Andrés Molina","email":"andres@red.ec","activo":true,)"
    R"("invitados":1,"empresas":3,"activasEsteMes":2,"pendienteCents":945},)"
    R"({"id":"s2","nombre":"Verónica Aguirre","email":"vero@red.ec","telefono":"0991",)"
    R"("patrocinadorId":"s1","patrocinadorNombre":"Andrés Molina","empresas":1,)"
    R"("activasEsteMes":1,"pendienteCents":0},)"
    R"({"id":"s3","nombre":"Ramiro Cevallos","email":"ramiro@red.ec","activo":false,)"
    R"("patrocinadorId":"s1"}]})";

// Opens no screen by itself, so each test can replace the answers first. The commission and demo
// fixtures build on it.
class SupervisoresAdminTest : public PantallaDeLaRed {
protected:
    // Lets a derived fixture hand a server's URL on to the base.
    explicit SupervisoresAdminTest(QUrl otroServidor = QUrl())
        : PantallaDeLaRed(std::move(otroServidor)) {}

    void SetUp() override {
        entrarComo("superadmin");
        abrirVentana(QSize(1280, 900));
        e.server.on("GET", kSupervisoresAdmin, Respuesta{.body = kTresSupervisores});
    }

    // The window is the screen's parent and deletes it; the returned pointer just gives access to
    // the tabs.
    SupervisoresAdminScreen* abrirSupervisores() {
        auto* p = new SupervisoresAdminScreen(ServiciosDeLaRed{.api = e.api, .reloj = e.reloj},
                                              nullptr, ventana.get());
        ventana->layout()->addWidget(p);
        p->show();
        return p;
    }
    // A failed ASSERT leaves this helper but not the test that called it, which goes on with the
    // failure recorded. The streamed key tells which button was missing.
    void pulsar(const char* clave) {
        auto* boton = en<QPushButton>(clave);
        ASSERT_NE(boton, nullptr) << clave;
        boton->click();
    }
    // Menu entries are found by object name and triggered directly, so no menu has to be opened.
    void accion(const char* clave) {
        auto* a = ventana->findChild<QAction*>(QString::fromLatin1(clave));
        ASSERT_NE(a, nullptr) << clave;
        a->trigger();
    }
    // setText() replaces the whole text in one change and also works on a read-only field, so it
    // can't show that a field refuses typing. The field must already be on screen.
    void escribir(const char* clave, const char* texto) {
        en<QLineEdit>(clave)->setText(QString::fromUtf8(texto));
    }
    // Gives the choices in the order shown, or an empty list when the drop-down isn't there.
    QStringList inviters() const {
        QStringList nombres;
        auto* d = en<Desplegable>("sup-patrocinador");
        for (int i = 0; d && i < d->count(); ++i) {
            nombres << d->itemText(i);
        }
        return nombres;
    }
    // Reads the newest request with this method and path. Without one the result is a null Json,
    // which differs from the objects the tests expect.
    Json cuerpoDe(const char* metodo, const std::string& ruta) const {
        const std::optional<Peticion> p = ultimaPeticion(
            e.server, [&](const Peticion& r) { return r.method == metodo && r.path == ruta; });
        return p ? Json::parse(p->body) : Json();
    }
};

TEST_F(SupervisoresAdminTest, TheCardsSayWhatEachSupervisorIsAndTheTabsComeBackLoaded) {
    SupervisoresAdminScreen* p = abrirSupervisores();
    ASSERT_TRUE(hasta([this] { return en("sup-s3") != nullptr; }));
    EXPECT_EQ(texto("sup-cuenta"), "3 supervisores");
    EXPECT_EQ(texto("sup-s1-titulo"), "Andrés Molina");
    EXPECT_EQ(texto("sup-s3-titulo"), "Ramiro Cevallos (inactivo)");
    // The 945 cents pending become the line "Por pagarle: $9,45". The second supervisor has 0
    // pending and gets no such line, and the missing "invitados" reads as 0.
    EXPECT_EQ(texto("sup-s1-lineas"),
              "andres@red.ec\n3 empresas · 2 pagaron este mes · 1 invitados\nPor pagarle: $9,45");
    EXPECT_EQ(texto("sup-s2-lineas"),
              "vero@red.ec\nInvitado por Andrés Molina\n1 empresas · 1 pagaron este mes · 0 "
              "invitados");
    // A sponsor's id without its name shows no "Invitado por".
    EXPECT_EQ(texto("sup-s3-lineas"),
              "ramiro@red.ec\n0 empresas · 0 pagaron este mes · 0 invitados");

    QTabBar* pestanas = p->pestanas();
    EXPECT_EQ(pestanas->count(), 3);
    EXPECT_EQ(pestanas->tabText(1), "Pagos");
    // The payments route has to be ready before the tab changes, since choosing the tab asks for
    // the list.
    e.server.on("GET", "/api/pagos", Respuesta{.body = R"({"data":[]})"});
    pestanas->setCurrentIndex(1);
    ASSERT_TRUE(hasta([this] { return en("pagos-vacio") != nullptr; }));
    // The operator's review mode, as on "/pagos".
    EXPECT_NE(en("pagos-prueba"), nullptr);
    // The cards can't be found while another tab is chosen, so finding them again below shows that
    // the first tab was filled anew.
    EXPECT_EQ(en("sup-s1"), nullptr);
    pestanas->setCurrentIndex(0);
    ASSERT_TRUE(hasta([this] { return en("sup-s1") != nullptr; }));
    // One read for the opening and one for coming back to the tab.
    EXPECT_EQ(pedidas("GET", kSupervisoresAdmin), 2u);
}

TEST_F(SupervisoresAdminTest, AnEmptyNetworkAndAFailedLoadShowTheirTexts) {
    e.server.on("GET", kSupervisoresAdmin,
                Respuesta{.status = 500, .body = R"({"message":"El servidor falló."})"});
    abrirSupervisores();
    ASSERT_TRUE(hasta([this] { return en("supervisores-red-cargando-error") != nullptr; }));
    EXPECT_TRUE(en_pantalla::textosDe(ventana.get()).contains("El servidor falló."));
    // The route changes before the retry, so the same screen goes from the error to the empty
    // list.
    e.server.on("GET", kSupervisoresAdmin, Respuesta{.body = R"({"data":[]})"});
    pulsar("error-state-reintentar");
    ASSERT_TRUE(hasta([this] { return en("sup-vacio") != nullptr; }));
    EXPECT_TRUE(en_pantalla::textosDe(ventana.get()).contains("Todavía no hay supervisores"));
}

TEST_F(SupervisoresAdminTest, TheFormChecksItsFieldsAndEditingNeverSendsTheEmail) {
    e.server.on("PUT", "/api/admin/supervisores/s2", Respuesta{.body = "{}"});
    abrirSupervisores();
    ASSERT_TRUE(hasta([this] { return en("sup-s2") != nullptr; }));
    pulsar("sup-nuevo");
    ASSERT_NE(en_pantalla::hojaEn(ventana.get(), "sup-dialogo-hoja"), nullptr);
    // A new one may be invited by anyone, inactive ones too.
    EXPECT_EQ(inviters(), QStringList({"Nadie: lo invita la plataforma", "Andrés Molina",
                                       "Verónica Aguirre", "Ramiro Cevallos"}));
    EXPECT_FALSE(en<QLineEdit>("sup-email")->isReadOnly());
    // Trimmed, this name has one letter and is refused. The two letters of "ab" below pass, which
    // puts the minimum at two.
    escribir("sup-nombre", " A ");
    escribir("sup-email", "sin-arroba");
    pulsar("sup-guardar");
    EXPECT_EQ(texto("sup-nombre-error"), "Escribe su nombre.");
    EXPECT_EQ(texto("sup-email-error"), "Correo no válido.");
    escribir("sup-nombre", "ab");
    pulsar("sup-guardar");
    // A second save checks everything again: the corrected field loses its error and the other
    // keeps its own.
    EXPECT_EQ(en("sup-nombre-error"), nullptr);
    EXPECT_EQ(texto("sup-email-error"), "Correo no válido.");
    pulsar("sup-cancelar");
    ASSERT_TRUE(hasta([this] { return en("sup-dialogo") == nullptr; }));
    // Neither of the two refused saves nor the cancel reached the server.
    EXPECT_EQ(pedidas("POST", kSupervisoresAdmin), 0u);

    accion("sup-s2-editar");
    ASSERT_NE(en_pantalla::hojaEn(ventana.get(), "sup-dialogo-hoja"), nullptr);
    // The supervisor being edited is missing from the choices, so nobody can be chosen as their
    // own sponsor.
    EXPECT_EQ(inviters(),
              QStringList({"Nadie: lo invita la plataforma", "Andrés Molina", "Ramiro Cevallos"}));
    EXPECT_EQ(en<Desplegable>("sup-patrocinador")->currentData().toString(), "s1");
    EXPECT_TRUE(en<QLineEdit>("sup-email")->isReadOnly());
    // The sample gives no "activo" for this one, and the form takes that as active.
    EXPECT_TRUE(en<SwitchRow>("sup-activo")->isChecked());
    escribir("sup-nombre", "  Vero Aguirre ");
    escribir("sup-telefono", " ");
    en<SwitchRow>("sup-activo")->setChecked(false);
    // Taken before saving, so the wait below is for the reload that follows the PUT. By then the
    // body can be read.
    const std::size_t antes = pedidas("GET", kSupervisoresAdmin);
    pulsar("sup-guardar");
    ASSERT_TRUE(hasta([&] { return pedidas("GET", kSupervisoresAdmin) == antes + 1; }));
    // The name arrives trimmed, the phone made of spaces becomes null, and there is no "email"
    // key. The sponsor goes along although it wasn't touched.
    EXPECT_EQ(cuerpoDe("PUT", "/api/admin/supervisores/s2"),
              Json::parse(R"({"nombre":"Vero Aguirre","telefono":null,"patrocinadorId":"s1",)"
                          R"("activo":false})"));
}

TEST_F(SupervisoresAdminTest, ANewSupervisorsPasswordShowsBeforeTheReloadAndCopyKeepsItOpen) {
    // On creation the password comes beside "data", not inside it.
    e.server.on("POST", kSupervisoresAdmin,
                Respuesta{.body = R"({"data":{"id":"s9"},"password":"k7m-2q9x"})"});
    abrirSupervisores();
    ASSERT_TRUE(hasta([this] { return en("sup-s1") != nullptr; }));
    pulsar("sup-nuevo");
    ASSERT_NE(en_pantalla::hojaEn(ventana.get(), "sup-dialogo-hoja"), nullptr);
    escribir("sup-nombre", "Lucía Paredes");
    escribir("sup-email", " lucia@red.ec ");
    // Index 0 is "Nadie" and the supervisors follow in the order of the list, so 2 is Verónica
    // Aguirre, id "s2".
    en<Desplegable>("sup-patrocinador")->setCurrentIndex(2);
    pulsar("sup-guardar");
    ASSERT_NE(en_pantalla::hojaEn(ventana.get(), "sup-contrasena-hoja"), nullptr);
    // The email is sent without its surrounding spaces, and unlike an edit the body has no
    // "activo".
    EXPECT_EQ(cuerpoDe("POST", kSupervisoresAdmin),
              Json::parse(R"({"nombre":"Lucía Paredes","email":"lucia@red.ec","telefono":null,)"
                          R"("patrocinadorId":"s2"})"));
    EXPECT_EQ(texto("sup-contrasena"), "k7m-2q9x");
    EXPECT_EQ(texto("sup-contrasena-para"),
              "Para lucia@red.ec. Sale solo esta vez: al entrar tendrá que cambiarla.");
    // Still the read of the opening: the list isn't asked for again while the password is in view.
    // Closing the sheet with "sup-listo" brings the second read.
    EXPECT_EQ(pedidas("GET", kSupervisoresAdmin), 1u);
    pulsar("sup-copiar");
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "k7m-2q9x");
    // Copying must not close the sheet, as the password is shown just this once.
    EXPECT_NE(en("sup-contrasena"), nullptr);
    // A minute later the clipboard no longer holds it.
    e.reloj.advance(std::chrono::seconds(61));
    EXPECT_TRUE(hasta([] { return QGuiApplication::clipboard()->text().isEmpty(); }));
    en_pantalla::capturar(ventana.get(), "supervisores-contrasena.png");
    pulsar("sup-listo");
    ASSERT_TRUE(hasta([this] { return pedidas("GET", kSupervisoresAdmin) == 2u; }));
    EXPECT_EQ(en("sup-contrasena"), nullptr);
}

TEST_F(SupervisoresAdminTest, AnAnswerWithoutPasswordIsAnErrorAndTheListReloads) {
    e.server.on("POST", kSupervisoresAdmin, Respuesta{.body = R"({"data":{"id":"s9"}})"});
    e.server.on("POST", "/api/admin/supervisores/s1/contrasena",
                Respuesta{.body = R"({"data":{"password":"n3w-p4ss"}})"});
    abrirSupervisores();
    ASSERT_TRUE(hasta([this] { return en("sup-s1") != nullptr; }));
    pulsar("sup-nuevo");
    ASSERT_NE(en_pantalla::hojaEn(ventana.get(), "sup-dialogo-hoja"), nullptr);
    escribir("sup-nombre", "Lucía Paredes");
    escribir("sup-email", "lucia@red.ec");
    pulsar("sup-guardar");
    // The account exists even though its password didn't come, so the list reloads at once with no
    // sheet to close first.
    ASSERT_TRUE(hasta([this] { return pedidas("GET", kSupervisoresAdmin) == 2u; }));
    EXPECT_EQ(en("sup-contrasena"), nullptr);
    EXPECT_EQ(en_pantalla::snackDe(ventana.get()),
              "Supervisor creado, pero el servidor no devolvió su contraseña. Pide una nueva "
              "desde su menú.");
    EXPECT_TRUE(en_pantalla::snackDeErrorEn(ventana.get()));

    accion("sup-s1-contrasena-nueva");
    ASSERT_NE(en_pantalla::hojaEn(ventana.get(), "sup-contrasena-hoja"), nullptr);
    EXPECT_EQ(texto("sup-contrasena"), "n3w-p4ss");
    EXPECT_EQ(texto("sup-contrasena-para"),
              "Para andres@red.ec. Sale solo esta vez: al entrar tendrá que cambiarla.");
    pulsar("sup-listo");
    ASSERT_TRUE(hasta([this] { return en("sup-contrasena") == nullptr; }));

    // The error names "id", which isn't a field the user can correct, so the general message is
    // the one expected in the snack.
    e.server.on("POST", "/api/admin/supervisores/s1/contrasena",
                Respuesta{.status = 422,
                          .body = R"({"message":"No se pudo.","errors":{"id":"Otro error"}})"});
    accion("sup-s1-contrasena-nueva");
    ASSERT_TRUE(hasta([this] { return en_pantalla::snackDe(ventana.get()) == "No se pudo."; }));
}

// A month travels as "yyyy-MM" text and moving gives its first day. Starting from day 1 means a
// move never lands on a day the other month lacks, as January 31 would in February.
TEST(MesesDeComisiones, MonthsRollOverTheYear) {
    EXPECT_EQ(ComisionesDeSupervisores::mesDe(QDate(2027, 1, 31)), "2027-01");
    EXPECT_EQ(ComisionesDeSupervisores::mover(QStringLiteral("2027-01"), -1), QDate(2026, 12, 1));
    EXPECT_EQ(ComisionesDeSupervisores::mover(QStringLiteral("2026-12"), 1), QDate(2027, 1, 1));
    EXPECT_EQ(ComisionesDeSupervisores::mover(QStringLiteral("2026-05"), 1), QDate(2026, 6, 1));
}

// The lines add up to 680 + 290 + 117 + 145 = 1232 cents, far from the stated 99999, so the total
// on screen can be told apart from a sum made by the screen. The third line has no "estado", and
// the last has neither "id" nor "tipo".
const char* const kDiciembreAbierto =
    R"({"data":{"cerrado":false,"totalCents":99999,"lineas":[)"
    R"({"id":"l1","supervisorNombre":"Andrés Molina","tipo":"directa","empresas":2,)"
    R"("baseCents":6800,"porcentaje":10,"montoCents":680,"estado":"pendiente"},)"
    R"({"id":"l2","supervisorNombre":"Verónica Aguirre","tipo":"directa","empresas":1,)"
    R"("baseCents":5850,"porcentaje":5,"montoCents":290,"estado":"pagada"},)"
    R"({"id":"l3","supervisorNombre":"Andrés Molina","tipo":"pasiva","deSupervisorNombre":)"
    R"("Verónica Aguirre","empresas":1,"baseCents":5850,"porcentaje":2,"montoCents":117},)"
    R"({"supervisorNombre":"Ramiro Cevallos","empresas":1,"baseCents":2900,"porcentaje":5,)"
    R"("montoCents":145,"estado":"pendiente"}]}})";

class ComisionesAdminTest : public SupervisoresAdminTest {
protected:
    // The clock is set before a screen opens because the month shown first depends on it. A day in
    // January makes the previous month fall in the year before.
    void SetUp() override {
        SupervisoresAdminTest::SetUp();
        e.reloj.setNow(QDateTime(QDate(2027, 1, 15), QTime(10, 0)));
        e.server.on("GET", kComisionesAdmin, Respuesta{.body = kDiciembreAbierto});
    }
    // Tab 2 holds the commissions. The return means their content is on screen, unless the wait
    // failed: then the ASSERT leaves this helper and the test carries on.
    void abrirComisiones() {
        SupervisoresAdminScreen* p = abrirSupervisores();
        p->pestanas()->setCurrentIndex(2);
        ASSERT_TRUE(hasta([this] { return en("comisiones-contenido") != nullptr; }));
    }
    // The stand-alone text for no request can't match a real query and makes a failed comparison
    // easy to read.
    std::string consulta() const {
        const std::optional<Peticion> p =
            ultimaPeticion(e.server, [](const Peticion& r) { return r.path == kComisionesAdmin; });
        return p ? p->query : "(ninguna)";
    }
    bool siguienteActivo() const { return en<QToolButton>("mes-siguiente")->isEnabled(); }
};

TEST_F(ComisionesAdminTest, ThePreviousMonthOpensWithItsTotalLinesAndClosingButton) {
    abrirComisiones();
    EXPECT_EQ(consulta(), "periodo=2026-12");
    EXPECT_EQ(texto("mes-texto"), "diciembre de 2026");
    EXPECT_TRUE(siguienteActivo());
    // The server's 99999, not the 1232 of the lines.
    EXPECT_EQ(texto("comisiones-total"), "Total: $999,99");
    EXPECT_EQ(texto("comisiones-nota"), "Estimadas: el mes no está cerrado.");
    EXPECT_EQ(en<QPushButton>("cerrar-mes")->text(), "Cerrar diciembre de 2026");
    EXPECT_EQ(texto("comision-0-nombre"), "Andrés Molina");
    // Lines of the same supervisor are put together though another's stands between them in the
    // answer: 680 + 117 = 797 cents.
    EXPECT_EQ(texto("comision-0-total"), "$7,97");
    EXPECT_EQ(texto("comision-0-linea-0"), "• Directa: 2 empresas, 10 % de $68 = $6,80");
    EXPECT_EQ(texto("comision-0-linea-1"),
              "• Por Verónica Aguirre: 1 empresas, 2 % de $58,50 = $1,17");
    // Waiting and with an id, so it can be paid. The line of the next supervisor came as "pagada"
    // and shows that mark instead.
    EXPECT_NE(en("comision-0-linea-0-pagar"), nullptr);
    EXPECT_NE(en("comision-1-linea-0-pagada"), nullptr);
    // A line waiting without id can be neither paid here nor shown as paid.
    EXPECT_EQ(en("comision-2-linea-0-pagar"), nullptr);
    EXPECT_EQ(en("comision-2-linea-0-pagada"), nullptr);
    en_pantalla::capturar(ventana.get(), "supervisores-comisiones-reloj.png");
}

TEST_F(ComisionesAdminTest, TheCurrentMonthRunsAndAClosedOneShowsNeitherNoteNorButton) {
    abrirComisiones();
    // Replaced before the click, because changing the month asks the server straight away.
    e.server.on("GET", kComisionesAdmin,
                Respuesta{.body = R"({"data":{"cerrado":false,"totalCents":0,"lineas":[]}})"});
    en<QToolButton>("mes-siguiente")->click();
    // Checked without waiting: the month's name changes on the click, while the content gives way
    // to the loading state until the answer comes.
    EXPECT_EQ(texto("mes-texto"), "enero de 2027");
    EXPECT_NE(en("comisiones-cargando"), nullptr);
    ASSERT_TRUE(hasta([this] { return en("comisiones-contenido") != nullptr; }));
    EXPECT_EQ(consulta(), "periodo=2027-01");
    // January is the month of the set clock, and there is no moving past it.
    EXPECT_FALSE(siguienteActivo());
    EXPECT_EQ(texto("comisiones-nota"), "Estimadas: el mes todavía corre.");
    // A month still running can't be closed, even though the answer says "cerrado" is false as it
    // did for December.
    EXPECT_EQ(en("cerrar-mes"), nullptr);
    EXPECT_EQ(texto("comisiones-vacio"),
              "Ese mes no hay comisiones: ninguna empresa de un supervisor pagó.");

    e.server.on("GET", kComisionesAdmin,
                Respuesta{.body = R"({"data":{"cerrado":true,"totalCents":0,"lineas":[]}})"});
    // Two clicks with no wait between them go from January through December to November, so
    // December's read may still be on its way when November is asked for.
    en<QToolButton>("mes-anterior")->click();
    en<QToolButton>("mes-anterior")->click();
    // The two months' reads may reach the server in either order.
    ASSERT_TRUE(hasta([this] {
        const std::vector<Peticion> todas = e.server.peticiones();
        return std::any_of(todas.begin(), todas.end(), [](const Peticion& r) {
            return r.path == kComisionesAdmin && r.query == "periodo=2026-11";
        });
    }));
    // The request having arrived doesn't mean its answer is shown, so the content needs a wait of
    // its own.
    ASSERT_TRUE(hasta([this] { return en("comisiones-contenido") != nullptr; }));
    EXPECT_EQ(texto("mes-texto"), "noviembre de 2026");
    EXPECT_EQ(en("comisiones-nota"), nullptr);
    EXPECT_EQ(en("cerrar-mes"), nullptr);
}

TEST_F(ComisionesAdminTest, PayingWithoutReferenceSendsNullAndClosingPostsTheMonth) {
    e.server.on("POST", "/api/admin/supervisores/comisiones/l1/pagar", Respuesta{.body = "{}"});
    e.server.on("POST", "/api/admin/supervisores/cierres", Respuesta{.body = "{}"});
    abrirComisiones();
    // The first line of the first supervisor is "l1", the id that the payment's path must carry.
    pulsar("comision-0-linea-0-pagar");
    ASSERT_NE(en_pantalla::hojaEn(ventana.get(), "pagar-referencia-hoja"), nullptr);
    EXPECT_TRUE(en_pantalla::textosDe(ventana.get()).contains("Pagar $6,80 a Andrés Molina"));
    pulsar("pagar-referencia-confirmar");
    // The opening made the first read and the payment brings the second, so the amounts are fresh
    // after paying.
    ASSERT_TRUE(hasta([this] { return pedidas("GET", kComisionesAdmin) == 2u; }));
    // The reference was left empty and goes out as an explicit null, not as an empty text.
    EXPECT_EQ(cuerpoDe("POST", "/api/admin/supervisores/comisiones/l1/pagar"),
              Json::parse(R"({"referencia":null})"));

    pulsar("cerrar-mes");
    ASSERT_NE(en_pantalla::hojaEn(ventana.get(), "cerrar-hoja"), nullptr);
    EXPECT_TRUE(en_pantalla::textosDe(ventana.get()).contains("¿Cerrar diciembre de 2026?"));
    pulsar("cerrar-cancelar");
    ASSERT_TRUE(hasta([this] { return en("cerrar-confirmar") == nullptr; }));
    // Cancelling the question leaves the month as it was: no closing has been sent.
    EXPECT_EQ(pedidas("POST", "/api/admin/supervisores/cierres"), 0u);
    pulsar("cerrar-mes");
    ASSERT_NE(en_pantalla::hojaEn(ventana.get(), "cerrar-hoja"), nullptr);
    pulsar("cerrar-confirmar");
    // Closing reloads too, which makes the third read. The route still answers with the open
    // month, so the button comes back and can be pressed again below.
    ASSERT_TRUE(hasta([this] { return pedidas("GET", kComisionesAdmin) == 3u; }));
    EXPECT_EQ(cuerpoDe("POST", "/api/admin/supervisores/cierres"),
              Json::parse(R"({"periodo":"2026-12"})"));

    e.server.on("POST", "/api/admin/supervisores/cierres",
                Respuesta{.status = 409, .body = R"({"message":"Ese mes ya está cerrado."})"});
    pulsar("cerrar-mes");
    ASSERT_NE(en_pantalla::hojaEn(ventana.get(), "cerrar-hoja"), nullptr);
    pulsar("cerrar-confirmar");
    ASSERT_TRUE(hasta(
        [this] { return en_pantalla::snackDe(ventana.get()) == "Ese mes ya está cerrado."; }));
    // A refused closing shows the server's message and doesn't reload, so the count stays at 3.
    EXPECT_EQ(pedidas("GET", kComisionesAdmin), 3u);
}

// Wraps the accounts fixture in ConLaDemo, so the same helpers open the screen over the sample
// data. The window's size and the account are given here.
class SupervisoresDemoTest : public ConLaDemo<SupervisoresAdminTest> {
protected:
    SupervisoresDemoTest()
        : ConLaDemo<SupervisoresAdminTest>(QSize(1280, 900),
                                           QStringLiteral("plataforma@marvessa.ec")) {}
};

TEST_F(SupervisoresDemoTest, TheSampleNetworkAndItsCommissionsAtBothWidths) {
    SupervisoresAdminScreen* p = abrirSupervisores();
    // A card's key is "sup-" followed by the id, as "s1" gives "sup-s1". The sample's ids begin
    // with "sup-" themselves, hence the double prefix.
    ASSERT_TRUE(hasta([this] { return en("sup-sup-3") != nullptr; }));
    en_pantalla::capturar(ventana.get(), "supervisores-red.png");
    ventana->resize(600, 900);
    en_pantalla::capturar(ventana.get(), "supervisores-red-movil.png");
    // Back to the wide size before changing tab, so that the first shot of the commissions is a
    // wide one as well.
    ventana->resize(1280, 900);
    p->pestanas()->setCurrentIndex(2);
    // Waits for the third supervisor's group, so the shots aren't taken while the month is still
    // loading.
    ASSERT_TRUE(hasta([this] { return en("comision-2") != nullptr; }));
    en_pantalla::capturar(ventana.get(), "supervisores-comisiones.png");
    ventana->resize(600, 900);
    en_pantalla::capturar(ventana.get(), "supervisores-comisiones-movil.png");
}

}  // namespace
