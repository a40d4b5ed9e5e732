#pragma once

#include <QColor>
#include <QString>
#include <QWidget>

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>
#include <vector>

struct CuerpoDeTarjeta;
struct LineaDeComision;

class ApiClient;
class Clock;
class PildoraTenida;
class QScrollArea;
class QStackedLayout;
class QVBoxLayout;

// What the supervisor's screens need of the panel.
struct ServiciosDeLaRed {
    ApiClient& api;
    Clock& reloj;
};

// A list screen's place while nothing is loaded: a spinner, or the load's message with
// "Reintentar" (named `clave` + "-reintentar").
class CargandoDeLaRed : public QWidget {
    Q_OBJECT
public:
    CargandoDeLaRed(const QString& clave, std::function<void()> reintentar,
                    QWidget* parent = nullptr);

    // None shows the spinner.
    void poner(const std::optional<QString>& error);

private:
    QString clave_;
    std::function<void()> reintentar_;
    QStackedLayout* pila_;
    QWidget* giro_;
    QWidget* fallo_ = nullptr;
};

// Commission lines that share a key (a month, a supervisor): the groups in the order of their
// first line, the lines in the server's.
struct GrupoDeLineas {
    QString clave;
    std::vector<const LineaDeComision*> lineas;
};
std::vector<GrupoDeLineas> agruparLineas(
    const std::vector<LineaDeComision>& lineas,
    const std::function<QString(const LineaDeComision&)>& clave);

// A group's card column, headed by `titulo` (`clave` + "-nombre") with the sum of its lines at
// the right (`clave` + "-total"), both in bold.
CuerpoDeTarjeta cuerpoDeGrupo(const QString& titulo, const GrupoDeLineas& grupo,
                              const QString& clave);

// How a label of the supervisor's screens is tinted.
enum class TonoDeLaRed { neutro, bien, error };

// A small label on a tint of its colour: green, the error colour or the muted one.
PildoraTenida* etiquetaDeLaRed(const QString& texto, TonoDeLaRed tono, QWidget* parent);

// A list screen of the supervisor's, named `clave`: while nothing is loaded its place
// (`clave` + "-cargando"), then the loaded piece in a column (`clave` + "-lista") that is pulled
// down to load again. A failed reload keeps what is shown.
class ListaDeLaRed : public QWidget {
    Q_OBJECT
public:
    virtual QCoro::Task<void> cargar() = 0;

protected:
    ListaDeLaRed(const QString& clave, QWidget* parent);

    // What stands above the loaded piece in the column (a heading).
    QVBoxLayout* cabeza() const { return cabeza_; }
    // The spinner while nothing is shown.
    void empezar();
    // The load's message, shown only while nothing else is.
    void fallar(const QString& mensaje);
    // The loaded piece, in place of the one before; the scroll place stays.
    void mostrar(QWidget* pieza);

private:
    QStackedLayout* pila_;
    CargandoDeLaRed* cargando_;
    QScrollArea* desplazable_;
    QVBoxLayout* cabeza_;
    QVBoxLayout* lugar_;
    QWidget* pieza_ = nullptr;
};
