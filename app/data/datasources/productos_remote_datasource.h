#pragma once

#include "core/errors/api_exception.h"
#include "core/offline/cambio_sin_conexion.h"
#include "core/utils/json.h"
#include "domain/entities/ajustes_tienda.h"
#include "domain/entities/pedido_tienda.h"
#include "domain/entities/producto.h"
#include "domain/entities/punto_en_el_mapa.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <optional>
#include <vector>

class ApiClient;

// What a change of a web-shop order gives back: the order in its new state, and whether the
// change waits in the offline queue (nothing moved on the server yet).
struct PedidoCambiado {
    PedidoTienda pedido{};
    bool enCola = false;
};

// The shop's client of "/api/admin/productos" and "/api/admin/tienda": products, photos,
// categories, variants, stock movements, the shop's settings and images, the subdomain check,
// the map point of a link and the web-shop orders. Reads answer from the offline copy when the
// server cannot be reached; writes go through the client's write-or-queue layer, and while
// queued their patches show the change in the stored answers at once. The checks that would
// refuse a change on the server refuse it before it is queued. Every id goes into a path as one
// encoded segment. Holds no state of its own.
class ProductosRemoteDataSource {
public:
    explicit ProductosRemoteDataSource(ApiClient& api) : api_(api) {}

    // The cache keys of the stored answers it reads and patches.
    static constexpr const char* kProductos = "/api/admin/productos";
    static constexpr const char* kCategorias = "/api/admin/productos/categorias";
    static constexpr const char* kMenu = "/api/admin/menu";
    static constexpr const char* kAjustes = "/api/admin/tienda/ajustes";
    static constexpr const char* kPedidos = "/api/admin/tienda/pedidos";

    // A stock movement: "entrada", "salida" or "ajuste" (counted to `contado`).
    struct Movimiento {
        QString tipo{};
        std::optional<QString> varianteId{};
        std::optional<qint64> cantidad{};
        std::optional<qint64> contado{};
        std::optional<double> costoUnitario{};
        QString nota{};
    };

    // Products, photos and categories.

    QCoro::Task<std::vector<Producto>> listar();
    QCoro::Task<std::vector<CategoriaProducto>> categorias();
    // Creates a product when `id` is none, else changes it; `datos` in the keys of Producto.
    QCoro::Task<Producto> guardar(Json datos, std::optional<QString> id = {});
    QCoro::Task<void> borrar(QString id);
    QCoro::Task<Producto> subirFoto(QString productoId, QByteArray bytes, QString tipo);
    // Refuses at once a photo whose upload is still queued. Variant photos too.
    QCoro::Task<Producto> borrarFoto(QString productoId, QString fotoId);
    // The products behind a button of the assistant's menu.
    QCoro::Task<void> vincular(QString botonId, QStringList productoIds);
    QCoro::Task<CategoriaProducto> crearCategoria(QString nombre);
    QCoro::Task<CategoriaProducto> renombrarCategoria(QString id, QString nombre);
    QCoro::Task<void> ordenarCategorias(QStringList ids);
    // Its stored products show no category at once.
    QCoro::Task<void> borrarCategoria(QString id);

    // Variants and stock.

    QCoro::Task<std::vector<MovimientoStock>> movimientos(QString productoId);
    QCoro::Task<Producto> mover(QString productoId, Movimiento movimiento);
    // Axes and variants together, online only.
    QCoro::Task<Producto> guardarVariantes(QString productoId, std::vector<EjeVariante> ejes,
                                           Json variantes);
    // The name of the single option (axis).
    QCoro::Task<Producto> nombrarOpcion(QString productoId, QString nombre);
    // `datos`: nombre, precio, costo, precioMayorista, codigo, stockMinimo, and optionally
    // stockInicial, stockDelProducto ("mover" or "sacar") and opcion.
    QCoro::Task<Producto> crearVariante(QString productoId, Json datos);
    QCoro::Task<Producto> cambiarVariante(QString productoId, QString varianteId, Json campos);
    QCoro::Task<Producto> quitarVariante(QString productoId, QString varianteId);
    QCoro::Task<Producto> subirFotoVariante(QString productoId, QString varianteId,
                                            QByteArray bytes, QString tipo);

    // The shop's settings, images, subdomain, map point and web-shop orders.

    QCoro::Task<AjustesTienda> ajustesTienda();
    // `cambios` in the keys of AjustesTienda (the map point as `punto`). A change of
    // `subdominio` or `publicada` goes only online.
    QCoro::Task<AjustesTienda> guardarAjustes(Json cambios);
    // The new address; "" when the upload was queued; none when the answer has none.
    QCoro::Task<std::optional<QString>> subirLogo(QByteArray bytes);
    QCoro::Task<std::optional<QString>> subirPortada(QByteArray bytes, QString tipo);
    // Refused at once while the upload is still queued.
    QCoro::Task<void> quitarLogo();
    QCoro::Task<void> quitarPortada();
    // Online only, never stored.
    QCoro::Task<SubdominioRevisado> revisarSubdominio(QString nombre);
    // The point of a pasted maps link, online only; none when the server finds none.
    QCoro::Task<std::optional<PuntoEnElMapa>> puntoDeUnEnlace(QString enlace);
    QCoro::Task<std::vector<PedidoTienda>> pedidosTienda();
    // `accion`: "confirmar", "entregar" or "cancelar".
    QCoro::Task<PedidoCambiado> cambiarPedido(QString id, QString accion,
                                              std::optional<QString> motivo = {});

private:
    // What a write sent or queued gives back: the server's answer or the local one.
    QCoro::Task<Json> escribir(CambioSinConexion cambio, QString metodo, QString ruta,
                               std::optional<Json> cuerpo);
    // The stored answer under `clave`; null when none.
    QCoro::Task<Json> guardada(QString clave);
    // The stored product object with that id.
    QCoro::Task<std::optional<Json>> productoGuardado(QString id);
    QCoro::Task<std::optional<QString>> imagenDeLaTienda(QString campo, QString descripcion,
                                                         QByteArray bytes, QString tipo);
    QCoro::Task<void> quitarImagen(QString campo, QString descripcion);

    static QString rutaDeProducto(const QString& id);
    static QString hoy(const ApiClient& api);
    // The answer's `data` when it is an object, else an empty object.
    static const Json& datosDe(const Json& respuesta);
    // {"data": the stored product with `campos` over it and `id`}.
    static Json respuestaDeProducto(const std::optional<Json>& guardado, const Json& campos,
                                    const QString& id);
    // A change of the product: described as `antes` + its name + "»", answering the stored
    // product with `campos` over it, patched when there are `campos`, refreshing the list and
    // what `opciones` names.
    static CambioSinConexion cambioDeProducto(const QString& antes, const QString& productoId,
                                              const std::optional<Json>& guardado,
                                              const std::optional<Json>& campos,
                                              OpcionesDelCambio opciones = {});
    // The product's name for a description, or `otro`.
    static QString nombreDe(const std::optional<Json>& guardado, const QString& otro);
    // A check that answers what was worked out before the change was built.
    static CambioSinConexion::AntesDeEncolar rechazar(std::optional<ApiException> rechazo);

    ApiClient& api_;
};
