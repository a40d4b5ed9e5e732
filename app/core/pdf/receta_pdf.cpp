/*
 * Draws a prescription on landscape sheets split in two halves, the pharmacy's on the left and the
 * patient's on the right. _Receta reads the JSON into fields, and ArmadoDeReceta fills the halves
 * one after the other, each through a _Mitad that keeps its own page and height and moves to a
 * further page when a block does not fit. A second pass over the finished pages adds what depends
 * on the page count or on where each half ended: footers, signatures, cut line and void stamp. The
 * sheet is then written to a document.
 */
#include "core/pdf/receta_pdf.h"

#include "core/pdf/campos_medicos.h"
#include "core/pdf/copia_firmada.h"
#include "core/utils/lectores.h"

#include <QLocale>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>

namespace {

// In points, A4 on its side. Each half is 386 wide, from 22 to 408 and from 434 to 820, which
// leaves 22 at both outer edges and a gap whose middle is 421, where corte draws its line.
constexpr double kAnchoDeReceta = 842;
constexpr double kAltoDeReceta = 595;
constexpr double kFarmacia = 22;   // left edge of the pharmacy's half
constexpr double kPaciente = 434;  // and of the patient's
// The 386 of a half less 10 of padding on each side. Heights must be measured with the same width
// the text is drawn with, or the boxes would not fit their text.
constexpr double kDentro = 366;    // inside a box of the column

const Tono& tonoMarcaOscura() {
    static const Tono tono(0x15, 0x5e, 0x75);
    return tono;
}

// Text, fill and border of a notice box: red for allergies, green for none known, amber for the
// alarm signs.
struct Tonos {
    Tono texto, fondo, borde;
};
const Tonos kRojos{{0xb9, 0x1c, 0x1c}, {0xfe, 0xf2, 0xf2}, {0xfe, 0xca, 0xca}};
const Tonos kVerdes{{0x15, 0x80, 0x3d}, {0xf0, 0xfd, 0xf4}, {0xbb, 0xf7, 0xd0}};
const Tonos kAmbares{{0xb4, 0x53, 0x09}, {0xff, 0xfb, 0xeb}, {0xfd, 0xe6, 0x8a}};

// Keeps the elements that are objects and skips the rest, so the numbering of medicines counts
// just the ones that are printed.
std::vector<Json> mapas(const Json& datos, std::string_view clave) {
    std::vector<Json> r;
    for (const Json& e : lista(datos, clave)) {
        if (e.is_object()) {
            r.push_back(e);
        }
    }
    return r;
}

// Drops empty parts before joining, so no separator is left dangling: "A", "" and "B" give "A ·
// B". QString compares null and empty as equal, so both kinds are removed.
QString unidos(QStringList partes, const QString& entre) {
    partes.removeAll(QString());
    return partes.join(entre);
}

// 70.0 gives "70", 70.5 gives "70.5".
QString numeroTexto(double v) {
    // Whole values go through an integer, which rules out decimals and exponents.
    if (v == std::round(v)) {
        return QString::number(qint64(std::round(v)));
    }
    return QString::number(v, 'g', QLocale::FloatingPointShortest);
}

// "2025-03-08" gives "08/03/2025"; anything else as it is.
QString fechaCorta(const QString& dia) {
    // Anchored at both ends, so a longer text such as "2025-03-08T10:00" does not match and is
    // returned unchanged.
    static const QRegularExpression clave(QStringLiteral("^([0-9]{4})-([0-9]{2})-([0-9]{2})$"));
    const QRegularExpressionMatch m = clave.match(dia);
    if (!m.hasMatch()) {
        return dia;
    }
    return m.captured(3) + u'/' + m.captured(2) + u'/' + m.captured(1);
}

// One prescription build.
class ArmadoDeReceta {
public:
    // The sheet takes the regular face first, the reverse of this parameter list. Both are
    // QByteArray, so a mix-up would compile and swap the weights.
    ArmadoDeReceta(const Json& datos, const QByteArray& negrita, const QByteArray& regular,
                   const QDateTime& ahora)
        : receta_(datos, ahora), hoja_(regular, negrita), ahora_(ahora) {}

    // Lays out both halves, then finishes the pages. The halves may differ in length: if the left
    // takes two pages and the right one, n is 2, the left is signed on the second page and the
    // right on the first.
    QByteArray armar(const std::optional<Json>& anulada, bool copia) {
        _Mitad izquierda(hoja_, kFarmacia, [this](double x, bool continua) {
            return encabezado(QStringLiteral("RECETA"), continua, x);
        });
        izquierda.empezar();
        ladoReceta(izquierda);
        // Starts once the left half is complete; empezar goes back to the first page, so both
        // halves share the same sheets.
        _Mitad derecha(hoja_, kPaciente, [this](double x, bool continua) {
            return encabezado(QStringLiteral("INDICACIONES"), continua, x);
        });
        derecha.empezar();
        ladoIndicaciones(derecha);

        // Read after both halves are laid out, because the footers print the total.
        const int n = int(hoja_.paginas().size());
        for (int i = 0; i < n; ++i) {
            hoja_.irA(i);
            hoja_.poner(corte());
            pie(i, n, copia);
            QList<QRectF> lugares;
            for (const _Mitad* mitad : {&izquierda, &derecha}) {
                // pagina is now the last page the half reached, and that is where its signature
                // goes.
                if (mitad->pagina == i) {
                    lugares << firma(mitad->x);
                }
            }
            if (!lugares.isEmpty()) {
                // The list is captured by copy because the function runs when the page is painted,
                // after this turn of the loop has ended.
                hoja_.poner(ElementoListo{[lugares](PaginaPdf& pagina) {
                    marcarLugaresDeFirma(pagina, lugares);
                }});
            }
            // Put last so that the stamp lies over the rest of the page.
            if (anulada) {
                sello(*anulada);
            }
        }

        DocumentoPdf documento({QStringLiteral("Receta N.º ") + receta_.numero,
                                receta_.prescriptorNombre(), QStringLiteral("Receta médica"),
                                QStringLiteral("receta ") + receta_.numero});
        hoja_.escribirEn(documento, kAnchoDeReceta, kAltoDeReceta);
        return documento.bytes();
    }

private:
    // Draws the head of one half at x and gives the height where its content may start, 118, which
    // is 7 below the closing rule. _Mitad calls it for the first page and for each continuation,
    // where continua adds "continúa" to the number.
    double encabezado(const QString& titulo, bool continua, double x) {
        const Json& lugar = receta_.establecimiento;
        const Json& quien = receta_.prescriptor;
        hoja_.caja(tonoMarca(), x, 22, 386, 44, std::nullopt, 6);
        hoja_.linea(campo(lugar, "nombre"), estilo(10.5, true, tonoBlanco()), x + 12, 30, 236);
        const QString direccion = campo(lugar, "direccion");
        if (!direccion.isEmpty()) {
            hoja_.linea(direccion, estilo(7.2, false, tonoMarcaClara()), x + 12, 47, 236);
        }
        hoja_.linea(titulo, estilo(11, true, tonoBlanco(), Alineacion::derecha), x + 246, 29, 128);
        hoja_.linea(QStringLiteral("N.º ") + receta_.numero +
                        (continua ? QStringLiteral(" · continúa") : QString()),
                    estilo(8.5, false, tonoMarcaClara(), Alineacion::derecha), x + 246, 46, 128);
        hoja_.linea(QStringLiteral("Prescribe: ") + campo(quien, "nombre"), estilo(8.8, true), x,
                    73, 386);
        const Estilo detalle = estilo(7.4, false, tonoSuave());
        // An empty profession or speciality vanishes with its separator; the registration part has
        // fixed text and so stays.
        hoja_.linea(unidos({campo(quien, "profesion"), campo(quien, "especialidad"),
                            QStringLiteral("Reg. ACESS ") + campo(quien, "registro")},
                           QStringLiteral(" · ")),
                    detalle, x, 85, 386);
        const qint64 dias = receta_.vigenciaDias;
        // Agrees in number: 1 gives "(1 día)" and 30 gives "(30 días)".
        hoja_.linea(receta_.ciudad + QStringLiteral(", ") + fechaLarga(receta_.emitida) +
                        QStringLiteral("   ·   Válida hasta el ") +
                        fechaCorta(receta_.validaHasta) +
                        QStringLiteral(" (%1 día%2)").arg(dias).arg(dias == 1 ? "" : "s"),
                    detalle, x, 98, 386);
        hoja_.raya(x, x + 386, 111);
        return 118;
    }

    // Patient block at the top of both halves. completa is true for the pharmacy's half and adds
    // the HC number, which is the document number again, and the sex.
    void paciente(_Mitad& m, bool completa) {
        const Json& p = receta_.paciente;
        const Estilo nombre = estilo(10, true);
        m.etiqueta(QStringLiteral("Paciente"), hoja_.altoDeLinea(nombre));
        m.texto(campo(p, "nombre"), nombre, 0, 1);

        const QString tipo = campo(p, "tipoDocumento");
        const QString documento = campo(p, "documento");
        // A type other than these three gets the neutral word "Documento".
        const QString etiqueta = tipo == u"cedula"      ? QStringLiteral("CI")
                                 : tipo == u"pasaporte" ? QStringLiteral("Pasaporte")
                                 : tipo == u"refugiado" ? QStringLiteral("Carné de refugiado")
                                                        : QStringLiteral("Documento");
        QStringList partes{etiqueta + u' ' + documento};
        if (completa) {
            partes << QStringLiteral("HC ") + documento;
        }
        partes << campo(p, "edad");
        if (completa) {
            partes << campo(p, "sexo");
        }
        const Json& peso = miembro(p, "pesoKg");
        // A weight that is missing, not a number, zero or negative is left out; 70.5 is printed as
        // "70,5 kg".
        if (peso.is_number() && peso.get<double>() > 0) {
            partes << numeroTexto(peso.get<double>()).replace(u'.', u',') + QStringLiteral(" kg");
        }
        m.texto(unidos(partes, QStringLiteral("  ·  ")), estilo(8, false, tonoSuave()), 0, 5);

        const QStringList alergias = receta_.listaDeAlergias();
        const bool tiene = !alergias.isEmpty();
        const Tonos& tonos = tiene ? kRojos : kVerdes;
        const QString texto =
            tiene ? QStringLiteral("Alergias: ") + alergias.join(QStringLiteral(", "))
                  : QStringLiteral("No presenta alergias conocidas");
        const Estilo e = estilo(8, tiene, tonos.texto);
        // The height is measured first because the box has to be drawn before the text it lies
        // under. For text 10 high, 24 are reserved, the box is 20 high and y moves 27, leaving 7
        // below the box.
        const double a = hoja_.alto(texto, e, kDentro);
        m.sitio(a + 14);
        hoja_.caja(tonos.fondo, m.x, m.y, 386, a + 10, tonos.borde, 4);
        hoja_.en(texto, e, m.x + 10, m.y + 5, kDentro);
        m.y += a + 17;
    }

    void ladoReceta(_Mitad& m) {
        paciente(m, true);
        const Estilo diagnostico = estilo(8.5);
        m.etiqueta(QStringLiteral("Diagnóstico (CIE-10)"), hoja_.altoDeLinea(diagnostico));
        for (const Json& d : receta_.diagnosticos) {
            // Only the code "DEF" is printed as definitive; other values, an empty one included,
            // read as presumptive.
            m.texto(campo(d, "codigo") + QStringLiteral("  ") + campo(d, "descripcion") +
                        QStringLiteral("  (") +
                        (campo(d, "tipo") == u"DEF" ? QStringLiteral("definitivo")
                                                    : QStringLiteral("presuntivo")) +
                        u')',
                    diagnostico, 0, 2);
        }
        m.y += 5;
        std::vector<std::vector<_Mitad::Renglon>> medicamentos;
        int n = 0;
        for (const Json& med : receta_.medicamentos) {
            // Each line gives text, style, indent and the gap after it. The 7 on the third line
            // parts one medicine from the next.
            medicamentos.push_back({
                {QStringLiteral("%1.  ").arg(++n) + campo(med, "dci").toUpper() +
                     QStringLiteral("  ") + campo(med, "concentracion"),
                 estilo(9.5, true), 0, 1},
                {campo(med, "forma") + QStringLiteral("  ·  vía ") + campo(med, "via"), estilo(8.5),
                 14, 1},
                {QStringLiteral("Cantidad: ") + campo(med, "cantidad") + QStringLiteral(" (") +
                     campo(med, "cantidadLetras").toUpper() + QStringLiteral(") ") +
                     campo(med, "unidad"),
                 estilo(8.5, true), 14, 7},
            });
        }
        // Reserves the 20 of the "Rp." mark together with the room for the first medicine, so the
        // mark is not left alone at the foot of a page. A first medicine 40 high asks for 60.
        m.sitio(20 + (medicamentos.empty() ? 20 : m.sitioPara(medicamentos.front(), 34)));
        hoja_.linea(QStringLiteral("Rp."), estilo(13, true, tonoMarcaOscura()), m.x, m.y, 60);
        m.y += 20;
        for (const std::vector<_Mitad::Renglon>& medicamento : medicamentos) {
            m.juntos(medicamento, 34);
        }
    }

    // The patient's half: the same medicines with the same numbers as on the left, here with dose,
    // frequency and duration, then the general advice and the alarm signs.
    void ladoIndicaciones(_Mitad& m) {
        paciente(m, false);
        std::vector<std::vector<_Mitad::Renglon>> medicamentos;
        int n = 0;
        for (const Json& med : receta_.medicamentos) {
            std::vector<_Mitad::Renglon> lineas{
                {QStringLiteral("%1.  ").arg(++n) + campo(med, "dci") + u' ' +
                     campo(med, "concentracion") + QStringLiteral(" (") + campo(med, "forma") +
                     u')',
                 estilo(9, true), 0, 1},
                {campo(med, "dosis") + QStringLiteral(", ") + campo(med, "frecuencia") +
                     QStringLiteral(", vía ") + campo(med, "via") + QStringLiteral(", durante ") +
                     campo(med, "duracion") + u'.',
                 estilo(8.8), 14, 1},
            };
            const QString propias = campo(med, "indicaciones");
            if (!propias.isEmpty()) {
                lineas.push_back({propias, estilo(8.3, false, tonoSuave()), 14, 1});
            }
            // Added to whichever line came last, the second or the optional third, so medicines
            // are spaced alike with or without their own instructions.
            lineas.back().despues += 5;
            medicamentos.push_back(std::move(lineas));
        }
        m.etiqueta(QStringLiteral("Cómo tomar la medicación"),
                   medicamentos.empty() ? 11 : m.sitioPara(medicamentos.front(), 30));
        for (const std::vector<_Mitad::Renglon>& medicamento : medicamentos) {
            m.juntos(medicamento, 30);
        }
        if (!receta_.indicaciones.isEmpty()) {
            const Estilo general = estilo(8.6);
            m.etiqueta(QStringLiteral("Indicaciones generales"), hoja_.altoDeLinea(general));
            m.texto(receta_.indicaciones, general, 0, 6);
        }

        const QString titulo = QStringLiteral(
            "SIGNOS DE ALARMA: acuda de inmediato a un servicio de salud si presenta");
        const Estilo deTitulo = estilo(7.6, true, kAmbares.texto);
        const Estilo signos = estilo(8.6);
        const double altoDelTitulo = hoja_.alto(titulo, deTitulo, kDentro);
        // The 16 are 6 above the title, 2 between title and signs and 8 below. A title of 9 and
        // signs of 20 make a box of 45.
        const double a = altoDelTitulo + hoja_.alto(receta_.signosAlarma, signos, kDentro) + 16;
        // Up to this height the notice is a box kept in one piece. A box is drawn in one go and
        // cannot continue on another page, so a longer text becomes a label and flowing text
        // instead.
        if (a <= 329) {
            m.sitio(a + 4);
            hoja_.caja(kAmbares.fondo, m.x, m.y, 386, a, kAmbares.borde, 5);
            hoja_.en(titulo, deTitulo, m.x + 10, m.y + 6, kDentro);
            hoja_.en(receta_.signosAlarma, signos, m.x + 10, m.y + 8 + altoDelTitulo, kDentro);
            m.y += a + 6;
        } else {
            m.etiqueta(titulo, hoja_.altoDeLinea(signos), kAmbares.texto);
            m.texto(receta_.signosAlarma, signos, 0, 6);
        }
    }

    // The signature block of the column at x; gives the place of its stamp, over the rule.
    QRectF firma(double x) {
        const Json& quien = receta_.prescriptor;
        // Middle of the half, 386 / 2 = 193 from its left edge. The heights below are fixed and do
        // not depend on where the text ended.
        const double c = x + 193;
        hoja_.raya(c - 120, c + 120, 515, tonoTinta());
        hoja_.linea(campo(quien, "nombre"), estilo(9, true, std::nullopt, Alineacion::centro), x,
                    520, 386);
        const Estilo detalle = estilo(7.4, false, tonoSuave(), Alineacion::centro);
        hoja_.linea(profesionDe(quien), detalle, x, 532, 386);
        hoja_.linea(registroDe(quien), detalle, x, 542, 386);
        hoja_.linea(QStringLiteral("Firma y sello"),
                    estilo(6.8, false, tonoSuave(), Alineacion::centro), x, 552, 386);
        // As wide as the rule; it ends at 513, 2 above the rule at 515.
        return QRectF(c - 120, 471, 240, 42);
    }

    // pagina counts from zero, hence the 1 added. Both halves show the same page and total, since
    // they are parts of one sheet, and differ in the closing words that say whom each is for.
    void pie(int pagina, int paginas, bool copia) {
        const QString base = QStringLiteral("Receta N.º ") + receta_.numero +
                             QStringLiteral(" · emitida el ") + fechaLarga(receta_.emitida) +
                             QStringLiteral(" · página %1 de %2").arg(pagina + 1).arg(paginas) +
                             (copia ? QStringLiteral(" · copia armada sin conexión") : QString());
        const Estilo e = estilo(6.5, false, tonoSuave());
        hoja_.linea(base + QStringLiteral(" · para la farmacia"), e, kFarmacia, 565, 386);
        hoja_.linea(base + QStringLiteral(" · para el paciente"), e, kPaciente, 565, 386);
    }

    static Elemento corte() {
        return ElementoListo{[](PaginaPdf& pagina) {
            pagina.linea({421, 22}, {421, 573}, Trazo{{0x9c, 0xa3, 0xaf}, 0.6, {3, 3}, 1});
        }};
    }

    // Writes the large tilted word across the sheet and then the reason in a box below. The box is
    // filled with white so that the reason stays readable over the prescription, and centred: (842
    // - 460) / 2 = 191.
    void sello(const Json& anulada) {
        const Estilo grande = estilo(110, true, tonoRojo());
        hoja_.poner(palabraGirada(hoja_, QStringLiteral("ANULADA"), grande, 0.2,
                                  QRectF(0, 207.5, kAnchoDeReceta, 140), 0.314));
        hoja_.caja(tonoBlanco(), 191, 367.5, 460, 34, tonoRojo(), 5);
        // Without a readable moment in the data, the time of the build is printed.
        const QDateTime cuando = momentoDeLaAnulacion(anulada).value_or(ahora_);
        hoja_.linea(QStringLiteral("Anulada el ") + fechaLarga(cuando) + QStringLiteral(": ") +
                        campo(anulada, "motivo"),
                    estilo(9, true, tonoRojo(), Alineacion::centro), 201, 378.5, 440);
    }

    _Receta receta_;
    HojaDeReceta hoja_;
    // Stands in for a missing date of voiding; the same instant is given to _Receta for a missing
    // date of issue.
    QDateTime ahora_;
};

}  // namespace

// Reads the data once, so the drawing code works with fields. An issue date that is missing or
// unreadable becomes ahora.
_Receta::_Receta(const Json& datos, const QDateTime& ahora)
    : numero(campo(datos, "numero")),
      emitida(instanteDe(campo(datos, "emitida")).value_or(ahora)),
      ciudad(campo(datos, "ciudad")),
      validaHasta(campo(datos, "validaHasta")),
      vigenciaDias(numeroTruncado(miembro(datos, "vigenciaDias"))),
      establecimiento(objeto(datos, "establecimiento")),
      prescriptor(objeto(datos, "prescriptor")),
      paciente(objeto(datos, "paciente")),
      alergias(objeto(datos, "alergias")),
      diagnosticos(mapas(datos, "diagnosticos")),
      medicamentos(mapas(datos, "medicamentos")),
      indicaciones(campo(datos, "indicaciones")),
      signosAlarma(campo(datos, "signosAlarma")) {}

QString _Receta::prescriptorNombre() const {
    return campo(prescriptor, "nombre");
}

// Elements may be of different JSON types, so each is turned into text. Whether the result is
// empty decides between the red and the green box in paciente.
QStringList _Receta::listaDeAlergias() const {
    QStringList r;
    for (const Json& e : lista(alergias, "lista")) {
        r << textoDeValor(e).trimmed();
    }
    return r;
}

// Has to run before the other methods, as it sets the page and the height they start from. The
// page is selected before the header is drawn because drawing goes to the current page.
void _Mitad::empezar() {
    pagina = 0;
    hoja.irA(0);
    y = encabezado(x, false);
    // Top of the content, used to work out how much a fresh page can hold.
    arriba = y;
}

// Moves this half to its next page, draws the continuation header and gives the new height, which
// fluirTexto needs to go on with a paragraph.
double _Mitad::siguiente_() {
    hoja.irA(++pagina);
    y = encabezado(x, true);
    return y;
}

// Changes page when alto would pass the limit; an exact fit stays. It moves one page at most, so a
// block taller than a page must be able to flow.
void _Mitad::sitio(double alto) {
    if (y + alto > kLimite) {
        siguiente_();
    }
}

// siguiente is the height that has to fit below the 11 of the label, so that a label does not
// close a page without its content.
void _Mitad::etiqueta(const QString& texto, double siguiente, std::optional<Tono> tono) {
    sitio(11 + siguiente);
    hoja.linea(texto.toUpper(), {6.8, true, tono.value_or(tonoMarca()), Alineacion::izquierda}, x,
               y, kAncho);
    y += 11;
}

// Each line of the text is laid out as its own paragraph and may continue on the next page. A
// blank line becomes one space so that it keeps its height, and an empty text therefore still
// takes one line.
void _Mitad::texto(const QString& texto, const Estilo& estilo, double sangria, double despues) {
    for (QString linea : texto.split(u'\n')) {
        linea = linea.trimmed();
        if (linea.isEmpty()) {
            linea = QStringLiteral(" ");
        }
        fluirTexto(hoja, linea, estilo, x + sangria, kAncho - sangria, y, kLimite, arriba,
                   [this] { return siguiente_(); });
    }
    y += despues;
}

// Must split, trim and replace blank lines just as texto does, or the reserved room would not
// match what is drawn. The last gap is left out, as it need not fit on the page: lines of 12 and
// 10 with gaps of 1 and 7 give 23.
double _Mitad::alto(const std::vector<Renglon>& bloque) const {
    double suma = 0;
    for (const Renglon& r : bloque) {
        for (QString linea : r.texto.split(u'\n')) {
            linea = linea.trimmed();
            suma += hoja.alto(linea.isEmpty() ? QStringLiteral(" ") : linea, r.estilo,
                              kAncho - r.sangria);
        }
        suma += r.despues;
    }
    return bloque.empty() ? 0 : suma - bloque.back().despues;
}

// Room to ask for before a block. If a fresh page holds 400, a block of 50 with a minimum of 34
// asks for 50, one of 20 asks for 34, and one of 450, which cannot be kept whole anyway, asks for
// 34 and starts where it is.
double _Mitad::sitioPara(const std::vector<Renglon>& bloque, double minimo) const {
    const double a = alto(bloque);
    return a <= kLimite - arriba ? std::max(a, minimo) : minimo;
}

// Keeps a block on one page when a page can hold it; a longer one starts if the minimum fits and
// is then broken by texto.
void _Mitad::juntos(const std::vector<Renglon>& bloque, double minimo) {
    sitio(sitioPara(bloque, minimo));
    for (const Renglon& r : bloque) {
        texto(r.texto, r.estilo, r.sangria, r.despues);
    }
}

// Parameters are taken by value so that they live in the coroutine's own frame until the bytes are
// returned.
QCoro::Task<QByteArray> armarRecetaPdf(Json datos, QByteArray negrita, QByteArray regular,
                                       QDateTime ahora, std::optional<Json> anulada, bool copia) {
    ArmadoDeReceta armado(datos, negrita, regular, ahora);
    co_return armado.armar(anulada, copia);
}
