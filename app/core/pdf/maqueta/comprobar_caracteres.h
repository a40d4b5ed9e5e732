#pragma once

#include "core/pdf/maqueta/fuente_true_type.h"

#include <QString>

#include <initializer_list>
#include <stdexcept>

// A character that a document's fonts cannot draw. `mensaje` is the sentence the user sees.
class CaracterNoRepresentable : public std::runtime_error {
public:
    explicit CaracterNoRepresentable(char32_t codigo);
    char32_t codigo() const { return codigo_; }
    QString mensaje() const;

private:
    char32_t codigo_;
};

// Every code point of the text but tab, line feed and carriage return must have a glyph in
// each of the fonts; the first that misses one throws CaracterNoRepresentable.
void comprobarCaracteres(QStringView texto, std::initializer_list<const FuenteTrueType*> fuentes);
