#pragma once

#include "core/catalogo/catalogo_datos.h"
#include "core/utils/json.h"
#include "data/datasources/catalogos_remote_datasource.h"
#include "domain/entities/ajustes_tienda.h"
#include "presentation/screens/tienda/vista_previa_catalogo.h"

#include <QAbstractListModel>
#include <QCoro/QCoroTask>
#include <QImage>
#include <QMap>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

class ApiClient;
class AuthProvider;
class FileSelector;
class QBoxLayout;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QScrollArea;
class QToolButton;
class QVBoxLayout;
class TituloRecortado;
enum class Icono;

// The products of one open section of the editor's "Qué entra", ticked when they enter. A click
// on a row's box hands the new state to `alMarcar`, which rebuilds the editor.
class ProductosDeLaSeccionModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Rol { IdRol = Qt::UserRole + 1 };

    struct Fila {
        QString id;
        QString nombre;
        QString detalle;  // "agotado", "3 variantes"
        bool entra = false;
    };

    ProductosDeLaSeccionModel(std::vector<Fila> filas,
                              std::function<void(QString id, bool entra)> alMarcar,
                              QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    std::vector<Fila> filas_;
    std::function<void(QString, bool)> alMarcar_;
};

// The full page on which one saved catalogue is composed (none: a new one). It edits the
// settings map in memory and writes only on "Guardar"; it finishes true after a save, else
// with whether an own image changed on the server. Keys: "editor-catalogo" (the page),
// "editor-cerrar", "editor-titulo", "editor-pdf", "editor-guardar", "editor-cargando",
// "editor-error", "editor-columna" (the scrolling column), "editor-solo-lectura" (the lock
// notice), the cards' "editor-nombre-y-portada", "editor-que-entra", "editor-combos",
// "editor-precios-y-agotados" and their controls (editor_secciones.cpp), "editor-modelo" and
// "editor-aspecto" and theirs (editor_aspecto.cpp).
class EditorDeCatalogo : public QWidget {
    Q_OBJECT
public:
    // `mandan`: the signed-in user may change the main catalogue (owner or admin).
    EditorDeCatalogo(ApiClient& api, FileSelector& selector,
                     std::optional<CatalogoGuardado> catalogo, bool mandan,
                     QWidget* parent = nullptr);
    ~EditorDeCatalogo() override;

    QString titulo() const;
    bool soloLectura() const;
    bool cambiado() const { return cambiado_; }
    // The settings being edited, with the defaults under the saved record.
    const Json& ajustes() const { return c_; }
    const std::vector<SeccionElegida>& secciones() const { return secciones_; }
    // The map sent on saving and laid out by "Ver el PDF".
    Json cuerpo() const;
    // What a dismissal of the page may finish with: none while leaving needs a question.
    std::optional<bool> puedeCerrar() const;

    QCoro::Task<void> cargar();
    QCoro::Task<void> guardar();
    // Leaves, asking first when something changed.
    QCoro::Task<void> salir();

    // The six colours in force, role -> "#RRGGBB".
    QMap<QString, QString> coloresVigentes() const;
    // What the preview under "Así se verá" draws for the state being edited.
    EntradaDeVistaPrevia entradaDeVistaPrevia() const;

private:
    // Writes one setting, counts it as a change and builds the cards again.
    void poner(const char* clave, Json valor);
    void escribirCodigos();
    void mostrarCuerpo();
    void reconstruir();
    void alCambiarCampo(bool reconstruye);
    // Only the preview shows the name and the cover title: a keystroke there builds it alone.
    void rehacerVistaPrevia();
    QCoro::Task<void> verPdf();

    // The cards (editor_secciones.cpp).
    QWidget* seccionNombre();
    QWidget* seccionQueEntra();
    QWidget* seccionCombos();
    QWidget* seccionPrecios();
    QWidget* filaDeSeccion(int indice, QWidget* parent);
    QString nombreDeCategoria(const QString& id) const;
    std::vector<const ProductoCat*> productosDe(const QString& categoriaId) const;
    bool entraHoy(const SeccionElegida& seccion, const QString& productoId) const;
    void producto(int indice, const QString& id, bool entra);
    void nuevosEntran(int indice, bool encendido);
    QCoro::Task<void> renombrar(int indice);
    void elegir(const QString& categoriaId, bool elegida);
    void mover(int de, int a);
    void abrirOCerrar(const QString& categoriaId);
    void combo(const QString& id, bool entra);

    // The model card and "Aspecto" (editor_aspecto.cpp).
    QWidget* seccionModelo();
    QWidget* tarjetaDeModelo(Modelo modelo, bool elegido, QWidget* parent);
    QWidget* seccionAspecto();
    QWidget* temasEnChips(QWidget* parent);
    QWidget* filaDeColor(const QString& rol, const QString& etiqueta, QWidget* parent);
    QWidget* letras(QWidget* parent);
    QWidget* imagenPropia(const QString& tipo, const QString& titulo, const QString& pista,
                          QWidget* parent);
    Modelo modeloVigente() const;
    // `mostrarPrecios` is not false.
    bool conPrecios() const;
    bool conColoresPropios() const;
    void elegirModelo(Modelo modelo);
    void cambiarUnColor(const QString& rol, const QString& codigo);
    // None: the catalogue follows the model's or the shop's colours again.
    void ponerColores(std::optional<ColoresTienda> colores);
    QCoro::Task<void> elegirColor(QString rol, QString titulo);
    QCoro::Task<void> guardarComoTema();
    QCoro::Task<void> guardarTemas(std::vector<TemaTienda> lista, QString mensaje);
    QCoro::Task<void> quitarTema(QString nombre);
    // Reads the shop's themes when the load could not; false (its message shown) when that
    // fails too.
    QCoro::Task<bool> temasAlDia();
    QCoro::Task<void> subirImagen(QString tipo);
    QCoro::Task<void> quitarImagen(QString tipo);
    // Ends an own image's request: its buttons again, and its failure shown.
    void imagenEnviada(const std::optional<QString>& error);
    QCoro::Task<void> traerImagenPropia(QString camino);
    // Takes the fields that outlive a rebuild back from the piece that shows them.
    void recogerCampos();

    ApiClient& api_;
    FileSelector& selector_;
    CatalogosRemoteDataSource datos_;
    std::optional<CatalogoGuardado> guardado_;
    bool mandan_;

    Json c_ = Json::object();
    std::optional<CatalogoDeLaTienda> tienda_;
    std::optional<QString> error_;
    bool cargando_ = false;
    bool guardando_ = false;
    bool cambiado_ = false;
    bool tocado_ = false;
    std::optional<QString> subiendo_;
    std::vector<TemaTienda> temas_;
    bool temasLeidos_ = false;
    bool modeloAbierto_ = false;
    // Own logos and covers by stored path, null while coming or when they could not come.
    QMap<QString, QImage> imagenesPropias_;
    QMap<QString, QLineEdit*> codigos_;
    std::vector<SeccionElegida> secciones_;
    QSet<QString> elegidas_;
    QSet<QString> abiertas_;
    bool preguntando_ = false;

    QLineEdit* campoNombre_ = nullptr;
    QLineEdit* campoTitulo_ = nullptr;
    QPlainTextEdit* campoTexto_ = nullptr;
    QLineEdit* campoCortes_ = nullptr;

    TituloRecortado* tituloBarra_ = nullptr;
    QToolButton* botonPdf_ = nullptr;
    QPushButton* botonGuardar_ = nullptr;
    QVBoxLayout* lugar_ = nullptr;
    QWidget* pieza_ = nullptr;
    QScrollArea* desplazable_ = nullptr;
    QVBoxLayout* lugarDelResto_ = nullptr;
    QWidget* resto_ = nullptr;
    QWidget* tarjetaNombre_ = nullptr;
    QPointer<VistaPreviaCatalogo> vistaPrevia_;
};

// Opens the editor as a full-window page over `sobre` and gives true once it saved.
QCoro::Task<bool> abrirEditorDeCatalogo(QWidget* sobre, ApiClient& api, FileSelector& selector,
                                        std::optional<CatalogoGuardado> catalogo, bool mandan);

// What the catalogues tab's host puts in `ServiciosDeCatalogos::abrirEditor`: the editor for
// the user signed in when it opens (`auth` none: nobody may change the main catalogue).
std::function<QCoro::Task<bool>(QWidget*, std::optional<CatalogoGuardado>)> editorDeCatalogos(
    ApiClient& api, AuthProvider* auth, FileSelector& selector);
