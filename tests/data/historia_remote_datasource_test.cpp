// The clinical data source's frame against the loopback server and the real offline store: its
// readers, paths, the fallback test and the shared write step; and the small clinical helpers.
#include "data/datasources/historia_remote_datasource.h"
#include "data/datasources/historia_msp.h"

#include "core/errors/error_de_formato.h"

#include "entorno.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

using Fuente = HistoriaRemoteDataSource;

// Covers the readers on which every record depends. They are lenient with missing or blank values,
// which become a default, an empty optional or an empty container and do not throw.
TEST(HistoriaLectores, ReadValuesAsTheRecordsDo) {
    // Text with a default: a number and its digits read alike.
    EXPECT_EQ(lectura_clinica::textoO(j(R"({"v":"12"})"), "v", u"x"_qs), u"12"_qs);
    EXPECT_EQ(lectura_clinica::textoO(j(R"({"v":12})"), "v", u"x"_qs), u"12"_qs);
    EXPECT_EQ(lectura_clinica::textoO(j(R"({"v":null})"), "v", u"x"_qs), u"x"_qs);
    // Text of only spaces counts as no text, and other text loses the spaces around it.
    EXPECT_EQ(Fuente::texto(j(R"("   ")")), std::nullopt);
    EXPECT_EQ(Fuente::texto(j(R"(" a ")")), t("a"));

    // One object tells the three map readers apart. All drop the null; mapaSinNulos also drops the
    // blank "b" but keeps " x " as written, mapa keeps both texts untouched, and mapaDeTextos
    // drops the blank and trims "x".
    const Json mezcla = j(R"({"a":" x ","b":"  ","c":null})");
    EXPECT_EQ(Fuente::mapaSinNulos(mezcla), (TextosPorClave{{u"a"_qs, u" x "_qs}}));
    EXPECT_EQ(Fuente::mapa(mezcla), (TextosPorClave{{u"a"_qs, u" x "_qs}, {u"b"_qs, u"  "_qs}}));
    EXPECT_EQ(Fuente::mapaDeTextos(mezcla), (TextosPorClave{{u"a"_qs, u"x"_qs}}));
    EXPECT_TRUE(Fuente::mapa(j("[1]")).vacio());

    const std::optional<QDateTime> fecha = Fuente::fecha(j(R"("2026-03-02T15:30:00Z")"));
    ASSERT_TRUE(fecha);
    // QDateTime compares instants, so this holds in any time zone of the machine; the next check
    // is the one that shows the value was turned to local time.
    EXPECT_EQ(*fecha, QDateTime(QDate(2026, 3, 2), QTime(15, 30), Qt::UTC));
    EXPECT_EQ(fecha->timeSpec(), Qt::LocalTime);
    EXPECT_EQ(Fuente::fecha(j(R"("ayer")")), std::nullopt);
    EXPECT_EQ(Fuente::fecha(Json(nullptr)), std::nullopt);

    // The envelope is optional: a bare list is taken as the data itself, but an object without
    // "data" gives null.
    EXPECT_EQ(Fuente::data(j(R"({"data":[1]})")), j("[1]"));
    EXPECT_EQ(Fuente::data(j("[1]")), j("[1]"));
    EXPECT_EQ(Fuente::data(j("{}")), Json(nullptr));

    // Entries that are not objects are skipped, so positions may shift: the object with id 3 moves
    // from index 3 to 1.
    const std::vector<Json> objetos = Fuente::lista(j(R"([{"id":1},2,"x",{"id":3}])"));
    ASSERT_EQ(objetos.size(), 2u);
    EXPECT_EQ(objetos[1], j(R"({"id":3})"));
    EXPECT_TRUE(Fuente::lista(j(R"({"id":1})")).empty());
}

TEST(HistoriaMsp, NumberInWords) {
    // The table holds the irregular forms. "Uno" is shortened before "mil" but not at the end:
    // 121021 splits into 121 and 21, giving "ciento veintiún mil" and "veintiuno". 1000 is "mil"
    // without "un", and 100 is "cien" only when nothing is added to it. Outside 1 to 999999 the
    // text is empty.
    const std::pair<qint64, const char*> casos[] = {
        {1, "uno"},
        {16, "dieciséis"},
        {21, "veintiuno"},
        {31, "treinta y uno"},
        {100, "cien"},
        {101, "ciento uno"},
        {110, "ciento diez"},
        {999, "novecientos noventa y nueve"},
        {1000, "mil"},
        {1001, "mil uno"},
        {2000, "dos mil"},
        {21000, "veintiún mil"},
        {31000, "treinta y un mil"},
        {100000, "cien mil"},
        {101000, "ciento un mil"},
        {121021, "ciento veintiún mil veintiuno"},
        {999999, "novecientos noventa y nueve mil novecientos noventa y nueve"},
        {0, ""},
        {1000000, ""},
    };
    for (const auto& [numero, letras] : casos) {
        EXPECT_EQ(numeroEnLetras(numero), QString::fromUtf8(letras)) << numero;
    }
}

TEST(HistoriaMsp, Icd10CodeAndBodyMassIndex) {
    // Spaces go, letters become capitals and a dot follows the third character: " j03 9 " becomes
    // J039 and then J03.9. The filler X of A09X is dropped, while "J03.XX" is left alone. Text
    // that is no code gets no dot.
    const std::pair<const char*, const char*> codigos[] = {
        {" j03 9 ", "J03.9"},
        {"a09x", "A09"},
        {"E11.65", "E11.65"},
        {"J03.XX", "J03.XX"},
        {"dolor cabeza", "DOLORCABEZA"},
    };
    for (const auto& [escrito, normal] : codigos) {
        EXPECT_EQ(normalizarCie10(QString::fromUtf8(escrito)), QString::fromUtf8(normal))
            << escrito;
    }

    struct Caso {
        std::optional<QString> peso;
        std::optional<QString> talla;
        std::optional<QString> imc;
    };
    // Weight in kilos over height in metres squared, with one decimal and a comma: 70 / (1.75 x
    // 1.75) is 22.86, so "22,9". A height of 250 is still accepted and 250,1 is not; 29,9 is too
    // low, and a weight of 0 or 401 is refused. A unit after the figure also gives no result.
    const Caso casos[] = {
        {t("70"), t("175"), t("22,9")},       {t("70,5"), t("170"), t("24,4")},
        {t(" 70.5 "), t("170"), t("24,4")},   {t("80"), t("250"), t("12,8")},
        {t("0"), t("170"), std::nullopt},     {t("401"), t("170"), std::nullopt},
        {t("70"), t("29,9"), std::nullopt},   {t("70"), t("250,1"), std::nullopt},
        {t("70 kg"), t("170"), std::nullopt}, {std::nullopt, t("170"), std::nullopt},
    };
    for (const Caso& caso : casos) {
        EXPECT_EQ(calcularImc(caso.peso, caso.talla), caso.imc)
            << caso.peso.value_or(u"-"_qs).toStdString() << " / "
            << caso.talla.value_or(u"-"_qs).toStdString();
    }
}

class HistoriaTest : public ConUsuario {
protected:
    // Built on the api of the base fixture, which exists by then because base classes are
    // constructed first.
    Fuente fuente{e.api};
};

TEST_F(HistoriaTest, PathsEncodeEachIdAsOneSegmentAndKeysFollowThem) {
    // Each piece is encoded on its own and then joined, so only the slashes between pieces
    // separate segments.
    EXPECT_EQ(Fuente::ruta({u"pacientes", u"a/b?c", u"alergias"}),
              u"/api/admin/historia/pacientes/a%2Fb%3Fc/alergias"_qs);
    EXPECT_EQ(Fuente::claveDeFicha(u"p 1"_qs), u"/api/admin/historia/pacientes/p%201"_qs);
    EXPECT_EQ(Fuente::claveDePacientes(), u"/api/admin/historia/pacientes"_qs);
    // The full list has its own key, so storing it does not replace the shorter list kept under
    // the plain path.
    EXPECT_EQ(Fuente::claveDeTodosLosPacientes(), u"/api/admin/historia/pacientes?todos=1"_qs);
    EXPECT_EQ(Fuente::claveDeCertificado(u"c/1"_qs), u"/api/admin/historia/certificados/c%2F1"_qs);
}

TEST_F(HistoriaTest, ReadsAPrescriptionAndACertificateAlsoFromTheStoredCopy) {
    // The route is registered in its encoded form, because that is how the request for "r/1"
    // arrives.
    e.server.on("GET", "/api/admin/historia/recetas/r%2F1",
                Respuesta{.body = R"({"data":{"id":"r/1","estado":"emitida","numero":"001-7"}})"});
    e.server.on("GET", "/api/admin/historia/certificados/c1",
                Respuesta{.body = R"({"data":[{"id":"c1"}]})"});

    const HcReceta receta = esperar(fuente.receta(u"r/1"_qs));
    EXPECT_EQ(receta.id, u"r/1"_qs);
    EXPECT_TRUE(receta.emitida());
    // A reply whose data is no object gives a record of defaults.
    const HcCertificado certificado = esperar(fuente.certificado(u"c1"_qs));
    EXPECT_EQ(certificado.id, QString());
    EXPECT_EQ(certificado.tipo, u"atencion"_qs);

    e.server.bajar();
    // With the server down, this can only come from the copy that the first read stored.
    const HcReceta guardada = esperar(fuente.receta(u"r/1"_qs));
    EXPECT_EQ(guardada.numero, t("001-7"));
}

TEST_F(HistoriaTest, AWrongNumberFailsTheReadWithAnErrorOfItsOwn) {
    // The days come as the text "7" where a number is required. Unlike the lenient text readers,
    // this fails and does not fall back to a default that would hide the wrong content.
    e.server.on("GET", "/api/admin/historia/recetas/r1",
                Respuesta{.body = R"({"data":{"id":"r1","vigenciaDias":"7"}})"});
    // Not an ApiException: the server answered, its content is wrong.
    EXPECT_THROW(esperar(fuente.receta(u"r1"_qs)), ErrorDeFormato);
}

TEST_F(HistoriaTest, NoServerForNetworkAndTimeOutAndWhileTheStoreSaysSo) {
    const ApiException red(u"x"_qs, std::nullopt, ApiErrorType::network);
    const ApiException tiempo(u"x"_qs, std::nullopt, ApiErrorType::timeout);
    const ApiException servidor(u"x"_qs, 500, ApiErrorType::server);
    EXPECT_TRUE(fuente.sinServidor(red));
    EXPECT_TRUE(fuente.sinServidor(tiempo));
    EXPECT_FALSE(fuente.sinServidor(servidor));
    // Once the store has noted that there is no server, even a status 500 counts as being offline;
    // hayServidor takes that back, and the error is judged by its type again.
    e.sinConexion.noHayServidor();
    EXPECT_TRUE(fuente.sinServidor(servidor));
    e.sinConexion.hayServidor(kUsuario);
    EXPECT_FALSE(fuente.sinServidor(servidor));
}

TEST_F(HistoriaTest, AQueuedWriteAnswersLocallyAndPatchesTheCopyItsReadStored) {
    e.server.on("GET", "/api/admin/historia/recetas/r%2F1",
                Respuesta{.body = R"({"data":{"id":"r/1","ciudad":"Quito"}})"});
    // This first read stores the copy that the patch below changes, so it has to happen while the
    // server is up.
    esperar(fuente.receta(u"r/1"_qs));
    e.server.bajar();

    const QString clave = Fuente::claveDeReceta(u"r/1"_qs);
    // The change carries what is needed to act without a server: the answer to give at once, the
    // patch for the stored copy and the key to refresh.
    CambioSinConexion cambio(u"Cambio en la receta"_qs,
                             {.respuestaLocal = j(R"({"data":{"id":"r/1"}})"),
                              .parches = {ParcheGuardado{clave, u"datos.campos"_qs,
                                                         j(R"({"campos":{"ciudad":"Cuenca"}})")}},
                              .refrescar = {clave}});
    const Fuente::Escrito escrito =
        esperar(fuente.escribir(std::move(cambio), u"PUT"_qs, Fuente::ruta({u"recetas", u"r/1"}),
                                j(R"({"ciudad":"Cuenca"})")));
    EXPECT_TRUE(escrito.enCola);
    // The local answer is unwrapped from "data" just like one from the server, so callers need not
    // tell the two apart.
    EXPECT_EQ(escrito.data, j(R"({"id":"r/1"})"));

    const std::vector<OperacionGuardada> enCola = cola();
    ASSERT_EQ(enCola.size(), 1u);
    EXPECT_EQ(enCola[0].ruta, u"/api/admin/historia/recetas/r%2F1"_qs);
    // The server is still down, so "Cuenca" in place of "Quito" proves that the patch reached the
    // stored copy.
    EXPECT_EQ(esperar(fuente.receta(u"r/1"_qs)).ciudad, t("Cuenca"));

    // Online the server's own answer is unwrapped.
    e.server.subir();
    // The waiting change is sent first, so that the next write starts with an empty queue and goes
    // straight to the server.
    esperar(e.api.subirLaCola());
    e.server.on("POST", "/api/admin/historia/pacientes/p1/alergias",
                Respuesta{.body = R"({"data":{"id":"a1"}})"});
    // A change with only a description is enough here, as the answer comes from the server and no
    // local one is used.
    CambioSinConexion alta(u"Alergia a polen"_qs);
    const Fuente::Escrito enviado =
        esperar(fuente.escribir(std::move(alta), u"POST"_qs,
                                Fuente::ruta({u"pacientes", u"p1", u"alergias"}), Json::object()));
    EXPECT_FALSE(enviado.enCola);
    EXPECT_EQ(enviado.data, j(R"({"id":"a1"})"));
}

}  // namespace
