// The campaigns page and its "Campañas" tab against the loopback server: the cards by reach and
// state, stopping, the new-campaign dialog with its estimate, file, confirmation, launch and
// retry; and shots over the demo server's sample.
#include "presentation/screens/campanas/campanas_screen.h"

#include "core/theme/app_theme.h"
#include "data/datasources/campanas_remote_datasource.h"
#include "presentation/providers/campanas_provider.h"
#include "presentation/screens/campanas/envios_tab.h"
#include "presentation/screens/campanas/nueva_campana.h"
#include "presentation/widgets/estados.h"
#include "presentation/widgets/fila_de_marca.h"
#include "presentation/widgets/pildora_tenida.h"

#include "en_pantalla.h"
#include "pantalla_con_sesion.h"
#include "selector_de_prueba.h"
#include "vistazo.h"
#include "widgets.h"

#include <QCheckBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabBar>
#include <QTemporaryDir>
#include <QToolButton>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;
using con_sesion::hasta;
using en_pantalla::snackDe;
using en_pantalla::snackDeErrorEn;

// "c9" in the two longer routes is the id that preparada() makes the create request answer with,
// so the upload and the send arrive at these paths only while both agree.
constexpr const char* kAreas = "/api/admin/listas";
constexpr const char* kCampanas = "/api/admin/campanas";
constexpr const char* kCalculo = "/api/admin/campanas/calculo";
constexpr const char* kArchivo = "/api/admin/campanas/c9/archivo";
constexpr const char* kEnviar = "/api/admin/campanas/c9/enviar";

// Builds an estimate's whole answer, with everyone reachable put under WhatsApp. `espera` holds
// the answer back, which lets a test decide which of two overlapping estimates comes first.
Respuesta calculo(int alcanzables, int costeCents = 0, std::chrono::milliseconds espera = 0ms) {
    return Respuesta{.body = Json{{"data",
                                   {{"alcanzables", alcanzables},
                                    {"porCanal", {{"whatsapp", alcanzables}}},
                                    {"costeCents", costeCents}}}}
                                 .dump(),
                     .delay = espera};
}

Json campana(const char* id, const char* estado) {
    return {{"id", id},
            {"nombre", std::string("Promo ") + id},
            {"mensaje", "Hola"},
            {"estado", estado},
            {"enviados", 3}};
}

class EnviosTabTest : public PantallaConSesion {
protected:
    // The empty default lets gtest build the fixture without arguments, while a derived fixture
    // can still hand over another server's address.
    explicit EnviosTabTest(QUrl otroServidor = QUrl())
        : PantallaConSesion(std::move(otroServidor)) {}

    // The answers are in place before the window opens, and nothing in this method loads
    // campaigns, so a test may still replace them before it calls pestana(). By default "a1"
    // reaches 3 people and "a2" none, which is enough for the new-campaign button to be enabled.
    void SetUp() override {
        entrarComo();
        e.server.on("GET", "/api/admin/listas/sugerencias", Respuesta{.body = R"({"data":[]})"});
        conAreas({3, 0});
        conCampanas(Json::array());
        abrirVentana();
    }

    // Areas "a1", "a2", ... with these reachable counts out of 10.
    void conAreas(const std::vector<int>& alcanzables) {
        Json areas = Json::array();
        for (std::size_t i = 0; i < alcanzables.size(); ++i) {
            areas.push_back({{"id", "a" + std::to_string(i + 1)},
                             {"nombre", "Área " + std::to_string(i + 1)},
                             {"cuantos", 10},
                             {"alcanzables", alcanzables[i]}});
        }
        e.server.on("GET", kAreas, Respuesta{.body = Json{{"data", areas}}.dump()});
    }

    void conCampanas(const Json& campanas) {
        e.server.on("GET", kCampanas, Respuesta{.body = Json{{"data", campanas}}.dump()});
    }

    // The estimate's answer for each selection, keyed by its ids joined with ",".
    void calculos(std::map<std::string, Respuesta> porSeleccion) {
        // The map is captured by value because the handler runs on later requests, after
        // calculos() has returned and its parameter is gone.
        e.server.on("POST", kCalculo, [porSeleccion](const Peticion& p) {
            std::string clave;
            const Json cuerpo = Json::parse(p.body);
            for (const Json& id : cuerpo.at("listaIds")) {
                // The ids keep the order of the request body, so "a2,a1" and "a1,a2" are different
                // keys and a test can tell in which order the areas were ticked.
                clave += (clave.empty() ? "" : ",") + id.get<std::string>();
            }
            const auto it = porSeleccion.find(clave);
            // A selection the test did not list gets a 500 naming its key, so it cannot pass for
            // an estimate.
            return it != porSeleccion.end()
                       ? it->second
                       : Respuesta{.status = 500,
                                   .body = Json{{"message", "sin cálculo para " + clave}}.dump()};
        });
    }

    void cargar() { esperar(campanas.load()); }

    EnviosTab* pestana() {
        // The load is awaited before the tab is built, so the tab starts from a provider that has
        // already loaded or failed.
        cargar();
        // The window is the parent and owns the tab, so callers do not delete the pointer they
        // get.
        auto* p = new EnviosTab(campanas, &selector, ventana.get());
        ventana->layout()->addWidget(p);
        p->show();
        return p;
    }

    // The cards on the list, in order.
    QStringList tarjetas() {
        // The list comes back empty both when the container is missing and when it holds no cards.
        // Tests that care about the difference also look for the empty view.
        QStringList nombres;
        if (QWidget* lista = findByName(ventana.get(), QStringLiteral("envios-tarjetas"))) {
            for (const FichaDeCampana* f : lista->findChildren<FichaDeCampana*>()) {
                nombres << f->objectName();
            }
        }
        return nombres;
    }

    // Searches the whole window on every call, open dialogs included, so a button replaced by a
    // reload is found again. The result is null when there is none, and callers that click at once
    // need it to be there.
    QPushButton* boton(const char* clave) {
        return findByName<QPushButton>(ventana.get(), QString::fromLatin1(clave));
    }

    // The button only reacts while enabled, so the loaded areas must include one with somebody
    // reachable. Gives null if the dialog does not appear, which callers check before using it.
    NuevaCampana* abrirNueva() {
        pestana();
        boton("envios-nueva")->click();
        return esperarVisible<NuevaCampana>(ventana.get(), "nueva-campana-dialogo");
    }

    // Each call is a click, so it toggles: a second call with the same area unticks it. The
    // assertion leaves only this helper, and the calling test goes on after a failure.
    void marcar(NuevaCampana* d, const char* area) {
        auto* fila = findByName<FilaDeMarca>(
            d, QStringLiteral("nueva-campana-area-") + QString::fromLatin1(area));
        ASSERT_NE(fila, nullptr) << area;
        fila->casilla()->click();
    }

    // The texts go in exactly as given, outer spaces included, which is how tests check what the
    // dialog trims.
    void rellenar(NuevaCampana* d, const QString& nombre, const QString& mensaje) {
        escribirEn(findByName<QLineEdit>(d, QStringLiteral("nueva-campana-nombre")), nombre);
        findByName<QPlainTextEdit>(d, QStringLiteral("nueva-campana-mensaje"))
            ->setPlainText(mensaje);
    }

    // The dialog with its fields, a file of ten bytes and these areas ticked in this order, once
    // their estimate came; the server creates "c9" and starts it.
    NuevaCampana* preparada(const char* archivo, const QString& nombre, const QString& mensaje,
                            const std::vector<const char*>& areas) {
        // The upload route has no answer here: each caller registers its own, because one test
        // wants it accepted and the other wants it refused first.
        e.server.on("POST", kCampanas, Respuesta{.body = R"({"data":{"id":"c9"}})"});
        e.server.on("POST", kEnviar, Respuesta{.body = "{}"});
        // The picker's answer has to be set before the file button is clicked further down.
        selector.elegidos = {archivoDe(archivo, 10)};
        NuevaCampana* d = abrirNueva();
        if (!d) {
            return nullptr;
        }
        rellenar(d, nombre, mensaje);
        boton("nueva-campana-archivo")->click();
        EXPECT_TRUE(hasta([&] { return d->archivo().has_value(); }));
        // Each tick's estimate comes back before the next tick, so none of them reaches the
        // server after the test has cleared its log.
        for (const char* area : areas) {
            marcar(d, area);
            // Only the end of the request is awaited, not its success. With {"a2", "a1"} and an
            // answer just for "a2,a1", the first tick gets a 500 and the loop still goes on to the
            // second.
            EXPECT_TRUE(hasta([d] { return !d->calculando(); }));
        }
        // The complete selection, unlike the partial ones, must end with a real estimate.
        EXPECT_TRUE(estimado(d));
        return d;
    }

    // Both conditions are needed: with no area ticked calculando() is false as well, yet there is
    // no estimate to read.
    bool estimado(NuevaCampana* d) {
        return hasta([d] { return !d->calculando() && d->calculo().has_value(); });
    }

    // A missing label gives "(ninguno)" instead of an empty text, so a table of expected texts can
    // also state that a label must not exist.
    QString textoDe(QWidget* raiz, const char* clave) {
        auto* l = findByName<QLabel>(raiz, QString::fromLatin1(clave));
        return l ? l->text() : QStringLiteral("(ninguno)");
    }

    // The path of a file of `bytes` bytes named `nombre`.
    QString archivoDe(const char* nombre, qint64 bytes) {
        const QString ruta = archivos.filePath(QString::fromLatin1(nombre));
        QFile f(ruta);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        // Growing the file sets its size without writing the content, even for 32 MB, and the new
        // bytes read as zeros. The launch test compares the uploaded body with ten zero bytes.
        EXPECT_TRUE(f.resize(bytes));
        return ruta;
    }

    // Counts the requests logged since the server started or since its log was last cleared, so
    // where a test calls limpiar() decides what is counted.
    std::size_t pedidas(const char* metodo, const std::string& ruta) {
        return en_pantalla::pedidasA(e.server, metodo, ruta);
    }

    // Members are built in the order they are declared, so `fuente` has to stay above `campanas`,
    // which is constructed from it.
    CampanasRemoteDataSource fuente{e.api};
    CampanasProvider campanas{fuente};
    SelectorDePrueba selector;
    QTemporaryDir archivos;
};

TEST_F(EnviosTabTest, WithNobodyReachableOnlyWhatIsGoingOutIsListedUnderTheEmptyView) {
    conAreas({0, 0});
    conCampanas(Json::array({campana("k1", "enviada"), campana("k2", "enviando"),
                             campana("k3", "borrador"), campana("k4", "enviando")}));
    pestana();
    EXPECT_NE(esperarVisible(ventana.get(), "envios-sin-alcance"), nullptr);
    // Of the four campaigns only the two in state "enviando" stay, in the server's order; the
    // finished one and the draft are hidden.
    EXPECT_EQ(tarjetas(),
              (QStringList{QStringLiteral("campana-k2"), QStringLiteral("campana-k4")}));
    EXPECT_NE(boton("campana-k2-detener"), nullptr);
    EXPECT_FALSE(boton("envios-nueva")->isEnabled());

    // One area with reach is enough: "a1" stays at 0 and "a2" now has 2, so the same tab brings
    // back all four cards and enables the button after a reload.
    conAreas({0, 2});
    esperar(campanas.load(false));
    EXPECT_EQ(findByName(ventana.get(), QStringLiteral("envios-sin-alcance")), nullptr);
    EXPECT_EQ(tarjetas().size(), 4);
    EXPECT_TRUE(boton("envios-nueva")->isEnabled());

    // Having reach but no campaigns is a different empty view from having no reach.
    conCampanas(Json::array());
    esperar(campanas.load(false));
    EXPECT_NE(esperarVisible(ventana.get(), "envios-sin-campanas"), nullptr);
    EXPECT_TRUE(tarjetas().isEmpty());
}

TEST_F(EnviosTabTest, ACardShowsItsStateAndOnlyTheFiguresAboveZero) {
    struct Caso {
        const char* json;
        const char* etiqueta;
        QStringList datos;
        bool detener;
    };
    // "entregados" is expected in every case, even where the JSON has no count at all; the rule of
    // showing only figures above zero applies to the other three.
    const QString ent = QStringLiteral("entregados");
    // A campaign without "estado" reads as "Sin lanzar", and a state the card does not know is
    // shown with its own text. Only "enviando" offers the stop button and its note.
    const std::vector<Caso> casos = {
        {R"({"id":"1","estado":"enviada","enviados":40})", "Terminada", {ent}, false},
        {R"({"id":"2","estado":"enviando","enviados":6,"pendientes":5,"saltados":2,"fallados":2})",
         "Saliendo",
         {ent, QStringLiteral("por salir"), QStringLiteral("no alcanzables"),
          QStringLiteral("fallaron")},
         true},
        {R"({"id":"3"})", "Sin lanzar", {ent}, false},
        {R"({"id":"4","estado":"detenida","fallados":1})",
         "Detenida",
         {ent, QStringLiteral("fallaron")},
         false},
        {R"({"id":"5","estado":"en revisión"})", "en revisión", {ent}, false},
    };
    for (const Caso& caso : casos) {
        SCOPED_TRACE(caso.json);
        const Campana c = Campana::fromJson(Json::parse(caso.json));
        int detenidas = 0;
        // The callback only counts, so the card is tested alone, without provider or server.
        FichaDeCampana ficha(c, [&] { ++detenidas; });
        const QString clave = QStringLiteral("campana-") + c.id;
        auto* chip = findByName<PildoraTenida>(&ficha, clave + QStringLiteral("-estado"));
        ASSERT_NE(chip, nullptr);
        EXPECT_EQ(chip->etiqueta(), QString::fromUtf8(caso.etiqueta));
        QStringList datos;
        for (const QWidget* w : ficha.findChildren<QWidget*>()) {
            if (w->objectName().startsWith(clave + QStringLiteral("-dato-"))) {
                // "-dato-" is six characters long, so what remains is the figure's label:
                // "campana-2-dato-por salir" gives "por salir". The comparison below also checks
                // the order of the figures.
                datos << w->objectName().mid(clave.size() + 6);
            }
        }
        EXPECT_EQ(datos, caso.datos);
        EXPECT_EQ(ficha.botonDetener() != nullptr, caso.detener);
        EXPECT_EQ(findByName(&ficha, clave + QStringLiteral("-nota")) != nullptr, caso.detener);
        if (caso.detener) {
            ficha.botonDetener()->click();
            EXPECT_EQ(detenidas, 1);
            // The failures' number is in the error colour.
            auto* fallaron = findByName(&ficha, clave + QStringLiteral("-dato-fallaron"));
            EXPECT_EQ(findByName<QLabel>(fallaron, QStringLiteral("dato-numero"))
                          ->property("rol")
                          .toString(),
                      QStringLiteral("error"));
        }
    }
}

TEST_F(EnviosTabTest, StoppingGoesOutAtOnceWithTheWritesDisabledAndTellsARefusal) {
    conCampanas(Json::array({campana("k2", "enviando")}));
    // The 300 ms delay keeps the request under way long enough to see the buttons disabled before
    // the refusal comes.
    e.server.on(
        "POST", "/api/admin/campanas/k2/detener",
        Respuesta{.status = 409, .body = R"({"message":"Ya terminó de salir."})", .delay = 300ms});
    pestana();
    boton("campana-k2-detener")->click();
    // The write is awaited first, since the disabled buttons are only expected while it is under
    // way.
    ASSERT_TRUE(hasta([&] { return campanas.guardando(); }));
    EXPECT_FALSE(boton("campana-k2-detener")->isEnabled());
    EXPECT_FALSE(boton("envios-nueva")->isEnabled());
    ASSERT_TRUE(hasta([&] { return !snackDe(ventana.get()).isEmpty(); }));
    EXPECT_EQ(snackDe(ventana.get()), QStringLiteral("Ya terminó de salir."));
    EXPECT_TRUE(snackDeErrorEn(ventana.get()));
    // After the refusal the card can be stopped again, so the disabled state must not outlive the
    // request.
    EXPECT_TRUE(boton("campana-k2-detener")->isEnabled());
    EXPECT_EQ(pedidas("POST", "/api/admin/campanas/k2/detener"), 1u);
}

TEST_F(EnviosTabTest, AFailedLoadShowsTheErrorViewAndItsRetryLoadsAgain) {
    e.server.on("GET", kCampanas,
                Respuesta{.status = 500, .body = R"({"message":"Las campañas no cargan."})"});
    pestana();
    auto* error = esperarVisible<ErrorState>(ventana.get(), "envios-error");
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(textoDe(error, "error-state-mensaje"), QStringLiteral("Las campañas no cargan."));
    // The good answer replaces the failing one before the click, so that the retry has something
    // to load.
    conCampanas(Json::array({campana("k1", "enviada")}));
    error->retryButton()->click();
    ASSERT_TRUE(hasta([&] { return tarjetas() == QStringList{QStringLiteral("campana-k1")}; }));
    EXPECT_EQ(findByName(ventana.get(), QStringLiteral("envios-error")), nullptr);
}

TEST_F(EnviosTabTest, ReviewAndLaunchWaitsForANameFiveCharactersAndAnEstimateThatReaches) {
    // Both areas have an estimate, but only "a1" reaches somebody. That separates a missing
    // estimate from one that reaches zero people.
    calculos({{"a1", calculo(3)}, {"a2", calculo(0)}});
    NuevaCampana* d = abrirNueva();
    ASSERT_NE(d, nullptr);
    QPushButton* lanzar = boton("nueva-campana-lanzar");
    // Without its outer spaces "  Hola  " has four characters, one short of the minimum, although
    // the raw text has eight.
    rellenar(d, QStringLiteral("Promo"), QStringLiteral("  Hola  "));
    marcar(d, "a1");
    // The estimate is awaited before the button is checked, so the short message is the only thing
    // left to keep it disabled.
    ASSERT_TRUE(estimado(d));
    EXPECT_FALSE(lanzar->isEnabled());
    findByName<QPlainTextEdit>(d, QStringLiteral("nueva-campana-mensaje"))
        ->setPlainText(QStringLiteral("  Hola!  "));
    EXPECT_TRUE(lanzar->isEnabled());
    // Three spaces count as no name, so the button goes off although the field is not empty.
    escribirEn(findByName<QLineEdit>(d, QStringLiteral("nueva-campana-nombre")),
               QStringLiteral("   "));
    EXPECT_FALSE(lanzar->isEnabled());
    escribirEn(findByName<QLineEdit>(d, QStringLiteral("nueva-campana-nombre")),
               QStringLiteral("Promo"));
    EXPECT_TRUE(lanzar->isEnabled());

    // Unticking the last area takes the box away.
    marcar(d, "a1");
    // This is checked without waiting: with nothing ticked there is no request to wait for.
    EXPECT_EQ(d->calculo(), std::nullopt);
    EXPECT_EQ(findByName(d, QStringLiteral("calculo")), nullptr);
    EXPECT_FALSE(lanzar->isEnabled());

    // An estimate that reaches nobody shows its box and launches nothing.
    marcar(d, "a2");
    ASSERT_TRUE(estimado(d));
    ASSERT_TRUE(hasta([&] { return findByName(d, QStringLiteral("calculo")) != nullptr; }));
    EXPECT_FALSE(lanzar->isEnabled());
    // The counter goes by the raw text: "  Hola!  " is 2 + 5 + 2 = 9, even though only five
    // characters count towards the minimum.
    EXPECT_EQ(textoDe(d, "nueva-campana-contador"), QStringLiteral("9/1000"));
}

TEST_F(EnviosTabTest, OnlyTheEstimateOfTheAreasTickedNowCounts) {
    // Ticked one right after the other, "a1" takes 600 ms and "a1,a2" 300 ms, so the older
    // selection would answer last.
    calculos({{"a1", calculo(5, 0, 600ms)}, {"a1,a2", calculo(9, 0, 300ms)}});
    NuevaCampana* d = abrirNueva();
    ASSERT_NE(d, nullptr);
    rellenar(d, QStringLiteral("Promo"), QStringLiteral("Hola a todos"));

    // The later selection answers first; the earlier answer that comes after it is dropped.
    marcar(d, "a1");
    marcar(d, "a2");
    ASSERT_TRUE(estimado(d));
    EXPECT_EQ(d->calculo()->alcanzables, 9);
    // The condition never holds, so this just runs the event loop for 700 ms, past the 600 ms of
    // the slower answer. The 9 must still be there, not the 5 of "a1" alone.
    bombearHasta([] { return false; }, 700);
    ASSERT_TRUE(d->calculo().has_value());
    EXPECT_EQ(d->calculo()->alcanzables, 9);
    EXPECT_EQ(textoDe(d, "calculo-alcance"), QStringLiteral("Le llega a 9 personas"));

    // Unticking everything while an estimate is on its way leaves none, and nothing to launch.
    marcar(d, "a2");
    marcar(d, "a1");
    EXPECT_FALSE(d->calculando());
    bombearHasta([] { return false; }, 800);
    EXPECT_EQ(d->calculo(), std::nullopt);
    EXPECT_FALSE(boton("nueva-campana-lanzar")->isEnabled());

    // A launch pressed while the estimate for the ticks is on its way confirms that estimate.
    marcar(d, "a1");
    ASSERT_TRUE(estimado(d));
    marcar(d, "a2");
    ASSERT_TRUE(d->calculando());
    boton("nueva-campana-lanzar")->click();
    // The question does not open at once with the 5 from before; it waits for the estimate of both
    // areas and then names 9.
    EXPECT_EQ(findByName(ventana.get(), QStringLiteral("lanzar-campana")), nullptr);
    AppSheet* pregunta = en_pantalla::hojaEn(ventana.get(), "lanzar-campana");
    ASSERT_NE(pregunta, nullptr);
    EXPECT_EQ(textoDe(pregunta, "lanzar-campana-alcance"),
              QStringLiteral("Le va a llegar a 9 personas."));
    boton("lanzar-campana-no")->click();
    // Gives a request sent by mistake time to reach the server before the count is read.
    bombearHasta([] { return false; }, 100);
    EXPECT_EQ(pedidas("POST", kCampanas), 0u);
}

TEST_F(EnviosTabTest, ALaunchCreatesUploadsAndSendsWithTheConfirmedReachThenCloses) {
    // Only this order has an estimate, so the test also fails if the dialog sorts the areas
    // instead of keeping the order of the ticks.
    calculos({{"a2,a1", calculo(1)}});
    e.server.on("POST", kArchivo, Respuesta{.body = "{}"});
    NuevaCampana* d = preparada("FOTO.JPG", QStringLiteral("  Promo de mayo  "),
                                QStringLiteral("  Hola a todos  "), {"a2", "a1"});
    ASSERT_NE(d, nullptr);
    // One person: the box's singular, the confirmation's plural, no cost anywhere.
    EXPECT_EQ(textoDe(d, "calculo-alcance"), QStringLiteral("Le llega a 1 persona"));
    // From here on the log holds just the launch, which the exact sequence and the positions read
    // below depend on.
    e.server.limpiar();
    boton("nueva-campana-lanzar")->click();
    AppSheet* pregunta = en_pantalla::hojaEn(ventana.get(), "lanzar-campana");
    ASSERT_NE(pregunta, nullptr);
    EXPECT_EQ(textoDe(pregunta, "lanzar-campana-alcance"),
              QStringLiteral("Le va a llegar a 1 personas."));
    EXPECT_EQ(findByName(pregunta, QStringLiteral("lanzar-campana-coste")), nullptr);
    boton("lanzar-campana-si")->click();
    ASSERT_TRUE(hasta([&] { return !snackDe(ventana.get()).isEmpty(); }));
    EXPECT_EQ(snackDe(ventana.get()), QStringLiteral("Campaña lanzada. Va saliendo poco a poco."));
    EXPECT_FALSE(snackDeErrorEn(ventana.get()));
    // A closed sheet may already be destroyed or only hidden, and both count as closed.
    ASSERT_TRUE(hasta([&] {
        auto* hoja = findByName<AppSheet>(ventana.get(), QStringLiteral("nueva-campana"));
        return !hoja || !hoja->isVisible();
    }));

    std::vector<std::string> pedidos;
    for (const Peticion& p : e.server.peticiones()) {
        pedidos.push_back(p.method + " " + p.path);
    }
    // The order matters: the upload and the send need the id from the creation, the send comes
    // after the file, and the three GETs reload the data once the campaign is out.
    EXPECT_EQ(pedidos, (std::vector<std::string>{
                           "POST /api/admin/campanas", "POST /api/admin/campanas/c9/archivo",
                           "POST /api/admin/campanas/c9/enviar", "GET /api/admin/listas",
                           "GET /api/admin/campanas", "GET /api/admin/listas/sugerencias"}));
    const std::vector<Peticion> log = e.server.peticiones();
    // Name and message travel without their outer spaces, and the areas in the order they were
    // ticked.
    EXPECT_EQ(Json::parse(log[0].body),
              Json::parse(R"({"nombre":"Promo de mayo","mensaje":"Hola a todos",)"
                          R"("listaIds":["a2","a1"]})"));
    EXPECT_EQ(log[1].query, "filename=FOTO.JPG");
    // The upper-case extension still gives the JPEG type, while the file name in the query keeps
    // its case.
    EXPECT_EQ(log[1].header("Content-Type"), "image/jpeg");
    EXPECT_EQ(log[1].body, std::string(10, '\0'));
    // The number sent is the reach the user has just confirmed, here 1.
    EXPECT_EQ(Json::parse(log[2].body), Json::parse(R"({"confirmoAlcance":1})"));
}

TEST_F(EnviosTabTest, ARetryAfterARefusedUploadGoesOnWithTheCampaignAlreadyCreated) {
    calculos({{"a1", calculo(3)}});
    // The queue answers in turn: the first upload is refused and the second accepted.
    e.server.enCola("POST", kArchivo,
                    {Respuesta{.status = 413, .body = R"({"message":"El archivo no entra."})"},
                     Respuesta{.body = "{}"}});
    NuevaCampana* d =
        preparada("video.mp4", QStringLiteral("Promo"), QStringLiteral("Hola a todos"), {"a1"});
    ASSERT_NE(d, nullptr);
    // The tab is already on screen with an empty list, so this draft appears only when the failed
    // launch makes the provider load again.
    conCampanas(Json::array({{{"id", "c9"}, {"nombre", "Promo"}, {"estado", "borrador"}}}));

    const auto lanzarYConfirmar = [&] {
        boton("nueva-campana-lanzar")->click();
        ASSERT_NE(en_pantalla::hojaEn(ventana.get(), "lanzar-campana"), nullptr);
        boton("lanzar-campana-si")->click();
        // Any message ends this wait, so the bar must be empty before the lambda runs.
        ASSERT_TRUE(hasta([&] { return !snackDe(ventana.get()).isEmpty(); }));
    };
    lanzarYConfirmar();
    EXPECT_EQ(snackDe(ventana.get()), QStringLiteral("El archivo no entra."));
    EXPECT_TRUE(snackDeErrorEn(ventana.get()));
    EXPECT_EQ(pedidas("POST", kEnviar), 0u);
    // The dialog stays as it was, and the list behind shows the draft.
    EXPECT_TRUE(d->isVisible());
    EXPECT_EQ(findByName<QLineEdit>(d, QStringLiteral("nueva-campana-nombre"))->text(),
              QStringLiteral("Promo"));
    ASSERT_TRUE(hasta([&] { return tarjetas() == QStringList{QStringLiteral("campana-c9")}; }));
    EXPECT_EQ(
        findByName<PildoraTenida>(ventana.get(), QStringLiteral("campana-c9-estado"))->etiqueta(),
        QStringLiteral("Sin lanzar"));

    // An empty message lasting 1 ms replaces the refusal. Otherwise the second run would find the
    // old text and go on before the retry had finished.
    AppSnackHost::of(ventana.get())->show(QString(), false, 1ms);
    ASSERT_TRUE(hasta([&] { return snackDe(ventana.get()).isEmpty(); }));
    lanzarYConfirmar();
    EXPECT_EQ(snackDe(ventana.get()), QStringLiteral("Campaña lanzada. Va saliendo poco a poco."));
    // The log was not cleared between attempts, so these totals cover both: one creation, two
    // uploads and a single send.
    EXPECT_EQ(pedidas("POST", kCampanas), 1u);
    EXPECT_EQ(pedidas("POST", kArchivo), 2u);
    EXPECT_EQ(pedidas("POST", kEnviar), 1u);
}

TEST_F(EnviosTabTest, AFileIsCheckedForItsSizeAndType) {
    struct Caso {
        const char* nombre;
        qint64 bytes;
        // The message bar's text; none when it is taken.
        const char* aviso;
        // The file held afterwards.
        const char* queda;
        const char* mime;
    };
    const char* const kTipo =
        "Para una promoción solo vale una foto (JPG, PNG, WEBP) o un vídeo MP4.";
    // The rows run in order on the same dialog, so a refused file leaves the one from an earlier
    // row: "grande.mp4" leaves "justo.mp4". The limit is inclusive: 32 × 1024 × 1024 = 33,554,432
    // bytes pass and one more does not. All the files hold only zeros, so the accepted types come
    // from the name.
    const std::vector<Caso> casos = {
        {"justo.mp4", 33'554'432, nullptr, "justo.mp4", "video/mp4"},
        {"grande.mp4", 33'554'433, "Ese archivo pasa de 32 MB.", "justo.mp4", "video/mp4"},
        {"FOTO.JPG", 10, nullptr, "FOTO.JPG", "image/jpeg"},
        {"animada.gif", 10, kTipo, "FOTO.JPG", "image/jpeg"},
        {"dibujo.webp", 10, nullptr, "dibujo.webp", "image/webp"},
    };
    NuevaCampana* d = abrirNueva();
    ASSERT_NE(d, nullptr);
    QPushButton* elegir = boton("nueva-campana-archivo");
    EXPECT_EQ(elegir->text(), QStringLiteral("Añadir foto o vídeo"));
    for (const Caso& caso : casos) {
        SCOPED_TRACE(caso.nombre);
        // Clears the message of the row before, which would otherwise end the wait for a refused
        // file too early.
        AppSnackHost::of(ventana.get())->show(QString(), false, 1ms);
        ASSERT_TRUE(hasta([&] { return snackDe(ventana.get()).isEmpty(); }));
        selector.elegidos = {archivoDe(caso.nombre, caso.bytes)};
        elegir->click();
        // Each outcome has its own signal: a refusal is awaited by its message, an accepted file
        // by its name in the dialog.
        ASSERT_TRUE(hasta([&] {
            return (caso.aviso && !snackDe(ventana.get()).isEmpty()) ||
                   (!caso.aviso && d->archivo() &&
                    d->archivo()->nombre == QString::fromUtf8(caso.nombre));
        }));
        EXPECT_EQ(snackDe(ventana.get()), caso.aviso ? QString::fromUtf8(caso.aviso) : QString());
        ASSERT_TRUE(d->archivo().has_value());
        EXPECT_EQ(d->archivo()->nombre, QString::fromUtf8(caso.queda));
        EXPECT_EQ(d->archivo()->mime, QString::fromUtf8(caso.mime));
        // The text stays "Cambiar" after a refusal too, because the earlier file is still held.
        EXPECT_EQ(elegir->text(), QStringLiteral("Cambiar"));
    }
    requerido<QToolButton>(d, "nueva-campana-archivo-quitar")->click();
    EXPECT_EQ(d->archivo(), std::nullopt);
    EXPECT_EQ(elegir->text(), QStringLiteral("Añadir foto o vídeo"));
}

TEST_F(EnviosTabTest, TheEstimateBoxSaysWhomItReachesWhatItCostsAndWhomNot) {
    struct Caso {
        const char* json;
        std::map<std::string, QString> lineas;
    };
    const QString kNinguna = QStringLiteral("(ninguno)");
    // In the first row the missing "alcanzables" counts as 0 despite the 12 by WhatsApp, the text
    // "3" for Telegram also reads as 0, and 4 + 2 gives the 6 out of reach. In the second, 1234
    // cents become $12,34 and the two "bajas" are the ones not reached.
    const std::vector<Caso> casos = {
        {R"({"porCanal":{"whatsapp":12,"telegram":"3"},)"
         R"("fueraDeAlcance":{"instagram":4,"facebook":2}})",
         {{"calculo-alcance", QStringLiteral("Le llega a 0 personas")},
          {"calculo-canales", QStringLiteral("12 por WhatsApp · 0 por Telegram")},
          {"calculo-coste", kNinguna},
          {"calculo-sin-alcance", QStringLiteral("No les llega a 6")},
          {"calculo-fuera",
           QStringLiteral("6 están en Instagram o Messenger: Meta no permite mandar promociones "
                          "por ahí fuera de las 24 horas desde su último mensaje.")},
          {"calculo-bajas", kNinguna}}},
        {R"({"alcanzables":1,"porCanal":{"web":1},"costeCents":1234,"bajas":2})",
         {{"calculo-alcance", QStringLiteral("Le llega a 1 persona")},
          {"calculo-canales", QStringLiteral("1 por la web")},
          {"calculo-coste", QStringLiteral("Te va a costar $12,34")},
          {"calculo-coste-nota", QStringLiteral("Solo WhatsApp cobra. Telegram es gratis.")},
          {"calculo-sin-alcance", QStringLiteral("No les llega a 2")},
          {"calculo-fuera", kNinguna},
          {"calculo-bajas", QStringLiteral("2 pidieron no recibir promociones.")}}},
        {R"({"alcanzables":7})",
         {{"calculo-alcance", QStringLiteral("Le llega a 7 personas")},
          {"calculo-canales", kNinguna},
          {"calculo-sin-alcance", kNinguna}}},
    };
    for (const Caso& caso : casos) {
        SCOPED_TRACE(caso.json);
        Calculo caja(CalculoDeCampana::fromJson(Json::parse(caso.json)));
        // Only the labels listed in a row are compared; the third row, for example, does not look
        // at the cost.
        for (const auto& [clave, texto] : caso.lineas) {
            EXPECT_EQ(textoDe(&caja, clave.c_str()), texto) << clave;
        }
    }
}

TEST_F(EnviosTabTest, TheScreenOpensOnTheAreasAndLoadsOnlyWhileTheHolderIsIdle) {
    auto* p = new CampanasScreen(campanas, &selector, ventana.get());
    ventana->layout()->addWidget(p);
    p->show();
    ASSERT_EQ(p->barra()->count(), 2);
    EXPECT_EQ(p->barra()->tabText(0), QStringLiteral("Áreas de clientes"));
    EXPECT_EQ(p->barra()->tabText(1), QStringLiteral("Campañas"));
    EXPECT_EQ(p->barra()->currentIndex(), 0);
    // The test never calls load() itself, so reaching `ready` shows that opening the screen
    // started it.
    ASSERT_TRUE(hasta([&] { return campanas.estado() == LoadState::ready; }));
    p->barra()->setCurrentIndex(1);
    EXPECT_NE(qobject_cast<EnviosTab*>(p->contenido()), nullptr);
    // Only the screen goes; the provider stays `ready`, which is the state the second screen must
    // find.
    delete p;

    e.server.limpiar();
    auto* otra = new CampanasScreen(campanas, &selector, ventana.get());
    ventana->layout()->addWidget(otra);
    otra->show();
    // Leaves 100 ms for an unwanted load to reach the server, since its absence cannot be awaited.
    bombearHasta([] { return false; }, 100);
    EXPECT_EQ(pedidas("GET", kAreas), 0u);
}

// Reuses the fixture's helpers over the demo server, so the four cards and the areas "l-1" and
// "l-3" used below have to exist in its sample.
class EnviosTabDemoTest : public ConLaDemo<EnviosTabTest> {};

TEST_F(EnviosTabDemoTest, Screenshots) {
    auto* p = new CampanasScreen(campanas, &selector, ventana.get());
    ventana->layout()->addWidget(p);
    p->show();
    ASSERT_TRUE(hasta([&] { return campanas.estado() == LoadState::ready; }));
    p->barra()->setCurrentIndex(1);
    ASSERT_EQ(tarjetas().size(), 4);
    // Lets the layout settle before rows are checked for overlap and the shot is taken; the same
    // pause follows each resize that leads to a shot.
    bombearHasta([] { return false; }, 200);
    EXPECT_EQ(filasSolapadas(ventana.get()), QStringList());
    en_pantalla::capturar(ventana.get(), "campanas-envios.png");
    ventana->resize(600, 900);
    bombearHasta([] { return false; }, 200);
    EXPECT_EQ(filasSolapadas(ventana.get()), QStringList());
    en_pantalla::capturar(ventana.get(), "campanas-envios-movil.png");

    // Back to the wide size before the dialog opens, so that its first shot is the wide one and
    // the narrow one comes from resizing it while open.
    ventana->resize(1280, 900);
    boton("envios-nueva")->click();
    auto* d = esperarVisible<NuevaCampana>(ventana.get(), "nueva-campana-dialogo");
    ASSERT_NE(d, nullptr);
    rellenar(d, QStringLiteral("Promo de septiembre"),
             QStringLiteral("Esta semana tenemos 20% de descuento en el chequeo general."));
    marcar(d, "l-1");
    marcar(d, "l-3");
    ASSERT_TRUE(estimado(d));
    bombearHasta([] { return false; }, 200);
    EXPECT_NE(findByName(d, QStringLiteral("calculo")), nullptr);
    EXPECT_EQ(filasSolapadas(d), QStringList());
    en_pantalla::capturar(ventana.get(), "campana-nueva.png");
    ventana->resize(600, 900);
    bombearHasta([] { return false; }, 200);
    EXPECT_EQ(filasSolapadas(d), QStringList());
    en_pantalla::capturar(ventana.get(), "campana-nueva-movil.png");
}

}  // namespace
