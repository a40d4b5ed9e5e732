#pragma once

#include "domain/entities/agenda.h"
#include "presentation/widgets/editor_del_punto.h"

#include <optional>

class AgendaRemoteDataSource;
class UrlLauncher;

// What the venue's point block works with.
struct ServiciosDelPunto {
    AgendaRemoteDataSource& fuente;
    // Opens the map picker; none leaves "Marcar en el mapa" without effect.
    MarcadorEnElMapa marcar{};
    // Opens "Ver en el mapa" in the browser; none leaves it without effect.
    UrlLauncher* lanzador = nullptr;
};

// The venue form's map point (the kit's EditorDelPunto), its link read by the agenda's server.
// Keys: "sede-punto" and its "sede-punto-…" pieces (ClavesDelPunto::conPrefijo).
class PuntoDeLaSede : public EditorDelPunto {
    Q_OBJECT
public:
    PuntoDeLaSede(std::optional<Sede> sede, ServiciosDelPunto servicios, AlCambiar alCambiar,
                  QWidget* parent = nullptr);

    // The block now edits `sede`: it takes that venue's point only when it had no venue
    // before.
    void ponerSede(const std::optional<Sede>& sede);

private:
    bool conSede_;
};
