// The second-factor screen against the loopback server, driven through its real widgets.
#include "presentation/screens/segundo_factor/segundo_factor_screen.h"

#include "core/theme/app_theme.h"
#include "data/datasources/segundo_factor_remote_datasource.h"
#include "presentation/providers/segundo_factor_provider.h"
#include "presentation/screens/segundo_factor/codigos_de_respaldo.h"
#include "presentation/widgets/app_snack.h"
#include "presentation/widgets/codigo_qr.h"

#include "con_sesion.h"
#include "demo_en_marcha.h"
#include "memory_secure_storage.h"
#include "selector_de_prueba.h"
#include "vistazo.h"
#include "widgets.h"

#include <QClipboard>
#include <QDialog>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QTemporaryDir>

#include "totp_demo.h"

namespace {

using con_sesion::hasta;
using namespace std::chrono_literals;

// The other three paths begin with this one, so requests have to be matched by the whole path, as
// pedidas() does, and not by a prefix.
constexpr const char* kEstado = "/api/admin/auth/2fa";
constexpr const char* kEmpezar = "/api/admin/auth/2fa/empezar";
constexpr const char* kActivar = "/api/admin/auth/2fa/activar";
constexpr const char* kApagar = "/api/admin/auth/2fa/apagar";

// The last two hold g and h, outside the hexadecimal form that the demo server's codes follow:
// here the screen has to show and save whatever strings the server sent.
const QStringList kCodigos = {"1111-aaaa", "2222-bbbb", "3333-cccc", "4444-dddd",
                              "5555-eeee", "6666-ffff", "7777-gggg", "8888-hhhh"};

// Body of a status answer, for example {"data":{"activado":true,"respaldosQueQuedan":8}}.
std::string estado(bool activado, int quedan) {
    return Json{{"data", {{"activado", activado}, {"respaldosQueQuedan", quedan}}}}.dump();
}

// Signs in against the loopback server and prepares the answers for starting and activating. The
// status answers are left to each test, given to abrir(), because their number depends on how
// often the screen loads. A test opens the screen, acts on its widgets by object name and then
// compares the notice, the session token and the requests the server received.
class SegundoFactorTest : public ConSesion<MemorySecureStorage> {
protected:
    // The theme is set on the whole application before a screen is built, so that widgets are
    // created with its fonts and styles. The address lets a derived fixture point the same helpers
    // at another server.
    explicit SegundoFactorTest(QUrl otroServidor = QUrl()) : ConSesion(std::move(otroServidor)) {
        AppTheme::light().apply(*qApp);
    }

    void SetUp() override {
        email = correo();
        // The login answer has to be in place before entrar() asks for it. A fatal failure in
        // SetUp keeps the test body from running without a session.
        aceptarLogin(email, "u1");
        ASSERT_TRUE(entrar(email));
        // The link repeats the secret of the field beside it, as the two describe the same key.
        e.server.on("POST", kEmpezar,
                    Respuesta{.body = R"({"data":{"secreto":"JBSWY3DPEHPK3PXP","url":)"
                                      R"("otpauth://totp/Velarix:ana?secret=JBSWY3DPEHPK3PXP"}})"});
        // The token travels beside "data", not inside it. Its subject differs from the login's, so
        // a test can tell that the session took the new one.
        Json activacion{{"data", {{"codigosDeRespaldo", Json::array()}}},
                        {"token", jwt("u1-2fa").toStdString()}};
        for (const QString& c : kCodigos) {
            activacion["data"]["codigosDeRespaldo"].push_back(c.toStdString());
        }
        // The delay holds the activation open for 300 ms, long enough to see the busy state and to
        // try a second Enter while it lasts.
        e.server.on("POST", kActivar, Respuesta{.body = activacion.dump(), .delay = 300ms});
    }

    // Status answers are served in order: the first to the load on opening, the next to the reload
    // after a change. A test that activates or removes the second factor therefore passes two.
    // They are queued before the screen exists because it asks for its status when opened.
    void abrir(bool obligatorio, std::vector<Respuesta> estados) {
        e.server.enCola("GET", kEstado, std::move(estados));
        mostrar(obligatorio);
    }

    void mostrar(bool obligatorio) {
        // An assignment builds the new screen before it destroys the old one. Tests that open a
        // second screen call pantalla.reset() first, so that two never stand side by side.
        pantalla = std::make_unique<SegundoFactorScreen>(fuente, auth, obligatorio, &selector);
        showWidget(pantalla.get(), QSize(900, 900));
        // Returning only once the first load has ended lets the tests check visibility straight
        // away.
        ASSERT_TRUE(hasta([&] { return !pantalla->holder().cargando(); }));
    }

    // For widgets the test cannot do without. visible() is the one to use where absence is an
    // acceptable answer.
    template <class T = QWidget>
    T* clave(const char* nombre) {
        return requerido<T>(pantalla.get(), nombre);
    }

    // False both for a widget that does not exist and for one that is hidden, itself or through a
    // parent. A negative check therefore passes with a misspelled name too, so keep the names in
    // step with the screen.
    bool visible(const char* nombre) {
        QWidget* w = findByName(pantalla.get(), QString::fromLatin1(nombre));
        return w && w->isVisible();
    }

    void pulsar(const char* nombre) {
        QTest::mouseClick(clave<QPushButton>(nombre), Qt::LeftButton);
    }

    // An empty optional means that no bar is showing, which differs from a bar with empty text. It
    // also compares unequal to any string, so the waits below can compare directly.
    std::optional<QString> aviso() {
        AppSnackBar* barra = AppSnackHost::of(pantalla.get())->current();
        return barra ? std::optional<QString>(barra->message()) : std::nullopt;
    }

    // Counts by path whatever the method; each comparison adds 0 or 1. Requests from before the
    // action under test count too, unless the record is cleared first.
    int pedidas(const char* ruta) const {
        int n = 0;
        for (const Peticion& p : e.server.peticiones()) {
            n += p.path == ruta;
        }
        return n;
    }

    void captura(const char* nombre) {
        // The layouts shown again after a reload settle first.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        QCoreApplication::processEvents();
        // The folder may not exist yet, and save() does not create it. The macro must be a string
        // literal, since the next line joins it to "/" at compile time. The format follows from
        // the .png ending.
        QDir().mkpath(QStringLiteral(MARVESSA_CAPTURAS));
        const QString ruta = QStringLiteral(MARVESSA_CAPTURAS "/") + QString::fromLatin1(nombre);
        EXPECT_TRUE(pantalla->grab().save(ruta)) << ruta.toStdString();
    }

    // From the introduction to the codes, with the code typed and Enter pressed twice.
    void ponerlo() {
        pulsar("segundo-factor-activar");
        ASSERT_TRUE(hasta([&] { return visible("segundo-factor-qr"); }));
        auto* campo = clave<QLineEdit>("segundo-factor-codigo");
        escribirEn(campo, QStringLiteral("123456"));
        QTest::keyClick(campo, Qt::Key_Return);
        // The second Enter must fall inside the activation, so the busy flag is awaited first.
        // Pressed earlier, it would not exercise the busy state.
        ASSERT_TRUE(hasta([&] { return pantalla->holder().ocupado(); }));
        QTest::keyClick(campo, Qt::Key_Return);
        ASSERT_TRUE(hasta([&] { return visible("segundo-factor-codigos"); }));
        // The codes appear before the reload of the status has finished. Waiting for both leaves
        // the screen at rest, with the second queued status used up.
        ASSERT_TRUE(hasta([&] { return !pantalla->holder().cargando(); }));
    }

    QString email;
    // Built from the client of the base class, which already exists when the members here are
    // initialised.
    SegundoFactorRemoteDataSource fuente{e.api};
    SelectorDePrueba selector;
    // Declared last so that it is destroyed first: the screen holds the address of `selector` and
    // must not outlive it.
    std::unique_ptr<SegundoFactorScreen> pantalla;
};

TEST_F(SegundoFactorTest, FromTheIntroductionThroughTheQrToTheCodesOnce) {
    // The first status is for the opening, the second for the reload that follows the activation.
    abrir(false, {Respuesta{.body = estado(false, 0)}, Respuesta{.body = estado(true, 8)}});
    EXPECT_TRUE(visible("segundo-factor-activar"));
    EXPECT_FALSE(visible("segundo-factor-obligatorio"));
    EXPECT_FALSE(visible("segundo-factor-salir"));
    const QString tokenAntes = auth.session()->token;

    pulsar("segundo-factor-activar");
    ASSERT_TRUE(hasta([&] { return visible("segundo-factor-qr"); }));
    EXPECT_FALSE(visible("segundo-factor-activar"));
    EXPECT_EQ(clave<QLabel>("segundo-factor-secreto")->text(), QStringLiteral("JBFHX9CSUMMI2IFV"));
    EXPECT_FALSE(clave<CodigoQr>("segundo-factor-qr")->imagen().isNull());
    // The cursor waits in the code field, so the digits can be typed without a click.
    EXPECT_EQ(pantalla->focusWidget(), clave("segundo-factor-codigo"));

    auto* campo = clave<QLineEdit>("segundo-factor-codigo");
    auto* confirmar = clave<QPushButton>("segundo-factor-confirmar");
    struct Caso {
        QString texto;
        bool habilitado;
    };
    // The rule counts the text without its outer spaces: "  12345  " has nine characters but five
    // digits and stays disabled, while " 123456 " is accepted.
    for (const Caso& c : {Caso{"12345", false}, Caso{"  12345  ", false}, Caso{"123456", true},
                          Caso{" 123456 ", true}}) {
        escribirEn(campo, c.texto);
        EXPECT_EQ(confirmar->isEnabled(), c.habilitado) << c.texto.toStdString();
    }
    // The loop ended on a valid code, which Enter would send, so the field goes back to five
    // digits first.
    escribirEn(campo, QStringLiteral("12345"));
    QTest::keyClick(campo, Qt::Key_Return);
    QCoreApplication::processEvents();
    EXPECT_EQ(pedidas(kActivar), 0) << "Enter keeps to the button's rule";
    captura("segundo-factor-qr.png");

    // The spaces are typed on purpose; the body checked further down must carry "123456" without
    // them.
    escribirEn(campo, QStringLiteral(" 123456 "));
    QTest::keyClick(campo, Qt::Key_Return);
    // This text shows only while the request is open, which the 300 ms delay makes long enough to
    // catch.
    ASSERT_TRUE(hasta([&] { return confirmar->text() == QStringLiteral("Comprobando…"); }));
    EXPECT_FALSE(confirmar->isEnabled());
    // Busy: neither Enter nor the button asks again.
    QTest::keyClick(campo, Qt::Key_Return);
    QTest::mouseClick(confirmar, Qt::LeftButton);

    ASSERT_TRUE(hasta([&] { return visible("segundo-factor-codigos"); }));
    ASSERT_TRUE(hasta([&] { return !pantalla->holder().cargando(); }));
    // Counted after the codes and the reload have arrived, so that a request started by the extra
    // Enter or click has had time to show.
    EXPECT_EQ(pedidas(kActivar), 1);
    const auto peticiones = e.server.peticiones();
    for (const Peticion& p : peticiones) {
        if (p.path == kActivar) {
            EXPECT_EQ(Json::parse(p.body), Json({{"codigo", "123456"}}));
        }
    }
    EXPECT_EQ(auth.session()->token, jwt("u1-2fa"))
        << "the new token replaced " << tokenAntes.toStdString();
    // The boxes are numbered from 1, while the list starts at 0. The same object name without a
    // number is the field where the code is typed.
    for (int i = 0; i < kCodigos.size(); ++i) {
        auto* caja =
            findByName(pantalla.get(), QStringLiteral("segundo-factor-codigo-%1").arg(i + 1));
        ASSERT_NE(caja, nullptr);
        EXPECT_TRUE(caja->isVisible());
        EXPECT_EQ(caja->findChild<QLabel*>()->text(), kCodigos[i]);
    }
    EXPECT_FALSE(visible("segundo-factor-qr"));
    // The reload already says that the second factor is active with 8 codes left, yet the active
    // view must not take the place of the codes, which are shown once.
    EXPECT_FALSE(visible("segundo-factor-quitar")) << "the codes stand until the screen goes";
    EXPECT_FALSE(visible("segundo-factor-entrar")) << "normal mode";
    EXPECT_TRUE(campo->text().isEmpty());

    pulsar("segundo-factor-copiar-ocho");
    // The copy is the bare codes, one per line, with neither numbers nor a final line feed.
    EXPECT_EQ(QGuiApplication::clipboard()->text(), kCodigos.join(QLatin1Char('\n')));
    EXPECT_EQ(aviso(), QStringLiteral("Copiados. Pégalos donde los guardes."));
    captura("segundo-factor-codigos.png");
}

TEST_F(SegundoFactorTest, ItsOwnBarOnlyWhereItStandsAloneAndNoFontWithoutASize) {
    for (const bool obligatorio : {false, true}) {
        SCOPED_TRACE(obligatorio ? "mandatory" : "opened from the own account");
        // Created before the screen so that warnings given while it is built are noted. Qt gives
        // this one when a font is set with a size of zero or less.
        const AvisosDeQt avisos;
        // On the second pass this removes the first screen before the mandatory one is built.
        pantalla.reset();
        abrir(obligatorio, {Respuesta{.body = estado(false, 0)}});
        EXPECT_EQ(visible("segundo-factor-titulo"), obligatorio);
        // Joining the warnings and comparing with an empty string makes a failure print their text
        // and not just a count.
        EXPECT_EQ(avisos.con(QStringLiteral("Point size <= 0")).join(u'\n').toStdString(), "");
    }
}

TEST_F(SegundoFactorTest, SavesBothDocumentsAndReportsACancelOrAFailedWrite) {
    abrir(false, {Respuesta{.body = estado(false, 0)}, Respuesta{.body = estado(true, 8)}});
    ponerlo();
    QTemporaryDir carpeta;
    // Dated by the client's clock, in the device's time.
    const QDateTime momento = e.reloj.ahora().toLocalTime();
    struct Caso {
        const char* boton;
        const char* extension;
        QByteArray esperado;
    };
    // The expected bytes come from the same functions the screen uses, whose format has its own
    // tests. What is checked here is what the screen hands them: the codes, the moment and the
    // signed-in account.
    const Caso casos[] = {
        {"segundo-factor-txt", "txt", codigosEnTexto(kCodigos, momento, email)},
        {"segundo-factor-pdf", "pdf", codigosEnPdf(kCodigos, momento, email)},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.extension);
        const QString ruta =
            carpeta.filePath(QStringLiteral("codigos.") + QLatin1String(c.extension));
        // The answer of the file dialog has to be set before the button is pressed.
        selector.destino = ruta;
        pulsar(c.boton);
        ASSERT_TRUE(hasta(
            [&] { return aviso() == QStringLiteral("Guardados. Tenlos lejos del teléfono."); }));
        // The latest request. The reference is used only within this pass, before another save can
        // make the vector move its elements.
        const FileSelector::SaveRequest& pedido = selector.guardados.back();
        EXPECT_EQ(pedido.title, QStringLiteral("Guardar los códigos de respaldo"));
        EXPECT_EQ(pedido.suggestedName,
                  QStringLiteral("velarix-codigos-de-respaldo.") + QLatin1String(c.extension));
        EXPECT_EQ(pedido.nameFilters.size(), 1);
        QFile archivo(ruta);
        ASSERT_TRUE(archivo.open(QIODevice::ReadOnly));
        EXPECT_EQ(archivo.readAll(), c.esperado);
        // Replaces the success notice. Otherwise the next pass would find the old one and stop
        // waiting before its file is written. After the loop, the same "-" shows whether a cancel
        // said anything.
        AppSnackHost::of(pantalla.get())->show(QStringLiteral("-"), false);
    }

    // An empty destination is a cancelled dialog. As no notice follows, the wait is on the number
    // of requests the selector has noted.
    selector.destino = std::nullopt;
    const std::size_t antes = selector.guardados.size();
    pulsar("segundo-factor-txt");
    ASSERT_TRUE(hasta([&] { return selector.guardados.size() == antes + 1; }));
    QCoreApplication::processEvents();
    EXPECT_EQ(aviso(), QStringLiteral("-")) << "a cancel says nothing";

    // The parent folder does not exist, so the file cannot be opened for writing. The notice then
    // points to copying, which needs no file.
    selector.destino = carpeta.filePath(QStringLiteral("no-existe/codigos.txt"));
    pulsar("segundo-factor-txt");
    ASSERT_TRUE(hasta([&] {
        return aviso() == QStringLiteral("No se pudieron guardar. Usa «Copiar los ocho».");
    }));
    EXPECT_TRUE(AppSnackHost::of(pantalla.get())->current()->isError());
}

TEST_F(SegundoFactorTest, ActiveStateWarnsWithoutCodesLeftAndSwitchesOffWithThePassword) {
    // Active with no codes left is the case that warns. The second status is for the reload after
    // the removal.
    abrir(false, {Respuesta{.body = estado(true, 0)}, Respuesta{.body = estado(false, 0)}});
    ASSERT_TRUE(visible("segundo-factor-quitar"));
    auto* quedan = clave<QLabel>("segundo-factor-quedan");
    EXPECT_TRUE(
        quedan->text().startsWith(QStringLiteral("No te queda ningún código de respaldo.")));
    EXPECT_EQ(quedan->property("rol").toString(), QStringLiteral("error"));
    captura("segundo-factor-activo.png");

    // "Mejor no" changes nothing.
    pulsar("segundo-factor-quitar");
    // Looked up inside the wait because the dialog may not exist yet right after the click; until
    // it does, the pointer stays null.
    QDialog* dialogo = nullptr;
    ASSERT_TRUE(hasta([&] {
        dialogo = findByName<QDialog>(pantalla.get(), QStringLiteral("segundo-factor-apagar"));
        return dialogo && dialogo->isVisible();
    }));
    QTest::mouseClick(requerido<QPushButton>(dialogo, "segundo-factor-mejor-no"), Qt::LeftButton);
    QCoreApplication::processEvents();
    EXPECT_EQ(pedidas(kApagar), 0);

    // This answer has the token at the top level and no "data". It is registered after the
    // cancelled attempt, which must not reach the server.
    e.server.on("POST", kApagar,
                Respuesta{.body = R"({"token":")" + jwt("u1-sin").toStdString() + R"("})"});
    pulsar("segundo-factor-quitar");
    // The dialog is looked up again instead of reusing the pointer, which belongs to the first
    // opening and may no longer be valid.
    ASSERT_TRUE(hasta([&] {
        dialogo = findByName<QDialog>(pantalla.get(), QStringLiteral("segundo-factor-apagar"));
        return dialogo && dialogo->isVisible();
    }));
    auto* password = requerido<QLineEdit>(dialogo, "segundo-factor-password");
    EXPECT_EQ(password->echoMode(), QLineEdit::Password);
    // The outer spaces must reach the server: unlike the six-digit code, a password may contain
    // them and is not trimmed.
    QTest::keyClicks(password, QStringLiteral(" mi clave "));
    QTest::mouseClick(requerido<QPushButton>(dialogo, "segundo-factor-quitarlo"), Qt::LeftButton);
    ASSERT_TRUE(hasta([&] { return aviso() == QStringLiteral("Quitado."); }));
    EXPECT_TRUE(visible("segundo-factor-activar"));
    for (const Peticion& p : e.server.peticiones()) {
        if (p.path == kApagar) {
            EXPECT_EQ(Json::parse(p.body), Json({{"password", " mi clave "}})) << "as typed";
        }
    }
    // The token of the removal answer is now the session's, which also shows that the request was
    // sent and its answer read.
    EXPECT_EQ(auth.session()->token, jwt("u1-sin"));
}

TEST_F(SegundoFactorTest, ServerErrorsShowTheirMessageAndClearTheBusyFlag) {
    abrir(false, {Respuesta{.body = estado(false, 0)}});
    // Takes the place of the successful answer registered in SetUp. One status is enough, since a
    // failed start changes nothing to reload.
    e.server.on("POST", kEmpezar,
                Respuesta{.status = 500, .body = R"({"message":"No se pudo empezar."})"});
    pulsar("segundo-factor-activar");
    ASSERT_TRUE(hasta([&] { return aviso().has_value(); }));
    EXPECT_TRUE(AppSnackHost::of(pantalla.get())->current()->isError());
    // A busy flag left on would keep the button disabled and the user could not try again.
    EXPECT_FALSE(pantalla->holder().ocupado());
    EXPECT_TRUE(clave<QPushButton>("segundo-factor-activar")->isEnabled());
    EXPECT_TRUE(visible("segundo-factor-activar"));
}

TEST_F(SegundoFactorTest, MandatoryModeOffersOnlySigningOutOrEnteringOnceDone) {
    abrir(true, {Respuesta{.body = estado(false, 0)}, Respuesta{.body = estado(true, 8)}});
    EXPECT_TRUE(visible("segundo-factor-obligatorio"));
    EXPECT_TRUE(visible("segundo-factor-salir"));
    EXPECT_FALSE(visible("segundo-factor-entrar"));
    captura("segundo-factor-obligatorio.png");

    ponerlo();
    EXPECT_FALSE(visible("segundo-factor-obligatorio"));
    auto* entrar = clave<QPushButton>("segundo-factor-entrar");
    ASSERT_TRUE(entrar->isVisible());
    EXPECT_EQ(entrar->text(), QStringLiteral("Ya los guardé: entrar al panel"));
    // Forgets the requests made so far, so the count below starts from this click.
    e.server.limpiar();
    QTest::mouseClick(entrar, Qt::LeftButton);
    ASSERT_TRUE(hasta([&] { return pedidas("/api/admin/auth/me") == 1; }));
    // The request has to be over before the screen is destroyed below.
    ASSERT_TRUE(hasta([&] { return !pantalla->holder().ocupado(); }));

    // Second case: the factor was active before the screen opened. No codes were shown, so the
    // button does not say that they were saved, and removing it is not offered in this mode.
    pantalla.reset();
    abrir(true, {Respuesta{.body = estado(true, 8)}});
    EXPECT_FALSE(visible("segundo-factor-obligatorio"));
    EXPECT_EQ(clave<QPushButton>("segundo-factor-entrar")->text(),
              QStringLiteral("Entrar al panel"));
    EXPECT_FALSE(visible("segundo-factor-quitar"));

    pulsar("segundo-factor-salir");
    ASSERT_TRUE(hasta([&] { return auth.status() == AuthStatus::unauthenticated; }));
}

// The screen over the demo server program, as scripts/run shows it: a TOTP secret of its own,
// the code checked against it, eight backup codes.
class SegundoFactorDemoTest : private DemoEnMarcha, public SegundoFactorTest {
protected:
    // Base classes are built in the order they are listed, so DemoEnMarcha is complete when its
    // address is asked for. Swapping the two would call base() on an object not yet built.
    SegundoFactorDemoTest() : SegundoFactorTest(base()) {}

    // Does not call the parent's SetUp: its prepared answers belong to the loopback server, while
    // here the demo program gives its own.
    void SetUp() override {
        ASSERT_TRUE(entrar(QStringLiteral("demo@marvessa.ec"), QStringLiteral("demo1234")));
    }
};

TEST_F(SegundoFactorDemoTest, TheQrCarriesTheDemoServersOtpauthLinkAndItsCodeConfirms) {
    // mostrar() and not abrir(), since no status has to be queued.
    mostrar(false);
    ASSERT_TRUE(visible("segundo-factor-activar"));
    pulsar("segundo-factor-activar");
    ASSERT_TRUE(hasta([&] { return visible("segundo-factor-qr"); }));
    const QString secreto = clave<QLabel>("segundo-factor-secreto")->text();
    ASSERT_TRUE(pantalla->holder().inicio());
    const QString enlace = pantalla->holder().inicio()->url;
    EXPECT_EQ(enlace, QStringLiteral("otpauth://totp/Velarix:demo@marvessa.ec?secret=") + secreto +
                          QStringLiteral("&issuer=Velarix&algorithm=SHA1&digits=6&period=30"));
    // Decoding gives nothing if the secret is not valid Base32. Twenty bytes are 160 bits, or 32
    // Base32 characters of 5 bits.
    const std::optional<std::string> bytes = deBase32(secreto.toStdString());
    ASSERT_TRUE(bytes);
    EXPECT_EQ(bytes->size(), 20u);

    // The QR shown is the one of that link; read back when a decoder is installed.
    const QImage qr = clave<CodigoQr>("segundo-factor-qr")->imagen();
    EXPECT_EQ(qr, imagenQr(enlace.toUtf8()));
    captura("segundo-factor-demo-qr.png");
    // Reading the image back is an extra check: without the decoder the block is skipped and the
    // test still stands on the comparison above.
    if (const QString zbar = QStandardPaths::findExecutable(QStringLiteral("zbarimg"));
        !zbar.isEmpty()) {
        QTemporaryDir carpeta;
        const QString archivo = carpeta.filePath(QStringLiteral("qr.png"));
        // Each pixel becomes a square of 8 by 8. By default scaled() does not smooth, so the edges
        // stay sharp for the decoder.
        ASSERT_TRUE(qr.scaled(qr.size() * 8).save(archivo));
        QProcess lector;
        // The --raw option leaves out the symbol type before the text and -q the statistics;
        // trimmed() then removes the final line feed.
        lector.start(zbar, {QStringLiteral("--raw"), QStringLiteral("-q"), archivo});
        ASSERT_TRUE(lector.waitForFinished(10000));
        EXPECT_EQ(QString::fromUtf8(lector.readAllStandardOutput()).trimmed(), enlace);
    }

    auto* campo = clave<QLineEdit>("segundo-factor-codigo");
    // The real clock, because the server is another program with its own. The code changes every
    // 30 seconds (second 59 falls in step 1, second 60 in step 2), so it is computed just before
    // it is sent.
    const std::int64_t ahora = QDateTime::currentSecsSinceEpoch();
    escribirEn(campo, QString::fromStdString(codigoTotp(*bytes, ahora)));
    QTest::keyClick(campo, Qt::Key_Return);
    ASSERT_TRUE(hasta([&] { return visible("segundo-factor-codigos"); }));
    ASSERT_TRUE(hasta([&] { return !pantalla->holder().cargando(); }));
    static const QRegularExpression forma(QStringLiteral("^[0-9a-f]{4}-[0-9a-f]{4}$"));
    for (int i = 1; i <= 8; ++i) {
        auto* caja = findByName(pantalla.get(), QStringLiteral("segundo-factor-codigo-%1").arg(i));
        ASSERT_NE(caja, nullptr);
        EXPECT_TRUE(forma.match(caja->findChild<QLabel*>()->text()).hasMatch());
    }
    // Asks the server directly, past the screen, to confirm that the activation was stored there
    // with all eight codes unused.
    const EstadoSegundoFactor estado = esperar(fuente.estado());
    EXPECT_TRUE(estado.activado);
    EXPECT_EQ(estado.respaldosQueQuedan, 8);
    captura("segundo-factor-demo-codigos.png");
}

}  // namespace
