/*
 * Gathers the faces, glyphs and opacities that text uses, hands out resource names for them, and
 * finally writes them as PDF objects. Names are given at once, while the objects behind fonts and
 * graphics states exist only after incrustar. That call has to follow the last glifos, because the
 * subset, the widths and the Unicode map are all built from the glyphs recorded by then. Pictures
 * and other resources share the same name table but are put there by the caller.
 */
#include "core/pdf/maqueta/fuentes_del_documento.h"

#include "core/pdf/maqueta/codigos.h"
#include "core/pdf/maqueta/subconjunto_true_type.h"

#include <QCryptographicHash>

#include <podofo/podofo.h>

using namespace PoDoFo;

namespace {

// Pads to four digits, 0x41 giving 0041, but does not shorten a longer value, so callers pass at
// most 0xFFFF.
QByteArray hex4(std::uint32_t v) {
    return QByteArray::number(v, 16).toUpper().rightJustified(4, '0');
}

// The code point as UTF-16BE in hex, a surrogate pair beyond U+FFFF.
QByteArray utf16(char32_t c) {
    if (c <= 0xFFFF) {
        return hex4(c);
    }
    // U+1F600 leaves 0xF600: the upper bits 0x3D give D83D and the lower ten, 0x200, give DE00.
    const std::uint32_t v = c - 0x10000;
    return hex4(0xD800 + (v >> 10)) + hex4(0xDC00 + (v & 0x3FF));
}

QByteArray mapaUnicode(const std::map<std::uint16_t, char32_t>& codigos) {
    QByteArray m =
        "/CIDInit /ProcSet findresource begin\n12 dict begin\nbegincmap\n"
        "/CIDSystemInfo << /Registry (Adobe) /Ordering (UCS) /Supplement 0 >> def\n"
        "/CMapName /Adobe-Identity-UCS def\n/CMapType 2 def\n"
        "1 begincodespacerange\n<0000> <FFFF>\nendcodespacerange\n";
    auto it = codigos.begin();
    while (it != codigos.end()) {
        QByteArray bloque;
        int n = 0;
        // A bfchar block may hold at most 100 entries and states its count first, so each block is
        // built apart and then prefixed: 250 glyphs make blocks of 100, 100 and 50. An empty map
        // writes no block.
        for (; it != codigos.end() && n < 100; ++it, ++n) {
            bloque += '<' + hex4(it->first) + "> <" + utf16(it->second) + ">\n";
        }
        m += QByteArray::number(n) + " beginbfchar\n" + bloque + "endbfchar\n";
    }
    m += "endcmap\nCMapName currentdict /CMap defineresource pop\nend\nend\n";
    return m;
}

// Six capital letters that name the subset, from the glyphs it holds.
QByteArray etiqueta(const QByteArray& nombre, const std::map<std::uint16_t, char32_t>& codigos) {
    QCryptographicHash h(QCryptographicHash::Sha1);
    h.addData(nombre);
    // The map iterates in glyph order, so the same face name and glyph set give the same tag
    // whatever order the text came in.
    for (const auto& [glifo, codigo] : codigos) {
        h.addData(hex4(glifo));
    }
    const QByteArray d = h.result();
    QByteArray e;
    for (int i = 0; i < 6; ++i) {
        // The unsigned cast keeps the remainder from going negative: a byte of 200 leaves 18, the
        // letter S.
        e += char('A' + std::uint8_t(d[i]) % 26);
    }
    return e;
}

PdfObject* flujo(PdfVecObjects& objetos, const QByteArray& datos) {
    PdfObject* o = objetos.CreateObject();
    o->GetStream()->Set(datos.constData(), datos.size());
    return o;
}

}  // namespace

QByteArray FuentesDelDocumento::nombre(const std::shared_ptr<const FuenteTrueType>& fuente) {
    // Faces are matched by pointer, so two objects read from the same bytes get two names and are
    // embedded twice. The number comes from the position in the list, which therefore must not
    // lose entries.
    for (const Usada& u : fuentes_) {
        if (u.fuente == fuente) {
            return u.nombre;
        }
    }
    fuentes_.push_back({fuente, "F" + QByteArray::number(qsizetype(fuentes_.size()) + 1), {}});
    return fuentes_.back().nombre;
}

QByteArray FuentesDelDocumento::glifos(const std::shared_ptr<const FuenteTrueType>& fuente,
                                       QStringView texto) {
    // Registers the face if it is new, so the search below is sure to find its entry.
    nombre(fuente);
    Usada* usada = nullptr;
    for (Usada& u : fuentes_) {
        if (u.fuente == fuente) {
            usada = &u;
        }
    }
    QByteArray hex;
    // Four digits per UTF-16 unit is the upper bound, since a surrogate pair yields a single
    // glyph; the 2 is for the angle brackets.
    hex.reserve(texto.size() * 4 + 2);
    hex += '<';
    paraCadaCodigo(texto, [&](char32_t c) {
        const std::uint16_t g = fuente->glifoDibujado(c);
        // Glyph 0 is still written to the string but gets no Unicode entry. When several
        // characters share a glyph, emplace keeps the first one seen, and that is what copied text
        // gives back.
        if (g != 0) {
            // A blank drawn for a control character reads back as a space.
            usada->codigos.emplace(g, g == fuente->glifo(c) ? c : U' ');
        }
        hex += hex4(g);
    });
    hex += '>';
    return hex;
}

QByteArray FuentesDelDocumento::estado(double relleno, double trazo) {
    for (const auto& [clave, nombre] : estados_) {
        // Opacities are compared exactly, so values that differ only by rounding get separate
        // states.
        if (clave == std::pair(relleno, trazo)) {
            return nombre;
        }
    }
    estados_.push_back(
        {{relleno, trazo}, "G" + QByteArray::number(qsizetype(estados_.size()) + 1)});
    return estados_.back().second;
}

void FuentesDelDocumento::incrustar(PdfMemDocument& documento) {
    PdfVecObjects& objetos = documento.GetObjects();
    for (const Usada& u : fuentes_) {
        const FuenteTrueType& f = *u.fuente;
        // Glyph 0 (.notdef) goes into every subset, even for a face that was named but drew
        // nothing.
        std::set<std::uint16_t> usados{0};
        for (const auto& [glifo, codigo] : u.codigos) {
            usados.insert(glifo);
        }
        const QByteArray subconjunto = subconjuntoTrueType(f.bytes(), usados);
        // PDF font metrics count 1000 units per em: an advance of 1024 at 2048 units per em
        // becomes 500.
        const double escala = 1000.0 / f.unidadesPorEm();
        const QByteArray base =
            etiqueta(f.nombrePostScript(), u.codigos) + '+' + f.nombrePostScript();

        PdfObject* archivo = flujo(objetos, subconjunto);
        archivo->GetDictionary().AddKey("Length1", PdfObject(pdf_int64(subconjunto.size())));

        PdfObject* descriptor = objetos.CreateObject("FontDescriptor");
        PdfDictionary& d = descriptor->GetDictionary();
        const std::array<int, 4> caja = f.caja();
        PdfArray marco;
        for (int v : caja) {
            marco.push_back(PdfObject(pdf_int64(std::lround(v * escala))));
        }
        d.AddKey("FontName", PdfName(base.toStdString()));
        d.AddKey("Flags", PdfObject(pdf_int64(4)));
        d.AddKey("FontBBox", marco);
        d.AddKey("ItalicAngle", PdfObject(pdf_int64(0)));
        d.AddKey("Ascent", PdfObject(pdf_int64(std::lround(f.ascenso() * escala))));
        d.AddKey("Descent", PdfObject(pdf_int64(std::lround(f.descenso() * escala))));
        // The ascender stands in for the height of capitals, which the face object does not offer.
        d.AddKey("CapHeight", PdfObject(pdf_int64(std::lround(f.ascenso() * escala))));
        d.AddKey("StemV", PdfObject(pdf_int64(80)));
        d.AddKey("FontFile2", archivo->Reference());

        PdfArray anchos;
        // Each glyph gets its own entry, its index followed by a one-element array, such as 3
        // [500]. Glyphs left out would fall back to the PDF default width.
        for (std::uint16_t g : usados) {
            PdfArray w;
            w.push_back(PdfObject(f.avance(g) * escala));
            anchos.push_back(PdfObject(pdf_int64(g)));
            anchos.push_back(w);
        }
        PdfDictionary sistema;
        sistema.AddKey("Registry", PdfString("Adobe"));
        sistema.AddKey("Ordering", PdfString("Identity"));
        sistema.AddKey("Supplement", PdfObject(pdf_int64(0)));

        PdfObject* cid = objetos.CreateObject("Font");
        PdfDictionary& c = cid->GetDictionary();
        c.AddKey("Subtype", PdfName("CIDFontType2"));
        c.AddKey("BaseFont", PdfName(base.toStdString()));
        c.AddKey("CIDSystemInfo", sistema);
        c.AddKey("FontDescriptor", descriptor->Reference());
        c.AddKey("W", anchos);
        // Strings carry the face's original glyph indices, and this identity mapping uses them
        // unchanged, so the subset has to keep the original numbering.
        c.AddKey("CIDToGIDMap", PdfName("Identity"));

        PdfObject* unicode = flujo(objetos, mapaUnicode(u.codigos));

        PdfObject* tipo0 = objetos.CreateObject("Font");
        PdfDictionary& t = tipo0->GetDictionary();
        PdfArray descendientes;
        descendientes.push_back(cid->Reference());
        t.AddKey("Subtype", PdfName("Type0"));
        t.AddKey("BaseFont", PdfName(base.toStdString()));
        // Reads two-byte codes directly as glyph numbers, matching the four hex digits that glifos
        // writes.
        t.AddKey("Encoding", PdfName("Identity-H"));
        t.AddKey("DescendantFonts", descendientes);
        t.AddKey("ToUnicode", unicode->Reference());
        objetos_.insert(u.nombre, tipo0);
    }
    for (const auto& [opacidades, nombre] : estados_) {
        PdfObject* e = objetos.CreateObject("ExtGState");
        // Lower-case ca is the fill opacity and upper-case CA the stroke one, the same order as
        // the pair passed to estado.
        e->GetDictionary().AddKey("ca", PdfObject(opacidades.first));
        e->GetDictionary().AddKey("CA", PdfObject(opacidades.second));
        objetos_.insert(nombre, e);
    }
}

QByteArray FuentesDelDocumento::reservar(const QByteArray& prefijo) {
    // Each prefix counts on its own from 1. The names end up in the same table as fonts and
    // states, so the prefixes F and G would clash with theirs.
    return prefijo + QByteArray::number(++cuentas_[prefijo]);
}

void FuentesDelDocumento::poner(const QByteArray& nombre, PdfObject* objeto) {
    objetos_.insert(nombre, objeto);
}

QByteArray FuentesDelDocumento::imagen(const std::shared_ptr<const ImagenPdf>& imagen) const {
    for (const auto& [i, nombre] : imagenes_) {
        if (i == imagen) {
            return nombre;
        }
    }
    return {};
}

void FuentesDelDocumento::anotarImagen(const std::shared_ptr<const ImagenPdf>& imagen,
                                       const QByteArray& nombre) {
    imagenes_.emplace_back(imagen, nombre);
}

PdfObject* FuentesDelDocumento::objeto(const QByteArray& nombre) const {
    // Gives null for an unknown name, including a font or state asked for before incrustar. The
    // objects belong to the PDF document, which must outlive these pointers.
    return objetos_.value(nombre);
}
