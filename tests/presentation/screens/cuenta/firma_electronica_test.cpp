// The signature card and the professional data of the own account, with the device lock and
// the system's verification scripted, over profiles saved with certificates made here. Without
// the host's channel the card never reaches a token: every check shown here comes before it,
// or reads the saved profile. The loads into the token are in firma_electronica_token_test.cpp.
#include "presentation/screens/cuenta/mi_perfil_screen.h"

#include "core/firma/certificado.h"
#include "data/datasources/user_remote_datasource.h"
#include "data/repositories/user_repository_impl.h"
#include "presentation/providers/user_provider.h"
#include "presentation/widgets/opciones.h"

#include "../../../core/firma/certificados_de_prueba.h"
#include "con_tarjeta_de_firma.h"

#include <QLabel>
#include <QPointer>

namespace prueba_firma_electronica {

using namespace Qt::Literals::StringLiterals;

// The read and the save share this path, so the tests tell them apart by method: GET is the one
// they script with data and count, PUT is the one the edit sheet needs answered.
constexpr const char* kDatosDeReceta = "/api/admin/historia/mis-datos-de-receta";

// A certificate of "LUIS MORA" with his identity number, issued by "Entidad de prueba" for a
// year from now.
QByteArray certificadoDeLuis() {
    PedidoDeCertificado pedido;
    pedido.emisor = {utf8(kCn, "Entidad de prueba")};
    pedido.sujeto = {utf8(kCn, "LUIS MORA"), {"2.5.4.5", V_ASN1_PRINTABLESTRING, "1710034065"}};
    return certificadoDePrueba(pedido);
}

// The text of the label `clave` once it shows (a rebuilt card shows on the next turn).
QString textoDe(QWidget* raiz, const char* clave) {
    QLabel* l = nullptr;
    // The wait may run out without failing the test: `l` is then null from the last look, and the
    // return below depends on that alone.
    waitFor(
        [&] {
            l = visibleEn<QLabel>(raiz, clave);
            return l != nullptr;
        },
        2000);
    // A label that never showed gives a text with its key, such as "(no se ve
    // firma-titular-valor)", so a failed comparison names the label instead of crashing on a null
    // pointer.
    return l ? l->text() : u"(no se ve "_s + QString::fromLatin1(clave) + u')';
}

// Adds the two things a card finds when it opens: a saved profile and the system's check. Both
// helpers have to run before abrirTarjeta, since the card reads that state as it loads.
class TarjetaDeFirma : public ConTarjetaDeFirma {
protected:
    // Saves the profile of Luis's certificate for "u-1" with that protection and PIN mark.
    FirmaGuardada guardarLaDeLuis(ProteccionDeFirma proteccion, std::optional<QString> marca) {
        const FirmaGuardada perfil(QString(40, u'a'), {certificadoDeLuis()}, false, true,
                                   proteccion, std::move(marca));
        // "u-1" is also the key that guardada() reads, so a test can save here and then follow
        // what the card does to the same profile.
        perfil.guardarPara(preferencias, u"u-1"_s);
        return perfil;
    }

    // Whether the system's verification is there, as the lock reads it at a sign-in.
    void conVerificacion(bool hay) {
        // The flag goes first because the lock reads it during the session change that follows. In
        // the other order the lock would keep the earlier answer.
        sistema->hay = hay;
        esperar(candado.alCambiarSesion(u"u-1"_s, false));
    }
};

// One card takes the four files in turn. A refused name or size shows a message and no sheet; an
// accepted one asks for the password, and leaving that sheet without one must change nothing. The
// flag `cancelar` turns only on accepted files, so "FIRMA.P12" is left with Cancelar and
// "al-limite.pfx" with an empty password.
TEST_F(TarjetaDeFirma, TheFileIsCheckedBeforeThePasswordAndAnEmptyOneEndsTheLoadSilently) {
    struct Caso {
        const char* nombre;
        qsizetype bytes;
        // The refusal in the message bar; none: the password is asked.
        const char* refusal;
    };
    // The limit is 1024 * 1024 = 1048576 bytes and is itself accepted; one byte more is refused.
    // Upper case passes, and "firma.p12.txt" fails because the last ending is what counts.
    const Caso casos[] = {
        {"FIRMA.P12", 100, nullptr},
        {"firma.p12.txt", 100, "Elige el archivo de tu firma: termina en .p12 o .pfx."},
        {"al-limite.pfx", 1048576, nullptr},
        {"grande.p12", 1048577, "Ese archivo es demasiado grande para ser una firma (.p12)."},
    };
    FirmaElectronicaCard* tarjeta = abrirTarjeta();
    ASSERT_NE(tarjeta, nullptr);
    bool cancelar = true;
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nombre);
        // Clears the refusal of the previous case, which could otherwise be taken for this one's
        // or break the check for an empty bar.
        hideAppSnack(ventana.get());
        // The content is a run of "x", not a real signature, yet the accepted names still reach
        // the password sheet: what is inside the file is not judged before that.
        elegir(QString::fromLatin1(c.nombre), QByteArray(c.bytes, 'x'));
        requerido<QPushButton>(tarjeta, "firma-cargar")->click();
        ASSERT_TRUE(waitFor([&] { return !selector.aperturas.empty(); }));
        EXPECT_EQ(selector.aperturas.back().nameFilters.join(u' '),
                  u"Archivos (*.p12 *.P12 *.pfx *.PFX)"_s);
        if (c.refusal) {
            EXPECT_TRUE(waitFor([&] { return barra() == QString::fromUtf8(c.refusal); }))
                << barra().toStdString();
            EXPECT_TRUE(en_pantalla::snackDeErrorEn(ventana.get()));
            continue;
        }
        AppSheet* hoja = dialogoDeClave();
        ASSERT_NE(hoja, nullptr);
        EXPECT_EQ(textoDe(hoja, "firma-clave-archivo"), QString::fromLatin1(c.nombre));
        // Closing the sheet may delete the field. QPointer turns null when that happens, so the
        // check after closing reads the text only if the field is still alive.
        const QPointer<QLineEdit> campo = requerido<QLineEdit>(hoja, "firma-clave");
        EXPECT_TRUE(campo->hasFocus());
        EXPECT_EQ(campo->echoMode(), QLineEdit::Password);
        // "Cancelar" with a password typed, or "Guardar firma" with none.
        if (cancelar) {
            // Something has to be typed before cancelling, or the later check that the field is
            // empty would pass without proving anything.
            QTest::keyClicks(campo, u"clave a medias"_s);
            requerido<QPushButton>(hoja, "firma-clave-cancelar")->click();
        } else {
            requerido<QPushButton>(hoja, "firma-clave-listo")->click();
        }
        cancelar = !cancelar;
        if (campo) {
            EXPECT_EQ(campo->text(), QString()) << "the field keeps nothing once closed";
        }
        // Waits for the sheet to be gone, so the checks below and the next case start from the
        // card alone.
        ASSERT_TRUE(
            waitFor([&] { return visibleEn(ventana.get(), "firma-clave-dialogo") == nullptr; }));
        // Nothing went on: no bar, no busy card, no failure to explain.
        bombearHasta([] { return false; }, 100);
        EXPECT_EQ(barra(), QString());
        EXPECT_FALSE(tarjeta->ocupado());
        EXPECT_EQ(visibleEn(ventana.get(), "firma-explicar"), nullptr);
        EXPECT_EQ(guardada(), std::nullopt);
    }
}

TEST_F(TarjetaDeFirma, ThePasswordSheetTellsWhatTheEyeDoesAndEnterClosesItWithTheText) {
    // The request is started directly, without a card, and stays pending while the test works the
    // sheet; its result is read at the end, once Enter has closed it.
    EnMarcha<std::optional<QString>> pedida(pedirClaveDeFirma(ventana.get(), u"firma.p12"_s));
    AppSheet* hoja = dialogoDeClave();
    ASSERT_NE(hoja, nullptr);
    auto* campo = requerido<QLineEdit>(hoja, "firma-clave");
    // The tooltip names what the next press will do, not the present state: "Ver" while the text
    // is hidden, "Ocultar" while it shows.
    auto* ojo = requerido<QAction>(hoja, "firma-clave-ver");
    EXPECT_EQ(ojo->toolTip(), u"Ver"_s);
    QTest::keyClicks(campo, u"mi clave"_s);
    en_pantalla::capturar(ventana.get(), "firma-clave.png");
    ojo->trigger();
    EXPECT_EQ(campo->echoMode(), QLineEdit::Normal);
    EXPECT_EQ(ojo->toolTip(), u"Ocultar"_s);
    ojo->trigger();
    EXPECT_EQ(ojo->toolTip(), u"Ver"_s);
    QTest::keyClick(campo, Qt::Key_Return);
    EXPECT_EQ(pedida.resultado(), std::optional(u"mi clave"_s));
}

// The saved mark is the one of the PIN in force, so the card first offers to change the PIN. The
// clock brings out the expiry warning, and the name passed to the card, which is not the holder's,
// brings out the other one and locks the automatic signature.
TEST_F(TarjetaDeFirma, AnExpiringSignatureOfAnotherHolderShowsBothWarningsAndCannotSignByItself) {
    const QString marca = conPin();
    guardarLaDeLuis(ProteccionDeFirma::pin, marca);
    // The saved bytes are not read back: this is a new call to certificadoDeLuis, so the dates
    // expected below rest on both calls agreeing to the precision that fechaDeFirma shows.
    const CertificadoFirma certificado = CertificadoFirma::leer(certificadoDeLuis());
    // Twenty hours before the end is less than a day, which the warning words as "(hoy)". The
    // clock moves before the card opens, so the card judges the certificate at that moment.
    e.reloj.setNow(certificado.hasta().addSecs(-20 * 3600));
    FirmaElectronicaCard* tarjeta = abrirTarjeta(u"Dra. Ana Pérez"_s);
    ASSERT_NE(tarjeta, nullptr);

    EXPECT_EQ(textoDe(tarjeta, "firma-titular-valor"), u"LUIS MORA"_s);
    EXPECT_EQ(textoDe(tarjeta, "firma-documento-valor"), u"1710034065"_s);
    EXPECT_EQ(textoDe(tarjeta, "firma-entidad-valor"), u"Entidad de prueba"_s);
    EXPECT_EQ(textoDe(tarjeta, "firma-vigente-valor"),
              u"del "_s + fechaDeFirma(certificado.desde()) + u" al "_s +
                  fechaDeFirma(certificado.hasta()));
    EXPECT_EQ(textoDe(tarjeta, "firma-guardada-valor"),
              u"En el almacén de claves de tu usuario en este equipo. No se puede copiar."_s);
    EXPECT_EQ(textoDe(tarjeta, "firma-aviso-0"),
              u"⚠  Vence el "_s + fechaDeFirma(certificado.hasta()) +
                  u" (hoy). Renuévala a tiempo en Entidad de prueba."_s);
    // The number in the key is the place in the list, not the kind of warning: without an expiry
    // warning the holder's one is "firma-aviso-0", as in the editing test below.
    EXPECT_TRUE(textoDe(tarjeta, "firma-aviso-1")
                    .startsWith(u"⚠  La firma es de LUIS MORA, y tu nombre en Velarix es "
                                u"Dra. Ana Pérez."_s));
    // The invoicing owner's test saves a profile with the same two flags and finds this switch on.
    // Here it is off and locked because the holder is not the person named on the card.
    auto* automatica = requerido<SwitchRow>(tarjeta, "firma-automatica");
    EXPECT_FALSE(automatica->isChecked());
    EXPECT_FALSE(automatica->isEnabled());
    EXPECT_EQ(automatica->subtitulo(), u"Apagado: la firma no es de quien emite."_s);
    EXPECT_EQ(visibleEn(tarjeta, "firma-proteccion"), nullptr) << "no system check here";
    EXPECT_NE(visibleEn(tarjeta, "firma-cambiar-pin"), nullptr);
    en_pantalla::capturar(tarjeta, "firma-avisos.png");

    // A PIN set elsewhere changes the mark: the next opening warns instead.
    esperar(pinDelAparato.poner(u"u-1"_s, u"654321"_s));
    // The first card stays in the window above this one, so the checks that follow search inside
    // `otra` and not in the whole window.
    FirmaElectronicaCard* otra = abrirTarjeta(u"Dra. Ana Pérez"_s);
    ASSERT_NE(otra, nullptr);
    EXPECT_EQ(visibleEn(otra, "firma-cambiar-pin"), nullptr);
    EXPECT_TRUE(textoDe(otra, "firma-aviso-pin")
                    .startsWith(u"⚠  Tu PIN cambió o se borró desde que cargaste la firma."_s));
}

// The current PIN is proved first, then the new one is typed twice. The device's mark changes with
// it, and the saved profile must take the new mark: with the old one, the next opening would show
// the warning of a changed PIN.
TEST_F(TarjetaDeFirma, ChangingMyPinAsksTheCurrentOneAndKeepsTheNewMark) {
    const QString antes = conPin();
    guardarLaDeLuis(ProteccionDeFirma::pin, antes);
    FirmaElectronicaCard* tarjeta = abrirTarjeta();
    ASSERT_NE(tarjeta, nullptr);
    requerido<QPushButton>(tarjeta, "firma-cambiar-pin")->click();
    QWidget* actual = dialogoDePin(ventana.get());
    ASSERT_NE(actual, nullptr);
    // No button is pressed on either PIN sheet: the typed digits alone carry the flow on to the
    // next step.
    QTest::keyClicks(requerido<QLineEdit>(actual, "pin-entrar"), u"123456"_s);
    pinNuevo(u"246810"_s);
    // The message marks the end of the whole change, so the mark and the profile are read only
    // after it; earlier they could still be the old ones.
    ASSERT_TRUE(waitFor([&] {
        return barra() == u"PIN guardado. Te lo pediremos antes de cada firma."_s;
    })) << barra().toStdString();
    const std::optional<QString> ahora = esperar(candado.marcaDeMiPin());
    ASSERT_TRUE(ahora);
    EXPECT_NE(*ahora, antes);
    ASSERT_TRUE(guardada());
    EXPECT_EQ(guardada()->marcaDelPin, ahora);
    EXPECT_EQ(guardada()->proteccion, ProteccionDeFirma::pin);
    // The card is looked at again because a rebuilt one shows a turn later; the button to change
    // the PIN must come back, not the warning.
    EXPECT_TRUE(waitFor([&] { return visibleEn(tarjeta, "firma-cambiar-pin") != nullptr; }));
}

// A change of protection is proved with the one in force: leaving the system's check asks that
// check, and leaving the PIN asks the PIN. Segment 0 is the PIN and segment 1 the system's check.
TEST_F(TarjetaDeFirma, WithTheSystemCheckTheChoiceAsksItBeforeTurningToThePin) {
    const QString marca = conPin();
    guardarLaDeLuis(ProteccionDeFirma::huella, marca);
    conVerificacion(true);
    FirmaElectronicaCard* tarjeta = abrirTarjeta();
    ASSERT_NE(tarjeta, nullptr);
    auto* eleccion = requerido<SegmentedButton>(tarjeta, "firma-proteccion");
    EXPECT_EQ(eleccion->seleccion(), u"huella"_s);
    EXPECT_EQ(textoDe(tarjeta, "firma-proteccion-texto"),
              u"Windows Hello. Si dos médicos comparten el usuario del computador, no los "
              u"distingue: entonces, mejor el PIN."_s);
    // With the system's check in force neither PIN row shows, even though the profile carries a
    // valid PIN mark.
    EXPECT_EQ(visibleEn(tarjeta, "firma-cambiar-pin"), nullptr);
    EXPECT_EQ(visibleEn(tarjeta, "firma-aviso-pin"), nullptr);
    en_pantalla::capturar(tarjeta, "firma-con-windows-hello.png");

    // The segment already chosen asks nothing.
    eleccion->segmento(1)->click();
    // The condition is never true, so this runs the event loop for the full 100 ms. An absence
    // proves something only after a late prompt has had time to appear.
    bombearHasta([] { return false; }, 100);
    EXPECT_TRUE(sistema->motivos.isEmpty());

    eleccion->segmento(0)->click();
    pinNuevo(u"135790"_s);
    ASSERT_TRUE(waitFor([&] {
        return barra() == u"PIN guardado. Te lo pediremos antes de cada firma."_s;
    })) << barra().toStdString();
    // The scripted check records the reason of each request: a single entry means it was asked
    // once, and only by this second click.
    EXPECT_EQ(sistema->motivos, QStringList{u"Confirma que eres tú"_s});
    ASSERT_TRUE(guardada());
    EXPECT_EQ(guardada()->proteccion, ProteccionDeFirma::pin);
    EXPECT_EQ(guardada()->marcaDelPin, esperar(candado.marcaDeMiPin()));

    // Back to the system's check: proved with the PIN now, no new PIN asked.
    ASSERT_TRUE(waitFor([&] { return visibleEn(tarjeta, "firma-proteccion") != nullptr; }));
    // The choice is looked up again instead of using `eleccion`, because the card may have rebuilt
    // its content after the change and the old pointer might no longer be valid.
    requerido<SegmentedButton>(tarjeta, "firma-proteccion")->segmento(1)->click();
    QWidget* pin = dialogoDePin(ventana.get());
    ASSERT_NE(pin, nullptr);
    // This is the PIN set a moment ago in this test, not the one that conPin left.
    QTest::keyClicks(requerido<QLineEdit>(pin, "pin-entrar"), u"135790"_s);
    ASSERT_TRUE(waitFor([&] { return guardada()->proteccion == ProteccionDeFirma::huella; }));
}

// The profile asks for the system's check but conVerificacion is never called, so the card falls
// back to the PIN. Whether it then offers to change the PIN or warns depends on the saved mark
// matching the one in force.
TEST_F(TarjetaDeFirma, AHelloProfileWithoutTheSystemCheckShowsThePinText) {
    struct Caso {
        const char* nombre;
        bool mismaMarca;
        const char* seVe;
    };
    const Caso casos[] = {{"the same PIN", true, "firma-cambiar-pin"},
                          {"another PIN", false, "firma-aviso-pin"}};
    const QString marca = conPin();
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nombre);
        guardarLaDeLuis(ProteccionDeFirma::huella, c.mismaMarca ? marca : u"otra"_s);
        FirmaElectronicaCard* tarjeta = abrirTarjeta();
        ASSERT_NE(tarjeta, nullptr);
        EXPECT_EQ(visibleEn(tarjeta, "firma-proteccion"), nullptr);
        EXPECT_EQ(textoDe(tarjeta, "firma-proteccion-texto"),
                  u"Tu PIN de Velarix, el mismo con el que entras en este aparato. Es solo tuyo: "
                  u"lo mejor si compartes el computador."_s);
        EXPECT_NE(visibleEn(tarjeta, c.seVe), nullptr);
        // The next case saves another profile and needs a card that reads it from the start;
        // deleting this one also takes it out of the window's layout.
        delete tarjeta;
    }
}

// The own account screen alone, for a user of the server's choosing.
class CuentaConFirma : public TarjetaDeFirma {
protected:
    // Signs in "u-fact" with these extra fields.
    void entrarConDatos(const Json& extra) {
        // Order matters: `extra` replaces equal keys of the defaults, and the address from
        // correo() goes in last, so it wins over both and matches the one used to sign in.
        Json usuario = {{"id", "u-fact"}, {"name", "Ana"}, {"email", "fact@ejemplo.ec"}};
        usuario.update(extra);
        const QString email = correo();
        usuario["email"] = email.toStdString();
        // The sign-in and the later read of the session have to describe the same user, so both
        // answers carry the same object, and both are in place before entrar runs.
        e.server.on("POST", "/api/admin/auth/login",
                    Respuesta{.body = R"({"token":")" + jwt("u-fact").toStdString() +
                                      R"(","user":)" + usuario.dump() + "}"});
        e.server.on("GET", "/api/admin/auth/me",
                    Respuesta{.body = R"({"user":)" + usuario.dump() + "}"});
        // A fatal check inside a helper ends the helper, not the test that called it.
        ASSERT_TRUE(entrar(email));
    }

    // The layout hands the screen to the window, which deletes it when it goes. A test that opens
    // several screens in one window deletes each before the next.
    MiPerfilScreen* abrirCuenta() {
        auto* perfil = new MiPerfilScreen(
            auth, candado, [this]() -> UserProvider& { return usuarios; }, {}, {},
            ServiciosDelPerfilClinico{.historia = historia,
                                      .preferencias = preferencias,
                                      .reloj = e.reloj,
                                      .selector = &selector});
        ventana->layout()->addWidget(perfil);
        perfil->show();
        return perfil;
    }

    // Call it before the screen opens, since that is when the data are read. A later call changes
    // what the following read gets, which is how the editing test brings in the new name.
    void servirMisDatos(const Json& datos) {
        e.server.on("GET", kDatosDeReceta, Respuesta{.body = Json{{"data", datos}}.dump()});
    }

    // Each of these three is built from the one above it, and members are built in the order they
    // are declared, so the order must stay.
    UserRemoteDataSource usuariosRemotos{e.api};
    UserRepositoryImpl repoDeUsuarios{usuariosRemotos};
    UserProvider usuarios{repoDeUsuarios, e.reloj};
};

TEST_F(CuentaConFirma, TheProfessionalDataMarkWhatIsMissingAndWhoDoesNotPrescribe) {
    struct Caso {
        const char* nombre;
        Json datos;
        bool profesion;
        bool aviso;
    };
    // Missing keys matter as much as values: the first case has no "contactoReceta" and an empty
    // registry, so both rows show their fallback text; the second has no "profesion", so that row
    // is absent.
    const Caso casos[] = {
        {"a doctor without registry",
         {{"nombre", "Dra. Ana Pérez"},
          {"puedeRecetar", true},
          {"profesion", "medico"},
          {"registroAcess", ""},
          {"especialidades", {"Medicina general", "Pediatría"}}},
         true,
         false},
        {"a psychologist",
         {{"nombre", "Ana Pérez"},
          {"puedeRecetar", false},
          {"registroAcess", "1234-AB"},
          {"contactoReceta", "0991234567"},
          {"especialidades", Json::array()}},
         false,
         true},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nombre);
        servirMisDatos(c.datos);
        MiPerfilScreen* perfil = abrirCuenta();
        auto* datos = esperarVisible<MisDatosProfesionales>(perfil, "perfil-clinico");
        ASSERT_NE(datos, nullptr);
        // The end of the load is not enough: the rows show a turn later, so the wait also asks for
        // one that both cases have.
        ASSERT_TRUE(waitFor([&] {
            return !datos->cargando() && visibleEn(datos, "perfil-dato-registro") != nullptr;
        }));
        EXPECT_EQ(visibleEn(datos, "perfil-dato-profesion") != nullptr, c.profesion);
        EXPECT_EQ(visibleEn(datos, "perfil-no-receta") != nullptr, c.aviso);
        EXPECT_NE(visibleEn(datos, "perfil-mis-datos"), nullptr);
        EXPECT_NE(visibleEn(datos, "firma-electronica"), nullptr);
        if (c.profesion) {
            EXPECT_EQ(textoDe(datos, "perfil-dato-profesion-valor"), u"Medicina general"_s);
            EXPECT_EQ(textoDe(datos, "perfil-dato-especialidad-valor"),
                      u"Medicina general, Pediatría"_s);
            auto* registro = visibleEn<QLabel>(datos, "perfil-dato-registro-valor");
            ASSERT_NE(registro, nullptr);
            EXPECT_EQ(registro->text(), u"Falta tu registro del ACESS"_s);
            EXPECT_EQ(registro->property("rol").toString(), u"error"_s);
            EXPECT_EQ(textoDe(datos, "perfil-dato-contacto-valor"), u"Sin contacto"_s);
            en_pantalla::capturar(perfil, "perfil-mis-datos.png");
        } else {
            EXPECT_EQ(textoDe(datos, "perfil-dato-especialidad-valor"),
                      u"Sin especialidad en tu ficha"_s);
            // An empty QVariant means the property was never set: a registry that is present
            // carries no error mark, unlike the missing one of the first case.
            EXPECT_EQ(visibleEn<QLabel>(datos, "perfil-dato-registro-valor")->property("rol"),
                      QVariant());
        }
        delete perfil;
    }
}

// The name on the card comes from the professional data, so a saved edit has to reach it through a
// new read. The holder's warning goes and the automatic signature unlocks without opening the
// screen again.
TEST_F(CuentaConFirma, EditingThatSavesReloadsTheDataAndTheCardFollowsTheNewName) {
    guardarLaDeLuis(ProteccionDeFirma::pin, conPin());
    servirMisDatos({{"nombre", "Dra. Ana Pérez"},
                    {"puedeRecetar", true},
                    {"profesion", "medico"},
                    {"registroAcess", "1234-AB"}});
    MiPerfilScreen* perfil = abrirCuenta();
    auto* datos = esperarVisible<MisDatosProfesionales>(perfil, "perfil-clinico");
    ASSERT_NE(datos, nullptr);
    // The data and the card inside them load separately, so both have to be finished before the
    // warnings are judged.
    ASSERT_TRUE(waitFor([&] { return !datos->cargando() && !datos->firma()->cargando(); }));
    ASSERT_TRUE(waitFor([&] { return visibleEn(datos, "firma-aviso-0") != nullptr; }));
    EXPECT_TRUE(textoDe(datos, "firma-aviso-0").startsWith(u"⚠  La firma es de LUIS MORA"_s));

    // The answer to the save is empty, so the new name can reach the card only through the GET
    // that follows it.
    e.server.on("PUT", kDatosDeReceta, Respuesta{.body = "{}"});
    requerido<QPushButton>(datos, "perfil-mis-datos")->click();
    AppSheet* hoja = en_pantalla::hojaEn(ventana.get(), "misdatos");
    ASSERT_NE(hoja, nullptr);
    // Counted just before saving and compared with "greater than", so the test does not depend on
    // how many reads the opening took.
    const std::size_t leidas = en_pantalla::pedidasA(e.server, "GET", kDatosDeReceta);
    servirMisDatos({{"nombre", "Luis Mora"},
                    {"puedeRecetar", true},
                    {"profesion", "medico"},
                    {"registroAcess", "1234-AB"}});
    requerido<QPushButton>(hoja, "misdatos-guardar")->click();
    ASSERT_TRUE(waitFor([&] {
        return en_pantalla::pedidasA(e.server, "GET", kDatosDeReceta) > leidas &&
               !datos->cargando();
    }));
    // "Luis Mora" and the certificate's "LUIS MORA" count as the same person: letter case does not
    // raise the warning.
    EXPECT_TRUE(waitFor([&] { return visibleEn(datos, "firma-aviso-0") == nullptr; }));
    EXPECT_TRUE(requerido<SwitchRow>(datos, "firma-automatica")->isEnabled());
}

TEST_F(CuentaConFirma, AnInvoicingOwnerWithoutTheRecordSeesTheCardAloneWithNoName) {
    // The window goes before the session ends, so no screen is left over a signed-out user; a new
    // one opens once "u-fact" is in. The lock is then told of the new user, and the profile is
    // saved under that id, before the screen opens.
    ventana.reset();
    esperar(auth.logout());
    entrarConDatos({{"role", "owner"}, {"facturacion", true}, {"perfil", "general"}});
    abrirVentana();
    esperar(candado.alCambiarSesion(u"u-fact"_s, false));
    FirmaGuardada(QString(40, u'b'), {certificadoDeLuis()}, false, true, ProteccionDeFirma::pin,
                  std::nullopt)
        .guardarPara(preferencias, u"u-fact"_s);
    MiPerfilScreen* perfil = abrirCuenta();
    auto* tarjeta = esperarVisible<FirmaElectronicaCard>(perfil, "firma-electronica");
    ASSERT_NE(tarjeta, nullptr);
    ASSERT_TRUE(waitFor([&] { return !tarjeta->cargando(); }));
    EXPECT_EQ(perfil->findChild<MisDatosProfesionales*>(), nullptr);
    EXPECT_EQ(textoDe(tarjeta, "firma-titular-valor"), u"LUIS MORA"_s);
    EXPECT_EQ(visibleEn(tarjeta, "firma-aviso-0"), nullptr) << "no name, no holder warning";
    EXPECT_TRUE(requerido<SwitchRow>(tarjeta, "firma-automatica")->isChecked());
    // Without the professional data on the screen nothing asks the server for them, which is also
    // why the card has no name to compare with the holder.
    EXPECT_EQ(en_pantalla::pedidasA(e.server, "GET", kDatosDeReceta), 0u);
    en_pantalla::capturar(perfil, "perfil-firma-sola.png");
}

// The doctor gets the card through the medicine business. The other two each lack half of what the
// invoicing owner above had: the agent invoices but is not the owner, and the last owner does not
// invoice.
TEST_F(CuentaConFirma, TheCardShowsOnlyForThoseWhoSignDocuments) {
    struct Caso {
        const char* nombre;
        Json usuario;
        bool tarjeta;
    };
    const Caso casos[] = {
        {"a doctor of a medicine business", {{"role", "medico"}, {"perfil", "medicina"}}, true},
        {"an agent of an invoicing business", {{"role", "agent"}, {"facturacion", true}}, false},
        {"an owner of a general business", {{"role", "owner"}, {"perfil", "general"}}, false},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nombre);
        // Dropping the window also deletes the previous case's screen, so this loop needs no
        // delete of its own.
        ventana.reset();
        esperar(auth.logout());
        entrarConDatos(c.usuario);
        abrirVentana();
        MiPerfilScreen* perfil = abrirCuenta();
        // Waiting for another section first means the card is looked for on a screen already
        // built; otherwise its absence could just mean that it was too early.
        ASSERT_NE(esperarVisible(perfil, "perfil-seguridad"), nullptr);
        // findChild also finds hidden widgets, so the refused cases require that no card exists at
        // all, not merely that none is visible.
        EXPECT_EQ(perfil->findChild<FirmaElectronicaCard*>() != nullptr, c.tarjeta);
    }
}

}  // namespace prueba_firma_electronica
