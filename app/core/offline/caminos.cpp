/*
 * Follows dotted paths through a JSON document, either to read the values they reach or to change
 * them in place. `recorrer` does the walk on pointers into the caller's document; the reading
 * functions copy from what it reaches, and the changing ones hand the pointers on. A null pointer
 * in its result stands for a missing field, so each caller tests for it or erases it. `registroDe`
 * stands apart: it shortens a server route by its text alone.
 */
#include "core/offline/caminos.h"

#include <QRegularExpression>

#include <string>

namespace {

// The walk for `Json` and `const Json` alike; a missing field gives nullptr.
template <class J>
std::vector<J*> recorrer(J& raiz, const QStringList& segmentos) {
    // With no segments at all the loop does not run and the root itself is the result.
    std::vector<J*> actuales{&raiz};
    for (const QString& segmento : segmentos) {
        std::vector<J*> siguientes;
        if (segmento == u"*") {
            for (J* valor : actuales) {
                if (valor && valor->is_array()) {
                    for (auto& elemento : *valor) {
                        siguientes.push_back(&elemento);
                    }
                }
            }
        } else if (segmento.startsWith(u'=')) {
            const Json buscado = segmento.mid(1).toStdString();
            for (J* valor : actuales) {
                if (valor && valor->is_array()) {
                    for (auto& elemento : *valor) {
                        if (elemento.is_object() && miembro(elemento, "id") == buscado) {
                            siguientes.push_back(&elemento);
                        }
                    }
                }
            }
        } else {
            const std::string campo = segmento.toStdString();
            for (J* valor : actuales) {
                if (valor && valor->is_object()) {
                    const auto it = valor->find(campo);
                    // The null lasts for one step, since the next segment of whatever kind skips
                    // it. For the list [{"a":{"b":1}}, {"a":{}}, {}] the path "*.a.b" gives 1 and
                    // a null: the second element lacks "b", while the third lost its place when
                    // "a" was missing.
                    siguientes.push_back(it != valor->end() ? &*it : nullptr);
                }
            }
        }
        actuales = std::move(siguientes);
    }
    return actuales;
}

// An empty path still gives one segment, the empty field name, so it does not stand for the root.
// An ID that contains "." would be cut in two here; callers that pass split segments avoid that.
QStringList segmentosDe(const QString& camino) {
    return camino.split(u'.');
}

}  // namespace

std::vector<Json> objetosEn(const Json& raiz, const QStringList& segmentos) {
    std::vector<Json> valores;
    for (const Json* valor : recorrer(raiz, segmentos)) {
        // A missing field and a field that holds null look the same to the caller.
        valores.push_back(valor ? *valor : Json());
    }
    return valores;
}

std::vector<Json> listasEn(const Json& raiz, const QString& camino) {
    std::vector<Json> listas;
    for (const Json* valor : recorrer(raiz, segmentosDe(camino))) {
        if (valor && valor->is_array()) {
            listas.push_back(*valor);
        }
    }
    return listas;
}

std::optional<Json> elementoEn(const Json& raiz, const QString& camino, const Json& id,
                               const QString& llave) {
    const std::string campo = llave.toStdString();
    for (const Json* valor : recorrer(raiz, segmentosDe(camino))) {
        if (!valor || !valor->is_array()) {
            continue;
        }
        for (const Json& item : *valor) {
            if (item.is_object() && miembro(item, campo) == id) {
                return item;
            }
        }
    }
    return std::nullopt;
}

QString registroDe(const QString& ruta) {
    static const QRegularExpression hastaElId(QStringLiteral(
        "^(.*?/[0-9a-fA-F]{8}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{12})"
        "(?:/|$)"));
    const QString sinConsulta = ruta.section(u'?', 0, 0);
    // The lazy prefix stops at the first UUID, and the "/" or end required after it means the UUID
    // must fill its whole segment. "/notas/123e4567-e89b-12d3-a456-426614174000/fotos?p=2" gives
    // "/notas/123e4567-e89b-12d3-a456-426614174000"; "/notas/5/fotos?p=2" gives "/notas/5/fotos".
    const QRegularExpressionMatch coincidencia = hastaElId.match(sinConsulta);
    return coincidencia.hasMatch() ? coincidencia.captured(1) : sinConsulta;
}

std::optional<QString> horaEnLaCopia(const Json& valor, const DondeEsta& donde) {
    const auto horaDe = [](const Json& registro) -> std::optional<QString> {
        const QString hora = textoDe(registro, "updatedAt");
        return hora.isEmpty() ? std::nullopt : std::optional(hora);
    };
    if (!donde.id) {
        // Through objects only: unlike the general walk, no list steps.
        const Json* actual = &valor;
        for (const QString& segmento : segmentosDe(donde.camino)) {
            if (!actual->is_object()) {
                return std::nullopt;
            }
            // A "*" or "=ID" segment is looked up here as a plain field name.
            actual = &miembro(*actual, segmento.toStdString());
        }
        return actual->is_object() ? horaDe(*actual) : std::nullopt;
    }
    const std::string campo = donde.campoId.toStdString();
    for (const Json* lista : recorrer(valor, segmentosDe(donde.camino))) {
        if (!lista || !lista->is_array()) {
            continue;
        }
        for (const Json& item : *lista) {
            if (item.is_object() && miembro(item, campo) == *donde.id) {
                return horaDe(item);
            }
        }
    }
    return std::nullopt;
}

std::vector<Json*> objetosParaCambiar(Json& raiz, const QStringList& segmentos) {
    std::vector<Json*> valores = recorrer(raiz, segmentos);
    // Only a walk whose last segment is a field name can leave nulls to erase.
    std::erase(valores, nullptr);
    return valores;
}

std::vector<Json*> listasParaCambiar(Json& raiz, const QString& camino) {
    std::vector<Json*> listas;
    for (Json* valor : recorrer(raiz, segmentosDe(camino))) {
        if (valor && valor->is_array()) {
            listas.push_back(valor);
        }
    }
    return listas;
}
