// The patient file against the loopback server and the encrypted offline copy, on a clock set
// by hand: the header, the allergy strip and the identification banner, the tabs and their
// parts, numbered loads and the failure view, the birth date and the access log; the texts as
// plain functions; in the whole panel over the demo server, a file opened from the list and
// "Consulta" after a restart.
#include "presentation/screens/historia/ficha_clinica.h"

#include "core/config/app_config.h"
#include "core/pediatria/pediatria.h"
#include "core/theme/app_theme.h"
#include "data/datasources/agenda_remote_datasource.h"
#include "data/datasources/historia_remote_datasource.h"
#include "data/datasources/segundo_factor_remote_datasource.h"
#include "domain/entities/ficha_clinica.h"
#include "marvessa_app.h"
#include "presentation/providers/auth_provider.h"
#include "presentation/providers/claves_de_sesion.h"
#include "presentation/router/app_router.h"
#include "presentation/screens/historia/cabecera_de_ficha.h"
#include "presentation/screens/historia/consulta_editor.h"
#include "presentation/screens/historia/franja_de_alergias.h"
#include "presentation/widgets/app_list_view.h"
#include "presentation/widgets/app_sheet.h"
#include "presentation/widgets/estados.h"
#include "presentation/widgets/opciones.h"

#include "con_historia.h"
#include "demo_en_marcha.h"
#include "en_pantalla.h"
#include "esperar.h"
#include "memory_secure_storage.h"
#include "panel_de_prueba.h"
#include "widgets.h"

#include <QAbstractButton>
#include <QCalendarWidget>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QSettings>
#include <QStandardPaths>
#include <QTabBar>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <atomic>
#include <string>

namespace prueba_de_ficha {

using namespace std::chrono_literals;
using con_sesion::hasta;
using en_pantalla::hojaEn;

// Each load of the file reads this path. Tests register its answer again between loads, and the
// newest registration is the one the next load gets.
constexpr const char* kFicha = "/api/admin/historia/pacientes/hc-1";
// The birth date is saved here with a PUT; guardados() counts the requests that reached it, so a
// cancelled save shows as an unchanged count.
constexpr const char* kGuardarFicha = "/api/admin/historia/pacientes/hc-1/ficha";
constexpr const char* kAccesos = "/api/admin/historia/pacientes/hc-1/accesos";

// The result has three forms: no banner at all, a sentence listing the named items, or the bare
// sentence when something is missing that has no name to show. A missing answer about allergies
// does not raise the banner.
TEST(FichaClinicaTextos, TheBannerNamesOnlyTheIdentificationItems) {
    // std::nullopt means no banner, which differs from a banner without a list. In the long row
    // six keys are missing and four are named: "ciudad" has no name to show and
    // "paciente.alergias" does not belong to the identification, so both drop out of the sentence.
    const std::pair<TextosPorClave, std::optional<QString>> casos[] = {
        {{}, std::nullopt},
        {{{u"paciente.alergias"_qs, u"Pregunta por alergias"_qs}}, std::nullopt},
        {{{u"paciente.sexo"_qs, u"x"_qs}, {u"paciente.etnia"_qs, u"x"_qs}},
         u"Faltan datos que pide el MSP: sexo, etnia."_qs},
        // In the order of the keys; unnamed keys are skipped but still call for it.
        {{{u"paciente.etnia"_qs, u"x"_qs},
          {u"ciudad"_qs, u"x"_qs},
          {u"paciente.alergias"_qs, u"x"_qs},
          {u"paciente.primerNombre"_qs, u"x"_qs},
          {u"paciente.segundoApellido"_qs, u"x"_qs},
          {u"paciente.fechaNacimiento"_qs, u"x"_qs}},
         u"Faltan datos que pide el MSP: etnia, primer nombre, segundo apellido, fecha de "
         u"nacimiento."_qs},
        {{{u"ciudad"_qs, u"x"_qs}}, u"Faltan datos que pide el MSP."_qs},
    };
    // The joined keys label each row, so a failure tells which set of missing items gave the wrong
    // sentence.
    for (const auto& [falta, aviso] : casos) {
        SCOPED_TRACE(falta.claves().join(u',').toStdString());
        EXPECT_EQ(avisoDeIdentificacion(falta), aviso);
    }
}

// The list of active allergies decides first and the recorded state counts when that list is
// empty. One active allergy therefore turns the strip red even where the state still says
// "sin_conocidas", as in the second row.
TEST(FichaClinicaTextos, TheStripTakesItsStateFromTheActiveAllergies) {
    const HcAlergia grave{.sustancia = u"Penicilina"_qs, .gravedad = u"grave"_qs};
    const HcAlergia leve{.sustancia = u"Polen"_qs, .gravedad = u"leve"_qs};
    // A severe allergy that was switched off. It goes through alergiasActivas(), which has to
    // leave it out, so the row that uses it reaches aspectoDeAlergias as an empty list and comes
    // out green instead of "Penicilina (GRAVE)".
    HcAlergia apagada = grave;
    apagada.activa = false;
    HcFicha soloApagada;
    soloApagada.alergias = {apagada};
    struct Caso {
        std::vector<HcAlergia> alergias;
        const char* estado;
        TonoDeAlergias tono;
        const char* texto;
    };
    // With no active allergy, "sin_conocidas" gives green and both "desconocido" and "registradas"
    // give amber: a record marked as having allergies but listing none must not read as a patient
    // without them. In the red rows the severe one carries the "(GRAVE)" mark and the mild one its
    // bare name.
    const Caso casos[] = {
        {{grave, leve},
         "registradas",
         TonoDeAlergias::rojo,
         "ALERGIAS: Penicilina (GRAVE) · Polen"},
        {{leve}, "sin_conocidas", TonoDeAlergias::rojo, "ALERGIAS: Polen"},
        {soloApagada.alergiasActivas(), "sin_conocidas", TonoDeAlergias::verde,
         "Sin alergias conocidas"},
        {{}, "desconocido", TonoDeAlergias::ambar, "Alergias: no se ha preguntado"},
        {{}, "registradas", TonoDeAlergias::ambar, "Alergias: no se ha preguntado"},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.texto);
        const AspectoDeAlergias aspecto =
            aspectoDeAlergias(c.alergias, QString::fromUtf8(c.estado));
        EXPECT_EQ(aspecto.tono, c.tono);
        // The expected texts hold "·", which is outside ASCII, so they have to be read as UTF-8;
        // read as Latin-1 the comparison would fail.
        EXPECT_EQ(aspecto.texto, QString::fromUtf8(c.texto));
    }
}

// The line joins the identity number, the age and the contact with " · " and leaves out a part
// that is not there, separator included. The growth tab needs both a birth date and an age of at
// most 18.
TEST(FichaClinicaTextos, TheHeaderLineAndTheGrowthTabFollowTheAge) {
    const QDateTime ahora(QDate(2026, 3, 10), QTime(12, 0));
    struct Caso {
        const char* nacimiento;
        std::optional<qint64> edad;
        const char* contacto;
        QString linea;
        bool crecimiento;
    };
    // The expected age of the youngest patient comes from edadComoMsp itself, on the same fixed
    // clock, so this test checks that the header uses that wording and not how it is composed. The
    // assertion below it guards the dereference in the table.
    const std::optional<QString> msp = edadComoMsp(u"2025-01-05"_qs, ahora);
    ASSERT_TRUE(msp.has_value());
    // At age 1 with a birth date the MSP wording is used; at age 1 without one the line falls back
    // to "1 año", in the singular, and at 2 it counts plain years. The growth limit lies between
    // the rows for 18 and 19. A birth date without an age gives neither an age in the line nor the
    // tab, since the age is taken from the file and not worked out here.
    const Caso casos[] = {
        {"2025-01-05", 1, nullptr, u"CI 1710034065 · "_qs + *msp, true},
        {nullptr, 1, nullptr, u"CI 1710034065 · 1 año"_qs, false},
        {"2024-01-05", 2, "0991234567", u"CI 1710034065 · 2 años · 0991234567"_qs, true},
        {"2007-06-01", 18, nullptr, u"CI 1710034065 · 18 años"_qs, true},
        {"2006-06-01", 19, nullptr, u"CI 1710034065 · 19 años"_qs, false},
        {nullptr, std::nullopt, nullptr, u"CI 1710034065"_qs, false},
        {"2020-01-01", std::nullopt, nullptr, u"CI 1710034065"_qs, false},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.linea.toStdString());
        HcFicha ficha;
        ficha.cedula = u"1710034065"_qs;
        // A null pointer in the table leaves the field as HcFicha creates it, which stands for a
        // file without that datum; the same goes for the contact below.
        if (c.nacimiento) {
            ficha.fechaNacimiento = QString::fromLatin1(c.nacimiento);
        }
        ficha.edad = c.edad;
        if (c.contacto) {
            ficha.contacto = QString::fromLatin1(c.contacto);
        }
        EXPECT_EQ(subtituloDeFicha(ficha, ahora), c.linea);
        EXPECT_EQ(conCrecimiento(ficha), c.crecimiento);
    }
}

// Checks the phrase for each action and then the whole line, where the times are added when they
// are known. An empty action reads the same as "abrir", so an entry without one still gives a
// sentence.
TEST(FichaClinicaTextos, TheAccessLogSaysWhatWasDoneAndWhen) {
    const std::pair<const char*, const char*> acciones[] = {
        {"pdf", "Descargó el PDF"},
        {"copia", "Se guardó en su aparato para trabajar sin conexión"},
        {"abrir_sin_conexion", "La abrió sin conexión"},
        {"certificado_sin_conexion", "Sacó un certificado sin conexión"},
        {"abrir", "La abrió"},
        {"", "La abrió"},
    };
    for (const auto& [accion, texto] : acciones) {
        EXPECT_EQ(queHizo(QString::fromUtf8(accion)).texto, QString::fromUtf8(texto)) << accion;
    }
    // The single-digit hour and minute show the padding: 9 and 5 must come out as "09:05", while
    // the day of the month stays "7" without a leading zero.
    const QDateTime cuando(QDate(2026, 3, 7), QTime(9, 5));
    const QDateTime anotado(QDate(2026, 3, 8), QTime(18, 30));
    const QString f1 = u"7 mar 2026, 09:05"_qs;
    const QString f2 = u"8 mar 2026, 18:30"_qs;
    // The line leaves the user out even when the entry has one, because the sheet shows the name
    // in a label of its own. Without a time there is no trailing separator either.
    EXPECT_EQ(lineaDeAcceso(HcAcceso{.usuario = u"Ana"_qs, .accion = u"receta"_qs}),
              u"Descargó una receta"_qs);
    EXPECT_EQ(lineaDeAcceso(HcAcceso{.accion = u"pdf"_qs, .cuando = cuando}),
              u"Descargó el PDF · "_qs + f1);
    // An action done offline has two times: when it happened, 7 March at 09:05, and when it was
    // noted, 8 March at 18:30. Both must appear, or a late entry would look as if the file had
    // been opened on the day the connection came back.
    EXPECT_EQ(lineaDeAcceso(
                  HcAcceso{.accion = u"pdf_sin_conexion"_qs, .cuando = cuando, .anotado = anotado}),
              u"Sacó el PDF sin conexión · "_qs + f1 + u" (se anotó el "_qs + f2 +
                  u", al volver la conexión)"_qs);
}

// Puts a single file screen into the window of ConHistoria, fed by canned answers from the
// loopback server. The tests drive it through its own methods or its named widgets and then look
// at the requests the server recorded.
class FichaClinicaTest : public ConHistoria {
protected:
    using ConHistoria::ConHistoria;

    // The file in the window, once its first load was answered.
    FichaClinica* ficha(const std::string& respuesta) {
        // The answer has to be registered before the screen exists, since the screen loads on its
        // own and the first read would otherwise find nothing. The wait is an EXPECT because
        // ASSERT needs a function returning void; the window takes ownership of the screen through
        // its layout.
        e.server.on("GET", kFicha, Respuesta{.body = respuesta});
        auto* f = new FichaClinica(servicios(), u"hc-1"_qs, std::nullopt);
        ventana->layout()->addWidget(f);
        f->show();
        EXPECT_TRUE(hasta([&] { return f->ficha() && !f->cargando(); }));
        return f;
    }

    // Reads the keys stored as tab data, in the order of the bar, so that the tests do not depend
    // on the visible labels.
    QStringList pestanas(FichaClinica* f) {
        QStringList claves;
        for (int i = 0; i < f->pestanas()->count(); ++i) {
            claves << f->pestanas()->tabData(i).toString();
        }
        return claves;
    }

    QString nombre(FichaClinica* f) { return requerido<QLabel>(f, "ficha-nombre")->text(); }

    std::size_t guardados() const { return en_pantalla::pedidasA(e.server, "PUT", kGuardarFicha); }

    // The chat test puts its address into ServiciosDeHistoria; a null pointer there means that
    // there is no way to the chats and the menu must not offer one.
    AgendaRemoteDataSource agenda{e.api, e.reloj};
};

// One file with every part of the header filled in, first in the wide layout and then in the
// narrow one. The third allergy is inactive, so the strip must leave "Látex" out.
TEST_F(FichaClinicaTest, ShowsTheHeaderTheRedStripAndTheMspBanner) {
    FichaClinica* f = ficha(fichaCon(
        {{"nombre", "<b>Marta</b> Yánez"},
         {"contacto", "0991234567"},
         {"edad", 41},
         {"alergiasEstado", "registradas"},
         {"falta", {{"paciente.sexo", "Falta el sexo"}, {"paciente.etnia", "Falta la etnia"}}}},
        {{"alergias",
          Json::array({{{"id", "a1"}, {"sustancia", "Penicilina"}, {"gravedad", "grave"}},
                       {{"id", "a2"}, {"sustancia", "Polen"}, {"gravedad", "leve"}},
                       {{"id", "a3"}, {"sustancia", "Látex"}, {"activa", false}}})}}));
    auto* nombreDe = requerido<QLabel>(f, "ficha-nombre");
    EXPECT_EQ(nombreDe->text(), u"<b>Marta</b> Yánez"_qs);
    // The name comes from the record and contains tags here. With automatic text detection QLabel
    // would draw "Marta" in bold and hide the tags, so the format has to be plain, not just the
    // text equal.
    EXPECT_EQ(nombreDe->textFormat(), Qt::PlainText);
    EXPECT_EQ(requerido<QLabel>(f, "ficha-subtitulo")->text(),
              u"CI 1710034065 · 41 años · 0991234567"_qs);
    EXPECT_EQ(f->franja()->tono(), TonoDeAlergias::rojo);
    EXPECT_EQ(f->franja()->texto(), u"ALERGIAS: Penicilina (GRAVE) · Polen"_qs);
    EXPECT_EQ(f->franja()->property("rol").toString(), u"clinico-rojo"_qs);
    auto* banner = requerido<QWidget>(f, "ficha-falta-msp");
    EXPECT_TRUE(banner->isVisible());
    auto* aviso = requerido<QLabel>(f, "ficha-falta-msp-texto");
    EXPECT_EQ(aviso->text(), u"Faltan datos que pide el MSP: sexo, etnia."_qs);
    // The same rule holds for the banner, whose text is built from what the server answered.
    EXPECT_EQ(aviso->textFormat(), Qt::PlainText);
    EXPECT_TRUE(requerido<QPushButton>(f, "ficha-receta")->isEnabled());
    EXPECT_TRUE(requerido<QPushButton>(f, "ficha-consulta")->isEnabled());
    EXPECT_TRUE(f->cabecera()->ancha());
    EXPECT_EQ(f->cabecera()->pdf()->text(), u"Descargar PDF"_qs);
    QStringList entradas;
    for (QAction* a : f->cabecera()->menu()->actions()) {
        entradas << a->data().toString();
    }
    // The order counts in this comparison. "whatsapp" is absent although the file has a contact;
    // the chat test plugs in an agenda and emits aboutToShow() before it looks for that entry.
    EXPECT_EQ(entradas,
              (QStringList{u"identificacion"_qs, u"cambios"_qs, u"accesos"_qs, u"nacimiento"_qs}));
    // Lets pending layout and paint events run, so that the picture shows the finished screen.
    QTest::qWait(50);
    en_pantalla::capturar(ventana.get(), "ficha-clinica.png");

    ventana->resize(600, 900);
    // The header changes form when the new size reaches it, which may take a turn of the event
    // loop, hence the polling. Only then is the short "PDF" label looked at.
    EXPECT_TRUE(hasta([&] { return !f->cabecera()->ancha(); }));
    EXPECT_EQ(f->cabecera()->pdf()->text(), u"PDF"_qs);
    QTest::qWait(50);
    en_pantalla::capturar(ventana.get(), "ficha-clinica-estrecha.png");
}

// The same two rules as in the text tests, now through a real load: an unanswered question about
// allergies leaves the strip amber without raising the banner, and "sin_conocidas" turns it green.
TEST_F(FichaClinicaTest, TheBannerAndStripFollowTheFile) {
    struct Caso {
        const char* nombre;
        Json paciente;
        bool banner;
        TonoDeAlergias tono;
    };
    const Caso casos[] = {
        {"only allergies missing",
         {{"falta", {{"paciente.alergias", "x"}}}},
         false,
         TonoDeAlergias::ambar},
        {"no known allergies", {{"alergiasEstado", "sin_conocidas"}}, false, TonoDeAlergias::verde},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nombre);
        FichaClinica* f = ficha(fichaCon(c.paciente));
        EXPECT_EQ(requerido<QWidget>(f, "ficha-falta-msp")->isVisible(), c.banner);
        EXPECT_EQ(f->franja()->tono(), c.tono);
        // Deleting the file here keeps the window to one file at a time, so the next row does not
        // share it with the previous patient.
        delete f;
    }
}

// The limit seen in the bar itself: at 18 the tab is there and at 19 it is gone. The last row is a
// child of 10 without a birth date, who gets four tabs because growth cannot be placed on a curve
// by age without one.
TEST_F(FichaClinicaTest, GrowthIsATabUpTo18WithABirthDate) {
    const QStringList cuatro{u"pestana-resumen"_qs, u"pestana-consultas"_qs,
                             u"pestana-antecedentes"_qs, u"pestana-documentos"_qs};
    QStringList cinco = cuatro;
    // Growth sits between the consultations and the history, so it shifts the later tabs by one:
    // "pestana-documentos" is at index 3 without it and at 4 with it. That is why tabs are looked
    // up by key elsewhere.
    cinco.insert(2, u"pestana-crecimiento"_qs);
    const std::pair<Json, QStringList> casos[] = {
        {{{"edad", 18}, {"fechaNacimiento", "2008-01-02"}}, cinco},
        {{{"edad", 19}, {"fechaNacimiento", "2007-01-02"}}, cuatro},
        {{{"edad", 10}}, cuatro},
    };
    for (const auto& [paciente, esperadas] : casos) {
        SCOPED_TRACE(paciente.dump());
        FichaClinica* f = ficha(fichaCon(paciente));
        EXPECT_EQ(pestanas(f), esperadas);
        delete f;
    }
}

// The parts of a tab are built when the tab is shown and removed when it is left, so the choice
// has to be kept by the screen and not by the widget. The test picks the second part, leaves,
// comes back and then reloads.
TEST_F(FichaClinicaTest, TheChosenPartSurvivesSwitchingTabsAndReloads) {
    FichaClinica* f = ficha(fichaCon({{"edad", 30}}));
    // At 30 years there is no growth tab, so this is 3 here, but looking it up by key keeps the
    // test independent of the number of tabs.
    const int documentos = int(pestanas(f).indexOf(u"pestana-documentos"_qs));
    f->pestanas()->setCurrentIndex(documentos);
    auto* partes = requerido<SegmentedButton>(f, "partes-documentos");
    ASSERT_EQ(partes->count(), 3);
    EXPECT_EQ(partes->segmento(0)->text(), u"Recetas"_qs);
    ASSERT_NE(findByName<QWidget>(f, u"receta-nueva"_qs), nullptr);
    QTest::mouseClick(partes->segmento(1), Qt::LeftButton);
    EXPECT_TRUE(hasta([&] { return findByName<QWidget>(f, u"certificado-nuevo-reposo"_qs); }));

    f->pestanas()->setCurrentIndex(0);
    // Waits until the old selector is really gone. Otherwise the lookup after coming back could
    // find the previous widget, whose selection would prove nothing; for the same reason `partes`
    // is fetched again and not reused.
    EXPECT_TRUE(hasta([&] { return !findByName<QWidget>(f, u"partes-documentos"_qs); }));
    f->pestanas()->setCurrentIndex(documentos);
    partes = requerido<SegmentedButton>(f, "partes-documentos");
    EXPECT_EQ(partes->indiceSeleccionado(), 1);
    EXPECT_NE(findByName<QWidget>(f, u"certificado-nuevo-reposo"_qs), nullptr);

    // A reload draws the new file in the same tab and part.
    esperar(f->cargar());
    // The tab and the part are both checked after the reload, since a redraw that went back to the
    // first tab would lose the place of someone in the middle of a document.
    EXPECT_EQ(f->pestanas()->currentIndex(), documentos);
    EXPECT_EQ(requerido<SegmentedButton>(f, "partes-documentos")->indiceSeleccionado(), 1);
    EXPECT_NE(findByName<QWidget>(f, u"certificado-nuevo-reposo"_qs), nullptr);
}

// Two loads overlap and their answers come back in reverse order. Each load has a number, and an
// answer counts only if it belongs to the latest one; without that the slow "Antes" would
// overwrite "Después".
TEST_F(FichaClinicaTest, AnOlderAnswerArrivingLastIsDropped) {
    // Atomic because the server's handler raises it while the test is polling the same number.
    std::atomic<int> leidas = 0;
    e.server.on("GET", kFicha, [&](const Peticion&) {
        // The first read answers late with the older file.
        if (++leidas == 1) {
            return Respuesta{.body = fichaCon({{"nombre", "Antes"}}), .delay = 600ms};
        }
        return Respuesta{.body = fichaCon({{"nombre", "Después"}})};
    });
    auto* f = new FichaClinica(servicios(), u"hc-1"_qs, std::nullopt);
    ventana->layout()->addWidget(f);
    f->show();
    // The first request must have reached the server before the second load starts. If they could
    // change places, the newer load would get the delayed answer and the test would check the
    // opposite case.
    ASSERT_TRUE(hasta([&] { return leidas == 1; }));
    f->cargar();
    // The count goes up when a load starts, not when it is answered, so it is already 2 while both
    // reads are under way.
    EXPECT_EQ(f->cargas(), 2);
    ASSERT_TRUE(hasta([&] { return f->ficha() != nullptr; }));
    EXPECT_EQ(nombre(f), u"Después"_qs);
    // Past the late answer: still the newer file.
    QTest::qWait(900);
    // The late answer was held for 600 ms and the wait is 900 ms, so by now it has arrived. The
    // name must be unchanged, and the dropped answer must not leave the screen marked as loading
    // either.
    EXPECT_EQ(nombre(f), u"Después"_qs);
    EXPECT_FALSE(f->cargando());
}

// A failed reload hides the file that was on screen and shows the error in its place, so that old
// data is not taken for current. "Reintentar" starts a fresh load that has to undo both changes.
TEST_F(FichaClinicaTest, AFailedReloadShowsTheErrorAndRetryBringsTheFileBack) {
    FichaClinica* f = ficha(fichaCon({{"edad", 30}}));
    e.server.on("GET", kFicha,
                Respuesta{.status = 500, .body = R"({"error":"Se cayó el servidor"})"});
    esperar(f->cargar());
    auto* error = requerido<QWidget>(f, "ficha-error");
    EXPECT_TRUE(error->isVisible());
    // The name label still exists, as requerido finds it, but it is hidden along with the rest of
    // the file.
    EXPECT_FALSE(requerido<QWidget>(f, "ficha-nombre")->isVisible());

    // The good answer is registered before the click, since the retry sends its request straight
    // away.
    e.server.on("GET", kFicha, Respuesta{.body = fichaCon({{"nombre", "Marta Otra"}})});
    auto* estado = qobject_cast<ErrorState*>(error);
    ASSERT_NE(estado, nullptr);
    QPushButton* reintentar = estado->retryButton();
    EXPECT_EQ(reintentar->text(), u"Reintentar"_qs);
    QTest::mouseClick(reintentar, Qt::LeftButton);
    EXPECT_TRUE(hasta([&] { return !f->cargando() && nombre(f) == u"Marta Otra"; }));
    EXPECT_TRUE(requerido<QWidget>(f, "ficha-nombre")->isVisible());
    // The error view may go away a little after the file is back, so its absence is polled and not
    // checked once.
    EXPECT_TRUE(hasta([&] { return !findByName<QWidget>(f, u"ficha-error"_qs); }));
}

// A 403 whose errors name "segundoFactor" gets a view of its own and not the general failure. The
// screen is built by hand because ficha() waits for a loaded file, and here none comes.
TEST_F(FichaClinicaTest, RefusedForWantOfTwoStepVerification) {
    e.server.on("GET", kFicha,
                Respuesta{.status = 403,
                          .body = R"({"error":"Activa la verificación en dos pasos",)"
                                  R"("errors":{"segundoFactor":"requerido"}})"});
    auto* f = new FichaClinica(servicios(), u"hc-1"_qs, std::nullopt);
    ventana->layout()->addWidget(f);
    f->show();
    auto* falta = esperarVisible(f, "ficha-falta-segundo-factor");
    ASSERT_NE(falta, nullptr);
    QStringList vistos;
    for (const QLabel* l : falta->findChildren<QLabel*>()) {
        vistos << l->text();
    }
    EXPECT_TRUE(vistos.contains(u"Falta la verificación en dos pasos"_qs));
}

// Saving the day the file already has needs no explanation, while changing it opens a second sheet
// for the reason. Cancelling that sheet must stop the whole save, not just send it without a
// reason.
TEST_F(FichaClinicaTest, TheBirthDateAsksAReasonOnlyForAnotherDate) {
    e.server.on("PUT", kGuardarFicha, Respuesta{.body = R"({"data":{}})"});
    // The stored value is a timestamp. The calendar must open on 15 March 2024, and what goes back
    // to the server is that day alone, without a time.
    FichaClinica* f = ficha(fichaCon({{"fechaNacimiento", "2024-03-15T05:00:00Z"}, {"edad", 2}}));

    // The same day again: saved, no reason asked.
    auto mismo = f->fechaDeNacimiento();
    // The task returned by fechaDeNacimiento() ends when the sheet has been answered, so it is
    // kept and awaited after the click; awaiting it first would wait for a click that had not
    // happened.
    AppSheet* hoja = hojaEn(ventana.get(), "ficha-nacimiento");
    ASSERT_NE(hoja, nullptr);
    auto* calendario = requerido<QCalendarWidget>(hoja, "ficha-nacimiento-calendario");
    EXPECT_EQ(calendario->selectedDate(), QDate(2024, 3, 15));
    EXPECT_EQ(calendario->minimumDate(), QDate(1900, 1, 1));
    // The upper limit is today by the clock set by hand, taken as a local date, so a birth date in
    // the future cannot be chosen and the check does not depend on the day the test runs.
    EXPECT_EQ(calendario->maximumDate(), e.reloj.ahora().toLocalTime().date());
    requerido<QAbstractButton>(hoja, "ficha-nacimiento-aceptar")->click();
    esperar(mismo);
    EXPECT_EQ(ventana->findChild<AppSheet*>(u"motivo-cambio"_qs), nullptr);
    ASSERT_EQ(guardados(), 1u);
    const std::optional<Peticion> puesta = ultimaPeticion(
        e.server, [](const Peticion& p) { return p.method == "PUT" && p.path == kGuardarFicha; });
    ASSERT_TRUE(puesta.has_value());
    const Json enviado = Json::parse(puesta->body);
    // The whole body is compared, so it also shows that nothing else travels with the date,
    // neither a reason nor other fields of the file.
    EXPECT_EQ(enviado, Json::parse(R"({"fechaNacimiento":"2024-03-15"})"));

    // Another day, the reason cancelled: nothing goes.
    auto otro = f->fechaDeNacimiento();
    hoja = hojaEn(ventana.get(), "ficha-nacimiento");
    ASSERT_NE(hoja, nullptr);
    requerido<QCalendarWidget>(hoja, "ficha-nacimiento-calendario")
        ->setSelectedDate(QDate(2024, 3, 16));
    requerido<QAbstractButton>(hoja, "ficha-nacimiento-aceptar")->click();
    AppSheet* motivo = nullptr;
    // The sheet for the reason appears some time after the first one is accepted. The assignment
    // inside the condition keeps the sheet that ended the wait.
    ASSERT_TRUE(
        hasta([&] { return (motivo = hojaEn(ventana.get(), "motivo-cambio")) != nullptr; }));
    requerido<QAbstractButton>(motivo, "motivo-cambio-cancelar")->click();
    esperar(otro);
    // Leaves time for a PUT that should not be sent to reach the server. Without the pause the
    // count could still be 1 just because the request was on its way.
    QTest::qWait(50);
    EXPECT_EQ(guardados(), 1u);
}

// The list keeps the order of the answer and shows the names as plain text; an empty answer shows
// a line of its own in place of a blank sheet. The second entry has no time and an action without
// a phrase, and must still be listed.
TEST_F(FichaClinicaTest, TheAccessLogListsWhoOpenedTheRecord) {
    FichaClinica* f = ficha(fichaCon(Json::object()));
    struct Caso {
        const char* respuesta;
        QStringList usuarios;
        bool nadie;
    };
    const Caso casos[] = {
        {R"({"data":[]})", {}, true},
        {R"({"data":[{"usuario":"<i>Ana</i>","accion":"pdf","cuando":"2026-03-07T09:05:00"},
                     {"usuario":"Luis","accion":"otra"}]})",
         {u"<i>Ana</i>"_qs, u"Luis"_qs},
         false},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.respuesta);
        e.server.on("GET", kAccesos, Respuesta{.body = c.respuesta});
        auto tarea = f->verAccesos();
        AppSheet* hoja = nullptr;
        ASSERT_TRUE(
            hasta([&] { return (hoja = hojaEn(ventana.get(), "ficha-accesos")) != nullptr; }));
        EXPECT_EQ(findByName<QLabel>(hoja, u"ficha-accesos-nadie"_qs) != nullptr, c.nadie);
        QStringList usuarios;
        for (const QLabel* l : hoja->findChildren<QLabel*>(u"ficha-acceso-usuario"_qs)) {
            usuarios << l->text();
            EXPECT_EQ(l->textFormat(), Qt::PlainText);
        }
        EXPECT_EQ(usuarios, c.usuarios);
        // The sheet is closed before the task is awaited, because the task lasts as long as the
        // sheet. Closing it also keeps the next row from finding this one again by name.
        requerido<QAbstractButton>(hoja, "ficha-accesos-cerrar")->click();
        esperar(tarea);
    }
}

// Completing the identification reads the file again only if something was saved, as the banner
// and the name depend on it. Cancelling must cost no request, which cargas() shows by staying at
// 1.
TEST_F(FichaClinicaTest, IdentificationReloadsOnlyWhenSavedAndTheMenuOpensTheChangeLog) {
    e.server.on("PUT", "/api/admin/historia/pacientes/hc-1/identificacion",
                Respuesta{.body = R"({"data":{}})"});
    e.server.on("GET", "/api/admin/historia/pacientes/hc-1/cambios",
                Respuesta{.body = R"({"data":{"cambios":[]}})"});
    // The names are already in place and only the sex is missing, so a single choice in the sheet
    // is enough for it to be saved.
    FichaClinica* f = ficha(fichaCon({{"primerNombre", "Marta"},
                                      {"primerApellido", "Yánez"},
                                      {"sinSegundoApellido", true},
                                      {"falta", {{"paciente.sexo", "x"}}}}));
    ASSERT_EQ(f->cargas(), 1);

    // The banner's "Completar", cancelled: no reload.
    requerido<QPushButton>(f, "ficha-completar")->click();
    AppSheet* hoja = hojaEn(ventana.get(), "identificacion");
    ASSERT_NE(hoja, nullptr);
    requerido<QAbstractButton>(hoja, "id-cancelar")->click();
    QTest::qWait(50);
    EXPECT_EQ(f->cargas(), 1);

    // Saved: answers true once the file was read again.
    auto tarea = f->completarPaciente();
    hoja = hojaEn(ventana.get(), "identificacion");
    ASSERT_NE(hoja, nullptr);
    requerido<QAbstractButton>(hoja, "id-sexo-mujer")->click();
    requerido<QAbstractButton>(hoja, "id-guardar")->click();
    // The task ends after the reload and not right after the PUT, so the count can be checked at
    // once, with no further wait.
    EXPECT_TRUE(esperar(tarea));
    EXPECT_EQ(f->cargas(), 2);

    for (QAction* a : f->cabecera()->menu()->actions()) {
        if (a->data().toString() == u"cambios") {
            a->trigger();
        }
    }
    AppSheet* cambios = hojaEn(ventana.get(), "cambios-clinicos");
    ASSERT_NE(cambios, nullptr);
    requerido<QAbstractButton>(cambios, "cambios-cerrar")->click();
}

// The chat entry needs a contact that is not just spaces and an agenda to ask for the
// conversation; when either fails the entry is left out. The last part triggers it and follows it
// to the router.
TEST_F(FichaClinicaTest, TheMenuOffersAChatOnlyWithAContactAndGoesToIt) {
    const auto entradas = [](FichaClinica* f) {
        QStringList valores;
        // Sends the signal that a menu emits just before it opens, so the entries are brought up
        // to date without popping the menu up.
        f->cabecera()->menu()->aboutToShow();
        for (QAction* a : f->cabecera()->menu()->actions()) {
            valores << a->data().toString();
        }
        return valores;
    };
    const struct {
        const char* nombre;
        const char* contacto;
        bool conAgenda;
        bool chat;
    } casos[] = {
        {"contact and the agenda", "0991234567", true, true},
        {"blank contact", "  ", true, false},
        {"no way to the chats", "0991234567", false, false},
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.nombre);
        e.server.on("GET", kFicha, Respuesta{.body = fichaCon({{"contacto", caso.contacto}})});
        // servicios() answers a copy that can be altered for this row, so the agenda can be taken
        // away from one file without touching the others.
        ServiciosDeHistoria s = servicios();
        s.agenda = caso.conAgenda ? &agenda : nullptr;
        auto* f = new FichaClinica(s, u"hc-1"_qs, std::nullopt, ventana.get());
        f->show();
        ASSERT_TRUE(hasta([&] { return f->ficha() && !f->cargando(); }));
        EXPECT_EQ(entradas(f).contains(u"whatsapp"_qs), caso.chat);
        delete f;
    }

    e.server.on("POST", "/api/admin/pacientes/hc-1/whatsapp",
                Respuesta{.body = R"({"data":{"conversationId":"conv-7"}})"});
    e.server.on("GET", kFicha, Respuesta{.body = fichaCon({{"contacto", "0991234567"}})});
    ServiciosDeHistoria s = servicios();
    s.agenda = &agenda;
    auto* f = new FichaClinica(s, u"hc-1"_qs, std::nullopt, ventana.get());
    f->show();
    ASSERT_TRUE(hasta([&] { return f->ficha() && !f->cargando(); }));
    // The chat comes first in the menu when it is offered, and the code below triggers the entry
    // at that position.
    ASSERT_EQ(entradas(f).value(0), u"whatsapp"_qs);
    f->cabecera()->menu()->actions().value(0)->trigger();
    // The identifier in the route is the "conversationId" of the POST's answer, so reaching conv-7
    // shows that the answer was used and not the patient's own id.
    EXPECT_TRUE(hasta([&] { return router->ubicacion() == u"/conversations?abrir=conv-7"_qs; }))
        << router->ubicacion().toStdString();
}

// New and existing prescriptions and certificates from the file, through their editors.
class DocumentosDeLaFichaTest : public FichaClinicaTest {
protected:
    // The prescriber's data the server answers with. `puedeRecetar` is what the tests vary: with
    // it false a rest certificate stops at a notice, while an attendance certificate still goes
    // ahead.
    void misDatos(bool puedeRecetar) {
        e.server.on("GET", "/api/admin/historia/mis-datos-de-receta",
                    Respuesta{.body = Json{{"data",
                                            {{"nombre", "Dra. Ana Mora"},
                                             {"profesion", "medico"},
                                             {"registroAcess", "1234-AB"},
                                             {"puedeRecetar", puedeRecetar}}}}
                                          .dump()});
    }

    // The bodies come in the order the server received them, so the size tells how many documents
    // were created and the first entry belongs to the first attempt. The path is compared whole,
    // which keeps a patient's prescriptions apart from his consultations.
    std::vector<std::string> cuerpos(const std::string& path) const {
        std::vector<std::string> hechos;
        for (const Peticion& p : e.server.peticiones()) {
            if (p.method == "POST" && p.path == path) {
                hechos.push_back(p.body);
            }
        }
        return hechos;
    }

    // The editor page keyed `clave` once open, closed again by its button `cerrar`.
    bool abiertoYCerrado(const char* clave, const char* cerrar) {
        // Answers false when the page does not open, has no such button or does not close, and
        // leaves the assertion to the caller, so the failure is reported in the test that opened
        // it.
        QWidget* editor = nullptr;
        if (!hasta([&] {
                editor = visibleEn(ventana.get(), clave);
                return editor != nullptr;
            })) {
            return false;
        }
        auto* boton = editor->findChild<QAbstractButton*>(QString::fromLatin1(cerrar));
        if (!boton) {
            return false;
        }
        // Closed once its load is shown: the page never closes before it.
        hasta([&] { return boton->isEnabled(); });
        // click() does nothing on a disabled button, so if the load was never shown the page stays
        // open and the wait below answers false.
        boton->click();
        return hasta([&] { return visibleEn(ventana.get(), clave) == nullptr; });
    }

    static constexpr const char* kConsultas = "/api/admin/historia/pacientes/hc-1/consultas";
    static constexpr const char* kRecetas = "/api/admin/historia/pacientes/hc-1/recetas";
    static constexpr const char* kCertificados = "/api/admin/historia/pacientes/hc-1/certificados";
};

// A prescription has to hang from a consultation. With none in the file, accepting the sheet
// creates first the consultation and then the prescription in it, and opens the editor on the
// result.
TEST_F(DocumentosDeLaFichaTest, APrescriptionWithoutConsultationsStartsOneAndTheFileReloadsAfter) {
    misDatos(true);
    FichaClinica* f = ficha(fichaCon(Json::object()));
    // The three answers form a chain: the first POST gives c-9, the second gives r-9, and the
    // editor reads r-9, a draft that names c-9 as its consultation.
    e.server.on("POST", kConsultas, Respuesta{.body = R"({"data":{"id":"c-9"}})"});
    e.server.on("POST", kRecetas, Respuesta{.body = R"({"data":{"id":"r-9"}})"});
    e.server.on("GET", "/api/admin/historia/recetas/r-9",
                Respuesta{.body = R"({"data":{"id":"r-9","pacienteId":"hc-1","consultaId":"c-9",)"
                                  R"("estado":"borrador","revision":1,"esMia":true}})"});
    // Taken before the click, because the flow may load the file more than once; what matters at
    // the end is that the count has gone up.
    const int antes = f->cargas();
    requerido<QAbstractButton>(f, "ficha-receta")->click();
    AppSheet* sinConsulta = hojaEn(ventana.get(), "recetar-sin-consulta");
    ASSERT_NE(sinConsulta, nullptr);
    EXPECT_TRUE(en_pantalla::textosDe(sinConsulta).contains(u"La receta sale de una consulta"_qs));
    requerido<QPushButton>(sinConsulta, "recetar-sin-consulta-si")->click();
    ASSERT_TRUE(abiertoYCerrado("receta-editor", "receta-cerrar"));
    const std::vector<std::string> consultas = cuerpos(kConsultas);
    ASSERT_EQ(consultas.size(), 1u);
    // A consultation started from the file has no appointment behind it, so the key must be absent
    // and not merely empty.
    EXPECT_FALSE(Json::parse(consultas[0]).contains("citaId")) << consultas[0];
    const std::vector<std::string> recetas = cuerpos(kRecetas);
    ASSERT_EQ(recetas.size(), 1u);
    // The id must be the one the server gave to the consultation just created, which ties the two
    // requests together in the right order.
    EXPECT_EQ(Json::parse(recetas[0]).value("consultaId", ""), "c-9") << recetas[0];
    // Nothing changed in the editor, yet a new document's file reloads.
    EXPECT_TRUE(hasta([&] { return f->cargas() > antes && !f->cargando(); }));
}

// The right to prescribe is asked for rest but not for attendance, so the same person gets a
// notice for the first and a document for the second. The file has one finished consultation, and
// the certificate is taken from it.
TEST_F(DocumentosDeLaFichaTest, ARestCertificateNeedsAPrescriberAndAnAttendanceRecordGoesAhead) {
    misDatos(false);
    FichaClinica* f = ficha(fichaCon(
        Json::object(),
        {{"consultas",
          Json::array({{{"id", "c-1"}, {"estado", "finalizada"}, {"motivo", "Control"}}})}}));
    f->nuevoCertificado(u"reposo"_qs);
    AppSheet* aviso = hojaEn(ventana.get(), "aviso-reposo-no");
    ASSERT_NE(aviso, nullptr);
    EXPECT_TRUE(en_pantalla::textosDe(aviso).contains(u"El reposo no es de tu especialidad"_qs));
    requerido<QPushButton>(aviso, "aviso-reposo-no-si")->click();
    EXPECT_TRUE(hasta([&] { return visibleEn(ventana.get(), "aviso-reposo-no") == nullptr; }));
    // Pressing the notice's button only closes it; no request to create a certificate may have
    // gone out.
    EXPECT_TRUE(cuerpos(kCertificados).empty());

    e.server.on("POST", kCertificados, Respuesta{.body = R"({"data":{"id":"k-9"}})"});
    e.server.on("GET", "/api/admin/historia/certificados/k-9",
                Respuesta{.body = R"({"data":{"id":"k-9","tipo":"atencion","estado":"borrador",)"
                                  R"("revision":1,"esMio":true,"fechaAtencion":"2026-03-02"}})"});
    f->nuevoCertificado(u"atencion"_qs);
    ASSERT_TRUE(abiertoYCerrado("certificado-editor", "certificado-cerrar"));
    const std::vector<std::string> certificados = cuerpos(kCertificados);
    ASSERT_EQ(certificados.size(), 1u);
    const Json cuerpo = Json::parse(certificados[0]);
    // c-1 is the file's one consultation, so the certificate was tied to it without asking which.
    EXPECT_EQ(cuerpo.value("consultaId", ""), "c-1");
    EXPECT_EQ(cuerpo.value("tipo", ""), "atencion");
}

// Unlike a new document, one that was already in the file leads to a reload only if its editor
// changed something. This prescription is issued and therefore read-only, so opening and closing
// it must leave the count alone.
TEST_F(DocumentosDeLaFichaTest, AnExistingDocumentReloadsTheFileOnlyWhenItsEditorChangedIt) {
    FichaClinica* f = ficha(fichaCon(Json::object()));
    e.server.on("GET", "/api/admin/historia/recetas/r-1",
                Respuesta{.body = R"({"data":{"id":"r-1","pacienteId":"hc-1","estado":"emitida",)"
                                  R"("numero":"000042","esMia":true}})"});
    const int antes = f->cargas();
    f->abrirReceta(u"r-1"_qs);
    ASSERT_TRUE(abiertoYCerrado("receta-editor", "receta-cerrar"));
    // Gives an unwanted reload the chance to start, as checking right after the page closes could
    // miss it.
    QTest::qWait(50);
    EXPECT_EQ(f->cargas(), antes) << "read-only, nothing changed";
}

using FichaEnLaDemo = ConLaDemo<FichaClinicaTest>;

TEST_F(FichaEnLaDemo, TheSampleFiles) {
    router = std::make_unique<AppRouter>(auth);
    struct Caso {
        const char* id;
        TonoDeAlergias tono;
        bool banner;
        int pestanas;
        const char* captura;
    };
    // The samples cover the three tones of the strip. hc-1 is the one with the banner and has no
    // growth tab, hence 4 tabs; the other two have it and show 5. A null picture name means that
    // none is taken.
    const Caso casos[] = {
        {"hc-1", TonoDeAlergias::rojo, true, 4, "ficha-clinica-demo.png"},
        {"hc-3", TonoDeAlergias::ambar, false, 5, "ficha-clinica-bebe.png"},
        {"hc-4", TonoDeAlergias::verde, false, 5, nullptr},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.id);
        auto* f = new FichaClinica(servicios(), QString::fromLatin1(c.id), std::nullopt);
        ventana->layout()->addWidget(f);
        f->show();
        ASSERT_TRUE(hasta([&] { return f->ficha() && !f->cargando(); }));
        EXPECT_EQ(f->franja()->tono(), c.tono);
        EXPECT_EQ(requerido<QWidget>(f, "ficha-falta-msp")->isVisible(), c.banner);
        EXPECT_EQ(f->pestanas()->count(), c.pestanas);
        if (c.captura) {
            QTest::qWait(50);
            en_pantalla::capturar(ventana.get(), c.captura);
        }
        delete f;
    }
}

// The whole panel over the demo server, signed in as its first sample account, a file opened
// from the list as a person does; a restart is a new panel over the same data folder, keyring
// and server.
class FichaEnElPanel : public ::testing::Test {
protected:
    // Starts the panel and signs in. The login waits for the state without a session, since at the
    // start the panel is still finding out whether there is one to restore. Test mode keeps the
    // standard folders apart from those of the person running the tests.
    void SetUp() override {
        AppTheme::light().apply(*qApp);
        QStandardPaths::setTestModeEnabled(true);
        arrancar();
        ASSERT_TRUE(waitFor([&] { return app->auth().status() == AuthStatus::unauthenticated; }));
        ASSERT_TRUE(esperar(app->auth().login(QString(), QStringLiteral("demo@marvessa.ec"),
                                              QStringLiteral("demo1234"), true)));
    }

    // The panel goes first, while the server and the folder it uses still exist. Then the saved
    // server is read from settings that hold none, so the demo's address does not carry over into
    // the next test.
    void TearDown() override {
        app.reset();
        AppConfig::cargarServidorGuardado(vacias);
    }

    // Used for the first start and for a restart alike: the same server, folder and keyring are
    // handed over each time, so what one panel stored is there for the next.
    void arrancar() {
        app = panelDePrueba(demo.base(), carpeta, llavero);
        app->resize(1280, 800);
    }

    // The list of "/historia", a click on the row of `nombre`, and the file it opens, loaded;
    // null (with the failure noted) when one of them does not come.
    FichaClinica* abrirDesdeLaLista(const QString& nombre) {
        ListaDeHistorias* lista = nullptr;
        const bool conLista = hasta([&] {
            // After a restart nobody signs in again, so this waits for the session to come back by
            // itself. Until then there may be no view, and everything after this line needs one.
            if (!conSesion(app->auth()) || !app->vista()) {
                return false;
            }
            // Again when the session's view replaced the one it went in.
            AppRouter& router = app->vista()->router();
            if (router.ubicacion() != u"/historia") {
                router.go(QStringLiteral("/historia"));
            }
            // The page may still be another screen, or the list may be loading. Each round looks
            // both up again, as a pointer kept from an earlier round could belong to a view that
            // was replaced.
            auto* h = qobject_cast<HistoriaScreen*>(app->vista()->pagina());
            lista = h ? h->lista() : nullptr;
            return lista && !lista->cargando() && lista->lista()->model()->rowCount() > 0;
        });
        if (!conLista) {
            ADD_FAILURE() << "sin lista";
            return nullptr;
        }
        // The device lock's offer after a first sign-in, declined.
        auto* oferta = app->findChild<AppSheet*>(QStringLiteral("oferta-del-candado"));
        // The offer may not be there, hence the null check. It has to be gone before the click on
        // the row, which a modal sheet would keep from the list.
        if (oferta && oferta->isVisible()) {
            oferta->reject();
        }
        const QAbstractItemModel* modelo = lista->lista()->model();
        QModelIndex fila;
        for (int i = 0; i < modelo->rowCount(); ++i) {
            if (modelo->index(i, 0).data().toString() == nombre) {
                fila = modelo->index(i, 0);
            }
        }
        if (!fila.isValid()) {
            ADD_FAILURE() << "sin fila de " << nombre.toStdString();
            return nullptr;
        }
        // Item views receive the mouse on their viewport, and visualRect() answers in its
        // coordinates, so both have to go together.
        QTest::mouseClick(lista->lista()->viewport(), Qt::LeftButton, {},
                          lista->lista()->visualRect(fila).center());
        FichaClinica* ficha = nullptr;
        const bool abierta = hasta([&] {
            // Opening the file may change the page, so it is asked for again in each round, and
            // the wait ends once the file has been read and not as soon as its screen exists.
            auto* h = qobject_cast<HistoriaScreen*>(app->vista()->pagina());
            ficha = h ? h->ficha() : nullptr;
            return ficha && ficha->ficha() && !ficha->cargando();
        });
        if (!abierta) {
            ADD_FAILURE() << "la ficha no se abrió: "
                          << app->vista()->router().ubicacion().toStdString();
            return nullptr;
        }
        return ficha;
    }

    // Members are destroyed from last to first, so the panel goes before the keyring, folder and
    // server it works with. `vacias` takes its path from `carpeta` and must be declared after it.
    DemoEnMarcha demo;
    QTemporaryDir carpeta;
    QSettings vacias{carpeta.filePath(QStringLiteral("vacias.ini")), QSettings::IniFormat};
    MemorySecureStorage llavero;
    std::unique_ptr<MarvessaApp> app;
};

// Checks with real clicks that the bar can be used just after opening: it has height, each tab
// lies within it and each one shows its contents. Setting the index from code would pass even with
// a bar that could not be seen.
TEST_F(FichaEnElPanel, AFileOpenedFromTheListShowsItsTabsAndEachOneOpens) {
    FichaClinica* f = abrirDesdeLaLista(u"María Fernanda Guamán Quishpe"_qs);
    ASSERT_NE(f, nullptr);
    QTabBar* barra = f->pestanas();
    ASSERT_TRUE(hasta([&] { return barra->isVisible(); }));
    ASSERT_EQ(barra->count(), 4);
    EXPECT_GT(barra->height(), 0);
    QTest::qWait(100);
    en_pantalla::capturar(app.get(), "ficha-recien-abierta.png");
    // Goes from the last tab to the first, so the click on tab 0 has to leave tab 1 and does not
    // land where the bar may already stand.
    for (int i = barra->count() - 1; i >= 0; --i) {
        SCOPED_TRACE(barra->tabText(i).toStdString());
        const QRect pestana = barra->tabRect(i);
        // A tab whose centre falls outside the bar could not be clicked by a person, and the click
        // below would miss it.
        ASSERT_TRUE(barra->rect().contains(pestana.center()));
        QTest::mouseClick(barra, Qt::LeftButton, {}, pestana.center());
        EXPECT_EQ(barra->currentIndex(), i);
        // Asked for again after each click, since changing tabs may replace the contents.
        ASSERT_NE(f->contenido(), nullptr);
        EXPECT_TRUE(hasta([&] { return f->contenido()->isVisible(); }));
    }
}

// "Consulta" starts a draft when there is none and goes back to the person's own when there is
// one. The restart shows that this relies on what was stored and not on the memory of the first
// panel.
TEST_F(FichaEnElPanel, ConsultaAfterARestartTakesUpTheOwnDraftAgain) {
    const QString paciente = u"Mateo Alejandro Tapia Morales"_qs;
    FichaClinica* f = abrirDesdeLaLista(paciente);
    ASSERT_NE(f, nullptr);
    ASSERT_TRUE(f->ficha()->consultas.empty());
    requerido<QPushButton>(f, "ficha-consulta")->click();
    QDialog* pagina = nullptr;
    ASSERT_TRUE(hasta([&] { return (pagina = paginaDeConsulta(app.get())) != nullptr; }));
    ASSERT_EQ(f->ficha()->consultas.size(), 1u);
    // A copy of the id, needed because the file and its screen disappear with the first panel.
    const QString borrador = f->ficha()->consultas[0].id;
    QTest::keyClick(pagina, Qt::Key_Escape);
    ASSERT_TRUE(hasta([&] { return paginaDeConsulta(app.get()) == nullptr; }));

    // The first panel is destroyed before the second is created, so that two never work on the
    // same folder and keyring at once. From here on `f` and `pagina` point to nothing until they
    // are assigned again.
    app.reset();
    arrancar();
    f = abrirDesdeLaLista(paciente);
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(f->ficha()->consultas.size(), 1u);
    requerido<QPushButton>(f, "ficha-consulta")->click();
    ASSERT_TRUE(hasta([&] { return (pagina = paginaDeConsulta(app.get())) != nullptr; }));
    // The draft must come back open for writing; a read-only page would mean that it was not
    // recognised as the person's own.
    EXPECT_TRUE(requerido<EditorDeConsulta>(pagina, "consulta-editor")->editable());
    QTest::keyClick(pagina, Qt::Key_Escape);
    ASSERT_TRUE(hasta([&] { return paginaDeConsulta(app.get()) == nullptr; }));
    // What the server holds.
    esperar(f->cargar());
    // One consultation with the first id shows that the second press created nothing. With a new
    // draft there would be two, or one with another id.
    ASSERT_EQ(f->ficha()->consultas.size(), 1u);
    EXPECT_EQ(f->ficha()->consultas[0].id, borrador);
}

}  // namespace prueba_de_ficha
