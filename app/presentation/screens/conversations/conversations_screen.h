#pragma once

#include <QCoro/QCoroTask>
#include <QHash>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class AbrirNavegador;
class AppLifecycle;
class AppListView;
class AudioRecorder;
class AuthProvider;
class CampanasProvider;
class CargadorDeFotos;
class Clock;
class ConversacionesModel;
class ConversationProvider;
class FileSelector;
class GuardarArchivo;
class PilaDePaginas;
class QComboBox;
class QLabel;
class QLineEdit;
class QAction;
class QProgressBar;
class QPushButton;
class QScrollArea;
class QStackedWidget;
class QVBoxLayout;
class TextoRecortado;
class TirarParaRefrescar;
class UrlLauncher;
struct Conversation;
struct ParaLaConversacion;
struct ServiciosDeArchivos;

// The shared inbox at "/conversations": the list of one page of conversations with its search,
// view, channel bar and paging, and the open conversation beside it on wide windows or as a
// page of its own on narrow ones. It shows the session's ConversationProvider and calls one of
// its operations for each control; it keeps the live updates running while it is shown and the
// application is in the foreground. Keys: "bandeja", "bandeja-titulo", "bandeja-subtitulo",
// "bandeja-buscar", "bandeja-limpiar", "conversation-attention-filter", "bandeja-explicacion",
// "bandeja-redes", "pestana:todas", "pestana:" + a channel, "bandeja-error-al-refrescar",
// "bandeja-reintentar", "bandeja-cargando-lista", "bandeja-lista", "bandeja-cargando",
// "bandeja-error", "bandeja-vacia", "bandeja-paginas", "bandeja-anterior", "bandeja-pagina",
// "bandeja-siguiente", "bandeja-nada-elegido".
class ConversationsScreen : public QWidget {
    Q_OBJECT
public:
    // What the inbox needs of the panel.
    struct Servicios {
        AuthProvider& auth;
        ConversationProvider& conversaciones;
        // Read only when the area button is used.
        std::function<CampanasProvider&()> campanas;
        Clock& reloj;
        QString apiBaseUrl;
        // The root view's life cycle; none counts as always in the foreground.
        AppLifecycle* ciclo = nullptr;
        // The desktop's plug-ins; none where there is no such plug-in.
        FileSelector* selector = nullptr;
        UrlLauncher* lanzador = nullptr;
        AudioRecorder* grabador = nullptr;
    };

    // Side by side, the list column is 380 wide while that leaves the conversation 420 or more;
    // below that the list gives way down to 260, then the conversation down to 300 (the window
    // still narrows below the breakpoint beside the frame's side bar).
    static constexpr int kAnchoDeLista = 380;
    static constexpr int kAnchoMinimoDeLista = 260;
    static constexpr int kAnchoHolgadoDelDetalle = 420;
    static constexpr int kAnchoMinimoDelDetalle = 300;

    // `abrir`: the id of a conversation to open once the screen first shows.
    ConversationsScreen(Servicios servicios, std::optional<QString> abrir,
                        QWidget* parent = nullptr);
    ~ConversationsScreen() override;

    // A tile's tap: selects it; on narrow windows also lays its page over the inbox (once).
    QCoro::Task<void> abrirConversacion(Conversation conversacion);

    bool movil() const { return movil_; }
    PilaDePaginas& pila() const { return *pila_; }
    AppListView* lista() const { return lista_; }
    ConversacionesModel& modelo() const { return *modelo_; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void construir();
    QWidget* construirColumna();
    QWidget* construirCabecera(QWidget* parent);
    QWidget* nadaElegido();
    void refrescar();
    void refrescarRedes();
    void refrescarCuerpo();
    void refrescarPaginas();
    QString claveDeLista() const;
    bool conFiltros() const;
    void alPrimerCuadro();
    void seguirCicloDeVida();
    QCoro::Task<void> abrirLaPedida();
    void alQuitarPagina();

    Servicios s_;
    std::optional<QString> abrir_;
    QPointer<ConversationProvider> vivo_;
    std::unique_ptr<UrlLauncher> sinLanzador_;
    std::unique_ptr<FileSelector> sinSelector_;
    std::unique_ptr<CargadorDeFotos> fotos_;
    std::unique_ptr<AbrirNavegador> navegador_;
    std::unique_ptr<GuardarArchivo> guardar_;
    std::unique_ptr<ServiciosDeArchivos> archivos_;
    QHash<QString, int> memoria_;
    std::unique_ptr<ParaLaConversacion> para_;

    bool movil_ = false;
    bool mostrado_ = false;
    bool abriendo_ = false;
    bool quitandoPorAncho_ = false;
    PilaDePaginas* pila_ = nullptr;
    QWidget* base_ = nullptr;
    QVBoxLayout* lugar_ = nullptr;
    QWidget* contenedor_ = nullptr;
    QWidget* columna_ = nullptr;
    QScrollArea* cabecera_ = nullptr;
    QLabel* subtitulo_ = nullptr;
    QLineEdit* buscar_ = nullptr;
    QAction* limpiar_ = nullptr;
    QComboBox* vista_ = nullptr;
    TextoRecortado* explicacion_ = nullptr;
    QWidget* redes_ = nullptr;
    QString clavesDeRedes_;
    QWidget* errorDeLista_ = nullptr;
    QLabel* textoDeError_ = nullptr;
    QProgressBar* cargandoLista_ = nullptr;
    QStackedWidget* cuerpo_ = nullptr;
    AppListView* lista_ = nullptr;
    ConversacionesModel* modelo_ = nullptr;
    TirarParaRefrescar* tirar_ = nullptr;
    QWidget* estadoDelCuerpo_ = nullptr;
    QString textoDelEstado_;
    QWidget* paginas_ = nullptr;
    QPushButton* anterior_ = nullptr;
    QPushButton* siguiente_ = nullptr;
    QLabel* pagina_ = nullptr;
    QWidget* nadaElegido_ = nullptr;
    // The list's offset for each view, channel, search and page.
    QHash<QString, int> desplazamientos_;
    QString claveMostrada_;
    bool restaurando_ = false;
};
