#pragma once

#include "core/catalogo/catalogo_pdf.h"
#include "core/catalogo/catalogo_pdf_imagenes.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

class ApiClient;
class PdfRenderer;

namespace catalogo {

// From built content to PDF bytes: the fonts, the photos (downloaded, reduced, kept in memory
// for the life of the process and copied to disk for the account, so that a catalogue can be
// built offline with the photos seen last time) and the last PDF of each saved catalogue.

// The pixel size of a photo's longer side for that model.
int ladoDeLasFotos(Modelo modelo);

// The seven families, read from the packaged assets on the first complete load and kept.
// Throws ErrorDeCatalogo when a face cannot be read; the next call tries again.
const std::map<QString, ParDeLetras>& cargarLetras();
// The same with the asset reader given (`leerRecurso` for the application).
const std::map<QString, ParDeLetras>& _cargarLetras(
    const std::function<QByteArray(const QString&)>& leer);
// Forgets the fonts and the photos held in memory, as a new run of the program starts.
void _olvidarCaches();

// The photo addresses the catalogue uses, each once, in first-use order.
QStringList fotosQueUsa(const DatosCatalogo& datos);

struct PedidoDeReduccion {
    QByteArray bytes;
    int lado = 0;
};
// The bytes to keep: a picture larger than the side scaled down to it (averaging) as a baseline
// JPEG of quality 80; anything else as it came.
QByteArray reducirFoto(const PedidoDeReduccion& pedido);

// A catalogue id that may name a file: not empty, no "/", "\", NUL or "..".
bool idDeArchivoValido(const QString& id);

// "/catalogos/<account>/<nombre>" below the application-support folder, made 0700 when
// missing; none without an account, a folder or the rights to make it.
std::optional<QString> _carpeta(const std::optional<QString>& cuenta, const QString& nombre);

// Replaces the last PDF of that catalogue; a failure to write is logged, never raised (it is a
// copy of bytes the caller already holds). Nothing is written for an id that is no file name.
void guardarUltimoPdf(const std::optional<QString>& cuenta, const QString& id,
                      const QByteArray& bytes);

// "catalogo-" + the link word + "-" + the date as 5-dic-2025 + ".pdf". Of the link word only
// letters, digits, "-" and "_" are kept ("catalogo" when none is left), so the name never
// carries a folder.
QString nombreDelPdf(const DatosCatalogo& datos);
// The link word as nombreDelPdf writes it.
QString palabraDelEnlace(const QString& enlace);

struct UltimoPdf {
    QByteArray bytes;
    QDateTime cuando;  // local modification time
};
// The last PDF kept for that catalogue; none for an id that is no file name, no folder or no
// file. Throws ErrorDeArchivo when the file is there but cannot be read.
QCoro::Task<std::optional<UltimoPdf>> ultimoPdf(std::optional<QString> cuenta, QString id);
// Only the time of that file, as a card shows it without reading the bytes; none where
// ultimoPdf would give none.
std::optional<QDateTime> cuandoDelUltimoPdf(const std::optional<QString>& cuenta,
                                            const QString& id);

// The bytes at a server's address by the photos' rule: through the client (with its token) on
// the server's own origin, elsewhere only https (plain http to this machine) by a plain GET
// without the panel's headers, at most `maximo` bytes. Throws for any other address or failure.
QCoro::Task<QByteArray> _traer(ApiClient& api, QString direccion, qint64 maximo);

// Downloads the photo (the server's own origin through the client, another https host by a
// plain GET without the panel's headers) and, unless it is the logo, reduces it on a worker.
QCoro::Task<QByteArray> _bajar(ApiClient& api, QString direccion, int lado, bool esLogo);
// The photo through the memory cache, the download and the account's disk copy.
QCoro::Task<QByteArray> _foto(ApiClient& api, std::optional<QString> cuenta, QString direccion,
                              int lado, bool esLogo);
// Every photo of `fotosQueUsa` that could be had, by address; never fails for one photo.
QCoro::Task<std::map<QString, std::shared_ptr<const ImagenPdf>>> _fotosDe(
    ApiClient& api, std::optional<QString> cuenta, const DatosCatalogo& datos, int lado);

// The catalogue's PDF, its photos those of the signed-in account. Throws ErrorDeCatalogo.
QCoro::Task<QByteArray> armarCatalogoPdf(ApiClient& api, DatosCatalogo datos);

// What the images show: groups of up to four of a section (`deACuatro`) or one product each
// (`unProducto`); the other list stays empty. Sold-out rows never get an image.
struct ContenidoDeImagenes {
    std::vector<GrupoDeImagen> grupos;
    std::vector<FilaProducto> productos;
};
ContenidoDeImagenes contenidoDeLasImagenes(const DatosCatalogo& datos, QueLleva que);

// The PNG images of the content, 1080 wide and 1920 (`alta`) or 1080 high, on white, in page
// order: the products, the groups, then the combos when `combos`. The pages are drawn as an
// intermediate PDF and rasterised by the desktop's renderer. Throws ErrorDeCatalogo, also for a
// page that gives no image, so that no product is silently missing from the set.
QCoro::Task<std::vector<QByteArray>> armarImagenes(ApiClient& api, const PdfRenderer& rasterizador,
                                                   DatosCatalogo datos, bool alta, bool combos,
                                                   QueLleva que);

// "<base>-01.png", "-02.png" … ("-100.png" from the hundredth): one deflated entry per image,
// mode 0644, modified now, names in UTF-8, built in memory. Throws ErrorDeCatalogo when the
// archive cannot be written.
QByteArray zipDeImagenes(const QString& base, const std::vector<QByteArray>& imagenes);
// The name of the image's entry, `numero` from 1.
QString nombreEnElZip(const QString& base, int numero);
// The pages of the intermediate PDF as PNG of `ancho` pixels wide, on white.
std::vector<QByteArray> _pngDeLasPaginas(const PdfRenderer& rasterizador, const QByteArray& pdf,
                                         int ancho);

}  // namespace catalogo
