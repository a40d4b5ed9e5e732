/*
 * Exercises an answer store bounded by a count and a total size. Looking an answer up counts as
 * using it, so the order of the buscar calls decides which clean answer the next recortar drops.
 * Dirty answers stay until escrita marks them written, or until they are discarded together.
 */
#include "core/offline/respuestas_en_memoria.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using Respuesta = RespuestasEnMemoria::Respuesta;

Respuesta de(qsizetype tamano, bool sucia = false) {
    return Respuesta{Json::object(), QDateTime::fromMSecsSinceEpoch(1), tamano, sucia};
}

TEST(RespuestasEnMemoriaTest, TheLeastRecentlyUsedCleanAnswersGoFirst) {
    RespuestasEnMemoria memoria(3, 100);
    memoria.poner(u"a"_qs, de(10));
    memoria.poner(u"b"_qs, de(10));
    memoria.poner(u"c"_qs, de(10, true));
    memoria.poner(u"d"_qs, de(10));
    ASSERT_TRUE(memoria.buscar(u"a"_qs));  // a is now the most recently used
    memoria.recortar();
    EXPECT_EQ(memoria.cuantas(), 3);
    EXPECT_FALSE(memoria.buscar(u"b"_qs));

    // Over the size, the dirty answer stays however old; written back it may go.
    memoria.poner(u"e"_qs, de(85));
    // The sizes add up to 10 + 10 + 10 + 85 = 115, so d goes and then a, leaving 95 within the
    // limit of 100.
    memoria.recortar();
    EXPECT_TRUE(memoria.buscar(u"c"_qs));
    EXPECT_TRUE(memoria.buscar(u"e"_qs));
    EXPECT_FALSE(memoria.buscar(u"a"_qs));
    EXPECT_FALSE(memoria.buscar(u"d"_qs));
    memoria.buscar(u"e"_qs);
    // The size given here replaces the old one: 30 + 85 = 115 is over 100 again, and c is now
    // clean and older than e.
    memoria.escrita(u"c"_qs, 30);
    memoria.recortar();
    EXPECT_FALSE(memoria.buscar(u"c"_qs));
    EXPECT_TRUE(memoria.buscar(u"e"_qs));
}

TEST(RespuestasEnMemoriaTest, DirtyAnswersAreListedAndDroppedTogether) {
    RespuestasEnMemoria memoria;
    memoria.poner(u"a"_qs, de(1, true));
    memoria.poner(u"b"_qs, de(1));
    memoria.poner(u"c"_qs, de(1, true));
    std::vector<QString> sucias = memoria.sucias();
    std::sort(sucias.begin(), sucias.end());
    EXPECT_EQ(sucias, std::vector<QString>({u"a"_qs, u"c"_qs}));
    memoria.descartarSucias();
    EXPECT_EQ(memoria.cuantas(), 1);
    EXPECT_TRUE(memoria.buscar(u"b"_qs));
    memoria.vaciar();
    EXPECT_EQ(memoria.cuantas(), 0);
}

}  // namespace
