// The invoicing page against the loopback server: the terms and their acceptance, the loads
// that overtake each other, the documents tab (notices, buttons, filter, rows), "Quién
// factura" (the mode, the cards, the new-issuer buttons), the issuer editor's reload, the
// server's texts shown as plain text, and the shots.
#include "presentation/screens/facturacion/facturacion_screen.h"

#include "presentation/widgets/app_list_view.h"
#include "presentation/widgets/estados.h"
#include "presentation/widgets/opciones.h"
#include "presentation/widgets/pildora_tenida.h"

#include "datos_de_muestra.h"
#include "en_pantalla.h"
#include "pantalla_con_sesion.h"
#include "vistazo.h"
#include "widgets.h"

#include <QCheckBox>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTabBar>
#include <QToolButton>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <tuple>
#include <vector>

namespace {

using namespace std::chrono_literals;
using con_sesion::hasta;

// A load reads this path with GET and saving the mode writes to it with PUT, so the tests register
// and count the two by method as well as by path.
const std::string kRutaConfig = "/api/admin/facturacion/config";
const std::string kRutaComprobantes = "/api/admin/facturacion/comprobantes";
const std::string kRutaTerminos = "/api/admin/facturacion/terminos";

// A test registers the server's answers first and then opens the page, since opening it starts the
// first load without a further call. Later changes to the answers reach the screen at the next
// load, which the test starts by a click or by calling cargar().
class FacturacionScreenTest : public PantallaConSesion {
protected:
    // The session stays an owner's in all the tests. Those about a professional change the
    // permission flags and miProfesionalId in the configuration instead, because the page takes
    // what the user may do from there.
    void SetUp() override {
        entrarComo("owner");
        abrirVentana(QSize(1280, 900));
    }

    // The practice's issuer in the test environment, not tried yet.
    static Json delConsultorio() {
        // With no profesionalId this counts as the practice's own issuer. It has no "usable" key,
        // and the tests show that a missing key counts as usable. The missing probadoEnPruebas is
        // what gives its card the chip about an authorised invoice still lacking.
        return Json{{"id", "e-cons"},
                    {"ruc", "1792345678001"},
                    {"razonSocial", "Centro Médico Vía Norte S.A."},
                    {"estab", "001"},
                    {"ptoEmi", "002"},
                    {"regimen", "general"},
                    {"obligadoContabilidad", true},
                    {"ambiente", 1}};
    }

    // A professional's issuer in production, with an authorised sales-note book.
    static Json deLucia() {
        // The notaVentaAutorizacion is what lets the page offer sales notes; erasing it turns that
        // button off. There is no estab or ptoEmi here, and the profesionalId must match an entry
        // in "profesionales" for the new-issuer rules to see that person as served.
        return Json{{"id", "e-lucia"},
                    {"profesionalId", "p-lucia"},
                    {"profesionalNombre", "Dra. Lucía Andrade"},
                    {"ruc", "1712345678001"},
                    {"razonSocial", "ANDRADE PAREDES LUCIA FERNANDA"},
                    {"regimen", "rimpe_negocio_popular"},
                    {"ambiente", 2},
                    {"probadoEnPruebas", true},
                    {"notaVentaAutorizacion", "1129384756"},
                    {"notaVentaVence", "2026-11-30"}};
    }

    // An owner's configuration under "ambos", both issuers usable, the terms accepted.
    static Json configuracion() {
        // The order of the issuers matters: tests reach the practice's as emisores[0] and the
        // professional's as emisores[1]. The second professional, p-mateo, has no issuer on
        // purpose, so there is still someone to add one for.
        return Json{{"terminos", {{"version", "2025-01"}, {"aceptados", true}}},
                    {"modo", "ambos"},
                    {"puedeElegirModo", true},
                    {"puedeEditarConsultorio", true},
                    {"emisores", {delConsultorio(), deLucia()}},
                    {"profesionales",
                     {{{"id", "p-lucia"}, {"nombre", "Dra. Lucía Andrade"}},
                      {{"id", "p-mateo"}, {"nombre", "Dr. Mateo Cedeño"}}}},
                    {"catalogos",
                     {{"regimenes",
                       {{"general", "Régimen general"},
                        {"rimpe_emprendedor", "RIMPE Emprendedor"},
                        {"rimpe_negocio_popular", "RIMPE Negocio Popular"}}}}}};
    }

    // The result has no number and no date, so its row reads "sin número" until a test adds them.
    // An empty buyer name shows as "Sin nombre". The total is in cents: 4500 stands for $45,00.
    static Json comprobante(const char* id, const char* tipo, const char* estado,
                            const char* comprador, qint64 totalCents,
                            const char* emisorId = "e-cons") {
        // The double braces round "nombre" make the buyer an object with one key. With a single
        // pair of braces it would become an array of two strings.
        Json c{{"id", id},
               {"emisorId", emisorId},
               {"tipo", tipo},
               {"estado", estado},
               {"comprador", {{"nombre", comprador}}},
               {"totalCents", totalCents}};
        return c;
    }

    // Every state and both kinds, as a practice's first weeks would leave them.
    static Json comprobantesDeMuestra() {
        // Other tests count on this exact list: eight documents, six of them invoices and two
        // sales notes (c3 and c7), with the draft c2 at index 1. Adding, removing or moving a row
        // means changing those numbers too.
        Json lista = Json::array();
        const std::vector<
            std::tuple<const char*, const char*, const char*, const char*, qint64, const char*>>
            filas{{"c1", "factura", "autorizado", "María José Villacrés", 4500, "e-lucia"},
                  {"c2", "factura", "borrador", "Pedro Andrés Salazar", 3000, "e-cons"},
                  {"c3", "nota_venta", "registrado", "Carmen Alvarado", 2500, "e-lucia"},
                  {"c4", "factura", "enviado", "Jorge Luis Paredes", 6000, "e-cons"},
                  {"c5", "factura", "no_autorizado", "", 4000, "e-cons"},
                  {"c6", "factura", "firmado", "Ana Gabriela Torres", 5500, "e-lucia"},
                  {"c7", "nota_venta", "anulado", "Luis Fernando Mora", 1500, "e-lucia"},
                  {"c8", "factura", "autorizado", "Rosa Elena Guamán", 123456, "e-cons"}};
        // The counter is appended as one digit to a fixed run of zeros, so c1 gets
        // 001-002-000000001 and 2026-03-01. This holds for up to nine rows; a tenth would give a
        // number one digit too long and the date 2026-03-010.
        int n = 1;
        for (const auto& [id, tipo, estado, comprador, total, emisor] : filas) {
            Json c = comprobante(id, tipo, estado, comprador, total, emisor);
            // A draft has neither number nor issue date. The counter moves on all the same, so c3
            // is numbered 3 and the 2 is skipped.
            if (std::string(estado) != "borrador") {
                c["numero"] = "001-002-00000000" + std::to_string(n);
                c["fechaEmision"] = "2026-03-0" + std::to_string(n);
            }
            ++n;
            lista.push_back(c);
        }
        return lista;
    }

    // Sets what the next load will get, and may be called again in mid-test to change it. What is
    // already on screen stays until a reload. Left out, the documents are an empty list, which is
    // a valid answer and not a failure.
    void servir(const Json& config, const Json& comprobantes = Json::array()) {
        e.server.on("GET", kRutaConfig, Respuesta{.body = Json{{"data", config}}.dump()});
        e.server.on("GET", kRutaComprobantes,
                    Respuesta{.body = Json{{"data", comprobantes}}.dump()});
    }

    // Returns before the load has ended, so a caller must wait for a view or for config() before
    // checking anything. The window's layout takes the page as a child, which means a page the
    // test leaves open goes away with the window.
    FacturacionScreen* abrir() {
        auto* p = new FacturacionScreen(e.api, ventana.get());
        ventana->layout()->addWidget(p);
        p->show();
        pantalla = p;
        return p;
    }

    // Opens the page and waits for the tabs.
    FacturacionScreen* abrirConPestanas() {
        // This has to be EXPECT, since the fatal ASSERT macros can't be used in a function that
        // returns a value. After a timeout the test goes on with a page that may have no tabs.
        // Pages with pending terms don't show the tabs, so those tests call abrir() instead.
        FacturacionScreen* p = abrir();
        EXPECT_TRUE(hasta([&] { return p->barra() && p->barra()->isVisible(); }));
        return p;
    }

    // Tab 0 holds the documents and tab 1 the issuers. A failed ASSERT in here ends this helper
    // and not the test that called it.
    void irAQuienFactura() {
        ASSERT_TRUE(pantalla->barra());
        pantalla->barra()->setCurrentIndex(1);
        ASSERT_TRUE(hasta([&] { return en("fact-quien-factura") != nullptr; }));
    }

    // Waits for a reload the test started by a click: the configuration is asked once more and
    // both answers are in.
    void esperarRecarga(std::size_t configsAntes) {
        // The counts are of requests, not of answers, which is why a short wait follows. With
        // antes at 1, the loop ends when the configuration has been asked twice and the documents
        // at least twice. It relies on both counts being level before the click.
        EXPECT_TRUE(hasta([&] {
            return lecturas(kRutaConfig) > configsAntes &&
                   lecturas(kRutaComprobantes) >= lecturas(kRutaConfig);
        }));
        // The last answer reaches the screen on a later turn.
        QTest::qWait(50);
    }

    // Counts GET requests alone, so saving the mode with a PUT on the same path doesn't look like
    // a reload. Tests compare it with a count taken before the action.
    std::size_t lecturas(const std::string& ruta) const {
        return en_pantalla::pedidasA(e.server, "GET", ruta);
    }

    // The visible widget with this key, or null.
    template <class T = QWidget>
    T* en(const char* clave) const {
        // A null can mean hidden as well as missing. Checks that something is absent accept
        // either, and a check that something shows must first wait for the load or the tab change
        // to finish.
        return visibleEn<T>(ventana.get(), clave);
    }

    // Looks the list up by name whether or not it is visible, unlike en(). When the filter leaves
    // nothing, the list is hidden behind the empty view, and the tests still read its row count of
    // 0 through here.
    QAbstractItemModel* modelo() const {
        auto* lista = findByName<AppListView>(ventana.get(), QStringLiteral("fact-lista"));
        return lista ? lista->model() : nullptr;
    }

    // One text for each row, in the order the model holds them, so a comparison checks order and
    // content together. With no list it returns an empty QStringList instead of failing.
    QStringList columna(int rol) const {
        QStringList valores;
        QAbstractItemModel* m = modelo();
        for (int i = 0; m && i < m->rowCount(); ++i) {
            valores << m->index(i, 0).data(rol).toString();
        }
        return valores;
    }

    // Segment 0 shows everything, 1 the invoices and 2 the sales notes. The click goes to the
    // segment itself, as a user's would, so the filter's own signal path is tested as well.
    void elegirFiltro(int indice) {
        auto* filtro = en<SegmentedButton>("fact-filtro");
        ASSERT_TRUE(filtro);
        QTest::mouseClick(filtro->segmento(indice), Qt::LeftButton);
    }

    // The page opened last. A test that deletes its page must not use this, nor the helpers that
    // go through it, until abrir() has set it again.
    FacturacionScreen* pantalla = nullptr;
};

// Two rules are tested here: which terms hold the tabs back, and how accepting them lets the tabs
// through. The table covers the first, the part after it the second.
TEST_F(FacturacionScreenTest, TheTermsHoldTheTabsBackUntilAccepted) {
    struct Caso {
        const char* nombre;
        Json terminos;
        bool pestanas;
    };
    // A null "terminos" means there is nothing to accept, so the tabs show. In the pending case
    // "aceptados" is missing altogether, and a missing key counts as not accepted.
    const Caso casos[] = {
        {"without terms", nullptr, true},
        {"accepted", Json{{"version", "v1"}, {"aceptados", true}}, true},
        {"pending",
         Json{{"version", "2025-01"},
              {"titulo", "Antes de facturar"},
              {"puntos", {"Tú respondes por lo que facturas.", "Las facturas van al SRI."}}},
         false},
    };
    for (const Caso& caso : casos) {
        SCOPED_TRACE(caso.nombre);
        Json config = configuracion();
        config["terminos"] = caso.terminos;
        servir(config);
        FacturacionScreen* p = abrir();
        // The wait is for the configuration and not for a view, because which view appears is what
        // the case is about. The short pause after it lets the view settle before the check that
        // the other one is absent.
        ASSERT_TRUE(hasta([&] { return p->config().has_value(); }));
        QTest::qWait(20);
        EXPECT_EQ(en("fact-pestanas") != nullptr, caso.pestanas);
        EXPECT_EQ(en("fact-terminos") != nullptr, !caso.pestanas);
        // The page has to go before the next case opens its own. Otherwise en() could find this
        // one's widgets in the same window and answer for the wrong case.
        delete p;
    }

    // The pending terms: the points numbered, the box unticked, the button waiting for it.
    abrir();
    // The server still holds the answer of the table's last case, the pending terms, so this page
    // opens on them without registering anything again. Reordering the cases would break this
    // part.
    ASSERT_TRUE(hasta([&] { return en("fact-terminos") != nullptr; }));
    const QString textos = en_pantalla::textosDe(en("fact-terminos"));
    EXPECT_TRUE(textos.contains(QStringLiteral("Tú respondes por lo que facturas.")));
    EXPECT_TRUE(textos.contains(QStringLiteral("Versión del 2025-01")));
    // One widget for each entry in "puntos", and that case has two.
    EXPECT_EQ(ventana->findChildren<QWidget*>(QStringLiteral("fact-terminos-punto")).size(), 2);
    auto* leido = en<QCheckBox>("fact-terminos-leido");
    auto* aceptar = en<QPushButton>("fact-terminos-aceptar");
    ASSERT_TRUE(leido && aceptar);
    EXPECT_FALSE(leido->isChecked());
    EXPECT_FALSE(aceptar->isEnabled());
    leido->click();
    EXPECT_TRUE(aceptar->isEnabled());
    en_pantalla::capturar(ventana.get(), "facturacion-terminos.png");

    // Accepted: the version goes back, and the reload that finds them accepted shows the tabs.
    e.server.on("POST", kRutaTerminos, Respuesta{.body = "{}"});
    // The new configuration is registered before the click, because the page reloads by itself
    // once the POST succeeds. Registered later, the reload could still find the terms pending.
    Json aceptada = configuracion();
    aceptada["terminos"] = Json{{"version", "2025-01"}, {"aceptados", true}};
    e.server.on("GET", kRutaConfig, Respuesta{.body = Json{{"data", aceptada}}.dump()});
    aceptar->click();
    ASSERT_TRUE(hasta([&] { return en("fact-pestanas") != nullptr; }));
    const auto post = ultimaPeticion(
        e.server, [](const Peticion& r) { return r.method == "POST" && r.path == kRutaTerminos; });
    ASSERT_TRUE(post);
    // The whole body is compared, so a field sent besides the version would fail the test too.
    EXPECT_EQ(Json::parse(post->body), (Json{{"version", "2025-01"}}));
    EXPECT_EQ(en("fact-terminos"), nullptr);
}

// Two failures with different outcomes: after a 500 the same terms stay and the user's tick is
// kept, while after a 409 the terms have changed, so the tick no longer holds and they must be
// read again.
TEST_F(FacturacionScreenTest, AnAcceptanceThatFailsLeavesTheTermsToTryAgain) {
    Json config = configuracion();
    config["terminos"] = Json{{"version", "v1"}, {"puntos", {"Primera versión."}}};
    Json nueva = configuracion();
    nueva["terminos"] = Json{{"version", "v2"}, {"puntos", {"Segunda versión, en vigor."}}};
    // The queue hands its answers out in order: the first load gets v1 and the reload that follows
    // the 409 gets v2. A further load in between would use up v2 too early.
    e.server.enCola("GET", kRutaConfig,
                    {Respuesta{.body = Json{{"data", config}}.dump()},
                     Respuesta{.body = Json{{"data", nueva}}.dump()}});
    e.server.on("GET", kRutaComprobantes, Respuesta{.body = R"({"data":[]})"});
    abrir();
    ASSERT_TRUE(hasta([&] { return en("fact-terminos") != nullptr; }));
    auto* leido = en<QCheckBox>("fact-terminos-leido");
    auto* aceptar = en<QPushButton>("fact-terminos-aceptar");

    // Another failure: the server's message, the box still ticked, free to try again.
    e.server.on("POST", kRutaTerminos,
                Respuesta{.status = 500, .body = R"({"message":"El servidor está ocupado."})"});
    leido->click();
    aceptar->click();
    // Checked straight after the click, before the event loop has run and an answer can arrive.
    // Both controls are off while the request is on its way, so it can't be sent twice or unticked
    // meanwhile.
    EXPECT_FALSE(aceptar->isEnabled());
    EXPECT_FALSE(leido->isEnabled());
    ASSERT_TRUE(hasta([&] { return en("fact-terminos-error") != nullptr; }));
    EXPECT_EQ(en<QLabel>("fact-terminos-error")->text(),
              QStringLiteral("El servidor está ocupado."));
    EXPECT_TRUE(leido->isChecked());
    EXPECT_TRUE(leido->isEnabled());
    EXPECT_TRUE(aceptar->isEnabled());

    // 409: other terms are in force. The box is unticked, nothing is busy, and the reloaded
    // terms show in the same view.
    e.server.on("POST", kRutaTerminos,
                Respuesta{.status = 409, .body = R"({"message":"Hay otra versión."})"});
    aceptar->click();
    ASSERT_TRUE(hasta([&] {
        return en_pantalla::textosDe(en("fact-terminos"))
            .contains(QStringLiteral("Segunda versión, en vigor."));
    }));
    // The same checkbox object must still be there: the view is filled again and not rebuilt. That
    // is also what keeps the pointers leido and aceptar, taken before the reload, good for the
    // checks below.
    EXPECT_EQ(en<QCheckBox>("fact-terminos-leido"), leido);
    EXPECT_FALSE(leido->isChecked());
    EXPECT_TRUE(leido->isEnabled());
    // Follows from the box being unticked: the new terms need a new reading and a new tick before
    // they can be accepted.
    EXPECT_FALSE(aceptar->isEnabled());
    EXPECT_EQ(en("fact-terminos-error"), nullptr);
    EXPECT_FALSE(
        en_pantalla::textosDe(en("fact-terminos")).contains(QStringLiteral("Primera versión.")));
    EXPECT_EQ(en<QLabel>("fact-terminos-version")->text(), QStringLiteral("Versión del v2"));
}

// Two loads overlap and the first one's answer arrives last. Whether it is an outdated
// configuration or a failure, it must be dropped, as the page already shows the newer load.
TEST_F(FacturacionScreenTest, OnlyTheNewestLoadChangesTheScreen) {
    struct Caso {
        const char* nombre;
        Respuesta primera;
    };
    Json vieja = configuracion();
    vieja["modo"] = "consultorio";
    // The delay of 700 ms belongs to the first answer alone; the second is sent at once and
    // overtakes it. The old configuration says "consultorio" and the new one "ambos", so the mode
    // tells which of them won.
    const Caso casos[] = {
        {"an older answer", Respuesta{.body = Json{{"data", vieja}}.dump(), .delay = 700ms}},
        {"an older failure",
         Respuesta{.status = 500, .body = R"({"message":"Caído."})", .delay = 700ms}},
    };
    for (const Caso& caso : casos) {
        SCOPED_TRACE(caso.nombre);
        // Clearing comes first in each case. If the requests of the case before still counted, the
        // wait for one request below would be met before this page had asked for anything.
        e.server.limpiar();
        e.server.enCola("GET", kRutaConfig,
                        {caso.primera, Respuesta{.body = Json{{"data", configuracion()}}.dump()}});
        e.server.on("GET", kRutaComprobantes,
                    Respuesta{.body = Json{{"data", comprobantesDeMuestra()}}.dump()});
        FacturacionScreen* p = abrir();
        // The second load may start only when the first request has reached the server. Otherwise
        // the quick answer could go to the first load and the slow one to the second, and the test
        // would check the wrong order.
        ASSERT_TRUE(e.server.esperarPeticiones(1));
        esperar(p->cargar());
        ASSERT_TRUE(p->config());
        EXPECT_EQ(p->config()->modo, QStringLiteral("ambos"));
        // The first load's answer comes after the second's and changes nothing.
        QTest::qWait(900);
        // The 900 ms wait outlasts the 700 ms delay, so the late answer is in by now. Had it been
        // applied, the mode would have gone back to "consultorio" in the first case, and the load
        // error would show in the second.
        EXPECT_EQ(p->config()->modo, QStringLiteral("ambos"));
        EXPECT_EQ(en("fact-error-de-carga"), nullptr);
        EXPECT_EQ(modelo()->rowCount(), 8);
        delete p;
    }
}

// What a failure does depends on what is already on screen. With nothing loaded yet, the error
// view takes the page; with documents showing, they stay and a message appears above them.
TEST_F(FacturacionScreenTest, AFailedLoadShowsTheErrorViewOrKeepsTheDocuments) {
    e.server.on("GET", kRutaConfig,
                Respuesta{.status = 500, .body = R"({"message":"Mantenimiento hasta las 10."})"});
    abrir();
    ASSERT_TRUE(hasta([&] { return en<ErrorState>("fact-error") != nullptr; }));
    EXPECT_TRUE(en_pantalla::textosDe(en("fact-error"))
                    .contains(QStringLiteral("Mantenimiento hasta las 10.")));

    // The working answers must be in place before the retry button is clicked, as the click starts
    // the new load at once.
    servir(configuracion(), comprobantesDeMuestra());
    en<ErrorState>("fact-error")->retryButton()->click();
    ASSERT_TRUE(hasta([&] { return en("fact-pestanas") != nullptr; }));
    EXPECT_EQ(modelo()->rowCount(), 8);

    // A later failure keeps what shows and says so above the documents.
    e.server.on("GET", kRutaComprobantes,
                Respuesta{.status = 500, .body = R"({"message":"No hay comprobantes ahora."})"});
    const std::size_t antes = lecturas(kRutaConfig);
    en<QToolButton>("fact-actualizar")->click();
    ASSERT_TRUE(hasta([&] { return en<QLabel>("fact-error-de-carga") != nullptr; }));
    // Here the configuration still answers and just the documents fail. The load counts as failed
    // all the same, shows the documents' own message, and asks for the configuration once without
    // trying again by itself.
    EXPECT_EQ(lecturas(kRutaConfig), antes + 1);
    EXPECT_EQ(en<QLabel>("fact-error-de-carga")->text(),
              QStringLiteral("No hay comprobantes ahora."));
    EXPECT_EQ(modelo()->rowCount(), 8);

    // A load that works again clears it.
    servir(configuracion(), comprobantesDeMuestra());
    en<QToolButton>("fact-actualizar")->click();
    ASSERT_TRUE(hasta([&] { return en<QLabel>("fact-error-de-carga") == nullptr; }));
}

// An invoice needs at least one usable issuer, and a sales note needs a usable issuer that also
// has a notaVentaAutorizacion. The notice appears when no issuer is usable, and the explanation
// whenever the sales-note button is off.
TEST_F(FacturacionScreenTest, TheNewDocumentButtonsFollowTheUsableIssuers) {
    struct Caso {
        const char* nombre;
        std::function<void(Json&)> cambiar;
        bool factura;
        bool nota;
        bool avisoSinEmisor;
        bool explicacion;
    };
    // Each entry changes a fresh copy of the usual configuration, so the cases don't add up. When
    // e-lucia is not usable, the practice's issuer still allows invoices, but the book belongs to
    // e-lucia and no longer counts: factura is true and nota false.
    const Caso casos[] = {
        {"no usable issuer",
         [](Json& c) {
             // The loop variable has to be a reference. A copy would leave both issuers usable and
             // the case would test nothing.
             for (Json& emisor : c["emisores"]) {
                 emisor["usable"] = false;
             }
         },
         false, false, true, true},
        {"no issuer at all", [](Json& c) { c["emisores"] = Json::array(); }, false, false, true,
         true},
        {"usable, none for sales notes",
         [](Json& c) { c["emisores"][1].erase("notaVentaAutorizacion"); }, true, false, false,
         true},
        {"the book of an issuer out of the mode",
         [](Json& c) { c["emisores"][1]["usable"] = false; }, true, false, false, true},
        {"a usable issuer with its book", [](Json&) {}, true, true, false, false},
    };
    for (const Caso& caso : casos) {
        SCOPED_TRACE(caso.nombre);
        Json config = configuracion();
        caso.cambiar(config);
        servir(config);
        FacturacionScreen* p = abrirConPestanas();
        EXPECT_EQ(en<QPushButton>("fact-nueva-factura")->isEnabled(), caso.factura);
        EXPECT_EQ(en<QPushButton>("fact-nueva-nota")->isEnabled(), caso.nota);
        EXPECT_EQ(en("fact-aviso-sin-emisor") != nullptr, caso.avisoSinEmisor);
        EXPECT_EQ(en("fact-sin-nota-de-venta") != nullptr, caso.explicacion);
        if (caso.avisoSinEmisor) {
            // The notice's button leads to the tab where an issuer can be added. The tab index
            // changes within the click, while the tab's content is waited for.
            en<QPushButton>("fact-aviso-sin-emisor-accion")->click();
            EXPECT_EQ(p->barra()->currentIndex(), 1);
            EXPECT_TRUE(hasta([&] { return en("fact-quien-factura") != nullptr; }));
        }
        delete p;
    }
}

// The rows are chosen for their gaps: a zero total, a total under ten cents, an unknown state, an
// unknown issuer, an empty name and a missing number or date. A part that isn't known is left out
// of the subtitle, except the number, which reads "sin número".
TEST_F(FacturacionScreenTest, TheRowsAndTheFilter) {
    Json lista = Json::array();
    // With neither fechaEmision nor createdAt, this row's subtitle goes straight from the number
    // to the issuer. The next row's issuer, e-otro, is in no list, so its subtitle ends after the
    // number.
    lista.push_back(comprobante("d0", "factura", "autorizado", "Cero", 0, "e-cons"));
    lista.push_back(comprobante("d5", "factura", "pendiente", "Cinco", 5, "e-otro"));
    // An empty number counts as none, and createdAt stands in for the missing issue date, giving
    // "7 feb 2026". Noon UTC keeps that day on the 7th across the time zones of the Americas and
    // Europe.
    Json sinNumero = comprobante("d123", "factura", "borrador", "", 123456, "e-lucia");
    sinNumero["numero"] = "";
    sinNumero["createdAt"] = "2026-02-07T12:00:00Z";
    lista.push_back(sinNumero);
    Json deFuera = comprobante("dx", "factura", "firmado", "Fuera del modo", 100, "e-mateo");
    deFuera["numero"] = "001-001-000000010";
    deFuera["fechaEmision"] = "2026-03-02";
    lista.push_back(deFuera);
    Json config = configuracion();
    // An issuer the mode leaves out is still the row's issuer; one without a name is named by
    // its registered name.
    config["emisores"].push_back(Json{{"id", "e-mateo"},
                                      {"profesionalId", "p-mateo"},
                                      {"razonSocial", "CEDEÑO MATEO"},
                                      {"usable", false}});
    servir(config, lista);
    abrirConPestanas();

    EXPECT_EQ(columna(Qt::DisplayRole),
              (QStringList{QStringLiteral("Cero"), QStringLiteral("Cinco"),
                           QStringLiteral("Sin nombre"), QStringLiteral("Fuera del modo")}));
    // Cents are split by hundreds, with two digits after a decimal comma: 5 gives $0,05 and 123456
    // gives $1234,56, with no thousands separator.
    EXPECT_EQ(columna(ComprobantesFiscalesModel::TotalRol),
              (QStringList{QStringLiteral("$0,00"), QStringLiteral("$0,05"),
                           QStringLiteral("$1234,56"), QStringLiteral("$1,00")}));
    // A state the page has no word for, here "pendiente", is shown as the server sent it.
    EXPECT_EQ(columna(ComprobantesFiscalesModel::EstadoRol),
              (QStringList{QStringLiteral("Autorizada"), QStringLiteral("pendiente"),
                           QStringLiteral("Borrador"), QStringLiteral("Firmada")}));
    EXPECT_EQ(columna(ComprobantesFiscalesModel::SubtituloRol),
              (QStringList{QStringLiteral("Factura · sin número · consultorio"),
                           QStringLiteral("Factura · sin número"),
                           QStringLiteral("Factura · sin número · 7 feb 2026 · Dra. Lucía Andrade"),
                           QStringLiteral("Factura · 001-001-000000010 · 2 mar 2026 · CEDEÑO "
                                          "MATEO")}));

    // Only invoices, filtered to sales notes: the empty view, though there are documents.
    elegirFiltro(2);
    // All four rows are invoices, so this filter leaves none. The empty view uses the same words
    // here as for a practice with no documents at all.
    ASSERT_TRUE(hasta([&] { return en<EmptyState>("fact-vacio") != nullptr; }));
    EXPECT_TRUE(en_pantalla::textosDe(en("fact-vacio"))
                    .contains(QStringLiteral("Todavía no hay comprobantes")));
    EXPECT_EQ(en("fact-lista"), nullptr);

    // The filter outlives a reload and a trip to the other tab.
    const std::size_t antes = lecturas(kRutaConfig);
    en<QToolButton>("fact-actualizar")->click();
    esperarRecarga(antes);
    // The selection is read by its key, which is the same word the server uses as the document's
    // "tipo", and not by the label on the segment.
    EXPECT_EQ(en<SegmentedButton>("fact-filtro")->seleccion(), QStringLiteral("nota_venta"));
    EXPECT_NE(en("fact-vacio"), nullptr);
    irAQuienFactura();
    pantalla->barra()->setCurrentIndex(0);
    ASSERT_TRUE(hasta([&] { return en("fact-comprobantes") != nullptr; }));
    EXPECT_EQ(en<SegmentedButton>("fact-filtro")->seleccion(), QStringLiteral("nota_venta"));
    // The list is built again from the filter still chosen. All four documents are loaded, as
    // going back to segment 0 shows below.
    EXPECT_EQ(modelo()->rowCount(), 0);

    elegirFiltro(0);
    ASSERT_TRUE(hasta([&] { return en("fact-lista") != nullptr; }));
    EXPECT_EQ(modelo()->rowCount(), 4);
    EXPECT_EQ(en("fact-vacio"), nullptr);
}

TEST_F(FacturacionScreenTest, TheDocumentsTabShot) {
    servir(configuracion(), comprobantesDeMuestra());
    abrirConPestanas();
    elegirFiltro(1);
    ASSERT_TRUE(hasta([&] { return modelo()->rowCount() == 6; }));
    // Six rows alone could be the wrong six, so the kind of every row is checked too.
    EXPECT_EQ(columna(ComprobantesFiscalesModel::TipoRol).count(QStringLiteral("factura")), 6);
    EXPECT_TRUE(filasSolapadas(ventana.get()).isEmpty())
        << filasSolapadas(ventana.get()).join(u'\n').toStdString();
    en_pantalla::capturar(ventana.get(), "facturacion-comprobantes.png");
    elegirFiltro(0);
    ASSERT_TRUE(hasta([&] { return modelo()->rowCount() == 8; }));

    // From here the narrow width is just captured, with no checks on the rows, as the layout at
    // this size is meant to be looked at.
    ventana->resize(420, 860);
    en_pantalla::capturar(ventana.get(), "facturacion-comprobantes-angosta.png");
}

TEST_F(FacturacionScreenTest, TheNewDocumentButtonsAndTheRowsOpenTheEditor) {
    servir(configuracion(), comprobantesDeMuestra());
    // Opening a row asks the server for that one document, so its own path needs an answer. Index
    // 1 of the sample is c2, the row clicked below.
    e.server.on("GET", kRutaComprobantes + "/c2",
                Respuesta{.body = Json{{"data", comprobantesDeMuestra()[1]}}.dump()});
    abrirConPestanas();
    // Each opens its editor; leaving one without a change reloads nothing.
    const auto abierto = [&](const QString& titulo) {
        AppSheet* hoja = en_pantalla::hojaEn(ventana.get(), "fact-comprobante-hoja");
        EXPECT_NE(hoja, nullptr);
        if (!hoja) {
            return;
        }
        EXPECT_TRUE(hasta([&] {
            auto* t = visibleEn<QLabel>(hoja, "fact-titulo");
            return t && t->text() == titulo;
        })) << titulo.toStdString();
        // The count is taken once the editor is open and before it is closed, so what is measured
        // is the closing alone. The 30 ms after it give an unwanted reload time to reach the
        // server and be counted.
        const std::size_t antes = lecturas(kRutaConfig);
        QTest::mouseClick(visibleEn<QToolButton>(hoja, "fact-cerrar"), Qt::LeftButton);
        EXPECT_TRUE(hasta([&] { return !hoja || !hoja->isVisible(); }));
        QTest::qWait(30);
        EXPECT_EQ(lecturas(kRutaConfig), antes);
    };
    en<QPushButton>("fact-nueva-factura")->click();
    abierto(QStringLiteral("Nueva factura"));
    en<QPushButton>("fact-nueva-nota")->click();
    abierto(QStringLiteral("Nueva nota de venta"));

    auto* lista = en<AppListView>("fact-lista");
    ASSERT_NE(lista, nullptr);
    // visualRect gives viewport coordinates, so the click has to go to the viewport and not to the
    // list widget. Row 1 is the draft c2, since the filter shows everything and the order is the
    // server's.
    const QRect fila = lista->visualRect(modelo()->index(1, 0));
    QTest::mouseClick(lista->viewport(), Qt::LeftButton, {}, fila.center());
    abierto(QStringLiteral("Factura"));
    // One click must ask for the document once; a second request would mean the row was opened
    // twice.
    EXPECT_EQ(en_pantalla::pedidasA(e.server, "GET", kRutaComprobantes + "/c2"), 1u);
}

// The button "Guardar" is on exactly when the choice differs from the saved mode. The test follows
// that rule through clicking back, reloading, a failed save and a good one.
TEST_F(FacturacionScreenTest, TheModeChosenAndSaved) {
    Json config = configuracion();
    config["modo"] = "profesional";
    servir(config);
    abrirConPestanas();
    irAQuienFactura();
    // Reads the choice from the radio buttons themselves. It returns an empty string when none of
    // them is visible and checked, which then matches no mode in the checks.
    const auto marcado = [&] {
        for (const char* modo : {"profesional", "consultorio", "ambos"}) {
            auto* radio = en<QRadioButton>((std::string("fact-modo-") + modo).c_str());
            if (radio && radio->isChecked()) {
                return QString::fromLatin1(modo);
            }
        }
        return QString();
    };
    // The button is looked up at each use, so the checks after a reload look at what the window
    // shows then and not at a pointer taken before.
    const auto guardar = [&] {
        return en<QPushButton>("fact-guardar-modo");
    };
    EXPECT_EQ(marcado(), QStringLiteral("profesional"));
    EXPECT_FALSE(guardar()->isEnabled());

    // The saved mode chosen again: nothing to save.
    en<QRadioButton>("fact-modo-ambos")->click();
    EXPECT_TRUE(guardar()->isEnabled());
    en<QRadioButton>("fact-modo-profesional")->click();
    EXPECT_FALSE(guardar()->isEnabled());

    // A reload with the same saved mode keeps the choice not saved yet; another saved mode
    // replaces it.
    en<QRadioButton>("fact-modo-ambos")->click();
    // The saved mode is still "profesional", the same as before the reload, so the user's "ambos"
    // is left alone and can still be saved.
    esperar(pantalla->cargar());
    EXPECT_EQ(marcado(), QStringLiteral("ambos"));
    EXPECT_TRUE(guardar()->isEnabled());
    config["modo"] = "consultorio";
    servir(config);
    esperar(pantalla->cargar());
    // Now the saved mode has changed from "profesional" to "consultorio". The unsaved "ambos"
    // gives way to it, and with choice and saved mode equal there is nothing to save.
    EXPECT_EQ(marcado(), QStringLiteral("consultorio"));
    EXPECT_FALSE(guardar()->isEnabled());

    // A failed save: the server's message, and "Guardar" again.
    e.server.on("PUT", kRutaConfig,
                Respuesta{.status = 400, .body = R"({"message":"Ese modo no está disponible."})"});
    en<QRadioButton>("fact-modo-ambos")->click();
    guardar()->click();
    // Read before the event loop can bring the answer: the button shows the save in progress and
    // can't be clicked a second time.
    EXPECT_EQ(guardar()->text(), QStringLiteral("Guardando…"));
    EXPECT_FALSE(guardar()->isEnabled());
    ASSERT_TRUE(hasta([&] { return en<QLabel>("fact-modo-error") != nullptr; }));
    EXPECT_EQ(en<QLabel>("fact-modo-error")->text(),
              QStringLiteral("Ese modo no está disponible."));
    EXPECT_EQ(guardar()->text(), QStringLiteral("Guardar"));
    // The failed save left "consultorio" as the saved mode and "ambos" as the choice, so they
    // still differ and the user can try again without choosing anew.
    EXPECT_TRUE(guardar()->isEnabled());

    // Saved: the mode goes, the reload brings it, and the bar says it.
    e.server.on("PUT", kRutaConfig, Respuesta{.body = "{}"});
    // The next load must already find the new mode when the click comes, as a successful save is
    // followed by a reload. With the old answer in place, the reload would bring "consultorio"
    // back.
    config["modo"] = "ambos";
    servir(config);
    const std::size_t antes = lecturas(kRutaConfig);
    guardar()->click();
    ASSERT_TRUE(hasta([&] { return !en_pantalla::snackDe(ventana.get()).isEmpty(); }));
    EXPECT_EQ(en_pantalla::snackDe(ventana.get()), QStringLiteral("Listo: los dos."));
    // Checked without waiting, so the message in the bar may not come before the reload has been
    // asked for. The count also shows that one save causes one reload.
    EXPECT_EQ(lecturas(kRutaConfig), antes + 1);
    const auto put = ultimaPeticion(
        e.server, [](const Peticion& r) { return r.method == "PUT" && r.path == kRutaConfig; });
    ASSERT_TRUE(put);
    EXPECT_EQ(Json::parse(put->body), (Json{{"modo", "ambos"}}));
    EXPECT_EQ(marcado(), QStringLiteral("ambos"));
    EXPECT_FALSE(guardar()->isEnabled());
    EXPECT_EQ(en("fact-modo-error"), nullptr);
}

TEST_F(FacturacionScreenTest, WhoMayChooseTheModeAndEditTheIssuers) {
    // A professional: the mode in words, only their own card to edit.
    Json config = configuracion();
    // The two flags and miProfesionalId turn the same owner's session into a professional's view.
    // Its id, p-lucia, is the profesionalId of issuer e-lucia, and that match is what gives that
    // card its edit button.
    config["puedeElegirModo"] = false;
    config["puedeEditarConsultorio"] = false;
    config["miProfesionalId"] = "p-lucia";
    servir(config);
    abrirConPestanas();
    irAQuienFactura();
    EXPECT_EQ(en("fact-modo-ambos"), nullptr);
    EXPECT_EQ(en("fact-guardar-modo"), nullptr);
    EXPECT_EQ(en<QLabel>("fact-modo-actual")->text(),
              QStringLiteral("Lo elige el dueño del consultorio. Ahora: los dos."));
    EXPECT_NE(en("fact-editar-e-lucia"), nullptr);
    EXPECT_EQ(en("fact-editar-e-cons"), nullptr);
    // This professional already has an issuer, so the button to add their own data isn't offered.
    EXPECT_EQ(en("fact-agregar-mios"), nullptr);

    // A mode outside the table is named as it came; the whole title goes in lower case.
    config["modo"] = "mixto";
    servir(config);
    esperar(pantalla->cargar());
    EXPECT_EQ(en<QLabel>("fact-modo-actual")->text(),
              QStringLiteral("Lo elige el dueño del consultorio. Ahora: mixto."));
    config["modo"] = "profesional";
    servir(config);
    esperar(pantalla->cargar());
    EXPECT_EQ(en<QLabel>("fact-modo-actual")->text(),
              QStringLiteral("Lo elige el dueño del consultorio. Ahora: cada profesional con su "
                             "ruc."));
}

// First the rules are tested by calling nuevosEmisores() with plain structs, then a few of them on
// the page. A mistake in the rules fails in the table, and one in the wiring fails below it.
TEST_F(FacturacionScreenTest, WhatANewIssuerMayBe) {
    using N = NuevosEmisores;
    struct Caso {
        const char* nombre;
        std::function<void(FactConfig&)> cambiar;
        N esperado;
    };
    // The profesionalId tells the two kinds apart: without one the issuer is the practice's, with
    // one it belongs to that professional.
    const FactEmisor consultorio{.id = QStringLiteral("e-cons")};
    const FactEmisor deAna{.id = QStringLiteral("e-ana"), .profesionalId = QStringLiteral("p-ana")};
    // The mode is copied into the inner lambda because the parameter is gone once dueno() returns,
    // long before the case runs. Capturing it by reference would read a dead variable.
    const auto dueno = [&](const char* modo) {
        return [&, modo](FactConfig& c) {
            c.modo = QString::fromLatin1(modo);
            c.puedeEditarConsultorio = true;
        };
    };
    // The optional is the professional's own record, and std::nullopt stands for a user not joined
    // to one. Permission to edit the practice is left unset here, which is what separates this
    // from dueno().
    const auto profesional = [&](const char* modo, std::optional<QString> ficha) {
        return [&, modo, ficha](FactConfig& c) {
            c.modo = QString::fromLatin1(modo);
            c.miProfesionalId = ficha;
        };
    };
    // A practice issuer is offered when the mode isn't "profesional" and none exists yet; a
    // professional's when the mode isn't "consultorio" and someone lacks one. Other users may add
    // their own under the same mode rule, or get sinFicha if not joined to a record. So "ambos"
    // with the practice's issuer present leaves just profesional.
    const Caso casos[] = {
        {"owner, profesional", dueno("profesional"), N{.profesional = true}},
        {"owner, consultorio", dueno("consultorio"), N{.consultorio = true}},
        {"owner, ambos", dueno("ambos"), N{.consultorio = true, .profesional = true}},
        {"owner, ambos, practice issuer there",
         [&](FactConfig& c) {
             dueno("ambos")(c);
             c.emisores = {consultorio};
         },
         N{.profesional = true}},
        {"owner, every professional with an issuer",
         [&](FactConfig& c) {
             // The issuer there is a professional's, so the practice still has none and may add
             // one. The list of professionals is cut down to p-ana, who has an issuer, so nobody
             // is left to add one for.
             dueno("ambos")(c);
             c.emisores = {deAna};
             c.profesionales = {FactProfesional{.id = QStringLiteral("p-ana")}};
         },
         N{.consultorio = true}},
        {"owner, no professionals",
         [&](FactConfig& c) {
             dueno("profesional")(c);
             c.profesionales.clear();
         },
         N{}},
        {"professional without an issuer", profesional("ambos", QStringLiteral("p-luis")),
         N{.mios = true}},
        {"professional with one",
         [&](FactConfig& c) {
             profesional("profesional", QStringLiteral("p-ana"))(c);
             c.emisores = {deAna};
         },
         N{}},
        {"professional, consultorio", profesional("consultorio", QStringLiteral("p-luis")), N{}},
        {"professional not joined, ambos", profesional("ambos", std::nullopt), N{.sinFicha = true}},
        {"professional not joined, profesional", profesional("profesional", std::nullopt),
         N{.sinFicha = true}},
        {"professional not joined, consultorio", profesional("consultorio", std::nullopt), N{}},
    };
    for (const Caso& caso : casos) {
        SCOPED_TRACE(caso.nombre);
        FactConfig c;
        // By default there are two professionals and no issuers. No case gives p-luis an issuer,
        // so a professional can be offered unless the case replaces or clears this list.
        c.profesionales = {FactProfesional{.id = QStringLiteral("p-ana")},
                           FactProfesional{.id = QStringLiteral("p-luis")}};
        caso.cambiar(c);
        const N n = nuevosEmisores(c);
        EXPECT_EQ(n.consultorio, caso.esperado.consultorio);
        EXPECT_EQ(n.profesional, caso.esperado.profesional);
        EXPECT_EQ(n.mios, caso.esperado.mios);
        EXPECT_EQ(n.sinFicha, caso.esperado.sinFicha);
    }

    // On screen: an owner under "profesional" gets no practice button; a professional not
    // joined to a record gets the warning in the error colour and no button for own data.
    Json config = configuracion();
    config["modo"] = "profesional";
    // Leaving out the practice's issuer matters: its button would be missing anyway if that issuer
    // existed. This way the mode "profesional" is the sole reason it isn't offered.
    config["emisores"] = Json::array({deLucia()});
    servir(config);
    abrirConPestanas();
    irAQuienFactura();
    EXPECT_EQ(en("fact-agregar-consultorio"), nullptr);
    EXPECT_NE(en("fact-agregar-profesional"), nullptr);
    EXPECT_EQ(en("fact-sin-ficha"), nullptr);

    // The configuration has no miProfesionalId, so taking away the permission to edit the practice
    // makes this a user not joined to any record. The mode has to allow professionals, as under
    // "consultorio" there is no warning.
    config["modo"] = "ambos";
    config["puedeEditarConsultorio"] = false;
    config["puedeElegirModo"] = false;
    servir(config);
    esperar(pantalla->cargar());
    auto* aviso = en<QLabel>("fact-sin-ficha");
    ASSERT_TRUE(aviso);
    EXPECT_EQ(aviso->property("rol").toString(), QStringLiteral("error"));
    EXPECT_EQ(en("fact-agregar-mios"), nullptr);
    EXPECT_EQ(en("fact-agregar-consultorio"), nullptr);
    EXPECT_EQ(en("fact-agregar-profesional"), nullptr);
}

TEST_F(FacturacionScreenTest, TheIssuerCardsAndTheirShot) {
    Json config = configuracion();
    config["emisores"][0]["aviso"] = "El certificado vence en 10 días.";
    servir(config, comprobantesDeMuestra());
    abrirConPestanas();
    irAQuienFactura();
    // Returns the chips' labels in the order they were added to the card, so the comparisons check
    // the order too. The card must be on screen when this is called.
    const auto chips = [&](const char* clave) {
        QStringList etiquetas;
        QWidget* tarjeta = en(clave);
        for (const PildoraTenida* p : tarjeta->findChildren<PildoraTenida*>()) {
            etiquetas << p->etiqueta();
        }
        return etiquetas;
    };
    // An issuer with ambiente 1 gets "Pruebas" and a chip saying whether it may move on to
    // production. The accounting chip comes from obligadoContabilidad.
    EXPECT_EQ(chips("fact-emisor-e-cons"),
              (QStringList{QStringLiteral("Pruebas"),
                           QStringLiteral("Producción: falta una factura autorizada en Pruebas"),
                           QStringLiteral("Lleva contabilidad")}));
    // An issuer with ambiente 2 gets no chip about having been tried, though probadoEnPruebas is
    // true. The book's expiry date is shown as the server sent it, unlike the dates in the
    // document rows.
    EXPECT_EQ(chips("fact-emisor-e-lucia"),
              (QStringList{QStringLiteral("Producción"),
                           QStringLiteral("Talonario 1129384756 · hasta 2026-11-30")}));
    const QString cons = en_pantalla::textosDe(en("fact-emisor-e-cons"));
    EXPECT_TRUE(cons.contains(QStringLiteral("Consultorio")));
    EXPECT_TRUE(
        cons.contains(QStringLiteral("RUC 1792345678001 · serie 001-002 · Régimen general")));
    EXPECT_TRUE(cons.contains(QStringLiteral("El certificado vence en 10 días.")));
    EXPECT_TRUE(en_pantalla::textosDe(en("fact-emisor-e-lucia"))
                    .contains(QStringLiteral("Dra. Lucía Andrade")));
    EXPECT_NE(en("fact-editar-e-cons"), nullptr);
    EXPECT_NE(en("fact-editar-e-lucia"), nullptr);
    // The practice's issuer is there; Dr. Cedeño still has none.
    EXPECT_EQ(en("fact-agregar-consultorio"), nullptr);
    EXPECT_NE(en("fact-agregar-profesional"), nullptr);
    EXPECT_TRUE(filasSolapadas(ventana.get()).isEmpty())
        << filasSolapadas(ventana.get()).join(u'\n').toStdString();
    en_pantalla::capturar(ventana.get(), "facturacion-quien-factura.png");

    // Tried in the test environment, an unknown regime, out of the mode.
    config["emisores"][0]["probadoEnPruebas"] = true;
    // With this off the accounting chip disappears, and "usable" at false adds a different one in
    // its place. The regime "especial" isn't in the catalogue, so its code is shown instead of a
    // name.
    config["emisores"][0]["obligadoContabilidad"] = false;
    config["emisores"][0]["regimen"] = "especial";
    config["emisores"][0]["usable"] = false;
    // Without an expiry date the chip keeps the book's number and drops the "hasta" part.
    config["emisores"][1]["notaVentaVence"] = nullptr;
    servir(config);
    esperar(pantalla->cargar());
    EXPECT_EQ(chips("fact-emisor-e-cons"),
              (QStringList{QStringLiteral("Pruebas"),
                           QStringLiteral("Probado: ya puede pasar a Producción"),
                           QStringLiteral("No se usa con el modo actual")}));
    EXPECT_TRUE(en_pantalla::textosDe(en("fact-emisor-e-cons"))
                    .contains(QStringLiteral("RUC 1792345678001 · serie 001-002 · especial")));
    EXPECT_EQ(chips("fact-emisor-e-lucia"),
              (QStringList{QStringLiteral("Producción"), QStringLiteral("Talonario 1129384756")}));

    ventana->resize(420, 860);
    en_pantalla::capturar(ventana.get(), "facturacion-quien-factura-angosta.png");
}

TEST_F(FacturacionScreenTest, TheIssuerEditorReloadsOnlyAfterASave) {
    servir(configuracion());
    abrirConPestanas();
    irAQuienFactura();

    // Closed without saving: no reload.
    std::size_t antes = lecturas(kRutaConfig);
    en<QPushButton>("fact-editar-e-lucia")->click();
    AppSheet* hoja = en_pantalla::hojaEn(ventana.get(), "hoja-emisor");
    ASSERT_TRUE(hoja);
    QPushButton* cancelar = nullptr;
    for (QPushButton* b : hoja->findChildren<QPushButton*>()) {
        // The button is found by its text, and the visibility check passes over one with the same
        // text that isn't showing.
        if (b->text() == u"Cancelar" && b->isVisible()) {
            cancelar = b;
        }
    }
    ASSERT_TRUE(cancelar);
    cancelar->click();
    ASSERT_TRUE(hasta([&] { return !en<AppSheet>("hoja-emisor"); }));
    // Nothing signals that a reload did not happen, so the test gives one 100 ms to show up in the
    // count before comparing.
    QTest::qWait(100);
    EXPECT_EQ(lecturas(kRutaConfig), antes);

    // Saved: the configuration is read again.
    e.server.on("PUT", "/api/admin/facturacion/emisores/e-lucia",
                Respuesta{.body = Json{{"data", deLucia()}}.dump()});
    // Taken before the editor opens, so a read caused by opening it would be counted as well, and
    // the exact check at the end would fail.
    antes = lecturas(kRutaConfig);
    en<QPushButton>("fact-editar-e-lucia")->click();
    hoja = en_pantalla::hojaEn(ventana.get(), "hoja-emisor");
    ASSERT_TRUE(hoja);
    auto* guardar = findByName<QPushButton>(hoja, QStringLiteral("fact-emisor-guardar"));
    ASSERT_TRUE(guardar);
    // Saved with no field changed: the reload depends on the save having succeeded and not on
    // anything being different.
    guardar->click();
    esperarRecarga(antes);
    EXPECT_EQ(lecturas(kRutaConfig), antes + 1);
}

TEST_F(FacturacionScreenTest, TheServersTextsShowAsTheyAre) {
    // A QLabel left at its default text format guesses from the content and would take this for
    // rich text, hiding the tags and trying to load the image. The mark therefore shows whether a
    // label was set to plain text.
    const std::string marca = "<b>negrita</b><img src=\"file:///etc/passwd\">";
    Json config = configuracion();
    // There is no "aceptados" here, so the page opens on the terms and their texts are checked
    // first.
    config["terminos"] = Json{{"version", marca}, {"titulo", marca}, {"puntos", {marca}}};
    for (Json& emisor : config["emisores"]) {
        emisor["razonSocial"] = marca;
        emisor["aviso"] = marca;
        emisor["ruc"] = marca;
    }
    config["emisores"][1]["profesionalNombre"] = marca;
    config["emisores"][1]["notaVentaAutorizacion"] = marca;
    Json lista = Json::array({comprobante("c1", "factura", "autorizado", marca.c_str(), 100)});
    lista[0]["numero"] = marca;
    servir(config, lista);
    abrir();
    ASSERT_TRUE(hasta([&] { return en("fact-terminos") != nullptr; }));

    // Looks at each visible label whose text holds a "<" and asks for the plain format. The count
    // at the end keeps the check from passing on a view where the mark never appeared.
    const auto revisar = [&](const char* donde) {
        SCOPED_TRACE(donde);
        int conMarca = 0;
        for (const QLabel* l : ventana->findChildren<QLabel*>()) {
            if (l->isVisible() && l->text().contains(u'<')) {
                ++conMarca;
                EXPECT_EQ(l->textFormat(), Qt::PlainText) << l->text().toStdString();
            }
        }
        EXPECT_GT(conMarca, 0);
    };
    revisar("terms");

    // The tabs: the rows hold the texts as they came, and the cards show them as text.
    config["terminos"] = nullptr;
    servir(config, lista);
    esperar(pantalla->cargar());
    ASSERT_NE(en("fact-pestanas"), nullptr);
    // The rows come from the list's model and are not labels, so revisar() wouldn't see them.
    // Their texts are compared through the model's roles instead.
    EXPECT_EQ(columna(Qt::DisplayRole), QStringList{QString::fromStdString(marca)});
    EXPECT_TRUE(columna(ComprobantesFiscalesModel::SubtituloRol)
                    .value(0)
                    .contains(QString::fromStdString(marca)));
    irAQuienFactura();
    revisar("who invoices");

    // A server's message in the error view.
    e.server.on("GET", kRutaConfig,
                Respuesta{.status = 500, .body = Json{{"message", marca}}.dump()});
    // A new page is needed, because one that has already loaded would keep its tabs and show the
    // message above the documents, not in the error view.
    delete pantalla;
    abrir();
    ASSERT_TRUE(hasta([&] { return en("fact-error") != nullptr; }));
    revisar("error view");
}

TEST_F(FacturacionScreenTest, TheDemoDataShots) {
    // The demo server's sample, the terms pending in it accepted for the tabs.
    const QString carpeta = QStringLiteral(MARVESSA_DATOS_DEMO);
    // Without the sample the test is skipped and not failed, so the suite can run where the demo
    // data is absent.
    if (!QFile::exists(carpeta + QStringLiteral("/api/admin/facturacion/config.json"))) {
        GTEST_SKIP() << "no invoicing sample";
    }
    bool aceptados = false;
    // Works on a copy and leaves the sample as it is on disk. The flag is captured by reference,
    // so changing it below is enough to get the other version from the same function. Answers
    // without a "data" object or without terms pass through unchanged.
    const auto conTerminos = [&aceptados](const Json& datos) {
        Json cambiado = datos;
        if (aceptados && cambiado.contains("data") && cambiado["data"].is_object() &&
            cambiado["data"].contains("terminos")) {
            cambiado["data"]["terminos"]["aceptados"] = true;
        }
        return cambiado;
    };
    ASSERT_GT(servirDatosDeMuestra(e.server, carpeta, conTerminos), 0);
    FacturacionScreen* p = abrir();
    ASSERT_TRUE(hasta([&] { return en("fact-terminos") != nullptr; }));
    en_pantalla::capturar(ventana.get(), "facturacion-demo-terminos.png");
    delete p;

    aceptados = true;
    // The sample is registered a second time now that the flag is set, so the page opened next
    // finds the terms accepted and shows its tabs.
    ASSERT_GT(servirDatosDeMuestra(e.server, carpeta, conTerminos), 0);
    abrirConPestanas();
    EXPECT_GT(modelo()->rowCount(), 0);
    en_pantalla::capturar(ventana.get(), "facturacion-demo-comprobantes.png");
    irAQuienFactura();
    en_pantalla::capturar(ventana.get(), "facturacion-demo-quien-factura.png");
}

}  // namespace
