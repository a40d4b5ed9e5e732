// The register's dialogs and sheets shown alone, offscreen, with scripted operations, the
// loopback server and the manual clock: payment, discount, partner, the day's sales with their
// cancellation, and the stock reserved for offline sales. Each writes its shots.
#include "presentation/screens/tienda/caja/dialogo_cobrar.h"
#include "presentation/screens/tienda/caja/dialogo_descuento.h"
#include "presentation/screens/tienda/caja/sin_internet.h"
#include "presentation/screens/tienda/caja/ventas_de_hoy.h"

#include "core/errors/api_exception.h"
#include "core/theme/app_theme.h"
#include "data/datasources/tienda_remote_datasource.h"
#include "domain/entities/admin_user.h"

#include "en_pantalla.h"
#include "entorno.h"
#include "widgets.h"

#include <QCoro/QCoroFuture>
#include <QLabel>
#include <QLineEdit>
#include <QPromise>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>
#include <vector>

using namespace std::chrono_literals;

namespace {

// What a dialog's task gave once it ended.
template <class T>
struct FinDeCaja {
    // Raised last by recogerDeCaja, so a test that sees it true can read valor.
    bool hecho = false;
    // Empty both while the dialog is open and after it was left without an answer; hecho tells the
    // two apart.
    std::optional<T> valor{};
};

// Bridges a dialog's coroutine to a plain test body. QCoro tasks start at once and go on when the
// returned Task is dropped, so callers ignore the result and poll fin instead. Both parameters are
// taken by value: the coroutine frame then owns them for as long as the dialog stays open.
template <class T>
QCoro::Task<void> recogerDeCaja(QCoro::Task<std::optional<T>> tarea,
                                std::shared_ptr<FinDeCaja<T>> fin) {
    std::optional<T> v = co_await tarea;
    // The value is stored before the flag goes up, so that hecho being true means valor is final.
    fin->valor = std::move(v);
    fin->hecho = true;
}

// The same bridge for sheets that end without a value: the flag alone tells that the sheet closed.
QCoro::Task<void> recogerHojaDeCaja(QCoro::Task<void> tarea, std::shared_ptr<bool> fin) {
    co_await tarea;
    *fin = true;
}

using RespuestaDeClientes = std::optional<std::vector<ClienteTienda>>;

// Turns a promised answer into what a search operation gives. An empty optional stands for a
// failed search and comes out as a network ApiException; an empty vector is a search that found
// nobody.
QCoro::Task<std::vector<ClienteTienda>> esperarClientesDeCaja(QFuture<RespuestaDeClientes> f) {
    const RespuestaDeClientes r = co_await f;
    if (!r) {
        throw ApiException(QStringLiteral("Sin conexión"), std::nullopt, ApiErrorType::network);
    }
    co_return *r;
}

// A customer search whose answers the test gives, in any order.
struct BuscadorDeCaja {
    // Texts searched, in the order asked. Entry i belongs to promesas[i], as op() adds to both
    // lists in the same call.
    QStringList pedidos;
    // Kept after being answered, so the indexes used by responder() do not shift. A promise left
    // unanswered keeps its search running.
    std::vector<std::shared_ptr<QPromise<RespuestaDeClientes>>> promesas;

    // The returned callable keeps a pointer to this object, which therefore must stay in place and
    // outlive the dialog that searches with it.
    BuscarClientes op() {
        return [this](QString texto) {
            pedidos << texto;
            auto p = std::make_shared<QPromise<RespuestaDeClientes>>();
            // Marks the future as started before anyone awaits it; QFuture relies on that state to
            // know a computation is under way.
            p->start();
            promesas.push_back(p);
            return esperarClientesDeCaja(p->future());
        };
    }
    // Answers the i-th search, counted from 0, once. An index with no search behind it throws
    // std::out_of_range from at(), which fails the test.
    void responder(std::size_t i, RespuestaDeClientes r) {
        promesas.at(i)->addResult(std::move(r));
        promesas.at(i)->finish();
        // The coroutine waiting on the future resumes from the event loop, not inside finish().
        // Several rounds let it resume and let the dialog handle what that posts in turn.
        for (int vuelta = 0; vuelta < 5; ++vuelta) {
            QCoreApplication::processEvents();
        }
    }
};

// Builds a found customer. The phone is the same for them all, so tests tell customers apart by
// numero, which is also the tail of the result's widget name, as in
// cobrar-encontrado-593991234567.
ClienteTienda clienteDeCaja(const char* numero, std::optional<QString> nombre,
                            std::optional<QString> cedula = std::nullopt, qint64 compras = 0) {
    ClienteTienda c;
    c.numero = QString::fromLatin1(numero);
    c.telefono = QStringLiteral("0991234567");
    c.nombre = std::move(nombre);
    c.identificacion = std::move(cedula);
    c.compras = compras;
    return c;
}

// Common ground for the dialog tests: a window to open them on, lookups by widget name, and typing
// and clicking that let the event loop run afterwards. The dialogs run as detached coroutines, so
// tests act on the widgets and then read the shared result.
class CajaDialogosTest : public ConUsuario {
protected:
    // Runs before SetUp, so the theme is in place when the window is built. It needs the
    // application object to exist already.
    CajaDialogosTest() { AppTheme::light().apply(*qApp); }

    void SetUp() override {
        // The base goes first here and last in TearDown, so the window lives entirely within what
        // the base sets up.
        ConUsuario::SetUp();
        ventana = ventanaConColumna(QSize(1280, 900));
    }

    void TearDown() override {
        // Destroyed here and not with the members: dialogs in the window may still hold operations
        // that point to buscador or to a derived fixture's ops, which are alive until the fixture
        // itself is destroyed.
        ventana.reset();
        ConUsuario::TearDown();
    }

    // Finds an open sheet by name. A missing one records a failure but does not stop the test, so
    // the helpers below call it just to check that their dialog opened, and a caller that uses the
    // pointer may get null.
    AppSheet* hoja(const char* clave) {
        AppSheet* h = en_pantalla::hojaEn(ventana.get(), clave);
        EXPECT_NE(h, nullptr) << clave;
        return h;
    }

    // Opens the payment dialog and returns at once, with the result to come in the shared state.
    // Without a search operation it uses buscador, whose answers the test gives by hand. The
    // dialog gets the manual clock, so its search pause passes only when a test advances e.reloj.
    std::shared_ptr<FinDeCaja<Cobro>> cobrar(DatosDelCobro datos, BuscarClientes buscar = {}) {
        if (!buscar) {
            buscar = buscador.op();
        }
        auto fin = std::make_shared<FinDeCaja<Cobro>>();
        // The dialog's coroutine runs up to its first wait inside this call, which is why the
        // sheet can be looked up right after it.
        recogerDeCaja(
            DialogoCobrar::pedir(ventana.get(), std::move(datos), std::move(buscar), e.reloj), fin);
        hoja("cobrar");
        return fin;
    }

    QLineEdit* campo(const char* clave) { return requerido<QLineEdit>(ventana.get(), clave); }
    QPushButton* boton(const char* clave) { return requerido<QPushButton>(ventana.get(), clave); }
    QLabel* linea(const char* clave) { return requerido<QLabel>(ventana.get(), clave); }

    // Types into a field the way a user would and lets the dialog react before returning.
    void teclear(const char* clave, const QString& texto) {
        QLineEdit* c = campo(clave);
        c->setFocus();
        // QTest types only ASCII keys; other text goes in as pasted.
        bool ascii = true;
        for (const QChar ch : texto) {
            ascii = ascii && ch.unicode() < 128;
        }
        if (ascii) {
            escribirEn(c, texto);
        } else {
            // insert() writes at the cursor and leaves the old text, so the field is emptied
            // first.
            c->clear();
            c->insert(texto);
        }
        QCoreApplication::processEvents();
    }

    // Clicks through the button itself, so a disabled one does nothing. The rounds after it give a
    // coroutine woken by the click time to resume, so that the result or the next sheet can be
    // checked.
    void pulsar(const char* clave) {
        boton(clave)->click();
        for (int vuelta = 0; vuelta < 5; ++vuelta) {
            QCoreApplication::processEvents();
        }
    }

    template <class T>
    void esperarFin(const std::shared_ptr<FinDeCaja<T>>& fin) {
        // ASSERT leaves only this helper, not the test that called it. On a timeout valor is still
        // empty, so the ASSERT_TRUE(fin->valor) that usually follows is what stops the test before
        // the value is read.
        ASSERT_TRUE(waitFor([&] { return fin->hecho; }));
    }

    // Gives the captions of the note buttons in child order, so comparing the list checks which
    // notes are offered and also their order.
    QStringList textosDeBilletes() {
        QStringList chips;
        auto* fila = requerido<QWidget>(ventana.get(), "cobrar-billetes");
        for (QPushButton* b : fila->findChildren<QPushButton*>()) {
            chips << b->text();
        }
        return chips;
    }

    // Takes a shot at a wide and a narrow width and puts the window back to 1280, so the checks
    // that follow see the usual layout. With nombre "cobrar" the files are caja-cobrar-1280.png
    // and caja-cobrar-600.png.
    void capturaEnDosAnchos(const char* clave, const char* nombre) {
        for (const int ancho : {1280, 600}) {
            ventana->resize(ancho, 900);
            // The condition never holds, so the wait runs to its limit: a pause with the event
            // loop running, in which the resized layout settles before the shot.
            waitFor([&] { return false; }, 50);
            const QByteArray archivo =
                QByteArray("caja-") + nombre + "-" + QByteArray::number(ancho) + ".png";
            en_pantalla::capturar(ventana.get(), archivo.constData());
        }
        ventana->resize(1280, 900);
        (void)clave;
    }

    std::unique_ptr<QWidget> ventana;
    // Its address goes into the operation made by op(), so it has to be a member and not a local
    // of cobrar().
    BuscadorDeCaja buscador;
};

// ---- payment

TEST_F(CajaDialogosTest, cobrarBilletesVueltoYFalta) {
    // The notes offered are those above the total, three at most: 7.25 gets 10, 20 and 50 but not
    // 100, 60 leaves only 100, and 150 is more than any of them, so just the exact amount remains.
    for (const auto& [total, chips] : std::vector<std::pair<double, QStringList>>{
             {7.25, {"Justo", "$10", "$20", "$50"}}, {60, {"Justo", "$100"}}, {150, {"Justo"}}}) {
        auto fin = cobrar({.total = total});
        EXPECT_EQ(textosDeBilletes(), chips) << total;
        pulsar("cobrar-volver");
        esperarFin(fin);
        // Going back ends the dialog with no value, which is how a caller tells it from a
        // confirmed payment.
        EXPECT_FALSE(fin->valor);
    }

    auto fin = cobrar({.total = 12.5});
    EXPECT_NE(en_pantalla::textosDe(hoja("cobrar")).indexOf("Cobrar $12,50"), -1);
    EXPECT_EQ(textosDeBilletes(), (QStringList{"Justo", "$20", "$50", "$100"}));
    // With no cash typed there is no change to show, so the line stays hidden.
    EXPECT_FALSE(linea("cobrar-vuelto")->isVisible());
    // The button's name carries the amount as it will be written in the field, with a comma and
    // two decimals. 20 less 12.5 leaves the 7,50 of change checked below.
    pulsar("cobrar-billete-20,00");
    EXPECT_EQ(campo("cobrar-recibido")->text(), "20,00");
    EXPECT_EQ(linea("cobrar-vuelto")->text(), "Vuelto: $7,50");
    EXPECT_TRUE(boton("cobrar-confirmar")->isEnabled());

    // 10 against 12.5 is 2.50 short: the same line turns into an error and the sale cannot be
    // confirmed.
    teclear("cobrar-recibido", "10");
    EXPECT_EQ(linea("cobrar-vuelto")->text(), "No alcanza: faltan $2,50");
    EXPECT_EQ(linea("cobrar-vuelto")->property("rol").toString(), "error");
    EXPECT_FALSE(boton("cobrar-confirmar")->isEnabled());
    capturaEnDosAnchos("cobrar", "cobrar");

    // Cash typed stays when another method is chosen, and counts only for cash.
    teclear("cobrar-recibido", "5");
    pulsar("cobrar-forma-transferencia");
    EXPECT_FALSE(campo("cobrar-recibido")->isVisible());
    EXPECT_FALSE(linea("cobrar-vuelto")->isVisible());
    // The 5 typed before would be too little in cash, yet it does not block a transfer.
    EXPECT_TRUE(boton("cobrar-confirmar")->isEnabled());
    pulsar("cobrar-forma-efectivo");
    EXPECT_EQ(campo("cobrar-recibido")->text(), "5");
    pulsar("cobrar-forma-transferencia");
    pulsar("cobrar-confirmar");
    esperarFin(fin);
    ASSERT_TRUE(fin->valor);
    EXPECT_EQ(fin->valor->formaPago, "transferencia");
    // The 5 is still in the hidden field but must not travel with a transfer.
    EXPECT_FALSE(fin->valor->recibido);
}

TEST_F(CajaDialogosTest, cobrarConCuponElVueltoNegativoNoDetiene) {
    // With a coupon the total shown is not final, so too little cash cannot be judged here. 10
    // less 12.5 is shown as a plain change of -2,50, and confirming stays possible, unlike the
    // same amounts without a coupon.
    auto fin = cobrar({.total = 12.5, .conCupon = true});
    EXPECT_NE(en_pantalla::textosDe(hoja("cobrar"))
                  .indexOf("Con el cupón, el total final lo da el servidor al cobrar."),
              -1);
    teclear("cobrar-recibido", "10");
    EXPECT_EQ(linea("cobrar-vuelto")->text(), "Vuelto: $-2,50");
    EXPECT_TRUE(boton("cobrar-confirmar")->isEnabled());
    pulsar("cobrar-confirmar");
    esperarFin(fin);
    ASSERT_TRUE(fin->valor);
    EXPECT_EQ(fin->valor->recibido, 10);
}

TEST_F(CajaDialogosTest, cobrarLeeLaPlataComoSeEscribe) {
    struct Caso {
        double total;
        const char* recibe;
        // Empty when the change line must stay hidden.
        std::optional<QString> vuelto;
        // Empty when the typed text is not read as an amount.
        std::optional<double> recibido;
    };
    // The comma marks the decimals. 12,345 is kept as 12.345 while its change of 2.345 is shown
    // rounded to 2,35. A dot for thousands is not read at all, so there is neither change nor cash
    // received. An exact payment still shows its line, with $0.
    for (const Caso& c : std::vector<Caso>{
             {10, "12,345", QStringLiteral("Vuelto: $2,35"), 12.345},
             {10, "1.234,56", std::nullopt, std::nullopt},
             {12.5, "12,50", QStringLiteral("Vuelto: $0"), 12.5},
         }) {
        auto fin = cobrar({.total = c.total});
        teclear("cobrar-recibido", QString::fromUtf8(c.recibe));
        QLabel* vuelto = linea("cobrar-vuelto");
        EXPECT_EQ(vuelto->isVisible() ? std::optional<QString>(vuelto->text()) : std::nullopt,
                  c.vuelto)
            << c.recibe;
        // Text that cannot be read counts as no cash given, not as too little, so it does not
        // block the sale.
        EXPECT_TRUE(boton("cobrar-confirmar")->isEnabled());
        pulsar("cobrar-confirmar");
        esperarFin(fin);
        ASSERT_TRUE(fin->valor);
        EXPECT_EQ(fin->valor->recibido, c.recibido) << c.recibe;
        // Blank customer fields give only the method and the cash.
        EXPECT_FALSE(fin->valor->nombre);
        EXPECT_FALSE(fin->valor->telefono);
        EXPECT_FALSE(fin->valor->identificacion);
    }
}

TEST_F(CajaDialogosTest, cobrarRevisaLaIdentificacion) {
    auto fin = cobrar(
        {.total = 5, .nombre = QStringLiteral("Ana"), .telefono = QStringLiteral("0991234567")});
    EXPECT_EQ(campo("cobrar-cliente-nombre")->text(), "Ana");
    // The two numbers used here differ only in the last digit, the check digit. Doubling the 1st,
    // 3rd, 5th, 7th and 9th digits of 171234567, less 9 when over 9, and adding the rest gives 35,
    // so 5 completes the next ten and 8 does not.
    teclear("cobrar-cliente-cedula", "1712345678");
    pulsar("cobrar-confirmar");
    QLabel* error = linea("cobrar-cliente-cedula-error");
    EXPECT_TRUE(error->isVisible());
    EXPECT_EQ(error->text(), "Esa cédula no es válida: revisa los números.");
    // A wrong number keeps the dialog open with its error under the field, and nothing has been
    // returned yet.
    EXPECT_FALSE(fin->hecho);
    capturaEnDosAnchos("cobrar", "cobrar-cedula");
    // Editing hides the error at once, without waiting for another confirmation. Spaces, dots and
    // hyphens are dropped from the value returned, so this goes out as 1712345675.
    teclear("cobrar-cliente-cedula", " 171.234-5675 ");
    EXPECT_FALSE(error->isVisible());
    pulsar("cobrar-confirmar");
    esperarFin(fin);
    ASSERT_TRUE(fin->valor);
    EXPECT_EQ(fin->valor->identificacion, "1712345675");
    EXPECT_EQ(fin->valor->nombre, "Ana");
    EXPECT_EQ(fin->valor->telefono, "0991234567");
    EXPECT_EQ(fin->valor->formaPago, "efectivo");
    // Cash is the method unless another is chosen, and leaving the amount blank is allowed: the
    // payment then carries no cash received.
    EXPECT_FALSE(fin->valor->recibido);
}

TEST_F(CajaDialogosTest, cobrarBuscaConPausaYSoloLoVigente) {
    auto fin = cobrar({.total = 5});
    // One letter is too short to search, however long the pause lasts.
    teclear("cobrar-buscar", "a");
    e.reloj.advance(1000ms);
    EXPECT_TRUE(buscador.pedidos.isEmpty());
    // Enter in the search confirms nothing.
    QTest::keyClick(campo("cobrar-buscar"), Qt::Key_Return);
    QCoreApplication::processEvents();
    EXPECT_FALSE(fin->hecho);

    // Four letters 100 ms apart: one search, 350 ms after the last.
    QLineEdit* buscar = campo("cobrar-buscar");
    buscar->clear();
    for (const QChar c : QStringLiteral("anab")) {
        QTest::keyClick(buscar, c.toLatin1());
        e.reloj.advance(100ms);
    }
    EXPECT_TRUE(buscador.pedidos.isEmpty());
    // The loop already advanced 100 ms after the last letter, so this makes 349, one short of the
    // pause, and the next step reaches 350 exactly.
    e.reloj.advance(249ms);
    EXPECT_TRUE(buscador.pedidos.isEmpty());
    e.reloj.advance(1ms);
    EXPECT_EQ(buscador.pedidos, QStringList{"anab"});
    // The search has been asked but not answered, so the busy mark shows.
    EXPECT_TRUE(requerido<QWidget>(ventana.get(), "cobrar-buscando")->isVisible());

    // "an" then "ana": the answer for "ana" shows; the late failure of "an" is dropped.
    escribirEn(buscar, QStringLiteral("an"));
    e.reloj.advance(350ms);
    escribirEn(buscar, QStringLiteral("ana"));
    e.reloj.advance(350ms);
    // Checked with ASSERT because the answers below go by index: 0 is "anab", 1 is "an" and 2 is
    // "ana".
    ASSERT_EQ(buscador.pedidos, (QStringList{"anab", "an", "ana"}));
    // A good answer to an outdated search is dropped too, so its customer must not appear.
    buscador.responder(0, std::vector<ClienteTienda>{clienteDeCaja("593990000001", t("Otro"))});
    EXPECT_EQ(findByName<QWidget>(ventana.get(), "cobrar-encontrado-593990000001"), nullptr);
    buscador.responder(2, std::vector<ClienteTienda>{
                              clienteDeCaja("593991234567", t("Ana"), t("1712345675"), 3),
                              clienteDeCaja("593987654321", t("Juliana"), std::nullopt, 1)});
    // The newest search ended: the busy mark goes although "an" still runs.
    EXPECT_FALSE(requerido<QWidget>(ventana.get(), "cobrar-buscando")->isVisible());
    // The empty answer makes the search for "an" throw. As a newer search has replaced it, it must
    // neither show a warning nor remove the results for "ana".
    buscador.responder(1, std::nullopt);
    EXPECT_NE(visibleEn<QWidget>(ventana.get(), "cobrar-encontrado-593991234567"), nullptr);
    EXPECT_FALSE(linea("cobrar-aviso-busqueda")->isVisible());
    EXPECT_FALSE(requerido<QWidget>(ventana.get(), "cobrar-buscando")->isVisible());
    EXPECT_NE(
        en_pantalla::textosDe(hoja("cobrar")).indexOf("0991234567 · C.I. 1712345675 · 3 compras"),
        -1);
    capturaEnDosAnchos("cobrar", "cobrar-busqueda");

    // Choosing fills the fields and empties the search; an edit afterwards is what goes.
    visibleEn<QPushButton>(ventana.get(), "cobrar-encontrado-593991234567")->click();
    QCoreApplication::processEvents();
    EXPECT_EQ(campo("cobrar-cliente-nombre")->text(), "Ana");
    EXPECT_EQ(campo("cobrar-cliente-telefono")->text(), "0991234567");
    EXPECT_EQ(campo("cobrar-cliente-cedula")->text(), "1712345675");
    EXPECT_EQ(buscar->text(), "");
    EXPECT_EQ(linea("cobrar-elegido")->text(), "Cliente de la tienda: Ana");
    EXPECT_EQ(visibleEn<QWidget>(ventana.get(), "cobrar-encontrado-593991234567"), nullptr);
    teclear("cobrar-cliente-nombre", "Ana Pérez");
    pulsar("cobrar-confirmar");
    esperarFin(fin);
    ASSERT_TRUE(fin->valor);
    EXPECT_EQ(fin->valor->nombre, "Ana Pérez");
    EXPECT_EQ(fin->valor->identificacion, "1712345675");
}

TEST_F(CajaDialogosTest, cobrarBuscaEnElServidor) {
    // Here the search goes through the real data source to the loopback server. The dialog's
    // operation refers to this local, so the dialog has to end before the test does.
    TiendaRemoteDataSource tienda(e.api);
    // Answers queued for the same path and used in order: the first search finds nobody and the
    // second fails.
    e.server.enCola("GET", "/api/admin/tienda/clientes",
                    {{.status = 200, .body = R"({"data":[]})"},
                     {.status = 500, .body = R"({"message":"Falló"})"}});
    auto fin = cobrar({.total = 5}, [&tienda](QString texto) { return tienda.clientes(texto); });
    teclear("cobrar-buscar", "ana");
    e.reloj.advance(350ms);
    // The manual clock only starts the search; the request itself travels over a real socket, so
    // the answer is waited for in real time.
    ASSERT_TRUE(waitFor([&] { return linea("cobrar-aviso-busqueda")->isVisible(); }));
    EXPECT_EQ(linea("cobrar-aviso-busqueda")->text(), "Nadie con «ana». Escribe sus datos abajo.");
    const std::optional<Peticion> pedida = ultimaPeticion(
        e.server, [](const Peticion& p) { return p.path == "/api/admin/tienda/clientes"; });
    ASSERT_TRUE(pedida);
    EXPECT_EQ(pedida->query, "buscar=ana");
    teclear("cobrar-buscar", "anita");
    e.reloj.advance(350ms);
    // A server error with status 500 gives the same notice as a lost connection: either way the
    // customer is typed by hand. The text is compared because the line was already visible from
    // the first search.
    ASSERT_TRUE(waitFor([&] {
        return linea("cobrar-aviso-busqueda")->text() ==
               "Sin conexión no se puede buscar: escribe sus datos abajo.";
    }));
    // Closing the dialog and waiting for its end lets go of the operation while tienda still
    // exists.
    pulsar("cobrar-volver");
    esperarFin(fin);
    EXPECT_FALSE(fin->valor);
}

// ---- discount and partner

TEST_F(CajaDialogosTest, descuentoLeeSoloLoQueSirve) {
    // Opens a new discount dialog on an amount of 3, so each part below starts from the default, a
    // percentage.
    const auto pedir = [this] {
        auto fin = std::make_shared<FinDeCaja<DescuentoElegido>>();
        recogerDeCaja(DialogoDescuento::pedir(ventana.get(), 3), fin);
        hoja("desc");
        return fin;
    };
    auto fin = pedir();
    EXPECT_EQ(linea("desc-nota")->text(), "Sobre $3.");
    capturaEnDosAnchos("desc", "descuento");
    // A percentage above 100 and one of zero are both refused: the dialog stays open and returns
    // nothing.
    for (const char* malo : {"100,01", "0"}) {
        teclear("desc-valor", QString::fromLatin1(malo));
        pulsar("desc-listo");
        EXPECT_FALSE(fin->hecho) << malo;
    }
    teclear("desc-valor", "12,5");
    pulsar("desc-listo");
    esperarFin(fin);
    ASSERT_TRUE(fin->valor);
    EXPECT_EQ(fin->valor->tipo, "porcentaje");
    EXPECT_EQ(fin->valor->valor, 12.5);

    fin = pedir();
    pulsar("desc-monto");
    // 5 is more than the 3 it applies to, and still goes through: the dialog does not limit a
    // fixed amount to the sale.
    teclear("desc-valor", "5");
    pulsar("desc-listo");
    esperarFin(fin);
    ASSERT_TRUE(fin->valor);
    EXPECT_EQ(fin->valor->tipo, "monto");
    EXPECT_EQ(fin->valor->valor, 5);

    fin = pedir();
    // Leaves a number in the field to show that switching to a coupon empties it, so that 7 cannot
    // be taken for a code.
    teclear("desc-valor", "7");
    pulsar("desc-cupon");
    EXPECT_EQ(campo("desc-valor")->text(), "");
    EXPECT_EQ(linea("desc-nota")->text(), "Lo revisa el servidor al cobrar.");
    // An empty code is refused, so the dialog stays open.
    pulsar("desc-listo");
    EXPECT_FALSE(fin->hecho);
    teclear("desc-valor", "mama20");
    pulsar("desc-listo");
    esperarFin(fin);
    ASSERT_TRUE(fin->valor);
    EXPECT_EQ(fin->valor->tipo, "cupon");
    // The code is returned in capitals however it was typed.
    EXPECT_EQ(fin->valor->cupon, "MAMA20");

    fin = pedir();
    // Removing the discount ignores what is in the field: the 20 must not come back as a value.
    teclear("desc-valor", "20");
    pulsar("desc-quitar");
    esperarFin(fin);
    ASSERT_TRUE(fin->valor);
    EXPECT_EQ(fin->valor->tipo, "quitar");
    EXPECT_EQ(fin->valor->valor, 0);
    EXPECT_FALSE(fin->valor->cupon);
}

TEST_F(CajaDialogosTest, sociaFiltraYDevuelveLaElegida) {
    const std::vector<SociaCaja> socias{
        {QStringLiteral("Ana María"), "593991234567", "099 123 4567"},
        {QStringLiteral("Juliana"), "593987654321", "098 765 4321"},
        {QStringLiteral("José"), "593900000909", "090 000 0909"},
    };
    // Takes the list and the word for a partner, which goes into the dialog's question: "socia"
    // gives one title and "socio" the other.
    const auto pedir = [this](std::vector<SociaCaja> lista, QString palabra) {
        auto fin = std::make_shared<FinDeCaja<SociaCaja>>();
        recogerDeCaja(DialogoSocia::pedir(ventana.get(), std::move(lista), std::move(palabra)),
                      fin);
        hoja("socia");
        return fin;
    };
    auto fin = pedir(socias, QStringLiteral("socia"));
    EXPECT_NE(en_pantalla::textosDe(hoja("socia")).indexOf("¿Qué socia compra?"), -1);
    // Collects the rows on show in the fixed order of this list, so the result says which rows
    // remain and nothing about their order on screen.
    const auto visibles = [this] {
        QStringList numeros;
        for (const char* n : {"593991234567", "593987654321", "593900000909"}) {
            if (visibleEn<QWidget>(ventana.get(), (QByteArray("socia-") + n).constData())) {
                numeros << QString::fromLatin1(n);
            }
        }
        return numeros;
    };
    const auto filtrar = [&](const char* texto) {
        teclear("socia-buscar", QString::fromUtf8(texto));
        waitFor([] { return false; }, 20);
        return visibles();
    };
    // Matches inside the name and ignores capitals: "ana" is in "Ana María" and also in "Juliana".
    EXPECT_EQ(filtrar("ana"), (QStringList{"593991234567", "593987654321"}));
    capturaEnDosAnchos("socia", "socia");
    // Digits are compared with the phone without its spaces: 099 123 4567 is read as 0991234567,
    // which contains 0991.
    EXPECT_EQ(filtrar("0991"), QStringList{"593991234567"});
    // The three phones begin with 09, but two digits are too few to search by number, so nobody is
    // left.
    EXPECT_EQ(filtrar("09"), QStringList{});
    // Accents count: "Jose" does not find "José".
    EXPECT_EQ(filtrar("Jose"), QStringList{});
    EXPECT_EQ(filtrar("José"), QStringList{"593900000909"});
    visibleEn<QPushButton>(ventana.get(), "socia-593900000909")->click();
    esperarFin(fin);
    ASSERT_TRUE(fin->valor);
    EXPECT_EQ(fin->valor->numero, "593900000909");
    EXPECT_EQ(fin->valor->nombre, "José");

    // With no partners there is nothing to filter, so the search field is not built and a notice
    // takes its place.
    fin = pedir({}, QStringLiteral("socia"));
    EXPECT_EQ(linea("socia-vacio")->text(), "Todavía no tienes socias. Los haces desde Clientes.");
    EXPECT_EQ(findByName<QLineEdit>(ventana.get(), "socia-buscar"), nullptr);
    capturaEnDosAnchos("socia", "socia-vacia");
    pulsar("socia-cancelar");
    esperarFin(fin);
    EXPECT_FALSE(fin->valor);

    fin = pedir({}, QStringLiteral("socio"));
    EXPECT_NE(en_pantalla::textosDe(hoja("socia")).indexOf("¿Qué socio compra?"), -1);
    pulsar("socia-cancelar");
    esperarFin(fin);
}

// ---- the day's sales

tienda::Caja cajaDeHoy(const char* ventas) {
    // The argument must be a whole JSON array. It is the only data in the register, which is all
    // the sales sheet's tests need.
    return tienda::Caja::fromJson(Json::parse(std::string(R"({"hoy":{"ventas":)") + ventas + "}}"));
}

// One sale of each kind the list treats differently: q1 waits to be uploaded and has no number
// yet, s1 is an ordinary sale with a stock warning, s2 is cancelled with a reason, and s3 has a
// payment method the app has no label for.
constexpr const char* kVentasDeHoyPrueba = R"([
  {"id":"q1","numero":0,"total":4,"formaPago":"efectivo","pendiente":true,
   "fecha":"2026-12-19T16:05:00Z","lineas":[{"productoId":"p1","nombre":"Aretes","cantidad":1,"precio":4}]},
  {"id":"s1","numero":12,"total":12.5,"formaPago":"efectivo","cliente":"Ana","vendedor":"Carla",
   "fecha":"2026-12-19T15:30:00Z","stockPorRevisar":"Revisa el stock de Aretes",
   "lineas":[{"productoId":"p1","nombre":"Aretes","variante":"Dorado","cantidad":2,"precio":6.25}]},
  {"id":"s2","numero":11,"total":8,"formaPago":"tarjeta","estado":"cancelado","motivo":"Cambió de idea",
   "fecha":"2026-12-19T15:00:00Z","lineas":[{"productoId":"p2","nombre":"Collar","cantidad":1,"precio":8}]},
  {"id":"s3","numero":10,"total":3,"formaPago":"cripto",
   "fecha":"2026-12-19T14:00:00Z","lineas":[{"productoId":"p3","nombre":"Bolsa","cantidad":1,"precio":3}]}
])";

// Records what the sheet asks for and decides whether cancelling works. The operations below hold
// a pointer to it, so it must outlive the sheet.
struct AnulacionesDeCaja {
    // Sale id and reason of each attempt, including the refused ones.
    std::vector<std::pair<QString, QString>> hechas;
    // While set, cancelling fails with this message; resetting it makes the next attempt succeed.
    std::optional<QString> rechazo;
    QStringList recibos;
};

QCoro::Task<void> anularDePrueba(AnulacionesDeCaja* a, VentaCaja v, QString motivo) {
    // Noted before the refusal is thrown, so a test can wait for the attempt even when it fails.
    a->hechas.emplace_back(v.id, motivo);
    if (a->rechazo) {
        throw ApiException(*a->rechazo, 409, ApiErrorType::server);
    }
    co_return;
}

QCoro::Task<void> reciboDePrueba(AnulacionesDeCaja* a, VentaCaja v) {
    a->recibos << v.id;
    co_return;
}

class VentasDeHoyTest : public CajaDialogosTest {
protected:
    // Opens the day's sales with operations that write to ops; puede says whether the user may
    // cancel. The flag returned turns true when the sheet closes.
    std::shared_ptr<bool> abrirHoy(const tienda::Caja& caja, bool puede) {
        auto fin = std::make_shared<bool>(false);
        recogerHojaDeCaja(
            VentasDeHoy::abrir(
                ventana.get(), caja, puede,
                [this](VentaCaja v, QString m) { return anularDePrueba(&ops, std::move(v), m); },
                [this](VentaCaja v) { return reciboDePrueba(&ops, std::move(v)); }),
            fin);
        hoja("hoy");
        return fin;
    }

    AnulacionesDeCaja ops;
};

TEST_F(VentasDeHoyTest, sinVentas) {
    abrirHoy(cajaDeHoy("[]"), true);
    EXPECT_EQ(linea("hoy-resumen")->text(), "0 ventas · $0");
    EXPECT_EQ(linea("hoy-vacio")->text(), "Todavía no hay ventas hoy.");
    // With no sales the split by payment method is left out altogether, not shown empty.
    EXPECT_EQ(findByName<QLabel>(ventana.get(), "hoy-por-forma"), nullptr);
}

TEST_F(VentasDeHoyTest, resumenTarjetasYQuienPuedeAnular) {
    abrirHoy(cajaDeHoy(kVentasDeHoyPrueba), true);
    // The cancelled 8 is left out and the pending sale counts: 4 + 12.5 + 3 is 19.5 over three
    // sales.
    EXPECT_EQ(linea("hoy-resumen")->text(), "3 ventas · $19,50");
    // Cash adds 4 and 12.5. There is no card entry, as the only card sale is cancelled, and the
    // unknown method appears under its raw name.
    EXPECT_EQ(linea("hoy-por-forma")->text(), "Efectivo: $16,50 · cripto: $3");
    EXPECT_TRUE(linea("venta-s2-cabeza")->font().strikeOut());
    EXPECT_FALSE(linea("venta-s1-cabeza")->font().strikeOut());
    EXPECT_EQ(linea("venta-s2-anulada")->text(), "Anulada: Cambió de idea");
    EXPECT_TRUE(linea("venta-q1-cabeza")->text().startsWith("Pendiente de subir · "));
    EXPECT_NE(findByName<QPushButton>(ventana.get(), "venta-recibo-q1"), nullptr);
    // A sale still waiting to be uploaded can give a receipt but cannot be cancelled, and one
    // already cancelled cannot be cancelled again.
    EXPECT_EQ(findByName<QPushButton>(ventana.get(), "venta-anular-q1"), nullptr);
    EXPECT_EQ(findByName<QPushButton>(ventana.get(), "venta-anular-s2"), nullptr);
    EXPECT_NE(findByName<QPushButton>(ventana.get(), "venta-anular-s1"), nullptr);
    EXPECT_TRUE(linea("venta-s3-detalle")->text().endsWith(" · cripto"));
    EXPECT_EQ(linea("venta-s1-stock")->text(), "Revisa el stock de Aretes");
    pulsar("venta-recibo-s1");
    EXPECT_EQ(ops.recibos, QStringList{"s1"});
    capturaEnDosAnchos("hoy", "ventas-de-hoy");
}

TEST_F(VentasDeHoyTest, unaSolaVentaDeEfectivoYUnaAnulada) {
    // Covers the singular "1 venta" and a cancellation without a reason, which shows the bare word
    // with no colon after it.
    abrirHoy(cajaDeHoy(R"([{"id":"a","numero":2,"total":12.5,"formaPago":"efectivo"},
        {"id":"b","numero":1,"total":8,"formaPago":"tarjeta","estado":"cancelado"}])"),
             true);
    EXPECT_EQ(linea("hoy-resumen")->text(), "1 venta · $12,50");
    EXPECT_EQ(linea("hoy-por-forma")->text(), "Efectivo: $12,50");
    EXPECT_EQ(linea("venta-b-anulada")->text(), "Anulada");
}

TEST_F(VentasDeHoyTest, unAgenteNoVeAnularNiPuedeAnular) {
    const tienda::Caja caja = cajaDeHoy(kVentasDeHoyPrueba);
    abrirHoy(caja, false);
    for (const char* id : {"s1", "s3", "q1"}) {
        EXPECT_EQ(findByName<QPushButton>(ventana.get(),
                                          QStringLiteral("venta-anular-") + QLatin1String(id)),
                  nullptr);
    }
    auto* hoy = requerido<VentasDeHoy>(ventana.get(), "hoy-contenido");
    // Calls the method directly, as the button is not there to click. The permission is checked in
    // the method too, so no question opens and no operation runs.
    hoy->anularVenta(QStringLiteral("s1"));
    QCoreApplication::processEvents();
    EXPECT_EQ(findByName<AppSheet>(ventana.get(), "anular"), nullptr);
    EXPECT_TRUE(ops.hechas.empty());
}

TEST_F(VentasDeHoyTest, anularConMotivoRecortadoVolverYRechazo) {
    abrirHoy(cajaDeHoy(kVentasDeHoyPrueba), true);
    pulsar("venta-anular-s1");
    AppSheet* dialogo = hoja("anular");
    ASSERT_NE(dialogo, nullptr);
    EXPECT_NE(en_pantalla::textosDe(dialogo).indexOf("¿Anular la venta n.º 12?"), -1);
    // A reason is required, so the button stays disabled while the field is empty.
    EXPECT_FALSE(boton("anular-si")->isEnabled());
    capturaEnDosAnchos("anular", "anular");
    // Backing out of the question must leave no attempt recorded.
    pulsar("anular-no");
    waitFor([&] { return !dialogo->isVisible(); });
    EXPECT_TRUE(ops.hechas.empty());

    // From here the operation refuses, which shows that the sheet changes nothing until the
    // cancellation has succeeded.
    ops.rechazo = QStringLiteral("Esa venta ya se cerró en caja.");
    pulsar("venta-anular-s1");
    hoja("anular");
    teclear("anular-motivo", "  roto  ");
    pulsar("anular-si");
    ASSERT_TRUE(waitFor([&] { return !ops.hechas.empty(); }));
    ASSERT_TRUE(waitFor([&] { return en_pantalla::snackDeErrorEn(ventana.get()); }));
    EXPECT_EQ(en_pantalla::snackDe(ventana.get()), "Esa venta ya se cerró en caja.");
    // After a refusal the sale stays as it was and keeps its button, so it can be tried again.
    EXPECT_FALSE(linea("venta-s1-cabeza")->font().strikeOut());
    EXPECT_NE(findByName<QPushButton>(ventana.get(), "venta-anular-s1"), nullptr);

    ops.rechazo.reset();
    pulsar("venta-anular-s1");
    hoja("anular");
    teclear("anular-motivo", "  roto  ");
    pulsar("anular-si");
    // Two, because the refused attempt was recorded as well.
    ASSERT_TRUE(waitFor([&] { return ops.hechas.size() == 2; }));
    // The spaces around the reason are removed before it is sent.
    EXPECT_EQ(ops.hechas.back(), std::make_pair(QStringLiteral("s1"), QStringLiteral("roto")));
    // The label is looked up again on each try, since it exists only once the cancellation has
    // gone through.
    ASSERT_TRUE(waitFor([&] {
        QLabel* l = visibleEn<QLabel>(ventana.get(), "venta-s1-anulada");
        return l && l->text() == "Anulada: roto";
    }));
    EXPECT_TRUE(visibleEn<QLabel>(ventana.get(), "venta-s1-cabeza")->font().strikeOut());
    EXPECT_EQ(visibleEn<QPushButton>(ventana.get(), "venta-anular-s1"), nullptr);
    // The totals follow at once: without the 12.5 of s1, the 4 and the 3 are left.
    EXPECT_EQ(visibleEn<QLabel>(ventana.get(), "hoy-resumen")->text(), "2 ventas · $7");
}

TEST(AnularConPermiso, preguntaAlUsuarioAlMomento) {
    AdminUser dueno;
    dueno.role = QStringLiteral("owner");
    AdminUser agente;
    agente.role = QStringLiteral("agent");
    // The permission check reads this pointer through a reference, so changing it below changes
    // who is asking without building the operation again.
    const AdminUser* quien = &agente;
    AnulacionesDeCaja ops;
    const AnularVenta anular =
        anularConPermiso([&quien] { return quien; },
                         [&ops](VentaCaja v, QString m) { return anularDePrueba(&ops, v, m); });
    VentaCaja venta;
    venta.id = QStringLiteral("s1");
    // An agent is refused with an exception, before the wrapped operation is reached.
    EXPECT_THROW(esperar(anular(venta, QStringLiteral("roto"))), ApiException);
    // With nobody signed in the answer is also a refusal, not a crash.
    quien = nullptr;
    EXPECT_THROW(esperar(anular(venta, QStringLiteral("roto"))), ApiException);
    EXPECT_TRUE(ops.hechas.empty());
    // The same wrapped operation now lets the owner through, which shows that the user is asked
    // for on each call and not kept from when it was built.
    quien = &dueno;
    esperar(anular(venta, QStringLiteral("roto")));
    ASSERT_EQ(ops.hechas.size(), 1u);
}

// ---- stock reserved for offline sales

struct ApartadosDeCaja {
    // The lines sent in each attempt, failed ones included.
    std::vector<std::vector<LineaParaApartar>> apartados;
    int devueltos = 0;
    std::optional<QString> rechazo;
};

QCoro::Task<void> apartarDePrueba(ApartadosDeCaja* a, std::vector<LineaParaApartar> lineas) {
    // Kept before the failure is thrown, so a refused attempt leaves its lines here too.
    a->apartados.push_back(std::move(lineas));
    if (a->rechazo) {
        throw ApiException(*a->rechazo, std::nullopt, ApiErrorType::network);
    }
    co_return;
}

QCoro::Task<void> devolverDePrueba(ApartadosDeCaja* a) {
    ++a->devueltos;
    if (a->rechazo) {
        throw ApiException(*a->rechazo, std::nullopt, ApiErrorType::network);
    }
    co_return;
}

// A product without stock control, one with its own stock, and one whose stock is in its variants,
// one of them at zero. The %1 takes the reservations already made in this register; an empty text
// leaves an empty array.
constexpr const char* kCajaConStock = R"({"productos":[
  {"id":"p0","nombre":"Bolsa de regalo","controlaStock":false,"stock":9},
  {"id":"p1","nombre":"Aretes de plata","controlaStock":true,"stock":3},
  {"id":"p2","nombre":"Collar","controlaStock":true,"stock":5,"variantes":[
    {"id":"v1","nombre":"Dorado","stock":2},{"id":"v2","nombre":"Plata","stock":0}]}],
  "apartados":[%1]})";

class SinInternetTest : public CajaDialogosTest {
protected:
    // Opens the sheet on that stock. The argument is the inside of a JSON array, so it may be
    // empty or hold one or more objects separated by commas.
    std::shared_ptr<bool> abrirSinInternet(const char* apartados) {
        const QString json = QString::fromUtf8(kCajaConStock).arg(QString::fromUtf8(apartados));
        auto fin = std::make_shared<bool>(false);
        recogerHojaDeCaja(
            SinInternet::abrir(
                ventana.get(), tienda::Caja::fromJson(Json::parse(json.toStdString())),
                [this](std::vector<LineaParaApartar> l) {
                    return apartarDePrueba(&ops, std::move(l));
                },
                [this] { return devolverDePrueba(&ops); }),
            fin);
        hoja("sin-internet");
        return fin;
    }

    // Row keys are the product and the variant joined by a colon, with a hyphen when there is no
    // variant: "p1:-" or "p2:v1".
    QToolButton* mas(const char* clave) {
        return requerido<QToolButton>(ventana.get(),
                                      (QByteArray("apartar-mas-") + clave).constData());
    }
    QToolButton* menos(const char* clave) {
        return requerido<QToolButton>(ventana.get(),
                                      (QByteArray("apartar-menos-") + clave).constData());
    }

    ApartadosDeCaja ops;
};

TEST_F(SinInternetTest, filasTopesYLoQueSeAparta) {
    auto fin = abrirSinInternet("");
    // Nothing to reserve for a product whose stock is not controlled, and a product with variants
    // gets a row for each variant but none of its own.
    EXPECT_EQ(findByName<QWidget>(ventana.get(), "apartar-p0:-"), nullptr);
    EXPECT_EQ(findByName<QWidget>(ventana.get(), "apartar-p2:-"), nullptr);
    for (const char* fila : {"apartar-p1:-", "apartar-p2:v1", "apartar-p2:v2"}) {
        EXPECT_NE(findByName<QWidget>(ventana.get(), QString::fromLatin1(fila)), nullptr) << fila;
    }
    EXPECT_EQ(findByName<QWidget>(ventana.get(), "devolver-todo"), nullptr);
    EXPECT_EQ(en_pantalla::textosDe(ventana.get()).indexOf("Apartado aquí: "), -1);
    EXPECT_EQ(boton("apartar-listo")->text(), "Apartar 0");
    EXPECT_FALSE(boton("apartar-listo")->isEnabled());
    // A variant with no stock cannot go up, and a row at zero cannot go down.
    EXPECT_FALSE(mas("p2:v2")->isEnabled());
    EXPECT_FALSE(menos("p1:-")->isEnabled());
    // One click more than the stock of 3: the button is disabled on reaching it, so the fourth
    // does nothing.
    for (int i = 0; i < 4; ++i) {
        mas("p1:-")->click();
    }
    EXPECT_EQ(linea("apartar-cuantos-p1:-")->text(), "3");
    EXPECT_FALSE(mas("p1:-")->isEnabled());
    menos("p1:-")->click();
    mas("p2:v1")->click();
    // Counts units, not rows: 2 of p1 and 1 of p2's v1.
    EXPECT_EQ(boton("apartar-listo")->text(), "Apartar 3");
    capturaEnDosAnchos("sin-internet", "sin-internet");

    ops.rechazo = QStringLiteral("Sin conexión con el servidor.");
    pulsar("apartar-listo");
    ASSERT_TRUE(waitFor([&] { return en_pantalla::snackDeErrorEn(ventana.get()); }));
    // A failure keeps the sheet open with its counts, so the user can try again without choosing
    // everything anew.
    EXPECT_FALSE(*fin);
    EXPECT_EQ(linea("apartar-cuantos-p1:-")->text(), "2");
    EXPECT_TRUE(boton("apartar-listo")->isEnabled());

    ops.rechazo.reset();
    pulsar("apartar-listo");
    ASSERT_TRUE(waitFor([&] { return *fin; }));
    // The refused attempt and the one that worked; the checks below look at the second.
    ASSERT_EQ(ops.apartados.size(), 2u);
    const std::vector<LineaParaApartar>& lineas = ops.apartados.back();
    // Only rows above zero are sent: v2 is not among them.
    ASSERT_EQ(lineas.size(), 2u);
    EXPECT_EQ(lineas[0].cantidad, 2);
    EXPECT_EQ(lineas[0].productoId, "p1");
    // A product without variants goes with no variant id, not with the hyphen used in its row's
    // key.
    EXPECT_FALSE(lineas[0].varianteId);
    EXPECT_EQ(lineas[1].cantidad, 1);
    EXPECT_EQ(lineas[1].varianteId, "v1");
    EXPECT_EQ(en_pantalla::snackDe(ventana.get()), "Apartado en esta caja.");
    EXPECT_FALSE(en_pantalla::snackDeErrorEn(ventana.get()));
}

TEST_F(SinInternetTest, volverACeroYDevolverTodo) {
    // Starts with 2 units of v1 already reserved here, which is also what makes the button to
    // return them appear.
    auto fin = abrirSinInternet(R"({"productoId":"p2","varianteId":"v1","cantidad":2})");
    mas("p1:-")->click();
    EXPECT_TRUE(boton("apartar-listo")->isEnabled());
    menos("p1:-")->click();
    // What was reserved earlier does not count towards the button, which looks only at what is
    // being added now.
    EXPECT_FALSE(boton("apartar-listo")->isEnabled());
    EXPECT_EQ(linea("apartado-aqui")->text(), "Apartado aquí: 2");
    // The stock is shown as it came, 2, with the reserved units beside it and not subtracted from
    // it.
    EXPECT_EQ(linea("apartar-quedan-p2:v1")->text(), "Quedan 2 · apartadas aquí: 2");
    EXPECT_EQ(linea("apartar-quedan-p1:-")->text(), "Quedan 3");
    capturaEnDosAnchos("sin-internet", "sin-internet-apartado");
    pulsar("devolver-todo");
    ASSERT_TRUE(waitFor([&] { return *fin; }));
    EXPECT_EQ(ops.devueltos, 1);
    // Returning the stock is an operation of its own; it does not go through the one that
    // reserves.
    EXPECT_TRUE(ops.apartados.empty());
    EXPECT_EQ(en_pantalla::snackDe(ventana.get()), "Lo apartado volvió al stock.");
}

}  // namespace
