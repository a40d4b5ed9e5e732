// The consultation editor: its lines and its section rules as plain functions; then the page
// opened over the window as the patient file opens it, against the loopback server through the
// real clinical source and its offline store, on a ManualClock: the autosave and its failures,
// leaving, the saved body, the sections the speciality and the age switch on, a read-only
// consultation, the plan's PDF, and shots of a draft, a finalised consultation and a locked one.
#include "presentation/screens/historia/consulta_editor.h"

#include "core/utils/json.h"
#include "data/datasources/historia_remote_datasource.h"
#include "presentation/screens/historia/signos_y_nutricion.h"
#include "presentation/widgets/app_sheet.h"
#include "presentation/widgets/pagina_completa.h"

#include "con_historia.h"
#include "en_pantalla.h"
#include "esperar.h"
#include "widgets.h"

#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace prueba_editor_de_consulta {

using namespace std::chrono_literals;
using con_sesion::hasta;
using en_pantalla::hojaEn;

// The id in this route has to match the "c-1" that consulta() gives its draft. The stubbed PUT,
// the filter in guardados() and the check of the offline queue use this constant, so a change on
// one side alone would leave the saves unanswered and uncounted.
constexpr const char* kGuardar = "/api/admin/historia/consultas/c-1";
constexpr const char* kMisDatos = "/api/admin/historia/mis-datos-de-receta";
// Both tails begin with a space because they are joined straight onto the server's message. This
// one follows a refusal that locks the draft, and kSeVolvera follows a refusal that the next
// keystroke may retry.
constexpr const char* kCopiaTusCambios =
    " Copia tus cambios antes de cerrar y volver a abrir la consulta.";
constexpr const char* kSeVolvera = " Se volverá a intentar al seguir escribiendo.";

// The expected texts in the case tables are narrow literals holding accents, "·" and "…", so they
// must be read as UTF-8 before they are compared with what a label shows.
QString q(const char* texto) {
    return QString::fromUtf8(texto);
}

// A draft of Ana ("u-1") at revision 3, with `extra` over it.
HcConsulta consulta(const Json& extra = Json::object()) {
    // The base is an editable general medicine draft with no clinical data, so whatever section a
    // test finds open comes from its own `extra`, from the patient's age or from the doctor's
    // specialities.
    Json json = {{"id", "c-1"},
                 {"estado", "borrador"},
                 {"profesional", "Dra. Ana Mora"},
                 {"especialidad", "Medicina general"},
                 {"revision", 3},
                 {"autorId", "u-1"},
                 {"autor", "Dra. Ana Mora"}};
    // The merge is shallow: a key of `extra` replaces the whole value under that key. {"autorId",
    // "u-9"} changes just the author, while {"signos", {{"peso", "70"}}} gives vital signs that
    // hold nothing but the weight.
    json.update(extra);
    return HcConsulta::fromJson(json);
}

// Builds the body the server gives to a successful save: revision(4) is {"data":{"revision":4}}.
// The editor has to take that number over and send it with its next save.
std::string revision(int n) {
    return Json{{"data", {{"revision", n}}}}.dump();
}

// A body that is not valid JSON throws here and fails the test, so no caller needs to check the
// parse. The result is a copy and stays usable after the request list it came from is gone.
Json cuerpoDe(const Peticion& peticion) {
    return Json::parse(peticion.body);
}

TEST(EditorDeConsultaLineas, TheStatusLineSaysWhoseDraftItIsOrWhenItWasFinalised) {
    // The dates are built in local time, so the expected hours, such as 14:05, do not depend on
    // the time zone of the machine that runs the test.
    const QDateTime finalizada(QDate(2026, 3, 7), QTime(14, 5));
    const QDateTime anotada(QDate(2026, 3, 8), QTime(9, 30));
    struct Caso {
        const char* nombre;
        HcConsulta consulta;
        bool editable;
        EstadoDeGuardado estado;
        const char* linea;
    };
    HcConsulta deRuiz{.estado = u"borrador"_qs, .autor = u"Dra. Ruiz"_qs};
    HcConsulta sinAutor{.estado = u"borrador"_qs};
    HcConsulta cerrada{.estado = u"finalizada"_qs, .finalizadaAt = finalizada};
    // The offline variants are copies of the same finalised consultation with one more field set,
    // so their lines can differ only in the tail after the date. The last copy sets both fields,
    // to pin which tail wins.
    HcConsulta cerradaSinConexion = cerrada;
    cerradaSinConexion.pendiente = true;
    HcConsulta cerradaAnotada = cerrada;
    cerradaAnotada.finalizadaAnotadaAt = anotada;
    HcConsulta pendienteYAnotada = cerradaAnotada;
    pendienteYAnotada.pendiente = true;
    HcConsulta cerradaSinFecha{.estado = u"finalizada"_qs};
    // The save state counts for an editable draft alone. A read-only draft names its author
    // instead, and a finalised one shows its date even when the case passes editable as true
    // together with a failed save.
    const Caso casos[] = {
        {"own draft, saved", sinAutor, true, EstadoDeGuardado::guardado, "Borrador · Guardado"},
        {"own draft, unsaved", sinAutor, true, EstadoDeGuardado::pendiente,
         "Borrador · Sin guardar…"},
        {"own draft, saving", sinAutor, true, EstadoDeGuardado::guardando, "Borrador · Guardando…"},
        {"own draft, failed", sinAutor, true, EstadoDeGuardado::error,
         "Borrador · No se pudo guardar"},
        {"another's draft", deRuiz, false, EstadoDeGuardado::guardado,
         "Borrador de Dra. Ruiz · solo lectura"},
        {"another's draft, author unknown", sinAutor, false, EstadoDeGuardado::guardado,
         "Borrador de otro médico · solo lectura"},
        {"finalised", cerrada, false, EstadoDeGuardado::guardado,
         "Finalizada el 7 de marzo de 2026, 14:05"},
        {"finalised, the save state plays no part", cerrada, true, EstadoDeGuardado::error,
         "Finalizada el 7 de marzo de 2026, 14:05"},
        {"finalised offline", cerradaSinConexion, false, EstadoDeGuardado::guardado,
         "Finalizada el 7 de marzo de 2026, 14:05 · sin conexión, se sube al volver"},
        {"finalised offline, recorded later", cerradaAnotada, false, EstadoDeGuardado::guardado,
         "Finalizada el 7 de marzo de 2026, 14:05 · sin conexión, anotada el 8 de marzo de "
         "2026, 09:30"},
        {"still to upload wins over recorded", pendienteYAnotada, false, EstadoDeGuardado::guardado,
         "Finalizada el 7 de marzo de 2026, 14:05 · sin conexión, se sube al volver"},
        {"finalised, date unknown", cerradaSinFecha, false, EstadoDeGuardado::guardado,
         "Finalizada"},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nombre);
        EXPECT_EQ(lineaDeEstadoDeConsulta(c.consulta, c.editable, c.estado), q(c.linea));
    }
}

TEST(EditorDeConsultaLineas, AuthorshipAndAddendumHeadingsJoinWhatIsKnown) {
    const QDateTime creada(QDate(2026, 3, 7), QTime(8, 0));
    const QDateTime anotada(QDate(2026, 3, 9), QTime(17, 45));
    // Each known part is joined with " · " and a missing one leaves no separator behind: without a
    // speciality the name is followed directly by the date, and with nothing but the name there is
    // no "·" at all.
    HcConsulta entera{
        .profesional = u"Dra. Ana Mora"_qs, .especialidad = u"Pediatría"_qs, .creadaAt = creada};
    EXPECT_EQ(lineaDeAutoria(entera), u"Dra. Ana Mora · Pediatría · 7 de marzo de 2026, 08:00"_qs);
    EXPECT_EQ(lineaDeAutoria(HcConsulta{.profesional = u"Dra. Ana Mora"_qs}), u"Dra. Ana Mora"_qs);
    EXPECT_EQ(lineaDeAutoria(HcConsulta{.profesional = u"Dr. Luis Paz"_qs, .creadaAt = creada}),
              u"Dr. Luis Paz · 7 de marzo de 2026, 08:00"_qs);

    struct Caso {
        HcAdenda adenda;
        const char* encabezado;
    };
    // The dash belongs to the reason and stays when nothing follows it, while the comma comes with
    // the creation date. The offline tail tells an addendum still waiting to upload from one that
    // was recorded later, which shows its own date.
    const Caso casos[] = {
        {{.motivo = u"Resultado de laboratorio"_qs, .autor = u"Dra. Ruiz"_qs, .creadaAt = creada},
         "Resultado de laboratorio — Dra. Ruiz, 7 de marzo de 2026, 08:00"},
        {{.motivo = u"Corrección"_qs}, "Corrección — "},
        {{.motivo = u"Corrección"_qs, .creadaAt = creada, .pendiente = true},
         "Corrección — , 7 de marzo de 2026, 08:00 · sin conexión, se sube al volver"},
        {{.motivo = u"Corrección"_qs, .autor = u"Dra. Ruiz"_qs, .anotadaAt = anotada},
         "Corrección — Dra. Ruiz · sin conexión, anotada el 9 de marzo de 2026, 17:45"},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.encabezado);
        EXPECT_EQ(encabezadoDeAdenda(c.adenda), q(c.encabezado));
    }
}

TEST(EditorDeConsultaReglas, TheSectionsOpenWithTheirDataTheSpecialityAndTheAge) {
    struct Caso {
        const char* nombre;
        Json consulta;
        std::optional<int> edad;
        SeccionesDeConsulta secciones;
    };
    // The sections left out of a designated initialiser are expected to be off, so every row also
    // checks that nothing else opens. Ages 9 and 10 are the two sides of the limit below which
    // growth opens by itself; data or the speciality opens it for an adult of 40 as well.
    const Caso casos[] = {
        {"general medicine, adult", Json::object(), 40, {}},
        {"general medicine, age unknown", Json::object(), std::nullopt, {}},
        {"general medicine, child of 9", Json::object(), 9, {.pediatria = true}},
        {"general medicine, child of 10", Json::object(), 10, {}},
        {"nutrition by its speciality",
         {{"especialidad", "Nutricionista"}},
         40,
         {.nutricion = true}},
        {"nutrition by its data", {{"nutricion", {{"cintura", "80"}}}}, 40, {.nutricion = true}},
        {"psychology by its speciality",
         {{"especialidad", "Psiquiatría"}},
         40,
         {.psicologia = true}},
        {"psychology by its private note", {{"notaPrivada", "Ansiedad"}}, 40, {.psicologia = true}},
        {"an empty private note is no psychology", {{"notaPrivada", ""}}, 40, {}},
        {"growth by its speciality, adult",
         {{"especialidad", "Pediatría"}},
         40,
         {.pediatria = true}},
        {"growth by its data", {{"pediatria", {{"percentilPeso", "50"}}}}, 40, {.pediatria = true}},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nombre);
        EXPECT_EQ(seccionesAlAbrir(consulta(c.consulta), c.edad), c.secciones);
    }

    // The doctor's own specialities switch on; growth only for a patient under 19 or of
    // unknown age; nothing already on turns off.
    const auto medico = [](QStringList especialidades) {
        // Prescriber data with specialities and nothing else, which is all these rules are given
        // to decide on.
        return MisDatosReceta{.especialidades = std::move(especialidades)};
    };
    const SeccionesDeConsulta ninguna;
    EXPECT_EQ(seccionesDelMedico(ninguna, medico({u"Pediatría"_qs}), 18),
              (SeccionesDeConsulta{.pediatria = true}));
    EXPECT_EQ(seccionesDelMedico(ninguna, medico({u"Pediatría"_qs}), std::nullopt),
              (SeccionesDeConsulta{.pediatria = true}));
    // At 19 a paediatrician's speciality no longer opens growth, while at 18 it does. The
    // consultation's own data or speciality is another matter: that was settled when the page
    // opened and is passed in as the first argument.
    EXPECT_EQ(seccionesDelMedico(ninguna, medico({u"Pediatría"_qs}), 19), ninguna);
    EXPECT_EQ(seccionesDelMedico(ninguna, medico({u"Medicina general"_qs, u"Nutrición"_qs}), 40),
              (SeccionesDeConsulta{.nutricion = true}));
    // A doctor without specialities and a patient of 40 would give no reason for growth, yet it
    // stays on: the result is built on top of the sections already open and never closes one here.
    EXPECT_EQ(seccionesDelMedico({.pediatria = true}, medico({}), 40),
              (SeccionesDeConsulta{.pediatria = true}));
    // An unknown age counts as one that may have growth, since it cannot be ruled out. The limit
    // lies between 18 and 19, and a failure prints -1 for the unknown age.
    const std::pair<std::optional<int>, bool> edades[] = {
        {std::nullopt, true}, {0, true}, {18, true}, {19, false}, {70, false}};
    for (const auto& [edad, puede] : edades) {
        EXPECT_EQ(puedeTenerPediatria(edad), puede) << edad.value_or(-1);
    }

    // The full assessment: a nutritionist, a consultation of nutrition, or data of the full one.
    EXPECT_FALSE(valoracionEntera(consulta(), std::nullopt));
    EXPECT_FALSE(valoracionEntera(consulta(), medico({u"Medicina general"_qs})));
    EXPECT_TRUE(valoracionEntera(consulta(), medico({u"Nutrición"_qs})));
    // The consultation's own speciality is enough, even while the prescriber data has not arrived.
    // Without either of the two, as in the first check, the basic assessment is what remains.
    EXPECT_TRUE(valoracionEntera(consulta({{"especialidad", "Nutrición"}}), std::nullopt));
}

// The page as the patient file opens it: over the window, kept as a task the test awaits.
class EditorDeConsultaTest : public ConHistoria {
protected:
    // The base has to go first, because it signs the doctor in and makes the window the page opens
    // over. The answers set here are defaults: a speciality that opens no section, and a save that
    // moves the draft from revision 3 to 4. A test overrides them before it opens the page.
    void SetUp() override {
        ConHistoria::SetUp();
        misDatos({"Medicina general"});
        e.server.on("PUT", kGuardar, Respuesta{.body = revision(4)});
    }

    // The page must end while its window still exists, since the base destroys the window next.
    // Finishing it first also lets the pending task run to its end instead of being dropped
    // halfway.
    void TearDown() override {
        terminarSiSigue();
        ConHistoria::TearDown();
    }

    // The signed-in doctor's prescriber data, with these specialities.
    void misDatos(const std::vector<std::string>& especialidades,
                  std::chrono::milliseconds demora = 0ms) {
        // A later call takes the place of the earlier answer, so a test can change the
        // specialities before it opens its page. With `demora` the answer is held back, which
        // gives the test time to look at the page before the data is in.
        e.server.on(
            "GET", kMisDatos,
            Respuesta{
                .body = Json{{"data",
                              {{"nombre", "Dra. Ana Mora"}, {"especialidades", especialidades}}}}
                            .dump(),
                .delay = demora});
    }

    // The defaults describe the plain case: an adult, the doctor's own consultation, the
    // prescriber data already loaded. A test names the fields that differ, as in {.edad = 9}.
    struct Como {
        std::optional<int> edad = 40;
        bool esMia = true;
        // Waits until the prescriber data is in.
        bool conMisDatos = true;
        std::optional<QString> fechaNacimiento{};
        std::optional<QString> sexo{};
    };

    // Opens the page and returns its editor, or null after a recorded failure when none shows. A
    // page left from an earlier case is ended first, so a loop can call this once per case without
    // leaving two pages over the window.
    EditorDeConsulta* abrir(HcConsulta datos, Como como) {
        terminarSiSigue();
        // The task is stored and not awaited here, because it gives its result when the page
        // closes. Awaiting it at this point would block the test before it could touch the editor.
        tarea_.emplace(
            abrirConsulta(ventana.get(), AperturaDeConsulta{.datos = historia,
                                                            .reloj = e.reloj,
                                                            .consulta = std::move(datos),
                                                            .edad = como.edad,
                                                            .esMia = como.esMia,
                                                            .fechaNacimiento = como.fechaNacimiento,
                                                            .nombre = u"Marta Yánez"_qs,
                                                            .pacienteId = u"hc-1"_qs,
                                                            .sexo = como.sexo}));
        EditorDeConsulta* editor = nullptr;
        // This has to be EXPECT: the ASSERT macros return without a value, which a function
        // returning a pointer cannot do. Callers therefore check the result with ASSERT_NE before
        // they use it.
        EXPECT_TRUE(hasta([&] {
            editor = visibleEn<EditorDeConsulta>(ventana.get(), "consulta-editor");
            return editor != nullptr;
        }));
        editor_ = editor;
        // Waiting for the data keeps sections and buttons from changing in the middle of a test. A
        // test that delays that answer or makes it fail has to pass conMisDatos as false, or this
        // wait would hold it up or fail it.
        if (editor && como.conMisDatos) {
            EXPECT_TRUE(hasta([&] { return editor->misDatos().has_value(); }));
        }
        return editor;
    }

    // The plain case gets its own overload because a default argument of `{}` would need the
    // member initialisers of Como before the enclosing class is complete, which the compiler
    // rejects.
    EditorDeConsulta* abrir(HcConsulta datos = consulta()) { return abrir(std::move(datos), {}); }

    // The page's result once it finished.
    std::optional<bool> resultado() {
        // No page has been opened, or its result was already taken. This is what lets
        // terminarSiSigue() and a test's own call to resultado() follow each other.
        if (!tarea_) {
            return std::nullopt;
        }
        // The task is moved out and the member emptied before the wait, so the result is taken
        // once and a later call finds nothing to await. The test must have closed the page
        // already, or be sure that it is closing, because nothing here closes it.
        QCoro::Task<bool> tarea = std::move(*tarea_);
        tarea_.reset();
        const bool fin = esperar(tarea, 10000);
        // The task may finish before the widgets are gone, as closed pages are deleted on a later
        // turn of the event loop. Waiting for the pointer to clear keeps the old editor from being
        // found when the next page opens.
        EXPECT_TRUE(waitFor([&] { return editor_.isNull(); }, 10000))
            << "the page goes with its content";
        return fin;
    }

    // Three things must hold: a task is kept, it has not finished, and the editor has not been
    // destroyed. The task alone would not do, since it stays in the member after the page ends
    // until resultado() takes it.
    bool abierta() const { return tarea_ && !tarea_->isReady() && editor_; }

    // Ends a page that is still open directly, with false as its result, instead of pressing its
    // close button. The result is then collected also for a page that ended by itself, so the task
    // is not left behind. Calling it with no page does nothing.
    void terminarSiSigue() {
        if (tarea_ && editor_ && !tarea_->isReady()) {
            terminarPagina(editor_, false);
        }
        if (tarea_) {
            resultado();
        }
    }

    // Copies the saves out of what the server has recorded, in order of arrival. The exact path
    // keeps out the patient file's PUT. The count runs on from page to page within a test unless
    // the server's record is cleared in between.
    std::vector<Peticion> guardados() const {
        std::vector<Peticion> lista;
        for (const Peticion& p : e.server.peticiones()) {
            if (p.method == "PUT" && p.path == kGuardar) {
                lista.push_back(p);
            }
        }
        return lista;
    }

    // Lets what the clock set off reach the server, and the answers come back.
    void dejarCorrer() { QTest::qWait(150); }

    // Finds the text field of a section by its key: "motivo" gives "consulta-motivo". It works on
    // an editable page only, because a read-only one shows its sections in another kind of widget
    // under the same name.
    static QPlainTextEdit* seccion(EditorDeConsulta* editor, const char* clave) {
        return requerido<QPlainTextEdit>(editor, ("consulta-" + std::string(clave)).c_str());
    }
    static QString estado(EditorDeConsulta* editor) {
        return requerido<QLabel>(editor, "consulta-estado")->text();
    }
    // A hidden error line counts as no error, whatever text it still holds, so tests compare with
    // an empty QString.
    static QString lineaDeError(EditorDeConsulta* editor) {
        auto* error = requerido<QLabel>(editor, "consulta-error");
        return error->isVisible() ? error->text() : QString();
    }
    // A widget that does not exist and one that is hidden, itself or through a parent, both give
    // false. A test that has to tell them apart looks the widget up by itself.
    static bool visible(EditorDeConsulta* editor, const char* clave) {
        QWidget* w = findByName(editor, q(clave));
        return w && w->isVisible();
    }
    // Simulated keys go in at the cursor, so a second piece of text is joined to the first one
    // only when the cursor stands at the end.
    static void alFinal(QPlainTextEdit* campo) { campo->moveCursor(QTextCursor::End); }

    std::optional<QCoro::Task<bool>> tarea_;
    // Clears itself when the editor is destroyed, which is how the fixture learns that a page is
    // gone without touching freed memory.
    QPointer<EditorDeConsulta> editor_;
};

TEST_F(EditorDeConsultaTest, TypingSavesOnlyTwoSecondsAfterTheLastKeystroke) {
    EditorDeConsulta* editor = abrir();
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(estado(editor), u"Borrador · Guardado"_qs);
    QPlainTextEdit* motivo = seccion(editor, "motivo");
    // Five seconds of typing, a keystroke every 500 ms.
    const QString escrito = u"Dolor agudo"_qs;
    // The text has 11 characters. After each of the first ten the clock moves 500 ms, well short
    // of the two seconds, and after the last one 1999 ms. If a keystroke did not start the wait
    // again, a save would already go out during the fourth one's pause.
    for (int i = 0; i < 11; ++i) {
        QTest::keyClick(motivo, escrito.at(i).toLatin1());
        EXPECT_EQ(estado(editor), u"Borrador · Sin guardar…"_qs);
        e.reloj.advance(i < 10 ? 500ms : 1999ms);
        dejarCorrer();
        ASSERT_TRUE(guardados().empty()) << "keystroke " << i;
    }
    // The one millisecond that was missing completes the two seconds since the last keystroke, and
    // the single save that follows carries the whole text.
    e.reloj.advance(1ms);
    ASSERT_TRUE(hasta([&] { return guardados().size() == 1; }));
    ASSERT_TRUE(hasta([&] { return estado(editor) == u"Borrador · Guardado"_qs; }));
    const std::vector<Peticion> enviados = guardados();
    ASSERT_EQ(enviados.size(), 1u);
    const Json cuerpo = cuerpoDe(enviados[0]);
    EXPECT_EQ(cuerpo.value("motivo", ""), "Dolor agudo");
    EXPECT_EQ(cuerpo.value("revision", 0), 3);
    EXPECT_EQ(editor->revision(), 4);
    // The flag says that something was saved while the page was open, not that something is still
    // unsaved. It stays true after the save, and it is what the page gives as its result on
    // closing.
    EXPECT_TRUE(editor->hayCambios());

    // Everything is saved: saving again sends nothing, and the page closes with true.
    EXPECT_TRUE(esperar(editor->guardar()));
    e.reloj.advance(5s);
    dejarCorrer();
    EXPECT_EQ(guardados().size(), 1u);
    requerido<QToolButton>(editor, "consulta-cerrar")->click();
    EXPECT_EQ(resultado(), std::optional(true));
}

TEST_F(EditorDeConsultaTest, AKeystrokeDuringTheSaveIsSentNextWithTheFirstAnswersRevision) {
    // The first answer is held back for 500 ms so that the second piece of typing falls while the
    // first save is still on its way. The next save gets the second answer, with revision 5.
    e.server.enCola(
        "PUT", kGuardar,
        {Respuesta{.body = revision(4), .delay = 500ms}, Respuesta{.body = revision(5)}});
    EditorDeConsulta* editor = abrir();
    ASSERT_NE(editor, nullptr);
    // Nothing changed: saving gives true at once and sends nothing.
    EXPECT_TRUE(esperar(editor->guardar()));
    EXPECT_EQ(estado(editor), u"Borrador · Guardado"_qs);
    EXPECT_TRUE(guardados().empty());
    EXPECT_FALSE(editor->hayCambios());

    QPlainTextEdit* motivo = seccion(editor, "motivo");
    QTest::keyClicks(motivo, u"Dolor"_qs);
    e.reloj.advance(2s);
    ASSERT_TRUE(hasta([&] { return guardados().size() == 1; }));
    EXPECT_EQ(estado(editor), u"Borrador · Guardando…"_qs);

    alFinal(motivo);
    QTest::keyClicks(motivo, u" fuerte"_qs);
    // The new text outranks the save in progress: the line goes back to unsaved although the first
    // request has not been answered yet.
    EXPECT_EQ(estado(editor), u"Borrador · Sin guardar…"_qs);
    // The clock has not moved since the second piece of typing, so this save is not the autosave's
    // timer. It is sent as soon as the first one is answered, because the text changed in the
    // meantime.
    ASSERT_TRUE(hasta([&] { return guardados().size() == 2; }));
    ASSERT_TRUE(hasta([&] { return estado(editor) == u"Borrador · Guardado"_qs; }));
    const std::vector<Peticion> enviados = guardados();
    EXPECT_EQ(cuerpoDe(enviados[0]).value("motivo", ""), "Dolor");
    EXPECT_EQ(cuerpoDe(enviados[0]).value("revision", 0), 3);
    EXPECT_EQ(cuerpoDe(enviados[1]).value("motivo", ""), "Dolor fuerte");
    // The second save must wait for the first answer to know this number. Sent alongside the first
    // one it would carry 3 again, a revision that the first save had already left behind.
    EXPECT_EQ(cuerpoDe(enviados[1]).value("revision", 0), 4);
    EXPECT_EQ(editor->revision(), 5);

    // The timer the second keystroke started finds everything saved.
    e.reloj.advance(2s);
    dejarCorrer();
    EXPECT_EQ(guardados().size(), 2u);
    EXPECT_EQ(estado(editor), u"Borrador · Guardado"_qs);
}

TEST_F(EditorDeConsultaTest, ARefusedSaveShowsTheServersMessageAndOnlyA409LocksTheDraft) {
    struct Caso {
        const char* nombre;
        Respuesta respuesta;
        const char* error;
        bool bloqueada;
    };
    // The last two answers set no error status, yet they count as failures: without a numeric
    // revision the editor cannot know what to send next. The text "5" is refused too and not
    // converted to a number.
    const Caso casos[] = {
        {"changed elsewhere",
         {.status = 409, .body = R"({"message":"La consulta cambió en otro equipo."})"},
         "La consulta cambió en otro equipo.",
         true},
        {"refused with field errors: only the message",
         {.status = 422,
          .body = R"({"message":"Revisa lo escrito.","errors":{"motivo":["Es muy largo."]}})"},
         "Revisa lo escrito.",
         false},
        {"an answer without a revision",
         {.body = R"({"data":{}})"},
         "Actualiza el servidor para guardar esta consulta con seguridad.",
         false},
        {"a revision that is no number",
         {.body = R"({"data":{"revision":"5"}})"},
         "Actualiza el servidor para guardar esta consulta con seguridad.",
         false},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nombre);
        e.server.on("PUT", kGuardar, c.respuesta);
        // Clears the recorded requests so that the counts below, one save when locked and two when
        // not, belong to this case alone.
        e.server.limpiar();
        EditorDeConsulta* editor = abrir();
        ASSERT_NE(editor, nullptr);
        QPlainTextEdit* motivo = seccion(editor, "motivo");
        QTest::keyClicks(motivo, u"Dolor"_qs);
        e.reloj.advance(2s);
        ASSERT_TRUE(hasta([&] { return estado(editor) == u"Borrador · No se pudo guardar"_qs; }));
        auto* linea = requerido<QLabel>(editor, "consulta-estado");
        EXPECT_EQ(linea->property("rol").toString(), u"error"_qs);
        // The full line is the message plus the tail for the outcome. The 422 case reads "Revisa
        // lo escrito. Se volverá a intentar al seguir escribiendo.", and its field error "Es muy
        // largo." does not appear.
        const QString error = q(c.error) + q(c.bloqueada ? kCopiaTusCambios : kSeVolvera);
        EXPECT_EQ(lineaDeError(editor), error);
        // The message comes from the server, so the label has to show it literally. With automatic
        // format detection, anything in it that looks like markup would be rendered.
        EXPECT_EQ(requerido<QLabel>(editor, "consulta-error")->textFormat(), Qt::PlainText);
        EXPECT_EQ(editor->bloqueada(), c.bloqueada);
        // A failed save leaves the loaded revision as it was, even when the answer held something
        // under that key, so the retry is made against the same 3.
        EXPECT_EQ(editor->revision(), 3);
        EXPECT_EQ(requerido<QPushButton>(editor, "consulta-finalizar")->isEnabled(), !c.bloqueada);

        // The next keystroke tries again, unless locked: then nothing changes and nothing goes.
        alFinal(motivo);
        QTest::keyClicks(motivo, u" fuerte"_qs);
        // Typing in a locked draft still changes the field, so the text can be copied out, but it
        // neither clears the error nor starts a save. Asking for a save directly gives false.
        if (c.bloqueada) {
            EXPECT_EQ(estado(editor), u"Borrador · No se pudo guardar"_qs);
            EXPECT_EQ(lineaDeError(editor), error);
            EXPECT_FALSE(esperar(editor->guardar()));
        } else {
            EXPECT_EQ(estado(editor), u"Borrador · Sin guardar…"_qs);
            EXPECT_EQ(lineaDeError(editor), QString());
            EXPECT_EQ(linea->property("rol").toString(), u"apagado"_qs);
        }
        e.reloj.advance(2s);
        dejarCorrer();
        // The locked draft stays at its one refused request although another two seconds have
        // passed, while the other cases send a second one.
        ASSERT_TRUE(hasta([&] { return guardados().size() == (c.bloqueada ? 1u : 2u); }));
        if (!c.bloqueada) {
            ASSERT_TRUE(
                hasta([&] { return estado(editor) == u"Borrador · No se pudo guardar"_qs; }));
            EXPECT_EQ(cuerpoDe(guardados()[1]).value("motivo", ""), "Dolor fuerte");
            EXPECT_EQ(cuerpoDe(guardados()[1]).value("revision", 0), 3);
        }
        EXPECT_EQ(motivo->toPlainText(), u"Dolor fuerte"_qs);
        if (c.bloqueada) {
            en_pantalla::capturar(editor, "consulta-editor-bloqueada.png");
        }
    }
}

TEST_F(EditorDeConsultaTest, AfterA409LeavingAsksAndStayingKeepsThePageAndTheText) {
    e.server.on(
        "PUT", kGuardar,
        Respuesta{.status = 409, .body = R"({"message":"La consulta cambió en otro equipo."})"});
    EditorDeConsulta* editor = abrir();
    ASSERT_NE(editor, nullptr);
    QPlainTextEdit* motivo = seccion(editor, "motivo");
    QTest::keyClicks(motivo, u"Dolor de garganta y fiebre desde ayer"_qs);
    e.reloj.advance(2s);
    ASSERT_TRUE(hasta([&] { return editor->bloqueada(); }));

    // Both answers are tried on the same page, staying first, because leaving ends it. The second
    // round also shows that the question is asked again after the doctor chose to stay.
    for (const bool salir : {false, true}) {
        SCOPED_TRACE(salir ? "Salir igualmente" : "Quedarme");
        requerido<QToolButton>(editor, "consulta-cerrar")->click();
        AppSheet* hoja = hojaEn(ventana.get(), "consulta-salir");
        ASSERT_NE(hoja, nullptr);
        // While the question is open the page counts as busy: the text cannot be edited and
        // prescribing is disabled, so nothing can change underneath the sheet.
        EXPECT_TRUE(editor->ocupado());
        EXPECT_TRUE(motivo->isReadOnly());
        EXPECT_FALSE(requerido<QToolButton>(editor, "consulta-recetar")->isEnabled());
        bool conTitulo = false;
        // The title is looked for by its text among all the labels of the sheet.
        for (QLabel* rotulo : hoja->findChildren<QLabel*>()) {
            conTitulo = conTitulo || rotulo->text() == u"No se pudo guardar"_qs;
        }
        EXPECT_TRUE(conTitulo);
        EXPECT_EQ(requerido<QLabel>(hoja, "consulta-salir-texto")->text(),
                  u"La consulta cambió en otro equipo.\n\nSi sales ahora, lo último que "
                  "escribiste se pierde."_qs);
        if (!salir) {
            requerido<QPushButton>(hoja, "consulta-salir-no")->click();
            ASSERT_TRUE(hasta([&] { return !editor->ocupado(); }));
            EXPECT_TRUE(abierta());
            EXPECT_FALSE(motivo->isReadOnly());
            EXPECT_EQ(motivo->toPlainText(), u"Dolor de garganta y fiebre desde ayer"_qs);
            EXPECT_EQ(estado(editor), u"Borrador · No se pudo guardar"_qs);
            // Staying gives the text back for editing but does not unlock the draft, so finalising
            // remains disabled.
            EXPECT_FALSE(requerido<QPushButton>(editor, "consulta-finalizar")->isEnabled());
            continue;
        }
        requerido<QPushButton>(hoja, "consulta-salir-si")->click();
        // Nothing was ever saved while it was open.
        EXPECT_EQ(resultado(), std::optional(false));
    }
    // The refused autosave is the only request. Neither of the two attempts to leave sent the text
    // again, as a locked draft no longer saves.
    EXPECT_EQ(guardados().size(), 1u);
}

TEST_F(EditorDeConsultaTest, WithoutTheServerTheSaveIsQueuedAndTheRevisionStays) {
    EditorDeConsulta* editor = abrir();
    ASSERT_NE(editor, nullptr);
    // The server goes down after the page has opened and loaded its prescriber data, so that the
    // saves are what meets the missing connection.
    e.server.bajar();
    QPlainTextEdit* motivo = seccion(editor, "motivo");
    for (const char* escrito : {"Dolor", " fuerte"}) {
        SCOPED_TRACE(escrito);
        alFinal(motivo);
        QTest::keyClicks(motivo, q(escrito));
        e.reloj.advance(2s);
        ASSERT_TRUE(hasta([&] {
            // Both conditions are needed: the label tells what the doctor sees, and enCurso() that
            // no save is still running before the next text is typed or the queue is read.
            return !editor->guardado()->enCurso() && estado(editor) == u"Borrador · Guardado"_qs;
        }));
        EXPECT_EQ(lineaDeError(editor), QString());
        // No server answer brought a new number, so the editor keeps 3. The queued save still
        // counts as a change, which is why closing gives true at the end.
        EXPECT_EQ(editor->revision(), 3);
        EXPECT_TRUE(editor->hayCambios());
    }
    // Both saves are one queued change with the latest text, against the loaded revision.
    const std::vector<OperacionGuardada> cola = esperar(e.sinConexion.cola(u"t1_u-1"_qs));
    // The second save took the place of the first in the queue instead of being added after it, so
    // one request with the complete text "Dolor fuerte" is left to upload.
    ASSERT_EQ(cola.size(), 1u);
    EXPECT_EQ(cola[0].metodo, u"PUT"_qs);
    EXPECT_EQ(cola[0].ruta, q(kGuardar));
    const Json cuerpo = Json::parse(cola[0].cuerpo.value_or(QString()).toStdString());
    EXPECT_EQ(cuerpo.value("motivo", ""), "Dolor fuerte");
    EXPECT_EQ(cuerpo.value("revision", 0), 3);
    requerido<QToolButton>(editor, "consulta-cerrar")->click();
    EXPECT_EQ(resultado(), std::optional(true));
}

TEST_F(EditorDeConsultaTest, LeavingWithUnsavedTextSavesItFirstAndTheResultSaysWhetherAnythingWas) {
    struct Caso {
        const char* nombre;
        const char* escrito;  // null: nothing typed
        bool conEscape;
        bool resultado;
    };
    // The clock is not moved in any of these cases, so a save that arrives was made by leaving and
    // not by the autosave. The result follows the same split: true when text was saved, false when
    // nothing had been typed.
    const Caso casos[] = {
        {"the close button, unsaved", "Control", false, true},
        {"Escape, unsaved", "Control", true, true},
        {"the close button, nothing typed", nullptr, false, false},
        {"Escape, nothing typed", nullptr, true, false},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nombre);
        e.server.limpiar();
        EditorDeConsulta* editor = abrir();
        ASSERT_NE(editor, nullptr);
        QPlainTextEdit* motivo = seccion(editor, "motivo");
        if (c.escrito) {
            QTest::keyClicks(motivo, q(c.escrito));
            EXPECT_EQ(estado(editor), u"Borrador · Sin guardar…"_qs);
        }
        if (c.conEscape) {
            // The key is sent to the text field and not to the page, as it would be while writing,
            // so it has to get through the field to close the page.
            QTest::keyClick(motivo, Qt::Key_Escape);
        } else {
            requerido<QToolButton>(editor, "consulta-cerrar")->click();
        }
        EXPECT_EQ(resultado(), std::optional(c.resultado));
        const std::vector<Peticion> enviados = guardados();
        ASSERT_EQ(enviados.size(), c.escrito ? 1u : 0u);
        if (c.escrito) {
            EXPECT_EQ(cuerpoDe(enviados[0]).value("motivo", ""), c.escrito);
        }
    }
}

TEST_F(EditorDeConsultaTest, TheSavedBodyHasEveryTextKeyButOnlyTheWrittenValues) {
    // The draft is loaded with a reason, a weight and one diagnosis that the test does not touch.
    // A save sends the whole consultation, so they have to come back in the body next to what is
    // typed.
    EditorDeConsulta* editor = abrir(
        consulta({{"motivo", "Control"},
                  {"signos", {{"peso", "70"}}},
                  {"diagnosticosCie",
                   {{{"codigo", "J03.9"}, {"descripcion", "Amigdalitis"}, {"tipo", "DEF"}}}}}));
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(seccion(editor, "motivo")->toPlainText(), u"Control"_qs);
    // The spaces typed around the values must not reach the server. A section with nothing but
    // spaces is sent as an empty string, while a vital sign with nothing but spaces is left out of
    // its object.
    QTest::keyClicks(seccion(editor, "enfermedadActual"), u"  Tos seca  "_qs);
    QTest::keyClicks(seccion(editor, "exploracion"), u"   "_qs);
    escribirEn(requerido<QLineEdit>(editor, "signo-presionArterial"), u" 120/80 "_qs);
    escribirEn(requerido<QLineEdit>(editor, "signo-temperatura"), u"  "_qs);
    e.reloj.advance(2s);
    ASSERT_TRUE(hasta([&] { return estado(editor) == u"Borrador · Guardado"_qs; }));
    ASSERT_EQ(guardados().size(), 1u);
    Json cuerpo = cuerpoDe(guardados()[0]);
    const Json textos = {{"motivo", "Control"}, {"enfermedadActual", "Tos seca"},
                         {"exploracion", ""},   {"valoracion", ""},
                         {"diagnosticos", ""},  {"plan", ""},
                         {"examenes", ""},      {"derivaciones", ""},
                         {"seguimiento", ""}};
    // The key is checked before its value, since a text left empty has to be present as "" and not
    // be missing. That makes an empty text different from an empty vital sign or a section that is
    // off.
    for (auto it = textos.begin(); it != textos.end(); ++it) {
        SCOPED_TRACE(it.key());
        ASSERT_TRUE(cuerpo.contains(it.key()));
        EXPECT_EQ(cuerpo[it.key()], it.value());
    }
    EXPECT_EQ(cuerpo["signos"], (Json{{"peso", "70"}, {"presionArterial", "120/80"}}));
    EXPECT_EQ(cuerpo["revision"], 3);
    EXPECT_EQ(
        cuerpo["diagnosticosCie"],
        Json::array({{{"codigo", "J03.9"}, {"descripcion", "Amigdalitis"}, {"tipo", "DEF"}}}));
    // None of these sections is open in a general medicine draft for an adult, so their keys are
    // missing altogether instead of being sent empty.
    for (const char* ausente : {"nutricion", "psicologia", "pediatria", "notaPrivada"}) {
        EXPECT_FALSE(cuerpo.contains(ausente)) << ausente;
    }

    // Adding the assessment is no edit; what is written in it then goes with the next save.
    QPushButton* anadir = requerido<QPushButton>(editor, "consulta-anadir-nutricion");
    EXPECT_EQ(anadir->text(), u"Añadir valoración nutricional básica"_qs);
    anadir->click();
    EXPECT_TRUE(editor->secciones().nutricion);
    EXPECT_FALSE(visible(editor, "consulta-anadir-nutricion"));
    EXPECT_EQ(estado(editor), u"Borrador · Guardado"_qs);
    // Two more seconds without a new save show that opening the section did not start the
    // autosave's wait.
    e.reloj.advance(2s);
    dejarCorrer();
    EXPECT_EQ(guardados().size(), 1u);
    QLineEdit* cintura = visibleEn<QLineEdit>(editor, "nutricion-cintura");
    ASSERT_NE(cintura, nullptr);
    escribirEn(cintura, u"80 "_qs);
    QLineEdit* cadera = visibleEn<QLineEdit>(editor, "nutricion-cadera");
    ASSERT_NE(cadera, nullptr);
    escribirEn(cadera, u" "_qs);
    e.reloj.advance(2s);
    ASSERT_TRUE(hasta([&] { return guardados().size() == 2; }));
    cuerpo = cuerpoDe(guardados()[1]);
    // The assessment follows the rule of the vital signs: "80 " goes as "80", and the hip field,
    // which holds a single space, has no key.
    EXPECT_EQ(cuerpo["nutricion"], (Json{{"cintura", "80"}}));
    EXPECT_EQ(cuerpo["revision"], 4);
}

TEST_F(EditorDeConsultaTest, GrowthFollowsThePatientsAgeInADraftOfAnotherSpeciality) {
    struct Caso {
        std::optional<int> edad;
        bool conPediatria;
        bool boton;
    };
    // There are three outcomes: at 9 growth is on from the start, from 10 to 18 or with an unknown
    // age it is offered through the button, and from 19 it is neither shown nor offered. In no row
    // are the section and the button expected together.
    const Caso casos[] = {
        {9, true, false},   {10, false, true},  {18, false, true}, {std::nullopt, false, true},
        {19, false, false}, {65, false, false},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.edad ? std::to_string(*c.edad) : "unknown age");
        EditorDeConsulta* editor = abrir(consulta(), {.edad = c.edad});
        ASSERT_NE(editor, nullptr);
        EXPECT_EQ(editor->secciones().pediatria, c.conPediatria);
        EXPECT_EQ(visible(editor, "consulta-lugar-pediatria"), c.conPediatria);
        EXPECT_EQ(visible(editor, "consulta-anadir-pediatria"), c.boton);
        EXPECT_FALSE(visible(editor, "consulta-anadir-psicologia")) << "no psychologist";
        if (c.boton) {
            auto* anadir = requerido<QPushButton>(editor, "consulta-anadir-pediatria");
            EXPECT_EQ(anadir->text(), u"Añadir crecimiento y desarrollo"_qs);
            anadir->click();
            EXPECT_TRUE(editor->secciones().pediatria);
            EXPECT_TRUE(visible(editor, "consulta-lugar-pediatria"));
            EXPECT_FALSE(visible(editor, "consulta-anadir-pediatria"));
        }
        if (editor->secciones().pediatria) {
            // Growth goes with every save once it is on.
            QTest::keyClicks(seccion(editor, "motivo"), u"Control"_qs);
            // The record is not cleared between cases here, so the save is counted from what was
            // there before it.
            const std::size_t antes = guardados().size();
            e.reloj.advance(2s);
            ASSERT_TRUE(hasta([&] { return guardados().size() == antes + 1; }));
            // Nothing was written in the growth section, yet its key is sent as an empty object. A
            // section that is off would leave the key out, and the lookup would then give null,
            // which is not equal to an empty object.
            EXPECT_EQ(cuerpoDe(guardados().back())["pediatria"], Json::object());
        }
    }
}

TEST_F(EditorDeConsultaTest, APaediatriciansSpecialitiesSwitchGrowthOnOnceTheirDataArrives) {
    struct Caso {
        std::optional<int> edad;
        bool conPediatria;
    };
    for (const Caso& c : {Caso{15, true}, Caso{std::nullopt, true}, Caso{19, false}}) {
        SCOPED_TRACE(c.edad ? std::to_string(*c.edad) : "unknown age");
        // The delay keeps the specialities away while the first checks run. For the same reason
        // abrir() is told not to wait for them.
        misDatos({"Pediatría"}, 400ms);
        EditorDeConsulta* editor = abrir(consulta(), {.edad = c.edad, .conMisDatos = false});
        ASSERT_NE(editor, nullptr);
        EXPECT_FALSE(editor->secciones().pediatria) << "before the data";
        // An empty optional compares as less than any number, so `c.edad < 19` is true for the
        // unknown age as well. That is the expected result: the button is offered at 15 and with
        // no age, and not at 19.
        EXPECT_EQ(visible(editor, "consulta-anadir-pediatria"), c.edad < 19);
        ASSERT_TRUE(hasta([&] { return editor->misDatos().has_value(); }));
        EXPECT_EQ(editor->secciones().pediatria, c.conPediatria);
        EXPECT_EQ(visible(editor, "consulta-lugar-pediatria"), c.conPediatria);
        // The button is gone in all three cases but for different reasons: at 15 and with an
        // unknown age the section has opened, and at 19 growth was not on offer in the first
        // place.
        EXPECT_FALSE(visible(editor, "consulta-anadir-pediatria"));
    }

    // Prescriber data that cannot be read switches nothing on and leaves the button.
    e.server.on("GET", kMisDatos, Respuesta{.status = 500, .body = R"({"message":"Falla"})"});
    // Clearing the record before the page opens makes the wait for one request below refer to this
    // page's own. The pause after it leaves time for the failed answer to be handled, since no
    // value will arrive to wait for.
    e.server.limpiar();
    EditorDeConsulta* editor = abrir(consulta(), {.edad = 12, .conMisDatos = false});
    ASSERT_NE(editor, nullptr);
    ASSERT_TRUE(e.server.esperarPeticiones(1));
    dejarCorrer();
    EXPECT_FALSE(editor->misDatos().has_value());
    // An age of 12 is past the limit for opening growth by itself and still young enough for the
    // button, so the empty set of sections shows that the failed answer had no effect.
    EXPECT_EQ(editor->secciones(), SeccionesDeConsulta{});
    EXPECT_TRUE(visible(editor, "consulta-anadir-pediatria"));
    EXPECT_FALSE(visible(editor, "consulta-anadir-psicologia"));
}

TEST_F(EditorDeConsultaTest, APsychologistMayAddPsychologyToADraftOfAnotherSpeciality) {
    misDatos({"Psicología clínica"});
    EditorDeConsulta* editor = abrir();
    ASSERT_NE(editor, nullptr);
    // The data is already in at this point, so a psychologist's speciality does not open the
    // section by itself, unlike a paediatrician's with growth. It does no more than offer the
    // button.
    EXPECT_FALSE(editor->secciones().psicologia);
    ASSERT_TRUE(visible(editor, "consulta-anadir-psicologia"));
    auto* anadir = requerido<QPushButton>(editor, "consulta-anadir-psicologia");
    EXPECT_EQ(anadir->text(), u"Añadir psicología"_qs);
    anadir->click();
    EXPECT_TRUE(editor->secciones().psicologia);
    EXPECT_TRUE(visible(editor, "consulta-lugar-psicologia"));
    EXPECT_FALSE(visible(editor, "consulta-anadir-psicologia"));
}

TEST_F(EditorDeConsultaTest, AReadOnlyConsultationShowsOnlyWhatHoldsDataAndNoAddButton) {
    // A paediatrician and a psychologist reading: their specialities switch nothing on.
    misDatos({"Pediatría", "Psicología"});
    struct Caso {
        const char* nombre;
        Json consulta;
        bool esMia;
        const char* estado;
        bool lugarPediatria;
    };
    // The age passed for both cases is 5, which would open growth in an editable draft. Here the
    // section depends on its data alone: the other doctor's draft has a percentile and shows it,
    // and the finalised one has none and does not.
    const Caso casos[] = {
        {"another doctor's draft",
         {{"autorId", "u-9"}, {"autor", "Dra. Ruiz"}, {"pediatria", {{"percentilPeso", "50"}}}},
         false,
         "Borrador de Dra. Ruiz · solo lectura",
         true},
        {"my finalised consultation",
         {{"estado", "finalizada"}, {"finalizadaAt", "2026-03-07T19:05:00Z"}},
         true,
         nullptr,
         false},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nombre);
        // The plan holds two spaces to check that blank text counts as empty. It is expected to be
        // hidden below together with the sections that have no text at all.
        Json datos = {{"motivo", "Control de crecimiento"}, {"plan", "  "}};
        datos.update(c.consulta);
        EditorDeConsulta* editor = abrir(consulta(datos), {.edad = 5, .esMia = c.esMia});
        ASSERT_NE(editor, nullptr);
        EXPECT_FALSE(editor->editable());
        // A null state marks the finalised case. Its date is given in UTC and shown in local time,
        // so the day and hour depend on the machine and just the beginning of the line is
        // compared.
        if (c.estado) {
            EXPECT_EQ(estado(editor), q(c.estado));
        } else {
            EXPECT_TRUE(estado(editor).startsWith(u"Finalizada el "_qs));
        }
        EXPECT_TRUE(visible(editor, "consulta-motivo"));
        // The same name exists, as the line above shows, but not as an editable field: the
        // read-only page shows the text in another widget.
        EXPECT_EQ(findByName<QPlainTextEdit>(editor, u"consulta-motivo"_qs), nullptr);
        for (const char* vacia :
             {"consulta-enfermedadActual", "consulta-plan", "consulta-seguimiento"}) {
            // The box has to exist and be hidden by its own flag. That is stricter than visible(),
            // which would also give false for a name that is not there.
            auto* caja = findByName(editor, q(vacia));
            ASSERT_NE(caja, nullptr) << vacia;
            EXPECT_TRUE(caja->isHidden()) << vacia << ": an empty section takes no room";
        }
        for (const char* boton :
             {"consulta-anadir-nutricion", "consulta-anadir-pediatria",
              "consulta-anadir-psicologia", "consulta-descartar", "consulta-finalizar"}) {
            EXPECT_FALSE(visible(editor, boton)) << boton;
        }
        EXPECT_TRUE(visible(editor, "consulta-recetar"));
        // An addendum can be added to a finalised consultation of one's own, not to another
        // doctor's draft. Prescribing, checked just above, is available in both.
        EXPECT_EQ(visible(editor, "consulta-adenda"), !c.estado);
        EXPECT_FALSE(editor->secciones().psicologia);
        EXPECT_FALSE(visible(editor, "consulta-lugar-psicologia"));
        EXPECT_EQ(visible(editor, "consulta-lugar-pediatria"), c.lugarPediatria);
        // Leaving a read-only page saves nothing and changes nothing.
        requerido<QToolButton>(editor, "consulta-cerrar")->click();
        EXPECT_EQ(resultado(), std::optional(false));
    }
    EXPECT_TRUE(guardados().empty());
}

TEST_F(EditorDeConsultaTest, ThePlansPdfOpensInTheViewerOverThePage) {
    EditorDeConsulta* editor =
        abrir(consulta({{"especialidad", "Nutrición"},
                        {"signos", {{"peso", "82"}, {"talla", "165"}}},
                        {"nutricion", {{"kcal", "1800"}, {"proteinas", "20"}}}}));
    ASSERT_NE(editor, nullptr);
    QPushButton* pdf = visibleEn<QPushButton>(editor, "nutricion-pdf");
    ASSERT_NE(pdf, nullptr);
    pdf->click();
    QDialog* visor = nullptr;
    ASSERT_TRUE(hasta([&] {
        // The viewer is searched for from the editor's window and may take several turns to
        // appear, so it counts once it is visible and not merely created.
        visor = editor->window()->findChild<QDialog*>(u"visor-pdf-pagina"_qs);
        return visor && visor->isVisible();
    }));
    EXPECT_EQ(visor->windowTitle(), nombreDelPdfDelPlan(u"Marta Yánez"_qs));
    // The viewer deletes itself some time after it is closed, so its end is followed through a
    // pointer that clears itself and not through the raw one.
    const QPointer<QDialog> abierto(visor);
    QTest::mouseClick(requerido<QToolButton>(visor, "visor-pdf-cerrar"), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return abierto.isNull(); }));
    EXPECT_TRUE(abierta());
    // Making and viewing the PDF is no edit: the page stays open below the viewer and nothing has
    // been sent as a save.
    EXPECT_TRUE(guardados().empty());
}

TEST_F(EditorDeConsultaTest, ShotOfADraftWithVitalSignsAndTheFullAssessment) {
    ventana->resize(1100, 2300);
    EditorDeConsulta* editor =
        abrir(consulta({{"especialidad", "Nutrición"},
                        {"creadaAt", "2026-03-07T15:00:00Z"},
                        {"motivo", "Control de peso"},
                        {"enfermedadActual", "Aumento de 6 kg en el último año, vida sedentaria."},
                        {"signos",
                         {{"presionArterial", "124/82"},
                          {"frecuenciaCardiaca", "76"},
                          {"frecuenciaRespiratoria", "16"},
                          {"temperatura", "36,6"},
                          {"saturacion", "98"},
                          {"peso", "82"},
                          {"talla", "165"}}},
                        {"nutricion",
                         {{"cintura", "96"},
                          {"cadera", "104"},
                          {"brazo", "31"},
                          {"grasa", "34"},
                          {"musculo", "27"},
                          {"comidasAlDia", "3"},
                          {"agua", "1,5"},
                          {"actividad", "ligera"},
                          {"objetivo", "bajar"},
                          {"pesoMeta", "72"},
                          {"kcal", "1800"},
                          {"proteinas", "20"},
                          {"carbohidratos", "50"},
                          {"grasas", "30"},
                          {"habitos", "Cena tarde; bebidas azucaradas a diario."},
                          {"recomendaciones", "Cambiar las bebidas por agua."}}}}),
              {.edad = 42});
    ASSERT_NE(editor, nullptr);
    EXPECT_TRUE(editor->secciones().nutricion);
    EXPECT_TRUE(valoracionEntera(consulta({{"especialidad", "Nutrición"}}), editor->misDatos()));
    EXPECT_TRUE(visible(editor, "consulta-nutricion"));
    EXPECT_EQ(requerido<QLineEdit>(editor, "signo-peso")->text(), u"82"_qs);
    en_pantalla::capturar(editor, "consulta-editor-borrador.png");
}

TEST_F(EditorDeConsultaTest, ShotOfAFinalisedConsultationWithAnAddendum) {
    EditorDeConsulta* editor = abrir(
        consulta({{"estado", "finalizada"},
                  {"creadaAt", "2026-03-07T15:00:00Z"},
                  {"finalizadaAt", "2026-03-07T19:05:00Z"},
                  {"motivo", "Dolor de garganta"},
                  {"enfermedadActual", "Odinofagia y fiebre de 38,5 °C desde hace dos días."},
                  {"exploracion", "Amígdalas hipertróficas con exudado."},
                  {"plan", "Amoxicilina 500 mg cada 8 horas por 10 días."},
                  {"signos", {{"temperatura", "38,5"}, {"frecuenciaCardiaca", "96"}}},
                  {"diagnosticosCie",
                   {{{"codigo", "J03.9"}, {"descripcion", "Amigdalitis aguda"}, {"tipo", "DEF"}}}},
                  {"adendas",
                   {{{"motivo", "Resultado de laboratorio"},
                     {"texto", "Estreptococo positivo: se mantiene el tratamiento."},
                     {"autor", "Dra. Ana Mora"},
                     {"creadaAt", "2026-03-09T14:30:00Z"}},
                    {{"motivo", "Corrección"},
                     {"texto", "La dosis es cada 8 horas, no cada 12."},
                     {"autor", "Dra. Ana Mora"},
                     {"creadaAt", "2026-03-09T15:00:00Z"},
                     {"pendiente", true}}}}}),
        {.edad = 34});
    ASSERT_NE(editor, nullptr);
    EXPECT_TRUE(visible(editor, "consulta-adendas"));
    // The cards are numbered from zero, so this name is the second addendum, the one marked as
    // still to upload.
    EXPECT_TRUE(visible(editor, "consulta-adenda-1"));
    en_pantalla::capturar(editor, "consulta-editor-finalizada.png");
}

TEST_F(EditorDeConsultaTest, FinalisingSavesFirstThenClosesTheDraftWithTheNewRevision) {
    constexpr const char* kFinalizar = "/api/admin/historia/consultas/c-1/finalizar";
    e.server.on("POST", kFinalizar, Respuesta{.body = R"({"data":{}})"});
    EditorDeConsulta* editor = abrir();
    ASSERT_NE(editor, nullptr);
    // The draft is left unsaved on purpose and the clock is never moved, so the PUT found below
    // was sent by finalising and not by the autosave.
    QTest::keyClicks(seccion(editor, "motivo"), "Tos");
    ASSERT_EQ(estado(editor), u"Borrador · Sin guardar…"_qs);
    requerido<QPushButton>(editor, "consulta-finalizar")->click();
    AppSheet* pregunta = hojaEn(ventana.get(), "consulta-finalizar-pregunta");
    ASSERT_NE(pregunta, nullptr);
    EXPECT_TRUE(editor->ocupado());
    EXPECT_EQ(requerido<QLabel>(pregunta, "consulta-finalizar-pregunta-texto")->text(),
              u"Queda cerrada para siempre, a tu nombre y con la hora. Para corregirla después "
              u"habrá que añadir una adenda.\n\nFinalizar no es una firma electrónica."_qs);
    requerido<QPushButton>(pregunta, "consulta-finalizar-pregunta-si")->click();
    EXPECT_EQ(resultado(), std::optional<bool>(true));
    const std::vector<Peticion> hechas = e.server.peticiones();
    std::vector<std::string> orden;
    for (const Peticion& p : hechas) {
        // Leaves out the reads and the login's POST, so the list holds just the writes to the
        // clinical record in their order of arrival. The save has to come before the finalisation,
        // or the consultation would be closed without the last text.
        if (p.method != "GET" && p.path.starts_with("/api/admin/historia/")) {
            orden.push_back(p.method + " " + p.path);
        }
    }
    EXPECT_EQ(orden, (std::vector<std::string>{std::string("PUT ") + kGuardar,
                                               std::string("POST ") + kFinalizar}));
    // The finalisation carries the revision that the save just before it returned, not the 3 the
    // draft was loaded with. It has to be the last request of all for this check to read the right
    // body.
    EXPECT_EQ(cuerpoDe(hechas.back())["revision"], 4);
}

TEST_F(EditorDeConsultaTest, ARefusedFinalisationExplainsWhatTheFormLacks) {
    constexpr const char* kFinalizar = "/api/admin/historia/consultas/c-1/finalizar";
    struct Caso {
        const char* nombre;
        Json errores;
        std::vector<QString> botones;
    };
    // Field names that begin with "paciente." are matters of the patient's file and bring buttons
    // to solve them from the sheet. Those of the consultation itself are solved in the form, so
    // the sheet offers nothing but its acknowledgement.
    const Caso casos[] = {
        {"only the consultation's",
         {{"motivo", "Falta el motivo."}, {"signos", "Faltan signos vitales."}},
         {u"consulta-falta-entendido"_qs}},
        {"the patient's allergies and sex",
         {{"motivo", "Falta el motivo."},
          {"paciente.alergias", "No consta si tiene alergias."},
          {"paciente.sexo", "Falta el sexo."}},
         {u"falta-sin-alergias"_qs, u"falta-anadir-alergia"_qs, u"consulta-completar-paciente"_qs,
          u"consulta-falta-entendido"_qs}},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nombre);
        e.server.on(
            "POST", kFinalizar,
            Respuesta{
                .status = 400,
                .body =
                    Json{{"message", "Falta lo del formulario."}, {"errors", c.errores}}.dump()});
        EditorDeConsulta* editor = abrir();
        ASSERT_NE(editor, nullptr);
        requerido<QPushButton>(editor, "consulta-finalizar")->click();
        requerido<QPushButton>(hojaEn(ventana.get(), "consulta-finalizar-pregunta"),
                               "consulta-finalizar-pregunta-si")
            ->click();
        AppSheet* falta = hojaEn(ventana.get(), "consulta-falta");
        ASSERT_NE(falta, nullptr);
        QStringList lineas;
        for (const auto& [campo, mensaje] : c.errores.items()) {
            // The sheet shows one line per message, with a bullet and two spaces, and without the
            // field names. The comparison fails if one of the server's sentences is left out.
            lineas << u"•  "_qs + QString::fromStdString(mensaje.get<std::string>());
        }
        // Json objects keep their keys sorted; the sentences come in the server's order.
        QStringList mostradas =
            requerido<QLabel>(falta, "consulta-falta-texto")->text().split(u'\n');
        mostradas.sort();
        lineas.sort();
        EXPECT_EQ(mostradas, lineas);
        std::vector<QString> botones;
        for (QPushButton* b : falta->findChildren<QPushButton*>()) {
            botones.push_back(b->objectName());
        }
        // The names are compared in order, so the list also pins that the allergy buttons come
        // before the patient's data and the acknowledgement last. An extra button in the sheet
        // would fail it as well.
        EXPECT_EQ(botones, c.botones);
        if (c.botones.size() > 1) {
            en_pantalla::capturar(editor->window(), "consulta-falta.png");
        }
        requerido<QPushButton>(falta, "consulta-falta-entendido")->click();
        // The draft stays open for what is missing.
        ASSERT_TRUE(hasta([&] { return !editor->ocupado(); }));
        EXPECT_TRUE(abierta());
        // The page is ended here so that the last case does not leave one open.
        terminarSiSigue();
    }

    SCOPED_TRACE("a refusal without field errors is only a message");
    e.server.on("POST", kFinalizar,
                Respuesta{.status = 400, .body = R"({"message":"La consulta ya no existe."})"});
    EditorDeConsulta* editor = abrir();
    ASSERT_NE(editor, nullptr);
    requerido<QPushButton>(editor, "consulta-finalizar")->click();
    requerido<QPushButton>(hojaEn(ventana.get(), "consulta-finalizar-pregunta"),
                           "consulta-finalizar-pregunta-si")
        ->click();
    ASSERT_TRUE(hasta([&] { return !editor->ocupado(); }));
    // The refusal has no field errors to list, so the sheet of missing items must not appear, and
    // the draft stays open as after the other refusals.
    EXPECT_EQ(findByName<AppSheet>(ventana.get(), u"consulta-falta"_qs), nullptr);
    EXPECT_TRUE(abierta());
}

TEST_F(EditorDeConsultaTest, NoKnownAllergiesFromTheMissingItemsMakesThePageGiveTrue) {
    e.server.on("POST", "/api/admin/historia/consultas/c-1/finalizar",
                Respuesta{.status = 400,
                          .body = R"({"message":"x","errors":{"paciente.alergias":"Alergias."}})"});
    e.server.on("PUT", "/api/admin/historia/pacientes/hc-1/ficha",
                Respuesta{.body = R"({"data":{}})"});
    EditorDeConsulta* editor = abrir();
    ASSERT_NE(editor, nullptr);
    requerido<QPushButton>(editor, "consulta-finalizar")->click();
    requerido<QPushButton>(hojaEn(ventana.get(), "consulta-finalizar-pregunta"),
                           "consulta-finalizar-pregunta-si")
        ->click();
    // The route has two steps: the button in the sheet of missing items opens a second sheet, and
    // the patient's file is written once that one is confirmed.
    requerido<QPushButton>(hojaEn(ventana.get(), "consulta-falta"), "falta-sin-alergias")->click();
    requerido<QPushButton>(hojaEn(ventana.get(), "sin-alergias"), "confirmar-sin-alergias")
        ->click();
    ASSERT_TRUE(hasta([&] { return !editor->ocupado(); }));
    EXPECT_EQ(en_pantalla::pedidasA(e.server, "PUT", "/api/admin/historia/pacientes/hc-1/ficha"),
              1U);
    // The consultation itself was never saved, but the patient's file was, and that counts as a
    // change too. The page therefore gives true on closing.
    EXPECT_TRUE(editor->hayCambios());
    requerido<QToolButton>(editor, "consulta-cerrar")->click();
    EXPECT_EQ(resultado(), std::optional<bool>(true));
}

TEST_F(EditorDeConsultaTest, DiscardingRightAfterTypingSendsNothingOfIt) {
    e.server.on("POST", "/api/admin/historia/consultas/c-1/descartar",
                Respuesta{.body = R"({"data":{}})", .delay = 400ms});
    EditorDeConsulta* editor = abrir();
    ASSERT_NE(editor, nullptr);
    QTest::keyClicks(seccion(editor, "motivo"), "Tos");
    // The button and the sheet it opens share the name "consulta-descartar". The type in each
    // lookup is what tells them apart: a QToolButton here and an AppSheet on the next line.
    requerido<QToolButton>(editor, "consulta-descartar")->click();
    AppSheet* pregunta = hojaEn(ventana.get(), "consulta-descartar");
    ASSERT_NE(pregunta, nullptr);
    requerido<QPushButton>(pregunta, "consulta-descartar-si")->click();
    // The autosave's wait runs out while the discard is on its way: nothing of it goes.
    ASSERT_TRUE(hasta([&] {
        return en_pantalla::pedidasA(e.server, "POST",
                                     "/api/admin/historia/consultas/c-1/descartar") == 1;
    }));
    // Three seconds exceed the autosave's two, so its wait would end now, while the discard's
    // answer is still held back for 400 ms. The clock moves after the request has been seen, which
    // makes the order certain.
    e.reloj.advance(3s);
    // Discarding gives true although nothing was saved, because the consultation did change.
    EXPECT_EQ(resultado(), std::optional<bool>(true));
    EXPECT_TRUE(guardados().empty());
    EXPECT_EQ(
        en_pantalla::pedidasA(e.server, "POST", "/api/admin/historia/consultas/c-1/descartar"), 1U);
}

TEST_F(EditorDeConsultaTest, AnAddendumWrittenOfflineShowsAtOnceAsYours) {
    EditorDeConsulta* editor =
        abrir(consulta({{"estado", "finalizada"}}), {.esMia = true, .conMisDatos = true});
    ASSERT_NE(editor, nullptr);
    EXPECT_FALSE(visible(editor, "consulta-adendas"));
    // The page has loaded by now, so the addendum is the first thing to be written without a
    // connection.
    e.server.bajar();
    requerido<QPushButton>(editor, "consulta-adenda")->click();
    AppSheet* hoja = hojaEn(ventana.get(), "dialogo-adenda");
    ASSERT_NE(hoja, nullptr);
    for (const auto& [campo, texto] : {std::pair{"campo-motivo", "Dato omitido"},
                                       std::pair{"campo-texto", "Ayuno de 8 horas"}}) {
        auto* w = requerido<QWidget>(hoja, campo);
        // The two fields are filled through the same generic widget type, so the focus is set by
        // hand before the keys are sent.
        w->setFocus();
        QTest::keyClicks(w, texto);
    }
    requerido<QPushButton>(hoja, "dialogo-guardar")->click();
    ASSERT_TRUE(hasta([&] { return visible(editor, "consulta-adenda-0"); }));
    auto* tarjeta = requerido<QWidget>(editor, "consulta-adenda-0");
    QStringList textos;
    for (QLabel* l : tarjeta->findChildren<QLabel*>()) {
        textos << l->text();
    }
    ASSERT_EQ(textos.size(), 2);
    // Without an answer from the server there is no author's name yet, so the heading says "Tú".
    // The date comes after it and is not fixed by the test, so the comparison stops at the comma.
    EXPECT_TRUE(textos[0].startsWith(u"Dato omitido — Tú, "_qs)) << textos[0].toStdString();
    EXPECT_EQ(textos[1], u"Ayuno de 8 horas"_qs);
    requerido<QToolButton>(editor, "consulta-cerrar")->click();
    // An addendum that is still waiting to upload already counts as a change to the consultation.
    EXPECT_EQ(resultado(), std::optional<bool>(true));
}

TEST_F(EditorDeConsultaTest, AnotherAuthorsPrivateNoteIsNeitherShownNorSentBack) {
    for (const bool mia : {true, false}) {
        SCOPED_TRACE(mia ? "own" : "another author's");
        EditorDeConsulta* editor =
            abrir(consulta({{"notaPrivada", "Duelo reciente"}, {"autorId", mia ? "u-1" : "u-9"}}),
                  {.esMia = mia});
        ASSERT_NE(editor, nullptr);
        // The note alone is what would switch psychology on.
        EXPECT_EQ(editor->secciones().psicologia, mia);
        terminarSiSigue();
    }
}

TEST_F(EditorDeConsultaTest, TheSpecialtySectionsTypeIntoTheSavedBody) {
    // A nutritionist gets the full assessment, with its meal plan.
    misDatos({"Nutrición"});
    EditorDeConsulta* editor =
        abrir(consulta({{"especialidad", "Psicología"},
                        {"nutricion", {{"cintura", "60"}}},
                        {"notaPrivada", ""},
                        {"creadaAt", "2026-03-07T10:00:00"}}),
              {.edad = 9, .fechaNacimiento = u"2017-01-10"_qs, .sexo = u"mujer"_qs});
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->secciones(),
              (SeccionesDeConsulta{.nutricion = true, .psicologia = true, .pediatria = true}));
    // A failed ASSERT inside the lambda leaves the lambda and not the test, so a hidden field is
    // reported by its key and the test goes on to the next one.
    const auto escribir = [&](const char* clave, const char* texto) {
        auto* campo = requerido<QWidget>(editor, clave);
        ASSERT_TRUE(campo->isVisible()) << clave;
        campo->setFocus();
        QTest::keyClicks(campo, texto);
    };
    escribir("pediatria-perimetroCefalico", "42");
    escribir("psicologia-sesion", "3");
    escribir("psicologia-nota-privada", "Duelo");
    escribir("nutricion-desayuno", "Avena");
    // The growth results follow the weight typed in the vital signs.
    auto* calculado = requerido<QWidget>(editor, "pediatria-calculado");
    // Reads the labels anew at each call, so the same helper serves for the check before the
    // weight is typed and the one after it.
    const auto textos = [calculado] {
        QStringList todos;
        for (QLabel* l : calculado->findChildren<QLabel*>()) {
            todos << l->text();
        }
        return todos.join(u'\n');
    };
    // There is no weight yet, so there can be no weight for age. Typing 28 in the vital signs,
    // which is another section, has to bring the result up without a save.
    EXPECT_FALSE(textos().contains(u"Peso para la edad"_qs));
    escribir("signo-peso", "28");
    EXPECT_TRUE(textos().contains(u"Peso para la edad"_qs)) << textos().toStdString();
    // The clock has stood still during all the typing, so a single save holds what was written in
    // the four sections and the vital signs.
    e.reloj.advance(2s);
    ASSERT_TRUE(hasta([&] { return guardados().size() == 1; }));
    const Json cuerpo = cuerpoDe(guardados()[0]);
    EXPECT_EQ(cuerpo["pediatria"]["perimetroCefalico"], "42");
    EXPECT_EQ(cuerpo["psicologia"]["sesion"], "3");
    EXPECT_EQ(cuerpo["notaPrivada"], "Duelo");
    EXPECT_EQ(cuerpo["nutricion"]["desayuno"], "Avena");
    // The waist was loaded and not touched. It has to be sent together with the new breakfast,
    // since the section goes as one object and leaving it out would drop it from that object.
    EXPECT_EQ(cuerpo["nutricion"]["cintura"], "60");
}

}  // namespace prueba_editor_de_consulta
