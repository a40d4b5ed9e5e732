// The lock cover, the offer and the PIN dialogs, clicked through their keys.
#include "presentation/screens/candado/candado_de_huella.h"

#include "core/huella/huella_del_sistema.h"
#include "core/huella/pin_del_aparato.h"
#include "core/theme/app_theme.h"
#include "presentation/providers/candado_provider.h"
#include "presentation/widgets/pin_dialogos.h"

#include "esperar.h"
#include "manual_clock.h"
#include "memory_secure_storage.h"
#include "widgets.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QVBoxLayout>

namespace {

// Fixture with the PIN check, the lock provider and a bare window, over in-memory secure storage
// and a settings file in a temporary folder. The order of the fields matters: several are built
// from references to fields above them, and the window, declared last, is destroyed first, so
// widgets that refer to the provider go while it still exists.
class CandadoTest : public ::testing::Test {
protected:
    CandadoTest() { AppTheme::light().apply(*qApp); }

    template <class T = QWidget>
    T* buscar(const char* nombre) {
        // Repeats the lookup until a widget of that name is visible. If the wait runs out, the
        // last lookup is returned as it is: null, or a widget that exists but is hidden.
        T* encontrado = nullptr;
        waitFor([&] {
            encontrado = ventana.findChild<T*>(QString::fromLatin1(nombre));
            return encontrado && encontrado->isVisible();
        });
        return encontrado;
    }

    MemorySecureStorage almacen;
    PinesSeguros pines{almacen};
    PinDelAparato pin{pines, 1000};
    HuellaDelSistema huella{nullptr};
    QTemporaryDir carpeta;
    QSettings preferencias{carpeta.filePath(QStringLiteral("prefs.ini")), QSettings::IniFormat};
    // Starts at 2027-01-15 08:00 UTC, so the tests do not depend on the real time.
    ManualClock reloj{QDateTime::fromMSecsSinceEpoch(1'800'000'000'000, Qt::UTC)};
    CandadoProvider candado{pin, huella, preferencias, reloj};
    QWidget ventana;
};

TEST_F(CandadoTest, TheLockScreenChecksOnTheSixthDigitAndShowsTheTriesLeft) {
    esperar(pin.poner(QStringLiteral("u1"), QStringLiteral("123456")));
    auto* contenido = new QPushButton(QStringLiteral("Panel"));
    auto* cubierta = new CandadoDeHuella(candado, nullptr, contenido, &ventana);
    auto* capa = new QVBoxLayout(&ventana);
    capa->addWidget(cubierta);
    showWidget(&ventana);
    EXPECT_EQ(cubierta->pantalla(), nullptr);

    // The same call with false, in the offer test below, brings no lock; with true the cover must
    // have its screen up once the task is done.
    esperar(candado.alCambiarSesion(QStringLiteral("u1"), true));
    ASSERT_NE(cubierta->pantalla(), nullptr);
    EXPECT_FALSE(contenido->isEnabled()) << "the content takes no input while covered";
    EXPECT_EQ(buscar<QLabel>("candado-titulo")->text(), QStringLiteral("Velarix está bloqueado"));

    auto* campo = buscar<QLineEdit>("candado-pin");
    ASSERT_NE(campo, nullptr);
    // Nine keys but only six digits: dropping a, b and x leaves 000000, which is sent on its sixth
    // digit without a button and does not match 123456.
    QTest::keyClicks(campo, QStringLiteral("ab00x0000"));
    ASSERT_TRUE(waitFor([&] {
        auto* error = ventana.findChild<QLabel*>(QStringLiteral("candado-pin-error"));
        return error && error->isVisible();
    }));
    EXPECT_EQ(ventana.findChild<QLabel*>(QStringLiteral("candado-pin-error"))->text(),
              QStringLiteral("PIN incorrecto. Te quedan 4 intentos."));
    // The field has to be empty again, or the next six digits would be added to the wrong ones.
    EXPECT_TRUE(campo->text().isEmpty());

    QTest::keyClicks(campo, QStringLiteral("123456"));
    // Two waits, since the provider may report the unlock before the cover has taken its screen
    // away.
    ASSERT_TRUE(waitFor([&] { return !candado.bloqueado(); }));
    EXPECT_TRUE(waitFor([&] { return cubierta->pantalla() == nullptr; }));
    EXPECT_TRUE(contenido->isEnabled());
}

TEST_F(CandadoTest, TheNewPinDialogWantsSixDigitsTwiceAndSavesOnTheSixthOfTheSecond) {
    showWidget(&ventana);
    // The task stays pending while the dialog is open and is awaited at the end for the PIN it
    // gives.
    auto pedido = pedirPinNuevo(&ventana);
    auto* primero = buscar<QLineEdit>("pin-nuevo");
    auto* repite = buscar<QLineEdit>("pin-repite");
    ASSERT_TRUE(primero && repite);
    auto* guardar = buscar<QPushButton>("pin-guardar");
    auto* error = ventana.findChild<QLabel*>(QStringLiteral("pin-repite-error"));

    // Five digits in the first field are refused, and the message appears under the second one.
    QTest::keyClicks(primero, QStringLiteral("12345"));
    QTest::mouseClick(guardar, Qt::LeftButton);
    EXPECT_EQ(error->text(), QStringLiteral("Son 6 cifras."));
    QTest::keyClicks(primero, QStringLiteral("6"));
    // Only five digits here, because the sixth would act by itself; the button is what brings out
    // the mismatch with 123456.
    QTest::keyClicks(repite, QStringLiteral("65432"));
    QTest::mouseClick(guardar, Qt::LeftButton);
    EXPECT_EQ(error->text(), QStringLiteral("No coinciden."));
    // Without this the new digits would follow 65432.
    repite->clear();
    QTest::keyClicks(repite, QStringLiteral("123456"));
    // No click on the button this time: the sixth digit of the repeat finishes the task.
    EXPECT_EQ(esperar(pedido), QStringLiteral("123456"));
}

TEST_F(CandadoTest, ThePinOfferSetsThePinOrIsNotMadeAgain) {
    esperar(candado.alCambiarSesion(QStringLiteral("u1"), false));
    ASSERT_TRUE(candado.ofrecer());
    auto* capa = new QVBoxLayout(&ventana);
    capa->addWidget(new OfertaDeHuella(candado, new QLabel(QStringLiteral("Panel"))));
    showWidget(&ventana);

    QTest::mouseClick(buscar<QPushButton>("oferta-pin-si"), Qt::LeftButton);
    QTest::keyClicks(buscar<QLineEdit>("pin-nuevo"), QStringLiteral("246810"));
    QTest::keyClicks(buscar<QLineEdit>("pin-repite"), QStringLiteral("246810"));
    ASSERT_TRUE(waitFor([&] { return candado.tienePin(); }));
    // With a PIN set there is nothing left to offer.
    EXPECT_FALSE(candado.ofrecer());
    // Asks the PIN store directly, which shows that the typed digits were kept under u1.
    EXPECT_EQ(esperar(pin.comprobar(QStringLiteral("u1"), QStringLiteral("246810"))).tipo,
              TipoDePin::ok);
    // The answer is also written to the settings under a key made from the user, so it is
    // remembered per user.
    EXPECT_TRUE(
        preferencias.value(CandadoProvider::clavePreguntado(QStringLiteral("u1"))).toBool());
}

}  // namespace
