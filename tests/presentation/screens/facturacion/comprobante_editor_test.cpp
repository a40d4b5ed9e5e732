// The document editor against the loopback server: the dialog and its window, the issuer
// chosen at start-up, the amounts that follow each keystroke in place, the totals, the two
// warnings, the buyer's fields by type and from a registered patient, the service picker, the
// removal of a line, a stored document's lines, the actions and the tax-state card by state,
// leaving with unsaved changes, the XML preview, and the shots.
#include "presentation/screens/facturacion/comprobante_editor.h"

#include "../../../core/firma/certificados_de_prueba.h"
#include "core/firma/certificado.h"
#include "core/firma/firma_del_aparato.h"
#include "core/firma/firma_guardada.h"
#include "core/huella/huella_del_sistema.h"
#include "core/huella/pin_del_aparato.h"
#include "core/theme/app_theme.h"
#include "core/utils/fechas.h"
#include "data/datasources/agenda_remote_datasource.h"
#include "data/datasources/facturacion_remote_datasource.h"
#include "presentation/providers/candado_provider.h"
#include "presentation/widgets/pildora_tenida.h"

#include "en_pantalla.h"
#include "entorno.h"
#include "memory_secure_storage.h"
#include "selector_de_prueba.h"
#include "verificacion_de_prueba.h"
#include "vistazo.h"
#include "widgets.h"

#include <QCalendarWidget>
#include <QClipboard>
#include <QComboBox>
#include <QFile>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

// The server answers by exact path, so a test registers these same strings with `e.server.on` and
// later counts the requests made to them. The draft's path ends in f1, the id that
// documentoGuardado gives its document; the sub-actions (/numerar, /registrar, /enviar and the
// like) are built by appending to it.
const std::string kRutaDelBorrador = "/api/admin/facturacion/comprobantes/f1";
const std::string kRutaDeServicios = "/api/admin/servicios";
const std::string kRutaDePacientes = "/api/admin/agenda/contactos";

// The practice's issuer in production and a professional's in tests with a sales-note book; the
// user is that professional. `mas` replaces or adds members.
FactConfig configDelComprobante(const char* mas = "{}") {
    Json json = Json::parse(R"({
        "modo": "ambos", "miProfesionalId": "p-ana",
        "emisores": [
            {"id": "e-cons", "ruc": "1792345678001", "razonSocial": "CENTRO MÉDICO NORTE S.A.",
             "ambiente": 2},
            {"id": "e-ana", "profesionalId": "p-ana", "profesionalNombre": "Dra. Ana Vera",
             "ruc": "1712345678001", "razonSocial": "VERA ANA", "ambiente": 1,
             "regimen": "rimpe_negocio_popular", "notaVentaAutorizacion": "1129384756"}],
        "catalogos": {
            "tiposId": {"04": "RUC", "05": "Cédula", "06": "Pasaporte", "07": "Consumidor final"},
            "formasPago": {"01": "Efectivo", "19": "Tarjeta de crédito", "20": "Transferencia"},
            "iva": {"0": "0 %", "4": "15 %"}}})");
    // The merge works on whole top-level members. Passing `emisores` with the single e-x therefore
    // drops both issuers above instead of adding a third, which is what the case of unusable
    // issuers relies on.
    json.update(Json::parse(mas));
    return FactConfig::fromJson(json);
}

// A stored document f1 of `tipo` in `estado`, with `mas` merged in.
Json documentoGuardado(const char* tipo, const char* estado, const char* mas = "{}") {
    Json json{
        {"id", "f1"},
        {"emisorId", "e-cons"},
        {"tipo", tipo},
        {"estado", estado},
        {"comprador", {{"tipoId", "05"}, {"id", "1710034065"}, {"nombre", "ROSA QUISPE"}}},
        {"detalles", {{{"descripcion", "Consulta"}, {"cantidad", 1}, {"precioCents", 3000}}}}};
    // A draft has neither number nor issue date; any other state gets both, even an invented one
    // such as the "x" of TheTaxStateCard. Adding them before the merge lets `mas` override them,
    // for instance with a null `numero` to test a download named after the id.
    if (std::string(estado) != "borrador") {
        json["numero"] = "001-002-000000123";
        json["fechaEmision"] = "2026-03-04";
    }
    json.update(Json::parse(mas));
    return json;
}

// Base of the editor tests. A test first tells the loopback server what to answer, then calls
// abrir, which starts the editor's task in `tarea` and leaves the visible widget in `editor`; the
// helpers below look controls up inside that widget. Leaving goes through salir, after which
// `tarea` holds the result: true if something was stored or discarded, false if not.
class EditorDeComprobanteTest : public ConUsuario {
protected:
    EditorDeComprobanteTest() { AppTheme::light().apply(*qApp); }

    // The window has to be active before a test runs: Qt gives keyboard focus to widgets of the
    // active window, and many tests type with simulated keys and check hasFocus. At 1280 by 900
    // the editor opens as a dialog over this window; tests of the narrow form resize it first.
    void SetUp() override {
        ConUsuario::SetUp();
        ventana = ventanaConColumna(QSize(1280, 900));
        ventana->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(ventana.get()));
    }

    // Undoes the set-up in reverse. The window goes first, with the widgets it owns, then the task
    // of the last opening, and then the base class's own state. Tests may end with the editor
    // still open and leave the closing to this.
    void TearDown() override {
        ventana.reset();
        tarea.reset();
        ConUsuario::TearDown();
    }

    // Opens the editor and waits for its form (or, for a stored document, its load).
    EditorComprobante* abrir(const char* tipo, std::optional<QString> id = std::nullopt,
                             const FactConfig& config = configDelComprobante()) {
        // Read before the call because `id` is moved into the editor's task; it only labels the
        // failure message below, telling a stored document from a new one.
        const bool guardado = id.has_value();
        tarea.emplace(abrirComprobante(
            ventana.get(), config, fuente, agenda, std::move(id), QString::fromLatin1(tipo),
            selectorDelEditor,
            FirmaDeFacturas{candadoDelEditor, preferenciasDelEditor, usuarioDelEditor}));
        editor = nullptr;
        EXPECT_TRUE(waitFor([&] {
            // The search covers the top-level windows and not just `ventana`, because the narrow
            // editor lives in a window of its own. The visibility check skips an editor that is
            // still in the widget tree but no longer shown, such as one left from the previous
            // round of a loop.
            for (QWidget* w : QApplication::topLevelWidgets()) {
                if (auto* e = w->findChild<EditorComprobante*>(QStringLiteral("fact-comprobante"));
                    e && e->isVisible()) {
                    editor = e;
                }
            }
            return editor != nullptr;
        }));
        // The form and the actions show on a later turn; a stored document's after its load.
        EXPECT_TRUE(editor && waitFor([&] { return en("fact-formulario") && en("fact-acciones"); }))
            << guardado;
        return editor;
    }

    // Sets the answer to the load of f1, wrapped in the `data` member the client expects. It takes
    // effect for later requests: an editor already open keeps what it loaded, so a test can change
    // the answer first and leave the old document afterwards.
    void servirDocumento(const Json& documento) {
        e.server.on("GET", kRutaDelBorrador, Respuesta{.body = Json{{"data", documento}}.dump()});
    }

    // The visible control of the editor with this key, or null.
    template <class T = QWidget>
    T* en(const std::string& clave) const {
        return visibleEn<T>(editor, clave.c_str());
    }
    // The field once it shows: a form built anew shows on a later turn.
    QLineEdit* campo(const std::string& clave) const {
        QLineEdit* l = nullptr;
        EXPECT_TRUE(waitFor([&] { return (l = en<QLineEdit>(clave)) != nullptr; })) << clave;
        return l;
    }
    // Builds the key from a zero-based line number and a part: 1 and "precio" give
    // "fact-linea-1-precio". The number is the line's present position, so after a removal the
    // same index names another line.
    QLineEdit* deLinea(int i, const char* parte) const {
        return campo("fact-linea-" + std::to_string(i) + "-" + parte);
    }
    // Gives an empty string when the label is not on screen, so a missing row shows up as a failed
    // comparison and not as a crash.
    QString subtotal(int i) const {
        QLabel* l = en<QLabel>("fact-linea-" + std::to_string(i) + "-subtotal");
        return l ? l->text() : QString();
    }

    // Types into the field key by key, as a user does, with the focus in it.
    void teclear(QLineEdit* l, const QString& texto) {
        l->setFocus(Qt::MouseFocusReason);
        QTest::keyClicks(l, texto);
    }

    // Chooses the entry of `codigo` in the choice `clave` with the keys; the form may be built
    // anew on each step, so the choice on screen is looked up again each time.
    void elegir(const std::string& clave, const QString& codigo) {
        for (int paso = 0; paso < 20; ++paso) {
            QComboBox* lista = nullptr;
            ASSERT_TRUE(waitFor([&] { return (lista = en<QComboBox>(clave)) != nullptr; }))
                << clave;
            // The entry is found by its stored code and not by its text, so "04" works whatever
            // the label says. A code that is not offered gives -1 and fails at once.
            const int destino = lista->findData(codigo);
            ASSERT_GE(destino, 0) << codigo.toStdString();
            if (lista->currentIndex() == destino) {
                return;
            }
            lista->setFocus();
            QTest::keyClick(lista, lista->currentIndex() < destino ? Qt::Key_Down : Qt::Key_Up);
            QCoreApplication::processEvents();
        }
        FAIL() << clave;
    }

    // The totals block as "label amount" rows.
    QStringList totales() const {
        QStringList filas;
        auto* bloque = en("fact-totales");
        if (!bloque) {
            return filas;
        }
        const QList<QLabel*> textos = bloque->findChildren<QLabel*>();
        for (int i = 0; i + 1 < textos.size(); i += 2) {
            filas << textos[i]->text() + u' ' + textos[i + 1]->text();
        }
        return filas;
    }

    // The keys of the action buttons, in their order.
    QStringList acciones() const {
        QStringList claves;
        if (auto* fila = en("fact-acciones")) {
            for (QPushButton* b : fila->findChildren<QPushButton*>()) {
                claves << b->objectName();
            }
        }
        return claves;
    }

    // The action once it shows: the row is made anew when the state changes.
    QPushButton* accion(const char* clave) const {
        QPushButton* b = nullptr;
        EXPECT_TRUE(waitFor([&] { return (b = en<QPushButton>(clave)) != nullptr; })) << clave;
        return b;
    }

    // Scrolls the form to its end once what the last change shows has been laid out.
    void hastaElFinal() {
        QTest::qWait(30);
        QScrollBar* barra = editor->findChild<QScrollArea*>()->verticalScrollBar();
        barra->setValue(barra->maximum());
    }

    // The task becoming ready is the sign that the editor has closed. Its result can then be taken
    // once with esperar(std::move(*tarea)), before the next abrir replaces the task.
    bool cerrado() {
        return waitFor([&] { return tarea->isReady(); });
    }

    // Leaves the editor as a user does, without saving: "Cerrar" of an issued document, else
    // the cross and "Salir" when it asks.
    void salir() {
        if (auto* cerrar = en<QPushButton>("fact-salir")) {
            QTest::mouseClick(cerrar, Qt::LeftButton);
        } else {
            QWidget* dondeSale = editor->window();
            QTest::mouseClick(en<QToolButton>("fact-cerrar"), Qt::LeftButton);
            if (editor->cambiado()) {
                AppSheet* pregunta = en_pantalla::hojaEn(dondeSale, "fact-salir-sin-guardar");
                ASSERT_NE(pregunta, nullptr);
                QTest::mouseClick(requerido<QPushButton>(pregunta, "fact-salir-sin-guardar-si"),
                                  Qt::LeftButton);
            }
        }
        ASSERT_TRUE(cerrado());
    }

    // The data sources are the real ones, pointed at the loopback server through the base class's
    // `e`, so these tests cover the requests and the parsing as well as the widgets. The agenda
    // one also takes the test's clock.
    FacturacionRemoteDataSource fuente{e.api};
    AgendaRemoteDataSource agenda{e.api, e.reloj};
    // Stands in for the desktop's save dialog: it records each request in `guardados` and answers
    // with the path in `destino`.
    SelectorDePrueba selector;
    // What the editor gets for its save dialogs; null for a device without them.
    FileSelector* selectorDelEditor = &selector;
    // What signing gets: none here, the signing tests' own there.
    CandadoProvider* candadoDelEditor = nullptr;
    QSettings* preferenciasDelEditor = nullptr;
    // Gives the signed-in user's id to the signing step. Left empty here; a test that needs it
    // sets it before abrir, which hands it to the editor.
    std::function<std::optional<QString>()> usuarioDelEditor;
    std::unique_ptr<QWidget> ventana;
    // Optional because there is no task until the first abrir and because a new opening has to
    // replace the old one in place.
    std::optional<QCoro::Task<bool>> tarea;
    // Points into the widget tree and owns nothing. abrir sets it anew on each call, so read it
    // for the document opened last and not for one closed before.
    EditorComprobante* editor = nullptr;
};

// Covers both shapes of the editor: in a wide window a centred sheet with a size limit, in a
// narrow one a window of its own that takes the full size of the one below.
TEST_F(EditorDeComprobanteTest, ADialogThatAClickOutsideDoesNotCloseAndTheWholeWindowWhenNarrow) {
    ASSERT_NE(abrir("factura"), nullptr);
    auto* hoja = en_pantalla::hojaEn(ventana.get(), "fact-comprobante-hoja");
    ASSERT_NE(hoja, nullptr);
    EXPECT_FALSE(hoja->isBottomSheet());
    EXPECT_FALSE(hoja->options().dismissible);
    EXPECT_LE(hoja->width(), 780);
    EXPECT_LE(hoja->height(), 860);
    // A point near the corner of the veil, away from the sheet. Together with Escape it tries the
    // two usual ways to dismiss a sheet; the short wait gives a wrongly started closing time to
    // show.
    QTest::mouseClick(ventana->findChild<QWidget*>(QStringLiteral("app-sheet-velo")),
                      Qt::LeftButton, {}, QPoint(5, 5));
    QTest::keyClick(hoja, Qt::Key_Escape);
    QTest::qWait(20);
    EXPECT_TRUE(hoja->isVisible());
    // Nothing typed: the cross closes at once, with nothing stored.
    QTest::mouseClick(en<QToolButton>("fact-cerrar"), Qt::LeftButton);
    ASSERT_TRUE(cerrado());
    // False tells the caller that nothing was stored, so a list behind the editor has no reason to
    // load again.
    EXPECT_FALSE(esperar(std::move(*tarea)));

    ventana->resize(420, 860);
    ASSERT_NE(abrir("factura"), nullptr);
    EXPECT_NE(editor->window(), ventana.get());
    EXPECT_TRUE(waitFor([&] { return editor->window()->size() == ventana->size(); }));
    QTest::mouseClick(en<QToolButton>("fact-cerrar"), Qt::LeftButton);
    ASSERT_TRUE(cerrado());
}

// Checks how the start-up issuer is chosen, what the list offers and what follows from it. The
// cases change the configuration or the document's type and open a new document each time.
TEST_F(EditorDeComprobanteTest, ANewDocumentStartsWithItsIssuerAndOneLine) {
    struct Caso {
        const char* nombre;
        const char* tipo;
        const char* config;
        const char* emisor;
        QStringList ofrecidos;
        bool pruebas;
    };
    const QStringList ambos{QStringLiteral("Consultorio · CENTRO MÉDICO NORTE S.A."),
                            QStringLiteral("Dra. Ana Vera · RUC 1712345678001")};
    // In the first case `miProfesionalId` is p-ana, so e-ana is taken though e-cons comes first in
    // the list. With p-otro no issuer matches and the first one stays. For a sales note e-cons is
    // not offered, having no book. e-x is marked unusable, which leaves no issuer, no entries and
    // the "fact-sin-emisor" notice.
    const Caso casos[] = {
        {"the user's own RUC first", "factura", "{}", "e-ana", ambos, true},
        {"else the first offered", "factura", R"({"miProfesionalId": "p-otro"})", "e-cons", ambos,
         false},
        {"a sales note only under a book",
         "nota_venta",
         "{}",
         "e-ana",
         {QStringLiteral("Dra. Ana Vera · RUC 1712345678001")},
         false},
        {"unusable issuers are not offered",
         "factura",
         R"({"emisores": [{"id": "e-x", "ruc": "1", "razonSocial": "X", "usable": false}]})",
         nullptr,
         {},
         false},
    };
    for (const Caso& caso : casos) {
        SCOPED_TRACE(caso.nombre);
        ASSERT_NE(abrir(caso.tipo, std::nullopt, configDelComprobante(caso.config)), nullptr);
        EXPECT_EQ(requerido<QLabel>(editor, "fact-titulo")->text(),
                  std::string(caso.tipo) == "factura" ? QStringLiteral("Nueva factura")
                                                      : QStringLiteral("Nueva nota de venta"));
        EXPECT_FALSE(en("fact-estado"));
        EXPECT_EQ(editor->formulario().emisorId,
                  caso.emisor ? std::optional(QString::fromLatin1(caso.emisor)) : std::nullopt);
        auto* lista = en<QComboBox>("fact-emisor");
        QStringList entradas;
        // The null check covers the case with no issuer to offer, where the choice itself may not
        // be shown; the entries then stay empty, as that case expects.
        for (int i = 0; lista && i < lista->count(); ++i) {
            entradas << lista->itemText(i);
        }
        EXPECT_EQ(entradas, caso.ofrecidos);
        EXPECT_EQ(en("fact-sin-emisor") != nullptr, caso.ofrecidos.isEmpty());
        // The tests-environment warning belongs to invoices: e-ana has `ambiente` 1 in the first
        // and the third case, yet the sales note of the third shows none.
        EXPECT_EQ(en("fact-aviso-pruebas") != nullptr, caso.pruebas);
        ASSERT_EQ(editor->formulario().lineas.size(), 1u);
        EXPECT_EQ(deLinea(0, "cantidad")->text(), QStringLiteral("1"));
        EXPECT_EQ(en("fact-linea-0-iva") != nullptr, std::string(caso.tipo) == "factura");
        EXPECT_FALSE(en("fact-linea-1"));
        salir();
    }
}

// Guards the editing itself: a keystroke must recompute the amounts without rebuilding the row,
// because a rebuilt field would lose the focus and the cursor in the middle of a number.
TEST_F(EditorDeComprobanteTest, EachAmountKeystrokeUpdatesTheLineAndTheTotalsInPlace) {
    ASSERT_NE(abrir("factura"), nullptr);
    // The pointers are kept from before the typing so that they can be compared afterwards; equal
    // pointers prove that the row and the field were updated and not replaced.
    QWidget* fila = en("fact-linea-0");
    QLineEdit* cantidad = deLinea(0, "cantidad");
    QLineEdit* precio = deLinea(0, "precio");
    // A new line starts with the quantity "1"; selecting it makes the first key replace it, so the
    // field ends as "1,5" and not as "11,5".
    cantidad->selectAll();
    teclear(cantidad, QStringLiteral("1,5"));
    teclear(precio, QStringLiteral("10,0"));
    EXPECT_EQ(subtotal(0), QStringLiteral("$15,00"));
    teclear(precio, QStringLiteral("1"));
    // The price is now 10,01: 1.5 times 1001 cents is 1501.5, and the half cent rounds up to 1502.
    EXPECT_EQ(subtotal(0), QStringLiteral("$15,02"));
    EXPECT_EQ(totales(), (QStringList{QStringLiteral("Subtotal IVA 0 % $15,02"),
                                      QStringLiteral("Total $15,02")}));
    // The same row and field, with the focus and the cursor where the typing left them.
    EXPECT_EQ(en("fact-linea-0"), fila);
    EXPECT_EQ(deLinea(0, "precio"), precio);
    EXPECT_TRUE(precio->hasFocus());
    // The cursor sits after the fifth character of "10,01", where the last key left it.
    EXPECT_EQ(precio->cursorPosition(), 5);
    EXPECT_TRUE(editor->cambiado());
    // Only digits, "." and ",".
    teclear(precio, QStringLiteral("a-$ 2"));
    // Of the five keys only the "2" is accepted, and it goes in at the cursor, so "10,01" becomes
    // "10,012".
    EXPECT_EQ(precio->text(), QStringLiteral("10,012"));
}

// The arithmetic of the document as the user sees it. Each case types its lines, then compares the
// line subtotals and the whole block of totals, including which rows are left out: a VAT rate of
// 15 % or a discount has its row only when some line uses it.
TEST_F(EditorDeComprobanteTest, TheLineSubtotalsAndTheTotals) {
    // One line as typed, plus the subtotal expected for it. `iva` is the code of the rate, or null
    // for a sales note, whose lines have no VAT choice.
    struct Renglon {
        const char* cantidad;
        const char* precio;
        const char* descuento;
        const char* iva;
        const char* subtotal;
    };
    struct Caso {
        const char* nombre;
        const char* tipo;
        std::vector<Renglon> lineas;
        QStringList totales;
    };
    // A discount of 7 on a line of 5 stops the subtotal at zero while the discounts row still
    // shows the 7 typed. 15 % of 333 cents is 49.95, shown as 0,50, and 15 % of 10 cents is 1.5,
    // shown as 0,02. With both rates, 2 times 20 less 5 is 35,00, and 35,00 plus 0,10 plus 0,02
    // gives 35,12. On the sales note 3 times 12,50 less 2,50 is 35,00.
    const Caso casos[] = {
        {"a discount past its line",
         "factura",
         {{"1", "5", "7", "0", "$0,00"}},
         {"Subtotal IVA 0 % $0,00", "Descuentos $7,00", "Total $0,00"}},
        {"a quantity without price",
         "factura",
         {{"2", "", "", "0", "$0,00"}},
         {"Subtotal IVA 0 % $0,00", "Total $0,00"}},
        {"the VAT of 333 cents at 15 %",
         "factura",
         {{"1", "3,33", "", "4", "$3,33"}},
         {"Subtotal IVA 0 % $0,00", "Subtotal IVA 15 % $3,33", "IVA 15 % $0,50", "Total $3,83"}},
        {"both rates and a discount",
         "factura",
         {{"2", "20", "5", "0", "$35,00"}, {"1", "0,10", "", "4", "$0,10"}},
         {"Subtotal IVA 0 % $35,00", "Subtotal IVA 15 % $0,10", "Descuentos $5,00",
          "IVA 15 % $0,02", "Total $35,12"}},
        {"a sales note shows no VAT",
         "nota_venta",
         {{"3", "12,5", "2,5", nullptr, "$35,00"}},
         {"Descuentos $2,50", "Total $35,00"}},
    };
    for (const Caso& caso : casos) {
        SCOPED_TRACE(caso.nombre);
        ASSERT_NE(abrir(caso.tipo), nullptr);
        for (std::size_t i = 0; i < caso.lineas.size(); ++i) {
            const Renglon& r = caso.lineas[i];
            // The document opens with one line, so a line is added from the second on; clicking
            // for the first too would leave an empty extra row.
            if (i > 0) {
                QTest::mouseClick(en<QPushButton>("fact-agregar-linea"), Qt::LeftButton);
            }
            const int n = int(i);
            // Removes the initial "1" before typing. The field is looked up again for every key
            // sequence because choosing a VAT rate or adding a line may have built the form anew.
            deLinea(n, "cantidad")->clear();
            teclear(deLinea(n, "cantidad"), QString::fromLatin1(r.cantidad));
            teclear(deLinea(n, "precio"), QString::fromLatin1(r.precio));
            teclear(deLinea(n, "descuento"), QString::fromLatin1(r.descuento));
            if (r.iva) {
                elegir("fact-linea-" + std::to_string(i) + "-iva", QString::fromLatin1(r.iva));
            } else {
                EXPECT_FALSE(en("fact-linea-" + std::to_string(i) + "-iva"));
            }
        }
        // Compared after all lines are in, so that a line added later, or its VAT choice, is shown
        // not to disturb the subtotal of an earlier one.
        for (std::size_t i = 0; i < caso.lineas.size(); ++i) {
            EXPECT_EQ(subtotal(int(i)), QString::fromLatin1(caso.lineas[i].subtotal)) << i;
        }
        EXPECT_EQ(totales(), caso.totales);
        // The form of payment is asked for invoices and not for sales notes.
        EXPECT_EQ(en("fact-forma-pago") != nullptr, std::string(caso.tipo) == "factura");
        salir();
    }
}

// Both limits are inclusive: 50 and 500 exactly bring no warning, one cent more does. The cash
// warning also depends on the form of payment, as the last case shows with the same 500,01 by
// transfer.
TEST_F(EditorDeComprobanteTest, TheFinalConsumerAndCashWarnings) {
    struct Caso {
        const char* nombre;
        const char* tipoId;
        const char* formaPago;
        const char* precio;
        bool consumidor;
        bool efectivo;
    };
    const Caso casos[] = {
        {"final consumer at $50", "07", "01", "50", false, false},
        {"final consumer past $50", "07", "01", "50,01", true, false},
        {"cash at $500", "05", "01", "500", false, false},
        {"cash past $500", "05", "01", "500,01", false, true},
        {"past $500 by transfer", "05", "20", "500,01", false, false},
    };
    for (const Caso& caso : casos) {
        SCOPED_TRACE(caso.nombre);
        ASSERT_NE(abrir("factura"), nullptr);
        // The buyer and the payment are set first and the price is typed last, so the warnings
        // have to follow the amount as it grows key by key and not only a change of choice.
        elegir("fact-tipo-id", QString::fromLatin1(caso.tipoId));
        elegir("fact-forma-pago", QString::fromLatin1(caso.formaPago));
        teclear(deLinea(0, "precio"), QString::fromLatin1(caso.precio));
        EXPECT_EQ(en("fact-aviso-consumidor") != nullptr, caso.consumidor);
        EXPECT_EQ(en("fact-aviso-efectivo") != nullptr, caso.efectivo);
        salir();
    }
    // The warning of a sales note to a final consumer; it blocks nothing.
    ASSERT_NE(abrir("nota_venta"), nullptr);
    elegir("fact-tipo-id", QStringLiteral("07"));
    teclear(deLinea(0, "precio"), QStringLiteral("60"));
    ASSERT_NE(en<QLabel>("fact-aviso-consumidor"), nullptr);
    EXPECT_EQ(
        en<QLabel>("fact-aviso-consumidor")->text(),
        QStringLiteral("Más de $50: no se puede a consumidor final. Pon la cédula o el RUC de "
                       "quien paga."));
    EXPECT_TRUE(accion("fact-guardar")->isEnabled());
}

// The field for the buyer's number changes its label, its allowed characters and its length with
// the type of identification, and the form's value has to stay equal to what the field shows.
TEST_F(EditorDeComprobanteTest, TheIdentificationFieldFollowsItsType) {
    struct Caso {
        const char* tipoId;
        const char* etiqueta;
        const char* escrito;
        const char* queda;
    };
    // The RUC keeps digits up to 13: "17a12345678001999" loses the letter and the last three. The
    // cédula keeps ten: "17-100340659" loses the hyphen and the final 9. The passport takes
    // letters, hyphens and spaces up to 20 characters, which cuts the last text after its "3".
    const Caso casos[] = {
        {"04", "RUC", "17a12345678001999", "1712345678001"},
        {"05", "Cédula", "17-100340659", "1710034065"},
        {"06", "Pasaporte", "AB-123 456 789 012 345 678", "AB-123 456 789 012 3"},
    };
    ASSERT_NE(abrir("factura"), nullptr);
    for (const Caso& caso : casos) {
        SCOPED_TRACE(caso.tipoId);
        elegir("fact-tipo-id", QString::fromLatin1(caso.tipoId));
        QLineEdit* ident = campo("fact-ident");
        ASSERT_NE(ident, nullptr);
        EXPECT_EQ(ident->accessibleName(), QString::fromUtf8(caso.etiqueta));
        // The text of the previous type is still in the field, as far as the new type allows it,
        // and would otherwise stay in front of the keys typed next.
        ident->clear();
        teclear(ident, QString::fromLatin1(caso.escrito));
        EXPECT_EQ(ident->text(), QString::fromLatin1(caso.queda));
        EXPECT_EQ(editor->formulario().ident, QString::fromLatin1(caso.queda));
        EXPECT_FALSE(en("fact-consumidor-final"));
    }
    // What the new type's field cannot hold goes from the form too: the passport's signs first,
    // then what passes the cédula's ten digits.
    elegir("fact-tipo-id", QStringLiteral("05"));
    // The passport "AB-123 456 789 012 3" leaves the digits 1234567890123, and the first ten of
    // them are 1234567890. Cutting to ten characters before filtering would have given "AB-123
    // 456" and so just six digits.
    EXPECT_EQ(campo("fact-ident")->text(), QStringLiteral("1234567890"));
    EXPECT_EQ(editor->formulario().ident, QStringLiteral("1234567890"));

    // The final consumer: no buyer field.
    elegir("fact-tipo-id", QStringLiteral("07"));
    // With the final consumer there is no buyer to describe, so the fields go away and a fixed
    // text takes their place. Look the fields up again after returning to another type.
    EXPECT_FALSE(en("fact-ident"));
    EXPECT_FALSE(en("fact-nombre"));
    EXPECT_FALSE(en("fact-correo"));
    ASSERT_NE(en<QLabel>("fact-consumidor-final"), nullptr);
    EXPECT_EQ(en<QLabel>("fact-consumidor-final")->text(),
              QStringLiteral("CONSUMIDOR FINAL · 9999999999999. Solo hasta $50. No se puede anular "
                             "ni corregir, y el paciente no podrá deducir el gasto."));
}

// Choosing a patient fills the buyer: the type follows the length of the trimmed number and the
// single contact goes to the e-mail or to the phone. A patient without a usable value must not
// wipe what was typed before.
TEST_F(EditorDeComprobanteTest, ARegisteredPatientBecomesTheBuyer) {
    struct Caso {
        const char* cedula;
        const char* contacto;
        const char* tipoAntes;
        const char* tipo;
        const char* correo;
        const char* telefono;
    };
    // The e-mail and phone typed before are "antes@x.ec" and "022".
    const Caso casos[] = {
        {"1712345678001", "ana@x.ec", "05", "04", "ana@x.ec", "022"},
        {" 1710034065 ", "0991234567", "04", "05", "antes@x.ec", "0991234567"},
        {"171003406", "", "07", "05", "antes@x.ec", "022"},
        {"171003406", "  ", "06", "06", "antes@x.ec", "022"},
    };
    for (const Caso& caso : casos) {
        SCOPED_TRACE(caso.cedula);
        // The answer is set before the editor opens, so the patient sheet finds this round's
        // single patient under "conocido-0".
        e.server.on("GET", kRutaDePacientes,
                    Respuesta{.body = Json{{"data",
                                            {{{"nombre", "Rosa Quispe"},
                                              {"cedula", caso.cedula},
                                              {"contacto", caso.contacto}}}}}
                                          .dump()});
        ASSERT_NE(abrir("factura"), nullptr);
        if (std::string(caso.tipoAntes) != "07") {
            elegir("fact-tipo-id", QString::fromLatin1(caso.tipoAntes));
            teclear(campo("fact-correo"), QStringLiteral("antes@x.ec"));
            teclear(campo("fact-telefono"), QStringLiteral("022"));
        } else {
            // The final consumer has no e-mail or phone field, so both are typed first and the
            // type is chosen afterwards. The later checks then show that the form kept the two
            // values while their fields were hidden.
            teclear(campo("fact-correo"), QStringLiteral("antes@x.ec"));
            teclear(campo("fact-telefono"), QStringLiteral("022"));
            elegir("fact-tipo-id", QStringLiteral("07"));
        }
        QTest::mouseClick(en<QPushButton>("fact-elegir-paciente"), Qt::LeftButton);
        AppSheet* hoja = en_pantalla::hojaEn(ventana.get(), "elegir-paciente");
        ASSERT_NE(hoja, nullptr);
        auto* fila = esperarVisible<QAbstractButton>(hoja, "conocido-0");
        ASSERT_NE(fila, nullptr);
        QTest::mouseClick(fila, Qt::LeftButton);
        // The choice comes back on a later turn, so the test waits for the form to hold the name.
        // The server sent "Rosa Quispe"; the editor puts names in capitals.
        ASSERT_TRUE(waitFor([&] { return editor->formulario().nombre == u"ROSA QUISPE"; }));
        EXPECT_EQ(editor->formulario().tipoId, QString::fromLatin1(caso.tipo));
        EXPECT_EQ(campo("fact-ident")->text(), QString::fromLatin1(caso.cedula).trimmed());
        EXPECT_EQ(campo("fact-nombre")->text(), QStringLiteral("ROSA QUISPE"));
        EXPECT_EQ(campo("fact-correo")->text(), QString::fromLatin1(caso.correo));
        EXPECT_EQ(campo("fact-telefono")->text(), QString::fromLatin1(caso.telefono));
        EXPECT_TRUE(editor->cambiado());
        salir();
    }
}

// Three clicks on the same button: a failed fetch, a successful one and one answered from memory.
// The list offered depends on the issuer in the form at the time of the click and not on the one
// at the time of the fetch.
TEST_F(EditorDeComprobanteTest, TheServicePickerOffersTheIssuersServicesAndAsksOnce) {
    e.server.on("GET", kRutaDeServicios, Respuesta{.status = 500, .body = "{}"});
    ASSERT_NE(abrir("factura"), nullptr);
    QTest::mouseClick(en<QPushButton>("fact-agregar-servicio"), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return en("fact-error") != nullptr; }));
    EXPECT_FALSE(ventana->findChild<AppSheet*>(QStringLiteral("fact-servicios")));

    // A failure is not remembered, so the next click asks again and gets this list. Control
    // belongs to p-ana and Ecografía to p-otro; the other two have no professional and suit any
    // issuer.
    e.server.on("GET", kRutaDeServicios, Respuesta{.body = R"({"data": [
        {"id": "s1", "nombre": "Consulta general", "precioCents": 3000},
        {"id": "s2", "nombre": "Control", "precioCents": 2000, "profesionalId": "p-ana"},
        {"id": "s3", "nombre": "Ecografía", "precioCents": 4500, "profesionalId": "p-otro"},
        {"id": "s4", "nombre": "Certificado médico", "precioCents": 1050}]})"});
    QTest::mouseClick(en<QPushButton>("fact-agregar-servicio"), Qt::LeftButton);
    AppSheet* hoja = en_pantalla::hojaEn(ventana.get(), "fact-servicios");
    ASSERT_NE(hoja, nullptr);
    const QString ofrecidos = en_pantalla::textosDe(hoja);
    EXPECT_TRUE(ofrecidos.contains(QStringLiteral("Consulta general\n$30,00")));
    EXPECT_TRUE(ofrecidos.contains(QStringLiteral("Control\n$20,00")));
    EXPECT_TRUE(ofrecidos.contains(QStringLiteral("Certificado médico\n$10,50")));
    EXPECT_FALSE(ofrecidos.contains(QStringLiteral("Ecografía")));
    // The key numbers the services offered, not those received. For e-ana the list is Consulta
    // general, Control, Certificado médico, so 1 is Control.
    QTest::mouseClick(requerido<QAbstractButton>(hoja, "fact-servicio-1"), Qt::LeftButton);

    // The empty line went; the service's line is the only one.
    ASSERT_TRUE(
        waitFor([&] { return editor->formulario().lineas.front().servicioId.has_value(); }));
    ASSERT_EQ(editor->formulario().lineas.size(), 1u);
    EXPECT_EQ(deLinea(0, "descripcion")->text(), QStringLiteral("Control"));
    EXPECT_EQ(deLinea(0, "precio")->text(), QStringLiteral("20,00"));
    EXPECT_EQ(deLinea(0, "cantidad")->text(), QStringLiteral("1"));
    EXPECT_EQ(editor->formulario().lineas.front().servicioId, QStringLiteral("s2"));
    EXPECT_EQ(subtotal(0), QStringLiteral("$20,00"));

    // A line with something in it stays; the services are not asked for again. The practice's
    // issuer is offered all of them.
    elegir("fact-emisor", QStringLiteral("e-cons"));
    QTest::mouseClick(en<QPushButton>("fact-agregar-servicio"), Qt::LeftButton);
    hoja = en_pantalla::hojaEn(ventana.get(), "fact-servicios");
    ASSERT_NE(hoja, nullptr);
    EXPECT_TRUE(en_pantalla::textosDe(hoja).contains(QStringLiteral("Ecografía")));
    // The practice's issuer sees all four services, so position 2 is now Ecografía; under e-ana
    // the same position was Certificado médico.
    QTest::mouseClick(requerido<QAbstractButton>(hoja, "fact-servicio-2"), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return editor->formulario().lineas.size() == 2; }));
    EXPECT_EQ(deLinea(1, "descripcion")->text(), QStringLiteral("Ecografía"));
    // Two requests for three clicks: the one that failed and the one whose list was kept.
    EXPECT_EQ(en_pantalla::pedidasA(e.server, "GET", kRutaDeServicios), 2u);
}

// A document keeps at least one line on screen, so the button to remove is disabled while there is
// a single one. After a removal the remaining rows take new numbers, in their keys as well as in
// the data they edit.
TEST_F(EditorDeComprobanteTest, RemovingALineRenumbersTheOthers) {
    ASSERT_NE(abrir("factura"), nullptr);
    EXPECT_FALSE(en<QToolButton>("fact-linea-0-quitar")->isEnabled());
    teclear(deLinea(0, "descripcion"), QStringLiteral("Primera"));
    QTest::mouseClick(en<QPushButton>("fact-agregar-linea"), Qt::LeftButton);
    teclear(deLinea(1, "descripcion"), QStringLiteral("Segunda"));
    teclear(deLinea(1, "precio"), QStringLiteral("8"));
    EXPECT_TRUE(en<QToolButton>("fact-linea-0-quitar")->isEnabled());
    QTest::mouseClick(en<QToolButton>("fact-linea-0-quitar"), Qt::LeftButton);
    // The removal rebuilds the lines on a later turn; once "fact-linea-1" is gone, index 0 refers
    // to what was the second line.
    ASSERT_TRUE(waitFor([&] { return !en("fact-linea-1"); }));
    EXPECT_EQ(deLinea(0, "descripcion")->text(), QStringLiteral("Segunda"));
    EXPECT_EQ(deLinea(0, "precio")->text(), QStringLiteral("8"));
    EXPECT_EQ(subtotal(0), QStringLiteral("$8,00"));
    EXPECT_FALSE(en<QToolButton>("fact-linea-0-quitar")->isEnabled());
    // The renumbered row edits the line it shows.
    teclear(deLinea(0, "precio"), QStringLiteral("5"));
    // The key lands after the "8" already there. Finding "85" in the form's first line proves that
    // the field writes to its new position and not to the removed index.
    EXPECT_EQ(editor->formulario().lineas.front().precio, QStringLiteral("85"));
}

// How a stored draft is turned back into editable text, and when saving is offered. Amounts come
// in cents and are shown with a decimal comma; the quantity keeps its decimals but gets no
// padding.
TEST_F(EditorDeComprobanteTest, AStoredDraftShowsItsLinesAsStored) {
    // The members given here replace the default buyer and lines whole. 2500 cents must read
    // "25,00", a price of zero plain "0", a discount of 5 cents "0,05" and the quantity 2.5 "2,5".
    // The buyer is the final consumer with an e-mail, to tell the value that is kept from those
    // that are not.
    servirDocumento(documentoGuardado("factura", "borrador", R"({
        "comprador": {"tipoId": "07", "id": "9999999999999", "nombre": "CONSUMIDOR FINAL",
                      "correo": "c@x.ec"},
        "detalles": [{"descripcion": "Consulta", "cantidad": 3, "precioCents": 2500},
                     {"descripcion": "Curación", "cantidad": 2.5, "precioCents": 0,
                      "descuentoCents": 5, "ivaCodigo": "4"}]})"));
    ASSERT_NE(abrir("factura", QStringLiteral("f1")), nullptr);
    EXPECT_EQ(requerido<QLabel>(editor, "fact-titulo")->text(), QStringLiteral("Factura"));
    EXPECT_EQ(en<PildoraTenida>("fact-estado")->etiqueta(), QStringLiteral("Borrador"));
    EXPECT_EQ(deLinea(0, "cantidad")->text(), QStringLiteral("3"));
    EXPECT_EQ(deLinea(0, "precio")->text(), QStringLiteral("25,00"));
    EXPECT_EQ(deLinea(1, "cantidad")->text(), QStringLiteral("2,5"));
    EXPECT_EQ(deLinea(1, "precio")->text(), QStringLiteral("0"));
    EXPECT_EQ(deLinea(1, "descuento")->text(), QStringLiteral("0,05"));
    EXPECT_EQ(en<QComboBox>("fact-linea-1-iva")->currentData().toString(), QStringLiteral("4"));
    // The final consumer's stored number and name stay out of the form.
    EXPECT_EQ(editor->formulario().ident, QString());
    EXPECT_EQ(editor->formulario().nombre, QString());
    EXPECT_EQ(editor->formulario().correo, QStringLiteral("c@x.ec"));
    // The stored document names no form of payment, so the form falls back on cash, code "01".
    EXPECT_EQ(editor->formulario().formaPago, QStringLiteral("01"));

    // Saved and unchanged: nothing to save until something changes.
    EXPECT_EQ(acciones(),
              (QStringList{"fact-descartar", "fact-xml", "fact-guardar", "fact-firmar"}));
    EXPECT_EQ(accion("fact-guardar")->text(), QStringLiteral("Guardar cambios"));
    EXPECT_FALSE(accion("fact-guardar")->isEnabled());
    teclear(deLinea(0, "descripcion"), QStringLiteral(" inicial"));
    EXPECT_TRUE(accion("fact-guardar")->isEnabled());
    // The save button changed from disabled to enabled while the description was being typed; the
    // focus shows that this did not rebuild the form under the user.
    EXPECT_TRUE(deLinea(0, "descripcion")->hasFocus());

    // A document without lines keeps the ones on screen: none after a load.
    servirDocumento(documentoGuardado("factura", "borrador", R"({"detalles": []})"));
    salir();
    ASSERT_NE(abrir("factura", QStringLiteral("f1")), nullptr);
    EXPECT_FALSE(en("fact-linea-0"));
    QTest::mouseClick(en<QPushButton>("fact-agregar-linea"), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return en("fact-linea-0") != nullptr; }));
}

// When the load fails the editor stays open with the server's message. The type comes from the
// caller and the id is kept, so the actions are those of a saved sales note even though nothing
// was read.
TEST_F(EditorDeComprobanteTest, AFailedLoadLeavesAnEmptyFormUnderItsId) {
    e.server.on("GET", kRutaDelBorrador,
                Respuesta{.status = 404, .body = R"({"message": "<b>No existe</b>"})"});
    ASSERT_NE(abrir("nota_venta", QStringLiteral("f1")), nullptr);
    ASSERT_NE(en<QLabel>("fact-error"), nullptr);
    EXPECT_EQ(en<QLabel>("fact-error")->text(), QStringLiteral("<b>No existe</b>"));
    // The message comes from the server and may hold markup; as plain text its tags are shown
    // literally instead of being rendered.
    EXPECT_EQ(en<QLabel>("fact-error")->textFormat(), Qt::PlainText);
    EXPECT_FALSE(en("fact-linea-0"));
    EXPECT_EQ(acciones(), (QStringList{"fact-descartar", "fact-registrar", "fact-guardar"}));
}

// The state decides both the buttons and whether the form can be edited. Only a draft can be
// changed; an issued document offers the steps that remain for its state, and "fact-salir" in
// place of the draft's buttons.
TEST_F(EditorDeComprobanteTest, TheActionsAndTheFormByState) {
    struct Caso {
        const char* tipo;
        const char* estado;
        QStringList acciones;
    };
    // A signed or sent invoice can be sent again, a rejected one corrected in a copy, an
    // authorised one downloaded. The order in each list is the order on screen, since it is
    // compared as a whole.
    const Caso casos[] = {
        {"factura", "autorizado", {"fact-salir", "fact-xml-autorizado", "fact-ride"}},
        {"factura", "firmado", {"fact-salir", "fact-reenviar"}},
        {"factura", "enviado", {"fact-salir", "fact-reenviar"}},
        {"factura", "no_autorizado", {"fact-salir", "fact-corregir"}},
        {"factura", "anulado", {"fact-salir"}},
        {"nota_venta", "registrado", {"fact-salir"}},
        {"nota_venta", "borrador", {"fact-descartar", "fact-registrar", "fact-guardar"}},
    };
    for (const Caso& caso : casos) {
        SCOPED_TRACE(caso.estado);
        servirDocumento(documentoGuardado(caso.tipo, caso.estado));
        ASSERT_NE(abrir(caso.tipo, QStringLiteral("f1")), nullptr);
        EXPECT_EQ(acciones(), caso.acciones);
        const bool borrador = std::string(caso.estado) == "borrador";
        EXPECT_EQ(en("fact-agregar-linea") != nullptr, borrador);
        EXPECT_EQ(en("fact-elegir-paciente") != nullptr, borrador);
        EXPECT_EQ(en("fact-linea-0-quitar") != nullptr, borrador);
        // The text fields become read-only while the choices are disabled, so both kinds are
        // checked.
        EXPECT_EQ(deLinea(0, "precio")->isReadOnly(), !borrador);
        EXPECT_EQ(en<QComboBox>("fact-tipo-id")->isEnabled(), borrador);
        // The card of the tax authority's state belongs to invoices past the draft; a registered
        // sales note shows its own "fact-registrada" sentence instead.
        EXPECT_EQ(en("fact-estado-sri") != nullptr,
                  !borrador && std::string(caso.tipo) == "factura");
        if (!borrador) {
            EXPECT_EQ(requerido<QLabel>(editor, "fact-titulo")->text(),
                      (std::string(caso.tipo) == "factura" ? QStringLiteral("Factura ")
                                                           : QStringLiteral("Nota de venta ")) +
                          QStringLiteral("001-002-000000123"));
            // An issued document closes without a question.
            QTest::mouseClick(accion("fact-salir"), Qt::LeftButton);
        } else {
            // The draft was not touched, so the cross closes it at once, without the question
            // about changes.
            QTest::mouseClick(en<QToolButton>("fact-cerrar"), Qt::LeftButton);
        }
        ASSERT_TRUE(cerrado());
    }
    servirDocumento(documentoGuardado("nota_venta", "registrado"));
    ASSERT_NE(abrir("nota_venta", QStringLiteral("f1")), nullptr);
    EXPECT_EQ(en<QLabel>("fact-registrada")->text(),
              QStringLiteral("Registrada el 2026-03-04 con el número 001-002-000000123 del "
                             "talonario. No se puede cambiar."));
}

// The card's text for each state of an invoice: what it must show, what it must leave out, and
// that the texts sent by the server are shown literally.
TEST_F(EditorDeComprobanteTest, TheTaxStateCard) {
    struct Caso {
        const char* nombre;
        const char* mas;
        QStringList muestra;
        QStringList noMuestra;
    };
    // An authorised invoice hides the messages the server still sends with it. A rejected one
    // lists them as "• identifier · message", with the additional information after a colon when
    // there is some. The pending one names no signer, so the line that starts with "Firmó" is
    // missing.
    const Caso casos[] = {
        {"authorised",
         R"({"estado": "autorizado", "ambiente": 2, "firmante": "VERA ANA",
             "autorizadoAt": "2026-03-04T15:07:00", "numeroAutorizacion": "0403202601179",
             "sri": {"mensajes": [{"identificador": "60", "mensaje": "OCULTO"}]}})",
         {"Autorizada por el SRI", "Número de autorización: 0403202601179", "Firmó: VERA ANA"},
         {"OCULTO", "PRUEBAS"}},
        {"rejected in tests",
         R"({"estado": "no_autorizado", "ambiente": 1,
             "sri": {"mensajes": [{"identificador": "43", "mensaje": "CLAVE ACCESO REGISTRADA"},
                                  {"identificador": "<b>65</b>", "mensaje": "FECHA",
                                   "informacionAdicional": "fuera de plazo"}]}})",
         {"El SRI no la autorizó", "Ambiente de PRUEBAS: no tiene validez tributaria.",
          "• 43 · CLAVE ACCESO REGISTRADA", "• <b>65</b> · FECHA: fuera de plazo",
          "Corrígela en un borrador nuevo; esta se queda como constancia."},
         {"Número de autorización"}},
        {"pending",
         R"({"estado": "firmado", "pendiente": true, "sri": {"error": "Sin conexión"}})",
         {"Firmada: falta enviarla al SRI", "Se reintenta sola.", "Último intento: Sin conexión"},
         {"Firmó"}},
        {"received", R"({"estado": "enviado"})", {"El SRI la recibió: falta que la autorice"}, {}},
        {"annulled", R"({"estado": "anulado"})", {"Anulada"}, {}},
    };
    for (const Caso& caso : casos) {
        SCOPED_TRACE(caso.nombre);
        servirDocumento(documentoGuardado("factura", "x", caso.mas));
        ASSERT_NE(abrir("factura", QStringLiteral("f1")), nullptr);
        QWidget* tarjeta = en("fact-estado-sri");
        ASSERT_NE(tarjeta, nullptr);
        const QString texto = en_pantalla::textosDe(tarjeta);
        // The same document is read through the model, so that the expected date and time come
        // from the same parsing and formatting as the card's and no formatted text is fixed here.
        const FactComprobante leido =
            FactComprobante::fromJson(documentoGuardado("factura", "x", caso.mas));
        if (leido.autorizadoAt) {
            EXPECT_TRUE(texto.contains(QStringLiteral("El ") + fechaHora(*leido.autorizadoAt)));
        }
        for (const QString& parte : caso.muestra) {
            EXPECT_TRUE(texto.contains(parte)) << parte.toStdString() << "\n"
                                               << texto.toStdString();
        }
        for (const QString& parte : caso.noMuestra) {
            EXPECT_FALSE(texto.contains(parte)) << parte.toStdString();
        }
        for (const QLabel* l : tarjeta->findChildren<QLabel*>()) {
            if (!l->text().isEmpty()) {
                // Checked on every label that has text, including the identifier "<b>65</b>" of
                // the rejected case, whose tags must stay visible.
                EXPECT_EQ(l->textFormat(), Qt::PlainText) << l->text().toStdString();
            }
        }
        if (auto* numero =
                tarjeta->findChild<QLabel*>(QStringLiteral("fact-numero-autorizacion"))) {
            // The authorisation number is there to be copied, so the mouse has to be able to
            // select it. The label is found in the cases that carry a number.
            EXPECT_TRUE(numero->textInteractionFlags() & Qt::TextSelectableByMouse);
        }
        QTest::mouseClick(accion("fact-salir"), Qt::LeftButton);
        ASSERT_TRUE(cerrado());
    }
}

// The two answers to the question: "no" returns to the editor with the task still running, "sí"
// closes it without saving. The question can be asked again after a "no".
TEST_F(EditorDeComprobanteTest, LeavingADraftWithChangesAsksFirst) {
    ASSERT_NE(abrir("factura"), nullptr);
    teclear(deLinea(0, "descripcion"), QStringLiteral("Consulta"));
    QTest::mouseClick(en<QToolButton>("fact-cerrar"), Qt::LeftButton);
    AppSheet* pregunta = en_pantalla::hojaEn(ventana.get(), "fact-salir-sin-guardar");
    ASSERT_NE(pregunta, nullptr);
    EXPECT_TRUE(
        en_pantalla::textosDe(pregunta).contains(QStringLiteral("Hay cambios sin guardar")));
    QTest::mouseClick(requerido<QPushButton>(pregunta, "fact-salir-sin-guardar-no"),
                      Qt::LeftButton);
    // Gives a closing that should not happen time to finish before the task is checked.
    QTest::qWait(20);
    EXPECT_FALSE(tarea->isReady());
    QTest::mouseClick(en<QToolButton>("fact-cerrar"), Qt::LeftButton);
    pregunta = en_pantalla::hojaEn(ventana.get(), "fact-salir-sin-guardar");
    ASSERT_NE(pregunta, nullptr);
    QTest::mouseClick(requerido<QPushButton>(pregunta, "fact-salir-sin-guardar-si"),
                      Qt::LeftButton);
    ASSERT_TRUE(cerrado());
    EXPECT_FALSE(esperar(std::move(*tarea)));
}

// The first save of a new invoice. The local check comes before any request; after the answer the
// editor turns into that of a stored draft without throwing away what the user typed.
TEST_F(EditorDeComprobanteTest, SavingANewInvoicePutsTheStoredDraftIntoTheForm) {
    const std::string ruta = "/api/admin/facturacion/comprobantes";
    // The answer carries a line unlike the one typed, "Otra" at one cent. If the editor took the
    // lines from the answer, the later check for "Consulta" would fail.
    e.server.on("POST", ruta, Respuesta{.body = R"({"data": {"id": "f1", "emisorId": "e-ana",
        "tipo": "factura", "estado": "borrador",
        "comprador": {"tipoId": "07", "id": "9999999999999", "nombre": "CONSUMIDOR FINAL"},
        "detalles": [{"descripcion": "Otra", "cantidad": 1, "precioCents": 1}]},
        "avisos": ["Revisa el <b>correo</b>."]})"});
    ASSERT_NE(abrir("factura"), nullptr);
    EXPECT_EQ(accion("fact-guardar")->text(), QStringLiteral("Guardar borrador"));
    // A check that fails sends nothing.
    QTest::mouseClick(accion("fact-guardar"), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return en("fact-error") != nullptr; }));
    EXPECT_EQ(en<QLabel>("fact-error")->text(),
              QStringLiteral("La línea 1 necesita su descripción."));
    // The new line has no description yet, so the check stops the save in the client and the
    // server sees no request.
    EXPECT_EQ(en_pantalla::pedidasA(e.server, "POST", ruta), 0u);

    // The final consumer is sent as such whatever the fields held.
    teclear(campo("fact-ident"), QStringLiteral("1710034065"));
    teclear(campo("fact-nombre"), QStringLiteral("ROSA"));
    elegir("fact-tipo-id", QStringLiteral("07"));
    teclear(deLinea(0, "descripcion"), QStringLiteral("Consulta"));
    teclear(deLinea(0, "precio"), QStringLiteral("25"));
    QTest::mouseClick(accion("fact-guardar"), Qt::LeftButton);
    // The id appears in the editor once the answer has been taken in, so from here on the request
    // can be read and the form compared.
    ASSERT_TRUE(waitFor([&] { return editor->id().has_value(); }));
    const Json cuerpo = Json::parse(ultima("POST", ruta)->body);
    EXPECT_EQ(cuerpo["tipo"], "factura");
    EXPECT_EQ(cuerpo["emisorId"], "e-ana");
    EXPECT_EQ(cuerpo["comprador"]["id"], "9999999999999");
    EXPECT_EQ(cuerpo["comprador"]["nombre"], "CONSUMIDOR FINAL");
    // The price typed as "25" travels in cents.
    EXPECT_EQ(cuerpo["detalles"][0]["precioCents"], 2500);
    EXPECT_EQ(en_pantalla::snackDe(ventana.get()), QStringLiteral("Borrador guardado."));

    // The server's id, state and notices; the lines stay as typed; nothing left to save.
    EXPECT_EQ(requerido<QLabel>(editor, "fact-titulo")->text(), QStringLiteral("Factura"));
    ASSERT_TRUE(waitFor([&] { return en("fact-avisos") != nullptr; }));
    EXPECT_TRUE(en_pantalla::textosDe(en("fact-avisos"))
                    .contains(QStringLiteral("Revisa el <b>correo</b>.")));
    EXPECT_FALSE(en("fact-error"));
    EXPECT_EQ(deLinea(0, "descripcion")->text(), QStringLiteral("Consulta"));
    // The row of a stored draft has four buttons and replaces that of the new document on a later
    // turn. acciones does not wait, so the count is awaited first.
    ASSERT_TRUE(waitFor([&] { return acciones().size() == 4; }));
    EXPECT_EQ(acciones(),
              (QStringList{"fact-descartar", "fact-xml", "fact-guardar", "fact-firmar"}));
    EXPECT_FALSE(accion("fact-guardar")->isEnabled());
    salir();
    // True, since a draft was stored, although the editor was left without a further save.
    EXPECT_TRUE(esperar(std::move(*tarea)));
}

// What a sales note leaves out of its request, and what a refusal by the server must not touch:
// the typed values, the possibility to save again and the missing id, without which a second try
// is again a creation.
TEST_F(EditorDeComprobanteTest, ASalesNoteSendsNoVatNorPaymentAndAFailedSaveKeepsTheForm) {
    const std::string ruta = "/api/admin/facturacion/comprobantes";
    e.server.on("POST", ruta,
                Respuesta{.status = 422, .body = R"({"message": "El RUC no puede emitir."})"});
    ASSERT_NE(abrir("nota_venta"), nullptr);
    teclear(deLinea(0, "descripcion"), QStringLiteral("Consulta"));
    teclear(deLinea(0, "precio"), QStringLiteral("20"));
    QTest::mouseClick(accion("fact-guardar"), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return en("fact-error") != nullptr; }));
    EXPECT_EQ(en<QLabel>("fact-error")->text(), QStringLiteral("El RUC no puede emitir."));
    const Json cuerpo = Json::parse(ultima("POST", ruta)->body);
    // The member is sent as null for a sales note, and each line goes with the VAT code "0", as
    // the form offers neither choice.
    EXPECT_TRUE(cuerpo["formaPago"].is_null());
    EXPECT_EQ(cuerpo["detalles"][0]["ivaCodigo"], "0");
    // A failed request has to release the busy state; otherwise the actions would stay blocked and
    // the save could not be repeated.
    EXPECT_FALSE(editor->ocupado());
    EXPECT_TRUE(accion("fact-guardar")->isEnabled());
    EXPECT_EQ(deLinea(0, "precio")->text(), QStringLiteral("20"));
    EXPECT_FALSE(editor->id());
}

// The preview comes from the server's copy of the draft, so a changed draft would have to be saved
// first. This one is unchanged, and the test also follows an older error line through the opening
// and closing of the preview.
TEST_F(EditorDeComprobanteTest, TheXmlOfASavedDraftAfterAnErrorLine) {
    servirDocumento(documentoGuardado("factura", "borrador"));
    // Makes the service picker fail, just to have an error line on screen before the preview is
    // asked for.
    e.server.on("GET", kRutaDeServicios, Respuesta{.status = 500, .body = "{}"});
    e.server.on("GET", kRutaDelBorrador + "/xml-previo",
                Respuesta{.body = "<a>x</a><b/>", .contentType = "application/xml"});
    ASSERT_NE(abrir("factura", QStringLiteral("f1")), nullptr);
    QTest::mouseClick(accion("fact-agregar-servicio"), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return en("fact-error") != nullptr; }));
    const QString antes = en<QLabel>("fact-error")->text();

    // Unchanged: no save before the preview; the error line stays through it.
    QTest::mouseClick(accion("fact-xml"), Qt::LeftButton);
    AppSheet* vista = en_pantalla::hojaEn(ventana.get(), "fact-xml");
    ASSERT_NE(vista, nullptr);
    EXPECT_EQ(requerido<QPlainTextEdit>(vista, "fact-xml-texto")->toPlainText(),
              QStringLiteral("<a>x</a>\n<b/>"));
    // The editor counts as busy for as long as the preview is open, not only during the request.
    // It is released after the sheet closes.
    EXPECT_TRUE(editor->ocupado());
    QTest::mouseClick(requerido<QPushButton>(vista, "fact-xml-cerrar"), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return !editor->ocupado(); }));
    ASSERT_TRUE(waitFor([&] { return en("fact-error") != nullptr; }));
    EXPECT_EQ(en<QLabel>("fact-error")->text(), antes);
    EXPECT_EQ(en_pantalla::pedidasA(e.server, "PUT", kRutaDelBorrador), 0u);
}

// Four endings of an action on a stored document, one after the other on the same id: discarded,
// copied, sent with success and sent in vain. Each part sets its answers before it opens the
// editor.
TEST_F(EditorDeComprobanteTest, DiscardCorrectAndSendAgain) {
    // Discarding a draft closes the editor, which reports the change.
    servirDocumento(documentoGuardado("factura", "borrador"));
    e.server.on("POST", kRutaDelBorrador + "/descartar", Respuesta{.body = "{}"});
    ASSERT_NE(abrir("factura", QStringLiteral("f1")), nullptr);
    QTest::mouseClick(accion("fact-descartar"), Qt::LeftButton);
    AppSheet* pregunta = en_pantalla::hojaEn(ventana.get(), "fact-descartar");
    ASSERT_NE(pregunta, nullptr);
    QTest::mouseClick(requerido<QPushButton>(pregunta, "fact-descartar-si"), Qt::LeftButton);
    ASSERT_TRUE(cerrado());
    // True though the document is gone: the caller has to load its list again.
    EXPECT_TRUE(esperar(std::move(*tarea)));

    // A rejected invoice copied into a new draft, with the copy's lines.
    servirDocumento(documentoGuardado("factura", "no_autorizado"));
    // The copy has another id and its own line, so finding f2 and "Consulta corregida" shows that
    // the editor moved on to the new draft, taking the lines this time, unlike after a save.
    e.server.on("POST", kRutaDelBorrador + "/copiar", Respuesta{.body = R"({"data": {
        "id": "f2", "emisorId": "e-cons", "tipo": "factura", "estado": "borrador",
        "detalles": [{"descripcion": "Consulta corregida", "cantidad": 1, "precioCents": 3500}]}})"});
    ASSERT_NE(abrir("factura", QStringLiteral("f1")), nullptr);
    QTest::mouseClick(accion("fact-corregir"), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return editor->id() == u"f2"; }));
    EXPECT_EQ(deLinea(0, "descripcion")->text(), QStringLiteral("Consulta corregida"));
    EXPECT_EQ(en_pantalla::snackDe(ventana.get()),
              QStringLiteral("Copiada en un borrador nuevo: corrígela y vuelve a firmarla."));
    EXPECT_FALSE(en("fact-estado-sri"));
    salir();

    // Sent again: the state the server answers, and its sentence.
    servirDocumento(documentoGuardado("factura", "firmado"));
    // The answer is the whole document in its new state. The editor takes the state and the number
    // from it; the buttons of an authorised invoice follow on a later turn.
    e.server.on(
        "POST", kRutaDelBorrador + "/enviar",
        Respuesta{.body = Json{{"data", documentoGuardado("factura", "autorizado")}}.dump()});
    ASSERT_NE(abrir("factura", QStringLiteral("f1")), nullptr);
    QTest::mouseClick(accion("fact-reenviar"), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return editor->estado() == u"autorizado"; }));
    EXPECT_EQ(en_pantalla::snackDe(ventana.get()),
              QStringLiteral("Factura 001-002-000000123 autorizada por el SRI."));
    ASSERT_TRUE(waitFor([&] { return en("fact-ride") != nullptr; }));

    // A failure keeps the state and shows the fixed sentence of its kind or the server's.
    servirDocumento(documentoGuardado("factura", "enviado"));
    e.server.on("POST", kRutaDelBorrador + "/enviar",
                Respuesta{.status = 422, .body = R"({"message": "El SRI no responde."})"});
    // The authorised invoice from the previous part is still open and is left here; the answers
    // set above serve the next opening.
    salir();
    ASSERT_NE(abrir("factura", QStringLiteral("f1")), nullptr);
    QTest::mouseClick(accion("fact-reenviar"), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return en("fact-error") != nullptr; }));
    EXPECT_EQ(en<QLabel>("fact-error")->text(), QStringLiteral("El SRI no responde."));
    EXPECT_EQ(editor->estado(), QStringLiteral("enviado"));
    // The document stays sent and not authorised, so the same action has to remain available for
    // another try.
    EXPECT_TRUE(accion("fact-reenviar")->isEnabled());
}

// The downloads of an authorised invoice: the name suggested, the title of the dialog, the bytes
// written and the ways it can fail. The files go to a temporary folder that is removed at the end
// of the test.
TEST_F(EditorDeComprobanteTest, AnAuthorisedInvoiceDownloadsUnderItsNumberOrId) {
    QTemporaryDir carpeta;
    ASSERT_TRUE(carpeta.isValid());
    e.server.on("GET", kRutaDelBorrador + "/ride",
                Respuesta{.body = "%PDF-1.4 ride", .contentType = "application/pdf"});
    e.server.on(
        "GET", kRutaDelBorrador + "/xml",
        Respuesta{.body = "<factura id=\"comprobante\"/>", .contentType = "application/xml"});
    struct Caso {
        const char* nombre;
        const char* mas;
        const char* boton;
        QString sugerido;
        QString titulo;
        QByteArray bytes;
    };
    // The name is "factura-", then the number or else the id, then the extension.
    // "factura-../../001/002.pdf" is cut to what follows the last slash, "002.pdf", so a number
    // from the server cannot lead the suggested name into another folder.
    const Caso casos[] = {
        {"the RIDE under its number", "{}", "fact-ride",
         QStringLiteral("factura-001-002-000000123.pdf"),
         QStringLiteral("Guardar la factura (RIDE)"), "%PDF-1.4 ride"},
        {"the XML under the id when it has no number", R"({"numero": null})", "fact-xml-autorizado",
         QStringLiteral("factura-f1.xml"), QStringLiteral("Guardar el XML autorizado"),
         "<factura id=\"comprobante\"/>"},
        // A number that reads as folders leaves only its last part as the name.
        {"a number with folders", R"({"numero": "../../001/002"})", "fact-ride",
         QStringLiteral("002.pdf"), QStringLiteral("Guardar la factura (RIDE)"), "%PDF-1.4 ride"},
    };
    for (const Caso& caso : casos) {
        SCOPED_TRACE(caso.nombre);
        // Requests recorded in the previous round would satisfy the wait below at once and put the
        // wrong entry at index 0.
        selector.guardados.clear();
        selector.destino = carpeta.filePath(caso.sugerido);
        servirDocumento(documentoGuardado("factura", "autorizado", caso.mas));
        ASSERT_NE(abrir("factura", QStringLiteral("f1")), nullptr);
        QTest::mouseClick(accion(caso.boton), Qt::LeftButton);
        // Waits for both: the dialog was asked for, and the editor is free again, which comes
        // after the file has been written. Opening the file earlier could find it missing or
        // incomplete.
        ASSERT_TRUE(waitFor([&] { return !selector.guardados.empty() && !editor->ocupado(); }));
        EXPECT_EQ(selector.guardados[0].suggestedName, caso.sugerido);
        EXPECT_EQ(selector.guardados[0].title, caso.titulo);
        QFile guardado(*selector.destino);
        ASSERT_TRUE(guardado.open(QIODevice::ReadOnly));
        EXPECT_EQ(guardado.readAll(), caso.bytes);
        EXPECT_FALSE(editor->error());
        salir();
    }

    // A failed fetch shows the server's message, and nothing is offered to save.
    selector.guardados.clear();
    e.server.on("GET", kRutaDelBorrador + "/ride",
                Respuesta{.status = 422, .body = R"({"message": "El RIDE no está listo."})"});
    servirDocumento(documentoGuardado("factura", "autorizado"));
    ASSERT_NE(abrir("factura", QStringLiteral("f1")), nullptr);
    QTest::mouseClick(accion("fact-ride"), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return en("fact-error") != nullptr; }));
    EXPECT_EQ(en<QLabel>("fact-error")->text(), QStringLiteral("El RIDE no está listo."));
    // The fetch comes before the dialog, so a refused download never asks the user for a place to
    // save.
    EXPECT_TRUE(selector.guardados.empty());
    EXPECT_FALSE(editor->ocupado());
    salir();

    // Without the desktop's save dialog nothing can be saved: the fixed sentence, no request.
    selectorDelEditor = nullptr;
    // Earlier parts already requested this path, so the count is taken now and compared afterwards
    // instead of with zero.
    const std::size_t antes = en_pantalla::pedidasA(e.server, "GET", kRutaDelBorrador + "/ride");
    ASSERT_NE(abrir("factura", QStringLiteral("f1")), nullptr);
    QTest::mouseClick(accion("fact-ride"), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return en("fact-error") != nullptr; }));
    EXPECT_EQ(en<QLabel>("fact-error")->text(), QStringLiteral("No se pudo descargar."));
    EXPECT_EQ(en_pantalla::pedidasA(e.server, "GET", kRutaDelBorrador + "/ride"), antes);
    EXPECT_FALSE(editor->ocupado());
}

// Registering a sales note by the number printed in the paper book. The path is: save the draft if
// it changed, ask for number and date, send them, take the registered document from the answer.
// Cancelling or a refusal leaves the draft as it was.
TEST_F(EditorDeComprobanteTest, ASalesNoteIsRegisteredWithTheBooksNumberAndDate) {
    const std::string registrar = kRutaDelBorrador + "/registrar";
    // The issuer is e-ana because the dialog quotes the authorisation of its book, 1129384756,
    // which the practice's issuer does not have.
    servirDocumento(documentoGuardado("nota_venta", "borrador", R"({"emisorId": "e-ana"})"));
    e.server.on("PUT", kRutaDelBorrador,
                Respuesta{.body = Json{{"data", documentoGuardado("nota_venta", "borrador",
                                                                  R"({"emisorId": "e-ana"})")}}
                                      .dump()});
    e.server.on("POST", registrar,
                Respuesta{.body = Json{{"data", documentoGuardado("nota_venta", "registrado",
                                                                  R"({"emisorId": "e-ana",
                                                                      "numero": "001-001-000000007"})")}}
                                      .dump()});
    // Today according to the test's clock, in local time, the same day the dialog must propose.
    // Taking the machine's date could differ from it.
    const QDate hoy = e.reloj.ahora().toLocalTime().date();
    ASSERT_NE(abrir("nota_venta", QStringLiteral("f1")), nullptr);

    // A changed draft is saved first; cancelling the dialog then registers nothing.
    teclear(campo("fact-nombre"), QStringLiteral(" Q"));
    QTest::mouseClick(accion("fact-registrar"), Qt::LeftButton);
    AppSheet* dialogo = en_pantalla::hojaEn(ventana.get(), "fact-talonario");
    ASSERT_NE(dialogo, nullptr);
    EXPECT_EQ(en_pantalla::pedidasA(e.server, "PUT", kRutaDelBorrador), 1u);
    EXPECT_EQ(en_pantalla::snackDe(ventana.get()), QStringLiteral("Borrador guardado."));
    QTest::mouseClick(requerido<QPushButton>(dialogo, "fact-talonario-cancelar"), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return !dialogo->isVisible(); }));
    // The save and the registration are separate steps: the draft stays saved although the
    // registration was cancelled.
    EXPECT_EQ(en_pantalla::pedidasA(e.server, "POST", registrar), 0u);

    // Unchanged now: the dialog comes without a save.
    QTest::mouseClick(accion("fact-registrar"), Qt::LeftButton);
    dialogo = en_pantalla::hojaEn(ventana.get(), "fact-talonario");
    ASSERT_NE(dialogo, nullptr);
    // Still the one PUT from before, since the cancelled attempt had left nothing unsaved.
    EXPECT_EQ(en_pantalla::pedidasA(e.server, "PUT", kRutaDelBorrador), 1u);
    const QString textos = en_pantalla::textosDe(dialogo);
    EXPECT_TRUE(textos.contains(QStringLiteral("Registrar la nota de venta")));
    EXPECT_TRUE(textos.contains(QStringLiteral(
        "Escribe el número impreso en la nota que entregaste (serie 001-001, autorización "
        "1129384756).")));
    EXPECT_TRUE(textos.contains(QStringLiteral("Una vez registrada no se puede cambiar.")));

    // Digits only, at most nine; "Registrar" from 1.
    auto* numero = requerido<QLineEdit>(dialogo, "fact-talonario-numero");
    auto* registrarBoton = requerido<QPushButton>(dialogo, "fact-talonario-registrar");
    ASSERT_TRUE(waitFor([&] { return numero->hasFocus(); }));
    EXPECT_TRUE(numero->inputMethodHints() & Qt::ImhDigitsOnly);
    EXPECT_FALSE(registrarBoton->isEnabled());
    QTest::keyClicks(numero, QStringLiteral("0"));
    EXPECT_FALSE(registrarBoton->isEnabled());
    QTest::keyClicks(numero, QStringLiteral("a1234567890"));
    // The letter is dropped and the zero typed before counts towards the nine digits: "0" plus
    // "12345678". The last two digits no longer fit.
    EXPECT_EQ(numero->text(), QStringLiteral("012345678"));
    EXPECT_TRUE(registrarBoton->isEnabled());
    // Replaces the long number, so that the request further down carries the 7 the server's answer
    // corresponds to.
    numero->selectAll();
    QTest::keyClicks(numero, QStringLiteral("7"));
    en_pantalla::capturar(dialogo->window(), "comprobante-talonario.png");

    // The date: today at first; the picker offers 1 January of last year to today.
    auto* fecha = requerido<QPushButton>(dialogo, "fact-talonario-fecha");
    EXPECT_EQ(fecha->text(), QStringLiteral("Fecha: ") + formatearFecha(hoy, u"d 'de' MMMM 'de' y"));
    QTest::mouseClick(fecha, Qt::LeftButton);
    AppSheet* dias = en_pantalla::hojaEn(ventana.get(), "fact-talonario-dia");
    ASSERT_NE(dias, nullptr);
    EXPECT_TRUE(en_pantalla::textosDe(dias).contains(QStringLiteral("Fecha de la nota de venta")));
    auto* calendario = requerido<QCalendarWidget>(dias, "fact-talonario-dia-calendario");
    // The range is tied to the clock: the first of January of the previous year up to today, so a
    // date in the future cannot be chosen.
    EXPECT_EQ(calendario->minimumDate(), QDate(hoy.year() - 1, 1, 1));
    EXPECT_EQ(calendario->maximumDate(), hoy);
    EXPECT_EQ(calendario->selectedDate(), hoy);
    // The earliest day allowed, to show that the limit itself is accepted. It also differs from
    // today, so the request proves that the chosen date was sent and not the initial one.
    const QDate elegida = QDate(hoy.year() - 1, 1, 1);
    calendario->setSelectedDate(elegida);
    QTest::mouseClick(requerido<QPushButton>(dias, "fact-talonario-dia-aceptar"), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] {
        return fecha->text() == QStringLiteral("Fecha: ") + formatearFecha(elegida, u"d 'de' MMMM 'de' y");
    }));

    QTest::mouseClick(registrarBoton, Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return editor->estado() == u"registrado"; }));
    const Json cuerpo = Json::parse(ultima("POST", registrar)->body);
    // The number goes as an integer and the date as an ISO day. The full 001-001-000000007 comes
    // back from the server and is not put together from the field here.
    EXPECT_EQ(cuerpo["secuencial"], 7);
    EXPECT_EQ(cuerpo["fecha"], elegida.toString(Qt::ISODate).toStdString());
    EXPECT_EQ(en_pantalla::snackDe(ventana.get()),
              QStringLiteral("Nota de venta 001-001-000000007 registrada."));
    ASSERT_TRUE(waitFor([&] { return en("fact-salir") != nullptr; }));
    EXPECT_FALSE(en("fact-registrar"));
    salir();
    EXPECT_TRUE(esperar(std::move(*tarea)));

    // A refusal keeps the draft and shows the server's message.
    e.server.on("POST", registrar,
                Respuesta{.status = 422, .body = R"({"message": "Ese número ya se usó."})"});
    // The load of f1 still answers with the draft, so the same note can be opened and registered a
    // second time.
    ASSERT_NE(abrir("nota_venta", QStringLiteral("f1")), nullptr);
    QTest::mouseClick(accion("fact-registrar"), Qt::LeftButton);
    dialogo = en_pantalla::hojaEn(ventana.get(), "fact-talonario");
    ASSERT_NE(dialogo, nullptr);
    QTest::keyClicks(requerido<QLineEdit>(dialogo, "fact-talonario-numero"), QStringLiteral("8"));
    QTest::mouseClick(requerido<QPushButton>(dialogo, "fact-talonario-registrar"), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return en("fact-error") != nullptr; }));
    EXPECT_EQ(en<QLabel>("fact-error")->text(), QStringLiteral("Ese número ya se usó."));
    EXPECT_EQ(editor->estado(), QStringLiteral("borrador"));
    EXPECT_FALSE(editor->ocupado());
    hastaElFinal();
    en_pantalla::capturar(editor->window(), "comprobante-registro-rechazado.png");
}

// Signing an invoice from the editor: the device lock with its PIN 123456 and the saved
// signature of the signed-in account, as the clinical record's signing tests set them up.
class FirmaDeLaFacturaTest : public EditorDeComprobanteTest {
protected:
    void SetUp() override {
        EditorDeComprobanteTest::SetUp();
        ASSERT_TRUE(carpetaDePreferencias.isValid());
        // The order matters: the lock must know the session of u1 before it can give the mark of
        // that user's PIN, and the PIN must exist before there is a mark. The mark is stored with
        // the signature in guardarFirma.
        esperar(candado.alCambiarSesion(QStringLiteral("u1"), false));
        esperar(pinDelAparato.poner(QStringLiteral("u1"), QStringLiteral("123456")));
        marca = esperar(candado.marcaDeMiPin()).value_or(QString());
        // Set before any test calls abrir, which passes these pointers to the editor. The base
        // fixture leaves them null, so its tests have no signing.
        candadoDelEditor = &candado;
        preferenciasDelEditor = &preferencias;
    }

    // The holder "ANA PEREZ", identity card 0912345678; `hasta` a raw UTCTime for notAfter.
    static QByteArray certificado(std::optional<QByteArray> hasta = std::nullopt) {
        PedidoDeCertificado p;
        p.emisor = {{"2.5.4.3", V_ASN1_UTF8STRING, "Entidad de Prueba"}};
        p.sujeto = {{"2.5.4.3", V_ASN1_UTF8STRING, "ANA PEREZ"},
                    {"2.5.4.5", V_ASN1_PRINTABLESTRING, "0912345678"}};
        p.usoDeLlave = QByteArray::fromHex("030206C0");
        p.hastaCrudo = std::move(hasta);
        return certificadoDePrueba(p);
    }

    // Saves the signature for u1, protected by the PIN and tied to the mark read in SetUp, in the
    // same settings the editor receives. It stays there for the rest of the test, through any
    // number of openings.
    void guardarFirma(const QByteArray& der) {
        FirmaGuardada(QStringLiteral("0123456789abcdef0123456789abcdef01234567"), {der}, false,
                      true, ProteccionDeFirma::pin, marca)
            .guardarPara(preferencias, QStringLiteral("u1"));
    }

    // Waits for the PIN dialog in the editor's own window and returns null when it does not come.
    // It records no failure itself, so the caller has to check the pointer.
    QWidget* dialogoDePin() const {
        QWidget* hoja = nullptr;
        waitFor([&] { return (hoja = visibleEn(editor->window(), "pin-una-vez")) != nullptr; });
        return hoja;
    }

    // Counts the requests that make the server give the invoice its number. Numbering is the first
    // step with an effect on the server's side, so zero means that signing stopped in time.
    std::size_t numeradas() const {
        return en_pantalla::pedidasA(e.server, "POST", kRutaDelBorrador + "/numerar");
    }

    QTemporaryDir carpetaDePreferencias;
    // Declared after the folder because it takes its path from it. Members are destroyed in
    // reverse order, so the settings write their file before the folder is removed. The user's own
    // settings are never touched.
    QSettings preferencias{carpetaDePreferencias.filePath(QStringLiteral("prefs.ini")),
                           QSettings::IniFormat};
    MemorySecureStorage almacenDePines;
    PinesSeguros pines{almacenDePines};
    PinDelAparato pinDelAparato{pines, 1000};
    std::shared_ptr<VerificacionDePrueba> sistema = std::make_shared<VerificacionDePrueba>();
    HuellaDelSistema huella{sistema};
    // Built from the members above, so these declarations must keep their order: store, PINs,
    // device PIN, system verification, lock. The window with the editor is gone before any of
    // them, since TearDown runs before the destructors.
    CandadoProvider candado{pinDelAparato, huella, preferencias, e.reloj};
    QString marca;
};

// Signing is refused before the PIN and before numbering when there is nothing valid to sign with.
// The order protects the sequence of numbers: none is used up for an invoice that cannot be
// signed.
TEST_F(FirmaDeLaFacturaTest, WithoutAUsableSignatureNothingIsNumbered) {
    servirDocumento(documentoGuardado("factura", "borrador"));
    // The end of validity is midnight of 1 January 2020 in UTC, before the present of the test's
    // clock.
    const QByteArray vencido = certificado(QByteArray("200101000000Z"));
    struct Caso {
        const char* nombre;
        std::optional<QByteArray> der;
        QString error;
    };
    // The case without a signature has to come first, because the one saved for the second stays
    // in the settings. The second message is taken from the function that gives the reason for not
    // loading a certificate, so signing must give the same sentence.
    const Caso casos[] = {
        {"no saved signature", std::nullopt,
         QStringLiteral(
             "Para firmar, carga tu firma electrónica en Mi perfil (Firma electrónica).")},
        {"an expired certificate", vencido,
         *motivoParaNoCargar(CertificadoFirma::leer(vencido), e.reloj.ahora().toLocalTime())},
    };
    for (const Caso& caso : casos) {
        SCOPED_TRACE(caso.nombre);
        if (caso.der) {
            guardarFirma(*caso.der);
        }
        ASSERT_NE(abrir("factura", QStringLiteral("f1")), nullptr);
        QTest::mouseClick(accion("fact-firmar"), Qt::LeftButton);
        ASSERT_TRUE(waitFor([&] { return en("fact-error") != nullptr; }));
        EXPECT_EQ(en<QLabel>("fact-error")->text(), caso.error);
        // Over the buttons, not at the foot of the form.
        EXPECT_TRUE(en("fact-acciones")->isAncestorOf(en("fact-error")));
        EXPECT_FALSE(visibleEn(editor->window(), "pin-una-vez"));
        EXPECT_EQ(numeradas(), 0u);
        EXPECT_FALSE(editor->ocupado());
        salir();
    }
}

// The signature saved under the signed-in user's id is found when the token names no user,
// and only then: during a support visit no id is given.
TEST_F(FirmaDeLaFacturaTest, TheSignedInUsersIdFindsTheSignatureWhenTheTokenNamesNone) {
    esperar(e.tokens.saveSession(jwt("")));
    guardarFirma(certificado());
    servirDocumento(documentoGuardado("factura", "borrador"));
    for (const bool enVisita : {true, false}) {
        SCOPED_TRACE(enVisita);
        // The flag is captured by value because the function is kept in the fixture and called
        // later, by the editor.
        usuarioDelEditor = [enVisita] {
            return enVisita ? std::nullopt : std::optional<QString>(QStringLiteral("u1"));
        };
        ASSERT_NE(abrir("factura", QStringLiteral("f1")), nullptr);
        QTest::mouseClick(accion("fact-firmar"), Qt::LeftButton);
        if (enVisita) {
            ASSERT_TRUE(waitFor([&] { return en("fact-error") != nullptr; }));
            salir();
        } else {
            QWidget* pin = dialogoDePin();
            ASSERT_NE(pin, nullptr);
            EXPECT_FALSE(en("fact-error"));
            // Reaching the PIN is all this test needs; Escape ends the signing before anything is
            // sent.
            QTest::keyClick(pin, Qt::Key_Escape);
            ASSERT_TRUE(waitFor([&] { return !pin->isVisible(); }));
        }
    }
    EXPECT_EQ(numeradas(), 0u);
}

// The question whether the signature is that of the issuer comes before the PIN and the numbering.
// Declining it ends the signing quietly, with no error line, as the user chose it.
TEST_F(FirmaDeLaFacturaTest, TheHolderQuestionDeclinedSendsNothing) {
    // The issuer's natural-person RUC is not the signature holder's card.
    guardarFirma(certificado());
    // The card inside 1712345678001 is its first ten digits, 1712345678, and the holder's is
    // 0912345678, so they differ. The practice's issuer, used by the other signing tests for their
    // stored drafts, brings no such question.
    servirDocumento(documentoGuardado("factura", "borrador", R"({"emisorId": "e-ana"})"));
    ASSERT_NE(abrir("factura", QStringLiteral("f1")), nullptr);
    QTest::mouseClick(accion("fact-firmar"), Qt::LeftButton);
    AppSheet* pregunta = en_pantalla::hojaEn(editor->window(), "fact-titular");
    ASSERT_NE(pregunta, nullptr);
    const QString textos = en_pantalla::textosDe(pregunta);
    EXPECT_TRUE(textos.contains(QStringLiteral("¿Es la firma de quien factura?")));
    EXPECT_TRUE(textos.contains(QStringLiteral(
        "La firma de este aparato es de ANA PEREZ (0912345678), y el RUC 1712345678001 es de "
        "otra cédula. El SRI puede no autorizarla.")));
    EXPECT_EQ(requerido<QPushButton>(pregunta, "fact-titular-si")->text(),
              QStringLiteral("Firmar igual"));
    en_pantalla::capturar(editor->window(), "comprobante-firma-de-otro.png");
    QTest::mouseClick(requerido<QPushButton>(pregunta, "fact-titular-no"), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return !pregunta->isVisible(); }));
    // Time for a signing that wrongly went on to show its PIN dialog; without it the absence
    // checked next would prove little.
    QTest::qWait(50);
    EXPECT_FALSE(visibleEn(editor->window(), "pin-una-vez"));
    EXPECT_EQ(numeradas(), 0u);
    EXPECT_FALSE(en("fact-error"));
    EXPECT_FALSE(editor->ocupado());
}

// Follows the order of signing through the requests counted at each stage: creation, PIN,
// numbering. When the server fails at or after numbering it may already have given a number, so
// the editor must read the document again instead of trusting its own copy.
TEST_F(FirmaDeLaFacturaTest, ANewInvoiceIsSavedFirstAndAFailureReadsTheHeaderAgain) {
    guardarFirma(certificado());
    const std::string ruta = "/api/admin/facturacion/comprobantes";
    e.server.on("POST", ruta,
                Respuesta{.body = Json{{"data", documentoGuardado("factura", "borrador")}}.dump()});
    // Numbered by the server, then refused: the header is read again with its number.
    e.server.on("POST", kRutaDelBorrador + "/numerar",
                Respuesta{.status = 422, .body = R"({"message": "El SRI no responde."})"});
    servirDocumento(documentoGuardado("factura", "borrador", R"({"numero": "001-002-000000124"})"));
    ASSERT_NE(abrir("factura"), nullptr);
    teclear(deLinea(0, "descripcion"), QStringLiteral("Consulta"));
    teclear(deLinea(0, "precio"), QStringLiteral("30"));
    QTest::mouseClick(accion("fact-firmar"), Qt::LeftButton);

    // Saved first; then the PIN, and only then the server numbers it.
    QWidget* pin = dialogoDePin();
    ASSERT_NE(pin, nullptr);
    EXPECT_EQ(en_pantalla::pedidasA(e.server, "POST", ruta), 1u);
    EXPECT_EQ(en_pantalla::snackDe(editor->window()), QStringLiteral("Borrador guardado."));
    EXPECT_EQ(editor->id(), QStringLiteral("f1"));
    EXPECT_EQ(numeradas(), 0u);
    // The editor is not busy while it waits for the PIN, so cancelling there leaves nothing to
    // release.
    EXPECT_FALSE(editor->ocupado());
    // Counted just before the PIN is entered, so that the one further load can be put down to the
    // failure.
    const std::size_t leidas = en_pantalla::pedidasA(e.server, "GET", kRutaDelBorrador);
    // The sixth digit is enough to go on; the dialog needs no button.
    QTest::keyClicks(requerido<QLineEdit>(pin, "pin-entrar"), QStringLiteral("123456"));
    ASSERT_TRUE(waitFor([&] { return en("fact-error") != nullptr; }));
    EXPECT_EQ(en<QLabel>("fact-error")->text(), QStringLiteral("El SRI no responde."));
    EXPECT_EQ(numeradas(), 1u);
    EXPECT_EQ(en_pantalla::pedidasA(e.server, "GET", kRutaDelBorrador), leidas + 1);
    ASSERT_TRUE(waitFor([&] { return !editor->ocupado(); }));
    // The signed document is sent in a later request, which must not happen when the numbering
    // failed.
    EXPECT_EQ(en_pantalla::pedidasA(e.server, "POST", kRutaDelBorrador + "/firmado"), 0u);

    // Saved and unchanged now: signing again asks no save; a PIN cancelled sends nothing.
    QTest::mouseClick(accion("fact-firmar"), Qt::LeftButton);
    pin = dialogoDePin();
    ASSERT_NE(pin, nullptr);
    // The second signing finds the draft stored and unchanged, so neither the creation count nor
    // the updates move.
    EXPECT_EQ(en_pantalla::pedidasA(e.server, "POST", ruta), 1u);
    EXPECT_EQ(en_pantalla::pedidasA(e.server, "PUT", kRutaDelBorrador), 0u);
    QTest::keyClick(pin, Qt::Key_Escape);
    ASSERT_TRUE(waitFor([&] { return !pin->isVisible(); }));
    QTest::qWait(50);
    EXPECT_EQ(numeradas(), 1u);
    EXPECT_FALSE(editor->ocupado());
}

// The sheet shows the XML broken into lines for reading, but the copy has to give the server's
// text unchanged. It is opened on its own, without the editor.
TEST_F(EditorDeComprobanteTest, TheXmlPreviewBreaksLinesAndCopiesTheOriginal) {
    // The task is kept in a local so that the end of the test can wait for it; its being ready is
    // the sign that the sheet closed.
    auto vista = abrirVistaXml(ventana.get(), QStringLiteral("<a>x</a><b/>"));
    AppSheet* hoja = en_pantalla::hojaEn(ventana.get(), "fact-xml");
    ASSERT_NE(hoja, nullptr);
    EXPECT_TRUE(en_pantalla::textosDe(hoja).contains(QStringLiteral("Vista previa del XML")));
    auto* texto = requerido<QPlainTextEdit>(hoja, "fact-xml-texto");
    ASSERT_NE(texto, nullptr);
    // A line break goes in where one tag directly follows another, between "</a>" and "<b/>". The
    // text inside an element stays on its line, as "<a>x</a>" shows.
    EXPECT_EQ(texto->toPlainText(), QStringLiteral("<a>x</a>\n<b/>"));
    EXPECT_TRUE(texto->isReadOnly());
    EXPECT_TRUE(QFontInfo(texto->font()).fixedPitch());
    EXPECT_EQ(texto->font().pixelSize(), 12);
    EXPECT_FALSE(en_pantalla::textosDe(hoja).contains(QStringLiteral("<a>")));
    // Emptied first, so that the text found afterwards can only come from the button.
    QGuiApplication::clipboard()->clear();
    QTest::mouseClick(requerido<QPushButton>(hoja, "fact-xml-copiar"), Qt::LeftButton);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("<a>x</a><b/>"));
    EXPECT_EQ(en_pantalla::snackDe(ventana.get()), QStringLiteral("XML copiado."));
    QTest::mouseClick(requerido<QPushButton>(hoja, "fact-xml-cerrar"), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return vista.isReady(); }));
}

// Saves pictures of the main states for a person to look at. Little is asserted here: the total,
// that no rows overlap in the new invoice and that the sheets appear.
TEST_F(EditorDeComprobanteTest, Capturas) {
    // A new invoice with two lines at 15 %, at both widths.
    for (const QSize tamano : {QSize(1280, 900), QSize(420, 860)}) {
        ventana->resize(tamano);
        ASSERT_NE(abrir("factura"), nullptr);
        teclear(deLinea(0, "descripcion"), QStringLiteral("Consulta de control"));
        teclear(deLinea(0, "precio"), QStringLiteral("30"));
        elegir("fact-linea-0-iva", QStringLiteral("4"));
        QTest::mouseClick(en<QPushButton>("fact-agregar-linea"), Qt::LeftButton);
        // The accented word is inserted whole, while the plain ones are typed: QTest makes its key
        // events from single-byte characters.
        deLinea(1, "descripcion")->insert(QStringLiteral("Curación"));
        deLinea(1, "cantidad")->clear();
        teclear(deLinea(1, "cantidad"), QStringLiteral("2"));
        teclear(deLinea(1, "precio"), QStringLiteral("12,50"));
        teclear(deLinea(1, "descuento"), QStringLiteral("1"));
        elegir("fact-linea-1-iva", QStringLiteral("4"));
        // 30,00 plus 2 times 12,50 less 1,00 makes 54,00; 15 % of that is 8,10, so the total is
        // 62,10. `last` is the closing row of the block.
        EXPECT_EQ(totales().last(), QStringLiteral("Total $62,10"));
        // Run at both widths, since the narrow form has less room and its rows are the likelier
        // ones to collide. A failure prints the rows concerned.
        EXPECT_TRUE(filasSolapadas(editor).isEmpty())
            << filasSolapadas(editor).join(u'\n').toStdString();
        hastaElFinal();
        // The picture is taken of the editor's own window: in the narrow round that is a separate
        // one and `ventana` would show what lies behind. The width decides the file's name, so the
        // two rounds do not overwrite each other.
        en_pantalla::capturar(editor->window(), tamano.width() < 700
                                                    ? "fact-comprobante-nueva-estrecha.png"
                                                    : "fact-comprobante-nueva.png");
        salir();
    }
    // Back to the wide size, so the remaining pictures show the editor as a dialog over `ventana`.
    ventana->resize(1280, 900);

    ASSERT_NE(abrir("nota_venta"), nullptr);
    elegir("fact-tipo-id", QStringLiteral("07"));
    teclear(deLinea(0, "descripcion"), QStringLiteral("Consulta"));
    // 65 is past the limit of 50 for a final consumer, so the picture includes the warning.
    teclear(deLinea(0, "precio"), QStringLiteral("65"));
    hastaElFinal();
    en_pantalla::capturar(ventana.get(), "fact-comprobante-nota-consumidor.png");
    salir();

    servirDocumento(documentoGuardado("factura", "autorizado", R"({
        "ambiente": 2, "firmante": "VERA ANA", "autorizadoAt": "2026-03-04T15:07:00",
        "numeroAutorizacion": "0403202601179234567800120010020000001231234567813",
        "comprador": {"tipoId": "05", "id": "1710034065", "nombre": "ROSA QUISPE",
                      "correo": "rosa@correo.ec"}})"));
    ASSERT_NE(abrir("factura", QStringLiteral("f1")), nullptr);
    en_pantalla::capturar(ventana.get(), "fact-comprobante-autorizada.png");
    salir();

    // Two messages, one of them with additional information, to show both forms of the list and a
    // text long enough to wrap.
    servirDocumento(documentoGuardado("factura", "no_autorizado", R"({
        "ambiente": 1,
        "sri": {"mensajes": [
            {"identificador": "43", "mensaje": "CLAVE ACCESO REGISTRADA"},
            {"identificador": "65", "mensaje": "FECHA EMISIÓN EXTEMPORANEA",
             "informacionAdicional": "La fecha de emisión está fuera del plazo permitido"}]}})"));
    ASSERT_NE(abrir("factura", QStringLiteral("f1")), nullptr);
    en_pantalla::capturar(ventana.get(), "fact-comprobante-rechazada.png");
    salir();

    // A longer document than in the preview's own test, with a declaration and nested elements, to
    // see how the line breaks look on a realistic text.
    auto vista = abrirVistaXml(
        ventana.get(),
        QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?><factura id=\"comprobante\" "
                       "version=\"1.1.0\"><infoTributaria><ambiente>1</ambiente><tipoEmision>1"
                       "</tipoEmision><razonSocial>VERA ANA</razonSocial><ruc>1712345678001</ruc>"
                       "<codDoc>01</codDoc><estab>001</estab><ptoEmi>002</ptoEmi></infoTributaria>"
                       "<infoFactura><fechaEmision>04/03/2026</fechaEmision><totalSinImpuestos>"
                       "30.00</totalSinImpuestos><importeTotal>30.00</importeTotal></infoFactura>"
                       "</factura>"));
    AppSheet* hoja = en_pantalla::hojaEn(ventana.get(), "fact-xml");
    ASSERT_NE(hoja, nullptr);
    en_pantalla::capturar(ventana.get(), "fact-comprobante-xml.png");
    QTest::mouseClick(requerido<QPushButton>(hoja, "fact-xml-cerrar"), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return vista.isReady(); }));
}

}  // namespace
