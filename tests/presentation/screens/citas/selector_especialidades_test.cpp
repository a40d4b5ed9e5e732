// The speciality selector over the specialities holder and the loopback server: the chips it
// offers, twins of known names, the whole catalogue, and the professional form that holds it.
#include "presentation/screens/users/selector_especialidades.h"

#include "data/datasources/agenda_remote_datasource.h"
#include "presentation/providers/agenda_provider.h"
#include "presentation/providers/especialidades_provider.h"
#include "presentation/screens/citas/ficha_profesional_sheet.h"
#include "presentation/widgets/estados.h"

#include "datos_de_muestra.h"
#include "en_pantalla.h"
#include "pantalla_con_sesion.h"

#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <chrono>
#include <string>

namespace {

using con_sesion::hasta;

// Tests that need a slow, failing or shorter reply register this same path again, so the path must
// stay identical to the one SetUp registers.
constexpr const char* kListaDelSelector = "/api/admin/especialidades";

// Pediatría, Nutrición and Dentista on; Psicología off.
const char* const kDelNegocio =
    R"({"data":[{"id":"e1","nombre":"Pediatría"},{"id":"e2","nombre":"Nutrición"},)"
    R"({"id":"e3","nombre":"Dentista"},{"id":"e4","nombre":"Psicología","activa":false}]})";

// Joins a real specialities holder, the loopback server and one selector in the session window. A
// test loads the holder, builds a selector with selector(), clicks buttons by object name, and
// then compares the selector's own list with what its callback put in propuestas. The list reply
// has three specialities switched on and one off, so one set of data covers known, switched-off
// and unknown names.
class SelectorEspecialidadesTest : public PantallaConSesion {
protected:
    // Logging in and opening the window may send requests of their own. Clearing the server's
    // record last keeps them out of what a test later reads from peticiones().
    void SetUp() override {
        entrarComo("owner", "medicina");
        e.server.on("GET", kListaDelSelector, Respuesta{.body = kDelNegocio});
        abrirVentana();
        // Only what the screen asks counts.
        e.server.limpiar();
    }

    // A new selector over the holder, in place of the one before; what it proposes lands in
    // `propuestas`.
    SelectorEspecialidades* selector(QStringList elegidas, bool esMiCuenta = false) {
        // Deleting a child widget also takes it out of the window and its layout, so searches
        // never meet two selectors. On the first call the pointer is null and delete does nothing.
        // Clearing propuestas next to it means back() can only be a proposal of the new selector.
        delete actual;
        propuestas.clear();
        // The callback receives the whole list after a change, not the name that changed, so the
        // last entry of propuestas can be compared directly with elegidas().
        actual = new SelectorEspecialidades(
            especialidades, std::move(elegidas),
            [this](const QStringList& lista) { propuestas.append(lista); }, esMiCuenta);
        ventana->layout()->addWidget(actual);
        actual->show();
        return actual;
    }

    // The chip labels in order, selected ones marked with a "*".
    QStringList chips() const {
        // Each entry is the object name after "especialidad-", which is 13 characters long: a
        // checked "especialidad-Pediatría" becomes "Pediatría*". The hyphen in the prefix leaves
        // out "especialidades-otra" and "especialidades-mas", while the add button shares the
        // prefix and has to be excluded by name. A chip renamed without that prefix would vanish
        // from the result without an error.
        QStringList v;
        for (QPushButton* b : actual->findChildren<QPushButton*>()) {
            if (b->isVisible() && b->objectName().startsWith(u"especialidad-") &&
                b->objectName() != u"especialidad-anadir") {
                v << b->objectName().mid(13) + (b->isChecked() ? QStringLiteral("*") : QString());
            }
        }
        return v;
    }

    // A missing label and a hidden one both give a null string. It compares equal to "", so a test
    // can expect "no notice" with an empty text.
    QString aviso() const {
        auto* etiqueta =
            findByName<QLabel>(actual, QStringLiteral("selector-especialidades-aviso"));
        return etiqueta && etiqueta->isVisible() ? etiqueta->text() : QString();
    }

    // The container is looked up as required, so it is expected to exist while the field is closed
    // too; what opens and closes is its visibility.
    bool escribiendo() const {
        return requerido<QWidget>(actual, "selector-especialidades-otra")->isVisible();
    }

    // ASSERT_TRUE leaves only this helper. A button that isn't found fails the test, but the lines
    // after the call still run.
    void pulsar(const char* clave) { ASSERT_TRUE(pulsarEn(actual, clave)) << clave; }

    // The visible button named `clave` (UTF-8) inside `raiz`, clicked; false when none shows.
    static bool pulsarEn(const QWidget* raiz, const char* clave) {
        // Several widgets may carry the same name, and hidden ones are passed over. Returning
        // right after the click matters, because a click handler may delete buttons the list still
        // points to. A visible but disabled button also gives true, although click() does nothing
        // on it.
        for (QPushButton* b : raiz->findChildren<QPushButton*>(QString::fromUtf8(clave))) {
            if (b->isVisible()) {
                b->click();
                return true;
            }
        }
        return false;
    }

    // The form of the agenda's first professional over both holders, loaded; its sheet in
    // `hoja` once it shows.
    QCoro::Task<std::optional<bool>> abrirLaFicha(AppSheet*& hoja) {
        // Both holders are loaded before the form opens. The agenda must have at least one
        // professional by then, since front() on an empty list is undefined.
        esperar(agenda.load());
        esperar(especialidades.load());
        // The task is the form's pending result, so the sheet has to travel through the reference
        // parameter. The caller must check hoja before using it, and keep the task alive until the
        // form has closed.
        auto tarea = mostrarFichaProfesional(ventana.get(), agenda, especialidades,
                                             agenda.profesionales().front());
        hoja = en_pantalla::hojaEn(ventana.get(), "hoja-ficha-profesional");
        return tarea;
    }

    // Each source is declared before the provider built on it. Members are constructed in this
    // order and destroyed in reverse, so a provider never outlives its source.
    AgendaRemoteDataSource fuente{e.api, e.reloj};
    AgendaProvider agenda{fuente, e.reloj};
    EspecialidadesRemoteDataSource fuenteDeEspecialidades{e.api};
    EspecialidadesProvider especialidades{fuenteDeEspecialidades};
    // Not owned here once it is shown: adding it to the window's layout makes the window its
    // parent. Only selector() deletes it earlier.
    SelectorEspecialidades* actual = nullptr;
    QList<QStringList> propuestas;
};

// Each row gets a new selector, opens the free-text field, types a name and presses the add
// button. The rows tell apart a name that differs only in case, which is kept as typed without a
// notice, and another spelling of a known speciality, which is replaced by the known name with a
// notice.
TEST_F(SelectorEspecialidadesTest, ANewNameMarksItsTwinOrIsAddedAsTyped) {
    esperar(especialidades.load());
    struct Caso {
        const char* nombre;
        QStringList elegidas;
        const char* escrito;
        QStringList despues;
        const char* aviso;
        // True when the text was refused: the field stays open and keeps what was typed.
        bool sigueAbierta;
    };
    // With Pediatría in the business's list, "Pediatra" becomes "Pediatría" and says so, while
    // "pediatría" stays in lower case and says nothing. "Odontopediatría" isn't in the list, but
    // resolves to "Dentista". Outer spaces are cut from "  Medicina deportiva ", and the single
    // letter "P" is too short to be added.
    const Caso casos[] = {
        {"another spelling marks the known one",
         {},
         "Pediatra",
         {QStringLiteral("Pediatría")},
         "Ya existe como «Pediatría»: se marcó esa.",
         false},
        {"the same key is added as typed",
         {},
         "pediatría",
         {QStringLiteral("pediatría")},
         "",
         false},
        {"no catalogue key: as typed",
         {},
         "  Medicina deportiva ",
         {QStringLiteral("Medicina deportiva")},
         "",
         false},
        {"a catalogue twin by its prefix",
         {},
         "Odontopediatría",
         {QStringLiteral("Dentista")},
         "Ya existe como «Dentista»: se marcó esa.",
         false},
        {"already chosen by its key",
         {QStringLiteral("Pediatría")},
         "PEDIATRÍA",
         {QStringLiteral("Pediatría")},
         "",
         false},
        {"one letter does nothing", {}, "P", {}, "", true},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nombre);
        selector(c.elegidas);
        pulsar("especialidades-otra");
        ASSERT_TRUE(escribiendo());
        auto* campo = requerido<QLineEdit>(actual, "especialidad-nueva");
        // Focus may arrive after the click, so the test waits for it. Asking the window for its
        // focus widget also works when the window isn't the active one, where hasFocus() would be
        // false.
        EXPECT_TRUE(hasta([&] { return campo->window()->focusWidget() == campo; }, 2000));
        campo->setText(QString::fromUtf8(c.escrito));
        pulsar("especialidad-anadir");
        EXPECT_EQ(actual->elegidas(), c.despues);
        // A row that leaves the choice unchanged may propose nothing. The starting list then
        // stands in for the last proposal: for "PEDIATRÍA" that is {"Pediatría"}, which is also
        // the expected result.
        EXPECT_EQ(propuestas.isEmpty() ? c.elegidas : propuestas.back(), c.despues);
        EXPECT_EQ(aviso(), QString::fromUtf8(c.aviso));
        EXPECT_EQ(escribiendo(), c.sigueAbierta);
        // The text must be gone exactly when the field has closed, so the refused "P" is still
        // there to be continued.
        EXPECT_EQ(campo->text().isEmpty(), !c.sigueAbierta);
    }
    // The same-key name shows the known chip selected and no chip of its own.
    selector({QStringLiteral("pediatría")});
    EXPECT_TRUE(chips().contains(QStringLiteral("Pediatría*")));
    EXPECT_FALSE(chips().contains(QStringLiteral("pediatría*")));

    // Enter adds too; a notice stays until the next choice.
    selector({});
    pulsar("especialidades-otra");
    auto* campo = requerido<QLineEdit>(actual, "especialidad-nueva");
    campo->setText(QStringLiteral("Nutricionista"));
    // The key goes through the line edit's own Return handling instead of the add button, and has
    // to give the same twin, notice and list.
    QTest::keyClick(campo, Qt::Key_Return);
    EXPECT_EQ(actual->elegidas(), QStringList{QStringLiteral("Nutrición")});
    EXPECT_EQ(aviso(), QStringLiteral("Ya existe como «Nutrición»: se marcó esa."));
    // Any further choice will do here; this one adds a chip that has nothing to do with the
    // notice.
    pulsar("especialidad-Pediatría");
    EXPECT_EQ(aviso(), QString());
}

// Checks the order of the three groups: the business's active names, then chosen names not among
// them, then the basics nobody covers yet. That gives 3 + 2 + 4 chips. Psicología is switched off
// for the business and appears only because it is chosen; Nutrición and Psicología aren't repeated
// among the basics.
TEST_F(SelectorEspecialidadesTest, TheChipsAreTheBusinesssTheChosenAndTheUncoveredBasics) {
    esperar(especialidades.load());
    selector({QStringLiteral("Psicología"), QStringLiteral("Cardiología")});
    // Dentista covers Odontología; the switched-off and the new name follow the business's.
    EXPECT_EQ(chips(),
              (QStringList{QStringLiteral("Pediatría"), QStringLiteral("Nutrición"),
                           QStringLiteral("Dentista"), QStringLiteral("Psicología*"),
                           QStringLiteral("Cardiología*"), QStringLiteral("Medicina general"),
                           QStringLiteral("Ginecología"), QStringLiteral("Fisioterapia"),
                           QStringLiteral("Dermatología")}));
    // The button for the whole catalogue isn't a chip, and chips() filters it out, so its presence
    // needs a check of its own.
    EXPECT_NE(visibleEn<QPushButton>(actual, "especialidades-mas"), nullptr);

    // A tap removes only the first chosen name of that key; a tap on another adds it.
    selector(
        {QStringLiteral("pediatría"), QStringLiteral("Nutrición"), QStringLiteral("Pediatría")});
    // Two of the three chosen names share the key of this chip. Removing the first one turns
    // {pediatría, Nutrición, Pediatría} into {Nutrición, Pediatría}, so the chip's speciality is
    // still chosen after the tap.
    pulsar("especialidad-Pediatría");
    EXPECT_EQ(propuestas.back(),
              (QStringList{QStringLiteral("Nutrición"), QStringLiteral("Pediatría")}));
    // A newly chosen name goes to the end, so the list keeps the order in which names were picked.
    pulsar("especialidad-Dermatología");
    EXPECT_EQ(propuestas.back(),
              (QStringList{QStringLiteral("Nutrición"), QStringLiteral("Pediatría"),
                           QStringLiteral("Dermatología")}));
    EXPECT_TRUE(chips().contains(QStringLiteral("Dermatología*")));
    // Nothing went to the server.
    for (const Peticion& p : e.server.peticiones()) {
        // The selector only proposes; saving belongs to the form around it. Reads are allowed
        // because the holder may load.
        EXPECT_EQ(p.method, "GET") << p.path;
    }
}

// The holder isn't loaded first, unlike in the other chip tests, so the selector has to show
// something useful by itself and then start the load.
TEST_F(SelectorEspecialidadesTest, BeforeTheHolderLoadsItOffersTheChosenAndTheBasics) {
    // The delay holds the holder in its loading state long enough for the checks between the two
    // waits to run.
    e.server.on("GET", kListaDelSelector,
                Respuesta{.body = kDelNegocio, .delay = std::chrono::milliseconds(800)});
    selector({QStringLiteral("Pediatra")});
    // Read before any wait, so no reply can have arrived. The chosen "Pediatra" comes first and
    // also keeps the basic Pediatría from being offered beside it.
    EXPECT_EQ(chips(),
              (QStringList{QStringLiteral("Pediatra*"), QStringLiteral("Medicina general"),
                           QStringLiteral("Odontología"), QStringLiteral("Nutrición"),
                           QStringLiteral("Psicología"), QStringLiteral("Ginecología"),
                           QStringLiteral("Fisioterapia"), QStringLiteral("Dermatología")}));
    // After its first frame it loads the holder, showing nothing of that.
    ASSERT_TRUE(hasta([&] { return especialidades.estado() == LoadState::loading; }));
    EXPECT_TRUE(actual->findChildren<QProgressBar*>().isEmpty());
    ASSERT_TRUE(hasta([&] { return especialidades.estado() == LoadState::ready; }));
    // A loaded list doesn't rename what was already chosen: "Pediatra" keeps its own chip after
    // the business's three, although typing that name would have marked "Pediatría". Four entries
    // are enough, as the basics follow them.
    EXPECT_EQ(chips().mid(0, 4),
              (QStringList{QStringLiteral("Pediatría"), QStringLiteral("Nutrición"),
                           QStringLiteral("Dentista"), QStringLiteral("Pediatra*")}));

    // A failed load shows nothing of its own either.
    e.server.on("GET", kListaDelSelector, Respuesta{.status = 500, .body = "{}"});
    // This load follows a successful one, so it checks a failure while chips are already on
    // screen.
    esperar(especialidades.load());
    EXPECT_TRUE(actual->findChildren<ErrorState*>().isEmpty());
    EXPECT_TRUE(actual->findChildren<EmptyState*>().isEmpty());
}

// The business has only "Pediatra" here, so the twin is met from the other side: the catalogue
// holds the standard name and the business the variant.
TEST_F(SelectorEspecialidadesTest, TheFullCatalogueIsSortedSearchedAndMarksATwin) {
    e.server.on("GET", kListaDelSelector,
                Respuesta{.body = R"({"data":[{"id":"e1","nombre":"Pediatra"}]})"});
    esperar(especialidades.load());
    selector({});
    // Opens a new dialog each time. The result must be checked for null, because the pulsar inside
    // can fail without ending the test.
    const auto abrirCatalogo = [&]() -> AppSheet* {
        pulsar("especialidades-mas");
        return en_pantalla::hojaEn(ventana.get(), "catalogo-completo");
    };
    // Reads the visible rows by their text, since the object names hold an unaccented key such as
    // "catalogo-pediatria". The close button shares the prefix and is left out by name.
    const auto filas = [&](AppSheet* hoja) {
        QStringList v;
        for (QPushButton* b : hoja->findChildren<QPushButton*>()) {
            if (b->isVisible() && b->objectName().startsWith(u"catalogo-") &&
                b->objectName() != u"catalogo-cerrar") {
                v << b->text();
            }
        }
        return v;
    };
    AppSheet* hoja = abrirCatalogo();
    ASSERT_NE(hoja, nullptr);
    const QStringList todas = filas(hoja);
    // A change to the built-in catalogue has to update this count. It is asserted because the tail
    // check below takes entries 33 to 35 as the last three.
    ASSERT_EQ(todas.size(), 36);
    EXPECT_EQ(todas.mid(0, 5),
              (QStringList{QStringLiteral("Alergología"), QStringLiteral("Anestesiología"),
                           QStringLiteral("Cardiología"), QStringLiteral("Cirugía general"),
                           QStringLiteral("Cirugía plástica")}));
    EXPECT_EQ(todas.mid(33),
              (QStringList{QStringLiteral("Terapia ocupacional"), QStringLiteral("Traumatología"),
                           QStringLiteral("Urología")}));
    auto* buscar = requerido<QLineEdit>(hoja, "especialidades-buscar");
    EXPECT_TRUE(hasta([&] { return buscar->window()->focusWidget() == buscar; }, 2000));
    struct Busqueda {
        const char* texto;
        QStringList filas;
    };
    // "dentista" isn't part of the label "Odontología", so the search must also know other names
    // of a speciality. "pediatr" shows that part of a word is enough, and "zzz" that an empty
    // result points to the free-text field.
    for (const Busqueda& b :
         {Busqueda{"dentista", {QStringLiteral("Odontología")}},
          Busqueda{"pediatr", {QStringLiteral("Pediatría")}}, Busqueda{"zzz", {}}}) {
        SCOPED_TRACE(b.texto);
        escribirEn(buscar, QString::fromUtf8(b.texto));
        EXPECT_EQ(filas(hoja), b.filas);
        auto* vacio = visibleEn<QLabel>(hoja, "catalogo-vacio");
        // visibleEn gives null for a hidden label, so rows with results expect an empty text here.
        EXPECT_EQ(vacio ? vacio->text() : QString(),
                  b.filas.isEmpty() ? QStringLiteral("No está en la lista: escríbela con «Otra».")
                                    : QString());
    }
    // Enter in the search picks nothing and keeps the dialog.
    QTest::keyClick(buscar, Qt::Key_Return);
    EXPECT_TRUE(hoja->isVisible());

    // "Cerrar" and a dismissal give nothing.
    const QPointer<AppSheet> cerrada(hoja);
    requerido<QPushButton>(hoja, "catalogo-cerrar")->click();
    // The dialog may be deleted once it closes. The QPointer then turns null instead of dangling,
    // and either state counts as closed.
    ASSERT_TRUE(hasta([&] { return !cerrada || !cerrada->isVisible(); }));
    hoja = abrirCatalogo();
    ASSERT_NE(hoja, nullptr);
    hoja->reject();
    // There is no event to wait for when nothing should happen. The condition is never true, so
    // events are processed for the full 50 ms before the check.
    bombearHasta([] { return false; }, 50);
    // Covers the Return key in the search as well as the two ways of closing.
    EXPECT_TRUE(propuestas.isEmpty());

    // Pediatría from the catalogue marks the business's "Pediatra".
    hoja = abrirCatalogo();
    ASSERT_NE(hoja, nullptr);
    escribirEn(requerido<QLineEdit>(hoja, "especialidades-buscar"), QStringLiteral("pedi"));
    ASSERT_TRUE(pulsarEn(hoja, "catalogo-pediatria"));
    // The pick reaches the selector only after the dialog has given its result, so the proposal is
    // awaited instead of read at once.
    ASSERT_TRUE(hasta([&] { return !propuestas.isEmpty(); }));
    EXPECT_EQ(propuestas.back(), QStringList{QStringLiteral("Pediatra")});
    EXPECT_EQ(aviso(), QStringLiteral("Ya existe como «Pediatra»: se marcó esa."));

    // A row without a twin is marked as it is named, without a notice.
    hoja = abrirCatalogo();
    ASSERT_NE(hoja, nullptr);
    ASSERT_TRUE(pulsarEn(hoja, "catalogo-urologia"));
    // Waiting for exactly two proposals also shows that each pick makes just one. The second list
    // still holds "Pediatra", because a pick adds to the choice instead of replacing it.
    ASSERT_TRUE(hasta([&] { return propuestas.size() == 2; }));
    EXPECT_EQ(propuestas.back(),
              (QStringList{QStringLiteral("Pediatra"), QStringLiteral("Urología")}));
    EXPECT_EQ(aviso(), QString());
}

// Every row builds a new selector, as the note depends on the initial choice and on whose account
// it is. The two empty rows differ only in esMiCuenta; one name is quoted in the text, and three
// are given as a count.
TEST_F(SelectorEspecialidadesTest, TheExplanationFollowsTheChoice) {
    struct Caso {
        QStringList elegidas;
        bool esMiCuenta;
        const char* texto;
    };
    const Caso casos[] = {
        {{},
         false,
         "Sin especialidad no aparece entre las opciones del paciente. Es lo correcto para "
         "recepción o administración."},
        {{},
         true,
         "Si tú también atiendes pacientes, elige tu especialidad. Aparecerás como una opción "
         "más para ellos."},
        {{QStringLiteral("Pediatría")},
         false,
         "Los pacientes verán un botón «Pediatría». Si hay varias personas con la misma, el bot "
         "mezcla las horas de todas."},
        {{QStringLiteral("Pediatría"), QStringLiteral("Nutrición"), QStringLiteral("Urología")},
         true,
         "Atiende 3 especialidades. Los pacientes verán un botón por cada una."},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.texto);
        selector(c.elegidas, c.esMiCuenta);
        EXPECT_EQ(requerido<QLabel>(actual, "selector-especialidades-nota")->text(),
                  QString::fromUtf8(c.texto));
    }
}

// Follows the order through to the request: [Pediatría], then Nutrición and Medicina deportiva are
// appended, then Pediatría is tapped off and on again and so moves to the end. A form that saved
// in catalogue or original order would fail.
TEST_F(SelectorEspecialidadesTest, TheProfessionalFormSavesTheListInTheSelectorsOrder) {
    e.server.on("GET", "/api/admin/agenda",
                Respuesta{.body = R"({"data":{"profesionales":[{"id":"p1","nombre":"Dra. Vera",)"
                                  R"("especialidades":["Pediatría"]}]}})"});
    e.server.on("PUT", "/api/admin/agenda/profesionales/p1/ficha", Respuesta{.body = "{}"});
    AppSheet* hoja = nullptr;
    // The task stays in a local until it is awaited below; it carries the form's result and must
    // not be dropped while the sheet is open.
    auto tarea = abrirLaFicha(hoja);
    ASSERT_NE(hoja, nullptr);
    const auto tocar = [&](const char* clave) {
        ASSERT_TRUE(pulsarEn(hoja, clave)) << clave;
    };
    tocar("especialidad-Nutrición");
    tocar("especialidades-otra");
    auto* campo = requerido<QLineEdit>(hoja, "especialidad-nueva");
    campo->setText(QStringLiteral("Medicina deportiva"));
    // Enter adds the name and leaves the form's own button alone.
    QTest::keyClick(campo, Qt::Key_Return);
    // Return in a dialog can trigger its default button. A count of zero shows that the key was
    // used up by the field and the form wasn't saved.
    EXPECT_EQ(en_pantalla::pedidasA(e.server, "PUT", "/api/admin/agenda/profesionales/p1/ficha"),
              0u);
    EXPECT_TRUE(hoja->isVisible());
    tocar("especialidad-Pediatría");
    tocar("especialidad-Pediatría");
    requerido<QPushButton>(hoja, "ficha-profesional-guardar")->click();
    EXPECT_EQ(esperar(tarea), true);
    // Takes the last PUT, whatever its path; the form's save is the one PUT this test expects.
    const std::optional<Peticion> put =
        ultimaPeticion(e.server, [](const Peticion& p) { return p.method == "PUT"; });
    ASSERT_TRUE(put.has_value());
    // Comparing parsed arrays ignores spacing but not order, which is the point of the test.
    EXPECT_EQ(Json::parse(put->body)["especialidades"],
              Json::parse(R"(["Nutrición","Medicina deportiva","Pediatría"])"));
}

// The demo practice's list in the professional form, and the whole catalogue, for review.
class SelectorEspecialidadesDemoTest : public SelectorEspecialidadesTest {
protected:
    // The base comes first because it logs in and opens the window; the sample data is served
    // after that, before the test loads either holder.
    void SetUp() override {
        SelectorEspecialidadesTest::SetUp();
        servirDatosDeMuestra(e.server, QStringLiteral(MARVESSA_DATOS_DEMO));
    }
};

TEST_F(SelectorEspecialidadesDemoTest, Screenshots) {
    // A fixed size keeps the pictures comparable between runs.
    ventana->resize(1100, 900);
    AppSheet* hoja = nullptr;
    auto tarea = abrirLaFicha(hoja);
    ASSERT_NE(hoja, nullptr);
    ASSERT_TRUE(pulsarEn(hoja, "especialidades-otra"));
    auto* campo = requerido<QLineEdit>(hoja, "especialidad-nueva");
    campo->setText(QStringLiteral("Odontopediatría"));
    ASSERT_TRUE(pulsarEn(hoja, "especialidad-anadir"));
    // Adding a name closes the field, so it is opened again before the unfinished text is typed.
    // The picture then shows the field in use.
    ASSERT_TRUE(pulsarEn(hoja, "especialidades-otra"));
    requerido<QLineEdit>(hoja, "especialidad-nueva")->setText(QStringLiteral("Medicina dep"));
    // Lets pending layout and painting finish before the capture; there is no single state to wait
    // for.
    bombearHasta([] { return false; }, 150);
    en_pantalla::capturar(ventana.get(), "selector-especialidades.png");

    ASSERT_TRUE(pulsarEn(hoja, "especialidades-mas"));
    AppSheet* catalogo = en_pantalla::hojaEn(ventana.get(), "catalogo-completo");
    ASSERT_NE(catalogo, nullptr);
    bombearHasta([] { return false; }, 150);
    en_pantalla::capturar(ventana.get(), "especialidades-catalogo.png");
    escribirEn(requerido<QLineEdit>(catalogo, "especialidades-buscar"), QStringLiteral("zzz"));
    bombearHasta([] { return false; }, 100);
    en_pantalla::capturar(ventana.get(), "especialidades-catalogo-vacio.png");
    const QPointer<AppSheet> cerrada(catalogo);
    requerido<QPushButton>(catalogo, "catalogo-cerrar")->click();
    // The catalogue lies over the form, so it has to be gone before the form's own button is
    // pressed.
    ASSERT_TRUE(hasta([&] { return !cerrada || !cerrada->isVisible(); }));
    requerido<QPushButton>(hoja, "ficha-profesional-cancelar")->click();
    // Waits for the cancelled form to finish before its task and sheet pointer go out of scope.
    esperar(tarea);
}

}  // namespace
