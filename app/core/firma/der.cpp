/*
 * Reads and writes the part of DER that certificates and signatures need. For reading, derLeer
 * checks one header and returns positions, derHijos repeats it over a parent, and derHijo with
 * derExigir picks a child and insists on its tag; malformed data throws DerNoValido. Positions
 * mean something only with the buffer they came from. For writing, each function returns a
 * finished element as bytes, so structures are put together from the innermost part outwards.
 */
#include "core/firma/der.h"
#include "core/utils/caracteres.h"

#include <openssl/bn.h>

#include <QStringList>

#include <algorithm>
#include <memory>

DerNoValido::DerNoValido(const QString& mensaje) : std::runtime_error(mensaje.toStdString()) {}

namespace {

[[noreturn]] void fallar(const char* mensaje) {
    throw DerNoValido(QString::fromUtf8(mensaje));
}

quint8 byteEn(QByteArrayView bytes, qint64 posicion) {
    // The cast matters where char is signed: a byte such as 0x82 would otherwise turn negative and
    // spoil shifts and comparisons. Callers check the position first.
    return static_cast<quint8>(bytes[posicion]);
}

// One arc of an identifier. Arcs fit 64 bits nearly always; longer ones (UUID arcs) go on as
// a big number so the text stays exact.
class Arco {
public:
    void agregar(quint8 grupo) {
        // Another group needs seven more bits, so once any bit from 57 up is set the next step
        // would overflow 64 bits. The value moves to a big number just before that and stays
        // there.
        if (!grande_ && valor_ >> 57 != 0) {
            grande_.reset(BN_new());
            BN_set_word(grande_.get(), valor_);
        }
        if (grande_) {
            BN_lshift(grande_.get(), grande_.get(), 7);
            BN_add_word(grande_.get(), grupo);
        } else {
            valor_ = valor_ * 128 + grupo;
        }
    }

    // The first value holds the first two arcs.
    QString primeros() const {
        // The first two arcs are packed as 40 * first + second, and the first is at most 2. So 42
        // gives "1.2", and 96 is above 79 and gives "2.16". Only under 2 can the second arc pass
        // 39.
        const int primero = mayorQue(79) ? 2 : mayorQue(39) ? 1 : 0;
        if (!grande_) {
            return QStringLiteral("%1.%2").arg(primero).arg(valor_ - 40 * quint64(primero));
        }
        // Works on a duplicate because the subtraction changes its operand, and this method must
        // leave the arc as it was.
        std::unique_ptr<BIGNUM, decltype(&BN_free)> resto(BN_dup(grande_.get()), &BN_free);
        BN_sub_word(resto.get(), 40 * primero);
        return QString::number(primero) + u'.' + decimal(resto.get());
    }

    QString texto() const { return grande_ ? decimal(grande_.get()) : QString::number(valor_); }

private:
    // A big number exists only for values far above either limit, so its presence is answer
    // enough.
    bool mayorQue(quint64 limite) const { return grande_ || valor_ > limite; }

    static QString decimal(const BIGNUM* numero) {
        char* texto = BN_bn2dec(numero);
        const QString resultado = QString::fromLatin1(texto);
        // The text was allocated by OpenSSL and has to go back through its own release function.
        OPENSSL_free(texto);
        return resultado;
    }

    quint64 valor_ = 0;
    std::unique_ptr<BIGNUM, decltype(&BN_free)> grande_{nullptr, &BN_free};
};

// Expects digits only, within the text; derLeerHora checks that before calling. It reads four
// digits at most, so an int is enough.
int numero(QByteArrayView texto, qsizetype desde, qsizetype cifras) {
    int valor = 0;
    for (qsizetype i = desde; i < desde + cifras; ++i) {
        valor = valor * 10 + (texto[i] - '0');
    }
    return valor;
}

bool todoDigitos(QByteArrayView texto) {
    return std::all_of(texto.begin(), texto.end(), esDigitoAscii);
}

// Lengths under 128 take one byte. Longer ones take 0x80 plus the number of length bytes, then the
// length with the highest byte first: 300 becomes 82 01 2C.
QByteArray largo(qint64 largo) {
    if (largo < 128) {
        return QByteArray(1, char(largo));
    }
    QByteArray octetos;
    for (quint64 resto = quint64(largo); resto != 0; resto >>= 8) {
        octetos.prepend(char(resto & 0xFF));
    }
    return char(0x80 + octetos.size()) + octetos;
}

QByteArray juntar(const QList<QByteArray>& partes) {
    QByteArray todo;
    qsizetype total = 0;
    for (const QByteArray& parte : partes) {
        total += parte.size();
    }
    todo.reserve(total);
    for (const QByteArray& parte : partes) {
        todo += parte;
    }
    return todo;
}

// DER order of a SET: unsigned bytes, and a prefix before the longer encoding.
bool compararBytes(const QByteArray& a, const QByteArray& b) {
    // Without the unsigned comparison, bytes from 0x80 up would sort before 00 where char is
    // signed, and the SET would be out of order.
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(),
                                        [](char x, char y) { return quint8(x) < quint8(y); });
}

// Groups of seven bits, highest first, with the top bit set on all but the last: 113549 becomes 86
// F7 0D. The first group is made outside the loop so that zero still writes one byte.
void escribirBase128(QByteArray& destino, quint64 valor) {
    QByteArray grupos(1, char(valor & 0x7F));
    for (valor >>= 7; valor != 0; valor >>= 7) {
        grupos.prepend(char(0x80 | (valor & 0x7F)));
    }
    destino += grupos;
}

quint64 arcoDeTexto(const QString& texto) {
    bool bien = false;
    const quint64 valor = texto.toULongLong(&bien, 10);
    // The digit check is needed besides the conversion, which also accepts a plus sign and
    // surrounding spaces. A number over 64 bits fails the conversion itself.
    if (!bien || texto.isEmpty() ||
        !std::all_of(texto.begin(), texto.end(), [](QChar c) { return c >= u'0' && c <= u'9'; })) {
        throw std::invalid_argument("identificador no numérico");
    }
    return valor;
}

}  // namespace

Tlv derLeer(QByteArrayView bytes, qint64 posicion, std::optional<qint64> fin) {
    // A limit beyond the buffer is cut back to its size, so no read passes the end.
    const qint64 limite = std::min<qint64>(fin.value_or(bytes.size()), bytes.size());
    if (posicion < 0 || posicion > limite || limite - posicion < 2) {
        fallar("Datos incompletos.");
    }
    const quint8 etiqueta = byteEn(bytes, posicion);
    // Five low bits set announce a tag that goes on in further bytes; the other functions assume
    // one-byte tags.
    if ((etiqueta & 0x1F) == 0x1F) {
        fallar("Etiqueta no admitida.");
    }
    const quint8 primero = byteEn(bytes, posicion + 1);
    // 0x80 means a length closed by an end marker, a form that DER does not have.
    if (primero == 0x80) {
        fallar("Largo indefinido no admitido.");
    }
    qint64 contenido = posicion + 2;
    quint64 largo = primero;
    if (primero & 0x80) {
        // The low seven bits tell how many length bytes follow. Four at most are taken, so the
        // value fits easily: 82 04 00 gives 4 and then 1024.
        const int octetos = primero & 0x7F;
        if (octetos > 4 || octetos > limite - contenido) {
            fallar("Largo no válido.");
        }
        largo = 0;
        for (int i = 0; i < octetos; ++i) {
            largo = largo << 8 | byteEn(bytes, contenido + i);
        }
        contenido += octetos;
    }
    // Compared with what is left, so no position is ever added past the limit.
    if (largo > quint64(limite - contenido)) {
        fallar("Datos incompletos.");
    }
    return Tlv(etiqueta, posicion, contenido, contenido + qint64(largo));
}

// Each child is read with the parent's end as its limit, so one that runs past it throws instead
// of reaching into the next element. An empty parent gives an empty list. Every child takes at
// least two bytes, so the loop always advances.
QList<Tlv> derHijos(QByteArrayView bytes, const Tlv& padre) {
    QList<Tlv> hijos;
    for (qint64 posicion = padre.contenido(); posicion < padre.fin();) {
        hijos.append(derLeer(bytes, posicion, padre.fin()));
        posicion = hijos.constLast().fin();
    }
    return hijos;
}

// Takes an optional so that the result of derHijo can be passed straight in: a missing child and
// one with the wrong tag fail alike.
Tlv derExigir(const std::optional<Tlv>& tlv, int etiqueta) {
    if (!tlv || tlv->etiqueta() != etiqueta) {
        fallar("Estructura inesperada.");
    }
    return *tlv;
}

std::optional<Tlv> derHijo(const QList<Tlv>& hijos, qsizetype indice) {
    if (indice < 0 || indice >= hijos.size()) {
        return std::nullopt;
    }
    return hijos[indice];
}

// The content without its header. The view borrows from the buffer and must not outlive it.
QByteArrayView derValor(QByteArrayView bytes, const Tlv& tlv) {
    return bytes.sliced(tlv.contenido(), tlv.fin() - tlv.contenido());
}

// The complete element, tag and length included, for copying or comparing it as encoded.
QByteArrayView derEntero(QByteArrayView bytes, const Tlv& tlv) {
    return bytes.sliced(tlv.inicio(), tlv.fin() - tlv.inicio());
}

QString derLeerOid(QByteArrayView bytes, const Tlv& tlv) {
    if (tlv.etiqueta() != 0x06) {
        fallar("Estructura inesperada.");
    }
    QStringList arcos;
    Arco arco;
    // Bytes of an unfinished last arc are dropped.
    for (const char c : derValor(bytes, tlv)) {
        arco.agregar(quint8(c) & 0x7F);
        // A byte without the top bit closes an arc. For 2A 86 48 the first byte gives "1.2" and
        // the other two give 6 * 128 + 72, so the text is "1.2.840".
        if ((quint8(c) & 0x80) == 0) {
            arcos.append(arcos.isEmpty() ? arco.primeros() : arco.texto());
            arco = Arco();
        }
    }
    // Reached when the content is empty or when its bytes all have the top bit set, so that no arc
    // was closed.
    if (arcos.isEmpty()) {
        fallar("Identificador vacío.");
    }
    return arcos.join(u'.');
}

QString derLeerTexto(QByteArrayView bytes, const Tlv& tlv) {
    const QByteArrayView valor = derValor(bytes, tlv);
    switch (tlv.etiqueta()) {
        case 0x1E:
            // Two bytes per character, high byte first: 00 41 is "A". Content of odd length cannot
            // be read that way and goes on to the UTF-8 reading at the end.
            if (valor.size() % 2 == 0) {
                QString texto(valor.size() / 2, Qt::Uninitialized);
                for (qsizetype i = 0; i < texto.size(); ++i) {
                    texto[i] =
                        QChar(char16_t(quint8(valor[2 * i]) << 8 | quint8(valor[2 * i + 1])));
                }
                return texto;
            }
            break;
        case 0x13:
        case 0x14:
        case 0x16:
            return QString::fromLatin1(valor);
    }
    return QString::fromUtf8(valor);
}

QDateTime derLeerHora(QByteArrayView bytes, const Tlv& tlv) {
    const QByteArrayView texto = derValor(bytes, tlv);
    // Tag 0x17 is UTCTime, with two digits for the year; 0x18 is GeneralizedTime, with four. The
    // final Z is required, so times with an offset are refused.
    const qsizetype cifrasDelAno = tlv.etiqueta() == 0x17 ? 2 : 4;
    if ((tlv.etiqueta() != 0x17 && tlv.etiqueta() != 0x18) || texto.isEmpty() ||
        texto.back() != 'Z') {
        fallar("Fecha no admitida.");
    }
    // Year, month, day, hour and minute; then optional seconds; then, in a GeneralizedTime
    // only, an optional fraction that is ignored.
    const qsizetype base = cifrasDelAno + 8;
    QByteArrayView resto = texto.chopped(1);
    if (resto.size() < base || !todoDigitos(resto.first(base))) {
        fallar("Fecha no admitida.");
    }
    resto = resto.sliced(base);
    int segundos = 0;
    if (resto.size() >= 2 && esDigitoAscii(resto[0]) && esDigitoAscii(resto[1])) {
        segundos = numero(resto, 0, 2);
        resto = resto.sliced(2);
    }
    const bool fraccion =
        cifrasDelAno == 4 && resto.size() >= 2 && resto[0] == '.' && todoDigitos(resto.sliced(1));
    if (!resto.isEmpty() && !fraccion) {
        fallar("Fecha no admitida.");
    }
    int ano = numero(texto, 0, cifrasDelAno);
    if (cifrasDelAno == 2) {
        // Two-digit years run from 1950 to 2049: 50 becomes 1950 and 49 becomes 2049.
        ano += ano > 49 ? 1900 : 2000;
    }
    const int mes = numero(texto, cifrasDelAno, 2);
    const int dia = numero(texto, cifrasDelAno + 2, 2);
    const int hora = numero(texto, cifrasDelAno + 4, 2);
    const int minuto = numero(texto, cifrasDelAno + 6, 2);
    // Fields out of their range carry into the next unit, as a calendar adds them.
    return QDateTime(QDate(ano, 1, 1), QTime(0, 0), Qt::UTC)
        .addMonths(mes - 1)
        .addDays(dia - 1)
        .addSecs(qint64(hora) * 3600 + qint64(minuto) * 60 + segundos);
}

QByteArray derTlv(int etiqueta, QByteArrayView contenido) {
    QByteArray elemento(1, char(etiqueta));
    elemento += largo(contenido.size());
    elemento += contenido;
    return elemento;
}

QByteArray derSecuencia(const QList<QByteArray>& partes) {
    return derTlv(0x30, juntar(partes));
}

// Sorts a copy, so the order in which callers list the parts does not affect the encoding.
QByteArray derConjunto(const QList<QByteArray>& partes) {
    QList<QByteArray> ordenadas = partes;
    std::stable_sort(ordenadas.begin(), ordenadas.end(), compararBytes);
    return derTlv(0x31, juntar(ordenadas));
}

QByteArray derOcteto(QByteArrayView bytes) {
    return derTlv(0x04, bytes);
}

QByteArray derOid(const QString& oid) {
    const QStringList piezas = oid.split(u'.');
    if (piezas.size() < 2) {
        throw std::invalid_argument("identificador con menos de dos arcos");
    }
    QByteArray contenido;
    // The first two arcs share one value, the reverse of what primeros undoes: "2.16" gives 2 * 40
    // + 16 = 96, a single byte 60.
    escribirBase128(contenido, arcoDeTexto(piezas[0]) * 40 + arcoDeTexto(piezas[1]));
    for (qsizetype i = 2; i < piezas.size(); ++i) {
        escribirBase128(contenido, arcoDeTexto(piezas[i]));
    }
    return derTlv(0x06, contenido);
}

QByteArray derNulo() {
    // The size is given because the second byte is zero and would otherwise end the text.
    return QByteArray("\x05\x00", 2);
}

QByteArray derEnteroPequeno() {
    // The INTEGER 1, which armarCms writes as the version of both of its structures.
    return QByteArray("\x02\x01\x01", 3);
}

// The content is written as given, so it must already be a proper INTEGER body, with its 00 in
// front if it needs one.
QByteArray derEnteroCrudo(QByteArrayView contenido) {
    return derTlv(0x02, contenido);
}

// The constructed context tag [0], used in the signature around both the certificates and the
// signed data.
QByteArray derContexto(QByteArrayView contenido) {
    return derTlv(0xA0, contenido);
}

QByteArray derAlgoritmo(const QString& oid) {
    return derSecuencia({derOid(oid), derNulo()});
}
