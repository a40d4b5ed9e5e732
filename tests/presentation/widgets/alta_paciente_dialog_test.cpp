// Picking a known contact and adding a patient, against the loopback server on a clock set by
// hand: the picker's searches and rows, the add dialog's checks, what it hands to its save
// action and what a refused save shows.
#include "presentation/widgets/alta_paciente_dialog.h"

#include "core/theme/app_theme.h"
#include "data/datasources/agenda_remote_datasource.h"
#include "domain/entities/agenda.h"
#include "presentation/widgets/iconos.h"

#include "en_pantalla.h"
#include "entorno.h"
#include "widgets.h"

#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;
using en_pantalla::hojaEn;
using en_pantalla::pedidasA;

constexpr const char* kContactos = "/api/admin/agenda/contactos";

// Turns a table's null into "no text", which is not the same as an empty text: for the checks it
// means the input is accepted, for a picker row that there is no subtitle.
std::optional<QString> texto(const char* t) {
    return t ? std::optional<QString>(QString::fromUtf8(t)) : std::nullopt;
}

// The id is taken by value so the coroutine keeps its own copy; a reference could outlive the
// caller's string.
QCoro::Task<QString> idDado(QString id) {
    co_return id;
}

// The co_return is never reached, but it makes this a coroutine. The exception is therefore kept
// in the task and comes out where the dialog awaits it; without it, the call itself would throw.
QCoro::Task<QString> falloDelAparato() {
    throw std::runtime_error("disco lleno");
    co_return QString();
}

// Each test gets a themed window that is shown and active, with the dialogs opened over it. Two
// clocks are in play: `e.reloj` moves when a test advances it and drives the picker's search
// pause, while the server's delays and the waits run in real time.
class AltaPacienteTest : public ConUsuario {
protected:
    void SetUp() override {
        ConUsuario::SetUp();
        AppTheme::light().apply(*qApp);
        ventana = std::make_unique<QWidget>();
        showWidget(ventana.get(), QSize(1280, 800));
        // hasFocus() is false in a window that is not active, so the focus checks need this. The
        // ASSERT below keeps the test body from running if activation fails.
        ventana->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(ventana.get()));
    }

    void TearDown() override {
        // The window goes first, taking any open sheet with it, while the session those dialogs
        // work with still exists.
        ventana.reset();
        ConUsuario::TearDown();
    }

    QCoro::Task<std::optional<Conocido>> elegir() {
        return elegirPacienteRegistrado(ventana.get(), agenda, e.reloj);
    }

    // The add dialog over the loopback server, as the patients tab saves.
    QCoro::Task<std::optional<ResultadoAlta>> agregarEnElServidor(QString nombre = {}) {
        return agregarPaciente(
            ventana.get(),
            [this](DatosAltaPaciente d) {
                // What the server refuses comes out of this task as a failure, which the dialog
                // has to turn into a message.
                return agenda.crearPaciente(d.nombre, d.cedula, d.telefono);
            },
            std::move(nombre));
    }

    // The add dialog over an action that keeps what it gets and answers "p1".
    QCoro::Task<std::optional<ResultadoAlta>> agregarAnotando(QString nombre = {}) {
        return agregarPaciente(
            ventana.get(),
            [this](DatosAltaPaciente d) {
                // Kept as soon as the action is called, so an empty `enviados` means the dialog's
                // checks stopped the save before it got here.
                enviados.push_back(std::move(d));
                return idDado(QStringLiteral("p1"));
            },
            std::move(nombre));
    }

    // Replaces what the field holds, unlike QTest::keyClicks, which types at the cursor: a field
    // that starts as "Nombre inicial" ends up with just the new value.
    void escribir(QWidget* raiz, const char* campo, const char* valor) {
        escribirEn(requerido<QLineEdit>(raiz, campo), QString::fromUtf8(valor));
    }

    // Looks for a QAbstractButton, so it presses the picker's rows as well as ordinary push
    // buttons.
    void pulsar(QWidget* raiz, const char* boton) {
        QTest::mouseClick(requerido<QAbstractButton>(raiz, boton), Qt::LeftButton);
    }

    // The text under a field; empty while it is hidden.
    QString errorDe(QWidget* raiz, const char* campo) {
        // The label is named after its field: "alta-cedula" has its text in "alta-cedula-error".
        auto* linea = requerido<QLabel>(raiz, (std::string(campo) + "-error").c_str());
        return linea && linea->isVisible() ? linea->text() : QString();
    }

    AgendaRemoteDataSource agenda{e.api, e.reloj};
    std::unique_ptr<QWidget> ventana;
    std::vector<DatosAltaPaciente> enviados;
};

TEST(AltaPacienteChecks, NameIdentityNumberAndPhone) {
    using Regla = std::optional<QString> (*)(const QString&);
    // The three checks share one signature, so a plain function pointer lets a single table run
    // them.
    struct Caso {
        Regla regla;
        const char* escrito;
        const char* da;
    };
    // Spaces at the ends do not count: "  Al  " is two letters and is refused, while "Ana", with
    // three, passes even without a surname.
    const char* const kNombre = "Escribe el nombre y el apellido.";
    // Only digits are counted, so "CI -" has none and is treated as missing rather than as 0 of
    // 10, and "171003406-5" is complete.
    const char* const kObligatoria = "La cédula es obligatoria.";
    // Spaces, dashes, brackets and a plus are accepted, but dots and letters are not. The digits
    // are then counted: "123 4567" has seven and passes, "(+593) 12-3" has six and does not. An
    // empty or blank phone is fine, since it is optional.
    const char* const kTelefono = "Ese teléfono no parece un número.";
    // The last digit of an Ecuadorian cédula is a check digit. For 171003406, doubling every other
    // digit from the first and taking 9 off results above 9 gives 2+7+2+0+0+3+8+0+3 = 25, and 30 -
    // 25 = 5. So 1710034065 passes and 1710034066, with the right length, does not.
    const Caso casos[] = {
        {errorNombre, "", kNombre},
        {errorNombre, "  Al  ", kNombre},
        {errorNombre, "Ana", nullptr},
        {errorNombre, "  Rosa Quispe ", nullptr},
        {errorCedula, "", kObligatoria},
        {errorCedula, "CI -", kObligatoria},
        {errorCedula, "17100", "Son 10 dígitos (van 5)."},
        {errorCedula, "17100340651", "Son 10 dígitos (van 11)."},
        {errorCedula, "1710034066", "Esa cédula no es válida. Revisa los dígitos."},
        {errorCedula, "171003406-5", nullptr},
        {errorCedula, " 1710034065 ", nullptr},
        {errorTelefono, "", nullptr},
        {errorTelefono, "   ", nullptr},
        {errorTelefono, "+593 (99) 123-4567", nullptr},
        {errorTelefono, " 0991234567 ", nullptr},
        {errorTelefono, "123 4567", nullptr},
        {errorTelefono, "12345", kTelefono},
        {errorTelefono, "(+593) 12-3", kTelefono},
        {errorTelefono, "099abc4567", kTelefono},
        {errorTelefono, "099.123.4567", kTelefono},
        {errorTelefono, "0991234567 ext", kTelefono},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.escrito);
        EXPECT_EQ(c.regla(QString::fromUtf8(c.escrito)), texto(c.da));
    }
}

TEST_F(AltaPacienteTest, ThePickerAsksAtOnceAndShowsEachContactAsItCame) {
    // The contacts differ in what they lack: identity number, phone, channel, conversation or
    // origin. The last has nothing but a name, written with tags to show that it is not read as
    // markup.
    e.server.on("GET", kContactos, Respuesta{.body = R"({"data":[
        {"nombre":"Rosa Quispe","cedula":"1710034065","contacto":"0991234567","de":"ficha"},
        {"nombre":"Luis Paz","contacto":"0987654321","canal":"facebook","conversacion":"c7",
         "de":"chat"},
        {"nombre":"Ana Vera","canal":"tiktok","de":"chat"},
        {"nombre":"Marta Loor","cedula":"0912345678","canal":"whatsapp","de":"ficha"},
        {"nombre":"<b>Pedro</b>"}]})"});
    auto tarea = elegir();
    AppSheet* hoja = hojaEn(ventana.get(), "elegir-paciente");
    ASSERT_NE(hoja, nullptr);
    EXPECT_TRUE(requerido<QLineEdit>(hoja, "elegir-paciente-buscar")->hasFocus());
    // Rows are numbered from 0, so once "conocido-4" is visible the five contacts are in.
    ASSERT_NE(esperarVisible(hoja, "conocido-4"), nullptr);
    // The hand-set clock has not moved, so the first search cannot have gone through the typing
    // pause.
    EXPECT_EQ(ultima("GET", kContactos)->query, "buscar=") << "sin esperar al reloj";

    struct Fila {
        const char* nombre;
        const char* subtitulo;
        Icono icono;
    };
    // The icon follows `de`: "chat" gives the chat icon, while "ficha" or no origin gives the
    // folder, even for Marta, who also has a channel. The subtitle joins what there is, and the
    // channel is shown under a name of its own, such as "facebook" as Messenger.
    const Fila filas[] = {
        {"Rosa Quispe", "CI 1710034065 · 0991234567", Icono::carpetaCompartida},
        {"Luis Paz", "0987654321 · Messenger", Icono::chat},
        {"Ana Vera", "el chat de la web", Icono::chat},
        {"Marta Loor", "CI 0912345678 · WhatsApp", Icono::carpetaCompartida},
        {"<b>Pedro</b>", nullptr, Icono::carpetaCompartida},
    };
    for (std::size_t i = 0; i < std::size(filas); ++i) {
        SCOPED_TRACE(i);
        const std::string clave = "conocido-" + std::to_string(i);
        auto* nombre = requerido<QLabel>(hoja, (clave + "-nombre").c_str());
        EXPECT_EQ(nombre->text(), QString::fromUtf8(filas[i].nombre));
        EXPECT_EQ(nombre->textFormat(), Qt::PlainText);
        // Uses findByName because a missing label is a valid result here: Pedro has no subtitle,
        // and that must compare equal to "no text".
        auto* subtitulo = findByName<QLabel>(hoja, QString::fromStdString(clave + "-subtitulo"));
        EXPECT_EQ(subtitulo ? std::optional<QString>(subtitulo->text()) : std::nullopt,
                  texto(filas[i].subtitulo));
        EXPECT_EQ(requerido<QLabel>(hoja, (clave + "-icono").c_str())->property("icono").toInt(),
                  int(filas[i].icono));
    }
    QTest::qWait(50);
    en_pantalla::capturar(ventana.get(), "elegir-paciente.png");

    // Pressing a row completes the picker with that contact, including the conversation id, which
    // the row does not show.
    pulsar(hoja, "conocido-1");
    const std::optional<Conocido> elegido = esperar(tarea, 5000);
    ASSERT_TRUE(elegido);
    EXPECT_EQ(elegido->nombre, QStringLiteral("Luis Paz"));
    EXPECT_EQ(elegido->conversacion, QStringLiteral("c7"));
    EXPECT_EQ(elegido->de, QStringLiteral("chat"));
}

TEST_F(AltaPacienteTest, ThePickerSearches300MsAfterTheLastEditAndKeepsOnlyTheNewestAnswer) {
    e.server.on("GET", kContactos, [](const Peticion& p) {
        // The older search is the slow one, so its answer is sure to come after the one for
        // "Anab".
        if (p.query == "buscar=Ana") {
            return Respuesta{.body = R"({"data":[{"nombre":"Ana Vieja"}]})", .delay = 800ms};
        }
        if (p.query == "buscar=Anab") {
            return Respuesta{.body = R"({"data":[]})"};
        }
        // The search made on opening gets a bare empty array instead of an object with "data", and
        // it too must read as no contacts.
        return Respuesta{.body = "[]"};
    });
    auto tarea = elegir();
    AppSheet* hoja = hojaEn(ventana.get(), "elegir-paciente");
    ASSERT_NE(hoja, nullptr);
    auto* vacio = esperarVisible<QLabel>(hoja, "elegir-paciente-vacio");
    ASSERT_NE(vacio, nullptr);
    // With nothing typed, an empty list says there are no patients yet; after a search, the
    // message names the text that found nobody.
    EXPECT_EQ(vacio->text(), QStringLiteral("Todavía no hay pacientes registrados."));

    auto* buscar = requerido<QLineEdit>(hoja, "elegir-paciente-buscar");
    QTest::keyClicks(buscar, QStringLiteral(" An"));
    // On the hand-set clock, " An" is typed at 0 and "a " at 200, which restarts the 300 ms pause.
    // At 499 nothing may have been sent, and at 500 the search goes out.
    e.reloj.advance(200ms);
    QTest::keyClicks(buscar, QStringLiteral("a "));
    e.reloj.advance(299ms);
    // Gives a request sent too early real time to reach the server; without it the count could be
    // right by chance.
    QTest::qWait(50);
    EXPECT_EQ(pedidasA(e.server, "GET", kContactos), 1u) << "la pausa vuelve a empezar";
    e.reloj.advance(1ms);
    ASSERT_TRUE(e.server.esperarPeticiones(2));
    // The field holds " Ana ", and the search is sent without the spaces at its ends.
    EXPECT_EQ(ultima("GET", kContactos)->query, "buscar=Ana");

    // Enter does nothing in the field: the sheet stays, and nothing more is asked.
    QTest::keyClick(buscar, Qt::Key_Return);
    ASSERT_TRUE(hoja->isVisible());

    // A newer search answers first; the older one's late answer changes nothing.
    buscar->setText(QStringLiteral("Anab"));
    e.reloj.advance(300ms);
    ASSERT_TRUE(e.server.esperarPeticiones(3));
    EXPECT_TRUE(waitFor([&] {
        // Looked up again on each try, because the earlier label may have been replaced when the
        // results changed.
        auto* v = findByName<QLabel>(hoja, QStringLiteral("elegir-paciente-vacio"));
        return v && v->isVisible() && v->text() == QStringLiteral("Nadie coincide con «Anab».");
    }));
    // Longer than the 800 ms delay, so the answer for "Ana" has arrived by the checks below; shown
    // by mistake, it would have made a "conocido-0".
    QTest::qWait(1200);
    EXPECT_EQ(findByName<QWidget>(hoja, QStringLiteral("conocido-0")), nullptr);
    auto* sigue = requerido<QLabel>(hoja, "elegir-paciente-vacio");
    ASSERT_NE(sigue, nullptr);
    EXPECT_EQ(sigue->text(), QStringLiteral("Nadie coincide con «Anab»."));
    EXPECT_EQ(pedidasA(e.server, "GET", kContactos), 3u);

    pulsar(hoja, "elegir-paciente-cancelar");
    EXPECT_EQ(esperar(tarea, 5000), std::nullopt);
}

TEST_F(AltaPacienteTest, APickerErrorTakesTheListsPlaceUntilTheNextSearch) {
    // The answers are used in this order: the load on opening fails, "Rosa" finds one contact, and
    // "Rosa Q" is answered after the sheet has closed.
    e.server.enCola("GET", kContactos,
                    {Respuesta{.status = 500, .body = R"({"message":"El servidor falló."})"},
                     Respuesta{.body = R"({"data":[{"nombre":"Rosa Quispe"}]})"},
                     Respuesta{.body = R"({"data":[{"nombre":"Tarde"}]})", .delay = 600ms}});
    auto tarea = elegir();
    AppSheet* hoja = hojaEn(ventana.get(), "elegir-paciente");
    ASSERT_NE(hoja, nullptr);
    auto* error = esperarVisible<QLabel>(hoja, "elegir-paciente-error");
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->text(), QStringLiteral("El servidor falló."));

    escribir(hoja, "elegir-paciente-buscar", "Rosa");
    e.reloj.advance(300ms);
    ASSERT_NE(esperarVisible(hoja, "conocido-0"), nullptr);
    // The error must be gone from the sheet, not just covered by the list.
    EXPECT_EQ(findByName<QWidget>(hoja, QStringLiteral("elegir-paciente-error")), nullptr);

    // Closed while a search is out: its answer goes nowhere.
    escribir(hoja, "elegir-paciente-buscar", "Rosa Q");
    e.reloj.advance(300ms);
    ASSERT_TRUE(e.server.esperarPeticiones(3));
    QTest::keyClick(requerido<QLineEdit>(hoja, "elegir-paciente-buscar"), Qt::Key_Escape);
    EXPECT_EQ(esperar(tarea, 5000), std::nullopt);
    // Outlasts the 600 ms delay, so the late answer arrives when there is no sheet left to receive
    // it.
    QTest::qWait(900);
    EXPECT_EQ(ventana->findChild<AppSheet*>(), nullptr);
}

TEST_F(AltaPacienteTest, AddingShowsTheChecksOnceAskedAndTheyFollowTheTyping) {
    auto tarea = agregarAnotando();
    AppSheet* hoja = hojaEn(ventana.get(), "alta-paciente");
    ASSERT_NE(hoja, nullptr);
    EXPECT_TRUE(requerido<QLineEdit>(hoja, "alta-nombre")->hasFocus());
    EXPECT_EQ(errorDe(hoja, "alta-nombre"), QString()) << "nada antes de pulsar Agregar";
    EXPECT_TRUE(requerido<QLabel>(hoja, "alta-telefono-ayuda")->isVisible());

    // The first press turns the messages on. The empty phone shows none because it is optional,
    // and the action must not be called while a check fails.
    pulsar(hoja, "alta-agregar");
    EXPECT_EQ(errorDe(hoja, "alta-nombre"), QStringLiteral("Escribe el nombre y el apellido."));
    EXPECT_EQ(errorDe(hoja, "alta-cedula"), QStringLiteral("La cédula es obligatoria."));
    EXPECT_EQ(errorDe(hoja, "alta-telefono"), QString());
    EXPECT_TRUE(requerido<QLineEdit>(hoja, "alta-nombre")->property("error").toBool());
    EXPECT_TRUE(enviados.empty());

    // Typed key by key, because the message must follow each edit: "An" is still too short, and
    // the third letter clears both the text and the field's "error" property.
    QTest::keyClicks(requerido<QLineEdit>(hoja, "alta-nombre"), QStringLiteral("An"));
    EXPECT_EQ(errorDe(hoja, "alta-nombre"), QStringLiteral("Escribe el nombre y el apellido."));
    QTest::keyClicks(requerido<QLineEdit>(hoja, "alta-nombre"), QStringLiteral("a"));
    EXPECT_EQ(errorDe(hoja, "alta-nombre"), QString()) << "al escribir la tercera letra";
    EXPECT_FALSE(requerido<QLineEdit>(hoja, "alta-nombre")->property("error").toBool());

    escribir(hoja, "alta-nombre", "");
    escribir(hoja, "alta-cedula", "17100");
    escribir(hoja, "alta-telefono", "12ab");
    EXPECT_EQ(errorDe(hoja, "alta-cedula"), QStringLiteral("Son 10 dígitos (van 5)."));
    EXPECT_EQ(errorDe(hoja, "alta-telefono"), QStringLiteral("Ese teléfono no parece un número."));
    // The hint and the error under the phone take turns: the hint gives way while the error is
    // shown.
    EXPECT_FALSE(requerido<QLabel>(hoja, "alta-telefono-ayuda")->isVisible());
    QTest::qWait(50);
    en_pantalla::capturar(ventana.get(), "alta-paciente.png");

    pulsar(hoja, "alta-agregar");
    EXPECT_TRUE(enviados.empty());
    pulsar(hoja, "alta-cancelar");
    EXPECT_EQ(esperar(tarea, 5000), std::nullopt);
}

TEST_F(AltaPacienteTest, WhatTheSaveActionGets) {
    struct Caso {
        const char* nombre;
        const char* cedula;
        const char* telefono;
        DatosAltaPaciente da;
    };
    // The name loses the spaces at its ends and the identity number is cut down to its digits, but
    // the phone goes on as it was typed. A phone of just spaces becomes no phone rather than an
    // empty string.
    const Caso casos[] = {
        {"  Rosa Quispe ",
         "171003406-5",
         "+593 (99) 123-4567",
         {QStringLiteral("Rosa Quispe"), QStringLiteral("1710034065"),
          QStringLiteral("+593 (99) 123-4567")}},
        {"Ana Vera",
         " 1710034065",
         "   ",
         {QStringLiteral("Ana Vera"), QStringLiteral("1710034065"), std::nullopt}},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nombre);
        // The list belongs to the fixture and lasts through the loop; without this, the second
        // case would find two entries where it expects one.
        enviados.clear();
        auto tarea = agregarAnotando(QStringLiteral("Nombre inicial"));
        AppSheet* hoja = hojaEn(ventana.get(), "alta-paciente");
        ASSERT_NE(hoja, nullptr);
        EXPECT_EQ(requerido<QLineEdit>(hoja, "alta-nombre")->text(),
                  QStringLiteral("Nombre inicial"));
        escribir(hoja, "alta-nombre", c.nombre);
        escribir(hoja, "alta-cedula", c.cedula);
        escribir(hoja, "alta-telefono", c.telefono);
        // Enter presses "Agregar".
        QTest::keyClick(requerido<QLineEdit>(hoja, "alta-telefono"), Qt::Key_Return);
        const std::optional<ResultadoAlta> alta = esperar(tarea, 5000);
        ASSERT_TRUE(alta);
        EXPECT_EQ(alta->id, QStringLiteral("p1"));
        ASSERT_EQ(enviados.size(), 1u);
        EXPECT_EQ(enviados[0].nombre, c.da.nombre);
        EXPECT_EQ(enviados[0].cedula, c.da.cedula);
        EXPECT_EQ(enviados[0].telefono, c.da.telefono);
        // Lets the event loop run once, so that what the closed sheet left pending is dealt with
        // before the next case looks for a sheet of the same name.
        QTest::qWait(0);
    }
}

TEST_F(AltaPacienteTest, ARefusedSaveKeepsTheDialogWithTheServersMessage) {
    struct Caso {
        const char* nombre;
        Respuesta respuesta;
        const char* mensaje;
        bool abrirFicha;
    };
    // The offer to open the existing record needs both a 409 and an id in "errors". The 422
    // carries the same id and must not offer it.
    const Caso casos[] = {
        {"a conflict with the existing patient's id",
         Respuesta{.status = 409,
                   .body = R"({"message":"Ya hay un paciente con esa cédula: Rosa Quispe.",
                               "errors":{"id":"p9"}})",
                   .delay = 300ms},
         "Ya hay un paciente con esa cédula: Rosa Quispe.", true},
        {"a server error without field errors",
         Respuesta{.status = 500, .body = R"({"message":"No se pudo guardar la ficha."})"},
         "No se pudo guardar la ficha.", false},
        {"another status with an id is no conflict",
         Respuesta{.status = 422,
                   .body = R"({"message":"Revisa la cédula.","errors":{"id":"p9"}})"},
         "Revisa la cédula.", false},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nombre);
        // Replaces the answer set by the case before, as the path is the same in each turn.
        e.server.on("POST", "/api/admin/pacientes", c.respuesta);
        auto tarea = agregarEnElServidor();
        AppSheet* hoja = hojaEn(ventana.get(), "alta-paciente");
        ASSERT_NE(hoja, nullptr);
        escribir(hoja, "alta-nombre", "Rosa Quispe");
        escribir(hoja, "alta-cedula", "1710034065");
        pulsar(hoja, "alta-agregar");
        // The busy state is checked just for the delayed case; an answer without delay could be in
        // before these lines run.
        if (c.respuesta.delay > 0ms) {
            auto* girando = requerido<QProgressBar>(hoja, "alta-guardando");
            EXPECT_TRUE(girando->isVisible());
            EXPECT_FALSE(requerido<QPushButton>(hoja, "alta-agregar")->isEnabled());
            EXPECT_FALSE(requerido<QPushButton>(hoja, "alta-cancelar")->isEnabled());
        }
        auto* caja = esperarVisible(hoja, "alta-error-caja");
        ASSERT_NE(caja, nullptr);
        EXPECT_EQ(requerido<QLabel>(hoja, "alta-error")->text(), QString::fromUtf8(c.mensaje));
        // The button exists in each case and differs only in whether it is shown, so it is looked
        // up as required.
        EXPECT_EQ(requerido<QPushButton>(hoja, "alta-abrir-ficha")->isVisible(), c.abrirFicha);
        EXPECT_TRUE(requerido<QPushButton>(hoja, "alta-agregar")->isEnabled());
        EXPECT_TRUE(requerido<QPushButton>(hoja, "alta-cancelar")->isEnabled());
        EXPECT_FALSE(requerido<QProgressBar>(hoja, "alta-guardando")->isVisible());
        // What was typed must survive a refusal, so the user can correct it and press again.
        EXPECT_EQ(requerido<QLineEdit>(hoja, "alta-nombre")->text(), QStringLiteral("Rosa Quispe"));
        const std::optional<Peticion> enviada = ultima("POST", "/api/admin/pacientes");
        ASSERT_TRUE(enviada);
        const Json cuerpo = Json::parse(enviada->body);
        EXPECT_EQ(cuerpo["cedula"], "1710034065");
        // The phone was left empty, so its key is absent from the body, rather than sent as null
        // or as an empty string.
        EXPECT_FALSE(cuerpo.contains("contacto"));
        EXPECT_TRUE(cola().empty()) << "una respuesta del servidor no se encola";

        if (c.abrirFicha) {
            // Opening the existing record ends the dialog as a successful add would, with a result
            // whose id is the one from the conflict, p9.
            pulsar(hoja, "alta-abrir-ficha");
            const std::optional<ResultadoAlta> alta = esperar(tarea, 5000);
            ASSERT_TRUE(alta);
            EXPECT_EQ(alta->id, QStringLiteral("p9"));
        } else {
            pulsar(hoja, "alta-cancelar");
            EXPECT_EQ(esperar(tarea, 5000), std::nullopt);
        }
        QTest::qWait(0);
    }
}

TEST_F(AltaPacienteTest, AFailureThatIsNoServerErrorAlsoGivesTheButtonsBack) {
    // The action fails with a plain runtime_error. Its text, "disco lleno", must not reach the
    // user: the dialog shows its own general message and offers no record to open.
    auto tarea = agregarPaciente(
        ventana.get(), [](DatosAltaPaciente) { return falloDelAparato(); },
        QStringLiteral("Rosa Quispe"));
    AppSheet* hoja = hojaEn(ventana.get(), "alta-paciente");
    ASSERT_NE(hoja, nullptr);
    escribir(hoja, "alta-cedula", "1710034065");
    pulsar(hoja, "alta-agregar");
    ASSERT_NE(esperarVisible(hoja, "alta-error-caja"), nullptr);
    EXPECT_EQ(requerido<QLabel>(hoja, "alta-error")->text(),
              QStringLiteral("No se pudo agregar el paciente."));
    EXPECT_FALSE(requerido<QPushButton>(hoja, "alta-abrir-ficha")->isVisible());
    // Without this the user would be stuck, since both buttons are off during a save and a failure
    // of this kind must turn them back on too.
    EXPECT_TRUE(requerido<QPushButton>(hoja, "alta-agregar")->isEnabled());
    pulsar(hoja, "alta-cancelar");
    EXPECT_EQ(esperar(tarea, 5000), std::nullopt);
}

TEST_F(AltaPacienteTest, AnAnswerAfterTheDialogClosedIsDropped) {
    e.server.on("POST", "/api/admin/pacientes",
                Respuesta{.body = R"({"data":{"id":"p2"}})", .delay = 500ms});
    auto tarea = agregarEnElServidor(QStringLiteral("Rosa Quispe"));
    AppSheet* hoja = hojaEn(ventana.get(), "alta-paciente");
    ASSERT_NE(hoja, nullptr);
    escribir(hoja, "alta-cedula", "1710034065");
    pulsar(hoja, "alta-agregar");
    // Escape must come while the save is under way, so the test waits until the server has the
    // request; the answer is then still held back by its 500 ms delay.
    ASSERT_TRUE(e.server.esperarPeticiones(1));
    // Escape closes the sheet during a save, although the cancel button is disabled then. The
    // result is empty, and the id "p2" that arrives later is not delivered.
    QTest::keyClick(requerido<QLineEdit>(hoja, "alta-cedula"), Qt::Key_Escape);
    EXPECT_EQ(esperar(tarea, 5000), std::nullopt);
    // Runs past the 500 ms delay, so the answer lands after the sheet is gone and must neither
    // fail nor bring one back.
    QTest::qWait(800);
    EXPECT_EQ(ventana->findChild<AppSheet*>(), nullptr);
}

}  // namespace
