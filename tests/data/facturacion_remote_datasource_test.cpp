// The invoicing data source: how its answers are read, and its requests against the loopback
// server with the real offline store.
#include "data/datasources/facturacion_remote_datasource.h"

#include "core/errors/error_de_formato.h"
#include "entorno.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

// Takes the same two steps for each sample: lecturaFiscal::data and lecturaFiscal::mapa get the
// object out of the answer, then FactConfig::fromJson applies the field rules. A sample therefore
// tests the unwrapping as well as the reading, and an ErrorDeFormato thrown at either step reaches
// the caller.
FactConfig config(const char* respuesta) {
    return FactConfig::fromJson(lecturaFiscal::mapa(lecturaFiscal::data(Json::parse(respuesta))));
}

// Reads the document directly, with no unwrapping, so samples for this helper put their keys at
// the top level, unlike those given to config().
FactComprobante comprobante(const char* json) {
    return FactComprobante::fromJson(Json::parse(json));
}

// The table covers the configuration with one check per answer. After it come an invoice document,
// the way its lines are written back, and the answers that must be rejected rather than filled
// with defaults.
TEST(FacturacionLectura, RulesAndDefaults) {
    struct Caso {
        const char* respuesta;
        std::function<void(const FactConfig&)> revisar;
    };
    // Shared by the answers that carry nothing usable. It fixes the default of each field, so a
    // change of default in FactConfig::fromJson shows up here.
    const auto vacia = [](const FactConfig& c) {
        EXPECT_EQ(c.modo, QStringLiteral("profesional"));
        EXPECT_FALSE(c.terminos);
        EXPECT_FALSE(c.puedeElegirModo);
        EXPECT_FALSE(c.puedeEditarConsultorio);
        EXPECT_FALSE(c.miProfesionalId);
        EXPECT_TRUE(c.emisores.empty());
        EXPECT_TRUE(c.profesionales.empty());
        EXPECT_TRUE(c.formasPago.empty());
        EXPECT_TRUE(c.tiposId.empty());
        EXPECT_TRUE(c.iva.empty());
        EXPECT_TRUE(c.regimenes.empty());
    };
    // In the first case the keys sit outside "data" and are ignored, so modo stays "profesional"
    // although the answer says "ambos". In the fourth, the text "true" does not count as the
    // boolean and an empty id counts as no id. In the fifth, terms given as text count as no
    // terms.
    const Caso casos[] = {
        {R"({"modo":"ambos","puedeElegirModo":true})", vacia},  // no "data"
        {R"({"data":null})", vacia},
        {"[]", vacia},
        {R"({"data":{"terminos":null,"puedeElegirModo":"true","miProfesionalId":""}})", vacia},
        {R"({"data":{"terminos":"Léelos"}})", vacia},
        {R"({"data":{"terminos":{"aceptados":true,"puntos":["Uno",2]},"modo":"ambos",
                     "puedeEditarConsultorio":true,"miProfesionalId":7}})",
         [](const FactConfig& c) {
             // Must be an ASSERT: the lines below dereference the optional, and going on without a
             // value would be undefined behaviour.
             ASSERT_TRUE(c.terminos);
             EXPECT_TRUE(c.terminos->aceptados);
             // The answer has neither title nor version: the title falls back to a fixed text and
             // the version to an empty one.
             EXPECT_EQ(c.terminos->titulo, QStringLiteral("Antes de facturar"));
             EXPECT_EQ(c.terminos->version, QString());
             // A number inside the list is kept as its text, so 2 becomes "2" and is not dropped.
             EXPECT_EQ(c.terminos->puntos,
                       (QStringList{QStringLiteral("Uno"), QStringLiteral("2")}));
             EXPECT_EQ(c.modo, QStringLiteral("ambos"));
             EXPECT_TRUE(c.puedeEditarConsultorio);
             // The id arrives as the number 7. Ids are held as text, whichever type the server
             // sends.
             EXPECT_EQ(c.miProfesionalId, QStringLiteral("7"));
         }},
        {R"({"data":{"emisores":[{"id":"e1"},{"id":"e2","usable":false,"ambiente":2.9,
                       "regimen":"rimpe_negocio_popular","notaVentaAutorizacion":""},
                     {"id":"e3","usable":"no","regimen":"rimpe_negocio_popular",
                       "notaVentaAutorizacion":"1122334455"}, 4],
                     "profesionales":[{"id":9,"nombre":"Ana"}],
                     "catalogos":{"iva":{"0":"0 %","4":"15 %"},"tiposId":[],
                                  "formasPago":{"20":"Transferencia","01":"Efectivo"}}}})",
         [](const FactConfig& c) {
             // The bare number 4 still takes a place in the list, hence four entries. The ASSERT
             // guards the indexes up to 3 used below.
             ASSERT_EQ(c.emisores.size(), 4u);
             const FactEmisor& e1 = c.emisores[0];
             // The first issuer carries nothing but its id, so these lines fix the defaults:
             // usable, environment 1, establishment "001", general regime, invoices from 1 and no
             // professional.
             EXPECT_TRUE(e1.usable);
             EXPECT_EQ(e1.ambiente, 1);
             EXPECT_EQ(e1.estab, QStringLiteral("001"));
             EXPECT_EQ(e1.regimen, QStringLiteral("general"));
             EXPECT_EQ(e1.facturaDesde, 1);
             EXPECT_FALSE(e1.profesionalId);
             EXPECT_FALSE(c.emisores[1].usable);
             // A fraction is cut, not rounded: 2.9 is read as 2.
             EXPECT_EQ(c.emisores[1].ambiente, 2);
             EXPECT_TRUE(c.emisores[1].negocioPopular());
             // Being a "negocio popular" is not enough: with an empty authorization no sales note
             // can be issued. The third issuer has the same regime and an authorization number,
             // and it can.
             EXPECT_FALSE(c.emisores[1].puedeNotaDeVenta());
             // The text "no" is not a boolean, so usable keeps its default of true.
             EXPECT_TRUE(c.emisores[2].usable);
             EXPECT_TRUE(c.emisores[2].puedeNotaDeVenta());
             EXPECT_EQ(c.emisores[3].id, QString());  // not an object: read as an empty one
             // Only the second issuer has usable as false. The first, the third and the empty one
             // remain in their original order, which puts "e3" at index 1.
             ASSERT_EQ(c.usables().size(), 3u);
             EXPECT_EQ(c.usables()[1].id, QStringLiteral("e3"));
             EXPECT_EQ(c.profesionales[0].id, QStringLiteral("9"));
             EXPECT_EQ(c.iva, (CatalogoFiscal{{QStringLiteral("0"), QStringLiteral("0 %")},
                                              {QStringLiteral("4"), QStringLiteral("15 %")}}));
             // "20" comes before "01" in the answer and must stay there; a container sorted by key
             // would swap them.
             EXPECT_EQ(c.formasPago.front().first, QStringLiteral("20"));  // the answer's order
             // The answer sends this catalogue as an empty list instead of an object, and it is
             // read as an empty catalogue without failing.
             EXPECT_TRUE(c.tiposId.empty());
             EXPECT_EQ(etiquetaDe(c.formasPago, QStringLiteral("01")), QStringLiteral("Efectivo"));
             // A code missing from the catalogue gives no label, so the caller has to decide what
             // to show.
             EXPECT_EQ(etiquetaDe(c.formasPago, QStringLiteral("19")), std::nullopt);
         }},
    };
    // The trace prints the answer under test, since the failing line inside a shared check such as
    // vacia would not tell which case broke.
    for (const Caso& caso : casos) {
        SCOPED_TRACE(caso.respuesta);
        caso.revisar(config(caso.respuesta));
    }

    const FactComprobante sinComprador = comprobante(
        R"({"id":12,"numero":"","totalCents":1502.7,"ambiente":2,"createdAt":"2026-03-05T10:00:00Z",
            "sri":{"mensajes":[{"identificador":"35","mensaje":"ARCHIVO NO CUMPLE"},
                               {"identificador":"43","mensaje":"CLAVE REGISTRADA",
                                "informacionAdicional":"ya existe"}]},
            "detalles":[{"descripcion":"Consulta","precioCents":2500}]})");
    EXPECT_EQ(sinComprador.id, QStringLiteral("12"));
    // An empty number is read as no number at all, so callers have one state to test for.
    EXPECT_FALSE(sinComprador.numero);
    // Without any buyer keys the identification type still gets the default "05", while the id and
    // the name stay empty.
    EXPECT_EQ(sinComprador.compradorTipoId, QStringLiteral("05"));
    EXPECT_EQ(sinComprador.compradorId, QString());
    EXPECT_EQ(sinComprador.compradorNombre, QString());
    // Cents are whole numbers and the excess is cut: 1502.7 gives 1502, not 1503.
    EXPECT_EQ(sinComprador.totalCents, 1502);
    EXPECT_EQ(sinComprador.ambiente, 2);
    EXPECT_EQ(sinComprador.createdAt, QDateTime(QDate(2026, 3, 5), QTime(10, 0), Qt::UTC));
    EXPECT_FALSE(sinComprador.autorizadoAt);
    ASSERT_TRUE(sinComprador.sri);
    // Identifier and message are joined with " · ". The additional information follows after a
    // colon only when there is some, as the second message shows.
    EXPECT_EQ(sinComprador.sri->mensajes[0].texto(), QStringLiteral("35 · ARCHIVO NO CUMPLE"));
    EXPECT_EQ(sinComprador.sri->mensajes[1].texto(),
              QStringLiteral("43 · CLAVE REGISTRADA: ya existe"));
    // Text where the "sri" object should be counts as absent. A "mensajes" of the wrong type
    // inside a real object is treated more strictly and throws, as the last list of this test
    // shows.
    EXPECT_FALSE(comprobante(R"({"sri":"caído","ambiente":null})").sri);
    EXPECT_FALSE(comprobante("{}").ambiente);

    // A line without quantity is one, and without service and code it writes neither key.
    const FactLinea detalle = sinComprador.detalles.at(0);
    EXPECT_EQ(detalle.cantidad, 1.0);
    // Comparing the dumped text also fixes the key order and the decimal form of the quantity, 1.0
    // and not 1.
    EXPECT_EQ(detalle.toJson().dump(),
              R"({"descripcion":"Consulta","cantidad":1.0,"precioCents":2500,)"
              R"("descuentoCents":0,"ivaCodigo":"0"})");
    // With service and code present both keys are written, and the numeric service id 5 goes out
    // as the text "5". The missing description and price are written as an empty text and 0.
    EXPECT_EQ(FactLinea::fromJson(Json::parse(R"({"codigo":"C1","servicioId":5,"cantidad":2})"))
                  .toJson()
                  .dump(),
              R"({"servicioId":"5","codigo":"C1","descripcion":"","cantidad":2.0,)"
              R"("precioCents":0,"descuentoCents":0,"ivaCodigo":"0"})");

    // Text under a number key, or an object under a list key, fails the whole reading.
    for (const char* roto :
         {R"({"data":{"emisores":[{"ambiente":"2"}]}})", R"({"data":{"emisores":{}}})",
          R"({"data":{"terminos":{"puntos":"uno"}}})"}) {
        EXPECT_THROW(config(roto), ErrorDeFormato) << roto;
    }
    // Null and absent are accepted for "ambiente" above, but text is not: a value of the wrong
    // type throws instead of turning into a default amount or environment.
    for (const char* roto : {R"({"totalCents":"1502"})", R"({"detalles":[{"cantidad":"1"}]})",
                             R"({"detalles":[{"precioCents":true}]})", R"({"ambiente":"1"})",
                             R"({"sri":{"mensajes":{}}})"}) {
        EXPECT_THROW(comprobante(roto), ErrorDeFormato) << roto;
    }
}

class FacturacionTest : public ConUsuario {
protected:
    // Filters by verb, so a request made with another verb is not taken for the one under test.
    // When there is none it records a failure and returns an empty Peticion, which lets the
    // comparisons that follow run without dereferencing an empty optional.
    Peticion ultima(const std::string& metodo) const {
        const std::optional<Peticion> p = ultimaPeticion(
            e.server, [&](const Peticion& peticion) { return peticion.method == metodo; });
        EXPECT_TRUE(p) << metodo;
        return p.value_or(Peticion{});
    }

    // Built from e.api, which belongs to the base class and so exists before this member is
    // initialized.
    FacturacionRemoteDataSource fuente{e.api};
};

TEST_F(FacturacionTest, EveryRequestGoesWithItsPathVerbAndBody) {
    // The slash of the id must travel as %2F and the space as %20. Unencoded, "a/b c" would split
    // into two path segments and reach another route.
    const std::string base = "/api/admin/facturacion/comprobantes/a%2Fb%20c";
    const QString id = QStringLiteral("a/b c");
    const std::string documento = R"({"data":{"id":"a/b c","estado":"firmado"}})";
    for (const char* accion : {"/firmado", "/registrar", "/copiar", "/enviar"}) {
        e.server.on("POST", base + accion, Respuesta{.body = documento});
    }
    e.server.on("GET", base, Respuesta{.body = documento});
    // The notices come beside "data", not inside it, so the reading of a saved document has to
    // look at both levels.
    e.server.on("PUT", base,
                Respuesta{.body = R"({"avisos":["Revisa el correo",1],)"
                                  R"("data":{"id":"a/b c"}})"});
    e.server.on("POST", "/api/admin/facturacion/comprobantes",
                Respuesta{.body = R"({"data":{"id":"n1"}})"});
    e.server.on("POST", base + "/numerar", Respuesta{.body = R"({"data":{"numero":"001"}})"});
    // The answer carries no document. The call has to finish without trying to read one.
    e.server.on("POST", base + "/descartar", Respuesta{.body = "{}"});
    e.server.on("GET", base + "/xml-previo",
                Respuesta{.body = "<factura id=\"comprobante\"></factura>",
                          .contentType = "application/xml"});
    // A successful answer with an empty body stands for an authorized XML that does not exist yet;
    // the table expects std::nullopt for it, not an empty text.
    e.server.on("GET", base + "/xml", Respuesta{.body = "", .contentType = "application/xml"});
    e.server.on("GET", base + "/ride",
                Respuesta{.body = "%PDF-1.7", .contentType = "application/pdf"});
    e.server.on("POST", "/api/admin/facturacion/terminos", Respuesta{.body = "{}"});
    e.server.on("PUT", "/api/admin/facturacion/config", Respuesta{.body = "{}"});
    e.server.on("POST", "/api/admin/facturacion/emisores",
                Respuesta{.body = R"({"data":{"id":"e9","ruc":"1712345678001"}})"});
    e.server.on("PUT", "/api/admin/facturacion/emisores/e%2F1",
                Respuesta{.body = R"({"data":{"id":"e/1"}})"});

    // Each entry makes one call, checks in llamar what it returned, and lists the verb, path and
    // body the server must have received. An empty cuerpo means that nothing may be sent as the
    // body.
    const struct {
        std::function<void()> llamar;
        const char* metodo;
        std::string path;
        const char* cuerpo;
    } casos[] = {
        {[&] { esperar(fuente.aceptarTerminos(QStringLiteral("v3"))); }, "POST",
         "/api/admin/facturacion/terminos", R"({"version":"v3"})"},
        {[&] { esperar(fuente.elegirModo(QStringLiteral("ambos"))); }, "PUT",
         "/api/admin/facturacion/config", R"({"modo":"ambos"})"},
        {[&] { EXPECT_EQ(esperar(fuente.comprobante(id)).estado, QStringLiteral("firmado")); },
         "GET", base, ""},
        {[&] {
             // No id means a new document: it is posted to the collection, while the next case
             // passes an id and puts to that document's own path. An answer without "avisos" gives
             // an empty list.
             const ComprobanteGuardado g =
                 esperar(fuente.guardarComprobante(std::nullopt, Json{{"tipo", "factura"}}));
             EXPECT_EQ(g.comprobante.id, QStringLiteral("n1"));
             EXPECT_TRUE(g.avisos.isEmpty());
         },
         "POST", "/api/admin/facturacion/comprobantes", R"({"tipo":"factura"})"},
        {[&] {
             const ComprobanteGuardado g =
                 esperar(fuente.guardarComprobante(id, Json{{"tipo", "nota_venta"}}));
             EXPECT_EQ(g.avisos,
                       (QStringList{QStringLiteral("Revisa el correo"), QStringLiteral("1")}));
         },
         "PUT", base, R"({"tipo":"nota_venta"})"},
        {[&] {
             EXPECT_EQ(esperar(fuente.xmlPrevio(id)),
                       QStringLiteral("<factura id=\"comprobante\"></factura>"));
         },
         "GET", base + "/xml-previo", ""},
        {[&] {
             const ComprobanteNumerado n = esperar(fuente.numerar(id));
             EXPECT_EQ(n.comprobante.numero, QStringLiteral("001"));
             EXPECT_EQ(n.xml, QString());  // no "xml" in the answer
         },
         "POST", base + "/numerar", ""},
        {[&] { esperar(fuente.firmado(id, QStringLiteral("<factura/>"))); }, "POST",
         base + "/firmado", R"({"xml":"<factura/>"})"},
        {[&] { esperar(fuente.registrarNotaDeVenta(id, QStringLiteral("2026-03-05"), 42)); },
         "POST", base + "/registrar", R"({"secuencial":42,"fecha":"2026-03-05"})"},
        {[&] { esperar(fuente.descartar(id)); }, "POST", base + "/descartar", ""},
        {[&] { EXPECT_EQ(esperar(fuente.copiar(id)).id, QStringLiteral("a/b c")); }, "POST",
         base + "/copiar", ""},
        {[&] { esperar(fuente.reenviar(id)); }, "POST", base + "/enviar", ""},
        {[&] { EXPECT_EQ(esperar(fuente.xmlAutorizado(id)), std::nullopt); }, "GET", base + "/xml",
         ""},
        {[&] { EXPECT_EQ(esperar(fuente.ride(id)), QByteArray("%PDF-1.7")); }, "GET",
         base + "/ride", ""},
        {[&] {
             // The RUC returned is the one in the server's answer, not the "1" that was sent.
             EXPECT_EQ(esperar(fuente.guardarEmisor(std::nullopt, Json{{"ruc", "1"}})).ruc,
                       QStringLiteral("1712345678001"));
         },
         "POST", "/api/admin/facturacion/emisores", R"({"ruc":"1"})"},
        {[&] {
             esperar(fuente.guardarEmisor(QStringLiteral("e/1"), Json{{"ruc", "2"}}));
         },
         "PUT", "/api/admin/facturacion/emisores/e%2F1", R"({"ruc":"2"})"},
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(std::string(caso.metodo) + " " + caso.path);
        // Forgets earlier requests, so that ultima() cannot return one from a previous case with
        // the same verb. The answers registered above have to survive this.
        e.server.limpiar();
        caso.llamar();
        const Peticion p = ultima(caso.metodo);
        EXPECT_EQ(p.path, caso.path);
        EXPECT_EQ(p.query, "");
        EXPECT_EQ(p.body, caso.cuerpo);
    }
}

// A list is accepted under "data" or bare. Other shapes give an empty list instead of an error,
// even when "items" holds an entry or "data" is a single object.
TEST_F(FacturacionTest, ListsReadWrappedOrBare) {
    const struct {
        const char* respuesta;
        std::size_t cuantos;
    } casos[] = {
        {R"({"data":[{"id":"c1"},{"id":"c2"}]})", 2},
        {R"([{"id":"c1"}])", 1},
        {R"({"items":[{"id":"c1"}]})", 0},
        {R"({"data":{"id":"c1"}})", 0},
    };
    // Registering the same path again replaces its answer, so both readers see the body of the
    // current case.
    for (const auto& caso : casos) {
        e.server.on("GET", "/api/admin/facturacion/comprobantes",
                    Respuesta{.body = caso.respuesta});
        e.server.on("GET", "/api/admin/servicios", Respuesta{.body = caso.respuesta});
        EXPECT_EQ(esperar(fuente.comprobantes()).size(), caso.cuantos) << caso.respuesta;
        EXPECT_EQ(esperar(fuente.servicios()).size(), caso.cuantos) << caso.respuesta;
    }
    // The first invoice number arrives as the text "1" under a number key, which makes the reading
    // throw ErrorDeFormato.
    e.server.on("GET", "/api/admin/facturacion/config",
                Respuesta{.body = R"({"data":{"emisores":[{"facturaDesde":"1"}]}})"});
    // The fault must come through the awaited task with its own type. An ApiException would make a
    // badly formed answer look like a refusal by the server, so catching one counts as a failure.
    try {
        esperar(fuente.config());
        ADD_FAILURE() << "the reading did not fail";
    } catch (const ApiException&) {
        ADD_FAILURE() << "a reading fault is not the server's error";
    } catch (const ErrorDeFormato&) {
    }
}

TEST_F(FacturacionTest, OnlyTheServicesAreKeptForOfflineAndNoWriteIsQueued) {
    e.server.on("GET", "/api/admin/servicios",
                Respuesta{.body = R"({"data":[{"id":"s1","nombre":"Consulta","precioCents":2500,
                                               "profesionalId":"p1"}]})"});
    e.server.on("GET", "/api/admin/facturacion/comprobantes",
                Respuesta{.body = R"({"data":[{"id":"c1"}]})"});
    e.server.on("GET", "/api/admin/facturacion/config", Respuesta{.body = R"({"data":{}})"});
    // These three calls have to succeed with the server up: they give each answer its chance to be
    // stored, so what is missing later is missing by rule.
    ASSERT_EQ(esperar(fuente.servicios()).size(), 1u);
    ASSERT_EQ(esperar(fuente.comprobantes()).size(), 1u);
    esperar(fuente.config());

    // From here on only stored copies can answer.
    e.server.bajar();
    const std::vector<FactServicio> guardados = esperar(fuente.servicios());
    ASSERT_EQ(guardados.size(), 1u);
    EXPECT_EQ(guardados[0].precioCents, 2500);
    EXPECT_EQ(guardados[0].profesionalId, QStringLiteral("p1"));
    // Invoices and configuration were both read a moment ago, yet the message is the one for a
    // screen never opened with a connection, which shows that neither answer was kept.
    const QString nuncaGuardada = QStringLiteral(
        "Sin conexión con el servidor, y esta pantalla todavía no se había abierto con conexión "
        "en este aparato. Se cargará cuando vuelva la conexión.");
    EXPECT_EQ(falloDe(fuente.comprobantes()).message(), nuncaGuardada);
    EXPECT_EQ(falloDe(fuente.config()).message(), nuncaGuardada);

    // Writes fail at once with the plain no-connection text, and the empty queue at the end shows
    // that none of the three is left to be sent later.
    const QString sinConexion = QString::fromUtf8(kSinConexion);
    EXPECT_EQ(falloDe(fuente.guardarComprobante(std::nullopt, Json{{"tipo", "factura"}})).message(),
              sinConexion);
    EXPECT_EQ(falloDe(fuente.numerar(QStringLiteral("c1"))).message(), sinConexion);
    EXPECT_EQ(falloDe(fuente.elegirModo(QStringLiteral("ambos"))).message(), sinConexion);
    EXPECT_TRUE(cola().empty());
}

}  // namespace
