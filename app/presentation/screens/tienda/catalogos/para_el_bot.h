#pragma once

#include "core/catalogo/catalogo_datos.h"
#include "data/datasources/catalogos_remote_datasource.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QDialog>
#include <QFrame>
#include <QPointer>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

class ApiClient;
class FileSelector;
class PdfRenderer;
class FilaDesplazable;
class QCheckBox;
class QLabel;
class QPushButton;
class QRadioButton;
class QScrollArea;
class QVBoxLayout;
class SegmentedButton;

// The material the assistant sends when it is asked for the catalogue (a PDF or up to ten
// images of the main catalogue): its block on the catalogue card, building and uploading it,
// opening and saving what was uploaded, and the images sheet with its viewer.

// What these screens need of the tab that holds them.
struct ServiciosDelBot {
    ApiClient& api;
    CatalogosRemoteDataSource& catalogos;
    // The desktop's save dialog; none: nothing can be saved.
    FileSelector* selector = nullptr;
    // The desktop's PDF page rasteriser; none: no image can be built.
    const PdfRenderer* rasterizador = nullptr;
};

// The words of the block on the card. "alDia", "vencido" and any other state.
QString textoDelBot(const ParaElBot& material);
// "Rehacerlo y subirlo", "Rehacerla y subirla", "Rehacerlas y subirlas".
QString textoDeRehacer(const ParaElBot& material);

// The card shows the block when the catalogue has material, or is the main one and the user
// may manage it (`mandan`).
bool conBloqueDelBot(const CatalogoGuardado& catalogo, bool mandan);

// The assistant block on a catalogue's card (key "catalogo-bot-" + id): its state in words and
// its buttons ("catalogo-bot-pdf-", "-bot-imagenes-", "-bot-rehacer-", "-bot-abrir-",
// "-bot-descargar-", "-bot-quitar-" + id), each of which hands its action's name to
// `alAccionar`. Build it only when conBloqueDelBot holds.
class _ParaElBotEnLaTarjeta : public QFrame {
    Q_OBJECT
public:
    _ParaElBotEnLaTarjeta(const CatalogoGuardado& catalogo, bool mandan,
                          std::function<void(const QString&)> alAccionar,
                          QWidget* parent = nullptr);
};

// The image options of an upload; ParaElBot::Como as the server keeps them.
using OpcionesDeImagenes = ParaElBot::Como;

// Builds the catalogue's PDF (`imagenes` none) or images from fresh data and uploads them with
// the data's fingerprint, under a progress dialog that cannot be dismissed. True once uploaded;
// false when refused or failed, the user already told why.
QCoro::Task<bool> subirParaElBot(QWidget* contexto, ServiciosDelBot servicios,
                                 CatalogoGuardado catalogo,
                                 std::optional<OpcionesDeImagenes> imagenes);

// Opens (`guardar` false) or saves the uploaded material. Throws ApiException for a failed
// download and ErrorDeCatalogo for files that are not the PDF or the PNG they must be.
QCoro::Task<void> _loDelBot(QWidget* contexto, ServiciosDelBot servicios, CatalogoGuardado catalogo,
                            bool guardar);

// Opens the images sheet, with the upload when `mandan` and the catalogue is the main one.
// True when it uploaded: the tab reloads its list.
QCoro::Task<bool> _imagenes(QWidget* contexto, ServiciosDelBot servicios, CatalogoGuardado catalogo,
                            bool mandan);

// The card's "bot-pdf", "bot-rehacer", "bot-imagenes", "bot-abrir" and "bot-descargar"
// ("bot-quitar" is the tab's own). Failures show in the error style. True when the tab must
// reload its list.
QCoro::Task<bool> accionDelBot(QWidget* contexto, ServiciosDelBot servicios, QString accion,
                               CatalogoGuardado catalogo, bool mandan);
bool esAccionDelBot(const QString& accion);

// The images sheet, titled "Imágenes de «name»". Keys: "imagenes-tamano", "imagenes-uno",
// "imagenes-cuatro", "imagenes-combos", "imagenes-cuantas", "imagenes-armar",
// "imagenes-zip", "imagenes-para-el-bot", "imagenes-cerrar", "imagen-<i>",
// "imagen-descargar-<i>". Ends with true after an upload.
class HojaDeImagenes : public QWidget {
    Q_OBJECT
public:
    HojaDeImagenes(ServiciosDelBot servicios, CatalogoGuardado catalogo, bool conSubida,
                   QWidget* parent = nullptr);
    ~HojaDeImagenes() override;

    const std::vector<QByteArray>& imagenes() const { return imagenes_; }
    bool armando() const { return armando_; }
    bool subiendo() const { return subiendo_; }

    QCoro::Task<void> armar();
    QCoro::Task<void> subir();
    QCoro::Task<void> guardarZip();
    QCoro::Task<void> guardarUna(int indice);
    // The viewer over the sheet's images, at that one.
    QCoro::Task<void> ver(int indice);

    // (enlace, else "catalogo") + "-historia" or "-cuadrado".
    QString base() const;

private:
    void elegido();
    void pintar();

    ServiciosDelBot s_;
    CatalogoGuardado catalogo_;
    bool conSubida_;
    bool alta_ = true;
    QueLleva que_ = QueLleva::deACuatro;
    bool combos_ = true;
    bool armando_ = false;
    std::optional<std::vector<QByteArray>> construidas_;  // none until a build ended
    std::vector<QByteArray> imagenes_;
    std::optional<QString> huella_;
    bool subiendo_ = false;
    int generacion_ = 0;

    SegmentedButton* tamano_ = nullptr;
    QLabel* leyenda_ = nullptr;
    QRadioButton* uno_ = nullptr;
    QRadioButton* cuatro_ = nullptr;
    QCheckBox* conCombos_ = nullptr;
    QVBoxLayout* resultado_ = nullptr;
    QWidget* fila_ = nullptr;
    QPushButton* armar_ = nullptr;
    QPushButton* zip_ = nullptr;
    QPushButton* paraElBot_ = nullptr;
};

// The images at full size (key "visor-imagenes"): one page each, "visor-anterior" and
// "visor-siguiente" move in 250 ms with an ease-out, each page zooms up to four times,
// "visor-descargar" saves the current one through `guardar`.
class _VisorDeImagenes : public QWidget {
    Q_OBJECT
public:
    _VisorDeImagenes(std::vector<QByteArray> imagenes, int inicio, std::function<void(int)> guardar,
                     QWidget* parent = nullptr);
    ~_VisorDeImagenes() override;

    int indice() const { return indice_; }
    void irA(int indice);
    // The size of each page (the body between the two buttons).
    void ponerTamanoDePagina(QSize lado);

private:
    void mostrar();

    std::vector<QByteArray> imagenes_;
    int indice_ = 0;
    std::function<void(int)> guardar_;
    QLabel* cabecera_ = nullptr;
    QScrollArea* paginas_ = nullptr;
    QPushButton* anterior_ = nullptr;
    QPushButton* siguiente_ = nullptr;
    QPointer<QObject> animacion_;
};

// Opens the viewer in a sheet over `sobre`.
QCoro::Task<void> verImagenes(QWidget* sobre, std::vector<QByteArray> imagenes, int inicio,
                              std::function<void(int)> guardar);
