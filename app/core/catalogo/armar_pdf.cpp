#include "core/catalogo/armar_pdf.h"

#include "core/archivos/error_de_archivo.h"

#include "core/network/api_client.h"
#include "core/network/imagen_de_red.h"
#include "core/network/recepcion.h"
#include "core/pdf/maqueta/fuente_true_type.h"
#include "core/pdf/maqueta/imagen_pdf.h"
#include "core/utils/carpeta_privada.h"
#include "core/utils/recursos.h"
#include "core/utils/registro.h"

#include <QBuffer>
#include <QCoro/QCoroFuture>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPainter>
#include <QSaveFile>
#include <QStandardPaths>
#include <QtConcurrent/QtConcurrentRun>

#include <stdexcept>

namespace catalogo {

namespace {

constexpr qint64 kMaximoDeFoto = 20 * 1024 * 1024;
constexpr int kLimiteDeDecodificacionMb = 256;

// Both live on the UI thread for the life of the process.
std::map<QString, QByteArray>& fotosEnMemoria() {
    static std::map<QString, QByteArray> fotos;
    return fotos;
}
std::optional<std::map<QString, ParDeLetras>>& letrasCargadas() {
    static std::optional<std::map<QString, ParDeLetras>> letras;
    return letras;
}

QString hexDe(const QByteArray& bytes, QCryptographicHash::Algorithm algoritmo) {
    return QString::fromLatin1(QCryptographicHash::hash(bytes, algoritmo).toHex());
}

// Written whole or not at all, readable by this account alone.
bool escribirPrivado(const QString& ruta, const QByteArray& bytes) {
    QSaveFile archivo(ruta);
    if (!archivo.open(QIODevice::WriteOnly)) {
        return false;
    }
    archivo.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    return archivo.write(bytes) == bytes.size() && archivo.commit();
}

bool deEstaMaquina(const QString& host) {
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0) {
        return true;
    }
    const QHostAddress direccion(host);
    return !direccion.isNull() && direccion.isLoopback();
}

QCoro::Task<QByteArray> getSinCliente(QUrl url) {
    QNetworkAccessManager red;
    QNetworkRequest pedido(url);
    pedido.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    pedido.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    pedido.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                        QNetworkRequest::SameOriginRedirectPolicy);
    pedido.setTransferTimeout(0);
    QNetworkReply* respuesta = red.get(pedido);
    const TiemposDeRed tiempos;
    const QPointer<Cancelacion> sinCancelar;
    const RespuestaRecibida recibida =
        co_await recibir(respuesta, tiempos, sinCancelar, kMaximoDeFoto);
    const FinDeRespuesta& fin = recibida.fin;
    if (fin.error != QNetworkReply::NoError || !fin.status || *fin.status < 200 ||
        *fin.status >= 300 || recibida.demasiadoGrande) {
        throw std::runtime_error("la foto no se pudo descargar");
    }
    co_return fin.cuerpo;
}

// The path and query below the client's base, when the address is the server's own.
std::optional<QString> rutaDelServidor(const QUrl& base, const QUrl& url) {
    if (!mismoOrigen(url, base)) {
        return std::nullopt;
    }
    QString ruta = url.toString(QUrl::RemoveScheme | QUrl::RemoveAuthority | QUrl::RemoveFragment |
                                QUrl::FullyEncoded);
    QString prefijo = base.path(QUrl::FullyEncoded);
    while (prefijo.endsWith(QLatin1Char('/'))) {
        prefijo.chop(1);
    }
    if (!prefijo.isEmpty()) {
        if (!ruta.startsWith(prefijo + QLatin1Char('/'))) {
            return std::nullopt;
        }
        ruta = ruta.mid(prefijo.size());
    }
    return ruta;
}

}  // namespace

int ladoDeLasFotos(Modelo modelo) {
    switch (modelo) {
        case Modelo::cuadricula:
        case Modelo::lista:
        case Modelo::minimalista:
        case Modelo::blackFriday:
        case Modelo::album:
            return 600;
        default:
            return 900;
    }
}

const std::map<QString, ParDeLetras>& _cargarLetras(
    const std::function<QByteArray(const QString&)>& leer) {
    auto& cache = letrasCargadas();
    if (cache) {
        return *cache;
    }
    const auto una = [&](const QString& stem) {
        const QByteArray bytes =
            leer(QStringLiteral("assets/fuentes/") + stem + QStringLiteral(".ttf"));
        try {
            if (!bytes.isEmpty()) {
                return FuenteTrueType::desdeBytes(bytes);
            }
        } catch (const std::invalid_argument&) {
        }
        throw ErrorDeCatalogo(QStringLiteral("No se pudo leer la letra «%1» del catálogo. "
                                             "Reinstala el panel e inténtalo de nuevo.")
                                  .arg(stem));
    };
    std::map<QString, ParDeLetras> letras;
    for (const QString& familia : {QStringLiteral("Gelasio"), QStringLiteral("Playfair Display"),
                                   QStringLiteral("Montserrat"), QStringLiteral("Inter"),
                                   QStringLiteral("Nunito"), QStringLiteral("Caveat")}) {
        QString stem = familia;
        stem.remove(QLatin1Char(' '));
        auto normal = una(stem + QStringLiteral("-Regular"));
        auto negrita = una(stem + QStringLiteral("-Bold"));
        letras[familia] = ParDeLetras{std::move(negrita), std::move(normal)};
    }
    auto normal = una(QStringLiteral("DejaVuSans"));
    auto negrita = una(QStringLiteral("DejaVuSans-Bold"));
    letras[QStringLiteral("DejaVu Sans")] = ParDeLetras{std::move(negrita), std::move(normal)};
    cache = std::move(letras);
    return *cache;
}

const std::map<QString, ParDeLetras>& cargarLetras() {
    return _cargarLetras(&leerRecurso);
}

void _olvidarCaches() {
    fotosEnMemoria().clear();
    letrasCargadas().reset();
}

QStringList fotosQueUsa(const DatosCatalogo& datos) {
    QStringList fotos;
    const auto anadir = [&](const std::optional<QString>& direccion) {
        if (direccion && !direccion->isEmpty() && !fotos.contains(*direccion)) {
            fotos.append(*direccion);
        }
    };
    anadir(datos.tienda.logo);
    anadir(datos.tienda.portada);
    for (const FilaProducto& fila : datos.productos()) {
        if (!fila.fotos.isEmpty()) {
            anadir(fila.fotos.first());
        }
        for (const FilaVariante& v : fila.variantes) {
            anadir(v.foto);
        }
    }
    for (const FilaCombo& combo : datos.combos) {
        for (const QString& f : combo.fotos) {
            anadir(f);
        }
    }
    return fotos;
}

QByteArray reducirFoto(const PedidoDeReduccion& pedido) {
    QBuffer buffer;
    buffer.setData(pedido.bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader lector(&buffer);
    lector.setAllocationLimit(kLimiteDeDecodificacionMb);
    const QSize tamano = lector.size();
    if (tamano.isValid() && qint64(tamano.width()) * tamano.height() * 4 >
                                qint64(kLimiteDeDecodificacionMb) * 1024 * 1024) {
        return pedido.bytes;
    }
    lector.setAutoTransform(true);
    QImage imagen = lector.read();
    if (imagen.isNull()) {
        return pedido.bytes;
    }
    const int w = imagen.width(), h = imagen.height();
    if (w <= pedido.lado && h <= pedido.lado) {
        return pedido.bytes;
    }
    // Downscaling with SmoothTransformation averages the covered source pixels.
    imagen = w < h ? imagen.scaledToHeight(pedido.lado, Qt::SmoothTransformation)
                   : imagen.scaledToWidth(pedido.lado, Qt::SmoothTransformation);
    if (imagen.hasAlphaChannel()) {
        QImage opaca(imagen.size(), QImage::Format_RGB32);
        opaca.fill(Qt::white);
        QPainter pintor(&opaca);
        pintor.drawImage(0, 0, imagen);
        pintor.end();
        imagen = opaca;
    }
    QByteArray salida;
    QBuffer destino(&salida);
    destino.open(QIODevice::WriteOnly);
    QImageWriter escritor(&destino, "jpeg");
    escritor.setQuality(80);
    if (!escritor.write(imagen)) {
        return pedido.bytes;
    }
    return salida;
}

bool idDeArchivoValido(const QString& id) {
    return !id.isEmpty() && !id.contains(QLatin1Char('/')) && !id.contains(QLatin1Char('\\')) &&
           !id.contains(QChar(u'\0')) && !id.contains(QLatin1String(".."));
}

std::optional<QString> _carpeta(const std::optional<QString>& cuenta, const QString& nombre) {
    if (!cuenta || cuenta->isEmpty()) {
        return std::nullopt;
    }
    const QString soporte = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    if (soporte.isEmpty()) {
        return std::nullopt;
    }
    const QString ruta = soporte + QStringLiteral("/catalogos/") +
                         hexDe(cuenta->toUtf8(), QCryptographicHash::Sha256) + QLatin1Char('/') +
                         nombre;
    if (!crearCarpetaPrivada(ruta)) {
        return std::nullopt;
    }
    return ruta;
}

void guardarUltimoPdf(const std::optional<QString>& cuenta, const QString& id,
                      const QByteArray& bytes) {
    if (!idDeArchivoValido(id)) {
        return;
    }
    const std::optional<QString> carpeta = _carpeta(cuenta, QStringLiteral("pdf"));
    if (!carpeta) {
        return;
    }
    if (!escribirPrivado(*carpeta + QLatin1Char('/') + id + QStringLiteral(".pdf"), bytes)) {
        qCWarning(lcStorage).noquote() << "no se guardó el último PDF del catálogo" << id;
    }
}

QString palabraDelEnlace(const QString& enlace) {
    QString palabra;
    for (const QChar c : enlace) {
        if (c.isLetterOrNumber() || c == u'-' || c == u'_') {
            palabra.append(c);
        }
    }
    return palabra.isEmpty() ? QStringLiteral("catalogo") : palabra;
}

QString nombreDelPdf(const DatosCatalogo& datos) {
    return QStringLiteral("catalogo-") + palabraDelEnlace(datos.ajustes.enlace) + QLatin1Char('-') +
           fechaCorta(datos.fecha.date()) + QStringLiteral(".pdf");
}

QCoro::Task<std::optional<UltimoPdf>> ultimoPdf(std::optional<QString> cuenta, QString id) {
    const std::optional<QString> carpeta = _carpeta(cuenta, QStringLiteral("pdf"));
    if (!carpeta || !idDeArchivoValido(id)) {
        co_return std::nullopt;
    }
    QFile archivo(*carpeta + QLatin1Char('/') + id + QStringLiteral(".pdf"));
    if (!archivo.exists()) {
        co_return std::nullopt;
    }
    if (!archivo.open(QIODevice::ReadOnly)) {
        throw ErrorDeArchivo(QStringLiteral("No se pudo leer el último PDF del catálogo: ") +
                             archivo.errorString());
    }
    UltimoPdf ultimo{.bytes = archivo.readAll(),
                     .cuando = QFileInfo(archivo).lastModified().toLocalTime()};
    co_return ultimo;
}

std::optional<QDateTime> cuandoDelUltimoPdf(const std::optional<QString>& cuenta,
                                            const QString& id) {
    const std::optional<QString> carpeta = _carpeta(cuenta, QStringLiteral("pdf"));
    if (!carpeta || !idDeArchivoValido(id)) {
        return std::nullopt;
    }
    const QFileInfo archivo(*carpeta + QLatin1Char('/') + id + QStringLiteral(".pdf"));
    if (!archivo.isFile()) {
        return std::nullopt;
    }
    return archivo.lastModified().toLocalTime();
}

QCoro::Task<QByteArray> _bajar(ApiClient& api, QString direccion, int lado, bool esLogo) {
    const QUrl base = api.baseUrl();
    const QUrl url = base.resolved(QUrl(direccion.trimmed()));
    if (!url.isValid() || url.host().isEmpty()) {
        throw std::runtime_error("dirección de foto no válida");
    }
    const std::optional<QString> ruta = rutaDelServidor(base, url);
    const bool afuera =
        url.scheme() == u"https" || (url.scheme() == u"http" && deEstaMaquina(url.host()));
    if (!ruta && !afuera) {
        throw std::runtime_error("dirección de foto no admitida");
    }
    // Named locals around every wait: GCC 12 may destroy a temporary of a co_await twice.
    QByteArray bytes;
    if (ruta) {
        const QString camino = *ruta;
        QByteArray leidos = co_await api.getBytes(camino);
        bytes = std::move(leidos);
    } else {
        QByteArray leidos = co_await getSinCliente(url);
        bytes = std::move(leidos);
    }
    if (esLogo) {
        co_return bytes;
    }
    const PedidoDeReduccion pedido{bytes, lado};
    QFuture<QByteArray> trabajo = QtConcurrent::run(reducirFoto, pedido);
    QByteArray reducida = co_await trabajo;
    co_return reducida;
}

QCoro::Task<QByteArray> _foto(ApiClient& api, std::optional<QString> cuenta, QString direccion,
                              int lado, bool esLogo) {
    const QString clave = direccion + QLatin1Char('@') + QString::number(lado);
    // The memory cache is the account's too: a sign-in as another account in the same run
    // does not see the first one's photos.
    const QString enMemoria = cuenta.value_or(QString()) + QLatin1Char('\n') + clave;
    auto& fotos = fotosEnMemoria();
    if (const auto it = fotos.find(enMemoria); it != fotos.end()) {
        co_return it->second;
    }
    std::optional<QString> copia;
    if (const std::optional<QString> carpeta = _carpeta(cuenta, QStringLiteral("fotos"))) {
        copia = *carpeta + QLatin1Char('/') + hexDe(clave.toUtf8(), QCryptographicHash::Sha1);
    }
    QByteArray bytes;
    try {
        QByteArray bajados = co_await _bajar(api, direccion, lado, esLogo);
        bytes = std::move(bajados);
    } catch (...) {
        QFile archivo(copia.value_or(QString()));
        if (!copia || !archivo.open(QIODevice::ReadOnly)) {
            throw;
        }
        bytes = archivo.readAll();
        fotosEnMemoria()[enMemoria] = bytes;
        co_return bytes;
    }
    fotosEnMemoria()[enMemoria] = bytes;
    if (copia && !escribirPrivado(*copia, bytes)) {
        qCWarning(lcStorage).noquote() << "no se guardó la copia de una foto del catálogo";
    }
    co_return bytes;
}

QCoro::Task<std::map<QString, std::shared_ptr<const ImagenPdf>>> _fotosDe(
    ApiClient& api, std::optional<QString> cuenta, const DatosCatalogo& datos, int lado) {
    std::map<QString, std::shared_ptr<const ImagenPdf>> fotos;
    const QStringList direcciones = fotosQueUsa(datos);
    const std::optional<QString> logo = datos.tienda.logo;
    for (const QString& direccion : direcciones) {
        try {
            const bool esLogo = logo && *logo == direccion;
            const QByteArray bytes = co_await _foto(api, cuenta, direccion, lado, esLogo);
            fotos[direccion] = ImagenPdf::desdeBytes(bytes);
        } catch (...) {
            // The kit draws an empty tile, or no logo.
        }
    }
    co_return fotos;
}

QCoro::Task<QByteArray> armarCatalogoPdf(ApiClient& api, DatosCatalogo datos) {
    auto recursos = std::make_shared<Recursos>();
    recursos->letras = cargarLetras();
    const std::optional<QString> cuenta = co_await api.usuarioPropio();
    const int lado = ladoDeLasFotos(datos.ajustes.modelo);
    auto fotos = co_await _fotosDe(api, cuenta, datos, lado);
    recursos->fotos = std::move(fotos);
    const QByteArray pdf =
        catalogoPdf(std::make_shared<const DatosCatalogo>(std::move(datos)), std::move(recursos));
    co_return pdf;
}

}  // namespace catalogo
