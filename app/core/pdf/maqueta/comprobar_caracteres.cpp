/*
 * Walks the text by code points and throws at the first one for which some given font answers
 * glyph 0; the exception keeps the code point and builds its sentence from it.
 */
#include "core/pdf/maqueta/comprobar_caracteres.h"

#include "core/pdf/maqueta/codigos.h"

namespace {

// The hexadecimal is not padded: 0xE9 reads U+E9.
QString textoDe(char32_t codigo) {
    return QStringLiteral("El PDF no puede representar el carácter U+%1.")
        .arg(QString::number(quint32(codigo), 16).toUpper());
}

}  // namespace

CaracterNoRepresentable::CaracterNoRepresentable(char32_t codigo)
    : std::runtime_error(textoDe(codigo).toStdString()), codigo_(codigo) {}

QString CaracterNoRepresentable::mensaje() const {
    return textoDe(codigo_);
}

void comprobarCaracteres(QStringView texto, std::initializer_list<const FuenteTrueType*> fuentes) {
    paraCadaCodigo(texto, [&](char32_t c) {
        if (c == U'\t' || c == U'\n' || c == U'\r') {
            return;
        }
        for (const FuenteTrueType* fuente : fuentes) {
            if (fuente->glifo(c) == 0) {
                throw CaracterNoRepresentable(c);
            }
        }
    });
}
