// The messaging channels and their data source against the loopback server, with the real
// offline store.
#include "data/datasources/channel_remote_datasource.h"

#include "core/offline/claves_seguras.h"

#include "entorno.h"
#include "vistazo.h"


#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

// All the routes in these tests hang from this path, which is also the key of the stored list.
const std::string kLista = "/api/admin/channels";

// Two values have the wrong type on purpose: hayTienda is the text "true" and must read as false,
// and tenantSlug is the number 42 and must read as "42".
const char* const kMetaCompleta =
    R"({"tiendaChat":{"encendido":true,"pausado":false,"hayTienda":"true","publicada":true,
                      "pagina":"https://tienda.example/luz"},
        "tenantSlug":42,"whatsappWebhookReady":true,"telegramHeredado":true,
        "webhookUrl":"https://api.example/wa","metaLoginReady":true,"whatsappSignupReady":true})";

class ChannelTest : public ConUsuario {
protected:
    // Sets the list's answer and then reads it, so each call sees the body it was given, and the
    // read also leaves that body in the store.
    ChannelsInfo leer(const std::string& respuesta) {
        e.server.on("GET", kLista, Respuesta{.body = respuesta});
        return esperar(fuente.list());
    }

    // The body the last request of that method to that path carried, as sent.
    std::string cuerpo(const std::string& method, const std::string& path) const {
        // The marker keeps "no such request" apart from "a request with an empty body", which is
        // what the disconnecting calls are expected to send.
        const std::optional<Peticion> p = ultima(method, path);
        return p ? p->body : std::string("<ninguna>");
    }

    ChannelRemoteDataSource fuente{e.api};
};

TEST_F(ChannelTest, ReadsTheChannelsInOrderAndTheFactsOnlyFromAnObjectMeta) {
    // This piece starts with a comma and ends with the closing brace, so it completes a row that
    // leaves its object open after data. The first row has no data, so it drops the comma with
    // substr(1).
    const std::string meta = std::string(R"(,"meta":)") + kMetaCompleta + "}";
    struct Caso {
        std::string respuesta;
        QStringList ids;
        bool conFactos;
    };
    // The channels and the facts are read independently: a data that is null, missing or an object
    // gives no channels but keeps the facts, and a meta that is a list, a text or null gives no
    // facts but keeps the channels. Entries of data that are not objects are skipped without
    // disturbing the order of the rest.
    const Caso casos[] = {
        {"{" + meta.substr(1), {}, true},
        {R"({"data":null)" + meta, {}, true},
        {R"({"data":{"id":"whatsapp"})" + meta, {}, true},
        {R"({"data":[{"id":"whatsapp"},3,"web",null,{"id":"telegram"}])" + meta,
         {QStringLiteral("whatsapp"), QStringLiteral("telegram")},
         true},
        {R"({"data":[{"id":"web"}],"meta":[{"metaLoginReady":true}]})",
         {QStringLiteral("web")},
         false},
        {R"({"data":[],"meta":"tenantSlug"})", {}, false},
        {R"({"meta":null})", {}, false},
        {R"([{"id":"web"}])", {}, false},
    };
    for (const Caso& caso : casos) {
        SCOPED_TRACE(caso.respuesta);
        const ChannelsInfo info = leer(caso.respuesta);
        QStringList ids;
        for (const Channel& c : info.channels) {
            ids.append(c.id);
        }
        EXPECT_EQ(ids, caso.ids);
        if (caso.conFactos) {
            ASSERT_TRUE(info.tiendaChat);
            EXPECT_TRUE(info.tiendaChat->encendido);
            EXPECT_FALSE(info.tiendaChat->pausado);
            EXPECT_FALSE(info.tiendaChat->hayTienda);
            EXPECT_TRUE(info.tiendaChat->publicada);
            EXPECT_EQ(info.tiendaChat->pagina, t("https://tienda.example/luz"));
            EXPECT_EQ(info.tenantSlug, t("42"));
            EXPECT_EQ(info.webhookUrl, t("https://api.example/wa"));
            EXPECT_TRUE(info.whatsappWebhookReady && info.telegramHeredado && info.metaLoginReady &&
                        info.whatsappSignupReady);
        } else {
            // Without a meta object the optional facts must be absent, not empty, and the flags
            // false.
            EXPECT_FALSE(info.tiendaChat);
            EXPECT_FALSE(info.tenantSlug);
            EXPECT_FALSE(info.webhookUrl);
            EXPECT_FALSE(info.whatsappWebhookReady || info.telegramHeredado ||
                         info.metaLoginReady || info.whatsappSignupReady);
        }
    }
    // A shop chat that is no object is none; the other facts still read.
    const ChannelsInfo sinChat =
        leer(R"({"data":[],"meta":{"tiendaChat":true,"tenantSlug":"luz","webhookUrl":null}})");
    EXPECT_FALSE(sinChat.tiendaChat);
    EXPECT_EQ(sinChat.tenantSlug, t("luz"));
    EXPECT_FALSE(sinChat.webhookUrl);
}

TEST(Channel, ReadsEachFieldOnlyFromTheValuesItTakes) {
    Channel completo;
    completo.id = QStringLiteral("whatsapp");
    completo.name = QStringLiteral("WhatsApp");
    completo.description = QStringLiteral("Tu número de negocio");
    completo.configurable = completo.isConnected = completo.isEnabled = true;
    completo.comingSoon = completo.coexistence = true;
    completo.publicRef = QStringLiteral("593991234567");
    // This is the instant of the JSON's 15:00Z in local time. QDateTime compares instants, so the
    // check does not depend on the machine's zone.
    completo.tokenExpiresAt = QDateTime(QDate(2027, 1, 15), QTime(15, 0), Qt::UTC).toLocalTime();
    completo.tokenError = QStringLiteral("El permiso venció.");
    completo.conversations = 12;

    Channel conId;
    conId.id = QStringLiteral("7");
    conId.conversations = 3;
    // Without a zone, the device's wall time.
    Channel enHoraDelEquipo;
    enHoraDelEquipo.tokenExpiresAt = QDateTime(QDate(2027, 1, 15), QTime(10, 0), Qt::LocalTime);

    struct Caso {
        const char* json;
        Channel esperado;
    };
    // Rows that expect {} show that a value of the wrong type leaves the default: the text "true"
    // and the number 1 set no flag, the text "3" is no count, and an expiry given as a number or
    // as words is no date. The last row also has a type key, which is ignored.
    const Caso casos[] = {
        {"{}", {}},
        {R"({"id":null,"name":null,"publicRef":null,"tokenError":null,"tokenExpiresAt":null})", {}},
        {R"({"id":7,"conversations":3.9})", conId},
        {R"({"isEnabled":"true","configurable":1,"isConnected":"yes","comingSoon":null,
             "coexistence":0,"conversations":"3"})",
         {}},
        {R"({"tokenExpiresAt":1800000000})", {}},
        {R"({"tokenExpiresAt":"mañana a las diez"})", {}},
        {R"({"tokenExpiresAt":"2027-01-15T10:00:00"})", enHoraDelEquipo},
        {R"({"id":"whatsapp","name":"WhatsApp","description":"Tu número de negocio",
             "configurable":true,"isConnected":true,"isEnabled":true,"comingSoon":true,
             "publicRef":593991234567,"coexistence":true,"tokenExpiresAt":"2027-01-15T15:00:00Z",
             "tokenError":"El permiso venció.","conversations":12,"type":"oficial"})",
         completo},
    };
    for (const Caso& caso : casos) {
        EXPECT_EQ(Channel::fromJson(j(caso.json)), caso.esperado) << caso.json;
    }
    // The cut is toward zero for negatives too, so -3.9 gives -3 and not -4.
    EXPECT_EQ(Channel::fromJson(j(R"({"conversations":-3.9})")).conversations, -3);
}

TEST(Channel, NeedsRenewalWithAnErrorOrLessThanTenDaysLeft) {
    // The current time is passed in, so the limits below are exact and do not depend on the clock.
    const QDateTime ahora(QDate(2026, 12, 17), QTime(9, 30), Qt::UTC);
    struct Caso {
        const char* que;
        std::optional<QDateTime> vence;
        std::optional<QString> error;
        bool renovar;
    };
    // Renewal is due strictly below ten days: ten days exactly is not due, and one millisecond
    // less is. An expired date has less than nothing left, so it is due. An error counts by being
    // present, even as an empty QString with 90 days to go. The row in another zone is the same
    // instant as ten days exactly, so it is not due.
    const Caso casos[] = {
        {"9 d 23 h", ahora.addDays(9).addSecs(23 * 3600), std::nullopt, true},
        {"10 d exactos", ahora.addDays(10), std::nullopt, false},
        {"10 d y 1 ms", ahora.addDays(10).addMSecs(1), std::nullopt, false},
        {"10 d menos 1 ms", ahora.addDays(10).addMSecs(-1), std::nullopt, true},
        {"vencido", ahora.addSecs(-60), std::nullopt, true},
        {"error sin fecha", std::nullopt, QStringLiteral("x"), true},
        {"error y lejos", ahora.addDays(90), QString(), true},
        {"nada", std::nullopt, std::nullopt, false},
        {"en otra zona", ahora.addDays(10).toOffsetFromUtc(-5 * 3600), std::nullopt, false},
    };
    for (const Caso& caso : casos) {
        Channel c;
        c.tokenExpiresAt = caso.vence;
        c.tokenError = caso.error;
        EXPECT_EQ(c.necesitaRenovar(ahora), caso.renovar) << caso.que;
    }
}

TEST_F(ChannelTest, SendsEachWriteWithItsBodyInOrderAndTrimmed) {
    // Every method is answered on every path, 21 routes in all, so a row fails on what was sent
    // and not for want of an answer. The last path is "wa/1 x" encoded as one segment.
    for (const char* method : {"PUT", "PATCH", "DELETE"}) {
        for (const char* canal : {"whatsapp", "facebook", "instagram", "telegram", "tiktok",
                                  "web/tienda", "wa%2F1%20x"}) {
            e.server.on(method, kLista + "/" + canal, Respuesta{.body = "{}"});
        }
    }
    using O = std::optional<QString>;
    struct Caso {
        std::function<void()> llamar;
        std::string method;
        std::string path;
        std::string cuerpo;
    };
    // The order of the arguments is not that of the body: the app secret comes second in
    // connectWhatsApp() and first in the Facebook and Instagram calls, yet the body puts the token
    // first. Swapping two of these texts would still compile, so the distinct values are what
    // reveals it.
    const Caso casos[] = {
        {[&] { esperar(fuente.setEnabled(QStringLiteral("wa/1 x"), false)); }, "PATCH",
         "/wa%2F1%20x", R"({"isEnabled":false})"},
        {[&] {
             // Spaces, tabs and line ends are trimmed from each value. The last argument is blank
             // and is still sent, as an empty wabaId, whereas the Instagram call leaves blank
             // values out.
             esperar(fuente.connectWhatsApp(QStringLiteral(" EAAtoken\n"), QStringLiteral("\tsec "),
                                            QStringLiteral(" 1098 "), QStringLiteral("   ")));
         },
         "PUT", "/whatsapp",
         R"({"accessToken":"EAAtoken","phoneNumberId":"1098","appSecret":"sec","wabaId":""})"},
        {[&] {
             esperar(fuente.connectFacebook(QStringLiteral(" sec"), QStringLiteral("pag1 "),
                                            QStringLiteral(" tok ")));
         },
         "PUT", "/facebook", R"({"pageToken":"tok","pageId":"pag1","appSecret":"sec"})"},
        {[&] { esperar(fuente.connectInstagram(O(), O(), O(), O())); }, "PUT", "/instagram", "{}"},
        {[&] {
             // A blank text and an empty QString are treated like a missing value, so igId alone
             // is sent.
             esperar(fuente.connectInstagram(QStringLiteral("  "), QStringLiteral(" 1784 "), O(),
                                             QString()));
         },
         "PUT", "/instagram", R"({"igId":"1784"})"},
        {[&] {
             esperar(fuente.connectInstagram(QStringLiteral("s"), QStringLiteral("ig"),
                                             QStringLiteral("p"), QStringLiteral("t")));
         },
         "PUT", "/instagram", R"({"pageToken":"t","pageId":"p","appSecret":"s","igId":"ig"})"},
        {[&] { esperar(fuente.connectTelegram(QStringLiteral(" 123:abc "))); }, "PUT", "/telegram",
         R"({"botToken":"123:abc"})"},
        {[&] { esperar(fuente.chatEnLaTienda(true)); }, "PUT", "/web/tienda",
         R"({"encendido":true})"},
        {[&] { esperar(fuente.disconnectWhatsApp()); }, "DELETE", "/whatsapp", ""},
        {[&] { esperar(fuente.disconnectFacebook()); }, "DELETE", "/facebook", ""},
        {[&] { esperar(fuente.disconnectInstagram()); }, "DELETE", "/instagram", ""},
        {[&] { esperar(fuente.disconnectTelegram()); }, "DELETE", "/telegram", ""},
        {[&] { esperar(fuente.disconnectTikTok()); }, "DELETE", "/tiktok", ""},
    };
    for (const Caso& caso : casos) {
        SCOPED_TRACE(caso.method + " " + caso.path);
        // Clearing first makes the count below prove that each call sends one request and no more.
        e.server.limpiar();
        caso.llamar();
        ASSERT_EQ(e.server.peticiones().size(), 1u);
        EXPECT_EQ(cuerpo(caso.method, kLista + caso.path), caso.cuerpo);
    }
    // Checked after all the rows: none of these writes may leave an operation in the offline
    // queue.
    EXPECT_TRUE(cola().empty());
}

TEST_F(ChannelTest, ReadsTheNamedKeyOfAnObjectDataAndNothingElse) {
    struct Caso {
        const char* respuesta;
        std::optional<QString> nombre;
    };
    const Caso casos[] = {
        {R"({"data":{"pageName":"Luz Estética","usuario":"luz.ec","username":"luz_bot"}})",
         QStringLiteral("Luz Estética")},
        {R"({"data":{"pageName":5}})", QStringLiteral("5")},
        {R"({"data":{"pageName":null}})", std::nullopt},
        {R"({"data":{}})", std::nullopt},
        {R"({"pageName":"Luz"})", std::nullopt},
        {R"({"data":"Luz"})", std::nullopt},
        {R"({"data":[{"pageName":"Luz"}]})", std::nullopt},
        {R"(["Luz"])", std::nullopt},
        {"", std::nullopt},
    };
    // The name is taken only from an object under data. A number becomes text, so 5 gives "5", and
    // any other shape, even an empty body, gives no name while the connection still counts as
    // made.
    for (const Caso& caso : casos) {
        SCOPED_TRACE(caso.respuesta);
        e.server.on("PUT", kLista + "/facebook", Respuesta{.body = caso.respuesta});
        EXPECT_EQ(esperar(fuente.connectFacebook(QStringLiteral("s"), QStringLiteral("p"),
                                                 QStringLiteral("t"))),
                  caso.nombre);
    }
    // One answer holds all the names at once, so each call must pick its own key: usuario for
    // Instagram and username for Telegram.
    const char* const todo =
        R"({"data":{"pageName":"Luz","usuario":"luz.ec","username":"luz_bot","url":"https://x/y"}})";
    e.server.on("PUT", kLista + "/instagram", Respuesta{.body = todo});
    e.server.on("PUT", kLista + "/telegram", Respuesta{.body = todo});
    EXPECT_EQ(esperar(fuente.connectInstagram({}, {}, {}, {})), t("luz.ec"));
    EXPECT_EQ(esperar(fuente.connectTelegram(QStringLiteral("b"))), t("luz_bot"));
}

TEST_F(ChannelTest, TheLoginAddressesAreReadAndNeverKept) {
    struct Caso {
        // The table keeps functions because each address is asked for twice, with a different
        // answer each time.
        std::function<QCoro::Task<std::optional<QString>>()> leer;
        std::string path;
    };
    const Caso casos[] = {
        {[&] { return fuente.inicioDeSesionMeta(); }, "/meta/inicio"},
        {[&] { return fuente.registroWhatsApp(); }, "/whatsapp/registro"},
        {[&] { return fuente.inicioDeSesionTikTok(); }, "/tiktok/inicio"},
    };
    for (const Caso& caso : casos) {
        SCOPED_TRACE(caso.path);
        const std::string path = kLista + caso.path;
        e.server.on("GET", path,
                    Respuesta{.body = R"({"data":{"url":"https://www.example/dialog?state=u1"}})"});
        EXPECT_EQ(esperar(caso.leer()), t("https://www.example/dialog?state=u1"));
        // After a successful read nothing may be stored under the path, so an old login address
        // can't be offered later.
        EXPECT_TRUE(guardado(QString::fromStdString(path)).is_null());
        // An answer without url gives no address, and the one from the read just before must not
        // come back in its place.
        e.server.on("GET", path, Respuesta{.body = R"({"data":{"link":"https://x"}})"});
        EXPECT_EQ(esperar(caso.leer()), std::nullopt);
    }
    // The list itself is kept for the offline panel.
    leer(R"({"data":[{"id":"web"}]})");
    // This also shows that the check above means something: guardado() does find an answer that
    // was kept.
    EXPECT_FALSE(guardado(QString::fromStdString(kLista)).is_null());
}

TEST_F(ChannelTest, ATypedSecretGoesOnlyIntoTheRequestBody) {
    // A text this unusual can be searched for in messages, logs and the store without matching
    // anything else.
    const QString canario = QStringLiteral("CANARIO-7f3a9c");
    leer(R"({"data":[{"id":"whatsapp"}]})");
    // The capture sits in an optional so that it can start before the calls and be ended by
    // reset() before the checks, once its matches have been copied out.
    std::optional<AvisosDeQt> registro(std::in_place, true);
    e.server.on("PUT", kLista + "/whatsapp",
                Respuesta{.status = 422, .body = R"({"message":"El token no es válido."})"});
    // The first failure is a refusal from a server that received the values; the second, with the
    // server down, never gets that far. Both paths build an error, and neither may repeat what was
    // typed.
    const ApiException rechazo =
        falloDe(fuente.connectWhatsApp(canario, canario, QStringLiteral("1"), QStringLiteral("2")));
    // This confirms that the value really was sent. Without it, the later checks that it appears
    // nowhere would pass even if it had never been used.
    EXPECT_NE(cuerpo("PUT", kLista + "/whatsapp").find(canario.toStdString()), std::string::npos);
    e.server.bajar();
    const ApiException sinServidor = falloDe(fuente.connectTelegram(canario));
    const QStringList registrados = registro->con(canario);
    registro.reset();

    EXPECT_EQ(sinServidor.message(), QString::fromUtf8(kSinConexion));
    for (const ApiException& fallo : {rechazo, sinServidor}) {
        EXPECT_FALSE(fallo.message().contains(canario));
    }
    EXPECT_EQ(registrados, QStringList());
    EXPECT_TRUE(cola().empty());
    // The search uses just the start of the value, so a copy cut short in the store would be found
    // as well.
    EXPECT_EQ(enElAlmacen(QStringLiteral("CANARIO")), std::vector<std::string>());
}

}  // namespace
