#pragma once

#include "data/datasources/catalogos_remote_datasource.h"
#include "presentation/providers/session_notifier.h"

#include <QColor>
#include <QCoro/QCoroTask>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

class ApiClient;
class AuthProvider;
class FileSelector;
class FilaQueSeParte;
class PdfRenderer;
class PildoraTenida;
class QLabel;
class QPushButton;
class QScrollArea;
class QToolButton;
class QVBoxLayout;
enum class Icono;

// The name a card shows for a model ("Cuadrícula" … "Álbum") and its glyph.
QString nombreDelModelo(Modelo modelo);
Icono glifoDelModelo(Modelo modelo);

// A small rounded label: the glyph and the text, bold and small, in `color` on a tint of it
// (the theme's secondary text colour when none is given).
PildoraTenida* _chip(const QString& texto, Icono glifo, QWidget* parent,
                     std::optional<QColor> color = std::nullopt);

// A notice on the amber box with its glyph; the text is plain. The editor shows its read-only
// and wholesale notices with it.
class _Aviso : public QWidget {
    Q_OBJECT
public:
    _Aviso(Icono glifo, const QString& texto, QWidget* parent = nullptr);
};

// What the catalogues tab reaches; its host puts the editor in `abrirEditor` (`editorDeCatalogos`).
struct ServiciosDeCatalogos {
    ApiClient& api;
    // Who is signed in: the owner and the admin may manage the main catalogue.
    AuthProvider* auth = nullptr;
    // The desktop's file dialogs, for "Descargar el PDF" and the viewer's save.
    FileSelector& selector;
    // Opens the editor over `sobre` on that catalogue (none: a new one); true after a save.
    // Without it the tab opens nothing.
    std::function<QCoro::Task<bool>(QWidget* sobre, std::optional<CatalogoGuardado> catalogo)>
        abrirEditor{};
    // The desktop's PDF page rasteriser, for the images; none: no image can be built.
    const PdfRenderer* rasterizador = nullptr;
};

// Builds the PDF of `ajustes` under a progress sheet that cannot be dismissed ("Trayendo los
// productos…", then "Armando el PDF…"), shows the builder's notices one after the other, and
// opens the PDF viewer, or with `guardar` the save dialog "Guardar el catálogo". With a
// `catalogoId` the bytes are kept as that catalogue's last PDF. A failure closes the sheet and
// shows as an error.
QCoro::Task<void> descargarCatalogo(QWidget* sobre, AjustesCatalogo ajustes, ApiClient& api,
                                    CatalogosRemoteDataSource datos, FileSelector& selector,
                                    std::optional<QString> catalogoId = std::nullopt,
                                    bool guardar = false);
// The builder's notices, in order, each replacing the one before.
void mostrarAvisosDelCatalogo(QWidget* sobre, const QStringList& avisos);

// The catalogues list of the tab: none until the first load succeeds, the last load's error,
// and the account whose last PDFs the cards look up.
class CatalogosProvider : public SessionNotifier {
    Q_OBJECT
public:
    explicit CatalogosProvider(ApiClient& api, QObject* parent = nullptr);

    QCoro::Task<std::optional<QString>> cargar(bool showSpinner = true);

    const std::optional<std::vector<CatalogoGuardado>>& lista() const { return lista_; }
    const std::optional<QString>& cuenta() const { return cuenta_; }
    CatalogosRemoteDataSource& datos() { return datos_; }

private:
    struct Leido {
        std::vector<CatalogoGuardado> lista;
        std::optional<QString> cuenta;
    };
    QCoro::Task<Leido> pedir();
    void guardar(Leido leido);

    ApiClient& api_;
    CatalogosRemoteDataSource datos_;
    std::optional<std::vector<CatalogoGuardado>> lista_;
    std::optional<QString> cuenta_;
};

// What one catalogue's card holds; the tab puts it in an AppCard named "catalogo-" + id, whose
// tap opens the editor. Keys, each "catalogo-" + the piece + "-" + id: "menu" (its actions
// "duplicar", "principal", "borrar"), "principal-chip", "nombre", "chips", "cambiado",
// "ultimo" (the last PDF's link), "bot" (the assistant block's place), "pdf", "imagenes",
// "descargar".
class _TarjetaDeCatalogo : public QWidget {
    Q_OBJECT
public:
    struct Acciones {
        std::function<void()> abrirPdf;
        std::function<void()> guardarPdf;
        std::function<void()> imagenes;
        std::function<void(QString)> accion;
        std::function<void(QByteArray, QString)> verUltimo;
    };

    // `cuenta`: whose last PDF is looked up.
    _TarjetaDeCatalogo(CatalogoGuardado catalogo, bool mandan, std::optional<QString> cuenta,
                       Acciones acciones, QWidget* parent = nullptr);

    const CatalogoGuardado& catalogo() const { return catalogo_; }

private:
    QWidget* menu(QWidget* parent);
    QCoro::Task<void> abrirUltimo();

    CatalogoGuardado catalogo_;
    bool mandan_;
    std::optional<QString> cuenta_;
    Acciones acciones_;
};

// The "Catálogos" tab of the shop: the saved catalogues as cards, "Nuevo catálogo", each
// card's PDF, images and menu actions. Pulled down it reloads. Keys: "catalogos",
// "catalogos-cargando", "catalogos-error", "catalogos-lista" (the scrolling column),
// "catalogos-vacio", "catalogo-nuevo", "catalogo-borrar" (the delete question, its buttons
// "catalogo-borrar-no" and "catalogo-borrar-si"), and the cards'.
class CatalogosTab : public QWidget {
    Q_OBJECT
public:
    explicit CatalogosTab(ServiciosDeCatalogos servicios, QWidget* parent = nullptr);
    ~CatalogosTab() override;

    CatalogosProvider& provider() { return *provider_; }
    // `mandan`: the owner or an admin, read once.
    bool mandan() const { return mandan_; }

    QCoro::Task<void> cargar();
    // Runs a card action by its name ("duplicar", "principal", "borrar", "bot-…").
    QCoro::Task<void> accion(QString nombre, CatalogoGuardado catalogo);
    // Opens the editor on that catalogue (none: a new one) and reloads when it saved.
    QCoro::Task<void> abrir(std::optional<CatalogoGuardado> catalogo);

private:
    void mostrar();
    QWidget* cuerpo();
    QCoro::Task<void> recargar();
    QCoro::Task<void> pdf(CatalogoGuardado catalogo, bool guardar);
    QCoro::Task<void> verUltimo(QByteArray bytes, QString nombre);

    ServiciosDeCatalogos servicios_;
    CatalogosProvider* provider_;
    bool mandan_ = false;
    QVBoxLayout* marco_ = nullptr;
    QWidget* pieza_ = nullptr;
    QScrollArea* desplazable_ = nullptr;
    QVBoxLayout* lugar_ = nullptr;
    QWidget* lista_ = nullptr;
    bool hayLista_ = false;
};
