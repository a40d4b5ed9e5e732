// The team screens over the loopback server: the account form with its role locks and its
// appointment check, the removal with its hand-overs, the seats card, the list, and the demo's
// team for the screenshots.
#include "presentation/screens/equipo/baja_de_cuenta.h"
#include "presentation/screens/equipo/plazas_del_equipo.h"
#include "presentation/screens/equipo/user_form_sheet.h"
#include "presentation/screens/equipo/user_list_screen.h"

#include "data/datasources/billing_remote_datasource.h"
#include "data/datasources/especialidades_remote_datasource.h"
#include "data/datasources/user_remote_datasource.h"
#include "data/repositories/user_repository_impl.h"
#include "presentation/providers/billing_provider.h"
#include "presentation/providers/especialidades_provider.h"
#include "presentation/providers/user_provider.h"
#include "presentation/widgets/desplegable.h"
#include "presentation/widgets/estados.h"
#include "presentation/widgets/opciones.h"

#include "bombear.h"
#include "en_pantalla.h"
#include "pantalla_con_sesion.h"

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

using con_sesion::hasta;

// Path of both the list read (GET) and the creation of an account (POST). Requests about one
// account use the same path with "/<id>" added, which the tests spell out.
const char* const kCuentasDelEquipo = "/api/admin/users";

// Fixture that joins the real data sources, repository and providers to the loopback server in
// `e`. A test registers the answers, drives the widgets as a user would, and then checks the
// visible text, the provider's state and the requests the server recorded.
class EquipoTest : public PantallaConSesion {
protected:
    // The URL only passes through to the base, so a derived fixture can name another server; tests
    // that use this class directly get the empty default.
    explicit EquipoTest(QUrl otroServidor = QUrl()) : PantallaConSesion(std::move(otroServidor)) {}

    // Signs in before the window opens. The "medicina" practice matters to the doctor tests: the
    // form shows its speciality chips there, while the administrator fixture signs in to "general"
    // and checks that they are absent.
    void SetUp() override {
        entrarComo("owner", "medicina");
        abrirVentana(QSize(1280, 900));
    }

    // The window goes first because its widgets were handed these providers: once they are
    // destroyed, none of them can react while the providers are disposed. The base is torn down
    // last, as the providers work over its server and clock.
    void TearDown() override {
        ventana.reset();
        usuarios.dispose();
        billing.dispose();
        especialidades.dispose();
        PantallaConSesion::TearDown();
    }

    // The list and the form receive the same provider objects, so a save or a removal made through
    // a screen can be checked directly on `usuarios`.
    ServiciosDelEquipo servicios() {
        return {.auth = auth,
                .usuarios = usuarios,
                .billing = billing,
                .especialidades = &especialidades};
    }

    // Wraps the rows in the "data" envelope. Calling it again replaces the earlier answer, which
    // is how a test changes what the next read of the list finds.
    void servirCuentas(const Json& cuentas) {
        e.server.on("GET", kCuentasDelEquipo, Respuesta{.body = Json{{"data", cuentas}}.dump()});
    }

    // Builds the list inside the window, which owns it as its parent, and returns once the first
    // load has ended, whether well or badly. Accounts must be served beforehand.
    UserListScreen* abrirLista() {
        auto* p = new UserListScreen(servicios(), ventana.get());
        ventana->layout()->addWidget(p);
        p->show();
        // Idle is ruled out as well as loading, because the first check may run before the load
        // has started and would otherwise pass at once.
        EXPECT_TRUE(hasta([&] {
            return usuarios.loadState() != LoadState::loading &&
                   usuarios.loadState() != LoadState::idle;
        }));
        // The condition never holds, so this is a fixed wait that keeps the event loop running.
        // The provider can be done before the screen has built its rows.
        bombearHasta([] { return false; }, 50);
        pantalla = p;
        return p;
    }

    // The sheet named `clave` once it shows; sheets closed before are gone first.
    AppSheet* hojaVisible(const char* clave) {
        // Sheets dropped with deleteLater stay among the window's children until their
        // DeferredDelete event is handled. Sending those events now, for every receiver, keeps a
        // lookup from finding an old sheet that has the same name.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return en_pantalla::hojaEn(ventana.get(), clave);
    }

    // The form over the window, for `cuenta` or a new one.
    AppSheet* abrirFormulario(std::optional<AdminUserDetail> cuenta) {
        // Clears away the previous "hoja-cuenta" before another one with that name is created.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // A QCoro task starts running at once and suspends while the sheet is open, so the handle
        // is kept in a member until the test moves it into `esperar`. Opening another form
        // replaces the handle. The result is true after a save and false after cancelling or
        // closing.
        formulario_ = std::make_unique<QCoro::Task<std::optional<bool>>>(
            showUserFormSheet(ventana.get(), servicios(), std::move(cuenta)));
        return hojaVisible("hoja-cuenta");
    }

    // Finds visible widgets only, so a null result is how the tests prove that something is not
    // shown. Where a widget may be missing, check the pointer before using it.
    template <class T = QWidget>
    T* en(const QWidget* raiz, const char* clave) const {
        return visibleEn<T>(raiz, clave);
    }

    // Recorded requests with this method, in order of arrival, so [0] is the first and back() the
    // latest. It copies them, so call it again to see newer ones.
    std::vector<Peticion> pedidas(const char* metodo) const {
        std::vector<Peticion> p;
        for (const Peticion& x : e.server.peticiones()) {
            // `rfind(prefix, 0) != 0` means "does not start with the prefix". Leaving out the auth
            // paths keeps the sign-in done in SetUp from counting as a POST or GET of the test.
            if (x.method == metodo && x.path.rfind("/api/admin/auth", 0) != 0) {
                p.push_back(x);
            }
        }
        return p;
    }

    static AdminUserDetail cuenta(const char* id, const char* nombre, UserRole rol,
                                  QStringList especialidades = {}) {
        AdminUserDetail c;
        c.id = QString::fromUtf8(id);
        c.name = QString::fromUtf8(nombre);
        c.email = QString::fromUtf8(id) + QStringLiteral("@x.ec");
        c.role = rol;
        c.especialidades = std::move(especialidades);
        return c;
    }

    // The order of these members matters. Each one is built from those above it, and destruction
    // runs in reverse, so a provider is gone before the source it reads from. `usuarios` also
    // takes the test clock, which lets a test move the search delay forward by hand.
    UserRemoteDataSource fuenteDeCuentas{e.api};
    UserRepositoryImpl repositorio{fuenteDeCuentas};
    UserProvider usuarios{repositorio, e.reloj};
    BillingRemoteDataSource fuenteDeSaldo{e.api};
    BillingProvider billing{fuenteDeSaldo};
    EspecialidadesRemoteDataSource fuenteDeEspecialidades{e.api};
    EspecialidadesProvider especialidades{fuenteDeEspecialidades};
    // Not owned: the window deletes the list, so this pointer is no longer valid after
    // `ventana.reset()`.
    UserListScreen* pantalla = nullptr;
    std::unique_ptr<QCoro::Task<std::optional<bool>>> formulario_;
};

// Plain TEST without the fixture: these are free functions that need neither a server nor a
// window.
TEST(ReglasDelEquipo, PasswordsEmailsAndOutcomes) {
    // The rows fix the order of the checks: empty, length, letter, digit. "abc123" has letters and
    // digits but only 6 characters, so the length is reported. Eight spaces count as filled in and
    // long enough, and lack both a letter and a digit, so the letter message shows that this check
    // comes before the digit one.
    const struct {
        const char* clave;
        std::optional<QString> error;
    } claves[] = {{"", QStringLiteral("La contraseña es obligatoria")},
                  {"abc123", QStringLiteral("Mínimo 8 caracteres")},
                  {"abcdefgh", QStringLiteral("Debe contener algún número")},
                  {"12345678", QStringLiteral("Debe contener alguna letra")},
                  {"        ", QStringLiteral("Debe contener alguna letra")},
                  {"abcd1234", std::nullopt}};
    for (const auto& c : claves) {
        EXPECT_EQ(validatePassword(QString::fromUtf8(c.clave)), c.error) << c.clave;
    }
    // One address has an accented letter before the @, the other a domain without a dot; both get
    // the same message.
    for (const char* malo : {"josé@x.ec", "ana@x"}) {
        EXPECT_EQ(errorDelCorreoDeCuenta(QString::fromUtf8(malo)),
                  QStringLiteral("Formato de correo no válido"))
            << malo;
    }
    // Spaces around the address and capitals are accepted here because the form trims and
    // lowercases the address when it sends it.
    EXPECT_EQ(errorDelCorreoDeCuenta(QStringLiteral(" Ana@x.ec ")), std::nullopt);
    // The length is measured after trimming: " A " counts as 1 character and is refused, while 2
    // are enough.
    EXPECT_EQ(errorDelNombreDeCuenta(QStringLiteral(" A ")), QStringLiteral("Demasiado corto"));
    EXPECT_EQ(errorDelNombreDeCuenta(QStringLiteral("Al")), std::nullopt);

    // With no cancelled appointment the text stays short, even when 4 patients were told.
    // Otherwise each number picks its own singular or plural: 1 and 1 give "1 cita cancelada, 1
    // paciente avisado", and 0 takes the plural.
    const struct {
        std::optional<ResumenDeLaBaja> resumen;
        const char* texto;
    } salidas[] = {
        {std::nullopt, "Cuenta eliminada"},
        {ResumenDeLaBaja{.canceladas = 0, .avisados = 4}, "Cuenta eliminada"},
        {ResumenDeLaBaja{.canceladas = 3, .avisados = 0},
         "Cuenta eliminada · 3 citas canceladas, 0 pacientes avisados"},
        {ResumenDeLaBaja{.canceladas = 1, .avisados = 1},
         "Cuenta eliminada · 1 cita cancelada, 1 paciente avisado"},
    };
    for (const auto& s : salidas) {
        EXPECT_EQ(comoQuedo(s.resumen), QString::fromUtf8(s.texto));
    }
}

TEST_F(EquipoTest, TheRoleLocksFollowWhoIsSignedIn) {
    // The own account: nothing of the role or the state moves.
    AppSheet* hoja = abrirFormulario(cuenta("u-owner", "Ana Salazar", UserRole::owner));
    ASSERT_NE(hoja, nullptr);
    for (const char* rol :
         {"cuenta-rol-owner", "cuenta-rol-admin", "cuenta-rol-agent", "cuenta-rol-medico"}) {
        EXPECT_FALSE(en<QRadioButton>(hoja, rol)->isEnabled()) << rol;
    }
    EXPECT_NE(en(hoja, "cuenta-rol-propio"), nullptr);
    EXPECT_FALSE(en<SwitchRow>(hoja, "cuenta-activa")->isEnabled());
    QTest::mouseClick(en<QPushButton>(hoja, "cuenta-cancelar"), Qt::LeftButton);
    // Compares with a set `false`, so an empty optional would fail here. Waiting for the task also
    // makes sure the form has ended before the next one opens.
    EXPECT_EQ(esperar(std::move(*formulario_)), false);

    // An owner can give another account the owner role.
    hoja = abrirFormulario(cuenta("b", "Beto", UserRole::agent));
    ASSERT_NE(hoja, nullptr);
    EXPECT_TRUE(en<QRadioButton>(hoja, "cuenta-rol-owner")->isEnabled());
    EXPECT_EQ(en(hoja, "cuenta-rol-propio"), nullptr);
    // The cross in the corner must end the form with the same `false` as the cancel button.
    QTest::mouseClick(en<QToolButton>(hoja, "cuenta-cerrar"), Qt::LeftButton);
    EXPECT_EQ(esperar(std::move(*formulario_)), false);
}

// Signs in as an administrator of a general practice. It does not call EquipoTest::SetUp, which
// would sign in as the owner first; the inherited TearDown still applies.
class EquipoDeAdministradorTest : public EquipoTest {
protected:
    void SetUp() override {
        entrarComo("admin", "general");
        abrirVentana(QSize(1280, 900));
    }
};

TEST_F(EquipoDeAdministradorTest, AnAdministratorCannotGiveTheOwnerRoleNorRemoveAnOwner) {
    AppSheet* hoja =
        abrirFormulario(cuenta("o", "Olga", UserRole::owner, {QStringLiteral("Pediatría")}));
    ASSERT_NE(hoja, nullptr);
    EXPECT_FALSE(en<QRadioButton>(hoja, "cuenta-rol-owner")->isEnabled());
    EXPECT_EQ(en<QLabel>(hoja, "cuenta-rol-owner-texto")->text(),
              "Solo un propietario puede asignar este rol.");
    // Only giving the owner role is closed. Moving an owner to a lower role can still be chosen in
    // the form, and the answer to the save decides.
    EXPECT_TRUE(en<QRadioButton>(hoja, "cuenta-rol-admin")->isEnabled());
    EXPECT_EQ(en(hoja, "cuenta-especialidades"), nullptr) << "not a medical practice";
    // The server decides: a refusal keeps the form open with its message.
    e.server.on(
        "PUT", "/api/admin/users/o",
        Respuesta{.status = 403, .body = R"({"message":"No puedes cambiar a un propietario."})"});
    QTest::mouseClick(en<QRadioButton>(hoja, "cuenta-rol-agent"), Qt::LeftButton);
    QTest::mouseClick(en<QPushButton>(hoja, "cuenta-guardar"), Qt::LeftButton);
    ASSERT_TRUE(hasta([&] { return pedidas("PUT").size() == 1; }));
    const Json cuerpo = Json::parse(pedidas("PUT")[0].body);
    EXPECT_EQ(cuerpo["role"], "agent");
    // The speciality section is hidden in this practice, yet the account's list still travels with
    // the save. A list built only from visible chips would be empty and would wipe "Pediatría" on
    // a mere change of role.
    EXPECT_EQ(cuerpo["especialidades"], Json::array({"Pediatría"})) << "sent back unchanged";
    ASSERT_TRUE(hasta([&] { return !en_pantalla::snackDe(ventana.get()).isEmpty(); }));
    EXPECT_EQ(en_pantalla::snackDe(ventana.get()), "No puedes cambiar a un propietario.");
    EXPECT_TRUE(hoja->isVisible());
    // Closes the refused form by hand, so that no sheet lies over the list opened next.
    hoja->reject();

    // The list: an owner's removal is closed to an administrator, the rest stays open.
    servirCuentas(Json::parse(R"([{"id":"o","name":"Olga","role":"owner"},)"
                              R"({"id":"u-admin","name":"Yo","role":"admin"}])"));
    abrirLista();
    EXPECT_EQ(en<QLabel>(pantalla, "equipo-subtitulo")->text(), "2 cuentas con acceso al panel");
    // Menu entries are QActions, not widgets, so they are looked up by object name with findChild
    // instead of `en`. They can be found without opening the menu.
    auto* borrar = pantalla->findChild<QAction*>(QStringLiteral("cuenta-o-delete"));
    ASSERT_NE(borrar, nullptr);
    EXPECT_EQ(borrar->text(), "Solo un propietario puede");
    EXPECT_FALSE(borrar->isEnabled());
    for (const char* entrada : {"cuenta-o-edit", "cuenta-o-password", "cuenta-o-sesiones"}) {
        EXPECT_TRUE(pantalla->findChild<QAction*>(QString::fromUtf8(entrada))->isEnabled())
            << entrada;
    }
    EXPECT_EQ(pantalla->findChild<QAction*>(QStringLiteral("cuenta-u-admin-delete"))->text(),
              "No puedes eliminarte");
}

TEST_F(EquipoTest, ANewAccountChecksItsFieldsAndSendsTheAddressTrimmedInLowerCase) {
    AppSheet* hoja = abrirFormulario(std::nullopt);
    ASSERT_NE(hoja, nullptr);
    // Saving an empty form brings up the field errors and must not reach the server, which the
    // empty POST list further down confirms.
    QTest::mouseClick(en<QPushButton>(hoja, "cuenta-guardar"), Qt::LeftButton);
    EXPECT_EQ(en<QLabel>(hoja, "cuenta-clave-error")->text(), "La contraseña es obligatoria");
    EXPECT_EQ(en<QLabel>(hoja, "cuenta-nombre-error")->text(), "El nombre es obligatorio");
    escribirEn(en<QLineEdit>(hoja, "cuenta-nombre"), QStringLiteral("Ana"));
    escribirEn(en<QLineEdit>(hoja, "cuenta-correo"), QStringLiteral("ana@x"));
    // Save is not clicked again between the typing and this check: the message follows the text of
    // the field.
    EXPECT_EQ(en<QLabel>(hoja, "cuenta-correo-error")->text(), "Formato de correo no válido");
    escribirEn(en<QLineEdit>(hoja, "cuenta-correo"), QStringLiteral(" Ana@x.ec "));
    escribirEn(en<QLineEdit>(hoja, "cuenta-clave"), QStringLiteral("abcd1234"));
    EXPECT_TRUE(pedidas("POST").empty());
    // The answer is registered only now, after checking that nothing was posted. The id is in the
    // answer because the server assigns it; the form sends none.
    e.server.on("POST", kCuentasDelEquipo,
                Respuesta{.body = R"({"data":{"id":"n1","name":"Ana","email":"ana@x.ec"}})"});
    QTest::mouseClick(en<QPushButton>(hoja, "cuenta-guardar"), Qt::LeftButton);
    EXPECT_EQ(esperar(std::move(*formulario_)), true);
    const Json cuerpo = Json::parse(pedidas("POST").back().body);
    EXPECT_EQ(cuerpo["email"], "ana@x.ec");
    EXPECT_EQ(cuerpo["password"], "abcd1234");
    EXPECT_EQ(en_pantalla::snackDe(ventana.get()), "Cuenta creada");
}

TEST_F(EquipoTest, TakingADoctorOutOfTheAgendaWarnsOfTheAppointmentsFirst) {
    // The preview the form asks for before a save that takes a doctor out of the agenda: 3
    // appointments ahead, 1 patient to phone.
    e.server.on("GET", "/api/admin/users/d/baja",
                Respuesta{.body = R"({"data":{"citasFuturas":3,"hayQueLlamar":1}})"});
    e.server.on("PUT", "/api/admin/users/d",
                Respuesta{.body = R"({"data":{"id":"d","name":"Dr. Paz","isActive":false}})"});
    AppSheet* hoja =
        abrirFormulario(cuenta("d", "Dr. Paz", UserRole::medico, {QStringLiteral("Dentista")}));
    ASSERT_NE(hoja, nullptr);
    // The last speciality goes.
    QWidget* selector = en(hoja, "cuenta-especialidades");
    ASSERT_NE(selector, nullptr);
    QPushButton* dentista = nullptr;
    // The chips are told apart by their text. Hidden buttons are skipped, so the click lands on
    // the chip the user sees.
    for (QPushButton* chip : selector->findChildren<QPushButton*>()) {
        if (chip->isVisible() && chip->text() == u"Dentista") {
            dentista = chip;
        }
    }
    ASSERT_NE(dentista, nullptr);
    dentista->click();
    QTest::mouseClick(en<QPushButton>(hoja, "cuenta-guardar"), Qt::LeftButton);
    AppSheet* aviso = hojaVisible("aviso-citas");
    ASSERT_NE(aviso, nullptr);
    const QString textos = en_pantalla::textosDe(aviso);
    EXPECT_TRUE(textos.contains("Dr. Paz tiene 3 citas por delante")) << textos.toStdString();
    EXPECT_EQ(en<QLabel>(aviso, "aviso-citas-llamar")->text(), llamadaDelAvisoDeCitas(1));
    // Declining returns to the form with its changes intact and sends nothing, so the next click
    // on save asks the same question again.
    QTest::mouseClick(en<QPushButton>(aviso, "aviso-citas-no"), Qt::LeftButton);
    ASSERT_TRUE(hasta([&] { return !aviso->isVisible(); }));
    EXPECT_TRUE(hoja->isVisible());
    EXPECT_TRUE(pedidas("PUT").empty());

    QTest::mouseClick(en<QPushButton>(hoja, "cuenta-guardar"), Qt::LeftButton);
    aviso = hojaVisible("aviso-citas");
    ASSERT_NE(aviso, nullptr);
    QTest::mouseClick(en<QPushButton>(aviso, "aviso-citas-si"), Qt::LeftButton);
    EXPECT_EQ(esperar(std::move(*formulario_)), true);
    ASSERT_EQ(pedidas("PUT").size(), 1u);
    // The count shown in the warning goes back with the save: the preview said 3, so the body says
    // 3. The server can thus tell which number the user agreed to.
    EXPECT_EQ(Json::parse(pedidas("PUT")[0].body)["confirmoCitas"], 3);
    EXPECT_EQ(Json::parse(pedidas("PUT")[0].body)["especialidades"], Json::array());

    // The preview cannot be read: one question with the line, and no count sent.
    e.server.on("GET", "/api/admin/users/d/baja", Respuesta{.status = 500, .body = "{}"});
    // The other way out of the agenda: the speciality stays and the account is switched off
    // instead.
    hoja = abrirFormulario(cuenta("d", "Dr. Paz", UserRole::medico, {QStringLiteral("Dentista")}));
    en<SwitchRow>(hoja, "cuenta-activa")->setChecked(false);
    QTest::mouseClick(en<QPushButton>(hoja, "cuenta-guardar"), Qt::LeftButton);
    AppSheet* pregunta = hojaVisible("sin-previa-de-citas");
    ASSERT_NE(pregunta, nullptr);
    EXPECT_TRUE(en_pantalla::textosDe(pregunta).contains(QString::fromUtf8(kSinPreviaDeCitas)));
    QTest::mouseClick(en<QPushButton>(pregunta, "sin-previa-de-citas-si"), Qt::LeftButton);
    EXPECT_EQ(esperar(std::move(*formulario_)), true);
    ASSERT_EQ(pedidas("PUT").size(), 2u);
    // The key must be missing, not 0 or null, since a number would claim that the user had been
    // shown a count.
    EXPECT_FALSE(Json::parse(pedidas("PUT")[1].body).contains("confirmoCitas"));

    // Without specialities there is nothing to check.
    e.server.limpiar();
    e.server.on("PUT", "/api/admin/users/b",
                Respuesta{.body = R"({"data":{"id":"b","name":"Beto","isActive":false}})"});
    hoja = abrirFormulario(cuenta("b", "Beto", UserRole::agent));
    en<SwitchRow>(hoja, "cuenta-activa")->setChecked(false);
    QTest::mouseClick(en<QPushButton>(hoja, "cuenta-guardar"), Qt::LeftButton);
    EXPECT_EQ(esperar(std::move(*formulario_)), true);
    EXPECT_TRUE(pedidas("GET").empty()) << "no preview asked";
}

TEST_F(EquipoTest, RemovingADoctorHandsTheLoneSpecialityOverAndListsWhomToPhone) {
    servirCuentas(Json::parse(R"([{"id":"u-owner","name":"Ana","role":"owner"},)"
                              R"({"id":"d","name":"Dr. Paz","email":"paz@x.ec","role":"medico"},)"
                              R"({"id":"c","name":"Caro","role":"agent"}])"));
    abrirLista();
    // Only specialities listed in "especialidadesSolas" get a hand-over selector, and "equipo"
    // supplies the people offered in it.
    e.server.on("GET", "/api/admin/users/d/baja",
                Respuesta{.body = R"({"data":{"citasFuturas":2,"hayQueLlamar":1,)"
                                  R"("especialidadesSolas":[{"id":"esp-3","nombre":"Dentista"}],)"
                                  R"("equipo":[{"id":"u-owner","nombre":"Ana"},)"
                                  R"({"id":"c","nombre":"Caro"}]}})"});
    e.server.on(
        "DELETE", "/api/admin/users/d",
        Respuesta{.body = R"({"data":{"canceladas":2,"avisados":1,"hayQueLlamar":[)"
                          R"({"paciente":"Rosa","contacto":null,"cuando":"lunes 10:30"}]}})"});
    pantalla->findChild<QAction*>(QStringLiteral("cuenta-d-delete"))->trigger();
    AppSheet* confirmar = hojaVisible("confirmar-baja");
    ASSERT_NE(confirmar, nullptr);
    EXPECT_EQ(en<QLabel>(confirmar, "baja-citas")->text(), "Tiene 2 citas por delante");
    EXPECT_TRUE(
        en<QLabel>(confirmar, "baja-cancelacion")->text().startsWith("Se cancelarán todas"));
    EXPECT_TRUE(en<QLabel>(confirmar, "baja-llamar")->text().startsWith("A 1 de ellos"));
    auto* eleccion = en<Desplegable>(confirmar, "baja-traspaso-esp-3");
    ASSERT_NE(eleccion, nullptr);
    // Three entries: nobody at index 0, then Ana and Caro in the order of the preview.
    EXPECT_EQ(eleccion->count(), 3);
    EXPECT_EQ(confirmar->findChildren<Desplegable*>().size(), 1);
    EXPECT_EQ(en<QPushButton>(confirmar, "baja-eliminar")->text(), "Eliminar y avisar");
    // Chooses Ana and then Caro. The later choice must replace the first, so the request carries
    // one hand-over for "esp-3", to "c".
    eleccion->setCurrentIndex(1);
    eleccion->setCurrentIndex(2);
    QTest::mouseClick(en<QPushButton>(confirmar, "baja-eliminar"), Qt::LeftButton);
    AppSheet* llamar = hojaVisible("hay-que-llamar");
    ASSERT_NE(llamar, nullptr);
    EXPECT_EQ(en<QLabel>(llamar, "llamar-contacto")->text(), "sin teléfono");
    // Reading [0] needs no extra wait: the sheet of patients to phone is filled from the answer to
    // the DELETE, so the request has already been recorded.
    EXPECT_EQ(Json::parse(pedidas("DELETE")[0].body),
              Json::parse(R"({"confirmoCitas":2,"transferirA":[)"
                          R"({"especialidadId":"esp-3","profesionalId":"c"}]})"));
    QTest::mouseClick(en<QPushButton>(llamar, "llamar-entendido"), Qt::LeftButton);

    // A hand-over chosen and taken back, and a preview that cannot be read.
    e.server.on("GET", "/api/admin/users/c/baja", Respuesta{.status = 500, .body = "{}"});
    e.server.on("DELETE", "/api/admin/users/c",
                Respuesta{.status = 403, .body = R"({"message":"No se puede eliminar."})"});
    // Reads the list again. The server still serves all three accounts, so the count and order
    // noted next are a known starting point for the refused removal.
    esperar(usuarios.loadUsers(false));
    const std::size_t antes = usuarios.users().size();
    pantalla->findChild<QAction*>(QStringLiteral("cuenta-c-delete"))->trigger();
    confirmar = hojaVisible("confirmar-baja");
    ASSERT_NE(confirmar, nullptr);
    EXPECT_NE(en(confirmar, "baja-sin-previa"), nullptr);
    // Without a preview no appointments are known, so the button does not promise to notify
    // anyone.
    EXPECT_EQ(en<QPushButton>(confirmar, "baja-eliminar")->text(), "Eliminar");
    QTest::mouseClick(en<QPushButton>(confirmar, "baja-eliminar"), Qt::LeftButton);
    ASSERT_TRUE(
        hasta([&] { return en_pantalla::snackDe(ventana.get()) == "No se puede eliminar."; }));
    EXPECT_TRUE(en_pantalla::snackDeErrorEn(ventana.get()));
    EXPECT_EQ(usuarios.users().size(), antes);
    // Caro is the last row served, so finding her at the end checks the position as well as the
    // count after the refusal.
    EXPECT_EQ(usuarios.users().back().id, QStringLiteral("c")) << "back at its place";
    // With no preview there is no count to confirm, so "confirmoCitas" is left out, while
    // "transferirA" is sent even when empty.
    EXPECT_EQ(Json::parse(pedidas("DELETE").back().body), Json::parse(R"({"transferirA":[]})"));
}

// Calls the confirmation directly with a prepared preview, without the list or a request, to look
// only at the value it returns.
TEST_F(EquipoTest, HandingOverAndThenNobodySendsAnEmptyList) {
    const BajaPrevista prevista{
        .citasFuturas = 0,
        .especialidadesSolas = {{QStringLiteral("e1"), QStringLiteral("Uno")}},
        .equipo = {{QStringLiteral("m1"), QStringLiteral("Mía")}}};
    QCoro::Task<std::optional<Traspasos>> tarea =
        confirmarBaja(ventana.get(), QStringLiteral("Ana"), QStringLiteral("a@x.ec"), prevista);
    AppSheet* hoja = hojaVisible("confirmar-baja");
    ASSERT_NE(hoja, nullptr);
    // With 0 appointments ahead there is nothing to cancel, so that block is not shown.
    EXPECT_EQ(en(hoja, "baja-lo-que-se-cae"), nullptr);
    auto* eleccion = en<Desplegable>(hoja, "baja-traspaso-e1");
    eleccion->setCurrentIndex(1);
    eleccion->setCurrentIndex(0);
    QTest::mouseClick(en<QPushButton>(hoja, "baja-eliminar"), Qt::LeftButton);
    // A confirmed removal without hand-overs gives an empty list inside a set optional. An empty
    // optional would not compare equal, so the two outcomes stay distinct.
    EXPECT_EQ(esperar(std::move(tarea)), Traspasos{});
}

TEST_F(EquipoTest, TheSeatsCardFollowsTheFreeAndPaidSeats) {
    // Prices are in cents per seat: 3 paid seats at 1250 make 3750, shown as 37.50 $. Contracting
    // needs a price above 0. Releasing needs a seat that is both paid and free, so "all taken"
    // offers no release in spite of its 3 paid seats. The box turns amber when no seat is free.
    const struct {
        const char* nombre;
        int libres, pagadas, centavos;
        const char* primera;
        std::optional<const char*> pagas;
        bool contratar, soltar;
        const char* rol;
    } casos[] = {
        {"none free", 0, 0, 500, "No te quedan plazas libres", std::nullopt, true, false,
         "caja-ambar"},
        {"two free", 2, 3, 1250, "Te quedan 2 plazas libres",
         "Pagas 3 plazas extra: 37.50 $ al mes.", true, true, "caja-tenida"},
        {"all taken", 0, 3, 1250, "No te quedan plazas libres",
         "Pagas 3 plazas extra: 37.50 $ al mes.", true, false, "caja-ambar"},
        {"no price", 2, 0, 0, "Te quedan 2 plazas libres", std::nullopt, false, false,
         "caja-tenida"},
    };
    // One card serves all the cases, so each row also checks that it drops what the previous state
    // showed.
    auto* plazas = new PlazasDelEquipo(billing, ventana.get());
    ventana->layout()->addWidget(plazas);
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nombre);
        const Json estado = {{"data",
                              {{"subscription",
                                {{"capacidadEquipo", 5},
                                 {"plazasLibres", c.libres},
                                 {"plazasContratadas", c.pagadas},
                                 {"centsPorUsuario", c.centavos},
                                 {"personasEnEquipo", 3}}}}}};
        e.server.on("GET", "/api/admin/billing", Respuesta{.body = estado.dump()});
        esperar(billing.load(false));
        bombearHasta([] { return false; }, 30);
        ASSERT_TRUE(plazas->isVisible());
        EXPECT_EQ(en<QLabel>(plazas, "plazas-libres")->text(), c.primera);
        EXPECT_EQ(en(plazas, "plazas-tarjeta")->property("rol").toString(), c.rol);
        QLabel* pagas = en<QLabel>(plazas, "plazas-pagas");
        // Both sides become optional strings, so a hidden label equals a missing expectation and
        // the texts are compared by content; comparing `const char*` values would compare
        // addresses.
        EXPECT_EQ(pagas ? std::optional(pagas->text().toStdString()) : std::nullopt,
                  c.pagas ? std::optional<std::string>(*c.pagas) : std::nullopt);
        EXPECT_EQ(en(plazas, "plazas-contratar") != nullptr, c.contratar);
        EXPECT_EQ(en(plazas, "plazas-soltar") != nullptr, c.soltar);
    }

    // Releasing sends one seat fewer at once; contracting asks first.
    e.server.on("PUT", "/api/admin/billing/plazas", Respuesta{.body = "{}"});
    e.server.on(
        "GET", "/api/admin/billing",
        Respuesta{.body = R"({"data":{"subscription":{"plazasLibres":2,"plazasContratadas":3,)"
                          R"("centsPorUsuario":1250}}})"});
    esperar(billing.load(false));
    bombearHasta([] { return false; }, 30);
    QTest::mouseClick(en<QPushButton>(plazas, "plazas-soltar"), Qt::LeftButton);
    ASSERT_TRUE(hasta([&] { return pedidas("PUT").size() == 1; }));
    // The body carries the new total, not the difference: 3 paid seats less one is 2. The extra
    // parentheses are needed because the preprocessor would split the macro's arguments at the
    // comma inside the braces.
    EXPECT_EQ(Json::parse(pedidas("PUT")[0].body), (Json{{"seats", 2}}));

    e.server.on(
        "GET", "/api/admin/billing",
        Respuesta{.body = R"({"data":{"subscription":{"plazasLibres":0,"plazasContratadas":0,)"
                          R"("centsPorUsuario":500}}})"});
    esperar(billing.load(false));
    // Waits for the button to be enabled as well as shown, since a click on a disabled button does
    // nothing and the later waits would run out.
    ASSERT_TRUE(hasta([&] {
        return en(plazas, "plazas-contratar") != nullptr &&
               en<QPushButton>(plazas, "plazas-contratar")->isEnabled();
    }));
    EXPECT_EQ(en<QPushButton>(plazas, "plazas-contratar")->text(), "Contratar otra por 5.00 $/mes");
    QTest::mouseClick(en<QPushButton>(plazas, "plazas-contratar"), Qt::LeftButton);
    AppSheet* confirmar = hojaVisible("plazas-confirmar");
    ASSERT_NE(confirmar, nullptr);
    EXPECT_TRUE(en_pantalla::textosDe(confirmar).contains(
        "Pasarás a tener 1 plaza contratada, que son 5.00 $ al mes sumados a tu cuota."));
    QTest::mouseClick(en<QPushButton>(confirmar, "plazas-confirmar-si"), Qt::LeftButton);
    ASSERT_TRUE(hasta([&] { return pedidas("PUT").size() == 2; }));
    // From 0 paid seats, one more makes a total of 1, the same number the confirmation showed.
    EXPECT_EQ(Json::parse(pedidas("PUT")[1].body), (Json{{"seats", 1}}));
}

TEST_F(EquipoTest, TheListShowsTheOwnAccountSearchesAndFallsBackToTheErrorView) {
    servirCuentas(Json::parse(
        R"([{"id":"u-owner","name":"Ana Salazar","email":"ana@x.ec","role":"owner"}])"));
    abrirLista();
    EXPECT_EQ(en<QLabel>(pantalla, "equipo-subtitulo")->text(), "1 cuentas con acceso al panel");
    EXPECT_NE(en(pantalla, "cuenta-u-owner-tu"), nullptr);
    auto* borrar = pantalla->findChild<QAction*>(QStringLiteral("cuenta-u-owner-delete"));
    EXPECT_EQ(borrar->text(), "No puedes eliminarte");
    EXPECT_FALSE(borrar->isEnabled());
    EXPECT_NE(en(pantalla, "equipo-nueva"), nullptr);
    EXPECT_EQ(en(pantalla, "equipo-nueva-flotante"), nullptr);

    servirCuentas(Json::array());
    escribirEn(en<QLineEdit>(pantalla, "equipo-buscar"), QStringLiteral("zz"));
    // The search waits on the test clock, so moving it by exactly the delay fires the request
    // without a real pause.
    e.reloj.advance(UserProvider::kEsperaDeBusqueda);
    ASSERT_TRUE(hasta([&] { return en(pantalla, "equipo-vacio") != nullptr; }));
    EXPECT_TRUE(en_pantalla::textosDe(pantalla).contains("Sin resultados"));
    servirCuentas(Json::parse(
        R"([{"id":"u-owner","name":"Ana Salazar","email":"ana@x.ec","role":"owner"}])"));
    auto* limpiar = pantalla->findChild<QAction*>(QStringLiteral("equipo-limpiar"));
    ASSERT_TRUE(limpiar->isVisible());
    limpiar->trigger();
    EXPECT_EQ(en<QLineEdit>(pantalla, "equipo-buscar")->text(), QString());
    // This lets real time pass but does not move the test clock. The empty view must therefore
    // stay: clearing the box waits like typing does.
    bombearHasta([] { return false; }, 30);
    EXPECT_NE(en(pantalla, "equipo-vacio"), nullptr) << "not before the wait";
    e.reloj.advance(UserProvider::kEsperaDeBusqueda);
    ASSERT_TRUE(hasta([&] { return en(pantalla, "cuenta-u-owner") != nullptr; }));
    // After clearing, the request has no search term left, only the paging.
    EXPECT_EQ(e.server.peticiones().back().query, "page=1&limit=50");

    // A save whose quiet reload fails leaves the error view in place of the list.
    e.server.on("PUT", "/api/admin/users/u-owner",
                Respuesta{.body = R"({"data":{"id":"u-owner","name":"Ana"}})"});
    // The save itself succeeds; only the read of the list that follows it fails.
    e.server.on("GET", kCuentasDelEquipo,
                Respuesta{.status = 500, .body = R"({"message":"No responde."})"});
    pantalla->findChild<QAction*>(QStringLiteral("cuenta-u-owner-edit"))->trigger();
    AppSheet* hoja = hojaVisible("hoja-cuenta");
    ASSERT_NE(hoja, nullptr);
    QTest::mouseClick(en<QPushButton>(hoja, "cuenta-guardar"), Qt::LeftButton);
    // Assigned inside the waiting condition, so the view that ended the wait is the one examined
    // afterwards.
    ErrorState* error = nullptr;
    ASSERT_TRUE(
        hasta([&] { return (error = en<ErrorState>(pantalla, "equipo-error")) != nullptr; }));
    EXPECT_TRUE(en_pantalla::textosDe(error).contains("No responde."));

    // On a phone width the floating button takes the header's place.
    ventana->resize(600, 900);
    bombearHasta([] { return false; }, 50);
    EXPECT_EQ(en(pantalla, "equipo-nueva"), nullptr);
    EXPECT_NE(en(pantalla, "equipo-nueva-flotante"), nullptr);
}

TEST_F(EquipoTest, AnAccountWithoutIdSendsNothing) {
    servirCuentas(Json::parse(R"([{"name":"Sin Id","role":"agent"}])"));
    abrirLista();
    // Forgets the requests of the initial load, so the final check covers only the three actions.
    // The row has no id, and its entries are named after its position, 0.
    e.server.limpiar();
    for (const char* accion : {"cuenta-0-password", "cuenta-0-sesiones", "cuenta-0-delete"}) {
        // All three actions show the same text. Without hiding the previous message, the wait
        // would pass at once on the old one and prove nothing about the new action.
        hideAppSnack(ventana.get());
        pantalla->findChild<QAction*>(QString::fromUtf8(accion))->trigger();
        ASSERT_TRUE(hasta([&] { return !en_pantalla::snackDe(ventana.get()).isEmpty(); }))
            << accion;
        EXPECT_EQ(en_pantalla::snackDe(ventana.get()),
                  "Esa cuenta no tiene identificador. Recarga la lista e inténtalo otra vez.");
    }
    EXPECT_TRUE(e.server.peticiones().empty());
}

#ifdef SERVIDOR_DEMO
// The demo's team: the owner signed in, an administrator, an agent, an inactive agent and a
// doctor with two specialities whose removal cancels two appointments.
class EquipoDemoTest : public ConLaDemo<EquipoTest> {
protected:
    EquipoDemoTest() : ConLaDemo(QSize(1280, 1000)) {}
};

TEST_F(EquipoDemoTest, Screenshots) {
    abrirLista();
    ASSERT_EQ(usuarios.users().size(), 5u);
    ASSERT_TRUE(hasta([&] { return en(pantalla, "plazas-tarjeta") != nullptr; }));
    EXPECT_NE(en(pantalla, "cuenta-usr-demo-11-desactivada"), nullptr);
    en_pantalla::capturar(ventana.get(), "equipo.png");
    // Narrow enough for the phone layout, and taller so that more of the list fits in the picture.
    // The waits before each capture let the new layout be painted.
    ventana->resize(600, 1400);
    bombearHasta([] { return false; }, 100);
    en_pantalla::capturar(ventana.get(), "equipo-movil.png");
    ventana->resize(1280, 1000);
    bombearHasta([] { return false; }, 100);

    pantalla->findChild<QAction*>(QStringLiteral("cuenta-usr-demo-10-edit"))->trigger();
    AppSheet* hoja = hojaVisible("hoja-cuenta");
    ASSERT_NE(hoja, nullptr);
    bombearHasta([] { return false; }, 200);
    en_pantalla::capturar(ventana.get(), "equipo-cuenta.png");
    hoja->reject();
    bombearHasta([] { return false; }, 50);

    // Comes after the captures of the list and the form, because confirming it takes this doctor
    // out of the demo's team.
    pantalla->findChild<QAction*>(QStringLiteral("cuenta-usr-demo-10-delete"))->trigger();
    AppSheet* confirmar = hojaVisible("confirmar-baja");
    ASSERT_NE(confirmar, nullptr);
    EXPECT_EQ(en<QLabel>(confirmar, "baja-citas")->text(), "Tiene 2 citas por delante");
    bombearHasta([] { return false; }, 100);
    en_pantalla::capturar(ventana.get(), "equipo-eliminar.png");
    QTest::mouseClick(en<QPushButton>(confirmar, "baja-eliminar"), Qt::LeftButton);
    AppSheet* llamar = hojaVisible("hay-que-llamar");
    ASSERT_NE(llamar, nullptr);
    QTest::mouseClick(en<QPushButton>(llamar, "llamar-entendido"), Qt::LeftButton);
    ASSERT_TRUE(hasta([&] { return usuarios.users().size() == 4u; }));
    // A separate wait from the one on the provider, since the row may leave the screen a little
    // after the account leaves the list.
    ASSERT_TRUE(hasta([&] { return en(pantalla, "cuenta-usr-demo-10") == nullptr; }));
    // Reads from the server again, so the count of 4 no longer rests on what the provider changed
    // locally.
    esperar(usuarios.loadUsers(false));
    EXPECT_EQ(usuarios.users().size(), 4u) << "the removal shows on the next read";
}
#endif

}  // namespace
