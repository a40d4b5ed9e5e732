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
#include "interfaces/pdf_renderer.h"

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

#include <zip.h>

#include <ctime>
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

QCoro::Task<QByteArray> getSinCliente(QUrl url, qint64 maximo) {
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
    const RespuestaRecibida recibida = co_await recibir(respuesta, tiempos, sinCancelar, maximo);
    const FinDeRespuesta& fin = recibida.fin;
    if (fin.error != QNetworkReply::NoError || !fin.status || *fin.status < 200 ||
        *fin.status >= 300 || recibida.demasiadoGrande) {
        throw std::runtime_error("el archivo no se pudo descargar");
    }
    co_return fin.cuerpo;
}

// The picture over white: neither JPEG nor the images for the assistant keep transparency.
QImage sobreBlanco(const QImage& imagen) {
    if (!imagen.hasAlphaChannel()) {
        return imagen;
    }
    QImage opaca(imagen.size(), QImage::Format_RGB32);
    opaca.fill(Qt::white);
    QPainter pintor(&opaca);
    pintor.drawImage(0, 0, imagen);
    pintor.end();
    return opaca;
}

// JPEG at quality 80, or PNG.
bool escribirImagen(const QImage& imagen, const char* formato, QByteArray& salida) {
    QBuffer destino(&salida);
    destino.open(QIODevice::WriteOnly);
    QImageWriter escritor(&destino, formato);
    if (qstrcmp(formato, "jpeg") == 0) {
        escritor.setQuality(80);
    }
    return escritor.write(imagen);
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
    QByteArray salida;
    if (!escribirImagen(sobreBlanco(imagen), "jpeg", salida)) {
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

QCoro::Task<QByteArray> _traer(ApiClient& api, QString direccion, qint64 maximo) {
    const QUrl base = api.baseUrl();
    const QUrl url = base.resolved(QUrl(direccion.trimmed()));
    if (!url.isValid() || url.host().isEmpty()) {
        throw std::runtime_error("dirección no válida");
    }
    const std::optional<QString> ruta = rutaDelServidor(base, url);
    const bool afuera =
        url.scheme() == u"https" || (url.scheme() == u"http" && deEstaMaquina(url.host()));
    if (!ruta && !afuera) {
        throw std::runtime_error("dirección no admitida");
    }
    // Named locals around every wait: GCC 12 may destroy a temporary of a co_await twice.
    if (ruta) {
        const QString camino = *ruta;
        QByteArray leidos = co_await api.getBytes(camino);
        co_return leidos;
    }
    QByteArray leidos = co_await getSinCliente(url, maximo);
    co_return leidos;
}

QCoro::Task<QByteArray> _bajar(ApiClient& api, QString direccion, int lado, bool esLogo) {
    QByteArray bytes = co_await _traer(api, direccion, kMaximoDeFoto);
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

ContenidoDeImagenes contenidoDeLasImagenes(const DatosCatalogo& datos, QueLleva que) {
    ContenidoDeImagenes contenido;
    if (que == QueLleva::unProducto) {
        for (const FilaProducto& fila : datos.productos()) {
            if (!fila.agotado) {
                contenido.productos.push_back(fila);
            }
        }
        return contenido;
    }
    for (const Seccion& seccion : datos.secciones) {
        std::vector<FilaProducto> disponibles;
        for (const FilaProducto& fila : seccion.filas) {
            if (!fila.agotado) {
                disponibles.push_back(fila);
            }
        }
        const int grupos = int(disponibles.size() + 3) / 4;
        for (int k = 0; k < grupos; ++k) {
            GrupoDeImagen grupo;
            grupo.titulo = grupos == 1
                               ? seccion.titulo
                               : seccion.titulo + QStringLiteral(" %1/%2").arg(k + 1).arg(grupos);
            const size_t desde = size_t(k) * 4;
            const size_t hasta = std::min(desde + 4, disponibles.size());
            grupo.productos.assign(disponibles.begin() + qsizetype(desde),
                                   disponibles.begin() + qsizetype(hasta));
            contenido.grupos.push_back(std::move(grupo));
        }
    }
    return contenido;
}

std::vector<QByteArray> _pngDeLasPaginas(const PdfRenderer& rasterizador, const QByteArray& pdf,
                                         int ancho) {
    const PdfOpenResult abierto = rasterizador.open(pdf);
    if (!abierto.ok()) {
        throw ErrorDeCatalogo(QStringLiteral("No se pudieron pasar las páginas a imágenes: ") +
                              abierto.message);
    }
    std::vector<QByteArray> imagenes;
    const int paginas = abierto.document->pageCount();
    for (int i = 0; i < paginas; ++i) {
        const QImage imagen = abierto.document->renderToWidth(i, ancho);
        if (imagen.isNull()) {
            // Leaving it out would move every later image up and lose a product unseen.
            throw ErrorDeCatalogo(
                QStringLiteral("La imagen %1 no se pudo dibujar. Inténtalo de nuevo.").arg(i + 1));
        }
        QByteArray png;
        if (!escribirImagen(sobreBlanco(imagen), "png", png)) {
            throw ErrorDeCatalogo(
                QStringLiteral("La imagen %1 no se pudo guardar como PNG.").arg(i + 1));
        }
        imagenes.push_back(std::move(png));
    }
    return imagenes;
}

QCoro::Task<std::vector<QByteArray>> armarImagenes(ApiClient& api, const PdfRenderer& rasterizador,
                                                   DatosCatalogo datos, bool alta, bool combos,
                                                   QueLleva que) {
    ContenidoDeImagenes contenido = contenidoDeLasImagenes(datos, que);
    std::vector<FilaCombo> filasDeCombo;
    if (combos) {
        filasDeCombo = datos.combos;
    }
    if (contenido.grupos.empty() && contenido.productos.empty() && filasDeCombo.empty()) {
        co_return std::vector<QByteArray>{};
    }
    auto recursos = std::make_shared<Recursos>();
    recursos->letras = cargarLetras();
    const std::optional<QString> cuenta = co_await api.usuarioPropio();
    auto fotos = co_await _fotosDe(api, cuenta, datos, 900);
    recursos->fotos = std::move(fotos);
    const QSizeF formato = alta ? kImagenAlta : kImagenCuadrada;
    const QByteArray pdf =
        imagenesPdf(std::make_shared<const DatosCatalogo>(std::move(datos)), std::move(recursos),
                    formato, filasDeCombo, contenido.grupos, contenido.productos);
    co_return _pngDeLasPaginas(rasterizador, pdf, int(formato.width() * 2));
}

QString nombreEnElZip(const QString& base, int numero) {
    return base + QStringLiteral("-%1.png").arg(numero, 2, 10, QChar(u'0'));
}

namespace {

struct FuenteDeZip {
    zip_source_t* fuente = nullptr;
    ~FuenteDeZip() {
        if (fuente) {
            zip_source_free(fuente);
        }
    }
};

quint16 dosBytes(const QByteArray& b, qsizetype i) {
    return quint16(uchar(b[i]) | (uchar(b[i + 1]) << 8));
}
quint32 cuatroBytes(const QByteArray& b, qsizetype i) {
    return quint32(dosBytes(b, i)) | (quint32(dosBytes(b, i + 2)) << 16);
}

// libzip flags a name as UTF-8 (general purpose bit 11) only when it is not plain ASCII; the
// archive says it of every name, in each central entry and its local header. The bit touches
// no checksum or size.
void marcarNombresUtf8(QByteArray& zip) {
    const qsizetype fin = zip.lastIndexOf(QByteArrayLiteral("PK\x05\x06"));
    if (fin < 0 || fin + 22 > zip.size()) {
        return;
    }
    const int entradas = dosBytes(zip, fin + 10);
    qsizetype i = qsizetype(cuatroBytes(zip, fin + 16));
    for (int n = 0; n < entradas && i + 46 <= zip.size() && cuatroBytes(zip, i) == 0x02014b50u;
         ++n) {
        zip[i + 9] = char(uchar(zip[i + 9]) | 0x08);
        const qsizetype local = qsizetype(cuatroBytes(zip, i + 42));
        if (local + 30 <= zip.size() && cuatroBytes(zip, local) == 0x04034b50u) {
            zip[local + 7] = char(uchar(zip[local + 7]) | 0x08);
        }
        i += 46 + dosBytes(zip, i + 28) + dosBytes(zip, i + 30) + dosBytes(zip, i + 32);
    }
}

[[noreturn]] void zipFallido(const char* que) {
    throw ErrorDeCatalogo(QStringLiteral("No se pudo armar el ZIP de las imágenes (%1).")
                              .arg(QString::fromUtf8(que)));
}

}  // namespace

QByteArray zipDeImagenes(const QString& base, const std::vector<QByteArray>& imagenes) {
    if (imagenes.empty()) {
        // libzip writes nothing for an archive without entries: the end record alone.
        return QByteArray("PK\x05\x06", 4) + QByteArray(18, '\0');
    }
    zip_error_t error;
    zip_error_init(&error);
    FuenteDeZip archivo;
    archivo.fuente = zip_source_buffer_create(nullptr, 0, 0, &error);
    zip_error_fini(&error);
    if (!archivo.fuente) {
        zipFallido("memoria");
    }
    // The archive is written into the source, which must outlive zip_close.
    zip_source_keep(archivo.fuente);
    zip_error_init(&error);
    zip_t* archivoZip = zip_open_from_source(archivo.fuente, ZIP_TRUNCATE, &error);
    zip_error_fini(&error);
    if (!archivoZip) {
        zip_source_free(archivo.fuente);
        archivo.fuente = nullptr;
        zipFallido("abrir");
    }
    const time_t ahora = std::time(nullptr);
    for (size_t i = 0; i < imagenes.size(); ++i) {
        const QByteArray nombre = nombreEnElZip(base, int(i) + 1).toUtf8();
        // libzip reads the bytes at zip_close, while `imagenes` still holds them.
        zip_source_t* entrada = zip_source_buffer(archivoZip, imagenes[i].constData(),
                                                  zip_uint64_t(imagenes[i].size()), 0);
        if (!entrada) {
            zip_discard(archivoZip);
            zipFallido("entrada");
        }
        const zip_int64_t indice = zip_file_add(archivoZip, nombre.constData(), entrada,
                                                ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE);
        if (indice < 0) {
            zip_source_free(entrada);
            zip_discard(archivoZip);
            zipFallido("entrada");
        }
        const auto n = zip_uint64_t(indice);
        if (zip_set_file_compression(archivoZip, n, ZIP_CM_DEFLATE, 0) != 0 ||
            zip_file_set_external_attributes(archivoZip, n, 0, ZIP_OPSYS_UNIX,
                                             zip_uint32_t(0100644) << 16) != 0 ||
            zip_file_set_mtime(archivoZip, n, ahora, 0) != 0) {
            zip_discard(archivoZip);
            zipFallido("atributos");
        }
    }
    if (zip_close(archivoZip) != 0) {
        zip_discard(archivoZip);
        zipFallido("cerrar");
    }
    if (zip_source_open(archivo.fuente) != 0) {
        zipFallido("leer");
    }
    QByteArray bytes;
    char trozo[64 * 1024];
    zip_int64_t leidos = 0;
    while ((leidos = zip_source_read(archivo.fuente, trozo, sizeof trozo)) > 0) {
        bytes.append(trozo, qsizetype(leidos));
    }
    zip_source_close(archivo.fuente);
    if (leidos < 0) {
        zipFallido("leer");
    }
    marcarNombresUtf8(bytes);
    return bytes;
}

}  // namespace catalogo
