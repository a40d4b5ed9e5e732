/*
 * Pins down the DER reader and writers with tables of hex input and the expected value or error
 * text. Reading goes from derLeer, which gives an element's positions, to derHijos and the typed
 * readers, which take the same buffer plus those positions. Writers return complete elements that
 * can be nested in one another. The last test closes the circle by reading back what the writers
 * made.
 */
#include "core/firma/der.h"

#include "apoyo_de_firma.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

// Gives the text of a DerNoValido, or an empty string when the action ends normally, which is how
// the tables tell a value from a failure. Other exceptions pass through and fail the test.
QString mensajeDe(const std::function<void()>& accion) {
    try {
        accion();
    } catch (const DerNoValido& e) {
        return e.mensaje();
    }
    return QString();
}

}  // namespace

TEST(Der, CabecerasYSusRechazos) {
    // `leer` checks only the element's own header and extent; `hijos` also parses its content.
    // 3003020201 shows the gap: the outer three bytes are all there, but the child inside
    // announces two bytes and has one.
    enum class Paso { leer, hijos };
    struct Caso {
        const char* bytes;
        Paso paso;
        // Where reading must stop, when that is before the end of the buffer. 04024142 takes four
        // bytes, so a limit of 3 fails and 4 passes.
        std::optional<qint64> fin;
        const char* mensaje;  // empty: it reads
    };
    // A length longer than needed is accepted (81 05), but five length octets are refused even
    // when they add up to 5. Length octets that are cut short give "Largo no válido.", while a
    // readable length that runs past the data gives "Datos incompletos.". The low five bits of 1F
    // announce a multi-byte tag.
    const Caso casos[] = {
        {"3000", Paso::hijos, {}, ""},
        {"0481050102030405", Paso::leer, {}, ""},
        {"048500000000050102030405", Paso::leer, {}, "Largo no válido."},
        {"048201", Paso::leer, {}, "Largo no válido."},
        {"0480", Paso::leer, {}, "Largo indefinido no admitido."},
        {"1F0100", Paso::leer, {}, "Etiqueta no admitida."},
        {"30030201", Paso::leer, {}, "Datos incompletos."},
        {"3003020201", Paso::leer, {}, ""},
        {"3003020201", Paso::hijos, {}, "Datos incompletos."},
        // Length octets that announce 4 GiB.
        {"0484FFFFFFFF", Paso::leer, {}, "Datos incompletos."},
        {"04", Paso::leer, {}, "Datos incompletos."},
        {"", Paso::leer, {}, "Datos incompletos."},
        {"04024142", Paso::leer, 3, "Datos incompletos."},
        {"04024142", Paso::leer, 4, ""},
        // A lone byte after the last child is no header.
        {"3004040141"
         "00",
         Paso::hijos,
         {},
         "Datos incompletos."},
        {"3006040141"
         "1F0100",
         Paso::hijos,
         {},
         "Etiqueta no admitida."},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.bytes);
        const QByteArray bytes = hex(c.bytes);
        const QString mensaje = mensajeDe([&] {
            const Tlv tlv = derLeer(bytes, 0, c.fin);
            if (c.paso == Paso::hijos) {
                derHijos(bytes, tlv);
            }
        });
        EXPECT_EQ(texto(mensaje), c.mensaje);
    }
}

TEST(Der, PosicionesDeLoLeido) {
    const QByteArray vacio = hex("3000");
    // The numbers are tag, start of the header, start of the content and end, the end being one
    // past the last byte.
    EXPECT_EQ(derLeer(vacio, 0), Tlv(0x30, 0, 2, 2));
    EXPECT_TRUE(derHijos(vacio, derLeer(vacio, 0)).isEmpty());

    // Non-minimal length; the trailing byte is left alone.
    const QByteArray largo = hex("0481050102030405FF");
    EXPECT_EQ(derLeer(largo, 0), Tlv(0x04, 0, 3, 8));

    const QByteArray secuencia =
        hex("3007020105"
            "31020500");
    const Tlv padre = derLeer(secuencia, 0);
    // Positions count from the start of the buffer, not of the parent, so the same `secuencia` is
    // passed at every level. 02 01 05 sits at 2 to 5, and 31 02 05 00 at 5 to 9 with its content
    // from 7.
    EXPECT_EQ(derHijos(secuencia, padre), (QList<Tlv>{Tlv(0x02, 2, 4, 5), Tlv(0x31, 5, 7, 9)}));
    const Tlv conjunto = derHijos(secuencia, padre)[1];
    EXPECT_EQ(derHijos(secuencia, conjunto), QList<Tlv>{Tlv(0x05, 7, 9, 9)});
    EXPECT_EQ(derLeer(secuencia, 5), conjunto);

    // Views into the caller's bytes, not copies.
    const QByteArrayView valor = derValor(secuencia, conjunto);
    const QByteArrayView entero = derEntero(secuencia, conjunto);
    EXPECT_EQ(valor.data(), secuencia.constData() + 7);
    EXPECT_EQ(valor.size(), 2);
    EXPECT_EQ(entero.data(), secuencia.constData() + 5);
    EXPECT_EQ(entero.toByteArray(), hex("31020500"));

    // derExigir hands back the element it checked. A missing element and a wrong tag give the same
    // error, so the nullopt that derHijo returns for an index out of range can go straight into
    // it.
    EXPECT_EQ(derExigir(conjunto, 0x31), conjunto);
    EXPECT_EQ(texto(mensajeDe([&] { derExigir(conjunto, 0x30); })), "Estructura inesperada.");
    EXPECT_EQ(texto(mensajeDe([] { derExigir(std::nullopt, 0x30); })), "Estructura inesperada.");
    EXPECT_EQ(derHijo(derHijos(secuencia, padre), 2), std::nullopt);
}

TEST(Der, Identificadores) {
    struct Caso {
        const char* elemento;
        const char* oid;  // or the message
    };
    // The first number packs two arcs: 0x2A is 42, read as 1.2. 88 37 is 8 * 128 + 55 = 1079, and
    // less 80 that gives 2.999. With no finished number at all, as in 060188, the identifier
    // counts as empty.
    const Caso casos[] = {
        {"06092A864886F70D010101", "1.2.840.113549.1.1.1"},
        {"0603551D0F", "2.5.29.15"},
        {"06028837", "2.999"},
        {"060100", "0.0"},
        {"060128", "1.0"},
        // The unfinished last arc is dropped.
        {"06032A0388", "1.2.3"},
        // An arc beyond 64 bits.
        {"06146983F09DA7EBCFDEE0C7A1A7B2C0948CC8F9D776",
         "2.25.329800735698586629295641978511506172918"},
        {"0600", "Identificador vacío."},
        {"060188", "Identificador vacío."},
        {"04012A", "Estructura inesperada."},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.elemento);
        const QByteArray bytes = hex(c.elemento);
        QString leido;
        const QString mensaje = mensajeDe([&] { leido = derLeerOid(bytes, derLeer(bytes, 0)); });
        EXPECT_EQ(texto(mensaje.isEmpty() ? leido : mensaje), c.oid);
    }
}

TEST(Der, Horas) {
    struct Caso {
        int etiqueta;
        const char* valor;
        const char* instante;  // ISO in UTC, or the message
    };
    // Two-digit years turn at 50: 49 is 2049 and 50 is 1950. Fractions are allowed only under tag
    // 0x18 and are dropped, so 1234.5 does not become 30 seconds. 240230246000Z carries step by
    // step: 30 February is 1 March, hour 24 is 2 March, minute 60 is 01:00. Both tags need the
    // final Z.
    const Caso casos[] = {
        {0x17, "491231235959Z", "2049-12-31T23:59:59Z"},
        {0x17, "500101000000Z", "1950-01-01T00:00:00Z"},
        {0x17, "2301011200Z", "2023-01-01T12:00:00Z"},
        {0x18, "20240229123456.789Z", "2024-02-29T12:34:56Z"},
        {0x18, "202402291234Z", "2024-02-29T12:34:00Z"},
        {0x18, "202402291234.5Z", "2024-02-29T12:34:00Z"},
        // Fields beyond their range carry into the next unit.
        {0x18, "20241301000000Z", "2025-01-01T00:00:00Z"},
        {0x17, "240230246000Z", "2024-03-02T01:00:00Z"},
        {0x17, "491231235959+0500", "Fecha no admitida."},
        {0x17, "491231235959", "Fecha no admitida."},
        {0x17, "4912312359590Z", "Fecha no admitida."},
        {0x17, "491231235959.5Z", "Fecha no admitida."},
        {0x17, "20491231235959Z", "Fecha no admitida."},
        {0x18, "20240229123456.Z", "Fecha no admitida."},
        {0x18, "2024022912345aZ", "Fecha no admitida."},
        {0x17, "Z", "Fecha no admitida."},
        {0x04, "491231235959Z", "Fecha no admitida."},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.valor);
        const QByteArray bytes = derTlv(c.etiqueta, QByteArray(c.valor));
        QString leido;
        const QString mensaje = mensajeDe([&] {
            const QDateTime hora = derLeerHora(bytes, derLeer(bytes, 0));
            EXPECT_EQ(hora.timeSpec(), Qt::UTC);
            leido = hora.toString(Qt::ISODate);
        });
        EXPECT_EQ(texto(mensaje.isEmpty() ? leido : mensaje), c.instante);
    }
}

TEST(Der, Textos) {
    struct Caso {
        int etiqueta;
        const char* contenido;
        QString texto;
    };
    // 0x1E holds two bytes per character, high byte first. Tags 0x13, 0x14 and 0x16 take F1 as ñ,
    // one byte per character. Other tags are read as UTF-8, where an invalid byte becomes U+FFFD
    // instead of an error.
    const Caso casos[] = {
        {0x1E, "004100F1", QStringLiteral("Añ")},
        // Odd length: read as UTF-8.
        {0x1E, "41C3B1", QStringLiteral("Añ")},
        {0x13, "41F1", QStringLiteral("Añ")},
        {0x14, "F1", QStringLiteral("ñ")},
        {0x16, "F1", QStringLiteral("ñ")},
        {0x0C, "41C3B1", QStringLiteral("Añ")},
        {0x0C, "41FF", QStringLiteral("A\uFFFD")},
        {0x04, "C3B1", QStringLiteral("ñ")},
        {0x0C, "", QString()},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.contenido);
        const QByteArray bytes = derTlv(c.etiqueta, hex(c.contenido));
        EXPECT_EQ(derLeerTexto(bytes, derLeer(bytes, 0)), c.texto);
    }
}

TEST(Der, Escritores) {
    struct Caso {
        const char* nombre;
        QByteArray escrito;
        const char* esperado;
    };
    // The sets come out sorted by encoded bytes, whatever the order given: 30 03 goes before 31
    // 00, and 04 01 before 04 02. In the OID with a zero arc, 0 still takes one byte and 128 takes
    // two, 81 00.
    const Caso casos[] = {
        {"oid datos", derOid("1.2.840.113549.1.7.1"), "06092A864886F70D010701"},
        {"oid sha-256", derOid("2.16.840.1.101.3.4.2.1"), "0609608648016503040201"},
        {"oid arco 0", derOid("1.2.0.128"), "06042A008100"},
        {"algoritmo", derAlgoritmo("1.2.840.113549.1.1.1"), "300D06092A864886F70D0101010500"},
        {"nulo", derNulo(), "0500"},
        {"entero 1", derEnteroPequeno(), "020101"},
        {"entero crudo", derEnteroCrudo(hex("00FF")), "020200FF"},
        {"contexto", derContexto(hex("020101")), "A003020101"},
        {"octetos", derOcteto(hex("4142")), "04024142"},
        {"secuencia", derSecuencia({hex("3100"), hex("020105")}), "30053100020105"},
        {"conjunto", derConjunto({hex("3100"), hex("3003020105")}),
         "31073003020105"
         "3100"},
        {"conjunto prefijo", derConjunto({hex("04024142"), hex("040141")}),
         "3107040141"
         "04024142"},
        {"conjunto vacio", derConjunto({}), "3100"},
        {"largo 0", derTlv(0x04, {}), "0400"},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nombre);
        EXPECT_EQ(c.escrito.toHex().toUpper().toStdString(), c.esperado);
    }

    struct Largo {
        qsizetype contenido;
        const char* octetos;
    };
    // Values on both sides of each change in length form: up to 127 a single octet, then 0x80 plus
    // the number of octets that follow. 65536 needs three, 01 00 00.
    const Largo largos[] = {
        {127, "7F"}, {128, "8180"}, {255, "81FF"}, {256, "820100"}, {65536, "83010000"}};
    for (const Largo& l : largos) {
        SCOPED_TRACE(l.contenido);
        const QByteArray elemento = derTlv(0x04, QByteArray(l.contenido, 'x'));
        const QByteArray octetos = hex(l.octetos);
        EXPECT_EQ(elemento.mid(1, octetos.size()).toHex(), octetos.toHex());
        EXPECT_EQ(elemento.size(), 1 + octetos.size() + l.contenido);
        EXPECT_EQ(derLeer(elemento, 0), Tlv(0x04, 0, 1 + octetos.size(), elemento.size()));
    }

    EXPECT_THROW(derOid("1.2.x"), std::invalid_argument);
    EXPECT_THROW(derOid("1..2"), std::invalid_argument);
    EXPECT_THROW(derOid("-1.2"), std::invalid_argument);
}

TEST(Der, ConjuntoNoReordenaLaListaDelQueLlama) {
    // Given in the opposite of DER order, so a sort done on the caller's list would show.
    const QList<QByteArray> partes{hex("3100"), hex("3003020105")};
    const QList<QByteArray> antes = partes;
    derConjunto(partes);
    EXPECT_EQ(partes, antes);
}

TEST(Der, LoEscritoSeLeeIgual) {
    for (const char* oid :
         {"1.2.840.113549.1.9.16.2.47", "2.16.840.1.101.3.4.2.1", "1.3.6.1.4.1.311"}) {
        const QByteArray bytes = derOid(oid);
        EXPECT_EQ(texto(derLeerOid(bytes, derLeer(bytes, 0))), oid);
    }
    // 70000 is 0x011170, so the inner and the outer lengths both take three octets after 83.
    const QByteArray grande = derSecuencia({derOcteto(QByteArray(70000, 'a')), derNulo()});
    const QList<Tlv> hijos = derHijos(grande, derLeer(grande, 0));
    ASSERT_EQ(hijos.size(), 2);
    EXPECT_EQ(derValor(grande, hijos[0]).size(), 70000);
    EXPECT_EQ(hijos[1].etiqueta(), 0x05);
}
