/*
 * Checks the medical certificate at two levels: the paragraphs worded from the JSON data, and the
 * finished PDF read back from disk. Wording tests call parrafosDelCertificado() directly and
 * compare strings. Layout tests go through armarCertificado(), which fixes the fonts and the
 * present moment, and hand the bytes to PdfEnDisco, whose external tools return text, word boxes
 * and document fields. The data starts from reposo(), and each variant changes its own copy.
 */
#include "core/pdf/certificado_pdf.h"

#include "core/pdf/maqueta/comprobar_caracteres.h"
#include "esperar.h"
#include "herramientas_pdf.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

namespace {

// The base data carries edge cases on purpose: a blank addressee, a diagnosis code padded with
// spaces and a bare 7 among the diagnoses. The dates agree with the days, since 5 to 25 March
// counted inclusively is 21.
Json reposo() {
    return Json::parse(R"({
        "tipo": "reposo", "numero": "000123", "emitido": "2025-03-05T15:00:00Z",
        "ciudad": "Quito", "destinatario": "  ",
        "establecimiento": {"nombre": "Consultorio Andino", "direccion": "Av. Amazonas 123"},
        "prescriptor": {"nombre": "Dra. Ana Paz", "profesion": "Médica", "especialidad": "Pediatría",
                        "registro": "1234-56", "contacto": "0991234567"},
        "paciente": {"nombre": "Luis Mora", "edad": "34 años", "tipoDocumento": "cedula",
                     "documento": "1710034065"},
        "atencion": {"fecha": "2025-03-05", "desde": "09:00", "hasta": "09:30"},
        "reposo": {"dias": 21, "desde": "2025-03-05", "hasta": "2025-03-25", "tipo": "absoluto",
                   "contingencia": "accidente_trabajo",
                   "diagnosticos": [{"codigo": " J06.9 ", "descripcion": "Infección aguda"}, 7]}
    })");
}

// The plain attendance variant needs both changes: the kind picks the header and footer, while the
// presence of the rest map picks the wording of the body.
Json atencion() {
    Json d = reposo();
    d["tipo"] = "atencion";
    d.erase("reposo");
    return d;
}

QByteArray armarCertificado(const Json& datos, std::optional<Json> anulado = std::nullopt,
                            bool copia = false) {
    // The present moment is set four weeks after the issue date, so an expected 5 March in the
    // text can only come from the data. The bold font is passed before the regular one.
    const QDateTime ahora(QDate(2025, 4, 2), QTime(15, 0), Qt::UTC);
    return esperar(
        armarCertificadoPdf(datos, fuenteDejaVu(true), fuenteDejaVu(false), ahora, anulado, copia));
}

TEST(CertificadoPdf, LasHorasDeLaVisitaCierranLaApertura) {
    const struct {
        const char* desde;
        const char* hasta;
        QString final;
    } casos[] = {
        {"09:00", "09:30", "el 5 de marzo de 2025, de 09:00 a 09:30."},
        {"09:00", "", "el 5 de marzo de 2025, a las 09:00."},
        {"", "09:30", "el 5 de marzo de 2025."},
    };
    // An end time counts only together with a start: 09:00 alone reads "a las 09:00", while 09:30
    // alone is dropped and the sentence ends at the date.
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.final.toStdString());
        Json d = atencion();
        d["atencion"]["desde"] = caso.desde;
        d["atencion"]["hasta"] = caso.hasta;
        const ParrafosDelCertificado p = parrafosDelCertificado(d);
        ASSERT_EQ(p.apertura.size(), 1);
        EXPECT_TRUE(p.apertura[0].endsWith(caso.final)) << p.apertura[0].toStdString();
    }
}

TEST(CertificadoPdf, ElReposoDiceSusDiasYSuPeriodo) {
    const ParrafosDelCertificado veintiuno = parrafosDelCertificado(reposo());
    // The addressee holds only spaces, which counts as none and brings the general greeting.
    EXPECT_EQ(veintiuno.saludo, "A quien corresponda:");
    EXPECT_EQ(veintiuno.apertura,
              QStringList{"Yo, Dra. Ana Paz, Médica (Pediatría), con registro del ACESS N.º "
                          "1234-56, certifico que Luis Mora, con cédula de identidad N.º "
                          "1710034065, de 34 años, acudió a consulta en Consultorio Andino el 5 de "
                          "marzo de 2025, de 09:00 a 09:30, con el diagnóstico que se detalla."});
    // The code arrives as " J06.9 " and is trimmed; the 7 in the same list is not an object and is
    // skipped without failing the rest.
    EXPECT_EQ(veintiuno.diagnosticos, QStringList{"J06.9  Infección aguda"});
    EXPECT_EQ(veintiuno.reposo,
              "Por lo que requiere reposo absoluto de 21 (veintiún) días, desde el 5 de marzo de "
              "2025 hasta el 25 de marzo de 2025, ambos inclusive.");
    EXPECT_EQ(veintiuno.extras, QStringList{"Tipo de contingencia: accidente de trabajo."});
    EXPECT_TRUE(veintiuno.cierre.startsWith("Es todo cuanto puedo certificar"));

    Json d = reposo();
    // A fractional count is cut, not rounded: 1.9 becomes 1. One day then takes the singular and a
    // single date, even though the data still says the rest ends on 25 March.
    d["reposo"]["dias"] = 1.9;
    // A contingency with no known wording is printed as it came, so unknown data stays visible.
    d["reposo"]["contingencia"] = "otra_cosa";
    d["observaciones"] = " Sin esfuerzo ";
    d["destinatario"] = "Empresa Sol";
    const ParrafosDelCertificado uno = parrafosDelCertificado(d);
    EXPECT_EQ(uno.saludo, "Empresa Sol:");
    EXPECT_EQ(uno.reposo,
              "Por lo que requiere reposo absoluto de 1 (un) día, el 5 de marzo de 2025.");
    EXPECT_EQ(uno.extras,
              (QStringList{"Tipo de contingencia: otra_cosa.", "Observaciones: Sin esfuerzo"}));
}

TEST(CertificadoPdf, SinElMapaDelReposoEsUnaConstancia) {
    Json d = reposo();
    // Text where a map is expected counts as no rest at all: the opening and closing turn into
    // those of an attendance note, and diagnoses and rest are left out.
    d["reposo"] = "21 días";
    const ParrafosDelCertificado p = parrafosDelCertificado(d);
    EXPECT_TRUE(p.apertura[0].contains(", hago constar que Luis Mora"));
    EXPECT_TRUE(p.diagnosticos.isEmpty());
    EXPECT_FALSE(p.reposo);
    EXPECT_TRUE(p.cierre.startsWith("Se extiende la presente constancia"));

    // The header and footer still follow the kind.
    const PdfEnDisco pdf(armarCertificado(d));
    const QString texto = pdf.texto();
    EXPECT_TRUE(texto.contains("CERTIFICADO DE REPOSO"));
    EXPECT_TRUE(texto.contains("Certificado N.º 000123 · emitido el 5 de marzo de 2025"));
    EXPECT_EQ(pdf.info("Title"), "Certificado de reposo N.º 000123");
}

TEST(CertificadoPdf, DiasYFechasEnPalabras) {
    // The words go before a masculine noun, hence "un" and "veintiún" rather than "uno" and
    // "veintiuno", also inside compounds such as 31 and 101.
    const std::pair<qint64, const char*> dias[] = {
        {1, "un"},          {2, "dos"},    {21, "veintiún"}, {31, "treinta y un"},
        {101, "ciento un"}, {100, "cien"}, {16, "dieciséis"}};
    for (const auto& [n, letras] : dias) {
        EXPECT_EQ(diasEnLetras(n), QString::fromUtf8(letras)) << n;
    }
    // Only a strict year-month-day with a real month is put into words. Month 13 or 00, a
    // one-digit month, a trailing time and an empty string come back unchanged.
    const std::pair<const char*, const char*> fechas[] = {{"2025-03-05", "5 de marzo de 2025"},
                                                          {"2024-12-31", "31 de diciembre de 2024"},
                                                          {"2025-13-01", "2025-13-01"},
                                                          {"2025-00-10", "2025-00-10"},
                                                          {"2025-3-05", "2025-3-05"},
                                                          {"2025-03-05T10:00", "2025-03-05T10:00"},
                                                          {"", ""}};
    for (const auto& [dia, largo] : fechas) {
        EXPECT_EQ(fechaDeIso(dia), QString::fromUtf8(largo)) << dia;
    }
}

TEST(CertificadoPdf, LaFechaDeEmisionEsLaDelEcuadorEnCualquierZona) {
    Json d = atencion();
    // Ecuador is five hours behind UTC, so 03:00 on 1 January is 22:00 on 31 December there. A
    // date taken in the machine's zone would read 1 January under UTC, Tokyo and Kiritimati.
    d["emitido"] = "2025-01-01T03:00:00Z";
    const QByteArray antes = qgetenv("TZ");
    for (const char* zona : {"UTC", "Asia/Tokyo", "America/Guayaquil", "Pacific/Kiritimati"}) {
        SCOPED_TRACE(zona);
        qputenv("TZ", zona);
        // Changing the variable is not enough; tzset() makes the C library read the zone again
        // before the PDF is built.
        tzset();
        const PdfEnDisco pdf(armarCertificado(d));
        const QString texto = pdf.texto();
        EXPECT_TRUE(texto.contains("Quito, 31 de diciembre de 2024"));
        EXPECT_TRUE(texto.contains("Constancia N.º 000123 · emitida el 31 de diciembre de 2024"));
    }
    qputenv("TZ", antes);
    tzset();
}

// A rest certificate whose observations run over three pages.
Json largo() {
    // The sentences are numbered so that a test can tell a lost one from a repeated one after the
    // page breaks.
    Json d = reposo();
    QStringList frases;
    for (int i = 1; i <= 170; ++i) {
        frases << QStringLiteral("Frase %1 de la observación médica.").arg(i);
    }
    d["observaciones"] = frases.join(u' ').toStdString();
    return d;
}

TEST(CertificadoPdf, ElCuerpoSigueEnPaginasNuevasBajoElMismoEncabezado) {
    const PdfEnDisco pdf(armarCertificado(largo()));
    ASSERT_EQ(pdf.paginas(), 3);
    EXPECT_EQ(pdf.tamanos(), (QList<QSizeF>(3, QSizeF(595, 842))));
    for (int i = 1; i <= 3; ++i) {
        SCOPED_TRACE(i);
        const QString texto = pdf.texto(i);
        EXPECT_TRUE(texto.contains(QStringLiteral("· página %1 de 3").arg(i)));
        // The continuation line belongs to pages 2 and 3 alone, and the signature block to the
        // last.
        EXPECT_EQ(texto.contains("N.º 000123 · continúa"), i > 1);
        EXPECT_EQ(texto.contains("Firma y sello"), i == 3);
        // The line break matters: the name also appears in the opening paragraph, followed by a
        // comma, and only under the signature does it end a line.
        EXPECT_EQ(texto.contains("Dra. Ana Paz\n"), i == 3);
    }
    // The body stays between the header and the limit, and every sentence is there once.
    QString cuerpo;
    for (const PdfEnDisco::Palabra& p : pdf.palabras()) {
        // The band is wider than the room the body may use, so a body word straying past 126 or
        // 658 is still caught, while header and footer words fall outside and are ignored. The one
        // point taken off 126 is tolerance.
        if (p.yMin > 110 && p.yMax < 700) {
            EXPECT_GE(p.yMin, 126 - 1) << p.texto.toStdString();
            EXPECT_LE(p.yMax, 658) << p.texto.toStdString();
            cuerpo += p.texto + u' ';
        }
    }
    for (int i = 1; i <= 170; ++i) {
        // The closing "de" keeps "Frase 1" from also matching "Frase 17" or "Frase 170".
        EXPECT_EQ(cuerpo.count(QStringLiteral("Frase %1 de").arg(i)), 1) << i;
    }
    EXPECT_TRUE(cuerpo.contains("Es todo cuanto puedo certificar"));
}

TEST(CertificadoPdf, AnuladoLlevaElSelloEnCadaPaginaYLaCopiaLoDiceAlPie) {
    // 04:00 UTC on 6 March is 23:00 on 5 March in Ecuador, the day the stamp must show.
    const Json anulado = Json::parse(R"({"at": "2025-03-06T04:00:00Z", "motivo": "Error"})");
    const PdfEnDisco pdf(armarCertificado(largo(), anulado, true));
    ASSERT_EQ(pdf.paginas(), 3);
    for (int i = 1; i <= 3; ++i) {
        SCOPED_TRACE(i);
        // Drawing order keeps the turned stamp word in one piece, and simplified() turns line
        // breaks into single spaces so the phrases match wherever they wrap.
        const QString texto = pdf.textoEnOrden(i).simplified();
        EXPECT_TRUE(texto.contains("ANULADO"));
        EXPECT_TRUE(texto.contains("Anulado el 5 de marzo de 2025: Error"));
        EXPECT_TRUE(
            texto.contains(QStringLiteral("· página %1 de 3 · copia armada sin conexión").arg(i)));
    }

    // A date that does not read leaves nothing between the words.
    const PdfEnDisco sinFecha(armarCertificado(
        atencion(),
        Json::parse(R"({"fecha": "ayer", "at": "2025-03-06T04:00:00Z", "motivo": "Error"})")));
    // The unreadable "fecha" wins over the valid "at" beside it: there is no fallback to the
    // second date.
    EXPECT_TRUE(sinFecha.texto().contains("Anulado el : Error"));
}

TEST(CertificadoPdf, UnaPalabraMasLargaQueUnaPaginaSeColocaEntera) {
    Json d = atencion();
    // With no space to break at, the word has to be cut inside, across lines and across pages.
    d["observaciones"] = QString(5000, QChar(0x436)).toStdString();  // ж
    const PdfEnDisco pdf(armarCertificado(d));
    EXPECT_GE(pdf.paginas(), 2);
    // The extracted text has line breaks where the word was cut, so blanks go first; the count
    // then shows that no letter was lost or drawn twice.
    EXPECT_EQ(sinBlancos(pdf.texto()).count(QChar(0x436)), 5000);
    EXPECT_TRUE(pdf.texto(pdf.paginas()).contains("Se extiende la presente constancia"));
}

TEST(CertificadoPdf, UnCaracterSinGlifoDetieneElArmado) {
    Json d = atencion();
    // The character lies beyond the 16-bit range, so QString stores it as two units; the message
    // must name the whole code point, not one half.
    d["observaciones"] = "Recibo 🧾";
    try {
        armarCertificado(d);
        // Reached only when nothing was thrown, which would otherwise let the test pass unnoticed.
        ADD_FAILURE() << "se esperaba el error";
    } catch (const CaracterNoRepresentable& e) {
        EXPECT_EQ(e.mensaje(), "El PDF no puede representar el carácter U+1F9FE.");
    }
}

TEST(CertificadoPdf, DatosDelDocumento) {
    const PdfEnDisco pdf(armarCertificado(reposo()));
    EXPECT_EQ(pdf.info("Title"), "Certificado de reposo N.º 000123");
    EXPECT_EQ(pdf.info("Author"), "Dra. Ana Paz");
    EXPECT_EQ(pdf.info("Subject"), "Certificado médico");
    EXPECT_EQ(pdf.info("Keywords"), "certificado 000123");
    EXPECT_EQ(pdf.info("Creator"), "Velarix");
    const QString texto = pdf.texto();
    EXPECT_TRUE(texto.contains("DIAGNÓSTICO (CIE-10)"));
    EXPECT_TRUE(texto.contains("Reg. ACESS 1234-56 · 0991234567"));
    EXPECT_TRUE(texto.contains("Médica · Pediatría"));
    EXPECT_TRUE(texto.contains("Av. Amazonas 123"));
}

}  // namespace
