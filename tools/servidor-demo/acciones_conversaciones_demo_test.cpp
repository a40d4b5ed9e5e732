/*
 * Changes the demo's data through its routes and checks that what depends on the change agrees
 * afterwards. A conversation test posts an action with the token taken in SetUp, then reads back
 * the detail, the list page, the waiting list or the channel counters. The ids, page numbers and
 * totals expected here come from the sample data, so changing that data means revisiting these
 * numbers. The test of calls needs no sample conversations: it starts from the plain server
 * fixture and writes its own two calls.
 */
#include "servidor_demo_prueba.h"

namespace pruebas_de_conversaciones {

const QString kConversaciones = QStringLiteral("/api/admin/conversations");

// Over the sample data, signed in as the demo's first account.
class ConversacionesDemoTest : public ServidorDemoTest {
protected:
    // The base fixture comes first, then the sample data, and the token last; the helpers below
    // send that token with their requests.
    void SetUp() override {
        ServidorDemoTest::SetUp();
        conLosDatosDeMuestra();
        token_ = entrar();
    }

    // A status other than 200 is recorded but does not stop here, since gtest's ASSERT macros need
    // a function that returns void. The body is returned even then, and a caller's at() may throw
    // on it.
    Json leer(const QString& ruta) {
        const Recibida recibida = enviar("GET", ruta, nullptr, token_);
        EXPECT_EQ(recibida.status, 200) << ruta.toStdString();
        return recibida.cuerpo;
    }

    // Returning by value matters: at() gives a reference into the temporary answer, which is gone
    // once this expression ends.
    Json detalle(const char* id) { return leer(kConversaciones + '/' + id).at("data"); }

    // The item of a conversation in the list page that holds it.
    Json enLaLista(const char* id, int pagina = 1) {
        const Json lista = leer(kConversaciones + "?page=" + QString::number(pagina) + "&limit=30");
        for (const Json& item : lista.at("data")) {
            if (item.at("id") == id) {
                return item;
            }
        }
        // The search covers one page, so a conversation that sits on another page is a failure
        // too. The empty object returned next makes a caller's at() throw, which gtest also
        // reports.
        ADD_FAILURE() << id << " no está en la página " << pagina;
        return Json::object();
    }

    Recibida accion(const char* id, const char* verbo, const Json& cuerpo = nullptr) {
        return enviar("POST", kConversaciones + '/' + id + '/' + verbo, cuerpo, token_);
    }

    // A raw upload, as the panel sends a file.
    Recibida subir(const QString& ruta, const QByteArray& bytes, const QByteArray& tipo) {
        return subirBytes(ruta, bytes, tipo, token_);
    }

    // A set lets a test ask for one id without depending on the order of the waiting list.
    static std::set<std::string> idsDeEspera(const Json& esperando) {
        std::set<std::string> ids;
        for (const Json& entrada : esperando.at("data").at("conversaciones")) {
            ids.insert(entrada.at("id").get<std::string>());
        }
        return ids;
    }

    // A missing channel records no failure here, unlike in enLaLista; it shows up when the
    // caller's at("esperando") or at("sinVer") throws on the empty object.
    static Json porCanal(const Json& canales, const char* canal) {
        for (const Json& item : canales.at("data").at("canales")) {
            if (item.at("channel") == canal) {
                return item;
            }
        }
        return Json::object();
    }

    QByteArray token_;
};

TEST_F(ConversacionesDemoTest, AReplyJoinsTheThreadAndTheConversationTurnsToItsSender) {
    // The length is read before the action so that the checks below are relative: one reply makes
    // it antes + 1, whatever the sample thread holds.
    const std::size_t antes = detalle("c-101").at("messages").size();
    // The sender chooses the id and the time of writing. The id must come back unchanged, and
    // "cuando" must come back as "escritoAt", apart from the "createdAt" of the message.
    const Json cuerpo = {{"text", "Ya la revisé: está bien."},
                         {"id", "m-respuesta"},
                         {"cuando", "2026-12-18T08:00:00.000Z"}};
    const Recibida respuesta = accion("c-101", "reply", cuerpo);
    ASSERT_EQ(respuesta.status, 200);
    EXPECT_EQ(respuesta.cuerpo["data"]["id"], "m-respuesta");

    const Json conversacion = detalle("c-101");
    // A reference into conversacion, which therefore has to stay a named variable while mensajes
    // and nuevo are in use.
    const Json& mensajes = conversacion.at("messages");
    ASSERT_EQ(mensajes.size(), antes + 1);
    const Json& nuevo = mensajes.back();
    EXPECT_EQ(nuevo.at("id"), "m-respuesta");
    EXPECT_EQ(nuevo.at("role"), "agent");
    EXPECT_EQ(nuevo.at("content"), "Ya la revisé: está bien.");
    EXPECT_EQ(nuevo.at("escritoAt"), "2026-12-18T08:00:00.000Z");
    EXPECT_TRUE(
        QDateTime::fromString(QString::fromStdString(nuevo.at("createdAt")), Qt::ISODateWithMs)
            .isValid());
    // Replying also takes the conversation: it goes to "human", stops waiting and is assigned to
    // the signed-in account, with no separate call to "tomar".
    EXPECT_EQ(conversacion.at("status"), "human");
    EXPECT_TRUE(conversacion.at("waitingSince").is_null());
    EXPECT_EQ(conversacion.at("assignedTo"), "usr-demo-1");
    EXPECT_EQ(conversacion.at("assignedToName"), "Ana Salazar");
    // A server message is never one still waiting to go out.
    for (const Json& mensaje : mensajes) {
        EXPECT_FALSE(mensaje.value("pendiente", false)) << mensaje.at("id");
    }

    const Json item = enLaLista("c-101");
    EXPECT_EQ(item.at("lastMessage"), "Ya la revisé: está bien.");
    EXPECT_EQ(item.at("lastMessageAt"), nuevo.at("createdAt"));
    EXPECT_EQ(item.at("noVisto"), false);
    EXPECT_EQ(item.at("status"), "human");
    EXPECT_EQ(item.at("assignedTo"), "usr-demo-1");

    // No longer waiting, and seen.
    EXPECT_FALSE(idsDeEspera(leer(kConversaciones + "/esperando")).contains("c-101"));
    const Json canales = leer(kConversaciones + "/canales");
    // WhatsApp falls to zero while the totals keep one waiting and two unseen, so the reply must
    // not clear the conversations of other channels.
    EXPECT_EQ(porCanal(canales, "whatsapp").at("esperando"), 0);
    EXPECT_EQ(porCanal(canales, "whatsapp").at("sinVer"), 0);
    EXPECT_EQ(canales.at("data").at("esperando"), 1);
    EXPECT_EQ(canales.at("data").at("sinVer"), 2);

    // The same message again adds nothing.
    EXPECT_EQ(accion("c-101", "reply", cuerpo).status, 200);
    EXPECT_EQ(detalle("c-101").at("messages").size(), antes + 1);
}

TEST_F(ConversacionesDemoTest, AReplyOutsideTheChannelsWindowIsRefused) {
    struct Caso {
        const char* id;
        int status;
        // Null when the reply must be accepted; otherwise a piece of the refusal's text. It also
        // decides which thread length is expected below.
        const char* mensaje;
    };
    const Caso casos[] = {
        {"c-107", 400, "24 horas"},  // WhatsApp, window shut
        {"c-111", 400, "7 días"},    // Facebook, shut and no one may answer
        {"c-104", 200, nullptr},     // Facebook, shut but a person may answer until later
        {"c-106", 200, nullptr},     // Telegram: no window
        {"c-102", 200, nullptr},     // Instagram, open
    };
    for (const Caso& caso : casos) {
        const std::size_t antes = detalle(caso.id).at("messages").size();
        // The same id goes to each conversation, yet each accepted reply must lengthen its thread.
        // A repeated id therefore counts only within one conversation: "m-x" in c-104 must not
        // swallow "m-x" in c-106.
        const Recibida respuesta = accion(caso.id, "reply", {{"text", "Hola"}, {"id", "m-x"}});
        EXPECT_EQ(respuesta.status, caso.status) << caso.id;
        const std::size_t despues = detalle(caso.id).at("messages").size();
        if (caso.mensaje) {
            // value() with a default turns a missing "message" into a failed search with the
            // case's id, where at() would throw and end the loop.
            EXPECT_NE(respuesta.cuerpo.value("message", "").find(caso.mensaje), std::string::npos)
                << caso.id;
            EXPECT_EQ(despues, antes) << caso.id;
        } else {
            EXPECT_EQ(despues, antes + 1) << caso.id;
        }
    }
    EXPECT_EQ(accion("c-999", "reply", {{"text", "Hola"}}).status, 404);
    // c-101 can take a reply, as the first test shows, so these two refusals come from the text:
    // only blanks in one, absent in the other.
    EXPECT_EQ(accion("c-101", "reply", {{"text", "  "}}).status, 400);
    EXPECT_EQ(accion("c-101", "reply", {{"id", "m-y"}}).status, 400);

    // The greeting template goes out whatever the window, and takes no one's turn.
    const Recibida saludo = accion("c-107", "saludo");
    ASSERT_EQ(saludo.status, 200);
    const Json cerrada = detalle("c-107");
    EXPECT_EQ(cerrada.at("messages").back().at("role"), "agent");
    EXPECT_NE(
        cerrada.at("messages").back().at("content").get<std::string>().find("Consultorio Demo"),
        std::string::npos);
    EXPECT_EQ(cerrada.at("status"), "closed");
    EXPECT_EQ(enLaLista("c-107").at("lastMessage"), cerrada.at("messages").back().at("content"));
}

TEST_F(ConversacionesDemoTest, ASentFileIsKeptAndServedBackWithoutASession) {
    // Four bytes and 4000 more make 4004, the size that "tamano" must report and the content that
    // must come back byte for byte.
    QByteArray bytes("OggS");
    bytes.append(4000, '\x01');
    const Recibida respuesta =
        subir(kConversaciones + "/c-102/archivos?filename=nota%20de%20voz.ogg&voz=1&id=m-voz",
              bytes, "audio/ogg");
    ASSERT_EQ(respuesta.status, 200);
    const Json archivo = respuesta.cuerpo["data"]["archivo"];
    EXPECT_EQ(archivo.at("tipo"), "audio");
    EXPECT_EQ(archivo.at("mime"), "audio/ogg");
    EXPECT_EQ(archivo.at("nombre"), "nota de voz.ogg");
    EXPECT_EQ(archivo.at("tamano"), bytes.size());
    EXPECT_EQ(archivo.at("disponible"), true);
    const QString url = QString::fromStdString(archivo.at("url"));
    ASSERT_TRUE(url.startsWith(QStringLiteral("/archivos/")));

    // The name holds spaces, so the address is fully encoded before it is requested. No token is
    // passed to pedir, which is the point of this read.
    const auto [status, tipo, servidos] = pedir("GET", QUrl(url).toString(QUrl::FullyEncoded));
    EXPECT_EQ(status, 200);
    EXPECT_EQ(tipo, QStringLiteral("audio/ogg"));
    EXPECT_EQ(servidos, bytes);

    const Json conversacion = detalle("c-102");
    const Json& nuevo = conversacion.at("messages").back();
    EXPECT_EQ(nuevo.at("id"), "m-voz");
    // This upload had no "texto", so the message's content is the paperclip and the decoded file
    // name, and the list shows the same.
    EXPECT_EQ(nuevo.at("content"), "📎 nota de voz.ogg");
    EXPECT_EQ(nuevo.at("archivo").at("url"), archivo.at("url"));
    EXPECT_EQ(conversacion.at("status"), "human");
    EXPECT_EQ(enLaLista("c-102").at("lastMessage"), "📎 nota de voz.ogg");

    // With a text, the text is the message; a photo is a picture.
    const Recibida foto =
        subir(kConversaciones + "/c-106/archivos?filename=placa.png&texto=Su%20placa&id=m-foto",
              QByteArray("\x89PNG\r\n\x1a\n", 8), "image/png");
    ASSERT_EQ(foto.status, 200);
    EXPECT_EQ(foto.cuerpo["data"]["content"], "Su placa");
    EXPECT_EQ(foto.cuerpo["data"]["archivo"]["tipo"], "imagen");

    // Outside the window nothing is kept.
    const Recibida fuera = subir(kConversaciones + "/c-107/archivos?filename=a.pdf&id=m-pdf",
                                 QByteArray("%PDF-1.4"), "application/pdf");
    EXPECT_EQ(fuera.status, 400);
    // This path is made from the refused upload's id and file name; the 404 shows that nothing is
    // served there.
    EXPECT_EQ(std::get<0>(pedir("GET", QStringLiteral("/archivos/enviados/m-pdf/a.pdf"))), 404);
    // The same bytes and type were accepted for c-102 above; what is missing now is the file name.
    EXPECT_EQ(subir(kConversaciones + "/c-102/archivos?id=m-sin", bytes, "audio/ogg").status, 400);
}

TEST_F(ConversacionesDemoTest, TakingReleasingAndHandingBackChangeTheListAndTheDetailAlike) {
    const std::size_t mensajes = detalle("c-102").at("messages").size();
    struct Paso {
        const char* metodo;
        const char* ruta;
        Json cuerpo;
        Json esperado;
    };
    // The order counts, as each step starts from the state the previous one left. Releasing keeps
    // "human" with no one assigned, and only the PATCH, sent to the conversation's own path, gives
    // it back to the bot.
    const Paso pasos[] = {
        {"POST",
         "/tomar",
         nullptr,
         {{"status", "human"},
          {"waitingSince", nullptr},
          {"assignedTo", "usr-demo-1"},
          {"assignedToName", "Ana Salazar"}}},
        {"POST",
         "/soltar",
         nullptr,
         {{"status", "human"}, {"assignedTo", nullptr}, {"assignedToName", nullptr}}},
        {"PATCH", "", {{"status", "bot"}}, {{"status", "bot"}, {"waitingSince", nullptr}}},
    };
    for (const Paso& paso : pasos) {
        const Recibida respuesta =
            enviar(paso.metodo, kConversaciones + "/c-102" + paso.ruta, paso.cuerpo, token_);
        ASSERT_EQ(respuesta.status, 200) << paso.ruta;
        const Json conversacion = detalle("c-102");
        const Json item = enLaLista("c-102");
        // Only the fields named in the step are compared. value() yields null for an absent field
        // as well as for a null one, so either reading may omit "assignedTo" when nobody has it.
        for (const auto& [campo, valor] : paso.esperado.items()) {
            EXPECT_EQ(conversacion.value(campo, Json()), valor) << paso.ruta << ' ' << campo;
            EXPECT_EQ(item.value(campo, Json()), valor) << paso.ruta << ' ' << campo;
        }
        // The thread stays whole.
        EXPECT_EQ(conversacion.at("messages").size(), mensajes) << paso.ruta;
    }
    EXPECT_FALSE(idsDeEspera(leer(kConversaciones + "/esperando")).contains("c-102"));
    EXPECT_EQ(porCanal(leer(kConversaciones + "/canales"), "instagram").at("esperando"), 0);

    // A conversation of the second page changes there.
    ASSERT_EQ(enviar("PATCH", kConversaciones + "/c-114", {{"status", "closed"}}, token_).status,
              200);
    // c-114 is expected on page 2 although enLaLista asks for 30 a page and the whole list has 14,
    // so "limit" does not decide where it is found.
    EXPECT_EQ(enLaLista("c-114", 2).at("status"), "closed");
    EXPECT_EQ(detalle("c-114").at("status"), "closed");
    EXPECT_EQ(detalle("c-114").at("messages").size(), 1u);

    // Seen: off the unseen counters, once.
    for (int vez = 0; vez < 2; ++vez) {
        ASSERT_EQ(accion("c-105", "visto").status, 200);
    }
    EXPECT_EQ(enLaLista("c-105").at("noVisto"), false);
    const Json canales = leer(kConversaciones + "/canales");
    EXPECT_EQ(porCanal(canales, "web").at("sinVer"), 0);
    EXPECT_EQ(canales.at("data").at("sinVer"), 2);

    for (const char* verbo : {"tomar", "soltar", "visto"}) {
        EXPECT_EQ(accion("c-999", verbo).status, 404) << verbo;
    }
}

TEST_F(ConversacionesDemoTest, EveryListedConversationOpensAndIsCopiedWithItsVersion) {
    const Json versiones = leer(kConversaciones + "?todos=1").at("data");
    std::map<std::string, std::string> porId;
    for (const Json& item : versiones) {
        ASSERT_TRUE(item.at("version").is_string());
        porId[item.at("id").get<std::string>()] = item.at("version").get<std::string>();
    }
    // A set, so a conversation repeated on both pages counts once and the size of 14 means 14
    // different ones.
    std::set<std::string> listadas;
    for (int pagina : {1, 2}) {
        const Json lista = leer(kConversaciones + "?page=" + QString::number(pagina));
        for (const Json& item : lista.at("data")) {
            listadas.insert(item.at("id").get<std::string>());
        }
    }
    ASSERT_EQ(listadas.size(), 14u);
    for (const std::string& id : listadas) {
        EXPECT_TRUE(porId.contains(id)) << id;
        const Json conversacion = detalle(id.c_str());
        EXPECT_EQ(conversacion.at("id"), id);
        EXPECT_TRUE(conversacion.at("messages").is_array()) << id;
    }

    const Json copias =
        leer(kConversaciones + "/copias?ids=c-101,c-113,c-nada").at("data").at("copias");
    // Three ids were asked for and two copies come back: the unknown "c-nada" is left out without
    // failing the request, and the others are expected in the order asked.
    ASSERT_EQ(copias.size(), 2u);
    EXPECT_EQ(copias[0].at("conversacion").at("id"), "c-101");
    EXPECT_EQ(copias[1].at("conversacion").at("id"), "c-113");
    // A copy must carry the same version as the full list, or the two could not be compared to
    // tell whether a copy is current.
    EXPECT_EQ(copias[0].at("version"), porId["c-101"]);
    EXPECT_EQ(copias[1].at("conversacion").at("messages").size(), 3u);

    // A change gives a new version to that conversation only.
    ASSERT_EQ(accion("c-110", "reply", {{"text", "Confirmado"}, {"id", "m-v"}}).status, 200);
    std::map<std::string, std::string> despues;
    const Json nuevas = leer(kConversaciones + "?todos=1");
    for (const Json& item : nuevas.at("data")) {
        despues[item.at("id").get<std::string>()] = item.at("version").get<std::string>();
    }
    for (const auto& [id, version] : porId) {
        // Compares two truths: the version changed, and the id is c-110. For c-101 both must be
        // false, for c-110 both true. An id that vanished from the second list reads as an empty
        // version and so counts as changed.
        EXPECT_EQ(despues[id] != version, id == "c-110") << id;
    }
}

TEST_F(ServidorDemoTest, ACallIsAnsweredRefusedAndHungUpWhereThePanelReadsIt) {
    // Written before signing in and before the first request. ll-1 has an "sdp" and a
    // conversation, ll-2 has neither.
    escribirArchivo(raiz_.filePath(QStringLiteral("datos/api/admin/llamadas/activas.json")),
                    R"({"data": [
                         {"id": "ll-1", "estado": "sonando", "nombre": "María Torres",
                          "telefono": "593987654321", "conversationId": "c-101", "sdp": "v=0"},
                         {"id": "ll-2", "estado": "sonando", "nombre": "Luis Paredes",
                          "telefono": "593991112233"}]})");
    const QByteArray token = entrar();
    const QString base = QStringLiteral("/api/admin/llamadas/");
    const auto estado = [&](const char* id) {
        const Recibida leida = enviar("GET", base + id, nullptr, token);
        EXPECT_EQ(leida.status, 200) << id;
        return leida.cuerpo["data"];
    };
    EXPECT_EQ(estado("ll-1").at("estado"), "sonando");

    struct Paso {
        const char* id;
        const char* verbo;
        Json cuerpo;
        int status;
        const char* estado;
    };
    // Each call's steps build on one another. ll-1 goes from "sonando" to "en_curso" to
    // "terminada": answering without an "sdp" is a 400, while an action that its state no longer
    // admits is a 409. ll-2 is refused while ringing, after which it cannot be hung up.
    const Paso pasos[] = {
        {"ll-1", "contestar", nullptr, 400, "sonando"},
        {"ll-1", "contestar", {{"sdp", "v=0 respuesta"}}, 200, "en_curso"},
        {"ll-1", "rechazar", nullptr, 409, "en_curso"},
        {"ll-1", "colgar", nullptr, 200, "terminada"},
        {"ll-1", "contestar", {{"sdp", "v=0"}}, 409, "terminada"},
        {"ll-2", "rechazar", nullptr, 200, "rechazada"},
        {"ll-2", "colgar", nullptr, 409, "rechazada"},
    };
    for (const Paso& paso : pasos) {
        const Recibida respuesta =
            enviar("POST", base + paso.id + '/' + paso.verbo, paso.cuerpo, token);
        EXPECT_EQ(respuesta.status, paso.status) << paso.id << ' ' << paso.verbo;
        // The state is read again after refusals too, since a 400 or 409 must leave the call as it
        // was.
        EXPECT_EQ(estado(paso.id).at("estado"), paso.estado) << paso.id << ' ' << paso.verbo;
    }
    const Json atendida = estado("ll-1");
    // Who answered is still known after hanging up, and "sdp" keeps the value from the file: the
    // one sent with the answer does not replace it.
    EXPECT_EQ(atendida.at("esMia"), true);
    EXPECT_EQ(atendida.at("atendidaPor"), "Ana Salazar");
    EXPECT_EQ(atendida.at("sdp"), "v=0");

    // The watcher's list follows.
    const Json activas = enviar("GET", base + "activas", nullptr, token).cuerpo.at("data");
    // Ended calls stay in the list, in the file's order, so the watcher can see how each one
    // finished.
    ASSERT_EQ(activas.size(), 2u);
    EXPECT_EQ(activas[0].at("estado"), "terminada");
    EXPECT_EQ(activas[1].at("estado"), "rechazada");
    EXPECT_EQ(enviar("GET", base + "ll-9", nullptr, token).status, 404);
    EXPECT_EQ(enviar("POST", base + "ll-9/colgar", nullptr, token).status, 404);
}

TEST_F(ConversacionesDemoTest, ATestNoticeShowsOnceInTheNextPollAndPreferencesMerge) {
    const QString recientes = QStringLiteral("/api/admin/push/recientes");
    const Json primera = leer(recientes).at("data");
    // The mark to poll from. Notices that existed before the test fall behind it, which is why
    // exactly one is expected next.
    const qint64 marca = primera.at("ultimo").get<qint64>();
    ASSERT_EQ(enviar("POST", QStringLiteral("/api/admin/push/probar"), nullptr, token_).status,
              200);

    const Json nueva = leer(recientes + "?desde=" + QString::number(marca)).at("data");
    ASSERT_EQ(nueva.at("avisos").size(), 1u);
    EXPECT_FALSE(nueva.at("avisos")[0].at("titulo").get<std::string>().empty());
    EXPECT_FALSE(nueva.at("avisos")[0].at("cuerpo").get<std::string>().empty());
    // The mark must move strictly forward; the poll after this one starts from it and has to come
    // back empty, or the notice would show twice.
    EXPECT_GT(nueva.at("ultimo").get<qint64>(), marca);
    const Json otra =
        leer(recientes + "?desde=" + QString::number(nueva.at("ultimo").get<qint64>()));
    EXPECT_TRUE(otra.at("data").at("avisos").empty());

    const QString preferencias = QStringLiteral("/api/admin/push/preferencias");
    // Only one of the two preferences is sent. The answer and the later read must both hold the
    // other one as well, still false.
    const Recibida cambio = enviar("PUT", preferencias, {{"avisosSilenciados", true}}, token_);
    ASSERT_EQ(cambio.status, 200);
    const Json esperadas = {{"avisosSilenciados", true}, {"llamadasSilenciadas", false}};
    EXPECT_EQ(cambio.cuerpo.at("data"), esperadas);
    EXPECT_EQ(leer(preferencias).at("data"), esperadas);

    const Json clave = leer(QStringLiteral("/api/admin/push/clave")).at("data");
    // Either value passes; only the type of the field is fixed here.
    EXPECT_TRUE(clave.at("disponible").is_boolean());
}

}  // namespace pruebas_de_conversaciones
