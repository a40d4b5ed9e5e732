#pragma once

#include "presentation/screens/clientes/client_detail_sheet.h"

#include <QColor>
#include <QDateTime>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <optional>
#include <vector>

enum class Icono;

class AppListView;
class BotonFlotante;
class ClientesModel;
class PilaDePaginas;
class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;
class QToolButton;

// The last activity of a business at `ahora`: "Sin actividad", "Activo hoy", "Ayer",
// "Hace N días", then whole months of 30 days ("Hace un mes", "Hace N meses").
QString ultimaActividad(const std::optional<QDateTime>& lastMessageAt, const QDateTime& ahora);

// What the resolution figure of a business says.
enum class Salud { sinEstrenar, pocos, roja, ambar, verde };
Salud saludDe(const Client& cliente);
// The figure's tooltip; empty for a business that has no rate yet.
QString ayudaDeSalud(const Client& cliente);
// The meaning colour of a figure (grey is the theme's secondary text colour).
QColor colorDeSalud(Salud salud, const QColor& gris);
// The last-activity text goes red: an active business, with bot messages, that is dormant.
bool actividadEnRojo(const Client& cliente, const QDateTime& ahora);

// The operator's home: the client businesses with their notices, search and filter, each as
// a card that opens its sheet; the new-client form and the platform incidents page over it.
class ClientListScreen : public QWidget {
    Q_OBJECT
public:
    explicit ClientListScreen(ServiciosDeLaFicha servicios, QWidget* parent = nullptr);

    PilaDePaginas* pila() const { return pila_; }
    AppListView* lista() const { return lista_; }

    // Opens the new-client form; the list loads again quietly once a business was created.
    QCoro::Task<void> nuevoCliente();
    void abrirIncidencias();

protected:
    void resizeEvent(QResizeEvent* evento) override;
    bool eventFilter(QObject* objeto, QEvent* evento) override;

private:
    QWidget* cabecera(QWidget* parent);
    QWidget* filtros(QWidget* parent);
    void mostrar();
    void mostrarAvisos();
    QCoro::Task<void> abrirFicha(Client cliente);
    void ajustarAlAncho();

    ServiciosDeLaFicha servicios_;
    PilaDePaginas* pila_ = nullptr;
    QLabel* subtitulo_ = nullptr;
    QPushButton* nuevo_ = nullptr;
    BotonFlotante* flotante_ = nullptr;
    QWidget* avisos_ = nullptr;
    QLabel* sinConocimiento_ = nullptr;
    QLabel* dormidos_ = nullptr;
    QLineEdit* buscar_ = nullptr;
    QPushButton* soloActivos_ = nullptr;
    QStackedWidget* cuerpo_ = nullptr;
    QWidget* cargando_ = nullptr;
    QWidget* error_ = nullptr;
    QPointer<QWidget> errorVista_;
    QWidget* sinClientes_ = nullptr;
    QWidget* sinResultados_ = nullptr;
    ClientesModel* modelo_ = nullptr;
    AppListView* lista_ = nullptr;
    bool fichaAbierta_ = false;
};

// One figure of a business card: its glyph, its number, its label, and whether it stands out
// in amber.
struct DatoDeCliente {
    Icono icono;
    qint64 numero = 0;
    QString etiqueta;
    bool resaltado = false;
};
std::vector<DatoDeCliente> datosDe(const Client& cliente);
