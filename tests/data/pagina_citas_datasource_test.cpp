// The booking page's settings: how they are read, and the data source against the loopback
// server with the real offline store.
#include "data/datasources/pagina_citas_datasource.h"

#include "core/errors/error_de_formato.h"
#include "entorno.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

// Goes through datos first, which takes what is under "data", and then through fromJson, so the
// cases below are written as whole server answers.
AjustesPaginaCitas leer(const char* respuesta) {
    return AjustesPaginaCitas::fromJson(PaginaCitasDataSource::datos(Json::parse(respuesta)));
}

TEST(AjustesPaginaCitas, ReadingsAndDefaults) {
    // Pairs an answer with the checks on its reading. The std::function lets several answers share
    // porDefecto while others bring their own lambda.
    struct Caso {
        const char* respuesta;
        std::function<void(const AjustesPaginaCitas&)> revisar;
    };
    // The full set of defaults. It must hold for an answer without "data", for one whose "data" is
    // a list and for one that is itself a list: none of them is an error.
    const auto porDefecto = [](const AjustesPaginaCitas& a) {
        EXPECT_FALSE(a.encendida);
        EXPECT_FALSE(a.subdominio);
        EXPECT_FALSE(a.direccion);
        EXPECT_FALSE(a.sugerencia);
        EXPECT_EQ(a.nombre, QString());
        EXPECT_EQ(a.diseno, QStringLiteral("clara"));
        EXPECT_FALSE(a.colores);
        EXPECT_TRUE(a.coloresDelDiseno.isEmpty());
        EXPECT_TRUE(a.temas.empty());
        EXPECT_FALSE(a.logo);
        EXPECT_EQ(a.anticipacionMin, 120);
        EXPECT_EQ(a.diasAdelante, 30);
        EXPECT_EQ(a.cancelarHoras, 24);
        EXPECT_EQ(a.motivo, QStringLiteral("opcional"));
        EXPECT_TRUE(a.primeroDisponible);
        EXPECT_TRUE(a.mostrarPrecios);
        EXPECT_TRUE(a.servicios.empty());
    };
    const Caso casos[] = {
        {R"({"ok":true})", porDefecto},
        {R"({"data":[{"encendida":true}]})", porDefecto},
        {"[]", porDefecto},
        {R"({"data":{"diseno":"Cercana","subdominio":5,"nombre":null,"motivo":0}})",
         [](const AjustesPaginaCitas& a) {
             // Design names are matched with their exact case, so "Cercana" is unknown and falls
             // back to "clara", while "cercana" in the next case is kept.
             EXPECT_EQ(a.diseno, QStringLiteral("clara"));
             EXPECT_EQ(a.subdominio, QStringLiteral("5"));
             EXPECT_EQ(a.nombre, QString());
             // A number in a text field becomes its text, and 0 is a value like any other: it
             // gives "0" and not the default "opcional".
             EXPECT_EQ(a.motivo, QStringLiteral("0"));
         }},
        {R"({"data":{"diseno":"cercana","encendida":"true","mostrarPrecios":"false",
                     "primeroDisponible":false}})",
         [](const AjustesPaginaCitas& a) {
             EXPECT_EQ(a.diseno, QStringLiteral("cercana"));
             // Only a real JSON boolean counts. The text "true" leaves this at its default of
             // false, and the text "false" leaves mostrarPrecios at its default of true.
             EXPECT_FALSE(a.encendida);
             EXPECT_TRUE(a.mostrarPrecios);
             EXPECT_FALSE(a.primeroDisponible);
         }},
        {R"({"data":{"colores":{"principal":"#1D5FA8","acento":null},
                     "coloresDelDiseno":{"clara":{"fondo":"#FFFFFF"},"rota":"#000000"}}})",
         [](const AjustesPaginaCitas& a) {
             ASSERT_TRUE(a.colores);
             // Colours are filled in one by one: the null accent and the missing background take
             // their defaults, and the given main colour stays.
             EXPECT_EQ(*a.colores,
                       (ColoresPagina{QStringLiteral("#1D5FA8"), QStringLiteral("#0E7A53"),
                                      QStringLiteral("#F4F7F9")}));
             // The entry "rota" holds a text instead of an object, so it is dropped without
             // harming "clara", which gets the default main colour for the one it lacks.
             EXPECT_EQ(a.coloresDelDiseno.keys(), QStringList{QStringLiteral("clara")});
             EXPECT_EQ(a.coloresDelDiseno.value(QStringLiteral("clara")).fondo,
                       QStringLiteral("#FFFFFF"));
             EXPECT_EQ(a.coloresDelDiseno.value(QStringLiteral("clara")).principal,
                       QStringLiteral("#0B7285"));
         }},
        {R"({"data":{"colores":"#1D5FA8","temas":[{"nombre":"Sin colores"},
                     {"nombre":"Roto","colores":[]},{"colores":{"acento":"#111111"}},
                     {"nombre":"Mar","colores":{}},"tema"]}})",
         [](const AjustesPaginaCitas& a) {
             // Colours given as a text count as none chosen, which is different from a set made of
             // defaults.
             EXPECT_FALSE(a.colores);
             // Of five themes two survive. A theme needs an object under "colores", so the one
             // without it, the one with a list and the bare text are skipped. A missing name or an
             // empty colours object is no obstacle.
             ASSERT_EQ(a.temas.size(), 2u);
             EXPECT_EQ(a.temas[0].nombre, QString());
             EXPECT_EQ(a.temas[0].colores.acento, QStringLiteral("#111111"));
             EXPECT_EQ(a.temas[1].nombre, QStringLiteral("Mar"));
         }},
        {R"({"data":{"anticipacionMin":90.7,"diasAdelante":null,"cancelarHoras":-2.5}})",
         [](const AjustesPaginaCitas& a) {
             // Fractions are cut towards zero: 90.7 gives 90 and -2.5 gives -2, not -3. A negative
             // number is not raised to zero, and a null takes the default.
             EXPECT_EQ(a.anticipacionMin, 90);
             EXPECT_EQ(a.diasAdelante, 30);
             EXPECT_EQ(a.cancelarHoras, -2);
         }},
        {R"({"data":{"anticipacionMin":null}})",
         [](const AjustesPaginaCitas& a) {
             EXPECT_EQ(a.anticipacionMin, 120);
         }},
        {R"({"data":{"servicios":[{"id":7,"precio":25,"duracionMin":45.9},
                     {"id":"s2","nombre":"Control","precio":null,"enPagina":true},"x"]}})",
         [](const AjustesPaginaCitas& a) {
             // The bare "x" is skipped, leaving two services.
             ASSERT_EQ(a.servicios.size(), 2u);
             const ServicioDeLaPagina& primero = a.servicios[0];
             EXPECT_EQ(primero.id, QStringLiteral("7"));
             // The price is optional, so it is checked before being dereferenced. A null price, as
             // in the second service, leaves it unset instead of 0.
             ASSERT_TRUE(primero.precio);
             EXPECT_DOUBLE_EQ(*primero.precio, 25.0);
             EXPECT_EQ(primero.duracionMin, 45);
             EXPECT_FALSE(primero.enPagina);
             EXPECT_FALSE(a.servicios[1].precio);
             EXPECT_TRUE(a.servicios[1].enPagina);
         }},
    };
    for (const Caso& caso : casos) {
        SCOPED_TRACE(caso.respuesta);
        caso.revisar(leer(caso.respuesta));
    }

    // A number field of another type fails the whole reading, and not as the server's error.
    for (const char* roto :
         {R"({"data":{"anticipacionMin":"120"}})", R"({"data":{"cancelarHoras":true}})",
          R"({"data":{"servicios":[{"precio":"25"}]}})",
          R"({"data":{"servicios":[{"duracionMin":[]}]}})"}) {
        // One bad field inside one service is enough to lose the whole reading, whereas an element
        // that is no object is merely skipped.
        EXPECT_THROW(leer(roto), ErrorDeFormato) << roto;
    }

    // Compared as text and not as parsed JSON, so the order of the keys is checked too.
    EXPECT_EQ(ColoresPagina{}.toJson().dump(),
              R"({"principal":"#0B7285","acento":"#0E7A53","fondo":"#F4F7F9"})");
}

class PaginaCitasTest : public ConUsuario {
protected:
    // Gives the last request for a path, which here excludes the query. It is empty when there was
    // none, so callers dereference it only after awaiting a call that must have sent one.
    std::optional<Peticion> ultima(const std::string& path) const {
        return ultimaPeticion(e.server, [&](const Peticion& p) { return p.path == path; });
    }

    PaginaCitasDataSource fuente{e.api};
};

TEST_F(PaginaCitasTest, ReadsAreStoredAndServedWithoutTheServer) {
    e.server.on("GET", "/api/admin/pagina-citas",
                Respuesta{.body = R"({"data":{"encendida":true,"subdominio":"vera"}})"});
    // The answer has no "disponible", which reads as false, and its numeric "motivo" has to come
    // out as text.
    e.server.on("GET", "/api/admin/pagina-citas/subdominio",
                Respuesta{.body = R"({"data":{"motivo":0}})"});
    EXPECT_EQ(esperar(fuente.ajustes()).subdominio, QStringLiteral("vera"));
    const NombreRevisado revisado = esperar(fuente.revisarNombre(QStringLiteral("Dra Vera&Co")));
    EXPECT_FALSE(revisado.disponible);
    EXPECT_EQ(revisado.motivo, QStringLiteral("0"));
    // Query values use the form encoding: the space becomes + and the & becomes %26, or the name
    // would be cut at it.
    EXPECT_EQ(ultima("/api/admin/pagina-citas/subdominio")->query, "nombre=Dra+Vera%26Co");

    e.server.bajar();
    // These answers now come from the copies left by the two reads above, so those must run before
    // the server goes down.
    EXPECT_TRUE(esperar(fuente.ajustes()).encendida);
    // The copy of a check belongs to the name asked for, so only the same name finds it.
    EXPECT_EQ(esperar(fuente.revisarNombre(QStringLiteral("Dra Vera&Co"))).motivo,
              QStringLiteral("0"));
    // Another name was never checked with a connection.
    EXPECT_THROW(esperar(fuente.revisarNombre(QStringLiteral("otra"))), ApiException);
}

TEST_F(PaginaCitasTest, WritesGoAtOnceAndWithoutTheServerFailAndQueueNothing) {
    e.server.on("PUT", "/api/admin/pagina-citas",
                Respuesta{.body = R"({"data":{"temas":[{"nombre":"Mar","colores":{}}]}})"});
    const Json temas = {{"temas", Json::array({{{"nombre", "Mar"}, {"colores", Json::object()}}})}};
    const AjustesPaginaCitas guardados = esperar(fuente.guardar(temas));
    ASSERT_EQ(guardados.temas.size(), 1u);
    // The changes are sent as they were given, with nothing added, and the result of guardar is
    // read from the server's answer, not from what was sent.
    EXPECT_EQ(Json::parse(ultima("/api/admin/pagina-citas")->body), temas);

    e.server.on("POST", "/api/admin/pagina-citas/logo", Respuesta{.body = "{}"});
    e.server.on("DELETE", "/api/admin/pagina-citas/logo", Respuesta{.body = "{}"});
    // The length is explicit because the bytes include a NUL. Without it the array would end
    // there, with 8 bytes instead of 10.
    const QByteArray imagen("\x89PNG\r\n\x1a\n\0\xff", 10);
    esperar(fuente.subirLogo(imagen));
    const std::optional<Peticion> subida = ultima("/api/admin/pagina-citas/logo");
    // The image travels as the raw body. Comparing it as a std::string with its length also covers
    // the NUL and the byte after it.
    EXPECT_EQ(subida->body, imagen.toStdString());
    EXPECT_EQ(subida->header("Content-Type"), "image/png");
    EXPECT_EQ(subida->header("Content-Length"), "10");
    esperar(fuente.quitarLogo());
    // Upload and removal share the path, so the method is what shows that the last request was the
    // removal.
    EXPECT_EQ(ultima("/api/admin/pagina-citas/logo")->method, "DELETE");

    e.server.bajar();
    const QString sinConexion = QString::fromUtf8(kSinConexion);
    // Each of the three writes has to report the missing connection itself, since nothing is left
    // in the queue to be sent later.
    EXPECT_EQ(falloDe(fuente.guardar(temas)).message(), sinConexion);
    EXPECT_EQ(falloDe(fuente.subirLogo(imagen)).message(), sinConexion);
    EXPECT_EQ(falloDe(fuente.quitarLogo()).message(), sinConexion);
    EXPECT_TRUE(cola().empty());
}

TEST_F(PaginaCitasTest, ANumberOfAnotherTypeIsNotTheServersError) {
    e.server.on("GET", "/api/admin/pagina-citas",
                Respuesta{.body = R"({"data":{"anticipacionMin":"120"}})"});
    // The server answered normally with valid JSON, so the failure comes from reading it and
    // reaches the caller of ajustes() as a format error.
    EXPECT_THROW(esperar(fuente.ajustes()), ErrorDeFormato);
}

}  // namespace
