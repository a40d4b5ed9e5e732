/*
 * Decides how an offline change joins a queue row and how stored bodies are adjusted, working on
 * copies so that the caller's rows stay as they are. A caller finds the row with `filaParaFundir`,
 * then passes it to `fundida`, which builds the merged body through `conRevisionDe`.
 * `cuerpoRebasado` moves the base of one row at a time. Bodies are parsed, edited as JSON and
 * turned back into text, and one that is no object is not edited.
 */
#include "core/offline/fusion_de_cola.h"

#include "core/offline/caminos.h"
#include "core/utils/json.h"

#include <algorithm>

namespace {

constexpr const char* kMarcas[] = {"revision", "_base"};

// The body as a JSON object, or none when it is missing or something else.
std::optional<Json> objetoDe(const std::optional<QString>& texto) {
    if (!texto) {
        return std::nullopt;
    }
    std::optional<Json> json = parsear(texto->toUtf8());
    if (!json || !json->is_object()) {
        return std::nullopt;
    }
    return json;
}

// The body without its stamps; a body that is no object stays as it is.
std::optional<QString> sinMarcas(const std::optional<QString>& texto) {
    std::optional<Json> json = objetoDe(texto);
    if (!json) {
        return texto;
    }
    for (const char* marca : kMarcas) {
        json->erase(marca);
    }
    return textoDeValor(*json);
}

}  // namespace

std::optional<QString> conRevisionDe(const std::optional<QString>& anterior,
                                     const std::optional<QString>& nuevo) {
    const std::optional<Json> viejo = objetoDe(anterior);
    std::optional<Json> actual = objetoDe(nuevo);
    // A new body that is not an object has nowhere to hold stamps, so it passes through even when
    // the older body has some.
    if (!viejo || !actual) {
        return nuevo;
    }
    bool copiada = false;
    for (const char* marca : kMarcas) {
        if (viejo->contains(marca)) {
            (*actual)[marca] = (*viejo)[marca];
            copiada = true;
        }
    }
    // With no stamp to copy, the original text is returned rather than a re-serialized one, and
    // stamps already in `nuevo` survive.
    return copiada ? textoDeValor(*actual) : nuevo;
}

bool mismoCambio(const std::optional<QString>& uno, const std::optional<QString>& otro) {
    return sinMarcas(uno) == sinMarcas(otro);
}

const OperacionGuardada* filaParaFundir(const std::vector<OperacionGuardada>& cola,
                                        const OperacionGuardada& nueva) {
    // The search runs backwards so that the latest of several matching rows wins. The result
    // points into `cola`, so it must be used before the vector changes.
    const auto fila = std::find_if(cola.rbegin(), cola.rend(), [&](const OperacionGuardada& op) {
        return op.pendiente() && op.metodo == nueva.metodo && op.ruta == nueva.ruta;
    });
    return fila == cola.rend() ? nullptr : &*fila;
}

OperacionGuardada fundida(const OperacionGuardada& previa, const OperacionGuardada& nueva,
                          QString claveDeEnvio) {
    OperacionGuardada fila = previa;
    fila.claveDeEnvio = std::move(claveDeEnvio);
    fila.cuerpo = conRevisionDe(previa.cuerpo, nueva.cuerpo);
    fila.descripcion = nueva.descripcion;
    fila.parches = nueva.parches;
    for (const QString& camino : nueva.refrescar) {
        if (!fila.refrescar.contains(camino)) {
            fila.refrescar.append(camino);
        }
    }
    fila.estado = QStringLiteral("pendiente");
    return fila;
}

std::optional<QString> cuerpoRebasado(const OperacionGuardada& op, const QString& registro,
                                      const QString& base,
                                      const std::optional<QString>& nuevaBase) {
    if (!op.pendiente() || registroDe(op.ruta) != registro) {
        return std::nullopt;
    }
    std::optional<Json> cuerpo = objetoDe(op.cuerpo);
    // A body whose base has already moved on no longer equals `base` and is left alone.
    if (!cuerpo || miembro(*cuerpo, "_base") != Json(base.toStdString())) {
        return std::nullopt;
    }
    if (nuevaBase) {
        (*cuerpo)["_base"] = nuevaBase->toStdString();
    } else {
        cuerpo->erase("_base");
    }
    return textoDeValor(*cuerpo);
}
