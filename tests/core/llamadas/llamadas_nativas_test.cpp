// The bridge to native call notices, which has no native side here, and how its events and
// answers are read.
#include "core/llamadas/llamadas_nativas.h"

#include "apoyo.h"
#include "esperar.h"

#include <gtest/gtest.h>

namespace {

using Pendiente = std::optional<std::pair<QString, QString>>;

// Readiness is asked before anything runs the event loop, so each task must have finished inside
// the call itself. A task that waited for an answer from a native side would fail here.
TEST(LlamadasNativas, EveryCallCompletesAtOnceWithNothingAndNoEventComes) {
    LlamadasNativas nativas;
    int eventos = 0;
    QObject::connect(&nativas, &LlamadasNativas::eventos, [&eventos] { ++eventos; });

    QCoro::Task<> cancelada = nativas.cancelar(q("ll-1"));
    QCoro::Task<std::optional<QString>> token = nativas.token();
    QCoro::Task<Pendiente> pendiente = nativas.pendiente();
    EXPECT_TRUE(cancelada.isReady());
    EXPECT_TRUE(token.isReady());
    EXPECT_TRUE(pendiente.isReady());

    esperar(std::move(cancelada));
    EXPECT_EQ(esperar(std::move(token)), std::nullopt);
    EXPECT_EQ(esperar(std::move(pendiente)), std::nullopt);
    // Delivers whatever was queued, so that an event posted late would still be counted.
    QCoreApplication::processEvents();
    EXPECT_EQ(eventos, 0);
}

// The expected pair is action first, then call. The two fields fail differently: an action that is
// missing or not text becomes "abrir", while a call that is missing or not text discards the whole
// answer, so {llamada: 7, accion: "rechazar"} gives nothing. Anything that is not a map gives
// nothing too, even a list with both texts in the right order.
TEST(LlamadasNativas, APendingAnswerIsAMapWhoseCallIsText) {
    const struct {
        const char* caso;
        QVariant respuesta;
        Pendiente leida;
    } casos[] = {
        {"call alone", QVariantMap{{q("llamada"), q("ll-7")}}, std::pair{q("abrir"), q("ll-7")}},
        {"call and action", QVariantMap{{q("llamada"), q("ll-7")}, {q("accion"), q("contestar")}},
         std::pair{q("contestar"), q("ll-7")}},
        {"action not text", QVariantMap{{q("llamada"), q("ll-7")}, {q("accion"), 3}},
         std::pair{q("abrir"), q("ll-7")}},
        {"call a number", QVariantMap{{q("llamada"), 7}, {q("accion"), q("rechazar")}},
         std::nullopt},
        {"no call", QVariantMap{{q("accion"), q("rechazar")}}, std::nullopt},
        {"a text", QVariant(q("ll-7")), std::nullopt},
        {"a list", QVariantList{q("contestar"), q("ll-7")}, std::nullopt},
        {"nothing", QVariant(), std::nullopt},
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.caso);
        EXPECT_EQ(LlamadasNativas::leerPendiente(caso.respuesta), caso.leida);
    }
}

// Here the two fields are read independently: without a usable call the event still has an action,
// "abrir" by default, and only llamada() is empty. The numbers 1 and 2 are not turned into text,
// although a QVariant could convert them.
TEST(LlamadaNativa, ReadsItsActionAndCallAsText) {
    const struct {
        const char* caso;
        QVariantMap valores;
        QString accion;
        std::optional<QString> llamada;
    } casos[] = {
        {"both",
         {{q("accion"), q("rechazar")}, {q("llamada"), q("ll-2")}},
         q("rechazar"),
         q("ll-2")},
        {"none", {}, q("abrir"), std::nullopt},
        {"numbers", {{q("accion"), 1}, {q("llamada"), 2}}, q("abrir"), std::nullopt},
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.caso);
        const LlamadaNativa evento{q("entrante"), caso.valores};
        EXPECT_EQ(evento.accion(), caso.accion);
        EXPECT_EQ(evento.llamada(), caso.llamada);
    }
}

}  // namespace
