#pragma once

#include "core/utils/json.h"

#include <QStringList>
#include <QtGlobal>

#include <optional>
#include <string_view>
#include <vector>

// The reading rules the shop's records share. None throws: a value of another type gives the
// default, and a text of digits is no number.
namespace tienda {

// A JSON number, integer or fractional; none otherwise.
std::optional<double> decimalOpcional(const Json& json, std::string_view clave);
// A JSON number truncated toward zero; none otherwise.
std::optional<qint64> enteroOpcional(const Json& json, std::string_view clave);
// A JSON number truncated toward zero; `def` otherwise.
qint64 enteroO(const Json& json, std::string_view clave, qint64 def);
// True only for JSON true.
bool soloTrue(const Json& json, std::string_view clave);
// False only for JSON false (a missing key is true).
bool salvoFalse(const Json& json, std::string_view clave);
// Each item of an array in its text form; empty for anything else.
QStringList textosDe(const Json& json, std::string_view clave);

// T::fromJson of every object of the member's array; non-objects are skipped.
template <typename T>
std::vector<T> registrosDe(const Json& json, std::string_view clave) {
    std::vector<T> leidos;
    for (const Json& item : lista(json, clave)) {
        if (item.is_object()) {
            leidos.push_back(T::fromJson(item));
        }
    }
    return leidos;
}

}  // namespace tienda
