// The certificate editor: its field rules, status and summary lines and download names as plain
// functions; then the page opened over the window, against the loopback server through the real
// clinical source, on a ManualClock: the autosave and its 409, what a save sends, the start
// picker, the record of attendance, another doctor's draft, issuing (missing items, offline,
// signing right after it with this device's signature), downloads; and shots of a rest draft and
// of an issued record of attendance.
#include "presentation/screens/historia/certificado_editor.h"

#include "../../../core/firma/certificados_de_prueba.h"
#include "core/firma/firma_guardada.h"
#include "core/utils/json.h"
#include "data/datasources/historia_remote_datasource.h"
#include "presentation/screens/historia/firmar_aqui.h"
#include "presentation/widgets/app_sheet.h"
#include "presentation/widgets/pagina_completa.h"

#include "apoyo.h"
#include "con_editor_de_documento.h"
#include "con_firma.h"
#include "en_pantalla.h"
#include "esperar.h"
#include "selector_de_prueba.h"
#include "widgets.h"

#include <QCalendarWidget>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTextDocumentFragment>
#include <QToolButton>

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace prueba_editor_de_certificado {

using namespace std::chrono_literals;
using con_sesion::hasta;
using documento_en_prueba::data;
using en_pantalla::hojaEn;
using en_pantalla::snackDe;

// The id in these paths is the one certificado() carries and abrir() passes on. guardados()
// compares request paths with this constant, so a change to the id has to reach all of these
// places together.
constexpr const char* kCertificado = "/api/admin/historia/certificados/c-1";
constexpr const char* kEmitir = "/api/admin/historia/certificados/c-1/emitir";
constexpr const char* kPdf = "/api/admin/historia/certificados/c-1/pdf";

// Ana's rest draft for Marta at revision 3, seen on 2026-03-02, with `extra` over it.
Json certificado(const Json& extra = Json::object()) {
    Json json = {{"id", "c-1"},
                 {"pacienteId", "hc-1"},
                 {"tipo", "reposo"},
                 {"estado", "borrador"},
                 {"fechaAtencion", "2026-03-02"},
                 {"revision", 3},
                 {"esMio", true},
                 {"ciudad", "Quito"},
                 {"paciente", {{"nombre", "Marta Yánez"}, {"documento", "1710034065"}}},
                 {"prescriptor", {{"nombre", "Dra. Ana Ruiz"}, {"registro", "1234-AB"}}},
                 {"falta", Json::object()}};
    // The update replaces whole top-level keys and does not merge nested objects. An extra of
    // {"paciente": {"nombre": "Marta"}} therefore drops the document number as well, and the
    // attention line further down counts on that.
    json.update(extra);
    return json;
}

// Goes through the same fromJson parsing as a server answer, so the plain-function tests start
// from the wire format and not from a hand-filled struct.
HcCertificado de(const Json& extra) {
    return HcCertificado::fromJson(certificado(extra));
}

TEST(EditorDeCertificadoReglas, TimesAndDaysReadOnlyWhatTheFormAccepts) {
    struct Hora {
        const char* texto;
        // Empty here both for a blank text and for one that does not read as a time. The error
        // column tells the two apart: a blank is a field left empty, while "930" is a mistake the
        // doctor must see.
        std::optional<const char*> enviada;
        bool error;
    };
    // A one-digit hour is padded, so "9:30" goes out as "09:30", and spaces around the text are
    // dropped. Minutes need two digits ("9:3" fails), the separator must be a colon, and the day
    // runs from 00:05 and 23:59, which read, to 24:00, which does not.
    const Hora horas[] = {
        {"9:30", "09:30", false},      {" 23:59 ", "23:59", false},  {"00:05", "00:05", false},
        {"24:00", std::nullopt, true}, {"9.30", std::nullopt, true}, {"930", std::nullopt, true},
        {"9:3", std::nullopt, true},   {"", std::nullopt, false},    {"  ", std::nullopt, false},
    };
    for (const Hora& h : horas) {
        SCOPED_TRACE(h.texto);
        // Both functions run on the same text, so a row fails if the value sent and the message
        // under the field ever disagree about what counts as a time.
        EXPECT_EQ(horaDe(q(h.texto)), h.enviada ? std::optional(q(*h.enviada)) : std::nullopt);
        EXPECT_EQ(errorDeHora(q(h.texto)),
                  h.error ? std::optional(u"Como 09:30"_qs) : std::nullopt);
    }

    struct Dias {
        const char* texto;
        std::optional<qint64> dias;
        bool error;
    };
    // The limits are tested from both sides: 365 is accepted, while 0 and 366 are refused. An
    // empty text gives neither a number nor an error, so a draft can stand without days.
    const Dias dias[] = {
        {"0", std::nullopt, true},  {"366", std::nullopt, true}, {"x", std::nullopt, true},
        {"-3", std::nullopt, true}, {"365", 365, false},         {" 1 ", 1, false},
        {"", std::nullopt, false},
    };
    for (const Dias& d : dias) {
        SCOPED_TRACE(d.texto);
        EXPECT_EQ(reposoDias(q(d.texto)), d.dias);
        EXPECT_EQ(errorDias(q(d.texto)),
                  d.error ? std::optional(u"De 1 a 365 días."_qs) : std::nullopt);
    }
}

TEST(EditorDeCertificadoReglas, TheLinesSayWhatKindWhoseAndWhereItStands) {
    struct Estado {
        const char* nombre;
        HcCertificado certificado;
        EstadoDeGuardado estado;
        const char* linea;
    };
    // The saving state shows in the line for an own draft and nowhere else in this table. Another
    // doctor's draft, an annulled certificate and an issued one word the line from the certificate
    // alone. The two offline rows differ by sinSubir, which adds that it still has to go up, and
    // by emitidoAnotadoAt, which keeps "sin conexión" after it was recorded. The date shown there
    // is the issue date, 7 March, not the 9 March of the recording.
    const Estado estados[] = {
        {"own draft", de(Json::object()), EstadoDeGuardado::pendiente,
         "Certificado de reposo · borrador · Sin guardar…"},
        {"own record of attendance", de({{"tipo", "atencion"}}), EstadoDeGuardado::error,
         "Constancia de atención · borrador · No se pudo guardar"},
        {"another's draft", de({{"esMio", false}}), EstadoDeGuardado::guardado,
         "Borrador de otro profesional · solo lectura"},
        {"annulled", de({{"estado", "anulado"}, {"numero", "000123"}}), EstadoDeGuardado::guardado,
         "Certificado de reposo N.º 000123 · ANULADO"},
        {"issued",
         de({{"estado", "emitido"}, {"numero", "000045"}, {"emitidoAt", "2026-03-07T10:00:00"}}),
         EstadoDeGuardado::guardado,
         "Certificado de reposo N.º 000045 · emitido el 7 de marzo de 2026"},
        {"issued offline",
         de({{"estado", "emitido"},
             {"numero", "000045"},
             {"emitidoAt", "2026-03-07T10:00:00"},
             {"sinSubir", true}}),
         EstadoDeGuardado::guardado,
         "Certificado de reposo N.º 000045 · emitido el 7 de marzo de 2026 sin conexión · se sube "
         "al volver"},
        {"issued offline, recorded later",
         de({{"estado", "emitido"},
             {"numero", "000045"},
             {"emitidoAt", "2026-03-07T10:00:00"},
             {"emitidoAnotadoAt", "2026-03-09T08:00:00"}}),
         EstadoDeGuardado::guardado,
         "Certificado de reposo N.º 000045 · emitido el 7 de marzo de 2026 sin conexión"},
    };
    for (const Estado& c : estados) {
        SCOPED_TRACE(c.nombre);
        EXPECT_EQ(lineaDeEstadoDeCertificado(c.certificado, c.estado), q(c.linea));
    }

    EXPECT_EQ(lineaDeAtencion(de(Json::object())),
              u"Atención del 2 de marzo de 2026 · 1710034065"_qs);
    // This patient object replaces the default one and has no document, so the line ends after the
    // date with no dangling separator.
    EXPECT_EQ(lineaDeAtencion(de({{"paciente", {{"nombre", "Marta"}}}})),
              u"Atención del 2 de marzo de 2026"_qs);
    EXPECT_EQ(lineaDelEmisor(de(Json::object())),
              std::optional(u"Lo emite Dra. Ana Ruiz · Reg. ACESS 1234-AB"_qs));
    EXPECT_EQ(lineaDelEmisor(de({{"prescriptor", {{"nombre", "Dra. Ana Ruiz"}}}})),
              std::optional(u"Lo emite Dra. Ana Ruiz"_qs));
    // Without a prescriber's name there is no line at all, rather than a "Lo emite" followed by
    // nothing. A missing registration number, one check above, shortens the line but keeps it.
    EXPECT_EQ(lineaDelEmisor(de({{"prescriptor", Json::object()}})), std::nullopt);
    EXPECT_EQ(textoDeLoQueFalta(1), u"Falta una cosa"_qs);
    EXPECT_EQ(textoDeLoQueFalta(2), u"Falta 2 cosas"_qs);
    // An unknown kind falls back to the general word "Certificado", whereas an unknown contingency
    // below is shown as its raw code, so the reader still sees what was stored.
    EXPECT_EQ(nombreDeTipoDeCertificado(u"otro"_qs), u"Certificado"_qs);
    EXPECT_EQ(etiquetaDeContingencia(u"accidente_trabajo"_qs), u"Accidente de trabajo"_qs);
    EXPECT_EQ(etiquetaDeContingencia(u"otra_cosa"_qs), u"otra_cosa"_qs);
}

TEST(EditorDeCertificadoReglas, TheSummaryLeavesOutWhatIsEmptyAndARestOfOneDayHasNoEnd) {
    // Returns the value of the first row with that label, or nothing when no row has it. The cases
    // can thus tell a row left out of the summary from a row that is there with an empty value.
    const auto valorDe = [](const QList<LineaDeResumen>& filas, const char* etiqueta) {
        for (const LineaDeResumen& f : filas) {
            if (f.etiqueta == q(etiqueta)) {
                return std::optional(f.valor);
            }
        }
        // Spelled out as std::optional<QString> because a lambda without a declared return type
        // needs the same type from both returns, and std::nullopt would not match the other one.
        return std::optional<QString>();
    };
    // The shared base has a kind of rest, both dates, diagnoses and times but no number of days.
    // Cases that need days add them, and "no days" shows that the dates alone do not produce a
    // rest row.
    const Json reposo = {{"reposoTipo", "absoluto"},
                         {"reposoDesde", "2025-03-05"},
                         {"reposoHasta", "2025-03-07"},
                         {"contingencia", "enfermedad_general"},
                         {"diagnosticos",
                          {{{"codigo", "J03.9"}, {"descripcion", "Amigdalitis aguda"}},
                           {{"codigo", "R50.9"}, {"descripcion", "Fiebre"}}}},
                         {"horaDesde", "09:30"},
                         {"horaHasta", "10:00"}};
    struct Caso {
        const char* nombre;
        Json extra;
        const char* etiqueta;
        std::optional<const char*> valor;
    };
    // In "one day" the base still has an end date of 7 March, yet the text stops at the start, 5
    // March; with three days both dates appear. The two attendance cases keep diagnoses and days
    // in the data and still expect no row for them, so it is the kind that hides them and not
    // missing values.
    const Caso casos[] = {
        {"one day", {{"reposoDias", 1}}, "Reposo", "absoluto de 1 día, del 5 de marzo de 2025"},
        {"three days",
         {{"reposoDias", 3}},
         "Reposo",
         "absoluto de 3 días, del 5 de marzo de 2025 al 7 de marzo de 2025"},
        {"no days", Json::object(), "Reposo", std::nullopt},
        {"diagnoses", Json::object(), "Diagnóstico", "J03.9 Amigdalitis aguda; R50.9 Fiebre"},
        {"contingency", Json::object(), "Contingencia", "Enfermedad general"},
        {"unknown contingency", {{"contingencia", "otra"}}, "Contingencia", "otra"},
        {"times", Json::object(), "Horario", "de 09:30 a 10:00"},
        {"arrival only", {{"horaHasta", nullptr}}, "Horario", "a las 09:30"},
        {"no addressee", Json::object(), "Dirigido a", "A quien corresponda"},
        {"no reason", Json::object(), "Inicio anterior a la atención", std::nullopt},
        {"no observations", Json::object(), "Observaciones", std::nullopt},
        {"attendance: no diagnosis",
         {{"tipo", "atencion"}, {"reposoDias", 3}},
         "Diagnóstico",
         std::nullopt},
        {"attendance: no rest", {{"tipo", "atencion"}, {"reposoDias", 3}}, "Reposo", std::nullopt},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nombre);
        // A fresh copy for each case, because update() changes the object in place and one case's
        // extras would otherwise leak into the next.
        Json json = reposo;
        json.update(c.extra);
        const QList<LineaDeResumen> filas = filasDelResumen(de(json));
        EXPECT_EQ(valorDe(filas, c.etiqueta), c.valor ? std::optional(q(*c.valor)) : std::nullopt);
        // Checked in every case, whatever row the case is about: the city opens the summary even
        // when, as here, the extras remove or change other rows.
        EXPECT_EQ(filas.front().etiqueta, u"Ciudad"_qs);
    }
}

TEST(EditorDeCertificadoReglas, TheStartIsPickedAMonthAroundTheAttentionAndDownloadsNamed) {
    // Today is set well away from the attention of 2 March, so a range wrongly centred on today
    // would show up in the first checks.
    const QDate hoy(2026, 5, 10);
    const RangoDeFechas rango = rangoDeInicio(u"2026-03-02"_qs, std::nullopt, hoy);
    // Thirty days to each side of 2 March 2026: back over a February of 28 days to 31 January, and
    // forward to 1 April. With no start chosen yet, the picker opens on the attention itself.
    EXPECT_EQ(rango.primera, QDate(2026, 1, 31));
    EXPECT_EQ(rango.ultima, QDate(2026, 4, 1));
    EXPECT_EQ(rango.inicial, QDate(2026, 3, 2));
    EXPECT_EQ(rangoDeInicio(u"2026-03-02"_qs, u"2026-03-05"_qs, hoy).inicial, QDate(2026, 3, 5));
    // With no attention date and a start that does not parse, today takes the place of both: 10
    // May is the initial day, and the range runs thirty days each way, from 10 April to 9 June.
    const RangoDeFechas sinAtencion = rangoDeInicio(QString(), u"nada"_qs, hoy);
    EXPECT_EQ(sinAtencion.primera, QDate(2026, 4, 10));
    EXPECT_EQ(sinAtencion.inicial, hoy);
    EXPECT_EQ(sinAtencion.ultima, QDate(2026, 6, 9));

    EXPECT_TRUE(empiezaAntesDeLaAtencion(u"2026-03-01"_qs, u"2026-03-02"_qs));
    // Starting on the day of the attention is not earlier, so the comparison is strict. No start
    // at all does not count as earlier either, which keeps an empty draft from asking for a
    // justification.
    EXPECT_FALSE(empiezaAntesDeLaAtencion(u"2026-03-02"_qs, u"2026-03-02"_qs));
    EXPECT_FALSE(empiezaAntesDeLaAtencion(std::nullopt, u"2026-03-02"_qs));

    const auto nombre = [](const Json& extra, bool firmado, const char* mime) {
        return nombreDeDescargaDeCertificado(de(extra), firmado, q(mime));
    };
    const Json anulado = {{"estado", "anulado"}, {"numero", "000123"}};
    // An annulled certificate is marked in the name of its own PDF, but the signed copy in the
    // next check is named "firmado" even though the certificate is annulled. A draft has no
    // number, so "borrador" stands in its place.
    EXPECT_EQ(nombre(anulado, false, "application/pdf"), u"reposo-000123-ANULADO.pdf"_qs);
    EXPECT_EQ(nombre(anulado, true, "image/png"), u"reposo-000123-firmado.png"_qs);
    EXPECT_EQ(nombre({{"tipo", "atencion"}}, false, "application/pdf"),
              u"constancia-borrador.pdf"_qs);
    // A signed picture takes its extension from the MIME type: image/png gives .png above, and
    // image/heic is named .jpg here.
    EXPECT_EQ(nombre({{"estado", "emitido"}, {"numero", "7"}}, true, "image/heic"),
              u"reposo-7-firmado.jpg"_qs);
}

TEST(EditorDeCertificadoReglas, ASigningHereReadsInTheCertificatesWords) {
    // The pieces carry their own leading space or comma because they are joined as they are.
    // Issuing and signing gives emitido + yFirmado + " con tu firma electrónica."; a signature
    // waiting in the queue adds enCola at the end.
    const TextosDeFirmaAqui textos{.emitido = u"N.º 000045 emitido sin conexión"_qs,
                                   .yFirmado = u" y firmado"_qs,
                                   .firmado = u"Firmado"_qs,
                                   .sinFirmar = u", sin firmar. Puedes firmarlo después."_qs,
                                   .enCola = u" Se sube solo al volver la conexión."_qs};
    struct Caso {
        bool alEmitir;
        std::optional<FirmaHecha> hecha;
        std::optional<QString> fallo;
        const char* mensaje;
    };
    // No signature and no failure means the doctor declined, and that reads differently after
    // issuing than when signing was all that was asked for. With a failure the reason is appended
    // after a colon. The issuing rows open with the number in any case, because the certificate is
    // issued whatever became of the signature.
    const Caso casos[] = {
        {true, std::nullopt, std::nullopt,
         "N.º 000045 emitido sin conexión, sin firmar. Puedes firmarlo después."},
        {false, std::nullopt, std::nullopt, "No se firmó."},
        {true, FirmaHecha::subida, std::nullopt,
         "N.º 000045 emitido sin conexión y firmado con tu firma electrónica."},
        {false, FirmaHecha::enCola, std::nullopt,
         "Firmado con tu firma electrónica. Se sube solo al volver la conexión."},
        {true, std::nullopt, u"El PIN se borró."_qs,
         "N.º 000045 emitido sin conexión, pero no se firmó: El PIN se borró."},
        {false, std::nullopt, u"Venció."_qs, "No se firmó: Venció."},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.mensaje);
        EXPECT_EQ(mensajeTrasFirmar(textos, c.alEmitir, c.hecha, c.fallo), q(c.mensaje));
    }
}

// The holder "ANA RUIZ" by a test authority, valid from now.
QByteArray certificadoDeFirma() {
    PedidoDeCertificado p;
    p.emisor = {{"2.5.4.3", V_ASN1_UTF8STRING, "Entidad de Prueba"}};
    p.sujeto = {{"2.5.4.3", V_ASN1_UTF8STRING, "ANA RUIZ"}};
    p.usoDeLlave = QByteArray::fromHex("030206C0");
    return certificadoDePrueba(p);
}

// Serves the default draft for the read and revision 4 for a save, and opens the editor over the
// fixture's window. Tests that need other answers register them in their own body before abrir(),
// since the certificate is read while the page opens.
class EditorDeCertificadoTest : public ConFirma, protected ConEditorDeDocumento {
protected:
    void SetUp() override {
        ConFirma::SetUp();
        servir(certificado());
        e.server.on("PUT", kCertificado, Respuesta{.body = data(certificado({{"revision", 4}}))});
    }

    void TearDown() override {
        // Comes before the base tear-down, the reverse of SetUp: several tests end, or stop at a
        // failed ASSERT, with their page still open, and it has to finish while the window and
        // server it uses are still there.
        terminarSiSigue();
        ConFirma::TearDown();
    }

    void servir(const Json& json) {
        e.server.on("GET", kCertificado, Respuesta{.body = data(json)});
    }

    // Can be called more than once in a test: it finishes the page left from the previous call
    // before opening the next one. The result may be null when the page does not open, so callers
    // check it with ASSERT_NE before they touch it.
    EditorDeCertificado* abrir(SelectorDePrueba* selector = nullptr) {
        terminarSiSigue();
        return abrirPagina<EditorDeCertificado>(
            abrirCertificado(ventana.get(), AperturaDeCertificado{.datos = historia,
                                                                  .reloj = e.reloj,
                                                                  .id = u"c-1"_qs,
                                                                  .selector = selector,
                                                                  .candado = &candado,
                                                                  .preferencias = &preferencias}),
            ventana.get(), "certificado-editor", [](EditorDeCertificado* editor) {
                // The page counts as open once the certificate has arrived and this device's
                // signature has been read too. The issue sheet words itself by whether there is a
                // signature, so a test that clicked sooner could meet the wrong text.
                return editor->certificado() && editor->conFirmaLeida();
            });
    }

    // Reads the saves from the requests the server received, in order of arrival, and not from the
    // editor. A save whose answer is still delayed is therefore counted already, which the
    // autosave test uses to type while one is under way.
    std::vector<Json> guardados() const {
        std::vector<Json> lista;
        for (const Peticion& p : e.server.peticiones()) {
            if (p.method == "PUT" && p.path == kCertificado) {
                lista.push_back(Json::parse(p.body));
            }
        }
        return lista;
    }

    // Takes the text from the label on the page, so these checks cover what the doctor reads as
    // well as the state behind it.
    static QString estado(EditorDeCertificado* editor) {
        return requerido<QLabel>(editor, "certificado-estado")->text();
    }
};

TEST_F(EditorDeCertificadoTest, TypingSavesOnlyAfterAPauseAndAKeystrokeDuringTheSaveSavesAgain) {
    // Two answers used in order. The first is held back 500 ms, which leaves time to type while
    // that save is still out; their revisions, 4 and 5, let the test follow which answer the
    // editor took last.
    e.server.enCola("PUT", kCertificado,
                    {Respuesta{.body = data(certificado({{"revision", 4}})), .delay = 500ms},
                     Respuesta{.body = data(certificado({{"revision", 5}}))}});
    EditorDeCertificado* editor = abrir();
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(estado(editor), u"Certificado de reposo · borrador · Guardado"_qs);
    EXPECT_EQ(requerido<QLabel>(editor, "certificado-titulo")->text(), u"Marta Yánez"_qs);
    auto* ciudad = requerido<QLineEdit>(editor, "certificado-ciudad");
    // Five seconds of typing, a keystroke every second.
    const QString escrito = u" Norte"_qs;
    // Six turns for the six characters of " Norte". The first five move the clock by 1000 ms, less
    // than the pause of 1200 ms, and the next key starts the pause again. The last turn moves it
    // 1199 ms, so about six seconds pass in all without a save.
    for (int i = 0; i < 6; ++i) {
        QTest::keyClick(ciudad, escrito.at(i).toLatin1());
        EXPECT_EQ(estado(editor), u"Certificado de reposo · borrador · Sin guardar…"_qs);
        e.reloj.advance(i < 5 ? 1000ms : 1199ms);
        // The clock under test moves just by advance(). This real wait lets the event loop run, so
        // a save sent too early would reach the server and be seen by the check below.
        QTest::qWait(100);
        ASSERT_TRUE(guardados().empty()) << "keystroke " << i;
    }
    // The missing millisecond: 1199 + 1 completes the pause since the last key, and the save goes
    // out exactly here.
    e.reloj.advance(1ms);
    ASSERT_TRUE(hasta([&] { return guardados().size() == 1; }));
    EXPECT_EQ(estado(editor), u"Certificado de reposo · borrador · Guardando…"_qs);
    // Typed while the first answer is still held back. The test does not advance the clock again,
    // so the second save has to follow from the first one finishing and not from a new pause.
    QTest::keyClicks(ciudad, u" Sur"_qs);
    ASSERT_TRUE(hasta([&] { return guardados().size() == 2; }));
    ASSERT_TRUE(hasta([&] { return editor->estado() == EstadoDeGuardado::guardado; }));
    const std::vector<Json> enviados = guardados();
    EXPECT_EQ(enviados[0].value("ciudad", ""), "Quito Norte");
    EXPECT_EQ(enviados[0].value("revision", 0), 3);
    EXPECT_EQ(enviados[1].value("ciudad", ""), "Quito Norte Sur");
    // The second save carries the revision that the first one's answer brought. Sending 3 again
    // would look to a real server like an edit over an outdated copy.
    EXPECT_EQ(enviados[1].value("revision", 0), 4);
    EXPECT_EQ(editor->revision(), 5);

    // Leaving with an edit pending saves it first and reports a change.
    QTest::keyClicks(ciudad, u"!"_qs);
    // An empty result means nothing stands in the way of leaving. The edit is still unsaved and
    // its pause has not run out, so the third PUT counted below comes from closing the page.
    EXPECT_EQ(editor->puedeCerrar(), std::nullopt);
    requerido<QToolButton>(editor, "certificado-cerrar")->click();
    EXPECT_EQ(resultado(), std::optional(true));
    EXPECT_EQ(guardados().size(), 3u);
}

TEST_F(EditorDeCertificadoTest, A409StopsEverySaveAndIssuingEndsAtTheFailedSave) {
    e.server.on(
        "PUT", kCertificado,
        Respuesta{.status = 409, .body = R"({"message":"El certificado cambió en otro lado."})"});
    EditorDeCertificado* editor = abrir();
    ASSERT_NE(editor, nullptr);
    auto* ciudad = requerido<QLineEdit>(editor, "certificado-ciudad");
    QTest::keyClicks(ciudad, u" Norte"_qs);
    e.reloj.advance(1200ms);
    ASSERT_TRUE(hasta([&] { return editor->bloqueado(); }));
    auto* linea = requerido<QLabel>(editor, "certificado-estado");
    EXPECT_EQ(linea->text(), u"Certificado de reposo · borrador · No se pudo guardar"_qs);
    EXPECT_EQ(linea->property("rol").toString(), u"error"_qs);
    EXPECT_EQ(snackDe(editor), u"No se guardó el borrador: El certificado cambió en otro lado."_qs);
    // Once blocked, neither more typing nor 5 s on the clock, several times the pause, may produce
    // another PUT. Repeating the save would send the same outdated revision again.
    QTest::keyClicks(ciudad, u" Sur"_qs);
    e.reloj.advance(5s);
    QTest::qWait(150);
    EXPECT_EQ(guardados().size(), 1u);

    auto* emitir = requerido<QPushButton>(editor, "certificado-emitir");
    // The button stays enabled after the conflict. Issuing starts by saving, that step fails, and
    // everything ends there: no question, no POST, and still the single PUT from before.
    EXPECT_TRUE(emitir->isEnabled());
    emitir->click();
    ASSERT_TRUE(hasta([&] { return !editor->ocupado(); }));
    // The sheet has the same object name as the button that opens it, so the search has to be by
    // type as well; by name alone it would find the button.
    EXPECT_EQ(findByName<AppSheet>(editor->window(), u"certificado-emitir"_qs), nullptr);
    EXPECT_EQ(en_pantalla::pedidasA(e.server, "POST", kEmitir), 0u);
    EXPECT_EQ(guardados().size(), 1u);

    requerido<QToolButton>(editor, "certificado-cerrar")->click();
    AppSheet* pregunta = hojaEn(ventana.get(), "certificado-salir");
    ASSERT_NE(pregunta, nullptr);
    // Leaving a blocked draft asks first and repeats the server's reason, because the text typed
    // since cannot be saved any more.
    EXPECT_TRUE(textosDe(pregunta).contains(
        u"El certificado cambió en otro lado.\n\nSi sales ahora, lo último que escribiste se "
        u"pierde."_qs));
    requerido<QPushButton>(pregunta, "certificado-salir-si")->click();
    // No save got through, so the page closes reporting no change, unlike the autosave test, which
    // ends with true.
    EXPECT_EQ(resultado(), std::optional(false));
}

TEST_F(EditorDeCertificadoTest, ASaveSendsOnlyTimesAndDaysThatReadAndTheFieldsSayWhy) {
    struct Caso {
        const char* hora;
        Json enviada;
        const char* errorHora;
        const char* dias;
        Json diasEnviados;
        const char* errorDias;
    };
    // Each row tries one time and one number of days together. A text that does not read is sent
    // as null and gets its message, while the last row, both fields empty, sends null without any
    // message.
    const Caso casos[] = {
        {"9:30", "09:30", "", "365", 365, ""},
        {"24:00", nullptr, "Como 09:30", "0", nullptr, "De 1 a 365 días."},
        {"9.30", nullptr, "Como 09:30", "366", nullptr, "De 1 a 365 días."},
        {"930", nullptr, "Como 09:30", "x", nullptr, "De 1 a 365 días."},
        {"", nullptr, "", "", nullptr, ""},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(std::string(c.hora) + " / " + c.dias);
        // Empties the request log, so the single save counted further down belongs to this row and
        // not to the ones before it.
        e.server.limpiar();
        EditorDeCertificado* editor = abrir();
        ASSERT_NE(editor, nullptr);
        escribir(requerido<QLineEdit>(editor, "certificado-hora-desde"), q(c.hora));
        escribir(requerido<QLineEdit>(editor, "certificado-dias"), q(c.dias));
        // The last row leaves the time and the days as empty as the draft has them. This text
        // gives that row an edit to save too.
        QTest::keyClicks(requerido<QPlainTextEdit>(editor, "certificado-observaciones"),
                         u"Reposo"_qs);
        // The days' message follows the typing.
        EXPECT_EQ(errorDe(editor, "certificado-dias"), q(c.errorDias));
        ASSERT_TRUE(esperar(editor->guardar()));
        // The time's shows once the page repaints.
        EXPECT_EQ(errorDe(editor, "certificado-hora-desde"), q(c.errorHora));
        ASSERT_EQ(guardados().size(), 1u);
        const Json cuerpo = guardados()[0];
        // Read with at(), which throws when the key is missing: an unreadable time has to go out
        // as an explicit null, not be left out of the body.
        EXPECT_EQ(cuerpo.at("horaDesde"), c.enviada);
        EXPECT_EQ(cuerpo.at("reposoDias"), c.diasEnviados);
        EXPECT_EQ(cuerpo.at("horaHasta"), nullptr);
        // The served draft has no kind of rest and no contingency, and nobody touches either
        // control, yet the save sends the values the form starts with. The empty addressee goes
        // out as null and not as an empty string.
        EXPECT_EQ(cuerpo.at("reposoTipo"), "absoluto");
        EXPECT_EQ(cuerpo.at("contingencia"), "enfermedad_general");
        EXPECT_EQ(cuerpo.at("destinatario"), nullptr);
        terminarSiSigue();
    }
}

TEST_F(EditorDeCertificadoTest, TheStartIsPickedAroundTheAttentionAndAnEarlierOneAsksWhy) {
    servir(certificado({{"reposoDias", 3}}));
    EditorDeCertificado* editor = abrir();
    ASSERT_NE(editor, nullptr);
    auto* desde = requerido<QPushButton>(editor, "certificado-desde");
    EXPECT_EQ(desde->text(), u"Desde…"_qs);
    EXPECT_FALSE(visible(editor, "certificado-justificacion"));
    struct Caso {
        QDate dia;
        const char* boton;
        bool justificacion;
    };
    // The days lie before, on and after the attention of 2 March. They run in this order on one
    // open page, so the justification has to appear for 27 February and hide again for 2 March.
    const Caso casos[] = {
        {QDate(2026, 2, 27), "Desde el 27 de febrero de 2026", true},
        {QDate(2026, 3, 2), "Desde el 2 de marzo de 2026", false},
        {QDate(2026, 3, 10), "Desde el 10 de marzo de 2026", false},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.boton);
        desde->click();
        AppSheet* hoja = hojaEn(editor->window(), "certificado-inicio");
        ASSERT_NE(hoja, nullptr);
        EXPECT_EQ(requerido<QLabel>(hoja, "certificado-inicio-ayuda")->text(),
                  u"Desde cuándo es el reposo"_qs);
        auto* calendario = requerido<QCalendarWidget>(hoja, "certificado-inicio-calendario");
        // The same thirty days each way that the plain-function test works out, here as the limits
        // of the calendar itself, so a day outside them cannot be chosen.
        EXPECT_EQ(calendario->minimumDate(), QDate(2026, 1, 31));
        EXPECT_EQ(calendario->maximumDate(), QDate(2026, 4, 1));
        calendario->setSelectedDate(c.dia);
        requerido<QPushButton>(hoja, "certificado-inicio-aceptar")->click();
        ASSERT_TRUE(hasta([&] { return desde->text() == q(c.boton); }));
        ASSERT_TRUE(
            hasta([&] { return visible(editor, "certificado-justificacion") == c.justificacion; }));
    }
    // The last pick is the one that stays. The final body is read with back() because the number
    // of saves does not matter here, just that the latest one has the start in ISO form and the
    // three days it was opened with.
    EXPECT_EQ(editor->inicio(), std::optional(u"2026-03-10"_qs));
    ASSERT_TRUE(esperar(editor->guardar()));
    ASSERT_FALSE(guardados().empty());
    EXPECT_EQ(guardados().back().value("reposoDesde", ""), "2026-03-10");
    EXPECT_EQ(guardados().back().value("reposoDias", 0), 3);
}

TEST_F(EditorDeCertificadoTest, ARecordOfAttendanceHidesTheRestButStillSendsItsValues) {
    servir(certificado({{"tipo", "atencion"},
                        {"reposoDias", 2},
                        {"reposoTipo", "relativo"},
                        {"justificacion", "Llegó de noche."}}));
    EditorDeCertificado* editor = abrir();
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(estado(editor), u"Constancia de atención · borrador · Guardado"_qs);
    // All the controls that belong to a rest, the diagnosis button included, are hidden. The
    // justification is hidden as well although the draft has a text for it.
    for (const char* clave :
         {"diagnostico-anadir", "certificado-dias", "certificado-desde", "certificado-reposo-tipo",
          "certificado-contingencia", "certificado-justificacion"}) {
        EXPECT_FALSE(visible(editor, clave)) << clave;
    }
    ASSERT_TRUE(hasta([&] { return visible(editor, "certificado-observaciones-ayuda"); }));
    EXPECT_EQ(requerido<QLabel>(editor, "certificado-observaciones-ayuda")->text(),
              u"La constancia no lleva diagnóstico: escribe aquí solo lo necesario."_qs);
    QTest::keyClicks(requerido<QPlainTextEdit>(editor, "certificado-observaciones"),
                     u"Vino con su hijo."_qs);
    ASSERT_TRUE(esperar(editor->guardar()));
    ASSERT_EQ(guardados().size(), 1u);
    const Json cuerpo = guardados()[0];
    EXPECT_EQ(cuerpo.value("observaciones", ""), "Vino con su hijo.");
    // The hidden values go back as they came: 2 days, "relativo" and the justification. Dropping
    // them from the body would erase them on the server although the doctor just typed an
    // observation. The contingency, absent from the draft, again goes out with the form's starting
    // value.
    EXPECT_EQ(cuerpo.at("reposoDias"), 2);
    EXPECT_EQ(cuerpo.at("reposoTipo"), "relativo");
    EXPECT_EQ(cuerpo.at("contingencia"), "enfermedad_general");
    EXPECT_EQ(cuerpo.at("justificacion"), "Llegó de noche.");

    // The rest certificate's observations carry no such help.
    servir(certificado());
    // abrir() finishes the attendance page first and reads the certificate anew, so this second
    // part runs on a page built for a rest certificate.
    editor = abrir();
    ASSERT_NE(editor, nullptr);
    ASSERT_TRUE(hasta([&] { return visible(editor, "certificado-dias"); }));
    EXPECT_FALSE(visible(editor, "certificado-observaciones-ayuda"));
    EXPECT_TRUE(visible(editor, "diagnostico-anadir"));
}

TEST_F(EditorDeCertificadoTest, AnotherDoctorsDraftIsReadOnlyWithoutTheBottomBarOrDiscarding) {
    servir(certificado({{"esMio", false}, {"reposoDias", 1}, {"reposoTipo", "absoluto"}}));
    EditorDeCertificado* editor = abrir();
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(estado(editor), u"Borrador de otro profesional · solo lectura"_qs);
    // The summary takes the place of the fields: the city is found as text inside it, while the
    // city field itself is not visible.
    ASSERT_TRUE(hasta([&] { return visible(editor, "certificado-resumen"); }));
    EXPECT_FALSE(visible(editor, "certificado-pie"));
    EXPECT_FALSE(visible(editor, "certificado-anular"));
    EXPECT_FALSE(visible(editor, "certificado-ciudad"));
    EXPECT_FALSE(visible(editor, "certificado-firma"));
    EXPECT_TRUE(textosDe(requerido<QWidget>(editor, "certificado-resumen")).contains(u"Quito"_qs));
    // Saving something that cannot be edited counts as success and sends nothing, so code that
    // saves before going on is not stopped by it. Closing then reports no change.
    EXPECT_TRUE(esperar(editor->guardar())) << "nothing to save";
    EXPECT_TRUE(guardados().empty());
    requerido<QToolButton>(editor, "certificado-cerrar")->click();
    EXPECT_EQ(resultado(), std::optional(false));
}

TEST_F(EditorDeCertificadoTest, IssuingWithMissingItemsSavesThenOnlyListsThem) {
    // The keys name what is missing and the values are the messages. "ciudad" matches a field of
    // the form and shows its message under it; "paciente.sexo" has no field here, so the list
    // offers the patient button for it.
    const Json falta = {{"ciudad", "Falta la ciudad."}, {"paciente.sexo", "Falta el sexo."}};
    servir(certificado({{"falta", falta}}));
    // The answer to the save repeats the missing items, because this test edits, saves and then
    // looks at the list. The fixture's default answer has none.
    e.server.on("PUT", kCertificado,
                Respuesta{.body = data(certificado({{"revision", 4}, {"falta", falta}}))});
    EditorDeCertificado* editor = abrir();
    ASSERT_NE(editor, nullptr);
    auto* cuenta = requerido<QPushButton>(editor, "certificado-falta");
    ASSERT_TRUE(hasta([&] { return cuenta->isVisible(); }));
    EXPECT_EQ(cuenta->text(), u"Falta 2 cosas"_qs);
    EXPECT_EQ(errorDe(editor, "certificado-ciudad"), u"Falta la ciudad."_qs);
    QTest::keyClicks(requerido<QPlainTextEdit>(editor, "certificado-observaciones"), u"Tos"_qs);
    requerido<QPushButton>(editor, "certificado-emitir")->click();
    AppSheet* lista = hojaEn(editor->window(), "certificado-lo-que-falta");
    ASSERT_NE(lista, nullptr);
    // The edit is saved before the list comes up, so the missing items are judged on what the
    // doctor has just typed and not on the draft as it was opened.
    EXPECT_EQ(guardados().size(), 1u) << "saved first";
    EXPECT_EQ(requerido<QLabel>(lista, "certificado-lo-que-falta-texto")->text(),
              u"•  Falta la ciudad.\n•  Falta el sexo."_qs);
    EXPECT_NE(findByName(lista, u"certificado-lo-que-falta-paciente"_qs), nullptr);
    // Nothing missing here belongs to the doctor's own data, so that button is absent. The refused
    // issue further down has the opposite case, with a missing registration.
    EXPECT_EQ(findByName(lista, u"certificado-lo-que-falta-misdatos"_qs), nullptr);
    EXPECT_EQ(findByName<AppSheet>(editor->window(), u"certificado-emitir"_qs), nullptr);
    requerido<QPushButton>(lista, "certificado-lo-que-falta-entendido")->click();
    ASSERT_TRUE(hasta([&] { return !editor->ocupado(); }));
    EXPECT_EQ(en_pantalla::pedidasA(e.server, "POST", kEmitir), 0u);
    EXPECT_TRUE(editor->certificado()->borrador());
}

TEST_F(EditorDeCertificadoTest, AnOfflineIssueSaysItCanBePrintedAndWaitsToGoUp) {
    // Being offline is played by the answer alone: sinSubir marks the certificate as issued on
    // this device and still to go up. The loopback server stays reachable throughout.
    e.server.on("POST", kEmitir,
                Respuesta{.body = data(certificado({{"estado", "emitido"},
                                                    {"numero", "000045"},
                                                    {"emitidoAt", "2026-03-02T10:00:00"},
                                                    {"sinSubir", true}}))});
    EditorDeCertificado* editor = abrir();
    ASSERT_NE(editor, nullptr);
    requerido<QPushButton>(editor, "certificado-emitir")->click();
    AppSheet* pregunta = hojaEn(editor->window(), "certificado-emitir");
    ASSERT_NE(pregunta, nullptr);
    const QString texto = textosDe(pregunta);
    EXPECT_TRUE(texto.contains(u"¿Emitir el certificado de reposo?"_qs)) << texto.toStdString();
    // No signature is stored on this device, so the question speaks of signing by hand. The next
    // test stores one and expects the other sentence.
    EXPECT_TRUE(texto.contains(u"El PDF deja el espacio para firmarlo a mano."_qs));
    requerido<QPushButton>(pregunta, "certificado-emitir-si")->click();
    // Waits for both conditions, since the notice and the status line are checked right after and
    // belong to the finished issue, not to a certificate that is still being processed.
    ASSERT_TRUE(hasta([&] { return !editor->ocupado() && !editor->certificado()->borrador(); }));
    EXPECT_EQ(snackDe(editor),
              u"N.º 000045 emitido sin conexión: ya lo puedes imprimir. Se sube solo al volver la "
              u"conexión."_qs);
    EXPECT_TRUE(estado(editor).endsWith(u" sin conexión · se sube al volver"_qs))
        << estado(editor).toStdString();
    ASSERT_TRUE(hasta([&] { return visible(editor, "certificado-firma"); }));
    EXPECT_FALSE(visible(editor, "certificado-pie"));
    EXPECT_TRUE(visible(editor, "certificado-iess"));
    requerido<QToolButton>(editor, "certificado-cerrar")->click();
    EXPECT_EQ(resultado(), std::optional(true));
}

TEST_F(EditorDeCertificadoTest, WithAnAutomaticSignatureADeclinedStepLeavesItIssuedUnsigned) {
    // The certificate was made this second; the editor checks it on its clock.
    const QDateTime ahora = QDateTime::currentDateTimeUtc().addSecs(60);
    // Set 60 seconds ahead of the real time, so the start of validity of a certificate generated a
    // moment later is already past for the editor. Behind it, the signature would count as not yet
    // valid.
    e.reloj.setNow(ahora);
    const QString marca = conPin();
    // Stored before abrir() and under the user u-1, because the editor reads the device's
    // signature while opening. The mark returned by conPin() goes in with it, so the PIN has to be
    // set up first.
    FirmaGuardada(u"0123456789abcdef0123456789abcdef01234567"_qs, {certificadoDeFirma()}, false,
                  true, ProteccionDeFirma::pin, marca)
        .guardarPara(preferencias, u"u-1"_qs);
    e.server.on(
        "POST", kEmitir,
        Respuesta{.body = data(certificado({{"estado", "emitido"}, {"numero", "000045"}}))});
    EditorDeCertificado* editor = abrir();
    ASSERT_NE(editor, nullptr);
    requerido<QPushButton>(editor, "certificado-emitir")->click();
    AppSheet* pregunta = hojaEn(editor->window(), "certificado-emitir");
    ASSERT_NE(pregunta, nullptr);
    EXPECT_TRUE(
        textosDe(pregunta).contains(u"Se firma solo con tu firma electrónica de este aparato."_qs));
    requerido<QPushButton>(pregunta, "certificado-emitir-si")->click();
    QWidget* pin = ConFirma::dialogoDePin(editor->window());
    ASSERT_NE(pin, nullptr);
    // Escape is the doctor declining the PIN. By now the certificate is already issued, so
    // declining can leave it unsigned but cannot undo the issue.
    QTest::keyClick(pin, Qt::Key_Escape);
    ASSERT_TRUE(hasta([&] { return !editor->ocupado(); }));
    EXPECT_EQ(snackDe(editor), u"N.º 000045 emitido, sin firmar. Puedes firmarlo después."_qs);
    // The notice alone would not prove it, so the requests are counted too: nothing was uploaded
    // as signed, and the page goes on offering to sign here.
    EXPECT_EQ(
        en_pantalla::pedidasA(e.server, "POST", "/api/admin/historia/certificados/c-1/firmada"),
        0u);
    ASSERT_TRUE(hasta([&] { return visible(editor, "certificado-firmar-aqui"); }));
}

TEST_F(EditorDeCertificadoTest, AnAnnulledPdfOpensInTheViewerAndAHandSignedPictureIsSaved) {
    servir(certificado({{"estado", "anulado"},
                        {"numero", "000123"},
                        {"anulado", {{"at", "2026-03-07T10:00:00"}, {"motivo", "Error"}}}}));
    e.server.on("GET", kPdf,
                Respuesta{.body = "%PDF-1.7\nanulado\n%%EOF\n", .contentType = "application/pdf"});
    EditorDeCertificado* editor = abrir();
    ASSERT_NE(editor, nullptr);
    editor->bajar(false);
    QLabel* titulo = nullptr;
    ASSERT_TRUE(hasta([&] {
        // Looked up again on each try and kept in the outer variable, because the viewer appears
        // some time after bajar() and its window is needed afterwards to close it.
        titulo = visibleEn<QLabel>(ventana.get(), "visor-pdf-titulo");
        return titulo != nullptr;
    }));
    // The tooltip may hold rich text, so it is turned into plain text before the name is compared;
    // markup or escaped characters would otherwise break the match.
    EXPECT_EQ(QTextDocumentFragment::fromHtml(titulo->toolTip()).toPlainText(),
              u"reposo-000123-ANULADO.pdf"_qs);
    requerido<QToolButton>(titulo->window(), "visor-pdf-cerrar")->click();
    ASSERT_TRUE(hasta([&] { return !visibleEn<QLabel>(ventana.get(), "visor-pdf-titulo"); }));

    // The same address now answers with a picture. A hand-signed copy can be a photo, and the
    // extension in the suggested name has to follow that type.
    e.server.on("GET", kPdf,
                Respuesta{.body = documento_en_prueba::pngBlanco().toStdString(),
                          .contentType = "image/png"});
    servir(certificado({{"estado", "emitido"},
                        {"numero", "000123"},
                        {"firma", {{"modo", "manuscrita"}, {"mime", "image/png"}}}}));
    SelectorDePrueba selector;
    editor = abrir(&selector);
    ASSERT_NE(editor, nullptr);
    editor->bajar(true);
    // The picture goes to the save dialog, played by the selector, which keeps what it was asked
    // to save. The checks after it make sure that neither the photo viewer nor the PDF viewer
    // opened on the way.
    ASSERT_TRUE(hasta([&] { return !selector.guardados.empty() && !editor->ocupado(); }));
    EXPECT_EQ(selector.guardados[0].suggestedName, u"reposo-000123-firmado.png"_qs);
    EXPECT_EQ(selector.guardados[0].title, u"Guardar certificado"_qs);
    EXPECT_EQ(visibleEn<QWidget>(editor->window(), "visor-foto"), nullptr);
    EXPECT_EQ(visibleEn<QLabel>(editor->window(), "visor-pdf-titulo"), nullptr);
}

TEST_F(EditorDeCertificadoTest, ARefusedIssueWithFieldErrorsBecomesTheMissingItems) {
    // The draft is served with nothing missing, so the editor goes as far as asking and sending.
    // It is the server's 400 that names the fields, and its errors have to be treated like the
    // missing items of a draft: in the list, under the days field and in the count.
    e.server.on(
        "POST", kEmitir,
        Respuesta{.status = 400,
                  .body = R"({"message":"Falta.","errors":{"reposoDias":"Faltan los días.",)"
                          R"("registroAcess":"Falta tu registro."}})"});
    EditorDeCertificado* editor = abrir();
    ASSERT_NE(editor, nullptr);
    requerido<QPushButton>(editor, "certificado-emitir")->click();
    AppSheet* pregunta = hojaEn(editor->window(), "certificado-emitir");
    ASSERT_NE(pregunta, nullptr);
    requerido<QPushButton>(pregunta, "certificado-emitir-si")->click();
    AppSheet* lista = hojaEn(editor->window(), "certificado-lo-que-falta");
    ASSERT_NE(lista, nullptr);
    EXPECT_EQ(requerido<QLabel>(lista, "certificado-lo-que-falta-texto")->text(),
              u"•  Faltan los días.\n•  Falta tu registro."_qs);
    // The missing registration is the doctor's own data, so the list offers the button to complete
    // it. Refused as it was, the certificate is still a draft at the end and can be issued again.
    EXPECT_NE(findByName(lista, u"certificado-lo-que-falta-misdatos"_qs), nullptr);
    EXPECT_EQ(errorDe(editor, "certificado-dias"), u"Faltan los días."_qs);
    EXPECT_EQ(requerido<QPushButton>(editor, "certificado-falta")->text(), u"Falta 2 cosas"_qs);
    requerido<QPushButton>(lista, "certificado-lo-que-falta-entendido")->click();
    ASSERT_TRUE(hasta([&] { return !editor->ocupado(); }));
    EXPECT_TRUE(editor->certificado()->borrador());
}

TEST_F(EditorDeCertificadoTest, ADiscardedDraftClosesTheEditorAndAnAnnulmentNeedsAReason) {
    const char* kAnular = "/api/admin/historia/certificados/c-1/anular";
    e.server.on("POST", kAnular, Respuesta{.body = R"({"data":{}})"});
    EditorDeCertificado* editor = abrir();
    ASSERT_NE(editor, nullptr);
    QTest::keyClicks(requerido<QLineEdit>(editor, "certificado-ciudad"), u" Norte"_qs);
    auto* accion = requerido<QToolButton>(editor, "certificado-anular");
    EXPECT_EQ(accion->accessibleName(), u"Descartar el borrador"_qs);
    accion->click();
    AppSheet* descartar = hojaEn(editor->window(), "certificado-descartar");
    ASSERT_NE(descartar, nullptr);
    requerido<QPushButton>(descartar, "certificado-descartar-si")->click();
    // Well beyond the 1200 ms pause: an autosave left pending by the typing above would go out
    // now, and the check on guardados() would see it.
    e.reloj.advance(3s);
    EXPECT_EQ(resultado(), std::optional(true));
    EXPECT_TRUE(guardados().empty()) << "the unsaved text goes with the draft";
    ASSERT_EQ(en_pantalla::pedidasA(e.server, "POST", kAnular), 1u);

    // The discard above went to this same address. The log is emptied so that the loop over the
    // annulments further down meets none but the one with a reason.
    e.server.limpiar();
    e.server.on("POST", kAnular, Respuesta{.body = R"({"data":{}})"});
    // Two reads in order: the issued certificate for opening the page, then the annulled one. The
    // answer to the annulment has an empty data object, so the new state has to come from reading
    // the certificate again.
    e.server.enCola(
        "GET", kCertificado,
        {Respuesta{.body = data(certificado({{"estado", "emitido"}, {"numero", "000123"}}))},
         Respuesta{.body = data(certificado(
                       {{"estado", "anulado"},
                        {"numero", "000123"},
                        {"anulado", {{"at", "2026-03-07T10:00:00"}, {"motivo", "Error"}}}}))}});
    editor = abrir();
    ASSERT_NE(editor, nullptr);
    accion = requerido<QToolButton>(editor, "certificado-anular");
    // The same button as before. On a draft it discards, on an issued certificate it annuls, and
    // its accessible name has to say which.
    EXPECT_EQ(accion->accessibleName(), u"Anular"_qs);
    accion->click();
    AppSheet* anular = hojaEn(editor->window(), "certificado-anular");
    ASSERT_NE(anular, nullptr);
    EXPECT_TRUE(textosDe(anular).contains(u"Anular el N.º 000123"_qs));
    auto* motivo = requerido<QLineEdit>(anular, "certificado-motivo-anular");
    EXPECT_TRUE(waitFor([&] { return motivo->hasFocus(); }));
    // Spaces alone do not count as a reason: the sheet stays open after the click. " Error " is
    // then typed behind them, and the request has to carry "Error" with all the surrounding spaces
    // trimmed.
    QTest::keyClicks(motivo, u"   "_qs);
    requerido<QPushButton>(anular, "certificado-anular-si")->click();
    QTest::qWait(100);
    EXPECT_TRUE(anular->isVisible()) << "a blank reason does nothing";
    QTest::keyClicks(motivo, u" Error "_qs);
    requerido<QPushButton>(anular, "certificado-anular-si")->click();
    ASSERT_TRUE(hasta([&] { return editor->certificado()->anulado(); }));
    for (const Peticion& p : e.server.peticiones()) {
        if (p.path == kAnular) {
            EXPECT_EQ(Json::parse(p.body).value("motivo", ""), "Error");
        }
    }
    EXPECT_EQ(estado(editor), u"Certificado de reposo N.º 000123 · ANULADO"_qs);
    // Once annulled it cannot be annulled again and the section for a valid rest certificate is
    // gone, but closing still reports a change so that the list behind can refresh.
    EXPECT_FALSE(visible(editor, "certificado-anular"));
    EXPECT_FALSE(visible(editor, "certificado-iess"));
    EXPECT_TRUE(editor->hayCambios());
    requerido<QToolButton>(editor, "certificado-cerrar")->click();
    EXPECT_EQ(resultado(), std::optional(true));
}

TEST_F(EditorDeCertificadoTest, AnUploadIsCheckedFirstAndTheServersWarningsAsked) {
    SelectorDePrueba selector;
    documento_en_prueba::ArchivosDePrueba archivos;
    servir(certificado({{"estado", "emitido"}, {"numero", "000123"}}));
    const char* kFirmado = "/api/admin/historia/certificados/c-1/firmada";
    // The first upload is answered with warnings and the second is stored, so the dialog in
    // between is what decides whether the file goes up again.
    e.server.enCola("POST", kFirmado, documento_en_prueba::avisosYLuegoGuardada("ANA RUIZ"));
    EditorDeCertificado* editor = abrir(&selector);
    ASSERT_NE(editor, nullptr);
    ASSERT_TRUE(hasta([&] { return visible(editor, "certificado-subir-firmaec"); }));

    // A fatal failure inside a helper returns from the helper and no further. The wrapper stops
    // this test too, since the uploads counted below would mean nothing after it.
    ASSERT_NO_FATAL_FAILURE(documento_en_prueba::subidasRechazadas(editor, selector, archivos));

    selector.elegidos = {archivos.archivo(u"firmado.pdf"_qs, 2000)};
    editor->subir(true);
    AppSheet* avisos = hojaEn(editor->window(), "certificado-avisos");
    ASSERT_NE(avisos, nullptr);
    EXPECT_TRUE(textosDe(avisos).contains(u"•  La firma venció.\n•  Otro aviso."_qs));
    requerido<QPushButton>(avisos, "certificado-avisos-si")->click();
    ASSERT_TRUE(hasta(
        [&] { return snackDe(editor) == u"Guardado el certificado firmado por ANA RUIZ."_qs; }));
    std::vector<Peticion> subidas;
    for (const Peticion& p : e.server.peticiones()) {
        if (p.method == "POST" && p.path == kFirmado) {
            subidas.push_back(p);
        }
    }
    // Exactly two: the upload that brought the warnings and its repetition after the yes. A third
    // would mean that one of the files refused beforehand had been sent after all.
    ASSERT_EQ(subidas.size(), 2u) << "nothing went up before the PDF";
    EXPECT_EQ(subidas[0].body, subidas[1].body) << "the same file goes up again";
    // The answer to the warnings travels as a parameter of the query. The body stays the same
    // file, as the previous check requires, so nothing is picked or read differently the second
    // time.
    EXPECT_NE(subidas[1].query.find("confirmar=1"), std::string::npos) << subidas[1].query;
    EXPECT_FALSE(editor->ocupado());
    EXPECT_TRUE(editor->hayCambios());
}

TEST_F(EditorDeCertificadoTest, ShotOfARestDraftThatStartsBeforeTheAttention) {
    // The rest starts on 28 February, two days before the attention of 2 March, and that brings up
    // the justification field. The text for it is still missing, so the picture also shows an
    // error message and the count of one thing.
    servir(certificado(
        {{"reposoDias", 3},
         {"reposoDesde", "2026-02-28"},
         {"horaDesde", "09:30"},
         {"horaHasta", "10:15"},
         {"destinatario", "Empresa Andina S.A."},
         {"contingencia", "accidente_trabajo"},
         {"diagnosticos",
          {{{"codigo", "S93.4"}, {"descripcion", "Esguince de tobillo"}, {"tipo", "DEF"}}}},
         {"falta", {{"justificacion", "Explica por qué empieza antes de la atención."}}}}));
    ventana->resize(900, 1200);
    EditorDeCertificado* editor = abrir();
    ASSERT_NE(editor, nullptr);
    ASSERT_TRUE(hasta([&] { return visible(editor, "certificado-justificacion"); }));
    EXPECT_EQ(errorDe(editor, "certificado-justificacion"),
              u"Explica por qué empieza antes de la atención."_qs);
    EXPECT_EQ(requerido<QPushButton>(editor, "certificado-falta")->text(), u"Falta una cosa"_qs);
    EXPECT_EQ(requerido<QComboBox>(editor, "certificado-contingencia")->currentText(),
              u"Accidente de trabajo"_qs);
    EXPECT_EQ(requerido<QLabel>(editor, "certificado-cabecera-atencion")->text(),
              u"Atención del 2 de marzo de 2026 · 1710034065"_qs);
    en_pantalla::capturar(editor, "certificado-reposo.png");
    ventana->resize(400, 1200);
    // The page has to follow the window down before the second picture, and the short wait after
    // it lets the narrower layout settle. Otherwise the capture could show the wide arrangement
    // cut off.
    ASSERT_TRUE(hasta([&] { return editor->width() <= 400; }));
    QTest::qWait(300);
    en_pantalla::capturar(editor, "certificado-reposo-angosto.png");
}

TEST_F(EditorDeCertificadoTest, ShotOfAnIssuedRecordOfAttendance) {
    // Issued and signed electronically, with data in the fields an attendance has. It is served
    // that way from the start, so the page opens directly on the summary and no issuing is played
    // here.
    servir(certificado(
        {{"tipo", "atencion"},
         {"estado", "emitido"},
         {"numero", "000046"},
         {"emitidoAt", "2026-03-02T11:00:00"},
         {"horaDesde", "09:30"},
         {"horaHasta", "10:15"},
         {"observaciones", "Acudió con su madre."},
         {"firma",
          {{"modo", "electronica"}, {"titular", "ANA RUIZ"}, {"emisor", "Entidad de Prueba"}}}}));
    ventana->resize(900, 900);
    EditorDeCertificado* editor = abrir();
    ASSERT_NE(editor, nullptr);
    ASSERT_TRUE(hasta([&] { return visible(editor, "certificado-descargar"); }));
    EXPECT_EQ(estado(editor),
              u"Constancia de atención N.º 000046 · emitido el 2 de marzo de 2026"_qs);
    EXPECT_TRUE(visible(editor, "certificado-resumen"));
    EXPECT_TRUE(visible(editor, "certificado-anular"));
    // Two reasons to hide something on an issued certificate: its kind, since an attendance has no
    // rest to register, and its signature, since an electronically signed one does not ask for a
    // signed file.
    EXPECT_FALSE(visible(editor, "certificado-iess")) << "only under a rest certificate";
    EXPECT_FALSE(visible(editor, "certificado-subir-firmaec")) << "signed electronically";
    en_pantalla::capturar(editor, "certificado-atencion-emitido.png");
}

}  // namespace prueba_editor_de_certificado
