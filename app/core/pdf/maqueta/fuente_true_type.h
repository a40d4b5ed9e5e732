#pragma once

#include <QByteArray>
#include <QStringView>

#include <array>
#include <cstdint>
#include <memory>

// One TrueType face read from its bytes: glyphs by code point, unscaled advances and the
// vertical metrics of `hhea`. Measuring never kerns. The bytes stay with the face, so the
// same object serves for embedding.
class FuenteTrueType {
public:
    // Throws std::invalid_argument when the bytes are not a TrueType face.
    static std::shared_ptr<const FuenteTrueType> desdeBytes(const QByteArray& bytes);
    ~FuenteTrueType();

    FuenteTrueType(const FuenteTrueType&) = delete;
    FuenteTrueType& operator=(const FuenteTrueType&) = delete;

    // Glyph index for a code point, 0 when the character map has none.
    std::uint16_t glifo(char32_t codigo) const;
    // The glyph drawn for a code point: tab, line feed and carriage return, which the glyph
    // check lets through but no face draws, stand as a blank (the space glyph).
    std::uint16_t glifoDibujado(char32_t codigo) const;
    // Advance of a glyph in font units.
    int avance(std::uint16_t glifo) const;
    // Advance of a code point's drawn glyph (.notdef when missing), in font units and em.
    // Advances are kept once read, so a face is used by one thread at a time.
    int unidades(char32_t codigo) const;
    double avanceEnEm(char32_t codigo) const;
    // Sum of the advances of a text's code points, in em.
    double anchoEnEm(QStringView texto) const;

    int unidadesPorEm() const { return unidadesPorEm_; }
    // From `hhea`, in font units; the descent is negative.
    int ascenso() const { return ascenso_; }
    int descenso() const { return descenso_; }
    int numeroDeGlifos() const { return numeroDeGlifos_; }
    QByteArray nombrePostScript() const;
    // Bounding box of all glyphs (xMin, yMin, xMax, yMax) in font units, from `head`.
    std::array<int, 4> caja() const;
    const QByteArray& bytes() const { return bytes_; }

private:
    explicit FuenteTrueType(QByteArray bytes);
    struct Cara;

    QByteArray bytes_;
    std::unique_ptr<Cara> cara_;
    int unidadesPorEm_ = 0;
    int ascenso_ = 0;
    int descenso_ = 0;
    int numeroDeGlifos_ = 0;
    // Advances of the Basic Multilingual Plane in font units, read on first use (-1: not yet).
    mutable std::unique_ptr<std::int32_t[]> avancesBmp_;
};
