/*
 * Drives the demo server's panel API with real requests and checks that what a write changed shows
 * in the reads after it. The fixture seeds the sample data, logs in and keeps the session token;
 * its helpers add the /api/admin/ prefix and that token, and turn JSON lists into something that
 * can be compared. Inside a test the steps build on one another, so their order matters: a count
 * expected late is the seeded count plus what the earlier lines added or removed. The expected
 * numbers also assume that nothing from another test remains. The last test sends a table of
 * writes with the status expected for each, then checks that the main lists still have their
 * seeded sizes.
 */
#include "servidor_demo_prueba.h"

namespace {

// The panel's writes on the assistant's knowledge, the outreach, the channels and the settings,
// over the seeded data, each followed by the read that shows it.
class NegocioDemoTest : public ServidorDemoTest {
protected:
    // The base set-up must come first, as seeding and logging in both work through what it
    // prepares. The token is taken last and serves for the whole test.
    void SetUp() override {
        ServidorDemoTest::SetUp();
        conLosDatosDeMuestra();
        token_ = entrar();
    }

    // The route is relative and may carry a query: "faqs?page=1" is sent as
    // /api/admin/faqs?page=1. Without a third argument the body is a null Json. No status is
    // checked here, so that callers can expect refusals too.
    Recibida con(const QByteArray& metodo, const QString& ruta, const Json& cuerpo = nullptr) {
        return enviar(metodo, "/api/admin/" + ruta, cuerpo, token_);
    }
    // A failed read is recorded with its route and the body is still returned: the ASSERT macros
    // need a function returning void. The result is a non-const temporary, so indexing a missing
    // key yields null and the caller's comparison fails, instead of the lookup itself.
    Json leer(const QString& ruta) {
        const Recibida recibida = con("GET", ruta);
        EXPECT_EQ(recibida.status, 200) << ruta.toStdString();
        return recibida.cuerpo;
    }
    // A POST of raw bytes, as the panel uploads a file.
    Recibida subir(const QString& ruta, const QByteArray& bytes, const QByteArray& tipo) {
        // The file's name travels in the query of the route, as in ?filename=tarifas.pdf, while
        // the body holds nothing but the bytes.
        return subirBytes(QStringLiteral("/api/admin/") + ruta, bytes, tipo, token_);
    }

    // Keeps the order of the list, so comparing the result checks order as well as content. The
    // key can be another text field, such as "kind". An item without the key gives an empty
    // string; a value that is not text throws.
    static std::vector<std::string> ids(const Json& items, const char* clave = "id") {
        std::vector<std::string> hallados;
        for (const Json& item : items) {
            hallados.push_back(item.value(clave, ""));
        }
        return hallados;
    }
    // Returns a copy of the first match, or null when there is none. Indexing that null by a key
    // gives null again, so a missing row fails an equality check; tests of a removal ask is_null()
    // instead.
    static Json porId(const Json& items, const std::string& id, const char* clave = "id") {
        for (const Json& item : items) {
            if (item.value(clave, "") == id) {
                return item;
            }
        }
        return nullptr;
    }

    using Ids = std::vector<std::string>;

    // Throws when the value is not a string, null included, which ends the test as a failure. The
    // text is taken as UTF-8, so accents survive.
    static QString textoDeJson(const Json& valor) {
        return QString::fromStdString(valor.get<std::string>());
    }

    // Sent by con() and subir(). Calls to pedir() have to pass it themselves, and one leaves it
    // out on purpose.
    QByteArray token_;
};

// The entries add up along the test: three seeded, one created, one proposal approved and one
// imported make the six of the export.
TEST_F(NegocioDemoTest, QuestionsAddedApprovedAndImportedShowInTheListItsExportAndCategories) {
    // The caller chooses the id by sending "_id", and it comes back as "id". Json::array() is
    // spelled out because empty braces would not give an empty list. "source" and "approved" are
    // not sent: the service fills them in.
    const Recibida creada = con("POST", "faqs",
                                {{"_id", "faq-pago"},
                                 {"question", "¿Cómo puedo pagar?"},
                                 {"answer", "Efectivo, tarjeta o transferencia."},
                                 {"keywords", {"pago"}},
                                 {"channels", Json::array()},
                                 {"isActive", true},
                                 {"priority", 0},
                                 {"category", "Pagos"}});
    ASSERT_EQ(creada.status, 200);
    EXPECT_EQ(creada.cuerpo["data"]["id"], "faq-pago");
    EXPECT_EQ(creada.cuerpo["data"]["source"], "manual");
    EXPECT_EQ(creada.cuerpo["data"]["approved"], true);

    const Json lista = leer("faqs?page=1&limit=20");
    // The new question comes first, ahead of the seeded ones, which keep their order.
    EXPECT_EQ(ids(lista["data"]), (Ids{"faq-pago", "faq-1", "faq-2", "faq-3"}));
    EXPECT_EQ(lista["meta"]["total"], 4);
    EXPECT_EQ(leer("faqs/faq-pago")["data"]["category"], "Pagos");
    EXPECT_EQ(con("PATCH", "faqs/faq-1/status", {{"isActive", false}}).status, 200);
    EXPECT_EQ(leer("faqs/faq-1")["data"]["isActive"], false);

    // A proposal approved joins the list; one discarded is gone.
    EXPECT_EQ(con("POST", "faqs/prop-1/approve").status, 200);
    EXPECT_EQ(con("DELETE", "faqs/prop-2").status, 200);
    // The query approved=false lists the pending proposals. It is empty because the two seeded
    // ones have just been approved and deleted.
    EXPECT_TRUE(leer("faqs?approved=false&limit=100")["data"].empty());
    EXPECT_EQ(porId(leer("faqs?page=1&limit=20")["data"], "prop-1")["isActive"], true);

    // Known by their wording: skipped, then overwritten.
    const Json repetida = {{"question", " ¿cuánto cuesta la consulta? "}, {"answer", "Son $40."}};
    const Json nueva = {{"question", "¿Hay parqueadero?"}, {"answer", "Sí, en el subsuelo."}};
    const Recibida saltando =
        con("POST", "faqs/import",
            {{"items", {repetida, nueva, {{"question", ""}}}}, {"onDuplicate", "skip"}});
    ASSERT_EQ(saltando.status, 200);
    // Of three items one is created, the parking question, and two are skipped: the repeated one
    // and the one with an empty question. An empty question therefore does not make the whole
    // import fail.
    EXPECT_EQ(saltando.cuerpo["data"],
              Json({{"created", 1}, {"skipped", 2}, {"total", 3}, {"updated", 0}}));
    const Recibida encima =
        con("POST", "faqs/import", {{"items", {repetida}}, {"onDuplicate", "overwrite"}});
    // Overwriting changes the answer of the existing entry and adds no row, which is why the
    // export below has six entries and not seven.
    EXPECT_EQ(encima.cuerpo["data"]["updated"], 1);
    EXPECT_EQ(leer("faqs/faq-3")["data"]["answer"], "Son $40.");

    const Json exportadas = leer("faqs/export")["data"];
    EXPECT_EQ(exportadas.size(), 6u);
    // The totals add up to four while the list holds six entries, so two of them are counted under
    // no category.
    EXPECT_EQ(leer("faqs/categories")["data"],
              Json::parse(R"([{"category":"Atención","total":2},{"category":"Pagos","total":1},
                              {"category":"Precios","total":1}])"));
}

// A job is started by a POST that answers its id, and is then read by that id. The first read
// already expects "hecho", so there is no waiting or polling here.
TEST_F(NegocioDemoTest, TheAgentsJobsAreReadableAndLeaveProposalsToApprove) {
    const Recibida alta = con("POST", "agentes/alta",
                              {{"urls", {"https://consultorio.ec/preguntas"}},
                               {"texto", "¿Atienden feriados?\nSolo con cita previa."}});
    ASSERT_EQ(alta.status, 200);
    const Json trabajo = leer("agentes/trabajos/" + textoDeJson(alta.cuerpo["data"]["id"]));
    EXPECT_EQ(trabajo["data"]["estado"], "hecho");
    EXPECT_EQ(trabajo["data"]["resultado"]["propuestas"], 2);
    // Two proposals from this job join the two seeded ones, which makes four. The size is asserted
    // before indexing, since reading past the end of a const Json is undefined.
    const Json propuestas = leer("faqs?approved=false&limit=100")["data"];
    ASSERT_EQ(propuestas.size(), 4u);
    EXPECT_EQ(propuestas[1]["question"], "¿Atienden feriados?");
    EXPECT_EQ(propuestas[1]["source"], "agente");
    // The plain list still has its three seeded questions: proposals stay out of it until they are
    // approved.
    EXPECT_EQ(leer("faqs?page=1&limit=20")["data"].size(), 3u);

    const Recibida revision = con("POST", "agentes/revision");
    ASSERT_EQ(revision.status, 200);
    const QString id = textoDeJson(revision.cuerpo["data"]["id"]);
    EXPECT_EQ(leer("agentes/trabajos/" + id)["data"]["estado"], "hecho");
    // The review can be read in two ways: as a job by its id, and here as the latest result, next
    // to a flag telling whether one is being prepared.
    const Json ultima = leer("agentes/revision")["data"];
    EXPECT_EQ(ultima["generando"], false);
    EXPECT_EQ(ultima["ultima"]["resultado"]["estadisticas"]["conversaciones"], 48);
    EXPECT_EQ(con("GET", "agentes/trabajos/otro").status, 404);
}

// Seven seeded options, five at the top and two below opt-cita, are the base of the positions and
// counts expected here.
TEST_F(NegocioDemoTest, TheMenuKeepsItsOptionsOrderAndAttachments) {
    ASSERT_EQ(con("PUT", "menu", {{"welcomeMessage", "¡Hola!"}, {"menuEnabled", false}}).status,
              200);
    const Recibida creada = con("POST", "menu/options",
                                {{"_id", "opt-pagos"},
                                 {"label", "Pagos"},
                                 {"reply", "Aceptamos tarjeta."},
                                 {"isActive", true},
                                 {"frases", Json::array()}});
    ASSERT_EQ(creada.status, 200);
    // Positions start at 0 and a new option goes to the end, so after five at the top level this
    // one gets 5.
    EXPECT_EQ(creada.cuerpo["data"]["position"], 5);
    const Recibida hija =
        con("POST", "menu/options",
            {{"label", "Urgencia"}, {"reply", "Llama."}, {"parentId", "opt-cita"}});
    // Counted among its siblings: opt-cita already has two options below it, at 0 and 1.
    EXPECT_EQ(hija.cuerpo["data"]["position"], 2);
    EXPECT_EQ(con("PUT", "menu/options/opt-pagos", {{"label", "Formas de pago"}}).status, 200);
    // One list mixes both levels, yet positions are numbered per parent: opt-pagos gets 0 and
    // opt-cita 1 at the top, while opt-cita-control gets 0 below opt-cita.
    EXPECT_EQ(
        con("PUT", "menu/order", {{"ids", {"opt-pagos", "opt-cita", "opt-cita-control"}}}).status,
        200);

    Json menu = leer("menu")["data"];
    EXPECT_EQ(menu["welcomeMessage"], "¡Hola!");
    EXPECT_EQ(menu["menuEnabled"], false);
    EXPECT_EQ(menu["options"].size(), 9u);
    EXPECT_EQ(porId(menu["options"], "opt-pagos")["label"], "Formas de pago");
    EXPECT_EQ(porId(menu["options"], "opt-pagos")["position"], 0);
    EXPECT_EQ(porId(menu["options"], "opt-cita")["position"], 1);
    EXPECT_EQ(porId(menu["options"], "opt-cita-control")["position"], 0);

    const QByteArray pdf = "%PDF-1.4 indicaciones";
    const Recibida archivo = subir("menu/options/opt-pagos/attachments/file?filename=tarifas.pdf",
                                   pdf, "application/pdf");
    ASSERT_EQ(archivo.status, 200);
    EXPECT_EQ(con("POST", "menu/options/opt-pagos/attachments/link",
                  {{"title", "Tarifas"}, {"url", "https://consultorio.ec/tarifas"}})
                  .status,
              200);
    EXPECT_EQ(con("POST", "menu/options/opt-pagos/attachments/ubicacion",
                  {{"title", "Caja"}, {"latitud", -0.18}, {"longitud", -78.46}})
                  .status,
              200);
    // The attachments come back in the order they were added, and the count on the option covers
    // the three kinds together.
    EXPECT_EQ(ids(leer("menu/options/opt-pagos/attachments")["data"], "kind"),
              (Ids{"file", "link", "ubicacion"}));
    EXPECT_EQ(porId(leer("menu")["data"]["options"], "opt-pagos")["attachmentCount"], 3);
    // The address in the answer is already a full path, so it goes to pedir() as it is; con()
    // would add the prefix a second time. Type and bytes must return just as they were uploaded.
    const auto [estado, tipo, bytes] =
        pedir("GET", textoDeJson(archivo.cuerpo["data"]["url"]), token_);
    EXPECT_EQ(estado, 200);
    EXPECT_EQ(tipo, "application/pdf");
    EXPECT_EQ(bytes, pdf);
    // The seeded attachment is checked by its PDF signature alone, as its content is not known to
    // the test.
    const auto [estadoMuestra, tipoMuestra, muestra] =
        pedir("GET", "/api/admin/menu/attachments/adj-1/file", token_);
    EXPECT_TRUE(muestra.startsWith("%PDF-")) << estadoMuestra << tipoMuestra.toStdString();

    const QString adjunto = textoDeJson(archivo.cuerpo["data"]["id"]);
    EXPECT_EQ(con("DELETE", "menu/attachments/" + adjunto).status, 200);
    EXPECT_EQ(porId(leer("menu")["data"]["options"], "opt-pagos")["attachmentCount"], 2);
    // Element 0 of what pedir() returns is the status. The file has to go together with its entry,
    // not merely drop out of the count.
    EXPECT_EQ(std::get<0>(pedir("GET", "/api/admin/menu/attachments/" + adjunto + "/file", token_)),
              404);

    // An option goes with those below it.
    EXPECT_EQ(con("DELETE", "menu/options/opt-cita").status, 200);
    // Nine options less opt-cita and the three below it, the new "Urgencia" among them, leave
    // five. opt-pagos comes last although the reordering gave it position 0, so do not read a
    // position from the order of the rows.
    EXPECT_EQ(ids(leer("menu")["data"]["options"]),
              (Ids{"opt-precios", "opt-ubicacion", "opt-horario", "opt-seguros", "opt-pagos"}));
}

// Follows three seeded messages of the queue: q-1 is cancelled, q-2 is made due and sent, and q-3
// was sent beforehand.
TEST_F(NegocioDemoTest, AutomationsAndTheirQueue) {
    // Creating one used to leave a single object where the list was: "Sin automatizaciones".
    const Recibida creada = con("POST", "automations",
                                {{"_id", "a-3"},
                                 {"name", "Bienvenida"},
                                 {"triggerEvent", "signup"},
                                 {"delayDays", 0},
                                 {"sendAtHour", 10},
                                 {"message", "Hola"},
                                 {"channels", {"whatsapp"}},
                                 {"isActive", true}});
    ASSERT_EQ(creada.status, 200);
    // A new automation goes in front of the seeded ones, as the questions do.
    EXPECT_EQ(ids(leer("automations")["data"]), (Ids{"a-3", "a-1", "a-2"}));
    EXPECT_EQ(leer("automations")["data"][0]["createdAt"], creada.cuerpo["data"]["createdAt"]);

    // Cancelling keeps the message in the queue with the status "cancelled", which the read below
    // relies on to find it.
    EXPECT_EQ(con("DELETE", "automations/queue/q-1").status, 200);
    // A message already sent can no longer be cancelled: 409, and its status stays "sent".
    EXPECT_EQ(con("DELETE", "automations/queue/q-3").status, 409);
    // Nothing of the samples is due yet; a message whose time has come goes out once.
    EXPECT_EQ(con("POST", "automations/queue/run").cuerpo["data"]["sent"], 0);
    // Moving the time an hour back makes q-2 due without waiting. The text is UTC with
    // milliseconds, the format used for the other times in these tests.
    const QString antes =
        QDateTime::currentDateTimeUtc().addSecs(-3600).toString(Qt::ISODateWithMs);
    ASSERT_EQ(con("PUT", "automations/queue/q-2", {{"sendAt", antes.toStdString()}}).status, 200);
    EXPECT_EQ(con("POST", "automations/queue/run").cuerpo["data"]["sent"], 1);
    const Json cola = leer("automations/queue")["data"];
    EXPECT_EQ(porId(cola, "q-1")["status"], "cancelled");
    EXPECT_EQ(porId(cola, "q-2")["status"], "sent");
    EXPECT_TRUE(porId(cola, "q-2")["sentAt"].is_string());
    EXPECT_EQ(porId(cola, "q-3")["status"], "sent");
    // A second run finds nothing, although the time of q-2 is still in the past: being sent takes
    // it out of what is due.
    EXPECT_EQ(con("POST", "automations/queue/run").cuerpo["data"]["sent"], 0);
}

// The board is read once at the end, so it has to show the sum of the writes before it, including
// that the refused one left no trace.
TEST_F(NegocioDemoTest, StatusesChangeLeaveAndTheirRemindersAreMarkedDone) {
    const Recibida cambiado = con("PUT", "status/st-2",
                                  {{"frequency", "weekly"},
                                   {"weekdays", {2, 5}},
                                   {"hour", 8},
                                   {"minute", 0},
                                   {"isActive", true}});
    ASSERT_EQ(cambiado.status, 200);
    // The sentence is built from the numbers: weekdays 2 and 5 give martes and viernes, hour 8 and
    // minute 0 give 08:00.
    EXPECT_EQ(cambiado.cuerpo["data"]["schedule"], "Cada martes y viernes a las 08:00");
    // An hour beyond the day is refused, and the schedule read below is still the one from the
    // write before.
    EXPECT_EQ(con("PUT", "status/st-2", {{"hour", 25}}).status, 400);
    EXPECT_EQ(con("DELETE", "status/st-3").status, 200);
    EXPECT_EQ(con("POST", "status/reminders/rec-1/done").status, 200);
    // A reminder can be marked once; afterwards it is no longer pending and its id answers 404.
    EXPECT_EQ(con("POST", "status/reminders/rec-1/done").status, 404);

    const Json tablero = leer("status");
    EXPECT_EQ(ids(tablero["data"]), (Ids{"st-1", "st-2"}));
    EXPECT_EQ(tablero["data"][1]["schedule"], "Cada martes y viernes a las 08:00");
    // The title was not part of the write, so it has to survive it: fields left out are kept.
    EXPECT_EQ(tablero["data"][1]["title"], "Consejo del día");
    EXPECT_TRUE(tablero["meta"]["pending"].empty());
    // Nothing here writes to st-1 directly; its last run is recent because its reminder was marked
    // done. The margin of 60 seconds allows for a slow run.
    EXPECT_GT(
        QDateTime::fromString(textoDeJson(tablero["data"][0]["lastRunAt"]), Qt::ISODateWithMs),
        QDateTime::currentDateTimeUtc().addSecs(-60));
}

TEST_F(NegocioDemoTest, AreasCountTheirContactsAndCampaignsGoOutToTheirReach) {
    const Recibida area = con("POST", "listas", {{"nombre", "Nuevos"}});
    ASSERT_EQ(area.status, 200);
    const QString id = textoDeJson(area.cuerpo["data"]["id"]);
    EXPECT_TRUE(leer("listas/" + id + "/contactos")["data"].empty());
    const Recibida agregados = con("POST", "listas/" + id + "/contactos",
                                   {{"conversationIds", {"c-111", "c-126", "c-101", "c-999"}}});
    // Four ids are sent and three are added: c-999 is left out of the count and does not make the
    // request fail.
    EXPECT_EQ(agregados.cuerpo["data"]["agregados"], 3);
    EXPECT_EQ(porId(leer("listas")["data"], id.toStdString())["cuantos"], 3);
    // Belonging to an area and being reachable are counted apart: three contacts, two of them
    // reachable. Once c-101 is removed one remains, so c-101 was one of the two.
    EXPECT_EQ(porId(leer("listas")["data"], id.toStdString())["alcanzables"], 2);
    // This DELETE carries a body, which names the contacts to take out; the area itself stays.
    EXPECT_EQ(con("DELETE", "listas/" + id + "/contactos", {{"conversationIds", {"c-101"}}}).status,
              200);
    EXPECT_EQ(ids(leer("listas/" + id + "/contactos")["data"], "conversationId"),
              (Ids{"c-111", "c-126"}));
    EXPECT_EQ(porId(leer("listas")["data"], id.toStdString())["alcanzables"], 1);
    EXPECT_EQ(con("DELETE", "listas/" + id).status, 200);
    EXPECT_EQ(ids(leer("listas")["data"]), (Ids{"l-1", "l-2", "l-3"}));

    const Recibida campana =
        con("POST", "campanas",
            {{"nombre", "Chequeo"}, {"mensaje", "Ven"}, {"listaIds", {"l-1", "l-3"}}});
    ASSERT_EQ(campana.status, 200);
    const QString k = "campanas/" + textoDeJson(campana.cuerpo["data"]["id"]);
    // The escape ends after 89 because P is not a hexadecimal digit, so the bytes are 0x89
    // followed by PNG.
    EXPECT_EQ(subir(k + "/archivo?filename=afiche.png", "\x89PNG", "image/png").status, 200);
    // The sender states the reach being confirmed, 8 here, the same number that the campaign then
    // shows as pending. The four skipped are counted apart from it.
    EXPECT_EQ(con("POST", k + "/enviar", {{"confirmoAlcance", 8}}).status, 200);
    Json enviada = leer("campanas")["data"][0];
    EXPECT_EQ(enviada["estado"], "enviando");
    EXPECT_EQ(enviada["pendientes"], 8);
    EXPECT_EQ(enviada["saltados"], 4);
    EXPECT_EQ(enviada["archivo"]["nombre"], "afiche.png");
    EXPECT_EQ(con("POST", k + "/detener").status, 200);
    EXPECT_EQ(leer("campanas")["data"][0]["estado"], "detenida");
    // Stopping works while the campaign is going out; once it is stopped, a second call is a
    // conflict.
    EXPECT_EQ(con("POST", k + "/detener").status, 409);
    EXPECT_EQ(con("POST", "campanas/k-1/enviar", {{"confirmoAlcance", 1}}).status, 409);
}

// Writes to several channels come first and a single read then checks them together, so a write
// that disturbed another channel would show.
TEST_F(NegocioDemoTest, ChannelsConnectDisconnectAndKeepTheirTemplatesAndProfile) {
    EXPECT_EQ(con("PATCH", "channels/telegram", {{"isEnabled", true}}).status, 200);
    const Recibida facebook = con("PUT", "channels/facebook",
                                  {{"pageToken", "EAAB"}, {"pageId", "123"}, {"appSecret", "s"}});
    ASSERT_EQ(facebook.status, 200);
    EXPECT_EQ(facebook.cuerpo["data"]["pageName"], "Consultorio Demo");
    EXPECT_EQ(con("PUT", "channels/instagram", Json::object()).cuerpo["data"]["usuario"],
              "consultorio_demo");
    EXPECT_EQ(con("DELETE", "channels/whatsapp").status, 200);
    EXPECT_EQ(con("PUT", "channels/web/tienda", {{"encendido", false}}).status, 200);

    const Json canales = leer("channels");
    EXPECT_EQ(porId(canales["data"], "telegram")["isEnabled"], true);
    EXPECT_EQ(porId(canales["data"], "facebook")["isConnected"], true);
    EXPECT_EQ(porId(canales["data"], "facebook")["publicRef"], "Consultorio Demo");
    EXPECT_EQ(porId(canales["data"], "whatsapp")["isConnected"], false);
    // Disconnecting WhatsApp leaves its row in place, marked as not connected, so there are still
    // six channels.
    EXPECT_EQ(canales["data"].size(), 6u);
    EXPECT_EQ(canales["meta"]["tiendaChat"]["encendido"], false);
    EXPECT_EQ(canales["meta"]["tiendaChat"]["hayTienda"], true);
    // The token goes in but must not come back out. contains() is also false on a null, so this
    // check means something only because the lines above have found the facebook row.
    EXPECT_FALSE(porId(canales["data"], "facebook").contains("pageToken"));

    EXPECT_EQ(con("PUT", "channels/plantillas/recordatorio",
                  {{"nombre", "aviso_de_cita"},
                   {"idioma", "es"},
                   {"categoria", "utility"},
                   {"activa", true}})
                  .status,
              200);
    EXPECT_EQ(leer("channels/plantillas")["data"][0]["nombre"], "aviso_de_cita");
    // The suggestion is given beside the stored templates, outside "data".
    EXPECT_EQ(leer("channels/plantillas")["sugerida"]["idioma"], "es");
    EXPECT_EQ(con("DELETE", "channels/plantillas/recordatorio").status, 200);
    EXPECT_TRUE(leer("channels/plantillas")["data"].empty());
    // Asking for a template leaves it PENDING, and from then on it cannot be created again: the
    // state says so and a second request gets 409. The wait is per template, since recordatorio
    // can still be requested afterwards.
    const Recibida pedida = con("POST", "channels/plantillas/contacto/crear");
    EXPECT_EQ(pedida.cuerpo["data"]["estado"], "PENDING");
    const Json estado = leer("channels/plantillas/contacto/estado");
    EXPECT_EQ(estado["data"]["estado"], "PENDING");
    EXPECT_EQ(estado["puedeCrearse"], false);
    EXPECT_FALSE(estado["texto"].get<std::string>().empty());
    EXPECT_EQ(con("POST", "channels/plantillas/contacto/crear").status, 409);
    EXPECT_EQ(con("POST", "channels/plantillas/recordatorio/crear").cuerpo["data"]["nombre"],
              "recordatorio_de_cita");

    EXPECT_EQ(con("PUT", "channels/whatsapp/perfil", {{"lema", "Sin esperas"}}).status, 200);
    // Makes a real PNG in memory. What its pixels hold does not matter, because the download is
    // compared with these same bytes.
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    QImage(4, 4, QImage::Format_RGB32).save(&buffer, "PNG");
    const Recibida foto = subir("channels/whatsapp/perfil/foto", png, "image/png");
    ASSERT_EQ(foto.status, 200);
    const Json perfil = leer("channels/whatsapp/perfil")["data"];
    EXPECT_EQ(perfil["lema"], "Sin esperas");
    EXPECT_EQ(perfil["rubros"].size(), 6u);
    EXPECT_EQ(perfil["fotoUrl"], foto.cuerpo["data"]["fotoUrl"]);
    // Read as the panel reads the files the service hands out: without the session.
    ASSERT_TRUE(textoDeJson(perfil["fotoUrl"]).startsWith("/archivos/"));
    const auto [visto, tipo, bytes] = pedir("GET", textoDeJson(perfil["fotoUrl"]));
    EXPECT_EQ(tipo, "image/png");
    EXPECT_EQ(bytes, png);

    // These answer an address to continue at, not a result, so the check stops at its being an
    // https one.
    for (const char* enlace :
         {"channels/meta/inicio", "channels/whatsapp/registro", "channels/tiktok/inicio"}) {
        EXPECT_TRUE(leer(enlace)["data"]["url"].get<std::string>().starts_with("https://"))
            << enlace;
    }
}

// Sends partial or contrary values on purpose, to see which fields the service keeps for itself.
TEST_F(NegocioDemoTest, SettingsThePauseAndTheCallsKeepWhatTheServiceOwns) {
    const Json antes = leer("settings")["data"];
    ASSERT_EQ(
        con("PUT", "settings", {{"businessName", "Consultorio Paz"}, {"iaEnabled", false}}).status,
        200);
    const Json ajustes = leer("settings")["data"];
    EXPECT_EQ(ajustes["businessName"], "Consultorio Paz");
    EXPECT_EQ(ajustes["persona"], antes["persona"]);
    // Compared as text, which works because times in one fixed ISO format sort in the order of
    // time.
    EXPECT_GT(ajustes["updatedAt"].get<std::string>(), antes["updatedAt"].get<std::string>());

    ASSERT_EQ(con("PUT", "settings/pausa", {{"minutos", 30}}).status, 200);
    Json pausa = leer("settings/pausa")["data"];
    EXPECT_EQ(pausa["pausado"], true);
    EXPECT_FALSE(pausa["quien"].get<std::string>().empty());
    // Half an hour is 1800 seconds; the tolerance of 60 covers the time that passes between the
    // write and this line.
    const qint64 faltan = QDateTime::currentDateTimeUtc().secsTo(
        QDateTime::fromString(textoDeJson(pausa["hasta"]), Qt::ISODateWithMs));
    EXPECT_NEAR(faltan, 30 * 60, 60);
    // A null "minutos" has two meanings: with "sinFin" the pause has no end and "hasta" is null,
    // while alone, as below, it ends the pause. The reads that follow check both.
    con("PUT", "settings/pausa", {{"minutos", nullptr}, {"sinFin", true}});
    pausa = leer("settings/pausa")["data"];
    EXPECT_EQ(pausa["pausado"], true);
    EXPECT_TRUE(pausa["hasta"].is_null());
    con("PUT", "settings/pausa", {{"minutos", nullptr}});
    EXPECT_EQ(leer("settings/pausa")["data"]["pausado"], false);

    const Recibida llamadas = con("PUT", "llamadas/ajustes",
                                  {{"activo", false},
                                   {"horario", Json::array()},
                                   {"zona", "America/Guayaquil"},
                                   {"puedeCambiar", false}});
    ASSERT_EQ(llamadas.status, 200);
    EXPECT_EQ(llamadas.cuerpo["data"]["metaEstado"], "aplicado");
    const Json suyas = leer("llamadas/ajustes")["data"];
    EXPECT_EQ(suyas["activo"], false);
    // The write sent false for this field, yet it reads true: it reports a permission, and the
    // panel cannot change it by sending it back.
    EXPECT_EQ(suyas["puedeCambiar"], true);
    EXPECT_EQ(suyas["puedeContestar"], true);
}

TEST_F(NegocioDemoTest, ErasingWhatASearchFindsAnswersItsCountsAndIsRecorded) {
    // The confirmation must match the search exactly; a missing accent is enough for a 422.
    EXPECT_EQ(con("POST", "privacidad/borrar", {{"q", "María"}, {"confirmacion", "Maria"}}).status,
              422);
    const Recibida borrado =
        con("POST", "privacidad/borrar",
            {{"q", "María"}, {"confirmacion", "María"}, {"motivo", "Lo pidió"}});
    ASSERT_EQ(borrado.status, 200);
    EXPECT_EQ(borrado.cuerpo["data"]["mensajes"], 14);
    const Json filas = leer("privacidad/borrados")["data"];
    // One seeded record and this one, with the newest first.
    ASSERT_EQ(filas.size(), 2u);
    EXPECT_EQ(filas[0]["mensajes"], 14);
    EXPECT_EQ(filas[0]["citasAnonimas"], 2);
    EXPECT_EQ(filas[0]["motivo"], "Lo pidió");
    // The record is expected to carry a mark of six lowercase hexadecimal digits.
    EXPECT_EQ(filas[0]["huella"].get<std::string>().size(), 6u);
    EXPECT_EQ(filas[0]["huella"].get<std::string>().find_first_not_of("0123456789abcdef"),
              std::string::npos);
    // The query is the same name, in small letters and percent-encoded as UTF-8. It finds no
    // messages now, while the other search below still finds its 14, so the erasure went no
    // further than its match.
    EXPECT_EQ(leer("privacidad/buscar?q=mar%C3%ADa")["data"]["mensajes"], 0);
    EXPECT_EQ(leer("privacidad/buscar?q=Pedro")["data"]["mensajes"], 14);
}

TEST_F(NegocioDemoTest, ADoctorOfTheAgendaGetsAnAccount) {
    // Name and role are not sent: they come from the agenda's entry p2. The address is stored in
    // small letters.
    const Recibida cuenta =
        con("POST", "users/para-ficha",
            {{"profesionalId", "p2"}, {"email", "Luis@Marvessa.ec"}, {"password", "segura123"}});
    ASSERT_EQ(cuenta.status, 200);
    const Json usuario = porId(leer("users?page=1&limit=50")["data"],
                               cuenta.cuerpo["data"]["id"].get<std::string>());
    EXPECT_EQ(usuario["name"], "Dr. Luis Paredes");
    EXPECT_EQ(usuario["role"], "medico");
    EXPECT_EQ(usuario["email"], "luis@marvessa.ec");
    EXPECT_FALSE(usuario.contains("password"));
    EXPECT_EQ(leer("users")["meta"]["total"], 6);
    EXPECT_EQ(porId(leer("agenda")["data"]["profesionales"], "p2")["tieneCuenta"], true);
    // The conflict lies in the entry and not in the address: p2 already has an account, so a
    // different address does not help.
    EXPECT_EQ(
        con("POST", "users/para-ficha",
            {{"profesionalId", "p2"}, {"email", "otro@marvessa.ec"}, {"password", "segura123"}})
            .status,
        409);
}

TEST_F(NegocioDemoTest, TheTeamsWritesShowOnTheNextRead) {
    const Recibida nueva = con("POST", "users",
                               {{"name", "Elena Vera"},
                                {"email", " Elena@Marvessa.ec"},
                                {"password", "clave1234"},
                                {"role", "agent"},
                                {"especialidades", Json::array()}});
    ASSERT_EQ(nueva.status, 200);
    const std::string id = nueva.cuerpo["data"]["id"].get<std::string>();
    Json lista = leer("users?page=1&limit=50");
    EXPECT_EQ(lista["data"][0]["id"], id) << "a new account comes first";
    EXPECT_FALSE(lista["data"][0].contains("password"));
    EXPECT_EQ(lista["meta"]["total"], 6);

    // The id is the one the service gave, as this account was created without sending one.
    ASSERT_EQ(con("PUT", "users/" + QString::fromStdString(id),
                  {{"name", "Elena Vera"}, {"role", "admin"}, {"isActive", false}})
                  .status,
              200);
    EXPECT_EQ(porId(leer("users")["data"], id)["role"], "admin");
    EXPECT_EQ(porId(leer("users")["data"], id)["isActive"], false);
    // Five characters are too few for a password, so the answer is 422.
    EXPECT_EQ(
        con("POST", "users/" + QString::fromStdString(id) + "/password", {{"password", "corta"}})
            .status,
        422);
    EXPECT_EQ(con("POST", "users/usr-demo-9/cerrar-sesiones").status, 200);

    // The doctor's removal cancels the appointments its preview counts.
    EXPECT_EQ(leer("users/usr-demo-10/baja")["data"]["citasFuturas"], 2);
    // The count from the preview is sent back as a confirmation, and "transferirA" is a list
    // pairing a specialty with whoever takes it over. Of the two appointments cancelled one person
    // was notified and one is left to be called, so the two figures add up to the total.
    const Recibida baja =
        con("DELETE", "users/usr-demo-10",
            {{"confirmoCitas", 2},
             {"transferirA", {{{"especialidadId", "esp-3"}, {"profesionalId", "usr-demo-1"}}}}});
    ASSERT_EQ(baja.status, 200);
    EXPECT_EQ(baja.cuerpo["data"]["canceladas"], 2);
    EXPECT_EQ(baja.cuerpo["data"]["avisados"], 1);
    EXPECT_EQ(baja.cuerpo["data"]["hayQueLlamar"].size(), 1u);
    EXPECT_TRUE(porId(leer("users")["data"], "usr-demo-10").is_null());
    EXPECT_EQ(con("DELETE", "users/usr-demo-1", Json::object()).status, 403) << "oneself";
}

// Writes the service refuses change nothing.
TEST_F(NegocioDemoTest, RefusedWritesAnswerTheirStatus) {
    // In these rows 400 goes with a value of the wrong type, such as "no" for a boolean; 422 with
    // one that is missing, blank, negative or otherwise unacceptable; 404 with an unknown target,
    // and 409 with a state that does not allow the change.
    const struct {
        const char* metodo;
        const char* ruta;
        Json cuerpo;
        int status;
    } casos[] = {
        {"POST", "faqs", {{"question", " "}, {"answer", "x"}}, 422},
        {"PATCH", "faqs/faq-1/status", {{"isActive", "no"}}, 400},
        {"POST", "faqs/nadie/approve", nullptr, 404},
        {"POST", "faqs/import", {{"items", "todas"}}, 400},
        {"POST", "agentes/alta", {{"urls", Json::array()}}, 422},
        {"POST", "menu/options", {{"label", "Hijo"}, {"parentId", "nadie"}}, 404},
        {"PUT", "menu/options/nadie", {{"label", "x"}}, 404},
        {"POST", "menu/options/opt-cita/attachments/link", {{"title", "x"}}, 422},
        {"DELETE", "menu/attachments/nadie", nullptr, 404},
        {"DELETE", "automations/queue/nadie", nullptr, 404},
        {"DELETE", "status/nadie", nullptr, 404},
        {"POST", "listas", {{"nombre", ""}}, 422},
        {"POST", "listas/nadie/contactos", {{"conversationIds", {"c-101"}}}, 404},
        {"POST", "campanas", {{"nombre", "x"}, {"mensaje", "y"}, {"listaIds", {"nadie"}}}, 422},
        {"POST", "campanas/k-2/detener", nullptr, 409},
        {"PUT", "channels/telegram", {{"botToken", ""}}, 422},
        {"PUT", "channels/tiktok", Json::object(), 404},
        {"DELETE", "channels/web", nullptr, 409},
        {"PUT", "channels/web/tienda", {{"encendido", "sí"}}, 400},
        {"DELETE", "channels/plantillas/recordatorio", nullptr, 200},
        {"DELETE", "channels/plantillas/recordatorio", nullptr, 404},
        {"PUT", "settings/pausa", {{"minutos", -5}}, 422},
        {"PUT", "llamadas/ajustes", {{"activo", "sí"}}, 400},
        {"POST",
         "users/para-ficha",
         {{"profesionalId", "p1"}, {"email", "a@b.ec"}, {"password", "12345678"}},
         409},
        {"POST",
         "users/para-ficha",
         {{"profesionalId", "p2"}, {"email", "demo@marvessa.ec"}, {"password", "1"}},
         422},
    };
    // The rows run in order against the same data, and one pair depends on it: the first DELETE of
    // the recordatorio template succeeds with 200 so that the second finds nothing and gets 404. A
    // failing row is named and the rest still run.
    for (const auto& caso : casos) {
        EXPECT_EQ(con(caso.metodo, caso.ruta, caso.cuerpo).status, caso.status)
            << caso.metodo << ' ' << caso.ruta;
    }
    EXPECT_EQ(subir("channels/whatsapp/perfil/foto", "GIF89a", "image/gif").status, 400);
    // These are the seeded sizes, so a refused write that had still added or removed a row would
    // show here.
    EXPECT_EQ(leer("faqs?page=1&limit=20")["data"].size(), 3u);
    EXPECT_EQ(leer("menu")["data"]["options"].size(), 7u);
    EXPECT_EQ(leer("listas")["data"].size(), 3u);
    EXPECT_EQ(leer("campanas")["data"].size(), 4u);
    EXPECT_EQ(leer("users")["data"].size(), 5u);
}

}  // namespace
