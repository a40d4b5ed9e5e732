#pragma once

// What the seasonal models (Black Friday, Mother's Day, Valentine's Day) build alike: small
// layout pieces, the cover photo, the frame of their flowing pages and the foot of their back
// covers. Members of a base class, so that the names stay out of the unity batches' namespace.

#include "core/catalogo/catalogo_pdf.h"
#include "core/pdf/maqueta/disposicion.h"

namespace catalogo {

class ModeloDeTemporada {
protected:
    explicit ModeloDeTemporada(const _Pincel& kit) : k(kit) {}

    static Bloque alto(double puntos) { return std::make_shared<Espacio>(puntos); }

    static CeldaDeFila natural(Bloque b) { return {std::move(b), {AnchoEnFila::natural, 0}}; }

    static CeldaDeFila fija(Bloque b, double ancho) {
        return {std::move(b), {AnchoEnFila::fijo, ancho}};
    }

    static CeldaDeFila resto(Bloque b) { return {std::move(b), {AnchoEnFila::resto, 0}}; }

    static CeldaDeFila hueco(double ancho) {
        return fija(std::make_shared<Espacio>(0, ancho), ancho);
    }

    static EstiloDeLetra alineado(EstiloDeLetra e, Alineado a) {
        e.parrafo.alineado = a;
        return e;
    }

    // A box of that colour over the whole A4 page.
    static Bloque hoja(const QColor& color) {
        EstiloDeCaja caja;
        caja.fondo = color;
        caja.ancho = kA4AnchoExacto;
        caja.alto = kA4AltoExacto;
        return std::make_shared<Caja>(nullptr, caja);
    }

    static Bloque regla(const QColor& color, double grosor) {
        Trazo trazo;
        trazo.color = color;
        trazo.grosor = grosor;
        return std::make_shared<Regla>(trazo);
    }

    // The catalogue's cover photo, else the first photo of the first row that has one.
    static std::optional<QString> fotoDeTapa(const DatosCatalogo& datos) {
        if (datos.tienda.portada) {
            return datos.tienda.portada;
        }
        for (const FilaProducto& f : datos.productos()) {
            if (!f.fotos.isEmpty()) {
                return f.fotos.first();
            }
        }
        return std::nullopt;
    }

    // The flowing pages: the same background and header on each, the kit's footer in those colours.
    struct Interiores {
        Lados margenes;
        Bloque fondo;
        Bloque cabecera;
        QColor apagado, acento;
        std::vector<Bloque> contenido;
    };

    // The cover (no margins), the flowing pages when they hold anything, the back cover.
    void entreTapas(Flujo& documento, Bloque tapa, Interiores interiores, Bloque contratapa) const {
        const TemaDePagina tapas = k.tema({kA4AnchoExacto, kA4AltoExacto}, Lados{});
        documento.anadir(tapas.grupo({std::move(tapa)}));
        // Without sections or combos the back cover follows the cover.
        if (!interiores.contenido.empty()) {
            GrupoDePaginas g;
            g.ancho = kA4AnchoExacto;
            g.alto = kA4AltoExacto;
            g.margenes = interiores.margenes;
            g.fondo = [fondo = interiores.fondo](const Folio&) {
                return fondo;
            };
            g.cabecera = [cabecera = interiores.cabecera](const Folio&) {
                return cabecera;
            };
            const _Pincel* kit = &k;
            g.pie = [kit, apagado = interiores.apagado,
                     acento = interiores.acento](const Folio& f) {
                return kit->pieEn(f, apagado, acento);
            };
            g.contenido = std::move(interiores.contenido);
            documento.anadir(std::move(g));
        }
        documento.anadir(tapas.grupo({std::move(contratapa)}));
    }

    // The foot of a back cover, under its WhatsApp block and `espacio`: the rule, the contact rows,
    // and at the bottom the catalogue's address and date.
    struct PieDeContratapa {
        double espacio;
        QColor colorDeRegla;
        double grosor;
        QColor texto;
        EstiloDeLetra direccion, fecha;
    };
    void cerrarContratapa(std::vector<Bloque>& columna, const PieDeContratapa& p) const {
        columna.push_back(alto(p.espacio));
        columna.push_back(regla(p.colorDeRegla, p.grosor));
        columna.push_back(alto(10));
        for (Bloque& fila : k.filasDeContacto(p.texto)) {
            columna.push_back(std::move(fila));
        }
        columna.push_back(flexible());
        columna.push_back(
            escrito(QStringLiteral("Todo el catálogo, al día: ") + k.datos->tienda.direccionCorta(),
                    p.direccion));
        columna.push_back(escrito(k.alDia(), p.fecha));
    }

    const _Pincel& k;
};

}  // namespace catalogo
