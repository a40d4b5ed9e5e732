// The readers of the inbox's records and of the assistant's statistics.
#include "data/models/conversation_model.h"
#include "core/utils/lectores.h"
#include "data/models/bot_settings_model.h"
#include "entorno.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

// Turns an optional into text so that the table below can hold results of different types in one
// column. An empty optional gives "none", which keeps it apart from a value read as "false", "0"
// or "".
template <class T>
std::string texto(const std::optional<T>& valor) {
    if (!valor) {
        return "none";
    }
    // The choice has to be made at compile time: with a plain if, each branch would have to
    // compile for every T, and QString::number does not take a QString.
    if constexpr (std::is_same_v<T, bool>) {
        return *valor ? "true" : "false";
    } else if constexpr (std::is_same_v<T, QString>) {
        return valor->toStdString();
    } else {
        return QString::number(*valor).toStdString();
    }
}

// The plain bool and QString need their own overloads, because template deduction does not convert
// them to std::optional.
std::string texto(bool valor) {
    return valor ? "true" : "false";
}

std::string texto(const QString& valor) {
    return valor.toStdString();
}

// Reads an entry as it comes in the list. The detail reader below is kept apart because the two
// differ: the list one ignores ventanaAbierta even when the key is there.
Conversation entrada(const char* json) {
    return ConversationModel::fromJson(j(json));
}

Conversation detalle(const char* json) {
    return ConversationModel::detailFromJson(j(json));
}

TEST(ConversationModelTest, ReadersTakeEachValueOnlyInItsOwnType) {
    // Taken once and used both to build the past moments and to measure from them, so that cases
    // on a limit, such as 59 seconds or 48 hours, do not shift with the time the test takes.
    const QDateTime ahora = QDateTime::currentDateTime();
    // A negative argument gives a moment in the future: hace(-600) is ten minutes ahead.
    const auto hace = [ahora](qint64 segundos) {
        return ahora.addSecs(-segundos);
    };
    // Each reading is a function, run inside the loop under its case's trace. Some limits to keep:
    // a blank name gives way to the visitor number; an external id of 14 characters is shown
    // whole, but one of 15 only by its last six, so 593991234567890 becomes "Visitante 567890";
    // days are cut, so 47 hours is one day and 48 is two.
    const struct {
        const char* caso;
        std::function<std::string()> leido;
        std::string esperado;
    } casos[] = {
        {"visitorNo 12.9", [] { return texto(entrada(R"({"visitorNo":12.9})").visitorNo); }, "12"},
        {"visitorNo \"12\"", [] { return texto(entrada(R"({"visitorNo":"12"})").visitorNo); },
         "12"},
        {"visitorNo \"12.0\"", [] { return texto(entrada(R"({"visitorNo":"12.0"})").visitorNo); },
         "none"},
        {"status \"Human\"",
         [] { return texto(entrada(R"({"status":"Human"})").status == ConversationStatus::bot); },
         "true"},
        {"status \"esperando\"",
         [] {
             // Status names are matched exactly: this one is known, while "Human" with its capital
             // is not and falls back to bot.
             return texto(entrada(R"({"status":"esperando"})").status ==
                          ConversationStatus::esperando);
         },
         "true"},
        {"noVisto 1", [] { return texto(entrada(R"({"noVisto":1})").noVisto); }, "false"},
        {"noVisto \"true\"", [] { return texto(entrada(R"({"noVisto":"true"})").noVisto); },
         "false"},
        {"ventanaAbierta \"true\"",
         [] { return texto(detalle(R"({"ventanaAbierta":"true"})").ventanaAbierta); }, "false"},
        {"ventanaAbierta ausente", [] { return texto(detalle("{}").ventanaAbierta); }, "none"},
        {"ventanaAbierta de una entrada de la lista",
         [] { return texto(entrada(R"({"ventanaAbierta":true})").ventanaAbierta); }, "none"},
        {"confidence \" 0.5 \"",
         [] {
             // A decimal in a text may have blanks around it but must use a point; with a comma,
             // as in the next case, it is not read at all.
             return texto(ChatMessageModel::fromJson(j(R"({"confidence":" 0.5 "})")).confidence);
         },
         "0.5"},
        {"confidence \"0,5\"",
         [] { return texto(ChatMessageModel::fromJson(j(R"({"confidence":"0,5"})")).confidence); },
         "none"},
        {"latencyMs \"1200\"",
         [] { return texto(ChatMessageModel::fromJson(j(R"({"latencyMs":"1200"})")).latencyMs); },
         "1200"},
        {"nombre en blanco y visitante 7",
         [] { return texto(entrada(R"({"contactName":"  ","visitorNo":7})").displayName()); },
         "Visitante #7"},
        {"id externo de 14",
         [] { return texto(entrada(R"({"externalId":"59399123456789"})").displayName()); },
         "59399123456789"},
        {"id externo de 15",
         [] { return texto(entrada(R"({"externalId":"593991234567890"})").displayName()); },
         "Visitante 567890"},
        {"nombre con blancos se muestra tal cual",
         [] { return texto(entrada(R"({"contactName":" Ana "})").displayName()); }, " Ana "},
        {"canal ausente", [] { return texto(entrada("{}").channel); }, "web"},
        {"contador sin canal",
         [] { return texto(ConversacionesPorRed::fromJson(j(R"({"sinVer":2.7})")).channel); }, ""},
        {"archivo sin \"disponible\"",
         [] {
             // An attachment that does not say it is available counts as unavailable.
             return texto(ChatMessageModel::fromJson(j(R"({"archivo":{"id":5,"tipo":"imagen"}})"))
                              .archivo->disponible);
         },
         "false"},
        {"espera de 59 s", [hace, ahora] { return texto(esperaEnPalabras(hace(59), ahora)); },
         "ahora mismo"},
        {"espera en el futuro",
         [hace, ahora] { return texto(esperaEnPalabras(hace(-600), ahora)); }, "ahora mismo"},
        {"espera de 60 min", [hace, ahora] { return texto(esperaEnPalabras(hace(3600), ahora)); },
         "hace 1 h"},
        {"espera de 47 h",
         [hace, ahora] { return texto(esperaEnPalabras(hace(47 * 3600), ahora)); }, "hace 1 día"},
        {"espera de 48 h",
         [hace, ahora] { return texto(esperaEnPalabras(hace(48 * 3600), ahora)); }, "hace 2 días"},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.caso);
        EXPECT_EQ(c.leido(), c.esperado);
    }
}

TEST(ConversationModelTest, ADetailReadsItsMessagesAndWindowAndEqualsByItsListFields) {
    // Both limits are an hour away from the real clock, far more than the test needs to run, so
    // one stays ahead and the other behind.
    const QString adelante = QDateTime::currentDateTimeUtc().addSecs(3600).toString(Qt::ISODate);
    const QString atras = QDateTime::currentDateTimeUtc().addSecs(-3600).toString(Qt::ISODate);
    // Builds the same Messenger conversation with its window closed and varies only the limit for
    // a person's answer; an empty text leaves the key out. Of the three messages the bare text is
    // skipped, which leaves two, and the second keeps its place although its "archivo" is not an
    // object.
    const auto messenger = [](const QString& hasta) {
        Json json = {{"id", "c1"},
                     {"channel", "facebook"},
                     {"createdAt", "2026-12-01T10:00:00Z"},
                     {"ventanaAbierta", false},
                     {"messages", Json::array({Json{{"id", "m1"}, {"role", "bot"}}, "texto",
                                               Json{{"id", "m2"}, {"archivo", "no"}}})}};
        if (!hasta.isEmpty()) {
            json["personaHasta"] = hasta.toStdString();
        }
        return ConversationModel::detailFromJson(json);
    };
    const QDateTime ahora = QDateTime::currentDateTime();

    // With the window closed and the limit still ahead, a person may answer, and so the
    // conversation is not yet out of time.
    const Conversation conPlazo = messenger(adelante);
    ASSERT_EQ(conPlazo.messages.size(), 2u);
    EXPECT_TRUE(conPlazo.messages[0].isFromBot());
    EXPECT_FALSE(conPlazo.messages[1].archivo);
    EXPECT_TRUE(conPlazo.soloContestaUnaPersona(ahora));
    EXPECT_FALSE(conPlazo.metaSinPlazo(ahora));
    // A limit that has passed and one that never came must give the same result: nobody can answer
    // any more.
    for (const QString& hasta : {atras, QString()}) {
        const Conversation sinPlazo = messenger(hasta);
        EXPECT_FALSE(sinPlazo.soloContestaUnaPersona(ahora));
        EXPECT_TRUE(sinPlazo.metaSinPlazo(ahora));
    }
    // An absent window is unknown and does not count as closed. The 0 further down is present
    // without being true, so it reads as false and does close it.
    const Conversation sinVentana = detalle(R"({"channel":"whatsapp"})");
    EXPECT_FALSE(sinVentana.whatsappSinVentana());
    EXPECT_FALSE(sinVentana.metaSinPlazo(ahora));
    EXPECT_TRUE(detalle(R"({"channel":"whatsapp","ventanaAbierta":0})").whatsappSinVentana());

    // Messages take no part in equality: new ones show in the lists.
    EXPECT_EQ(messenger(adelante), messenger(atras));
}

TEST(BotStatsModelTest, CountersAreWholeNumbersAndTheLatencyIsAShortText) {
    // The value is pasted into the JSON as written, so the inner quotes decide whether the reader
    // meets a text or a number.
    const auto tasa = [](const char* valor) {
        return BotStatsModel::fromJson(
                   j((std::string(R"({"resolutionRate":)") + valor + "}").c_str()))
            .resolutionRate;
    };
    // A number is cut to 85, but a text must be a whole number: "85" is read, while "85.7" gives 0
    // and not 85.
    EXPECT_EQ(tasa(R"("85")"), 85);
    EXPECT_EQ(tasa("85.7"), 85);
    EXPECT_EQ(tasa(R"("85.7")"), 0);
    EXPECT_EQ(tasa("true"), 0);

    // Zero and negative values show a dash, values under 1000 stay in milliseconds, and from there
    // on they turn into seconds with one decimal and a comma, so 12345 gives "12,3 s". There is no
    // step to minutes: 61000 is "61,0 s".
    const struct {
        qint64 ms;
        const char* texto;
    } latencias[] = {{0, "—"},        {-3, "—"},       {1, "1 ms"},       {999, "999 ms"},
                     {1000, "1,0 s"}, {1500, "1,5 s"}, {12345, "12,3 s"}, {61000, "61,0 s"}};
    for (const auto& l : latencias) {
        BotStats stats;
        stats.avgLatencyMs = l.ms;
        EXPECT_EQ(stats.avgLatencyLabel().toStdString(), l.texto) << l.ms;
    }

    EXPECT_EQ(BotStatsModel::fromJson(Json::object()), BotStats{});
    // The satisfaction figures come nested in their own object. Its average is absent and stays
    // empty instead of becoming 0, which would look like a real score.
    const BotStats leido = BotStatsModel::fromJson(j(R"({
        "satisfaccion": {"respuestas": "4", "enviadas": 9},
        "byChannel": [{"channel": "whatsapp", "count": 3}, 7, {"channel": 5}],
        "byResolver": "no es una lista"})"));
    EXPECT_FALSE(leido.satisfaccionMedia);
    EXPECT_EQ(leido.satisfaccionRespuestas, 4);
    EXPECT_EQ(leido.satisfaccionEnviadas, 9);
    // The bare 7 is skipped, but an object without a count is kept with 0, and its numeric channel
    // becomes the text "5".
    EXPECT_EQ(leido.byChannel, (std::vector<ChannelCount>{{QStringLiteral("whatsapp"), 3},
                                                          {QStringLiteral("5"), 0}}));
    EXPECT_TRUE(leido.byResolver.empty());
}

}  // namespace
