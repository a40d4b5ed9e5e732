#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>
#include <stdexcept>

// The definite-length, low-tag-number subset of ASN.1 DER that the signature code reads and
// writes. Readers locate elements by position in the caller's bytes and copy nothing until a
// value is asked for; writers build each element as a new byte array from encoded parts.

// The algorithm identifier of RSA keys and signatures.
inline constexpr char kOidRsa[] = "1.2.840.113549.1.1.1";

// Every reading failure. Its text is the Spanish sentence alone.
class DerNoValido : public std::runtime_error {
public:
    explicit DerNoValido(const QString& mensaje);

    QString mensaje() const { return QString::fromUtf8(what()); }
};

// One element inside a byte array: the tag byte and three positions relative to the start of
// that array. It holds no bytes and means something only together with the array it was read
// from.
class Tlv {
public:
    Tlv(int etiqueta, qint64 inicio, qint64 contenido, qint64 fin)
        : etiqueta_(etiqueta), inicio_(inicio), contenido_(contenido), fin_(fin) {}

    // The tag byte as read: class, constructed bit and tag number together.
    int etiqueta() const { return etiqueta_; }
    // Position of the tag byte.
    qint64 inicio() const { return inicio_; }
    // Position of the first content byte.
    qint64 contenido() const { return contenido_; }
    // Position just past the last content byte.
    qint64 fin() const { return fin_; }

    bool operator==(const Tlv&) const = default;

private:
    int etiqueta_;
    qint64 inicio_;
    qint64 contenido_;
    qint64 fin_;
};

// The element whose tag byte is at `posicion`; its content must end at or before `fin`
// (default: the end of the bytes). Bytes after the element are left alone.
Tlv derLeer(QByteArrayView bytes, qint64 posicion, std::optional<qint64> fin = std::nullopt);
// The children that exactly tile the parent's content, in order. The parent's tag is not
// examined.
QList<Tlv> derHijos(QByteArrayView bytes, const Tlv& padre);
// The element when it is there and carries `etiqueta`; else "Estructura inesperada.".
Tlv derExigir(const std::optional<Tlv>& tlv, int etiqueta);
// The content bytes, as a view into `bytes`.
QByteArrayView derValor(QByteArrayView bytes, const Tlv& tlv);
// The whole element (tag, length octets and content), as a view into `bytes`.
QByteArrayView derEntero(QByteArrayView bytes, const Tlv& tlv);
// An OBJECT IDENTIFIER as dotted decimal text.
QString derLeerOid(QByteArrayView bytes, const Tlv& tlv);
// The value of a string element as text; never fails.
QString derLeerTexto(QByteArrayView bytes, const Tlv& tlv);
// A UTCTime or GeneralizedTime as an instant in UTC.
QDateTime derLeerHora(QByteArrayView bytes, const Tlv& tlv);

// The child at `indice`, or nothing past the end (for `derExigir`).
std::optional<Tlv> derHijo(const QList<Tlv>& hijos, qsizetype indice);

// Tag byte, DER length and content.
QByteArray derTlv(int etiqueta, QByteArrayView contenido);
// SEQUENCE of the parts in the given order.
QByteArray derSecuencia(const QList<QByteArray>& partes);
// SET of the parts in DER order; the list passed in is not reordered.
QByteArray derConjunto(const QList<QByteArray>& partes);
QByteArray derOcteto(QByteArrayView bytes);
// Throws std::invalid_argument for text that is not dotted decimal numbers.
QByteArray derOid(const QString& oid);
QByteArray derNulo();
// The INTEGER 1.
QByteArray derEnteroPequeno();
// An INTEGER around the content exactly as passed.
QByteArray derEnteroCrudo(QByteArrayView contenido);
// Context-specific constructed [0] around the content.
QByteArray derContexto(QByteArrayView contenido);
// An AlgorithmIdentifier with explicit NULL parameters.
QByteArray derAlgoritmo(const QString& oid);
