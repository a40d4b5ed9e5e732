// The shop's settings, images, subdomain check, map point and web-shop orders through the
// products data source, against the loopback server and the real offline store.
#include "data/datasources/productos_remote_datasource.h"

#include "entorno.h"

#include <QBuffer>
#include <QImage>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Checks which shop operations can wait for a connection and which cannot. Settings, images and
// order steps are patched into the stored data and queued when the server is down, so a read
// straight afterwards shows the change. Publishing and changing the subdomain fail instead, and
// the subdomain check and the map point are tested only against a live server. The offline tests
// store their data before calling the data source, because both the patch and the text of the
// queued operation draw on it.
const QString kAjustesGuardados = QString::fromLatin1(ProductosRemoteDataSource::kAjustes);
const QString kPedidosGuardados = QString::fromLatin1(ProductosRemoteDataSource::kPedidos);

QByteArray pngDeLado(int lado) {
    QImage imagen(lado, lado, QImage::Format_RGB32);
    // A new QImage holds uninitialised pixels, so it is filled before it is encoded.
    imagen.fill(Qt::white);
    QByteArray bytes;
    // The buffer writes into bytes through this pointer, so bytes is declared first and outlives
    // it.
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    imagen.save(&buffer, "PNG");
    return bytes;
}

class ProductosTiendaTest : public ConUsuario {
protected:
    ProductosRemoteDataSource fuente{e.api};
};

TEST_F(ProductosTiendaTest, SettingsSavedOfflineReadBackAtOnceButPublishingNeedsTheServer) {
    guardar(kAjustesGuardados, R"({"data":{"nombre":"Luna","aviso":"Hola",
        "updatedAt":"2026-02-01T00:00:00Z","punto":{"latitud":-0.2,"longitud":-78.5}}})");
    e.server.bajar();
    // Only aviso is sent, and it is merged over the stored settings: nombre and the map point
    // survive, and the stored updatedAt travels in the queued body as _base.
    const AjustesTienda local = esperar(fuente.guardarAjustes(j(R"({"aviso":"Cerrado hoy"})")));
    EXPECT_EQ(local.aviso, "Cerrado hoy");
    EXPECT_EQ(local.nombre, "Luna");
    EXPECT_EQ(esperar(fuente.ajustesTienda()).aviso, "Cerrado hoy");
    EXPECT_EQ(esperar(fuente.ajustesTienda()).latitud, -0.2);
    ASSERT_EQ(cola().size(), 1u);
    EXPECT_EQ(cola()[0].descripcion, "Cambio en «Tu tienda»");
    EXPECT_EQ(cuerpoEncolado(cola()[0]).dump(),
              R"({"aviso":"Cerrado hoy","_base":"2026-02-01T00:00:00Z"})");

    // One of these fields is enough to refuse the whole save. The second row also carries aviso,
    // which was queued on its own above, yet nothing is added: the queue still has one entry.
    for (const char* cambios : {R"({"publicada":true})", R"({"subdominio":"luna","aviso":"x"})"}) {
        SCOPED_TRACE(cambios);
        const ApiException fallo = falloDe(fuente.guardarAjustes(j(cambios)));
        EXPECT_EQ(fallo.type(), ApiErrorType::network);
        EXPECT_EQ(cola().size(), 1u);
    }
}

TEST_F(ProductosTiendaTest, AQueuedLogoIsEmptyUntilItGoesUpAndCannotBeRemovedMeanwhile) {
    guardar(kAjustesGuardados, R"({"data":{"logo":"/logo.png","portada":"/portada.jpg"}})");
    e.server.bajar();

    // The size is checked on the device before anything is queued: 100 pixels is under the minimum
    // of 128, while the 256 used next passes.
    const ApiException pequeno = falloDe(fuente.subirLogo(pngDeLado(100)));
    EXPECT_EQ(pequeno.message(),
              "El logo es muy pequeño: al menos 128 × 128 píxeles (mejor 256 o más).");
    EXPECT_TRUE(cola().empty());

    // The result holds an empty text, which is not the same as no result. The logo has no address
    // until it goes up, and the empty value also replaces the old "/logo.png" in the stored
    // settings.
    EXPECT_EQ(esperar(fuente.subirLogo(pngDeLado(256))), std::optional(QString()));
    EXPECT_EQ(esperar(fuente.ajustesTienda()).logo, "");
    ASSERT_EQ(cola().size(), 1u);
    EXPECT_EQ(cola()[0].descripcion, "Logo de la tienda");
    EXPECT_EQ(cola()[0].ruta, "/api/admin/tienda/logo");
    EXPECT_EQ(cola()[0].tipoArchivo, "image/png");

    // The logo is still waiting in the queue, so removing it is refused on the device and the
    // upload stays there.
    const ApiException fallo = falloDe(fuente.quitarLogo());
    EXPECT_EQ(fallo.message(), "Todavía no se subió: podrás quitarlo cuando vuelva la conexión.");
    EXPECT_EQ(fallo.type(), ApiErrorType::server);
    EXPECT_EQ(cola().size(), 1u);

    // The cover has a real address, so its removal can be queued offline and clears the stored
    // field at once.
    esperar(fuente.quitarPortada());
    EXPECT_TRUE(guardado(kAjustesGuardados)["data"]["portada"].is_null());
    EXPECT_EQ(cola().back().descripcion, "Quitar la foto de portada");
    EXPECT_EQ(cola().back().metodo, "DELETE");
}

TEST_F(ProductosTiendaTest, TheSubdomainCheckAndTheMapPointGoOnlineAndAreNotStored) {
    e.server.on("GET", "/api/admin/tienda/subdominio",
                Respuesta{.body = R"({"data":{"nombre":"mi-tienda","disponible":true}})"});
    const SubdominioRevisado revisado = esperar(fuente.revisarSubdominio(u"mi tienda"_qs));
    EXPECT_TRUE(revisado.disponible);
    EXPECT_EQ(ultima("GET", "/api/admin/tienda/subdominio")->query, "nombre=mi+tienda");
    // Looked up both with and without the query, because the answer could have been stored under
    // either key.
    EXPECT_EQ(guardado(u"/api/admin/tienda/subdominio"_qs), Json());
    EXPECT_EQ(guardado(u"/api/admin/tienda/subdominio?nombre=mi+tienda"_qs), Json());

    const std::string punto = "/api/admin/tienda/punto-desde-enlace";
    e.server.on("POST", punto,
                Respuesta{.body = R"({"data":{"latitud":-0.18,"longitud":-78.47}})"});
    // The blanks around the link are trimmed before it is sent.
    EXPECT_EQ(esperar(fuente.puntoDeUnEnlace(u"  https://maps.app/x  "_qs)),
              (PuntoEnElMapa{-0.18, -78.47}));
    EXPECT_EQ(ultima("POST", punto)->body, R"({"enlace":"https://maps.app/x"})");
    e.server.on("POST", punto,
                Respuesta{.body = R"({"data":{"latitud":"-0.18","longitud":-78.47}})"});
    // A latitude given as text invalidates the whole point; the result is empty, not a point with
    // 0 in that place.
    EXPECT_FALSE(esperar(fuente.puntoDeUnEnlace(u"https://maps.app/x"_qs)));
}

TEST_F(ProductosTiendaTest, AnOrderStepShowsAtOnceAndRefreshesOrdersAndStockAfterTheUpload) {
    e.server.on("POST", "/api/admin/tienda/pedidos/o%2F1/cancelar",
                Respuesta{.body = R"({"data":{"id":"o/1","estado":"cancelado"}})"});
    // A note made only of blanks is dropped, so the body is an empty object. The answer came from
    // the server, so enCola is false.
    const PedidoCambiado cancelado =
        esperar(fuente.cambiarPedido(u"o/1"_qs, u"cancelar"_qs, u"   "_qs));
    EXPECT_EQ(cancelado.pedido.estado, "cancelado");
    EXPECT_FALSE(cancelado.enCola);
    EXPECT_EQ(ultima("POST", "/api/admin/tienda/pedidos/o%2F1/cancelar")->body, "{}");

    guardar(kPedidosGuardados, R"({"data":[{"id":"o1","numero":57,"cliente":"Ana"}]})");
    e.server.bajar();
    // The stored order has no estado. The step adds "confirmado" to it and keeps the client, and
    // the number 57 for the description also comes from that record.
    const PedidoCambiado confirmado = esperar(fuente.cambiarPedido(u"o1"_qs, u"confirmar"_qs));
    EXPECT_TRUE(confirmado.enCola);
    EXPECT_EQ(confirmado.pedido.estado, "confirmado");
    EXPECT_EQ(confirmado.pedido.cliente, "Ana");
    const std::vector<PedidoTienda> pedidos = esperar(fuente.pedidosTienda());
    ASSERT_EQ(pedidos.size(), 1u);
    EXPECT_EQ(pedidos[0].estado, "confirmado");
    ASSERT_EQ(cola().size(), 1u);
    EXPECT_EQ(cola()[0].descripcion, "Confirmar el pedido n.º 57");
    EXPECT_EQ(cola()[0].ruta, "/api/admin/tienda/pedidos/o1/confirmar");

    // The connection and all three answers must be in place before the queue is uploaded, because
    // the upload sends the POST and then fetches orders and products again.
    e.server.subir();
    e.server.on("POST", "/api/admin/tienda/pedidos/o1/confirmar",
                Respuesta{.body = R"({"data":{"id":"o1","estado":"confirmado"}})"});
    e.server.on("GET", "/api/admin/tienda/pedidos", Respuesta{.body = R"({"data":[]})"});
    e.server.on("GET", "/api/admin/productos", Respuesta{.body = R"({"data":[]})"});
    esperar(e.api.subirLaCola());
    EXPECT_TRUE(cola().empty());
    EXPECT_TRUE(ultima("GET", "/api/admin/tienda/pedidos"));
    EXPECT_TRUE(ultima("GET", "/api/admin/productos"));
}

}  // namespace
