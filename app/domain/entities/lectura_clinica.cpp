/*
 * Turns the server's JSON into plain values for the clinical records. TextosPorClave holds its
 * pairs in a vector, so the order of insertion survives and each lookup is a linear scan. The
 * readers come in two layers: some take a value directly, and others pick a member of an object
 * and pass it on. The map readers share textosDe, and the numeric ones share numeroDe, which holds
 * the throw for a member of the wrong type.
 */
#include "domain/entities/lectura_clinica.h"

#include "core/errors/error_de_formato.h"
#include "core/utils/fechas.h"
#include "core/utils/json.h"
#include "core/utils/lectores.h"

#include <string>

// Goes through insertar, so keys stay unique even if the list repeats one: {a,1}, {b,2}, {a,3}
// gives a=3, then b=2.
TextosPorClave::TextosPorClave(std::initializer_list<Par> pares) {
    for (const Par& par : pares) {
        insertar(par.first, par.second);
    }
}

void TextosPorClave::insertar(const QString& clave, const QString& valor) {
    for (Par& par : pares_) {
        if (par.first == clave) {
            par.second = valor;
            return;
        }
    }
    pares_.emplace_back(clave, valor);
}

std::optional<QString> TextosPorClave::valor(QStringView clave) const {
    for (const Par& par : pares_) {
        if (par.first == clave) {
            return par.second;
        }
    }
    // None means the key is absent. A key stored with an empty text gives that empty text, so
    // contiene() is still true for it.
    return std::nullopt;
}

QStringList TextosPorClave::claves() const {
    QStringList claves;
    for (const Par& par : pares_) {
        claves.append(par.first);
    }
    return claves;
}

// QMap sorts by key, so the insertion order is lost here. No pair overwrites another, because
// insertar keeps the keys unique.
QMap<QString, QString> TextosPorClave::comoMapa() const {
    QMap<QString, QString> mapa;
    for (const Par& par : pares_) {
        mapa.insert(par.first, par.second);
    }
    return mapa;
}

namespace lectura_clinica {

namespace {

enum class Conservar { noNulos, noVacios, recortados };

TextosPorClave textosDe(const Json& valor, Conservar conservar) {
    TextosPorClave textos;
    // Without this check an array would be read too, with its indexes as keys.
    if (!valor.is_object()) {
        return textos;
    }
    for (const auto& [clave, miembro_] : valor.items()) {
        if (miembro_.is_null()) {
            continue;
        }
        const QString texto = textoDeValor(miembro_);
        const QString recortado = texto.trimmed();
        // Blankness is judged on the trimmed text, whatever form is stored. A member "  " is kept
        // by noNulos and dropped by the other two; " a " is stored as "a" by recortados and
        // unchanged by the others.
        if (conservar != Conservar::noNulos && recortado.isEmpty()) {
            continue;
        }
        textos.insertar(QString::fromStdString(clave),
                        conservar == Conservar::recortados ? recortado : texto);
    }
    return textos;
}

// The member when it is a number; none when absent or null.
const Json* numeroDe(const Json& objeto, std::string_view clave) {
    const Json& valor = miembro(objeto, clave);
    if (valor.is_null()) {
        return nullptr;
    }
    // A text of digits such as "12" throws as well; it is not converted.
    if (!valor.is_number()) {
        throw ErrorDeFormato(std::string(clave) + " no es un número");
    }
    // Points into the object instead of copying, so the result must not outlive `objeto`.
    return &valor;
}

}  // namespace

Json data(const Json& respuesta) {
    return respuesta.is_object() ? miembro(respuesta, "data") : respuesta;
}

std::vector<Json> lista(const Json& valor) {
    std::vector<Json> objetos;
    if (!valor.is_array()) {
        return objetos;
    }
    for (const Json& elemento : valor) {
        // Skipped elements leave no gap, so positions may shift: [{}, 3, {}] gives two objects.
        if (elemento.is_object()) {
            objetos.push_back(elemento);
        }
    }
    return objetos;
}

std::optional<QString> texto(const Json& valor) {
    const QString recortado = textoDeValor(valor).trimmed();
    if (recortado.isEmpty()) {
        return std::nullopt;
    }
    return recortado;
}

std::optional<QDateTime> fecha(const Json& valor) {
    if (valor.is_null()) {
        return std::nullopt;
    }
    return leerInstanteLocal(textoDeValor(valor));
}

TextosPorClave mapaDeTextos(const Json& valor) {
    return textosDe(valor, Conservar::recortados);
}

TextosPorClave mapa(const Json& valor) {
    return textosDe(valor, Conservar::noNulos);
}

TextosPorClave mapaSinNulos(const Json& valor) {
    return textosDe(valor, Conservar::noVacios);
}

QString textoO(const Json& objeto, std::string_view clave, const QString& def) {
    return comoTexto(objeto, clave, def);
}

std::optional<QString> opcional(const Json& objeto, std::string_view clave) {
    return texto(miembro(objeto, clave));
}

std::optional<QDateTime> fechaDe(const Json& objeto, std::string_view clave) {
    return fecha(miembro(objeto, clave));
}

bool siEsTrue(const Json& objeto, std::string_view clave) {
    return booleano(objeto, clave, false);
}

bool salvoFalse(const Json& objeto, std::string_view clave) {
    // The default covers a missing member, so a record sent without the flag counts as true.
    return booleano(objeto, clave, true);
}

std::optional<qint64> enteroDe(const Json& objeto, std::string_view clave) {
    const Json* valor = numeroDe(objeto, clave);
    if (valor == nullptr) {
        return std::nullopt;
    }
    // 3.9 gives 3 and -3.9 gives -3.
    return numeroTruncado(*valor);
}

std::optional<double> decimalDe(const Json& objeto, std::string_view clave) {
    const Json* valor = numeroDe(objeto, clave);
    if (valor == nullptr) {
        return std::nullopt;
    }
    return valor->get<double>();
}

QStringList textos(const Json& objeto, std::string_view clave) {
    QStringList leidos;
    const Json& valor = miembro(objeto, clave);
    if (!valor.is_array()) {
        return leidos;
    }
    for (const Json& elemento : valor) {
        // No element is dropped, whatever its type, so the result has the array's length and
        // positions.
        leidos.append(textoDeValor(elemento));
    }
    return leidos;
}

}  // namespace lectura_clinica
