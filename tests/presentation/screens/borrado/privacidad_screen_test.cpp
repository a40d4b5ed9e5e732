// The personal-data erasure screen against the loopback server, driven through its widgets:
// the local refusal of a short search, the exact confirmation, the erasure and the list.
#include "presentation/screens/borrado/privacidad_screen.h"

#include "core/theme/app_theme.h"
#include "data/datasources/privacidad_remote_datasource.h"
#include "presentation/providers/privacidad_provider.h"
#include "presentation/widgets/app_snack.h"
#include "presentation/widgets/estados.h"

#include "entorno.h"
#include "widgets.h"

#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <iostream>

namespace {

// Each route serves twice: to script the server's answer and to count requests. The comparison in
// peticionesA is against the whole path, which works because the server keeps the query string
// apart in Peticion::query.
constexpr const char* kBuscar = "/api/admin/privacidad/buscar";
constexpr const char* kBorrar = "/api/admin/privacidad/borrar";
constexpr const char* kBorrados = "/api/admin/privacidad/borrados";

// The figure is a sum: 1 conversation plus 6 messages give "7 cosas", and counts left at their
// default add nothing. The person and the reason are appended only when they hold text.
TEST(ResumenDeBorrado, OnlyWhatTheErasureCarries) {
    BorradoHecho b{.huella = QStringLiteral("9f3a"), .conversaciones = 1, .mensajes = 6};
    EXPECT_EQ(resumenDeBorrado(b), QStringLiteral("huella 9f3a · 7 cosas borradas"));
    b.motivo = QString();
    EXPECT_EQ(resumenDeBorrado(b), QStringLiteral("huella 9f3a · 7 cosas borradas"))
        << "an empty reason is not shown";
    b.hechoPor = QStringLiteral("Ana");
    b.motivo = QStringLiteral("Lo pidió");
    EXPECT_EQ(resumenDeBorrado(b),
              QStringLiteral("huella 9f3a · 7 cosas borradas · por Ana · «Lo pidió»"));
}

class PrivacidadScreenTest : public ::testing::Test {
protected:
    // The theme goes onto the application before abrir builds the first widget, so the captures
    // show the styled screen.
    PrivacidadScreenTest() { AppTheme::light().apply(*qApp); }

    void SetUp() override {
        esperar(e.tokens.saveSession(jwt("u1")));
        // One past erasure, wrapped in "data". A later on() for the same method and path replaces
        // this answer, which is how the tests change the list halfway through.
        e.server.on("GET", kBorrados,
                    Respuesta{.body = R"({"data":[{"huella":"9f3a","conversaciones":1,)"
                                      R"("mensajes":6,"cuando":"2026-03-04T17:05:00Z",)"
                                      R"("hechoPor":"Ana","motivo":"Lo pidió"}]})"});
    }

    // Usable only when the list is expected to load, because it waits for the ready state. It
    // returns void since ASSERT_TRUE needs that, and a failed wait ends this helper, not the
    // calling test.
    void abrir(QSize tamano = QSize(1280, 720)) {
        pantalla = std::make_unique<PrivacidadScreen>(privacidad);
        showWidget(pantalla.get(), tamano);
        ASSERT_TRUE(waitFor([&] { return privacidad.loadState() == LoadState::ready; }));
    }

    // Gives null when no widget has that name, and the tests rely on it to check that something is
    // absent as well as present.
    template <class T = QWidget>
    T* clave(const char* nombre) const {
        return findByName<T>(pantalla.get(), QString::fromLatin1(nombre));
    }
    // The shown widgets of that name (replaced ones wait hidden for their deletion).
    int findChildrenNamed(const char* nombre) const {
        int n = 0;
        for (QWidget* w : pantalla->findChildren<QWidget*>(QString::fromLatin1(nombre))) {
            // isVisibleTo asks whether the widget would be shown inside the screen, whatever the
            // state of the window itself. The bool adds 0 or 1.
            n += w->isVisibleTo(pantalla.get());
        }
        return n;
    }
    // With no bar on show the text is empty, so a waitFor comparing it with an expected message
    // simply keeps waiting.
    QString snack() const {
        AppSnackBar* bar = AppSnackHost::of(pantalla.get())->current();
        return bar ? bar->message() : QString();
    }
    // Counts since the start of the test or the last limpiar(), whatever the method.
    int peticionesA(const char* ruta) const {
        int n = 0;
        for (const Peticion& p : e.server.peticiones()) {
            n += p.path == ruta;
        }
        return n;
    }
    // Only fills the field and clicks. A server answer arrives later through the event loop, so
    // callers wait for its effect; the local refusal can be checked at once.
    void buscar(const QString& texto) {
        escribirEn(clave<QLineEdit>("privacidad-buscar"), texto);
        clave<QPushButton>("privacidad-ver")->click();
    }
    void captura(const char* nombre) {
        // save() does not create directories, so the path is made first. The macro must expand to
        // a string literal, because it is joined to others at compile time.
        QDir().mkpath(QStringLiteral(MARVESSA_CAPTURAS));
        const QString ruta = QStringLiteral(MARVESSA_CAPTURAS "/") + QString::fromLatin1(nombre);
        EXPECT_TRUE(pantalla->grab().save(ruta)) << ruta.toStdString();
        std::cout << "captura: " << ruta.toStdString() << '\n';
    }

    // Declaration order matters: the data source uses the environment, the provider uses the data
    // source and the screen uses the provider. Destruction runs in reverse, so the screen goes
    // before what it refers to.
    Entorno e;
    PrivacidadRemoteDataSource fuente{e.api, e.reloj};
    PrivacidadProvider privacidad{fuente};
    std::unique_ptr<PrivacidadScreen> pantalla;
};

// Covers both sides of the limit, counted after trimming: "  12345  " leaves five characters and
// is refused, while " 123456 " leaves six and is sent.
TEST_F(PrivacidadScreenTest, AShortSearchIsRefusedHereAndSixCharactersAreSent) {
    abrir();
    // The answer is in place before the refused search, so the zero requests below come from the
    // screen's own check and not from a missing route.
    e.server.on("GET", kBuscar, Respuesta{.body = R"({"data":{"mensajes":3}})"});
    buscar(QStringLiteral("  12345  "));
    EXPECT_EQ(snack(), QStringLiteral("Escribe el teléfono o la cédula completos."));
    EXPECT_EQ(peticionesA(kBuscar), 0);

    buscar(QStringLiteral(" 123456 "));
    ASSERT_TRUE(waitFor([&] { return clave("privacidad-resultado") != nullptr; }));
    ASSERT_EQ(peticionesA(kBuscar), 1);
    // The query carries the trimmed text. back() is the latest request, here the only search so
    // far.
    EXPECT_EQ(e.server.peticiones().back().query, "q=123456");
    EXPECT_TRUE(clave("privacidad-nada")) << "messages alone are nothing to erase";
    EXPECT_FALSE(clave("privacidad-borrar"));

    // The refusal arrives while the earlier result is on screen, so its absence at the end shows
    // that a failed search does not bring it back.
    e.server.on("GET", kBuscar,
                Respuesta{.status = 403, .body = R"({"message":"Solo el propietario."})"});
    buscar(QStringLiteral("0991234567"));
    ASSERT_TRUE(waitFor([&] { return snack() == QStringLiteral("Solo el propietario."); }));
    EXPECT_FALSE(clave("privacidad-resultado")) << "a new search drops the last result";
}

TEST_F(PrivacidadScreenTest, TheErasureWaitsForTheExactTextThenErasesAndRereads) {
    abrir();
    // The single row from SetUp is the baseline for the two rows expected after the erasure.
    ASSERT_EQ(findChildrenNamed("privacidad-borrado"), 1);
    e.server.on("GET", kBuscar,
                Respuesta{.body = R"({"data":{"conversaciones":1,"mensajes":14,"citas":2,)"
                                  R"("nombres":["Ana Pérez","Anita"]}})"});
    buscar(QStringLiteral("Ab1234"));
    ASSERT_TRUE(waitFor([&] { return clave("privacidad-borrar") != nullptr; }));
    EXPECT_EQ(clave<QLabel>("privacidad-nombres")->text(), QStringLiteral("Ana Pérez · Anita"));

    auto* confirmar = clave<QLineEdit>("privacidad-confirmacion");
    auto* borrar = clave<QPushButton>("privacidad-borrar");
    // Three near misses of "Ab1234": another case, an inner blank and a missing last character.
    // Each must keep the button disabled.
    for (const char* distinto : {"ab1234", "Ab 1234", "Ab123"}) {
        escribirEn(confirmar, QString::fromLatin1(distinto));
        EXPECT_FALSE(borrar->isEnabled()) << distinto;
    }
    escribirEn(confirmar, QStringLiteral("  Ab1234 "));
    EXPECT_TRUE(borrar->isEnabled()) << "outer blanks do not count";
    // Typed keys are ASCII only: the accent goes in as text.
    clave<QLineEdit>("privacidad-motivo")->insert(QStringLiteral(" Lo pidió "));
    // The counter takes the raw text: eight characters of "Lo pidió" plus the two outer blanks
    // make 10. The request further down carries the trimmed eight.
    EXPECT_EQ(clave<QLabel>("privacidad-motivo-contador")->text(), QStringLiteral("10/300"));
    captura("privacidad-1280x720.png");

    // A refused erasure leaves everything as it was.
    e.server.on("POST", kBorrar, Respuesta{.status = 409, .body = R"({"message":"No coincide."})"});
    borrar->click();
    ASSERT_TRUE(waitFor([&] { return snack() == QStringLiteral("No coincide."); }));
    // The field still holds its raw text, outer blanks included, so the user can try again without
    // retyping.
    EXPECT_EQ(confirmar->text(), QStringLiteral("  Ab1234 "));
    EXPECT_TRUE(borrar->isEnabled());

    e.server.on("POST", kBorrar, Respuesta{.body = R"({"data":{}})"});
    // The reread list is a bare array with no "data" around it, and its first row has only a
    // fingerprint. Both shapes and missing fields must be accepted.
    e.server.on("GET", kBorrados,
                Respuesta{.body = R"([{"huella":"9f3a"},{"huella":"77c0","mensajes":15}])"});
    // Emptying the log makes the erasure the first request in it; the list reload comes after.
    // Without this, front() would be an older request.
    e.server.limpiar();
    borrar->click();
    ASSERT_TRUE(waitFor(
        [&] { return snack() == QStringLiteral("Borrado. Ya no queda nada de esa persona."); }));
    ASSERT_FALSE(e.server.peticiones().empty());
    EXPECT_EQ(Json::parse(e.server.peticiones().front().body),
              (Json{{"q", "Ab1234"}, {"confirmacion", "Ab1234"}, {"motivo", "Lo pidió"}}));
    // The result and the list are waited for separately, because the reread may still be on its
    // way when the message appears.
    ASSERT_TRUE(waitFor([&] { return !clave("privacidad-resultado"); }));
    ASSERT_TRUE(waitFor([&] { return findChildrenNamed("privacidad-borrado") == 2; }));
    EXPECT_FALSE(clave("privacidad-cargando")) << "the list reloads without a spinner";
}

TEST_F(PrivacidadScreenTest, AFailedListOffersToRetry) {
    // Replaces the good answer from SetUp before the screen exists. abrir() cannot be used here,
    // since it waits for a ready state that this load does not reach.
    e.server.on("GET", kBorrados, Respuesta{.status = 500, .body = R"({"message":"Caído."})"});
    pantalla = std::make_unique<PrivacidadScreen>(privacidad);
    showWidget(pantalla.get(), QSize(600, 800));
    ASSERT_TRUE(waitFor([&] { return clave<EmptyState>("privacidad-error") != nullptr; }));
    // The new answer must be set before the retry is clicked. An empty list shows a sentence in
    // place of rows.
    e.server.on("GET", kBorrados, Respuesta{.body = R"({"data":[]})"});
    clave<EmptyState>("privacidad-error")->actionButton()->click();
    ASSERT_TRUE(waitFor([&] { return clave("privacidad-sin-borrados") != nullptr; }));
    EXPECT_EQ(clave<QLabel>("privacidad-sin-borrados")->text(),
              QStringLiteral("Todavía no se ha borrado a nadie."));
    captura("privacidad-600x800.png");
}

}  // namespace
