// The signature card loading and removing signatures in the user's token over the host's own
// channel, with files made by OpenSSL at test time: what stays on the token and in the saved
// profile after each way a load can end.
#include "presentation/screens/perfil/firma_electronica.h"

#include "core/firma/certificado.h"
#include "presentation/widgets/opciones.h"

#include "archivos_de_firma.h"
#include "con_tarjeta_de_firma.h"
#include "in_process_messenger.h"
#include "llavero.h"
#include "method_channel.h"
#include "secure_storage/secret_service_storage.h"
#include "signing_channel.h"
#include "signing_store.h"
#include "softhsm_token.h"

#include <QDir>
#include <QLabel>

namespace prueba_firma_electronica_token {

using namespace Qt::Literals::StringLiterals;

// As the host's main does: the module's configuration is named before any thread starts.
const bool kEntornoListo = (prepareSigningEnvironment(), true);

// The same password as `kClave`, as the QString that the card's field and the openssl arguments
// take; importPfx takes `kClave` itself.
const QString kClaveDePrueba = QString::fromUtf8(kClave);

// Beside the fixture's files: Luis Mora's, issued by the same entity, and a self-issued one.
bool hacerLosDeEstaPrueba(ArchivosDeFirma& a) {
    // openssl reads a password given on its command line in the form `pass:<password>`, so both
    // exports below share this one argument.
    const QString clave = u"pass:"_s + kClaveDePrueba;
    // The steps are chained with && because each reads files that an earlier one wrote: luis.csr
    // needs luis.key, luis.pem needs the request and the entity's ca.pem and ca.key, and luis.p12
    // needs both. The first failure stops the chain, and SetUp then prints the error. luis.p12
    // also carries ca.pem, while propia.p12 holds a single certificate that is its own issuer.
    return a.openssl({"req", "-newkey", "rsa:2048", "-nodes", "-keyout", "luis.key", "-out",
                      "luis.csr", "-subj", "/CN=LUIS MORA"}) &&
           a.openssl({"x509", "-req", "-in", "luis.csr", "-CA", "ca.pem", "-CAkey", "ca.key",
                      "-CAcreateserial", "-out", "luis.pem", "-days", "30"}) &&
           a.openssl({"pkcs12", "-export", "-inkey", "luis.key", "-in", "luis.pem", "-certfile",
                      "ca.pem", "-passout", clave, "-out", "luis.p12"}) &&
           a.openssl({"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", "propia.key",
                      "-out", "propia.pem", "-subj", "/CN=Ana Propia", "-days", "30"}) &&
           a.openssl({"pkcs12", "-export", "-inkey", "propia.key", "-in", "propia.pem", "-passout",
                      clave, "-out", "propia.p12"});
}

// Joins the card to a token through a channel inside the process, and gives each test an emptied
// token folder. The card reaches the token through `mensajero`; the checks go around the card with
// a SigningStore of their own over the same `llavero`. What a test sees is therefore what is on
// the token, not what the card believes.
class TarjetaEnElToken : public ConTarjetaDeFirma {
protected:
    void SetUp() override {
        ConTarjetaDeFirma::SetUp();
        SALTAR_SIN_LLAVERO();
        ASSERT_TRUE(kEntornoListo);
        // Several tests load the same firma.p12, so its key has the same alias in each; a key left
        // by an earlier test would make `enElToken` answer for the wrong one. removeRecursively
        // also succeeds when the folder does not exist yet.
        ASSERT_TRUE(QDir(tokenPlace().folder).removeRecursively());
        ASSERT_TRUE(archivos.listo()) << archivos.error().toStdString();
        // A function static, so the RSA keys are made once per process. A failure is remembered
        // too: every later test then stops here as well.
        static const bool hechos = hacerLosDeEstaPrueba(archivos);
        ASSERT_TRUE(hechos) << archivos.error().toStdString();
        canal = openSigningChannel(mensajero, std::make_shared<SigningStore>(llavero));
        // The pointer is static state and aims at a member of this fixture, which is why TearDown
        // has to take it back.
        FirmaDelAparato::usarMensajero(&mensajero);
        // The certificates were made this second; the card checks them on its clock.
        e.reloj.setNow(QDateTime::currentDateTimeUtc().addSecs(60));
    }

    void TearDown() override {
        FirmaDelAparato::usarMensajero(nullptr);
        ConTarjetaDeFirma::TearDown();
    }

    // The alias of a key is the fingerprint of its certificate, so a test works out the expected
    // alias from the PEM without asking the card.
    QString alias(const char* pem) { return archivos.huella(QString::fromLatin1(pem)); }

    // A store made for the question holds nothing remembered from earlier calls.
    bool enElToken(const QString& alias) {
        return SigningStore(llavero).aliasHasKey(alias.toStdString());
    }

    // `archivo` imported outside the card and saved as the profile of "u-1" with the PIN.
    FirmaGuardada yaCargada(const char* archivo) {
        // This leaves the key on the token, as a load through the card would. Call it before
        // `abrirTarjeta`: the tests rely on the card finding the saved profile when it opens.
        const ImportResult importada =
            SigningStore(llavero).importPfx(archivos.bytes(QString::fromLatin1(archivo)), kClave);
        EXPECT_TRUE(importada.error.empty()) << importada.error;
        QList<QByteArray> cadena;
        // The store gives each certificate as a byte vector. QByteArray copies the bytes, so the
        // profile does not depend on `importada`, which ends with this function.
        for (const std::vector<uint8_t>& der : importada.chain) {
            cadena.append(
                QByteArray(reinterpret_cast<const char*>(der.data()), qsizetype(der.size())));
        }
        const FirmaGuardada perfil(QString::fromStdString(importada.alias), cadena, false, true,
                                   ProteccionDeFirma::pin, conPin());
        perfil.guardarPara(preferencias, u"u-1"_s);
        return perfil;
    }

    // Picks `archivo` as `nombre`, types the password and, with `pin`, the new PIN; the bar
    // the load ends with.
    QString cargar(FirmaElectronicaCard* tarjeta, const char* archivo, const QString& clave,
                   std::optional<QString> pin, const char* nombre = nullptr) {
        // The wait below ends at the first text in the bar. Two loads in a row can end with the
        // same sentence, so one left from the previous load would pass for this one's result.
        hideAppSnack(ventana.get());
        elegir(QString::fromLatin1(nombre ? nombre : archivo),
               archivos.leer(QString::fromLatin1(archivo)));
        cargarCon(tarjeta, clave);
        // Pass nullopt for a load that ends before it asks for a PIN, such as one with a wrong
        // password.
        if (pin) {
            pinNuevo(*pin);
        }
        // Waits for the bar and for the card to be idle, so that the caller looks at the token
        // after the work is over. The wait's own result is dropped: on a timeout the caller's
        // comparison of the text fails instead.
        waitFor([&] { return !barra().isEmpty() && !tarjeta->ocupado(); }, 60000);
        return barra();
    }

    // The title and text of the explanation showing over the window; empty when none shows.
    std::pair<QString, QString> explicacion() {
        AppSheet* hoja = en_pantalla::hojaEn(ventana.get(), "firma-explicar");
        if (!hoja) {
            return {};
        }
        // The text label is looked up by name, while the title is whichever QLabel findChild meets
        // first in the sheet.
        auto* texto = hoja->findChild<QLabel*>(u"firma-explicar-texto"_s);
        return {hoja->findChild<QLabel*>()->text(), texto ? texto->text() : QString()};
    }

    ArchivosDeFirma& archivos = archivosDeFirma();
    SecretServiceStorage llavero;
    InProcessMessenger mensajero;
    // Declared after the messenger and the keyring it was opened with, so it is destroyed before
    // them.
    std::unique_ptr<MethodChannel> canal;
};

// Three loads in one card: a first one, the same certificate again and a different one. The alias
// comes from the certificate, so the second load keeps it and the third changes it, and that
// decides whether the previous key goes.
TEST_F(TarjetaEnElToken, ALoadSavesTheProfileAndAnotherOneTakesThePreviousKeyAway) {
    FirmaElectronicaCard* tarjeta = abrirTarjeta();
    ASSERT_NE(tarjeta, nullptr);
    EXPECT_EQ(cargar(tarjeta, "firma.p12", kClaveDePrueba, u"123456"_s, "FIRMA.P12"),
              u"Firma de Ana Prueba Mora guardada en este aparato."_s);
    const QString ana = alias("firma.pem");
    std::optional<FirmaGuardada> perfil = guardada();
    ASSERT_TRUE(perfil);
    EXPECT_EQ(perfil->alias, ana);
    EXPECT_EQ(perfil->proteccion, ProteccionDeFirma::pin);
    // The profile carries the mark of the PIN that the lock holds now, which ties the signature to
    // that PIN.
    EXPECT_EQ(perfil->marcaDelPin, esperar(candado.marcaDeMiPin()));
    EXPECT_TRUE(perfil->automatica) << "no name to compare with";
    EXPECT_FALSE(perfil->enHardware);
    EXPECT_TRUE(enElToken(ana));
    ASSERT_TRUE(waitFor([&] { return visibleEn(tarjeta, "firma-titular") != nullptr; }));
    EXPECT_NE(visibleEn(tarjeta, "firma-cambiar-pin"), nullptr);
    en_pantalla::capturar(tarjeta, "firma-valida.png");

    // The same certificate again: a new profile, the key where it was.
    const std::optional<QString> marcaAntes = perfil->marcaDelPin;
    EXPECT_EQ(cargar(tarjeta, "firma.p12", kClaveDePrueba, u"112233"_s),
              u"Firma de Ana Prueba Mora guardada en este aparato."_s);
    perfil = guardada();
    ASSERT_TRUE(perfil);
    EXPECT_EQ(perfil->alias, ana);
    // The bar and the alias are the same as after the first load; the changed mark is what proves
    // that a new profile was saved.
    EXPECT_NE(perfil->marcaDelPin, marcaAntes);
    // The previous profile and the new one name the same key here, so removing the previous key
    // without comparing aliases would leave the new profile with none.
    EXPECT_TRUE(enElToken(ana));

    // Another certificate: the old key goes.
    EXPECT_EQ(cargar(tarjeta, "luis.p12", kClaveDePrueba, u"445566"_s),
              u"Firma de LUIS MORA guardada en este aparato."_s);
    perfil = guardada();
    ASSERT_TRUE(perfil);
    EXPECT_EQ(perfil->alias, alias("luis.pem"));
    EXPECT_TRUE(enElToken(perfil->alias));
    EXPECT_FALSE(enElToken(ana));
}

TEST_F(TarjetaEnElToken, AWrongPasswordOrNoPinLeavesTheSavedProfileAsItWas) {
    // Kept as the value to compare with: after each failed load the saved profile must be equal to
    // it in full.
    const FirmaGuardada antes = yaCargada("firma.p12");
    FirmaElectronicaCard* tarjeta = abrirTarjeta();
    ASSERT_NE(tarjeta, nullptr);
    EXPECT_EQ(cargar(tarjeta, "luis.p12", u"no es esta"_s, std::nullopt),
              u"La clave no es la de esta firma. Vuelve a intentarlo."_s);
    EXPECT_TRUE(en_pantalla::snackDeErrorEn(ventana.get()));
    EXPECT_EQ(guardada(), antes);

    struct Caso {
        const char* archivo;
        const char* pem;
        // The key stays: it is the saved one.
        bool queda;
    };
    // Both loads pass the password and stop at the PIN. luis.p12 brings a key that no profile will
    // name, so it has to go; firma.p12 has the alias of the saved profile, so taking its key away
    // would break the signature already in use.
    for (const Caso& c :
         {Caso{"luis.p12", "luis.pem", false}, Caso{"firma.p12", "firma.pem", true}}) {
        SCOPED_TRACE(c.archivo);
        hideAppSnack(ventana.get());
        elegir(QString::fromLatin1(c.archivo), archivos.leer(QString::fromLatin1(c.archivo)));
        cargarCon(tarjeta, kClaveDePrueba);
        AppSheet* pin = en_pantalla::hojaEn(ventana.get(), "pin-nuevo-dialogo");
        ASSERT_NE(pin, nullptr);
        // Dismissing the sheet ends the load with no PIN chosen.
        pin->reject();
        ASSERT_TRUE(waitFor([&] { return !barra().isEmpty() && !tarjeta->ocupado(); }, 60000));
        EXPECT_EQ(barra(), u"No se guardó la firma: falta elegir qué pedirte antes de firmar."_s);
        EXPECT_EQ(enElToken(alias(c.pem)), c.queda);
        EXPECT_EQ(guardada(), antes);
    }
    // Checked once more after both cases, since the load of luis.p12 must not have touched the
    // saved key either.
    EXPECT_TRUE(enElToken(antes.alias));
}

TEST_F(TarjetaEnElToken, AnUnusableFileLeavesNoKeyAndAnExpiredSavedOneIsForgotten) {
    FirmaElectronicaCard* tarjeta = abrirTarjeta();
    ASSERT_NE(tarjeta, nullptr);
    elegir(u"propia.p12"_s, archivos.leer(u"propia.p12"_s));
    cargarCon(tarjeta, kClaveDePrueba);
    EXPECT_EQ(explicacion(),
              std::pair(u"Esta firma no se puede usar"_s,
                        u"Este certificado lo hizo su propio dueño, no una entidad de "
                        u"certificación: no vale como firma electrónica."_s));
    EXPECT_FALSE(enElToken(alias("propia.pem")));
    // Closes this explanation, so that the next call to `explicacion` reads the one from the
    // second load.
    requerido<QPushButton>(en_pantalla::hojaEn(ventana.get(), "firma-explicar"),
                           "firma-explicar-si")
        ->click();

    const FirmaGuardada saved = yaCargada("firma.p12");
    // A second card, because the first was opened before there was a saved profile.
    FirmaElectronicaCard* otra = abrirTarjeta();
    ASSERT_NE(otra, nullptr);
    ASSERT_TRUE(otra->perfil());
    const CertificadoFirma certificado = saved.certificado();
    // The clock moves after the card has opened, so the card still holds the profile as valid when
    // the load begins. One day past the certificate's end is enough for the file to be turned
    // down.
    e.reloj.setNow(certificado.hasta().addDays(1));
    elegir(u"firma.p12"_s, archivos.leer(u"firma.p12"_s));
    cargarCon(otra, kClaveDePrueba);
    EXPECT_EQ(explicacion(),
              std::pair(u"Esta firma no se puede usar"_s,
                        u"Esta firma venció el "_s + fechaDeFirma(certificado.hasta()) +
                            u". Renuévala en Entidad de prueba y carga la nueva."_s));
    // The file has the alias of the saved profile, as in the cancelled load, but here the key
    // goes: an expired certificate is of no use to the saved profile either, so both are dropped.
    EXPECT_FALSE(enElToken(saved.alias));
    EXPECT_EQ(guardada(), std::nullopt);
    EXPECT_EQ(otra->perfil(), std::nullopt);
    EXPECT_TRUE(waitFor([&] { return visibleEn(otra, "firma-cargar") != nullptr; }));
}

TEST_F(TarjetaEnElToken, ASignatureDeletedFromTheSystemIsForgottenWithANotice) {
    const FirmaGuardada saved = yaCargada("firma.p12");
    // The key goes behind the card's back while the profile stays in the preferences; the card
    // meets the mismatch when it opens.
    ASSERT_EQ(SigningStore(llavero).removeByAlias(saved.alias.toStdString()), "");
    FirmaElectronicaCard* tarjeta = abrirTarjeta();
    ASSERT_NE(tarjeta, nullptr);
    EXPECT_EQ(tarjeta->perfil(), std::nullopt);
    EXPECT_EQ(guardada(), std::nullopt);
    auto* aviso = visibleEn<QLabel>(tarjeta, "firma-aviso");
    ASSERT_NE(aviso, nullptr);
    EXPECT_EQ(aviso->text(),
              u"Tu firma ya no estaba en este aparato (se borró desde el "
              u"sistema). Cárgala otra vez."_s);
    EXPECT_NE(visibleEn(tarjeta, "firma-cargar"), nullptr);
    en_pantalla::capturar(tarjeta, "firma-sin-firma.png");
}

TEST_F(TarjetaEnElToken, AnotherHoldersSignatureIsSavedWithoutSigningByItself) {
    // The card is told who issues, and that name does not match the LUIS MORA of the certificate.
    // The load still succeeds; what changes is that signing by itself stays off.
    FirmaElectronicaCard* tarjeta = abrirTarjeta(u"Dra. Ana Pérez"_s);
    ASSERT_NE(tarjeta, nullptr);
    EXPECT_EQ(cargar(tarjeta, "luis.p12", kClaveDePrueba, u"123456"_s),
              u"Firma de LUIS MORA guardada en este aparato."_s);
    ASSERT_TRUE(guardada());
    EXPECT_FALSE(guardada()->automatica);
    ASSERT_TRUE(waitFor([&] { return visibleEn(tarjeta, "firma-automatica") != nullptr; }));
    auto* automatica = visibleEn<SwitchRow>(tarjeta, "firma-automatica");
    EXPECT_FALSE(automatica->isChecked());
    // Disabled as well as off, so the user cannot turn it on for someone else's signature.
    EXPECT_FALSE(automatica->isEnabled());
    EXPECT_EQ(automatica->subtitulo(), u"Apagado: la firma no es de quien emite."_s);
    bool delTitular = false;
    // The holder's warning may be in either of the two notices, so the test does not depend on
    // their order.
    for (const char* clave : {"firma-aviso-0", "firma-aviso-1"}) {
        if (auto* l = visibleEn<QLabel>(tarjeta, clave)) {
            delTitular = delTitular || l->text().startsWith(u"⚠  La firma es de LUIS MORA"_s);
        }
    }
    EXPECT_TRUE(delTitular);
}

TEST_F(TarjetaEnElToken, RemovingTakesTheKeyFromTheTokenAndForgetsTheProfile) {
    const FirmaGuardada saved = yaCargada("firma.p12");
    FirmaElectronicaCard* tarjeta = abrirTarjeta();
    ASSERT_NE(tarjeta, nullptr);
    // The button in the card and the sheet that asks for confirmation have the same name,
    // `firma-quitar`; they are told apart by where each is looked for.
    requerido<QPushButton>(tarjeta, "firma-quitar")->click();
    AppSheet* pregunta = en_pantalla::hojaEn(ventana.get(), "firma-quitar");
    ASSERT_NE(pregunta, nullptr);
    requerido<QPushButton>(pregunta, "firma-quitar-si")->click();
    // The key and the profile are checked after the card is idle, because the removal goes on
    // after the click.
    ASSERT_TRUE(waitFor([&] { return !barra().isEmpty() && !tarjeta->ocupado(); }, 60000));
    EXPECT_EQ(barra(), u"Tu firma ya no está en este aparato."_s);
    EXPECT_FALSE(enElToken(saved.alias));
    EXPECT_EQ(guardada(), std::nullopt);
    EXPECT_TRUE(waitFor([&] { return visibleEn(tarjeta, "firma-cargar") != nullptr; }));
}

}  // namespace prueba_firma_electronica_token
