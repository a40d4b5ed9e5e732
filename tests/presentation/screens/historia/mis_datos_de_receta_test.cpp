// The prescriber data and the ways into prescribing: what a save sends and when it sends nothing,
// the chooser's rows and the short date as plain functions; then the dialogs in the window with
// the real sheets against the loopback server, through the real clinical source and its
// offline store: a doctor who may not prescribe, the missing registry number, a refused save, a
// failed load, the prescribing check without a server, the notice, and the two choosers over
// files with none, one and ten consultations.
#include "presentation/screens/historia/mis_datos_de_receta.h"

#include "core/utils/json.h"
#include "data/datasources/historia_remote_datasource.h"
#include "domain/entities/ficha_clinica.h"
#include "domain/entities/receta_certificado.h"
#include "presentation/widgets/app_sheet.h"
#include "presentation/widgets/opciones.h"

#include "con_historia.h"
#include "en_pantalla.h"
#include "esperar.h"
#include "widgets.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace prueba_mis_datos_de_receta {

using con_sesion::hasta;
using en_pantalla::hojaEn;
using en_pantalla::pedidasA;
using en_pantalla::snackDe;

// Drives the prescriber data dialog and the two consultation choosers, with the server's replies
// set before the dialog that needs them is opened. Loaded data becomes ValoresDeMisDatos, and
// misDatosAGuardar turns that into what a PUT sends or into nothing; the tests read the bodies
// back from the requests the server recorded. A chooser takes an HcFicha and answers in three
// ways: a consultation's id, an empty text for starting a new one, or nullopt when the user
// leaves. The builders of consultations feed both the row checks and the choosers, so a change in
// their pattern moves expectations in both places.
constexpr const char* kMisDatos = "/api/admin/historia/mis-datos-de-receta";

QString q(const char* texto) {
    return QString::fromUtf8(texto);
}

// Keeps "nothing stored" apart from "stored but empty": null gives nullopt, while "" gives an
// optional holding an empty text.
std::optional<QString> oq(const char* texto) {
    return texto ? std::optional(q(texto)) : std::nullopt;
}

TEST(MisDatosDeRecetaValores, WhatASaveSendsOrWhyItSendsNothing) {
    // In each row either enviado has a value and both messages are null, or enviado is nullopt and
    // exactly one message says what is missing.
    struct Caso {
        const char* nombre;
        bool receta;
        const char* guardada;  // the stored profession; null: none
        const char* registro;
        const char* contacto;
        std::optional<MisDatosAGuardar> enviado;
        const char* faltaProfesion;
        const char* faltaRegistro;
    };
    // The profession matters only to someone who may prescribe: for the others it is left out of
    // what is sent, even when "medico" is stored. "enfermera" is not one of the four professions
    // offered, so it counts as not chosen. Texts are trimmed, and a contact of blanks and a tab
    // becomes none, but a registry number of blanks stops the save.
    const Caso casos[] = {
        {"a prescriber, trimmed, a contact of blanks as none", true, "medico", "  17-0123 ", " \t ",
         MisDatosAGuardar{.profesion = q("medico"), .registroAcess = q("17-0123")}, nullptr,
         nullptr},
        {"a prescriber's contact trimmed", true, "obstetriz", "9", " 0991234567 ",
         MisDatosAGuardar{.profesion = q("obstetriz"),
                          .registroAcess = q("9"),
                          .contactoReceta = q("0991234567")},
         nullptr, nullptr},
        {"no prescriber: the stored profession is not sent", false, "medico", "A-1", "",
         MisDatosAGuardar{.registroAcess = q("A-1")}, nullptr, nullptr},
        {"no prescriber needs no profession", false, nullptr, "A-1", "",
         MisDatosAGuardar{.registroAcess = q("A-1")}, nullptr, nullptr},
        {"a prescriber without a profession", true, nullptr, "A-1", "", std::nullopt,
         "Elige tu profesión.", nullptr},
        {"a stored profession that cannot be printed is asked again", true, "enfermera", "A-1", "",
         std::nullopt, "Elige tu profesión.", nullptr},
        {"a registry number of blanks", true, "medico", "   ", "x@y.ec", std::nullopt, nullptr,
         "Escribe tu número de registro."},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nombre);
        MisDatosReceta leidos{.puedeRecetar = c.receta,
                              .profesion = oq(c.guardada),
                              .registroAcess = q(c.registro),
                              .contactoReceta = q(c.contacto)};
        // The stored data passes through the form's values first, as in the dialog, so the filling
        // of the form is tested along with the rules.
        const ValoresDeMisDatos v = ValoresDeMisDatos::de(leidos);
        EXPECT_EQ(misDatosAGuardar(v), c.enviado);
        EXPECT_EQ(errorDeProfesion(v), oq(c.faltaProfesion));
        EXPECT_EQ(errorDeRegistro(v), oq(c.faltaRegistro));
    }
}

TEST(MisDatosDeRecetaValores, TheShortDateRewritesOnlyAWholeIsoDay) {
    // Only a text that is exactly year, month and day with their zeros is turned round. "2025-3-7"
    // and a day followed by a time come back as they were, and a missing date reads the same as an
    // empty one.
    const std::pair<std::optional<QString>, const char*> casos[] = {
        {q("2025-03-07"), "07/03/2025"},
        {q("2025-3-7"), "2025-3-7"},
        {q("07/03/2025"), "07/03/2025"},
        {q("2025-03-07T10:00"), "2025-03-07T10:00"},
        {q(""), ""},
        {std::nullopt, ""},
    };
    for (const auto& [texto, esperado] : casos) {
        // The fallback only names the row in a failure; fechaCorta receives the nullopt itself.
        SCOPED_TRACE(texto.value_or(u"(none)"_qs).toStdString());
        EXPECT_EQ(fechaCorta(texto), q(esperado));
    }
}

// A null motivo leaves the key out of the texts altogether instead of storing an empty one, and
// nullopt as the date makes a consultation without a day. The date is built in local time, and the
// rows are expected to show that same hour.
HcConsulta consulta(const QString& id, const char* estado, const char* motivo,
                    std::optional<QDateTime> creada = QDateTime(QDate(2025, 3, 7), QTime(14, 5))) {
    HcConsulta c{.id = id, .estado = q(estado), .profesional = u"Dra. Ana Mora"_qs};
    if (motivo) {
        c.textos.insertar(u"motivo"_qs, q(motivo));
    }
    c.creadaAt = creada;
    return c;
}

// Numbers the consultations c1, c2 and so on, each dated on the March day of its number, so it
// holds up to 31. The pattern is fixed because the chooser tests count on it: c3 has no reason, c2
// is a draft and c4 is finalised. Zero gives a ficha without consultations.
HcFicha fichaCon(int consultas) {
    HcFicha ficha{.id = u"hc-1"_qs, .nombre = u"Luis Pérez"_qs};
    for (int i = 1; i <= consultas; ++i) {
        // A remainder of 2 makes a draft: among ten consultations these are c2, c5 and c8.
        const bool borrador = i % 3 == 2;
        const char* motivo = i == 3   ? nullptr
                             : i == 1 ? "Dolor de garganta y fiebre de tres días"
                                      : "Control";
        ficha.consultas.push_back(consulta(u"c"_qs + QString::number(i),
                                           borrador ? "borrador" : "finalizada", motivo,
                                           QDateTime(QDate(2025, 3, i), QTime(9, 30))));
    }
    return ficha;
}

TEST(MisDatosDeRecetaElector, EachRowShowsTheReasonWhenAndWhoAndTheFirstEightAreListed) {
    struct Caso {
        const char* nombre;
        HcConsulta consulta;
        OpcionDeConsulta fila;
    };
    // A row is made of the id, the reason, the line with when and who, and whether the
    // consultation is finalised. A draft says so twice, in the text and in the false at the end,
    // and a missing reason gets a standing phrase so that the row is not blank.
    const Caso casos[] = {
        {"finalised",
         consulta(u"c1"_qs, "finalizada", "Control de presión"),
         {u"c1"_qs, q("Control de presión"), q("7 mar 2025, 14:05 · Dra. Ana Mora"), true}},
        {"a draft without a reason",
         consulta(u"c2"_qs, "borrador", nullptr),
         {u"c2"_qs, q("Sin motivo todavía"), q("7 mar 2025, 14:05 · Dra. Ana Mora · borrador"),
          false}},
        {"no date",
         consulta(u"c3"_qs, "finalizada", "Control", std::nullopt),
         {u"c3"_qs, q("Control"), q(" · Dra. Ana Mora"), true}},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nombre);
        EXPECT_EQ(opcionDeConsulta(c.consulta), c.fila);
    }

    // Ten go in and eight come out, in the order the ficha holds them; c9 and c10 are dropped.
    QStringList ids;
    for (const OpcionDeConsulta& o : opcionesDeConsultas(fichaCon(10))) {
        ids << o.id;
    }
    EXPECT_EQ(ids, (QStringList{u"c1"_qs, u"c2"_qs, u"c3"_qs, u"c4"_qs, u"c5"_qs, u"c6"_qs,
                                u"c7"_qs, u"c8"_qs}));
    EXPECT_TRUE(opcionesDeConsultas(fichaCon(0)).isEmpty());

    // Joining value and label checks both at once, and their order too. The value is what the
    // server receives and the label what the user reads; a later test moves through this order
    // with the arrow key.
    QStringList etiquetas;
    for (const Opcion& o : profesionesDeReceta()) {
        etiquetas << o.valor + u'=' + o.etiqueta;
    }
    EXPECT_EQ(etiquetas, (QStringList{q("medico=Medicina general"),
                                      q("medico_especialista=Medicina especializada"),
                                      q("odontologo=Odontología"), q("obstetriz=Obstetricia")}));
}

// Adds to ConHistoria an active window and short ways to set the loaded data, press buttons and
// read back what was saved.
class MisDatosDeRecetaTest : public ConHistoria {
protected:
    void SetUp() override {
        // The base has to run first, as the window used on the next line comes from it; an
        // override does not call it by itself.
        ConHistoria::SetUp();
        ventana->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(ventana.get()));
    }

    // Wraps the data in the "data" envelope of the reply. Calling it again changes the answer for
    // the loads that follow, which lets one test go through several states of the same doctor.
    void servirMisDatos(const Json& datos) {
        e.server.on("GET", kMisDatos, Respuesta{.body = Json{{"data", datos}}.dump()});
    }

    void pulsar(QWidget* raiz, const char* clave) {
        auto* boton = requerido<QAbstractButton>(raiz, clave);
        ASSERT_NE(boton, nullptr);
        QTest::mouseClick(boton, Qt::LeftButton);
    }

    // The texts of the labels that show inside `raiz`.
    static QStringList textosEn(QWidget* raiz) {
        QStringList textos;
        for (const QLabel* l : raiz->findChildren<QLabel*>()) {
            if (l->isVisible() && !l->text().isEmpty()) {
                textos << l->text();
            }
        }
        return textos;
    }

    // The text of a line under a field; empty while it is hidden.
    static QString lineaEn(QWidget* raiz, const char* clave) {
        auto* linea = requerido<QLabel>(raiz, clave);
        return linea && linea->isVisible() ? linea->text() : QString();
    }

    // Keeps the order of arrival and counts refused saves as well, so a refusal followed by a
    // success gives two bodies.
    std::vector<Json> cuerposEnviados() {
        std::vector<Json> cuerpos;
        for (const Peticion& p : e.server.peticiones()) {
            if (p.method == "PUT" && p.path == kMisDatos) {
                cuerpos.push_back(Json::parse(p.body));
            }
        }
        return cuerpos;
    }
};

TEST_F(MisDatosDeRecetaTest, ADoctorWhoMayNotPrescribeKeepsTheCertificateDataWithoutProfession) {
    // A profession is stored although this doctor may not prescribe. It is there to show that the
    // dialog neither asks for it nor sends it back.
    servirMisDatos({{"nombre", "Ana Mora"},
                    {"profesion", "medico"},
                    {"registroAcess", nullptr},
                    {"contactoReceta", "0991234567"},
                    {"puedeRecetar", false}});
    e.server.on("PUT", kMisDatos, Respuesta{.body = "{}"});
    auto tarea = pedirMisDatosDeReceta(ventana.get(), historia);
    AppSheet* hoja = hojaEn(ventana.get(), "misdatos");
    ASSERT_NE(hoja, nullptr);
    const QStringList textos = textosEn(hoja);
    EXPECT_TRUE(textos.contains(q("Mis datos para certificados")))
        << textos.join(u'|').toStdString();
    EXPECT_EQ(lineaEn(hoja, "misdatos-texto"),
              q("Salen en tus constancias de atención, con tu nombre (Ana Mora) y tu "
                "especialidad. En las ya emitidas no cambian."));
    // Looked up with findChild, because here a null result is the right one: the chooser must not
    // exist at all, not just be hidden.
    EXPECT_EQ(hoja->findChild<QComboBox*>(u"misdatos-profesion"_qs), nullptr);
    EXPECT_EQ(lineaEn(hoja, "misdatos-contacto-ayuda"),
              q("Para que puedan comprobar la constancia."));
    EXPECT_EQ(requerido<QLineEdit>(hoja, "misdatos-contacto")->text(), q("0991234567"));

    escribirEn(requerido<QLineEdit>(hoja, "misdatos-registro"), u" MSP-2231 "_qs);
    // Blanks over a stored contact are how the user removes it; the body below must then carry
    // null and not the old number.
    escribirEn(requerido<QLineEdit>(hoja, "misdatos-contacto"), u"   "_qs);
    pulsar(hoja, "misdatos-guardar");
    EXPECT_TRUE(esperar(std::move(tarea), 5000));
    // The empty values travel as explicit nulls, so the three keys are in the body even when only
    // the number has something to say. " MSP-2231 " arrives trimmed.
    EXPECT_EQ(cuerposEnviados(),
              std::vector<Json>{
                  j(R"({"profesion":null,"registroAcess":"MSP-2231","contactoReceta":null})")});
}

TEST_F(MisDatosDeRecetaTest, AMissingNumberSendsNothingAndARefusedSaveKeepsTheDialog) {
    // Nothing says here whether the doctor may prescribe, and the dialog treats that as a yes: it
    // has the prescription title and the profession list. The suggested mark is what brings up the
    // sentence about the specialities.
    servirMisDatos({{"nombre", "Ana Mora"},
                    {"profesion", "medico_especialista"},
                    {"profesionSugerida", true},
                    {"registroAcess", nullptr}});
    // The replies are used in turn: the first save gets the 422 and the second one goes through.
    e.server.enCola("PUT", kMisDatos,
                    {Respuesta{.status = 422, .body = R"({"message":"El registro no es válido."})"},
                     Respuesta{.body = "{}"}});
    auto tarea = pedirMisDatosDeReceta(ventana.get(), historia);
    AppSheet* hoja = hojaEn(ventana.get(), "misdatos");
    ASSERT_NE(hoja, nullptr);
    const QStringList textos = textosEn(hoja);
    EXPECT_TRUE(textos.contains(q("Mis datos para recetas")));
    EXPECT_TRUE(
        textos.contains(q("La profesión sale de tus especialidades. Cámbiala si no es la tuya.")));
    EXPECT_EQ(lineaEn(hoja, "misdatos-texto"),
              q("Salen en cada receta que emitas, con tu nombre (Ana Mora). En las ya emitidas "
                "no cambian."));
    EXPECT_EQ(lineaEn(hoja, "misdatos-contacto-ayuda"),
              q("Para que la farmacia pueda consultarte."));
    EXPECT_EQ(lineaEn(hoja, "misdatos-registro-ayuda"),
              q("El número con que registraste tu título (ACESS o SENESCYT)."));
    auto* profesion = requerido<QComboBox>(hoja, "misdatos-profesion");
    ASSERT_NE(profesion, nullptr);
    EXPECT_EQ(profesion->currentText(), q("Medicina especializada"));
    EXPECT_EQ(profesion->count(), 4);
    auto* registro = requerido<QLineEdit>(hoja, "misdatos-registro");
    EXPECT_TRUE(registro->hasFocus());
    EXPECT_EQ(lineaEn(hoja, "misdatos-registro-error"), QString()) << "nothing before a save";

    pulsar(hoja, "misdatos-guardar");
    // Leaves time for a request sent by mistake to reach the server; counting at once could find
    // zero simply because it was too early.
    QTest::qWait(100);
    EXPECT_EQ(lineaEn(hoja, "misdatos-registro-error"), q("Escribe tu número de registro."));
    EXPECT_FALSE(tarea.isReady());
    EXPECT_EQ(pedidasA(e.server, "PUT", kMisDatos), 0u);
    registro->setFocus();
    // After the first attempt the error follows the field without another save: one digit clears
    // it, and deleting that digit brings it back.
    QTest::keyClick(registro, Qt::Key_1);
    EXPECT_EQ(lineaEn(hoja, "misdatos-registro-error"), QString()) << "cleared as it is typed";
    QTest::keyClick(registro, Qt::Key_Backspace);
    EXPECT_EQ(lineaEn(hoja, "misdatos-registro-error"), q("Escribe tu número de registro."));

    // Chosen from the keyboard, as the user does.
    escribirEn(registro, u"17-0123"_qs);
    profesion->setFocus();
    // One step down from "Medicina especializada", the second in the list, lands on "Odontología",
    // which must be sent as "odontologo".
    QTest::keyClick(profesion, Qt::Key_Down);
    EXPECT_EQ(profesion->currentText(), q("Odontología"));
    escribirEn(requerido<QLineEdit>(hoja, "misdatos-contacto"), u"ana@consultorio.ec"_qs);
    en_pantalla::capturar(ventana.get(), "mis-datos-de-receta.png");
    pulsar(hoja, "misdatos-guardar");
    // The refusal arrives through the event loop some time after the click, so the test waits for
    // the text to show before it compares it.
    ASSERT_TRUE(hasta([&] { return !lineaEn(hoja, "misdatos-error").isEmpty(); }));
    EXPECT_EQ(lineaEn(hoja, "misdatos-error"), q("El registro no es válido."));
    EXPECT_TRUE(hoja->isVisible());
    EXPECT_FALSE(tarea.isReady());
    // Both buttons must work again after a refusal, otherwise the user could neither retry nor
    // leave.
    EXPECT_TRUE(requerido<QPushButton>(hoja, "misdatos-guardar")->isEnabled());
    EXPECT_TRUE(requerido<QPushButton>(hoja, "misdatos-cancelar")->isEnabled());
    EXPECT_EQ(registro->text(), q("17-0123")) << "what was typed stays";

    pulsar(hoja, "misdatos-guardar");
    EXPECT_TRUE(esperar(std::move(tarea), 5000));
    const Json esperado = j(
        R"({"profesion":"odontologo","registroAcess":"17-0123","contactoReceta":"ana@consultorio.ec"})");
    // The refused save and the accepted one carry the same body, so the refusal changed nothing in
    // the form.
    EXPECT_EQ(cuerposEnviados(), (std::vector<Json>{esperado, esperado}));
}

TEST_F(MisDatosDeRecetaTest, AFailedLoadSaysSoAndACancelledDialogSavesNothing) {
    e.server.on("GET", kMisDatos,
                Respuesta{.status = 403, .body = R"({"message":"Solo para médicos."})"});
    // A failed load ends the task with false by itself, without anyone pressing a button. The
    // server's own message goes to the window's snack bar, since there is no sheet to show it in.
    EXPECT_FALSE(esperar(pedirMisDatosDeReceta(ventana.get(), historia), 5000));
    EXPECT_EQ(snackDe(ventana.get()), q("Solo para médicos."));
    EXPECT_TRUE(en_pantalla::snackDeErrorEn(ventana.get()));
    EXPECT_EQ(ventana->findChild<AppSheet*>(u"misdatos"_qs), nullptr);

    // Replaces the 403, so the second opening loads normally and the false that follows can only
    // come from the cancel button.
    servirMisDatos({{"nombre", "Ana"}, {"registroAcess", "17-0123"}, {"profesion", "medico"}});
    auto tarea = pedirMisDatosDeReceta(ventana.get(), historia);
    AppSheet* hoja = hojaEn(ventana.get(), "misdatos");
    ASSERT_NE(hoja, nullptr);
    pulsar(hoja, "misdatos-cancelar");
    EXPECT_FALSE(esperar(std::move(tarea), 5000));
    EXPECT_EQ(pedidasA(e.server, "PUT", kMisDatos), 0u);
}

TEST_F(MisDatosDeRecetaTest, PrescribingIsAllowedUnlessTheServerSaysOtherwise) {
    // With the server down and nothing stored there is no answer at all, and the check must still
    // allow prescribing. Only an explicit false forbids it.
    e.server.bajar();
    EXPECT_TRUE(esperar(puedoRecetar(historia), 10000)) << "no server and nothing stored";
    e.server.subir();
    servirMisDatos({{"puedeRecetar", false}});
    EXPECT_FALSE(esperar(puedoRecetar(historia), 10000));
    // The reply comes without puedeRecetar, which again counts as allowed. Following the false, it
    // also shows that a fresh answer wins over the earlier one.
    servirMisDatos({{"nombre", "Ana"}});
    EXPECT_TRUE(esperar(puedoRecetar(historia), 5000));
}

TEST_F(MisDatosDeRecetaTest, TheNoticeExplainsWhoPrescribesAndClosesWithEntendido) {
    auto tarea = avisoNoReceta(ventana.get());
    AppSheet* hoja = hojaEn(ventana.get(), "aviso-no-receta");
    ASSERT_NE(hoja, nullptr);
    EXPECT_EQ(lineaEn(hoja, "aviso-no-receta-titulo"), q("Tu especialidad no receta medicamentos"));
    EXPECT_EQ(lineaEn(hoja, "aviso-no-receta-texto"),
              q("En Ecuador, las recetas de medicamentos las emiten médicos, odontólogos y "
                "obstetrices.\n\nLos multivitamínicos y suplementos se indican en la consulta, "
                "en la valoración nutricional («Suplementos e indicaciones»), y salen en el PDF "
                "del plan para el paciente."));
    EXPECT_NE(requerido<QLabel>(hoja, "aviso-no-receta-icono"), nullptr);
    auto* entendido = requerido<QPushButton>(hoja, "aviso-no-receta-si");
    EXPECT_EQ(entendido->text(), q("Entendido"));
    QTest::mouseClick(entendido, Qt::LeftButton);
    // There is no result to check; the wait makes sure the press really ends the notice, before
    // the fixture takes the window down.
    esperar(std::move(tarea), 5000);
}

// The two choosers share one way of asking; only their texts and keys differ.
struct Elector {
    // Begins the object names of a chooser's sheets and buttons, as in "recetar-sin-consulta-si"
    // or "certificar-desde-c5".
    const char* prefijo;
    // The ficha goes by reference and the tests pass a temporary, which is gone once the call
    // returns. A coroutine keeps only the reference, so a chooser must take what it needs from the
    // ficha before it first suspends.
    QCoro::Task<std::optional<QString>> (*elegir)(QWidget*, const HcFicha&);
    const char* tituloSinConsultas;
    const char* textoSinConsultas;
    const char* tituloDeLaLista;
};

const Elector kElectores[] = {
    {"recetar", elegirConsultaParaRecetar, "La receta sale de una consulta",
     "Es donde queda el diagnóstico de lo que se receta. ¿Empiezo una consulta nueva para este "
     "paciente?",
     "¿De qué consulta sale la receta?"},
    {"certificar", elegirConsultaParaCertificar, "El certificado sale de una consulta",
     "Es la atención que se certifica. ¿Empiezo una consulta nueva para este paciente?",
     "¿De qué consulta es el certificado?"},
};

TEST_F(MisDatosDeRecetaTest, WithoutConsultationsTheDoctorIsAskedToStartOne) {
    for (const Elector& el : kElectores) {
        SCOPED_TRACE(el.prefijo);
        const std::string clave = std::string(el.prefijo) + "-sin-consulta";
        // Declining gives nullopt, while accepting gives an empty text. The two are different
        // optionals, and a caller must tell them apart by has_value() and not by whether the text
        // is empty.
        const std::pair<const char*, std::optional<QString>> respuestas[] = {{"-no", std::nullopt},
                                                                             {"-si", QString()}};
        for (const auto& [boton, esperado] : respuestas) {
            SCOPED_TRACE(boton);
            auto tarea = el.elegir(ventana.get(), fichaCon(0));
            AppSheet* hoja = hojaEn(ventana.get(), clave.c_str());
            ASSERT_NE(hoja, nullptr);
            const QStringList textos = textosEn(hoja);
            EXPECT_TRUE(textos.contains(q(el.tituloSinConsultas)));
            EXPECT_TRUE(textos.contains(q(el.textoSinConsultas)));
            EXPECT_EQ(requerido<QPushButton>(hoja, (clave + "-no").c_str())->text(), q("Cancelar"));
            EXPECT_EQ(requerido<QPushButton>(hoja, (clave + "-si").c_str())->text(),
                      q("Empezar consulta"));
            pulsar(hoja, (clave + boton).c_str());
            EXPECT_EQ(esperar(std::move(tarea), 5000), esperado);
            // Lets the closed sheet's pending events run, so the next round does not find it under
            // the same name.
            QTest::qWait(0);
        }
    }
}

TEST_F(MisDatosDeRecetaTest, OneConsultationIsTakenAtOnceAndTenOfferANewOneAndTheFirstEight) {
    for (const Elector& el : kElectores) {
        SCOPED_TRACE(el.prefijo);
        const std::string p = el.prefijo;
        // With a single consultation there is nothing to choose: the task is already finished when
        // the call returns, and it holds c1 without a sheet having been opened.
        auto una = el.elegir(ventana.get(), fichaCon(1));
        EXPECT_TRUE(una.isReady()) << "no question";
        EXPECT_EQ(esperar(std::move(una), 1000), std::optional(u"c1"_qs));

        // The first two rows name the button to press. "Escape" is no object name but a mark for
        // the key, handled apart below, and its empty braces stand for nullopt.
        const std::pair<std::string, std::optional<QString>> elecciones[] = {
            {p + "-desde-c5", u"c5"_qs}, {p + "-consulta-nueva", QString()}, {"Escape", {}}};
        for (const auto& [pulsada, esperado] : elecciones) {
            SCOPED_TRACE(pulsada);
            auto tarea = el.elegir(ventana.get(), fichaCon(10));
            AppSheet* hoja = hojaEn(ventana.get(), (p + "-consulta").c_str());
            ASSERT_NE(hoja, nullptr);
            EXPECT_TRUE(textosEn(hoja).contains(q(el.tituloDeLaLista)));
            EXPECT_EQ(lineaEn(hoja, (p + "-consulta-nueva-titulo").c_str()),
                      q("Empezar una consulta nueva"));
            // Runs past the eighth on purpose, to show that c9 and c10 have no row. findChild
            // compares the whole name, so looking for c1 does not match c10.
            for (int i = 1; i <= 10; ++i) {
                const std::string fila = p + "-desde-c" + std::to_string(i);
                EXPECT_EQ(hoja->findChild<QPushButton*>(QString::fromStdString(fila)) != nullptr,
                          i <= 8)
                    << fila;
            }
            // These rows follow the pattern of fichaCon: the third has no reason, the second is a
            // draft and says so, and the fourth is finalised and adds nothing.
            EXPECT_EQ(lineaEn(hoja, (p + "-desde-c3-titulo").c_str()), q("Sin motivo todavía"));
            EXPECT_EQ(lineaEn(hoja, (p + "-desde-c2-subtitulo").c_str()),
                      q("2 mar 2025, 09:30 · Dra. Ana Mora · borrador"));
            EXPECT_EQ(lineaEn(hoja, (p + "-desde-c4-subtitulo").c_str()),
                      q("4 mar 2025, 09:30 · Dra. Ana Mora"));
            // The loops open this list six times, two choosers by three ways out; one picture is
            // enough.
            if (p == "recetar" && pulsada == p + "-desde-c5") {
                en_pantalla::capturar(ventana.get(), "recetar-elegir-consulta.png");
            }
            if (pulsada == "Escape") {
                // The key goes to the sheet itself, as this dialog has no text field to type in.
                QTest::keyClick(hoja, Qt::Key_Escape);
            } else {
                pulsar(hoja, pulsada.c_str());
            }
            EXPECT_EQ(esperar(std::move(tarea), 5000), esperado);
            QTest::qWait(0);
        }
    }
}

}  // namespace prueba_mis_datos_de_receta
