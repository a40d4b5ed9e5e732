// The compose bar over a scripted desktop recorder and a manual clock: the gestures, the
// state machine of a voice note, the buttons by channel and input, and its screenshots.
#include "presentation/screens/conversations/barra_de_escribir.h"

#include "core/theme/app_theme.h"
#include "presentation/widgets/app_snack.h"

#include "apoyo.h"
#include "bombear.h"
#include "grabadora_de_prueba.h"
#include "manual_clock.h"
#include "vistazo.h"
#include "widgets.h"

#include <QDir>
#include <QFileInfo>
#include <QPlainTextEdit>
#include <QSignalSpy>
#include <QTextDocument>
#include <QToolButton>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <iostream>

namespace {

using Modo = BarraDeEscribir::Modo;
using namespace std::chrono_literals;

// The note is taken by value, so it lives in the coroutine's own frame and not in the caller's.
// There is no co_await inside, so the note is stored as soon as the body runs; the vector must
// outlive the call.
QCoro::Task<> guardarNotaDeBarra(std::vector<NotaGrabada>* notas, NotaGrabada nota) {
    notas->push_back(std::move(nota));
    co_return;
}

// Fixture for the bar in a small window. armar() builds it for a channel, sostener() and
// bloquear() start the two kinds of recording, ticks() makes time pass for them, and guion() both
// scripts the recorder and counts what the bar asked of it. Gestures are timed by the manual
// clock, but opening the microphone and delivering a note are asynchronous, so the helpers also
// pump the event loop.
class BarraTest : public ::testing::Test {
protected:
    // The stretch pushes the bar to the bottom and leaves room above it for the lock hint. The
    // notices share the manual clock, so they expire when a test advances it and not in real time.
    BarraTest() {
        AppTheme::light().apply(*qApp);
        ventana.setObjectName(QStringLiteral("ventana-de-prueba"));
        ventana.setProperty("rol", "pagina");
        auto* capa = new QVBoxLayout(&ventana);
        capa->setContentsMargins(12, 12, 12, 12);
        capa->addStretch();
        AppSnackHost::of(&ventana)->setClock(&reloj);
    }

    // The bar becomes a child of the window, which owns it. The script can still be changed
    // afterwards, since the recorder is not created until a recording starts.
    void armar(const char* canal, bool conCamara = true, bool activa = true) {
        barra =
            new BarraDeEscribir(entradas(canal, conCamara, activa), &plataforma, reloj, &ventana);
        ventana.layout()->addWidget(barra);
        showWidget(&ventana, QSize(460, 320));
    }

    // The inputs point at the fixture's document and capture the fixture in the note callback, so
    // both must outlive the bar. Tests that change one input take these and alter the copy.
    BarraDeEscribir::Entradas entradas(const char* canal, bool conCamara = true,
                                       bool activa = true) {
        BarraDeEscribir::Entradas e;
        e.controlador = &texto;
        e.canal = q(canal);
        e.activa = activa;
        e.pista = q("Escribe tu respuesta…");
        e.conCamara = conCamara;
        e.alMandarNota = [this](NotaGrabada nota) {
            return guardarNotaDeBarra(&notas, std::move(nota));
        };
        return e;
    }

    GuionDeGrabadora& guion() { return *plataforma.guion; }

    // The main button goes by a different name according to the state of the bar, so it is
    // searched under all three and the first match wins. centro() dereferences the result and so
    // needs a bar already built.
    QWidget* boton() const {
        for (const char* clave : {"microfono", "enviar-texto", "nota-enviar"}) {
            if (QWidget* w = findByName(barra, q(clave))) {
                return w;
            }
        }
        return nullptr;
    }
    QPoint centro() const { return boton()->rect().center(); }

    // Presses the microphone and holds it past the long press, until it records.
    void sostener() {
        QTest::mousePress(boton(), Qt::LeftButton, {}, centro());
        // The press lasts exactly the long-press time on the manual clock. The wait that follows
        // is for the recorder, which opens asynchronously.
        reloj.advance(BarraDeEscribir::kPulsacionLarga);
        ASSERT_TRUE(bombearHasta([&] { return barra->modo() == Modo::sosteniendo; }, 5000));
    }
    // Measured from the centre of the button, where sostener() pressed, so dx and dy are the
    // length of the drag itself.
    void arrastrar(int dx, int dy) { QTest::mouseMove(boton(), centro() + QPoint(dx, dy)); }
    // Releases at the centre even after a drag, so the outcome must rest on the moves already made
    // and not on where the button is let go.
    void soltar() { QTest::mouseRelease(boton(), Qt::LeftButton, {}, centro()); }
    // A tap on the microphone: a hands-free recording.
    void bloquear() {
        // Press and release come with no clock time between them, so the long press is never
        // reached and the gesture counts as a tap.
        QTest::mouseClick(boton(), Qt::LeftButton, {}, centro());
        ASSERT_TRUE(bombearHasta([&] { return barra->modo() == Modo::bloqueado; }, 5000));
    }
    // One tick is 200 ms, as six of them make the 1200 ms checked below; five are therefore one
    // second.
    void ticks(int n) { reloj.advance(n * BarraDeEscribir::kTick); }
    AppSnackBar* aviso() { return AppSnackHost::of(&ventana)->current(); }
    void esperarAviso(const char* texto, bool esError) {
        ASSERT_TRUE(bombearHasta([&] { return aviso() != nullptr; }, 5000)) << texto;
        EXPECT_EQ(aviso()->message(), q(texto));
        EXPECT_EQ(aviso()->isError(), esError);
    }
    // Creates the folder when it is missing and fails the test if the image can't be written. The
    // path is printed so that the picture can be found from the test output.
    void captura(const char* nombre) {
        QDir().mkpath(QStringLiteral(MARVESSA_CAPTURAS));
        const QString ruta = QStringLiteral(MARVESSA_CAPTURAS "/") + q(nombre);
        EXPECT_TRUE(ventana.grab().save(ruta)) << ruta.toStdString();
        std::cout << "captura: " << ruta.toStdString() << '\n';
    }

    // Members are destroyed in reverse order: the window goes first and takes the bar with it,
    // while the notes, the document, the recorder and the clock that the bar uses are still alive.
    // Keep the window after them.
    ManualClock reloj{QDateTime::fromMSecsSinceEpoch(1'800'000'000'000, Qt::UTC)};
    GrabadoraDePrueba plataforma;
    QTextDocument texto;
    std::vector<NotaGrabada> notas;
    QWidget ventana;
    BarraDeEscribir* barra = nullptr;
};

// Seconds are cut, not rounded: 7800 ms still reads 0:07. 750 s are 12 minutes and 30 seconds.
TEST(Reloj2, MinutesAndTwoDigitSeconds) {
    const struct {
        std::chrono::milliseconds t;
        const char* texto;
    } casos[] = {{0ms, "0:00"},
                 {7'000ms, "0:07"},
                 {7'800ms, "0:07"},
                 {750'000ms, "12:30"},
                 {900'000ms, "15:00"}};
    for (const auto& caso : casos) {
        EXPECT_EQ(BarraDeEscribir::reloj2(caso.t), q(caso.texto));
    }
}

TEST_F(BarraTest, FourTicksAreDroppedWithTheHintAndFiveAreSentHeldOrLocked) {
    armar("whatsapp");
    // The limit is one second: four ticks are 800 ms and get dropped, five are 1000 ms and get
    // sent. It holds alike for a held and a locked recording.
    const struct {
        bool bloqueada;
        int ticks;
        bool enviada;
    } casos[] = {{false, 4, false}, {false, 5, true}, {true, 4, false}, {true, 5, true}};
    for (const auto& caso : casos) {
        SCOPED_TRACE(testing::Message() << (caso.bloqueada ? "locked " : "held ") << caso.ticks);
        notas.clear();
        // The recorder and its counters carry over from case to case, so the test compares against
        // the count at the start of this one.
        const int cancelaciones = guion().cancelaciones;
        if (caso.bloqueada) {
            bloquear();
        } else {
            sostener();
        }
        ticks(caso.ticks);
        EXPECT_EQ(findByName(barra, q("nota-reloj"))->property("text").toString(),
                  BarraDeEscribir::reloj2(caso.ticks * BarraDeEscribir::kTick));
        if (caso.bloqueada) {
            QTest::mouseClick(requerido(barra, "nota-enviar"), Qt::LeftButton, {}, centro());
        } else {
            soltar();
        }
        EXPECT_EQ(barra->modo(), Modo::escribiendo);
        if (caso.enviada) {
            // The bar is back in writing mode at once, but the note is read and handed over later,
            // so it has to be waited for.
            ASSERT_TRUE(bombearHasta([&] { return notas.size() == 1; }, 5000));
            EXPECT_EQ(notas.front().nombre, q("nota-de-voz.m4a"));
            EXPECT_EQ(notas.front().mime, q("audio/mp4"));
            EXPECT_EQ(notas.front().bytes, guion().contenido);
            EXPECT_EQ(guion().cancelaciones, cancelaciones);
        } else {
            esperarAviso("Mantén pulsado para grabar, suelta para enviar.", false);
            EXPECT_TRUE(notas.empty());
            EXPECT_EQ(guion().cancelaciones, cancelaciones + 1);
        }
        // The temporary file must be gone on both paths, after sending and after dropping.
        EXPECT_FALSE(QFileInfo::exists(guion().rutas.back()));
        // The clock stopped with the recording.
        ticks(10);
        EXPECT_EQ(barra->transcurrido(), 0ms);
    }
    // One recorder serves the four recordings; it is not created anew for each.
    EXPECT_EQ(guion().creadas, 1);
}

TEST_F(BarraTest, FifteenMinutesSendByThemselvesHeldOrLocked) {
    armar("telegram");
    for (const bool bloqueada : {false, true}) {
        SCOPED_TRACE(bloqueada ? "locked" : "held");
        notas.clear();
        bloqueada ? bloquear() : sostener();
        // 4499 ticks of 200 ms are 899.8 s, which reads 14:59 with the recording still running.
        // The next tick makes 900 s, the fifteen minutes at which it sends itself.
        ticks(4'499);
        EXPECT_EQ(findByName(barra, q("nota-reloj"))->property("text").toString(), q("14:59"));
        EXPECT_NE(barra->modo(), Modo::escribiendo);
        // The held case runs first, so its recorder has not been stopped yet; in the locked case
        // the count already holds the stop of the first.
        EXPECT_EQ(guion().paradas, bloqueada ? 1 : 0);
        ticks(1);
        EXPECT_EQ(barra->modo(), Modo::escribiendo);
        ASSERT_TRUE(bombearHasta([&] { return notas.size() == 1; }, 5000));
        if (!bloqueada) {
            // Lifting the finger afterwards sends nothing more.
            soltar();
        }
        // Pumps for a while longer to give a second copy of the note the chance to show up before
        // counting.
        bombearHasta([] { return false; }, 50);
        EXPECT_EQ(notas.size(), 1u);
    }
}

TEST_F(BarraTest, SlidingLeftDiscardsAndSlidingUpLocks) {
    armar("whatsapp");
    // The limits are 110 px to the left to discard and 90 px up to lock, each tried one pixel
    // short and exactly on it. When both are reached, discarding wins. Drags to the right or down
    // count as zero, so {40, 30} gives {0, 0}, and the drag is also cleared once the gesture is
    // decided.
    const struct {
        int dx;
        int dy;
        Modo modo;
        QPoint arrastre;
    } casos[] = {
        {-109, 0, Modo::sosteniendo, {-109, 0}}, {-110, 0, Modo::escribiendo, {}},
        {0, -89, Modo::sosteniendo, {0, -89}},   {0, -90, Modo::bloqueado, {}},
        {-110, -90, Modo::escribiendo, {}},      {40, 30, Modo::sosteniendo, {0, 0}},
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(testing::Message() << caso.dx << "," << caso.dy);
        const int cancelaciones = guion().cancelaciones;
        sostener();
        arrastrar(caso.dx, caso.dy);
        EXPECT_EQ(barra->modo(), caso.modo);
        EXPECT_EQ(barra->arrastre(), caso.arrastre);
        EXPECT_EQ(guion().cancelaciones, cancelaciones + (caso.modo == Modo::escribiendo ? 1 : 0));
        if (caso.modo == Modo::sosteniendo) {
            const QWidget* desliza = requerido(barra, "nota-desliza");
            // The hint follows the finger at 0.6 of its pace and fades with the distance: at -109
            // it moves -65.4, and its opacity, 1 - 109/110 or about 0.01, is held at the floor of
            // 0.2. A purely vertical drag leaves it at 0 and fully opaque.
            EXPECT_DOUBLE_EQ(desliza->property("desplazamiento").toDouble(),
                             0.6 * caso.arrastre.x());
            EXPECT_DOUBLE_EQ(desliza->property("opacidad").toDouble(),
                             std::clamp(1.0 + caso.arrastre.x() / 110.0, 0.2, 1.0));
        }
        soltar();
        if (caso.modo == Modo::bloqueado) {
            // Lifting the finger leaves a locked recording running.
            ticks(6);
            EXPECT_EQ(barra->modo(), Modo::bloqueado);
            EXPECT_EQ(barra->transcurrido(), 1200ms);
            // The held recordings dropped in earlier cases don't count as stops either: they were
            // cancelled.
            EXPECT_EQ(guion().paradas, 0);
            QTest::mouseClick(requerido(barra, "nota-descartar"), Qt::LeftButton);
            EXPECT_EQ(guion().cancelaciones, cancelaciones + 1);
        } else if (caso.modo == Modo::sosteniendo) {
            // Released under a second: dropped.
            esperarAviso("Mantén pulsado para grabar, suelta para enviar.", false);
        }
        EXPECT_EQ(barra->modo(), Modo::escribiendo);
        // The file may be removed a little after the mode changes, so its absence is waited for.
        ASSERT_TRUE(bombearHasta([&] { return !QFileInfo::exists(guion().rutas.back()); }, 5000));
    }
    EXPECT_TRUE(notas.empty());
}

TEST_F(BarraTest, TheLockHintRisesFrom72To92AndBrightens) {
    armar("whatsapp");
    sostener();
    const auto* pista = ventana.findChild<QWidget*>(q("nota-candado"));
    ASSERT_NE(pista, nullptr);
    // The circle is 48 px wide and starts 6 px inside the button's corner. It is mapped to the
    // window's coordinates so that it can be compared with the position of the hint.
    const QRect circulo = [&] {
        const QWidget* b = boton();
        const QPoint arriba = b->mapTo(&ventana, QPoint(0, 0));
        return QRect(arriba + QPoint(6, 6), QSize(48, 48));
    }();
    // The height grows from 72 by 20 px over the 90 px of the drag, and the opacity from 0.6 by
    // 0.4. Halfway, at -45, that gives 82 and 0.8; at -89 the height is 91.8, shown as 92.
    const struct {
        int dy;
        int alto;
        double opacidad;
    } casos[] = {{0, 72, 0.6}, {-45, 82, 0.8}, {-89, 92, 0.6 + 0.4 * 89 / 90.0}};
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.dy);
        arrastrar(0, caso.dy);
        EXPECT_TRUE(pista->isVisible());
        // The height is measured between the bottom edges of the circle and the hint, not between
        // their centres.
        EXPECT_EQ(circulo.y() + circulo.height() - (pista->y() + pista->height()), caso.alto);
        // QRect::center() works in whole pixels and lands on x + 23 for a width of 48, so half a
        // pixel is added and one pixel of difference allowed.
        EXPECT_NEAR(pista->x() + pista->width() / 2.0, circulo.center().x() + 0.5, 1.0);
        EXPECT_NEAR(pista->property("opacidad").toDouble(), caso.opacidad, 1e-9);
    }
    EXPECT_DOUBLE_EQ(boton()->property("escala").toDouble(), 1.25);
    // At 90 px the recording locks: the hint has done its work and hides, and the button returns
    // from 1.25 to its normal size.
    arrastrar(0, -90);
    EXPECT_EQ(barra->modo(), Modo::bloqueado);
    EXPECT_FALSE(pista->isVisible());
    EXPECT_DOUBLE_EQ(boton()->property("escala").toDouble(), 1.0);
    soltar();
}

TEST_F(BarraTest, AReleaseBeforeTheMicrophoneOpensSendsNothing) {
    armar("whatsapp");
    // The script keeps the start pending until abrirMicrofono(), which holds the bar in preparando
    // for as long as the test needs.
    guion().retenerInicio = true;
    QTest::mousePress(boton(), Qt::LeftButton, {}, centro());
    reloj.advance(BarraDeEscribir::kPulsacionLarga);
    ASSERT_TRUE(bombearHasta([&] { return bool(guion().inicioPendiente); }, 5000));
    EXPECT_EQ(barra->modo(), Modo::preparando);
    EXPECT_TRUE(requerido(barra, "nota-abriendo")->isVisible());
    // The release comes while the microphone is still opening. When it does open, the bar must
    // remember that the finger is gone and cancel instead of starting to record.
    soltar();
    guion().abrirMicrofono();
    esperarAviso("Mantén pulsado para grabar, suelta para enviar.", false);
    EXPECT_EQ(barra->modo(), Modo::escribiendo);
    EXPECT_EQ(guion().cancelaciones, 1);
    // The clock of the note must not have started, so two seconds later it still reads zero.
    ticks(10);
    EXPECT_EQ(barra->transcurrido(), 0ms);
    EXPECT_TRUE(notas.empty());
    EXPECT_FALSE(QFileInfo::exists(guion().rutas.back()));
}

TEST_F(BarraTest, FailuresEndInWritingWithTheirMessage) {
    // The first three cases fail before anything records: no permission, no usable encoder, or a
    // start that fails. The last three record normally and fail when the file is collected,
    // because it is missing, has unknown content or can't be read.
    const struct {
        const char* caso;
        std::function<void(GuionDeGrabadora&)> preparar;
        const char* mensaje;
    } casos[] = {
        {"permission", [](GuionDeGrabadora& g) { g.permiso = false; },
         "Para mandar notas de voz, da permiso al micrófono."},
        {"no AAC", [](GuionDeGrabadora& g) { g.admitidos = {AudioRecording::Encoder::wav}; },
         "Este equipo no puede grabar notas de voz."},
        {"start",
         [](GuionDeGrabadora& g) {
             g.fallaAlEmpezar[AudioRecording::Encoder::aacLc] = q("ocupado");
         },
         "No se pudo usar el micrófono."},
        {"no file", [](GuionDeGrabadora& g) { g.sinArchivo = true; },
         "No se pudo guardar la nota de voz."},
        {"unknown bytes", [](GuionDeGrabadora& g) { g.contenido = QByteArray("ID3\x04"); },
         "No se pudo guardar la nota de voz."},
        {"unreadable file", [](GuionDeGrabadora& g) { g.ilegible = true; },
         "No se pudo guardar la nota de voz."},
    };
    armar("whatsapp");
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.caso);
        *plataforma.guion = GuionDeGrabadora{};
        // Applied on top of a script just reset, so the failure set up for one case does not reach
        // the next.
        caso.preparar(guion());
        QTest::mouseClick(boton(), Qt::LeftButton, {}, centro());
        // Waits for either outcome: a locked recording, whose failure is still to come on sending,
        // or a notice, when the start itself failed.
        bombearHasta([&] { return barra->modo() == Modo::bloqueado || aviso(); }, 5000);
        if (barra->modo() == Modo::bloqueado) {
            // Five ticks make the one second a note needs. With fewer it would be dropped with the
            // hint and the failure under test would not be reached.
            ticks(5);
            QTest::mouseClick(requerido(barra, "nota-enviar"), Qt::LeftButton, {}, centro());
        }
        esperarAviso(caso.mensaje, true);
        EXPECT_EQ(barra->modo(), Modo::escribiendo);
        EXPECT_TRUE(notas.empty());
        // A plain notice takes the place of the error and is then run out by the clock. Otherwise
        // the wait of the next case could be satisfied by the message of this one.
        AppSnackHost::of(&ventana)->show(q("-"), false);
        reloj.advance(AppSnackHost::kDuracion);
        ASSERT_EQ(aviso(), nullptr);
    }
}

TEST_F(BarraTest, TypingTurnsTheMicrophoneIntoSendAndHidesTheCamera) {
    armar("whatsapp", true);
    QSignalSpy cambios(barra, &BarraDeEscribir::alCambiar);
    QSignalSpy envios(barra, &BarraDeEscribir::alEnviar);
    auto* campo = requerido<QPlainTextEdit>(barra, "barra-campo");
    EXPECT_TRUE(requerido(barra, "barra-camara")->isVisible());
    EXPECT_TRUE(requerido(barra, "barra-adjuntar")->isVisible());
    ASSERT_NE(findByName(barra, q("microfono")), nullptr);

    QTest::keyClicks(campo, q("a"));
    EXPECT_FALSE(requerido(barra, "barra-camara")->isVisible());
    ASSERT_NE(findByName(barra, q("enviar-texto")), nullptr);
    EXPECT_FALSE(boton()->property("atenuado").toBool());
    ASSERT_EQ(cambios.size(), 1);
    EXPECT_EQ(cambios.front().front().toString(), q("a"));
    // Return sends and leaves the text alone; emptying the field is up to the host, which is why
    // the "a" is still there when Shift+Return adds a line break.
    QTest::keyClick(campo, Qt::Key_Return);
    EXPECT_EQ(envios.size(), 1);
    QTest::keyClick(campo, Qt::Key_Return, Qt::ShiftModifier);
    EXPECT_EQ(texto.toPlainText(), q("a\n"));

    // Two backspaces remove the line break and the "a". Three spaces then count as an empty text,
    // so the microphone and the camera come back.
    QTest::keyClick(campo, Qt::Key_Backspace);
    QTest::keyClick(campo, Qt::Key_Backspace);
    QTest::keyClicks(campo, q("   "));
    EXPECT_TRUE(requerido(barra, "barra-camara")->isVisible());
    ASSERT_NE(findByName(barra, q("microfono")), nullptr);

    // A host that sets the text is followed too.
    texto.setPlainText(q("desde el borrador"));
    ASSERT_NE(findByName(barra, q("enviar-texto")), nullptr);
    QTest::mouseClick(boton(), Qt::LeftButton, {}, centro());
    EXPECT_EQ(envios.size(), 2);
    // The clicks and keys on the send button have not started a recording at any point.
    EXPECT_TRUE(guion().inicios.empty());

    // A new controller replaces the old one.
    QTextDocument otro;
    BarraDeEscribir::Entradas nuevas = entradas("whatsapp");
    nuevas.controlador = &otro;
    barra->setEntradas(nuevas);
    // The new document is empty, so the button is a microphone again although the old one still
    // has text.
    ASSERT_NE(findByName(barra, q("microfono")), nullptr);
    const auto antes = cambios.size();
    texto.setPlainText(q("ya no se escucha"));
    // The bar has let go of the old document: changing it no longer reports anything.
    EXPECT_EQ(cambios.size(), antes);
    QTest::keyClicks(campo, q("b"));
    EXPECT_EQ(otro.toPlainText(), q("b"));
    EXPECT_EQ(cambios.size(), antes + 1);
    // The other document is local to this test and dies before the bar, so the bar is given back
    // the fixture's own before the end.
    nuevas.controlador = &texto;
    barra->setEntradas(nuevas);
}

TEST_F(BarraTest, OnTheWebOnlyTheSendButtonDimmedWhileEmpty) {
    // The camera is asked for, and the web channel hides it all the same, along with attaching.
    armar("web", true);
    EXPECT_FALSE(requerido(barra, "barra-adjuntar")->isVisible());
    EXPECT_FALSE(requerido(barra, "barra-camara")->isVisible());
    EXPECT_EQ(findByName(barra, q("microfono")), nullptr);
    QWidget* enviar = requerido(barra, "enviar-texto");
    EXPECT_TRUE(enviar->property("atenuado").toBool());
    captura("barra-web.png");
    QTest::keyClicks(requerido<QPlainTextEdit>(barra, "barra-campo"), q("hola"));
    EXPECT_FALSE(enviar->property("atenuado").toBool());
    // Holding the send button for a second of clock time must not be taken for the long press that
    // records.
    QTest::mousePress(enviar, Qt::LeftButton, {}, centro());
    reloj.advance(1s);
    QTest::mouseRelease(enviar, Qt::LeftButton, {}, centro());
    EXPECT_TRUE(guion().inicios.empty());
    // The recorder is created on demand, so a bar that never records never creates one.
    EXPECT_EQ(guion().creadas, 0);
}

TEST_F(BarraTest, AnInactiveBarIgnoresEveryGesture) {
    armar("whatsapp", true, false);
    QSignalSpy envios(barra, &BarraDeEscribir::alEnviar);
    EXPECT_FALSE(requerido(barra, "barra-campo")->isEnabled());
    EXPECT_FALSE(requerido(barra, "barra-adjuntar")->isEnabled());
    EXPECT_FALSE(requerido(barra, "barra-camara")->isEnabled());
    QWidget* microfono = requerido(barra, "microfono");
    EXPECT_TRUE(microfono->property("atenuado").toBool());
    QTest::mouseClick(microfono, Qt::LeftButton, {}, centro());
    // After the tap comes the hold: neither gesture may create the recorder on an inactive bar.
    QTest::mousePress(microfono, Qt::LeftButton, {}, centro());
    reloj.advance(1s);
    QTest::mouseRelease(microfono, Qt::LeftButton, {}, centro());
    bombearHasta([] { return false; }, 50);
    EXPECT_EQ(barra->modo(), Modo::escribiendo);
    EXPECT_EQ(guion().creadas, 0);

    // The host can still set the text of an inactive bar. The button turns into send but stays
    // dimmed, and clicking it sends nothing.
    texto.setPlainText(q("hola"));
    QWidget* enviar = requerido(barra, "enviar-texto");
    EXPECT_TRUE(enviar->property("atenuado").toBool());
    QTest::mouseClick(enviar, Qt::LeftButton, {}, centro());
    EXPECT_EQ(envios.size(), 0);

    // These inputs are active again, since activa defaults to true, and sending: the button spins
    // at full strength instead of being dimmed.
    BarraDeEscribir::Entradas enviando = entradas("whatsapp");
    enviando.enviando = true;
    EXPECT_FALSE(enviar->property("girando").toBool());
    barra->setEntradas(enviando);
    EXPECT_FALSE(enviar->property("atenuado").toBool());
    EXPECT_TRUE(enviar->property("girando").toBool());
}

TEST_F(BarraTest, RemovingTheBarDuringARecordingCancelsItAndReleasesTheRecorder) {
    armar("whatsapp");
    bloquear();
    ticks(3);
    // Kept before the bar is deleted, to look for the file and its folder afterwards.
    const QString ruta = guion().rutas.back();
    EXPECT_TRUE(QFileInfo::exists(ruta));
    delete barra;
    barra = nullptr;
    // Checked with no pumping in between: the cancel and the release of the recorder happen within
    // the destructor.
    EXPECT_EQ(guion().cancelaciones, 1);
    EXPECT_EQ(guion().liberadas, 1);
    ticks(10);
    bombearHasta([] { return false; }, 50);
    // The folder that held the recording must be gone too, not just the file.
    EXPECT_FALSE(QFileInfo::exists(QFileInfo(ruta).absolutePath()));
}

TEST_F(BarraTest, Screenshots) {
    armar("whatsapp", true);
    texto.setPlainText(q("Hola, ya revisamos su pedido.\nLe escribimos en un momento."));
    // No rows may overlap with a text of two lines, which makes the field taller; the message
    // lists those that do.
    EXPECT_TRUE(filasSolapadas(&ventana).isEmpty())
        << filasSolapadas(&ventana).join(u';').toStdString();
    captura("barra-escribiendo.png");
    texto.clear();
    sostener();
    ticks(37);
    // Short of both limits, 110 to the left and 90 up, so the picture shows a held recording in
    // mid-drag, after 37 ticks or 7.4 s.
    arrastrar(-40, -30);
    captura("barra-sosteniendo.png");
    // The full 90 px upwards lock the same recording, which keeps counting: ten more ticks bring
    // it to 9.4 s.
    arrastrar(0, -90);
    ticks(10);
    captura("barra-bloqueado.png");
    // Discards the recording so that none is left running when the fixture is destroyed.
    QTest::mouseClick(requerido(barra, "nota-descartar"), Qt::LeftButton);
}

}  // namespace
