/*
 * Lists the order states with their labels, converts money between text and whole cents, and makes
 * the order requests. Orders stay raw JSON: crear and detalle unwrap "data" through
 * datosDelPedido, which throws when it is not an object, while listar hands on the whole answer.
 * Writes other than crear give nothing back, so the stored order has to be read again with
 * detalle.
 */
#include "data/datasources/pedidos_remote_datasource.h"

#include "core/errors/error_de_formato.h"
#include "core/network/api_client.h"
#include "core/network/encoding.h"
#include "core/utils/lectores.h"
#include "core/utils/numeros.h"

#include <QRegularExpression>

namespace {

QString rutaDePedidos() {
    return QString::fromLatin1(PedidosRemoteDataSource::kPedidos);
}

// Returns a copy, so the order outlives the answer it was taken from.
Json datosDelPedido(const Json& respuesta) {
    const Json& datos = miembro(respuesta, "data");
    if (!datos.is_object()) {
        throw ErrorDeFormato("La respuesta del pedido no trae sus datos.");
    }
    return datos;
}

}  // namespace

// The list is built on the first call and lives until the program ends, so the reference stays
// valid. A vector of pairs keeps the written order, which a sorted map would lose.
const std::vector<std::pair<QString, QString>>& estadosDePedido() {
    static const std::vector<std::pair<QString, QString>> estados = {
        {QStringLiteral("borrador"), QStringLiteral("Por completar")},
        {QStringLiteral("pendiente"), QStringLiteral("Pendiente de confirmar")},
        {QStringLiteral("confirmado"), QStringLiteral("Pendiente de pago")},
        {QStringLiteral("pagado"), QStringLiteral("Pago confirmado")},
        {QStringLiteral("preparando"), QStringLiteral("En preparación")},
        {QStringLiteral("enviado"), QStringLiteral("Enviado")},
        {QStringLiteral("entregado"), QStringLiteral("Entregado")},
        {QStringLiteral("cancelado"), QStringLiteral("Cancelado")},
    };
    return estados;
}

QString etiquetaDePedido(const QString& estado) {
    for (const auto& [clave, etiqueta] : estadosDePedido()) {
        if (clave == estado) {
            return etiqueta;
        }
    }
    // An unknown state is shown by its own key rather than as an empty label.
    return estado;
}

std::optional<qint64> centavosPedido(const QString& texto) {
    // Allows at most seven whole digits and two decimals, without a sign. "1.234,50" becomes
    // "1.234.50" and is refused, as are "1.234", "-3" and empty text.
    static const QRegularExpression patron(QStringLiteral("^[0-9]{1,7}(\\.[0-9]{1,2})?$"));
    QString limpio = texto.trimmed();
    limpio.replace(u',', u'.');
    if (!patron.match(limpio).hasMatch()) {
        return std::nullopt;
    }
    const qsizetype punto = limpio.indexOf(u'.');
    const QString entero = punto < 0 ? limpio : limpio.left(punto);
    QString fraccion = punto < 0 ? QString() : limpio.mid(punto + 1);
    // Padding on the right gives a single decimal its proper weight: "12,5" splits into "12" and
    // "5", which becomes "50", for 1250 cents. Without decimals the fraction becomes "00".
    while (fraccion.size() < 2) {
        fraccion += u'0';
    }
    // Working on digits avoids binary rounding, and the pattern keeps the result at or below
    // 999999999, so neither conversion can overflow.
    return entero.toLongLong() * 100 + fraccion.toLongLong();
}

QString dineroPedido(qint64 centavos) {
    // The sign is removed first because / and % would both carry it. For -1205 the parts are 12
    // and 5, giving "$-12.05"; for -5 the whole part is 0, which could not show a sign by itself.
    const qint64 absoluto = centavos < 0 ? -centavos : centavos;
    return QStringLiteral("$") + (centavos < 0 ? QStringLiteral("-") : QString()) +
           QString::number(absoluto / 100) + u'.' +
           QStringLiteral("%1").arg(absoluto % 100, 2, 10, QLatin1Char('0'));
}

QString dineroPedido(const Json& centavos) {
    // Null, missing amounts and numbers written as text are shown as "$0.00" instead of failing.
    if (!centavos.is_number()) {
        return dineroPedido(qint64{0});
    }
    if (centavos.is_number_float()) {
        return dineroPedido(truncar(centavos.get<double>()));
    }
    return dineroPedido(numeroTruncado(centavos));
}

// Nothing in the answer is checked here, so its shape is the caller's to verify. Empty filters are
// handed to the query as well.
QCoro::Task<Json> PedidosRemoteDataSource::listar(QString estado, qint64 pagina, QString busqueda) {
    const QString ruta =
        Ruta(rutaDePedidos())
            .conConsulta(Consulta{{QStringLiteral("pagina"), QString::number(pagina)},
                                  {QStringLiteral("estado"), estado},
                                  {QStringLiteral("q"), busqueda}});
    const Json respuesta = co_await api_.get(ruta);
    co_return respuesta;
}

QCoro::Task<std::vector<Json>> PedidosRemoteDataSource::catalogo() {
    const QString ruta = QString::fromLatin1(kCatalogo);
    const Json respuesta = co_await api_.get(ruta);
    std::vector<Json> productos;
    for (const Json& producto : lista(respuesta, "data")) {
        // Entries that are not objects are skipped, so one bad product does not cost the rest of
        // the catalogue.
        if (producto.is_object()) {
            productos.push_back(producto);
        }
    }
    co_return productos;
}

QCoro::Task<Json> PedidosRemoteDataSource::crear(Json cuerpo) {
    const QString ruta = rutaDePedidos();
    ApiClient::OpcionesPost opciones;
    opciones.data = std::move(cuerpo);
    const Json respuesta = co_await api_.post(ruta, std::move(opciones));
    // Throws when the answer lacks its data, at which point the server has already answered the
    // POST.
    co_return datosDelPedido(respuesta);
}

QCoro::Task<Json> PedidosRemoteDataSource::detalle(QString id) {
    const QString ruta = Ruta(rutaDePedidos()).segmento(id).texto();
    const Json respuesta = co_await api_.get(ruta);
    co_return datosDelPedido(respuesta);
}

QCoro::Task<void> PedidosRemoteDataSource::guardar(QString id, Json cuerpo) {
    const QString ruta = Ruta(rutaDePedidos()).segmento(id).texto();
    const Json respuesta = co_await api_.put(ruta, std::move(cuerpo));
    Q_UNUSED(respuesta);
}

// The content type comes from the caller and is not compared with the bytes.
QCoro::Task<void> PedidosRemoteDataSource::subir(QString id, QByteArray bytes, QString tipo) {
    const QString ruta = Ruta(rutaDePedidos()).segmento(id).segmento(u"comprobantes").texto();
    const Json respuesta = co_await api_.postBytes(ruta, std::move(bytes), std::move(tipo));
    Q_UNUSED(respuesta);
}

QCoro::Task<QByteArray> PedidosRemoteDataSource::foto(QString id, QString archivo) {
    // The file name is added as a segment of its own beneath the order's id, in the same folder
    // that subir posts to.
    const QString ruta =
        Ruta(rutaDePedidos()).segmento(id).segmento(u"comprobantes").segmento(archivo).texto();
    const QByteArray bytes = co_await api_.getBytes(ruta);
    co_return bytes;
}
