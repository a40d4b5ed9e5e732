// The patient identification dialog and the change reason dialog, against the loopback server
// and the real offline store on a clock set by hand: the field rules, what each path sends,
// when a correction asks for its reason, and what a refused save shows.
#include "presentation/screens/historia/identificacion_dialog.h"

#include "core/theme/app_theme.h"
#include "data/datasources/historia_remote_datasource.h"
#include "domain/entities/ficha_clinica.h"
#include "presentation/screens/historia/formularios.h"
#include "presentation/widgets/campos.h"

#include "en_pantalla.h"
#include "entorno.h"
#include "widgets.h"

#include <QAbstractButton>
#include <QCalendarWidget>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;
using en_pantalla::hojaEn;
using en_pantalla::pedidasA;

// The add dialog POSTs here, and several tests count requests to this route to prove that nothing
// was sent.
constexpr const char* kPacientes = "/api/admin/historia/pacientes";
// The edit dialog PUTs here. The p1 in the path is the id that fichaDeAna() carries, so the two
// must change together.
constexpr const char* kIdentificacionDeP1 = "/api/admin/historia/pacientes/p1/identificacion";
const char* const kNoValida = "Esa cédula no es válida. Revisa los dígitos.";
const char* const kSoloLetras = "Solo letras y números, de 4 a 20.";

// Lets a table of cases write nullptr for "no error expected". A null pointer becomes nullopt,
// while an empty string would stay a present, empty text and would not compare equal to nullopt.
std::optional<QString> textoONada(const char* t) {
    return t ? std::optional<QString>(QString::fromUtf8(t)) : std::nullopt;
}

// Without a request the result is a null Json, so a test that looks for a key or an object fails
// on its own check instead of reading an absent body.
Json cuerpoEnviado(const std::optional<Peticion>& peticion) {
    return peticion ? Json::parse(peticion->body) : Json();
}

// Keeps the keys in the order the object yields them, because the tests check positions as well as
// presence: the id first, the date tenth, the reason last.
std::vector<std::string> clavesDe(const Json& objeto) {
    std::vector<std::string> claves;
    for (const auto& [clave, valor] : objeto.items()) {
        claves.push_back(clave);
    }
    return claves;
}

// A file that holds a value in most fields: the second name and the ethnicity are missing.
HcFicha fichaDeAna() {
    HcFicha ficha;
    ficha.id = QStringLiteral("p1");
    ficha.nombre = QStringLiteral("Ana Vera Loor");
    ficha.cedula = QStringLiteral("1710034065");
    ficha.tipoDocumento = QStringLiteral("cedula");
    ficha.primerNombre = QStringLiteral("Ana");
    ficha.primerApellido = QStringLiteral("Vera");
    ficha.segundoApellido = QStringLiteral("Loor");
    // The stored date carries a time on purpose. The dialog shows only the day, so this text
    // reveals whether a save sends back what was stored or a date rebuilt from the day.
    ficha.fechaNacimiento = QStringLiteral("2024-03-15T05:00:00Z");
    ficha.sexo = QStringLiteral("mujer");
    return ficha;
}

// What the dialog starts with for fichaDeAna().
FormularioDeIdentificacion comoEnLaFicha() {
    return {.tipo = QStringLiteral("cedula"),
            .documento = QStringLiteral("1710034065"),
            .primerNombre = QStringLiteral("Ana"),
            .primerApellido = QStringLiteral("Vera"),
            .segundoApellido = QStringLiteral("Loor"),
            .nacimiento = QDate(2024, 3, 15),
            .sexo = QStringLiteral("mujer")};
}

// Both rules receive the text as typed, so the check has to normalise for itself. A row with a
// null error is a number that passes.
TEST(IdentificacionReglas, TheNumberIsNormalisedAndCheckedByItsKind) {
    struct Caso {
        const char* tipo;
        const char* escrito;
        const char* normal;
        const char* error;
    };
    const char* const kFalta = "Falta el número del documento.";
    // The rows sit on the edges of each rule. For a passport, 3 characters fail, 20 pass and 21
    // fail; blanks, tabs, dots and hyphens drop out, but a slash or an accented letter stays and
    // is refused. For a cédula, "CI -" leaves no digits and so counts as missing, not as 0 of 10.
    // The number 1710034066 passes as refugiado, one digit away from the valid cédula 1710034065,
    // since that kind is held only to the letters and digits rule.
    const Caso casos[] = {
        {"cedula", "010203040-5", "0102030405", kNoValida},
        {"cedula", " 171.003.406-5 ", "1710034065", nullptr},
        {"cedula", "17100", "17100", "Son 10 dígitos (van 5)."},
        {"cedula", "", "", kFalta},
        {"cedula", "CI -", "", kFalta},
        {"pasaporte", "ab 12.3-4", "AB1234", nullptr},
        {"pasaporte", "ab\t12", "AB12", nullptr},
        {"pasaporte", "AB1", "AB1", kSoloLetras},
        {"pasaporte", "A1234567890123456789", "A1234567890123456789", nullptr},
        {"pasaporte", "A12345678901234567890", "A12345678901234567890", kSoloLetras},
        {"pasaporte", "ÁB12", "ÁB12", kSoloLetras},
        {"pasaporte", "AB/12", "AB/12", kSoloLetras},
        {"pasaporte", " . - ", "", kFalta},
        {"refugiado", "x-1 2.3", "X123", nullptr},
        {"refugiado", "1710034066", "1710034066", nullptr},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(std::string(c.tipo) + " " + c.escrito);
        const QString tipo = QString::fromUtf8(c.tipo);
        const QString escrito = QString::fromUtf8(c.escrito);
        EXPECT_EQ(documentoNormalizado(tipo, escrito), QString::fromUtf8(c.normal));
        EXPECT_EQ(errorDelDocumento(tipo, escrito), textoONada(c.error));
    }
}

// Only the leading year, month and day count, so a time after them is ignored. A day past the end
// of its month rolls over: February 2023 has 28 days, so 2023-02-30 reads as 2 March. Another
// layout, an empty text and no text all give no date.
TEST(IdentificacionReglas, TheStoredBirthDateIsReadByItsLeadingDate) {
    const std::pair<std::optional<QString>, std::optional<QDate>> casos[] = {
        {QStringLiteral("2024-03-15"), QDate(2024, 3, 15)},
        {QStringLiteral("2024-03-15T05:00:00Z"), QDate(2024, 3, 15)},
        {QStringLiteral("2023-02-30"), QDate(2023, 3, 2)},
        {QStringLiteral("1900-01-01"), QDate(1900, 1, 1)},
        {QStringLiteral("15/03/2024"), std::nullopt},
        {QString(), std::nullopt},
        {std::nullopt, std::nullopt},
    };
    for (const auto& [guardado, dia] : casos) {
        // Gives the absent value a visible name in the trace, so that its row can be told from the
        // one holding an empty string.
        SCOPED_TRACE(guardado.value_or(QStringLiteral("(none)")).toStdString());
        EXPECT_EQ(diaDeNacimiento(guardado), dia);
    }
}

// Each case alters the file, the form or both, then asks whether saving would overwrite something
// already held. Values are compared after trimming and normalising, so a hyphen or outer blanks
// change nothing.
TEST(IdentificacionReglas, OnlyChangingAValueTheFileHeldIsACorrection) {
    using Cambio = std::function<void(HcFicha&, FormularioDeIdentificacion&)>;
    struct Caso {
        const char* nombre;
        Cambio cambio;
        bool corrige;
    };
    // For names, birth date and ethnicity, filling a gap is not a correction, while blanking a
    // held value is. The document number differs: with the file's number empty, a typed one still
    // counts. A stored date that cannot be read still counts as held, so picking a day over
    // "marzo" is a correction.
    const Caso casos[] = {
        {"nothing changed", [](HcFicha&, FormularioDeIdentificacion&) {}, false},
        {"the same number typed with a hyphen",
         [](HcFicha&, FormularioDeIdentificacion& f) { f.documento = u"171003406-5"_qs; }, false},
        {"another number",
         [](HcFicha&, FormularioDeIdentificacion& f) { f.documento = u"0926687856"_qs; }, true},
        {"a number where the file had none",
         [](HcFicha& h, FormularioDeIdentificacion&) { h.cedula.clear(); }, true},
        {"another kind", [](HcFicha&, FormularioDeIdentificacion& f) { f.tipo = u"pasaporte"_qs; },
         true},
        {"the first name with blanks around",
         [](HcFicha&, FormularioDeIdentificacion& f) { f.primerNombre = u" Ana "_qs; }, false},
        {"another first name",
         [](HcFicha&, FormularioDeIdentificacion& f) { f.primerNombre = u"Ana María"_qs; }, true},
        {"a second name the file lacked",
         [](HcFicha&, FormularioDeIdentificacion& f) { f.segundoNombre = u"María"_qs; }, false},
        {"a held surname blanked",
         [](HcFicha&, FormularioDeIdentificacion& f) { f.primerApellido = u"  "_qs; }, true},
        {"a held second surname dropped by the box",
         [](HcFicha&, FormularioDeIdentificacion& f) { f.sinSegundoApellido = true; }, true},
        {"a second surname typed where the file had none",
         [](HcFicha& h, FormularioDeIdentificacion&) { h.segundoApellido.reset(); }, false},
        {"another birth date",
         [](HcFicha&, FormularioDeIdentificacion& f) { f.nacimiento = QDate(2024, 3, 16); }, true},
        {"a stored date that does not read, none chosen",
         [](HcFicha& h, FormularioDeIdentificacion& f) {
             // The stored text yields no day and the form has none either, so both sides agree and
             // the unreadable text is not taken as changed.
             h.fechaNacimiento = u"15/03/2024"_qs;
             f.nacimiento.reset();
         },
         false},
        {"a date picked over a stored one that does not read",
         [](HcFicha& h, FormularioDeIdentificacion&) { h.fechaNacimiento = u"marzo"_qs; }, true},
        {"a date where the file had none",
         [](HcFicha& h, FormularioDeIdentificacion&) { h.fechaNacimiento.reset(); }, false},
        {"another sex", [](HcFicha&, FormularioDeIdentificacion& f) { f.sexo = u"hombre"_qs; },
         true},
        {"an ethnicity the file lacked",
         [](HcFicha&, FormularioDeIdentificacion& f) { f.etnia = u"mestizo"_qs; }, false},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nombre);
        HcFicha ficha = fichaDeAna();
        FormularioDeIdentificacion formulario = comoEnLaFicha();
        // Works on copies made afresh for this case, so one row's change cannot leak into the
        // next.
        c.cambio(ficha, formulario);
        EXPECT_EQ(corrigeLaIdentificacion(ficha, formulario), c.corrige);
    }
}

// The map holds the nine identification keys and neither date nor reason. The body of an edit is
// that map followed by the date and, only for a correction, the reason.
TEST(IdentificacionReglas, TheMapAndTheBodyOfAnEdit) {
    // Chosen so that each kind of empty value shows up: a second name of blanks and an unset sex
    // both become null, and the ticked box turns the surname "Loor" into null although the text is
    // still there.
    FormularioDeIdentificacion nuevo{.tipo = u"pasaporte"_qs,
                                     .documento = u"ab 12.3-4"_qs,
                                     .primerNombre = u"  Ana "_qs,
                                     .segundoNombre = u"   "_qs,
                                     .primerApellido = u"Vera"_qs,
                                     .segundoApellido = u"Loor"_qs,
                                     .sinSegundoApellido = true,
                                     .etnia = u"montubio"_qs};
    const Json mapa = mapaDeIdentificacion(nuevo);
    // A list comparison, so it fixes the order of the keys and not just their presence.
    EXPECT_EQ(clavesDe(mapa),
              (std::vector<std::string>{"tipoDocumento", "documento", "primerNombre",
                                        "segundoNombre", "primerApellido", "segundoApellido",
                                        "sinSegundoApellido", "sexo", "etnia"}));
    EXPECT_EQ(mapa, j(R"({"tipoDocumento":"pasaporte","documento":"AB1234","primerNombre":"Ana",
        "segundoNombre":null,"primerApellido":"Vera","segundoApellido":null,
        "sinSegundoApellido":true,"sexo":null,"etnia":"montubio"})"));

    struct Caso {
        const char* nombre;
        std::optional<QString> guardada;
        std::optional<QDate> elegida;
        const char* apellido;
        Json fecha;
        bool conMotivo;
    };
    // The date sent depends on whether the day changed. With 2024-03-15T05:00:00Z stored, choosing
    // 15 March returns that whole text and choosing 1 April sends 2024-04-01 with a reason. Text
    // that does not read is returned as it was when no day is chosen, so an unrelated save does
    // not erase it.
    const Caso casos[] = {
        {"the stored text goes back while the date is the same", u"2024-03-15T05:00:00Z"_qs,
         QDate(2024, 3, 15), "Vera", "2024-03-15T05:00:00Z", false},
        {"a new date goes as a day and asks a reason", u"2024-03-15T05:00:00Z"_qs,
         QDate(2024, 4, 1), "Vera", "2024-04-01", true},
        {"a stored text that does not read goes back unchanged", u"15/03/2024"_qs, std::nullopt,
         "Vera", "15/03/2024", false},
        {"no date stored and none chosen is null", std::nullopt, std::nullopt, "Vera", Json(),
         false},
        {"a first date fills the file without a reason", std::nullopt, QDate(1990, 1, 1), "Vera",
         "1990-01-01", false},
        {"a changed surname carries the reason", u"2024-03-15"_qs, QDate(2024, 3, 15), "Vero",
         "2024-03-15", true},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nombre);
        HcFicha ficha = fichaDeAna();
        ficha.fechaNacimiento = c.guardada;
        FormularioDeIdentificacion f = comoEnLaFicha();
        f.nacimiento = c.elegida;
        f.primerApellido = QString::fromUtf8(c.apellido);
        // A reason is handed over in every case, so the rows without motivoCambio prove that the
        // body itself decides to leave it out.
        const Json cuerpo = cuerpoDeIdentificacion(ficha, f, u"  error de tipeo "_qs);
        EXPECT_EQ(cuerpo["fechaNacimiento"], c.fecha);
        EXPECT_EQ(cuerpo.contains("motivoCambio"), c.conMotivo);
        if (c.conMotivo) {
            EXPECT_EQ(cuerpo["motivoCambio"], "error de tipeo");
            EXPECT_EQ(clavesDe(cuerpo).back(), "motivoCambio");
        }
        // The nine keys of the map take positions 0 to 8, which puts the date at 9 whether or not
        // a reason follows.
        EXPECT_EQ(clavesDe(cuerpo)[9], "fechaNacimiento");
    }
}

// Runs the dialogs inside a real window. A test starts a dialog as a coroutine and keeps its task,
// finds the sheet within the window, acts on it as a user would, and then waits on the task for
// the result.
class IdentificacionTest : public ConUsuario {
protected:
    void SetUp() override {
        // The base set-up goes first because the server used further down belongs to it.
        ConUsuario::SetUp();
        AppTheme::light().apply(*qApp);
        ventana = std::make_unique<QWidget>();
        showWidget(ventana.get(), QSize(1280, 900));
        ventana->activateWindow();
        // Qt reports a widget as focused only while its window is active, and the tests check
        // focus and send keys. A failure here ends the set-up, and GoogleTest then skips the test
        // body.
        ASSERT_TRUE(QTest::qWaitForWindowActive(ventana.get()));
        e.server.on("GET", "/api/admin/historia/pacientes/p1",
                    Respuesta{.body = R"({"data":{"paciente":{"id":"p1"}}})"});
    }

    void TearDown() override {
        // The sheets are children of the window, so they are destroyed with it before the base
        // class takes down what they were working with.
        ventana.reset();
        ConUsuario::TearDown();
    }

    // The result is empty when the user leaves the dialog, and otherwise holds the id of the file
    // to go on with: the new one, or the existing one opened after a conflict.
    QCoro::Task<std::optional<ResultadoAlta>> alta(QString nombre = {}) {
        return altaDePacienteMsp(ventana.get(), historia, std::move(nombre), e.reloj);
    }

    // The tests see true for a saved edit and nullopt for one that was abandoned.
    QCoro::Task<std::optional<bool>> editar(HcFicha ficha) {
        return editarIdentificacion(ventana.get(), historia, std::move(ficha), e.reloj);
    }

    // Key by key; what QTest cannot type (accents) goes in as a paste would.
    void escribir(QWidget* raiz, const char* campo, const char* valor) {
        auto* linea = requerido<QLineEdit>(raiz, campo);
        const QString texto = QString::fromUtf8(valor);
        // One character beyond ASCII sends the whole text down the paste route: "Ana" is typed key
        // by key, "María" is inserted in one go.
        if (std::all_of(texto.begin(), texto.end(), [](QChar c) { return c.unicode() < 128; })) {
            escribirEn(linea, texto);
            return;
        }
        // An insert goes in at the cursor and keeps the rest, so the old text has to be removed
        // first.
        linea->clear();
        linea->insert(texto);
    }

    void pulsar(QWidget* raiz, const char* boton) {
        auto* b = requerido<QAbstractButton>(raiz, boton);
        // A fatal check leaves only this helper, not the test that called it, and needs a function
        // that returns void.
        ASSERT_NE(b, nullptr);
        QTest::mouseClick(b, Qt::LeftButton);
    }

    // Chooses the entry with that key as the user does, from the keyboard.
    void elegir(QWidget* raiz, const char* combo, const char* clave) {
        auto* c = requerido<QComboBox>(raiz, combo);
        // Searches the data stored with each entry, not the text shown. An unknown key gives -1,
        // and the next check stops there.
        const int indice = c->findData(QString::fromUtf8(clave));
        ASSERT_GE(indice, 0) << clave;
        c->setFocus();
        // The combo is first set to a neighbour so that the final step is a real key press, which
        // Qt reports as a user's choice. For index 2 it starts at 1 and presses Down; index 0 has
        // nothing before it, so it starts at 1 and presses Up.
        if (indice == 0) {
            c->setCurrentIndex(1);
            QTest::keyClick(c, Qt::Key_Up);
        } else {
            c->setCurrentIndex(indice - 1);
            QTest::keyClick(c, Qt::Key_Down);
        }
        EXPECT_EQ(c->currentIndex(), indice);
    }

    // The text under a field; empty while it is hidden.
    QString errorDe(QWidget* raiz, const char* campo) {
        // Relies on the naming rule that the message under a field bears the field's name plus
        // "-error", as in "id-documento-error".
        auto* linea = requerido<QLabel>(raiz, (std::string(campo) + "-error").c_str());
        return linea && linea->isVisible() ? linea->text() : QString();
    }

    // The reason field is on view exactly when the dialog treats the form as a correction, so its
    // visibility stands for that decision.
    bool pideMotivo(QWidget* raiz) { return requerido<QLineEdit>(raiz, "id-motivo")->isVisible(); }

    HistoriaRemoteDataSource historia{e.api};
    std::unique_ptr<QWidget> ventana;
};

// Covers the add dialog from opening to cancelling: what has focus, which fields belong to adding,
// and that the checks stay silent until the first press and run live after it.
TEST_F(IdentificacionTest, AnEmptyAddShowsTheThreeErrorsAndSendsNothing) {
    auto tarea = alta();
    AppSheet* hoja = hojaEn(ventana.get(), "identificacion");
    ASSERT_NE(hoja, nullptr);
    EXPECT_TRUE(requerido<QLineEdit>(hoja, "id-primer-nombre")->hasFocus());
    EXPECT_TRUE(requerido<QLineEdit>(hoja, "id-telefono")->isVisible());
    EXPECT_FALSE(pideMotivo(hoja)) << "creating corrects nothing";
    EXPECT_EQ(requerido<QPushButton>(hoja, "id-guardar")->text(), QStringLiteral("Agregar"));
    EXPECT_EQ(requerido<QPushButton>(hoja, "id-nacimiento")->text(),
              QStringLiteral("Fecha de nacimiento"));
    EXPECT_EQ(errorDe(hoja, "id-documento"), QString()) << "nothing before Agregar is pressed";

    // One press reports all the missing fields together instead of stopping at the first.
    pulsar(hoja, "id-guardar");
    EXPECT_EQ(errorDe(hoja, "id-documento"), QStringLiteral("Falta el número del documento."));
    EXPECT_EQ(errorDe(hoja, "id-primer-nombre"), QStringLiteral("Obligatorio."));
    EXPECT_EQ(errorDe(hoja, "id-primer-apellido"), QStringLiteral("Obligatorio."));
    EXPECT_TRUE(requerido<QLineEdit>(hoja, "id-documento")->property("error").toBool());
    // Leaves time for a wrongly sent request to arrive; without the pause a count of zero would
    // prove little.
    QTest::qWait(50);
    EXPECT_EQ(pedidasA(e.server, "POST", kPacientes), 0u);
    // A blocked form must not reach the offline queue either, from where it could be sent later.
    EXPECT_TRUE(cola().empty());
    en_pantalla::capturar(ventana.get(), "identificacion.png");
    // On a phone-wide window the pairs stand one over the other.
    ventana->resize(360, 900);
    // Lets the layout settle at the new width before the picture is taken.
    QTest::qWait(50);
    en_pantalla::capturar(ventana.get(), "identificacion-estrecha.png");
    ventana->resize(1280, 900);

    // The errors follow the typing once shown.
    escribir(hoja, "id-primer-nombre", "Ana");
    escribir(hoja, "id-documento", "17100");
    // No second press took place: typing alone cleared one message and replaced the other.
    EXPECT_EQ(errorDe(hoja, "id-primer-nombre"), QString());
    EXPECT_EQ(errorDe(hoja, "id-documento"), QStringLiteral("Son 10 dígitos (van 5)."));
    pulsar(hoja, "id-cancelar");
    EXPECT_EQ(esperar(tarea, 5000), std::nullopt);
}

// Each case opens the dialog with a suggested name, fills it in and compares the whole body sent,
// so an extra or missing key fails too.
TEST_F(IdentificacionTest, AddingSendsTheNormalisedIdentification) {
    e.server.on("POST", kPacientes, Respuesta{.body = R"({"data":{"id":"p5"}})"});
    struct Caso {
        const char* nombre;
        const char* sugerido;
        std::function<void(QWidget*)> llenar;
        const char* primerNombre;
        Json enviado;
    };
    // Absent values do not all travel alike. With no phone or birth date, as in the second case,
    // contacto and fechaNacimiento are left out, while an empty second name, sex or ethnicity is
    // sent as null. Of the suggested "Ana María Vera" only "Ana" reaches the first name field, and
    // the rest is left to the user.
    const Caso casos[] = {
        {"a cédula with a hyphen, a phone, a sex and a birth date", "Ana María Vera",
         [this](QWidget* hoja) {
             escribir(hoja, "id-documento", "171003406-5");
             escribir(hoja, "id-primer-apellido", "Vera");
             // Typed with blanks around it to show that the phone is trimmed before it is sent.
             escribir(hoja, "id-telefono", " 0991234567 ");
             pulsar(hoja, "id-sexo-intersexual");
             pulsar(hoja, "id-nacimiento");
             AppSheet* fecha = hojaEn(ventana.get(), "id-nacimiento-fecha");
             ASSERT_NE(fecha, nullptr);
             auto* calendario = requerido<QCalendarWidget>(fecha, "id-nacimiento-fecha-calendario");
             EXPECT_EQ(calendario->minimumDate(), QDate(1900, 1, 1));
             // The last day allowed comes from the test's own clock in local time, so the check
             // does not depend on the day it runs.
             EXPECT_EQ(calendario->maximumDate(), e.reloj.ahora().toLocalTime().date());
             // With no date chosen yet, the calendar opens on this day instead of today.
             EXPECT_EQ(calendario->selectedDate(), QDate(1990, 1, 1));
             calendario->setSelectedDate(QDate(1985, 6, 2));
             pulsar(fecha, "id-nacimiento-fecha-aceptar");
             // The chosen day may reach the button only once the event loop has run, so this waits
             // for the text instead of reading it at once.
             EXPECT_TRUE(waitFor([&] {
                 return requerido<QPushButton>(hoja, "id-nacimiento")->text() ==
                        QStringLiteral("Nació el 2/6/1985");
             }));
         },
         "Ana",
         j(R"({"contacto":"0991234567","fechaNacimiento":"1985-06-02","tipoDocumento":"cedula",
              "documento":"1710034065","primerNombre":"Ana","segundoNombre":null,
              "primerApellido":"Vera","segundoApellido":null,"sinSegundoApellido":false,
              "sexo":"intersexual","etnia":null})")},
        {"a passport in lower case, no second surname, an ethnicity", "",
         [this](QWidget* hoja) {
             auto* numero = requerido<QLineEdit>(hoja, "id-documento");
             EXPECT_EQ(numero->inputMethodHints(), Qt::ImhFormattedNumbersOnly);
             escribir(hoja, "id-documento", "ab 12.3-4");
             // Pressing with a passport number under the cédula kind turns the live messages on.
             // Letters and separators fall away from "ab 12.3-4", which leaves 1234, hence "van
             // 4".
             pulsar(hoja, "id-guardar");
             EXPECT_EQ(errorDe(hoja, "id-documento"), QStringLiteral("Son 10 dígitos (van 4)."));
             // The kind switches the keyboard and the check at once; the text stays.
             elegir(hoja, "id-tipo", "pasaporte");
             EXPECT_EQ(numero->inputMethodHints(), Qt::ImhUppercaseOnly);
             EXPECT_EQ(numero->text(), QStringLiteral("ab 12.3-4"));
             EXPECT_EQ(errorDe(hoja, "id-documento"), QString());
             escribir(hoja, "id-primer-nombre", " Luis ");
             escribir(hoja, "id-segundo-nombre", "Alberto");
             escribir(hoja, "id-primer-apellido", "Paz");
             escribir(hoja, "id-segundo-apellido", "Mora");
             // Ticked after "Mora" was typed, to show that the box empties and locks the field and
             // that the surname goes out as null.
             pulsar(hoja, "id-sin-segundo");
             auto* segundo = requerido<QLineEdit>(hoja, "id-segundo-apellido");
             EXPECT_EQ(segundo->text(), QString());
             EXPECT_FALSE(segundo->isEnabled());
             elegir(hoja, "id-etnia", "afroecuatoriano");
         },
         "", j(R"({"tipoDocumento":"pasaporte","documento":"AB1234","primerNombre":"Luis",
              "segundoNombre":"Alberto","primerApellido":"Paz","segundoApellido":null,
              "sinSegundoApellido":true,"sexo":null,"etnia":"afroecuatoriano"})")},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nombre);
        e.server.limpiar();
        auto tarea = alta(QString::fromUtf8(c.sugerido));
        AppSheet* hoja = hojaEn(ventana.get(), "identificacion");
        ASSERT_NE(hoja, nullptr);
        EXPECT_EQ(requerido<QLineEdit>(hoja, "id-primer-nombre")->text(),
                  QString::fromUtf8(c.primerNombre));
        c.llenar(hoja);
        pulsar(hoja, "id-guardar");
        const std::optional<ResultadoAlta> creado = esperar(tarea, 5000);
        ASSERT_TRUE(creado);
        // The id returned is the one in the server's answer, not the one the dialog put in the
        // request.
        EXPECT_EQ(creado->id, QStringLiteral("p5"));
        Json cuerpo = cuerpoEnviado(ultima("POST", kPacientes));
        ASSERT_TRUE(cuerpo.is_object());
        EXPECT_EQ(clavesDe(cuerpo).front(), "id") << "the id made here comes first";
        // The id is generated for each add, so its value cannot be written in the table; it is
        // removed once its position has been checked.
        cuerpo.erase("id");
        EXPECT_EQ(cuerpo, c.enviado);
        // Gives the event loop a turn, so that whatever the closed sheet left pending is done
        // before the next case looks for a sheet of the same name.
        QTest::qWait(0);
    }
}

TEST_F(IdentificacionTest, AnAddQueuedOfflineCountsAsSaved) {
    e.server.bajar();
    auto tarea = alta(QStringLiteral("Rosa"));
    AppSheet* hoja = hojaEn(ventana.get(), "identificacion");
    ASSERT_NE(hoja, nullptr);
    escribir(hoja, "id-documento", "1710034065");
    escribir(hoja, "id-primer-apellido", "Quispe");
    pulsar(hoja, "id-guardar");
    // The limit is longer than elsewhere because the save has to find the server unreachable
    // before it turns to the queue.
    const std::optional<ResultadoAlta> creado = esperar(tarea, 20000);
    ASSERT_TRUE(creado);
    const std::vector<OperacionGuardada> enCola = cola();
    ASSERT_EQ(enCola.size(), 1u);
    // The caller gets the same id that waits in the queue, so the patient can be referred to
    // before the server knows of it.
    EXPECT_EQ(QString::fromStdString(cuerpoEncolado(enCola[0])["id"].get<std::string>()),
              creado->id);
    EXPECT_EQ(enCola[0].descripcion, QStringLiteral("Ficha de Rosa Quispe (documento 1710034065)"));
}

// A refusal leaves the dialog open with what was typed. Only the conflict, whose answer names the
// id of the other file, also offers to open that file.
TEST_F(IdentificacionTest, ARefusedAddKeepsTheDialogAndAConflictOffersTheOtherFile) {
    struct Caso {
        const char* nombre;
        Respuesta respuesta;
        const char* mensaje;
        bool abrirFicha;
    };
    // The delay on the first answer keeps the save under way long enough to see the buttons
    // disabled. Its message contains tags so that the test can tell whether they are shown as
    // plain characters.
    const Caso casos[] = {
        {"another patient holds the number",
         Respuesta{.status = 409,
                   .body = R"({"message":"Ya hay un paciente con ese documento: <b>Rosa</b>.",
                               "errors":{"id":"p9"}})",
                   .delay = 300ms},
         "Ya hay un paciente con ese documento: <b>Rosa</b>.", true},
        {"a server error", Respuesta{.status = 500, .body = R"({"message":"Falló el servidor."})"},
         "Falló el servidor.", false},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nombre);
        e.server.on("POST", kPacientes, c.respuesta);
        auto tarea = alta(QStringLiteral("Rosa"));
        AppSheet* hoja = hojaEn(ventana.get(), "identificacion");
        ASSERT_NE(hoja, nullptr);
        escribir(hoja, "id-documento", "1710034065");
        escribir(hoja, "id-primer-apellido", "Quispe");
        pulsar(hoja, "id-guardar");
        // Only the delayed answer leaves a moment to observe this; the other may already have
        // arrived.
        if (c.respuesta.delay > 0ms) {
            EXPECT_FALSE(requerido<QPushButton>(hoja, "id-guardar")->isEnabled());
            EXPECT_FALSE(requerido<QPushButton>(hoja, "id-cancelar")->isEnabled());
        }
        auto* caja = esperarVisible<CajaDeError>(hoja, "id-error");
        ASSERT_NE(caja, nullptr);
        EXPECT_EQ(caja->texto(), QString::fromUtf8(c.mensaje));
        for (const QLabel* l : caja->findChildren<QLabel*>()) {
            // Labels without text are passed over, since their format affects nothing the user
            // reads.
            if (!l->text().isEmpty()) {
                EXPECT_EQ(l->textFormat(), Qt::PlainText);
            }
        }
        EXPECT_EQ(requerido<QPushButton>(hoja, "id-abrir-ficha")->isVisible(), c.abrirFicha);
        EXPECT_TRUE(requerido<QPushButton>(hoja, "id-guardar")->isEnabled());
        EXPECT_EQ(requerido<QLineEdit>(hoja, "id-primer-apellido")->text(),
                  QStringLiteral("Quispe"));
        EXPECT_TRUE(cola().empty()) << "a server's answer is not queued";
        if (c.abrirFicha) {
            pulsar(hoja, "id-abrir-ficha");
            // Opening the other file ends the dialog with the same kind of result as a save, here
            // with p9 taken from errors.id.
            const std::optional<ResultadoAlta> abierta = esperar(tarea, 5000);
            ASSERT_TRUE(abierta);
            EXPECT_EQ(abierta->id, QStringLiteral("p9"));
        } else {
            pulsar(hoja, "id-cancelar");
            EXPECT_EQ(esperar(tarea, 5000), std::nullopt);
        }
        QTest::qWait(0);
    }
}

TEST_F(IdentificacionTest, AnAnswerAfterTheDialogClosedIsDropped) {
    e.server.on("POST", kPacientes, Respuesta{.body = R"({"data":{"id":"p2"}})", .delay = 500ms});
    auto tarea = alta(QStringLiteral("Rosa"));
    AppSheet* hoja = hojaEn(ventana.get(), "identificacion");
    ASSERT_NE(hoja, nullptr);
    escribir(hoja, "id-documento", "1710034065");
    escribir(hoja, "id-primer-apellido", "Quispe");
    pulsar(hoja, "id-guardar");
    // The request has to be at the server before the dialog closes; otherwise the test would only
    // cover a save that never started.
    ASSERT_TRUE(e.server.esperarPeticiones(1));
    QTest::keyClick(requerido<QLineEdit>(hoja, "id-documento"), Qt::Key_Escape);
    // The save was still waiting for its answer, yet closing ends the task with no result, and the
    // p2 that comes later is not reported.
    EXPECT_EQ(esperar(tarea, 5000), std::nullopt);
    // Longer than the 500 ms delay, so the answer arrives while the dialog is already gone.
    QTest::qWait(800);
    EXPECT_EQ(ventana->findChild<AppSheet*>(), nullptr);
}

TEST_F(IdentificacionTest, ChangingAHeldSurnameAsksForAReasonUntilUndone) {
    e.server.on("PUT", kIdentificacionDeP1, Respuesta{.body = "{}"});
    HcFicha ficha = fichaDeAna();
    // Empties the second surname so that one test can set filling a gap against changing a held
    // value.
    ficha.segundoApellido.reset();
    auto tarea = editar(ficha);
    AppSheet* hoja = hojaEn(ventana.get(), "identificacion");
    ASSERT_NE(hoja, nullptr);
    EXPECT_EQ(requerido<QPushButton>(hoja, "id-guardar")->text(), QStringLiteral("Guardar"));
    // The phone belongs to adding only. This lookup is used because not finding the field is the
    // expected outcome.
    EXPECT_EQ(findByName<QLineEdit>(hoja, QStringLiteral("id-telefono")), nullptr);
    EXPECT_TRUE(requerido<QPushButton>(hoja, "id-sexo-mujer")->isChecked());
    EXPECT_FALSE(pideMotivo(hoja));

    escribir(hoja, "id-segundo-apellido", "Loor");
    EXPECT_FALSE(pideMotivo(hoja)) << "filling an empty surname corrects nothing";
    escribir(hoja, "id-primer-apellido", "Vero");
    ASSERT_TRUE(pideMotivo(hoja));
    EXPECT_EQ(requerido<QLabel>(hoja, "id-motivo-etiqueta")->text(),
              QStringLiteral("Motivo del cambio *"));
    // The first press has no reason to send, so it must show the message and hold back the
    // request.
    pulsar(hoja, "id-guardar");
    EXPECT_EQ(errorDe(hoja, "id-motivo"), QStringLiteral("Di por qué se corrige."));
    QTest::qWait(50);
    EXPECT_EQ(pedidasA(e.server, "PUT", kIdentificacionDeP1), 0u);

    // The form is compared with the stored file and not with the previous text, so typing the old
    // surname again withdraws the question.
    escribir(hoja, "id-primer-apellido", "Vera");
    EXPECT_FALSE(pideMotivo(hoja)) << "undoing the change";
    escribir(hoja, "id-primer-apellido", "Vero");
    escribir(hoja, "id-motivo", "  error de tipeo ");
    EXPECT_EQ(errorDe(hoja, "id-motivo"), QString());
    pulsar(hoja, "id-guardar");
    EXPECT_EQ(esperar(tarea, 5000), std::optional<bool>(true));
    const Json cuerpo = cuerpoEnviado(ultima("PUT", kIdentificacionDeP1));
    EXPECT_EQ(cuerpo["primerApellido"], "Vero");
    EXPECT_EQ(cuerpo["segundoApellido"], "Loor");
    EXPECT_EQ(cuerpo["motivoCambio"], "error de tipeo");
}

// The second name was missing from the file, so adding it needs no reason even though a save takes
// place.
TEST_F(IdentificacionTest, ANameOnlySaveSendsNoReasonAndTheStoredDateUnchanged) {
    e.server.on("PUT", kIdentificacionDeP1, Respuesta{.body = "{}"});
    auto tarea = editar(fichaDeAna());
    AppSheet* hoja = hojaEn(ventana.get(), "identificacion");
    ASSERT_NE(hoja, nullptr);
    EXPECT_EQ(requerido<QPushButton>(hoja, "id-nacimiento")->text(),
              QStringLiteral("Nació el 15/3/2024"));
    escribir(hoja, "id-segundo-nombre", "María");
    EXPECT_FALSE(pideMotivo(hoja));
    pulsar(hoja, "id-guardar");
    EXPECT_EQ(esperar(tarea, 5000), std::optional<bool>(true));
    const Json cuerpo = cuerpoEnviado(ultima("PUT", kIdentificacionDeP1));
    // The whole body is compared, which also proves that motivoCambio is absent. The date keeps
    // its time part although the button shows only the day.
    EXPECT_EQ(cuerpo, j(R"({"tipoDocumento":"cedula","documento":"1710034065",
        "primerNombre":"Ana","segundoNombre":"María","primerApellido":"Vera",
        "segundoApellido":"Loor","sinSegundoApellido":false,"sexo":"mujer","etnia":null,
        "fechaNacimiento":"2024-03-15T05:00:00Z"})"));
}

TEST_F(IdentificacionTest, CancellingAnEditSendsNothing) {
    auto tarea = editar(fichaDeAna());
    AppSheet* hoja = hojaEn(ventana.get(), "identificacion");
    ASSERT_NE(hoja, nullptr);
    escribir(hoja, "id-primer-nombre", "Anita");
    // The key goes to the field being edited, so this also shows that Escape closes the sheet
    // while the focus is in a text field.
    QTest::keyClick(requerido<QLineEdit>(hoja, "id-primer-nombre"), Qt::Key_Escape);
    EXPECT_EQ(esperar(tarea, 5000), std::nullopt);
    QTest::qWait(50);
    EXPECT_EQ(pedidasA(e.server, "PUT", kIdentificacionDeP1), 0u);
}

// The change reason dialog the file's corrections go through.
class MotivoCambioTest : public ::testing::Test {
protected:
    // This dialog is given nothing but its parent window, so the fixture needs neither a user nor
    // a server.
    void SetUp() override {
        AppTheme::light().apply(*qApp);
        ventana = std::make_unique<QWidget>();
        showWidget(ventana.get(), QSize(1000, 700));
    }

    std::unique_ptr<QWidget> ventana;
};

// Follows one dialog through a refusal, the length limit and a good answer, so it also shows that
// a refused press leaves it usable.
TEST_F(MotivoCambioTest, ABlankReasonIsRefusedAndAReasonComesBackTrimmed) {
    auto tarea = pedirMotivoCambio(ventana.get());
    AppSheet* hoja = hojaEn(ventana.get(), "motivo-cambio");
    ASSERT_NE(hoja, nullptr);
    auto* campo = requerido<QPlainTextEdit>(hoja, "motivo-cambio-texto");
    EXPECT_TRUE(campo->hasFocus());
    auto* error = requerido<QLabel>(hoja, "motivo-cambio-error");

    // Blanks are used instead of an empty field because they must count as no reason once trimmed.
    QTest::keyClicks(campo, QStringLiteral("   "));
    EXPECT_FALSE(error->isVisible()) << "checked only on the press";
    QTest::mouseClick(requerido<QPushButton>(hoja, "motivo-cambio-guardar"), Qt::LeftButton);
    EXPECT_TRUE(error->isVisible());
    EXPECT_EQ(error->text(), QStringLiteral("Indica el motivo"));
    EXPECT_TRUE(hoja->isVisible());

    // Set in one go, as a long paste would be: of the 600 letters 500 stay, and the counter agrees
    // with the text that was kept.
    campo->setPlainText(QString(600, u'a'));
    EXPECT_EQ(campo->toPlainText().size(), kMaximoDelMotivoCambio);
    EXPECT_EQ(requerido<QLabel>(hoja, "motivo-cambio-contador")->text(), QStringLiteral("500/500"));
    campo->setPlainText(QStringLiteral("  la fecha estaba mal\n "));
    QTest::mouseClick(requerido<QPushButton>(hoja, "motivo-cambio-guardar"), Qt::LeftButton);
    // The blanks at both ends and the line break are gone, while the blanks between the words
    // remain.
    EXPECT_EQ(esperar(tarea, 5000), std::optional<QString>(QStringLiteral("la fecha estaba mal")));
}

// A reason is typed before leaving by either way out, so the empty result shows that the text is
// discarded and not that there was none.
TEST_F(MotivoCambioTest, CancellingOrDismissingGivesNothing) {
    const std::pair<const char*, std::function<void(AppSheet*)>> salidas[] = {
        {"Cancelar",
         [](AppSheet* hoja) {
             QTest::mouseClick(requerido<QPushButton>(hoja, "motivo-cambio-cancelar"),
                               Qt::LeftButton);
         }},
        {"Escape",
         [](AppSheet* hoja) {
             QTest::keyClick(requerido<QPlainTextEdit>(hoja, "motivo-cambio-texto"),
                             Qt::Key_Escape);
         }},
    };
    for (const auto& [nombre, salir] : salidas) {
        SCOPED_TRACE(nombre);
        auto tarea = pedirMotivoCambio(ventana.get());
        AppSheet* hoja = hojaEn(ventana.get(), "motivo-cambio");
        ASSERT_NE(hoja, nullptr);
        QTest::keyClicks(requerido<QPlainTextEdit>(hoja, "motivo-cambio-texto"),
                         QStringLiteral("motivo"));
        salir(hoja);
        EXPECT_EQ(esperar(tarea, 5000), std::nullopt);
        QTest::qWait(0);
    }
}

}  // namespace
