/*
 * Reads one DER-encoded X.509 certificate into an object with its names, dates, key and usages.
 * Everything happens in leer, which walks the nested elements, throws DerNoValido when a required
 * one is missing or has another tag, and returns the object only when complete. Elements are kept
 * as positions, not bytes, so each must be read against the buffer it was found in; the RSA key
 * has a buffer of its own. The remaining methods only derive texts and answers from the stored
 * fields.
 */
#include "core/firma/certificado.h"

#include <openssl/bn.h>

#include <QStringList>

#include <algorithm>
#include <memory>

namespace {

// Whole tag bytes, with class and constructed bits included: 0xA0 is the context tag [0] around
// the version and 0xA3 the context tag [3] around the extensions.
constexpr int kEntero = 0x02;
constexpr int kBits = 0x03;
constexpr int kOcteto = 0x04;
constexpr int kSecuencia = 0x30;
constexpr int kVersion = 0xA0;
constexpr int kExtensiones = 0xA3;

const char* const kUsoDeLlave = "2.5.29.15";

// Attribute types kept in the name maps.
QString nombreCorto(const QString& oid) {
    static const QHash<QString, QString> tabla = {
        {"2.5.4.3", "CN"}, {"2.5.4.4", "SN"},  {"2.5.4.5", "serialNumber"}, {"2.5.4.6", "C"},
        {"2.5.4.10", "O"}, {"2.5.4.11", "OU"}, {"2.5.4.42", "GN"},
    };
    // An unlisted type gives an empty string, which nombre takes as the sign to skip the
    // attribute.
    return tabla.value(oid);
}

// Attribute types written by name in RFC 4514 text; any other goes as its OID.
QString nombreRfc4514(const QString& oid) {
    static const QHash<QString, QString> tabla = {
        {"2.5.4.3", "CN"},
        {"2.5.4.5", "serialNumber"},
        {"2.5.4.6", "C"},
        {"2.5.4.7", "L"},
        {"2.5.4.8", "ST"},
        {"2.5.4.9", "STREET"},
        {"2.5.4.10", "O"},
        {"2.5.4.11", "OU"},
        {"0.9.2342.19200300.100.1.1", "UID"},
        {"0.9.2342.19200300.100.1.25", "DC"},
        {"1.2.840.113549.1.9.1", "emailAddress"},
    };
    // Empty for an unlisted type; rfc4514 then writes the identifier and the value in hexadecimal.
    return tabla.value(oid);
}

// Removes the 00 that DER puts before a number whose top bit is set: 00 C1 becomes C1. The last
// byte is kept even when zero, so the number zero stays one byte, and empty input stays empty.
QByteArray sinCeros(QByteArrayView bytes) {
    qsizetype inicio = 0;
    while (inicio < bytes.size() - 1 && bytes[inicio] == 0) {
        ++inicio;
    }
    return bytes.sliced(inicio).toByteArray();
}

// The value is still a pair of positions in the certificate's bytes, decoded later in the way each
// caller needs.
struct Atributo {
    QString oid;
    Tlv valor;
};

// The AttributeTypeAndValues of one RDN that have at least two children, in encoded order.
// Tags of RDNs and attributes are not examined.
QList<Atributo> atributos(QByteArrayView bytes, const Tlv& rdn) {
    QList<Atributo> lista;
    for (const Tlv& par : derHijos(bytes, rdn)) {
        const QList<Tlv> partes = derHijos(bytes, par);
        if (partes.size() >= 2) {
            // The first child must be an identifier: derLeerOid throws on another tag, and that
            // ends the whole reading.
            lista.append(Atributo{derLeerOid(bytes, partes[0]), partes[1]});
        }
    }
    return lista;
}

// The first occurrence of each kept type wins.
CertificadoFirma::Nombre nombre(QByteArrayView bytes, const Tlv& elemento) {
    CertificadoFirma::Nombre mapa;
    for (const Tlv& rdn : derHijos(bytes, elemento)) {
        for (const Atributo& atributo : atributos(bytes, rdn)) {
            const QString corto = nombreCorto(atributo.oid);
            // Presence is what counts, so a first value that is empty still keeps later ones of
            // its type out.
            if (!corto.isEmpty() && !mapa.contains(corto)) {
                mapa.insert(corto, derLeerTexto(bytes, atributo.valor).trimmed());
            }
        }
    }
    return mapa;
}

// Puts a backslash before the special characters anywhere, before a space or # at the start and
// before a space at the end. A value that is one single space is both first and last but gets one
// backslash. At worst every character is escaped, hence the double reserve.
QString escaparRfc4514(const QString& valor) {
    static const QString especiales = QStringLiteral(",+\"\\<>;");
    QString escrito;
    escrito.reserve(valor.size() * 2);
    for (qsizetype i = 0; i < valor.size(); ++i) {
        const QChar c = valor[i];
        const bool primero = i == 0;
        const bool ultimo = i == valor.size() - 1;
        if (especiales.contains(c) || (primero && (c == u' ' || c == u'#')) ||
            (ultimo && c == u' ')) {
            escrito += u'\\';
        }
        escrito += c;
    }
    return escrito;
}

// RDNs last first, joined with ","; the entries of one RDN joined with "+" in encoded order.
// An RDN without a usable entry still takes its (empty) place.
QString rfc4514(QByteArrayView bytes, const Tlv& elemento) {
    QStringList rdns;
    for (const Tlv& rdn : derHijos(bytes, elemento)) {
        QStringList entradas;
        for (const Atributo& atributo : atributos(bytes, rdn)) {
            const QString corto = nombreRfc4514(atributo.oid);
            if (!corto.isEmpty()) {
                entradas.append(corto + u'=' + escaparRfc4514(derLeerTexto(bytes, atributo.valor)));
            } else {
                // The hexadecimal form covers the whole element, tag and length included: a
                // UTF8String "A" is written as #0c0141.
                const QByteArray hex = derEntero(bytes, atributo.valor).toByteArray().toHex();
                entradas.append(atributo.oid + QStringLiteral("=#") + QString::fromLatin1(hex));
            }
        }
        rdns.prepend(entradas.join(u'+'));
    }
    return rdns.join(u',');
}

// The keyUsage flags from the extension's value: an OCTET STRING holding a BIT STRING.
UsosDeLaLlave usosDe(QByteArrayView bytes, const QList<Tlv>& extension) {
    // The value is taken as the last child because an optional critical flag may stand between the
    // identifier and it.
    const Tlv octeto = derExigir(extension.constLast(), kOcteto);
    const Tlv bits = derExigir(derLeer(bytes, octeto.contenido(), octeto.fin()), kBits);
    const QByteArrayView c = derValor(bytes, bits);
    // Byte 0 of a BIT STRING counts the unused bits, so the flags begin at byte 1. Content 06 C0
    // sets both usages, 07 80 only firmaDigital; content without a flag byte sets neither.
    const quint8 banderas = c.size() >= 2 ? quint8(c[1]) : 0;
    return UsosDeLaLlave{(banderas & 0x80) != 0, (banderas & 0x40) != 0};
}

}  // namespace

CertificadoFirma CertificadoFirma::leer(const QByteArray& bytes) {
    CertificadoFirma c;
    c.der_ = bytes;
    // The view looks into the object's own copy, so der_ must not change while the positions below
    // are in use.
    const QByteArrayView b = c.der_;

    const Tlv certificado = derExigir(derLeer(b, 0), kSecuencia);
    const Tlv tbs = derExigir(derHijo(derHijos(b, certificado), 0), kSecuencia);
    const QList<Tlv> t = derHijos(b, tbs);
    // The version is optional and moves everything after it. With it the serial is child 1, the
    // issuer 3 and the key 6; without it they are 0, 2 and 5. Child o + 1, the signature
    // algorithm, is not read.
    const qsizetype o = !t.isEmpty() && t[0].etiqueta() == kVersion ? 1 : 0;

    const Tlv serie = derExigir(derHijo(t, o), kEntero);
    const Tlv emisor = derExigir(derHijo(t, o + 2), kSecuencia);
    const Tlv vigencia = derExigir(derHijo(t, o + 3), kSecuencia);
    const QList<Tlv> fechas = derHijos(b, vigencia);
    const Tlv sujeto = derExigir(derHijo(t, o + 4), kSecuencia);
    const Tlv llave = derExigir(derHijo(t, o + 5), kSecuencia);
    // Checked here because both dates are taken further down by index, without another test.
    if (fechas.size() != 2) {
        throw DerNoValido(QStringLiteral("Vigencia no válida."));
    }

    const QList<Tlv> partesDeLlave = derHijos(b, llave);
    const Tlv algoritmo = derExigir(derHijo(partesDeLlave, 0), kSecuencia);
    // An empty algorithm identifier has no OID to read: "Estructura inesperada." as well.
    const Tlv oid = derExigir(derHijo(derHijos(b, algoritmo), 0), 0x06);
    c.esRsa_ = derLeerOid(b, oid) == QLatin1String(kOidRsa);
    // Another kind of key is not an error: modulo_ and exponente_ just stay absent. They also stay
    // absent for an RSA key element with fewer than two children, so callers have to test them.
    if (c.esRsa_ && partesDeLlave.size() >= 2) {
        const Tlv cadena = derExigir(partesDeLlave[1], kBits);
        // Past the count of unused bits; an empty BIT STRING leaves nothing to read.
        const QByteArrayView bits = derValor(b, cadena);
        const QByteArray publica = bits.sliced(std::min<qsizetype>(1, bits.size())).toByteArray();
        // From here to the exponent, positions refer to publica and not to b.
        const Tlv rsa = derExigir(derLeer(publica, 0), kSecuencia);
        const QList<Tlv> numeros = derHijos(publica, rsa);
        const Tlv modulo = derExigir(derHijo(numeros, 0), kEntero);
        const Tlv exponente = derExigir(derHijo(numeros, 1), kEntero);
        // The modulus of a 2048-bit key is usually encoded in 257 bytes, the first being 00, and
        // is stored as 256.
        c.modulo_ = sinCeros(derValor(publica, modulo));
        c.exponente_ = sinCeros(derValor(publica, exponente));
    }

    // Optional fields may stand between the key and the extensions, so the extensions are found by
    // tag and not by index.
    for (qsizetype i = o + 6; i < t.size(); ++i) {
        if (t[i].etiqueta() != kExtensiones) {
            continue;
        }
        const Tlv lista = derExigir(derHijo(derHijos(b, t[i]), 0), kSecuencia);
        for (const Tlv& extension : derHijos(b, lista)) {
            const QList<Tlv> partes = derHijos(b, extension);
            if (partes.isEmpty() || derLeerOid(b, partes[0]) != QLatin1String(kUsoDeLlave)) {
                continue;
            }
            // If the extension appears more than once, the last one read stays.
            c.usos_ = usosDe(b, partes);
        }
    }

    c.serie_ = derValor(b, serie).toByteArray();
    // Stored with tag and length, since armarCms copies these names unchanged into the signature.
    c.emisorDer_ = derEntero(b, emisor).toByteArray();
    c.sujetoDer_ = derEntero(b, sujeto).toByteArray();
    c.sujeto_ = nombre(b, sujeto);
    c.emisor_ = nombre(b, emisor);
    c.desde_ = derLeerHora(b, fechas[0]);
    c.hasta_ = derLeerHora(b, fechas[1]);
    c.emisorRfc4514_ = rfc4514(b, emisor);
    return c;
}

QString CertificadoFirma::titular() const {
    const QString cn = sujeto_.value(QStringLiteral("CN"));
    // An empty CN counts as missing here, unlike in entidad. With only one of GN and SN present,
    // no separating space is written.
    if (!cn.isEmpty()) {
        return cn;
    }
    QStringList partes;
    for (const QString& corto : {QStringLiteral("GN"), QStringLiteral("SN")}) {
        if (sujeto_.contains(corto)) {
            partes.append(sujeto_.value(corto));
        }
    }
    const QString nombre = partes.join(u' ');
    return nombre.isEmpty() ? QStringLiteral("Sin nombre") : nombre;
}

QString CertificadoFirma::entidad() const {
    for (const QString& corto : {QStringLiteral("CN"), QStringLiteral("O")}) {
        if (emisor_.contains(corto)) {
            return emisor_.value(corto);
        }
    }
    return QStringLiteral("Entidad sin nombre");
}

std::optional<QString> CertificadoFirma::documento() const {
    const auto it = sujeto_.constFind(QStringLiteral("serialNumber"));
    // A serialNumber that is present but empty gives an empty string, not an absent value.
    if (it == sujeto_.constEnd()) {
        return std::nullopt;
    }
    return *it;
}

QString CertificadoFirma::serieDecimal() const {
    // The bytes are read as big-endian without a sign, so a leading 00 changes nothing: both 00 FF
    // and FF give "255".
    std::unique_ptr<BIGNUM, decltype(&BN_free)> numero(
        BN_bin2bn(reinterpret_cast<const unsigned char*>(serie_.constData()), int(serie_.size()),
                  nullptr),
        &BN_free);
    char* texto = BN_bn2dec(numero.get());
    const QString decimal = QString::fromLatin1(texto);
    OPENSSL_free(texto);
    return decimal;
}

bool CertificadoFirma::hechoPorCualquiera() const {
    // Compares bytes, not text: the same name written with two different string types counts as
    // two names.
    return emisorDer_ == sujetoDer_;
}
