#pragma once

#include "domain/entities/solicitud_cita.h"
#include "presentation/widgets/plegable.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>

class AppLifecycle;
class AppRouter;
class AuthProvider;
class ChoiceChips;
class CitaProvider;
class Clock;
class QLabel;
class QScrollArea;
class QToolButton;
class QVBoxLayout;

// The guide "Cómo se trabaja esta bandeja": a row that unfolds and folds the eight numbered
// steps of how requests arrive and are answered ("guia-de-solicitudes-cabecera").
class GuiaDeSolicitudes : public Plegable {
    Q_OBJECT
public:
    explicit GuiaDeSolicitudes(QWidget* parent = nullptr);

    // The eight steps, in order, without their numbers.
    static QStringList pasos();
};

// The header card of the inbox: its title, the pill of pending requests ("1 por llamar",
// "12 por llamar"; none for 0), what the inbox is for and its guide.
class CabeceraDeSolicitudes : public QWidget {
    Q_OBJECT
public:
    explicit CabeceraDeSolicitudes(qint64 pendientes, QWidget* parent = nullptr);
    void setPendientes(qint64 pendientes);
    // "1 por llamar", "N por llamar"; empty for 0.
    static QString pildora(qint64 pendientes);

private:
    QLabel* pildora_;
};

// The filter chips of the inbox: "Pendientes", "Agendadas", "No concretadas" and "Todas",
// sideways scrolling; a tap, on the selected chip too, gives its key.
class FiltrosDeSolicitudes : public QWidget {
    Q_OBJECT
public:
    FiltrosDeSolicitudes(const QString& filtro, std::function<void(const QString&)> alElegir,
                         QWidget* parent = nullptr);
    void setFiltro(const QString& filtro);

private:
    ChoiceChips* chips_;
};

// The inbox's empty view for a filter key.
QWidget* vacioDeSolicitudes(const QString& filtro, QWidget* parent = nullptr);

// The "Solicitudes" tab: the requests of the holder's filter as cards, with its header and
// filter chips, pull to refresh, and the marking of a request. While it is on screen and the
// application is in the foreground it asks the holder for the 15-second silent refresh; it
// loads the holder only when nothing was loaded yet.
class SolicitudesTab : public QWidget {
    Q_OBJECT
public:
    struct Servicios {
        CitaProvider& citas;
        Clock& reloj;
        // The application's life cycle; without one the tab counts as in the foreground.
        AppLifecycle* ciclo = nullptr;
        // The signed-in user, who sees "Ver la conversación" unless a doctor, and the way
        // there; without the router no card offers it.
        AuthProvider* auth = nullptr;
        AppRouter* router = nullptr;
    };

    explicit SolicitudesTab(Servicios servicios, QWidget* parent = nullptr);
    ~SolicitudesTab() override;

    // This tab asked for the periodic refresh.
    bool mirando() const { return mirando_; }
    QScrollArea* lista() const { return lista_; }

private:
    void mirar(bool encendido);
    void pintar();
    QWidget* contenido();
    QCoro::Task<void> marcar(SolicitudCita solicitud, QString estado);
    QCoro::Task<void> recargar();
    bool esMedico() const;

    CitaProvider& citas_;
    QPointer<CitaProvider> citasVivas_;
    Clock& reloj_;
    QPointer<AppLifecycle> ciclo_;
    QPointer<AuthProvider> auth_;
    QPointer<AppRouter> router_;
    bool mirando_ = false;
    QScrollArea* lista_ = nullptr;
    CabeceraDeSolicitudes* cabecera_ = nullptr;
    FiltrosDeSolicitudes* filtros_ = nullptr;
    QVBoxLayout* lugar_ = nullptr;
    QPointer<QWidget> contenido_;
};
