/*
 * Cuts a TrueType font down to the glyphs asked for, plus those they are built from, and returns
 * it as a new font file. `subconjuntoTrueType` reads the tables through the checked `Lector`,
 * gathers the glyphs with `componentes`, rebuilds `glyf` and `loca`, and assembles the file with
 * its checksums. Glyph numbers do not change. Damaged input ends in `std::invalid_argument`.
 */
#include "core/pdf/maqueta/subconjunto_true_type.h"

#include <QMap>

#include <stdexcept>

namespace {

// Reads big-endian numbers, checking the range before each one. It keeps a reference, so the bytes
// must outlive the reader.
class Lector {
public:
    explicit Lector(const QByteArray& datos) : datos_(datos) {}
    std::uint32_t u16(qsizetype en) const {
        comprobar(en, 2);
        return std::uint32_t(byte(en)) << 8 | byte(en + 1);
    }
    std::uint32_t u32(qsizetype en) const { return u16(en) << 16 | u16(en + 2); }
    void comprobar(qsizetype en, qsizetype largo) const {
        if (en < 0 || largo < 0 || en + largo > datos_.size()) {
            throw std::invalid_argument("fuente TrueType dañada");
        }
    }

private:
    std::uint8_t byte(qsizetype en) const { return std::uint8_t(datos_[en]); }
    const QByteArray& datos_;
};

// Overwrites two bytes in place; both positions must already exist.
void ponerU16(QByteArray& b, qsizetype en, std::uint32_t v) {
    b[en] = char(v >> 8);
    b[en + 1] = char(v);
}

void anadirU16(QByteArray& b, std::uint32_t v) {
    b.append(char(v >> 8));
    b.append(char(v));
}

void anadirU32(QByteArray& b, std::uint32_t v) {
    anadirU16(b, v >> 16);
    anadirU16(b, v & 0xFFFF);
}

// Sums big-endian 32-bit words, wrapping on overflow. Missing bytes at the end count as zero, so a
// table gives the same sum with or without its padding.
std::uint32_t sumaDeControl(const QByteArray& b) {
    std::uint32_t suma = 0;
    for (qsizetype i = 0; i < b.size(); i += 4) {
        std::uint32_t palabra = 0;
        for (int j = 0; j < 4; ++j) {
            palabra = palabra << 8 | (i + j < b.size() ? std::uint8_t(b[i + j]) : 0);
        }
        suma += palabra;
    }
    return suma;
}

// Glyphs a composite glyph is made of.
void componentes(const QByteArray& glifo, std::set<std::uint16_t>& pendientes) {
    const Lector l(glifo);
    constexpr std::uint32_t palabras = 0x0001, escala = 0x0008, mas = 0x0020, xy = 0x0040,
                            dosPorDos = 0x0080;
    // The component records follow the ten bytes of the glyph's header. Each has flags, a glyph
    // number, two arguments of one or two bytes and perhaps a scale of 2, 4 or 8 bytes: with word
    // arguments and no scale the next record is 8 bytes on.
    qsizetype en = 10;
    std::uint32_t banderas = 0;
    do {
        banderas = l.u16(en);
        pendientes.insert(std::uint16_t(l.u16(en + 2)));
        en += 4 + ((banderas & palabras) ? 4 : 2);
        if (banderas & escala) {
            en += 2;
        } else if (banderas & xy) {
            en += 4;
        } else if (banderas & dosPorDos) {
            en += 8;
        }
    } while (banderas & mas);
}

}  // namespace

QByteArray subconjuntoTrueType(const QByteArray& fuente, const std::set<std::uint16_t>& glifos) {
    const Lector l(fuente);
    QMap<QByteArray, QByteArray> tablas;
    const std::uint32_t cuantas = l.u16(4);
    for (std::uint32_t i = 0; i < cuantas; ++i) {
        const qsizetype registro = 12 + 16 * qsizetype(i);
        l.comprobar(registro, 16);
        const QByteArray etiqueta = fuente.mid(registro, 4);
        const qsizetype desde = l.u32(registro + 8), largo = l.u32(registro + 12);
        l.comprobar(desde, largo);
        tablas.insert(etiqueta, fuente.mid(desde, largo));
    }
    for (const char* necesaria : {"head", "hhea", "hmtx", "maxp", "loca", "glyf"}) {
        if (!tablas.contains(necesaria)) {
            throw std::invalid_argument("fuente TrueType sin la tabla necesaria");
        }
    }
    QByteArray head = tablas.value("head");
    const QByteArray loca = tablas.value("loca"), glyf = tablas.value("glyf");
    const std::uint32_t numero = Lector(tablas.value("maxp")).u16(4);
    const bool largos = Lector(head).u16(50) != 0;
    const Lector ll(loca);
    // Short `loca` entries hold half the offset. A glyph ends where the next begins, so `datosDe`
    // also reads entry g + 1; equal offsets mean an empty glyph, and decreasing ones throw.
    auto inicio = [&](std::uint32_t g) -> qsizetype {
        return largos ? qsizetype(ll.u32(4 * g)) : qsizetype(ll.u16(2 * g)) * 2;
    };
    auto datosDe = [&](std::uint32_t g) {
        const qsizetype desde = inicio(g), hasta = inicio(g + 1);
        Lector(glyf).comprobar(desde, hasta - desde);
        return glyf.mid(desde, hasta - desde);
    };

    std::set<std::uint16_t> pendientes(glifos.begin(), glifos.end());
    // Glyph 0, drawn for missing characters, is kept even if not asked for.
    pendientes.insert(0);
    std::set<std::uint16_t> guardados;
    while (!pendientes.empty()) {
        const std::uint16_t g = *pendientes.begin();
        pendientes.erase(pendientes.begin());
        // Numbers outside the font are dropped. The check for repeats also ends the loop when
        // composites refer to each other.
        if (g >= numero || !guardados.insert(g).second) {
            continue;
        }
        const QByteArray datos = datosDe(g);
        // A negative contour count marks a composite glyph, whose parts join the queue and may be
        // composites themselves.
        if (datos.size() >= 10 && std::int16_t(Lector(datos).u16(0)) < 0) {
            componentes(datos, pendientes);
        }
    }

    QByteArray nuevoGlyf, nuevaLoca;
    // Every glyph keeps its entry, so `hmtx` and `maxp` stay valid as they are. Keeping glyphs 0
    // (10 bytes) and 2 (20 bytes) of three gives the offsets 0, 12, 12, 32: glyph 1 is empty.
    for (std::uint32_t g = 0; g < numero; ++g) {
        anadirU32(nuevaLoca, std::uint32_t(nuevoGlyf.size()));
        if (guardados.count(std::uint16_t(g))) {
            nuevoGlyf += datosDe(g);
            while (nuevoGlyf.size() % 4) {
                nuevoGlyf.append('\0');
            }
        }
    }
    anadirU32(nuevaLoca, std::uint32_t(nuevoGlyf.size()));
    // The file's checksum field must be zero while the sums are taken; the real value comes at the
    // end. Offset 50 now announces the long `loca` written above.
    ponerU16(head, 8, 0);
    ponerU16(head, 10, 0);
    ponerU16(head, 50, 1);

    QMap<QByteArray, QByteArray> salida;
    // Copied unchanged if present. The character map is not among them, so text must name glyphs
    // by number.
    for (const char* etiqueta : {"OS/2", "cvt ", "fpgm", "hhea", "hmtx", "maxp", "prep"}) {
        if (tablas.contains(etiqueta)) {
            salida.insert(etiqueta, tablas.value(etiqueta));
        }
    }
    salida.insert("head", head);
    salida.insert("loca", nuevaLoca);
    salida.insert("glyf", nuevoGlyf);

    const std::uint32_t n = std::uint32_t(salida.size());
    // Search fields of the header, from the largest power of two within `n`: 10 tables give 8 and
    // 3, hence 128, 3 and 32.
    std::uint32_t potencia = 1, exponente = 0;
    while (potencia * 2 <= n) {
        potencia *= 2;
        ++exponente;
    }
    QByteArray bytes;
    anadirU32(bytes, 0x00010000);
    anadirU16(bytes, n);
    anadirU16(bytes, potencia * 16);
    anadirU16(bytes, exponente);
    anadirU16(bytes, n * 16 - potencia * 16);
    std::uint32_t desde = 12 + 16 * n;
    qsizetype enHead = 0;
    // The map is sorted by tag, as the directory must be. Lengths go in unpadded, while offsets
    // advance in multiples of 4: 54 bytes take 56. The loop that appends the tables follows the
    // same order and padding, or the offsets would not match.
    for (auto it = salida.cbegin(); it != salida.cend(); ++it) {
        bytes += it.key();
        anadirU32(bytes, sumaDeControl(it.value()));
        anadirU32(bytes, desde);
        anadirU32(bytes, std::uint32_t(it.value().size()));
        if (it.key() == "head") {
            enHead = desde;
        }
        desde += (std::uint32_t(it.value().size()) + 3) & ~3u;
    }
    for (const QByteArray& tabla : salida) {
        bytes += tabla;
        while (bytes.size() % 4) {
            bytes.append('\0');
        }
    }
    // Makes the sum of the finished file equal the constant set by the format; the unsigned
    // subtraction may wrap.
    const std::uint32_t ajuste = 0xB1B0AFBAu - sumaDeControl(bytes);
    ponerU16(bytes, enHead + 8, ajuste >> 16);
    ponerU16(bytes, enHead + 10, ajuste & 0xFFFF);
    return bytes;
}
