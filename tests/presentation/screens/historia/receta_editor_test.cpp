// The prescription editor: its form rules and lines as plain functions; then the page opened
// over the window, against the loopback server through the real clinical source and its
// offline store, on a ManualClock: the autosave and its failures, the saved body (weight,
// validity and the antimicrobial's 3 days), the server's antimicrobial marks, another doctor's
// draft, leaving, the missing items' shortcuts; prescribing from the consultation editor; and
// shots of a new draft with its missing items and of an issued prescription.
#include "presentation/screens/historia/receta_editor.h"

#include "core/utils/json.h"
#include "data/datasources/historia_remote_datasource.h"
#include "presentation/screens/historia/consulta_editor.h"
#include "presentation/widgets/app_sheet.h"
#include "presentation/widgets/app_snack.h"
#include "presentation/widgets/pagina_completa.h"

#include "apoyo.h"
#include "con_editor_de_documento.h"
#include "con_historia.h"
#include "en_pantalla.h"
#include "esperar.h"
#include "selector_de_prueba.h"
#include "widgets.h"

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

namespace prueba_editor_de_receta {

using namespace std::chrono_literals;
using con_sesion::hasta;
using documento_en_prueba::data;
using en_pantalla::hojaEn;
using en_pantalla::snackDe;

// Resource of the one prescription these tests work on: GET loads it, PUT saves it. The id in
// receta(), the id that abrir() opens and this path must stay the same r-1, because guardados()
// counts PUTs on exactly this path and a mismatch would read as "nothing was saved".
constexpr const char* kReceta = "/api/admin/historia/recetas/r-1";
// The doctor's own data. misDatos() answers it for the consultation tests, where its puedeRecetar
// flag decides between creating a prescription and only showing a notice.
constexpr const char* kMisDatos = "/api/admin/historia/mis-datos-de-receta";

// The flag is the only difference between the two versions of this line, so one can stand for what
// the doctor typed and the other for the server's answer about the same medicine. The quantity 21
// is checked later in words, as VEINTIUNO.
Json amoxicilina(bool antimicrobiano) {
    return {{"dci", "Amoxicilina"}, {"concentracion", "500 mg"},
            {"forma", "cápsulas"},  {"via", "oral"},
            {"cantidad", 21},       {"unidad", "cápsulas"},
            {"dosis", "1 cápsula"}, {"frecuencia", "cada 8 horas"},
            {"duracion", "7 días"}, {"antimicrobiano", antimicrobiano}};
}

// Leaves out the "antimicrobiano" key altogether, so every use also checks that a line without it
// counts as not antimicrobial.
Json paracetamol() {
    return {{"dci", "Paracetamol"}, {"concentracion", "500 mg"},
            {"forma", "tabletas"},  {"via", "oral"},
            {"cantidad", 10},       {"unidad", "tabletas"},
            {"dosis", "1 tableta"}, {"frecuencia", "cada 8 horas"},
            {"duracion", "3 días"}};
}

// Ana's draft for Marta at revision 3, with `extra` over it.
Json receta(const Json& extra = Json::object()) {
    // A draft with nothing missing: "falta" is empty, so issuing goes ahead even though the
    // medicine list is empty too. A test that needs missing items has to put them in "falta"
    // itself; emptying a field is not enough to make the editor report it.
    Json json = {{"id", "r-1"},
                 {"pacienteId", "hc-1"},
                 {"estado", "borrador"},
                 {"revision", 3},
                 {"esMia", true},
                 {"ciudad", "Quito"},
                 {"paciente",
                  {{"nombre", "Marta Yánez"},
                   {"tipoDocumento", "cedula"},
                   {"documento", "1710034065"},
                   {"edad", "34 años"},
                   {"sexo", "Femenino"}}},
                 {"alergias", {{"lista", Json::array()}, {"estado", "sin_conocidas"}}},
                 {"prescriptor",
                  {{"nombre", "Dra. Ana Mora"},
                   {"profesion", "Médico"},
                   {"especialidad", "Medicina general"},
                   {"registro", "1234-AB"}}},
                 {"medicamentos", Json::array()},
                 {"falta", Json::object()}};
    // The update replaces whole top-level keys and does not merge nested objects. An extra
    // "prescriptor" with just name and profession therefore drops the specialty and registration
    // of the base, which the shot of the incomplete draft relies on. A nullptr value keeps the key
    // and makes it JSON null.
    json.update(extra);
    return json;
}

Json cuerpoDe(const Peticion& peticion) {
    // A body that is not JSON makes the parse throw, which fails the test that asked for it.
    return Json::parse(peticion.body);
}

// Builds lines through the same fromJson that reads JSON from the server, so the rules are tried
// on parsed lines, defaults for absent keys included.
HcMedicamentoReceta linea(const Json& json) {
    return HcMedicamentoReceta::fromJson(json);
}

TEST(EditorDeRecetaReglas, WeightAndValidityReadOnlyWhatTheFormAccepts) {
    // The field writes a decimal comma and no needless zeros: 70.0 gives "70". 72.1 has no exact
    // binary form, so it would show stray digits if the number were printed at full precision. No
    // weight gives an empty field, not a zero.
    EXPECT_EQ(pesoEnCampo(72.5), u"72,5"_qs);
    EXPECT_EQ(pesoEnCampo(70.0), u"70"_qs);
    EXPECT_EQ(pesoEnCampo(72.1), u"72,1"_qs);
    EXPECT_EQ(pesoEnCampo(std::nullopt), QString());

    struct Peso {
        const char* texto;
        std::optional<double> kg;
        bool error;
    };
    // Comma and point both read as the decimal mark and outer spaces are ignored. The limits
    // themselves are refused: 0 and 400 fail while 399,9 passes. Blank text is not an error,
    // because the weight is optional.
    const Peso pesos[] = {
        {"72,5", 72.5, false},       {" 72.5 ", 72.5, false},     {"0", std::nullopt, true},
        {"400", std::nullopt, true}, {"399,9", 399.9, false},     {"abc", std::nullopt, true},
        {"", std::nullopt, false},   {"  ", std::nullopt, false},
    };
    for (const Peso& p : pesos) {
        SCOPED_TRACE(p.texto);
        // Refused text and blank text both read as no weight; only errorDePeso tells them apart.
        // So "abc" gives nullopt with an error, and "" gives nullopt without one.
        EXPECT_EQ(pesoDeTexto(q(p.texto)), p.kg);
        EXPECT_EQ(errorDePeso(q(p.texto)),
                  p.error ? std::optional(u"Peso no válido."_qs) : std::nullopt);
    }

    const TextosPorClave nada;
    // The key is what matters here. The text under it, "Falta la vigencia.", is not what the field
    // shows: the expected error is the form's own "Cuántos días vale."
    const TextosPorClave pide{{u"vigenciaDias"_qs, u"Falta la vigencia."_qs}};
    struct Vigencia {
        const char* texto;
        std::optional<qint64> dias;
        const char* error;
        const char* errorSiLaPide;
    };
    // Both ends of the range 1 to 90 are valid, and 0 and 91 sit just outside. An unreadable or
    // out-of-range value shows the range message in both columns, so it wins over the server's
    // request. Blank is fine until the server asks for it.
    const Vigencia vigencias[] = {
        {"0", std::nullopt, "De 1 a 90 días.", "De 1 a 90 días."},
        {"91", std::nullopt, "De 1 a 90 días.", "De 1 a 90 días."},
        {"x", std::nullopt, "De 1 a 90 días.", "De 1 a 90 días."},
        {"-5", std::nullopt, "De 1 a 90 días.", "De 1 a 90 días."},
        // The server's complaint stands until a save answers without it.
        {"1", 1, nullptr, "Cuántos días vale."},
        {" 90 ", 90, nullptr, "Cuántos días vale."},
        {"", std::nullopt, nullptr, "Cuántos días vale."},
    };
    for (const Vigencia& v : vigencias) {
        SCOPED_TRACE(v.texto);
        EXPECT_EQ(vigenciaDeTexto(q(v.texto)), v.dias);
        // A null expected text means no error at all, which is different from an empty error
        // string.
        const auto esperado = [](const char* t) {
            return t ? std::optional(q(t)) : std::nullopt;
        };
        EXPECT_EQ(errorDeVigencia(q(v.texto), nada), esperado(v.error));
        EXPECT_EQ(errorDeVigencia(q(v.texto), pide), esperado(v.errorSiLaPide));
    }

    // An antimicrobial line makes it 3 days, whatever the hidden field holds.
    const std::vector<HcMedicamentoReceta> conAntimicrobiano{linea(paracetamol()),
                                                             linea(amoxicilina(true))};
    const std::vector<HcMedicamentoReceta> sin{linea(paracetamol())};
    EXPECT_TRUE(llevaAntimicrobiano(conAntimicrobiano));
    EXPECT_FALSE(llevaAntimicrobiano(sin));
    // With an antimicrobial line the typed text is not consulted: "30" and "" both send 3. Without
    // one, "30" goes as 30, and "91" goes as no value instead of being cut down to 90.
    EXPECT_EQ(vigenciaAEnviar(u"30"_qs, conAntimicrobiano), std::optional<qint64>(3));
    EXPECT_EQ(vigenciaAEnviar(u""_qs, conAntimicrobiano), std::optional<qint64>(3));
    EXPECT_EQ(vigenciaAEnviar(u"30"_qs, sin), std::optional<qint64>(30));
    EXPECT_EQ(vigenciaAEnviar(u"91"_qs, sin), std::nullopt);
}

TEST(EditorDeRecetaReglas, TheQuantityReadsWithItsWordsAndTheServersMarksTakeOverOnlyTheirLine) {
    // The number is followed by its words in capitals. The words are worked out from 21 as
    // VEINTIUNO unless the line brings its own cantidadLetras, which wins: "veintiún" comes out as
    // VEINTIÚN, accented letter included. Without a quantity the whole text is empty, so no lone
    // unit is left behind.
    Json tabletas = paracetamol();
    tabletas["cantidad"] = 21;
    EXPECT_EQ(cantidadDeLinea(linea(tabletas)), u"21 (VEINTIUNO) tabletas"_qs);
    tabletas["cantidadLetras"] = "veintiún";
    EXPECT_EQ(cantidadDeLinea(linea(tabletas)), u"21 (VEINTIÚN) tabletas"_qs);
    tabletas.erase("cantidad");
    EXPECT_EQ(cantidadDeLinea(linea(tabletas)), QString());

    const HcMedicamentoReceta escrita = linea(amoxicilina(false));
    const HcMedicamentoReceta marcada = linea(amoxicilina(true));
    // Same position, dose and quantity as the marked line and only another dci. That is enough for
    // the server's mark to be held back, since the answer speaks of a medicine the doctor has
    // since changed.
    HcMedicamentoReceta otra = escrita;
    otra.dci = u"Amoxicilina + ácido clavulánico"_qs;
    struct Caso {
        const char* nombre;
        std::vector<HcMedicamentoReceta> escritos;
        std::vector<HcMedicamentoReceta> delServidor;
        std::vector<bool> marcadas;
        std::vector<QString> dcis;
    };
    // The written lines decide how many lines there are and what they say; the server can only add
    // its mark. Lines pair by position: with two equal written lines and one marked server line
    // the result is {true, false}, so the second is not marked by likeness. A mark the doctor set
    // survives a server line without it.
    const Caso casos[] = {
        {"the server marked the same medicine",
         {escrita, linea(paracetamol())},
         {marcada, linea(paracetamol())},
         {true, false},
         {u"Amoxicilina"_qs, u"Paracetamol"_qs}},
        {"the doctor changed it meanwhile",
         {otra},
         {marcada},
         {false},
         {u"Amoxicilina + ácido clavulánico"_qs}},
        {"the server has fewer lines",
         {escrita, escrita},
         {marcada},
         {true, false},
         {u"Amoxicilina"_qs, u"Amoxicilina"_qs}},
        {"a line the doctor marked stays as typed",
         {marcada},
         {escrita},
         {true},
         {u"Amoxicilina"_qs}},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nombre);
        const std::vector<HcMedicamentoReceta> fundidos =
            fundirMedicamentos(c.escritos, c.delServidor);
        // Has to stop the test on a mismatch, because the loop below uses the same index for the
        // expected marks and names, which are as long as the written lines.
        ASSERT_EQ(fundidos.size(), c.escritos.size());
        for (std::size_t i = 0; i < fundidos.size(); ++i) {
            EXPECT_EQ(fundidos[i].antimicrobiano, c.marcadas[i]) << i;
            EXPECT_EQ(fundidos[i].dci, c.dcis[i]) << i;
        }
    }
}

TEST(EditorDeRecetaReglas, TheLinesSayWhoseItIsWhereItStandsAndWhoPrescribesForWhom) {
    const auto de = [](const Json& extra) {
        return HcReceta::fromJson(receta(extra));
    };
    struct Estado {
        const char* nombre;
        HcReceta receta;
        EstadoDeGuardado estado;
        const char* linea;
    };
    // The cases go from draft to numbered. The save state shows on the doctor's own draft, while
    // another doctor's draft says read-only instead. Offline issue has two forms: sinSubir means
    // it still waits to go up, and emitidaAnotadaAt means it was recorded later, here issued on
    // the 7th and received on the 9th of March.
    const Estado estados[] = {
        {"own draft", de(Json::object()), EstadoDeGuardado::pendiente, "Borrador · Sin guardar…"},
        {"another's draft", de({{"esMia", false}}), EstadoDeGuardado::guardado,
         "Borrador de otro médico · solo lectura"},
        {"annulled", de({{"estado", "anulada"}, {"numero", "001-000123"}}),
         EstadoDeGuardado::guardado, "N.º 001-000123 · ANULADA"},
        {"issued",
         de({{"estado", "emitida"}, {"numero", "7"}, {"emitidaAt", "2026-03-07T10:00:00"}}),
         EstadoDeGuardado::guardado, "N.º 7 · emitida el 7 de marzo de 2026"},
        {"issued offline",
         de({{"estado", "emitida"},
             {"numero", "7"},
             {"emitidaAt", "2026-03-07T10:00:00"},
             {"sinSubir", true}}),
         EstadoDeGuardado::guardado,
         "N.º 7 · emitida el 7 de marzo de 2026 sin conexión · se sube al volver"},
        {"issued offline, recorded later",
         de({{"estado", "emitida"},
             {"numero", "7"},
             {"emitidaAt", "2026-03-07T10:00:00"},
             {"emitidaAnotadaAt", "2026-03-09T08:00:00"}}),
         EstadoDeGuardado::guardado,
         "N.º 7 · emitida el 7 de marzo de 2026 sin conexión · llegó el 9 de marzo de 2026"},
    };
    for (const Estado& c : estados) {
        SCOPED_TRACE(c.nombre);
        EXPECT_EQ(lineaDeEstadoDeReceta(c.receta, c.estado), q(c.linea));
    }

    struct Paciente {
        TextosPorClave datos;
        const char* linea;
    };
    // A document without a type is shown as CI, and type "otro" falls back to "Doc.". Empty or
    // absent parts go together with their separator: the passport with a blank age gives
    // "Pasaporte X1" and no trailing dot.
    const Paciente pacientes[] = {
        {{{u"documento"_qs, u"1710034065"_qs},
          {u"edad"_qs, u"34 años"_qs},
          {u"sexo"_qs, u"Femenino"_qs}},
         "CI 1710034065 · 34 años · Femenino"},
        {{{u"tipoDocumento"_qs, u"pasaporte"_qs},
          {u"documento"_qs, u"X1"_qs},
          {u"edad"_qs, u""_qs}},
         "Pasaporte X1"},
        {{{u"tipoDocumento"_qs, u"refugiado"_qs}, {u"documento"_qs, u"R-9"_qs}},
         "Carné de refugiado R-9"},
        {{{u"tipoDocumento"_qs, u"otro"_qs}, {u"documento"_qs, u"55"_qs}}, "Doc. 55"},
    };
    for (const Paciente& p : pacientes) {
        EXPECT_EQ(lineaDelPaciente(p.datos), q(p.linea));
    }
    // The two missing parts are treated differently. An absent specialty is just left out, but an
    // absent registration is spelled out, since a prescription needs it and the doctor should
    // notice.
    EXPECT_EQ(lineaDelPrescriptor({{u"profesion"_qs, u"Médico"_qs},
                                   {u"especialidad"_qs, u"Pediatría"_qs},
                                   {u"registro"_qs, u"1234-AB"_qs}}),
              u"Médico · Pediatría · Reg. ACESS 1234-AB"_qs);
    EXPECT_EQ(lineaDelPrescriptor({{u"profesion"_qs, u"Médico"_qs}}),
              u"Médico · Sin registro del ACESS"_qs);

    // With only a number of days the text says how long it is valid. Once there is an end date,
    // that date leads and the days follow in brackets. With neither city nor validity the text is
    // empty, without a stray separator.
    EXPECT_EQ(textoDeEmision(de({{"vigenciaDias", 30}})), u"Quito · vale 30 días"_qs);
    EXPECT_EQ(textoDeEmision(de({{"vigenciaDias", 3}, {"validaHasta", "2026-03-10"}})),
              u"Quito · válida hasta el 10/03/2026 (3 días)"_qs);
    EXPECT_EQ(textoDeEmision(de({{"ciudad", nullptr}})), QString());

    // The keys of the missing items decide which shortcut is offered. "paciente.alergias" starts
    // like a patient key but has its own group, so it alone does not make faltaDelPaciente true,
    // while "paciente.sexo" does. "registroAcess" and "profesion" both belong to the doctor's own
    // data.
    const TextosPorClave falta{{u"paciente.alergias"_qs, u"a"_qs}, {u"registroAcess"_qs, u"b"_qs}};
    EXPECT_TRUE(faltanAlergias(falta));
    EXPECT_TRUE(faltaDelMedico(falta));
    EXPECT_FALSE(faltaDelPaciente(falta));
    EXPECT_TRUE(faltaDelPaciente({{u"paciente.sexo"_qs, u"c"_qs}}));
    EXPECT_TRUE(faltaDelMedico({{u"profesion"_qs, u"d"_qs}}));
}

// Opens the editor over the test window against canned answers. The page is a task that lasts
// until the page closes and then gives a bool: whether the opener has something to refresh. Tests
// drive time through e.reloj, so an autosave happens when they advance that clock, and they read
// the outcome from the recorded requests.
class EditorDeRecetaTest : public ConHistoria, protected ConEditorDeDocumento {
protected:
    void SetUp() override {
        ConHistoria::SetUp();
        // Defaults for every test: a draft at revision 3, and saves that answer revision 4 however
        // often they are repeated. A test that needs other answers sets them before opening the
        // page, and one that needs successive revisions queues them with enCola.
        e.server.on("GET", kReceta, Respuesta{.body = data(receta())});
        e.server.on("PUT", kReceta, Respuesta{.body = data(receta({{"revision", 4}}))});
    }

    void TearDown() override {
        // A test that stopped early may leave its page open. It has to end before the base class
        // tears down, because it works with the window, source and clock it was opened with.
        terminarSiSigue();
        ConHistoria::TearDown();
    }

    EditorDeReceta* abrir(std::function<QCoro::Task<bool>()> completar = {},
                          SelectorDePrueba* selector = nullptr) {
        // Some tests open the editor two or more times. The earlier page must be over first, or
        // the next lookup by name could find the old one.
        terminarSiSigue();
        // The last argument says when the page counts as ready, here once the prescription has
        // loaded. A test whose load fails cannot use abrir(), since that condition would not be
        // met; it calls abrirPagina with its own.
        return abrirPagina<EditorDeReceta>(
            abrirReceta(ventana.get(), AperturaDeReceta{.datos = historia,
                                                        .reloj = e.reloj,
                                                        .id = u"r-1"_qs,
                                                        .completarPaciente = std::move(completar),
                                                        .selector = selector}),
            ventana.get(), "receta-editor",
            [](EditorDeReceta* editor) { return editor->receta().has_value(); });
    }

    // The saves in the order the server got them, counted since the last limpiar(), which empties
    // the request log but leaves the canned answers in place. It returns copies, so a list taken
    // earlier does not grow with later saves.
    std::vector<Peticion> guardados() const {
        std::vector<Peticion> lista;
        for (const Peticion& p : e.server.peticiones()) {
            if (p.method == "PUT" && p.path == kReceta) {
                lista.push_back(p);
            }
        }
        return lista;
    }

    // For checks that something did not happen: it lets events and requests run for 150 ms of real
    // time without moving the manual clock. Where something must happen, hasta() is the better
    // wait, because it ends as soon as the condition holds.
    void dejarCorrer() { QTest::qWait(150); }

    static QString estado(EditorDeReceta* editor) {
        return requerido<QLabel>(editor, "receta-estado")->text();
    }
};

// The wait restarts with each key. The clock moves 1000 ms after each of the first five letters
// and 1499 ms after the sixth, 6499 ms in all without a save. A wait counted from the first key
// would have run out at 1500 ms, during the second round.
TEST_F(EditorDeRecetaTest, TypingSavesOnlyOneAndAHalfSecondsAfterTheLastKeystroke) {
    EditorDeReceta* editor = abrir();
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(estado(editor), u"Borrador · Guardado"_qs);
    EXPECT_EQ(requerido<QLabel>(editor, "receta-titulo")->text(), u"Marta Yánez"_qs);
    auto* alarma = requerido<QPlainTextEdit>(editor, "receta-alarma");
    // Five seconds of typing, a keystroke every second.
    const QString escrito = u"Fiebre"_qs;
    for (int i = 0; i < 6; ++i) {
        // keyClick takes a plain char here, so the typed word has to stay within Latin-1.
        QTest::keyClick(alarma, escrito.at(i).toLatin1());
        EXPECT_EQ(estado(editor), u"Borrador · Sin guardar…"_qs);
        e.reloj.advance(i < 5 ? 1000ms : 1499ms);
        dejarCorrer();
        ASSERT_TRUE(guardados().empty()) << "keystroke " << i;
    }
    // This is millisecond 1500 after the last key, the exact moment the save is due.
    e.reloj.advance(1ms);
    ASSERT_TRUE(hasta([&] { return guardados().size() == 1; }));
    ASSERT_TRUE(hasta([&] { return estado(editor) == u"Borrador · Guardado"_qs; }));
    // The body carries the whole form, not just the edited field: the untouched city goes along.
    // It states revision 3, the one that was loaded, and the editor then takes over 4 from the
    // answer.
    const Json cuerpo = cuerpoDe(guardados()[0]);
    EXPECT_EQ(cuerpo.value("signosAlarma", ""), "Fiebre");
    EXPECT_EQ(cuerpo.value("ciudad", ""), "Quito");
    EXPECT_EQ(cuerpo.value("revision", 0), 3);
    EXPECT_EQ(editor->revision(), 4);
    requerido<QToolButton>(editor, "receta-cerrar")->click();
    // True although nothing was pending at closing: a save earlier in the visit is enough for the
    // opener to refresh.
    EXPECT_EQ(resultado(), std::optional(true));
}

TEST_F(EditorDeRecetaTest, AKeystrokeDuringTheSaveIsSentNextWithTheFirstAnswersRevision) {
    // The 500 ms delay keeps the first save in flight long enough for the test to type again
    // before its answer arrives.
    e.server.enCola("PUT", kReceta,
                    {Respuesta{.body = data(receta({{"revision", 4}})), .delay = 500ms},
                     Respuesta{.body = data(receta({{"revision", 5}}))}});
    EditorDeReceta* editor = abrir();
    ASSERT_NE(editor, nullptr);
    auto* ciudad = requerido<QLineEdit>(editor, "receta-ciudad");
    QTest::keyClicks(ciudad, u" Norte"_qs);
    e.reloj.advance(1500ms);
    ASSERT_TRUE(hasta([&] { return guardados().size() == 1; }));
    EXPECT_EQ(estado(editor), u"Borrador · Guardando…"_qs);
    // The clock is not advanced after this text. The second save still goes out, so it follows
    // from the first one's answer and does not wait another 1.5 seconds.
    QTest::keyClicks(ciudad, u" Sur"_qs);
    ASSERT_TRUE(hasta([&] { return guardados().size() == 2; }));
    ASSERT_TRUE(hasta([&] { return estado(editor) == u"Borrador · Guardado"_qs; }));
    const std::vector<Peticion> enviados = guardados();
    EXPECT_EQ(cuerpoDe(enviados[0]).value("ciudad", ""), "Quito Norte");
    EXPECT_EQ(cuerpoDe(enviados[0]).value("revision", 0), 3);
    // The first answer says the city is "Quito". The field must keep the newer text, or both the
    // typed " Norte" and " Sur" would be lost from the second body.
    EXPECT_EQ(cuerpoDe(enviados[1]).value("ciudad", ""), "Quito Norte Sur");
    // Revision 4 comes from the first answer. That is why the saves go one after another: sent
    // side by side, both would state revision 3.
    EXPECT_EQ(cuerpoDe(enviados[1]).value("revision", 0), 4);
    EXPECT_EQ(editor->revision(), 5);
}

TEST_F(EditorDeRecetaTest, A409StopsEverySaveAndDisablesIssuing) {
    // A 409 means the prescription changed elsewhere, so trying again with the same revision
    // cannot succeed. The editor locks itself and asks for a reopen, unlike a 422, after which the
    // next edit tries again.
    e.server.on(
        "PUT", kReceta,
        Respuesta{.status = 409, .body = R"({"message":"La receta cambió en otro lado."})"});
    EditorDeReceta* editor = abrir();
    ASSERT_NE(editor, nullptr);
    auto* emitir = requerido<QPushButton>(editor, "receta-emitir");
    EXPECT_TRUE(emitir->isVisible());
    EXPECT_TRUE(emitir->isEnabled());
    auto* indicaciones = requerido<QPlainTextEdit>(editor, "receta-indicaciones");
    QTest::keyClicks(indicaciones, u"Reposo"_qs);
    e.reloj.advance(1500ms);
    ASSERT_TRUE(hasta([&] { return editor->bloqueada(); }));
    EXPECT_FALSE(emitir->isEnabled());
    EXPECT_EQ(estado(editor), u"Borrador · No se pudo guardar"_qs);
    EXPECT_EQ(requerido<QLabel>(editor, "receta-error")->text(),
              u"La receta cambió en otro lado. Cierra y vuelve a abrir la receta."_qs);
    EXPECT_EQ(snackDe(editor), u"No se guardó el borrador: La receta cambió en otro lado."_qs);
    QTest::keyClicks(indicaciones, u" relativo"_qs);
    // Far beyond the 1.5 second wait, so an autosave still armed by the new text would show up as
    // a second request.
    e.reloj.advance(5s);
    dejarCorrer();
    EXPECT_EQ(guardados().size(), 1u);
    // An explicit save is refused too: it answers false without a request, so callers such as
    // leaving or issuing do not take the text for saved.
    EXPECT_FALSE(esperar(editor->guardar()));
    EXPECT_EQ(guardados().size(), 1u);
}

TEST_F(EditorDeRecetaTest, TheSameRefusalTwiceShowsOneMessageBarAndTheNextEditRetries) {
    // Two fields with the same text, to check that it appears once. When there are field errors,
    // their texts are shown in place of the general "Datos no válidos."
    const std::string rechazo =
        R"({"message":"Datos no válidos.","errors":{"ciudad":"Ciudad muy larga.","x":"Ciudad muy larga."}})";
    e.server.enCola(
        "PUT", kReceta,
        {Respuesta{.status = 422, .body = rechazo}, Respuesta{.status = 422, .body = rechazo},
         Respuesta{.body = data(receta({{"revision", 4}}))}});
    EditorDeReceta* editor = abrir();
    ASSERT_NE(editor, nullptr);
    auto* ciudad = requerido<QLineEdit>(editor, "receta-ciudad");
    QTest::keyClicks(ciudad, u"a"_qs);
    e.reloj.advance(1500ms);
    ASSERT_TRUE(hasta([&] { return editor->estado() == EstadoDeGuardado::error; }));
    // The field errors' distinct texts, once each.
    EXPECT_EQ(snackDe(editor), u"No se guardó el borrador: Ciudad muy larga."_qs);
    EXPECT_EQ(requerido<QLabel>(editor, "receta-error")->text(),
              u"Ciudad muy larga. Se volverá a intentar al seguir escribiendo."_qs);
    // Puts a different bar over the first one. If the second refusal showed its message again, it
    // would replace this text, so finding "Otra cosa" afterwards proves the repeat stayed quiet.
    // The error line inside the page is separate from the bar.
    showAppSnack(editor, u"Otra cosa"_qs);
    QTest::keyClicks(ciudad, u"b"_qs);
    EXPECT_EQ(estado(editor), u"Borrador · Sin guardar…"_qs);
    e.reloj.advance(1500ms);
    ASSERT_TRUE(hasta([&] { return guardados().size() == 2; }));
    ASSERT_TRUE(hasta([&] { return editor->estado() == EstadoDeGuardado::error; }));
    EXPECT_EQ(snackDe(editor), u"Otra cosa"_qs) << "the same text shows only once";
    // The third queued answer accepts the save, which must clear the error line along with the
    // state.
    QTest::keyClicks(ciudad, u"c"_qs);
    e.reloj.advance(1500ms);
    ASSERT_TRUE(hasta([&] { return estado(editor) == u"Borrador · Guardado"_qs; }));
    EXPECT_FALSE(visible(editor, "receta-error"));
}

TEST_F(EditorDeRecetaTest, TheBodySendsOnlyAWeightAndAValidityThatRead) {
    struct Caso {
        const char* peso;
        const char* vigencia;
        Json pesoKg;
        Json vigenciaDias;
        const char* errorPeso;
        const char* errorVigencia;
    };
    // A weight or validity that does not read goes as JSON null and does not hold back the rest of
    // the form: every case expects the save to succeed. The last row shows that blank fields send
    // the same nulls but without an error under them.
    const Caso casos[] = {
        {"72,5", "5", 72.5, 5, "", ""},
        {"0", "0", nullptr, nullptr, "Peso no válido.", "De 1 a 90 días."},
        {"400", "91", nullptr, nullptr, "Peso no válido.", "De 1 a 90 días."},
        {"abc", "x", nullptr, nullptr, "Peso no válido.", "De 1 a 90 días."},
        {"", "", nullptr, nullptr, "", ""},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(std::string(c.peso) + " / " + c.vigencia);
        // Each round counts its own saves, so the log has to be empty before the page opens again.
        // The answers set in SetUp stay.
        e.server.limpiar();
        EditorDeReceta* editor = abrir();
        ASSERT_NE(editor, nullptr);
        escribir(requerido<QLineEdit>(editor, "receta-peso"), q(c.peso));
        escribir(requerido<QLineEdit>(editor, "receta-vigencia"), q(c.vigencia));
        // Gives every round an unsaved change. In the last row both fields stay as blank as they
        // were loaded, so without this text there would be nothing to save and no body to look at.
        QTest::keyClicks(requerido<QPlainTextEdit>(editor, "receta-indicaciones"), u"Reposo"_qs);
        EXPECT_EQ(errorDe(editor, "receta-peso"), q(c.errorPeso));
        EXPECT_EQ(errorDe(editor, "receta-vigencia"), q(c.errorVigencia));
        ASSERT_TRUE(esperar(editor->guardar()));
        ASSERT_EQ(guardados().size(), 1u);
        const Json cuerpo = cuerpoDe(guardados()[0]);
        // Reading with at() also demands that the key is present: the null has to be sent, not
        // left out.
        EXPECT_EQ(cuerpo.at("pesoKg"), c.pesoKg);
        EXPECT_EQ(cuerpo.at("vigenciaDias"), c.vigenciaDias);
        terminarSiSigue();
    }
}

TEST_F(EditorDeRecetaTest, AnAntimicrobialFixesThreeDaysAndTheServersMarkTakesOverTheLine) {
    // The doctor did not mark the amoxicillin; the server does, on line 0 only.
    e.server.on("GET", kReceta,
                Respuesta{.body = data(receta({{"vigenciaDias", 30},
                                               {"pesoKg", 70.0},
                                               {"medicamentos", {amoxicilina(false)}}}))});
    // The answer differs from the typed line only in the mark, so the editor takes the mark over
    // and keeps the line. It carries no validity, yet the 30 in the field must not reach the next
    // body.
    e.server.on(
        "PUT", kReceta,
        Respuesta{.body = data(receta({{"revision", 4}, {"medicamentos", {amoxicilina(true)}}}))});
    EditorDeReceta* editor = abrir();
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(requerido<QLineEdit>(editor, "receta-peso")->text(), u"70"_qs);
    EXPECT_EQ(requerido<QLineEdit>(editor, "receta-vigencia")->text(), u"30"_qs);
    EXPECT_TRUE(visible(editor, "receta-vigencia"));
    EXPECT_FALSE(visible(editor, "receta-vigencia-fija"));
    QTest::keyClicks(requerido<QPlainTextEdit>(editor, "receta-alarma"), u"Fiebre"_qs);
    ASSERT_TRUE(esperar(editor->guardar()));
    ASSERT_EQ(editor->medicamentos().size(), 1u);
    EXPECT_TRUE(editor->medicamentos()[0].antimicrobiano);
    // The validity field gives way to a fixed text only after the save's answer has been merged
    // and the page has handled its events, hence the wait.
    ASSERT_TRUE(hasta([&] { return visible(editor, "receta-vigencia-fija"); }));
    EXPECT_FALSE(visible(editor, "receta-vigencia"));
    const QStringList textos = rotulosDe(requerido<QWidget>(editor, "receta-medicamento-0"));
    EXPECT_TRUE(textos.contains(u"Antimicrobiano: la receta vale 3 días"_qs))
        << textos.join(u'|').toStdString();
    EXPECT_TRUE(textos.contains(u"Cantidad: 21 (VEINTIUNO) cápsulas"_qs));

    // The hidden field still holds 30; the save sends the 3 days the form shows.
    QTest::keyClicks(requerido<QPlainTextEdit>(editor, "receta-alarma"), u" alta"_qs);
    ASSERT_TRUE(esperar(editor->guardar()));
    ASSERT_EQ(guardados().size(), 2u);
    EXPECT_EQ(cuerpoDe(guardados()[1]).at("vigenciaDias"), 3);
    // The mark that came from the server is now part of the doctor's line and goes back with each
    // save, so it does not depend on the server adding it again.
    EXPECT_EQ(cuerpoDe(guardados()[1]).at("medicamentos")[0].value("antimicrobiano", false), true);
}

TEST_F(EditorDeRecetaTest, AnotherDoctorsDraftIsReadOnlyWithoutIssuing) {
    // Sends a missing item on purpose: on another doctor's draft the list must stay hidden even
    // when the server reports something, because this reader cannot complete it.
    e.server.on("GET", kReceta,
                Respuesta{.body = data(receta({{"esMia", false},
                                               {"vigenciaDias", 5},
                                               {"indicaciones", "Reposo"},
                                               {"medicamentos", {paracetamol()}},
                                               {"falta", {{"signosAlarma", "Faltan."}}}}))});
    EditorDeReceta* editor = abrir();
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(estado(editor), u"Borrador de otro médico · solo lectura"_qs);
    EXPECT_FALSE(visible(editor, "receta-emitir"));
    EXPECT_FALSE(visible(editor, "receta-ciudad"));
    EXPECT_FALSE(visible(editor, "receta-falta"));
    EXPECT_FALSE(visible(editor, "receta-misdatos"));
    EXPECT_TRUE(visible(editor, "receta-lectura"));
    EXPECT_EQ(requerido<QLabel>(editor, "receta-lectura-emision")->text(),
              u"Quito · vale 5 días"_qs);
    EXPECT_EQ(requerido<QLabel>(editor, "receta-lectura-indicaciones")->text(), u"Reposo"_qs);
    EXPECT_TRUE(visible(editor, "receta-medicamento-0"));
    // The remove button must not exist at all here, a stricter check than not being visible.
    EXPECT_EQ(findByName(editor, u"receta-quitar-0"_qs), nullptr);
    // Saving with nothing to save counts as success: guardar() answers true without sending
    // anything. False is kept for a save that could not be done.
    EXPECT_FALSE(esperar(editor->guardar()) == false);
    EXPECT_TRUE(guardados().empty());
    requerido<QToolButton>(editor, "receta-cerrar")->click();
    // False tells the opener that nothing changed, so it has no reason to refresh.
    EXPECT_EQ(resultado(), std::optional(false));
}

TEST_F(EditorDeRecetaTest, LeavingWithUnsavedTextSavesItFirstAndAFailureAsksBeforeLosingIt) {
    EditorDeReceta* editor = abrir();
    ASSERT_NE(editor, nullptr);
    QTest::keyClicks(requerido<QPlainTextEdit>(editor, "receta-indicaciones"), u"Dieta"_qs);
    // No value is an answer of its own: with unsaved text the page can say neither yes nor no at
    // once, since that depends on the save that closing starts.
    EXPECT_EQ(editor->puedeCerrar(), std::nullopt);
    requerido<QToolButton>(editor, "receta-cerrar")->click();
    EXPECT_EQ(resultado(), std::optional(true));
    ASSERT_EQ(guardados().size(), 1u);
    EXPECT_EQ(cuerpoDe(guardados()[0]).value("indicaciones", ""), "Dieta");

    e.server.limpiar();
    // Only the PUT answer changes; the GET from SetUp still loads the draft, so the page opens
    // normally and fails on leaving.
    e.server.on("PUT", kReceta, Respuesta{.status = 500, .body = R"({"message":"Falló."})"});
    editor = abrir();
    ASSERT_NE(editor, nullptr);
    QTest::keyClicks(requerido<QPlainTextEdit>(editor, "receta-indicaciones"), u"Dieta"_qs);
    requerido<QToolButton>(editor, "receta-cerrar")->click();
    AppSheet* pregunta = hojaEn(ventana.get(), "receta-salir");
    ASSERT_NE(pregunta, nullptr);
    // Declining keeps the page and its text. The second click on close tries the save again, fails
    // again and must ask again, so the first refusal cannot leave the page stuck or silently
    // closable.
    requerido<QPushButton>(pregunta, "receta-salir-no")->click();
    dejarCorrer();
    EXPECT_TRUE(abierta());
    requerido<QToolButton>(editor, "receta-cerrar")->click();
    pregunta = hojaEn(ventana.get(), "receta-salir");
    ASSERT_NE(pregunta, nullptr);
    requerido<QPushButton>(pregunta, "receta-salir-si")->click();
    // False because nothing reached the server in this visit. The first half of the test, with the
    // same text but a successful save, gave true.
    EXPECT_EQ(resultado(), std::optional(false));
}

TEST_F(EditorDeRecetaTest, ALoadFailureOffersARetryAndAReloadKeepsWhatIsTyped) {
    // The queue gives the first load a 404 and the retry a draft. That draft has an allergy list
    // without a state and the matching missing item, which brings up the "No presenta alergias"
    // shortcut.
    e.server.enCola(
        "GET", kReceta,
        {Respuesta{.status = 404, .body = R"({"message":"No existe la receta."})"},
         Respuesta{.body =
                       data(receta({{"falta", {{"paciente.alergias", "Pregunta por alergias."}}},
                                    {"alergias", {{"lista", Json::array()}}}}))}});
    // Opened without abrir(), whose condition waits for a loaded prescription; here the page is
    // ready when its load error shows.
    EditorDeReceta* editor = abrirPagina<EditorDeReceta>(
        abrirReceta(ventana.get(),
                    AperturaDeReceta{.datos = historia, .reloj = e.reloj, .id = u"r-1"_qs}),
        ventana.get(), "receta-editor",
        [](EditorDeReceta* editor) { return visible(editor, "receta-error-de-carga"); });
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(estado(editor), QString());
    EXPECT_FALSE(visible(editor, "receta-mas"));
    QList<QPushButton*> botones =
        requerido<QWidget>(editor, "receta-error-de-carga")->findChildren<QPushButton*>();
    ASSERT_FALSE(botones.isEmpty());
    botones.front()->click();
    ASSERT_TRUE(hasta([&] { return editor->receta().has_value(); }));
    EXPECT_TRUE(visible(editor, "receta-falta"));

    // "No presenta alergias" records it and reloads the missing items, not the form.
    for (const char* metodo : {"PUT", "PATCH"}) {
        e.server.on(metodo, "/api/admin/historia/pacientes/hc-1/ficha",
                    Respuesta{.body = R"({"data":{}})"});
    }
    // The reload differs from the form in revision and city and has no missing items. Each of the
    // checks below can thus tell what was taken from it: the list must go, while "Loja" and
    // revision 9 must not reach the form.
    e.server.on("GET", kReceta,
                Respuesta{.body = data(receta({{"revision", 9}, {"ciudad", "Loja"}}))});
    auto* ciudad = requerido<QLineEdit>(editor, "receta-ciudad");
    QTest::keyClicks(ciudad, u" Centro"_qs);
    QPushButton* ninguna = nullptr;
    // The shortcut is found by its text among the buttons of the missing items box. The null check
    // after the loop stops the test before a click on a button that is not there.
    for (QPushButton* b :
         requerido<QWidget>(editor, "receta-falta")->findChildren<QPushButton*>()) {
        if (b->text() == u"No presenta alergias"_qs) {
            ninguna = b;
        }
    }
    ASSERT_NE(ninguna, nullptr);
    ninguna->click();
    AppSheet* confirmar = hojaEn(ventana.get(), "sin-alergias");
    ASSERT_NE(confirmar, nullptr);
    requerido<QPushButton>(confirmar, "confirmar-sin-alergias")->click();
    ASSERT_TRUE(hasta([&] { return !visible(editor, "receta-falta"); }));
    EXPECT_EQ(ciudad->text(), u"Quito Centro"_qs);
    // Taking over revision 9 would make the next save claim to be based on a version whose
    // contents the doctor has not seen in the form, and the server could no longer notice the
    // conflict.
    EXPECT_EQ(editor->revision(), 3) << "unsaved edits keep the revision they were typed at";
    EXPECT_TRUE(editor->hayCambios());
}

TEST_F(EditorDeRecetaTest, ShotOfANewDraftWithWhatItLacks) {
    // The fields are emptied and their missing items listed side by side, since the editor shows
    // what "falta" says. The shorter prescriptor replaces the whole base object, so the
    // registration is really absent.
    e.server.on(
        "GET", kReceta,
        Respuesta{.body = data(receta(
                      {{"ciudad", nullptr},
                       {"alergias", {{"lista", Json::array()}, {"estado", nullptr}}},
                       {"prescriptor", {{"nombre", "Dra. Ana Mora"}, {"profesion", "Médico"}}},
                       {"falta",
                        {{"ciudad", "Falta la ciudad."},
                         {"medicamentos", "Añade al menos un medicamento."},
                         {"paciente.alergias", "Pregunta y anota si tiene alergias."},
                         {"paciente.sexo", "Falta el sexo del paciente."},
                         {"registroAcess", "Falta tu número de registro del ACESS."},
                         {"signosAlarma", "Faltan los signos de alarma."},
                         {"vigenciaDias", "Falta la vigencia."}}}}))});
    // Sized before opening so that the page is laid out at the size of the shot.
    ventana->resize(900, 1200);
    EditorDeReceta* editor = abrir();
    ASSERT_NE(editor, nullptr);
    // Pieces put into a shown page show once the events are through.
    ASSERT_TRUE(hasta([&] { return visible(editor, "receta-sin-medicamentos"); }));
    EXPECT_TRUE(visible(editor, "receta-falta"));
    EXPECT_TRUE(visible(editor, "receta-completar-paciente"));
    EXPECT_TRUE(visible(editor, "receta-falta-misdatos"));
    // The field errors are the form's own texts. City and alarm signs happen to read like the
    // server's, but the validity shows "Cuántos días vale." where the server wrote "Falta la
    // vigencia."
    EXPECT_EQ(errorDe(editor, "receta-ciudad"), u"Falta la ciudad."_qs);
    EXPECT_EQ(errorDe(editor, "receta-vigencia"), u"Cuántos días vale."_qs);
    EXPECT_EQ(errorDe(editor, "receta-alarma"), u"Faltan los signos de alarma."_qs);
    EXPECT_EQ(requerido<QLabel>(editor, "receta-medicamentos-error")->text(),
              u"Añade al menos un medicamento."_qs);
    EXPECT_EQ(requerido<QPushButton>(editor, "receta-emitir")->text(), u"Emitir"_qs);
    en_pantalla::capturar(editor, "receta-editor-borrador.png");
}

TEST_F(EditorDeRecetaTest, ShotOfAnIssuedPrescription) {
    // Days and end date agree with the issue date: issued on 7 March and valid for 3 days gives 10
    // March. The antimicrobial line is what makes it 3.
    e.server.on(
        "GET", kReceta,
        Respuesta{
            .body = data(receta(
                {{"estado", "emitida"},
                 {"numero", "001-000123"},
                 {"emitidaAt", "2026-03-07T10:00:00"},
                 {"vigenciaDias", 3},
                 {"validaHasta", "2026-03-10"},
                 {"alergias", {{"lista", {"Penicilina"}}}},
                 {"diagnosticos",
                  {{{"codigo", "J03.9"}, {"descripcion", "Amigdalitis aguda"}, {"tipo", "DEF"}}}},
                 {"medicamentos", {amoxicilina(true), paracetamol()}},
                 {"indicaciones", "Abundantes líquidos."},
                 {"signosAlarma", "Fiebre que no cede."},
                 {"firma",
                  {{"modo", "electronica"},
                   {"titular", "ANA MORA"},
                   {"emisor", "Entidad de Prueba"},
                   {"avisos", {"El certificado vence en 5 días."}}}}}))});
    ventana->resize(900, 1100);
    EditorDeReceta* editor = abrir();
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(estado(editor), u"N.º 001-000123 · emitida el 7 de marzo de 2026"_qs);
    // Signed electronically: both downloads, nothing more to upload.
    ASSERT_TRUE(hasta([&] { return visible(editor, "receta-descargar"); }));
    EXPECT_TRUE(visible(editor, "receta-descargar-original"));
    EXPECT_FALSE(visible(editor, "receta-subir-firmaec"));
    EXPECT_FALSE(visible(editor, "receta-emitir"));
    EXPECT_TRUE(visible(editor, "receta-mas"));
    EXPECT_EQ(requerido<QLabel>(editor, "receta-lectura-emision")->text(),
              u"Quito · válida hasta el 10/03/2026 (3 días)"_qs);
    en_pantalla::capturar(editor, "receta-editor-emitida.png");
}

TEST(EditorDeRecetaReglas, DownloadsAreNamedByNumberAndUploadsCheckedByTypeAndSize) {
    const HcReceta borrador = HcReceta::fromJson(receta());
    const HcReceta emitida =
        HcReceta::fromJson(receta({{"estado", "emitida"}, {"numero", "000042"}}));
    const HcReceta anulada =
        HcReceta::fromJson(receta({{"estado", "anulada"}, {"numero", "000042"}}));
    // The second argument asks for the signed copy. A draft has no number, so "borrador" takes its
    // place. The ANULADA suffix goes only on the unsigned PDF: the signed copy of the same
    // annulled prescription keeps "-firmada". The extension follows the type, and image/heic gets
    // jpg.
    EXPECT_EQ(nombreDeDescarga(borrador, false, u"application/pdf"_qs), u"receta-borrador.pdf"_qs);
    EXPECT_EQ(nombreDeDescarga(emitida, false, u"application/pdf"_qs), u"receta-000042.pdf"_qs);
    EXPECT_EQ(nombreDeDescarga(emitida, true, u"image/png"_qs), u"receta-000042-firmada.png"_qs);
    EXPECT_EQ(nombreDeDescarga(anulada, false, u"application/pdf"_qs),
              u"receta-000042-ANULADA.pdf"_qs);
    EXPECT_EQ(nombreDeDescarga(anulada, true, u"image/heic"_qs), u"receta-000042-firmada.jpg"_qs);

    struct Subida {
        const char* extension;
        qint64 bytes;
        bool electronica;
        const char* error;  // null: it goes up
    };
    // The size limit is inclusive: exactly kMaximoDeSubida bytes pass and one more fails. For an
    // electronic signature only a PDF will do, so a jpg gets the message about FirmaEC although a
    // photo is accepted for a handwritten one. A gif is refused in either case by its type.
    const Subida subidas[] = {
        {"pdf", 1000, true, nullptr},
        {"jpg", 1000, true, "Sube el PDF que te dejó FirmaEC."},
        {"jpeg", 1000, false, nullptr},
        {"webp", kMaximoDeSubida, false, nullptr},
        {"png", kMaximoDeSubida + 1, false, "El archivo pasa de 15 MB."},
        {"gif", 10, false, "Solo PDF o fotos (JPG, PNG o WEBP)."},
    };
    for (const Subida& c : subidas) {
        SCOPED_TRACE(c.extension);
        EXPECT_EQ(errorDeSubida(q(c.extension), c.bytes, c.electronica),
                  c.error ? std::optional(q(c.error)) : std::nullopt);
    }
    // The type is derived from the extension, and "jpeg" becomes image/jpeg without the caller
    // having to normalise it to "jpg".
    EXPECT_EQ(tipoDeSubida(u"jpeg"_qs, false), std::optional(u"image/jpeg"_qs));
    EXPECT_EQ(tipoDeSubida(u"pdf"_qs, true), std::optional(u"application/pdf"_qs));
}

constexpr const char* kEmitir = "/api/admin/historia/recetas/r-1/emitir";
constexpr const char* kAnular = "/api/admin/historia/recetas/r-1/anular";

TEST_F(EditorDeRecetaTest, IssuingSavesFirstAsksThenShowsTheNumberedPrescription) {
    // The answer already holds the issued state, number and date, which the page shows after
    // issuing.
    e.server.on("POST", kEmitir,
                Respuesta{.body = data(receta({{"estado", "emitida"},
                                               {"numero", "000042"},
                                               {"emitidaAt", "2026-03-07T10:00:00"},
                                               {"revision", 5}}))});
    EditorDeReceta* editor = abrir();
    ASSERT_NE(editor, nullptr);
    QTest::keyClicks(requerido<QPlainTextEdit>(editor, "receta-alarma"), u"Fiebre"_qs);
    EXPECT_EQ(estado(editor), u"Borrador · Sin guardar…"_qs);
    // Clicked while the text is still unsaved and without moving the clock, so the save seen below
    // comes from issuing itself and not from the autosave.
    requerido<QPushButton>(editor, "receta-emitir")->click();
    AppSheet* pregunta = hojaEn(editor->window(), "receta-emitir");
    ASSERT_NE(pregunta, nullptr);
    ASSERT_EQ(guardados().size(), 1u) << "the pending text is saved before the question";
    EXPECT_TRUE(textosDe(pregunta).contains(u"Después la descargas para firmarla a mano"_qs));
    en_pantalla::capturar(editor->window(), "receta-emitir.png");
    requerido<QPushButton>(pregunta, "receta-emitir-si")->click();
    ASSERT_TRUE(hasta([&] { return !editor->ocupado(); }));
    ASSERT_EQ(en_pantalla::pedidasA(e.server, "POST", kEmitir), 1u);
    // Issuing must state revision 4, the one the preceding save answered. Sending the loaded 3
    // would ask the server to issue a version without the text just typed.
    for (const Peticion& p : e.server.peticiones()) {
        if (p.path == kEmitir) {
            EXPECT_EQ(Json::parse(p.body).value("revision", 0), 4) << "the save's revision";
        }
    }
    EXPECT_EQ(snackDe(editor), u"Receta N.º 000042 emitida. Descárgala para firmarla."_qs);
    EXPECT_EQ(estado(editor), u"N.º 000042 · emitida el 7 de marzo de 2026"_qs);
    // The page switches in place from the form to the reading view once the answer arrives, so the
    // button that issued it has to be gone as well.
    ASSERT_TRUE(hasta([&] { return visible(editor, "receta-lectura"); }));
    EXPECT_FALSE(visible(editor, "receta-emitir"));
    requerido<QToolButton>(editor, "receta-cerrar")->click();
    EXPECT_EQ(resultado(), std::optional(true));
}

TEST_F(EditorDeRecetaTest, IssuingStopsAtAFailedSaveOrWhatTheRulesLack) {
    SCOPED_TRACE("a failed save: only the save's bar, no issue");
    // The text typed below cannot be saved. Issuing has to end there, before the question, because
    // the server would otherwise issue the draft without that text.
    e.server.on("PUT", kReceta, Respuesta{.status = 422, .body = R"({"message":"No se pudo."})"});
    EditorDeReceta* editor = abrir();
    ASSERT_NE(editor, nullptr);
    QTest::keyClicks(requerido<QPlainTextEdit>(editor, "receta-alarma"), u"Fiebre"_qs);
    requerido<QPushButton>(editor, "receta-emitir")->click();
    ASSERT_TRUE(hasta([&] { return !editor->ocupado(); }));
    EXPECT_EQ(snackDe(editor), u"No se guardó el borrador: No se pudo."_qs);
    EXPECT_EQ(findByName<AppSheet>(editor->window(), u"receta-emitir"_qs), nullptr);
    EXPECT_EQ(en_pantalla::pedidasA(e.server, "POST", kEmitir), 0u);

    SCOPED_TRACE("missing items: the dialog lists each, nothing is issued");
    terminarSiSigue();
    e.server.limpiar();
    e.server.on("GET", kReceta,
                Respuesta{.body = data(receta({{"falta",
                                                {{"signosAlarma", "Faltan los signos."},
                                                 {"profesion", "Falta tu profesión."}}}}))});
    editor = abrir();
    ASSERT_NE(editor, nullptr);
    // Nothing was typed this time, so no save is needed and the PUT answer, still a 422, plays no
    // part. What stops the issue is the missing items that came with the load.
    requerido<QPushButton>(editor, "receta-emitir")->click();
    AppSheet* falta = hojaEn(editor->window(), "receta-lo-que-falta");
    ASSERT_NE(falta, nullptr);
    EXPECT_EQ(requerido<QLabel>(falta, "receta-lo-que-falta-texto")->text(),
              u"•  Faltan los signos.\n•  Falta tu profesión."_qs);
    // The dialog offers a shortcut only for the side that lacks something. "profesion" belongs to
    // the doctor's data, so that button is there; "signosAlarma" is filled in on the form itself,
    // and no patient item is missing, so there is no patient button.
    EXPECT_NE(findByName(falta, u"receta-lo-que-falta-misdatos"_qs), nullptr);
    EXPECT_EQ(findByName(falta, u"receta-lo-que-falta-paciente"_qs), nullptr);
    requerido<QPushButton>(falta, "receta-lo-que-falta-entendido")->click();
    ASSERT_TRUE(hasta([&] { return !editor->ocupado(); }));
    EXPECT_EQ(en_pantalla::pedidasA(e.server, "POST", kEmitir), 0u);
}

TEST_F(EditorDeRecetaTest, ARefusedIssueWithFieldErrorsBecomesTheMissingItems) {
    struct Caso {
        const char* nombre;
        Respuesta respuesta;
        bool dialogo;
    };
    // The same status 400 in both cases: what decides is whether the answer has field errors. With
    // them the refusal becomes the list of missing items, as if the load had reported them;
    // without them it is an error bar with the server's message.
    const Caso casos[] = {
        {"field errors",
         {.status = 400,
          .body = R"({"message":"Falta.","errors":{"ciudad":"Falta la ciudad del servidor."}})"},
         true},
        {"a plain refusal",
         {.status = 400, .body = R"({"message":"La receta ya no existe."})"},
         false},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nombre);
        e.server.on("POST", kEmitir, c.respuesta);
        EditorDeReceta* editor = abrir();
        ASSERT_NE(editor, nullptr);
        requerido<QPushButton>(editor, "receta-emitir")->click();
        AppSheet* pregunta = hojaEn(editor->window(), "receta-emitir");
        ASSERT_NE(pregunta, nullptr);
        requerido<QPushButton>(pregunta, "receta-emitir-si")->click();
        if (c.dialogo) {
            AppSheet* falta = hojaEn(editor->window(), "receta-lo-que-falta");
            ASSERT_NE(falta, nullptr);
            EXPECT_TRUE(visible(editor, "receta-falta"));
            // The server wrote "Falta la ciudad del servidor." but the field shows its own text,
            // so only the key of the error is used here.
            EXPECT_EQ(errorDe(editor, "receta-ciudad"), u"Falta la ciudad."_qs);
            requerido<QPushButton>(falta, "receta-lo-que-falta-entendido")->click();
        }
        ASSERT_TRUE(hasta([&] { return !editor->ocupado(); }));
        if (!c.dialogo) {
            EXPECT_EQ(snackDe(editor), u"La receta ya no existe."_qs);
            EXPECT_TRUE(en_pantalla::snackDeErrorEn(editor));
        }
        // A refused issue must leave the draft as it was, still editable and without a number.
        EXPECT_TRUE(editor->receta()->borrador());
        terminarSiSigue();
    }
}

TEST_F(EditorDeRecetaTest, ADiscardedDraftClosesTheEditorAndAnAnnulmentNeedsAReason) {
    e.server.on("POST", kAnular, Respuesta{.body = R"({"data":{}})"});
    EditorDeReceta* editor = abrir();
    ASSERT_NE(editor, nullptr);
    QTest::keyClicks(requerido<QPlainTextEdit>(editor, "receta-alarma"), u"Tos"_qs);
    editor->anular();
    AppSheet* descartar = hojaEn(editor->window(), "receta-descartar");
    ASSERT_NE(descartar, nullptr);
    requerido<QPushButton>(descartar, "receta-descartar-si")->click();
    // Three seconds are twice the autosave wait. A save still pending from the typed text would
    // fire now and go to a prescription that has just been discarded.
    e.reloj.advance(3s);
    EXPECT_EQ(resultado(), std::optional(true));
    EXPECT_TRUE(guardados().empty()) << "the unsaved text goes with the draft";
    ASSERT_EQ(en_pantalla::pedidasA(e.server, "POST", kAnular), 1u);

    e.server.limpiar();
    e.server.on("POST", kAnular, Respuesta{.body = R"({"data":{}})"});
    const Json emitida = receta({{"estado", "emitida"}, {"numero", "000042"}});
    // Two loads are queued, the issued prescription and then the annulled one, because the
    // annulment's own answer is empty and the page learns the new state by loading again.
    e.server.enCola(
        "GET", kReceta,
        {Respuesta{.body = data(emitida)},
         Respuesta{
             .body = data(receta(
                 {{"estado", "anulada"},
                  {"numero", "000042"},
                  {"anulada", {{"at", "2026-03-07T10:00:00"}, {"motivo", "Error de dosis"}}}}))}});
    editor = abrir();
    ASSERT_NE(editor, nullptr);
    editor->anular();
    AppSheet* anular = hojaEn(editor->window(), "receta-anular");
    ASSERT_NE(anular, nullptr);
    auto* motivo = requerido<QLineEdit>(anular, "receta-motivo-anular");
    EXPECT_TRUE(waitFor([&] { return motivo->hasFocus(); }));
    // The first click is made with the reason still blank; the dialog must stay open and send
    // nothing.
    requerido<QPushButton>(anular, "receta-anular-si")->click();
    dejarCorrer();
    EXPECT_TRUE(anular->isVisible()) << "a blank reason does nothing";
    // Spaces around the reason are trimmed before sending, as the body checked below shows.
    QTest::keyClicks(motivo, u"  Error de dosis "_qs);
    requerido<QPushButton>(anular, "receta-anular-si")->click();
    ASSERT_TRUE(hasta([&] { return editor->receta()->anulada(); }));
    for (const Peticion& p : e.server.peticiones()) {
        if (p.path == kAnular) {
            EXPECT_EQ(Json::parse(p.body).value("motivo", ""), "Error de dosis");
        }
    }
    EXPECT_TRUE(abierta()) << "an annulled prescription stays open";
    EXPECT_EQ(estado(editor), u"N.º 000042 · ANULADA"_qs);
    // Nothing was typed in the form, yet the annulment counts as a change, so whoever opened the
    // page knows to refresh when it closes.
    EXPECT_TRUE(editor->hayCambios());
}

TEST_F(EditorDeRecetaTest, ASignedCopyStoredAsAPictureOpensInThePicturePage) {
    e.server.on(
        "GET", kReceta,
        Respuesta{.body =
                      data(receta({{"estado", "emitida"},
                                   {"numero", "000042"},
                                   {"firma", {{"modo", "manuscrita"}, {"mime", "image/png"}}}}))});
    // The path ends in pdf but the stored copy is a picture, and both the signature data and this
    // answer say image/png. The viewer has to follow that type and not the path.
    e.server.on("GET", "/api/admin/historia/recetas/r-1/pdf",
                Respuesta{.body = documento_en_prueba::pngBlanco().toStdString(),
                          .contentType = "image/png"});
    EditorDeReceta* editor = abrir();
    ASSERT_NE(editor, nullptr);
    // True asks for the signed copy, the same meaning the flag has in nombreDeDescarga, hence
    // "-firmada" in the expected title.
    editor->bajar(true);
    QWidget* visor = nullptr;
    ASSERT_TRUE(hasta([&] {
        visor = visibleEn<QWidget>(editor->window(), "visor-foto");
        return visor != nullptr;
    }));
    const QStringList textos = rotulosDe(visor);
    EXPECT_TRUE(textos.contains(u"receta-000042-firmada.png"_qs))
        << textos.join(u'|').toStdString();
    EXPECT_FALSE(editor->ocupado());
}

TEST_F(EditorDeRecetaTest, AnUploadIsCheckedFirstAndTheServersWarningsAsked) {
    SelectorDePrueba selector;
    documento_en_prueba::ArchivosDePrueba archivos;
    e.server.on("GET", kReceta,
                Respuesta{.body = data(receta({{"estado", "emitida"}, {"numero", "000042"}}))});
    const char* kFirmada = "/api/admin/historia/recetas/r-1/firmada";
    // The first upload is answered with warnings and the second is stored, so the test only
    // reaches its final message if the upload is repeated after the question.
    e.server.enCola("POST", kFirmada, documento_en_prueba::avisosYLuegoGuardada("ANA MORA"));
    EditorDeReceta* editor = abrir({}, &selector);
    ASSERT_NE(editor, nullptr);

    // A fatal failure inside a helper returns only from that helper. This wrapper stops the test
    // as well, so the count of zero uploads is not checked after half a run.
    ASSERT_NO_FATAL_FAILURE(documento_en_prueba::subidasRechazadas(editor, selector, archivos));
    EXPECT_EQ(en_pantalla::pedidasA(e.server, "POST", kFirmada), 0u);

    selector.elegidos = {archivos.archivo(u"firmada.pdf"_qs, 2000)};
    editor->subir(true);
    AppSheet* avisos = hojaEn(editor->window(), "receta-avisos");
    ASSERT_NE(avisos, nullptr);
    EXPECT_TRUE(textosDe(avisos).contains(u"•  La firma venció.\n•  Otro aviso."_qs));
    requerido<QPushButton>(avisos, "receta-avisos-si")->click();
    ASSERT_TRUE(
        hasta([&] { return snackDe(editor) == u"Guardada la receta firmada por ANA MORA."_qs; }));
    std::vector<std::string> cuerpos;
    std::vector<std::string> consultas;
    for (const Peticion& p : e.server.peticiones()) {
        if (p.method == "POST" && p.path == kFirmada) {
            cuerpos.push_back(p.body);
            consultas.push_back(p.query);
        }
    }
    ASSERT_EQ(cuerpos.size(), 2u);
    // Confirming sends the same bytes once more instead of asking for the file again; the
    // difference is confirmar=1 in the query.
    EXPECT_EQ(cuerpos[0], cuerpos[1]) << "the same file goes up again";
    EXPECT_NE(consultas[1].find("confirmar=1"), std::string::npos) << consultas[1];
    EXPECT_TRUE(editor->hayCambios());
}

TEST_F(EditorDeRecetaTest, ShotOfAnAnnulledPrescriptionThatWasSignedElectronically) {
    e.server.on(
        "GET", kReceta,
        Respuesta{.body = data(receta(
                      {{"estado", "anulada"},
                       {"numero", "000042"},
                       {"emitidaAt", "2026-03-06T10:00:00"},
                       {"vigenciaDias", 30},
                       {"medicamentos", {paracetamol()}},
                       {"anulada", {{"at", "2026-03-07T10:00:00"}, {"motivo", "Error de dosis"}}},
                       {"firma",
                        {{"modo", "electronica"},
                         {"titular", "ANA MORA"},
                         {"emisor", "Entidad de Prueba"}}}}))});
    ventana->resize(900, 900);
    EditorDeReceta* editor = abrir();
    ASSERT_NE(editor, nullptr);
    // The plain download remains after the annulment, as its PDF carries the ANULADA stamp. The
    // original, the uploads, signing here and the signed view all go, since the signature no
    // longer serves.
    ASSERT_TRUE(hasta([&] { return visible(editor, "receta-descargar"); }));
    EXPECT_EQ(requerido<QLabel>(editor, "receta-firma-anulada")->text(),
              u"ANULADA el 7 de marzo de 2026: Error de dosis. Su PDF sale con el sello de "
              u"ANULADA."_qs);
    for (const char* clave : {"receta-descargar-original", "receta-subir-firmaec",
                              "receta-subir-mano", "receta-firmar-aqui", "receta-ver-firmada"}) {
        EXPECT_FALSE(visible(editor, clave)) << clave;
    }
    EXPECT_TRUE(visible(editor, "receta-firma-titulo")) << "the signature line stays";
    en_pantalla::capturar(editor, "receta-editor-anulada.png");
}

// Prescribing from the consultation editor.
class RecetarDesdeLaConsultaTest : public EditorDeRecetaTest {
protected:
    void SetUp() override {
        EditorDeRecetaTest::SetUp();
        misDatos(true);
        e.server.on("POST", kNueva, Respuesta{.body = R"({"data":{"id":"r-1"}})"});
        e.server.on("PUT", kConsulta, Respuesta{.body = R"({"data":{"revision":4}})"});
    }

    void TearDown() override {
        // Only a consultation still on screen needs closing. The QPointer turns null when the page
        // has already been destroyed, which avoids closing it twice.
        if (consulta_ && consultaEditor_ && !consulta_->isReady()) {
            terminarPagina(consultaEditor_, false);
        }
        if (consulta_) {
            // Waits for the task to finish, at most ten seconds, while the window and the source
            // it uses are still there; the base class takes them down next.
            esperar(*consulta_, 10000);
        }
        EditorDeRecetaTest::TearDown();
    }

    void misDatos(bool puede) {
        e.server.on("GET", kMisDatos,
                    Respuesta{.body = Json{{"data",
                                            {{"nombre", "Dra. Ana Mora"},
                                             {"especialidades", {"Medicina general"}},
                                             {"puedeRecetar", puede}}}}
                                          .dump()});
    }

    EditorDeConsulta* abrirConsulta_(bool finalizada) {
        Json json = {{"id", "c-1"},
                     {"estado", finalizada ? "finalizada" : "borrador"},
                     {"profesional", "Dra. Ana Mora"},
                     {"revision", 3}};
        // The task is kept in a member because the page lives as long as it does and each test
        // goes on working while it is unfinished. A finalizada consultation opens read-only and a
        // borrador one is editable.
        consulta_.emplace(
            abrirConsulta(ventana.get(), AperturaDeConsulta{.datos = historia,
                                                            .reloj = e.reloj,
                                                            .consulta = HcConsulta::fromJson(json),
                                                            .esMia = true,
                                                            .nombre = u"Marta Yánez"_qs,
                                                            .pacienteId = u"hc-1"_qs}));
        EditorDeConsulta* editor = nullptr;
        EXPECT_TRUE(hasta([&] {
            editor = visibleEn<EditorDeConsulta>(ventana.get(), "consulta-editor");
            // Waiting for the doctor's data too matters: the prescribe button depends on
            // puedeRecetar, and a click before it arrived would test another path.
            return editor && editor->misDatos().has_value();
        }));
        consultaEditor_ = editor;
        return editor;
    }

    int pedidas(const char* metodo, const char* ruta) const {
        return en_pantalla::pedidasA(e.server, metodo, ruta);
    }

    static constexpr const char* kNueva = "/api/admin/historia/pacientes/hc-1/recetas";
    static constexpr const char* kConsulta = "/api/admin/historia/consultas/c-1";
    std::optional<QCoro::Task<bool>> consulta_;
    QPointer<EditorDeConsulta> consultaEditor_;
};

TEST_F(RecetarDesdeLaConsultaTest, AReadOnlyConsultationGoesStraightToTheNewPrescription) {
    EditorDeConsulta* consulta = abrirConsulta_(true);
    ASSERT_NE(consulta, nullptr);
    requerido<QToolButton>(consulta, "consulta-recetar")->click();
    EditorDeReceta* receta = nullptr;
    ASSERT_TRUE(hasta([&] {
        receta = visibleEn<EditorDeReceta>(ventana.get(), "receta-editor");
        return receta && receta->receta().has_value();
    }));
    // A finished consultation has nothing to save, so prescribing must not send a PUT.
    EXPECT_EQ(pedidas("PUT", kConsulta), 0);
    ASSERT_EQ(pedidas("POST", kNueva), 1);
    Json cuerpo;
    for (const Peticion& p : e.server.peticiones()) {
        if (p.method == "POST" && p.path == kNueva) {
            cuerpo = Json::parse(p.body);
        }
    }
    EXPECT_EQ(cuerpo.value("consultaId", ""), "c-1");
    // The id is chosen on this side and sent along with the creation; the canned answer gives r-1
    // whatever was sent.
    EXPECT_FALSE(cuerpo.value("id", "").empty());
    // Closing the prescription shows the consultation again; the file must reload.
    requerido<QToolButton>(receta, "receta-cerrar")->click();
    ASSERT_TRUE(
        hasta([&] { return visibleEn<EditorDeConsulta>(ventana.get(), "consulta-editor"); }));
    EXPECT_TRUE(consulta->hayCambios());
}

TEST_F(RecetarDesdeLaConsultaTest, ADraftIsSavedFirstAndANonPrescriberOnlyGetsTheNotice) {
    EditorDeConsulta* consulta = abrirConsulta_(false);
    ASSERT_NE(consulta, nullptr);
    QTest::keyClicks(requerido<QPlainTextEdit>(consulta, "consulta-motivo"), u"Tos"_qs);
    requerido<QToolButton>(consulta, "consulta-recetar")->click();
    ASSERT_TRUE(hasta([&] { return visibleEn<EditorDeReceta>(ventana.get(), "receta-editor"); }));
    // Checked after the prescription is on screen: the typed reason was saved once, without
    // advancing the clock, so the save came from the prescribe button.
    ASSERT_EQ(pedidas("PUT", kConsulta), 1);
    EXPECT_EQ(pedidas("POST", kNueva), 1);
    // The pages have to close from the top down: first the prescription, then the consultation
    // under it once it is visible again.
    terminarPagina(visibleEn<EditorDeReceta>(ventana.get(), "receta-editor"), false);
    ASSERT_TRUE(
        hasta([&] { return visibleEn<EditorDeConsulta>(ventana.get(), "consulta-editor"); }));
    terminarPagina(consulta, false);
    esperar(*consulta_, 10000);
    // Left empty so that a failure before the next opening does not make TearDown wait on a task
    // that is already done.
    consulta_.reset();

    misDatos(false);
    consulta = abrirConsulta_(false);
    ASSERT_NE(consulta, nullptr);
    requerido<QToolButton>(consulta, "consulta-recetar")->click();
    AppSheet* aviso = hojaEn(ventana.get(), "aviso-no-receta");
    ASSERT_NE(aviso, nullptr);
    requerido<QPushButton>(aviso, "aviso-no-receta-si")->click();
    // Gives a wrongly started creation time to reach the server. The expected count stays 1, the
    // one from the first half, because the log is not emptied in between.
    dejarCorrer();
    EXPECT_EQ(pedidas("POST", kNueva), 1) << "nothing is created";
}

}  // namespace prueba_editor_de_receta
