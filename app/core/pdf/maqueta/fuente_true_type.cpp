/*
 * Opens a font held in memory with FreeType and answers glyph and metric queries from it. Widths
 * go from code point to drawn glyph to advance in whole font units, and only the em variants
 * divide by the units per em. The open face reads straight from the object's own bytes, so the two
 * have to live together.
 */
#include "core/pdf/maqueta/fuente_true_type.h"

#include "core/pdf/maqueta/codigos.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_ADVANCES_H
#include FT_TRUETYPE_TABLES_H

#include <stdexcept>

// The face is released before the library that made it. As this member is already built when the
// constructor throws, a half-finished opening is freed too.
struct FuenteTrueType::Cara {
    FT_Library biblioteca = nullptr;
    FT_Face cara = nullptr;
    ~Cara() {
        if (cara) {
            FT_Done_Face(cara);
        }
        if (biblioteca) {
            FT_Done_FreeType(biblioteca);
        }
    }
};

std::shared_ptr<const FuenteTrueType> FuenteTrueType::desdeBytes(const QByteArray& bytes) {
    return std::shared_ptr<const FuenteTrueType>(new FuenteTrueType(bytes));
}

FuenteTrueType::FuenteTrueType(QByteArray bytes) : bytes_(std::move(bytes)), cara_(new Cara) {
    if (FT_Init_FreeType(&cara_->biblioteca) != 0) {
        throw std::runtime_error("FreeType no arranca");
    }
    const auto* datos = reinterpret_cast<const FT_Byte*>(bytes_.constData());
    // FreeType keeps a pointer to this memory instead of a copy, so bytes_ must stay unchanged
    // while the face is open.
    if (FT_New_Memory_Face(cara_->biblioteca, datos, FT_Long(bytes_.size()), 0, &cara_->cara) !=
            0 ||
        !FT_IS_SFNT(cara_->cara) || !cara_->cara->charmap) {
        throw std::invalid_argument("la fuente no es TrueType");
    }
    const auto* hhea =
        static_cast<const TT_HoriHeader*>(FT_Get_Sfnt_Table(cara_->cara, FT_SFNT_HHEA));
    if (!hhea || cara_->cara->units_per_EM == 0) {
        throw std::invalid_argument("la fuente no tiene hhea");
    }
    unidadesPorEm_ = cara_->cara->units_per_EM;
    ascenso_ = hhea->Ascender;
    descenso_ = hhea->Descender;
    numeroDeGlifos_ = int(cara_->cara->num_glyphs);
}

FuenteTrueType::~FuenteTrueType() = default;

std::uint16_t FuenteTrueType::glifo(char32_t codigo) const {
    return std::uint16_t(FT_Get_Char_Index(cara_->cara, FT_ULong(codigo)));
}

std::uint16_t FuenteTrueType::glifoDibujado(char32_t codigo) const {
    const bool blanco = codigo == U'\t' || codigo == U'\n' || codigo == U'\r';
    return glifo(blanco ? U' ' : codigo);
}

int FuenteTrueType::avance(std::uint16_t glifo) const {
    FT_Fixed valor = 0;
    // Without scaling the advance comes in font units; a failed read counts as zero width.
    if (FT_Get_Advance(cara_->cara, glifo, FT_LOAD_NO_SCALE, &valor) != 0) {
        return 0;
    }
    return int(valor);
}

int FuenteTrueType::unidades(char32_t codigo) const {
    // Code points beyond U+FFFF are read afresh each time; the table covers 65,536 entries and is
    // allocated at the first lookup within that range.
    if (codigo > 0xFFFF) {
        return avance(glifoDibujado(codigo));
    }
    if (!avancesBmp_) {
        avancesBmp_.reset(new std::int32_t[0x10000]);
        std::fill_n(avancesBmp_.get(), 0x10000, -1);
    }
    std::int32_t& guardado = avancesBmp_[codigo];
    if (guardado < 0) {
        guardado = avance(glifoDibujado(codigo));
    }
    return guardado;
}

double FuenteTrueType::avanceEnEm(char32_t codigo) const {
    return double(unidades(codigo)) / unidadesPorEm_;
}

double FuenteTrueType::anchoEnEm(QStringView texto) const {
    std::int64_t suma = 0;
    // Whole units are summed and divided once, so no rounding builds up: 1024 + 512 units at 2048
    // per em give 0.75.
    paraCadaCodigo(texto, [&](char32_t c) { suma += unidades(c); });
    return double(suma) / unidadesPorEm_;
}

QByteArray FuenteTrueType::nombrePostScript() const {
    const char* nombre = FT_Get_Postscript_Name(cara_->cara);
    return nombre ? QByteArray(nombre) : QByteArray("Fuente");
}

std::array<int, 4> FuenteTrueType::caja() const {
    const FT_BBox& c = cara_->cara->bbox;
    return {int(c.xMin), int(c.yMin), int(c.xMax), int(c.yMax)};
}
