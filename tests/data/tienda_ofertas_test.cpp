// The shop's offers through its sales data source, against the loopback server, the real
// offline store with its key in the keyring, and a clock that only moves when told: read,
// saved and removed online and queued.
#include "data/datasources/tienda_remote_datasource.h"

#include "entorno.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

#include <string>

namespace {

// One route returns discounts, coupons and combos together, and its path is also the key of the
// single stored copy that holds the three lists.
constexpr const char* kRutaDeOfertas = "/api/admin/tienda/descuentos";

// The entorno's clock reads 15 January 2027.
const char* const kOfertasDeLaTienda = R"({"data": {
    "descuentos": [{"id": "d-1", "nombre": "Collares", "tipo": "porcentaje", "valor": 10,
                    "hasta": "2027-02-01", "updatedAt": "2027-01-10T10:00:00Z"}],
    "cupones": [{"id": "cu-1", "codigo": "MAMA20", "tipo": "porcentaje", "valor": 20, "usos": 0,
                 "updatedAt": "2027-01-12T09:00:00Z"},
                {"id": "cu-2", "codigo": "LUNA10", "tipo": "monto", "valor": 5, "usos": 2}],
    "combos": [{"id": "co-1", "nombre": "Aretes + pulsera", "valor": 24,
                "productos": [{"id": "p1", "nombre": "Aretes", "cantidad": 2, "precio": 9}]}]}})";

// A valid new discount with blanks around its name. It has no start date and ends on 1 March 2027,
// after the clock's date, so it counts as running. Each call builds a fresh object that a test may
// alter.
Json descuentoVerano() {
    return j(R"({"nombre": " Verano ", "tipo": "porcentaje", "valor": 15, "alcance": "todo",
                 "categoriaId": null, "productoIds": [], "desde": null, "hasta": "2027-03-01",
                 "activo": true})");
}

// Offers go through fuente along two paths. With the server up, the form is sent unchanged and the
// answer is read; with it down, the device validates the form, changes the stored copy and queues
// an operation. guardarOfertas provides the copy that the offline path edits and takes its stamps
// from, so it is called before the change. ofertasGuardadas and cola then show both effects.
class TiendaOfertasTest : public ConUsuario {
protected:
    TiendaOfertasTest() : ConUsuario(EnElLlavero{}) {}

    void guardarOfertas() { guardar(QString::fromLatin1(kRutaDeOfertas), kOfertasDeLaTienda); }
    Json ofertasGuardadas() { return guardado(QString::fromLatin1(kRutaDeOfertas))["data"]; }

    TiendaRemoteDataSource fuente{e.api};
};

TEST_F(TiendaOfertasTest, LasOfertasSeLeenYSeGuardanParaLeerlasSinConexion) {
    // The online read is what fills the store; the read after the shutdown is answered from that
    // copy.
    e.server.on("GET", kRutaDeOfertas, Respuesta{.body = kOfertasDeLaTienda});
    const DescuentosYCupones leidas = esperar(fuente.descuentos());
    ASSERT_EQ(leidas.descuentos.size(), 1u);
    EXPECT_EQ(leidas.descuentos[0].nombre, "Collares");
    EXPECT_EQ(leidas.cupones.size(), 2u);
    EXPECT_EQ(leidas.combos[0].queLleva(), "2 × Aretes");

    e.server.bajar();
    EXPECT_EQ(esperar(fuente.descuentos()).cupones[1].codigo, "LUNA10");
}

TEST_F(TiendaOfertasTest, SinCopiaGuardadaLasOfertasSinConexionFallanConElAvisoDelCliente) {
    // Nothing has been read or seeded in this test, so there is no copy to fall back on and the
    // read fails instead of returning an empty set of offers.
    e.server.bajar();
    const ApiException fallo = falloDe(fuente.descuentos());
    EXPECT_EQ(fallo.type(), ApiErrorType::network);
    EXPECT_TRUE(fallo.message().startsWith(u"Sin conexión con el servidor, y esta pantalla"));
}

TEST_F(TiendaOfertasTest, EnLineaSeMandaElCuerpoTalCualYSeLeeLaRespuesta) {
    e.server.on("POST", "/api/admin/tienda/descuentos",
                Respuesta{.body = R"({"data": {"id": "d-9", "nombre": "Verano", "valor": 15}})"});
    // The body must equal the form exactly, so the blanks in " Verano " reach the server; the
    // clean name comes from the answer. The request also carries an Idempotency-Key.
    const DescuentoTienda nuevo = esperar(fuente.guardarDescuento(descuentoVerano(), std::nullopt));
    EXPECT_EQ(nuevo.id, "d-9");
    const Peticion enviada = *ultima("POST", "/api/admin/tienda/descuentos");
    EXPECT_EQ(Json::parse(enviada.body), descuentoVerano());
    EXPECT_TRUE(enviada.header("Idempotency-Key"));

    // A number where an object belongs gives a combo with defaults, among them the type "precio".
    e.server.on("PUT", "/api/admin/tienda/combos/a%2Fb", Respuesta{.body = R"({"data": 5})"});
    const ComboTienda combo = esperar(fuente.guardarCombo(j(R"({"nombre": "X"})"), u"a/b"_qs));
    EXPECT_EQ(combo.id, "") << "an answer without a data object reads as an empty combo";
    EXPECT_EQ(combo.tipo, "precio");

    // Online the server decides even on a coupon already used.
    e.server.on("DELETE", "/api/admin/tienda/cupones/cu-2", Respuesta{.body = "{}"});
    // The seeded copy says cu-2 has been used twice, which is enough for the device to refuse its
    // removal offline. The DELETE still goes out here, so that local check does not run online.
    guardarOfertas();
    esperar(fuente.quitarCupon(u"cu-2"_qs));
    EXPECT_TRUE(ultima("DELETE", "/api/admin/tienda/cupones/cu-2"));
    EXPECT_TRUE(cola().empty());
}

TEST_F(TiendaOfertasTest, UnDescuentoNuevoSinConexionVaPrimeroConUnIdDelAparato) {
    guardarOfertas();
    e.server.bajar();
    const DescuentoTienda nuevo = esperar(fuente.guardarDescuento(descuentoVerano(), std::nullopt));
    // The id must be a random UUID: version digit 4 opens the third group, and 8, 9, a or b opens
    // the fourth. Anchoring makes the pattern cover the whole id and not a part of it.
    EXPECT_TRUE(QRegularExpression(QRegularExpression::anchoredPattern(
                                       u"[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-"
                                       u"[0-9a-f]{12}"_qs))
                    .match(nuevo.id)
                    .hasMatch())
        << nuevo.id.toStdString();
    // With no server answer to read, these values are worked out on the device: the name is
    // trimmed, and the state is "vigente" because the clock's 15 January falls before the end
    // date.
    EXPECT_EQ(nuevo.nombre, "Verano");
    EXPECT_EQ(nuevo.estado, "vigente");
    EXPECT_EQ(nuevo.hasta, QDate(2027, 3, 1));

    // New offers go to the front of their list, so d-1 moves to index 1. The stored id is the one
    // returned to the caller.
    const Json descuentos = ofertasGuardadas()["descuentos"];
    ASSERT_EQ(descuentos.size(), 2u);
    EXPECT_EQ(descuentos[0]["id"], utf8(nuevo.id));
    EXPECT_EQ(descuentos[0]["pendiente"], true);
    EXPECT_EQ(descuentos[1]["id"], "d-1");

    ASSERT_EQ(cola().size(), 1u);
    const OperacionGuardada op = cola()[0];
    EXPECT_EQ(op.descripcion, "Nuevo: «Verano»");
    EXPECT_EQ(op.metodo, "POST");
    EXPECT_EQ(op.ruta, "/api/admin/tienda/descuentos");
    // The queued body is the form as typed plus _id, the identifier made on the device. A creation
    // has no earlier version, hence no _base.
    Json esperado = descuentoVerano();
    esperado["_id"] = utf8(nuevo.id);
    EXPECT_EQ(cuerpoEncolado(op), esperado);
    EXPECT_FALSE(cuerpoEncolado(op).contains("_base"));
}

TEST_F(TiendaOfertasTest, ElCambioDeUnCuponGuardadoSeEncolaConSuSelloYSuCodigoEscrito) {
    guardarOfertas();
    e.server.bajar();
    // Cleaning the code removes inner spaces as well as outer ones and raises the case: " mama 20
    // " becomes "MAMA20". That equals the code cu-1 already has, so the duplicate check has to
    // skip the coupon being edited.
    const Json cuerpo = j(R"({"codigo": " mama 20 ", "tipo": "porcentaje", "valor": 25,
                              "alcance": "todo", "productoIds": [], "minimo": null,
                              "limiteUsos": null, "unoPorCliente": false, "activo": true})");
    const CuponTienda cambiado = esperar(fuente.guardarCupon(cuerpo, u"cu-1"_qs));
    EXPECT_EQ(cambiado.codigo, "MAMA20") << "not refused as its own duplicate";
    EXPECT_EQ(cambiado.valor, 25);

    ASSERT_EQ(cola().size(), 1u);
    const OperacionGuardada op = cola()[0];
    EXPECT_EQ(op.descripcion, "Cambio en «MAMA20»");
    EXPECT_EQ(op.metodo, "PUT");
    EXPECT_EQ(op.ruta, "/api/admin/tienda/cupones/cu-1");
    const Json encolado = cuerpoEncolado(op);
    // The stamp comes from the stored coupon. A change carries _base and no _id, the reverse of a
    // creation, since the path already names the coupon.
    EXPECT_EQ(encolado["_base"], "2027-01-12T09:00:00Z");
    EXPECT_FALSE(encolado.contains("_id"));
    // The server receives the code as typed; the cleaned form is used for the returned coupon and
    // the description.
    EXPECT_EQ(encolado["codigo"], " mama 20 ");

    const Json cupon = ofertasGuardadas()["cupones"][0];
    EXPECT_EQ(cupon["valor"], 25);
    EXPECT_EQ(cupon["pendiente"], true);
}

TEST_F(TiendaOfertasTest, LoQueElAparatoRechazaSinConexionNoSeEncolaNiCambiaLaCopia) {
    guardarOfertas();
    // Taken before the attempt, so that the final comparison catches any change to the copy and
    // not just a different count.
    const Json antes = ofertasGuardadas();
    e.server.bajar();
    // Starts from a valid discount and removes one value, so the single expected error can only
    // come from the missing end date.
    Json sinHasta = descuentoVerano();
    sinHasta["hasta"] = nullptr;
    const ApiException fallo = falloDe(fuente.guardarDescuento(sinHasta, std::nullopt));
    EXPECT_EQ(fallo.message(), "Revisa los campos enviados.");
    EXPECT_EQ(fallo.statusCode(), 422);
    ASSERT_EQ(fallo.errors().size(), 1);
    EXPECT_TRUE(fallo.errors().contains(u"hasta"_qs));
    EXPECT_TRUE(cola().empty());
    EXPECT_EQ(ofertasGuardadas(), antes);
}

TEST_F(TiendaOfertasTest, QuitarSinConexion) {
    guardarOfertas();
    e.server.bajar();
    // cu-2 has two uses in the stored copy, so the device refuses with 409 and leaves both queue
    // and copy alone. cu-1, with none, can be removed below.
    const ApiException usado = falloDe(fuente.quitarCupon(u"cu-2"_qs));
    EXPECT_EQ(usado.message(),
              "Este cupón ya se usó: apágalo en vez de quitarlo, así sus pedidos "
              "lo conservan.");
    EXPECT_EQ(usado.statusCode(), 409);
    EXPECT_TRUE(cola().empty());
    EXPECT_EQ(ofertasGuardadas()["cupones"].size(), 2u);

    esperar(fuente.quitarCupon(u"cu-1"_qs));
    esperar(fuente.quitarCombo(u"co-1"_qs));
    // This id is not in the stored copy. The removal is queued all the same, but with an empty
    // name in its description and no _base, as there is no record to take them from.
    esperar(fuente.quitarDescuento(u"d-nunca-visto"_qs));
    const std::vector<OperacionGuardada> enCola = cola();
    ASSERT_EQ(enCola.size(), 3u);
    EXPECT_EQ(enCola[0].descripcion, "Quitar «MAMA20»");
    EXPECT_EQ(cuerpoEncolado(enCola[0])["_base"], "2027-01-12T09:00:00Z");
    EXPECT_EQ(enCola[1].descripcion, "Quitar «Aretes + pulsera»");
    EXPECT_EQ(enCola[2].descripcion, "Quitar «»");
    EXPECT_EQ(enCola[2].metodo, "DELETE");
    EXPECT_EQ(enCola[2].ruta, "/api/admin/tienda/descuentos/d-nunca-visto");
    // The body of this operation may be absent, so it is searched as text with an empty default.
    EXPECT_FALSE(enCola[2].cuerpo.value_or(QString()).contains(u"_base"));

    // One coupon and the only combo are gone. The discount list still has its entry because the
    // unknown id matched nothing there.
    const Json quedan = ofertasGuardadas();
    EXPECT_EQ(quedan["cupones"].size(), 1u);
    EXPECT_TRUE(quedan["combos"].empty());
    EXPECT_EQ(quedan["descuentos"].size(), 1u);
}

}  // namespace
