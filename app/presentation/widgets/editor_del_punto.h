#pragma once

#include "domain/entities/punto_en_el_mapa.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class CampoDeEnlace;
class QLabel;
class QPushButton;
class UrlLauncher;

// The full-window map picker over `sobre`, starting at `inicio` (or a view of its own): the
// point under the pin once confirmed, none when closed.
using MarcadorEnElMapa = std::function<QCoro::Task<std::optional<PuntoEnElMapa>>(
    QWidget* sobre, std::optional<PuntoEnElMapa> inicio)>;

// Reads a maps share link into a point (none when the link holds none); may throw.
using LectorDeEnlace = std::function<QCoro::Task<std::optional<PuntoEnElMapa>>(QString enlace)>;

// What an editor of a point says: its heading, the link's label and the outcomes.
struct TextosDelPunto {
    QString titulo;
    QString ayuda;
    QString etiquetaDelEnlace;
    QString ver;
    // After the picker, after a link that gave a point, after one that gave none.
    QString marcado;
    QString leido;
    QString sinPunto;
    // A divider above the heading.
    bool conDivisor = false;
    // The outcome in the small body style.
    bool mensajeChico = false;
};

// Its keys; `conPrefijo("sede-punto")` names them "sede-punto-marcar", "-enlace", "-leer",
// "-leyendo", "-mensaje" (with its text "-mensaje-texto"), "-caja", "-coordenadas", "-ver" and
// "-quitar", the editor itself being the prefix.
struct ClavesDelPunto {
    QString editor, marcar, enlace, leer, leyendo, mensaje, mensajeTexto, caja, coordenadas, ver,
        quitar;

    static ClavesDelPunto conPrefijo(const QString& prefijo);
};

// A place's point on the map: marked on the map picker, read from a pasted maps link (a blank
// link does nothing, a failure keeps the point held), seen in the browser or taken away. It
// saves nothing: every new point (both none when taken away) goes to `alCambiar`.
class EditorDelPunto : public QWidget {
    Q_OBJECT
public:
    using AlCambiar =
        std::function<void(std::optional<double> latitud, std::optional<double> longitud)>;

    struct Servicios {
        LectorDeEnlace leer{};
        // None leaves the picker's button without effect.
        MarcadorEnElMapa marcar{};
        // None leaves "Ver" without effect.
        UrlLauncher* lanzador = nullptr;
    };

    EditorDelPunto(std::optional<double> latitud, std::optional<double> longitud,
                   TextosDelPunto textos, const ClavesDelPunto& claves, Servicios servicios,
                   AlCambiar alCambiar, QWidget* parent = nullptr);

    bool tienePunto() const { return latitud_ && longitud_; }
    std::optional<double> latitud() const { return latitud_; }
    std::optional<double> longitud() const { return longitud_; }
    std::optional<QString> mensaje() const { return mensaje_; }
    bool mensajeEsFallo() const { return esFallo_; }
    bool leyendo() const { return leyendo_; }

    QCoro::Task<void> desdeElEnlace();
    QCoro::Task<void> marcarEnMapa();
    void verEnElMapa();

protected:
    // Shows this point without telling anyone; the message stays.
    void tomar(std::optional<double> latitud, std::optional<double> longitud);

private:
    void poner(std::optional<double> latitud, std::optional<double> longitud,
               std::optional<QString> bien);
    void fallo(const QString& texto);
    void pintar();

    TextosDelPunto textos_;
    Servicios servicios_;
    AlCambiar alCambiar_;
    std::optional<double> latitud_;
    std::optional<double> longitud_;
    bool leyendo_ = false;
    std::optional<QString> mensaje_;
    bool esFallo_ = true;

    QPushButton* marcar_ = nullptr;
    CampoDeEnlace* enlace_ = nullptr;
    QWidget* lineaDeMensaje_ = nullptr;
    QLabel* glifoDelMensaje_ = nullptr;
    QLabel* textoDelMensaje_ = nullptr;
    QWidget* caja_ = nullptr;
    QLabel* coordenadas_ = nullptr;
};
