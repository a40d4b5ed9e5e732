// The shop's customer book through its sales data source, against the loopback server, the
// real offline store with its key in the keyring, and a clock that only moves when told.
#include "data/datasources/tienda_remote_datasource.h"

#include "entorno.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The path has two uses: it is the route on the server and the key under which the stored copy is
// written and read back.
constexpr const char* kRutaDeClientes = "/api/admin/tienda/clientes";
// The last segment is the customer's numero, the digits without plus sign or spaces, and not the
// formatted telefono.
constexpr const char* kRutaDeAna = "/api/admin/tienda/clientes/593991234567";

// Ana alone has a purchase count and an updatedAt. The offline edit test needs both: the count
// must survive the edit, and the stamp must travel with the queued change.
const char* const kLibroDeClientes = R"({"data": [
    {"numero": "593991234567", "telefono": "+593 99 123 4567", "nombre": "Ana", "compras": 3,
     "updatedAt": "2027-01-10T10:00:00Z"},
    {"numero": "593987654321", "telefono": "+593 98 765 4321", "nombre": "Sofía"}]})";

// Customers are read and written through fuente, first with the loopback server up and then with
// it down. guardarLibro seeds the offline copy without any request, so a test can start from a
// known book; libroGuardado shows what an offline write did to that copy, and cola shows what was
// queued for the server. Seeding must precede the offline write that is meant to change the copy.
class TiendaClientesTest : public ConUsuario {
protected:
    TiendaClientesTest() : ConUsuario(EnElLlavero{}) {}

    void guardarLibro() { guardar(QString::fromLatin1(kRutaDeClientes), kLibroDeClientes); }
    // Gives the list as it was at the moment of the call, so tests call it again after further
    // writes.
    Json libroGuardado() { return guardado(QString::fromLatin1(kRutaDeClientes))["data"]; }

    TiendaRemoteDataSource fuente{e.api};
};

TEST_F(TiendaClientesTest, LaBusquedaVaRecortadaYSinConexionSaleDeLaCopia) {
    // A search made of blanks trims to nothing and is sent without the buscar parameter, as a
    // plain request for the whole book.
    e.server.on("GET", kRutaDeClientes, Respuesta{.body = kLibroDeClientes});
    EXPECT_EQ(esperar(fuente.clientes(u"   "_qs)).size(), 2u);
    EXPECT_EQ(ultima("GET", kRutaDeClientes)->query, "");
    // The server answers with both customers whatever is searched. Getting two back for "Ana"
    // shows that the data source trusts the server's selection and does not filter the answer
    // again.
    const std::vector<ClienteTienda> anas = esperar(fuente.clientes(u" Ana "_qs));
    EXPECT_EQ(ultima("GET", kRutaDeClientes)->query, "buscar=Ana");
    ASSERT_EQ(anas.size(), 2u);
    EXPECT_EQ(anas[0].compras, 3);
    // Data that is an object instead of a list reads as no customers. The query shows the
    // encoding: the space becomes a plus, and the accented letters become UTF-8 percent pairs.
    e.server.on("GET", kRutaDeClientes, Respuesta{.body = R"({"data": {"no": "lista"}})"});
    EXPECT_TRUE(esperar(fuente.clientes(u"María José"_qs)).empty());
    EXPECT_EQ(ultima("GET", kRutaDeClientes)->query, "buscar=Mar%C3%ADa+Jos%C3%A9");

    e.server.bajar();
    // Stored copies are kept per search. The blank search and "Ana" were answered earlier, so both
    // work offline; "Ana" again gives two customers, the stored answer and not a local search.
    // "Luis" was never asked for and fails with a network error.
    EXPECT_EQ(esperar(fuente.clientes(QString())).size(), 2u);
    EXPECT_EQ(esperar(fuente.clientes(u"Ana"_qs)).size(), 2u);
    const ApiException nunca = falloDe(fuente.clientes(u"Luis"_qs));
    EXPECT_EQ(nunca.type(), ApiErrorType::network);
    EXPECT_TRUE(nunca.message().startsWith(u"Sin conexión con el servidor, y esta pantalla"));
}

TEST_F(TiendaClientesTest, LaFichaYLaSociaVanPorElNumeroCodificado) {
    // The text inside historial is not an object and is dropped, which is why one entry is
    // expected below.
    e.server.on("GET", "/api/admin/tienda/clientes/a%2Fb",
                Respuesta{.body = R"({"data": {"numero": "a/b", "sociaEnlace": "https://x/s/1",
                                               "historial": [{"id": "v1"}, "texto"]}})"});
    // The answer to the POST is empty, so the link and history checked in the loop have to come
    // from the card's own route.
    e.server.on("POST", "/api/admin/tienda/clientes/a%2Fb/socia", Respuesta{.body = "{}"});
    struct Caso {
        bool activa;
        bool nuevoCodigo;
        const char* cuerpo;
    };
    // The nuevoCodigo key is written only when it is true; the first two cases leave it out.
    // Bodies are compared as text, so key order and spacing count too.
    for (const Caso& c :
         {Caso{true, false, R"({"activa":true})"}, Caso{false, false, R"({"activa":false})"},
          Caso{true, true, R"({"activa":true,"nuevoCodigo":true})"}}) {
        SCOPED_TRACE(c.cuerpo);
        const FichaCliente ficha = esperar(fuente.socia(u"a/b"_qs, c.activa, c.nuevoCodigo));
        EXPECT_EQ(ultima("POST", "/api/admin/tienda/clientes/a%2Fb/socia")->body, c.cuerpo);
        EXPECT_EQ(ficha.sociaEnlace, u"https://x/s/1"_qs);
        EXPECT_EQ(ficha.historial.size(), 1u);
    }
    // Compared again at the end: an equal count shows that none of the calls made with the server
    // down was recorded there.
    const std::size_t antes = e.server.peticiones().size();

    e.server.bajar();
    // Changing the partner status is refused offline and not queued. The card itself can still be
    // read, because the loop above left a stored copy of it; a number never opened has none.
    EXPECT_EQ(falloDe(fuente.socia(u"a/b"_qs, true)).message(), kSinConexion);
    EXPECT_TRUE(cola().empty());
    EXPECT_EQ(esperar(fuente.cliente(u"a/b"_qs)).cliente.numero, "a/b") << "the stored card";
    EXPECT_EQ(falloDe(fuente.cliente(u"593000000000"_qs)).type(), ApiErrorType::network);
    EXPECT_EQ(e.server.peticiones().size(), antes);
}

TEST_F(TiendaClientesTest, UnaEdicionMandaLosDatosSinTelefonoAlNumeroCodificado) {
    // The form includes a phone on purpose. An edit addresses the customer by number in the path,
    // so the phone must be missing from the body that is sent.
    const Json datos = j(R"({"nombre": "Ana Torres", "identificacion": null, "correo": null,
                             "notas": "Paga con tarjeta", "telefono": "0999999999"})");
    e.server.on("PUT", kRutaDeAna,
                Respuesta{.body = R"({"data": {"numero": "593991234567", "nombre": "Ana T"}})"});
    const ClienteTienda editado = esperar(fuente.guardarCliente(datos, u"593991234567"_qs));
    EXPECT_EQ(editado.nombre, u"Ana T"_qs);
    // The key is erased from a copy because datos is sent again further down with its phone still
    // present.
    Json sinTelefono = datos;
    sinTelefono.erase("telefono");
    EXPECT_EQ(Json::parse(ultima("PUT", kRutaDeAna)->body), sinTelefono);

    e.server.on("PUT", "/api/admin/tienda/clientes/a%2Fb", Respuesta{.body = "[]"});
    const ClienteTienda vacio = esperar(fuente.guardarCliente(datos, u"a/b"_qs));
    EXPECT_EQ(vacio.numero, "") << "an answer that is no object reads as an empty customer";
    EXPECT_TRUE(ultima("PUT", "/api/admin/tienda/clientes/a%2Fb"));
}

TEST_F(TiendaClientesTest, SinConexionElClienteNuevoVaPrimeroYLaEdicionSeVeEnLaFicha) {
    // Both the book and Ana's card are seeded because an offline edit has to show up in each of
    // them.
    guardarLibro();
    guardar(QString::fromLatin1(kRutaDeAna),
            R"({"data": {"numero": "593991234567", "nombre": "Ana", "historial": []}})");
    e.server.bajar();

    // The blanks around the name and the phone are deliberate: the local copy gets cleaned values,
    // while the queued body must keep what was typed.
    const Json nuevo = j(R"({"nombre": " Luis ", "identificacion": null, "correo": null,
                             "notas": null, "telefono": " 0991112233 "})");
    const ClienteTienda luis = esperar(fuente.guardarCliente(nuevo, std::nullopt));
    // The trimmed 0991112233 loses its leading 0 and gains 593, giving 593991112233. That result
    // serves as the customer's numero, and telefono is the same number spaced for reading.
    EXPECT_EQ(luis.numero, "593991112233");
    EXPECT_EQ(luis.telefono, "+593 99 111 2233");
    // The two stored customers plus the new one make three. The new one goes first and is marked
    // pendiente, which moves Ana to index 1 for the checks below.
    Json libro = libroGuardado();
    ASSERT_EQ(libro.size(), 3u);
    EXPECT_EQ(libro[0]["numero"], "593991112233");
    EXPECT_EQ(libro[0]["pendiente"], true);
    EXPECT_EQ(libro[0]["nombre"], "Luis");

    const Json edicion = j(R"({"nombre": "Ana Torres", "identificacion": null, "correo": null,
                               "notas": "Paga con tarjeta"})");
    // The same edit is made twice to show that the queue does not merge changes to one customer:
    // with the creation, that makes three operations.
    esperar(fuente.guardarCliente(edicion, u"593991234567"_qs));
    esperar(fuente.guardarCliente(edicion, u"593991234567"_qs));
    libro = libroGuardado();
    EXPECT_EQ(libro[1]["nombre"], "Ana Torres");
    EXPECT_EQ(libro[1]["compras"], 3) << "what the form does not hold stays";
    EXPECT_EQ(libro[1]["pendiente"], true);
    // Read from the card's own copy, which the edit changed along with the book.
    EXPECT_EQ(esperar(fuente.cliente(u"593991234567"_qs)).cliente.notas, u"Paga con tarjeta"_qs);

    const std::vector<OperacionGuardada> enCola = cola();
    ASSERT_EQ(enCola.size(), 3u) << "a second change of the same number is an operation of its own";
    EXPECT_EQ(enCola[0].descripcion, "Nuevo cliente: «Luis»");
    EXPECT_EQ(enCola[0].metodo, "POST");
    // Equal to the form as typed, blanks included.
    EXPECT_EQ(cuerpoEncolado(enCola[0]), nuevo);
    EXPECT_EQ(enCola[1].descripcion, "Cambio en el cliente «Ana Torres»");
    EXPECT_EQ(enCola[1].ruta, kRutaDeAna);
    // The stored updatedAt goes along as _base, telling the server which version of the customer
    // was edited.
    EXPECT_EQ(cuerpoEncolado(enCola[1])["_base"], "2027-01-10T10:00:00Z");
    EXPECT_TRUE(enCola[1].refrescar.contains(QString::fromLatin1(kRutaDeAna)));
    EXPECT_EQ(enCola[2].ruta, kRutaDeAna);
}

TEST_F(TiendaClientesTest, UnTelefonoQueNoSeEntiendeNoDejaParcheYSinConexionSeRechaza) {
    guardarLibro();
    const Json malo = j(R"({"nombre": "Luis", "telefono": "12"})");
    // Online, even a phone that makes no sense is sent unchanged, and the field errors of the
    // server's 422 are passed on to the caller.
    e.server.on("POST", kRutaDeClientes,
                Respuesta{.status = 422,
                          .body = R"({"message": "No.", "errors": {"telefono": "Mal número"}})"});
    EXPECT_EQ(falloDe(fuente.guardarCliente(malo, std::nullopt)).errors().value(u"telefono"),
              u"Mal número"_qs)
        << "online the server decides";
    EXPECT_EQ(Json::parse(ultima("POST", kRutaDeClientes)->body), malo);

    e.server.bajar();
    // Offline the device checks the phone itself and fails with the same status and the same field
    // key, so a form can show either refusal alike. Nothing is queued and the book keeps its two
    // customers.
    const ApiException fallo = falloDe(fuente.guardarCliente(malo, std::nullopt));
    EXPECT_EQ(fallo.statusCode(), 422);
    EXPECT_EQ(fallo.message(), "Revisa los campos enviados.");
    EXPECT_TRUE(fallo.errors().contains(u"telefono"));
    EXPECT_TRUE(cola().empty());
    EXPECT_EQ(libroGuardado().size(), 2u);

    // Written differently but the same number: 0991234567 normalizes to 593991234567, which is
    // Ana's. Duplicates are therefore found on the normalized form.
    const Json repetido = j(R"({"nombre": "Otra Ana", "telefono": "0991234567"})");
    EXPECT_EQ(falloDe(fuente.guardarCliente(repetido, std::nullopt)).errors().value(u"telefono"),
              u"Ese número ya está en tus clientes."_qs);
    EXPECT_TRUE(cola().empty());
}

}  // namespace
