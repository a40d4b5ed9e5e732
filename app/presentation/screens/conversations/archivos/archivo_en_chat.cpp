/*
 * Shows a chat file in its bubble, opens it larger, and saves it or hands it to the browser.
 * ArchivoEnChat picks a notice, a photo or a card, and adds a deletion line when there is a date.
 * A click runs verArchivo, which opens a Visor dialog for inline images and PDFs and the browser
 * for other files. Addresses come from urlDeArchivo, which refuses paths that would leave the
 * API's server. Photos go through a shared memory cache; PDFs and saved files are downloaded
 * afresh. Coroutines that touch a widget after a wait hold a QPointer to it.
 */
#include "presentation/screens/conversations/archivos/archivo_en_chat.h"

#include "core/archivos/error_de_archivo.h"
#include "core/archivos/guardar_archivo.h"
#include "core/navegador/abrir_navegador.h"
#include "core/theme/app_theme.h"
#include "core/utils/clock.h"
#include "core/utils/fechas.h"
#include "core/utils/registro.h"
#include "presentation/widgets/app_snack.h"
#include "presentation/widgets/campos.h"
#include "presentation/widgets/esperar_dialogo.h"
#include "presentation/widgets/iconos.h"

#include <QApplication>
#include <QBuffer>
#include <QCoroNetworkReply>
#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QNetworkReply>
#include <QPainter>
#include <QPainterPath>
#include <QPdfDocument>
#include <QPdfPageNavigator>
#include <QPdfView>
#include <QProgressBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <memory>

namespace {

constexpr int kFotoAncho = 260;
constexpr int kFotoAlto = 220;
constexpr int kEsperaAncho = 200;
constexpr int kEsperaAlto = 140;
constexpr int kFichaAncho = 280;
constexpr int kFichaAlto = 64;
constexpr int kNoDisponibleAncho = 320;
constexpr int kSeBorraraAlto = 16;
constexpr int kEntreFilas = 6;
constexpr qint64 kDiaMs = 24LL * 60 * 60 * 1000;
// The file's message bars stand a little longer than the kit's.
constexpr std::chrono::milliseconds kAvisoDeArchivo{4000};
const QColor kRojoPdf(0xDC, 0x26, 0x26);

// Measuring and painting both take their font from here. If one of them used another size, the
// text would no longer fit the box worked out for it.
QFont fuenteDeArchivo(int pixeles, QFont::Weight peso = QFont::Normal) {
    QFont fuente = QApplication::font();
    fuente.setPixelSize(pixeles);
    fuente.setWeight(peso);
    return fuente;
}

// The text column is 270 wide: 320 less 40 on the left for the icon and 10 on the right, as in
// paintEvent. The 1000 is only room for wrapping. Text 15 high gives max(20, 15) + 20 = 40, so the
// 20 pixel icon still has 10 above and below; text 45 high gives 65.
int altoDeNoDisponible(const QString& texto) {
    const QFontMetrics medidas(fuenteDeArchivo(12));
    const int alto = medidas
                         .boundingRect(QRect(0, 0, kNoDisponibleAncho - 50, 1000),
                                       Qt::TextWordWrap, texto)
                         .height();
    return std::max(20, alto) + 20;
}

// The box of a file the server does not hold.
class NoDisponible : public QWidget {
public:
    NoDisponible(QString texto, QWidget* parent) : QWidget(parent), texto_(std::move(texto)) {
        setObjectName(QStringLiteral("archivo-no-disponible"));
        setAccessibleName(texto_);
        // Worked out once, since the text does not change after construction.
        setFixedSize(kNoDisponibleAncho, altoDeNoDisponible(texto_));
    }
    const QString& texto() const { return texto_; }

protected:
    void paintEvent(QPaintEvent*) override {
        const AppTheme& tema = AppTheme::of(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(tema.line, 1));
        p.setBrush(conOpacidad(tema.onSurfaceVariant, 0.08));
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
        pintarIcono(p, Icono::archivoTachado, QRectF(10, 10, 20, 20), tema.onSurfaceVariant);
        p.setPen(tema.onSurfaceVariant);
        p.setFont(fuenteDeArchivo(12));
        p.drawText(QRect(40, 10, width() - 50, height() - 20),
                   Qt::TextWordWrap | Qt::AlignVCenter, texto_);
    }

private:
    QString texto_;
};

// The card of a file that is not shown inside the bubble.
class Ficha : public QWidget {
public:
    Ficha(const ArchivoDeChat& archivo, std::function<void()> alTocar, QWidget* parent)
        : QWidget(parent), archivo_(archivo), alTocar_(std::move(alTocar)) {
        setObjectName(QStringLiteral("archivo-ficha"));
        setAccessibleName(archivo_.nombre);
        setCursor(Qt::PointingHandCursor);
        setFixedSize(kFichaAncho, kFichaAlto);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        const AppTheme& tema = AppTheme::of(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(tema.line, 1));
        p.setBrush(tema.surface);
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
        const Icono icono = iconoDeFicha(archivo_);
        pintarIcono(p, icono, QRectF(12, (height() - 30) / 2.0, 30, 30),
                    icono == Icono::pdf ? kRojoPdf : tema.primary);
        // A margin of 12, the 30 pixel icon and a gap of 10 put the text at 52. Another 34 is kept
        // on the right for the expand icon, which leaves 280 - 52 - 34 = 194 for the name.
        const int x = 52;
        const int ancho = width() - x - 34;
        const QFont nombre = fuenteDeArchivo(13, QFont::DemiBold);
        const QFontMetrics medidas(nombre);
        // Two lines at most: the second one carries the ellipsis.
        QString primera = archivo_.nombre;
        QString segunda;
        if (medidas.horizontalAdvance(primera) > ancho) {
            // Drops one character at a time until the first line fits, so the break can fall
            // inside a word. Stopping at 1 keeps the first line from ending up empty.
            int corte = primera.size();
            while (corte > 1 && medidas.horizontalAdvance(primera.left(corte)) > ancho) {
                --corte;
            }
            segunda = medidas.elidedText(primera.mid(corte), Qt::ElideRight, ancho);
            primera = primera.left(corte);
        }
        p.setFont(nombre);
        p.setPen(tema.onSurface);
        const int lineas = segunda.isEmpty() ? 1 : 2;
        // The 16 is the size line under the name. With a font 16 high, one name line makes 32 and
        // starts at (64 - 32) / 2 = 16; two lines make 48 and start at 8. The block stays centred
        // either way.
        const int altoTexto = lineas * medidas.height() + 16;
        int y = (height() - altoTexto) / 2;
        p.drawText(QRect(x, y, ancho, medidas.height()), Qt::AlignLeft | Qt::AlignVCenter,
                   primera);
        y += medidas.height();
        if (!segunda.isEmpty()) {
            p.drawText(QRect(x, y, ancho, medidas.height()), Qt::AlignLeft | Qt::AlignVCenter,
                       segunda);
            y += medidas.height();
        }
        p.setFont(fuenteDeArchivo(11));
        p.setPen(tema.onSurfaceVariant);
        p.drawText(QRect(x, y, ancho, 16), Qt::AlignLeft | Qt::AlignVCenter,
                   tamanoLegible(archivo_.tamano));
        pintarIcono(p, Icono::expandir, QRectF(width() - 28, (height() - 16) / 2.0, 16, 16),
                    conOpacidad(tema.onSurfaceVariant, 0.7));
    }
    void mouseReleaseEvent(QMouseEvent* evento) override {
        // The click counts on release and only inside the card, so dragging off before letting go
        // cancels it. An empty callback is allowed and does nothing.
        if (evento->button() == Qt::LeftButton && rect().contains(evento->pos()) && alTocar_) {
            alTocar_();
        }
    }

private:
    ArchivoDeChat archivo_;
    std::function<void()> alTocar_;
};

// The photo, cropped to fill its box; a small spinner box until it is there.
class Foto : public QWidget {
public:
    Foto(std::function<void()> alTocar, QWidget* parent)
        : QWidget(parent), alTocar_(std::move(alTocar)) {
        setObjectName(QStringLiteral("archivo-foto"));
        setCursor(Qt::PointingHandCursor);
        // Takes the photo's full size from the start, though the waiting box drawn inside is only
        // 200 by 140. The bubble therefore does not change height when the photo arrives.
        setFixedSize(kFotoAncho, kFotoAlto);
    }
    void ponerFoto(QImage foto) {
        foto_ = std::move(foto);
        update();
    }
    bool cargada() const { return !foto_.isNull(); }

protected:
    void paintEvent(QPaintEvent*) override {
        const AppTheme& tema = AppTheme::of(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        if (foto_.isNull()) {
            const QRectF caja(0, 0, kEsperaAncho, kEsperaAlto);
            p.setPen(Qt::NoPen);
            p.setBrush(conOpacidad(tema.onSurfaceVariant, 0.12));
            p.drawRoundedRect(caja, 12, 12);
            p.setPen(QPen(tema.primary, 2.5, Qt::SolidLine, Qt::RoundCap));
            p.setBrush(Qt::NoBrush);
            // Qt measures arcs in sixteenths of a degree: this starts at twelve o'clock and covers
            // three quarters of the circle. No timer turns it.
            p.drawArc(QRectF(caja.center().x() - 10, caja.center().y() - 10, 20, 20), 90 * 16,
                      270 * 16);
            return;
        }
        QPainterPath borde;
        borde.addRoundedRect(QRectF(rect()), 12, 12);
        // The image below is drawn larger than the widget on one side unless the proportions
        // match; the clip rounds its corners to match the waiting box.
        p.setClipPath(borde);
        // Scales until both sides are covered and centres the excess. A 1000 by 500 photo takes
        // the factor 0.44, the larger of 0.26 and 0.44, and becomes 440 by 220; destino then
        // starts at x = (260 - 440) / 2 = -90, so 90 pixels are lost on each side.
        const QSizeF lleno = QSizeF(foto_.size()).scaled(size(), Qt::KeepAspectRatioByExpanding);
        const QRectF destino((width() - lleno.width()) / 2, (height() - lleno.height()) / 2,
                             lleno.width(), lleno.height());
        p.drawImage(destino, foto_);
    }
    void mouseReleaseEvent(QMouseEvent* evento) override {
        if (evento->button() == Qt::LeftButton && rect().contains(evento->pos()) && alTocar_) {
            alTocar_();
        }
    }

private:
    std::function<void()> alTocar_;
    QImage foto_;
};

// "Se borrará el …", in amber when fewer than 30 days remain.
class SeBorrara : public QWidget {
public:
    SeBorrara(const QDateTime& caducaAt, bool pronto, QWidget* parent)
        : QWidget(parent),
          texto_(QStringLiteral("Se borrará el ") +
                 formatearFecha(caducaAt.toLocalTime(), u"d MMM y")),
          pronto_(pronto) {
        setObjectName(QStringLiteral("archivo-se-borrara"));
        setProperty("pronto", pronto);
        setAccessibleName(texto_);
        ponerAyuda(this, QStringLiteral(
                             "Los archivos de los chats se guardan un año y luego se borran solos."));
        const QFontMetrics medidas(fuenteDeArchivo(11));
        // The icon's 14, a gap of 4, the text and 2 to spare. tamanoPara adds the same 20 to the
        // same wording, date format and font, so a change here must be made there too.
        setFixedSize(18 + medidas.horizontalAdvance(texto_) + 2, kSeBorraraAlto);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        const AppTheme& tema = AppTheme::of(this);
        // Chosen at each painting rather than kept, so the line follows a change of theme.
        const QColor color =
            pronto_ ? tema.amber : conOpacidad(tema.onSurfaceVariant, 0.75);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        pintarIcono(p, Icono::borradoAutomatico, QRectF(0, 1, 14, 14), color);
        p.setFont(fuenteDeArchivo(11));
        p.setPen(color);
        p.drawText(QRect(18, 0, width() - 18, height()), Qt::AlignLeft | Qt::AlignVCenter,
                   texto_);
    }

private:
    QString texto_;
    bool pronto_;
};

// A page that turns with the wheel, as the panel's other PDF viewer does.
class PaginasConRueda : public QObject {
public:
    explicit PaginasConRueda(QPdfView* vista) : QObject(vista), vista_(vista) {}

protected:
    bool eventFilter(QObject*, QEvent* evento) override {
        // Everything but the wheel goes on to the view untouched, and so does the wheel while the
        // view has no document, because there are no pages to count.
        if (evento->type() != QEvent::Wheel || !vista_->document()) {
            return false;
        }
        const int paso = static_cast<QWheelEvent*>(evento)->angleDelta().y() < 0 ? 1 : -1;
        // Pages count from 0. On the first of three, turning the wheel up gives -1, and on the
        // last, turning it down gives 3; both fall outside the range and the page stays.
        const int destino = vista_->pageNavigator()->currentPage() + paso;
        if (destino >= 0 && destino < vista_->document()->pageCount()) {
            vista_->pageNavigator()->jump(destino, {}, vista_->pageNavigator()->currentZoom());
        }
        // Swallowed even when no page was turned, so the view does not also scroll by itself.
        return true;
    }

private:
    QPdfView* vista_;
};

// The icon takes its colour from the parent's theme when the button is made. The help text doubles
// as the accessible name, since the button shows only a glyph.
QToolButton* accion(Icono glifo, const QString& ayuda, const char* clave, QWidget* parent) {
    auto* boton = new QToolButton(parent);
    boton->setObjectName(QString::fromLatin1(clave));
    boton->setIcon(icono(glifo, AppTheme::of(parent).onSurface));
    boton->setIconSize(QSize(20, 20));
    boton->setToolTip(ayuda);
    boton->setAccessibleName(ayuda);
    return boton;
}

}  // namespace

// Below 1024 the bytes are shown as they are, then whole KB, then MB with one decimal. So 1023
// gives "1023 B", 1536 gives "2 KB" because 1.5 rounds up, and 1572864 gives "1.5 MB".
QString tamanoLegible(qint64 bytes) {
    if (bytes < 1024) {
        return QString::number(bytes) + QStringLiteral(" B");
    }
    if (bytes < 1024 * 1024) {
        return QString::number(std::llround(static_cast<double>(bytes) / 1024.0)) +
               QStringLiteral(" KB");
    }
    const double megas = std::round(static_cast<double>(bytes) / (1024.0 * 1024.0) * 10.0) / 10.0;
    return QString::number(megas, 'f', 1) + QStringLiteral(" MB");
}

// Joins the API's base address and a file path, or returns nothing when the result would not be on
// the same server. The path must start with exactly one slash. A base path of "/api/" and a file
// "/f/a b.pdf" end in "/api/f/a%20b.pdf".
std::optional<QUrl> urlDeArchivo(const QString& base, const QString& ruta) {
    if (!ruta.startsWith(u'/') || ruta.startsWith(QStringLiteral("//"))) {
        return std::nullopt;
    }
    QString raiz = base;
    // The path brings its own slash, so those at the end of the base are dropped to avoid a double
    // one.
    while (raiz.endsWith(u'/')) {
        raiz.chop(1);
    }
    const QUrl deBase(raiz, QUrl::StrictMode);
    // Tolerant: a blank in a file name is encoded, not refused.
    const QUrl completa(raiz + ruta);
    // Compared after parsing, because joined text may be read differently from its parts: with a
    // bare host as base, what follows it could otherwise change the host, port or user. An empty
    // or hostless base is refused here as well.
    if (!deBase.isValid() || !completa.isValid() || deBase.host().isEmpty() ||
        completa.scheme() != deBase.scheme() || completa.host() != deBase.host() ||
        completa.port() != deBase.port() || completa.userInfo() != deBase.userInfo()) {
        return std::nullopt;
    }
    return completa;
}

// Only what follows the last dot counts, in lower case: "foto.JPG" gives "jpg" and "copia.tar.gz"
// gives "gz". A name without a dot gets "bin".
QString extensionParaGuardar(const QString& nombre) {
    const qsizetype punto = nombre.lastIndexOf(u'.');
    if (punto < 0) {
        return QStringLiteral("bin");
    }
    return nombre.mid(punto + 1).toLower();
}

bool seBorraPronto(const QDateTime& caducaAt, const QDateTime& ahora) {
    const qint64 resta = ahora.msecsTo(caducaAt);
    // Whole days, counted down: 29 days and 23 hours are 29.
    const qint64 dias = resta >= 0 ? resta / kDiaMs : -1;
    return dias < 30;
}

// A deletion date wins over a stored problem, and an empty problem counts as none, so the box is
// not left blank.
QString textoDeNoDisponible(const ArchivoDeChat& archivo) {
    if (archivo.borradoAt) {
        return QStringLiteral("Se borró el ") +
               formatearFecha(archivo.borradoAt->toLocalTime(), u"d MMM y") +
               QStringLiteral(" (los archivos se guardan un año).");
    }
    if (archivo.problema && !archivo.problema->isEmpty()) {
        return *archivo.problema;
    }
    return QStringLiteral("Este archivo no se pudo guardar.");
}

Icono iconoDeFicha(const ArchivoDeChat& archivo) {
    if (archivo.tipo == u"imagen") {
        return Icono::imagen;
    }
    if (archivo.tipo == u"audio") {
        return Icono::ondaDeSonido;
    }
    if (archivo.tipo == u"video") {
        return Icono::reproducir;
    }
    return archivo.esPdf() ? Icono::pdf : Icono::archivo;
}

// The limit is counted in KB, to match the cost given in cargar: 64 * 1024 KB is 64 MB of decoded
// pixels, not of downloaded bytes.
CargadorDeFotos::CargadorDeFotos(QObject* parent) : QObject(parent), cache_(64 * 1024) {}

std::optional<QImage> CargadorDeFotos::enMemoria(const QUrl& url) const {
    if (const QImage* foto = cache_.object(url.toString())) {
        // Returns a copy, because the cache may drop its own image at any later insert. QImage
        // shares its pixels, so the copy is cheap.
        return *foto;
    }
    return std::nullopt;
}

// Answers from memory when it can, else downloads, decodes and remembers the photo. Nothing comes
// back for a network error or for bytes that are no image, and failures are not remembered, so a
// later call tries again. Two calls for the same address that overlap each download it.
QCoro::Task<std::optional<QImage>> CargadorDeFotos::cargar(QUrl url) {
    if (auto guardada = enMemoria(url)) {
        co_return guardada;
    }
    QPointer<CargadorDeFotos> yo(this);
    QNetworkRequest pedido(url);
    // Manual on both sides keeps cookies out: none are sent with the request and none are stored
    // from the answer.
    pedido.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    pedido.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    QNetworkReply* respuesta = co_await red_.get(pedido);
    std::unique_ptr<QNetworkReply, void (*)(QNetworkReply*)> dueno(
        respuesta, [](QNetworkReply* r) { r->deleteLater(); });
    if (!yo || respuesta->error() != QNetworkReply::NoError) {
        co_return std::nullopt;
    }
    QImage foto = QImage::fromData(respuesta->readAll());
    if (foto.isNull()) {
        co_return std::nullopt;
    }
    // A 1000 by 1000 photo at 4 bytes a pixel is 4000000 bytes and costs 3906. The minimum of 1
    // keeps tiny images from being free, which would let any number of them in.
    const auto costo = static_cast<qsizetype>(std::max<qint64>(1, foto.sizeInBytes() / 1024));
    // The cache owns the new copy and deletes it at once if it costs more than the whole limit.
    // The caller gets foto itself, so it has its photo even then.
    cache_.insert(url.toString(), new QImage(foto), costo);
    co_return foto;
}

QCoro::Task<std::optional<QByteArray>> descargarArchivo(QUrl url) {
    // The network manager belongs to this call alone and lives as long as the coroutine, so the
    // download does not depend on the widget that asked for it.
    QNetworkAccessManager red;
    QNetworkRequest pedido(url);
    pedido.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    pedido.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    QNetworkReply* respuesta = co_await red.get(pedido);
    std::unique_ptr<QNetworkReply> dueno(respuesta);
    if (respuesta->error() != QNetworkReply::NoError) {
        qCWarning(lcUi) << "chat file download failed:" << respuesta->error();
        co_return std::nullopt;
    }
    co_return respuesta->readAll();
}

ArchivoEnChat::ArchivoEnChat(ArchivoDeChat archivo, ServiciosDeArchivos& servicios,
                             QWidget* parent)
    : QWidget(parent),
      archivo_(std::move(archivo)),
      servicios_(servicios),
      vista_(vistaPara(archivo_, servicios.apiBaseUrl)) {
    setObjectName(QStringLiteral("archivo-en-chat"));
    construir();
}

// A file whose address urlDeArchivo refuses is treated like a missing one. This is what lets
// construir use the address for a photo without checking it again.
ArchivoEnChat::Vista ArchivoEnChat::vistaPara(const ArchivoDeChat& archivo,
                                              const QString& apiBaseUrl) {
    if (!archivo.disponible || !archivo.url || !urlDeArchivo(apiBaseUrl, *archivo.url)) {
        return Vista::noDisponible;
    }
    return archivo.esImagen() && archivo.enLinea ? Vista::foto : Vista::ficha;
}

// Gives the size without building any widget, so it must follow the same choices as construir. A
// photo with a deletion date is 220 + 6 + 16 = 242 high; once the photo has failed, the card takes
// its place and the total is 64 + 6 + 16 = 86.
QSize ArchivoEnChat::tamanoPara(const ArchivoDeChat& archivo, const QString& apiBaseUrl,
                                bool sinFoto) {
    QSize tamano;
    switch (vistaPara(archivo, apiBaseUrl)) {
        case Vista::noDisponible:
            tamano = QSize(kNoDisponibleAncho, altoDeNoDisponible(textoDeNoDisponible(archivo)));
            break;
        case Vista::foto:
            tamano = sinFoto ? QSize(kFichaAncho, kFichaAlto) : QSize(kFotoAncho, kFotoAlto);
            break;
        case Vista::ficha:
            tamano = QSize(kFichaAncho, kFichaAlto);
            break;
    }
    if (archivo.disponible && archivo.caducaAt) {
        const QFontMetrics medidas(fuenteDeArchivo(11));
        const QString texto = QStringLiteral("Se borrará el ") +
                              formatearFecha(archivo.caducaAt->toLocalTime(), u"d MMM y");
        // The deletion line may be wider than the box above it, and the wider of the two decides.
        tamano.setWidth(std::max(tamano.width(), 20 + medidas.horizontalAdvance(texto)));
        tamano.setHeight(tamano.height() + kEntreFilas + kSeBorraraAlto);
    }
    return tamano;
}

QSize ArchivoEnChat::sizeHint() const {
    return tamanoPara(archivo_, servicios_.apiBaseUrl, sinFoto_);
}

// Runs from the constructor and again when the photo fails, so it starts by clearing what an
// earlier run left. The children have no layout: each is placed by hand, and the fixed size at the
// end must cover them.
void ArchivoEnChat::construir() {
    for (QWidget* hijo : findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        // deleteLater waits for the event loop; hiding first keeps the old box from showing
        // through the new one meanwhile.
        hijo->hide();
        hijo->deleteLater();
    }
    QPointer<ArchivoEnChat> yo(this);
    const auto ver = [yo] {
        if (yo) {
            verArchivo(yo, yo->archivo_, yo->servicios_);
        }
    };
    QWidget* arriba = nullptr;
    if (vista_ == Vista::noDisponible) {
        arriba = new NoDisponible(textoDeNoDisponible(archivo_), this);
    } else if (vista_ == Vista::foto && !sinFoto_) {
        auto* foto = new Foto(ver, this);
        arriba = foto;
        const QUrl url = *urlDeArchivo(servicios_.apiBaseUrl, *archivo_.url);
        // A photo already in memory is set at once, so a rebuilt bubble does not flash the waiting
        // box.
        if (auto guardada = servicios_.fotos.enMemoria(url)) {
            foto->ponerFoto(*guardada);
        } else {
            cargarFoto(url);
        }
    } else {
        arriba = new Ficha(archivo_, ver, this);
    }
    arriba->move(0, 0);
    // A child added to a parent that is already visible stays hidden until shown, which is the
    // case when the photo fails later.
    arriba->show();
    if (archivo_.disponible && archivo_.caducaAt) {
        const bool pronto = seBorraPronto(*archivo_.caducaAt, servicios_.reloj.ahora());
        auto* linea = new SeBorrara(*archivo_.caducaAt, pronto, this);
        linea->move(0, arriba->height() + kEntreFilas);
        linea->show();
    }
    setFixedSize(sizeHint());
}

// Started without being awaited by construir. The bubble may be destroyed during the download, so
// nothing of this object is touched until yo has been checked.
QCoro::Task<void> ArchivoEnChat::cargarFoto(QUrl url) {
    QPointer<ArchivoEnChat> yo(this);
    const std::optional<QImage> foto = co_await servicios_.fotos.cargar(url);
    if (!yo) {
        co_return;
    }
    if (!foto) {
        // vista_ stays at foto; this flag alone makes construir and sizeHint choose the card, and
        // this bubble does not ask for the photo again.
        sinFoto_ = true;
        construir();
        // Sent after construir, so a listener that asks for the size already gets the smaller one.
        Q_EMIT fotoFallida();
        co_return;
    }
    if (auto* vista = findChild<Foto*>(QString(), Qt::FindDirectChildrenOnly)) {
        vista->ponerFoto(*foto);
    }
}

void abrirArchivoFuera(QWidget* contexto, const ArchivoDeChat& archivo,
                       ServiciosDeArchivos& servicios) {
    const std::optional<QUrl> url =
        archivo.url ? urlDeArchivo(servicios.apiBaseUrl, *archivo.url) : std::nullopt;
    // An empty result from abrir means success. A refused or absent address is turned into a
    // failure too, so both end in the same message; the text of the failure itself is not shown.
    const std::optional<QString> fallo =
        url ? servicios.navegador.abrir(url->toString())
            : std::optional(QStringLiteral("Sin dirección."));
    if (fallo && contexto) {
        showAppSnack(contexto, QStringLiteral("No se pudo abrir el archivo."), true,
                     kAvisoDeArchivo);
    }
}

// Downloads first and asks where to save afterwards. The file is taken by value because the caller
// may be gone while this waits, whereas servicios is only referred to and must outlive the whole
// run. The widget is checked again after each wait.
QCoro::Task<void> guardarArchivoDeChat(QWidget* contexto, ArchivoDeChat archivo,
                                       ServiciosDeArchivos& servicios) {
    QPointer<QWidget> pantalla(contexto);
    const std::optional<QUrl> url =
        archivo.url ? urlDeArchivo(servicios.apiBaseUrl, *archivo.url) : std::nullopt;
    const QString fallo = QStringLiteral("No se pudo guardar el archivo.");
    if (!url) {
        showAppSnack(pantalla, fallo, true, kAvisoDeArchivo);
        co_return;
    }
    const QUrl direccion = *url;
    const std::optional<QByteArray> bytes = co_await descargarArchivo(direccion);
    if (!pantalla) {
        co_return;
    }
    if (!bytes) {
        showAppSnack(pantalla, fallo, true, kAvisoDeArchivo);
        co_return;
    }
    bool guardado = false;
    bool fallido = false;
    try {
        const QByteArray contenido = *bytes;
        const QString extension = extensionParaGuardar(archivo.nombre);
        const QString nombre = archivo.nombre;
        const QString titulo = QStringLiteral("Guardar archivo");
        guardado = co_await servicios.guardar.guardar(contenido, extension, nombre, titulo);
    } catch (const ErrorDeArchivo& error) {
        qCWarning(lcUi) << "chat file not saved:" << error.mensaje();
        fallido = true;
    }
    if (!pantalla) {
        co_return;
    }
    // Three outcomes: an exception shows the error, true shows the confirmation, and false without
    // an exception ends without a message.
    if (fallido) {
        showAppSnack(pantalla, fallo, true, kAvisoDeArchivo);
    } else if (guardado) {
        showAppSnack(pantalla, QStringLiteral("Archivo guardado."), false, kAvisoDeArchivo);
    }
}

// Does nothing without a usable address. Only inline images and PDFs get the built-in viewer;
// everything else goes to the browser. The coroutine ends when the dialog closes.
QCoro::Task<void> verArchivo(QWidget* contexto, ArchivoDeChat archivo,
                             ServiciosDeArchivos& servicios) {
    if (!archivo.url) {
        co_return;
    }
    const std::optional<QUrl> url = urlDeArchivo(servicios.apiBaseUrl, *archivo.url);
    if (!url) {
        co_return;
    }
    if (!archivo.enLinea || !(archivo.esImagen() || archivo.esPdf())) {
        abrirArchivoFuera(contexto, archivo, servicios);
        co_return;
    }
    QWidget* ventana = contexto ? contexto->window() : nullptr;
    auto* dialogo = new QDialog(ventana, Qt::Dialog | Qt::FramelessWindowHint);
    dialogo->setObjectName(QStringLiteral("visor-archivo-pagina"));
    dialogo->setWindowTitle(archivo.nombre);
    auto* capa = new QVBoxLayout(dialogo);
    capa->setContentsMargins(0, 0, 0, 0);
    auto* visor = new Visor(archivo, *url, servicios, dialogo);
    capa->addWidget(visor);
    QObject::connect(visor, &Visor::cerrado, dialogo, &QDialog::accept);
    if (ventana) {
        // The dialog has no frame, so with the same geometry it covers the window's content like a
        // page.
        dialogo->setGeometry(ventana->geometry());
    }
    // The dialog is a child of the window and is destroyed with it if the window goes during the
    // wait; the check below avoids touching it then.
    QPointer<QDialog> vigilado(dialogo);
    co_await esperarDialogo(dialogo);
    if (vigilado) {
        vigilado->deleteLater();
    }
}

PdfEnApp::PdfEnApp(QUrl url, QWidget* parent) : QWidget(parent), url_(std::move(url)) {
    setObjectName(QStringLiteral("pdf-en-app"));
    auto* columna = new QVBoxLayout(this);
    columna->setContentsMargins(0, 0, 0, 0);
    auto* giro = new QProgressBar(this);
    giro->setObjectName(QStringLiteral("pdf-en-app-cargando"));
    // An empty range makes the bar show activity without a percentage.
    giro->setRange(0, 0);
    giro->setTextVisible(false);
    giro->setFixedSize(48, 4);
    columna->addWidget(giro, 0, Qt::AlignCenter);
    // Comes last, as cargar looks for the bar and the layout made above.
    cargar();
}

PdfEnApp::~PdfEnApp() {
    // Child objects are destroyed after this body, in the base class. The view lets go of the
    // document here, while both still exist.
    if (vista_) {
        vista_->setDocument(nullptr);
    }
}

// Ends in one of three ways: the pages, a message for a failed download, or another for bytes that
// cannot be read. listo_ becomes true in each of them, but not when the widget is gone before the
// download ends.
QCoro::Task<void> PdfEnApp::cargar() {
    QPointer<PdfEnApp> yo(this);
    const QUrl url = url_;
    const std::optional<QByteArray> bytes = co_await descargarArchivo(url);
    if (!yo) {
        co_return;
    }
    if (auto* giro = findChild<QProgressBar*>(QStringLiteral("pdf-en-app-cargando"))) {
        giro->hide();
        giro->deleteLater();
    }
    auto* columna = static_cast<QVBoxLayout*>(layout());
    if (!bytes) {
        auto* error = textoPlano(QStringLiteral("No se pudo abrir el PDF."), this);
        error->setObjectName(QStringLiteral("pdf-en-app-error"));
        error->setAlignment(Qt::AlignCenter);
        columna->addWidget(error, 1);
        listo_ = true;
        co_return;
    }
    bytes_ = *bytes;
    // The buffer reads straight from bytes_ without a copy, and the document reads from the
    // buffer. bytes_ must therefore stay alive and unchanged for as long as the document is in
    // use.
    lectura_ = new QBuffer(&bytes_, this);
    lectura_->open(QIODevice::ReadOnly);
    documento_ = new QPdfDocument(this);
    documento_->load(lectura_);
    if (documento_->error() == QPdfDocument::Error::None && documento_->pageCount() > 0) {
        vista_ = new QPdfView(this);
        vista_->setObjectName(QStringLiteral("pdf-en-app-paginas"));
        vista_->setDocument(documento_);
        vista_->setPageMode(QPdfView::PageMode::SinglePage);
        vista_->setZoomMode(QPdfView::ZoomMode::FitInView);
        // On a scroll area the wheel events reach the viewport, not the view itself, so the filter
        // goes there. The view owns the filter.
        vista_->viewport()->installEventFilter(new PaginasConRueda(vista_));
        columna->addWidget(vista_, 1);
    } else {
        // The download worked but the bytes are no PDF this viewer can read.
        auto* error = textoPlano(QStringLiteral("No se pudo mostrar el PDF."), this);
        error->setObjectName(QStringLiteral("pdf-en-app-ilegible"));
        error->setAlignment(Qt::AlignCenter);
        columna->addWidget(error, 1);
    }
    listo_ = true;
}

FotoAmpliable::FotoAmpliable(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("visor-archivo-foto"));
    setAutoFillBackground(false);
    setCursor(Qt::OpenHandCursor);
}

// A new photo starts fitted and centred, whatever the zoom and position of the last one.
void FotoAmpliable::ponerFoto(QImage foto) {
    foto_ = std::move(foto);
    zoom_ = 1.0;
    desplazamiento_ = {};
    update();
}

// The scale at which the whole photo just fits, which is what zoom 1 means. A 4000 by 3000 photo
// in an 800 by 800 area gives min(0.2, 0.267) = 0.2. A photo smaller than the area is enlarged.
// Without a photo or an area it returns 1, which avoids dividing by zero.
double FotoAmpliable::escalaAjustada() const {
    if (foto_.isNull() || width() <= 0 || height() <= 0) {
        return 1.0;
    }
    return std::min(static_cast<double>(width()) / foto_.width(),
                    static_cast<double>(height()) / foto_.height());
}

void FotoAmpliable::ponerZoom(double zoom, QPointF centro) {
    const double nuevo = std::clamp(zoom, 1.0, kZoomMaximo);
    // The point under `centro` stays where it is.
    const QPointF medio(width() / 2.0, height() / 2.0);
    const QPointF relativo = centro - medio - desplazamiento_;
    // From zoom 1 to 1.25 with the pointer 100 to the right of the centre, the offset becomes -25.
    // The point that was at 100 would move to 125, and the offset brings it back to 100.
    desplazamiento_ -= relativo * (nuevo / zoom_ - 1.0);
    zoom_ = nuevo;
    // Must come after zoom_ is set, since the limits depend on it. Near an edge it may shift the
    // point under the pointer.
    limitar();
    update();
}

// Lets the photo move only as far as it sticks out of the area. At zoom 2, a photo of 1600 by 1200
// in an 800 by 800 area may move 400 sideways and 200 up or down. A side that fits has no room to
// move and stays centred.
void FotoAmpliable::limitar() {
    const double escala = escalaAjustada() * zoom_;
    const double sobraX = std::max(0.0, (foto_.width() * escala - width()) / 2.0);
    const double sobraY = std::max(0.0, (foto_.height() * escala - height()) / 2.0);
    desplazamiento_.setX(std::clamp(desplazamiento_.x(), -sobraX, sobraX));
    desplazamiento_.setY(std::clamp(desplazamiento_.y(), -sobraY, sobraY));
}

void FotoAmpliable::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), Qt::black);
    if (foto_.isNull()) {
        return;
    }
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const double escala = escalaAjustada() * zoom_;
    const QSizeF tamano(foto_.width() * escala, foto_.height() * escala);
    const QPointF esquina(width() / 2.0 - tamano.width() / 2.0 + desplazamiento_.x(),
                          height() / 2.0 - tamano.height() / 2.0 + desplazamiento_.y());
    p.drawImage(QRectF(esquina, tamano), foto_);
}

void FotoAmpliable::wheelEvent(QWheelEvent* event) {
    // The two factors undo each other, 1.25 * 0.8 = 1, so a step in and a step out return to the
    // same zoom unless a limit cut one short.
    const double paso = event->angleDelta().y() > 0 ? 1.25 : 0.8;
    ponerZoom(zoom_ * paso, event->position());
    event->accept();
}

void FotoAmpliable::mousePressEvent(QMouseEvent* event) {
    arrastre_ = event->position();
}

void FotoAmpliable::mouseMoveEvent(QMouseEvent* event) {
    if (event->buttons() & Qt::LeftButton) {
        desplazamiento_ += event->position() - arrastre_;
        // Moves on even when limitar holds the photo back, so dragging the other way responds at
        // once instead of first making up the lost distance.
        arrastre_ = event->position();
        limitar();
        update();
    }
}

// Puts a bar with the title and three buttons over the content. The buttons work on the viewer's
// own copy of the file. verArchivo opens this only for images and PDFs, so what is not an image
// goes to the PDF widget.
Visor::Visor(ArchivoDeChat archivo, QUrl url, ServiciosDeArchivos& servicios, QWidget* parent)
    : QWidget(parent), archivo_(std::move(archivo)), url_(std::move(url)), servicios_(servicios) {
    setObjectName(QStringLiteral("visor-archivo"));
    auto* columna = new QVBoxLayout(this);
    columna->setContentsMargins(0, 0, 0, 0);
    columna->setSpacing(0);
    auto* barra = new QWidget(this);
    barra->setObjectName(QStringLiteral("visor-archivo-barra"));
    auto* fila = new QHBoxLayout(barra);
    fila->setContentsMargins(12, 6, 6, 6);
    auto* titulo = new TituloRecortado(archivo_.nombre, barra);
    titulo->setObjectName(QStringLiteral("visor-archivo-titulo"));
    fila->addWidget(titulo, 1);
    auto* guardar = accion(Icono::descargar, QStringLiteral("Guardar"), "visor-archivo-guardar",
                           barra);
    connect(guardar, &QToolButton::clicked, this,
            [this] { guardarArchivoDeChat(this, archivo_, servicios_); });
    auto* fuera = accion(Icono::abrirFuera, QStringLiteral("Abrir en el navegador"),
                         "visor-archivo-navegador", barra);
    connect(fuera, &QToolButton::clicked, this,
            [this] { abrirArchivoFuera(this, archivo_, servicios_); });
    auto* cerrar = accion(Icono::cerrar, QStringLiteral("Cerrar"), "visor-archivo-cerrar", barra);
    connect(cerrar, &QToolButton::clicked, this, &Visor::cerrado);
    fila->addWidget(guardar);
    fila->addWidget(fuera);
    fila->addWidget(cerrar);
    columna->addWidget(barra);
    if (archivo_.esImagen()) {
        foto_ = new FotoAmpliable(this);
        columna->addWidget(foto_, 1);
        // Started once foto_ exists, because a photo already in the cache is delivered during this
        // call, without any wait.
        cargarFoto();
    } else {
        columna->addWidget(new PdfEnApp(url_, this), 1);
    }
}

// Uses the same loader as the bubble, so a photo still in its cache is not downloaded again.
QCoro::Task<void> Visor::cargarFoto() {
    QPointer<Visor> yo(this);
    const QUrl url = url_;
    const std::optional<QImage> foto = co_await servicios_.fotos.cargar(url);
    if (yo && foto && foto_) {
        foto_->ponerFoto(*foto);
    }
}
