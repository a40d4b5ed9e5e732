#pragma once

#include <cstddef>
#include <string_view>

// Copying, comparing and writing a JSON document recurse once per level of nesting, so a
// document deeper than this is refused before it is parsed.
inline constexpr int kAnidamientoMaximo = 512;

// True when the JSON text opens more than `limite` lists and objects inside each other.
// Brackets inside strings do not count. One pass and no recursion, so any input is safe; for
// text that is not JSON the answer means nothing, and the parser refuses that text anyway.
constexpr bool anidaMasDe(std::string_view texto, int limite) {
    int profundidad = 0;
    bool enTexto = false;
    for (std::size_t i = 0; i < texto.size(); ++i) {
        const char c = texto[i];
        if (enTexto) {
            if (c == '\\') {
                ++i;
            } else if (c == '"') {
                enTexto = false;
            }
        } else if (c == '"') {
            enTexto = true;
        } else if (c == '[' || c == '{') {
            if (++profundidad > limite) {
                return true;
            }
        } else if (c == ']' || c == '}') {
            --profundidad;
        }
    }
    return false;
}
