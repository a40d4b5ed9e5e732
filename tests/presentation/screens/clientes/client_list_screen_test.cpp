// The client businesses screen and the new-client form against the loopback server: the
// health figure, the last activity, the notices, the search, the slug, the form's checks, the
// creation with its one-time credentials, also when the form was closed first.
#include "presentation/screens/clientes/client_list_screen.h"

#include "data/datasources/precios_remote_datasource.h"
#include "presentation/providers/client_provider.h"
#include "presentation/providers/precios_provider.h"
#include "presentation/screens/clientes/client_form_sheet.h"
#include "presentation/widgets/app_list_view.h"
#include "presentation/widgets/app_sheet.h"
#include "presentation/widgets/copiable.h"
#include "presentation/widgets/iconos.h"

#include "en_pantalla.h"
#include "pantalla_con_sesion.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>

namespace {

using namespace std::chrono_literals;
using con_sesion::hasta;
using en_pantalla::snackDe;

// The fixed three handed-over messages appear later in the help text, as "3 derivados de 20".
Client clienteDeLista(int tasa, qint64 mensajes) {
    Client c;
    c.resolutionRate = tasa;
    c.botMessages = mensajes;
    c.handedOver = 3;
    return c;
}

// A rate under 45 is red, 45 to 69 amber and 70 or more green. With fewer than 20 handled messages
// the rate is not judged at all: 90 with 19 messages gives pocos, not green.
TEST(SaludDelClienteTest, TheRateAndTheHandledMessagesGiveTheColour) {
    // This is the neutral colour handed to colorDeSalud. The pocos case expects it back unchanged,
    // so that state has no colour of its own.
    const QColor gris(Qt::gray);
    struct Caso {
        int tasa;
        qint64 mensajes;
        Salud salud;
        QRgb color;
    };
    // Each limit is tried from both sides: 44 and 45, 69 and 70, and 20 against 19 messages.
    // Moving a limit by one breaks a case here.
    for (const Caso& caso :
         {Caso{44, 20, Salud::roja, AppColors::kRojo},
          Caso{45, 20, Salud::ambar, AppColors::kAmbar},
          Caso{69, 20, Salud::ambar, AppColors::kAmbar},
          Caso{70, 20, Salud::verde, AppColors::kVerde}, Caso{90, 19, Salud::pocos, gris.rgba()}}) {
        const Client c = clienteDeLista(caso.tasa, caso.mensajes);
        EXPECT_EQ(saludDe(c), caso.salud) << caso.tasa << " " << caso.mensajes;
        EXPECT_EQ(colorDeSalud(saludDe(c), gris).rgba(), caso.color) << caso.tasa;
    }
    EXPECT_EQ(ayudaDeSalud(clienteDeLista(90, 19)),
              "Solo 19 mensajes atendidos: todavía es pronto para sacar conclusiones.");
    EXPECT_EQ(ayudaDeSalud(clienteDeLista(70, 20)),
              "Resuelve 70 de cada 100 mensajes sin pasar a una persona. 3 derivados de 20.");
    // A missing rate is not a rate of 0. With 500 messages a real 0 would be red, while a business
    // without a rate is sinEstrenar and has no help text.
    Client sinTasa = clienteDeLista(0, 500);
    sinTasa.resolutionRate.reset();
    EXPECT_EQ(saludDe(sinTasa), Salud::sinEstrenar);
    EXPECT_TRUE(ayudaDeSalud(sinTasa).isEmpty());
}

TEST(UltimaActividadTest, DaysThenMonthsOfThirtyDays) {
    // A fixed moment is passed in instead of the system clock, so the day counts come out the same
    // on every run.
    const QDateTime ahora(QDate(2025, 6, 30), QTime(12, 0));
    EXPECT_EQ(ultimaActividad(std::nullopt, ahora), "Sin actividad");
    // Months are whole blocks of thirty days, rounded down: 59 days is still one month and 60 is
    // the first to read as two. Zero and one day have their own words.
    const std::pair<int, const char*> casos[] = {{0, "Activo hoy"},    {1, "Ayer"},
                                                 {29, "Hace 29 días"}, {30, "Hace un mes"},
                                                 {59, "Hace un mes"},  {60, "Hace 2 meses"}};
    for (const auto& [dias, texto] : casos) {
        // The extra minute puts the message at 11:59, just past the full number of days. Counting
        // calendar days or full 24-hour spans then gives the same result, for example 1 for
        // yesterday at 11:59.
        EXPECT_EQ(ultimaActividad(ahora.addDays(-dias).addSecs(-60), ahora),
                  QString::fromUtf8(texto))
            << dias;
    }
}

// Twenty silent days alone do not turn the activity red. With four conversations but no bot
// messages it stays plain, and three bot messages are enough to change that.
TEST(TarjetaDeClienteTest, RedActivityAndTheHighlightedAnswersFollowTheBusinessState) {
    const QDateTime ahora(QDate(2025, 6, 30), QTime(12, 0));
    Client dormido;
    dormido.lastMessageAt = ahora.addDays(-20);
    dormido.conversations = 4;
    dormido.botMessages = 0;
    EXPECT_FALSE(actividadEnRojo(dormido, ahora));
    dormido.botMessages = 3;
    EXPECT_TRUE(actividadEnRojo(dormido, ahora));

    // The first figure is highlighted for having no answers loaded only while the business is
    // active. Both checks use faqs at 0 and differ just in isActive.
    Client apagado;
    apagado.isActive = false;
    apagado.faqs = 0;
    EXPECT_FALSE(datosDe(apagado).front().resaltado);
    apagado.isActive = true;
    EXPECT_TRUE(datosDe(apagado).front().resaltado);
    // Pending answers show as the last of five figures, highlighted too. The size is asserted
    // first because the checks below depend on which entry is at the back.
    apagado.faqsPending = 2;
    ASSERT_EQ(datosDe(apagado).size(), 5u);
    EXPECT_EQ(datosDe(apagado).back().etiqueta, "por aprobar");
    EXPECT_TRUE(datosDe(apagado).back().resaltado);
}

// Accented vowels and ñ turn into their plain letter, but ç does not: it counts as a separator, so
// "Garçon" splits into "gar-on". Dashes at the ends are dropped, so "  --Dos  Ríos-- " gives
// "dos-rios". A name with signs only gives an empty slug, which the form later refuses.
TEST(SlugDelNombreTest, AccentsGoPlainAndOtherRunsBecomeOneDash) {
    const std::pair<const char*, const char*> casos[] = {
        {"Panadería La Espiga", "panaderia-la-espiga"},
        {"Ñandú Café", "nandu-cafe"},
        {"ÁBACO", "abaco"},
        {"Garçon", "gar-on"},
        {"¡¡!!", ""},
        {"  --Dos  Ríos-- ", "dos-rios"}};
    for (const auto& [nombre, slug] : casos) {
        EXPECT_EQ(aSlug(QString::fromUtf8(nombre)), QString::fromUtf8(slug)) << nombre;
    }
}

// The base business triggers no notice: it is active, has 12 answers loaded and its last message
// is from now. A test passes only the keys that matter to it, and the id also serves as slug and
// as part of the name and the address.
Json negocioDeLista(const char* id, const Json& cambios = Json::object()) {
    Json base = {
        {"id", id},
        {"name", std::string("Negocio ") + id},
        {"slug", id},
        {"contactEmail", std::string(id) + "@correo.ec"},
        {"isActive", true},
        {"faqs", 12},
        {"conversations", 40},
        {"conversationsLast7Days", 6},
        {"users", 2},
        {"channels", {"whatsapp", "web"}},
        {"lastMessageAt", QDateTime::currentDateTime().toString(Qt::ISODate).toStdString()},
        {"resolutionRate", 72},
        {"botMessages", 140},
        {"handedOver", 12}};
    // Keys in cambios replace those of the base and the rest stay, so {"faqs", 0} alone makes a
    // business without knowledge.
    base.update(cambios);
    return base;
}

std::string listaDe(std::initializer_list<Json> negocios) {
    // Starting from an explicit array makes an empty call give "data": [] instead of null, which
    // the empty-platform test relies on.
    Json lista = Json::array();
    for (const Json& n : negocios) {
        lista.push_back(n);
    }
    return Json{{"data", lista}}.dump();
}

// The creation's answer, 300 ms late.
Respuesta creadoTrasUnRato() {
    // The slug and the initial password come from this answer, and the credentials sheet is
    // checked against them.
    const Json negocio = {{"id", "t-9"},
                          {"name", "Ñandú Café"},
                          {"slug", "nandu-cafe"},
                          {"contactEmail", "ana@nandu.ec"},
                          {"initialPassword", "Xy7-kq2P"}};
    // The delay leaves a gap in which a test can look at the waiting form, or close it, before the
    // answer arrives.
    return Respuesta{.body = Json{{"data", negocio}}.dump(), .delay = 300ms};
}

// Base fixture for the screen tests. A test registers its routes first and shows the screen
// afterwards, since showing it is what starts the first read of the list.
class ClientListScreenTest : public PantallaConSesion {
protected:
    explicit ClientListScreenTest(QUrl otroServidor = QUrl())
        : PantallaConSesion(std::move(otroServidor)) {}

    // The screen is not created here, so that each test can decide beforehand what the server
    // answers.
    void SetUp() override {
        entrarComo("superadmin");
        // The businesses carry the real current time as their last message. The test clock has to
        // agree with it, or they would look dormant or dated in the future.
        e.reloj.setNow(QDateTime::currentDateTime());
        abrirVentana(QSize(1280, 900));
    }
    // The order matters: the window goes first and takes the screen with it, and only then are the
    // providers that the screen uses disposed of.
    void TearDown() override {
        // The screen is a child of the window, which deletes it. Clearing the pointer keeps it
        // from dangling after the reset.
        pantalla = nullptr;
        ventana.reset();
        // The condition is never true, so this runs the event loop up to its limit and lets work
        // left over from the closed window finish while the providers still exist.
        bombearHasta([] { return false; }, 20);
        proveedor.dispose();
        precios.dispose();
        PantallaConSesion::TearDown();
    }

    // The route has to be in place before the screen is built, because its first read goes out
    // without any further call from the test.
    void abrirLista(const std::string& cuerpo) {
        e.server.on("GET", "/api/admin/tenants", Respuesta{.body = cuerpo});
        mostrarPantalla();
    }
    // This returns nothing because ASSERT_TRUE may only be used in a void function. It suits only
    // a first read that succeeds: a test that expects an error builds the screen itself.
    void mostrarPantalla() {
        pantalla = new ClientListScreen(
            ServiciosDeLaFicha{proveedor, precios, auth, e.reloj, &e.api, {}}, ventana.get());
        ventana->layout()->addWidget(pantalla);
        ASSERT_TRUE(hasta([&] { return proveedor.state() == LoadState::ready; }));
        // The state turns ready before the widgets have necessarily caught up, so a few more turns
        // of the event loop let the list lay itself out.
        bombearHasta([] { return false; }, 10);
    }
    // A sheet shows now, without waiting for one.
    bool abierta(const char* clave) const {
        // The lookup also finds a sheet that exists but is hidden, so being found is not enough. A
        // sheet already deleted gives null and counts as closed.
        auto* h = ventana->findChild<AppSheet*>(QString::fromLatin1(clave));
        return h && h->isVisible();
    }
    QString texto(const char* clave) const { return requerido<QLabel>(pantalla, clave)->text(); }
    // A widget also counts as not visible when one of its parents is hidden, so this tells what
    // the user sees and not just the widget's own flag.
    bool visible(const char* clave) const {
        return requerido<QWidget>(pantalla, clave)->isVisible();
    }
    // The body is a stack with one page per state. Tests recognise the page by its object name,
    // such as clientes-lista, clientes-vacio or clientes-sin-resultados.
    QWidget* cuerpoActual() const {
        return requerido<QStackedWidget>(pantalla, "clientes-cuerpo")->currentWidget();
    }
    // Tests take this count before an action and compare it afterwards, to tell whether the list
    // was read again.
    std::size_t lecturasDeLaLista() const {
        return en_pantalla::pedidasA(e.server, "GET", "/api/admin/tenants");
    }

    // The form over the window, opened from the list's button.
    AppSheet* abrirFormulario() {
        QTest::mouseClick(requerido<QPushButton>(pantalla, "clientes-nuevo"), Qt::LeftButton);
        AppSheet* hoja = nullptr;
        // The assignment inside the condition keeps the sheet as soon as it shows. If it never
        // does, the result is null, so callers assert on it before using it.
        hasta([&] { return (hoja = en_pantalla::hojaEn(ventana.get(), "hoja-cliente-nuevo")); });
        bombearHasta([] { return false; }, 10);
        return hoja;
    }
    // Replaces whatever the field holds: everything is selected first, so the new text takes its
    // place instead of being added to it.
    void escribir(AppSheet* hoja, const char* clave, const QString& texto) {
        auto* campo = requerido<QLineEdit>(hoja, clave);
        campo->setFocus();
        campo->selectAll();
        // The test keyboard types only ASCII; other text goes in as one edit.
        const bool ascii =
            std::all_of(texto.begin(), texto.end(), [](QChar c) { return c.unicode() < 0x80; });
        // Typing an empty text would press no key and leave the old content selected. Going
        // through insert deletes the selection, which is how the case with an empty email clears
        // its field.
        if (ascii && !texto.isEmpty()) {
            QTest::keyClicks(campo, texto);
        } else {
            campo->insert(texto);
        }
    }
    // The slug is left untouched so that it follows the name: "Ñandú Café" gives nandu-cafe, the
    // value checked later in the request.
    void llenar(AppSheet* hoja) {
        escribir(hoja, "cliente-nuevo-nombre", QStringLiteral("Ñandú Café"));
        escribir(hoja, "cliente-nuevo-correo", QStringLiteral("ana@nandu.ec"));
    }
    // The error label is named after its field with "-error" added. A hidden label reads as no
    // error, whatever text it may still hold.
    QString errorDe(AppSheet* hoja, const char* campo) {
        auto* l = requerido<QLabel>(hoja, (std::string(campo) + "-error").c_str());
        return l->isVisible() ? l->text() : QString();
    }

    ClientProvider proveedor{clientes};
    // Declared before precios, which is built from it: members are constructed in the order of
    // their declaration.
    PreciosRemoteDataSource fuenteDePrecios{e.api};
    PreciosProvider precios{fuenteDePrecios};
    // Not owned here. The window deletes the screen as its child, unless a test deletes it first
    // to build another.
    ClientListScreen* pantalla = nullptr;
};

// Of the four, a and b lack knowledge, and d does too but is inactive and so is left out, which
// gives 2. Both b and c have been silent for 20 days, but only b has bot messages, which gives 1.
TEST_F(ClientListScreenTest, NoticesCountEveryBusinessAndASearchWithoutMatchShowsNoResults) {
    const std::string hace20 =
        QDateTime::currentDateTime().addDays(-20).toString(Qt::ISODate).toStdString();
    abrirLista(listaDe({negocioDeLista("a", {{"faqs", 0}}),
                        negocioDeLista("b", {{"faqs", 0}, {"lastMessageAt", hace20}}),
                        negocioDeLista("c", {{"lastMessageAt", hace20}, {"botMessages", 0}}),
                        negocioDeLista("d", {{"isActive", false}, {"faqs", 0}})}));
    EXPECT_EQ(texto("clientes-cuenta"), "3 activos de 4");
    EXPECT_EQ(texto("clientes-aviso-conocimiento-texto"), "2 clientes sin conocimiento cargado");
    // The dormant one without bot messages does not count.
    EXPECT_EQ(texto("clientes-aviso-dormidos-texto"), "1 cliente sin actividad en dos semanas");
    EXPECT_EQ(cuerpoActual()->objectName(), "clientes-lista");
    EXPECT_EQ(pantalla->lista()->model()->rowCount(), 4);

    QTest::keyClicks(requerido<QLineEdit>(pantalla, "clientes-buscar"), "zzz");
    EXPECT_EQ(proveedor.search(), "zzz");
    EXPECT_EQ(cuerpoActual()->objectName(), "clientes-sin-resultados");
    // The count and the notices are worked out over the whole list and not over the search result,
    // so they stay as they were while no card matches.
    EXPECT_EQ(texto("clientes-cuenta"), "3 activos de 4");
    EXPECT_EQ(texto("clientes-aviso-conocimiento-texto"), "2 clientes sin conocimiento cargado");

    // Coming back, the field holds the kept search, as the list does.
    delete pantalla;
    // The provider outlives the screen and keeps both the search and the loaded businesses. The
    // new screen therefore shows the right page at once, without waiting for a read.
    pantalla = new ClientListScreen(
        ServiciosDeLaFicha{proveedor, precios, auth, e.reloj, &e.api, {}}, ventana.get());
    ventana->layout()->addWidget(pantalla);
    EXPECT_EQ(requerido<QLineEdit>(pantalla, "clientes-buscar")->text(), "zzz");
    EXPECT_EQ(cuerpoActual()->objectName(), "clientes-sin-resultados");
}

TEST_F(ClientListScreenTest, ACardOpensItsSheetOnceAndClosingItUnsavedDoesNotReload) {
    abrirLista(listaDe({negocioDeLista("a"), negocioDeLista("b")}));
    AppListView* lista = pantalla->lista();
    const QRect segunda = lista->visualRect(lista->model()->index(1, 0));
    // The rectangle of a row is in viewport coordinates and the list takes its mouse events there,
    // so the click goes to the viewport and not to the list itself.
    QTest::mouseClick(lista->viewport(), Qt::LeftButton, {}, segunda.center());
    AppSheet* hoja = en_pantalla::hojaEn(ventana.get(), "hoja-cliente-ficha");
    ASSERT_NE(hoja, nullptr);
    EXPECT_EQ(requerido<QLabel>(hoja, "cliente-nombre")->text(), "Negocio b");
    // One click must open a single sheet. A handler connected twice would show up here as two.
    EXPECT_EQ(ventana->findChildren<AppSheet*>("hoja-cliente-ficha").size(), 1);
    const std::size_t antes = lecturasDeLaLista();
    QTest::mouseClick(requerido<QToolButton>(hoja, "cliente-cerrar-icono"), Qt::LeftButton);
    ASSERT_TRUE(hasta([&] { return !abierta("hoja-cliente-ficha"); }));
    // Gives an unwanted reload time to reach the server. Comparing the counts right away could
    // miss it.
    bombearHasta([] { return false; }, 50);
    EXPECT_EQ(lecturasDeLaLista(), antes);
}

// Business b has its 12 answers and both wrote just now, so one notice counts a single client and
// the other has nothing to count and hides.
TEST_F(ClientListScreenTest, OneBusinessWithoutKnowledgeReadsInTheSingularAndNoNoticeHides) {
    abrirLista(listaDe({negocioDeLista("a", {{"faqs", 0}}), negocioDeLista("b")}));
    EXPECT_EQ(texto("clientes-aviso-conocimiento-texto"), "1 cliente sin conocimiento cargado");
    EXPECT_TRUE(visible("clientes-aviso-conocimiento"));
    EXPECT_FALSE(visible("clientes-aviso-dormidos"));
}

TEST_F(ClientListScreenTest, OnlyActiveLeavesTheInactiveOutAndAPullReadsTheListAgain) {
    abrirLista(listaDe(
        {negocioDeLista("a"), negocioDeLista("b", {{"isActive", false}}), negocioDeLista("c")}));
    auto* solo = requerido<QPushButton>(pantalla, "clientes-solo-activos");
    QTest::mouseClick(solo, Qt::LeftButton);
    EXPECT_TRUE(solo->isChecked());
    // Only a and c remain as rows, while the count above still speaks of all three businesses.
    EXPECT_EQ(pantalla->lista()->model()->rowCount(), 2);
    EXPECT_EQ(texto("clientes-cuenta"), "2 activos de 3");
    QTest::mouseClick(solo, Qt::LeftButton);
    EXPECT_EQ(pantalla->lista()->model()->rowCount(), 3);

    const std::size_t antes = lecturasDeLaLista();
    // The new answer has a single business, so the drop from three rows to one can only come from
    // a fresh read.
    e.server.on("GET", "/api/admin/tenants", Respuesta{.body = listaDe({negocioDeLista("a")})});
    en_pantalla::tirarParaRefrescar(pantalla->lista());
    ASSERT_TRUE(hasta([&] { return pantalla->lista()->model()->rowCount() == 1; }));
    // Exactly one more read: a pull that asked twice would fail here even though the rows look
    // right.
    EXPECT_EQ(lecturasDeLaLista(), antes + 1);
}

TEST_F(ClientListScreenTest, AFailedFirstReadShowsTheServersWordsAndRetryLoadsTheList) {
    e.server.on("GET", "/api/admin/tenants",
                Respuesta{.status = 500, .body = R"({"message":"La plataforma no responde."})"});
    // The screen is built by hand because mostrarPantalla waits for the ready state, which a
    // failed read does not reach.
    pantalla = new ClientListScreen(
        ServiciosDeLaFicha{proveedor, precios, auth, e.reloj, &e.api, {}}, ventana.get());
    ventana->layout()->addWidget(pantalla);
    ASSERT_TRUE(hasta([&] { return proveedor.state() == LoadState::error; }));
    bombearHasta([] { return false; }, 10);
    auto* error = cuerpoActual()->findChild<QWidget*>("clientes-error");
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(requerido<QLabel>(error, "error-state-mensaje")->text(),
              "La plataforma no responde.");
    EXPECT_FALSE(visible("clientes-avisos"));

    // The good answer replaces the failing one before the retry is pressed, so the same route now
    // succeeds.
    e.server.on("GET", "/api/admin/tenants",
                Respuesta{.body = listaDe({negocioDeLista("a"), negocioDeLista("b")})});
    QTest::mouseClick(requerido<QPushButton>(error, "error-state-reintentar"), Qt::LeftButton);
    ASSERT_TRUE(hasta([&] { return cuerpoActual()->objectName() == "clientes-lista"; }));
    EXPECT_EQ(texto("clientes-cuenta"), "2 activos de 2");
}

TEST_F(ClientListScreenTest, AnEmptyPlatformOffersTheFirstBusiness) {
    // With no businesses at all the body shows its own empty page, different from the one for a
    // search that matches nothing.
    abrirLista(listaDe({}));
    EXPECT_EQ(cuerpoActual()->objectName(), "clientes-vacio");
    EXPECT_FALSE(visible("clientes-avisos"));
}

TEST_F(ClientListScreenTest, TheFormChecksItsFieldsOnlyWhenCreateIsPressed) {
    abrirLista(listaDe({negocioDeLista("a")}));
    AppSheet* hoja = abrirFormulario();
    ASSERT_NE(hoja, nullptr);
    struct Caso {
        const char* nombre;
        const char* correo;
        // Without a value the slug field is not touched and keeps following the name.
        std::optional<const char*> slug;
        const char* campo;
        const char* error;
    };
    // The slug follows the name until it is typed by hand: those cases come last.
    for (const Caso& caso : {
             // One letter is too short for a name, and leading spaces do not help "  A" because
             // they are not counted. "ana@correo" fails for lack of a dot in its domain. "¡¡!!"
             // passes as a name but leaves the slug empty. "Abc" fails for its capital and "a b"
             // for its space.
             Caso{"A", "ana@correo.ec", std::nullopt, "cliente-nuevo-nombre",
                  "Escribe el nombre del negocio"},
             Caso{"  A", "ana@correo.ec", std::nullopt, "cliente-nuevo-nombre",
                  "Escribe el nombre del negocio"},
             Caso{"Ana", "ana@correo", std::nullopt, "cliente-nuevo-correo",
                  "Ese correo no es válido"},
             Caso{"Ana", "", std::nullopt, "cliente-nuevo-correo", "El correo es obligatorio"},
             Caso{"¡¡!!", "ana@correo.ec", std::nullopt, "cliente-nuevo-slug",
                  "Hace falta un identificador"},
             Caso{"Ana", "ana@correo.ec", "Abc", "cliente-nuevo-slug",
                  "Solo minúsculas, números y guiones"},
             Caso{"Ana", "ana@correo.ec", "a b", "cliente-nuevo-slug",
                  "Solo minúsculas, números y guiones"},
         }) {
        escribir(hoja, "cliente-nuevo-nombre", QString::fromUtf8(caso.nombre));
        escribir(hoja, "cliente-nuevo-correo", QString::fromUtf8(caso.correo));
        if (caso.slug) {
            escribir(hoja, "cliente-nuevo-slug", QString::fromUtf8(*caso.slug));
        }
        QTest::mouseClick(requerido<QPushButton>(hoja, "cliente-nuevo-crear"), Qt::LeftButton);
        EXPECT_EQ(errorDe(hoja, caso.campo), QString::fromUtf8(caso.error)) << caso.nombre;
    }
    // All seven attempts were stopped in the form, so the server has not received a single
    // creation.
    EXPECT_EQ(en_pantalla::pedidasA(e.server, "POST", "/api/admin/tenants"), 0u);
}

TEST_F(ClientListScreenTest, ASlugTypedByHandNoLongerFollowsTheName) {
    abrirLista(listaDe({negocioDeLista("a")}));
    AppSheet* hoja = abrirFormulario();
    ASSERT_NE(hoja, nullptr);
    escribir(hoja, "cliente-nuevo-nombre", QStringLiteral("Panadería La Espiga"));
    EXPECT_EQ(requerido<QLineEdit>(hoja, "cliente-nuevo-slug")->text(), "panaderia-la-espiga");
    escribir(hoja, "cliente-nuevo-slug", QStringLiteral("espiga"));
    // The name changes after the slug was typed. If it were still being followed, the slug would
    // become "otra-cosa".
    escribir(hoja, "cliente-nuevo-nombre", QStringLiteral("Otra Cosa"));
    EXPECT_EQ(requerido<QLineEdit>(hoja, "cliente-nuevo-slug")->text(), "espiga");
}

TEST_F(ClientListScreenTest, CreatingShowsTheCredentialsOnceAndTheListReloadsQuietly) {
    abrirLista(listaDe({negocioDeLista("a")}));
    e.server.on("POST", "/api/admin/tenants", creadoTrasUnRato());
    AppSheet* hoja = abrirFormulario();
    ASSERT_NE(hoja, nullptr);
    llenar(hoja);
    // Counted before the creation, so that the reload that follows it shows as a higher number.
    const std::size_t antes = lecturasDeLaLista();
    auto* crear = requerido<QPushButton>(hoja, "cliente-nuevo-crear");
    QTest::mouseClick(crear, Qt::LeftButton);
    // These checks run straight after the click, inside the 300 ms before the answer. Creating
    // again and cancelling are blocked meanwhile, but the close button still works, which a later
    // test uses.
    EXPECT_EQ(crear->text(), "Creando…");
    EXPECT_FALSE(crear->isEnabled());
    EXPECT_FALSE(requerido<QPushButton>(hoja, "cliente-nuevo-cancelar")->isEnabled());
    EXPECT_TRUE(requerido<QToolButton>(hoja, "cliente-nuevo-cerrar")->isEnabled());

    AppSheet* credenciales = nullptr;
    ASSERT_TRUE(hasta([&] {
        return (credenciales = en_pantalla::hojaEn(ventana.get(), "hoja-cliente-credenciales"));
    }));
    EXPECT_EQ(requerido<QLabel>(credenciales, "cliente-credenciales-titulo")->text(),
              "Ñandú Café ya tiene su bot");
    auto* acceso = requerido<QFrame>(credenciales, "cliente-credenciales-acceso");
    EXPECT_EQ(requerido<Copiable>(acceso, nullptr)->texto(),
              "Panel: ana@nandu.ec\nContraseña: Xy7-kq2P");
    auto* etiqueta = requerido<QFrame>(credenciales, "cliente-credenciales-etiqueta");
    EXPECT_TRUE(
        requerido<Copiable>(etiqueta, nullptr)->texto().contains("data-tenant=\"nandu-cafe\""));
    EXPECT_TRUE(en_pantalla::textosDe(credenciales).contains("CORS_ORIGINS"));
    // The slug was derived from the name. The test does not choose a perfil either, so "general"
    // is what the form sends by itself.
    const Json cuerpo = Json::parse(
        ultimaPeticion(e.server, [](const Peticion& p) { return p.method == "POST"; })->body);
    EXPECT_EQ(cuerpo["slug"], "nandu-cafe");
    EXPECT_EQ(cuerpo["perfil"], "general");

    QTest::mouseClick(requerido<QPushButton>(credenciales, "cliente-credenciales-listo"),
                      Qt::LeftButton);
    // Accepting the credentials also leaves the form closed, so the user is back on the list.
    ASSERT_TRUE(hasta([&] { return !abierta("hoja-cliente-nuevo"); }));
    ASSERT_TRUE(hasta([&] { return lecturasDeLaLista() > antes; }));
    // The reload is quiet: the state is still ready once the server has seen the new read, so the
    // cards are not swapped for a loading page.
    EXPECT_EQ(proveedor.state(), LoadState::ready);
}

TEST_F(ClientListScreenTest, ARefusalKeepsTheFormWithWhatWasTyped) {
    abrirLista(listaDe({negocioDeLista("a")}));
    e.server.on("POST", "/api/admin/tenants",
                Respuesta{.status = 422, .body = R"({"message":"Ese identificador ya existe."})"});
    AppSheet* hoja = abrirFormulario();
    ASSERT_NE(hoja, nullptr);
    llenar(hoja);
    QTest::mouseClick(requerido<QPushButton>(hoja, "cliente-nuevo-crear"), Qt::LeftButton);
    ASSERT_TRUE(hasta([&] { return snackDe(ventana.get()) == "Ese identificador ya existe."; }));
    EXPECT_TRUE(en_pantalla::snackDeErrorEn(ventana.get()));
    // The same pointer proves that the form stayed open, and was not closed and opened again with
    // empty fields.
    EXPECT_EQ(en_pantalla::hojaEn(ventana.get(), "hoja-cliente-nuevo"), hoja);
    EXPECT_EQ(requerido<QLineEdit>(hoja, "cliente-nuevo-nombre")->text(), "Ñandú Café");
    // The button has to come back after the refusal, or the user could not correct the slug and
    // try again.
    EXPECT_TRUE(requerido<QPushButton>(hoja, "cliente-nuevo-crear")->isEnabled());
}

TEST_F(ClientListScreenTest, ClosingTheFormWhileItCreatesStillShowsTheCredentialsOverTheList) {
    abrirLista(listaDe({negocioDeLista("a")}));
    e.server.on("POST", "/api/admin/tenants", creadoTrasUnRato());
    AppSheet* hoja = abrirFormulario();
    ASSERT_NE(hoja, nullptr);
    llenar(hoja);
    QTest::mouseClick(requerido<QPushButton>(hoja, "cliente-nuevo-crear"), Qt::LeftButton);
    // The form is closed while the answer is still on its way. The sheet with the password must
    // not depend on the form being alive, since the business is created all the same.
    QTest::mouseClick(requerido<QToolButton>(hoja, "cliente-nuevo-cerrar"), Qt::LeftButton);
    ASSERT_TRUE(hasta([&] { return !abierta("hoja-cliente-nuevo"); }));
    AppSheet* credenciales = nullptr;
    ASSERT_TRUE(hasta([&] {
        return (credenciales = en_pantalla::hojaEn(ventana.get(), "hoja-cliente-credenciales"));
    }));
    EXPECT_EQ(
        requerido<Copiable>(requerido<QFrame>(credenciales, "cliente-credenciales-acceso"), nullptr)
            ->texto(),
        "Panel: ana@nandu.ec\nContraseña: Xy7-kq2P");
    QTest::mouseClick(requerido<QPushButton>(credenciales, "cliente-credenciales-listo"),
                      Qt::LeftButton);
    EXPECT_TRUE(hasta([&] { return !abierta("hoja-cliente-credenciales"); }));
}

// ---- over the demo's businesses

class ClientesEnLaDemo : public ConLaDemo<ClientListScreenTest> {
protected:
    explicit ClientesEnLaDemo(QSize tamano = QSize(1280, 720))
        : ConLaDemo<ClientListScreenTest>(tamano, QStringLiteral("plataforma@marvessa.ec")) {}
};

// The 600-pixel width is what makes the screen take its phone layout.
class ClientesEnLaDemoMovil : public ClientesEnLaDemo {
protected:
    ClientesEnLaDemoMovil() : ClientesEnLaDemo(QSize(600, 900)) {}
};

TEST_F(ClientesEnLaDemo, TheListAndANewBusinessThatShowsOnTheNextRead) {
    mostrarPantalla();
    ASSERT_EQ(cuerpoActual()->objectName(), "clientes-lista");
    // The number of businesses in the demo is not written down here. The test only needs it to
    // grow by one.
    const int antes = proveedor.total();
    en_pantalla::capturar(ventana.get(), "clientes.png");

    AppSheet* hoja = abrirFormulario();
    ASSERT_NE(hoja, nullptr);
    escribir(hoja, "cliente-nuevo-nombre", QStringLiteral("Heladería Polo Sur"));
    escribir(hoja, "cliente-nuevo-correo", QStringLiteral("hola@polosur.ec"));
    en_pantalla::capturar(ventana.get(), "cliente-nuevo.png");
    QTest::mouseClick(requerido<QPushButton>(hoja, "cliente-nuevo-crear"), Qt::LeftButton);
    AppSheet* credenciales = en_pantalla::hojaEn(ventana.get(), "hoja-cliente-credenciales");
    ASSERT_NE(credenciales, nullptr);
    // Lets the sheet settle before the picture is taken.
    bombearHasta([] { return false; }, 30);
    en_pantalla::capturar(ventana.get(), "cliente-credenciales.png");
    QTest::mouseClick(requerido<QPushButton>(credenciales, "cliente-credenciales-listo"),
                      Qt::LeftButton);
    ASSERT_TRUE(hasta([&] { return !abierta("hoja-cliente-nuevo"); }));
    ASSERT_TRUE(hasta([&] { return proveedor.state() == LoadState::ready; }));
    // The server's own list has it now.
    esperar(proveedor.load(false));
    EXPECT_EQ(proveedor.total(), antes + 1);
    // Kept in a local vector so that begin and end below belong to the same container.
    const std::vector<Client> todos = proveedor.clients();
    EXPECT_TRUE(std::any_of(todos.begin(), todos.end(),
                            [](const Client& c) { return c.slug == u"heladeria-polo-sur"; }));

    pantalla->abrirIncidencias();
    ASSERT_TRUE(hasta([&] { return visibleEn(pantalla, "incidencias-ahora"); }));
    bombearHasta([] { return false; }, 30);
    en_pantalla::capturar(ventana.get(), "incidencias.png");
}

TEST_F(ClientesEnLaDemoMovil, TheListOnAPhone) {
    mostrarPantalla();
    ASSERT_EQ(cuerpoActual()->objectName(), "clientes-lista");
    // In the narrow layout the floating button takes the place of the one in the header, so
    // exactly one of the two is visible.
    EXPECT_TRUE(visible("clientes-nuevo-flotante"));
    EXPECT_FALSE(visible("clientes-nuevo"));
    // Cards are as high as their content and as wide as the list.
    const QRect primera = pantalla->lista()->visualRect(pantalla->lista()->model()->index(0, 0));
    const QRect segunda = pantalla->lista()->visualRect(pantalla->lista()->model()->index(1, 0));
    // This holds only while the first two businesses of the demo have content of different height.
    // A list with uniform rows would fail here.
    EXPECT_NE(primera.height(), segunda.height());
    EXPECT_LE(primera.width(), pantalla->lista()->viewport()->width());
    en_pantalla::capturar(ventana.get(), "clientes-movil.png");
    pantalla->abrirIncidencias();
    ASSERT_TRUE(hasta([&] { return visibleEn(pantalla, "incidencias-ahora"); }));
    bombearHasta([] { return false; }, 30);
    en_pantalla::capturar(ventana.get(), "incidencias-movil.png");
}

}  // namespace
