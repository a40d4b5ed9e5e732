// The monthly payments' history against the loopback server: its cards, the state filter and
// the pages, the dropped late answers and the failures, and shots over the demo's sample.
#include "presentation/screens/pagos/pagos_screen.h"

#include "entorno.h"
#include "pantalla_de_la_red.h"

#include <QBuffer>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QWheelEvent>

#include "presentation/widgets/desplegable.h"
#include "presentation/widgets/visor_de_foto.h"

#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <utility>

namespace {

using namespace std::chrono_literals;
using con_sesion::hasta;

// The server matches on the path alone and keeps the query apart, so one registered answer serves
// any page and filter. Creating a payment posts to the same path, so counts and searches must name
// the method too.
constexpr const char* kHistorialDePagos = "/api/pagos";

// The two payments differ on purpose. The first has a full date as its period and the second just
// a month, yet both must print 2026-03. The second also lacks its photo count and its expiry,
// which must read as 0 photos and no "Vence". The true "siguiente" is what enables the next-page
// button.
const char* const kPaginaDePagos =
    R"({"data":[{"id":"p1","empresa":"Bisutería Luna","periodo":"2026-03-15",)"
    R"("totalCents":3950,"estado":"aprobado","metodo":"efectivo","fotos":2,)"
    R"("vigenteHasta":"2026-04-05"},{"id":"p2","empresa":"Ferretería Sol","periodo":"2026-03",)"
    R"("totalCents":2900,"estado":"pendiente","metodo":"transferencia"}],"siguiente":true})";

class PagosScreenTest : public PantallaDeLaRed {
protected:
    explicit PagosScreenTest(QUrl otroServidor = QUrl())
        : PantallaDeLaRed(std::move(otroServidor)) {}

    // The session is a superadmin's in these tests, even where the supervisor's view is tried: the
    // mode comes from the argument of abrirPagos. No history answer is registered here, so a test
    // or a derived fixture must call responder before opening the screen.
    void SetUp() override {
        entrarComo("superadmin");
        abrirVentana(QSize(1280, 900));
    }

    // Opening the screen starts its first load by itself. The window is the parent and so owns the
    // screen; a test that opens several must delete each one before the next, or the lookups by
    // key could find the widgets of an earlier screen.
    PagosScreen* abrirPagos(bool revisor) {
        auto* p = new PagosScreen(e.api, revisor, nullptr, ventana.get());
        ventana->layout()->addWidget(p);
        p->show();
        return p;
    }
    void responder(const char* cuerpo, std::chrono::milliseconds espera = 0ms) {
        e.server.on("GET", kHistorialDePagos, Respuesta{.body = cuerpo, .delay = espera});
    }
    // Filters by method because a new payment is posted to the same path. The fallback text lets a
    // comparison fail with something readable instead of reading an empty optional.
    std::string consultaDelHistorial() const {
        const std::optional<Peticion> ultima = ultimaPeticion(e.server, [](const Peticion& p) {
            return p.method == "GET" && p.path == kHistorialDePagos;
        });
        return ultima ? ultima->query : "(ninguna)";
    }
    // The ASSERT leaves this helper only, not the test that called it. click() runs the button's
    // handlers before it returns, and does nothing on a disabled button.
    void pulsar(const char* clave) {
        auto* boton = en<QPushButton>(clave);
        ASSERT_NE(boton, nullptr) << clave;
        boton->click();
    }
};

// Follows one move from a page with a successor to an empty last one. Requests count pages from 0
// while the label counts from 1, so "pagina=0" goes with "Página 1".
TEST_F(PagosScreenTest, CardsShowEachPaymentAndThePagerFollowsTheAnswer) {
    responder(kPaginaDePagos);
    abrirPagos(true);
    // The second card is the last of the sample, so waiting for it means the whole answer has been
    // drawn.
    ASSERT_TRUE(hasta([this] { return en("pagos-pago-1") != nullptr; }));
    EXPECT_EQ(texto("pagos-pago-0-titulo"), "Bisutería Luna · $39,50");
    // The day of "2026-03-15" is dropped, and the expiry comes last because this payment has one.
    EXPECT_EQ(texto("pagos-pago-0-detalle"),
              "2026-03 · efectivo\naprobado · 2 foto(s) · Vence 2026-04-05");
    EXPECT_EQ(texto("pagos-pago-1-detalle"), "2026-03 · transferencia\npendiente · 0 foto(s)");
    EXPECT_FALSE(en<QPushButton>("pagos-anterior")->isEnabled());
    EXPECT_TRUE(en<QPushButton>("pagos-siguiente")->isEnabled());
    EXPECT_EQ(texto("pagos-pagina"), "Página 1");
    EXPECT_EQ(consultaDelHistorial(), "pagina=0&estado=todos");

    // There is no "siguiente" in this answer, and its absence must count as no further page: the
    // next button ends disabled.
    responder(R"({"data":[]})");
    pulsar("pagos-siguiente");
    // The old cards stay until the new page comes.
    EXPECT_NE(en("pagos-pago-0"), nullptr);
    ASSERT_TRUE(hasta([this] { return en("pagos-vacio") != nullptr; }));
    EXPECT_EQ(texto("pagos-vacio"), "No hay pagos con este estado.");
    EXPECT_EQ(texto("pagos-pagina"), "Página 2");
    EXPECT_TRUE(en<QPushButton>("pagos-anterior")->isEnabled());
    EXPECT_FALSE(en<QPushButton>("pagos-siguiente")->isEnabled());
}

// Two rules meet here: a new filter goes back to page 0, and an answer to an earlier request must
// not replace what the newer one brought.
TEST_F(PagosScreenTest, AFilterChangedOnPageThreeStartsAgainAndALateAnswerIsDropped) {
    responder(kPaginaDePagos);
    PagosScreen* p = abrirPagos(true);
    ASSERT_TRUE(hasta([this] { return en("pagos-pago-1") != nullptr; }));
    pulsar("pagos-siguiente");
    // The index counts from 0, so 1 is the second page. The label is waited for as well before the
    // third page is asked for.
    ASSERT_TRUE(hasta([p] { return p->pagina() == 1; }));
    ASSERT_TRUE(hasta([this] { return texto("pagos-pagina") == "Página 2"; }));
    // The third page's answer is slow; the filter's comes first.
    responder(kPaginaDePagos, 600ms);
    pulsar("pagos-siguiente");
    responder(R"({"data":[{"id":"p9","empresa":"Panadería Alba","periodo":"2026-02",)"
              R"("totalCents":100,"estado":"rechazado","metodo":"otro"}]})");
    // Unlike a move between pages, which keeps the old cards, a filter clears them at once and
    // shows the loading state. These checks run before any event is processed, so they see the
    // screen as filtrar left it.
    p->filtrar(QStringLiteral("rechazado"));
    EXPECT_EQ(p->pagina(), 0);
    EXPECT_NE(en("pagos-cargando"), nullptr);
    EXPECT_EQ(en("pagos-pago-0"), nullptr);
    ASSERT_TRUE(hasta([this] { return en("pagos-pago-0") != nullptr; }));
    EXPECT_EQ(texto("pagos-pagina"), "Página 1");
    // Four requests: pages 0, 1 and 2 without a filter, then page 0 with the new one.
    ASSERT_TRUE(hasta([this] { return pedidas("GET", kHistorialDePagos) == 4; }));
    // The condition never holds, so events are processed for the full 900 ms, longer than the 600
    // ms delay. An older answer has time to come in before the cards are checked again.
    bombearHasta([] { return false; }, 900);
    EXPECT_EQ(texto("pagos-pago-0-titulo"), "Panadería Alba · $1");
    EXPECT_EQ(en("pagos-pago-1"), nullptr);
    // The search returns the last request that matches, so this asks whether the filtered first
    // page was requested at some point, not whether it was the last request of all.
    EXPECT_TRUE(ultimaPeticion(
        e.server, [](const Peticion& r) { return r.query == "pagina=0&estado=rechazado"; }));
}

// Covers a first load that fails, a good one that clears the error, and a later failure that
// leaves the cards in place under its message.
TEST_F(PagosScreenTest, FailuresShowTheirTextAndKeepTheCards) {
    // The status is a success but "data" is an object instead of a list. That must count as a
    // failure, and with no message from the server the screen uses its own text.
    responder(R"({"data":{}})");
    PagosScreen* p = abrirPagos(false);
    ASSERT_TRUE(hasta([this] { return en("pagos-error") != nullptr; }));
    EXPECT_EQ(texto("pagos-error"), "No se pudo cargar el historial.");
    EXPECT_EQ(en("pagos-cargando"), nullptr);

    responder(kPaginaDePagos);
    // Waits for the load itself to end, so the checks after it need no polling.
    esperar(p->cargar());
    EXPECT_EQ(en("pagos-error"), nullptr);
    // Here the server sends a message, and it takes the place of the screen's general text.
    e.server.on("GET", kHistorialDePagos,
                Respuesta{.status = 500, .body = R"({"message":"El servidor falló."})"});
    esperar(p->cargar());
    EXPECT_EQ(texto("pagos-error"), "El servidor falló.");
    EXPECT_NE(en("pagos-pago-1"), nullptr);
}

// Finds labels by their exact text, for those the tests don't reach by key. isVisibleTo asks
// whether the label would show if the root did, so a label inside a hidden parent doesn't count,
// while the state of the window itself doesn't matter.
bool visibleConTexto(const QWidget* raiz, const char* texto) {
    const QString buscado = QString::fromUtf8(texto);
    for (const QLabel* l : raiz->findChildren<QLabel*>()) {
        if (l->isVisibleTo(raiz) && l->text() == buscado) {
            return true;
        }
    }
    return false;
}

// Encodes a real image in memory, so that the photo test goes through actual PNG decoding. The
// format must be named in save because a buffer has no file name to infer it from. The portrait
// shape is taller than wide, as 240 by 320.
QByteArray pngDeComprobante() {
    QImage imagen(240, 320, QImage::Format_RGB32);
    imagen.fill(QColor(QStringLiteral("#E8EEF5")));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    imagen.save(&buffer, "PNG");
    return bytes;
}

// The id must stay "p1", since the tests register their answers under /api/pagos/p1. The presenter
// and the photo count keep their defaults; a test that needs them sets them on the returned value.
PagoRegistrado pagoEn(const char* estado) {
    return PagoRegistrado{.id = "p1",
                          .empresa = "Bisutería Luna",
                          .periodo = "2026-03",
                          .totalCents = 3900,
                          .estado = estado,
                          .metodo = "transferencia",
                          .referencia = "TRX-1"};
}

// Opens the detail dialog from a payment built by hand, so the history can stay empty and still
// have a dialog to test.
class DetalleDePagoTest : public PagosScreenTest {
protected:
    // Gives an empty history and an empty photo list as defaults. A test changes one by
    // registering the same path again before it opens the dialog.
    void SetUp() override {
        PagosScreenTest::SetUp();
        responder(R"({"data":[]})");
        e.server.on("GET", "/api/pagos/p1/fotos", Respuesta{.body = R"({"data":[]})"});
    }
    AppSheet* abrirDetalleEn(PagosScreen* p, const char* estado) {
        p->abrirDetalle(pagoEn(estado));
        return en_pantalla::hojaEn(ventana.get(), "pago-detalle-hoja");
    }
    // Gives the keys of the visible buttons in the order of this fixed list, not in that of the
    // layout, so expected lists must follow it: "pago-cerrar" goes before "pago-enviar". The
    // button that adds photos is looked for as well and is expected in no case, so the detail
    // fails the test if it offers it.
    QStringList botones() const {
        QStringList claves;
        for (const char* clave : {"pago-anular", "pago-cerrar", "pago-enviar", "pago-rechazar",
                                  "pago-aprobar", "pago-agregar-foto"}) {
            if (en(clave)) {
                claves << QString::fromLatin1(clave);
            }
        }
        return claves;
    }
};

TEST_F(DetalleDePagoTest, EachStateAndModeOffersItsActions) {
    // Voiding, rejecting and approving belong to the reviewer, while sending a draft is offered in
    // both modes. The warning about having received the money goes with approval, so it is
    // expected in a single row: pending, seen by a reviewer.
    const struct {
        const char* estado;
        bool revisor;
        QStringList esperados;
        bool aviso;
    } casos[] = {
        {"aprobado", true, {"pago-anular", "pago-cerrar"}, false},
        {"aprobado", false, {"pago-cerrar"}, false},
        {"borrador", true, {"pago-cerrar", "pago-enviar"}, false},
        {"borrador", false, {"pago-cerrar", "pago-enviar"}, false},
        {"pendiente", true, {"pago-cerrar", "pago-rechazar", "pago-aprobar"}, true},
        {"pendiente", false, {"pago-cerrar"}, false},
        {"rechazado", true, {"pago-cerrar"}, false},
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(std::string(caso.estado) + (caso.revisor ? " revisor" : " supervisor"));
        PagosScreen* p = abrirPagos(caso.revisor);
        ASSERT_NE(abrirDetalleEn(p, caso.estado), nullptr);
        EXPECT_EQ(botones(), caso.esperados);
        const bool conAviso =
            visibleConTexto(ventana.get(),
                            "Confirma solo después de comprobar que el dinero fue recibido. Se "
                            "activará la mensualidad y contará para las comisiones.");
        EXPECT_EQ(conAviso, caso.aviso);
        // The dialog must be gone and the screen deleted before the next round, so that its
        // buttons aren't mistaken for those of the following case.
        pulsar("pago-cerrar");
        ASSERT_TRUE(hasta([this] { return en("pago-detalle") == nullptr; }));
        delete p;
    }
}

TEST_F(DetalleDePagoTest, ARejectionConfirmedEmptySendsAnEmptyReasonAndTheHistoryReloads) {
    e.server.on("POST", "/api/pagos/p1/rechazar", Respuesta{.body = "{}"});
    PagosScreen* p = abrirPagos(true);
    // Lets the first load finish before the requests are counted below; otherwise it could be
    // taken for the reload after the rejection.
    ASSERT_TRUE(hasta([this] { return en("pagos-vacio") != nullptr; }));
    ASSERT_NE(abrirDetalleEn(p, "pendiente"), nullptr);
    ASSERT_TRUE(hasta([this] { return en("pago-fotos") != nullptr; }));
    EXPECT_TRUE(visibleConTexto(ventana.get(), "Sin fotos adjuntas."));
    const std::size_t antes = pedidas("GET", kHistorialDePagos);
    pulsar("pago-rechazar");
    ASSERT_TRUE(hasta([this] { return en("pedir-texto-confirmar") != nullptr; }));
    // Confirmed with nothing typed. An empty reason is a valid answer and is sent as an empty
    // string, not treated as a cancellation.
    pulsar("pedir-texto-confirmar");
    ASSERT_TRUE(hasta([this] { return en("pago-detalle") == nullptr; }));
    const std::optional<Peticion> rechazo = ultimaPeticion(
        e.server, [](const Peticion& r) { return r.path == "/api/pagos/p1/rechazar"; });
    ASSERT_TRUE(rechazo);
    // Both sides are parsed, so spacing and the order of keys don't matter.
    EXPECT_EQ(Json::parse(rechazo->body), Json::parse(R"({"motivo":""})"));
    EXPECT_TRUE(hasta([&] { return pedidas("GET", kHistorialDePagos) == antes + 1; }));
}

// The two failures are told apart by their bodies: the photo list's has no message, so the
// dialog's own text appears, while the approval's message is shown as it came. The dialog stays
// open with its close button enabled after the refused approval.
TEST_F(DetalleDePagoTest, AFailedPhotoListAndAFailedActionShowTheirTexts) {
    e.server.on("GET", "/api/pagos/p1/fotos", Respuesta{.status = 500, .body = "{}"});
    e.server.on("POST", "/api/pagos/p1/aprobar",
                Respuesta{.status = 409, .body = R"({"message":"Ya fue revisado."})"});
    PagosScreen* p = abrirPagos(true);
    ASSERT_NE(abrirDetalleEn(p, "pendiente"), nullptr);
    ASSERT_TRUE(hasta([this] {
        return visibleConTexto(ventana.get(),
                               "No se pudieron cargar las fotos. Cierra y vuelve a "
                               "abrir para reintentar.");
    }));
    pulsar("pago-aprobar");
    ASSERT_TRUE(hasta([this] { return texto("pago-error") == "Ya fue revisado."; }));
    EXPECT_NE(en("pago-detalle"), nullptr);
    EXPECT_TRUE(en<QPushButton>("pago-cerrar")->isEnabled());
}

TEST_F(DetalleDePagoTest, ThePhotosShowDecodedFromMemory) {
    const QByteArray png = pngDeComprobante();
    e.server.on("GET", "/api/pagos/p1/fotos",
                Respuesta{.body = R"({"data":[{"id":"f1"},{"id":"f2"}]})"});
    // Each photo is fetched from its own path. toStdString keeps the length of the array, so zero
    // bytes inside the PNG don't cut the body short.
    for (const char* ruta : {"/api/pagos/p1/fotos/f1", "/api/pagos/p1/fotos/f2"}) {
        e.server.on("GET", ruta, Respuesta{.body = png.toStdString(), .contentType = "image/png"});
    }
    PagosScreen* p = abrirPagos(true);
    PagoRegistrado pago = pagoEn("pendiente");
    pago.presentado = QStringLiteral("Andrés Molina Ruiz");
    pago.fotos = 2;
    p->abrirDetalle(pago);
    ASSERT_NE(en_pantalla::hojaEn(ventana.get(), "pago-detalle-hoja"), nullptr);
    // Waits for the second photo, since the checks and the picture below need both in place.
    ASSERT_TRUE(hasta([this] { return en("pago-foto-1") != nullptr; }));
    auto* foto = en<LienzoDeFoto>("pago-foto-0");
    ASSERT_NE(foto, nullptr);
    EXPECT_EQ(foto->accessibleName(), "Foto del comprobante de pago");
    // Fitted into its box, zoomed at most five times.
    EXPECT_LE(foto->rectangulo().height(), foto->height() + 0.5);
    // Ten times is cut to the upper limit of 5. From there a factor of 0.01 would give 0.05, which
    // is raised to 1, the fitted size.
    foto->acercar(10, foto->rect().center());
    EXPECT_DOUBLE_EQ(foto->zoom(), 5.0);
    foto->acercar(0.01, foto->rect().center());
    EXPECT_DOUBLE_EQ(foto->zoom(), 1.0);
    // The wheel scrolls the dialog over it until the photo has the focus.
    const QPointF centro = foto->rect().center();
    // An angle of 240 is in eighths of a degree, so it is 30 degrees, or two notches of a common
    // wheel. The same turn is sent before and after focus is given, which leaves the focus as the
    // only difference.
    QWheelEvent sinFoco(centro, foto->mapToGlobal(centro), {}, {0, 240}, Qt::NoButton,
                        Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(foto, &sinFoco);
    EXPECT_DOUBLE_EQ(foto->zoom(), 1.0);
    foto->setFocus();
    QWheelEvent conFoco(centro, foto->mapToGlobal(centro), {}, {0, 240}, Qt::NoButton,
                        Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(foto, &conFoco);
    EXPECT_GT(foto->zoom(), 1.0);
    // Brings the photo back to its fitted size so that the picture taken below shows it whole.
    foto->acercar(0.01, foto->rect().center());
    EXPECT_EQ(texto("pago-datos"),
              "pendiente · 2026-03 · transferencia\nReferencia: TRX-1\nPresentado por: Andrés "
              "Molina Ruiz");
    en_pantalla::capturar(ventana.get(), "pago-detalle.png");
}

// Amounts become whole cents: "12,5" is 12 × 100 + 50 = 1250, a lone decimal counting as tenths.
// Comma and point both work and outer spaces are ignored. Eight whole digits or three decimals
// give nullopt instead of being cut or rounded, which keeps a refused text distinct from a valid
// 0.
TEST(MontoDelPago, OnlySevenWholeDigitsAndTwoDecimalsAreRead) {
    EXPECT_EQ(PagosScreen::centavosDelMonto(QStringLiteral("0")), 0);
    EXPECT_EQ(PagosScreen::centavosDelMonto(QStringLiteral("0,00")), 0);
    EXPECT_EQ(PagosScreen::centavosDelMonto(QStringLiteral("12345678")), std::nullopt);
    EXPECT_EQ(PagosScreen::centavosDelMonto(QStringLiteral("12,5")), 1250);
    EXPECT_EQ(PagosScreen::centavosDelMonto(QStringLiteral(" 12.50 ")), 1250);
    EXPECT_EQ(PagosScreen::centavosDelMonto(QStringLiteral("12.505")), std::nullopt);
}

// The bytes are filler and not a decodable image. That is enough where only the size, the number
// of photos or the uploads matter.
ArchivoElegido fotoDePago(const char* nombre, qsizetype peso = 4) {
    return ArchivoElegido{.nombre = QString::fromLatin1(nombre),
                          .bytes = QByteArray(peso, 'x'),
                          .extension = QStringLiteral("png")};
}

class NuevoPagoTest : public PagosScreenTest {
protected:
    // The order of the companies fixes the indices used by elegir: 0 is t1 and 1 is t2. Their fees
    // differ, 2500 and 4000 cents, so the amount field shows whose answer filled it: "25.00" or
    // "40.00". The month sent with a new payment is expected to be the one given here.
    void SetUp() override {
        PagosScreenTest::SetUp();
        responder(R"({"data":[]})");
        e.server.on("GET", "/api/pagos/empresas",
                    Respuesta{.body = R"({"data":[{"id":"t1","nombre":"Bisutería Luna"},)"
                                      R"({"id":"t2","nombre":"Ferretería Sol"}],)"
                                      R"("periodo":"2026-12"})"});
        e.server.on("GET", "/api/pagos/empresas/t1/plan",
                    Respuesta{.body = R"({"data":{"totalCents":2500}})"});
        e.server.on("GET", "/api/pagos/empresas/t2/plan",
                    Respuesta{.body = R"({"data":{"totalCents":4000}})"});
    }
    // Waits for both companies, because elegir needs them in the box. EXPECT is used since ASSERT
    // can't return from a function with a result. The returned form is what agregarFotoAlNuevo
    // takes.
    QWidget* abrirNuevoEn(PagosScreen* p, bool gratis) {
        p->abrirNuevo(gratis);
        EXPECT_NE(en_pantalla::hojaEn(ventana.get(), "pago-nuevo-hoja"), nullptr);
        auto* empresas = en<Desplegable>("pago-empresa");
        EXPECT_TRUE(hasta([empresas] { return empresas && empresas->count() == 2; }));
        return en("pago-nuevo");
    }
    // Raises the signal of a user's choice, which is what makes the form ask for that company's
    // fee.
    void elegir(int i) { en<Desplegable>("pago-empresa")->activated(i); }
    void escribir(const char* clave, const char* texto) {
        en<QLineEdit>(clave)->setText(QString::fromUtf8(texto));
    }
    // Looks the method up by its stored value, not its visible label, so the tests use the same
    // words that travel in the request.
    void metodo(const char* valor) {
        auto* m = en<Desplegable>("pago-metodo");
        m->setCurrentIndex(m->findData(QString::fromLatin1(valor)));
    }
    QString error() const { return texto("pago-error"); }
};

TEST_F(NuevoPagoTest, PhotosAreAskedByModeAndMethodAndLimitedInSizeAndNumber) {
    // The supervisor must attach a photo both for card and for cash. The reviewer must do so for a
    // transfer or a deposit, but not for card, cash or other.
    const struct {
        bool revisor;
        const char* metodo;
        bool pide;
    } casos[] = {{false, "tarjeta", true}, {false, "efectivo", true},
                 {true, "tarjeta", false}, {true, "efectivo", false},
                 {true, "otro", false},    {true, "transferencia", true},
                 {true, "deposito", true}};
    for (const auto& caso : casos) {
        SCOPED_TRACE(std::string(caso.metodo) + (caso.revisor ? " revisor" : " supervisor"));
        // Saving is made to fail on the server so that each row ends with an error on show. Its
        // text then tells which step stopped the save: the photo rule before sending, or the
        // server's "no" once the form let it through.
        e.server.on("POST", "/api/pagos", Respuesta{.status = 500, .body = R"({"message":"no"})"});
        PagosScreen* p = abrirPagos(caso.revisor);
        abrirNuevoEn(p, false);
        elegir(0);
        // The amount must have arrived before saving, so that the outcome depends on the photo
        // rule alone.
        ASSERT_TRUE(hasta([this] { return en<QLineEdit>("pago-monto")->text() == "25.00"; }));
        metodo(caso.metodo);
        pulsar("pago-guardar");
        ASSERT_TRUE(hasta([this] { return en("pago-error") != nullptr; }));
        EXPECT_EQ(error() == "Adjunta la foto del comprobante.", caso.pide)
            << error().toStdString();
        pulsar("pago-cerrar");
        ASSERT_TRUE(hasta([this] { return en("pago-nuevo") == nullptr; }));
        delete p;
    }

    PagosScreen* p = abrirPagos(true);
    QWidget* nuevo = abrirNuevoEn(p, false);
    const std::size_t antes = e.server.peticiones().size();
    // The limit is 8 × 1024 × 1024 = 8,388,608 bytes and this photo has one more. It is refused on
    // the spot: it takes no place in the list and sends nothing.
    PagosScreen::agregarFotoAlNuevo(nuevo, fotoDePago("grande.png", 8'388'609));
    EXPECT_EQ(error(), "Cada foto debe pesar como máximo 8 MB.");
    EXPECT_EQ(en("pago-foto-0"), nullptr);
    EXPECT_EQ(e.server.peticiones().size(), antes);
    // Five photos fill the form, at indices 0 to 4, and the button to add more is disabled.
    // Removing the last one makes room again.
    for (const char* nombre : {"1.png", "2.png", "3.png", "4.png", "5.png"}) {
        PagosScreen::agregarFotoAlNuevo(nuevo, fotoDePago(nombre));
    }
    EXPECT_FALSE(en<QPushButton>("pago-agregar-foto")->isEnabled());
    en<QToolButton>("pago-foto-4-quitar")->click();
    EXPECT_TRUE(en<QPushButton>("pago-agregar-foto")->isEnabled());
}

TEST_F(NuevoPagoTest, ARetryAfterAFailedUploadSendsOnlyWhatIsMissing) {
    e.server.on("POST", "/api/pagos", Respuesta{.body = R"({"data":{"id":"b1"}})"});
    // The answers are given in turn: the first photo is accepted and the second fails, which stops
    // the save before the third is sent.
    e.server.enCola("POST", "/api/pagos/b1/fotos",
                    {Respuesta{.body = "{}"},
                     Respuesta{.status = 500, .body = R"({"message":"Se cortó la subida."})"},
                     Respuesta{.body = "{}"}});
    e.server.on("POST", "/api/pagos/b1/enviar", Respuesta{.body = "{}"});
    PagosScreen* p = abrirPagos(false);
    QWidget* nuevo = abrirNuevoEn(p, false);
    elegir(0);
    // The fee has to arrive first, so that the amount typed next replaces it.
    ASSERT_TRUE(hasta([this] { return en<QLineEdit>("pago-monto")->text() == "25.00"; }));
    escribir("pago-monto", "12,5");
    for (const char* nombre : {"1.png", "2.png", "3.png"}) {
        PagosScreen::agregarFotoAlNuevo(nuevo, fotoDePago(nombre));
    }
    pulsar("pago-guardar");
    ASSERT_TRUE(hasta([this] { return error() == "Se cortó la subida."; }));
    // The draft b1 already exists at this point. The first photo is marked as uploaded and can no
    // longer be removed, while the second, which failed, still can.
    EXPECT_NE(en("pago-borrador"), nullptr);
    EXPECT_NE(en("pago-foto-0-subida"), nullptr);
    EXPECT_EQ(en("pago-foto-0-quitar"), nullptr);
    EXPECT_NE(en("pago-foto-1-quitar"), nullptr);
    // The failed upload went to the path of b1, so the creation request must exist and the
    // optional can be read. The body carries the typed 12,5 as 1250 cents, the month given with
    // the companies, the method the form starts with and an empty reference.
    EXPECT_EQ(Json::parse(ultimaPeticion(e.server,
                                         [](const Peticion& r) {
                                             return r.method == "POST" && r.path == "/api/pagos";
                                         })
                              ->body),
              Json::parse(R"({"tenantId":"t1","periodo":"2026-12","totalCents":1250,)"
                          R"("metodo":"transferencia","referencia":""})"));
    en_pantalla::capturar(ventana.get(), "pago-nuevo.png");

    pulsar("pago-guardar");
    ASSERT_TRUE(hasta([this] { return en("pago-nuevo") == nullptr; }));
    // The second press reuses the draft instead of creating another. Uploads add up to four:
    // photos 1 and 2 on the first try, then 2 and 3 on the retry. The draft is sent for review
    // once, after its photos.
    EXPECT_EQ(pedidas("POST", "/api/pagos"), 1u);
    EXPECT_EQ(pedidas("POST", "/api/pagos/b1/fotos"), 4u);
    EXPECT_EQ(pedidas("POST", "/api/pagos/b1/enviar"), 1u);
}

TEST_F(NuevoPagoTest, TrialsNeedOneToNinetyDaysAndAReason) {
    e.server.on("POST", "/api/pagos/pruebas/gratis", Respuesta{.body = "{}"});
    PagosScreen* p = abrirPagos(true);
    abrirNuevoEn(p, true);
    elegir(1);
    // Values just outside each limit: 0 and 91 days, and a reason that has two letters once its
    // spaces are trimmed. The accepted case below sits on the limits, with 90 days and three
    // letters.
    const struct {
        const char* dias;
        const char* motivo;
    } refusados[] = {{"0", "Feria"}, {"91", "Feria"}, {"7", " ab "}};
    for (const auto& caso : refusados) {
        escribir("pago-dias", caso.dias);
        escribir("pago-texto", caso.motivo);
        pulsar("pago-guardar");
        EXPECT_EQ(error(), "Indica de 1 a 90 días y el motivo de la prueba.") << caso.dias;
    }
    EXPECT_EQ(pedidas("POST", "/api/pagos/pruebas/gratis"), 0u);
    escribir("pago-dias", "90");
    escribir("pago-texto", "abc");
    pulsar("pago-guardar");
    ASSERT_TRUE(hasta([this] { return en("pago-nuevo") == nullptr; }));
    // The days travel as a number, not as text, and t2 is the company at index 1.
    EXPECT_EQ(Json::parse(ultimaPeticion(e.server,
                                         [](const Peticion& r) {
                                             return r.path == "/api/pagos/pruebas/gratis";
                                         })
                              ->body),
              Json::parse(R"({"tenantId":"t2","dias":90,"motivo":"abc"})"));
}

TEST_F(NuevoPagoTest, ALateFeeOfAnotherCompanyDoesNotFillTheAmount) {
    // Replaces the fixture's quick answer for t1 with a slow one. Both companies are chosen in a
    // row, so the fee of t2 arrives first and that of t1 comes when it is no longer the chosen
    // one.
    e.server.on("GET", "/api/pagos/empresas/t1/plan",
                Respuesta{.body = R"({"data":{"totalCents":2500}})", .delay = 500ms});
    PagosScreen* p = abrirPagos(true);
    abrirNuevoEn(p, false);
    elegir(0);
    elegir(1);
    ASSERT_TRUE(hasta([this] { return en<QLineEdit>("pago-monto")->text() == "40.00"; }));
    // Processes events for 800 ms, past the 500 ms delay, so the late fee has arrived when the
    // amount is read again.
    bombearHasta([] { return false; }, 800);
    EXPECT_EQ(en<QLineEdit>("pago-monto")->text(), "40.00");
}

// Runs the same fixture over the demo server's sample. The account is a parameter so that a
// derived fixture can sign in as someone else.
class PagosDemoTest : public ConLaDemo<PagosScreenTest> {
protected:
    explicit PagosDemoTest(QString correo = QStringLiteral("plataforma@marvessa.ec"))
        : ConLaDemo<PagosScreenTest>(QSize(1280, 900), std::move(correo)) {}
};

TEST_F(PagosDemoTest, TheReviewersHistoryAtBothWidths) {
    abrirPagos(true);
    // The fifth card must be there before the picture is taken, so the sample needs at least five
    // payments.
    ASSERT_TRUE(hasta([this] { return en("pagos-pago-4") != nullptr; }));
    en_pantalla::capturar(ventana.get(), "pagos-revisor.png");
    ventana->resize(600, 900);
    en_pantalla::capturar(ventana.get(), "pagos-revisor-movil.png");
}

// Changes the account alone. The test must still open the screen in the supervisor's mode, since
// the screen is told its mode by argument.
class PagosDelSupervisorDemoTest : public PagosDemoTest {
protected:
    PagosDelSupervisorDemoTest() : PagosDemoTest(QStringLiteral("red@marvessa.ec")) {}
};

TEST_F(PagosDelSupervisorDemoTest, TheSupervisorsHistoryAtBothWidths) {
    abrirPagos(false);
    ASSERT_TRUE(hasta([this] { return en("pagos-pago-4") != nullptr; }));
    en_pantalla::capturar(ventana.get(), "pagos-supervisor.png");
    ventana->resize(600, 900);
    en_pantalla::capturar(ventana.get(), "pagos-supervisor-movil.png");
}

}  // namespace
