// Pictures of addresses the server sends: which addresses stay on the API's origin, and the
// plain GET that reads them.
#include "core/network/imagen_de_red.h"

#include "esperar.h"
#include "fake_server.h"
#include "imagen_de_prueba.h"

#include <QNetworkAccessManager>

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

// Scheme, host and port must all match the base, with 443 equal to no port under https. Addresses
// are resolved, not glued on as text: "@otro.example/a.png" stays a path, whereas plain joining
// would make otro.example the host. "//otro.example/a.png" takes the base's scheme but names
// another host, so it is refused.
TEST(ImagenDeRedTest, OnlyAddressesOnTheBasesOriginAreResolved) {
    const struct {
        const char* base;
        const char* direccion;
        const char* resuelta;  // null: refused
    } casos[] = {
        {"http://127.0.0.1:8080", "/archivos/a.png", "http://127.0.0.1:8080/archivos/a.png"},
        {"http://127.0.0.1:8080/api/", "archivos/a.png",
         "http://127.0.0.1:8080/api/archivos/a.png"},
        {"http://127.0.0.1:8080/api", "/archivos/a.png", "http://127.0.0.1:8080/archivos/a.png"},
        {"http://127.0.0.1:8080", " /a.png ", "http://127.0.0.1:8080/a.png"},
        {"http://127.0.0.1:8080", "http://127.0.0.1:8080/a.png", "http://127.0.0.1:8080/a.png"},
        {"http://127.0.0.1:8080", "@otro.example/a.png",
         "http://127.0.0.1:8080/@otro.example/a.png"},
        {"https://api.example", "https://api.example:443/a.png", "https://api.example:443/a.png"},
        {"http://127.0.0.1:8080", "//otro.example/a.png", nullptr},
        {"http://127.0.0.1:8080", "http://127.0.0.1:9090/a.png", nullptr},
        {"http://127.0.0.1:8080", "https://127.0.0.1:8080/a.png", nullptr},
        {"http://127.0.0.1:8080", "file:///etc/passwd", nullptr},
        {"http://127.0.0.1:8080", "  ", nullptr},
        {"", "/a.png", nullptr},
    };
    for (const auto& c : casos) {
        const std::optional<QUrl> url =
            enElOrigenDe(QUrl(QString::fromLatin1(c.base)), QString::fromLatin1(c.direccion));
        if (c.resuelta) {
            ASSERT_TRUE(url) << c.base << " + " << c.direccion;
            EXPECT_EQ(url->toString(), QString::fromLatin1(c.resuelta));
        } else {
            // The message is built only when the check fails, and then `url` holds a value to
            // print.
            EXPECT_FALSE(url) << c.base << " + " << c.direccion << " = "
                              << url->toString().toStdString();
        }
    }
}

// Every failure shows up as a null image, whether it comes from the status, the size or the
// content.
TEST(ImagenDeRedTest, APlainGetGivesThePictureOrNothing) {
    const QSize tamano(6, 4);
    const QByteArray png = pngDePrueba(tamano, Qt::red);

    FakeServer servidor;
    servidor.on("GET", "/bien.png", Respuesta{.body = png.toStdString(), .contentType = ""});
    // The 404 carries the same good PNG, so nothing but its status can be the reason for refusing
    // it.
    servidor.on("GET", "/falta.png",
                Respuesta{.status = 404, .body = png.toStdString(), .contentType = ""});
    servidor.on("GET", "/texto.png", Respuesta{.body = "no es una imagen", .contentType = ""});
    QNetworkAccessManager red;
    const QUrl base = servidor.baseUrl();
    // The limit is in bytes: `png.size() - 1` is one byte too few for the very picture that the
    // first row accepts.
    const struct {
        const char* ruta;
        qint64 limite;
        bool imagen;
    } casos[] = {
        {"/bien.png", 1024 * 1024, true},
        {"/bien.png", png.size() - 1, false},
        {"/falta.png", 1024 * 1024, false},
        {"/texto.png", 1024 * 1024, false},
    };
    for (const auto& c : casos) {
        const QUrl url = base.resolved(QUrl(QString::fromLatin1(c.ruta)));
        const QImage leida = esperar(traerImagen(red, url, c.limite));
        EXPECT_EQ(!leida.isNull(), c.imagen) << c.ruta << " " << c.limite;
        if (c.imagen) {
            EXPECT_EQ(leida.size(), tamano);
        }
    }
    // Looks at all the requests the server logged, those of the refused pictures included: the
    // address came from the server's data, and reading it must send no credentials along.
    for (const Peticion& p : servidor.peticiones()) {
        EXPECT_FALSE(p.header("Authorization"));
        EXPECT_FALSE(p.header("Cookie"));
    }
}

}  // namespace
