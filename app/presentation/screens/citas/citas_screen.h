#pragma once

#include "presentation/screens/citas/marcar_en_el_mapa.h"

#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

struct AdminUser;
class AgendaProvider;
class AgendaRemoteDataSource;
class AppLifecycle;
class AppRouter;
class AuthProvider;
class CitaProvider;
class Clock;
class ContenidoDePestanas;
class HistoriaRemoteDataSource;
class HistorialProvider;
class RecordatoriosProvider;
class EspecialidadesProvider;
class QTabBar;
class UrlLauncher;

enum class PestanaDeCitas { agenda, solicitudes, pacientes, configuracion };

// The page at "/citas", the home of a practice's agenda: the tabs "Agenda", "Solicitudes",
// "Pacientes" (not for a doctor who keeps clinical records in the panel) and "Configuración".
// It opens on "Solicitudes" while requests are pending, else on "Agenda"; a tab's content is
// built when it is shown and goes when another one is.
class CitasScreen : public QWidget {
    Q_OBJECT
public:
    struct Servicios {
        AuthProvider& auth;
        CitaProvider& citas;
        AgendaProvider& agenda;
        AgendaRemoteDataSource& fuenteDeAgenda;
        HistoriaRemoteDataSource& historia;
        AppRouter& router;
        Clock& reloj;
        AppLifecycle* ciclo = nullptr;
        UrlLauncher* lanzador = nullptr;
        HistorialProvider* historial = nullptr;
        RecordatoriosProvider* recordatorios = nullptr;
        // The business's specialities, for the professional form; without them the
        // configuration tab stays empty.
        EspecialidadesProvider* especialidades = nullptr;
        // Makes the booking page's settings view of the configuration tab.
        std::function<QWidget*()> paginaDeCitas{};
        // The map picker of the venues' points; none leaves "Marcar en el mapa" without effect.
        MarcadorEnElMapa marcarEnElMapa{};
    };

    explicit CitasScreen(Servicios servicios, QWidget* parent = nullptr);

    static std::vector<PestanaDeCitas> pestanasPara(const std::optional<AdminUser>& usuario);

    const std::vector<PestanaDeCitas>& pestanas() const { return pestanas_; }
    QTabBar* barra() const { return barra_; }
    // The content of the tab shown.
    QWidget* contenido() const;
    // Brings "Configuración", the last tab, forward.
    void irAConfiguracion();

private:
    void seguirSesion();
    void ponerPestanas();
    QWidget* construir(PestanaDeCitas pestana);

    Servicios servicios_;
    std::vector<PestanaDeCitas> pestanas_;
    QTabBar* barra_ = nullptr;
    ContenidoDePestanas* contenidos_ = nullptr;
};
