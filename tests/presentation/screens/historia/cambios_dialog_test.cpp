// The clinical change log: what one change row shows, worked out without widgets; the dialog
// against the loopback server and the encrypted offline copy (the empty log, pages appended in
// order, one request for two quick presses, a failed page kept and asked again, plain text);
// and shots over the demo server's sample patient.
#include "presentation/screens/historia/cambios_dialog.h"

#include "data/datasources/historia_remote_datasource.h"
#include "presentation/widgets/app_sheet.h"

#include "en_pantalla.h"
#include "pantalla_con_sesion.h"
#include "vistazo.h"
#include "widgets.h"
#include "zona_del_equipo.h"

#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QUrlQuery>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;
using con_sesion::hasta;

// Checks the clinical change log at three levels: the functions that turn one change's JSON into
// texts, the dialog driven by clicks against scripted server answers, and the demo patient shown
// at two window sizes. A dialog test first sets the answers for this path, then opens the log of
// the same patient "p1", because opening it sends the first request at once. From then on the
// tests press buttons and poll cargando() until the list settles. The paging cursor goes from
// "siguiente" in one answer to "antes" in the next request, where consultas() reads it back.
constexpr const char* kCambiosDeP1 = "/api/admin/historia/pacientes/p1/cambios";

// ---------------------------------------------------------------------------------------------
// The change row's texts.

TEST(CambiosClinicosTextos, LabelsTheRecordKindAndWritesValues) {
    // The last three rows pin the fallback: an unlisted table, an empty name and a known name in
    // capitals all give "Registro", so the match is exact and case-sensitive.
    const std::pair<const char*, const char*> tablas[] = {
        {"hc_fichas", "Ficha"},
        {"hc_alergias", "Alergia"},
        {"hc_medicamentos", "Medicamento"},
        {"hc_antecedentes", "Antecedente"},
        {"hc_vacunas", "Registro"},
        {"", "Registro"},
        {"HC_FICHAS", "Registro"},
    };
    for (const auto& [tabla, etiqueta] : tablas) {
        EXPECT_EQ(etiquetaDeTabla(QString::fromUtf8(tabla)), QString::fromUtf8(etiqueta)) << tabla;
    }

    // The left side is JSON source, so "null" is a JSON null and the quoted name is a string that
    // must lose its quotes. An empty string stays empty and does not become "Sin dato", which is
    // kept for null. A list is written out as compact JSON.
    const std::pair<const char*, const char*> valores[] = {
        {"null", "Sin dato"}, {"true", "Sí"}, {"false", "No"},  {R"("Penicilina")", "Penicilina"},
        {R"("")", ""},        {"12", "12"},   {"12.5", "12.5"}, {R"(["a",1])", R"(["a",1])"},
    };
    for (const auto& [valor, texto] : valores) {
        EXPECT_EQ(valorDeCambio(Json::parse(valor)), QString::fromUtf8(texto)) << valor;
    }

    EXPECT_EQ(tituloDeCambio(Json::parse(R"({"tabla":"hc_alergias","autor":"Dra. Ana"})")),
              u"Alergia · Dra. Ana"_qs);
    // A missing author is an empty text.
    EXPECT_EQ(tituloDeCambio(Json::parse(R"({"tabla":"hc_fichas"})")), u"Ficha · "_qs);
}

TEST(CambiosClinicosTextos, WritesTheTimeInLocalTime) {
    // The expected texts hold only in this zone, five hours behind UTC: 15:15Z reads 10:15, and
    // 02:00Z on 1 January becomes 21:00 on 31 December of the year before. The object is named so
    // that it lives until the loop below is done.
    const ZonaDelEquipo quito("America/Guayaquil");
    // The second time carries its own -05:00 offset, so its clock reading does not move. Text that
    // is no date, a bare number and a missing key all give an empty text instead of an error.
    const std::pair<const char*, const char*> casos[] = {
        {R"({"creadoAt":"2026-03-05T15:15:00.000Z"})", "5 mar 2026, 10:15"},
        {R"({"creadoAt":"2026-09-30T23:59:00-05:00"})", "30 sep 2026, 23:59"},
        {R"({"creadoAt":"2026-01-01T02:00:00Z"})", "31 dic 2025, 21:00"},
        {R"({"creadoAt":"ayer"})", ""},
        {R"({"creadoAt":1767225600000})", ""},
        {R"({})", ""},
    };
    for (const auto& [cambio, texto] : casos) {
        EXPECT_EQ(cuandoDelCambio(Json::parse(cambio)), QString::fromUtf8(texto)) << cambio;
    }
}

// A changed field as "campo: antes -> después", for the table below.
std::vector<std::string> comoLineas(const Json& cambio) {
    // Each field becomes one string such as "activa:Activa|Sí -> No", key and label first.
    // Comparing whole vectors then checks the order and the absence of extra fields too, and a
    // failure prints readable lines.
    std::vector<std::string> lineas;
    for (const CampoDeCambioClinico& c : camposCambiados(cambio)) {
        lineas.push_back(
            (c.campo + u':' + c.etiqueta + u'|' + c.antes + QStringLiteral(" -> ") + c.despues)
                .toStdString());
    }
    return lineas;
}

TEST(CambiosClinicosTextos, ListsOnlyTheLabelledFieldsThatChanged) {
    // One change is checked for two separate results: the labelled field lines and whether the
    // review marker moved. A row with no lines and `revision` true is the case for which the
    // dialog shows its single review sentence.
    struct Caso {
        const char* nombre;
        const char* cambio;
        std::vector<std::string> lineas;
        bool revision;
    };
    // In the first row the expected order is neither that of the JSON nor alphabetical, and
    // "fecha_aprox" gets no line because null against a missing value is no change. Null and
    // missing differ on the new side: "dosis" set to null gives a line, while "via", absent from
    // "nuevo", gives none. Without a usable "nuevo" there is nothing to compare, even when
    // "anterior" has values.
    const Caso casos[] = {
        {"a new allergy: every labelled field with a value, in the labels' order",
         R"({"tabla":"hc_alergias","nuevo":{"id":"al-1","activa":true,"sustancia":"Penicilina",
             "gravedad":"grave","fecha_aprox":null,"paciente_id":"p1","categoria":"medicamento"}})",
         {"sustancia:Sustancia|Sin dato -> Penicilina",
          "categoria:Categoría|Sin dato -> medicamento", "gravedad:Gravedad|Sin dato -> grave",
          "activa:Activa|Sin dato -> Sí"},
         false},
        {"a null anterior is an empty one",
         R"({"anterior":null,"nuevo":{"reaccion":"Ronchas","confirmada":false}})",
         {"reaccion:Reacción|Sin dato -> Ronchas", "confirmada:Confirmada|Sin dato -> No"},
         false},
        {"an allergy switched off",
         R"({"anterior":{"sustancia":"Ibuprofeno","activa":true,"gravedad":"leve"},
             "nuevo":{"sustancia":"Ibuprofeno","activa":false,"gravedad":"leve"}})",
         {"activa:Activa|Sí -> No"},
         false},
        {"the identification: only the birth date has a line",
         R"({"tabla":"hc_fichas","anterior":{"primer_apellido":"Quispe","fecha_nacimiento":"1990-04-12"},
             "nuevo":{"primer_apellido":"Quishpe","fecha_nacimiento":"1990-04-21"}})",
         {"fecha_nacimiento:Nacimiento|1990-04-12 -> 1990-04-21"},
         false},
        {"only the review marker",
         R"({"anterior":{"nombre":"Metformina","revisado_por":null,"revisado_at":null},
             "nuevo":{"nombre":"Metformina","revisado_por":"u1","revisado_at":"2026-03-05"}})",
         {},
         true},
        {"the marker of a vaccine's kind, set for the first time",
         R"({"anterior":{"lote":"A1"},"nuevo":{"lote":"A1","revisada_por":"u1"}})",
         {},
         true},
        {"a field emptied and one dropped from nuevo",
         R"({"anterior":{"dosis":"850 mg","via":"oral","estado":"activo"},
             "nuevo":{"dosis":null,"estado":"activo"}})",
         {"dosis:Dosis|850 mg -> Sin dato"},
         false},
        {"a marker both sides leave out, or null against missing, is no change",
         R"({"anterior":{"activo":true},"nuevo":{"activo":true,"revisado_por":null}})",
         {},
         false},
        {"changed fields, none of them labelled",
         R"({"anterior":{"primer_nombre":"Ana","cedula":"1"},"nuevo":{"primer_nombre":"Anita","cedula":"2"}})",
         {},
         false},
        {"an anterior that is no map counts as empty",
         R"({"anterior":"x","nuevo":{"origen":"informado"}})",
         {"origen:Origen|Sin dato -> informado"},
         false},
        {"no nuevo at all", R"({"anterior":{"activa":true,"revisado_por":"u1"}})", {}, false},
        {"a nuevo that is no map", R"({"anterior":{"activa":true},"nuevo":[1]})", {}, false},
    };
    for (const Caso& caso : casos) {
        const Json cambio = Json::parse(caso.cambio);
        // Both functions read the same parsed change, so a review key that slipped into the field
        // lines would fail here even if the flag below were right.
        EXPECT_EQ(comoLineas(cambio), caso.lineas) << caso.nombre;
        EXPECT_EQ(revisionCambiada(cambio), caso.revision) << caso.nombre;
    }
}

// ---------------------------------------------------------------------------------------------
// The dialog against the loopback server.

std::string paginaDeCambios(const std::vector<Json>& cambios, const Json& siguiente) {
    // The nested braces become JSON objects because each inner pair starts with a string key. A
    // text in `siguiente` is the cursor of the older page and nullptr becomes null, which marks
    // the last page. An empty vector is written as an empty list, a valid page without changes.
    return Json{{"data", {{"cambios", cambios}, {"siguiente", siguiente}}}}.dump();
}

// A change of `tabla` by `autor`, with nuevo {"activa": false} over anterior {"activa": true}.
Json cambioDePrueba(const char* tabla, const char* autor) {
    // The one differing boolean gives exactly one line, "Activa" from "Sí" to "No", whatever the
    // table. Tests that count the labels of an unfolded row depend on that.
    return Json{
        {"tabla", tabla}, {"anterior", {{"activa", true}}}, {"nuevo", {{"activa", false}}},
        {"autor", autor}, {"motivo", "Corrección"},         {"creadoAt", "2026-03-05T15:15:00Z"}};
}

// Signs in, opens a window and offers helpers that find widgets by object name. abrir() leaves the
// sheet in `hoja` and the running dialog task in `abierta_`, which cerrada() then consults. Tests
// that must act before the first page arrives, or that use another patient, call
// verCambiosClinicos() themselves and keep their own task.
class CambiosClinicosTest : public PantallaConSesion {
protected:
    using PantallaConSesion::PantallaConSesion;

    void SetUp() override {
        entrarComo("medico", "medicina");
        abrirVentana();
    }

    // Opens the log of "p1" over the window and gives its list once the first page is in.
    CambiosClinicosDialog* abrir() {
        // The task ends only when the dialog closes, so it is kept in a member and not awaited
        // here; awaiting it would hold the test until someone closed the log.
        abierta_ = std::make_unique<QCoro::Task<void>>(
            verCambiosClinicos(ventana.get(), historia, QStringLiteral("p1")));
        hoja = en_pantalla::hojaEn(ventana.get(), "cambios-clinicos");
        // The ASSERT macros of GoogleTest return without a value and cannot be used in a function
        // that returns a pointer. So this records the failure, the code below returns null, and
        // each caller stops with its own ASSERT_NE.
        EXPECT_NE(hoja, nullptr);
        if (!hoja) {
            return nullptr;
        }
        auto* lista = hoja->findChild<CambiosClinicosDialog*>();
        // Waits for the first request to settle, not to succeed: the test of a failed first page
        // comes through here as well.
        EXPECT_TRUE(hasta([lista] { return !lista->cargando(); }));
        return lista;
    }

    // False before abrir() has run, since there is no task yet, and false while the dialog is
    // still open.
    bool cerrada() const { return abierta_ && abierta_->isReady(); }

    // The titles of the rows shown, in order.
    static QStringList titulos(const QWidget* lista) {
        QStringList vistos;
        // Looks up rows 0, 1, 2 and so on and stops at the first number without a title. The
        // numbering therefore has to run on across pages: after a first page of two rows, the next
        // one must be row 2 to be seen.
        for (int n = 0;; ++n) {
            const QString clave = QStringLiteral("cambios-fila-%1-titulo").arg(n);
            auto* titulo = lista->findChild<QLabel*>(clave);
            if (!titulo) {
                return vistos;
            }
            vistos << titulo->text();
        }
    }

    static QString texto(const QWidget* raiz, const char* clave) {
        auto* etiqueta = raiz->findChild<QLabel*>(QString::fromLatin1(clave));
        // The marker text tells a label that does not exist from one that exists but is empty. The
        // search also finds hidden labels, so tests that care whether something shows use
        // visibleEn() instead.
        return etiqueta ? etiqueta->text() : QStringLiteral("<ninguna>");
    }

    // The queries of the log's requests, in order.
    std::vector<std::string> consultas() const {
        std::vector<std::string> vistas;
        for (const Peticion& p : e.server.peticiones()) {
            // Sign-in and other traffic is left out, so the result holds just the log's own pages.
            // A request without "antes" is recorded as an empty string, and repeated requests stay
            // in the list, which is how the tests count presses and retries.
            if (p.method == "GET" && p.path == kCambiosDeP1) {
                vistas.push_back(QUrlQuery(QString::fromStdString(p.query))
                                     .queryItemValue(u"antes"_qs, QUrl::FullyDecoded)
                                     .toStdString());
            }
        }
        return vistas;
    }

    HistoriaRemoteDataSource historia{e.api};
    AppSheet* hoja = nullptr;

private:
    // Declared after `historia`, so it is destroyed first: the task goes before the data source it
    // was started with.
    std::unique_ptr<QCoro::Task<void>> abierta_;
};

TEST_F(CambiosClinicosTest, APatientWithoutChangesSaysSoAndOffersNoButton) {
    // An empty page with no cursor is a successful answer, so the dialog must show its "nothing
    // yet" text without an error, a retry or an older-page button.
    e.server.on("GET", kCambiosDeP1, Respuesta{.body = paginaDeCambios({}, nullptr)});
    CambiosClinicosDialog* lista = abrir();
    ASSERT_NE(lista, nullptr);
    EXPECT_EQ(texto(hoja, "cambios-intro"),
              u"Se conservan los cambios realizados desde la activación de este registro."_qs);
    QLabel* vacio = visibleEn<QLabel>(lista, "cambios-vacio");
    ASSERT_NE(vacio, nullptr);
    EXPECT_EQ(vacio->text(), u"No hay cambios registrados todavía."_qs);
    EXPECT_EQ(visibleEn<QPushButton>(lista, "cambios-ver-anteriores"), nullptr);
    EXPECT_EQ(visibleEn<QPushButton>(lista, "cambios-reintentar"), nullptr);
    EXPECT_FALSE(visibleEn<QLabel>(lista, "cambios-error"));

    // "Cerrar" ends the awaited dialog.
    EXPECT_FALSE(cerrada());
    // The button is looked up in the sheet, not in the list. The end of the task is then polled,
    // because it may need turns of the event loop after the click.
    QTest::mouseClick(requerido<QPushButton>(hoja, "cambios-cerrar"), Qt::LeftButton);
    EXPECT_TRUE(hasta([this] { return cerrada(); }));
}

TEST_F(CambiosClinicosTest, PagesAreAppendedInOrderAndTwoQuickPressesAskOnce) {
    // The handler picks the page by cursor. The cursor "c&2" has an ampersand on purpose: sent
    // unescaped, it would split the query and arrive as "c", and the check of consultas() below
    // would fail.
    e.server.on("GET", kCambiosDeP1, [](const Peticion& p) {
        const QString antes = QUrlQuery(QString::fromStdString(p.query))
                                  .queryItemValue(u"antes"_qs, QUrl::FullyDecoded);
        if (antes.isEmpty()) {
            return Respuesta{.body = paginaDeCambios({cambioDePrueba("hc_alergias", "Ana"),
                                                      cambioDePrueba("hc_fichas", "Luis")},
                                                     "c&2")};
        }
        // Slow, so that the second press comes while it is on its way.
        return Respuesta{
            .body = paginaDeCambios({cambioDePrueba("hc_medicamentos", "Eva")}, nullptr),
            .delay = 300ms};
    });
    CambiosClinicosDialog* lista = abrir();
    ASSERT_NE(lista, nullptr);
    EXPECT_EQ(titulos(lista), (QStringList{u"Alergia · Ana"_qs, u"Ficha · Luis"_qs}));
    // findChildren() counts hidden widgets too, so this also rules out a second button waiting out
    // of sight.
    EXPECT_EQ(lista->findChildren<QPushButton*>(u"cambios-ver-anteriores"_qs).size(), 1);
    QPushButton* anteriores = visibleEn<QPushButton>(lista, "cambios-ver-anteriores");
    ASSERT_NE(anteriores, nullptr);
    EXPECT_EQ(anteriores->text(), u"Ver anteriores"_qs);
    EXPECT_EQ(visibleEn<QLabel>(lista, "cambios-vacio"), nullptr);

    // Both clicks run with no wait between them, so the answer to the first cannot have been
    // handled yet. The list has to block a repeat by the time the first click() returns.
    anteriores->click();
    anteriores->click();
    EXPECT_TRUE(lista->cargando());
    EXPECT_NE(visibleEn<QWidget>(lista, "cambios-cargando"), nullptr);
    ASSERT_TRUE(hasta([lista] { return !lista->cargando(); }));
    // Let a second request, if any went, reach the server.
    bombearHasta([] { return false; }, 100);
    // One request for opening and one for both presses; a press that was not blocked would add a
    // second "c&2".
    EXPECT_EQ(consultas(), (std::vector<std::string>{"", "c&2"}));
    EXPECT_EQ(texto(lista, "cambios-error"), QString());
    EXPECT_EQ(titulos(lista),
              (QStringList{u"Alergia · Ana"_qs, u"Ficha · Luis"_qs, u"Medicamento · Eva"_qs}));
    EXPECT_EQ(lista->registros().size(), 3u);
    // The last page: no button, and no "nothing yet" under the rows.
    EXPECT_EQ(visibleEn<QPushButton>(lista, "cambios-ver-anteriores"), nullptr);
    EXPECT_EQ(visibleEn<QPushButton>(lista, "cambios-reintentar"), nullptr);
    EXPECT_EQ(visibleEn<QLabel>(lista, "cambios-vacio"), nullptr);
}

TEST_F(CambiosClinicosTest, AFailedPageKeepsTheRowsAndIsAskedAgain) {
    // The answers are served in this order, one for each request: the opening, the failed older
    // page and the retry.
    e.server.enCola(
        "GET", kCambiosDeP1,
        {Respuesta{.body = paginaDeCambios({cambioDePrueba("hc_alergias", "Ana")}, "c2")},
         Respuesta{.status = 500, .body = R"({"message":"El registro no responde."})"},
         Respuesta{.body = paginaDeCambios({cambioDePrueba("hc_antecedentes", "Luis")}, nullptr)}});
    CambiosClinicosDialog* lista = abrir();
    ASSERT_NE(lista, nullptr);
    visibleEn<QPushButton>(lista, "cambios-ver-anteriores")->click();
    ASSERT_TRUE(hasta([lista] { return !lista->cargando(); }));

    EXPECT_EQ(titulos(lista), QStringList{u"Alergia · Ana"_qs});
    QLabel* error = visibleEn<QLabel>(lista, "cambios-error");
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->text(), u"El registro no responde."_qs);
    EXPECT_EQ(visibleEn<QPushButton>(lista, "cambios-ver-anteriores"), nullptr);
    QPushButton* reintentar = visibleEn<QPushButton>(lista, "cambios-reintentar");
    ASSERT_NE(reintentar, nullptr);
    EXPECT_EQ(reintentar->text(), u"Reintentar"_qs);

    QTest::mouseClick(reintentar, Qt::LeftButton);
    ASSERT_TRUE(hasta([lista] { return !lista->cargando(); }));
    // The retry sends "c2" again, so the failure did not lose the cursor. Starting over with an
    // empty one would fetch the first page again instead of the older one.
    EXPECT_EQ(consultas(), (std::vector<std::string>{"", "c2", "c2"}));
    EXPECT_EQ(titulos(lista), (QStringList{u"Alergia · Ana"_qs, u"Antecedente · Luis"_qs}));
    EXPECT_EQ(visibleEn<QLabel>(lista, "cambios-error"), nullptr);
    EXPECT_EQ(visibleEn<QPushButton>(lista, "cambios-reintentar"), nullptr);
}

TEST_F(CambiosClinicosTest, AFailedFirstPageOffersRetryNotAnEmptyLog) {
    // The second answer has status 200 but a list where the page object belongs. Only the third is
    // a real empty page, and only after it may the "nothing yet" text appear.
    e.server.enCola(
        "GET", kCambiosDeP1,
        {Respuesta{.status = 500, .body = R"({"message":"El registro no responde."})"},
         Respuesta{.body = R"({"data":[]})"}, Respuesta{.body = paginaDeCambios({}, nullptr)}});
    CambiosClinicosDialog* lista = abrir();
    ASSERT_NE(lista, nullptr);
    EXPECT_EQ(texto(lista, "cambios-error"), u"El registro no responde."_qs);
    EXPECT_EQ(visibleEn<QLabel>(lista, "cambios-vacio"), nullptr);
    // An answer of the wrong shape is a failure too, never the end of the log.
    visibleEn<QPushButton>(lista, "cambios-reintentar")->click();
    ASSERT_TRUE(hasta([lista] { return !lista->cargando(); }));
    EXPECT_EQ(texto(lista, "cambios-error"), u"No se pudo leer el historial de cambios."_qs);
    EXPECT_EQ(visibleEn<QLabel>(lista, "cambios-vacio"), nullptr);
    visibleEn<QPushButton>(lista, "cambios-reintentar")->click();
    ASSERT_TRUE(hasta([lista] { return !lista->cargando(); }));
    // No cursor was ever received, so each retry asks for the first page again.
    EXPECT_EQ(consultas(), (std::vector<std::string>{"", "", ""}));
    EXPECT_NE(visibleEn<QLabel>(lista, "cambios-vacio"), nullptr);
    EXPECT_EQ(visibleEn<QLabel>(lista, "cambios-error"), nullptr);
}

TEST_F(CambiosClinicosTest, RowsUnfoldToTheFieldsThatChanged) {
    const ZonaDelEquipo quito("America/Guayaquil");
    // "id" has no label, and "observaciones" is null with no earlier value, so this change unfolds
    // to three fields only.
    const Json alergiaNueva = {{"tabla", "hc_alergias"},
                               {"nuevo",
                                {{"id", "al-1"},
                                 {"sustancia", "Penicilina"},
                                 {"gravedad", "grave"},
                                 {"observaciones", nullptr},
                                 {"activa", true}}},
                               {"autor", "Dra. Ana"},
                               {"motivo", "Lo contó la paciente"},
                               {"creadoAt", "2026-03-05T15:15:00Z"}};
    // This change has no reason and no time, and the next one lacks the author as well. The dialog
    // must leave out the missing lines, while the title keeps its separator: "Ficha · ".
    const Json soloRevision = {{"tabla", "hc_medicamentos"},
                               {"anterior", {{"nombre", "Metformina"}, {"revisado_por", nullptr}}},
                               {"nuevo", {{"nombre", "Metformina"}, {"revisado_por", "u1"}}},
                               {"autor", "Dra. Ana"}};
    const Json sinEtiquetas = {{"tabla", "hc_fichas"},
                               {"anterior", {{"primer_nombre", "Ana"}}},
                               {"nuevo", {{"primer_nombre", "Anita"}}}};
    e.server.on(
        "GET", kCambiosDeP1,
        Respuesta{.body = paginaDeCambios({alergiaNueva, cambioDePrueba("hc_alergias", "Luis"),
                                           soloRevision, sinEtiquetas},
                                          nullptr)});
    CambiosClinicosDialog* lista = abrir();
    ASSERT_NE(lista, nullptr);

    EXPECT_EQ(texto(lista, "cambios-fila-0-titulo"), u"Alergia · Dra. Ana"_qs);
    EXPECT_EQ(texto(lista, "cambios-fila-0-cuando"), u"5 mar 2026, 10:15"_qs);
    EXPECT_EQ(texto(lista, "cambios-fila-0-motivo"), u"Lo contó la paciente"_qs);
    // Folded at first; a click unfolds it, another folds it again.
    auto* fila0 = requerido<QPushButton>(lista, "cambios-fila-0");
    QWidget* detalle0 = requerido(lista, "cambios-fila-0-detalle");
    EXPECT_FALSE(detalle0->isVisible());
    QTest::mouseClick(fila0, Qt::LeftButton);
    EXPECT_TRUE(detalle0->isVisible());
    const std::pair<const char*, const char*> lineas[] = {
        {"sustancia", "Antes: Sin dato\nDespués: Penicilina"},
        {"gravedad", "Antes: Sin dato\nDespués: grave"},
        {"activa", "Antes: Sin dato\nDespués: Sí"},
    };
    // Each field takes two labels, one for its name and one for its values, so three fields make
    // six. The exact count shows that the skipped fields added nothing.
    EXPECT_EQ(detalle0->findChildren<QLabel*>().size(), qsizetype(2 * std::size(lineas)));
    for (const auto& [campo, valores] : lineas) {
        const std::string clave = std::string("cambios-fila-0-") + campo;
        EXPECT_EQ(texto(detalle0, clave.c_str()), QString::fromUtf8(valores)) << campo;
    }
    EXPECT_EQ(texto(detalle0, "cambios-fila-0-sustancia-etiqueta"), u"Sustancia"_qs);
    EXPECT_TRUE(requerido<QLabel>(detalle0, "cambios-fila-0-sustancia")->textInteractionFlags() &
                Qt::TextSelectableByMouse);
    QTest::mouseClick(fila0, Qt::LeftButton);
    EXPECT_FALSE(detalle0->isVisible());

    // The allergy switched off: one line.
    QWidget* detalle1 = requerido(lista, "cambios-fila-1-detalle");
    // This row is never unfolded: its labels exist from the start and can be read while hidden.
    EXPECT_EQ(detalle1->findChildren<QLabel*>().size(), 2);
    EXPECT_EQ(texto(detalle1, "cambios-fila-1-activa-etiqueta"), u"Activa"_qs);
    EXPECT_EQ(texto(detalle1, "cambios-fila-1-activa"), u"Antes: Sí\nDespués: No"_qs);

    // Only the review marker: the one sentence.
    QWidget* detalle2 = requerido(lista, "cambios-fila-2-detalle");
    ASSERT_EQ(detalle2->findChildren<QLabel*>().size(), 1);
    EXPECT_EQ(texto(detalle2, "cambios-fila-2-revision"),
              u"Se actualizó la revisión del registro."_qs);
    // No time and no reason: no lines for them.
    EXPECT_EQ(lista->findChild<QLabel*>(u"cambios-fila-2-cuando"_qs), nullptr);
    EXPECT_EQ(lista->findChild<QLabel*>(u"cambios-fila-2-motivo"_qs), nullptr);

    // Nothing labelled changed: a plain row that unfolds to nothing.
    EXPECT_EQ(texto(lista, "cambios-fila-3-titulo"), u"Ficha · "_qs);
    // The row has neither a detail nor a button, so there is nothing to click.
    EXPECT_EQ(lista->findChild<QWidget*>(u"cambios-fila-3-detalle"_qs), nullptr);
    EXPECT_EQ(lista->findChild<QPushButton*>(u"cambios-fila-3"_qs), nullptr);
}

TEST_F(CambiosClinicosTest, ServerTextsShowAsPlainText) {
    e.server.on("GET", kCambiosDeP1, [](const Peticion& p) {
        // The first request has no query at all. The one with a cursor fails with markup in its
        // message, so the error label is covered too.
        if (p.query.empty()) {
            Json c = cambioDePrueba("hc_alergias", "<b>Ana</b>");
            c["motivo"] = R"(<img src="file:///etc/passwd">)";
            c["nuevo"] = {{"sustancia", "<i>Látex</i>"}};
            c["anterior"] = {{"sustancia", "<u>x</u>"}};
            return Respuesta{.body = paginaDeCambios({c}, "c2")};
        }
        return Respuesta{.status = 500, .body = R"({"message":"<b>caído</b>"})"};
    });
    CambiosClinicosDialog* lista = abrir();
    ASSERT_NE(lista, nullptr);
    visibleEn<QPushButton>(lista, "cambios-ver-anteriores")->click();
    ASSERT_TRUE(hasta([lista] { return !lista->cargando(); }));
    EXPECT_EQ(texto(lista, "cambios-fila-0-titulo"), u"Alergia · <b>Ana</b>"_qs);
    EXPECT_EQ(texto(lista, "cambios-fila-0-motivo"), u"<img src=\"file:///etc/passwd\">"_qs);
    EXPECT_EQ(texto(lista, "cambios-fila-0-sustancia"),
              u"Antes: <u>x</u>\nDespués: <i>Látex</i>"_qs);
    EXPECT_EQ(texto(lista, "cambios-error"), u"<b>caído</b>"_qs);
    // Comparing texts is not enough, since QLabel::text() returns the same source whether it is
    // drawn as plain or rich text. QLabel's default format guesses from the content and would draw
    // these tags as markup, so the format itself is checked, over the whole sheet.
    for (const QLabel* etiqueta : hoja->findChildren<QLabel*>()) {
        if (!etiqueta->text().isEmpty()) {
            EXPECT_EQ(etiqueta->textFormat(), Qt::PlainText)
                << etiqueta->objectName().toStdString();
        }
    }
}

TEST_F(CambiosClinicosTest, AnAnswerAfterTheDialogClosedIsDropped) {
    e.server.on("GET", kCambiosDeP1,
                Respuesta{.body = paginaDeCambios({cambioDePrueba("hc_alergias", "Ana")}, nullptr),
                          .delay = 300ms});
    // abrir() cannot be used here: it waits until the first page is in, and this test must close
    // the dialog before that.
    QCoro::Task<void> abierta = verCambiosClinicos(ventana.get(), historia, QStringLiteral("p1"));
    AppSheet* sheet = en_pantalla::hojaEn(ventana.get(), "cambios-clinicos");
    ASSERT_NE(sheet, nullptr);
    const QPointer<CambiosClinicosDialog> lista = sheet->findChild<CambiosClinicosDialog*>();
    // Makes sure the request has reached the server before the dialog closes, so that an answer
    // really is pending. The QPointer above turns null when the list is destroyed, which lets the
    // test check that safely.
    ASSERT_TRUE(e.server.esperarPeticiones(1));
    // A click on the shade closes it while the page is on its way.
    QWidget* velo = ventana->findChild<QWidget*>(u"app-sheet-velo"_qs);
    ASSERT_NE(velo, nullptr);
    QTest::mouseClick(velo, Qt::LeftButton, {}, QPoint(4, 4));
    EXPECT_TRUE(hasta([&abierta] { return abierta.isReady(); }));
    // Objects released with deleteLater() may outlive the pumping above, so their deletion is
    // forced here for every receiver.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_TRUE(lista.isNull());
    // The late answer reaches nothing.
    bombearHasta([] { return false; }, 500);
    EXPECT_EQ(ventana->findChild<CambiosClinicosDialog*>(), nullptr);
}

// ---------------------------------------------------------------------------------------------
// Over the demo server's sample patient "hc-1": a new allergy, an allergy switched off and a
// review on the first page, a correction of the identification and a medication on the older
// one.

class CambiosClinicosDemoTest : public ConLaDemo<CambiosClinicosTest> {};

// In this narrow window the sheet opens as a bottom sheet; at the default size it must not.
class CambiosClinicosDemoEstrechoTest : public ConLaDemo<CambiosClinicosTest> {
protected:
    CambiosClinicosDemoEstrechoTest() : ConLaDemo(QSize(420, 860)) {}
};

// Opens hc-1's log, reads the older page and unfolds the rows after the first, so that the shot
// shows folded and unfolded rows of both pages.
CambiosClinicosDialog* abrirLaDemo(QWidget* ventana, HistoriaRemoteDataSource& historia,
                                   std::unique_ptr<QCoro::Task<void>>& abierta) {
    // The caller owns the task through this reference, because the dialog has to stay open after
    // the function returns.
    abierta = std::make_unique<QCoro::Task<void>>(
        verCambiosClinicos(ventana, historia, QStringLiteral("hc-1")));
    AppSheet* sheet = en_pantalla::hojaEn(ventana, "cambios-clinicos");
    EXPECT_NE(sheet, nullptr);
    if (!sheet) {
        return nullptr;
    }
    auto* lista = sheet->findChild<CambiosClinicosDialog*>();
    EXPECT_TRUE(hasta([lista] { return !lista->cargando(); }));
    QPushButton* anteriores = visibleEn<QPushButton>(lista, "cambios-ver-anteriores");
    EXPECT_NE(anteriores, nullptr);
    if (!anteriores) {
        return nullptr;
    }
    anteriores->click();
    EXPECT_TRUE(hasta([lista] { return !lista->cargando(); }));
    // Rows 1 and 2 are on the first page and row 3 on the older one. Row 0 and the last row, 4,
    // stay folded.
    for (const char* fila : {"cambios-fila-1", "cambios-fila-2", "cambios-fila-3"}) {
        QTest::mouseClick(requerido<QPushButton>(lista, fila), Qt::LeftButton);
    }
    bombearHasta([] { return false; }, 200);
    return lista;
}

TEST_F(CambiosClinicosDemoTest, Screenshot) {
    // Created before the dialog opens, so that Qt's warnings while the widgets are built are
    // collected; the last check looks among them for any about QLayout.
    const AvisosDeQt avisos;
    std::unique_ptr<QCoro::Task<void>> abierta;
    CambiosClinicosDialog* lista = abrirLaDemo(ventana.get(), historia, abierta);
    ASSERT_NE(lista, nullptr);
    // Three changes from the first page and two from the older one.
    EXPECT_EQ(lista->registros().size(), 5u);
    EXPECT_EQ(texto(lista, "cambios-fila-0-titulo"), u"Alergia · Dra. Ana Salazar"_qs);
    EXPECT_EQ(texto(lista, "cambios-fila-1-activa"), u"Antes: Sí\nDespués: No"_qs);
    EXPECT_EQ(texto(lista, "cambios-fila-2-revision"),
              u"Se actualizó la revisión del registro."_qs);
    EXPECT_EQ(texto(lista, "cambios-fila-3-fecha_nacimiento"),
              u"Antes: 1984-04-12\nDespués: 1984-04-21"_qs);
    EXPECT_EQ(visibleEn<QPushButton>(lista, "cambios-ver-anteriores"), nullptr);
    AppSheet* sheet = ventana->findChild<AppSheet*>(u"cambios-clinicos"_qs);
    EXPECT_FALSE(sheet->isBottomSheet());
    EXPECT_TRUE(filasSolapadas(sheet).isEmpty()) << filasSolapadas(sheet).join(u',').toStdString();
    EXPECT_TRUE(filasVacias(sheet).isEmpty()) << filasVacias(sheet).join(u',').toStdString();
    en_pantalla::capturar(ventana.get(), "cambios-clinicos.png");
    EXPECT_TRUE(avisos.con(u"QLayout"_qs).isEmpty())
        << avisos.con(u"QLayout"_qs).join(u'\n').toStdString();
}

TEST_F(CambiosClinicosDemoEstrechoTest, Screenshot) {
    std::unique_ptr<QCoro::Task<void>> abierta;
    CambiosClinicosDialog* lista = abrirLaDemo(ventana.get(), historia, abierta);
    ASSERT_NE(lista, nullptr);
    AppSheet* sheet = ventana->findChild<AppSheet*>(u"cambios-clinicos"_qs);
    EXPECT_TRUE(sheet->isBottomSheet());
    EXPECT_TRUE(filasSolapadas(sheet).isEmpty()) << filasSolapadas(sheet).join(u',').toStdString();
    en_pantalla::capturar(ventana.get(), "cambios-clinicos-estrecho.png");
}

}  // namespace
