#pragma once

#include "core/errors/api_exception.h"
#include "core/utils/clock.h"
#include "core/utils/json.h"
#include "domain/entities/ajustes_tienda.h"
#include "presentation/screens/citas/marcar_en_el_mapa.h"

#include <QCoro/QCoroTask>
#include <QImage>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <array>
#include <map>
#include <optional>
#include <set>

enum class Icono;
class FileSelector;
class ProductosRemoteDataSource;
class PuntoDeLaTienda;
class QLabel;
class QLineEdit;
class QNetworkAccessManager;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QVBoxLayout;
class SwitchRow;
class UrlLauncher;

// A design of the public page: the settings keep its key under "diseno".
struct DisenoDeTienda {
    const char* clave;
    const char* nombre;
    Icono glifo;
    const char* descripcion;
};
// The eight designs in the order of their cards, "clasico" first.
const std::array<DisenoDeTienda, 8>& disenosDeTienda();

// The storefront's settings as the "Tu tienda" tab edits them: what was loaded, the texts of
// the form, the switches, the map point and the address check, with the one save. It knows no
// widget; the tab shows it and hands it what is typed.
class EstadoDeTuTienda : public QObject {
    Q_OBJECT
public:
    // The single-line and two-line texts of the form (the colours apart).
    enum class Texto {
        subdominio,
        nombre,
        aviso,
        whatsapp,
        retiroDonde,
        retiroPlazo,
        envioNota,
        sociosPorcentaje,
        sociosTexto,
        telefono,
        instagram,
        tiktok,
        facebook,
        correo,
        ubicacion,
    };
    static constexpr int kTextos = 15;
    // The colour roles in their order.
    static const std::array<const char*, 6>& rolesDeColor();
    static constexpr std::chrono::milliseconds kEsperaDeRevision{450};

    // What a save leaves for the message bar.
    struct Aviso {
        QString texto;
        bool esError = false;
    };

    EstadoDeTuTienda(ProductosRemoteDataSource& fuente, Clock& reloj, QObject* parent = nullptr);
    ~EstadoDeTuTienda() override;

    QCoro::Task<void> cargar();
    // Fills the state from `ajustes`; the flags and the check timer stay as they are.
    void poner(const AjustesTienda& ajustes);
    // Saves the whole form; `publicar` only from the publish switch. None when nothing was sent.
    QCoro::Task<std::optional<Aviso>> guardar(std::optional<bool> publicar = std::nullopt);
    // The body the save sends; none when a colour is not valid.
    std::optional<Json> cuerpo(std::optional<bool> publicar) const;

    const std::optional<AjustesTienda>& cargados() const { return cargados_; }
    const std::optional<QString>& errorDeCarga() const { return errorDeCarga_; }
    bool guardando() const { return guardando_; }
    bool revisando() const { return revisando_; }
    const FieldErrors& errores() const { return errores_; }
    const std::optional<SubdominioRevisado>& revisado() const { return revisado_; }

    const QString& texto(Texto t) const { return textos_[int(t)]; }
    // What the user typed; only the address field reacts (the check).
    void escribir(Texto t, const QString& texto);
    const QString& color(int rol) const { return colores_[rol]; }
    void escribirColor(int rol, const QString& texto) { colores_[rol] = texto; }

    bool retiro() const { return retiro_; }
    bool envio() const { return envio_; }
    bool socios() const { return socios_; }
    const QString& palabra() const { return palabra_; }
    bool sociosBoton() const { return sociosBoton_; }
    const QString& diseno() const { return diseno_; }
    std::optional<double> latitud() const { return latitud_; }
    std::optional<double> longitud() const { return longitud_; }
    void ponerRetiro(bool v);
    void ponerEnvio(bool v);
    void ponerSocios(bool v);
    void ponerPalabra(const QString& palabra);
    void ponerSociosBoton(bool v);
    void ponerPunto(std::optional<double> latitud, std::optional<double> longitud);

    // The address name as typed, trimmed and in lower case.
    QString subEscrito() const;
    // The typed name differs from the saved one.
    bool subCambiado() const;
    // Checks the typed name now.
    QCoro::Task<void> revisarYa();
    // The page has an address, a WhatsApp and a way of delivery (as loaded).
    bool listaParaPublicar() const;

    // The percentage typed, with "," as ".": none when empty or no number.
    std::optional<double> porcentajeEscrito() const;
    // The six colours upper-cased with "#", by role; none when one is not six hex digits.
    std::optional<Json> coloresEscritos() const;
    // 15.0 as "15", 12.5 as "12.5".
    static QString textoDelPorcentaje(std::optional<double> valor);

    // Colours
    // The colour roles' labels, in their order.
    static const std::array<const char*, 6>& etiquetasDeColor();
    // The six ready-made themes, in the order of their chips.
    static const std::array<TemaTienda, 6>& temasDeSerie();
    static constexpr int kMaximoDeTemas = 12;
    const std::vector<TemaTienda>& temas() const { return temas_; }
    // A themes save is on its way: the themes change only with its answer.
    bool guardandoTemas() const { return guardandoTemas_; }
    // Every colour field takes its role's code from `colores`, as it is.
    void ponerColores(const ColoresTienda& colores);
    // The readability advice for the written colours; none while a code is not valid.
    QStringList avisosDeContraste() const;
    // The name the preview's header shows: the typed page name, else the business's.
    QString nombreALaVista() const;
    // Saves the written colours as the own theme `nombre` (the one of that name in any case
    // replaced in its place); none when a themes save runs or a colour is not valid.
    QCoro::Task<std::optional<Aviso>> guardarComoTema(QString nombre);
    // Saves the own themes without every one named exactly `nombre`.
    QCoro::Task<std::optional<Aviso>> quitarTema(QString nombre);
    // Sends `lista` as the only key "temas"; on success the themes are the answer's and the
    // bar says `exito`. None when a themes save already runs.
    QCoro::Task<std::optional<Aviso>> guardarTemas(std::vector<TemaTienda> lista, QString exito);
    // Design, logo and cover.
    // The chosen design changes only here and with a load or a save; it goes with the save.
    void elegirDiseno(const QString& clave);
    bool disenosDesplegados() const { return desplegados_; }
    void desplegarDisenos(bool desplegados);
    bool subiendoLogo() const { return subiendoLogo_; }
    bool subiendoPortada() const { return subiendoPortada_; }
    // Sends the picture as the "logo" or the "portada" and reads the settings again: only the
    // loaded settings change, what is typed stays. The message bar's line, if any.
    QCoro::Task<std::optional<Aviso>> subirImagen(QString campo, QByteArray bytes, QString tipo);
    // Removes the "logo" or the "portada" and reads the settings again; an error's line.
    QCoro::Task<std::optional<Aviso>> quitarImagen(QString campo);
    // The type a cover goes up as, by the file's extension in any case.
    static QString tipoDeImagen(const QString& extension);

Q_SIGNALS:
    // Anything shown changed.
    void cambiado();
    // The form was filled again from the settings: the fields take the texts.
    void puesto();

private:
    void programarRevision();

    ProductosRemoteDataSource& fuente_;
    Clock& reloj_;
    std::optional<AjustesTienda> cargados_;
    std::optional<QString> errorDeCarga_;
    bool guardando_ = false;
    FieldErrors errores_;
    std::array<QString, kTextos> textos_{};
    std::array<QString, 6> colores_{};
    bool socios_ = false;
    QString palabra_ = QStringLiteral("socio");
    bool sociosBoton_ = false;
    std::optional<double> latitud_;
    std::optional<double> longitud_;
    bool retiro_ = true;
    bool envio_ = false;
    QString diseno_ = QStringLiteral("clasico");
    std::vector<TemaTienda> temas_;
    bool guardandoTemas_ = false;
    TimerHandle revision_;
    std::optional<SubdominioRevisado> revisado_;
    bool revisando_ = false;
    // Design, logo and cover.
    bool desplegados_ = false;
    bool subiendoLogo_ = false;
    bool subiendoPortada_ = false;
};

// What the preview of the shop's page draws: valid codes, the header's name, the notice.
struct EntradaDeVistaDeTuTienda {
    ColoresTienda colores{};
    QString nombre{};
    QString aviso{};
};

// A drawing of the top of the shop's public page in its colours: the header with the name,
// the notice bar, a product card and the cart button. Named "tienda-vista-previa".
class VistaPreviaDeTuTienda : public QWidget {
    Q_OBJECT
public:
    explicit VistaPreviaDeTuTienda(QWidget* parent = nullptr);

    void poner(EntradaDeVistaDeTuTienda entrada);
    const EntradaDeVistaDeTuTienda& entrada() const { return entrada_; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    EntradaDeVistaDeTuTienda entrada_;
};

// What the "Tu tienda" tab works with.
struct ServiciosDeTuTienda {
    ProductosRemoteDataSource& productos;
    Clock& reloj;
    UrlLauncher* lanzador = nullptr;
    // The map picker of the shop's point; none leaves "Marcar en el mapa" without effect.
    MarcadorEnElMapa marcar{};
    // The logo's and the cover's file dialog; none leaves their buttons without effect.
    FileSelector* selector = nullptr;
    // The server's base address (AppConfig::apiBaseUrl() in the application): the logo and the
    // cover are read from it without credentials, and only while they stay on it.
    QString apiBaseUrl{};
};

// The shop's public web page: publishing, its address (checked while typed), name and notice,
// the colours (with the own themes, saved on their own), delivery, the WhatsApp of the orders,
// the contact card with the map point and the partner programme, all sent by "Guardar
// cambios" ("tienda-guardar"). The list is "tienda-ajustes-lista".
class AjustesTiendaTab : public QWidget {
    Q_OBJECT
public:
    explicit AjustesTiendaTab(ServiciosDeTuTienda servicios, QWidget* parent = nullptr);
    ~AjustesTiendaTab() override;

    EstadoDeTuTienda& estado() { return *estado_; }

    // A section's card: the title, the help below it when given, then the children.
    static QWidget* seccion(const QString& titulo, const QList<QWidget*>& hijos,
                            const QString& ayuda = {}, const QString& clave = {});

private:
    void mostrar();
    void construir();
    void llenar();
    void refrescar();
    QCoro::Task<void> guardar(std::optional<bool> publicar);
    void abrirDireccion();

    QWidget* publicacion();
    QWidget* direccion();
    QWidget* nombreYAviso();
    QWidget* entrega();
    QWidget* whatsapp();
    QWidget* contacto();
    QWidget* socios();
    QLineEdit* campo(EstadoDeTuTienda::Texto t, const QString& clave, QWidget* padre);

    // Colours
    QWidget* seccionColores();
    void llenarColores();
    void refrescarColores();
    QWidget* chipsDeTemas();
    void ponerTema(const ColoresTienda& colores);
    QCoro::Task<void> elegirColor(int rol, QString titulo);
    QCoro::Task<void> guardarComoTema();
    QCoro::Task<void> quitarTema(QString nombre);
    void avisar(const std::optional<EstadoDeTuTienda::Aviso>& aviso);
    // Design, logo and cover.
    QWidget* seccionDiseno();
    QWidget* tarjetaDiseno(const DisenoDeTienda& diseno);
    QWidget* fotoDePortada();
    QWidget* logo();
    QWidget* filaDelLogo();
    QWidget* seSubeAlVolver(const QString& clave);
    // Builds again what of the design, the cover and the logo changed.
    void refrescarDiseno();
    void abrirConDiseno(const QString& clave);
    QCoro::Task<void> subirLogo();
    QCoro::Task<void> quitarLogo();
    QCoro::Task<void> subirPortada();
    QCoro::Task<void> quitarPortada();
    QCoro::Task<void> subirImagen(QString campo, QStringList extensiones);
    QCoro::Task<void> quitarImagen(QString campo);
    // The picture at a stored path: none while it comes, a null one when it cannot be read or
    // would leave the server. Each address is read once.
    std::optional<QImage> imagenDe(const QString& camino);
    QCoro::Task<void> traerFoto(QString direccion);

    ServiciosDeTuTienda servicios_;
    EstadoDeTuTienda* estado_;
    QVBoxLayout* lugar_ = nullptr;
    QWidget* vista_ = nullptr;
    bool construida_ = false;
    bool estrecha_ = false;

    std::array<QLineEdit*, EstadoDeTuTienda::kTextos> lineas_{};
    QPlainTextEdit* aviso_ = nullptr;
    QPlainTextEdit* textoSocios_ = nullptr;
    QPointer<SwitchRow> publicada_;
    QPointer<QLabel> enlaceDePagina_;
    QPointer<QPushButton> abrir_;
    QPointer<QLabel> estadoSub_;
    QPointer<QLabel> notaSub_;
    QPointer<QWidget> sugerencias_;
    QPointer<QVBoxLayout> lugarDeSugerencias_;
    QPointer<QLabel> siVacio_;
    QPointer<SwitchRow> retiroFila_;
    QPointer<QWidget> retiroCampos_;
    QPointer<SwitchRow> envioFila_;
    QPointer<QWidget> envioCampos_;
    QPointer<QLabel> errorDeEntrega_;
    QPointer<QLabel> enlaceWhatsapp_;
    QPointer<PuntoDeLaTienda> punto_;
    QPointer<SwitchRow> sociosFila_;
    QPointer<QWidget> sociosCuerpo_;
    QPointer<SwitchRow> botonFila_;
    QPointer<QWidget> textoCuerpo_;
    QPointer<QLabel> etiquetaTexto_;
    QPointer<QLabel> cierre_;
    QPointer<QWidget> palabraElegida_;
    std::array<QPointer<QLabel>, EstadoDeTuTienda::kTextos> errores_{};
    // Colours
    QPointer<QLabel> errorDeColores_;
    std::array<QLineEdit*, 6> colores_{};
    QPointer<QVBoxLayout> lugarDeTemas_;
    QPointer<QWidget> temasMostrados_;
    std::vector<TemaTienda> temasEnChips_;
    QList<QPointer<QWidget>> quitarTema_;
    QPointer<QPushButton> comoTema_;
    QPointer<QVBoxLayout> lugarDeAvisos_;
    QPointer<QWidget> avisos_;
    QStringList avisosMostrados_;
    QPointer<VistaPreviaDeTuTienda> vistaPrevia_;
    QPointer<QPushButton> guardar_;
    QPointer<QProgressBar> giro_;

    // Design, logo and cover.
    QNetworkAccessManager* red_ = nullptr;
    std::map<QString, QImage> imagenes_;
    // Addresses asked for, so each goes once.
    std::set<QString> pedidas_;
    QPointer<QLabel> ayudaDeDiseno_;
    QPointer<QWidget> cajaDeDisenos_;
    QPointer<QVBoxLayout> lugarDePortada_;
    QPointer<QWidget> portada_;
    QPointer<QPushButton> desplegar_;
    QPointer<QVBoxLayout> lugarDeLogo_;
    QPointer<QWidget> logo_;
    QString hechoDeDisenos_;
    std::optional<bool> desplegadosHechos_;
    QString hechoDePortada_;
    QString hechoDeLogo_;
};
