#pragma once

#include "domain/entities/conversation.h"

#include <QByteArray>
#include <QCache>
#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QImage>
#include <QNetworkAccessManager>
#include <QPointer>
#include <QSize>
#include <QString>
#include <QUrl>
#include <QWidget>

#include <optional>

enum class Icono;
class AbrirNavegador;
class Clock;
class GuardarArchivo;
class QBuffer;
class QLabel;
class QPdfDocument;
class QPdfView;

// "512 B", "13 KB", "2.5 MB".
QString tamanoLegible(qint64 bytes);

// The full address of a chat file: the base without its trailing slashes, then the path. Only
// a path that begins with "/" and stays on the base's scheme, host and port gives one: a path
// glued to the base could otherwise name another host ("@evil.test/x").
std::optional<QUrl> urlDeArchivo(const QString& base, const QString& ruta);

// The extension a save offers: after the last dot of the name, lower-cased; "bin" without one.
QString extensionParaGuardar(const QString& nombre);

// Fewer than 30 whole days until `caducaAt` (also once it passed).
bool seBorraPronto(const QDateTime& caducaAt, const QDateTime& ahora);

// The kind glyph of a file card: image, sound wave, play, a PDF (drawn red) or a plain file.
Icono iconoDeFicha(const ArchivoDeChat& archivo);

// The line of an unavailable file: when it was deleted, else why it was never stored.
QString textoDeNoDisponible(const ArchivoDeChat& archivo);

// Photos of the chat, fetched with plain GETs (no token, no offline copy) and kept only in
// memory for this run.
class CargadorDeFotos : public QObject {
    Q_OBJECT
public:
    explicit CargadorDeFotos(QObject* parent = nullptr);

    // The photo at `url`, from memory or the network; none when it cannot be read as an image.
    QCoro::Task<std::optional<QImage>> cargar(QUrl url);
    // Already in memory.
    std::optional<QImage> enMemoria(const QUrl& url) const;

private:
    QNetworkAccessManager red_;
    // Cost in kilobytes.
    QCache<QString, QImage> cache_;
};

// A plain GET of `url` by a client of its own, without the REST client, its token, time-outs
// or offline store; the answer's bytes (an answer without body gives none), or nothing on a
// failure.
QCoro::Task<std::optional<QByteArray>> descargarArchivo(QUrl url);

// What a chat file needs from the panel.
struct ServiciosDeArchivos {
    QString apiBaseUrl;
    CargadorDeFotos& fotos;
    AbrirNavegador& navegador;
    GuardarArchivo& guardar;
    const Clock& reloj;
};

// The file of a message bubble: a photo, a card or the unavailable box, and the line that says
// when the server deletes it. Keys: "archivo-foto", "archivo-ficha", "archivo-no-disponible",
// "archivo-se-borrara".
class ArchivoEnChat : public QWidget {
    Q_OBJECT
public:
    enum class Vista { noDisponible, foto, ficha };

    ArchivoEnChat(ArchivoDeChat archivo, ServiciosDeArchivos& servicios,
                  QWidget* parent = nullptr);

    static Vista vistaPara(const ArchivoDeChat& archivo, const QString& apiBaseUrl);
    // The size the view takes, for a list that draws it only where it is on screen. `sinFoto`:
    // the photo failed and its card stands instead.
    static QSize tamanoPara(const ArchivoDeChat& archivo, const QString& apiBaseUrl,
                            bool sinFoto);

    Vista vista() const { return vista_; }
    const ArchivoDeChat& archivo() const { return archivo_; }

    QSize sizeHint() const override;

Q_SIGNALS:
    // The photo could not be loaded; the card now stands in its place.
    void fotoFallida();

private:
    QCoro::Task<void> cargarFoto(QUrl url);
    void construir();

    ArchivoDeChat archivo_;
    ServiciosDeArchivos& servicios_;
    Vista vista_;
    bool sinFoto_ = false;
};

// Opens a chat file: the viewer for a photo or a PDF shown inside the panel, the browser for
// anything else; nothing without an address.
QCoro::Task<void> verArchivo(QWidget* contexto, ArchivoDeChat archivo,
                             ServiciosDeArchivos& servicios);

// Asks the browser to open the file's address; "No se pudo abrir el archivo." when it cannot.
void abrirArchivoFuera(QWidget* contexto, const ArchivoDeChat& archivo,
                       ServiciosDeArchivos& servicios);

// Downloads the file and offers it to the save dialog under its own name (made safe by the
// dialog helper); "Archivo guardado." or "No se pudo guardar el archivo.".
QCoro::Task<void> guardarArchivoDeChat(QWidget* contexto, ArchivoDeChat archivo,
                                       ServiciosDeArchivos& servicios);

// A PDF of the chat, downloaded into memory and shown one page at a time. Keys:
// "pdf-en-app-cargando", "pdf-en-app-error", "pdf-en-app-paginas".
class PdfEnApp : public QWidget {
    Q_OBJECT
public:
    PdfEnApp(QUrl url, QWidget* parent = nullptr);
    ~PdfEnApp() override;

    bool listo() const { return listo_; }

private:
    QCoro::Task<void> cargar();

    QUrl url_;
    QByteArray bytes_;
    QBuffer* lectura_ = nullptr;
    QPdfDocument* documento_ = nullptr;
    QPdfView* vista_ = nullptr;
    QLabel* espera_ = nullptr;
    bool listo_ = false;
};

// A photo on black that can be panned and zoomed up to six times its fitted size.
class FotoAmpliable : public QWidget {
    Q_OBJECT
public:
    static constexpr double kZoomMaximo = 6.0;

    explicit FotoAmpliable(QWidget* parent = nullptr);

    void ponerFoto(QImage foto);
    double zoom() const { return zoom_; }
    void ponerZoom(double zoom, QPointF centro);

protected:
    void paintEvent(QPaintEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    double escalaAjustada() const;
    void limitar();

    QImage foto_;
    double zoom_ = 1.0;
    QPointF desplazamiento_;
    QPointF arrastre_;
};

// The full-window viewer of a photo or a PDF with "Guardar", "Abrir en el navegador" and
// "Cerrar". Keys: "visor-archivo", "visor-archivo-titulo", "visor-archivo-guardar",
// "visor-archivo-navegador", "visor-archivo-cerrar", "visor-archivo-foto".
class Visor : public QWidget {
    Q_OBJECT
public:
    Visor(ArchivoDeChat archivo, QUrl url, ServiciosDeArchivos& servicios,
          QWidget* parent = nullptr);

Q_SIGNALS:
    void cerrado();

private:
    QCoro::Task<void> cargarFoto();

    ArchivoDeChat archivo_;
    QUrl url_;
    ServiciosDeArchivos& servicios_;
    FotoAmpliable* foto_ = nullptr;
};
