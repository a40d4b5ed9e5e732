/*
 * Builds prescriptions from JSON and checks what lands in each part of the finished pages.
 * receta() gives the sample data, tests change their own copy, and armar() lays it out with a
 * fixed time and optional annulment. PdfEnDisco reads the result back by region, by word or as
 * document information. The pharmacy's half and the patient's half flow separately, so several
 * tests force one of them onto another page and check that signatures, footers, labels and whole
 * medicines end up in the right place.
 */
#include "core/pdf/receta_pdf.h"

#include "core/pdf/maqueta/comprobar_caracteres.h"
#include "esperar.h"
#include "herramientas_pdf.h"

#include <QRegularExpression>

#include <map>

#include <gtest/gtest.h>

namespace {

// The two halves of a page and the footer strip below them.
const QRectF kFarmacia(0, 0, 421, 560);
const QRectF kPaciente(421, 0, 421, 560);
// The halves meet at 421, the middle of the 842 point width, and this strip runs from 560 to 595,
// the foot of the page.
const QRectF kPies(0, 560, 842, 35);

Json receta() {
    // Some entries are there for their edge cases: the second diagnosis has no "tipo", the third
    // is a bare string instead of an object, and the indications hold an empty line and stray
    // blanks. Each call parses a new object, so a test may change it freely.
    return Json::parse(R"({
        "numero": "001-000045", "emitida": "2025-03-05T15:00:00Z", "ciudad": "Quito",
        "validaHasta": "2025-03-08", "vigenciaDias": 3,
        "establecimiento": {"nombre": "Consultorio Andino", "direccion": "Av. Amazonas 123"},
        "prescriptor": {"nombre": "Dra. Ana Paz", "profesion": "Médica", "especialidad": "",
                        "registro": "1234-56", "contacto": ""},
        "paciente": {"nombre": "Luis Mora", "tipoDocumento": "cedula", "documento": "1710034065",
                     "edad": "34 años", "sexo": "Masculino", "pesoKg": 70.5},
        "alergias": {"lista": ["penicilina", "látex"]},
        "diagnosticos": [{"codigo": "J02.9", "descripcion": "Faringitis aguda", "tipo": "DEF"},
                         {"codigo": "R50.9", "descripcion": "Fiebre"}, "suelto"],
        "medicamentos": [{"dci": "Amoxicilina", "concentracion": "500 mg", "forma": "cápsulas",
                          "via": "oral", "cantidad": 21, "cantidadLetras": "veintiuno",
                          "unidad": "cápsulas", "dosis": "1 cápsula", "frecuencia": "cada 8 horas",
                          "duracion": "7 días", "indicaciones": "Tomar con comida"}],
        "indicaciones": "Reposo relativo.\n\n   Abundantes líquidos.  ",
        "signosAlarma": "Fiebre de más de 39 °C"
    })");
}

// Stands for a missing issue or annulment time.
const QDateTime kAhora(QDate(2025, 4, 2), QTime(15, 0), Qt::UTC);

// Without anulada the prescription is in force; copia asks for the footer note about a copy made
// offline. The constant kAhora keeps the result free of the machine's clock.
QByteArray armar(const Json& datos, std::optional<Json> anulada = std::nullopt,
                 bool copia = false) {
    return esperar(
        armarRecetaPdf(datos, fuenteDejaVu(true), fuenteDejaVu(false), kAhora, anulada, copia));
}

// A pharmacy half that needs a second page: many diagnoses, which only that half lists.
Json recetaDeDosPaginas() {
    Json d = receta();
    // The codes run from Z00 to Z029, so finding Z029 on page 2 shows that the list itself crossed
    // the page break.
    for (int i = 0; i < 30; ++i) {
        d["diagnosticos"].push_back(
            {{"codigo", "Z0" + std::to_string(i)}, {"descripcion", "Control de rutina"}});
    }
    return d;
}

TEST(RecetaPdf, CadaMitadTieneSusDatos) {
    const PdfEnDisco pdf(armar(receta()));
    ASSERT_EQ(pdf.paginas(), 1);
    // A4 on its side, in points.
    EXPECT_EQ(pdf.tamanos(), QList<QSizeF>{QSizeF(842, 595)});
    // pdftotext gives one blank for a run of them.
    const QString farmacia = pdf.texto(1, kFarmacia).simplified();
    const QString paciente = pdf.texto(1, kPaciente).simplified();
    EXPECT_TRUE(farmacia.contains("RECETA"));
    // The identity number also serves as the "HC" number here. The patient's half, checked below,
    // leaves out both HC and the sex.
    EXPECT_TRUE(farmacia.contains("CI 1710034065 · HC 1710034065 · 34 años · Masculino · 70,5 kg"));
    // "DEF" is printed as definitivo, and a diagnosis without a type as presuntivo.
    EXPECT_TRUE(farmacia.contains("J02.9 Faringitis aguda (definitivo)"));
    EXPECT_TRUE(farmacia.contains("R50.9 Fiebre (presuntivo)"));
    EXPECT_TRUE(farmacia.contains("1. AMOXICILINA 500 mg"));
    EXPECT_TRUE(farmacia.contains("Cantidad: 21 (VEINTIUNO) cápsulas"));
    EXPECT_TRUE(
        farmacia.contains("Quito, 5 de marzo de 2025 · Válida hasta el 08/03/2025 (3 días)"));
    EXPECT_TRUE(farmacia.contains("Alergias: penicilina, látex"));
    EXPECT_TRUE(paciente.contains("INDICACIONES"));
    EXPECT_TRUE(paciente.contains("CI 1710034065 · 34 años · 70,5 kg"));
    EXPECT_FALSE(paciente.contains("HC "));
    EXPECT_TRUE(paciente.contains("CÓMO TOMAR LA MEDICACIÓN"));
    // Dose, frequency, route and duration are separate fields, joined here into one sentence.
    EXPECT_TRUE(paciente.contains("1 cápsula, cada 8 horas, vía oral, durante 7 días."));
    EXPECT_TRUE(paciente.contains("Reposo relativo. Abundantes líquidos."));
    EXPECT_TRUE(paciente.contains("SIGNOS DE ALARMA: acuda de inmediato"));
    EXPECT_TRUE(
        pdf.texto(1, kPies).contains("Receta N.º 001-000045 · emitida el 5 de marzo de "
                                     "2025 · página 1 de 1 · para la farmacia"));
    EXPECT_EQ(pdf.info("Title"), "Receta N.º 001-000045");
    EXPECT_EQ(pdf.info("Author"), "Dra. Ana Paz");
    EXPECT_EQ(pdf.info("Subject"), "Receta médica");
    EXPECT_EQ(pdf.info("Keywords"), "receta 001-000045");
    EXPECT_EQ(pdf.info("Creator"), "Velarix");
}

TEST(RecetaPdf, PesoVigenciaYAlergias) {
    // The first row prints 70.0 without decimals and one day in the singular. In the second, a
    // weight of 0 is left out, a null term reads as 0 days and a null list as no known allergies.
    // In the third, a weight given as text is left out and 2.7 days is cut to 2. Each detalle runs
    // on to the allergies, so a stray weight between them would break the match.
    const struct {
        Json peso;
        Json vigencia;
        Json alergias;
        const char* detalle;
        const char* validez;
    } casos[] = {
        {70.0, 1, Json::array(), "34 años · Masculino · 70 kg No presenta alergias conocidas",
         "(1 día)"},
        {0, nullptr, nullptr, "34 años · Masculino No presenta alergias conocidas", "(0 días)"},
        {"70", 2.7, {"polen"}, "34 años · Masculino Alergias: polen", "(2 días)"},
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.detalle);
        Json d = receta();
        d["paciente"]["pesoKg"] = caso.peso;
        d["vigenciaDias"] = caso.vigencia;
        d["alergias"]["lista"] = caso.alergias;
        const QString farmacia = PdfEnDisco(armar(d)).texto(1, kFarmacia).simplified();
        EXPECT_TRUE(farmacia.contains(QString::fromUtf8(caso.detalle))) << farmacia.toStdString();
        EXPECT_TRUE(farmacia.contains(QString::fromUtf8(caso.validez)));
    }
}

TEST(RecetaPdf, UnaMitadLargaSigueSolaEnLaPaginaSiguiente) {
    const PdfEnDisco pdf(armar(recetaDeDosPaginas()));
    ASSERT_EQ(pdf.paginas(), 2);
    const QString izquierda = pdf.texto(2, kFarmacia).simplified();
    // The continued half opens with the number again, so a loose second sheet can still be matched
    // to its prescription.
    EXPECT_TRUE(izquierda.contains("N.º 001-000045 · continúa"));
    EXPECT_TRUE(izquierda.contains("Z029 Control de rutina"));
    EXPECT_TRUE(izquierda.contains("AMOXICILINA"));
    // The patient's half of page 2 holds its footer only.
    EXPECT_EQ(sinBlancos(pdf.texto(2, kPaciente)), QString());
    // Both footers stand on both pages, even over the empty patient's half, and both count the
    // pages of the whole document.
    for (int pagina = 1; pagina <= 2; ++pagina) {
        const QString pies = pdf.texto(pagina, kPies);
        const QString cuenta = QStringLiteral("página %1 de 2").arg(pagina);
        EXPECT_TRUE(pies.contains(cuenta + " · para la farmacia")) << pies.toStdString();
        EXPECT_TRUE(pies.contains(cuenta + " · para el paciente")) << pies.toStdString();
    }
    // Each signature block stands on its half's last page, and that page names its place.
    EXPECT_FALSE(pdf.texto(1, kFarmacia).contains("Firma y sello"));
    EXPECT_TRUE(pdf.texto(1, kPaciente).contains("Firma y sello"));
    EXPECT_TRUE(izquierda.contains("Firma y sello"));
    // lugaresDeFirma counts pages from 0, texto from 1. The first and third numbers are the sides
    // of the place: 507 to 747 lies beyond 421, in the patient's half, and 95 to 335 in the
    // pharmacy's.
    EXPECT_EQ(pdf.lugaresDeFirma(0), (QList<double>{507, 82, 747, 124}));
    EXPECT_EQ(pdf.lugaresDeFirma(1), (QList<double>{95, 82, 335, 124}));

    // On one page, both places.
    EXPECT_EQ(PdfEnDisco(armar(receta())).lugaresDeFirma(0),
              (QList<double>{95, 82, 335, 124, 507, 82, 747, 124}));
}

// Twelve medicines, each word of theirs its own, after `n` diagnoses in the pharmacy's half and
// `n` more lines of the first medicine's own indications in the patient's: as n grows, the
// medicine at the foot of each half takes every place across it.
Json recetaDeDoceMedicamentos(int n) {
    Json d = receta();
    d["diagnosticos"] = Json::array();
    for (int i = 0; i < n; ++i) {
        d["diagnosticos"].push_back({{"codigo", "Z00"}, {"descripcion", "Control"}});
    }
    d["medicamentos"] = Json::array();
    for (int i = 1; i <= 12; ++i) {
        const std::string k = std::to_string(i);
        std::string propias = "ind" + k;
        // Only the first medicine gets the extra lines, so the other eleven keep their height and
        // are just pushed down by n lines.
        for (int l = 0; i == 1 && l < n; ++l) {
            propias += "\nmás";
        }
        d["medicamentos"].push_back({{"dci", "Farmaco" + k},
                                     {"concentracion", "500 mg"},
                                     {"forma", "forma" + k},
                                     {"via", "oral"},
                                     {"cantidad", 2},
                                     {"cantidadLetras", "dos" + k},
                                     {"unidad", "frascos"},
                                     {"dosis", "1 cápsula"},
                                     {"frecuencia", "cada 8 horas"},
                                     {"duracion", "dur" + k},
                                     {"indicaciones", propias}});
    }
    return d;
}

TEST(RecetaPdf, LasLineasDeUnMedicamentoYSuRotuloVanEnUnaPagina) {
    // Without this count the test could pass on builds that never reach a page break.
    int partidas = 0;  // builds whose halves ran onto a second page
    for (int n = 0; n <= 20; ++n) {
        SCOPED_TRACE(n);
        const PdfEnDisco pdf(armar(recetaDeDoceMedicamentos(n)));
        // The map takes words from the whole page without regard to the half. Capitals tell the
        // halves apart: the pharmacy prints FARMACO1 and the patient reads Farmaco1.
        std::map<QString, int> pagina;  // each word's first page
        for (const PdfEnDisco::Palabra& p : pdf.palabras()) {
            // emplace leaves an existing entry alone, so a repeated word keeps the page where it
            // was first met.
            pagina.emplace(p.texto, p.pagina);
        }
        // A word that is not found is reported and gives 0, so the end iterator is not read.
        auto en = [&](const QString& palabra) {
            const auto i = pagina.find(palabra);
            EXPECT_NE(i, pagina.end()) << palabra.toStdString();
            return i == pagina.end() ? 0 : i->second;
        };
        // Each label must share a page with its first medicine: "Rp." for the pharmacy, and the
        // heading that ends in "MEDICACIÓN" for the patient.
        EXPECT_EQ(en("Rp."), en("FARMACO1"));
        EXPECT_EQ(en("MEDICACIÓN"), en("Farmaco1"));
        for (int i = 1; i <= 12; ++i) {
            SCOPED_TRACE(i);
            const QString k = QString::number(i);
            // The pharmacy's three lines, then the patient's three.
            EXPECT_EQ(en("FARMACO" + k), en("forma" + k));
            EXPECT_EQ(en("FARMACO" + k), en("(DOS" + k + ")"));
            // The duration closes its sentence, so the word read from the page carries the full
            // stop.
            EXPECT_EQ(en("Farmaco" + k), en("dur" + k + "."));
            EXPECT_EQ(en("Farmaco" + k), en("ind" + k));
        }
        partidas += pdf.paginas() > 1;
    }
    // n goes from 0 to 20, which is 21 builds, and each one must have run onto a second page.
    EXPECT_EQ(partidas, 21);
}

TEST(RecetaPdf, UnMedicamentoMasAltoQueUnaPaginaSigueEnLaSiguiente) {
    Json d = receta();
    // Keeping a medicine on one page is impossible here, so the name has to be split.
    d["medicamentos"][0]["dci"] = QStringLiteral("Largo ").repeated(400).toStdString();
    const PdfEnDisco pdf(armar(d));
    ASSERT_GE(pdf.paginas(), 2);
    QString farmacia;
    for (int i = 1; i <= pdf.paginas(); ++i) {
        farmacia += pdf.texto(i, kFarmacia);
    }
    // Exactly 400 over all the pages: no word is lost or printed twice at a break.
    EXPECT_EQ(farmacia.count(QStringLiteral("LARGO")), 400);
    EXPECT_TRUE(farmacia.contains(QStringLiteral("Cantidad: 21 (VEINTIUNO) cápsulas")));
}

TEST(RecetaPdf, SignosDeAlarmaLargosVanComoEtiquetaYTexto) {
    Json d = receta();
    QStringList signos;
    // Thirty lines are enough to change the form of the block. The heading then comes in capitals
    // throughout, "ACUDA", while a short text keeps "acuda"; the search minds capitals, so the two
    // checks below tell the forms apart.
    for (int i = 1; i <= 30; ++i) {
        signos << QStringLiteral("Signo %1: dificultad para respirar o labios morados.").arg(i);
    }
    d["signosAlarma"] = signos.join(u'\n').toStdString();
    const PdfEnDisco pdf(armar(d));
    QString paciente;
    for (int i = 1; i <= pdf.paginas(); ++i) {
        paciente += pdf.texto(i, kPaciente);
    }
    EXPECT_TRUE(paciente.contains("SIGNOS DE ALARMA: ACUDA"));
    EXPECT_FALSE(paciente.contains("SIGNOS DE ALARMA: acuda"));
    EXPECT_TRUE(paciente.contains("Signo 30: dificultad"));

    // With no signs written, the short form of the heading is still printed.
    d["signosAlarma"] = "";
    EXPECT_TRUE(PdfEnDisco(armar(d)).texto(1, kPaciente).contains("SIGNOS DE ALARMA: acuda"));
}

TEST(RecetaPdf, UnaPalabraMasLargaQueLaColumnaSeColocaEntera) {
    Json d = receta();
    // One word of 5000 letters offers no blank to break at. The Cyrillic letter appears nowhere
    // else in the data, so counting it shows that the whole word was placed.
    d["indicaciones"] = QString(5000, QChar(0x436)).toStdString();  // ж
    const PdfEnDisco pdf(armar(d));
    EXPECT_GE(pdf.paginas(), 2);
    EXPECT_EQ(sinBlancos(pdf.texto()).count(QChar(0x436)), 5000);
    EXPECT_TRUE(pdf.texto(pdf.paginas(), kPaciente).contains("SIGNOS DE ALARMA"));
}

TEST(RecetaPdf, AnuladaLlevaElSelloEnCadaPagina) {
    // The annulment is at 04:00 UTC on 6 March, which is 23:00 on the 5th in Ecuador, five hours
    // behind. The page must show the 5th.
    const PdfEnDisco pdf(
        armar(recetaDeDosPaginas(),
              Json::parse(R"({"fecha": "2025-03-06T04:00:00Z", "motivo": " Duplicada "})"), true));
    ASSERT_EQ(pdf.paginas(), 2);
    for (int i = 1; i <= 2; ++i) {
        const QString texto = pdf.textoEnOrden(i).simplified();
        EXPECT_TRUE(texto.contains("ANULADA"));
        EXPECT_TRUE(texto.contains("Anulada el 5 de marzo de 2025: Duplicada"));
        // The footers are cut with "…" before they name their half.
        EXPECT_TRUE(
            texto.contains(QStringLiteral("página %1 de 2 · copia armada sin conexión").arg(i)));
    }
}

TEST(RecetaPdf, UnCaracterSinGlifoDetieneElArmado) {
    Json d = receta();
    d["medicamentos"][0]["indicaciones"] = "Con 🧾";
    // The error is caught by hand because its message is checked too, and ADD_FAILURE covers a
    // build that does not throw. The character lies above U+FFFF and takes two units in a QString,
    // so the message must name the joined code point and not one half.
    try {
        armar(d);
        ADD_FAILURE() << "se esperaba el error";
    } catch (const CaracterNoRepresentable& e) {
        EXPECT_EQ(e.mensaje(), "El PDF no puede representar el carácter U+1F9FE.");
    }
}

}  // namespace
