/*
 * Turns two server answers into entities, with a different strictness for each. The counts of a
 * search go through cuenta, which throws on a value of the wrong type, while the rows of the
 * erasure list go through cuentaOCero, which turns the same value into 0. Both rely on entera for
 * the cut to an integer.
 */
#include "data/models/privacidad_model.h"

#include "core/utils/fechas.h"

#include <cmath>
#include <optional>

namespace {

// A number cut to its integer part; none for any other value.
std::optional<qint64> entera(const Json& valor) {
    // Integers are taken directly, since a detour through double would lose digits above 2^53.
    if (valor.is_number_integer()) {
        return valor.get<qint64>();
    }
    if (valor.is_number()) {
        // The cut goes toward zero: 3.9 gives 3 and -3.9 gives -3.
        return qint64(std::trunc(valor.get<double>()));
    }
    return std::nullopt;
}

qint64 cuenta(const Json& datos, const char* clave) {
    const Json& valor = miembro(datos, clave);
    if (valor.is_null()) {
        return 0;
    }
    if (const std::optional<qint64> n = entera(valor)) {
        return *n;
    }
    throw ErrorDeFormato(std::string("\"") + clave + "\" no es un número");
}

// A text such as "5" gives 0 here, where cuenta would throw, so one mistyped count does not lose
// the whole list.
qint64 cuentaOCero(const Json& fila, const char* clave) {
    return entera(miembro(fila, clave)).value_or(0);
}

}  // namespace

LoQueHay leerLoQueHay(const Json& respuesta) {
    const Json& datos = objeto(respuesta, "data");
    LoQueHay hay;
    hay.conversaciones = cuenta(datos, "conversaciones");
    hay.mensajes = cuenta(datos, "mensajes");
    hay.solicitudes = cuenta(datos, "solicitudes");
    hay.citas = cuenta(datos, "citas");
    hay.programados = cuenta(datos, "programados");
    for (const Json& nombre : lista(datos, "nombres")) {
        hay.nombres << textoDeValor(nombre);
    }
    return hay;
}

std::vector<BorradoHecho> leerBorrados(const Json& respuesta, const QDateTime& ahora) {
    const Json& filas = respuesta.is_array() ? respuesta : lista(respuesta, "data");
    std::vector<BorradoHecho> borrados;
    for (const Json& fila : filas) {
        if (!fila.is_object()) {
            continue;
        }
        BorradoHecho b;
        b.huella = textoDe(fila, "huella");
        b.conversaciones = cuentaOCero(fila, "conversaciones");
        b.mensajes = cuentaOCero(fila, "mensajes");
        b.solicitudes = cuentaOCero(fila, "solicitudes");
        b.citasAnonimas = cuentaOCero(fila, "citasAnonimas");
        b.programados = cuentaOCero(fila, "programados");
        b.cuando = leerInstanteLocal(textoDe(fila, "cuando")).value_or(ahora);
        b.hechoPor = comoTextoOpcional(fila, "hechoPor");
        b.motivo = comoTextoOpcional(fila, "motivo");
        borrados.push_back(std::move(b));
    }
    return borrados;
}
