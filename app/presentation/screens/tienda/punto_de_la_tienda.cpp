/*
 * Sets up the map point editor for the shop: its wording and widget keys come from the two
 * functions here, and the rest of the work stays with EditorDelPunto. The class itself only
 * remembers the last pair handed in, which lets seguir tell a new point from a repeated one.
 */
#include "presentation/screens/tienda/punto_de_la_tienda.h"

#include <utility>

namespace {

TextosDelPunto textosDeLaTienda() {
    return TextosDelPunto{
        .titulo = QStringLiteral("El punto en el mapa (opcional)"),
        .ayuda = QStringLiteral("Con el punto, «Cómo llegar» abre la ruta exacta hasta tu tienda."),
        .etiquetaDelEnlace = QStringLiteral("O pega el enlace de Google Maps"),
        .ver = QStringLiteral("Ver"),
        .marcado = QStringLiteral("Punto marcado. Se guarda con «Guardar cambios»."),
        .leido = QStringLiteral("Punto leído del enlace. Compruébalo en el mapa antes de guardar."),
        .sinPunto = QStringLiteral("De ese enlace no sale el punto. En Google Maps, mantén "
                                   "pulsado el sitio y usa Compartir; pega aquí ese enlace."),
        .mensajeChico = true};
}

ClavesDelPunto clavesDeLaTienda() {
    ClavesDelPunto claves = ClavesDelPunto::conPrefijo(QStringLiteral("tienda-punto"));
    claves.editor = QStringLiteral("tienda-punto-editor");
    claves.mensajeTexto = QStringLiteral("tienda-punto-aviso");
    claves.coordenadas = QStringLiteral("tienda-punto");
    return claves;
}

}  // namespace

PuntoDeLaTienda::PuntoDeLaTienda(std::optional<double> latitud, std::optional<double> longitud,
                                 Servicios servicios, AlCambiar alCambiar, QWidget* parent)
    : EditorDelPunto(latitud, longitud, textosDeLaTienda(), clavesDeLaTienda(),
                     std::move(servicios), std::move(alCambiar), parent),
      dadaLat_(latitud),
      dadaLng_(longitud) {}

// The pair is compared with the one handed in last, not with what the editor shows. The tab calls
// this on every refresh, so a repeated pair must end here without touching the editor.
void PuntoDeLaTienda::seguir(std::optional<double> latitud, std::optional<double> longitud) {
    if (latitud == dadaLat_ && longitud == dadaLng_) {
        return;
    }
    // Noted before tomar, so a call that came back here with the same pair would stop at the
    // comparison.
    dadaLat_ = latitud;
    dadaLng_ = longitud;
    tomar(latitud, longitud);
}
