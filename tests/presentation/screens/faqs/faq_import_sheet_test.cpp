// The import sheet over the loopback server: the summary, the preview rows, the duplicate rule
// sent, the clipboard and a refused import.
#include "presentation/screens/faqs/faq_import_sheet.h"

#include "presentation/widgets/opciones.h"

#include "pantallas_de_faqs.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QListView>
#include <QPlainTextEdit>
#include <QPushButton>

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;

// Drives the import sheet the way a user would: text goes in, buttons are clicked, and the tests
// read the pills, table rows, snack text and the body of the POST that reaches the loopback
// server. Opening the sheet starts a coroutine whose task stays pending until the sheet closes.
// SetUp therefore parks it in abierta while the test works on the sheet, and a test that closes
// the sheet moves the task out to check its result: true after an import, false after a cancel.
// The clipboard belongs to the whole application, so a test sets its text before pasting.
class FaqImportSheetTest : public ConPantallaDeFaqs {
protected:
    void SetUp() override {
        ConPantallaDeFaqs::SetUp();
        e.server.on("GET", "/api/admin/faqs", Respuesta{.body = R"({"data":[]})"});
        e.server.on("GET", "/api/admin/faqs/categories", Respuesta{.body = R"({"data":[]})"});
        auto* base = new QWidget;
        mostrar(base);
        // The call returns at its first suspension with the sheet still open. Keeping the task in
        // a member lets the test body act on the sheet before the result exists.
        abierta = std::make_unique<QCoro::Task<std::optional<bool>>>(
            showFaqImportSheet(base, provider));
        sheet = hoja("faqs-importar");
        // A fatal failure in SetUp makes the test framework skip the test body, so the helpers
        // below can use sheet without checking it.
        ASSERT_NE(sheet, nullptr);
    }

    void TearDown() override {
        // A test may already have closed the sheet. The QPointer is null once the object is
        // destroyed, so only a living sheet is rejected. This comes before the task is dropped and
        // before the base fixture takes down what the sheet works with.
        if (sheet) {
            sheet->reject();
        }
        abierta.reset();
        ConPantallaDeFaqs::TearDown();
    }

    QPlainTextEdit* texto() { return requerido<QPlainTextEdit>(sheet, "faqs-importar-texto"); }
    QPushButton* importar() { return requerido<QPushButton>(sheet, "faqs-importar-boton"); }
    QWidget* resultado() { return requerido(sheet, "faqs-importar-resultado"); }
    // The texts the table's rows show.
    QStringList filas() {
        auto* tabla = requerido<QListView>(sheet, "faqs-importar-tabla");
        QStringList todas;
        QAbstractItemModel* m = tabla->model();
        for (int i = 0; i < m->rowCount(); ++i) {
            const QModelIndex fila = m->index(i, 0);
            // Joins what the row displays with the value under the first custom role, where
            // problem rows keep their reason: "(pregunta vacía) | Línea 2: ...".
            todas << fila.data().toString() + QStringLiteral(" | ") +
                         fila.data(Qt::UserRole + 1).toString();
        }
        return todas;
    }
    QString pildora(const char* clave) {
        QWidget* p = requerido(sheet, clave);
        // A hidden pill gives an empty string, so a comparison with QString() checks that the pill
        // is not on screen, whatever text it still holds.
        return p && p->isVisible() ? p->property("texto").toString() : QString();
    }

    std::string ultimaImportacion() const {
        std::string cuerpo;
        for (const Peticion& p : e.server.peticiones()) {
            if (p.method == "POST" && p.path == "/api/admin/faqs/import") {
                // Each match overwrites the one before, so the latest import wins; the result is
                // empty when none was sent.
                cuerpo = p.body;
            }
        }
        return cuerpo;
    }

    std::unique_ptr<QCoro::Task<std::optional<bool>>> abierta;
    QPointer<AppSheet> sheet;
};

TEST_F(FaqImportSheetTest, TheSummaryAndButtonFollowWhatThePastedLinesGive) {
    // Fresh: no summary, table or choice; the button is disabled.
    EXPECT_FALSE(resultado()->isVisible());
    EXPECT_EQ(importar()->text(), QStringLiteral("Importar"));
    EXPECT_FALSE(importar()->isEnabled());

    // Only rows with problems: the muted pill with 0, the red one, and the line reasons.
    texto()->setPlainText(QStringLiteral("Solo pregunta\n\tSin pregunta"));
    // The first line has no tab and so no answer; the second starts with a tab and so has an empty
    // question. Both are counted as problems and neither can be sent.
    EXPECT_TRUE(resultado()->isVisible());
    EXPECT_EQ(pildora("faqs-importar-listas"), QStringLiteral("0 listas para importar"));
    EXPECT_EQ(pildora("faqs-importar-problemas"), QStringLiteral("2 con problemas"));
    const QStringList malas = filas();
    ASSERT_EQ(malas.size(), 2);
    EXPECT_TRUE(malas[0].contains(QStringLiteral("| Línea 1: "))) << malas[0].toStdString();
    EXPECT_TRUE(malas[1].startsWith(QStringLiteral("(pregunta vacía) | Línea 2: ")));
    EXPECT_FALSE(importar()->isEnabled());

    // One valid row among them: the singular and the count on the button.
    texto()->setPlainText(QStringLiteral("¿Abren hoy?\tSí, de 9 a 18.\nSolo pregunta"));
    EXPECT_EQ(pildora("faqs-importar-listas"), QStringLiteral("1 lista para importar"));
    EXPECT_EQ(importar()->text(), QStringLiteral("Importar 1"));
    EXPECT_TRUE(importar()->isEnabled());

    // The example replaces the text: two valid rows from a spreadsheet.
    QTest::mouseClick(requerido<QPushButton>(sheet, "faqs-importar-ejemplo"), Qt::LeftButton);
    // The two lines typed before are gone: one of them was a problem row, yet the problem pill is
    // now hidden and both rows are ready.
    EXPECT_EQ(pildora("faqs-importar-listas"), QStringLiteral("2 listas para importar"));
    EXPECT_EQ(pildora("faqs-importar-problemas"), QString());
    EXPECT_EQ(requerido<QLabel>(sheet, "faqs-importar-separador")->text(),
              QStringLiteral("Separador: tabulador (pegado desde Excel)"));
    EXPECT_EQ(filas().size(), 2);
    QTest::qWait(50);
    captura(ventana.get(), "faqs-importar.png");
}

TEST_F(FaqImportSheetTest, TheDuplicateRuleIsSentAndARefusalKeepsTheSheetWithItsText) {
    e.server.on("POST", "/api/admin/faqs/import",
                Respuesta{.status = 422, .body = R"({"message":"Demasiadas filas"})"});
    QTest::mouseClick(requerido<QPushButton>(sheet, "faqs-importar-ejemplo"), Qt::LeftButton);
    QTest::mouseClick(importar(), Qt::LeftButton);
    // The answer comes back through the event loop, so the click alone proves nothing; the snack
    // is the first visible sign that the refusal was handled.
    ASSERT_TRUE(waitFor([&] { return !snack().isEmpty(); }));
    EXPECT_EQ(snack(), QStringLiteral("Demasiadas filas"));
    EXPECT_TRUE(snackDeError());
    // The pointer itself is checked first, because the next line would dereference null if the
    // refusal had closed and destroyed the sheet.
    ASSERT_TRUE(sheet);
    EXPECT_TRUE(sheet->isVisible());
    EXPECT_TRUE(texto()->toPlainText().startsWith(QStringLiteral("¿Cuánto cuesta el envío?")));
    const Json primera = Json::parse(ultimaImportacion());
    // No rule was chosen before this first import, so "skip" is what the sheet sends by default.
    EXPECT_EQ(primera["onDuplicate"], "skip");
    EXPECT_EQ(primera["items"].size(), 2u);

    // "Reemplazar respuesta", then a success: the sheet closes with true and counts.
    e.server.on("POST", "/api/admin/faqs/import",
                Respuesta{.body = R"({"data":{"created":1,"updated":1,"skipped":0}})"});
    QTest::mouseClick(requerido<QPushButton>(sheet, "faqs-importar-reemplazar"), Qt::LeftButton);
    QTest::mouseClick(importar(), Qt::LeftButton);
    // Moving the task out hands its result to this wait; what stays in abierta is an empty task
    // that TearDown can still reset.
    EXPECT_EQ(esperar(std::move(*abierta)), std::optional<bool>(true));
    EXPECT_EQ(Json::parse(ultimaImportacion())["onDuplicate"], "overwrite");
    // The answer also carries skipped as 0, and that count is left out of the sentence.
    ASSERT_TRUE(waitFor([&] { return snack() == QStringLiteral("1 creadas · 1 actualizadas"); }));
}

TEST_F(FaqImportSheetTest, AnEmptyClipboardIsReportedAndTheFieldStays) {
    texto()->setPlainText(QStringLiteral("¿Abren hoy?\tSí, de 9 a 18."));
    // Spaces and a line feed alone count as an empty clipboard, and the text already in the field
    // must survive the attempt.
    QGuiApplication::clipboard()->setText(QStringLiteral("  \n "));
    QTest::mouseClick(requerido<QPushButton>(sheet, "faqs-importar-pegar"), Qt::LeftButton);
    EXPECT_EQ(snack(), QStringLiteral("El portapapeles está vacío."));
    EXPECT_TRUE(snackDeError());
    EXPECT_EQ(texto()->toPlainText(), QStringLiteral("¿Abren hoy?\tSí, de 9 a 18."));
    QGuiApplication::clipboard()->setText(QStringLiteral("¿Uno?\tSí, claro.\n¿Dos?\tTambién."));
    QTest::mouseClick(requerido<QPushButton>(sheet, "faqs-importar-pegar"), Qt::LeftButton);
    EXPECT_EQ(importar()->text(), QStringLiteral("Importar 2"));

    // "Cancelar" closes with false.
    QTest::mouseClick(requerido<QPushButton>(sheet, "faqs-importar-cancelar"), Qt::LeftButton);
    EXPECT_EQ(esperar(std::move(*abierta)), std::optional<bool>(false));
}

}  // namespace
