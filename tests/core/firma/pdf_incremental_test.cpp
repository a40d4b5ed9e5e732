/*
 * Checks the reading of a PDF and the update that a signature appends to it. The LeerPdf tests
 * call the parser's pieces on small texts and hand-made files, ending with a table of inputs and
 * the message each is rejected with. The RevisionPdf tests take a whole file through `revisar`,
 * read the update's objects back by number and compare them with literal text. Expected numbers
 * follow from the first free one, `base`: the signature dictionary takes it, then come the field,
 * any child widgets, the appearances and the two fonts. Most results also go to qpdf, with the
 * byte range filled in first.
 */
#include "core/firma/pdf_incremental.h"

#include "pdf_de_prueba.h"
#include "zona_del_equipo.h"

#include <podofo/podofo.h>

#include <gtest/gtest.h>

#include <functional>

namespace {

// Bytes reserved for the signature. /Contents holds them in hexadecimal, so the placeholder is
// 16384 digits long.
constexpr qint64 kEspacio = 8192;

// Where the file's last classic table starts.
qsizetype tablaDe(const QByteArray& pdf) {
    // The leading newline in the search keeps "startxref" from matching, and the + 1 steps over it
    // to the x of "xref". Without a table the result is 0.
    return pdf.lastIndexOf("\nxref\n") + 1;
}

// Turns a rejection into its message so that it can be compared. An empty string means nothing was
// rejected; an exception of another type passes through and fails the test.
QString rechazo(const std::function<void()>& hacer) {
    try {
        hacer();
    } catch (const PdfNoAdmitido& e) {
        return e.mensaje();
    }
    return {};
}

// Reads and revises in one call, with the moment, reason, name and reserved space fixed. The
// literal dates, names and sizes expected below depend on these arguments.
_Revision revisar(const QByteArray& pdf, SelloVisible tipo) {
    return _Pdf::leer(pdf).revision(kMomento, QStringLiteral("Certificado médico"),
                                    QStringLiteral("María Peña"), kEspacio, tipo);
}

// The update's objects, read back by number.
QHash<qint64, _Objeto> objetosDe(const _Revision& r) {
    return _objetos(r.bytes);
}

QByteArray ref(qint64 n) {
    return QByteArray::number(n) + " 0 R";
}

// The signed file as it stands before the signature is computed, with a plain byte range over
// the placeholder so that outside checkers can read it.
QByteArray conRango(const QByteArray& pdf, const _Revision& r) {
    QByteArray todo = pdf + r.bytes;
    // The replacement is padded to the 45 bytes of the placeholder. A different length would shift
    // what follows and make the offsets in the update's index wrong.
    const QByteArray rango = QByteArray("[0 0 0 0]").leftJustified(45, ' ');
    // `rango` counts from the start of the update, so the length of the original file is added.
    todo.replace(pdf.size() + r.rango, 45, rango);
    return todo;
}

// QHash returns its keys in no fixed order; sorting lets them be compared with a literal list.
QList<qint64> numerosDe(const QHash<qint64, _Objeto>& objetos) {
    QList<qint64> numeros = objetos.keys();
    std::sort(numeros.begin(), numeros.end());
    return numeros;
}

TEST(LeerPdf, TomaElUltimoIndiceYLaDefinicionMasNuevaDeCadaObjeto) {
    const QByteArray primera = paginasAMano({kA4}).bytes();
    const qsizetype viejo = tablaDe(primera);
    // A second definition of object 3, appended after the first file's end. Its small 10 by 10 box
    // tells it apart from the A4 original.
    const QByteArray cambio =
        "3 0 obj\n<< /Type /Page /Parent 2 0 R /MediaBox [0 0 10 10] >>\n"
        "endobj\n";
    const qsizetype xref = primera.size() + cambio.size();
    // The added section indexes object 3 alone ("3 1" is first number and count) and reaches the
    // older table through /Prev. The \r\n and the blanks after startxref check that the offset is
    // found across mixed white space.
    const QByteArray pdf = primera + cambio + "xref\n3 1\n" +
                           QByteArray::number(primera.size()).rightJustified(10, '0') +
                           " 00000 n\r\ntrailer\n<< /Size 5 /Root 1 0 R /Prev " +
                           QByteArray::number(viejo) + " >>\nstartxref\r\n  " +
                           QByteArray::number(xref) + "\n%%EOF\n";

    const _Pdf leido = _Pdf::leer(pdf);
    EXPECT_EQ(leido.longitud, pdf.size());
    EXPECT_EQ(leido.desplazamientoXref, xref);
    EXPECT_FALSE(leido.xrefEsFlujo);
    EXPECT_EQ(leido.trailer.valor("Prev"), QByteArray::number(viejo));
    EXPECT_EQ(leido.objetos.value(3).valor,
              "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 10 10] >>");
    // Objects 1, 2 and 4 come from the first part of the file although the newest table does not
    // list them.
    EXPECT_EQ(numerosDe(leido.objetos), (QList<qint64>{1, 2, 3, 4}));

    // With a cross-reference stream there is no trailer keyword, and the trailer entries are those
    // of the stream's own dictionary, which is why /Type and /W show up among them.
    PdfAMano conFlujo = paginasAMano({kA4});
    conFlujo.conFlujo = true;
    const _Pdf deFlujo = _Pdf::leer(conFlujo.bytes());
    EXPECT_TRUE(deFlujo.xrefEsFlujo);
    EXPECT_EQ(deFlujo.trailer.valor("Type"), "/XRef");
    EXPECT_EQ(deFlujo.trailer.valor("W"), "[1 4 2]");
}

TEST(LeerPdf, SaltaLosDatosDeLosFlujosYLosComentarios) {
    // Object 2's stream data contains text that looks like an object 5, which must not be picked
    // up. Object 3 has a comment between its header and its value, and object 12 sits on one line
    // with a string as its value. Object 4's stream has no endstream, so the reading stops there:
    // object 6 is well formed but absent from the expected numbers.
    const QByteArray texto =
        "%PDF-1.4\n"
        "1 0 obj\n<< /A 1 >>\nendobj\n"
        "% un comentario\n"
        "2 0 obj\n<< /Length 22 >>\nstream\n5 0 obj << /X 1 >> \n"
        "endstream\nendobj\n"
        "3 0 obj % nota\n<< /B 2 >>\nendobj\n"
        "12 0 obj (texto) endobj\n"
        "4 0 obj\n<< /Length 3 >>\nstream\nabc\nendobj\n"
        "6 0 obj\n<< >>\nendobj\n";
    const QHash<qint64, _Objeto> tabla = _objetos(texto);
    EXPECT_EQ(numerosDe(tabla), (QList<qint64>{1, 2, 3, 4, 12}));
    EXPECT_EQ(tabla.value(3).valor, "<< /B 2 >>");
    EXPECT_EQ(tabla.value(3).diccionario, "<< /B 2 >>");
    // The value of a stream object is its dictionary without the data, so tests that look at
    // stream contents search the raw bytes instead.
    EXPECT_EQ(tabla.value(2).valor, "<< /Length 22 >>");
    EXPECT_EQ(tabla.value(12).valor, "(texto)");
    EXPECT_FALSE(tabla.value(12).diccionario.has_value());

    // The x is at index 11. The comment is skipped up to its line end, and form feed and the zero
    // byte count as white space; that zero byte is why the length 12 is passed.
    EXPECT_EQ(_saltarBlancos(QByteArray(" \t% c\r\n\f\0  x", 12), 0), 11);
}

TEST(LeerPdf, ElFinDeCadaValor) {
    // Each value is followed by text that must not be taken into it, so the expected end is the
    // length of `valor`. Closing marks inside strings do not count, as in (>>) or (]). "12 0 R" is
    // read as one reference of 6 characters, but in "12 0 Rx" the R runs on into another letter
    // and the value ends after "12".
    const struct {
        QByteArray valor;
        QByteArray resto;
    } casos[] = {
        {"<< /A (>>) /B [<< /C 1 >>] /D <3E3E> >>", " x"},
        {"[1 (]) <5D> [2] << /X ] >>]", "]"},
        {"(a\\) (b) c)", ")"},
        {"<414243>", ">"},
        {"/Nombre#20x", "/Otro"},
        {"/A", "[1]"},
        {"12 0 R", "/X"},
        {"12", " 0 Rx"},
        {"-3.5", " 4"},
        {")", ")"},
        {"true", ">>"},
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.valor.toStdString());
        EXPECT_EQ(_finDeValor(caso.valor + caso.resto, 0), caso.valor.size());
    }
    // Starting at the end of the text returns the same position.
    EXPECT_EQ(_finDeValor("abc", 3), 3);
}

TEST(LeerPdf, LasEntradasGuardanElOrdenYElUltimoValor) {
    const EntradasPdf e =
        _entradas("  << /A 1 /B (x >>) /A 2 /Type/Page /C<</D [1 2]>> /E <0A> >>\n");
    // The repeated /A keeps its first place in the list but takes the later value, 2. Other tests
    // rely on this: a second /Root put in the trailer replaces the first.
    const QList<QPair<QByteArray, QByteArray>> esperadas = {
        {"A", "2"}, {"B", "(x >>)"}, {"Type", "/Page"}, {"C", "<</D [1 2]>>"}, {"E", "<0A>"}};
    EXPECT_EQ(e.lista(), esperadas);
    EXPECT_EQ(_tipo("<< /Type /Pages >>"), "Pages");
    EXPECT_FALSE(_tipo("<< /Kids [] >>").has_value());
    // Writing the entries back normalises the blanks between them, while a nested value such as
    // that of /C keeps its own spelling.
    EXPECT_EQ(_diccionario(e), "<< /A 2 /B (x >>) /Type /Page /C <</D [1 2]>> /E <0A> >>");
    // In turn: not a dictionary, a key that is not a name, and a dictionary that is never closed.
    // They share one message.
    for (const char* malo : {"[1 2]", "<< 1 2 >>", "<< /A 1"}) {
        EXPECT_EQ(rechazo([&] { _entradas(malo); }), "Diccionario no válido.") << malo;
    }
}

TEST(LeerPdf, NumerosCajasYReferencias) {
    PdfAMano a = paginasAMano({kA4});
    a.objetos.append("[10 20 30.5 -40]");
    const _Pdf pdf = _Pdf::leer(a.bytes());
    // Pins how digits are split: ".5" gives 5, "1e3" gives 1 and 3, "3." gives 3, and "-x" gives
    // nothing.
    EXPECT_EQ(pdf._numeros("[1 -2.5 .5 1e3 3. -x]"), (QList<double>{1, -2.5, 5, 1, 3, 3}));
    // One page takes objects 1 to 4, so the array appended above is object 5 and is reached
    // through the reference. A reference to an absent object gives an empty list rather than a
    // rejection.
    EXPECT_EQ(pdf._numeros(" 5 0 R "), (QList<double>{10, 20, 30.5, -40}));
    EXPECT_EQ(pdf._numeros("99 0 R"), QList<double>{});
    EXPECT_EQ(pdf._caja("[0 0 612 792]"), (QList<double>{0, 0, 612, 792}));
    EXPECT_FALSE(pdf._caja("[0 0 612]").has_value());
    EXPECT_EQ(_Pdf::_ref(" 12 0 R\n"), 12);
    // Blanks around a reference are accepted, but the value must be that one reference and nothing
    // else.
    EXPECT_FALSE(_Pdf::_ref("[12 0 R]").has_value());
    EXPECT_FALSE(_Pdf::_ref("12 0 R 13 0 R").has_value());
    EXPECT_EQ(rechazo([&] { pdf._objeto(77, QStringLiteral("las páginas")); }),
              "No se encontró las páginas en el PDF.");
}

TEST(LeerPdf, LasPaginasHeredanSoloLaCajaDeMedios) {
    PdfAMano a;
    // Page 4 has no box of its own, and neither has its parent, node 3, so it gets the one of node
    // 2, two levels up. Page 5 overrides it. The nested page comes first because /Kids is followed
    // depth first.
    a.objetos = {
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /MediaBox [0 0 500 700] /Rotate 90 /Kids [3 0 R 5 0 R] /Count 2 >>",
        "<< /Type /Pages /Parent 2 0 R /Kids [4 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 3 0 R >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 400] >>",
    };
    const _Pdf pdf = _Pdf::leer(a.bytes());
    QList<PaginaDelPdf> paginas;
    pdf._paginas(pdf.objetos.value(2), std::nullopt, paginas, 0);
    ASSERT_EQ(paginas.size(), 2);
    EXPECT_EQ(paginas[0].pagina.numero, 4);
    EXPECT_EQ(paginas[0].cajaDeMedios, "[0 0 500 700]");
    EXPECT_EQ(paginas[1].pagina.numero, 5);
    EXPECT_EQ(paginas[1].cajaDeMedios, "[0 0 300 400]");
}

TEST(LeerPdf, LosLugaresMarcadosEnLasPaginas) {
    // The order is both x values, then both y values, so this is the box that a PDF writes as [100
    // 50 300 110].
    const CajaDeFirma comun{100, 300, 50, 110};
    // Numbers are taken in groups of four and an incomplete group at the end is ignored. Corners
    // may come in either order. Small boxes are dropped: 21 by 11 is kept, while a width of 20 or
    // a height of 10 is not enough. In the first case the second group is 10 by 5, so one place
    // remains.
    const struct {
        QByteArray clave;
        QList<CajaDeFirma> lugares;
    } casos[] = {
        {"[100 50 300 110 40 40 50 45]", {comun}},
        {"[300 110 100 50]", {comun}},
        {"[300 700 40 638]", {{40, 300, 638, 700}}},
        {"[0 0 21 11]", {{0, 21, 0, 11}}},
        {"[0 0 20 30]", {}},
        {"[0 0 260 10]", {}},
        {"[1 2 3 4.5 100 50 300 110 7]", {comun}},
        {"[1 2 3]", {}},
        {"6 0 R", {{10, 110, 10, 60}}},
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.clave.toStdString());
        PdfAMano a = paginasAMano({kA4}, {"/VelarixFirma " + caso.clave});
        // These two become objects 5 and 6; the last case refers to 6 and so gets {10, 110, 10,
        // 60}.
        a.objetos.append("[]");
        a.objetos.append("[10 10 110 60]");
        const _Pdf pdf = _Pdf::leer(a.bytes());
        QList<PaginaDelPdf> paginas;
        pdf._paginas(pdf.objetos.value(2), std::nullopt, paginas, 0);
        QList<CajaDeFirma> lugares;
        for (const LugarMarcado& l : pdf._marcados(paginas)) {
            EXPECT_EQ(l.pagina.numero, 3);
            lugares.append(l.caja);
        }
        EXPECT_EQ(lugares, caso.lugares);
    }

    // Page order, then array order; a key on a /Pages node is not read.
    PdfAMano a = paginasAMano(
        {kA4, kA4}, {"/VelarixFirma [0 0 50 50 60 60 200 200]", "/VelarixFirma [1 1 99 99]"});
    a.objetos[1].replace("/Count 2", "/Count 2 /VelarixFirma [0 0 400 400]");
    const _Pdf pdf = _Pdf::leer(a.bytes());
    QList<PaginaDelPdf> paginas;
    pdf._paginas(pdf.objetos.value(2), std::nullopt, paginas, 0);
    const QList<LugarMarcado> lugares = pdf._marcados(paginas);
    ASSERT_EQ(lugares.size(), 3);
    EXPECT_EQ(lugares[0].caja, (CajaDeFirma{0, 50, 0, 50}));
    EXPECT_EQ(lugares[1].caja, (CajaDeFirma{60, 200, 60, 200}));
    EXPECT_EQ(lugares[2].pagina.numero, 5);
}

// A page tree whose one page stands `niveles` levels below the root.
QByteArray arbolProfundo(int niveles) {
    PdfAMano a;
    a.objetos = {"<< /Type /Catalog /Pages 2 0 R >>"};
    for (int nivel = 0; nivel < niveles; ++nivel) {
        // The node for `nivel` is object 2 + nivel and points to the next number. With 20 levels
        // the nodes are 2 to 21 and the page is object 22.
        a.objetos.append("<< /Type /Pages /Kids [" + ref(3 + nivel) + "] /Count 1 >>");
    }
    a.objetos.append("<< /Type /Page /MediaBox [0 0 595 842] >>");
    return a.bytes();
}

TEST(LeerPdf, RechazaLoQueNoPuedeFirmar) {
    const QByteArray base = paginasAMano({kA4}).bytes();
    // Changes a copy of the finished file. Swapping words of equal length, as in trailer and
    // trailex, leaves the recorded offsets correct, so the input has just the one defect.
    const auto cambiado = [&](const QByteArray& antes, const QByteArray& despues) {
        return QByteArray(base).replace(antes, despues);
    };
    // Takes its argument by value, so the shared `a` stays intact; the appended body becomes
    // object 5 of a one-page file.
    const auto conObjetoA = [](PdfAMano a, const QByteArray& cuerpo) {
        a.objetos.append(cuerpo);
        return a;
    };
    const auto conObjeto = [&](const PdfAMano& a, const QByteArray& cuerpo) {
        return conObjetoA(a, cuerpo).bytes();
    };
    // The index counts from 0: 0 is the catalogue (object 1), 1 the page tree and 2 the page. The
    // offsets are computed afresh, so the new body may have a different length.
    const auto conCambio = [](PdfAMano a, int indice, const QByteArray& cuerpo) {
        a.objetos[indice] = cuerpo;
        return a.bytes();
    };
    const PdfAMano a = paginasAMano({kA4});
    const QByteArray dePodofo = pdfDePodofo({kA4});
    const QByteArray xref = QByteArray::number(tablaDe(base));
    const QString noEncontrado = QStringLiteral("No se encontró ");
    // An offset inside the file that leads to an ordinary object, here byte 15, instead of a table
    // or a cross-reference stream.
    const QByteArray primerObjeto = QByteArray::number(base.indexOf("1 0 obj"));

    // Each row expects the exact message. Some defects are met while reading the file and others
    // while building the update, so the rows run through `revisar`, which does both.
    const struct {
        const char* caso;
        QByteArray pdf;
        QString mensaje;
        // Rows that leave this out ask for a certificate. A history has its own row because it is
        // rejected when no page carries a place, where a certificate still gets signed.
        SelloVisible tipo = SelloVisible::certificado;
    } casos[] = {
        {"no es PDF", "%PDX-1.4\n" + base.mid(9), "Eso no es un PDF."},
        {"sin startxref", cambiado("startxref", "startxrex"),
         "El PDF no tiene índice (startxref)."},
        {"startxref sin número", cambiado("startxref\n" + xref, "startxref\nabc"),
         "El índice del PDF está dañado."},
        {"índice fuera del archivo", cambiado("startxref\n" + xref, "startxref\n99999"),
         "El índice del PDF está dañado."},
        {"índice en un objeto que no es XRef",
         cambiado("startxref\n" + xref, "startxref\n" + primerObjeto),
         "El índice del PDF está dañado."},
        {"sin trailer", cambiado("trailer", "trailex"), "El PDF no tiene trailer."},
        {"cifrado", conQpdf({"--encrypt", "u", "o", "256", "--"}, dePodofo),
         "El PDF está cifrado: no se puede firmar aquí."},
        {"objetos comprimidos", conQpdf({"--object-streams=generate"}, dePodofo),
         "El PDF usa objetos comprimidos: no se puede firmar aquí."},
        {"ObjStm sin blanco",
         conObjeto(a, "<< /Type/ObjStm /N 0 /First 0 /Length 0 >>\nstream\n\nendstream"),
         "El PDF usa objetos comprimidos: no se puede firmar aquí."},
        {"texto sin cerrar", conObjeto(a, "(abierto \\) (y"), "El PDF tiene un texto sin cerrar."},
        {"diccionario sin cerrar", conObjeto(a, "<< /A << /B 1"),
         "El PDF tiene un diccionario sin cerrar."},
        {"21 niveles", arbolProfundo(21), "El árbol de páginas está dañado."},
        {"diccionario mal hecho", conCambio(a, 0, "<< 1 2 >>"), "Diccionario no válido."},
        {"sin catálogo",
         [&] {
             PdfAMano b = a;
             // This lands after the "/Root 1 0 R" that bytes() writes, and the last value of a
             // repeated key is the one used.
             b.masTrailer = "/Root 99 0 R";
             return b.bytes();
         }(),
         noEncontrado + "el catálogo en el PDF."},
        {"catálogo que no es diccionario", conCambio(a, 0, "[2 0 R]"),
         "El catálogo del PDF está dañado."},
        {"sin árbol de páginas", conCambio(a, 0, "<< /Type /Catalog /Pages 77 0 R >>"),
         noEncontrado + "las páginas en el PDF."},
        {"árbol que no es diccionario", conCambio(a, 1, "[3 0 R]"),
         "Las páginas del PDF están dañadas."},
        {"sin páginas", conCambio(a, 1, "<< /Type /Pages /Kids [] /Count 0 >>"),
         "El PDF no tiene páginas."},
        {"página ausente", conCambio(a, 1, "<< /Type /Pages /Kids [3 0 R 40 0 R] /Count 2 >>"),
         "No se encontró la página en el PDF."},
        {"página que no es diccionario",
         conCambio(conObjetoA(a, "[1 2 3]"), 1, "<< /Type /Pages /Kids [3 0 R 5 0 R] >>"),
         "La página del PDF está dañada."},
        {"historia sin lugar", base,
         "Este PDF no trae el lugar de la firma. Vuelve a descargar la copia para firmar (si sigue "
         "igual, el servidor todavía no está actualizado).",
         SelloVisible::historia},
        {"formulario ausente",
         conCambio(a, 0, "<< /Type /Catalog /Pages 2 0 R /AcroForm 66 0 R >>"),
         noEncontrado + "el formulario en el PDF."},
        {"campos que no se entienden",
         conCambio(a, 0, "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields 5 >> >>"),
         "No se entiende los campos del PDF."},
        {"campos en un objeto que no es arreglo",
         conCambio(a, 0, "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields 2 0 R >> >>"),
         "No se entiende los campos del PDF."},
        {"anotaciones ausentes",
         conCambio(a, 2, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Annots 88 0 R >>"),
         noEncontrado + "las anotaciones en el PDF."},
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.caso);
        EXPECT_EQ(rechazo([&] { revisar(caso.pdf, caso.tipo); }), caso.mensaje);
    }
    // One level less is still a page tree.
    EXPECT_EQ(rechazo([&] { revisar(arbolProfundo(20), SelloVisible::certificado); }), "");
}

// What the stamps of `revisar` encode.
QString textoDelQr() {
    // The drawing is compared byte for byte, so this text must match what the stamp encodes, line
    // breaks and unaccented labels included. The date and the site come from the code under test,
    // which leaves the wording and the order to be pinned here.
    return QStringLiteral("FIRMADO POR: María Peña\nRAZON: Certificado médico\nFECHA: ") +
           _fechaIso(kMomento) + QStringLiteral("\nVALIDAR CON: ") +
           QLatin1String(kSitioDeValidacion);
}

// The signature place entries of the update's field, as its widgets carry them.
struct Widget {
    qint64 numero;
    QByteArray rect;
    QByteArray pagina;
    // Object number of the appearance stream, or -1 for a widget without one.
    qint64 apariencia;
};

QList<Widget> widgetsDe(const QHash<qint64, _Objeto>& objetos) {
    QList<Widget> widgets;
    // Goes by ascending object number, so widgets[0] is the one with the lowest number.
    for (const qint64 n : numerosDe(objetos)) {
        const _Objeto& o = objetos[n];
        if (!o.diccionario || !o.valor.contains("/Subtype /Widget")) {
            continue;
        }
        const EntradasPdf e = _entradas(*o.diccionario);
        const QByteArray ap = e.valor("AP").value_or(QByteArray());
        // Start of the number after "/N ". For "<< /N 7 0 R >>" the key is at 3, so n0 is 6 and
        // the digits up to the next blank give 7. When the key is missing indexOf returns -1 and
        // n0 is 2, which the check below turns into -1.
        const qsizetype n0 = ap.indexOf("/N ") + 3;
        widgets.append({n, e.valor("Rect").value_or(QByteArray()),
                        e.valor("P").value_or(QByteArray()),
                        n0 >= 3 ? ap.mid(n0, ap.indexOf(' ', n0) - n0).toLongLong() : -1});
    }
    return widgets;
}

TEST(RevisionPdf, UnCertificadoA4LlevaUnSelloEnLaUltimaPagina) {
    const QByteArray entrada = pdfDePodofo({kA4, kA4});
    const _Pdf pdf = _Pdf::leer(entrada);
    // The end of this test expects a classic table with a trailer keyword, so the input must not
    // use a cross-reference stream.
    ASSERT_FALSE(pdf.xrefEsFlujo);
    const QList<PaginaDelPdf> paginas = paginasDe(pdf);
    ASSERT_EQ(paginas.size(), 2);
    const _Objeto ultima = paginas[1].pagina;
    const qint64 catalogo = *_Pdf::_ref(*pdf.trailer.valor("Root"));
    const qint64 base = baseDe(pdf);

    const _Revision r = revisar(entrada, SelloVisible::certificado);
    const QHash<qint64, _Objeto> nuevos = objetosDe(r);
    // The catalogue and the last page are rewritten under their own numbers. The five new objects
    // are the signature, the field that is also its widget, the appearance and the two fonts.
    QList<qint64> esperados = {catalogo, ultima.numero, base,    base + 1,
                               base + 2, base + 3,      base + 4};
    std::sort(esperados.begin(), esperados.end());
    EXPECT_EQ(numerosDe(nuevos), esperados);

    const QList<Widget> widgets = widgetsDe(nuevos);
    ASSERT_EQ(widgets.size(), 1);
    EXPECT_EQ(widgets[0].numero, base + 1);
    // 427.5 - 167.5 = 260 wide and 182 - 120 = 62 high, the same size as the appearance's /BBox
    // and the last two arguments of dibujoDelSello below.
    EXPECT_EQ(widgets[0].rect, "[167.5 120 427.5 182]");
    EXPECT_EQ(widgets[0].pagina, QByteArray::number(ultima.numero) + " 0 R");
    EXPECT_EQ(widgets[0].apariencia, base + 2);
    EXPECT_TRUE(nuevos[base + 1].valor.startsWith(
        "<< /Type /Annot /Subtype /Widget /FT /Sig /T (Firma Velarix 1) /V " + ref(base) +
        " /F 132 /Rect"));
    EXPECT_EQ(_entradas(*nuevos[ultima.numero].diccionario).valor("Annots"),
              "[" + ref(base + 1) + "]");
    EXPECT_EQ(_entradas(*nuevos[catalogo].diccionario).valor("AcroForm"),
              "<< /Fields [" + ref(base + 1) + "] /SigFlags 3 >>");
    // Latin-1 gives one byte per character, so the size of this array is also the stream's
    // /Length.
    const QByteArray dibujo =
        dibujoDelSello(kMomento, textoDelQr(), QStringLiteral("María Peña"), 62, 260).toLatin1();
    EXPECT_EQ(nuevos[base + 2].valor,
              "<< /Type /XObject /Subtype /Form /BBox [0 0 260 62] /Resources << /Font << /FR " +
                  ref(base + 3) + " /FB " + ref(base + 4) +
                  " >> /ProcSet [/PDF /Text] >> /Length " + QByteArray::number(dibujo.size()) +
                  " >>");
    // Searched in the raw update because an object read back holds the dictionary but not the
    // stream's data.
    EXPECT_TRUE(r.bytes.contains(" >>\nstream\n" + dibujo + "\nendstream\nendobj\n"));
    EXPECT_EQ(nuevos[base + 3].valor,
              "<< /Type /Font /Subtype /Type1 /BaseFont /Courier /Encoding /WinAnsiEncoding >>");
    EXPECT_EQ(nuevos[base + 4].valor,
              "<< /Type /Font /Subtype /Type1 /BaseFont /Courier-Bold "
              "/Encoding /WinAnsiEncoding >>");

    // The signature dictionary, with both placeholders where the revision says.
    const QByteArray firma = nuevos[base].valor;
    const QByteArray ceros(2 * kEspacio, '0');
    // The whole dictionary is compared, so the order of its keys is pinned too. /Name is UTF-16 in
    // hexadecimal after the mark FEFF, where 00ED is the accented i.
    EXPECT_EQ(firma,
              "<< /Type /Sig /Filter /Adobe.PPKLite /SubFilter /ETSI.CAdES.detached "
              "/ByteRange " +
                  QByteArray(45, '#') + " /Contents <" + ceros + "> /M " +
                  _fechaPdf(kMomento).toLatin1() +
                  " /Name <FEFF004D0061007200ED006100200050006500F10061> /Reason " +
                  _textoPdf(QStringLiteral("Certificado médico")).toLatin1() + " >>");
    // Both positions count from the start of the update. `contenido` points at the opening angle
    // bracket, so the span is the 16384 digits plus the two brackets.
    EXPECT_EQ(r.bytes.mid(r.rango, 45), QByteArray(45, '#'));
    EXPECT_EQ(r.bytes.mid(r.contenido, 2 * kEspacio + 2), '<' + ceros + '>');

    // A classic table follows, chained to the file's own.
    EXPECT_TRUE(r.bytes.contains("trailer\n<< /Size " + QByteArray::number(base + 5) + " /Root " +
                                 ref(catalogo) + " /Prev " +
                                 QByteArray::number(pdf.desplazamientoXref)));
    EXPECT_TRUE(r.bytes.endsWith("%%EOF\n"));
    EXPECT_FALSE(r.bytes.startsWith('\n'));
    esperarQpdfLimpio(conRango(entrada, r));
}

TEST(RevisionPdf, UnaRecetaApaisadaLlevaUnCampoConDosHijos) {
    const QByteArray entrada = pdfDePodofo({kA4, kA4Apaisado});
    const _Pdf pdf = _Pdf::leer(entrada);
    const qint64 base = baseDe(pdf);
    const _Objeto ultima = paginasDe(pdf).last().pagina;

    const _Revision r = revisar(entrada, SelloVisible::receta);
    const QHash<qint64, _Objeto> nuevos = objetosDe(r);
    // Eight new objects: signature, parent field, two widgets, two appearances and two fonts. The
    // fonts are shared by both appearances, so a second stamp adds a widget and an appearance but
    // no fonts.
    for (qint64 n = base; n <= base + 7; ++n) {
        EXPECT_TRUE(nuevos.contains(n)) << n;
    }
    EXPECT_FALSE(nuevos.contains(base + 8));
    // With two stamps the name and the signature value sit on the parent, which has no place on a
    // page itself. The widgets refer to it through /Parent, and the page lists the widgets rather
    // than the field.
    EXPECT_EQ(nuevos[base + 1].valor, "<< /FT /Sig /T (Firma Velarix 1) /V " + ref(base) +
                                          " /Kids [" + ref(base + 2) + ' ' + ref(base + 3) +
                                          "] >>");
    const QList<Widget> widgets = widgetsDe(nuevos);
    ASSERT_EQ(widgets.size(), 2);
    // Both rectangles are 240 by 42, the size of each /BBox: 335 - 95 and 747 - 507 are 240, and
    // 124 - 82 is 42.
    EXPECT_EQ(widgets[0].rect, "[95 82 335 124]");
    EXPECT_EQ(widgets[1].rect, "[507 82 747 124]");
    EXPECT_EQ(widgets[0].apariencia, base + 4);
    EXPECT_EQ(widgets[1].apariencia, base + 5);
    for (const Widget& w : widgets) {
        EXPECT_EQ(w.pagina, QByteArray::number(ultima.numero) + " 0 R");
        EXPECT_TRUE(nuevos[w.numero].valor.startsWith("<< /Type /Annot /Subtype /Widget /Parent " +
                                                      ref(base + 1) + " /F 132 /Rect"));
    }
    EXPECT_EQ(_entradas(*nuevos[ultima.numero].diccionario).valor("Annots"),
              "[" + ref(base + 2) + ' ' + ref(base + 3) + "]");
    EXPECT_TRUE(nuevos[base + 4].valor.contains("/BBox [0 0 240 42]"));
    // The blank after the name matters: without it the search would also accept Courier-Bold.
    EXPECT_TRUE(nuevos[base + 6].valor.contains("/BaseFont /Courier "));
    EXPECT_TRUE(nuevos[base + 7].valor.contains("/BaseFont /Courier-Bold "));
    esperarQpdfLimpio(conRango(entrada, r));
}

TEST(RevisionPdf, SinLugarLaFirmaEsInvisibleEnLaPrimeraPagina) {
    const QByteArray entrada = pdfDePodofo({kCarta, kCarta});
    const _Pdf pdf = _Pdf::leer(entrada);
    const qint64 base = baseDe(pdf);
    // The visible stamp of an A4 certificate goes on the last page, but an invisible signature is
    // attached to the first.
    const _Objeto primera = paginasDe(pdf).first().pagina;

    const _Revision r = revisar(entrada, SelloVisible::certificado);
    const QHash<qint64, _Objeto> nuevos = objetosDe(r);
    QList<qint64> esperados = {*_Pdf::_ref(*pdf.trailer.valor("Root")), primera.numero, base,
                               base + 1};
    std::sort(esperados.begin(), esperados.end());
    EXPECT_EQ(numerosDe(nuevos), esperados);
    // An empty rectangle and no /AP: nothing is drawn, so the update needs neither an appearance
    // nor fonts and adds just the signature and the field.
    EXPECT_EQ(nuevos[base + 1].valor,
              "<< /Type /Annot /Subtype /Widget /FT /Sig /T (Firma "
              "Velarix 1) /V " +
                  ref(base) + " /F 132 /Rect [0 0 0 0] /P " + ref(primera.numero) + " >>");
    EXPECT_EQ(_entradas(*nuevos[primera.numero].diccionario).valor("Annots"),
              "[" + ref(base + 1) + "]");
    EXPECT_FALSE(r.bytes.contains("/Font"));
    // The blank at the end keeps a longer number with the same first digits from matching.
    EXPECT_TRUE(r.bytes.contains("trailer\n<< /Size " + QByteArray::number(base + 2) + ' '));
    esperarQpdfLimpio(conRango(entrada, r));
}

TEST(RevisionPdf, LaClaveDeUnaPaginaPoneAhiElSello) {
    const QByteArray entrada = pdfDePodofo({kA4, kA4, kA4}, [](PoDoFo::PdfMemDocument& d) {
        PoDoFo::PdfArray lugar;
        // The corners are given as top left and bottom right. The widget's rectangle comes out
        // ordered, [40 638 300 700].
        for (const double v : {300.0, 700.0, 40.0, 638.0}) {
            lugar.push_back(PoDoFo::PdfVariant(v));
        }
        // Page indexes start at 0, so this is the second of three. Without the key a certificate
        // would be stamped on the last page, so the test also shows that a marked place takes
        // precedence.
        d.GetPage(1)->GetObject()->GetDictionary().AddKey(PoDoFo::PdfName("VelarixFirma"), lugar);
    });
    const _Pdf pdf = _Pdf::leer(entrada);
    const _Objeto segunda = paginasDe(pdf)[1].pagina;
    for (const SelloVisible tipo : {SelloVisible::historia, SelloVisible::certificado}) {
        SCOPED_TRACE(textoDe(tipo).toStdString());
        const _Revision r = revisar(entrada, tipo);
        const QList<Widget> widgets = widgetsDe(objetosDe(r));
        ASSERT_EQ(widgets.size(), 1);
        EXPECT_EQ(widgets[0].rect, "[40 638 300 700]");
        EXPECT_EQ(widgets[0].pagina, ref(segunda.numero));
        EXPECT_TRUE(objetosDe(r)[widgets[0].apariencia].valor.contains("/BBox [0 0 260 62]"));
    }
}

TEST(RevisionPdf, ElCampoNuevoSeSumaALosQueYaHabia) {
    // Objects 5 and 6 are earlier fields, 7 holds them as an array, 8 is a form object.
    const QByteArray campos = "[5 0 R 6 0 R]";
    const struct {
        const char* caso;
        QByteArray formulario;  // the catalogue's /AcroForm
        qint64 reescrito;       // the object that gets the new field (0: the catalogue's copy)
        QByteArray lista;       // the /Fields value after the update
    } casos[] = {
        {"formulario en línea", "<< /Fields " + campos + " /DA (/Helv 0 Tf 0 g) >>", 0, ""},
        {"formulario aparte", "8 0 R", 8, ""},
        {"lista aparte", "<< /Fields 7 0 R /SigFlags 1 >>", 7, "7 0 R"},
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.caso);
        PdfAMano a = paginasAMano({kCarta});
        a.objetos[0] = "<< /Type /Catalog /Pages 2 0 R /AcroForm " + caso.formulario + " >>";
        a.objetos.append("<< /FT /Tx /T (a) >>");
        a.objetos.append("<< /FT /Tx /T (b) >>");
        a.objetos.append(campos);
        a.objetos.append("<< /Fields " + campos + " /SigFlags 1 >>");
        const _Revision r = revisar(a.bytes(), SelloVisible::certificado);
        const QHash<qint64, _Objeto> nuevos = objetosDe(r);
        // The bodies go up to object 8, so the signature is 9 and the field 10. On this page size
        // the signature is invisible, and one object serves as field and widget.
        const QByteArray nuevo = ref(10);
        const QByteArray conElNuevo = "[5 0 R 6 0 R " + nuevo + "]";
        // Two fields exist already, so the new one is numbered 3.
        EXPECT_TRUE(nuevos[10].valor.contains("/T (Firma Velarix 3)"));
        const EntradasPdf catalogo = _entradas(*nuevos[1].diccionario);
        if (caso.reescrito == 0) {
            // The form's other entries keep their values and order, and /SigFlags is added at the
            // end when it was absent.
            EXPECT_EQ(catalogo.valor("AcroForm"),
                      "<< /Fields " + conElNuevo + " /DA (/Helv 0 Tf 0 g) /SigFlags 3 >>");
        } else if (caso.reescrito == 8) {
            EXPECT_EQ(catalogo.valor("AcroForm"), "8 0 R");
            // The form is rewritten under its own number, so the catalogue's reference stays as it
            // was. /SigFlags goes from 1 to 3 in its existing position.
            EXPECT_EQ(nuevos[8].valor, "<< /Fields " + conElNuevo + " /SigFlags 3 >>");
        } else {
            // The list is rewritten as object 7, but the form that holds /SigFlags is inside the
            // catalogue, so the catalogue has to change as well.
            EXPECT_EQ(nuevos[7].valor, conElNuevo);
            EXPECT_EQ(_entradas(*catalogo.valor("AcroForm")).valor("Fields"), "7 0 R");
            EXPECT_EQ(_entradas(*catalogo.valor("AcroForm")).valor("SigFlags"), "3");
        }
    }
}

TEST(RevisionPdf, LasAnotacionesDeLaPaginaSeConservan) {
    // One page lists its annotations inline, the other through an array object (7).
    PdfAMano a = paginasAMano({kA4, kA4}, {"/Annots [9 0 R]", "/Annots 7 0 R"});
    a.objetos.append("[8 0 R]");
    a.objetos.append("<< /Type /Annot /Subtype /Text /Rect [0 0 10 10] >>");
    a.objetos.append("<< /Type /Annot /Subtype /Text /Rect [0 0 10 10] >>");
    a.objetos[0] = "<< /Type /Catalog /Pages 2 0 R /VelarixFirma [1 2 3 4] >>";
    // Indexes 2 and 4 are the pages, objects 3 and 5. One place on each page gives two widgets,
    // and 100 by 50 is large enough not to be dropped.
    a.objetos[2].replace("/Annots", "/VelarixFirma [0 0 100 50] /Annots");
    a.objetos[4].replace("/Annots", "/VelarixFirma [0 0 100 50] /Annots");
    const QByteArray entrada = a.bytes();
    // Nine objects exist, so the signature is 10, the field 11 and its children 12 and 13.
    const _Revision r = revisar(entrada, SelloVisible::historia);
    const QHash<qint64, _Objeto> nuevos = objetosDe(r);
    // Field 11 with children 12 and 13, one on each page.
    EXPECT_EQ(_entradas(*nuevos[3].diccionario).valor("Annots"), "[9 0 R 12 0 R]");
    // The page keeps its reference and the array it points to is rewritten with the new widget at
    // the end. Changing the page's entry instead would leave two versions of the list.
    EXPECT_EQ(_entradas(*nuevos[5].diccionario).valor("Annots"), "7 0 R");
    EXPECT_EQ(nuevos[7].valor, "[8 0 R 13 0 R]");
    // The catalogue keeps its own entries, the form comes last.
    EXPECT_EQ(nuevos[1].valor,
              "<< /Type /Catalog /Pages 2 0 R /VelarixFirma [1 2 3 4] "
              "/AcroForm << /Fields [11 0 R] /SigFlags 3 >> >>");
    esperarQpdfLimpio(conRango(entrada, r));
}

TEST(RevisionPdf, ConFlujoDeIndiceOSinSaltoFinal) {
    const struct {
        const char* caso;
        bool conFlujo;
        bool conSaltoFinal;
    } casos[] = {
        {"flujo", true, true},
        {"flujo sin salto final", true, false},
        {"tabla sin salto final", false, false},
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.caso);
        PdfAMano a = paginasAMano({kA4});
        a.conFlujo = caso.conFlujo;
        a.conSaltoFinal = caso.conSaltoFinal;
        // Both entries must be carried over to the update's trailer unchanged.
        a.masTrailer = "/Info 3 0 R /ID [<0A0B> <0C0D>]";
        const QByteArray entrada = a.bytes();
        const _Pdf pdf = _Pdf::leer(entrada);
        const _Revision r = revisar(entrada, SelloVisible::certificado);
        // A file that does not end in a newline gets one at the start of the update, so that the
        // first new object does not run on from %%EOF.
        EXPECT_EQ(r.bytes.startsWith('\n'), !caso.conSaltoFinal);
        const QByteArray comun = " /Root 1 0 R /Prev " +
                                 QByteArray::number(pdf.desplazamientoXref) +
                                 " /Info 3 0 R /ID [<0A0B> <0C0D>]";
        // The update keeps the kind of index the file has: a stream is followed by a stream and a
        // table by a table. /Index gives pairs of first number and count, so [1 1 3 1 6 6] covers
        // 1, 3 and 6 to 11. That is eight entries of 7 bytes, hence /Length 56.
        if (caso.conFlujo) {
            // Objects 1 and 3 rewritten, 6 to 10 new, the stream itself 11.
            EXPECT_TRUE(r.bytes.contains("11 0 obj\n<< /Type /XRef /Size 12" + comun +
                                         " /Index [1 1 3 1 6 6] /W [1 4 2] /Length 56 >>"));
            // The inner search finds the closing endstream. Searching backwards from its first
            // letter skips the "stream" inside that word and finds the opening keyword, whose 7
            // characters are then stepped over.
            const qsizetype datos =
                r.bytes.lastIndexOf("stream\n", r.bytes.lastIndexOf("endstream")) + 7;
            const QByteArray todo = entrada + r.bytes;
            const QList<qint64> numeros = {1, 3, 6, 7, 8, 9, 10, 11};
            for (qsizetype i = 0; i < numeros.size(); ++i) {
                const QByteArray e = r.bytes.mid(datos + 7 * i, 7);
                EXPECT_EQ(e[0], 1);
                // Four bytes, high byte first. The casts keep a byte above 0x7F from being read as
                // negative.
                const qint64 donde = (quint8(e[1]) << 24) | (quint8(e[2]) << 16) |
                                     (quint8(e[3]) << 8) | quint8(e[4]);
                EXPECT_EQ(e.mid(5), QByteArray(2, '\0'));
                // Offsets count from the start of the signed file, so they are followed in the
                // original plus the update. " 0 obj" adds 6 characters to the digits of the
                // number; the last entry, 11, must lead to the index stream itself.
                EXPECT_EQ(todo.mid(donde, QByteArray::number(numeros[i]).size() + 6),
                          QByteArray::number(numeros[i]) + " 0 obj");
            }
        } else {
            // Without an index stream the file has four objects, the new ones are 5 to 9, and
            // /Size is 10.
            EXPECT_TRUE(r.bytes.contains("trailer\n<< /Size 10" + comun + " >>\n"));
        }
        esperarQpdfLimpio(conRango(entrada, r));
    }
    // Neither /Info nor /ID: two blanks after /Prev.
    const QByteArray sinNada = paginasAMano({kA4}).bytes();
    EXPECT_TRUE(revisar(sinNada, SelloVisible::certificado)
                    .bytes.contains(" /Prev " + QByteArray::number(tablaDe(sinNada)) + "  >>\n"));
}

TEST(RevisionPdf, AuxiliaresDeEscritura) {
    EXPECT_EQ(_num(167.50), "167.5");
    EXPECT_EQ(_num(120.00), "120");
    // Groups consecutive numbers into pairs of first number and count, so 9 and 10 become {9, 2}.
    // The input here is in ascending order.
    EXPECT_EQ(_tramos({1, 2, 3, 7, 9, 10}), (QList<QPair<qint64, qint64>>{{1, 3}, {7, 1}, {9, 2}}));
    // A character beyond 16 bits is written as its two surrogates, D83D and DE00.
    EXPECT_EQ(_textoPdf(QStringLiteral("Ñu 😀")), "<FEFF00D100750020D83DDE00>");
    QByteArray b = "abcdef";
    // Overwrites in place without changing the length, which keeps positions measured earlier
    // valid.
    _escribir(b, 2, QStringLiteral("XY"));
    EXPECT_EQ(b, "abXYef");
    // The moment is 14:07:03 UTC and stays the same in each row; the zone alone changes the text.
    // Five hours less gives 09:07:03, and five and a half more gives 19:37:03.
    const struct {
        const char* zona;
        const char* fecha;
    } zonas[] = {
        {"America/Guayaquil", "(D:20260305090703-05'00')"},
        {"Asia/Kolkata", "(D:20260305193703+05'30')"},
        {"UTC", "(D:20260305140703+00'00')"},
    };
    for (const auto& z : zonas) {
        const ZonaDelEquipo zona(z.zona);
        EXPECT_EQ(_fechaPdf(kMomento), QLatin1String(z.fecha)) << z.zona;
    }
    // The three results fit one rule: the sizes are added up, raised to the next multiple of 1024
    // above the sum, and 4096 is added. 6000 + 4000 = 10000 goes to 10240 and gives 14336. An
    // exact 1024 still moves up to 2048 and gives 6144.
    EXPECT_EQ(_espacioDeFirma({QByteArray(3500, 'x')}), 8192);
    EXPECT_EQ(_espacioDeFirma({QByteArray(6000, 'x'), QByteArray(4000, 'y')}), 14336);
    EXPECT_EQ(_espacioDeFirma({QByteArray(1024, 'x')}), 6144);
}

}  // namespace
