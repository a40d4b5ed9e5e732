#pragma once

#include "core/errors/api_exception.h"
#include "core/utils/clock.h"
#include "data/datasources/pagina_citas_datasource.h"

#include <QCoro/QCoroTask>
#include <QImage>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QWidget>

#include <array>
#include <optional>
#include <utility>
#include <vector>

class ApiClient;
enum class Icono;
class FileSelector;
class QComboBox;
class QLabel;
class QLineEdit;
class QNetworkAccessManager;
class QProgressBar;
class QPushButton;
class QScrollArea;
class QVBoxLayout;
class SwitchRow;
class UrlLauncher;
class VistaPreviaDeLaPagina;

// What the booking page tab works with.
struct ServiciosDePaginaCitas {
    ApiClient& api;
    Clock& reloj;
    FileSelector* selector = nullptr;
    UrlLauncher* lanzador = nullptr;
    // The server's base address (AppConfig::apiBaseUrl() in the application). The logo is this
    // with the settings' `logo` appended, fetched without credentials and only while the result
    // keeps its scheme, host and port.
    QString apiBaseUrl;
};

// What the preview of the public page draws.
struct EntradaDeLaVistaPrevia {
    // "cercana"; any other key draws as "clara".
    QString diseno = QStringLiteral("clara");
    ColoresPagina colores{};
    QString nombre{};
    QString lema{};
    // Whether the settings have a logo; `logo` is its picture once fetched (a white box until).
    bool conLogo = false;
    QImage logo{};
};

// A phone-sized drawing (260 × 500) of the first screen of the public booking page, with
// sample content. Named "pagina-citas-vista-previa".
class VistaPreviaDeLaPagina : public QWidget {
    Q_OBJECT
public:
    explicit VistaPreviaDeLaPagina(QWidget* parent = nullptr);

    void poner(EntradaDeLaVistaPrevia entrada);
    const EntradaDeLaVistaPrevia& entrada() const { return entrada_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    EntradaDeLaVistaPrevia entrada_;
};

// The settings of the business's public booking page: the page and its name (checked while it
// is typed), what can be booked, the rules, the design, the colours with the saved themes, the
// logo, and the live preview, saved with "Guardar cambios". Loads once when made; what was typed
// and not saved goes with it.
class PaginaCitasTab : public QWidget {
    Q_OBJECT
public:
    explicit PaginaCitasTab(ServiciosDePaginaCitas servicios, QWidget* parent = nullptr);
    ~PaginaCitasTab() override;

    // The colour keys in their order, with their labels.
    static const std::array<std::pair<const char*, const char*>, 3>& clavesDeColor();
    // The built-in themes, in their order.
    static const std::vector<TemaDeLaPagina>& temasIncluidos();
    // The colours of a design: the server's when `cargados` has them, else the built-in ones.
    static ColoresPagina delDiseno(const std::optional<AjustesPaginaCitas>& cargados,
                                   const QString& diseno);
    // "593991234567" and "0991234567" as "099 123 4567"; any other length unchanged.
    static QString bonito(const QString& whatsapp);
    // "30 min · $25 · Dra. Ana".
    static QString subtituloDeServicio(const ServicioDeLaPagina& servicio);
    // The text of a rule's value that is not among its choices.
    static QString textoDeRegla(int regla, qint64 valor);

    // The written colours when all three fields hold a valid code (trimmed, in the case typed).
    std::optional<ColoresPagina> coloresEscritos() const;
    const std::optional<AjustesPaginaCitas>& cargados() const { return cargados_; }
    bool coloresPropios() const { return propios_; }
    const QString& diseno() const { return diseno_; }
    const std::vector<TemaDeLaPagina>& temas() const { return temas_; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QCoro::Task<void> cargar();
    void poner(const AjustesPaginaCitas& ajustes);
    // The server's answer after an upload, a removal or a theme save: the form stays as it is.
    void ponerCargados(const AjustesPaginaCitas& ajustes);
    void ponerColores(const ColoresPagina& colores);
    void alEscribirNombre();
    QCoro::Task<void> revisar(QString nombre);
    QCoro::Task<void> guardar();
    Json cuerpo(const std::optional<ColoresPagina>& escritos) const;
    QCoro::Task<void> subirLogo();
    QCoro::Task<void> quitarLogo();
    // Uploads `nuevo`, or removes the logo without one, then takes the settings again; the
    // failure's text.
    QCoro::Task<std::optional<QString>> cambiarElLogo(std::optional<QByteArray> nuevo);
    QCoro::Task<void> elegirColor(int indice);
    QCoro::Task<void> guardarComoTema();
    QCoro::Task<void> guardarTemas(std::vector<TemaDeLaPagina> lista, QString mensaje);
    QCoro::Task<void> traerLogo(QString logo);
    // Where the logo comes from; none without one or when it would leave the server.
    std::optional<QUrl> direccionDelLogo() const;

    void mostrarEstado();
    void construir();
    void disponer();
    void refrescar();
    // The preview, from the design, the colours, the name, the tagline and the logo.
    void ponerVista();
    QWidget* seccion(const QString& titulo, Icono glifo, QWidget* contenido,
                     const QString& ayuda, const QString& clave);
    QWidget* laPagina();
    QWidget* seccionReservar();
    QWidget* reservar();
    QWidget* reglas();
    QWidget* desplegable(int regla);
    QWidget* seccionDiseno();
    QWidget* tarjetasDeDiseno();
    QWidget* seccionColores();
    QWidget* temasEnChips();
    QWidget* logo();
    QWidget* direccion();
    void ponerPreferencia(int regla, qint64 valor);
    void elegirDiseno(const QString& diseno);
    void ponerTema(const ColoresPagina& colores);

    ServiciosDePaginaCitas servicios_;
    PaginaCitasDataSource fuente_;
    QNetworkAccessManager* red_ = nullptr;
    std::optional<AjustesPaginaCitas> cargados_;
    std::optional<QString> errorDeCarga_;
    bool guardando_ = false;
    bool subiendo_ = false;
    FieldErrors erroresDeCampo_;
    QLineEdit* subdominio_ = nullptr;
    QLineEdit* nombrePropio_ = nullptr;
    QLineEdit* lema_ = nullptr;
    QLineEdit* whatsapp_ = nullptr;
    std::array<QLineEdit*, 3> colores_{};
    bool encendida_ = false;
    QString diseno_ = QStringLiteral("clara");
    bool propios_ = false;
    qint64 anticipacion_ = 120;
    qint64 diasAdelante_ = 30;
    qint64 cancelarHoras_ = 24;
    QString motivo_ = QStringLiteral("opcional");
    bool primeroDisponible_ = true;
    bool mostrarPrecios_ = true;
    // Service id to whether it can be booked on the page, in the loaded order.
    std::vector<std::pair<QString, bool>> enPagina_;
    std::vector<TemaDeLaPagina> temas_;
    TimerHandle revision_;
    // The name checked and what the server said of it.
    std::optional<std::pair<QString, NombreRevisado>> revisado_;
    // The logo shown, and the address it came from.
    QImage imagenDelLogo_;
    QString logoTraido_;

    // What shows: the spinner, the error or the page.
    QVBoxLayout* lugar_ = nullptr;
    QWidget* estado_ = nullptr;
    QPointer<QScrollArea> pagina_;
    bool estrecha_ = false;
    // The pieces the layout places (made once the settings load).
    std::vector<QPointer<QWidget>> tarjetas_;
    QPointer<VistaPreviaDeLaPagina> vista_;
    QPointer<QPushButton> guardar_;
    QPointer<QProgressBar> giroDeGuardar_;
    // Pieces that follow the state.
    QPointer<SwitchRow> encendidaFila_;
    QPointer<QLabel> disponibilidad_;
    QPointer<QLabel> errorDeSubdominio_;
    QPointer<QLabel> errorDeWhatsapp_;
    QPointer<QLabel> errorDeNombre_;
    QPointer<QVBoxLayout> lugarDeDireccion_;
    QPointer<QWidget> direccion_;
    QPointer<QVBoxLayout> lugarDeServicios_;
    QPointer<QWidget> listaDeServicios_;
    QPointer<SwitchRow> primeroFila_;
    QPointer<SwitchRow> preciosFila_;
    QPointer<QVBoxLayout> lugarDeReglas_;
    QPointer<QWidget> reglas_;
    QPointer<QVBoxLayout> lugarDeDisenos_;
    QPointer<QWidget> disenos_;
    QPointer<QVBoxLayout> lugarDeTemas_;
    QPointer<QWidget> chipsDeTemas_;
    std::array<QPointer<QWidget>, 3> muestras_{};
    QPointer<QVBoxLayout> lugarDeLogo_;
    QPointer<QWidget> logo_;
};
