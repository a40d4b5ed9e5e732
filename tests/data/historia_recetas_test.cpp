// Prescriptions and the number booklets through the clinical data source, online and queued
// offline, against the loopback server and the real offline store.
#include "recetario.h"

#include <QProcess>

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace {

// The text poppler reads in a PDF.
QString textoDelPdf(const QByteArray& pdf) {
    // The PDF goes in through standard input and the text comes back through standard output, so
    // no temporary file is written. The pdftotext program has to be on the PATH of the machine
    // that runs the tests.
    QProcess pdftotext;
    pdftotext.start(u"pdftotext"_qs, {u"-"_qs, u"-"_qs});
    pdftotext.write(pdf);
    // Closing the channel is the end of file that pdftotext waits for; left open, the wait below
    // would run to its 60 seconds and fail.
    pdftotext.closeWriteChannel();
    // A failed wait marks the test as failed but does not stop it, so the caller then compares
    // whatever text had arrived.
    EXPECT_TRUE(pdftotext.waitForFinished(60000));
    return QString::fromUtf8(pdftotext.readAllStandardOutput());
}

// A complete medicine whose figures agree: one capsule every 8 hours is 3 a day, and 3 by 7 days
// gives the 21 of the quantity. It does not say that it is an antimicrobial; the tests expect the
// data source to work that out from the name.
const char* const kMedicamento =
    R"({"dci":"Amoxicilina","concentracion":"500 mg","forma":"cápsulas","via":"oral",
        "cantidad":21,"unidad":"cápsulas","dosis":"1 cápsula","frecuencia":"cada 8 horas",
        "duracion":"7 días"})";

// Adds to the shared fixture a draft ready to be issued and a lookup of what the server received.
// Tests store the prescriber and patient data with guardarRecetario first when the document is to
// be made on the device.
class HistoriaRecetasTest : public ConRecetario {
protected:
    // A stored draft of patient p1 that the norm lets issue.
    void guardarBorrador(const char* id, const char* medicamento = kMedicamento) {
        // Some values are chosen to show a change on issue: the city has spaces around it that
        // must be trimmed, and the validity of 10 days must drop to 3 for an antimicrobial.
        // Revision 2 is the one the tests pass to emitirReceta.
        Json receta = js(R"({"pacienteId":"p1","consultaId":"c1","estado":"borrador",
            "revision":2,"ciudad":" Quito ","pesoKg":72.5,
            "diagnosticos":[{"codigo":"J03.9","descripcion":"Amigdalitis aguda"}],
            "indicaciones":"Reposo","signosAlarma":"Fiebre alta","vigenciaDias":10})");
        receta["id"] = id;
        receta["medicamentos"] = Json::array({js(medicamento)});
        // The copy is stored under the key that the data source reads, inside the same "data"
        // envelope as a server reply.
        guardar(Fuente::claveDeReceta(QString::fromLatin1(id)), Json{{"data", receta}});
    }

    // Matches the method and the whole path, still encoded. The result is optional, so check it
    // before reading it unless the request is certain to have been sent.
    std::optional<Peticion> ultima(const std::string& method, const std::string& path) const {
        return ultimaPeticion(
            e.server, [&](const Peticion& p) { return p.method == method && p.path == path; });
    }
};

// Runs each booklet through both readers: talonario gives the numbers in their stored order, and
// libreDelTalonario the smallest one that no queued issue has taken.
TEST_F(HistoriaRecetasTest, TheBookletOffersItsSmallestNumberThatNoWaitingIssueHolds) {
    const QString receta = u"/api/admin/historia/recetas/r9/emitir"_qs;
    const QString certificado = u"/api/admin/historia/certificados/k9/emitir"_qs;
    struct Caso {
        const char* nombre;
        const char* talonario;
        std::function<void()> cola;
        std::vector<qint64> leido;
        std::optional<qint64> libre;
    };
    // In the first case 3 is the smallest but a waiting issue has it, so of 5 and 9 the answer is
    // 5. In the third, 2.0 becomes 2 and the text "7" is dropped. A refused issue no longer holds
    // its number, a certificate does not block a prescription number, and a body that is an array
    // carries no "apartado" to hold.
    const std::vector<Caso> casos = {
        {"one held by a waiting issue",
         "[5,3,9]",
         [&] { encolarOtra(receta, R"({"revision":1,"apartado":3})"); },
         {5, 3, 9},
         5},
        {"the only one held",
         "[3]",
         [&] { encolarOtra(receta, R"({"apartado":3})"); },
         {3},
         std::nullopt},
        {"numbers only, truncated", R"([2.0,"7",4])", [] {}, {2, 4}, 2},
        {"not JSON", "[5,", [] {}, {}, std::nullopt},
        {"held by a refused issue",
         "[3]",
         [&] { encolarOtra(receta, R"({"apartado":3})", true); },
         {3},
         3},
        {"held by a certificate",
         "[3,4]",
         [&] { encolarOtra(certificado, R"({"apartado":3})"); },
         {3, 4},
         3},
        {"a body that is no object", "[3]", [&] { encolarOtra(receta, "[3]"); }, {3}, 3},
    };
    for (const Caso& caso : casos) {
        SCOPED_TRACE(caso.nombre);
        esperar(e.sinConexion.olvidar(kUsuario));
        ponerTalonario("apartados", caso.talonario);
        caso.cola();
        EXPECT_EQ(esperar(fuente.talonario()), caso.leido);
        EXPECT_EQ(esperar(fuente.libreDelTalonario()), caso.libre);
        // The queue is emptied between cases because a waiting issue would go on holding its
        // number: the 3 of "the only one held" would leave nothing free in "held by a refused
        // issue", which expects 3.
        for (const OperacionGuardada& op : cola()) {
            esperar(e.sinConexion.quitar(kUsuario, op.id));
        }
    }

    // Certificates have a booklet of their own under another key. Here the same queued certificate
    // does count, so 3 is taken and 4 is offered.
    ponerTalonario("apartados_certificados", "[3,4]");
    encolarOtra(certificado, R"({"apartado":3})");
    EXPECT_EQ(esperar(fuente.libreDeCertificados()), 4);

    // Spending a number removes every copy of it: both 5s go and only 8 stays.
    ponerTalonario("apartados", "[5,8,5]");
    esperar(fuente.gastarDelTalonario(5));
    EXPECT_EQ(meta("apartados"), std::optional(u"[8]"_qs));
}

// Follows one offline issue through all it leaves behind: the returned prescription, the stored
// PDF, the queued request, the booklet and the patched copy. They must agree on the number 42,
// since the paper may be handed over before the server hears of it.
TEST_F(HistoriaRecetasTest, AnOfflineIssueTakesTheNumberAndQueuesTheDocumentMadeHere) {
    guardarRecetario();
    guardarBorrador("r1");
    ponerTalonario("apartados", "[42,43]");
    e.server.bajar();
    const HcReceta emitida = esperar(fuente.emitirReceta(u"r1"_qs, 2));
    EXPECT_EQ(emitida.estado, u"emitida"_qs);
    // Numbers are padded with zeros to six digits, so 42 is shown as 000042.
    EXPECT_EQ(emitida.numero, std::optional(u"000042"_qs));
    // The draft asks for 10 days, but amoxicillin is an antimicrobial and the issue brings it down
    // to 3. Counted from 5 March 2026, that makes 8 March the last day.
    EXPECT_EQ(emitida.vigenciaDias, 3);
    EXPECT_EQ(emitida.validaHasta, std::optional(u"2026-03-08"_qs));
    EXPECT_TRUE(emitida.sinSubir);

    // The PDF is kept on the device under "receta/" and the id, so it can be opened before the
    // upload.
    const std::optional<ArchivoGuardado> archivo =
        esperar(e.api.leerArchivoGuardado(u"receta/r1"_qs));
    ASSERT_TRUE(archivo);
    EXPECT_TRUE(archivo->datos.startsWith("%PDF-"));
    // The PDF is read back as text to prove that the number and the medicine are really drawn on
    // the page, which the "%PDF-" mark alone does not show.
    const QString texto = textoDelPdf(archivo->datos);
    EXPECT_TRUE(texto.contains(u"000042"_qs)) << texto.toStdString();
    EXPECT_TRUE(texto.contains(u"Amoxicilina"_qs));
    EXPECT_EQ(archivo->tipo, std::optional(u"application/pdf"_qs));
    EXPECT_EQ(archivo->nombre, std::optional(u"receta-000042.pdf"_qs));

    const std::vector<OperacionGuardada> enCola = cola();
    ASSERT_EQ(enCola.size(), 1u);
    EXPECT_EQ(enCola[0].ruta, u"/api/admin/historia/recetas/r1/emitir"_qs);
    EXPECT_EQ(enCola[0].descripcion, u"Receta emitida sin conexión"_qs);
    // The queued body must carry all the server needs to record the issue as it was made here: the
    // number, the moment, the data printed and the PDF itself.
    const Json cuerpo = cuerpoDe(enCola[0]);
    std::vector<std::string> claves;
    for (const auto& [clave, valor] : cuerpo.items()) {
        claves.push_back(clave);
    }
    // The order of the keys is compared too. It is not alphabetical, so this relies on Json
    // keeping the order in which the keys were added.
    EXPECT_EQ(claves, (std::vector<std::string>{"revision", "dispositivo", "apartado", "cuando",
                                                "datos", "pdf"}));
    EXPECT_EQ(cuerpo["revision"], 2);
    EXPECT_EQ(cuerpo["apartado"], 42);
    EXPECT_EQ(cuerpo["dispositivo"], esperar(e.api.dispositivo())->toStdString());
    EXPECT_EQ(cuerpo["cuando"], "2026-03-05T15:00:00.000Z");
    // The uploaded PDF must be, byte for byte, the one stored on the device; a second rendering
    // could differ from what the patient was given.
    EXPECT_EQ(QByteArray::fromBase64(QByteArray::fromStdString(cuerpo["pdf"])), archivo->datos);
    // These are the values as printed, not as drafted: " Quito " is trimmed, the validity is the
    // reduced one, the quantity 21 gains its words, and the prescriber and the establishment are
    // written into the body.
    const Json& datos = cuerpo["datos"];
    EXPECT_EQ(datos["numero"], "000042");
    EXPECT_EQ(datos["ciudad"], "Quito");
    EXPECT_EQ(datos["vigenciaDias"], 3);
    EXPECT_EQ(datos["validaHasta"], "2026-03-08");
    EXPECT_EQ(datos["prescriptor"]["profesion"], "Medicina general");
    EXPECT_EQ(datos["establecimiento"]["nombre"], "Clínica Vida");
    EXPECT_EQ(datos["medicamentos"][0]["antimicrobiano"], true);
    EXPECT_EQ(datos["medicamentos"][0]["cantidadLetras"], "veintiuno");
    EXPECT_EQ(datos["paciente"]["pesoKg"], 72.5);

    // 42 has left the booklet for good, so the next issue takes 43 even once the queue has been
    // sent.
    EXPECT_EQ(esperar(fuente.talonario()), std::vector<qint64>{43});
    EXPECT_EQ(esperar(fuente.libreDelTalonario()), 43);
    // The stored copy is changed at once, so that a later read on this device shows an issued
    // prescription and not a draft that could be issued again.
    const Json guardada = enCopia(Fuente::claveDeReceta(u"r1"_qs));
    EXPECT_EQ(guardada["estado"], "emitida");
    EXPECT_EQ(guardada["numero"], "000042");
    EXPECT_EQ(guardada["emitidaAt"], "2026-03-05T15:00:00.000Z");
}

// The counterpart of the antimicrobial case: the 10 days of the draft stand, and 5 March plus 10
// days is 15 March.
TEST_F(HistoriaRecetasTest, WithoutAnAntimicrobialTheSavedValidityCountsAndTheRowShowsTheIssue) {
    guardarRecetario();
    // The patient file has to be stored by guardarRecetario before this read, as value() throws on
    // an empty result. The row is added by hand because the issue is expected to update an
    // existing row of the draft.
    Json ficha = esperar(e.api.leerGuardado(Fuente::claveDeFicha(u"p1"_qs))).value();
    ficha["data"]["recetas"] = js(R"([{"id":"r1","estado":"borrador"}])");
    guardar(Fuente::claveDeFicha(u"p1"_qs), ficha);
    Json paracetamol = js(kMedicamento);
    paracetamol["dci"] = "Paracetamol";
    // The text of dump() lives until the end of this statement, which is enough because
    // guardarBorrador parses it before it returns.
    guardarBorrador("r1", paracetamol.dump().c_str());
    ponerTalonario("apartados", "[7]");
    e.server.bajar();
    const HcReceta emitida = esperar(fuente.emitirReceta(u"r1"_qs, 2));
    EXPECT_EQ(emitida.vigenciaDias, 10);
    EXPECT_EQ(emitida.validaHasta, std::optional(u"2026-03-15"_qs));
    // The row in the patient file keeps only the names of the medicines, and "pendiente" marks
    // that the server does not have the issue yet.
    const Json fila = filaDeLaFicha("recetas", u"r1"_qs);
    EXPECT_EQ(fila["estado"], "emitida");
    EXPECT_EQ(fila["numero"], "000007");
    EXPECT_EQ(fila["medicamentos"], js(R"(["Paracetamol"])"));
    EXPECT_EQ(fila["pendiente"], true);
}

// Guards the step between choosing a number and striking it off: if two issues could interleave
// there, both would print 000001.
TEST_F(HistoriaRecetasTest, TwoOfflineIssuesStartedTogetherTakeDifferentNumbers) {
    guardarRecetario();
    guardarBorrador("r1");
    guardarBorrador("r2");
    ponerTalonario("apartados", "[1,2]");
    e.server.bajar();
    // A QCoro task starts running when it is called, not when it is awaited, so both issues are
    // under way before the first result is waited for.
    QCoro::Task<HcReceta> primera = fuente.emitirReceta(u"r1"_qs, 2);
    QCoro::Task<HcReceta> segunda = fuente.emitirReceta(u"r2"_qs, 2);
    EXPECT_EQ(esperar(std::move(primera)).numero, std::optional(u"000001"_qs));
    EXPECT_EQ(esperar(std::move(segunda)).numero, std::optional(u"000002"_qs));
    const std::vector<OperacionGuardada> enCola = cola();
    ASSERT_EQ(enCola.size(), 2u);
    // The queue keeps the order in which the issues were started, each with its own number.
    EXPECT_EQ(cuerpoDe(enCola[0])["apartado"], 1);
    EXPECT_EQ(cuerpoDe(enCola[1])["apartado"], 2);
    // A spent booklet stays as an empty list; the key is not removed.
    EXPECT_EQ(meta("apartados"), std::optional(u"[]"_qs));
}

// Each case spoils one condition of an offline write and compares the state before and after. A
// refusal must leave no trace: a number spent without a document, or a document without its queued
// request, could not be put right later.
TEST_F(HistoriaRecetasTest, RefusedOfflineWritesLeaveQueueStoreAndBookletAsTheyWere) {
    const QString noCopia =
        u"Sin conexión, y en este aparato no están guardados la historia de este paciente o tus "
        u"datos para recetas. Se podrá hacer al volver la conexión."_qs;
    // An empty status goes with the network type, for writes that could be done once the
    // connection is back. The 400 and 409 cases are decided on the device but carry a status as a
    // server refusal would.
    struct Caso {
        const char* nombre;
        std::function<void()> preparar;
        std::function<void()> hacer;
        QString mensaje;
        std::optional<int> status;
        ApiErrorType tipo;
        std::vector<const char*> errores;
    };
    // The inner lambda copies the pointer, which is good for as long as the cases live because it
    // is only given string literals.
    const auto nueva = [this](const char* consulta) {
        return [this, consulta] {
            esperar(fuente.nuevaReceta(u"p1"_qs, QString::fromLatin1(consulta)));
        };
    };
    const auto emitir = [this] {
        esperar(fuente.emitirReceta(u"r1"_qs, 2));
    };
    // The cases go from missing data to data that is there but cannot be used, so each one reaches
    // a different check of the data source.
    const std::vector<Caso> casos = {
        {"no stored file", [] {}, nueva("c1"), noCopia, std::nullopt, ApiErrorType::network, {}},
        {"a consultation of another patient",
         [this] { guardarRecetario(); },
         nueva("c2"),
         u"Esa consulta no es de este paciente."_qs,
         400,
         ApiErrorType::unknown,
         {}},
        {"an empty booklet",
         [this] {
             // The prescriber, the patient and the draft are all in place, so that the empty
             // booklet is the only reason left to refuse.
             guardarRecetario();
             guardarBorrador("r1");
             ponerTalonario("apartados", "[]");
         },
         emitir,
         u"Sin conexión, este aparato no tiene números de receta apartados. Conéctate un momento "
         u"para que los aparte y vuelve a emitirla."_qs,
         std::nullopt,
         ApiErrorType::network,
         {}},
        {"a saved copy without its patient",
         [this] {
             guardarRecetario();
             // Without "pacienteId" the issue cannot tell whose file to read, so it gives the same
             // message as when nothing is stored.
             guardar(Fuente::claveDeReceta(u"r1"_qs), js(R"({"data":{"estado":"borrador"}})"));
         },
         emitir,
         noCopia,
         std::nullopt,
         ApiErrorType::network,
         {}},
        {"a text the fonts cannot draw",
         [this] {
             guardarRecetario();
             guardarBorrador("r1");
             // enCopia gives the record without its envelope, so it has to be wrapped in "data"
             // again when it is stored.
             Json receta = enCopia(Fuente::claveDeReceta(u"r1"_qs));
             // This character is U+6F22, the code named in the message. The refusal comes from
             // making the PDF, so the booklet and the queue may be touched only after the PDF has
             // been made.
             receta["signosAlarma"] = "Fiebre 漢";
             guardar(Fuente::claveDeReceta(u"r1"_qs), Json{{"data", receta}});
         },
         emitir,
         u"El PDF no puede representar el carácter U+6F22."_qs,
         409,
         ApiErrorType::unknown,
         {}},
        {"the norm unmet",
         [this] {
             // Two things are missing at once, the ethnicity of the patient and most of the
             // medicine, and both must be reported together. Medicines are named by their position
             // from zero, hence "medicamentos.0".
             Json paciente = kPaciente();
             paciente.erase("etnia");
             guardarRecetario(paciente);
             guardarBorrador("r1", R"({"dci":"Amoxicilina"})");
         },
         emitir,
         u"A la receta le falta lo que pide la norma para emitirla."_qs,
         400,
         ApiErrorType::unknown,
         {"paciente.etnia", "medicamentos.0"}},
    };
    e.server.bajar();
    for (const Caso& caso : casos) {
        SCOPED_TRACE(caso.nombre);
        esperar(e.sinConexion.olvidar(kUsuario));
        ponerTalonario("apartados", "[42]");
        caso.preparar();
        // The state is taken after preparar, which may itself replace the booklet: in the empty
        // booklet case the value to preserve is "[]" and not "[42]".
        const std::optional<QString> talonarioAntes = meta("apartados");
        const Json recetaAntes = enCopia(Fuente::claveDeReceta(u"r1"_qs));
        const Json fichaAntes = enCopia(Fuente::claveDeFicha(u"p1"_qs));
        try {
            caso.hacer();
            // Reached only when the write did not throw. An exception of another type is not
            // caught here and makes the whole test fail.
            ADD_FAILURE() << "it was queued";
        } catch (const ApiException& error) {
            EXPECT_EQ(error.message(), caso.mensaje);
            EXPECT_EQ(error.statusCode(), caso.status);
            EXPECT_EQ(error.type(), caso.tipo);
            // The count is compared as well as the names, so an extra field in the error would
            // also be noticed.
            EXPECT_EQ(error.errors().size(), qsizetype(caso.errores.size()));
            for (const char* campo : caso.errores) {
                EXPECT_TRUE(error.errors().contains(QString::fromLatin1(campo))) << campo;
            }
        }
        EXPECT_TRUE(cola().empty());
        EXPECT_EQ(meta("apartados"), talonarioAntes);
        EXPECT_EQ(enCopia(Fuente::claveDeReceta(u"r1"_qs)), recetaAntes);
        EXPECT_EQ(enCopia(Fuente::claveDeFicha(u"p1"_qs)), fichaAntes);
        // No PDF may stay behind either, as it would look like a valid issued document.
        EXPECT_FALSE(esperar(e.api.leerArchivoGuardado(u"receta/r1"_qs)));
    }
}

// Three replies to the same request: accepted, refused because the number was freed, and refused
// for another reason. Only the second is tried again.
TEST_F(HistoriaRecetasTest, AnOnlineIssueSpendsItsNumberAndRetriesOnceWhenTheServerFreedIt) {
    guardarBorrador("r1");
    const std::string emitir = "/api/admin/historia/recetas/r1/emitir";
    const std::string emitida = R"({"data":{"id":"r1","estado":"emitida","numero":"000900"}})";

    ponerTalonario("apartados", "[42,43]");
    e.server.on("POST", emitir, Respuesta{.body = emitida});
    // The number shown is the 000900 of the reply, not the 42 that was offered: online, the server
    // has the last word.
    EXPECT_EQ(esperar(fuente.emitirReceta(u"r1"_qs, 2)).numero, std::optional(u"000900"_qs));
    const Json enviado = js(ultima("POST", emitir)->body.c_str());
    EXPECT_EQ(enviado["apartado"], 42);
    EXPECT_EQ(enviado["dispositivo"], esperar(e.api.dispositivo())->toStdString());
    EXPECT_EQ(esperar(fuente.talonario()), std::vector<qint64>{43});

    // Clearing the server makes the count below cover this issue alone.
    e.server.limpiar();
    // The first attempt offers 43 and is told that it was freed; the second must go without a
    // number, so that the server gives one.
    e.server.enCola(
        "POST", emitir,
        {Respuesta{.status = 409, .body = R"({"message":"El número apartado se liberó."})"},
         Respuesta{.body = emitida}});
    EXPECT_EQ(esperar(fuente.emitirReceta(u"r1"_qs, 3)).estado, u"emitida"_qs);
    EXPECT_EQ(e.server.peticiones().size(), 2u);
    // The repeated body has neither number nor device, and the revision is still the one given by
    // the caller.
    EXPECT_EQ(js(ultima("POST", emitir)->body.c_str()), js(R"({"revision":3})"));
    // 43 leaves the booklet although it was never used, since the server no longer keeps it for
    // this device.
    EXPECT_EQ(meta("apartados"), std::optional(u"[]"_qs));
    EXPECT_TRUE(cola().empty());

    ponerTalonario("apartados", "[44]");
    e.server.limpiar();
    // The status is 409 again and only the message differs, so it is the text of the message that
    // decides whether to try again.
    e.server.on("POST", emitir,
                Respuesta{.status = 409, .body = R"({"message":"La receta cambió."})"});
    try {
        esperar(fuente.emitirReceta(u"r1"_qs, 3));
        ADD_FAILURE() << "the conflict was not passed on";
    } catch (const ApiException& error) {
        EXPECT_EQ(error.statusCode(), 409);
        EXPECT_EQ(error.message(), u"La receta cambió."_qs);
    }
    // One request shows that there was no second attempt, and 44 stays in the booklet because
    // nothing was issued with it.
    EXPECT_EQ(e.server.peticiones().size(), 1u);
    EXPECT_EQ(meta("apartados"), std::optional(u"[44]"_qs));
}

// While changes wait in the queue, an issue must not overtake them, as they may be changes it
// depends on. It is made on the device and queued even though the server could answer.
TEST_F(HistoriaRecetasTest, AnIssueBehindWaitingChangesIsMadeHereThoughTheServerAnswers) {
    guardarRecetario();
    guardarBorrador("r1");
    ponerTalonario("apartados", "[42]");
    // The change in front needs a good reply as well, so that the upload can go on to the issue
    // behind it.
    e.server.on("POST", "/api/admin/historia/otra", Respuesta{.body = R"({"data":{}})"});
    e.server.on("POST", "/api/admin/historia/recetas/r1/emitir",
                Respuesta{.body = R"({"data":{"id":"r1","estado":"emitida"}})"});
    encolarOtra(u"/api/admin/historia/otra"_qs, "{}");
    const HcReceta emitida = esperar(fuente.emitirReceta(u"r1"_qs, 2));
    // The reply prepared for the issue has no number, so 000042 can only come from the booklet of
    // this device.
    EXPECT_EQ(emitida.numero, std::optional(u"000042"_qs));
    EXPECT_TRUE(emitida.sinSubir);
    esperar(e.api.subirLaCola());
    const std::optional<Peticion> subida = ultima("POST", "/api/admin/historia/recetas/r1/emitir");
    ASSERT_TRUE(subida);
    // What goes up is the queued document with its number, data and PDF, not a plain request for
    // the server to issue one.
    const Json cuerpo = js(subida->body.c_str());
    EXPECT_EQ(cuerpo["apartado"], 42);
    EXPECT_EQ(cuerpo["datos"]["numero"], "000042");
    EXPECT_TRUE(cuerpo["pdf"].is_string());
}

// Creates a draft offline, saves it twice and checks that the queue holds two operations and not
// three, with the last save winning.
TEST_F(HistoriaRecetasTest, AnOfflineDraftTakesTheConsultationAndSavesMergeIntoOneChange) {
    guardarRecetario();
    e.server.bajar();
    const QString id = esperar(fuente.nuevaReceta(u"p1"_qs, u"c1"_qs));
    // The id is made on the device, as a UUID of 36 characters. The test stops here if it is
    // wrong, because every later step uses it as the key.
    ASSERT_EQ(id.size(), 36);
    const HcReceta borrador = esperar(fuente.receta(id));
    EXPECT_EQ(borrador.estado, u"borrador"_qs);
    EXPECT_EQ(borrador.revision, 1);
    // Nobody typed these values: the weight and the diagnosis are taken from the consultation, and
    // 5 days is the validity a new draft starts with.
    EXPECT_EQ(borrador.pesoKg, 72.5);
    EXPECT_EQ(borrador.ciudad, std::optional(u"Quito"_qs));
    EXPECT_EQ(borrador.vigenciaDias, 5);
    ASSERT_EQ(borrador.diagnosticos.size(), 1u);
    EXPECT_EQ(borrador.diagnosticos[0].codigo, u"J03.9"_qs);
    EXPECT_EQ(filaDeLaFicha("recetas", id)["profesional"], "Dra. Luz Mora");
    EXPECT_EQ(filaDeLaFicha("recetas", id)["autorId"], "u1");

    // Both saves use revision 1, that of the draft, as the server has not seen either of them. The
    // diagnoses are left out on purpose.
    Fuente::RecetaEscrita escrita{.ciudad = u"Quito"_qs, .revision = 1, .vigenciaDias = 5};
    escrita.medicamentos = {HcMedicamentoReceta::fromJson(js(R"({"dci":"Paracetamol"})"))};
    esperar(fuente.guardarReceta(id, escrita));
    escrita.medicamentos = {HcMedicamentoReceta::fromJson(js(kMedicamento))};
    escrita.signosAlarma = u"Fiebre alta"_qs;
    const HcReceta guardada = esperar(fuente.guardarReceta(id, escrita));
    EXPECT_EQ(guardada.signosAlarma, std::optional(u"Fiebre alta"_qs));
    ASSERT_EQ(guardada.medicamentos.size(), 1u);
    // The saved medicine does not carry this flag; the local answer works it out as the issue
    // does.
    EXPECT_TRUE(guardada.medicamentos[0].antimicrobiano);
    // A save replaces the whole content, so the diagnosis copied from the consultation is gone and
    // is listed as missing.
    EXPECT_TRUE(guardada.falta.contiene(u"diagnosticos"));

    const std::vector<OperacionGuardada> enCola = cola();
    // The creation stays an operation of its own and both saves share the PUT after it, whose body
    // is that of the second: Amoxicilina, not Paracetamol.
    ASSERT_EQ(enCola.size(), 2u);
    EXPECT_EQ(enCola[0].descripcion, u"Receta nueva"_qs);
    EXPECT_EQ(cuerpoDe(enCola[0])["cuando"], "2026-03-05T15:00:00.000Z");
    EXPECT_EQ(enCola[1].metodo, u"PUT"_qs);
    EXPECT_EQ(enCola[1].descripcion, u"Lo escrito en una receta"_qs);
    EXPECT_EQ(cuerpoDe(enCola[1])["medicamentos"][0]["dci"], "Amoxicilina");
    EXPECT_EQ(cuerpoDe(enCola[1])["signosAlarma"], "Fiebre alta");
    EXPECT_EQ(filaDeLaFicha("recetas", id)["medicamentos"], js(R"(["Amoxicilina"])"));
}

TEST_F(HistoriaRecetasTest, AConsultationWeightIsReadWithADecimalComma) {
    // The weight may come as text or as a number, and a decimal comma is accepted. Zero, 400,
    // plain words and null give no weight instead of a wrong one.
    const std::vector<std::pair<Json, std::optional<double>>> casos = {
        {"72,5", 72.5},        {" 80 ", 80.0},          {72.5, 72.5},           {"0", std::nullopt},
        {"400", std::nullopt}, {"mucho", std::nullopt}, {nullptr, std::nullopt}};
    for (const auto& [valor, kilos] : casos) {
        EXPECT_EQ(Fuente::peso(valor), kilos) << valor.dump();
    }
    // Six digits is the least width, not the greatest: a number of seven digits is kept whole.
    EXPECT_EQ(Fuente::numeroDe(7), u"000007"_qs);
    EXPECT_EQ(Fuente::numeroDe(1234567), u"1234567"_qs);
}

TEST_F(HistoriaRecetasTest, EachIdGoesIntoThePathAsOneSegment) {
    // A slash or a question mark in an id would otherwise change the route or begin a query. In
    // "../k" the dots stay, but with the slash encoded they cannot climb to the parent path.
    EXPECT_EQ(Fuente::rutaReceta(u"r/1?x"_qs), u"/api/admin/historia/recetas/r%2F1%3Fx"_qs);
    EXPECT_EQ(Fuente::rutaCertificado(u"../k"_qs), u"/api/admin/historia/certificados/..%2Fk"_qs);
    e.server.on("POST", "/api/admin/historia/pacientes/p%2F1/recetas",
                Respuesta{.body = R"({"data":{"id":"r1"}})"});
    EXPECT_EQ(esperar(fuente.nuevaReceta(u"p/1"_qs, u"c1"_qs)), u"r1"_qs);
}

// Annulling has two outcomes: a draft disappears from the patient file, while an issued
// prescription stays in its row with the date and the reason, since it may already have been
// handed over.
TEST_F(HistoriaRecetasTest, ADiscardedDraftLeavesTheFileAndAnAnnulledOneStaysMarked) {
    guardarRecetario();
    Json ficha = esperar(e.api.leerGuardado(Fuente::claveDeFicha(u"p1"_qs))).value();
    ficha["data"]["recetas"] =
        js(R"([{"id":"r1","estado":"borrador"},{"id":"r2","estado":"emitida"}])");
    guardar(Fuente::claveDeFicha(u"p1"_qs), ficha);
    guardarBorrador("r1");
    guardar(Fuente::claveDeReceta(u"r2"_qs),
            js(R"({"data":{"id":"r2","pacienteId":"p1","estado":"emitida"}})"));
    e.server.bajar();

    esperar(fuente.anularReceta(u"r1"_qs));
    EXPECT_TRUE(filaDeLaFicha("recetas", u"r1"_qs).is_null());
    // Only the row is gone; the prescription itself can still be read by its id and says why it
    // was annulled.
    const HcReceta descartada = esperar(fuente.receta(u"r1"_qs));
    EXPECT_EQ(descartada.estado, u"anulada"_qs);
    EXPECT_EQ(descartada.motivoAnulacion, std::optional(u"Borrador descartado"_qs));

    esperar(fuente.anularReceta(u"r2"_qs, u"Dosis equivocada"_qs));
    const Json fila = filaDeLaFicha("recetas", u"r2"_qs);
    EXPECT_EQ(fila["estado"], "anulada");
    EXPECT_EQ(fila["anuladaAt"], "2026-03-05T15:00:00.000Z");
    EXPECT_EQ(fila["motivoAnulacion"], "Dosis equivocada");
    // The reason is kept in two places that must agree: flat in the row of the patient file, and
    // inside "anulada" in the prescription.
    EXPECT_EQ(enCopia(Fuente::claveDeReceta(u"r2"_qs))["anulada"]["motivo"], "Dosis equivocada");

    const std::vector<OperacionGuardada> enCola = cola();
    ASSERT_EQ(enCola.size(), 2u);
    EXPECT_EQ(enCola[0].descripcion, u"Borrador de receta descartado"_qs);
    // The discard sends an empty object. The reason "Borrador descartado" is written only in the
    // local copy, whereas a reason given by the user does travel, as the last check shows.
    EXPECT_EQ(cuerpoDe(enCola[0]), Json::object());
    EXPECT_EQ(enCola[1].descripcion, u"Receta anulada"_qs);
    EXPECT_EQ(cuerpoDe(enCola[1]), js(R"({"motivo":"Dosis equivocada"})"));
}

}  // namespace
