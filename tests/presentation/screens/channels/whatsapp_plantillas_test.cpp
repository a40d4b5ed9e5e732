// The two WhatsApp template cards against the loopback server in a signed-in session, through
// their widgets: the state chip, the shapes of the template list, the actions by Meta's state,
// creating, saving and removing the reminder, the contact card's create button and its failed
// creations; and a shot over the demo data.
#include "presentation/screens/channels/whatsapp_plantillas.h"

#include "core/theme/app_theme.h"

#include "con_sesion.h"
#include "datos_de_muestra.h"
#include "en_pantalla.h"
#include "vistazo.h"
#include "widgets.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

namespace {

using con_sesion::hasta;
using namespace std::chrono_literals;

// The list is read with GET. The reminder's own path takes the PUT and the DELETE, and below it
// "estado" is read and "crear" is posted to; the contact template has just those last two.
constexpr const char* kListaDePlantillas = "/api/admin/channels/plantillas";
constexpr const char* kPlantillaRecordatorio = "/api/admin/channels/plantillas/recordatorio";
constexpr const char* kEstadoRecordatorio = "/api/admin/channels/plantillas/recordatorio/estado";
constexpr const char* kCrearRecordatorioEnMeta =
    "/api/admin/channels/plantillas/recordatorio/crear";
constexpr const char* kEstadoContacto = "/api/admin/channels/plantillas/contacto/estado";
constexpr const char* kCrearContactoEnMeta = "/api/admin/channels/plantillas/contacto/crear";

// A state answer: Meta's state and reason (null when none) and whether the server can create.
std::string estadoEnMeta(const char* estado, bool puedeCrearse, const char* motivo = nullptr) {
    // "puedeCrearse" stands beside "data", not inside it. estadoEnMeta(nullptr, true) gives
    // {"puedeCrearse":true,"data":{"estado":null,"motivo":null}}: both keys are there even when
    // they hold nothing.
    return Json{
        {"puedeCrearse", puedeCrearse},
        {"data",
         {{"estado", estado ? Json(estado) : Json()}, {"motivo", motivo ? Json(motivo) : Json()}}}}
        .dump();
}

// False for a missing widget as well as for a hidden one, without noting a failure, so it also
// suits parts that a card builds only when needed.
bool seVeEnLaTarjeta(const QWidget* tarjeta, const char* clave) {
    const QWidget* w = findByName(tarjeta, QString::fromLatin1(clave));
    return w && w->isVisibleTo(tarjeta);
}

// The label of the state chip, or none while it is hidden.
std::optional<QString> chipDeLaPlantilla(const QWidget* tarjeta, const char* clave) {
    // The chip is read by its accessible name, so what the tests compare is also what a screen
    // reader is given. The null check turns a missing chip into none instead of a crash.
    const QWidget* chip = requerido(tarjeta, clave);
    return chip && chip->isVisibleTo(tarjeta) ? std::optional(chip->accessibleName())
                                              : std::nullopt;
}

// Unlike seVeEnLaTarjeta, this reads the text even while the label is hidden, so a test that cares
// about both must ask for both.
QString textoEnLaTarjeta(const QWidget* tarjeta, const char* clave) {
    const auto* label = requerido<QLabel>(tarjeta, clave);
    return label ? label->text() : QString();
}

// Signs in through the server and keeps a window where cards stack downwards. The helpers set the
// answers before they build a card, as the card asks for its data once it is opened.
class PlantillasEnVentana : public ConSesion<MemorySecureStorage> {
protected:
    PlantillasEnVentana() { AppTheme::light().apply(*qApp); }

    void SetUp() override {
        const QString email = correo();
        // The server must know this login before entrar() uses it.
        aceptarLogin(email, "o1", "owner", "medicina");
        // A fatal failure in SetUp makes gtest skip the test body but still run TearDown, where
        // resetting the window that was not yet made is harmless.
        ASSERT_TRUE(entrar(email));
        ventana = std::make_unique<QWidget>();
        // The role and the styled background are set before the window is shown, so the style
        // sheet finds them when it first styles the widget.
        ventana->setProperty("rol", QStringLiteral("pagina"));
        ventana->setAttribute(Qt::WA_StyledBackground);
        auto* columna = new QVBoxLayout(ventana.get());
        columna->setContentsMargins(16, 16, 16, 16);
        columna->setSpacing(16);
        // The stretch stays last: abrir() inserts just before it, so cards keep the order in which
        // they were opened.
        columna->addStretch();
        showWidget(ventana.get(), QSize(760, 1100));
    }

    void TearDown() override {
        // The cards go first, then the server they talk to, and the session's own TearDown comes
        // at the end.
        ventana.reset();
        e.server.bajar();
        ConSesion<MemorySecureStorage>::TearDown();
    }

    // Puts `tarjeta` in the window and gives it once its first look at Meta's state ended.
    template <class Tarjeta>
    Tarjeta* abrir(Tarjeta* tarjeta) {
        // The spy is made before events run, so the first look cannot be missed. It counts from
        // zero for each card, since it lives only in this call.
        QSignalSpy miradas(tarjeta, &Tarjeta::mirada);
        auto* columna = static_cast<QVBoxLayout*>(ventana->layout());
        // The layout hands the card to the window, which deletes it in TearDown unless the test
        // has done so before.
        columna->insertWidget(columna->count() - 1, tarjeta);
        // EXPECT because the function returns a value; after a timeout the card is still handed
        // back and later checks run against it.
        EXPECT_TRUE(hasta([&] { return miradas.count() > 0; }));
        return tarjeta;
    }

    // The two answers are independent: the list tells whether a reminder is saved, and the state
    // tells what Meta says of it. Tests combine them freely, such as an approved state with an
    // empty list.
    PlantillasWhatsApp* recordatorio(const std::string& lista, const std::string& estado) {
        e.server.on("GET", kListaDePlantillas, Respuesta{.body = lista});
        e.server.on("GET", kEstadoRecordatorio, Respuesta{.body = estado});
        return abrir(new PlantillasWhatsApp(e.api));
    }

    PlantillaContacto* contacto(const std::string& estado) {
        e.server.on("GET", kEstadoContacto, Respuesta{.body = estado});
        return abrir(new PlantillaContacto(e.api));
    }

    // The body of the last such request; none when there was no request.
    std::optional<std::string> ultimoCuerpo(const char* metodo, const char* ruta) const {
        // Keeps two cases apart: an empty string means a request came without a body, and none
        // means that no such request came.
        const std::optional<Peticion> p = ultimaPeticion(
            e.server, [&](const Peticion& x) { return x.method == metodo && x.path == ruta; });
        return p ? std::optional(p->body) : std::nullopt;
    }

    QString snack() const { return en_pantalla::snackDe(ventana.get()); }

    std::unique_ptr<QWidget> ventana;
};

// A saved reminder without a category, in the usual form with the list under "data".
constexpr const char* kConRecordatorio =
    R"({"data":[{"proposito":"recordatorio","nombre":"recordatorio_cita","idioma":"es"}]})";
constexpr const char* kSinRecordatorio = R"({"data":[]})";

// The two names share all the machinery and differ only in how gtest groups and reports the tests.
class PlantillasWhatsAppTest : public PlantillasEnVentana {};
class PlantillaContactoTest : public PlantillasEnVentana {};

// A state that the card knows decides the chip, whether or not the list has the reminder.
// "Guardada" is the fallback for a saved one whose state is null or unknown.
TEST_F(PlantillasWhatsAppTest, TheChipSaysMetasStateAndSavedOnlyWithoutAKnownOne) {
    struct Caso {
        const char* nombre;
        const char* lista;
        const char* estado;
        std::optional<QString> chip;
        bool rechazo;
    };
    // "approved" in lower case counts as unknown: with nothing saved it gives no chip, although
    // "APPROVED" with the same list does. "DRAFT" falls back to "Guardada" because there the list
    // has the reminder.
    const Caso casos[] = {
        {"approved", kSinRecordatorio, "APPROVED", QStringLiteral("Aprobada"), false},
        {"pending", kConRecordatorio, "PENDING", QStringLiteral("En revisión"), false},
        {"rejected", kConRecordatorio, "REJECTED", QStringLiteral("Rechazada"), true},
        {"paused", kSinRecordatorio, "PAUSED", QStringLiteral("Pausada"), false},
        {"saved, no state", kConRecordatorio, nullptr, QStringLiteral("Guardada"), false},
        {"saved, a state Meta does not have", kConRecordatorio, "DRAFT", QStringLiteral("Guardada"),
         false},
        {"not saved, no state", kSinRecordatorio, nullptr, std::nullopt, false},
        {"not saved, a state in the wrong case", kSinRecordatorio, "approved", std::nullopt, false},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nombre);
        // The same reason goes with each state, so the rejection block must depend on REJECTED and
        // not on there being a reason. The contact card differs: it shows a reason under another
        // state too.
        PlantillasWhatsApp* tarjeta =
            recordatorio(c.lista, estadoEnMeta(c.estado, true, "Parece publicidad."));
        EXPECT_EQ(chipDeLaPlantilla(tarjeta, "recordatorio-estado"), c.chip);
        EXPECT_EQ(seVeEnLaTarjeta(tarjeta, "recordatorio-rechazo"), c.rechazo);
        if (c.rechazo) {
            EXPECT_EQ(textoEnLaTarjeta(tarjeta, "recordatorio-rechazo-texto"),
                      QStringLiteral("Meta la rechazó: Parece publicidad."));
        }
        // Deleting the card also takes it out of the layout, so the next round starts with a
        // window that has none.
        delete tarjeta;
    }
}

// The list may come bare or under "data", but a suggestion has a place only in the second form.
// The form's values come from the saved reminder, else from the suggestion, else from the starting
// ones.
TEST_F(PlantillasWhatsAppTest, ABareListFindsTheReminderButSuggestsNothing) {
    struct Caso {
        const char* nombre;
        Respuesta lista;
        std::optional<QString> chip;
        QString sugerido;
        QString huecos;
        QString nombreDeLaPlantilla;
        QString idioma;
        QString categoria;
    };
    // In the bare list the reminder is the second entry, so it must be found by its "proposito"
    // and not by position. In the suggestion the gaps ["Ana",9] mix text and number and are shown
    // as "Ana · 9"; with no category given, "Utility" stays.
    const Caso casos[] = {
        {"a bare list",
         Respuesta{.body = R"([{"proposito":"contacto","nombre":"saludo"},)"
                           R"({"proposito":"recordatorio","nombre":"mi_recordatorio",)"
                           R"("idioma":"es_MX","categoria":"marketing"}])"},
         QStringLiteral("Guardada"), QString(), QString(), QStringLiteral("mi_recordatorio"),
         QStringLiteral("es_MX"), QStringLiteral("Marketing")},
        {"no reminder: the suggestion names it",
         Respuesta{.body = R"({"data":[{"proposito":"contacto","nombre":"saludo"}],)"
                           R"("sugerida":{"texto":"Hola {{1}}, mañana a las {{2}}.",)"
                           R"("huecos":["Ana",9],"nombre":"recordatorio_sugerido",)"
                           R"("idioma":"es_EC"}})"},
         std::nullopt, QStringLiteral("Hola {{1}}, mañana a las {{2}}."), QStringLiteral("Ana · 9"),
         QStringLiteral("recordatorio_sugerido"), QStringLiteral("es_EC"),
         QStringLiteral("Utility")},
        {"a failed load keeps the start values",
         Respuesta{.status = 500, .body = R"({"message":"No."})"}, std::nullopt, QString(),
         QString(), QString(), QStringLiteral("es"), QStringLiteral("Utility")},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nombre);
        e.server.on("GET", kListaDePlantillas, c.lista);
        // Meta's state is null in all the cases, so a chip here can come only from the list.
        e.server.on("GET", kEstadoRecordatorio, Respuesta{.body = estadoEnMeta(nullptr, true)});
        // Built without the recordatorio() helper, which takes just a body, while one of these
        // cases needs a failed status.
        auto* tarjeta = abrir(new PlantillasWhatsApp(e.api));
        EXPECT_FALSE(tarjeta->cargando());
        EXPECT_EQ(chipDeLaPlantilla(tarjeta, "recordatorio-estado"), c.chip);
        EXPECT_EQ(seVeEnLaTarjeta(tarjeta, "recordatorio-sugerida"), !c.sugerido.isEmpty());
        // Read even where the block is hidden, so an absent suggestion must also leave its text
        // empty.
        EXPECT_EQ(textoEnLaTarjeta(tarjeta, "recordatorio-sugerida-texto"), c.sugerido);
        EXPECT_EQ(seVeEnLaTarjeta(tarjeta, "recordatorio-huecos"), !c.huecos.isEmpty());
        EXPECT_EQ(textoEnLaTarjeta(tarjeta, "recordatorio-huecos"), c.huecos);

        EXPECT_FALSE(seVeEnLaTarjeta(tarjeta, "recordatorio-formulario"));
        // The form starts closed. Opening it first lets the checks below tell a part that is
        // hidden for its own reason from one that is hidden with the form.
        requerido<QPushButton>(tarjeta, "recordatorio-a-mano")->click();
        EXPECT_EQ(requerido<QPushButton>(tarjeta, "recordatorio-a-mano")->text(),
                  QStringLiteral("Ocultar los datos"));
        EXPECT_EQ(requerido<QLineEdit>(tarjeta, "recordatorio-nombre")->text(),
                  c.nombreDeLaPlantilla);
        EXPECT_EQ(requerido<QLineEdit>(tarjeta, "recordatorio-idioma")->text(), c.idioma);
        EXPECT_EQ(requerido<QComboBox>(tarjeta, "recordatorio-categoria")->currentText(),
                  c.categoria);
        // The marketing notice follows the chosen category, also when that category came from the
        // server and nobody touched the box.
        EXPECT_EQ(seVeEnLaTarjeta(tarjeta, "recordatorio-aviso-marketing"),
                  c.categoria == u"Marketing");
        // Removing is offered for a saved reminder. With no state from Meta in any case, the chip
        // is present exactly when one is saved.
        EXPECT_EQ(seVeEnLaTarjeta(tarjeta, "recordatorio-quitar"), c.chip.has_value());
        delete tarjeta;
    }
}

// First the actions for each state, then one card followed through a refused sending, a good one
// and a new check.
TEST_F(PlantillasWhatsAppTest, APendingTemplateOffersOnlyTheCheckAndARejectedOneIsSentAgain) {
    struct Caso {
        const char* estado;
        bool puedeCrearse;
        std::optional<QString> crear;
        bool faltaCuenta;
        bool enRevision;
        bool aprobada;
    };
    // The server's leave to create counts only where creating makes sense: a pending template
    // offers no button with or without it. The missing-account notice belongs to the case with
    // neither a state nor leave.
    const Caso casos[] = {
        {"PENDING", true, std::nullopt, false, true, false},
        {"PENDING", false, std::nullopt, false, true, false},
        {"APPROVED", true, std::nullopt, false, false, true},
        {"REJECTED", true, QStringLiteral("Volver a enviarla"), false, false, false},
        {"PAUSED", true, QStringLiteral("Créala por mí"), false, false, false},
        {nullptr, true, QStringLiteral("Créala por mí"), false, false, false},
        {nullptr, false, std::nullopt, true, false, false},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(testing::Message() << (c.estado ? c.estado : "none") << ' ' << c.puedeCrearse);
        PlantillasWhatsApp* tarjeta =
            recordatorio(kConRecordatorio, estadoEnMeta(c.estado, c.puedeCrearse));
        // In this card the button exists in each state and is merely hidden, so it is required and
        // its visibility read. The contact card has no button at all in such a state.
        const auto* crear = requerido<QPushButton>(tarjeta, "recordatorio-crear");
        EXPECT_EQ(crear->isVisibleTo(tarjeta) ? std::optional(crear->text()) : std::nullopt,
                  c.crear);
        EXPECT_EQ(seVeEnLaTarjeta(tarjeta, "recordatorio-crear-nota"), c.crear.has_value());
        EXPECT_EQ(seVeEnLaTarjeta(tarjeta, "recordatorio-falta-cuenta"), c.faltaCuenta);
        EXPECT_EQ(seVeEnLaTarjeta(tarjeta, "recordatorio-en-revision"), c.enRevision);
        EXPECT_EQ(seVeEnLaTarjeta(tarjeta, "recordatorio-aprobada"), c.aprobada);
        delete tarjeta;
    }

    // Sent again: the button waits, a refusal goes to the card, the next try clears it.
    PlantillasWhatsApp* tarjeta =
        recordatorio(kSinRecordatorio, estadoEnMeta("REJECTED", true, "La variable va al final."));
    auto* crear = requerido<QPushButton>(tarjeta, "recordatorio-crear");
    e.server.on("POST", kCrearRecordatorioEnMeta,
                Respuesta{.status = 422, .body = R"({"message":"Meta no contesta."})"});
    crear->click();
    // Relies on creando() being true as soon as click() returns; the refusal's text and the
    // button, enabled again, are looked at after it.
    ASSERT_TRUE(hasta([&] { return !tarjeta->creando(); }));
    EXPECT_EQ(textoEnLaTarjeta(tarjeta, "recordatorio-error"), QStringLiteral("Meta no contesta."));
    EXPECT_TRUE(crear->isEnabled());

    // The new name differs from anything seen before, so finding it in the form proves it came
    // from this answer. The delay keeps the answer away while the waiting button is checked.
    e.server.on("POST", kCrearRecordatorioEnMeta,
                Respuesta{.body = R"({"data":{"nombre":"recordatorio_cita_v2","idioma":"es_EC",)"
                                  R"("estado":"PENDING","motivo":null}})",
                          .delay = 300ms});
    crear->click();
    EXPECT_EQ(crear->text(), QStringLiteral("Creándola…"));
    EXPECT_FALSE(crear->isEnabled());
    // The error of the first try must go when the second starts, not when its answer arrives.
    EXPECT_FALSE(seVeEnLaTarjeta(tarjeta, "recordatorio-error"));
    ASSERT_TRUE(hasta([&] { return !tarjeta->creando(); }));
    // Compared with an empty string and not with none: the POST must have been made, with nothing
    // in it.
    EXPECT_EQ(ultimoCuerpo("POST", kCrearRecordatorioEnMeta), std::string()) << "no body";
    EXPECT_EQ(snack(), QStringLiteral("Plantilla enviada a Meta"));
    EXPECT_TRUE(tarjeta->guardada());
    // The creation's answer alone moves the chip from rejected to pending; the state endpoint
    // would still say REJECTED at this point.
    EXPECT_EQ(chipDeLaPlantilla(tarjeta, "recordatorio-estado"), QStringLiteral("En revisión"));
    EXPECT_FALSE(seVeEnLaTarjeta(tarjeta, "recordatorio-rechazo"));
    EXPECT_FALSE(crear->isVisibleTo(tarjeta));
    // The form was not opened here; its fields are filled even while hidden.
    EXPECT_EQ(requerido<QLineEdit>(tarjeta, "recordatorio-nombre")->text(),
              QStringLiteral("recordatorio_cita_v2"));

    // "Comprobar" reads Meta's state again.
    e.server.on("GET", kEstadoRecordatorio, Respuesta{.body = estadoEnMeta("APPROVED", true)});
    // A fresh spy, made after the first look, so a count of one means the read caused by this
    // button.
    QSignalSpy miradas(tarjeta, &PlantillasWhatsApp::mirada);
    requerido<QPushButton>(tarjeta, "recordatorio-comprobar")->click();
    ASSERT_TRUE(hasta([&] { return miradas.count() == 1; }));
    EXPECT_EQ(chipDeLaPlantilla(tarjeta, "recordatorio-estado"), QStringLiteral("Aprobada"));
    EXPECT_TRUE(seVeEnLaTarjeta(tarjeta, "recordatorio-aprobada"));
}

TEST_F(PlantillasWhatsAppTest, TheManualDataGoTrimmedAndRemovingDropsTheChip) {
    // With no state and no leave to create, the manual form is still there to use.
    PlantillasWhatsApp* tarjeta = recordatorio(kSinRecordatorio, estadoEnMeta(nullptr, false));
    requerido<QPushButton>(tarjeta, "recordatorio-a-mano")->click();
    EXPECT_FALSE(seVeEnLaTarjeta(tarjeta, "recordatorio-quitar"));
    escribirEn(requerido<QLineEdit>(tarjeta, "recordatorio-nombre"),
               QStringLiteral("  recordatorio_cita "));
    escribirEn(requerido<QLineEdit>(tarjeta, "recordatorio-idioma"), QStringLiteral(" es_MX"));
    auto* categoria = requerido<QComboBox>(tarjeta, "recordatorio-categoria");
    // A key press changes the choice as a person would, from "Utility" to "Marketing", so the
    // notice has to follow the box's own signals.
    QTest::keyClick(categoria, Qt::Key_Down);
    EXPECT_EQ(categoria->currentText(), QStringLiteral("Marketing"));
    EXPECT_TRUE(seVeEnLaTarjeta(tarjeta, "recordatorio-aviso-marketing"));

    auto* guardar = requerido<QPushButton>(tarjeta, "recordatorio-guardar");
    e.server.on("PUT", kPlantillaRecordatorio,
                Respuesta{.status = 422, .body = R"({"message":"Ese nombre no existe en Meta."})"});
    // The refusal comes first, so the good save below also has an old error to clear.
    guardar->click();
    ASSERT_TRUE(hasta([&] { return !tarjeta->guardando(); }));
    EXPECT_EQ(textoEnLaTarjeta(tarjeta, "recordatorio-error"),
              QStringLiteral("Ese nombre no existe en Meta."));
    EXPECT_FALSE(tarjeta->guardada());

    // The answer is an empty object, so after it the card can only rely on what it sent to know
    // that the reminder is saved.
    e.server.on("PUT", kPlantillaRecordatorio, Respuesta{.body = "{}", .delay = 300ms});
    // The state changes on the server before the save, so the chip below shows whether it was read
    // again afterwards.
    e.server.on("GET", kEstadoRecordatorio, Respuesta{.body = estadoEnMeta("PENDING", false)});
    QSignalSpy miradas(tarjeta, &PlantillasWhatsApp::mirada);
    guardar->click();
    EXPECT_EQ(guardar->text(), QStringLiteral("Guardando…"));
    EXPECT_FALSE(guardar->isEnabled());
    EXPECT_FALSE(seVeEnLaTarjeta(tarjeta, "recordatorio-error"));
    // Waiting for the look at Meta's state covers the save as well, because that look follows it.
    ASSERT_TRUE(hasta([&] { return miradas.count() == 1; })) << "Meta's state is read again";
    // With no request the text "null" is parsed instead, which fails the comparison and does not
    // throw. The texts go trimmed, the category in lower case, and the card adds "activa" by
    // itself.
    EXPECT_EQ(Json::parse(ultimoCuerpo("PUT", kPlantillaRecordatorio).value_or("null")),
              Json::parse(R"({"nombre":"recordatorio_cita","idioma":"es_MX",)"
                          R"("categoria":"marketing","activa":true})"));
    EXPECT_EQ(snack(), QStringLiteral("Plantilla guardada"));
    EXPECT_EQ(guardar->text(), QStringLiteral("Guardar"));
    EXPECT_EQ(chipDeLaPlantilla(tarjeta, "recordatorio-estado"), QStringLiteral("En revisión"));
    ASSERT_TRUE(seVeEnLaTarjeta(tarjeta, "recordatorio-quitar"));

    e.server.on("DELETE", kPlantillaRecordatorio, Respuesta{.body = "{}"});
    requerido<QPushButton>(tarjeta, "recordatorio-quitar")->click();
    // Waits for the reminder to count as not saved, which is the effect of the answer to the
    // DELETE.
    ASSERT_TRUE(hasta([&] { return !tarjeta->guardada(); }));
    EXPECT_EQ(snack(), QStringLiteral("Plantilla quitada"));
    // The last state read was PENDING, so removing must forget Meta's state too; dropping just the
    // saved mark would leave the chip up.
    EXPECT_EQ(chipDeLaPlantilla(tarjeta, "recordatorio-estado"), std::nullopt);
    EXPECT_EQ(requerido<QLineEdit>(tarjeta, "recordatorio-nombre")->text(), QString());
    EXPECT_FALSE(seVeEnLaTarjeta(tarjeta, "recordatorio-quitar"));
    // One read came from opening the card and one from the good save. The refused save and the
    // removal add none.
    EXPECT_EQ(en_pantalla::pedidasA(e.server, "GET", kEstadoRecordatorio), 2u)
        << "removing reads no state";
}

// The button can be absent, disabled or enabled, and a rejection keeps it. Then one card is read
// twice with answers of different shape.
TEST_F(PlantillaContactoTest, TheCreateButtonFollowsMetasStateAndTheAccountId) {
    struct Caso {
        const char* nombre;
        std::string respuesta;
        std::optional<QString> chip;
        // None: no button.
        std::optional<bool> crearHabilitado;
        bool faltaWaba;
        QString rechazo;
    };
    // A rejected template with no account id keeps a disabled button but not the notice about the
    // id, which appears only when there is no state either. A reason that comes with APPROVED is
    // shown all the same, under the same words.
    const Caso casos[] = {
        {"pending", estadoEnMeta("PENDING", true), QStringLiteral("En revisión"), std::nullopt,
         false, QString()},
        {"approved", estadoEnMeta("APPROVED", true), QStringLiteral("Aprobada"), std::nullopt,
         false, QString()},
        {"paused", estadoEnMeta("PAUSED", false), QStringLiteral("Pausada"), std::nullopt, false,
         QString()},
        {"rejected", estadoEnMeta("REJECTED", true, "Falta el nombre."),
         QStringLiteral("Rechazada"), true, false,
         QStringLiteral("Meta la rechazó: Falta el nombre.")},
        {"rejected, no account id", estadoEnMeta("REJECTED", false), QStringLiteral("Rechazada"),
         false, false, QString()},
        {"none, no account id", estadoEnMeta(nullptr, false), std::nullopt, false, true, QString()},
        {"none", estadoEnMeta(nullptr, true), std::nullopt, true, false, QString()},
        {"a reason with another state", estadoEnMeta("APPROVED", true, "Antes, por el emoji."),
         QStringLiteral("Aprobada"), std::nullopt, false,
         QStringLiteral("Meta la rechazó: Antes, por el emoji.")},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nombre);
        PlantillaContacto* tarjeta = contacto(c.respuesta);
        EXPECT_FALSE(seVeEnLaTarjeta(tarjeta, "contacto-cargando"));
        EXPECT_EQ(chipDeLaPlantilla(tarjeta, "contacto-estado"), c.chip);
        // Looked up without requiring it, because being absent is one of the results expected
        // here.
        const auto* crear = findByName<QPushButton>(tarjeta, QStringLiteral("contacto-crear"));
        EXPECT_EQ(crear ? std::optional(crear->isEnabled()) : std::nullopt, c.crearHabilitado);
        // Looking again is offered in each of these states, with or without a button to create.
        EXPECT_TRUE(seVeEnLaTarjeta(tarjeta, "contacto-mirar"));
        EXPECT_EQ(seVeEnLaTarjeta(tarjeta, "contacto-falta-waba"), c.faltaWaba);
        EXPECT_EQ(seVeEnLaTarjeta(tarjeta, "contacto-rechazo"), !c.rechazo.isEmpty());
        if (!c.rechazo.isEmpty()) {
            EXPECT_EQ(textoEnLaTarjeta(tarjeta, "contacto-rechazo"), c.rechazo);
        }
        delete tarjeta;
    }

    // Only the text: no chip and no rejection line; "Volver a mirar" reads it again.
    PlantillaContacto* tarjeta =
        contacto(R"({"texto":"Hola {{1}}, te escribimos de {{2}}.","puedeCrearse":true})");
    EXPECT_TRUE(seVeEnLaTarjeta(tarjeta, "contacto-plantilla"));
    EXPECT_EQ(textoEnLaTarjeta(tarjeta, "contacto-texto"),
              QStringLiteral("Hola {{1}}, te escribimos de {{2}}."));
    EXPECT_EQ(chipDeLaPlantilla(tarjeta, "contacto-estado"), std::nullopt);
    EXPECT_FALSE(seVeEnLaTarjeta(tarjeta, "contacto-rechazo"));
    // The second answer has a state and no text, the opposite of the first, so anything left over
    // from the first one would show.
    e.server.on("GET", kEstadoContacto, Respuesta{.body = estadoEnMeta("PENDING", true)});
    QSignalSpy miradas(tarjeta, &PlantillaContacto::mirada);
    requerido<QPushButton>(tarjeta, "contacto-mirar")->click();
    ASSERT_TRUE(hasta([&] { return miradas.count() == 1; }));
    EXPECT_EQ(chipDeLaPlantilla(tarjeta, "contacto-estado"), QStringLiteral("En revisión"));
    // The button is gone and not just hidden, so a pointer taken before the state changed must not
    // be used here.
    EXPECT_EQ(findByName(tarjeta, QStringLiteral("contacto-crear")), nullptr);
    EXPECT_FALSE(seVeEnLaTarjeta(tarjeta, "contacto-plantilla")) << "the answer had no text";
}

// One card goes through all the tries, so from the second round on there is an old error for the
// new try to clear.
TEST_F(PlantillaContactoTest, EveryFailedCreationStopsTheSpinnerAndSaysWhy) {
    PlantillaContacto* tarjeta = contacto(estadoEnMeta(nullptr, true));
    struct Caso {
        const char* nombre;
        Respuesta respuesta;
        QString error;
    };
    // The second answer arrives with a good status, but its state is the number 7, neither text
    // nor null. The card cannot read it and uses a message of its own, as the server gave none.
    const Caso casos[] = {
        {"the server refuses",
         Respuesta{.status = 422,
                   .body = R"({"message":"La cuenta no admite plantillas."})",
                   .delay = 200ms},
         QStringLiteral("La cuenta no admite plantillas.")},
        {"an answer that cannot be read",
         Respuesta{.body = R"({"data":{"estado":7,"motivo":null}})", .delay = 200ms},
         QStringLiteral("No se pudo crear la plantilla.")},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nombre);
        e.server.on("POST", kCrearContactoEnMeta, c.respuesta);
        // Looked up again in each round. A failed creation leaves the button in place, so the
        // pointer holds until the end of the round, while a good one removes it.
        auto* crear = requerido<QPushButton>(tarjeta, "contacto-crear");
        crear->click();
        EXPECT_TRUE(tarjeta->creando());
        EXPECT_FALSE(crear->isEnabled());
        EXPECT_TRUE(requerido<QProgressBar>(tarjeta, "contacto-creando")->isVisibleTo(tarjeta));
        // Checked right after the click, so the old error must go when the try starts and not when
        // its answer comes.
        EXPECT_FALSE(seVeEnLaTarjeta(tarjeta, "contacto-error")) << "cleared as it starts";
        ASSERT_TRUE(hasta([&] { return !tarjeta->creando(); }));
        EXPECT_TRUE(crear->isEnabled());
        EXPECT_FALSE(requerido<QProgressBar>(tarjeta, "contacto-creando")->isVisibleTo(tarjeta));
        EXPECT_EQ(textoEnLaTarjeta(tarjeta, "contacto-error"), c.error);
        EXPECT_TRUE(seVeEnLaTarjeta(tarjeta, "contacto-error"));
        // An answer that could not be read must not leave half a state behind.
        EXPECT_EQ(chipDeLaPlantilla(tarjeta, "contacto-estado"), std::nullopt);
        // No creation has gone well yet, so any message here would be one of success shown after a
        // failure.
        EXPECT_EQ(snack(), QString());
    }

    e.server.on("POST", kCrearContactoEnMeta,
                Respuesta{.body = R"({"data":{"estado":"PENDING","motivo":null}})"});
    // The same card must still be able to create after the failures, with nothing opened anew in
    // between.
    requerido<QPushButton>(tarjeta, "contacto-crear")->click();
    ASSERT_TRUE(hasta([&] { return !tarjeta->creando(); }));
    EXPECT_EQ(snack(), QStringLiteral("Plantilla enviada a Meta para su revisión"));
    EXPECT_FALSE(seVeEnLaTarjeta(tarjeta, "contacto-error"));
    EXPECT_EQ(chipDeLaPlantilla(tarjeta, "contacto-estado"), QStringLiteral("En revisión"));
    EXPECT_EQ(findByName(tarjeta, QStringLiteral("contacto-crear")), nullptr);
}

// Both cards as the channels screen stacks them under a connected WhatsApp, over the demo
// data, with the reminder's manual form open, for review.
TEST_F(PlantillasWhatsAppTest, ShotOfBothCardsOverTheDemoData) {
    // The demo answers are in place before the cards are built, since both read as soon as they
    // are opened.
    servirDatosDeMuestra(e.server, QStringLiteral(MARVESSA_DATOS_DEMO));
    // Covers the building of both cards and the opening of the form; its layout messages are
    // looked at before the shot.
    AvisosDeQt avisos;
    auto* recordatorioDemo = abrir(new PlantillasWhatsApp(e.api));
    auto* contactoDemo = abrir(new PlantillaContacto(e.api));
    // These checks make sure that the demo data really fill the parts the picture is meant to
    // show.
    EXPECT_EQ(chipDeLaPlantilla(recordatorioDemo, "recordatorio-estado"),
              QStringLiteral("En revisión"));
    EXPECT_TRUE(seVeEnLaTarjeta(recordatorioDemo, "recordatorio-sugerida"));
    EXPECT_TRUE(seVeEnLaTarjeta(contactoDemo, "contacto-plantilla"));
    requerido<QPushButton>(recordatorioDemo, "recordatorio-a-mano")->click();
    // The form has just opened and no signal tells that the layout has settled, so events run for
    // a fixed 150 ms before rows are measured.
    bombearHasta([] { return false; }, 150);
    // The rows are checked over the whole window, so an overlap between the two cards would be
    // found as well as one inside a card.
    EXPECT_EQ(filasSolapadas(ventana.get()), QStringList());
    EXPECT_EQ(filasVacias(ventana.get()), QStringList());
    EXPECT_EQ(avisos.con(QStringLiteral("QLayout")), QStringList());
    en_pantalla::capturar(ventana.get(), "plantillas-whatsapp.png");
}

}  // namespace
