#include "core/pdf/maqueta/flujo.h"

#include <algorithm>
#include <deque>
#include <limits>

namespace {

// A footer whose height changes with the total could move the breaks again.
constexpr int kPasadas = 4;

}  // namespace

std::vector<Flujo::Hoja> Flujo::armar(int total) const {
    std::vector<Hoja> hojas;
    int numero = 0;
    for (size_t g = 0; g < grupos_.size(); ++g) {
        const GrupoDePaginas& grupo = grupos_[g];
        const Lados& m = grupo.margenes;
        const double ancho = grupo.ancho - m.horizontal();
        int enGrupo = 0;
        double y = 0, limite = 0;
        bool vacia = true;

        auto nueva = [&] {
            const Folio folio{++numero, total, ++enGrupo};
            Hoja h{g, folio, grupo.alto.value_or(0), nullptr, nullptr, 0, 0, {}};
            h.cabecera = grupo.cabecera ? grupo.cabecera(folio) : nullptr;
            h.pie = grupo.pie ? grupo.pie(folio) : nullptr;
            h.altoDeCabecera = h.cabecera ? h.cabecera->alto(ancho) : 0;
            h.altoDePie = h.pie ? h.pie->alto(ancho) : 0;
            y = m.arriba + h.altoDeCabecera;
            limite = grupo.alto ? *grupo.alto - m.abajo - h.altoDePie
                                : std::numeric_limits<double>::infinity();
            vacia = true;
            hojas.push_back(std::move(h));
        };
        auto poner = [&](const Bloque& b, double alto) {
            hojas.back().piezas.push_back({b, QRectF(m.izquierda, y, ancho, alto)});
            y += alto;
            vacia = false;
        };

        nueva();
        std::deque<Bloque> pendientes(grupo.contenido.begin(), grupo.contenido.end());
        std::erase(pendientes, nullptr);
        // The headings that would end the page go on with the block that moves on, unless
        // they are all the page holds: false then.
        auto soltarEncabezados = [&] {
            std::vector<Pieza>& piezas = hojas.back().piezas;
            size_t quedan = piezas.size();
            while (quedan > 0 && piezas[quedan - 1].bloque->conElSiguiente()) {
                --quedan;
            }
            if (quedan == 0) {
                return false;
            }
            for (size_t i = piezas.size(); i > quedan; --i) {
                pendientes.push_front(piezas[i - 1].bloque);
            }
            piezas.resize(quedan);
            return true;
        };
        bool falta = false;  // the next block goes on a new page
        while (!pendientes.empty()) {
            if (falta) {
                nueva();
                falta = false;
            }
            const Bloque b = pendientes.front();
            const double alto = b->alto(ancho);
            if (y + alto <= limite + kHolgura) {
                poner(b, alto);
                pendientes.pop_front();
                continue;
            }
            // A block kept whole goes to the next page; at the top of a page anything gives at
            // least a part, so every page takes something and the build ends.
            auto partes =
                b->entero() && !vacia ? std::nullopt : b->partir(ancho, limite - y, vacia);
            if (partes) {
                pendientes.pop_front();
                poner(partes->first, partes->first->alto(ancho));
                if (partes->second) {
                    pendientes.push_front(partes->second);
                }
            } else if (vacia) {
                // Taller than the page and not splittable: it stands alone, cut at the edge.
                pendientes.pop_front();
                poner(b, alto);
            } else if (!soltarEncabezados()) {
                // Under headings that start the page, what they head gives them its first part
                // here even when it would rather move whole: the next page has no more room.
                auto primera = b->partir(ancho, limite - y, true);
                if (primera && primera->first->alto(ancho) <= limite - y + kHolgura) {
                    pendientes.pop_front();
                    poner(primera->first, primera->first->alto(ancho));
                    if (primera->second) {
                        pendientes.push_front(primera->second);
                    }
                }
            }
            falta = true;
        }
        if (!grupo.alto) {
            hojas.back().alto = y + hojas.back().altoDePie + m.abajo;
        }
    }
    return hojas;
}

int Flujo::escribirEn(DocumentoPdf& documento) const {
    std::vector<Hoja> hojas = armar(0);
    for (int i = 0; i < kPasadas; ++i) {
        std::vector<Hoja> otra = armar(int(hojas.size()));
        const bool igual = otra.size() == hojas.size();
        hojas = std::move(otra);
        if (igual) {
            break;
        }
    }
    for (const Hoja& h : hojas) {
        const GrupoDePaginas& grupo = grupos_[h.grupo];
        const Lados& m = grupo.margenes;
        const double ancho = grupo.ancho - m.horizontal();
        PaginaPdf& pagina = documento.nuevaPagina(grupo.ancho, h.alto);
        const QRectF toda(0, 0, grupo.ancho, h.alto);
        if (const Bloque fondo = grupo.fondo ? grupo.fondo(h.folio) : nullptr) {
            pagina.guardar();
            pagina.recortar(toda);
            fondo->pintar(pagina, toda);
            pagina.restaurar();
        }
        if (h.cabecera) {
            h.cabecera->pintar(pagina, QRectF(m.izquierda, m.arriba, ancho, h.altoDeCabecera));
        }
        // A block taller than the page stands alone on it: it is cut between the header and
        // the footer, never painted over them.
        const double arriba = m.arriba + h.altoDeCabecera;
        const double abajo = grupo.alto ? h.alto - m.abajo - h.altoDePie : h.alto;
        for (const Pieza& p : h.piezas) {
            if (p.caja.bottom() <= abajo + kHolgura) {
                p.bloque->pintar(pagina, p.caja);
                continue;
            }
            pagina.guardar();
            pagina.recortar(QRectF(0, arriba, grupo.ancho, std::max(0.0, abajo - arriba)));
            p.bloque->pintar(pagina, p.caja);
            pagina.restaurar();
        }
        if (h.pie) {
            h.pie->pintar(pagina,
                          QRectF(m.izquierda, h.alto - m.abajo - h.altoDePie, ancho, h.altoDePie));
        }
    }
    return int(hojas.size());
}
