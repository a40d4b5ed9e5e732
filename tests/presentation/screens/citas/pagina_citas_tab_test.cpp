// The booking page tab against the loopback server: loading and its failures, the name check on
// a manual clock, the saved body and its refusals, the rules, the logo through a scripted file
// dialog, the colour actions and the saved themes, the preview's pixels, and shots of the demo.
#include "presentation/screens/citas/pagina_citas_tab.h"

#include "core/config/app_config.h"
#include "core/theme/app_theme.h"
#include "presentation/widgets/app_sheet.h"
#include "presentation/widgets/app_snack.h"
#include "presentation/widgets/estados.h"
#include "presentation/widgets/opciones.h"

#include "datos_de_muestra.h"
#include "en_pantalla.h"
#include "entorno.h"
#include "imagen_de_prueba.h"
#include "lanzador_de_prueba.h"
#include "selector_de_prueba.h"
#include "vistazo.h"
#include "widgets.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QToolButton>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <tuple>

namespace {

using namespace std::chrono_literals;

// Opens the booking page tab over scripted settings, edits it as a user would, and checks the
// requests it sends, the messages it shows and the pixels of its preview. Most tests start with
// abrir(), which registers the settings, builds the tab and waits for the form; they then register
// the answers to the action under test before triggering it. The name check waits on e.reloj,
// moved by hand, while requests and repaints take real time, so waits and short event-loop runs
// stand between steps. The preview is also tested alone, without a tab or a server.
constexpr const char* kRutaDeLaPagina = "/api/admin/pagina-citas";
constexpr const char* kRutaDelNombre = "/api/admin/pagina-citas/subdominio";

// Several tests lean on details of this sample: the page is off and names no design, the server
// sends colours for "cercana" only, two themes differ just in case, only the first service says
// whether it is on the page, and the third has neither professional nor price.
const char* const kAjustesDePagina = R"({"data":{
  "encendida":false,"subdominio":"aurora","direccion":"https://aurora.citas.marvessa.ec",
  "nombre":"Consultorio Aurora","lema":"Medicina familiar","whatsapp":"0991234567",
  "coloresDelDiseno":{"cercana":{"principal":"#2F6F5E","acento":"#F0A37E","fondo":"#FBF6EF"}},
  "temas":[{"nombre":"Mar","colores":{"principal":"#123456","acento":"#654321","fondo":"#FFFFFF"}},
           {"nombre":"mar","colores":{"principal":"#222222","acento":"#333333","fondo":"#EEEEEE"}}],
  "servicios":[
    {"id":"s1","nombre":"Consulta","profesional":"Dra. Ana","duracionMin":30,"precio":25,
     "enPagina":true},
    {"id":"s2","nombre":"Control","profesional":"Dr. Luis","duracionMin":45,"precio":27.5},
    {"id":"s3","nombre":"Vacuna","profesional":"","duracionMin":30}]}})";

// `cambios` must be the text of a JSON object. Its members replace those of "data" whole, without
// merging: a new "coloresDelDiseno" with only "clara" leaves no colours for "cercana".
Json ajustesCon(const char* cambios) {
    Json a = Json::parse(kAjustesDePagina);
    a["data"].update(Json::parse(cambios));
    return a;
}

class PaginaCitasTest : public ConUsuario {
protected:
    PaginaCitasTest() { AppTheme::light().apply(*qApp); }

    void SetUp() override {
        ConUsuario::SetUp();
        lanzador.conPrograma = {QStringLiteral("https")};
        ventana = ventanaConColumna(QSize(1280, 1000));
    }

    void TearDown() override {
        ventana.reset();
        ConUsuario::TearDown();
    }

    // The pointers are to members of the fixture, which outlive the window. The base address is
    // the loopback server's own, so a relative logo path such as /archivos/logo.png is fetched
    // from there.
    ServiciosDePaginaCitas servicios() {
        return ServiciosDePaginaCitas{.api = e.api,
                                      .reloj = e.reloj,
                                      .selector = &selector,
                                      .lanzador = &lanzador,
                                      .apiBaseUrl = e.server.baseUrl().toString()};
    }

    // The GET has to be registered before the tab exists, as the tab reads its settings on
    // opening. The save button belongs to the loaded form, so waiting for it tells that the
    // settings were read; settings that fail to load need the tab built by hand.
    PaginaCitasTab* abrir(const Json& ajustes = Json::parse(kAjustesDePagina)) {
        e.server.on("GET", kRutaDeLaPagina, Respuesta{.body = ajustes.dump()});
        auto* tab = new PaginaCitasTab(servicios());
        ventana->layout()->addWidget(tab);
        tab->show();
        EXPECT_NE(esperarVisible(tab, "pagina-citas-guardar"), nullptr);
        return tab;
    }

    QLineEdit* campo(const char* clave) const { return requerido<QLineEdit>(ventana.get(), clave); }
    // Index 0 is the principal colour, 1 the accent and any other number the background, the same
    // order as the lists that colores() is compared with.
    QString color(int i) const {
        return campo(i == 0 ? "pagina-color-principal"
                     : i == 1 ? "pagina-color-acento"
                              : "pagina-color-fondo")
            ->text();
    }
    QStringList colores() const { return {color(0), color(1), color(2)}; }
    void pulsar(const char* clave) const {
        QTest::mouseClick(requerido<QWidget>(ventana.get(), clave), Qt::LeftButton);
    }
    QString snack() const { return en_pantalla::snackDe(ventana.get()); }
    std::size_t pedidos(const char* metodo, const char* ruta) const {
        return en_pantalla::pedidasA(e.server, metodo, ruta);
    }
    // The body of the last save, once it has gone.
    Json ultimoPut(std::size_t cuantos = 1) const {
        // Waits for a count and then takes the newest save. After a second save the caller has to
        // pass 2, because the default of 1 is already met by the first and could return its body.
        EXPECT_TRUE(waitFor([&] { return pedidos("PUT", kRutaDeLaPagina) >= cuantos; }));
        const auto p = ultima("PUT", kRutaDeLaPagina);
        // With no save at all this gives a null Json, so the caller's comparisons fail instead of
        // reading an empty optional.
        return p ? Json::parse(p->body) : Json();
    }
    // Gives the availability line only while it can be seen; a missing line and a hidden one both
    // read as empty.
    QString disponibilidad() const {
        auto* linea = findByName<QLabel>(ventana.get(), QStringLiteral("pagina-citas-disponible"));
        return linea && linea->isVisible() ? linea->text() : QString();
    }
    // Grabs the widget itself, so pixel positions count from the preview's own corner and do not
    // depend on where the page is scrolled.
    QImage vista() const {
        return requerido<QWidget>(ventana.get(), "pagina-citas-vista-previa")->grab().toImage();
    }

    SelectorDePrueba selector;
    LanzadorDePrueba lanzador;
    std::unique_ptr<QWidget> ventana;
};

// Covers the static functions that turn stored values into text and colours; they need neither tab
// nor server.
TEST(PaginaCitasTextos, WhatsappServicesRulesAndDesignColours) {
    // Two stored forms are made readable: 593 followed by nine digits, and ten digits starting
    // with 0. In 593991234567 the prefix gives way to a 0, and 0991234567 is grouped 3-3-4.
    // Whatever has another length or a plus sign is shown untouched.
    const std::pair<const char*, const char*> numeros[] = {
        {"593991234567", "099 123 4567"}, {"0991234567", "099 123 4567"},
        {"991234567", "991234567"},       {"59399123456", "59399123456"},
        {"+593991234567", "+593991234567"}};
    for (const auto& [guardado, visto] : numeros) {
        EXPECT_EQ(PaginaCitasTab::bonito(QString::fromLatin1(guardado)), QString::fromLatin1(visto));
    }
    // A whole price has no decimals and any other has two; a service without a price loses that
    // part. A missing professional still leaves the separator at the end, as in "30 min · ".
    const std::pair<ServicioDeLaPagina, const char*> servicios[] = {
        {{.profesional = QStringLiteral("Dra. Ana"), .duracionMin = 30, .precio = 25.0},
         "30 min · $25 · Dra. Ana"},
        {{.profesional = QStringLiteral("Dr. Luis"), .duracionMin = 45, .precio = 27.5},
         "45 min · $27.50 · Dr. Luis"},
        // Rounded as money: 1.005 is a cent more than its binary value.
        {{.profesional = QStringLiteral("Dr. Luis"), .duracionMin = 20, .precio = 1.005},
         "20 min · $1.01 · Dr. Luis"},
        {{.duracionMin = 30}, "30 min · "},
    };
    for (const auto& [servicio, texto] : servicios) {
        EXPECT_EQ(PaginaCitasTab::subtituloDeServicio(servicio), QString::fromUtf8(texto));
    }
    // The first argument picks the rule, and each has its own unit and wording: minutes before,
    // days ahead, and hours for cancelling.
    EXPECT_EQ(PaginaCitasTab::textoDeRegla(0, 90), QStringLiteral("90 minutos antes"));
    EXPECT_EQ(PaginaCitasTab::textoDeRegla(1, 45), QStringLiteral("45 días antes"));
    EXPECT_EQ(PaginaCitasTab::textoDeRegla(2, 6), QStringLiteral("Hasta 6 horas antes"));

    // The server's colours win, but only for the design they came with: "clara" keeps the built-in
    // ones here. Without settings "cercana" has its own built-in set, and an unknown design gets
    // the background of "clara".
    AjustesPaginaCitas conLosDelServidor;
    conLosDelServidor.coloresDelDiseno.insert(
        QStringLiteral("cercana"),
        {QStringLiteral("#2F6F5E"), QStringLiteral("#F0A37E"), QStringLiteral("#FBF6EF")});
    EXPECT_EQ(PaginaCitasTab::delDiseno(conLosDelServidor, QStringLiteral("cercana")).principal,
              QStringLiteral("#2F6F5E"));
    EXPECT_EQ(PaginaCitasTab::delDiseno(conLosDelServidor, QStringLiteral("clara")).principal,
              QStringLiteral("#0B7285"));
    EXPECT_EQ(PaginaCitasTab::delDiseno(std::nullopt, QStringLiteral("cercana")),
              (ColoresPagina{QStringLiteral("#1F6B52"), QStringLiteral("#F3A27A"),
                             QStringLiteral("#FBF6EF")}));
    EXPECT_EQ(PaginaCitasTab::delDiseno(std::nullopt, QStringLiteral("otro")).fondo,
              QStringLiteral("#F4F7F9"));
}

// The settings hold a suggestion and no page name. The suggestion appears in the field as if
// typed, yet it must not start a check, and it goes out as the page name when the form is saved.
TEST_F(PaginaCitasTest, ASuggestionFillsTheNameWithoutACheckAndIsSaved) {
    abrir(Json::parse(R"({"data":{"sugerencia":"aurora","nombre":"Consultorio Aurora",
                                 "whatsapp":"593991234567"}})"));
    EXPECT_EQ(campo("pagina-citas-subdominio")->text(), QStringLiteral("aurora"));
    EXPECT_EQ(campo("pagina-citas-whatsapp")->text(), QStringLiteral("099 123 4567"));
    EXPECT_EQ(campo("pagina-citas-nombre")->placeholderText(), QStringLiteral("Consultorio Aurora"));
    // Well past the 450 ms that a typed name waits, so a check started by filling the field would
    // be due; the short run of the event loop then lets it reach the server.
    e.reloj.advance(2s);
    bombearHasta([] { return false; }, 50);
    EXPECT_EQ(pedidos("GET", kRutaDelNombre), 0u);
    // Without a page name there is no address to copy or open.
    EXPECT_EQ(findByName(ventana.get(), QStringLiteral("pagina-citas-copiar")), nullptr);

    e.server.on("PUT", kRutaDeLaPagina, Respuesta{.body = R"({"data":{"subdominio":"aurora"}})"});
    pulsar("pagina-citas-guardar");
    EXPECT_EQ(ultimoPut()["subdominio"], "aurora");
    EXPECT_TRUE(waitFor([&] { return snack() == QStringLiteral("Guardado."); }));
}

// "Guardar cambios" sits at the foot of the form: saving leaves the page there, with the
// keyboard on the button.
TEST_F(PaginaCitasTest, SavingKeepsThePageWhereItWas) {
    ventana->resize(1280, 600);
    ventana->activateWindow();
    // Focus is only given to widgets of an active window; without this QApplication::focusWidget()
    // at the end could be null for reasons that have nothing to do with saving.
    ASSERT_TRUE(QTest::qWaitForWindowActive(ventana.get()));
    abrir();
    QScrollBar* barra =
        requerido<QScrollArea>(ventana.get(), "pagina-citas-pagina")->verticalScrollBar();
    // The layout takes a few turns to settle. Asking for more than 200 pixels of travel makes sure
    // that a jump to the top would change the scroll value.
    ASSERT_TRUE(waitFor([&] { return barra->maximum() > 200; }));
    barra->setValue(barra->maximum());
    const int desplazado = barra->value();
    // The delay keeps the save in flight for a while, so the page also passes through its waiting
    // state before the answer arrives.
    e.server.on("PUT", kRutaDeLaPagina, Respuesta{.body = kAjustesDePagina, .delay = 100ms});
    pulsar("pagina-citas-guardar");
    ASSERT_TRUE(waitFor([&] { return snack() == QStringLiteral("Guardado."); }));
    // Leaves time for layout or focus changes that follow the message.
    QTest::qWait(50);
    EXPECT_EQ(barra->value(), desplazado);
    EXPECT_EQ(QApplication::focusWidget(),
              requerido<QWidget>(ventana.get(), "pagina-citas-guardar"));
    en_pantalla::capturar(ventana.get(), "pagina-citas-tras-guardar.png");
}

// The link to open the page follows the saved state and not the switch: moving the switch shows
// nothing, and the link comes with the settings that the save returns.
TEST_F(PaginaCitasTest, OpenShowsOnlyForAPageThatWasOnWhenLoaded) {
    abrir();
    EXPECT_NE(visibleEn(ventana.get(), "pagina-citas-copiar"), nullptr);
    EXPECT_EQ(visibleEn(ventana.get(), "pagina-citas-abrir"), nullptr);
    requerido<SwitchRow>(ventana.get(), "pagina-citas-encendida")->setChecked(true);
    EXPECT_EQ(visibleEn(ventana.get(), "pagina-citas-abrir"), nullptr);

    e.server.on("PUT", kRutaDeLaPagina, Respuesta{.body = ajustesCon(R"({"encendida":true})").dump()});
    pulsar("pagina-citas-guardar");
    EXPECT_TRUE(waitFor([&] { return snack() == QStringLiteral("Guardado. Tu página está encendida."); }));
    EXPECT_EQ(ultimoPut()["encendida"], true);
    QWidget* abrirla = esperarVisible(ventana.get(), "pagina-citas-abrir");
    ASSERT_NE(abrirla, nullptr);
    QTest::mouseClick(abrirla, Qt::LeftButton);
    // Comparing the whole list checks both the address, which is the "direccion" of the settings,
    // and that one click opens it once.
    EXPECT_EQ(lanzador.abiertos, std::vector<QString>{QStringLiteral("https://aurora.citas.marvessa.ec")});
}

// The requests to the name route are counted through the whole test, so each later count also
// proves that the steps before it sent nothing extra.
TEST_F(PaginaCitasTest, TheNameIsCheckedLowerCase450msAfterTheLastChange) {
    abrir();
    QLineEdit* nombre = campo("pagina-citas-subdominio");
    e.server.on("GET", kRutaDelNombre, Respuesta{.body = R"({"data":{"disponible":true}})"});
    escribirEn(nombre, QStringLiteral("Aurora-2"));
    // One millisecond short of the pause. The event loop runs before counting so that an early
    // request would be seen, and the last millisecond then sets the check off.
    e.reloj.advance(449ms);
    bombearHasta([] { return false; }, 30);
    EXPECT_EQ(pedidos("GET", kRutaDelNombre), 0u);
    e.reloj.advance(1ms);
    ASSERT_TRUE(waitFor([&] { return !disponibilidad().isEmpty(); }));
    EXPECT_EQ(ultima("GET", kRutaDelNombre)->query, "nombre=aurora-2");
    EXPECT_EQ(disponibilidad(), QStringLiteral("✓ aurora-2.") +
                                    QString::fromLatin1(AppConfig::kDominioDePaginas) +
                                    QStringLiteral(" está libre"));

    // Two changes 300 ms apart: one check, for the later text.
    escribirEn(nombre, QStringLiteral("b1"));
    EXPECT_EQ(disponibilidad(), QString());
    e.reloj.advance(300ms);
    // Restarts the pause. The check for "b1" would have been due at 450 ms and the clock goes from
    // 300 to 750 ms, so if it were still pending both would go out and the counts would not match.
    escribirEn(nombre, QStringLiteral("b2"));
    e.reloj.advance(450ms);
    ASSERT_TRUE(waitFor([&] { return pedidos("GET", kRutaDelNombre) == 2; }));
    EXPECT_EQ(ultima("GET", kRutaDelNombre)->query, "nombre=b2");

    // The page's own name, in any case, is not checked; the field drops what it does not take.
    escribirEn(nombre, QStringLiteral("AURORA"));
    e.reloj.advance(1s);
    // Pasted: the test's keyboard has no "í".
    nombre->clear();
    nombre->insert(QStringLiteral("Clínica sol"));
    // The accented letter and the space are dropped while the capital stays; lower case is applied
    // only to the name in the query.
    EXPECT_EQ(nombre->text(), QStringLiteral("Clnicasol"));
    e.server.on("GET", kRutaDelNombre, Respuesta{.body = R"({"data":{"disponible":false}})"});
    e.reloj.advance(450ms);
    ASSERT_TRUE(waitFor([&] { return !disponibilidad().isEmpty(); }));
    EXPECT_EQ(pedidos("GET", kRutaDelNombre), 3u);
    EXPECT_EQ(ultima("GET", kRutaDelNombre)->query, "nombre=clnicasol");
    EXPECT_EQ(disponibilidad(), QStringLiteral("Ese nombre no está libre."));

    // An answer that comes after a further change shows nothing.
    e.server.on("GET", kRutaDelNombre,
                Respuesta{.body = R"({"data":{"disponible":true}})", .delay = 300ms});
    escribirEn(nombre, QStringLiteral("c1"));
    e.reloj.advance(450ms);
    // The request must have reached the server before the next key. Otherwise the key would only
    // restart the pause, and there would be no late answer to ignore.
    ASSERT_TRUE(waitFor([&] { return pedidos("GET", kRutaDelNombre) == 4; }));
    QTest::keyClick(nombre, Qt::Key_2);
    // Longer than the 300 ms that the answer is held back. The manual clock stands still, so the
    // new text "c12" gets no check of its own and the line can only come from the old answer.
    bombearHasta([] { return false; }, 600);
    EXPECT_EQ(disponibilidad(), QString());
}

// Goes from one edited form to the exact body sent, then to a refusal with an error for each
// field, and last to a save without a server. The fields must keep what was typed through all of
// it.
TEST_F(PaginaCitasTest, TheSavedBodyAndItsRefusal) {
    // Colours of the design that are no colours do not hold up a save without own colours.
    abrir(ajustesCon(R"({"coloresDelDiseno":{"clara":{"principal":"azul"}},"whatsapp":null,
                        "nombrePropio":"Aurora","anticipacionMin":90})"));
    escribirEn(campo("pagina-citas-subdominio"), QStringLiteral("Aurora-Sur"));
    campo("pagina-citas-lema")->clear();
    escribirEn(campo("pagina-citas-nombre"), QStringLiteral("  Aurora Sur "));
    // The mark has the same object name in each service's card, so the card is found first and the
    // mark inside it.
    auto* segunda = requerido<QCheckBox>(
        requerido<QWidget>(ventana.get(), "pagina-servicio-s2"), "pagina-servicio-marca");
    // The sample does not say whether this service is on the page, and a missing "enPagina" reads
    // as not on it.
    EXPECT_FALSE(segunda->isChecked());
    segunda->click();
    e.server.on("PUT", kRutaDeLaPagina,
                Respuesta{.status = 422,
                          .body = R"({"message":"Revisa los campos del formulario.","errors":{)"
                                  R"("subdominio":"Ese nombre ya lo tiene otro consultorio.",)"
                                  R"("whatsapp":"Ese número no es de WhatsApp.",)"
                                  R"("nombre":"Muy largo."}})"});
    pulsar("pagina-citas-guardar");
    const Json cuerpo = ultimoPut();
    std::vector<std::string> claves;
    for (const auto& [clave, valor] : cuerpo.items()) {
        claves.push_back(clave);
    }
    // Pins both the set of members and their order. The expected list is not alphabetical, so it
    // can match only because Json keeps members in the order they were written.
    EXPECT_EQ(claves, (std::vector<std::string>{
                          "subdominio", "nombre", "lema", "whatsapp", "diseno", "colores",
                          "anticipacionMin", "diasAdelante", "cancelarHoras", "motivo",
                          "primeroDisponible", "mostrarPrecios", "servicios", "encendida"}));
    // The body is tidied without touching the fields: the name "Aurora-Sur" goes in lower case, "
    // Aurora Sur " is trimmed, and a cleared motto becomes null, not an empty string.
    EXPECT_EQ(cuerpo["subdominio"], "aurora-sur");
    EXPECT_EQ(cuerpo["nombre"], "Aurora Sur");
    EXPECT_TRUE(cuerpo["lema"].is_null());
    EXPECT_TRUE(cuerpo["whatsapp"].is_null());
    EXPECT_EQ(cuerpo["diseno"], "clara");
    // Own colours are off, so null is sent and the design's colours are neither checked nor
    // included; that is why "azul" does not stop this save.
    EXPECT_TRUE(cuerpo["colores"].is_null());
    EXPECT_EQ(cuerpo["anticipacionMin"], 90);
    // Each service is sent with an explicit true or false, including the third, for which the
    // settings gave no value.
    EXPECT_EQ(cuerpo["servicios"], Json::parse(R"([{"id":"s1","enPagina":true},
        {"id":"s2","enPagina":true},{"id":"s3","enPagina":false}])"));
    EXPECT_EQ(cuerpo["encendida"], false);

    ASSERT_TRUE(waitFor([&] { return snack() == QStringLiteral("Revisa los campos del formulario."); }));
    EXPECT_TRUE(en_pantalla::snackDeErrorEn(ventana.get()));
    const std::pair<const char*, const char*> errores[] = {
        {"pagina-citas-subdominio-error", "Ese nombre ya lo tiene otro consultorio."},
        {"pagina-citas-whatsapp-error", "Ese número no es de WhatsApp."},
        {"pagina-citas-nombre-error", "Muy largo."}};
    for (const auto& [clave, texto] : errores) {
        auto* linea = requerido<QLabel>(ventana.get(), clave);
        EXPECT_TRUE(linea->isVisible()) << clave;
        EXPECT_EQ(linea->text(), QString::fromUtf8(texto));
    }
    // Still with its capitals: the lower-case form exists only in the request.
    EXPECT_EQ(campo("pagina-citas-subdominio")->text(), QStringLiteral("Aurora-Sur"));
    EXPECT_TRUE(requerido<QPushButton>(ventana.get(), "pagina-citas-guardar")->isEnabled());

    // With the page-name error shown, a free name shows no line until the next save.
    e.server.on("GET", kRutaDelNombre, Respuesta{.body = R"({"data":{"disponible":true}})"});
    escribirEn(campo("pagina-citas-subdominio"), QStringLiteral("aurora-norte"));
    e.reloj.advance(450ms);
    ASSERT_TRUE(waitFor([&] { return pedidos("GET", kRutaDelNombre) == 1; }));
    bombearHasta([] { return false; }, 100);
    EXPECT_EQ(disponibilidad(), QString());

    // Without a server: the client's sentence, and nothing queued.
    e.server.bajar();
    pulsar("pagina-citas-guardar");
    EXPECT_TRUE(waitFor([&] { return snack() == QString::fromUtf8(kSinConexion); }));
    // A failed save is only reported. Nothing is left in the offline queue to be sent later, so
    // the user has to press the button again, and the form is kept for that.
    EXPECT_TRUE(cola().empty());
    EXPECT_EQ(campo("pagina-citas-nombre")->text(), QStringLiteral("  Aurora Sur "));
}

// Stored values that the form does not offer must survive. Each is shown as an extra choice or as
// no selection, and is sent back unchanged unless the user picks something else.
TEST_F(PaginaCitasTest, RulesListAValueThatIsNoChoiceAndDropItOnceAnotherIsChosen) {
    abrir(ajustesCon(R"({"anticipacionMin":90,"cancelarHoras":6,"motivo":"otro"})"));
    // The object name is made of the rule's title and its current value. Choosing another value
    // therefore shows under another name, which is what the wait further down looks for.
    auto* desde = requerido<QComboBox>(ventana.get(), "Se puede reservar desde-90");
    ASSERT_NE(desde, nullptr);
    // Six regular choices plus the stored 90, listed first. Once 60 is chosen the extra one is
    // gone and the count is 6.
    EXPECT_EQ(desde->count(), 7);
    EXPECT_EQ(desde->itemText(0), QStringLiteral("90 minutos antes"));
    EXPECT_EQ(desde->currentIndex(), 0);
    EXPECT_NE(findByName(ventana.get(), QStringLiteral("Y hasta-30")), nullptr);
    auto* cancelar = findByName<QComboBox>(
        ventana.get(), QStringLiteral("Cancelar o cambiar desde la página-6"));
    ASSERT_NE(cancelar, nullptr);
    EXPECT_EQ(cancelar->currentText(), QStringLiteral("Hasta 6 horas antes"));
    // No segment matches "otro", so none is selected; the body at the end still carries "otro".
    EXPECT_EQ(requerido<SegmentedButton>(ventana.get(), "pagina-citas-motivo")->seleccion(),
              QString());

    const int unaHora = desde->findText(QStringLiteral("1 hora antes"));
    desde->setCurrentIndex(unaHora);
    // setCurrentIndex() does not emit activated(), which Qt reserves for a choice by the user, so
    // the test emits it to stand for that choice.
    Q_EMIT desde->activated(unaHora);
    QComboBox* ahora = nullptr;
    ASSERT_TRUE(waitFor([&] {
        ahora = visibleEn<QComboBox>(ventana.get(), "Se puede reservar desde-60");
        return ahora != nullptr;
    }));
    EXPECT_EQ(ahora->count(), 6);
    EXPECT_EQ(ahora->currentText(), QStringLiteral("1 hora antes"));

    const QStringList subtitulos = [&] {
        QStringList s;
        for (const char* id : {"pagina-servicio-s1", "pagina-servicio-s2", "pagina-servicio-s3"}) {
            s << requerido<QLabel>(requerido<QWidget>(ventana.get(), id),
                                   "pagina-servicio-subtitulo")
                     ->text();
        }
        return s;
    }();
    EXPECT_EQ(subtitulos, (QStringList{QStringLiteral("30 min · $25 · Dra. Ana"),
                                       QStringLiteral("45 min · $27.50 · Dr. Luis"),
                                       QStringLiteral("30 min · ")}));

    e.server.on("PUT", kRutaDeLaPagina, Respuesta{.body = kAjustesDePagina});
    pulsar("pagina-citas-guardar");
    const Json cuerpo = ultimoPut();
    EXPECT_EQ(cuerpo["anticipacionMin"], 60);
    // Only the first rule was changed; the 6 hours, also outside the regular choices, go back as
    // they came.
    EXPECT_EQ(cuerpo["cancelarHoras"], 6);
    EXPECT_EQ(cuerpo["motivo"], "otro");
}

// Uploads and removes a logo while the form holds an unsaved name. After each action the tab reads
// the settings again and must take the logo from them without overwriting the typed field.
TEST_F(PaginaCitasTest, TheLogoGoesUpAsChosenKeepsTheFormAndComesFromTheServerOnly) {
    QTemporaryDir carpeta;
    const QString ruta = carpeta.filePath(QStringLiteral("logo.png"));
    const QByteArray png = pngDePrueba(QSize(40, 10), QColor(0xC0, 0x10, 0x10));
    {
        // The inner scope closes the file, which flushes it to disk before the tab opens it.
        QFile archivo(ruta);
        ASSERT_TRUE(archivo.open(QIODevice::WriteOnly));
        archivo.write(png);
    }
    selector.elegidos = {ruta};
    abrir();
    EXPECT_EQ(requerido<QPushButton>(ventana.get(), "pagina-citas-subir-logo")->text(),
              QStringLiteral("Subir logo (PNG)"));
    EXPECT_EQ(findByName(ventana.get(), QStringLiteral("pagina-citas-quitar-logo")), nullptr);
    escribirEn(campo("pagina-citas-nombre"), QStringLiteral("Sin guardar"));

    e.server.on("POST", "/api/admin/pagina-citas/logo", Respuesta{.body = R"({"data":{}})"});
    // Replaces the settings served at opening. The upload's own answer is empty, so the logo's
    // address can come only from this second read.
    e.server.on("GET", kRutaDeLaPagina,
                Respuesta{.body = ajustesCon(R"({"logo":"/archivos/logo.png"})").dump()});
    e.server.on("GET", "/archivos/logo.png",
                Respuesta{.body = png.toStdString(), .contentType = "image/png"});
    pulsar("pagina-citas-subir-logo");
    ASSERT_TRUE(waitFor([&] { return visibleEn(ventana.get(), "pagina-citas-quitar-logo"); }));
    const auto subida = ultima("POST", "/api/admin/pagina-citas/logo");
    ASSERT_TRUE(subida);
    // The file goes up as the raw body, byte for byte, with no form wrapping and no new encoding.
    EXPECT_EQ(subida->body, png.toStdString());
    EXPECT_EQ(subida->header("content-type"), "image/png");
    EXPECT_EQ(campo("pagina-citas-nombre")->text(), QStringLiteral("Sin guardar"));
    EXPECT_EQ(requerido<QPushButton>(ventana.get(), "pagina-citas-subir-logo")->text(),
              QStringLiteral("Cambiar"));
    // The picture, fetched without the sign-in, in the card and white in the preview's box.
    ASSERT_TRUE(waitFor([&] { return pedidos("GET", "/archivos/logo.png") == 1; }));
    EXPECT_FALSE(ultima("GET", "/archivos/logo.png")->header("Authorization"));
    // The picture arrives and is painted some time after its request is logged, so the card's
    // centre is sampled until it has the logo's colour.
    ASSERT_TRUE(waitFor([&] {
        QWidget* logo = visibleEn(ventana.get(), "pagina-citas-logo");
        return logo && logo->grab().toImage().pixelColor(logo->width() / 2, logo->height() / 2) ==
                           QColor(0xC0, 0x10, 0x10);
    }));
    // The box is 26 pixels wide from (20, 20), so a 40 x 10 logo scaled to fit is at most 6.5
    // high, around y = 33. At y = 23 the sample lies above it and shows the box's white, not the
    // principal colour used behind an initial.
    EXPECT_EQ(vista().pixelColor(33, 23), QColor(Qt::white));

    // "Quitar" asks nothing.
    e.server.on("DELETE", "/api/admin/pagina-citas/logo", Respuesta{.body = "{}"});
    // Registered before the click, since the removal leads to another read of the settings and
    // this one has no logo.
    e.server.on("GET", kRutaDeLaPagina, Respuesta{.body = kAjustesDePagina});
    pulsar("pagina-citas-quitar-logo");
    ASSERT_TRUE(waitFor([&] {
        auto* boton = visibleEn<QPushButton>(ventana.get(), "pagina-citas-subir-logo");
        return boton && boton->text() == QStringLiteral("Subir logo (PNG)");
    }));
    EXPECT_EQ(pedidos("DELETE", "/api/admin/pagina-citas/logo"), 1u);
    EXPECT_EQ(ventana->findChild<AppSheet*>(), nullptr);
    EXPECT_EQ(campo("pagina-citas-nombre")->text(), QStringLiteral("Sin guardar"));
}

TEST_F(PaginaCitasTest, ALogoThatWouldLeaveTheServerIsNotFetched) {
    abrir(ajustesCon(R"({"logo":"@otro.test/logo.png"})"));
    bombearHasta([] { return false; }, 100);
    // The initial on the principal colour, as without a logo.
    EXPECT_EQ(vista().pixelColor(23, 33), QColor(0x0B, 0x72, 0x85));
}

// Walks through the colour controls in one chain: each step starts from what the previous one
// left, so the order of the table is part of the test. After each step the own-colours flag, the
// three fields and the design's chip must agree.
TEST_F(PaginaCitasTest, TheColourActions) {
    abrir();
    const QStringList clara{QStringLiteral("#0B7285"), QStringLiteral("#0E7A53"),
                            QStringLiteral("#F4F7F9")};
    // The server's colours for this design, not the built-in ones, which begin with #1F6B52.
    const QStringList cercana{QStringLiteral("#2F6F5E"), QStringLiteral("#F0A37E"),
                              QStringLiteral("#FBF6EF")};
    // The built-in theme. The sample also has a saved theme called "Mar" with other colours,
    // beginning with #123456, so the values tell which of the two was applied.
    const QStringList mar{QStringLiteral("#1D5FA8"), QStringLiteral("#F2B33D"),
                          QStringLiteral("#F3F6FB")};
    auto* tab = requerido<PaginaCitasTab>(ventana.get(), "pagina-citas");
    EXPECT_EQ(colores(), clara);
    struct Paso {
        const char* nombre;
        std::function<void()> hacer;
        bool propios;
        QStringList campos;
    };
    // Returns the click as a function, to be run when its step comes. It waits for the control
    // because an earlier step may have rebuilt it; a fatal assertion inside leaves only the
    // lambda, not the test.
    const auto tocar = [this](const char* clave) {
        return [this, clave] {
            QWidget* w = nullptr;
            ASSERT_TRUE(waitFor([&] { return (w = visibleEn(ventana.get(), clave)) != nullptr; }));
            QTest::mouseClick(w, Qt::LeftButton);
        };
    };
    // Opens the palette from a swatch. With a code it types it and accepts; with nullopt it
    // cancels, which must leave the fields alone.
    const auto paleta = [this](const char* muestra, std::optional<const char*> codigo) {
        return [this, muestra, codigo] {
            QTest::mouseClick(requerido<QWidget>(ventana.get(), muestra), Qt::LeftButton);
            ASSERT_NE(en_pantalla::hojaEn(ventana.get(), "paleta"), nullptr);
            if (codigo) {
                escribirEn(campo("paleta-hex"), QString::fromLatin1(*codigo));
                pulsar("paleta-listo");
            } else {
                pulsar("paleta-cancelar");
            }
            bombearHasta([] { return false; }, 50);
        };
    };
    const Paso pasos[] = {
        {"a design with own colours off takes the server's colours for it",
         tocar("pagina-diseno-cercana"), false, cercana},
        {"a built-in theme turns own colours on", tocar("pagina-tema-Mar"), true, mar},
        {"a design with own colours on changes nothing", tocar("pagina-diseno-clara"), true, mar},
        {"the design's own turn them off", tocar("pagina-tema-diseno"), false, clara},
        {"a saved theme turns them on", tocar("pagina-tema-propio"), true,
         {QStringLiteral("#123456"), QStringLiteral("#654321"), QStringLiteral("#FFFFFF")}},
        {"a palette choice writes upper case", paleta("pagina-muestra-acento", "#abcdef"), true,
         {QStringLiteral("#123456"), QStringLiteral("#ABCDEF"), QStringLiteral("#FFFFFF")}},
        {"a cancelled palette changes nothing", paleta("pagina-muestra-fondo", std::nullopt), true,
         {QStringLiteral("#123456"), QStringLiteral("#ABCDEF"), QStringLiteral("#FFFFFF")}},
    };
    for (const Paso& p : pasos) {
        SCOPED_TRACE(p.nombre);
        p.hacer();
        EXPECT_EQ(tab->coloresPropios(), p.propios);
        EXPECT_EQ(colores(), p.campos);
        auto* chip = visibleEn<QPushButton>(ventana.get(), "pagina-tema-diseno");
        ASSERT_NE(chip, nullptr);
        // The chip of the design's own colours is the opposite of the flag: it is checked exactly
        // while own colours are off.
        EXPECT_EQ(chip->isChecked(), !p.propios);
    }

    // Typed in lower case: valid and sent as typed.
    escribirEn(campo("pagina-color-principal"), QStringLiteral("#1d5fa8"));
    e.server.on("PUT", kRutaDeLaPagina, Respuesta{.body = kAjustesDePagina});
    pulsar("pagina-citas-guardar");
    // Typed text is sent in the case it has, so #1d5fa8 stays lower case, while the palette's
    // #abcdef had already been written to its field in capitals.
    EXPECT_EQ(ultimoPut()["colores"],
              Json::parse(R"({"principal":"#1d5fa8","acento":"#ABCDEF","fondo":"#FFFFFF"})"));
    ASSERT_TRUE(waitFor([&] { return snack() == QStringLiteral("Guardado."); }));

    // Six digits without the mark fill the swatch, but neither save goes.
    tocar("pagina-tema-Mar")();
    // The swatch accepts the code without its mark, but the save is stricter and wants the form
    // #0B7285. The two must not be taken as one rule.
    escribirEn(campo("pagina-color-principal"), QStringLiteral("1D5FA8"));
    QWidget* muestra = requerido<QWidget>(ventana.get(), "pagina-muestra-principal");
    EXPECT_EQ(muestra->grab().toImage().pixelColor(18, 18), QColor(0x1D, 0x5F, 0xA8));
    // Both ways of saving apply the same check. Saving a theme must stop before it asks for a
    // name, so its sheet must not exist.
    for (const char* boton : {"pagina-citas-guardar", "pagina-tema-guardar"}) {
        SCOPED_TRACE(boton);
        pulsar(boton);
        EXPECT_TRUE(waitFor([&] {
            return snack() == QStringLiteral("Revisa los colores: cada uno como #0B7285.");
        }));
        EXPECT_EQ(ventana->findChild<AppSheet*>(QStringLiteral("tema-nombre-hoja")), nullptr);
        // Puts another message in place; otherwise the second pass would find the first pass's
        // text and succeed without its button having done anything.
        showAppSnack(ventana.get(), QStringLiteral("otra cosa"));
    }
    EXPECT_EQ(pedidos("PUT", kRutaDeLaPagina), 1u);
}

// Covers the limit of 12 saved themes and replacement by name when the list is full. Themes are
// saved apart from the form, so an unsaved motto must be neither sent nor lost.
TEST_F(PaginaCitasTest, SavedThemes) {
    Json doce = Json::array();
    for (int i = 1; i <= 11; ++i) {
        doce.push_back({{"nombre", "T" + std::to_string(i)},
                        {"colores", {{"principal", "#111111"}, {"acento", "#222222"}, {"fondo", "#333333"}}}});
    }
    // Inserted fourth among eleven, which gives T1, T2, T3, Mar, T4 and so on: twelve in all, with
    // the one to be replaced in the middle, so that a change of position would be noticed.
    doce.insert(doce.begin() + 3, Json{{"nombre", "Mar"},
                                       {"colores", {{"principal", "#444444"}, {"acento", "#555555"},
                                                    {"fondo", "#666666"}}}});
    Json cambios = Json::object();
    cambios["temas"] = doce;
    abrir(ajustesCon(cambios.dump().c_str()));
    auto* tab = requerido<PaginaCitasTab>(ventana.get(), "pagina-citas");
    ASSERT_EQ(tab->temas().size(), 12u);
    escribirEn(campo("pagina-citas-lema"), QStringLiteral("Sin guardar"));
    // A built-in theme, used to put known colours in the form; #8E2F62 and its companions are what
    // the named theme must contain.
    pulsar("pagina-tema-Vino");

    const auto nombrar = [this](const char* nombre) {
        pulsar("pagina-tema-guardar");
        ASSERT_NE(en_pantalla::hojaEn(ventana.get(), "tema-nombre-hoja"), nullptr);
        escribirEn(campo("tema-nombre"), QString::fromUtf8(nombre));
        pulsar("tema-nombre-listo");
    };
    nombrar("Nuevo");
    EXPECT_TRUE(waitFor([&] { return snack() == QStringLiteral("Como mucho 12 temas tuyos: quita alguno."); }));
    // A thirteenth name is refused on the spot, without asking the server.
    EXPECT_EQ(pedidos("PUT", kRutaDeLaPagina), 0u);

    // Another case of a saved name replaces it in its place, named as typed.
    Json respuesta = Json::parse(kAjustesDePagina);
    respuesta["data"]["temas"] = Json::parse(
        R"([{"nombre":"MAR","colores":{"principal":"#8E2F62","acento":"#E8A23B","fondo":"#FBF5F8"}}])");
    e.server.on("PUT", kRutaDeLaPagina, Respuesta{.body = respuesta.dump()});
    nombrar("MAR");
    const Json cuerpo = ultimoPut();
    // The body has "temas" and nothing else, so the rest of the settings, including what is typed
    // and not saved, stays out of this request.
    ASSERT_EQ(cuerpo.size(), 1u);
    ASSERT_EQ(cuerpo["temas"].size(), 12u);
    EXPECT_EQ(cuerpo["temas"][3], Json::parse(R"({"nombre":"MAR","colores":{
        "principal":"#8E2F62","acento":"#E8A23B","fondo":"#FBF5F8"}})"));
    EXPECT_EQ(cuerpo["temas"][0]["nombre"], "T1");
    EXPECT_TRUE(waitFor([&] { return snack() == QStringLiteral("Tema «MAR» actualizado."); }));
    // The server's list, and the form as it was.
    ASSERT_EQ(tab->temas().size(), 1u);
    EXPECT_EQ(tab->temas()[0].nombre, QStringLiteral("MAR"));
    EXPECT_EQ(campo("pagina-citas-lema")->text(), QStringLiteral("Sin guardar"));
    EXPECT_EQ(color(0), QStringLiteral("#8E2F62"));
}

// The sample has "Mar" and "mar". Saving treats such names as the same theme, but removing must
// not: taking away the first has to leave the second in the list that is sent.
TEST_F(PaginaCitasTest, RemovingAThemeKeepsOneThatDiffersInCase) {
    abrir();
    e.server.on("PUT", kRutaDeLaPagina, Respuesta{.body = kAjustesDePagina});
    auto* primero = requerido<QWidget>(ventana.get(), "pagina-tema-propio-0");
    QTest::mouseClick(requerido<QToolButton>(primero, "pagina-tema-quitar"), Qt::LeftButton);
    EXPECT_EQ(ultimoPut(), Json::parse(R"({"temas":[{"nombre":"mar","colores":{
        "principal":"#222222","acento":"#333333","fondo":"#EEEEEE"}}]})"));
    EXPECT_TRUE(waitFor([&] { return snack() == QStringLiteral("Tema «Mar» quitado."); }));
}

TEST_F(PaginaCitasTest, SettingsThatCannotBeReadOfferToTryAgain) {
    // A number sent as text makes the whole answer unreadable for this tab; it is not converted or
    // replaced by a default.
    e.server.on("GET", kRutaDeLaPagina,
                Respuesta{.body = R"({"data":{"anticipacionMin":"120"}})"});
    // Built by hand, as abrir() registers its own settings and waits for a form that does not
    // appear here.
    auto* tab = new PaginaCitasTab(servicios());
    ventana->layout()->addWidget(tab);
    auto* error = qobject_cast<ErrorState*>(esperarVisible(tab, "pagina-citas-error"));
    ASSERT_NE(error, nullptr);
    QStringList textos;
    for (QLabel* l : error->findChildren<QLabel*>()) {
        textos << l->text();
    }
    EXPECT_TRUE(textos.contains(QStringLiteral("No se pudieron leer los ajustes de la página.")))
        << textos.join(u'|').toStdString();
    // Replaced before the click, because the retry reads the same route again.
    e.server.on("GET", kRutaDeLaPagina, Respuesta{.body = kAjustesDePagina});
    QTest::mouseClick(error->retryButton(), Qt::LeftButton);
    EXPECT_NE(esperarVisible(tab, "pagina-citas-guardar"), nullptr);

    // The same after a save: a message, and the form as typed.
    escribirEn(campo("pagina-citas-lema"), QStringLiteral("Otra cosa"));
    // The save itself succeeds with status 200, but its answer cannot be read, as a boolean is no
    // number of days. The form stays and the button works again, so the user can retry.
    e.server.on("PUT", kRutaDeLaPagina, Respuesta{.body = R"({"data":{"diasAdelante":true}})"});
    pulsar("pagina-citas-guardar");
    EXPECT_TRUE(waitFor([&] {
        return snack() == QStringLiteral("No se pudieron leer los ajustes de la página.");
    }));
    EXPECT_EQ(campo("pagina-citas-lema")->text(), QStringLiteral("Otra cosa"));
    EXPECT_TRUE(requerido<QPushButton>(ventana.get(), "pagina-citas-guardar")->isEnabled());
}

// The preview.

class VistaPreviaTest : public ::testing::Test {
protected:
    VistaPreviaTest() { AppTheme::light().apply(*qApp); }

    // Takes its own copy of the input, so a caller can change its variable and paint again. grab()
    // renders the widget without showing it, and no window or event loop is needed.
    QImage pintada(EntradaDeLaVistaPrevia entrada) {
        vista.poner(std::move(entrada));
        return vista.grab().toImage();
    }
    // The logo's box at the header's start.
    QImage cajaDelLogo(const EntradaDeLaVistaPrevia& entrada) {
        // Cuts out just the box, so two pictures can be compared whole even when the name written
        // beside it differs, as with "ana" and "A".
        return pintada(entrada).copy(20, 20, 26, 26);
    }

    VistaPreviaDeLaPagina vista;
};

TEST_F(VistaPreviaTest, TheLogoBoxShowsTheInitialOrTheLogoOnWhite) {
    EntradaDeLaVistaPrevia entrada;
    const auto conNombre = [&](const char* nombre) {
        EntradaDeLaVistaPrevia e = entrada;
        e.nombre = QString::fromUtf8(nombre);
        return cajaDelLogo(e);
    };
    // Without a name the box shows a question mark, and the initial is always a capital. The last
    // of the three comparisons is the control: it would fail if the cut showed the same thing for
    // any name.
    EXPECT_EQ(conNombre(""), conNombre("?"));
    EXPECT_EQ(conNombre("ana"), conNombre("A"));
    EXPECT_NE(conNombre("ana"), conNombre(""));
    EXPECT_EQ(pintada(entrada).pixelColor(23, 33), QColor(0x0B, 0x72, 0x85));

    // Four times as wide as it is high, to leave white above and below once it is fitted into the
    // square box; both designs are sampled in the white and in the logo.
    QImage ancho(40, 10, QImage::Format_RGB32);
    ancho.fill(QColor(0xC0, 0x10, 0x10));
    for (const char* diseno : {"clara", "cercana"}) {
        SCOPED_TRACE(diseno);
        EntradaDeLaVistaPrevia e = entrada;
        e.diseno = QString::fromLatin1(diseno);
        e.conLogo = true;
        e.logo = ancho;
        const QImage imagen = pintada(e);
        EXPECT_EQ(imagen.pixelColor(33, 23), QColor(Qt::white));
        EXPECT_EQ(imagen.pixelColor(33, 33), QColor(0xC0, 0x10, 0x10));
    }
}

// Given to the preview alone, a bad code affects only itself: "azul" falls back on the design's
// principal colour while the background #F3F6FB is used as given. The tab is stricter, as the test
// of one invalid code shows.
TEST_F(VistaPreviaTest, EachColourFallsBackOnItsOwnAndTextFollowsTheBackground) {
    EntradaDeLaVistaPrevia entrada;
    entrada.colores = {QStringLiteral("azul"), QStringLiteral("#F2B33D"), QStringLiteral("#F3F6FB")};
    const QImage clara = pintada(entrada);
    EXPECT_EQ(clara.pixelColor(23, 33), QColor(0x0B, 0x72, 0x85));
    EXPECT_EQ(clara.pixelColor(130, 480), QColor(0xF3, 0xF6, 0xFB));

    // Looks for an exact match, and QRect's bottom() and right() are the last pixels inside, hence
    // the inclusive limits. Smoothed edges have mixed colours, so it needs a pixel that the text
    // covers fully.
    const auto tieneElColor = [](const QImage& imagen, const QRect& zona, const QColor& color) {
        for (int y = zona.top(); y <= zona.bottom(); ++y) {
            for (int x = zona.left(); x <= zona.right(); ++x) {
                if (imagen.pixelColor(x, y) == color) {
                    return true;
                }
            }
        }
        return false;
    };
    // The name in the header, on a light and on a dark principal.
    entrada.diseno = QStringLiteral("cercana");
    // Capitals with thick, straight strokes, which give pixels of the pure text colour.
    entrada.nombre = QStringLiteral("MMMM HHHH");
    // Starts at x = 54, to the right of the logo's box that ends at 46, so the initial inside the
    // box cannot count as the name.
    const QRect nombre(54, 20, 180, 26);
    // Nearly white, so the text must be the dark #111111; on the dark green that follows it must
    // be white, and no dark pixel may remain.
    entrada.colores.principal = QStringLiteral("#FBF6EF");
    EXPECT_TRUE(tieneElColor(pintada(entrada), nombre, QColor(0x11, 0x11, 0x11)));
    entrada.colores.principal = QStringLiteral("#1F6B52");
    const QImage oscura = pintada(entrada);
    EXPECT_TRUE(tieneElColor(oscura, nombre, QColor(Qt::white)));
    EXPECT_FALSE(tieneElColor(oscura, nombre, QColor(0x11, 0x11, 0x11)));
}

TEST_F(PaginaCitasTest, OneInvalidCodeTurnsTheWholePreviewToTheDesignsColours) {
    abrir(ajustesCon(
        R"({"colores":{"principal":"#1D5FA8","acento":"#F2B33D","fondo":"#F3F6FB"}})"));
    EXPECT_EQ(vista().pixelColor(23, 33), QColor(0x1D, 0x5F, 0xA8));
    EXPECT_EQ(vista().pixelColor(130, 480), QColor(0xF3, 0xF6, 0xFB));
    // Four digits are not a complete code. Although the other two colours are still valid, the tab
    // drops all three, so the principal returns to #0B7285 and the background to #F4F7F9.
    escribirEn(campo("pagina-color-acento"), QStringLiteral("#F2B3"));
    EXPECT_EQ(vista().pixelColor(23, 33), QColor(0x0B, 0x72, 0x85));
    EXPECT_EQ(vista().pixelColor(130, 480), QColor(0xF4, 0xF7, 0xF9));
    // The shown name follows as it is typed.
    escribirEn(campo("pagina-citas-nombre"), QStringLiteral("bea"));
    EXPECT_EQ(requerido<VistaPreviaDeLaPagina>(ventana.get(), "pagina-citas-vista-previa")
                  ->entrada()
                  .nombre,
              QStringLiteral("bea"));
}

// Adds nothing to the fixture; the separate name puts the pictures in a suite of their own, which
// a test filter can select or leave out.
class PaginaCitasDemoTest : public PaginaCitasTest {};

TEST_F(PaginaCitasDemoTest, Screenshots) {
    servirDatosDeMuestra(e.server, QStringLiteral(MARVESSA_DATOS_DEMO));
    // Not opened with abrir(), which would register the sample settings on the route that the demo
    // data has just set up.
    auto* tab = new PaginaCitasTab(servicios());
    ventana->layout()->addWidget(tab);
    ASSERT_NE(esperarVisible(tab, "pagina-citas-guardar"), nullptr);
    // Looked up again at each use, since choosing a design may rebuild the page and leave an older
    // pointer invalid.
    const auto lienzo = [&] { return visibleEn(tab, "pagina-citas-lienzo"); };
    for (const auto& [ancho, nombre, diseno] :
         {std::tuple{1280, "pagina-citas.png", "pagina-diseno-clara"},
          std::tuple{420, "pagina-citas-telefono.png", "pagina-diseno-clara"},
          std::tuple{1280, "pagina-citas-cercana.png", "pagina-diseno-cercana"}}) {
        SCOPED_TRACE(nombre);
        ventana->resize(ancho, 1000);
        bombearHasta([] { return false; }, 150);
        QWidget* tarjeta = nullptr;
        ASSERT_TRUE(waitFor([&] { return (tarjeta = visibleEn(tab, diseno)) != nullptr; }));
        QTest::mouseClick(tarjeta, Qt::LeftButton);
        // Keeps a focus mark on the clicked card out of the picture.
        tarjeta->clearFocus();
        bombearHasta([] { return false; }, 100);
        QWidget* todo = lienzo();
        ASSERT_NE(todo, nullptr);
        // As tall as the page laid out at that width.
        ventana->resize(ancho, todo->height() + 10);
        bombearHasta([] { return false; }, 150);
        EXPECT_EQ(filasSolapadas(tab), QStringList());
        auto* pagina = visibleEn<QScrollArea>(tab, "pagina-citas-pagina");
        ASSERT_NE(pagina, nullptr);
        // The page must fit the width, even at 420 pixels; a range above 0 would mean that
        // something sticks out to the side.
        EXPECT_EQ(pagina->horizontalScrollBar()->maximum(), 0);
        pagina->verticalScrollBar()->setValue(0);
        en_pantalla::capturar(ventana.get(), nombre);
    }
}

}  // namespace
