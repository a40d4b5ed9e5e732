#pragma once

#include <QByteArray>

#include <cstdint>
#include <set>

// A TrueType font with only the outlines of the given glyphs (and the parts of composite
// glyphs they use). Glyph numbers stay as they were: the others become empty, so a CID that
// is the glyph index keeps working. Only the tables a PDF reader needs for drawing are kept
// (no character map: the document maps CIDs to glyphs itself). Throws std::invalid_argument
// on a damaged font.
QByteArray subconjuntoTrueType(const QByteArray& fuente, const std::set<std::uint16_t>& glifos);
