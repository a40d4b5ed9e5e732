/*
 * Builds the PDF of a patient's clinical record, or of one finished consultation, from its JSON.
 * `Datos::deLaFicha` first filters the record and refuses a consultation that is not finished.
 * `armar` then makes the blocks with the helpers of `historia`, hands background, header, footer
 * and body to a page group and lets `Flujo` spread them over pages. The frames are functions of
 * the folio, because a page's number and the total are known only at layout. The result carries
 * the bytes and a file name.
 */
#include "core/pdf/historia_pdf.h"

#include "core/pdf/copia_firmada.h"
#include "core/pdf/historia_pdf_partes.h"
#include "core/pdf/maqueta/comprobar_caracteres.h"
#include "core/pdf/maqueta/flujo.h"
#include "core/utils/fechas.h"

#include <QRegularExpression>

namespace {

const QString kSoloFinalizadas = QStringLiteral("Solo se descargan consultas finalizadas.");

}  // namespace

ConsultaNoDescargable::ConsultaNoDescargable() : std::logic_error(kSoloFinalizadas.toStdString()) {}

QString ConsultaNoDescargable::mensaje() const {
    return kSoloFinalizadas;
}

namespace historia {

// Built once, on the first call. The colours are matched to the members of `Tonos` by position
// alone, so a new tone must go in at the same place in both.
const Tonos& tono() {
    static const Tonos t = [] {
        auto c = [](const char* hex) {
            return QColor(QString::fromLatin1(hex));
        };
        return Tonos{c("#1f2937"), c("#6b7280"), c("#e5e7eb"), c("#f8fafc"), c("#0e7490"),
                     c("#155e75"), c("#ecfeff"), c("#a5f3fc"), c("#f0f9ff"), c("#15803d"),
                     c("#f0fdf4"), c("#bbf7d0"), c("#b45309"), c("#fffbeb"), c("#fde68a"),
                     c("#b91c1c"), c("#fef2f2"), c("#fecaca")};
    }();
    return t;
}

// --- Values

std::optional<QString> texto(const Json& valor) {
    if (valor.is_null()) {
        return std::nullopt;
    }
    // Trimmed before the test, so a value that holds only blanks counts as absent; the fallbacks
    // in the getters of `Datos` rely on it.
    const QString t = textoDeValor(valor).trimmed();
    if (t.isEmpty()) {
        return std::nullopt;
    }
    return t;
}

// Gives copies, so callers may erase entries without touching the record. Anything but an array
// gives an empty list, and elements that are not objects are dropped, so later code can read
// members without checking.
std::vector<Json> lista(const Json& valor) {
    std::vector<Json> r;
    if (valor.is_array()) {
        for (const Json& e : valor) {
            if (e.is_object()) {
                r.push_back(e);
            }
        }
    }
    return r;
}

std::optional<QDateTime> instante(const Json& valor) {
    if (valor.is_null()) {
        return std::nullopt;
    }
    return leerInstanteLocal(textoDeValor(valor).trimmed());
}

// This format and the two below follow the device's zone, unlike the certificate's `fechaLarga`
// outside this namespace, which keeps to the Ecuador clock.
QString isoDia(const QDateTime& fecha) {
    return formatearFecha(fecha.toLocalTime(), u"yyyy-MM-dd");
}

QString fechaLarga(const QDateTime& fecha) {
    return formatearFecha(fecha.toLocalTime(), u"d 'de' MMMM 'de' yyyy, HH:mm");
}

QString fechaCorta(const QDateTime& fecha) {
    return formatearFecha(fecha.toLocalTime(), u"d MMM yyyy");
}

// Rearranges the text without making a date of it, so no zone can shift the day: "1990-05-10"
// gives "10/05/1990". Any other shape comes back unchanged.
QString fechaDeNacimiento(const QString& t) {
    static const QRegularExpression re(QStringLiteral("^(\\d{4})-(\\d{2})-(\\d{2})$"));
    const QRegularExpressionMatch m = re.match(t);
    if (!m.hasMatch()) {
        return t;
    }
    return m.captured(3) + u'/' + m.captured(2) + u'/' + m.captured(1);
}

namespace {

// Takes the difference of the years, and one less while the birthday is still to come: born on 10
// May 1990, 5 March 2025 gives 35 - 1 = 34 and 10 May 2025 gives 35. Someone born on 29 February
// gains the year on 1 March when there is no 29th.
int anosEntre(int ano, int mes, int dia, const QDate& t) {
    int anos = t.year() - ano;
    if (t.month() < mes || (t.month() == mes && t.day() < dia)) {
        --anos;
    }
    return anos;
}

}  // namespace

std::optional<int> edadEn(const Json& nacimiento, const QDateTime& t) {
    if (nacimiento.is_null()) {
        return std::nullopt;
    }
    // No `$` at the end, so a full timestamp passes too and counts by the day written at its
    // start. Only `t` is turned to local time.
    static const QRegularExpression re(QStringLiteral("^(\\d{4})-(\\d{2})-(\\d{2})"));
    const QRegularExpressionMatch m = re.match(textoDeValor(nacimiento));
    if (!m.hasMatch()) {
        return std::nullopt;
    }
    return anosEntre(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt(),
                     t.toLocalTime().date());
}

// --- Data

std::optional<QString> Consulta::campo(std::string_view clave) const {
    return texto(miembro(datos, clave));
}

QString Consulta::profesional() const {
    return campo("profesional").value_or(QString());
}

std::optional<QString> Consulta::especialidad() const {
    return campo("especialidad");
}

const Json& Consulta::signos() const {
    return objeto(datos, "signos");
}

std::vector<Json> Consulta::diagnosticosCie() const {
    return lista(miembro(datos, "diagnosticosCie"));
}

// Blank entries are left out. A `QMap` is walked in key order, so the texts come out sorted by key
// whatever their order in the record.
QMap<QString, QString> Consulta::textosDe(std::string_view clave) const {
    QMap<QString, QString> r;
    const Json& mapa = miembro(datos, clave);
    if (!mapa.is_object()) {
        return r;
    }
    for (auto it = mapa.begin(); it != mapa.end(); ++it) {
        const QString valor = textoDeValor(it.value()).trimmed();
        if (!valor.isEmpty()) {
            r.insert(QString::fromStdString(it.key()), valor);
        }
    }
    return r;
}

namespace {

// Only a literal `false` switches an entry off; a missing flag, null or a text leaves it on.
bool apagado(const Json& entrada, std::string_view clave) {
    const Json& v = miembro(entrada, clave);
    return v.is_boolean() && !v.get<bool>();
}

std::vector<Json> encendidos(const Json& ficha, std::string_view lista_, std::string_view clave) {
    std::vector<Json> r = lista(miembro(ficha, lista_));
    std::erase_if(r, [&](const Json& e) { return apagado(e, clave); });
    return r;
}

}  // namespace

// Throws `ConsultaNoDescargable` when `consultaId` matches no finished consultation; without an id
// every finished one is taken, even if there are none. Consultations keep the order of the record.
Datos Datos::deLaFicha(const Json& ficha, const std::optional<QString>& consultaId,
                       const QString& establecimiento, const QDateTime& ahora,
                       const QString& autor) {
    Datos d;
    d.establecimiento = establecimiento;
    d.autor = autor;
    d.emitida = ahora;
    d.unaConsulta = consultaId.has_value();
    if (const Json& p = miembro(ficha, "paciente"); p.is_object()) {
        d.paciente = p;
    }

    const std::vector<Json> todas = lista(miembro(ficha, "consultas"));
    std::vector<Json> finalizadas;
    for (const Json& c : todas) {
        if (textoDe(c, "estado") == QStringLiteral("finalizada")) {
            finalizadas.push_back(c);
        }
    }
    // A copy, because `finalizadas` is still needed whole for the count of drafts. The id is
    // looked up among finished ones only, so an unknown id and that of a draft both end in the
    // exception.
    std::vector<Json> impresas = finalizadas;
    if (consultaId) {
        std::erase_if(impresas,
                      [&](const Json& c) { return idDe(miembro(c, "id")) != consultaId; });
        if (impresas.empty()) {
            throw ConsultaNoDescargable();
        }
    }
    for (const Json& c : impresas) {
        d.consultas.push_back(Consulta{c, instante(miembro(c, "creadaAt")).value_or(ahora),
                                       lista(miembro(c, "adendas"))});
    }
    // Whatever is not finished counts as a draft: 5 consultations with 3 finished give 2, also
    // when a single one is printed.
    d.borradores = int(todas.size()) - int(finalizadas.size());

    // The flag is `activa` or `activo` depending on the list. The spelling matters: with the wrong
    // one `apagado` finds no flag, and entries switched off would be printed.
    d.alergias = encendidos(ficha, "alergias", "activa");
    d.medicamentos = lista(miembro(ficha, "medicamentos"));
    d.antecedentes = encendidos(ficha, "antecedentes", "activo");
    d.vacunas = encendidos(ficha, "vacunas", "activa");
    d.examenes = encendidos(ficha, "examenes", "activo");
    d.documentos = encendidos(ficha, "documentos", "activo");
    d.recetas = lista(miembro(ficha, "recetas"));
    // Only drafts are dropped; a prescription in another state, or with none, stays.
    std::erase_if(d.recetas,
                  [](const Json& r) { return textoDe(r, "estado") == QStringLiteral("borrador"); });
    return d;
}

QString Datos::cedula() const {
    return texto(miembro(paciente, "cedula")).value_or(QString());
}

QString Datos::nombre() const {
    if (auto n = texto(miembro(paciente, "nombreOficial"))) {
        return *n;
    }
    return texto(miembro(paciente, "nombre")).value_or(QString());
}

QString Datos::alergiasEstado() const {
    return texto(miembro(paciente, "alergiasEstado")).value_or(QStringLiteral("desconocido"));
}

std::optional<int> Datos::edad() const {
    // An age given as a number wins over the birth date and is cut to whole years, 34.9 to 34.
    if (const Json& e = miembro(paciente, "edad"); e.is_number()) {
        return int(e.get<double>());
    }
    const Json& nacimiento = miembro(paciente, "fechaNacimiento");
    const std::optional<QDateTime> nacido = instante(nacimiento);
    if (!nacido) {
        return std::nullopt;
    }
    // The day as written, so that a date alone does not move with the device's zone.
    const QDate n = nacido->date();
    // `edadEn` takes the day from the text; the fallback serves a date that `instante` could read
    // but that does not start as yyyy-MM-dd. The age is that on the day of issue.
    const int anos =
        edadEn(nacimiento, emitida)
            .value_or(anosEntre(n.year(), n.month(), n.day(), emitida.toLocalTime().date()));
    // A birth date after the issue gives a negative age; such a result, or one above 149, counts
    // as unknown.
    if (anos < 0 || anos > 149) {
        return std::nullopt;
    }
    return anos;
}

// --- Text blocks

EstiloDeParrafo estilo(double tam, const Opciones& o) {
    EstiloDeParrafo e;
    e.tam = tam;
    e.color = o.color;
    e.espaciado = o.espaciado;
    e.interlineado = o.interlineado;
    e.negrita = o.negrita;
    return e;
}

Bloque escrito(const Tema& tema, const QString& texto, const EstiloDeParrafo& estilo) {
    // Checks the text against the one font, bold or regular, that will draw it; a `Parrafo` made
    // directly skips this.
    comprobarCaracteres(texto, {estilo.negrita ? tema.negrita.get() : tema.regular.get()});
    return std::make_shared<Parrafo>(tema, texto, estilo);
}

Bloque parrafo(const Tema& tema, const QString& texto, const OpcionesDeParrafo& o) {
    EstiloDeParrafo e = estilo(o.tam, {.color = o.color});
    e.alineado = Alineado::justificado;
    EstiloDeCaja caja;
    caja.margen.izquierda = o.sangria;
    caja.margen.abajo = 2;
    return std::make_shared<Caja>(escrito(tema, texto, e), caja);
}

Bloque vineta(const Tema& tema, const QString& texto) {
    return parrafo(tema, QStringLiteral("•  ") + texto, {.sangria = 6});
}

Bloque etiqueta(const Tema& tema, const QString& texto, const QColor& color) {
    EstiloDeCaja caja;
    caja.margen.abajo = 3;
    // Stays with what follows, so a label is not left alone at the foot of a page. The capitals
    // are made before `escrito`, which thus checks the letters really printed.
    return conElSiguiente(std::make_shared<Caja>(
        escrito(tema, texto.toUpper(),
                estilo(7, {.color = color, .espaciado = 0.6, .negrita = true})),
        caja));
}

std::vector<Bloque> campo(const Tema& tema, const QString& rotulo,
                          const std::optional<QString>& valor) {
    // The round trip through JSON reuses `texto`: blanks are trimmed and an empty value becomes
    // absent. The empty list then adds nothing to the page, so no label stands without its text.
    const std::optional<QString> t = valor ? texto(aJson(*valor)) : std::nullopt;
    if (!t) {
        return {};
    }
    return {etiqueta(tema, rotulo), parrafo(tema, *t), std::make_shared<Espacio>(7)};
}

Bloque seccion(const Tema& tema, const QString& titulo, const std::optional<QString>& subtitulo) {
    EstiloDeCaja barra;
    barra.ancho = 4;
    barra.alto = 14;
    barra.fondo = tono().marca;
    barra.radio = 2;
    std::vector<CeldaDeFila> celdas{
        {std::make_shared<Caja>(nullptr, barra), {AnchoEnFila::fijo, 4}},
        {std::make_shared<Espacio>(0, 8), {AnchoEnFila::fijo, 8}},
        {escrito(tema, titulo, estilo(12.5, {.negrita = true})), {AnchoEnFila::resto}},
    };
    if (subtitulo) {
        celdas.push_back({escrito(tema, *subtitulo, estilo(8, {.color = tono().suave})),
                          {AnchoEnFila::natural}});
    }
    EstiloDeCaja caja;
    caja.relleno.abajo = 6;
    caja.abajo = trazo(tono().linea, 0.7);
    caja.margen.arriba = 16;
    caja.margen.abajo = 9;
    // Kept in one piece and tied to the next block, so that a heading does not close a page with
    // its content on the following one.
    return conElSiguiente(entero(std::make_shared<Caja>(
        std::make_shared<Fila>(std::move(celdas), 0, Vertical::centro), caja)));
}

}  // namespace historia

namespace {

using namespace historia;

constexpr double kAncho = 595;
constexpr double kAlto = 842;
constexpr double kContenido = 507;

EstiloDeParrafo unaLinea(EstiloDeParrafo e, Alineado alineado = Alineado::izquierda) {
    e.maxLineas = 1;
    e.alineado = alineado;
    return e;
}

// The first page's band with the establishment, the kind and the issue; a thin bar on the
// others.
Marco fondo(const Tema& tema, const Datos& d, const QString& tipo) {
    // A name of up to 34 characters gets size 18 and a band of 92; a longer one gets size 14 and
    // 104. `contenido` repeats this rule to leave room for the band, so the two have to change
    // together.
    const double banda = d.establecimiento.size() <= 34 ? 92 : 104;
    EstiloDeParrafo nombre = estilo(d.establecimiento.size() <= 34 ? 18 : 14,
                                    {.color = Qt::white, .interlineado = 1.0, .negrita = true});
    nombre.maxLineas = 2;
    const Bloque izquierda =
        columna({escrito(tema, d.establecimiento, nombre), std::make_shared<Espacio>(4),
                 escrito(tema, tipo, estilo(11, {.color = tono().marcaClara}))},
                Alineado::izquierda);
    const auto derecha_ = [&](const QString& t, const EstiloDeParrafo& e) {
        return escrito(tema, t, unaLinea(e, Alineado::derecha));
    };
    const Bloque derecha = columna(
        {derecha_(QStringLiteral("EMITIDA"),
                  estilo(6.5, {.color = tono().marcaBorde, .espaciado = 0.6, .negrita = true})),
         std::make_shared<Espacio>(2),
         derecha_(historia::fechaLarga(d.emitida), estilo(9, {.color = Qt::white})),
         derecha_(QStringLiteral("por ") + d.autor, estilo(8, {.color = tono().marcaClara})),
         std::make_shared<Espacio>(3),
         derecha_(QStringLiteral("SIN CONEXIÓN · copia del aparato"),
                  estilo(6.5, {.color = tono().ambarBorde, .espaciado = 0.4, .negrita = true}))},
        Alineado::derecha);
    // The lambda runs when the page is painted, after `fondo` has returned, so it holds its blocks
    // and the height by value.
    const Bloque primera = std::make_shared<Pintado>(
        kAncho, kAlto, [banda, izquierda, derecha](PaginaPdf& pagina, const QRectF&) {
            pagina.caja(QRectF(0, 0, kAncho, banda), tono().marca);
            // The left column spans x 44 to 351 and the right one starts at 595 - 44 - 200 = 351:
            // they touch but do not overlap.
            izquierda->pintar(pagina, QRectF(44, 24, 307, izquierda->alto(307)));
            derecha->pintar(pagina, QRectF(kAncho - 44 - 200, 24, 200, derecha->alto(200)));
        });
    const Bloque otras =
        std::make_shared<Pintado>(kAncho, kAlto, [](PaginaPdf& pagina, const QRectF&) {
            pagina.caja(QRectF(0, 0, kAncho, 4), tono().marca);
        });
    return [primera, otras](const Folio& folio) {
        return folio.numero == 1 ? primera : otras;
    };
}

Marco cabecera(const Tema& tema, const Datos& d, const QString& tipo) {
    EstiloDeCaja caja;
    caja.relleno.arriba = 4;
    caja.relleno.abajo = 6;
    caja.abajo = trazo(tono().linea, 0.7);
    caja.margen.abajo = 18;
    const Bloque bloque = std::make_shared<Caja>(
        std::make_shared<Fila>(std::vector<CeldaDeFila>{
            {escrito(tema, d.nombre() + QStringLiteral(" · CI ") + d.cedula(),
                     unaLinea(estilo(8.5, {.negrita = true}))),
             {AnchoEnFila::proporcional, 0.5}},
            {escrito(tema, d.establecimiento + QStringLiteral(" · ") + tipo,
                     unaLinea(estilo(7.5, {.color = tono().suave}), Alineado::derecha)),
             {AnchoEnFila::proporcional, 0.5}},
        }),
        caja);
    // The first page already has the band, so it gets no header block.
    return [bloque](const Folio& folio) {
        return folio.numero == 1 ? nullptr : bloque;
    };
}

Marco pie(const Tema& tema, const Datos& d, const QString& titulo, bool copiaParaFirmar) {
    const QString texto =
        titulo + QStringLiteral(" · ") + d.establecimiento + QStringLiteral(".\n") +
        QStringLiteral("Documento confidencial con datos de salud. ") +
        (copiaParaFirmar ? QStringLiteral("Copia firmada electrónicamente: la firma va al final. ")
                         : QStringLiteral("No lleva firma electrónica. ")) +
        QStringLiteral(
            "Armado SIN CONEXIÓN con lo guardado en este aparato: puede faltar lo "
            "hecho en otros aparatos desde la última copia.");
    const Bloque leyenda =
        escrito(tema, texto, estilo(7, {.color = tono().suave, .interlineado = 1.5}));
    // The legend is the same on every page and made once; the page number needs the folio, so the
    // box around them is made anew on each call. `tema` is captured by value for that later use.
    return [tema, leyenda](const Folio& folio) -> Bloque {
        EstiloDeCaja caja;
        caja.relleno.arriba = 6;
        caja.arriba = trazo(tono().linea, 0.7);
        caja.margen.arriba = 12;
        const QString pagina = QStringLiteral("Página %1 de %2").arg(folio.numero).arg(folio.total);
        return std::make_shared<Caja>(
            std::make_shared<Fila>(std::vector<CeldaDeFila>{
                {leyenda, {AnchoEnFila::resto}},
                {std::make_shared<Espacio>(0, 12), {AnchoEnFila::fijo, 12}},
                {escrito(tema, pagina, estilo(7.5, {.color = tono().suave, .negrita = true})),
                 {AnchoEnFila::natural}},
            }),
            caja);
    };
}

std::vector<Bloque> contenido(const Tema& tema, const Datos& d, bool copiaParaFirmar) {
    const double banda = d.establecimiento.size() <= 34 ? 92 : 104;
    // The band is background and takes no room in the flow; this space pushes the patient's card
    // down: 88 for a band of 92, 100 for one of 104.
    std::vector<Bloque> r{std::make_shared<Espacio>(banda - 4), tarjetaDelPaciente(tema, d),
                          std::make_shared<Espacio>(14)};
    anadir(r, alergias(tema, d));
    anadir(r, medicacion(tema, d));
    // A note of one consultation keeps only the allergies and the medication from these lists.
    if (!d.unaConsulta) {
        anadir(r, antecedentes(tema, d));
        anadir(r, vacunas(tema, d));
        anadir(r, examenes(tema, d));
        anadir(r, documentos(tema, d));
        anadir(r, recetas(tema, d));
    }
    const int n = int(d.consultas.size());
    r.push_back(seccion(tema,
                        d.unaConsulta ? QStringLiteral("Consulta") : QStringLiteral("Consultas"),
                        !d.unaConsulta && n >= 2
                            ? std::optional(QStringLiteral("De la más reciente a la más antigua"))
                            : std::nullopt));
    // Only the whole record can get here with none: a requested consultation that is not found has
    // already thrown.
    if (n == 0) {
        r.push_back(parrafo(tema, QStringLiteral("No hay consultas finalizadas."),
                            {.color = tono().suave}));
    }
    const Json& nacimiento = miembro(d.paciente, "fechaNacimiento");
    std::optional<QString> sexo = texto(miembro(d.paciente, "sexo"));
    if (sexo) {
        sexo = sexo->toLower();
    }
    for (int i = 0; i < n; ++i) {
        const Consulta& c = d.consultas[size_t(i)];
        // The age on the day of the visit: born on 10 May 1990, a visit on 9 May 2020 prints 29
        // whatever the date of issue. Without a usable birth date the age at issue stands in.
        std::optional<int> edad = edadEn(nacimiento, c.fecha);
        if (!edad) {
            edad = d.edad();
        }
        anadir(r, consulta(tema, c, i + 1, n, edad, texto(nacimiento), sexo));
    }
    if (d.unaConsulta && n > 0) {
        r.push_back(firma(tema, d.consultas.front()));
    }
    if (!d.unaConsulta && d.borradores > 0) {
        const QString aviso =
            d.borradores == 1
                ? QStringLiteral(
                      "Hay 1 consulta en borrador que no se incluye: todavía no está finalizada.")
                : QStringLiteral(
                      "Hay %1 consultas en borrador que no se incluyen: todavía no "
                      "están finalizadas.")
                      .arg(d.borradores);
        r.push_back(parrafo(tema, aviso, {.color = tono().suave, .tam = 8}));
    }
    // Goes last, as the footer of such a copy says that the signature is at the end.
    if (copiaParaFirmar) {
        r.push_back(copiaFirmada(tema));
    }
    return r;
}

HistoriaPdf armar(const Datos& d, const Tema& tema, bool copiaParaFirmar) {
    const QString tipo =
        d.unaConsulta ? QStringLiteral("Nota de consulta") : QStringLiteral("Historia clínica");
    const QString titulo = tipo + QStringLiteral(" de ") + d.nombre();

    GrupoDePaginas grupo;
    grupo.ancho = kAncho;
    grupo.alto = kAlto;
    grupo.margenes = {44, 22, 44, 20};
    grupo.fondo = fondo(tema, d, tipo);
    grupo.cabecera = cabecera(tema, d, tipo);
    grupo.pie = pie(tema, d, titulo, copiaParaFirmar);
    grupo.contenido = contenido(tema, d, copiaParaFirmar);
    Flujo flujo;
    flujo.anadir(std::move(grupo));

    DocumentoPdf documento({titulo, d.establecimiento, {}, {}});
    flujo.escribirEn(documento);

    // Any character outside unaccented letters, digits, "_" and "-" becomes "_", to suit a file
    // name: "12.34/5" gives "12_34_5". A single note adds the day of its consultation, not that of
    // issue.
    static const QRegularExpression fuera(QStringLiteral("[^a-zA-Z0-9_-]"));
    const QString cedula = QString(d.cedula()).replace(fuera, QStringLiteral("_"));
    const QString nombre = d.unaConsulta && !d.consultas.empty()
                               ? QStringLiteral("consulta-") + cedula + u'-' +
                                     isoDia(d.consultas.front().fecha) + QStringLiteral(".pdf")
                               : QStringLiteral("historia-") + cedula + QStringLiteral(".pdf");
    return {documento.bytes(), nombre};
}

}  // namespace

QCoro::Task<HistoriaPdf> armarHistoriaPdf(std::optional<QString> consultaId,
                                          QString establecimiento, QString autor, Json ficha,
                                          std::shared_ptr<const FuenteTrueType> negrita,
                                          bool copiaParaFirmar,
                                          std::shared_ptr<const FuenteTrueType> regular,
                                          QDateTime emitida) {
    // Filtering comes first, so a refused consultation costs no layout; the exception is kept in
    // the task until it is awaited. Both fonts have the same type and `Tema` takes the regular one
    // first, against the order of the parameters, so a swap would compile.
    const Datos datos = Datos::deLaFicha(ficha, consultaId, establecimiento, emitida, autor);
    const Tema tema{std::move(regular), std::move(negrita)};
    co_return armar(datos, tema, copiaParaFirmar);
}
