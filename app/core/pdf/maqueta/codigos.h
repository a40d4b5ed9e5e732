#pragma once

#include <QStringView>

// Walks a UTF-16 text by code points: a high surrogate followed by a low one is one code
// point; any other unit, a lone surrogate included, stands for itself.
template <typename F>
void paraCadaCodigo(QStringView texto, F&& f) {
    const qsizetype n = texto.size();
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t u = texto[i].unicode();
        if (u >= 0xD800 && u <= 0xDBFF && i + 1 < n) {
            const char16_t v = texto[i + 1].unicode();
            if (v >= 0xDC00 && v <= 0xDFFF) {
                f(char32_t(0x10000 + (u - 0xD800) * 1024 + (v - 0xDC00)));
                ++i;
                continue;
            }
        }
        f(char32_t(u));
    }
}
