/*
 * Finds the action that answers a request. The areas' rows are joined once into a single table,
 * and each request is tried against it from the top, by method and then by path. The segments that
 * stood at "{}" travel to the action in partes, so it can index them by its own pattern.
 */
#include "acciones_demo.h"

#include "datos_demo.h"

#include <iterator>

namespace {

// The values at the pattern's "{}" when `ruta` fits it, segment by segment.
std::optional<std::vector<std::string>> encaja(const char* patron, const std::string& ruta) {
    const std::vector<std::string_view> esperados = segmentosDeRuta(patron);
    const std::vector<std::string_view> dados = segmentosDeRuta(ruta);
    if (esperados.size() != dados.size()) {
        return std::nullopt;
    }
    std::vector<std::string> partes;
    for (std::size_t i = 0; i < esperados.size(); ++i) {
        if (esperados[i] == "{}") {
            // An empty segment does not fill a "{}", so no action receives an empty id.
            if (dados[i].empty()) {
                return std::nullopt;
            }
            partes.emplace_back(dados[i]);
        } else if (esperados[i] != dados[i]) {
            return std::nullopt;
        }
    }
    return partes;
}

}  // namespace

std::string PeticionDemo::parametro(const std::string& clave) const {
    // When a key is repeated, find() does not promise which of its values it gives.
    const auto valor = parametros.find(clave);
    return valor == parametros.end() ? std::string() : valor->second;
}

const std::vector<FilaDeAccion>& tablaDeAcciones() {
    static const std::vector<FilaDeAccion> tabla = [] {
        std::vector<FilaDeAccion> filas;
        for (auto&& area : {accionesDeConversaciones(), accionesDeLaAgenda(),
                            accionesDeLaHistoria(), accionesDelNegocio(),
                            accionesDeLaPlataforma(), accionesDelSaldo(),
                            accionesDeLaRed(), accionesDeLosPagos(), accionesDeVentaDirecta(),
                            accionesDeLaTienda(), accionesDeLaFlota()}) {
            filas.insert(filas.end(), area.begin(), area.end());
        }
        return filas;
    }();
    return tabla;
}

std::optional<RespuestaDemo> atenderAccion(PeticionDemo peticion, ContextoDemo contexto) {
    // The first fit wins: within one method, a row ending in "/activas" must come before one
    // ending in "/{}", or it is never reached.
    for (const FilaDeAccion& fila : tablaDeAcciones()) {
        if (peticion.metodo != fila.metodo) {
            continue;
        }
        if (auto partes = encaja(fila.patron, peticion.ruta)) {
            peticion.partes = std::move(*partes);
            return fila.accion(peticion, contexto);
        }
    }
    return std::nullopt;
}
