/*
 * Fits the generic point editor to a venue by giving its base class the texts, the key prefix and
 * a link reader backed by the agenda data source. Afterwards ponerSede() follows changes of venue,
 * with conSede_ remembering whether there was one.
 */
#include "presentation/screens/citas/punto_de_la_sede.h"

#include "data/datasources/agenda_remote_datasource.h"

#include <utility>

namespace {

TextosDelPunto textosDeLaSede() {
    return TextosDelPunto{
        .titulo = QStringLiteral("El punto en el mapa"),
        .ayuda = QStringLiteral(
            "Opcional. Si lo pones, al confirmar la cita el bot le manda al paciente un mapa que "
            "abre la ruta de un toque. La dirección escrita se sigue mandando igual."),
        .etiquetaDelEnlace = QStringLiteral("Pega el enlace de Google Maps"),
        .ver = QStringLiteral("Ver en el mapa"),
        .marcado = QStringLiteral("Punto marcado en el mapa."),
        .leido = QStringLiteral("Punto leído del enlace. Compruébalo en el mapa antes de guardar."),
        .sinPunto = QStringLiteral(
            "De ese enlace no salen coordenadas. En Google Maps, mantén pulsado el sitio y usa "
            "Compartir; pega aquí ese enlace."),
        .conDivisor = true};
}

}  // namespace

PuntoDeLaSede::PuntoDeLaSede(std::optional<Sede> sede, ServiciosDelPunto servicios,
                             AlCambiar alCambiar, QWidget* parent)
    : EditorDelPunto(sede ? sede->latitud : std::nullopt, sede ? sede->longitud : std::nullopt,
                     textosDeLaSede(), ClavesDelPunto::conPrefijo(QStringLiteral("sede-punto")),
                     Servicios{.leer =
                                   [&fuente = servicios.fuente](QString enlace) {
                                       // `fuente` is captured as a reference to the data source
                                       // itself, not to the `servicios` parameter, so the reader
                                       // can be called after the constructor ends, as long as the
                                       // data source lives.
                                       return fuente.puntoDeUnEnlace(std::move(enlace));
                                   },
                               .marcar = servicios.marcar,
                               .lanzador = servicios.lanzador},
                     std::move(alCambiar), parent),
      conSede_(sede.has_value()) {}

void PuntoDeLaSede::ponerSede(const std::optional<Sede>& sede) {
    // Only going from no venue to a venue loads its point; a later call with a venue leaves the
    // point being edited alone.
    if (!conSede_ && sede) {
        tomar(sede->latitud, sede->longitud);
    }
    // Updated on each call, so after an empty one the next venue is taken again.
    conSede_ = sede.has_value();
}
