/*
 * Builds clinical-record PDFs from small JSON records and checks the finished documents from the
 * outside: their text, word positions, rendered colours, metadata and signature. Every record
 * starts from ficha() or from a builder based on it, a case changes the fields it is about, and
 * armar() turns the result into bytes with a fixed issue time. Those bytes go into a PdfEnDisco,
 * which the reading helpers then query, some of them through command-line tools such as pdfinfo,
 * pdftotext and pdfsig, so these must be runnable. Expected local times depend on the machine's
 * zone, so the tests that check them set a ZonaDelEquipo before building.
 */
#include "core/pdf/historia_pdf.h"

#include "core/firma/firma_del_aparato.h"
#include "core/firma/pdf_incremental.h"
#include "core/pdf/maqueta/comprobar_caracteres.h"

#include "certificados_de_prueba.h"
#include "esperar.h"
#include "firmante_de_prueba.h"
#include "herramientas_pdf.h"
#include "lectura_pdf.h"
#include "manual_clock.h"
#include "zona_del_equipo.h"

#include <QDate>
#include <QRandomGenerator>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <cstdio>

namespace {

// Default establishment for armar(); the tests expect it both as the PDF's Author and in the
// header of the pages after the first.
const QString kConsultorio = QStringLiteral("Consultorio Central");
// The issue time the records are drawn with: 11:45 in Ecuador.
const QDateTime kEmitida(QDate(2025, 3, 7), QTime(16, 45), Qt::UTC);

// Without `consulta` the whole record is drawn; with an id, only the note of that consultation.
// The build is waited for here, so a rejected record reaches the caller as an exception thrown by
// this call, which is what the rejection tests catch. The issue time is always kEmitida, so dates
// and ages in the expected texts do not drift with the day the tests run.
HistoriaPdf armar(const Json& ficha, std::optional<QString> consulta = std::nullopt,
                  bool copiaParaFirmar = false, QString establecimiento = kConsultorio) {
    return esperar(armarHistoriaPdf(std::move(consulta), std::move(establecimiento),
                                    QStringLiteral("Luz Mora"), ficha, cara(true), copiaParaFirmar,
                                    cara(false), kEmitida));
}

// A patient with one finalised consultation; each case changes what it tests.
Json ficha() {
    // The patient has neither birth date nor age on purpose, so the card prints "Sin registrar"
    // unless a case adds one. The private note holds a text found nowhere else, which lets a test
    // prove that it is left out of the page.
    return Json::parse(R"({
      "paciente": {"nombre": "Ana Pérez", "cedula": "1712345678", "alergiasEstado": "sin_conocidas"},
      "consultas": [{"id": "c1", "estado": "finalizada", "creadaAt": "2025-03-05T15:00:00Z",
                     "profesional": "Dra. Luz Mora", "especialidad": "Medicina general",
                     "motivo": "Dolor de cabeza", "notaPrivada": "NO IMPRIMIR"}]
    })");
}

// `extra` is merged last, so a key it shares with the base replaces the base value: passing
// "profesional" changes the doctor, and passing "motivo" adds a field.
Json consultaFinalizada(const char* id, Json extra = Json::object()) {
    Json c = {{"id", id},
              {"estado", "finalizada"},
              {"creadaAt", "2025-03-05T15:00:00Z"},
              {"profesional", "Dra. Luz Mora"}};
    c.update(extra);
    return c;
}

// The text with every run of blanks and line breaks as one blank.
QString plano(const QString& texto) {
    // Static, so the pattern is compiled once. Expected texts pass through here when they hold
    // double blanks, such as the two after a bullet, because they are searched for in text with
    // single blanks.
    static const QRegularExpression blancos(QStringLiteral("\\s+"));
    return QString(texto).replace(blancos, QStringLiteral(" "));
}

// The first word with this text, the highest of its page.
std::optional<PdfEnDisco::Palabra> palabra(const PdfEnDisco& pdf, const QString& texto) {
    // The page counts before the height: a match low on page 1 wins over one at the top of page 2.
    // The comparison is exact, so "GRAVE" does not match "GRAVEDAD". The result is empty when the
    // word is not in the document, and callers must check it before use.
    std::optional<PdfEnDisco::Palabra> r;
    for (const PdfEnDisco::Palabra& p : pdf.palabras()) {
        if (p.texto == texto &&
            (!r || p.pagina < r->pagina || (p.pagina == r->pagina && p.yMin < r->yMin))) {
            r = p;
        }
    }
    return r;
}

// The colour a few points left of a word, inside the box that holds it.
QColor fondoJuntoA(const PdfEnDisco& pdf, const QString& texto, double izquierda) {
    // A missing word fails the test through EXPECT and returns an invalid colour, so the optional
    // is not dereferenced and the caller goes on to its next check. `izquierda` has to be smaller
    // than the padding between the word and the edge of its box, or the sample lands outside.
    const auto p = palabra(pdf, texto);
    EXPECT_TRUE(p) << texto.toStdString();
    if (!p) {
        return {};
    }
    return colorEn(paginaComoImagen(pdf, p->pagina), p->xMin - izquierda, (p->yMin + p->yMax) / 2);
}

QString info(const PdfEnDisco& pdf, const QString& campo) {
    // pdfinfo prints one "Field: value" per line, so the multiline option is what lets ^ and $
    // anchor to a single line. `campo` goes into the pattern unescaped and must be a plain word. A
    // field that is not printed gives an empty string.
    const QRegularExpression re(QStringLiteral("^%1:\\s+(.*)$").arg(campo),
                                QRegularExpression::MultilineOption);
    return re.match(correr(QStringLiteral("pdfinfo"), {pdf.ruta()}).salida).captured(1).trimmed();
}

// A record long enough for several pages.
Json fichaLarga() {
    // Each of the six texts has 33 × 40 = 1320 characters, which together fill at least three
    // pages; the page-frame test asserts that count before relying on it.
    Json f = ficha();
    f["consultas"] = Json::array();
    const QString largo = QStringLiteral("Evolución estable con controles. ").repeated(40);
    for (int i = 0; i < 6; ++i) {
        const std::string id = "c" + std::to_string(i);
        f["consultas"].push_back(
            consultaFinalizada(id.c_str(), {{"enfermedadActual", largo.toStdString()}}));
    }
    return f;
}

// Colour of the band on the first page and of the strip on the later ones. The samples are
// compared for exact equality, so they must be taken away from text and edges.
const QColor kMarca(0x0e, 0x74, 0x90);

// One character more in the name, 35 instead of 34, takes the band from 92 to 104 points high and
// the name from size 18 to 14. The colour is sampled one point to each side of the expected edge,
// for example at 91 and 93, so a band that is a little too short or too tall fails.
TEST(HistoriaPdf, LaBandaCreceConUnEstablecimientoLargo) {
    const struct {
        QString nombre;
        double banda, tam;
    } casos[] = {
        {QStringLiteral("Consultorio de Salud San Francisco"), 92, 18},
        {QStringLiteral("Consultorios de Salud San Francisco"), 104, 14},
    };
    // Holds the card's position from the first case, so the second can be compared with it: the
    // table's order matters.
    std::optional<double> primeraTarjeta;
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.nombre.toStdString());
        // Keeps the two names on either side of the limit; editing one without minding its length
        // would otherwise make the case test something else.
        ASSERT_EQ(caso.nombre.size(), caso.banda == 92 ? 34 : 35);
        const PdfEnDisco pdf(armar(ficha(), std::nullopt, false, caso.nombre).bytes);
        const QImage imagen = paginaComoImagen(pdf, 1);
        EXPECT_EQ(colorEn(imagen, 300, caso.banda - 1), kMarca);
        EXPECT_EQ(colorEn(imagen, 300, caso.banda + 1), QColor(Qt::white));

        // Word boxes grow with the size: the 7-point "PACIENTE" gives the scale.
        const auto paciente = palabra(pdf, QStringLiteral("PACIENTE"));
        const auto nombre = palabra(pdf, caso.nombre.section(u' ', 0, 0));
        ASSERT_TRUE(paciente && nombre);
        // The height of a word's box is proportional to its font size. If "PACIENTE", set at 7,
        // has a box 8.4 high, the scale is 1.2, and a name with a box 21.6 high comes out as 21.6
        // / 1.2 = 18.
        const double escala = (paciente->yMax - paciente->yMin) / 7;
        EXPECT_NEAR((nombre->yMax - nombre->yMin) / escala, caso.tam, 0.2);
        // The first block stands 18 below the band.
        if (!primeraTarjeta) {
            // The later case must stand 12 lower, which is exactly the growth of the band, 104 -
            // 92: the gap under it stays the same.
            primeraTarjeta = paciente->yMin;
        } else {
            EXPECT_NEAR(paciente->yMin - *primeraTarjeta, 12, 0.01);
        }
    }
}

// The first page has the tall band and the patient's card; the later ones have a thin strip and a
// one-line header that names the patient and the establishment. Comparisons against `i > 1` and `i
// == 1` check both that each text is where it belongs and that it is absent elsewhere.
TEST(HistoriaPdf, CadaPaginaLlevaSuMarcoYElTotal) {
    const PdfEnDisco pdf(armar(fichaLarga()).bytes);
    const int n = pdf.paginas();
    // Three pages at least, so that there is a page that is neither the first nor the last.
    ASSERT_GE(n, 3);
    EXPECT_EQ(info(pdf, "Title"), QStringLiteral("Historia clínica de Ana Pérez"));
    EXPECT_EQ(info(pdf, "Author"), kConsultorio);
    EXPECT_EQ(info(pdf, "Creator"), QStringLiteral("Velarix"));
    const QString cabecera = QStringLiteral("Ana Pérez · CI 1712345678");
    for (int i = 1; i <= n; ++i) {
        SCOPED_TRACE(i);
        const QString texto = textoPlano(pdf, i);
        // The total is only known once the whole record is laid out, so this also checks that
        // every page received the final count.
        EXPECT_TRUE(texto.contains(QStringLiteral("Página %1 de %2").arg(i).arg(n)));
        EXPECT_TRUE(texto.contains(QStringLiteral(
            "Documento confidencial con datos de salud. No lleva firma electrónica. Armado SIN "
            "CONEXIÓN con lo guardado en este aparato")));
        EXPECT_EQ(texto.contains(cabecera), i > 1);
        EXPECT_EQ(texto.contains(QStringLiteral("Consultorio Central · Historia clínica")), i > 1);
        EXPECT_EQ(texto.contains(QStringLiteral("SIN CONEXIÓN · copia del aparato")), i == 1);
        const QImage imagen = paginaComoImagen(pdf, i);
        // The strip on later pages is 4 points high: 3.5 is inside it on all pages, while 4.5 is
        // still coloured only on the first, where the band goes on.
        EXPECT_EQ(colorEn(imagen, 300, 3.5), kMarca);
        EXPECT_EQ(colorEn(imagen, 300, 4.5) == kMarca, i == 1);
    }
    const QString primera = textoPlano(pdf, 1);
    EXPECT_TRUE(primera.contains(QStringLiteral("EMITIDA")));
    EXPECT_TRUE(primera.contains(QStringLiteral("por Luz Mora")));
}

// Ecuador is five hours behind UTC, so the 16:45 UTC of kEmitida must print as 11:45. The count of
// two is the issue line plus the consultation whose own date was removed.
TEST(HistoriaPdf, LaHoraDeEmisionEsLaQueSeLeDa) {
    const ZonaDelEquipo zona("America/Guayaquil");
    Json f = ficha();
    f["consultas"][0].erase("creadaAt");
    const QString texto = textoPlano(PdfEnDisco(armar(f).bytes), 1);
    EXPECT_TRUE(texto.contains(QStringLiteral("EMITIDA 7 de marzo de 2025, 11:45 por Luz Mora")))
        << texto.toStdString();
    // A consultation without its date takes the same moment.
    EXPECT_EQ(texto.count(QStringLiteral("7 de marzo de 2025, 11:45")), 2) << texto.toStdString();
}

// Checks the file name the builder proposes. Characters such as "/" and blanks in the identity
// number become underscores, so "17/12 345" gives "17_12_345", and a missing number leaves its
// place empty. 03:30 UTC on the 5th is 22:30 on the 4th in Guayaquil, hence the 2025-03-04 in the
// first case.
TEST(HistoriaPdf, NombreDelArchivo) {
    const ZonaDelEquipo zona("America/Guayaquil");
    const struct {
        const char* cedula;  // nullptr: none
        std::optional<QString> consulta;
        const char* creada;  // nullptr: none
        QString nombre;
    } casos[] = {
        // The consultation's local day, not the UTC one.
        {"17/12 345", QStringLiteral("c1"), "2025-03-05T03:30:00Z",
         QStringLiteral("consulta-17_12_345-2025-03-04.pdf")},
        {"0912345678", std::nullopt, "2025-03-05T03:30:00Z",
         QStringLiteral("historia-0912345678.pdf")},
        {nullptr, std::nullopt, "2025-03-05T03:30:00Z", QStringLiteral("historia-.pdf")},
        // Undated, it is dated at the issue.
        {"0912345678", QStringLiteral("c1"), nullptr,
         QStringLiteral("consulta-0912345678-2025-03-07.pdf")},
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.nombre.toStdString());
        Json f = ficha();
        // The key is removed and only then set, so a nullptr case has no key at all rather than an
        // empty or null value.
        f["paciente"].erase("cedula");
        if (caso.cedula) {
            f["paciente"]["cedula"] = caso.cedula;
        }
        f["consultas"][0].erase("creadaAt");
        if (caso.creada) {
            f["consultas"][0]["creadaAt"] = caso.creada;
        }
        EXPECT_EQ(armar(f, caso.consulta).nombre, caso.nombre);
    }
}

// A draft and an id that is not in the record are turned down with the same message.
TEST(HistoriaPdf, SoloSeDescarganConsultasFinalizadas) {
    Json f = ficha();
    f["consultas"].push_back({{"id", "b1"}, {"estado", "borrador"}});
    for (const char* id : {"b1", "otra"}) {
        SCOPED_TRACE(id);
        try {
            armar(f, QString::fromLatin1(id));
            // Reached only if armar() returns normally; without it, a build that accepts the draft
            // would pass the test unnoticed.
            ADD_FAILURE() << "se esperaba el rechazo";
        } catch (const ConsultaNoDescargable& e) {
            EXPECT_EQ(e.mensaje(), QStringLiteral("Solo se descargan consultas finalizadas."));
        }
    }
}

// Drafts are counted but not printed, with singular and plural wording apart. The line about the
// order appears only from two finalised consultations on, and a lone one carries no "1 de 1". The
// notice for an empty list can stand together with the notice about drafts.
TEST(HistoriaPdf, LasConsultasDeLaHistoriaCompleta) {
    const Json borrador = {{"id", "b"}, {"estado", "borrador"}};
    const QString orden = QStringLiteral("De la más reciente a la más antigua");
    const QString ninguna = QStringLiteral("No hay consultas finalizadas.");
    const QString una =
        QStringLiteral("Hay 1 consulta en borrador que no se incluye: todavía no está finalizada.");
    const QString dos = QStringLiteral(
        "Hay 2 consultas en borrador que no se incluyen: todavía no están finalizadas.");
    const struct {
        // A braced list of whole consultations becomes a JSON array. The library would read it as
        // an object only if every element were a pair starting with a string, so take care when
        // writing entries inline here.
        Json consultas;
        QStringList si, no;
    } casos[] = {
        {{consultaFinalizada("a"), consultaFinalizada("b")},
         {orden, QStringLiteral("1 de 2"), QStringLiteral("2 de 2"),
          QStringLiteral("2 finalizadas")},
         {ninguna, QStringLiteral("borrador")}},
        {{consultaFinalizada("a"), borrador},
         {QStringLiteral("Consultas"), una, QStringLiteral("1 finalizada")},
         {orden, QStringLiteral("15:00 Dra. Luz Mora 1 de 1"), ninguna}},
        {{borrador, borrador}, {ninguna, dos, QStringLiteral("Ninguna")}, {orden}},
        {Json::array(), {ninguna}, {QStringLiteral("borrador")}},
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.consultas.dump());
        Json f = ficha();
        f["consultas"] = caso.consultas;
        const QString texto = textoPlano(PdfEnDisco(armar(f).bytes));
        for (const QString& s : caso.si) {
            EXPECT_TRUE(texto.contains(s)) << s.toStdString();
        }
        for (const QString& s : caso.no) {
            EXPECT_FALSE(texto.contains(s)) << s.toStdString();
        }
    }
}

// The record is filled with other sections and a draft so that their absence from the note means
// something: with an empty record the same checks would pass without proving anything.
TEST(HistoriaPdf, LaNotaDeUnaConsultaTraeSoloLaConsultaYLaFirma) {
    Json f = ficha();
    f["consultas"].push_back({{"id", "b"}, {"estado", "borrador"}});
    // The outer braces make the list and the next ones its single object; with one level less this
    // would be an object instead of a list of entries.
    f["antecedentes"] = {{{"tipo", "enfermedad"}, {"descripcion", "Asma"}}};
    f["vacunas"] = {{{"vacuna", "Influenza"}}};
    f["documentos"] = {{{"titulo", "Rayos X"}}};
    f["recetas"] = {{{"numero", "12"}, {"estado", "emitida"}}};
    const PdfEnDisco pdf(armar(f, QStringLiteral("c1")).bytes);
    const QString texto = textoPlano(pdf);
    EXPECT_EQ(info(pdf, "Title"), QStringLiteral("Nota de consulta de Ana Pérez"));
    // "Luz Mora 1 de 1" is the counter of the full record; a note stands alone and must not have
    // it.
    for (const char* fuera : {"Antecedentes", "Asma", "Vacunas", "Exámenes", "Documentos adjuntos",
                              "Recetas", "borrador", "NO IMPRIMIR", "Luz Mora 1 de 1"}) {
        EXPECT_FALSE(texto.contains(QString::fromUtf8(fuera))) << fuera;
    }
    EXPECT_TRUE(texto.contains(QStringLiteral("CONSULTA 5 mar 2025 Dra. Luz Mora")));
    EXPECT_TRUE(texto.contains(QStringLiteral("MOTIVO DE CONSULTA Dolor de cabeza")));
    // The note ends with the signature line, before the footer.
    const QString firma = QStringLiteral("Dra. Luz Mora Medicina general · Firma y sello");
    ASSERT_TRUE(texto.contains(firma));
    // section(firma, 1) is everything after the first signature line. It must begin with the
    // footer's title, so nothing is printed between the signature and the footer.
    EXPECT_TRUE(texto.section(firma, 1).trimmed().startsWith(QStringLiteral("Nota de consulta")));
}

// Each case replaces the whole patient, so fields not listed are truly absent and show how the
// card fills the gaps: "Sin registrar" for the birth date and a dash for the contact.
TEST(HistoriaPdf, TarjetaDelPaciente) {
    // West of Ecuador, a birth date read as a moment would fall on the day before.
    const ZonaDelEquipo zona("America/Los_Angeles");
    // Ages are counted to the issue.
    const QDate hoy = kEmitida.toLocalTime().date();
    // Exactly 150 years before the issue, 1875-03-07. An age counted from such a date is not
    // printed, only the date as 07/03/1875, while an age given directly, even 151, is printed as
    // it comes.
    const QString hace150 = hoy.addYears(-150).toString(Qt::ISODate);
    // The thirtieth birthday falls on the day after the issue, 1995-03-08 for an issue on
    // 2025-03-07, so the age must still be 29. Subtracting only the years would give 30.
    const std::string cumpleManana =
        hoy.addDays(1).addYears(-30).toString(Qt::ISODate).toStdString();
    // Known codes print as words, such as "montubio" as "Montubio/a". A code without a label
    // passes through unchanged, as "raizal" does, and a document type that is not known is headed
    // "CÉDULA".
    const struct {
        Json paciente;
        QStringList si, no;
    } casos[] = {
        {{{"edad", 151}}, {QStringLiteral("EDAD 151 años")}, {}},
        {{{"fechaNacimiento", hace150.toStdString()}},
         {QStringLiteral("NACIMIENTO ") + hace150.section(u'-', 2) + u'/' +
          hace150.section(u'-', 1, 1) + u'/' + hace150.section(u'-', 0, 0)},
         {QStringLiteral("años")}},
        {{{"fechaNacimiento", "1990-05-20"}}, {QStringLiteral("Nació el 20/05/1990")}, {}},
        {{{"fechaNacimiento", cumpleManana}}, {QStringLiteral("EDAD 29 años")}, {}},
        {Json::object(),
         {QStringLiteral("NACIMIENTO Sin registrar"), QStringLiteral("CONTACTO —")},
         {}},
        {{{"tipoDocumento", "pasaporte"},
          {"cedula", "AB123"},
          {"sexo", "mujer"},
          {"etnia", "montubio"}},
         {QStringLiteral("PASAPORTE AB123 Mujer · Montubio/a")},
         {}},
        {{{"tipoDocumento", "dni"}, {"etnia", "raizal"}, {"contacto", "0991234567"}},
         {QStringLiteral("CÉDULA"), QStringLiteral("raizal"), QStringLiteral("0991234567")},
         {}},
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.paciente.dump());
        Json f = ficha();
        f["paciente"] = caso.paciente;
        // Only page 1 is read, because the card belongs there.
        const QString texto = textoPlano(PdfEnDisco(armar(f).bytes), 1);
        for (const QString& s : caso.si) {
            EXPECT_TRUE(texto.contains(s)) << s.toStdString() << "\n" << texto.toStdString();
        }
        for (const QString& s : caso.no) {
            EXPECT_FALSE(texto.contains(s)) << s.toStdString();
        }
    }
}

// The colour follows both the declared state and the list: red for registered allergies even if
// none is active, green for none known, amber when the state is missing. Inactive allergies are
// not named, whatever the state.
TEST(HistoriaPdf, ElRecuadroDeAlergiasTomaSuTono) {
    const QColor rojo(0xfe, 0xf2, 0xf2), verde(0xf0, 0xfd, 0xf4), ambar(0xff, 0xfb, 0xeb);
    const struct {
        const char* estado;  // nullptr: none
        Json alergias;
        // The first entry must be the box's title, with a sign and then a word: the second word,
        // such as "Sin" or "Alergias", is the one looked up to sample the background. It therefore
        // must not appear higher on the page, where palabra() would find it first.
        QStringList si;
        QColor fondo;
    } casos[] = {
        {"registradas",
         {{{"sustancia", "Penicilina"}, {"activa", false}}},
         {QStringLiteral("⚠ Alergias registradas, ninguna activa")},
         rojo},
        {"sin_conocidas", Json::array(), {QStringLiteral("✓ Sin alergias conocidas")}, verde},
        {nullptr,
         Json::array(),
         {QStringLiteral("⚠ Alergias: no se ha preguntado o no se sabe")},
         ambar},
        // One active allergy turns the box red, whatever the file says.
        {"sin_conocidas",
         {{{"sustancia", "Látex"}, {"tipo", "intolerancia"}, {"reaccion", "ronchas"}},
          {{"sustancia", "Polen"}, {"activa", false}}},
         {QStringLiteral("⚠ Alergias (1)"),
          QStringLiteral("Látex Intolerancia · sin confirmar · reacción: ronchas GRAVEDAD ?")},
         rojo},
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.alergias.dump());
        Json f = ficha();
        // The base record declares "sin_conocidas", so the key has to go before a case can stand
        // for a patient who was not asked.
        f["paciente"].erase("alergiasEstado");
        f["paciente"]["edad"] = 30;  // no "Sin registrar" above the box
        if (caso.estado) {
            f["paciente"]["alergiasEstado"] = caso.estado;
        }
        f["alergias"] = caso.alergias;
        const PdfEnDisco pdf(armar(f).bytes);
        const QString texto = textoPlano(pdf);
        for (const QString& s : caso.si) {
            EXPECT_TRUE(texto.contains(s)) << s.toStdString() << "\n" << texto.toStdString();
        }
        EXPECT_FALSE(texto.contains(QStringLiteral("Polen")));
        EXPECT_FALSE(texto.contains(QStringLiteral("Penicilina")));
        // Inside the box's inset, left of the sign.
        EXPECT_EQ(fondoJuntoA(pdf, caso.si[0].section(u' ', 1, 1), 20), caso.fondo);
    }
}

// Only the serious allergy gets a filled badge; the mild one leaves the white of its row. An entry
// without "confirmada" counts as not confirmed.
TEST(HistoriaPdf, UnaAlergiaGraveLlevaLaInsigniaRojaEnCualquierRecuadro) {
    Json f = ficha();
    f["alergias"] = {{{"sustancia", "Maní"}, {"gravedad", "grave"}, {"confirmada", true}},
                     {{"sustancia", "Polvo"}, {"gravedad", "leve"}}};
    const PdfEnDisco pdf(armar(f).bytes);
    const QString texto = textoPlano(pdf);
    EXPECT_TRUE(texto.contains(QStringLiteral("Maní confirmada GRAVE")));
    EXPECT_TRUE(texto.contains(QStringLiteral("Polvo sin confirmar LEVE")));
    // Three points to the left of the word is still inside the badge. The search is for the exact
    // word, so the column's "GRAVEDAD" heading is not mistaken for it.
    EXPECT_EQ(fondoJuntoA(pdf, QStringLiteral("GRAVE"), 3), QColor(0xb9, 0x1c, 0x1c));
    EXPECT_EQ(fondoJuntoA(pdf, QStringLiteral("LEVE"), 3), QColor(Qt::white));
}

// The subtitle gives the active entries out of all of them, so suspended and finished ones count
// in the total: one active, one suspended and one finished give "1 activa de 3". Fields without a
// value print a dash, which keeps the row's columns in place.
TEST(HistoriaPdf, LaMedicacionCuentaLasActivas) {
    const Json activo = {{"nombre", "Losartán"}, {"estado", "activo"}, {"dosis", "50 mg"}};
    const Json suspendido = {{"nombre", "Ibuprofeno"},
                             {"estado", "suspendido"},
                             {"origen", "informado"},
                             {"via", "oral"}};
    const struct {
        Json medicamentos;
        QString subtitulo;
    } casos[] = {
        {{activo, suspendido, {{"nombre", "Omeprazol"}, {"estado", "finalizado"}}},
         QStringLiteral("Medicación 1 activa de 3")},
        {{activo, activo, suspendido}, QStringLiteral("Medicación 2 activas de 3")},
        {Json::array(), QStringLiteral("Medicación No hay medicación registrada.")},
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.subtitulo.toStdString());
        Json f = ficha();
        f["medicamentos"] = caso.medicamentos;
        const QString texto = textoPlano(PdfEnDisco(armar(f).bytes));
        EXPECT_TRUE(texto.contains(caso.subtitulo)) << texto.toStdString();
        // Both non-empty cases contain the same two medicines, so the row checks hold for each of
        // them.
        if (!caso.medicamentos.empty()) {
            EXPECT_TRUE(texto.contains(QStringLiteral("Losartán 50 mg — — ● Activo")));
            EXPECT_TRUE(texto.contains(
                QStringLiteral("Ibuprofeno Informado por el paciente — oral — ● Suspendido")))
                << texto.toStdString();
        }
    }
}

// The input is deliberately out of order. The background groups print with family first and
// "OTROS" ahead of "LABORAL", although the record lists them otherwise. An inactive entry, one
// without a type and a draft prescription are left out, and missing dates or doctors leave their
// slot empty or say so.
TEST(HistoriaPdf, LasSeccionesDeLaFichaCompleta) {
    Json f = ficha();
    f["antecedentes"] = {{{"tipo", "laboral"}, {"descripcion", "Ruido"}},
                         {{"tipo", "otro"}, {"descripcion", "Viajes"}},
                         {{"tipo", "familiar"},
                          {"descripcion", "Diabetes"},
                          {"parentesco", "madre"},
                          {"fechaAprox", "2010"}},
                         {{"tipo", "enfermedad"}, {"descripcion", "Asma"}, {"activo", false}},
                         {{"descripcion", "Sin tipo"}}};
    f["vacunas"] = {
        {{"vacuna", "Hepatitis B"}, {"dosis", "2.ª"}, {"lote", "L7"}, {"proxima", "2025-09-01"}},
        {{"vacuna", "Tétanos"}}};
    f["examenes"] = {{{"nombre", "Glucosa"}, {"tipo", "laboratorio"}, {"estado", "pedido"}},
                     {{"nombre", "Hemograma"}, {"fecha", "2025-01-10"}, {"resultado", "Normal"}}};
    f["recetas"] = {
        {{"numero", "7"}, {"estado", "anulada"}, {"medicamentos", {"Paracetamol"}}},
        {{"numero", "8"},
         {"estado", "emitida"},
         {"firmaModo", "manuscrita"},
         {"emitidaAt", "2025-09-02T15:00:00Z"},
         {"profesional", "Dra. Luz Mora"},
         {"medicamentos", {"Amoxicilina", "Ibuprofeno"}}},
        {{"numero", "9"}, {"estado", "emitida"}},
        {{"numero", "10"}, {"estado", "borrador"}},
    };
    const QString texto = textoPlano(PdfEnDisco(armar(f).bytes));
    const QStringList enOrden = {
        QStringLiteral("Antecedentes"),
        QStringLiteral("ANTECEDENTES FAMILIARES •  Diabetes (madre · 2010)"),
        QStringLiteral("OTROS • Viajes"),
        QStringLiteral("LABORAL • Ruido"),
        QStringLiteral("Vacunas • Hepatitis B — 2.ª (sin fecha · lote L7 · próxima: 01/09/2025)"),
        QStringLiteral("• Tétanos (sin fecha)"),
        QStringLiteral("Exámenes Del más reciente al más antiguo"),
        QStringLiteral("• Glucosa · Laboratorio · sin fecha · pendiente de resultado"),
        QStringLiteral("HEMOGRAMA · 10/01/2025 Normal"),
        QStringLiteral("Recetas Cada PDF, aparte en el sistema"),
        QStringLiteral("• N.º 7 · · · Paracetamol (ANULADA)"),
        QStringLiteral("• N.º 8 · 2 sep 2025 · Dra. Luz Mora · Amoxicilina, Ibuprofeno (Emitida, "
                       "firmada a mano)"),
        QStringLiteral("• N.º 9 · · · (Emitida, sin la firmada subida)"),
    };
    // Each search starts where the previous text was found, so the list checks the order of the
    // sections and not just their presence.
    qsizetype desde = 0;
    for (const QString& s : enOrden) {
        const QString buscado = plano(s);
        const qsizetype en = texto.indexOf(buscado, desde);
        EXPECT_GE(en, 0) << buscado.toStdString() << "\n" << texto.toStdString();
        // A text that is not found gives -1; keeping the larger value leaves the position where it
        // was, so one missing entry does not make the following ones fail too.
        desde = std::max(desde, en);
    }
    for (const char* fuera : {"Asma", "Sin tipo", "N.º 10", "Documentos adjuntos"}) {
        EXPECT_FALSE(texto.contains(QString::fromUtf8(fuera))) << fuera;
    }

    // Without entries, the four lists still show their heading; documents and prescriptions
    // do not show at all.
    const QString vacia = textoPlano(PdfEnDisco(armar(ficha()).bytes));
    for (const char* s : {"No hay antecedentes registrados.", "No hay vacunas registradas.",
                          "No hay exámenes registrados.", "No hay medicación registrada."}) {
        EXPECT_TRUE(vacia.contains(QString::fromUtf8(s))) << s;
    }
    EXPECT_FALSE(vacia.contains(QStringLiteral("Recetas")));
    EXPECT_FALSE(vacia.contains(QStringLiteral("Documentos adjuntos")));
}

// Of the seven keys, the blank respiratory rate and the unknown "otro" take no cell, which leaves
// five. Values are trimmed and get their unit, and may come as text or as a number: " 98 " prints
// as "98 %" and 61 as "61 kg".
TEST(HistoriaPdf, CincoSignosDanUnaFilaDeCuatroYUnaCeldaDelMismoAncho) {
    Json f = ficha();
    f["consultas"][0]["signos"] = {{"presionArterial", "120/80"},
                                   {"frecuenciaCardiaca", "72"},
                                   {"frecuenciaRespiratoria", ""},
                                   {"temperatura", "36.5"},
                                   {"saturacion", " 98 "},
                                   {"peso", 61},
                                   {"otro", "x"}};
    const PdfEnDisco pdf(armar(f).bytes);
    const QString texto = textoPlano(pdf);
    EXPECT_TRUE(texto.contains(QStringLiteral("SIGNOS VITALES")));
    EXPECT_TRUE(texto.contains(QStringLiteral("98 %")));
    EXPECT_TRUE(texto.contains(QStringLiteral("61 kg")));
    EXPECT_FALSE(texto.contains(QStringLiteral("RESPIRATORIA")));
    EXPECT_FALSE(
        textoPlano(PdfEnDisco(armar(ficha()).bytes)).contains(QStringLiteral("SIGNOS VITALES")));

    const auto primera = palabra(pdf, QStringLiteral("PRESIÓN"));
    const auto cuarta = palabra(pdf, QStringLiteral("SATURACIÓN"));
    const auto quinta = palabra(pdf, QStringLiteral("PESO"));
    ASSERT_TRUE(primera && cuarta && quinta);
    // Four cells and three gaps of 8 share 507 points: (507 - 24) / 4 = 120.75. The fourth cell
    // then starts 3 × 128.75 = 386.25 to the right of the first, and the fifth goes back to the
    // first column, 48 lower.
    const double celda = (507 - 3 * 8) / 4.0;
    EXPECT_NEAR(cuarta->xMin - primera->xMin, 3 * (celda + 8), 0.5);
    EXPECT_NEAR(cuarta->yMin, primera->yMin, 0.5);
    EXPECT_NEAR(quinta->xMin, primera->xMin, 0.5);
    EXPECT_NEAR(quinta->yMin - primera->yMin, 48, 0.5);
    // The lone cell of the second row ends where the first cell of the first row ends.
    const QImage imagen = paginaComoImagen(pdf, 1);
    const double y = (quinta->yMin + quinta->yMax) / 2;
    // With the cells starting at 44, the first ends at 164.75. The sample at 154.75 must have the
    // cell's grey and the one at 184.75 must be white; a last cell stretched across the row would
    // colour both.
    EXPECT_EQ(colorEn(imagen, 44 + celda - 10, y), QColor(0xf8, 0xfa, 0xfc));
    EXPECT_EQ(colorEn(imagen, 44 + celda + 20, y), QColor(Qt::white));
}

// `n` lines of the current illness before the vital signs.
Json signosTrasLineas(int n) {
    // The line breaks make each word a line of its own, so every step of `n` pushes the vital
    // signs down by one line, whatever the width of the page.
    Json f = ficha();
    QStringList lineas;
    for (int i = 0; i < n; ++i) {
        lineas << QStringLiteral("Evolución");
    }
    f["consultas"][0]["enfermedadActual"] = lineas.join(u'\n').toStdString();
    f["consultas"][0]["signos"] = {{"presionArterial", "120/80"}, {"peso", 61}};
    return f;
}

// `n` background lines before the consultations.
Json consultasTrasAntecedentes(int n) {
    // The list is created even for n = 0. Each entry is short enough for one line, so the
    // consultations move down evenly.
    Json f = ficha();
    f["antecedentes"] = Json::array();
    for (int i = 0; i < n; ++i) {
        f["antecedentes"].push_back({{"tipo", "otro"}, {"descripcion", "Viajes"}});
    }
    return f;
}

// Tries every position instead of computing the critical one, so the test does not depend on the
// exact heights of the blocks. At each step the heading and the first block under it must be on
// the same page.
TEST(HistoriaPdf, UnEncabezadoPasaDePaginaConSuPrimerBloque) {
    // As n grows, the heading goes down the first page line by line, through every place at its
    // foot, and on to the second.
    const struct {
        const char* encabezado;
        const char* primero;  // a word of the first block under it
        // Builds the record for a given `n`; larger values must push the heading further down, or
        // the loop below would not reach the second page.
        Json (*ficha)(int);
    } casos[] = {
        {"SIGNOS", "PRESIÓN", signosTrasLineas},
        {"Consultas", "general", consultasTrasAntecedentes},
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.encabezado);
        int n = 0;
        for (;; ++n) {
            SCOPED_TRACE(n);
            // Bounds the search: if the heading stayed on the first page for good, the loop would
            // not end by itself.
            ASSERT_LE(n, 40) << "the heading never reached the second page";
            const PdfEnDisco pdf(armar(caso.ficha(n)).bytes);
            const auto encabezado = palabra(pdf, QString::fromUtf8(caso.encabezado));
            const auto primero = palabra(pdf, QString::fromUtf8(caso.primero));
            ASSERT_TRUE(encabezado && primero);
            EXPECT_EQ(encabezado->pagina, primero->pagina);
            if (encabezado->pagina == 2) {
                break;
            }
        }
        // If the heading were already on the second page at n = 0, the loop would stop at once
        // without having tried any place at the foot of the first.
        EXPECT_GT(n, 0) << "the heading starts on the first page";
    }
}

TEST(HistoriaPdf, UnTextoDeMasDe1800CaracteresSaleDelRecuadro) {
    // 359 × 5 + 4 = 1799 characters. One more makes 1800, which still goes in the green box; two
    // more make 1801, which is set on plain white. The blanks between words let the text wrap.
    const QString base = QStringLiteral("abcd ").repeated(359) + QStringLiteral("abcd");
    const struct {
        QString plan;
        QColor fondo;
    } casos[] = {
        {base + u'x', QColor(0xf0, 0xfd, 0xf4)},
        {base + QStringLiteral("xy"), QColor(Qt::white)},
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.plan.size());
        Json f = ficha();
        f["consultas"][0]["plan"] = caso.plan.toStdString();
        const PdfEnDisco pdf(armar(f).bytes);
        EXPECT_TRUE(textoPlano(pdf).contains(QStringLiteral("TRATAMIENTO E INDICACIONES abcd")));
        // Seven points to the left of the label falls in the box's padding when there is a box,
        // and on the bare page when there is not.
        EXPECT_EQ(fondoJuntoA(pdf, QStringLiteral("TRATAMIENTO"), 7), caso.fondo);
    }
}

// Coded diagnoses come first and the free text follows as "Notas:"; without codes, the free text
// stands alone with no such label. A code without a type counts as presumptive. A named finaliser
// wins over the "pendiente" mark, and with neither of them there is no closing line. An addendum
// prints only the parts it has, with its author trimmed and in capitals, and 14:07 UTC as 09:07.
TEST(HistoriaPdf, DiagnosticosFinalizacionYAdendas) {
    const struct {
        Json consulta;
        QStringList si, no;
    } casos[] = {
        {{{"diagnosticosCie",
           {{{"codigo", "J00"}, {"descripcion", "Rinofaringitis"}, {"tipo", "DEF"}},
            {{"codigo", "R51"}, {"descripcion", "Cefalea"}}}},
          {"diagnosticos", "Control en 3 días"},
          {"pendiente", true}},
         {QStringLiteral("DIAGNÓSTICOS J00 Rinofaringitis (definitivo) R51 Cefalea (presuntivo) "
                         "Notas: Control en 3 días"),
          QStringLiteral("✓ Finalizada en este aparato sin conexión")},
         {}},
        {{{"diagnosticos", "Migraña"}, {"finalizadaPor", "Dr. Juan Ruiz"}, {"pendiente", true}},
         {QStringLiteral("DIAGNÓSTICOS Migraña"), QStringLiteral("✓ Finalizada por Dr. Juan Ruiz")},
         {QStringLiteral("Notas:"), QStringLiteral("sin conexión")}},
        {{{"adendas",
           {{{"motivo", "Corrige dosis"}, {"texto", "500 mg"}},
            {{"creadaAt", "2025-03-06T14:07:00Z"},
             {"autor", " Dra. Luz Mora "},
             {"motivo", "Resultado"}}}}},
         {QStringLiteral("ADENDA · Motivo: Corrige dosis 500 mg"),
          QStringLiteral("ADENDA · 6 DE MARZO DE 2025, 09:07 · DRA. LUZ MORA Motivo: Resultado")},
         {QStringLiteral("DIAGNÓSTICOS"), QStringLiteral("Finalizada")}},
    };
    const ZonaDelEquipo zona("America/Guayaquil");
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.consulta.dump());
        Json f = ficha();
        // Merges the case into the base consultation, so the reason for the visit and the doctor
        // are still printed around what is being tested.
        f["consultas"][0].update(caso.consulta);
        const QString texto = textoPlano(PdfEnDisco(armar(f).bytes));
        for (const QString& s : caso.si) {
            EXPECT_TRUE(texto.contains(s)) << s.toStdString() << "\n" << texto.toStdString();
        }
        for (const QString& s : caso.no) {
            EXPECT_FALSE(texto.contains(s)) << s.toStdString();
        }
    }
}

// A specialty's section appears only if one of its fields has more than blanks. In psychology, a
// high risk without a safety plan adds a warning and turns the box amber; otherwise it is blue. In
// nutrition, "planTipo" set to "mensual" switches to keys by week, day and meal: "s1_lun_almuerzo"
// prints under week 1, Monday, lunch, the plain "almuerzo" is ignored, and a week without entries
// has no heading.
TEST(HistoriaPdf, LasSeccionesDeLasEspecialidades) {
    const QColor ambar(0xff, 0xfb, 0xeb), azul(0xf0, 0xf9, 0xff);
    const struct {
        Json consulta;
        QStringList si, no;
        // Empty for the cases without a psychology box, where there is no heading to sample
        // beside.
        std::optional<QColor> psicologia;  // the box's background
    } casos[] = {
        {{{"psicologia", {{"nivelRiesgo", "alto"}, {"objetivos", "Dormir mejor"}}}},
         {QStringLiteral("Atención: Riesgo alto sin plan de seguridad."),
          QStringLiteral("OBJETIVOS TERAPÉUTICOS Dormir mejor")},
         {},
         ambar},
        {{{"psicologia", {{"nivelRiesgo", "bajo"}, {"afecto", "Eutímico"}}}},
         {QStringLiteral("EXAMEN DEL ESTADO MENTAL Afecto y estado de ánimo: Eutímico")},
         {QStringLiteral("Atención:")},
         azul},
        {{{"nutricion", {{"almuerzo", "Arroz con pollo"}, {"desayuno", " "}}}},
         {QStringLiteral("PLAN DE ALIMENTACIÓN Almuerzo: Arroz con pollo")},
         {QStringLiteral("Desayuno")},
         std::nullopt},
        {{{"nutricion",
           {{"planTipo", "mensual"},
            {"almuerzo", "No va"},
            {"s1_lun_almuerzo", "Sopa"},
            {"s3_mar_cena", "x"},
            {"s3_mar_desayuno", "Avena"},
            {"sup2_producto", "Hierro"},
            {"sup2_dosis", "1 tableta"}}}},
         {QStringLiteral("PLAN DE ALIMENTACIÓN · SEMANA 1 Lunes: almuerzo, Sopa"),
          QStringLiteral("PLAN DE ALIMENTACIÓN · SEMANA 3 Martes: desayuno, Avena"),
          QStringLiteral("SUPLEMENTOS INDICADOS (INDICACIÓN NUTRICIONAL, NO ES UNA RECETA "
                         "MÉDICA) •  Hierro · 1 tableta")},
         {QStringLiteral("No va"), QStringLiteral("SEMANA 2")},
         std::nullopt},
        // Blank values only: nothing at all for the specialty.
        {{{"pediatria", {{"desarrollo", "  "}}}, {"psicologia", {{"afecto", ""}}}},
         {},
         {QStringLiteral("DESARROLLO"), QStringLiteral("Psicología"), QStringLiteral("MENTAL")},
         std::nullopt},
        {{{"pediatria", {{"desarrollo", "Camina solo"}}}},
         {QStringLiteral("DESARROLLO PSICOMOTOR Camina solo")},
         {},
         std::nullopt},
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.consulta.dump());
        Json f = ficha();
        f["consultas"][0].update(caso.consulta);
        const PdfEnDisco pdf(armar(f).bytes);
        const QString texto = textoPlano(pdf);
        for (const QString& s : caso.si) {
            EXPECT_TRUE(texto.contains(plano(s))) << s.toStdString() << "\n" << texto.toStdString();
        }
        for (const QString& s : caso.no) {
            EXPECT_FALSE(texto.contains(s)) << s.toStdString();
        }
        if (caso.psicologia) {
            EXPECT_EQ(fondoJuntoA(pdf, QStringLiteral("PSICOLOGÍA"), 7), *caso.psicologia);
        }
    }
}

// An ordinary record has no signature place, while a copy for signing has exactly one, on its last
// page, and a different footer on all of them. The same bytes are then signed and checked with an
// outside tool, so the reserved place is proved to work and not only to exist.
TEST(HistoriaPdf, UnaCopiaParaFirmarLlevaElLugarEnSuUltimaPaginaYSeFirma) {
    const PdfEnDisco sinFirma(armar(fichaLarga()).bytes);
    for (int i = 0; i < sinFirma.paginas(); ++i) {
        EXPECT_FALSE(sinFirma.pagina(i).contains(QStringLiteral("/VelarixFirma")));
    }

    // Kept apart from the PdfEnDisco because signing takes these very bytes further down.
    const QByteArray copia = armar(fichaLarga(), std::nullopt, true).bytes;
    const PdfEnDisco pdf(copia);
    const int n = pdf.paginas();
    ASSERT_GE(n, 2);
    // pagina() counts from 0 and textoPlano() from 1, hence the `i` and the `i + 1` in the same
    // loop.
    for (int i = 0; i < n; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(pdf.pagina(i).contains(QStringLiteral("/VelarixFirma")), i == n - 1);
        EXPECT_TRUE(textoPlano(pdf, i + 1)
                        .contains(QStringLiteral("Copia firmada electrónicamente: la firma va al "
                                                 "final.")));
    }
    EXPECT_TRUE(
        textoPlano(pdf, n).contains(QStringLiteral("Firma electrónica de quien entrega la copia")));

    PedidoDeCertificado pedido;
    pedido.sujeto = {{"2.5.4.3", V_ASN1_UTF8STRING, QStringLiteral("Luz Mora").toUtf8()}};
    // Issuer and subject are the same, so the certificate stands on its own and no chain has to be
    // built for the test.
    pedido.emisor = pedido.sujeto;
    pedido.usoDeLlave = QByteArray::fromHex("03020640");
    const FirmanteDePrueba firmante({certificadoDePrueba(pedido)}, llaveRsaDePrueba());
    const ManualClock reloj(QDateTime::currentDateTimeUtc().addSecs(60));
    const QByteArray firmado = esperar(firmarPdf(
        copia, firmante, QStringLiteral("Historia clínica"), SelloVisible::historia, reloj));
    const PdfEnDisco enDisco(firmado);
    const Corrida c = correr(QStringLiteral("pdfsig"), {enDisco.ruta()});
    // pdfsig reports the signature and the certificate on separate lines. Only the first is
    // checked: it says that the signed bytes match, not that the issuer is recognised.
    EXPECT_TRUE(c.salida.contains(QStringLiteral("Signature Validation: Signature is Valid.")))
        << c.salida.toStdString() << c.errores.toStdString();
}

// Random lower-case words, so that a line in capitals is a label or a table's head.
QString palabrasAlAzar(QRandomGenerator& azar, int n) {
    // The words must stay in lower case and without the section titles, or esEncabezado() would
    // take a line of running text for a heading.
    static const QStringList vocabulario =
        QStringLiteral(
            "paciente refiere dolor de tres días con náuseas se indica reposo e "
            "hidratación oral control en cuarenta y ocho horas sin fiebre")
            .split(u' ');
    QStringList r;
    for (int i = 0; i < n; ++i) {
        r << vocabulario[azar.bounded(int(vocabulario.size()))];
        // About one word in twelve ends its line, so the texts mix wrapped lines with short ones.
        if (azar.bounded(12) == 0) {
            r.back() += u'\n';
        }
    }
    return r.join(u' ');
}

// A record whose sections have random lengths: some texts, some signs, some lists.
Json fichaAlAzar(QRandomGenerator& azar) {
    // The draws come from the caller's generator, so a record depends on all the draws made before
    // it. Adding or removing one changes every record that follows in the run.
    Json f = ficha();
    // Gives between 1 and `hasta` words, so a field that is present is not blank.
    const auto texto = [&](int hasta) {
        return palabrasAlAzar(azar, 1 + azar.bounded(hasta)).toStdString();
    };
    // The list is created by the first entry added; when the draw is 0 the key stays absent, which
    // also puts the empty section through the test.
    for (int i = azar.bounded(8); i > 0; --i) {
        const char* tipos[] = {"enfermedad", "cirugia", "familiar", "laboral", "otro"};
        f["antecedentes"].push_back({{"tipo", tipos[azar.bounded(5)]}, {"descripcion", texto(12)}});
    }
    for (int i = azar.bounded(5); i > 0; --i) {
        f["medicamentos"].push_back({{"nombre", texto(3)}, {"estado", "activo"}});
    }
    for (int i = azar.bounded(4); i > 0; --i) {
        f["examenes"].push_back({{"nombre", texto(3)}, {"resultado", texto(30)}});
    }
    f["consultas"] = Json::array();
    const char* campos[] = {"motivo",      "enfermedadActual", "signosIncompletos",
                            "exploracion", "valoracion",       "diagnosticos",
                            "plan",        "examenes",         "derivaciones",
                            "seguimiento"};
    const char* signos[] = {"presionArterial", "frecuenciaCardiaca", "temperatura", "peso",
                            "talla"};
    for (int i = 1 + azar.bounded(5); i > 0; --i) {
        // The doctor's name marks the last line of the header card for esEncabezado(). The
        // finaliser has another name, so the closing line of a consultation, which may rightly end
        // a page, is not taken for a heading.
        Json c = consultaFinalizada(
            ("c" + std::to_string(i)).c_str(),
            {{"profesional", "Dra. Cabecera Prueba"}, {"finalizadaPor", "Luz Mora"}});
        for (const char* campo : campos) {
            if (azar.bounded(3) != 0) {
                // One text in four may reach 160 words and the others 40, so some blocks run over
                // several lines and page ends fall in varied places.
                c[campo] = texto(azar.bounded(4) == 0 ? 160 : 40);
            }
        }
        for (const char* signo : signos) {
            if (azar.bounded(2) == 0) {
                // "signos" comes into being with the first sign chosen; if none is, the
                // consultation has no vital signs at all.
                c["signos"][signo] = "12";
            }
        }
        f["consultas"].push_back(std::move(c));
    }
    return f;
}

// What ends a page above what it heads: a label or a table's head (capitals only), a
// section's title, or the last line of a consultation's header card.
bool esEncabezado(const QString& linea) {
    // A label has at least three letters and no lower-case one: "SIGNOS VITALES" qualifies, while
    // a line with only figures such as "12" does not, since it has no letters to judge by.
    static const QRegularExpression minuscula(QStringLiteral("\\p{Ll}"));
    static const QRegularExpression letras(QStringLiteral("\\p{L}.*\\p{L}.*\\p{L}"));
    const QString t = linea.trimmed();
    if (letras.match(t).hasMatch() && !minuscula.match(t).hasMatch()) {
        return true;
    }
    for (const char* titulo : {"Consultas", "Medicación", "Antecedentes", "Vacunas", "Exámenes"}) {
        // Compared by the beginning, because titles may share their line with a subtitle, as in
        // "Medicación 1 activa de 3".
        if (t.startsWith(QString::fromUtf8(titulo))) {
            return true;
        }
    }
    return t.contains(QStringLiteral("Cabecera Prueba"));
}

// Looks for a heading left alone at the foot of a page in sixty varied records, where the tests
// with fixed content try only two headings.
TEST(HistoriaPdf, NingunaPaginaTerminaEnUnEncabezado) {
    // The fixed seed makes every run build the same records, so a failure can be repeated from the
    // number in its trace.
    QRandomGenerator azar(108);
    int cortes = 0;
    for (int n = 0; n < 60; ++n) {
        SCOPED_TRACE(n);
        const PdfEnDisco pdf(armar(fichaAlAzar(azar)).bytes);
        // pdftotext closes each page with a form feed, so three pages split into four pieces, the
        // last one empty. The loop's `p + 2` then visits pages 1 and 2 only. The -layout option
        // keeps the lines as they stand on the page, which is needed to tell which one is last.
        const QStringList paginas =
            correr(QStringLiteral("pdftotext"),
                   {QStringLiteral("-layout"), QStringLiteral("-enc"), QStringLiteral("UTF-8"),
                    pdf.ruta(), QStringLiteral("-")})
                .salida.split(u'\f');
        // The last page ends the record; the text ends with a form feed.
        for (qsizetype p = 0; p + 2 < paginas.size(); ++p) {
            // Lines are dropped from the bottom up to and including the footer's title. If that
            // title were not found, the list would end up empty and the assertion below would stop
            // the test instead of judging a footer line.
            QStringList lineas = paginas[p].split(u'\n');
            // The footer: from its first line, the title, down.
            while (!lineas.isEmpty() && !lineas.takeLast().contains(u"Historia clínica de "_qs)) {
            }
            // The gap between the content and the footer comes out as blank lines, which would
            // hide the real last line.
            while (!lineas.isEmpty() && lineas.back().trimmed().isEmpty()) {
                lineas.removeLast();
            }
            ASSERT_FALSE(lineas.isEmpty());
            EXPECT_FALSE(esEncabezado(lineas.back()))
                << "page " << p + 1 << " ends with «" << lineas.back().trimmed().toStdString()
                << "»";
            ++cortes;
        }
    }
    // Shows that the check really ran: with records of one page each, the loop would have nothing
    // to look at and the test would pass empty.
    EXPECT_GT(cortes, 100);
    std::printf("%d saltos de página revisados\n", cortes);
}

// An emoji the fonts do have must reach the text, so the rejection is not about emoji in general.
// One they lack stops the whole build, and the message names its code point, instead of giving a
// record with a gap in it.
TEST(HistoriaPdf, UnCaracterQueLasFuentesNoTienenDetieneElArmado) {
    Json f = ficha();
    f["consultas"][0]["motivo"] = "Llegó feliz 😀";
    // Reads the text back from the PDF, so it also shows that the character can still be extracted
    // and not only drawn.
    EXPECT_TRUE(PdfEnDisco(armar(f).bytes).texto().contains(QStringLiteral("Llegó feliz 😀")));

    f["consultas"][0]["motivo"] = "Trae la factura 🧾";
    try {
        armar(f);
        ADD_FAILURE() << "se esperaba el rechazo";
    } catch (const CaracterNoRepresentable& e) {
        EXPECT_EQ(e.mensaje(), QStringLiteral("El PDF no puede representar el carácter U+1F9FE."));
    }
}

}  // namespace
