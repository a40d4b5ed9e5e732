/*
 * Opens a SQLCipher file without SQL and reads its b-tree pages and records directly. `abrir`
 * derives the two keys from the passphrase and the file's salt, then proves them on a page. After
 * that `bytes` authenticates and decrypts one page at a time, and `leer` splits its result into
 * cells. A cell holds just the part of its record that lies on the page, so `valores` and `tipos`
 * try that part first and follow the overflow chain when it ends too soon. The reads share one
 * file handle, whose position `bytes` moves.
 */
#include "core/offline/paginas_de_sqlite.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <algorithm>
#include <cstring>

namespace {

// SQLCipher 3's defaults.
constexpr int kTamano = 1024;
constexpr int kSal = 16;
constexpr int kIv = 16;
constexpr int kHmac = 20;
// IV and HMAC, rounded up to the cipher's block.
constexpr int kReserva = 48;
constexpr int kIteraciones = 64000;
// 1024 - 48 = 976 bytes of each page belong to SQLite. The cell limits and overflow sizes below
// follow from this number, so a change to the page size or the reserve moves them all.
constexpr int kUtil = kTamano - kReserva;
// Page 1 keeps the salt where SQLite keeps its magic, and SQLite's header after it.
constexpr char kMagia[] = "SQLite format 3";
constexpr int kCabeceraDeArchivo = 100;
// How many pages may fail before the key is taken for a wrong one.
constexpr quint32 kPruebasDeClave = 16;

// The bytes are widened before shifting, since a first byte of 0x80 or more would not fit a signed
// int once moved up by 24 bits.
quint32 be32(const uchar* p) {
    return (quint32(p[0]) << 24) | (quint32(p[1]) << 16) | (quint32(p[2]) << 8) | quint32(p[3]);
}

int be16(const uchar* p) {
    return (int(p[0]) << 8) | int(p[1]);
}

// A SQLite varint at `p` within `fin`: its value and length, or none when it runs past `fin`.
std::optional<std::pair<qint64, int>> varint(const uchar* p, const uchar* fin) {
    quint64 valor = 0;
    for (int i = 0; i < 9; ++i) {
        if (p + i >= fin) {
            return std::nullopt;
        }
        // Eight bytes give seven bits each and the ninth gives all eight, 64 in total, so the
        // ninth has no continuation bit to test. A shorter case: 0x81 0x00 gives (1 << 7) | 0 =
        // 128 with length 2.
        if (i == 8) {
            valor = (valor << 8) | p[i];
            return std::pair{qint64(valor), 9};
        }
        valor = (valor << 7) | (p[i] & 0x7f);
        if (!(p[i] & 0x80)) {
            return std::pair{qint64(valor), i + 1};
        }
    }
    return std::nullopt;
}

// The bytes a value of serial type `tipo` takes in the record body.
qint64 largoDeTipo(qint64 tipo) {
    static constexpr qint64 kFijos[] = {0, 1, 2, 3, 4, 6, 8, 8, 0, 0};
    if (tipo >= 0 && tipo < 10) {
        return kFijos[tipo];
    }
    // From 12 on, the type carries the length: even types are blobs and odd ones texts. Type 25 is
    // a text of (25 - 12) / 2 = 6 bytes. Types 10 and 11 are reserved and negative ones
    // impossible, so they yield -1, which `cabeceraDe` treats as a broken record.
    return tipo >= 12 ? (tipo - 12) / 2 : -1;
}

// Reads without bounds checks: the caller must have made sure that `largo` bytes are available at
// `p` and that `largo` comes from `largoDeTipo` for this type.
ValorGuardado valorEn(qint64 tipo, const uchar* p, qint64 largo) {
    if (tipo == 0) {
        return std::monostate{};
    }
    // These two types are the constants 0 and 1 and take no bytes in the body, so `p` must not be
    // read for them.
    if (tipo == 8 || tipo == 9) {
        return qint64(tipo - 8);
    }
    if (tipo >= 1 && tipo <= 6) {
        // Big-endian two's complement, sign-extended from its first byte.
        qint64 n = qint8(p[0]);
        for (qint64 i = 1; i < largo; ++i) {
            // The shift is done unsigned so that a negative value keeps its bits. For 0xFF 0xFE,
            // `n` starts at -1, becomes -256 and ends at -2.
            n = qint64(quint64(n) << 8) | p[i];
        }
        return n;
    }
    if (tipo == 7) {
        quint64 bits = 0;
        for (int i = 0; i < 8; ++i) {
            bits = (bits << 8) | p[i];
        }
        double real = 0;
        std::memcpy(&real, &bits, sizeof real);
        return real;
    }
    if (tipo % 2 == 0) {
        return QByteArray(reinterpret_cast<const char*>(p), int(largo));
    }
    return QString::fromUtf8(reinterpret_cast<const char*>(p), int(largo));
}

enum class Decodificado { listo, corto, roto };

// The serial types of the record in `datos` and where its body begins; `corto` when `datos`
// is only the start of a longer record and ends before its header does.
Decodificado cabeceraDe(const QByteArray& datos, std::vector<qint64>& tipos, qint64& cuerpo) {
    const auto* inicio = reinterpret_cast<const uchar*>(datos.constData());
    const uchar* fin = inicio + datos.size();
    const auto cabecera = varint(inicio, fin);
    if (!cabecera) {
        return Decodificado::corto;
    }
    cuerpo = cabecera->first;
    // The header size counts its own varint, so a smaller number is impossible. The cap of 1 MiB
    // keeps a damaged size from passing as a record that merely needs more bytes, which would send
    // the reader along the overflow chain.
    if (cuerpo < cabecera->second || cuerpo > (1 << 20)) {
        return Decodificado::roto;
    }
    if (cuerpo > datos.size()) {
        return Decodificado::corto;
    }
    tipos.clear();
    const uchar* p = inicio + cabecera->second;
    const uchar* finDeCabecera = inicio + cuerpo;
    while (p < finDeCabecera) {
        // The whole header is present by now, so a varint that crosses its end means damage and
        // not a short read.
        const auto tipo = varint(p, finDeCabecera);
        if (!tipo || largoDeTipo(tipo->first) < 0) {
            return Decodificado::roto;
        }
        tipos.push_back(tipo->first);
        p += tipo->second;
    }
    return Decodificado::listo;
}

// The first `hasta` values of the record in `datos`; `corto` as above, also when `datos`
// ends before them.
Decodificado decodificarRegistro(const QByteArray& datos, std::size_t hasta,
                                 std::vector<ValorGuardado>& valores) {
    std::vector<qint64> tipos;
    qint64 largoDeCabecera = 0;
    if (const Decodificado cabecera = cabeceraDe(datos, tipos, largoDeCabecera);
        cabecera != Decodificado::listo) {
        return cabecera;
    }
    const auto* inicio = reinterpret_cast<const uchar*>(datos.constData());
    valores.clear();
    qint64 desde = largoDeCabecera;
    // Stopping at `hasta` lets the first columns be read from the page even when a later, longer
    // one overflows. A record with fewer columns gives fewer values, so callers must check the
    // count.
    for (std::size_t i = 0; i < tipos.size() && i < hasta; ++i) {
        const qint64 largo = largoDeTipo(tipos[i]);
        if (desde + largo > datos.size()) {
            return Decodificado::corto;
        }
        valores.push_back(valorEn(tipos[i], inicio + desde, largo));
        desde += largo;
    }
    return Decodificado::listo;
}

// The b-tree page types of SQLite's format. An overflow page starts with the number of the next
// page, whose top byte is 0 below page 16,777,216, so it falls under `otra`.
ClaseDePagina claseDe(uchar tipo) {
    switch (tipo) {
        case 2:
            return ClaseDePagina::indiceInterior;
        case 5:
            return ClaseDePagina::tablaInterior;
        case 10:
            return ClaseDePagina::indiceHoja;
        case 13:
            return ClaseDePagina::tablaHoja;
        default:
            return ClaseDePagina::otra;
    }
}

// How much of a record of `tamano` bytes stays on a page of this class; the rest overflows.
qint64 parteLocal(ClaseDePagina clase, qint64 tamano) {
    const qint64 maximo =
        clase == ClaseDePagina::tablaHoja ? kUtil - 35 : (kUtil - 12) * 64 / 255 - 23;
    const qint64 minimo = (kUtil - 12) * 32 / 255 - 23;
    if (tamano <= maximo) {
        return tamano;
    }
    const qint64 k = minimo + (tamano - minimo) % (kUtil - 4);
    return k <= maximo ? k : minimo;
}

// The cell at `p` of a page of class `clase`, or none when it runs out of the page.
std::optional<CeldaDePagina> celdaEn(ClaseDePagina clase, const uchar* p, const uchar* fin) {
    CeldaDePagina celda;
    if (clase == ClaseDePagina::tablaInterior || clase == ClaseDePagina::indiceInterior) {
        if (p + 4 > fin) {
            return std::nullopt;
        }
        celda.hija = be32(p);
        p += 4;
    }
    // An interior table cell is just a child and a key: the rows live in the leaves, so `local`
    // and `tamano` stay empty.
    if (clase == ClaseDePagina::tablaInterior) {
        const auto rowid = varint(p, fin);
        if (!rowid) {
            return std::nullopt;
        }
        celda.rowid = rowid->first;
        return celda;
    }
    const auto tamano = varint(p, fin);
    if (!tamano || tamano->first < 0 || tamano->first > (qint64(1) << 31)) {
        return std::nullopt;
    }
    p += tamano->second;
    celda.tamano = tamano->first;
    if (clase == ClaseDePagina::tablaHoja) {
        const auto rowid = varint(p, fin);
        if (!rowid) {
            return std::nullopt;
        }
        celda.rowid = rowid->first;
        p += rowid->second;
    }
    // The size on the page is worked out from the total, not stored in the cell. The four bytes of
    // the overflow pointer exist just when something is left over, and they too must lie within
    // the page.
    const qint64 local = parteLocal(clase, celda.tamano);
    const qint64 puntero = local < celda.tamano ? 4 : 0;
    if (p + local + puntero > fin) {
        return std::nullopt;
    }
    celda.local = QByteArray(reinterpret_cast<const char*>(p), int(local));
    if (puntero) {
        celda.desborde = be32(p + local);
    }
    return celda;
}

}  // namespace

std::vector<quint32> PaginaLeida::hijas() const {
    std::vector<quint32> todas;
    if (!interior()) {
        return todas;
    }
    for (const CeldaDePagina& celda : celdas) {
        todas.push_back(celda.hija);
    }
    // A page with n cells has n + 1 children. The last one is named in the page header and not in
    // a cell, so a walk over the cells alone would lose its whole subtree.
    todas.push_back(derecha);
    return todas;
}

std::unique_ptr<PaginasDeSqlite> PaginasDeSqlite::abrir(const QString& ruta, const QString& clave) {
    std::unique_ptr<PaginasDeSqlite> paginas(new PaginasDeSqlite);
    paginas->archivo_.setFileName(ruta);
    if (!paginas->archivo_.open(QIODevice::ReadOnly) || paginas->archivo_.size() < kTamano) {
        return nullptr;
    }
    // Whole pages are counted, so a cut-off tail is ignored. This must be set before the first
    // call to `bytes`, which refuses page numbers above it.
    paginas->cuantas_ = quint32(std::min<qint64>(paginas->archivo_.size() / kTamano, 0x7fffffff));
    const QByteArray sal = paginas->archivo_.read(kSal);
    const QByteArray frase = clave.toUtf8();
    if (sal.size() != kSal ||
        !PKCS5_PBKDF2_HMAC(frase.constData(), int(frase.size()),
                           reinterpret_cast<const uchar*>(sal.constData()), kSal, kIteraciones,
                           EVP_sha1(), 32, paginas->claveDeCifrado_)) {
        return nullptr;
    }
    // The HMAC key comes from the encryption key, not from the passphrase, with the same salt
    // altered by a fixed mask. This is SQLCipher's scheme, so the mask and the 2 rounds have to
    // stay as they are.
    QByteArray salDeHmac = sal;
    for (char& c : salDeHmac) {
        c = char(c ^ 0x3a);
    }
    if (!PKCS5_PBKDF2_HMAC(reinterpret_cast<const char*>(paginas->claveDeCifrado_), 32,
                           reinterpret_cast<const uchar*>(salDeHmac.constData()), kSal, 2,
                           EVP_sha1(), 32, paginas->claveDeHmac_)) {
        return nullptr;
    }
    // A damaged first page still leaves the others to tell the key is right.
    std::optional<QByteArray> primera;
    bool alguna = false;
    // One page whose HMAC matches is enough to prove the key, so the loop stops there. Page 1 goes
    // first and is kept for its header.
    for (quint32 n = 1; n <= std::min(paginas->cuantas_, kPruebasDeClave) && !alguna; ++n) {
        std::optional<QByteArray> leida = paginas->bytes(n);
        alguna = leida.has_value();
        if (n == 1) {
            primera = std::move(leida);
        }
    }
    if (!alguna) {
        return nullptr;
    }
    if (primera) {
        const auto* cabecera = reinterpret_cast<const uchar*>(primera->constData());
        // The page count of the header holds while its change counter matches.
        const quint32 enCabecera = be32(cabecera + 28);
        if (be32(cabecera + 24) == be32(cabecera + 92) && enCabecera > 0) {
            // The header may only lower the count: a larger one would name pages that the file
            // does not have. If page 1 is lost, the count from the file size stands.
            paginas->cuantas_ = std::min(paginas->cuantas_, enCabecera);
        }
    }
    return paginas;
}

PaginasDeSqlite::~PaginasDeSqlite() {
    // A plain memset just before the object dies could be optimised away. The failed returns of
    // `abrir` also pass through here, as the object is already owned by its pointer.
    OPENSSL_cleanse(claveDeCifrado_, sizeof claveDeCifrado_);
    OPENSSL_cleanse(claveDeHmac_, sizeof claveDeHmac_);
}

std::optional<QByteArray> PaginasDeSqlite::bytes(quint32 pagina) {
    if (pagina == 0 || pagina > cuantas_ || !archivo_.seek(qint64(pagina - 1) * kTamano)) {
        return std::nullopt;
    }
    const QByteArray cruda = archivo_.read(kTamano);
    if (cruda.size() != kTamano) {
        return std::nullopt;
    }
    const auto* p = reinterpret_cast<const uchar*>(cruda.constData());
    // Page 1 begins with the salt in clear, so its ciphertext runs from 16 to 976, 960 bytes. On
    // the other pages it is the full 976. Both are multiples of the 16-byte AES block.
    const int desde = pagina == 1 ? kSal : 0;
    const int finDelCifrado = kTamano - kReserva;
    // The HMAC covers the ciphertext and the IV after it, then the page number.
    QByteArray firmado = cruda.mid(desde, finDelCifrado + kIv - desde);
    // The page number goes in little-endian, unlike the big-endian numbers inside SQLite's pages.
    // It ties a page to its place, so a page copied over another one fails the check.
    for (int i = 0; i < 4; ++i) {
        firmado.append(char((pagina >> (8 * i)) & 0xff));
    }
    uchar hmac[EVP_MAX_MD_SIZE];
    unsigned int largo = 0;
    if (!HMAC(EVP_sha1(), claveDeHmac_, 32, reinterpret_cast<const uchar*>(firmado.constData()),
              std::size_t(firmado.size()), hmac, &largo) ||
        largo != kHmac || CRYPTO_memcmp(hmac, p + finDelCifrado + kIv, kHmac) != 0) {
        return std::nullopt;
    }
    // The result keeps the full page length, with the reserve left as zeros, so that SQLite's
    // offsets apply to it unchanged.
    QByteArray claro(kTamano, '\0');
    auto* salida = reinterpret_cast<uchar*>(claro.data());
    std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> contexto(EVP_CIPHER_CTX_new(),
                                                                             EVP_CIPHER_CTX_free);
    int escritos = 0;
    int alFinal = 0;
    // The IV is read from the start of the reserve. Padding is off because the data fills whole
    // blocks. With it on, the final step would take the last bytes of the page for padding and
    // fail.
    if (!contexto ||
        !EVP_DecryptInit_ex(contexto.get(), EVP_aes_256_cbc(), nullptr, claveDeCifrado_,
                            p + finDelCifrado) ||
        !EVP_CIPHER_CTX_set_padding(contexto.get(), 0) ||
        !EVP_DecryptUpdate(contexto.get(), salida + desde, &escritos, p + desde,
                           finDelCifrado - desde) ||
        !EVP_DecryptFinal_ex(contexto.get(), salida + desde + escritos, &alFinal)) {
        return std::nullopt;
    }
    // The magic text with its closing zero is 16 bytes, just the room the salt took.
    if (pagina == 1) {
        std::memcpy(salida, kMagia, sizeof kMagia);
    }
    return claro;
}

std::optional<PaginaLeida> PaginasDeSqlite::leer(quint32 pagina) {
    const std::optional<QByteArray> datos = bytes(pagina);
    if (!datos) {
        return std::nullopt;
    }
    const auto* inicio = reinterpret_cast<const uchar*>(datos->constData());
    const uchar* finUtil = inicio + kUtil;
    // On page 1 the b-tree header comes after the file header, but cell offsets still count from
    // the start of the page. That is why `h` is added to reach the pointers and not to reach the
    // cells.
    const int h = pagina == 1 ? kCabeceraDeArchivo : 0;
    PaginaLeida leida;
    leida.clase = claseDe(inicio[h]);
    if (leida.clase == ClaseDePagina::otra) {
        return leida;
    }
    const int celdas = be16(inicio + h + 3);
    const int cabecera = leida.interior() ? 12 : 8;
    const int finDePunteros = h + cabecera + 2 * celdas;
    if (finDePunteros > kUtil) {
        return std::nullopt;
    }
    if (leida.interior()) {
        leida.derecha = be32(inicio + h + 8);
    }
    for (int i = 0; i < celdas; ++i) {
        const int desde = be16(inicio + h + cabecera + 2 * i);
        // A cell can begin neither inside the pointer array nor in the reserve. One bad cell
        // discards the whole page, so a caller gets all of its cells or none.
        if (desde < finDePunteros || desde >= kUtil) {
            return std::nullopt;
        }
        std::optional<CeldaDePagina> celda = celdaEn(leida.clase, inicio + desde, finUtil);
        if (!celda) {
            return std::nullopt;
        }
        leida.celdas.push_back(std::move(*celda));
    }
    return leida;
}

// `leer` over the record's bytes on the page and, when those end too soon, over the whole
// record; whether it read it.
bool PaginasDeSqlite::leerRegistro(
    const CeldaDePagina& celda, const std::function<bool(const QByteArray&, bool& corto)>& leer) {
    bool corto = false;
    if (leer(celda.local, corto)) {
        return true;
    }
    // A second try makes sense only if the data ran out and there is more of it off the page. A
    // broken record is refused without reading its chain.
    if (!corto || celda.tamano == celda.local.size()) {
        return false;
    }
    const std::optional<QByteArray> entera = cargaEntera(celda);
    return entera && leer(*entera, corto);
}

std::optional<std::vector<ValorGuardado>> PaginasDeSqlite::valores(const CeldaDePagina& celda,
                                                                   std::size_t hasta) {
    std::vector<ValorGuardado> leidos;
    const bool leido = leerRegistro(celda, [&](const QByteArray& datos, bool& corto) {
        const Decodificado resultado = decodificarRegistro(datos, hasta, leidos);
        corto = resultado == Decodificado::corto;
        return resultado == Decodificado::listo;
    });
    // A failed read may leave some values in `leidos`, and these are dropped rather than returned
    // as a shorter record.
    return leido ? std::optional(std::move(leidos)) : std::nullopt;
}

std::optional<std::vector<qint64>> PaginasDeSqlite::tipos(const CeldaDePagina& celda) {
    std::vector<qint64> tipos;
    const bool leido = leerRegistro(celda, [&](const QByteArray& datos, bool& corto) {
        qint64 cuerpo = 0;
        const Decodificado resultado = cabeceraDe(datos, tipos, cuerpo);
        corto = resultado == Decodificado::corto;
        return resultado == Decodificado::listo;
    });
    return leido ? std::optional(std::move(tipos)) : std::nullopt;
}

std::vector<quint32> PaginasDeSqlite::desbordes(quint32 primera, qint64 fuera) {
    std::vector<quint32> cadena;
    qint64 falta = fuera;
    quint32 siguiente = primera;
    // A chain never has more pages than the file: a loop in a broken one ends there.
    while (falta > 0 && siguiente != 0 && cadena.size() < cuantas_) {
        // The page is added before it is read, so one that fails is still listed, but its
        // successor is unknown and the chain stops.
        cadena.push_back(siguiente);
        const std::optional<QByteArray> pagina = bytes(siguiente);
        if (!pagina) {
            break;
        }
        // Each overflow page holds 976 - 4 = 972 bytes after the pointer to the next one, so 1903
        // bytes off the page take two pages.
        falta -= kUtil - 4;
        siguiente = be32(reinterpret_cast<const uchar*>(pagina->constData()));
    }
    return cadena;
}

std::optional<QByteArray> PaginasDeSqlite::cargaEntera(const CeldaDePagina& celda) {
    QByteArray carga = celda.local;
    quint32 siguiente = celda.desborde;
    for (quint32 vueltas = 0; carga.size() < celda.tamano; ++vueltas) {
        // A chain that ends early or runs for more steps than the file has pages cannot complete
        // the record, so nothing partial is returned.
        if (siguiente == 0 || vueltas >= cuantas_) {
            return std::nullopt;
        }
        const std::optional<QByteArray> pagina = bytes(siguiente);
        if (!pagina) {
            return std::nullopt;
        }
        // The last page is usually not full, and taking only what is missing keeps its unused tail
        // out of the record.
        const qint64 parte = std::min<qint64>(celda.tamano - carga.size(), kUtil - 4);
        carga.append(pagina->constData() + 4, int(parte));
        siguiente = be32(reinterpret_cast<const uchar*>(pagina->constData()));
    }
    return carga;
}
