/*
 * Turns a nutrition record into a PDF by building trees of layout blocks, putting them into page
 * groups and writing those through one Flujo. The entry function first gathers fonts and texts in
 * a Plan, whose helpers make styled paragraphs after checking that the chosen face can draw them.
 * retrato then fills the portrait group, and tablaDeLaSemana fills one landscape group per week.
 * The footers keep the address of the Plan, so it has to stay in place until the Flujo has been
 * written to the document.
 */
#include "core/pdf/plan_alimentacion_pdf.h"

#include "core/pdf/maqueta/comprobar_caracteres.h"
#include "core/pdf/maqueta/flujo.h"
#include "core/pdf/maqueta/tabla.h"
#include "core/utils/fechas.h"

#include <QStringList>

namespace {

const QColor kTeal(0x0e, 0x74, 0x90);
const QColor kPizarra(0x64, 0x74, 0x8b);
const QColor kAzulPalido(0xf0, 0xf9, 0xff);
const QColor kGrisDeRegla(0x75, 0x75, 0x75);
const QColor kGrisDeBorde(0xbd, 0xbd, 0xbd);

// Every line of a table, 0.5 in border grey.
BordesDeTabla todasLasLineas() {
    Trazo t;
    t.color = kGrisDeBorde;
    t.grosor = 0.5;
    return BordesDeTabla::todos(t);
}

// What the block builders below share. It is filled by position in armarPlanDeAlimentacionPdf, so
// the order of the fields must match that initialiser; several neighbours are QString, and
// swapping two of them would still compile.
struct Plan {
    Tema tema;
    QString establecimiento, paciente, profesional, registro;
    QString fecha;  // long form
    MapaDeTextos nutricion;
    // Compared with "diario" and "semanal"; a plan with weeks and any other value here is worded
    // as a monthly one.
    QString tipo;

    // A missing key and a value made of blanks both come out empty, so callers need just isEmpty()
    // to decide whether to print something.
    QString valor(const QString& clave) const { return nutricion.value(clave).trimmed(); }

    // Checks the text against the one face that will draw it, since a character may exist in one
    // face and not in the other. The check runs before the paragraph is made, so a failure stops
    // the build.
    Bloque texto(const QString& t, double tam, bool negrita, QColor color = Qt::black,
                 Alineado alineado = Alineado::izquierda, double interlineado = 0) const {
        comprobarCaracteres(t, {negrita ? tema.negrita.get() : tema.regular.get()});
        EstiloDeParrafo e;
        e.tam = tam;
        e.negrita = negrita;
        e.color = color;
        e.alineado = alineado;
        e.interlineado = interlineado;
        return std::make_shared<Parrafo>(tema, t, e);
    }
    Bloque base(const QString& t) const {
        return texto(t, 10.5, false, Qt::black, Alineado::izquierda, 2);
    }

    // Makes its title without texto, which has no parameter for letter spacing. The upper-case
    // form is what gets checked because it is what gets drawn: "día" needs the glyph Í, not í. The
    // closing 14 points separate the section from what follows, so callers add no gap after it.
    Bloque seccion(const QString& titulo, std::vector<Bloque> contenido) const {
        comprobarCaracteres(titulo.toUpper(), {tema.negrita.get()});
        EstiloDeParrafo e;
        e.tam = 8;
        e.negrita = true;
        e.color = kTeal;
        e.espaciado = 0.6;
        std::vector<Bloque> hijos{std::make_shared<Parrafo>(tema, titulo.toUpper(), e),
                                  std::make_shared<Espacio>(5)};
        hijos.insert(hijos.end(), contenido.begin(), contenido.end());
        hijos.push_back(std::make_shared<Espacio>(14));
        return std::make_shared<Columna>(std::move(hijos), Alineado::izquierda);
    }

    // Gives a function, not a block, because the text depends on the folio of the page being made.
    // The lambda holds a pointer to this Plan and no copy: moving or destroying the Plan before
    // the pages are written would leave it dangling.
    Marco pie() const {
        const Plan* plan = this;
        return [plan](const Folio& folio) {
            return plan->texto(
                QStringLiteral("Plan de alimentación de ") + plan->paciente +
                    QStringLiteral(" · ") + plan->fecha +
                    QStringLiteral(" · página %1 de %2").arg(folio.numero).arg(folio.total),
                7.5, false, kPizarra, Alineado::centro);
        };
    }
};

// Gives nothing for an empty or unknown key, which lets resumen leave the line out instead of
// printing the raw key.
std::optional<QString> objetivo(const QString& clave) {
    if (clave == QStringLiteral("bajar")) {
        return QStringLiteral("Bajar de peso");
    }
    if (clave == QStringLiteral("mantener")) {
        return QStringLiteral("Mantener el peso");
    }
    if (clave == QStringLiteral("subir")) {
        return QStringLiteral("Subir de peso");
    }
    return std::nullopt;
}

// Gives a list of one box, or an empty list when there is neither a known goal nor a summary line,
// so that no empty coloured box reaches the page.
std::vector<Bloque> resumen(const Plan& p, const QList<LineaDeResumen>& lineas) {
    const std::optional<QString> meta = objetivo(p.valor(QStringLiteral("objetivo")));
    if (lineas.isEmpty() && !meta) {
        return {};
    }
    std::vector<Bloque> hijos;
    if (meta) {
        QString t = QStringLiteral("Objetivo: ") + *meta;
        // With "bajar" and "68" the line reads "Objetivo: Bajar de peso · peso meta 68 kg". The
        // target weight hangs on the goal: without a known one it is not printed.
        if (const QString peso = p.valor(QStringLiteral("pesoMeta")); !peso.isEmpty()) {
            t += QStringLiteral(" · peso meta ") + peso + QStringLiteral(" kg");
        }
        hijos.push_back(p.texto(t, 10.5, true, Qt::black, Alineado::izquierda, 2));
    }
    for (const LineaDeResumen& l : lineas) {
        hijos.push_back(std::make_shared<Espacio>(3));
        hijos.push_back(p.base(l.etiqueta + QStringLiteral(": ") + l.valor));
    }
    EstiloDeCaja caja;
    caja.fondo = kAzulPalido;
    caja.radio = 6;
    caja.relleno = Lados::todos(12);
    caja.margen.abajo = 16;
    return {std::make_shared<Caja>(std::make_shared<Columna>(std::move(hijos), Alineado::izquierda),
                                   caja)};
}

// One row per supplement under a teal heading row. Cells follow the order of the headings, so a
// new column needs a heading, a field in the inner list and a larger column count at the end.
Bloque tablaDeSuplementos(const Plan& p, const QList<Suplemento>& suplementos) {
    std::vector<FilaDeTabla> filas;
    std::vector<Bloque> cabeza;
    // The headings are UTF-8 bytes with accented letters, hence fromUtf8 when each becomes a
    // QString.
    for (const char* t : {"Producto", "Dosis o porción", "Cuándo", "Por cuánto tiempo"}) {
        cabeza.push_back(p.texto(QString::fromUtf8(t), 9, true, Qt::white, Alineado::centro));
    }
    filas.push_back({std::move(cabeza), kTeal});
    for (const Suplemento& s : suplementos) {
        std::vector<Bloque> celdas;
        for (const QString& t : {s.producto, s.dosis, s.cuando, s.duracion}) {
            celdas.push_back(p.texto(t, 9.5, false));
        }
        filas.push_back({std::move(celdas), std::nullopt});
    }
    EstiloDeTabla estilo;
    estilo.relleno = {6, 5, 6, 5};
    estilo.bordes = todasLasLineas();
    // Counts the heading row, which must therefore be pushed before the others; it is the one that
    // comes again when the table splits.
    estilo.filasDeCabecera = 1;
    estilo.repetirCabecera = true;
    // Takes effect because the four columns are all contenido: natural widths of 100, 50, 50 and
    // 50 in a space of 500 grow to 200, 100, 100 and 100.
    estilo.llenarAncho = true;
    return std::make_shared<Tabla>(
        std::vector<AnchoDeColumna>(4, AnchoDeColumna{AnchoDeColumna::contenido, 1}),
        std::move(filas), estilo);
}

// Builds the portrait content from top to bottom: name and date, summary, plan, supplements,
// advice and signature. Sections without data are skipped whole, title included.
std::vector<Bloque> retrato(const Plan& p, const QList<LineaDeResumen>& lineas,
                            const QList<SemanaDelPlan>& semanas) {
    std::vector<Bloque> r{
        std::make_shared<Fila>(
            std::vector<CeldaDeFila>{
                {p.texto(p.paciente, 13, true), {AnchoEnFila::resto}},
                {p.base(p.fecha), {AnchoEnFila::natural}},
            },
            0, Vertical::centro),
        std::make_shared<Espacio>(14),
    };
    for (Bloque& b : resumen(p, lineas)) {
        r.push_back(std::move(b));
    }

    // A daily plan is printed here in full. For the other types this page just points to the
    // landscape tables, and it does so only if there are weeks to show.
    if (p.tipo == QStringLiteral("diario")) {
        std::vector<Bloque> comidas;
        for (const TiempoDeComida& t : tiemposDeComida()) {
            // Meals keep the order of tiemposDeComida(); one with no text gets neither name nor
            // gap, and if all are empty the section is dropped below.
            if (const QString v = p.valor(t.clave); !v.isEmpty()) {
                comidas.push_back(std::make_shared<Columna>(
                    std::vector<Bloque>{p.texto(t.nombre, 10.5, true), p.base(v),
                                        std::make_shared<Espacio>(8)},
                    Alineado::izquierda));
            }
        }
        if (!comidas.empty()) {
            r.push_back(p.seccion(QStringLiteral("Tu plan del día"), std::move(comidas)));
        }
    } else if (!semanas.isEmpty()) {
        const bool semanal = p.tipo == QStringLiteral("semanal");
        r.push_back(p.seccion(
            semanal ? QStringLiteral("Tu plan semanal") : QStringLiteral("Tu plan del mes"),
            {p.base(semanal ? QStringLiteral("Lo que comes cada día de la semana está en la tabla "
                                             "de la página siguiente.")
                            : QStringLiteral("Lo que comes cada día, semana por semana, está en "
                                             "las tablas de las páginas siguientes."))}));
    }

    if (const QList<Suplemento> suplementos = suplementosDe(p.nutricion); !suplementos.isEmpty()) {
        r.push_back(p.seccion(
            QStringLiteral("Suplementos indicados"),
            {tablaDeSuplementos(p, suplementos), std::make_shared<Espacio>(4),
             p.texto(QStringLiteral("Indicación nutricional de productos de venta libre. No es "
                                    "una receta médica."),
                     8, false, kPizarra)}));
    }
    if (const QString t = p.valor(QStringLiteral("recomendaciones")); !t.isEmpty()) {
        r.push_back(p.seccion(QStringLiteral("Recomendaciones"), {p.base(t)}));
    }
    if (const QString t = p.valor(QStringLiteral("preferencias")); !t.isEmpty()) {
        r.push_back(p.seccion(QStringLiteral("Ten en cuenta"), {p.base(t)}));
    }

    // The signature rule is a box without content: its fixed size and its background are what make
    // the line, 220 wide and 0.8 thick.
    EstiloDeCaja regla;
    regla.ancho = 220;
    regla.alto = 0.8;
    regla.fondo = kGrisDeRegla;
    std::vector<Bloque> firma{std::make_shared<Caja>(nullptr, regla), std::make_shared<Espacio>(4),
                              p.texto(p.profesional, 10.5, true, Qt::black, Alineado::centro)};
    if (!p.registro.isEmpty()) {
        firma.push_back(
            p.texto(QStringLiteral("Reg. ") + p.registro, 8.5, false, kPizarra, Alineado::centro));
    }
    r.push_back(std::make_shared<Espacio>(40));
    r.push_back(entero(std::make_shared<Columna>(std::move(firma), Alineado::centro)));
    return r;
}

// A grid with meals as rows and days as columns. Each cell is looked up by the key that clavePlan
// makes from week, day and meal.
Bloque tablaDeLaSemana(const Plan& p, int semana) {
    std::vector<FilaDeTabla> filas;
    // Empty corner above the meal names; without it the day names would shift one column to the
    // left.
    std::vector<Bloque> dias{std::make_shared<Espacio>(0)};
    for (const DiaDeLaSemana& d : diasDeLaSemana()) {
        dias.push_back(p.texto(d.nombre, 9, true, Qt::white));
    }
    filas.push_back({std::move(dias), kTeal});
    for (const TiempoDeComida& t : tiemposDeComida()) {
        std::vector<Bloque> celdas{p.texto(t.nombre, 8.5, true, kTeal)};
        bool escrita = false;
        for (const DiaDeLaSemana& d : diasDeLaSemana()) {
            const QString v = p.valor(clavePlan(semana, d.clave, t.clave));
            // One written day is enough to keep the row. A meal left blank for the whole week is
            // dropped, while a blank day in a kept row stays as an empty cell, so the columns
            // remain aligned.
            escrita |= !v.isEmpty();
            celdas.push_back(p.texto(v, 8, false, Qt::black, Alineado::izquierda, 1.5));
        }
        if (escrita) {
            filas.push_back({std::move(celdas), std::nullopt});
        }
    }
    std::vector<AnchoDeColumna> columnas{{AnchoDeColumna::fijo, 70}};
    // Keeps the fixed first column and appends seven equal ones, one per day. In a width of 770
    // each day gets (770 - 70) / 7 = 100.
    columnas.resize(8, AnchoDeColumna{AnchoDeColumna::relativo, 1});
    EstiloDeTabla estilo;
    estilo.relleno = Lados::todos(5);
    estilo.bordes = todasLasLineas();
    return std::make_shared<Tabla>(std::move(columnas), std::move(filas), estilo);
}

}  // namespace

QCoro::Task<QByteArray> armarPlanDeAlimentacionPdf(
    QString establecimiento, std::optional<int> edad, QDate fecha,
    std::shared_ptr<const FuenteTrueType> negrita, MapaDeTextos nutricion, QString paciente,
    QString profesional, QString registro, std::shared_ptr<const FuenteTrueType> regular,
    std::optional<QString> sexo, MapaDeTextos signos) {
    // The font pointers are moved from here on, so later code must reach them through p.tema. The
    // texts are copied, as paciente, establecimiento and profesional are used again below.
    const Plan p{Tema{std::move(regular), std::move(negrita)},
                 establecimiento,
                 paciente,
                 profesional,
                 registro,
                 formatearFecha(fecha, u"d 'de' MMMM 'de' yyyy"),
                 nutricion,
                 tipoDePlan(nutricion)};
    const QList<LineaDeResumen> lineas = resumenNutricional(nutricion, signos, edad, sexo);
    const QList<SemanaDelPlan> semanas = planPorDias(nutricion);

    Flujo flujo;
    GrupoDePaginas vertical;
    vertical.margenes = {46, 40, 46, 46};
    EstiloDeCaja banda;
    banda.radio = 6;
    banda.fondo = kTeal;
    banda.relleno = {16, 12, 16, 12};
    banda.margen.abajo = 18;
    // Does not depend on the page, so a single block is built and the function below hands out the
    // same one for each page.
    const Bloque cabecera = std::make_shared<Caja>(
        std::make_shared<Fila>(
            std::vector<CeldaDeFila>{
                {p.texto(establecimiento, 13, true, Qt::white), {AnchoEnFila::resto}},
                {p.texto(QStringLiteral("PLAN DE ALIMENTACIÓN"), 11, true, Qt::white),
                 {AnchoEnFila::natural}},
            },
            0, Vertical::centro),
        banda);
    vertical.cabecera = [cabecera](const Folio&) {
        return cabecera;
    };
    vertical.pie = p.pie();
    vertical.contenido = retrato(p, lineas, semanas);
    flujo.anadir(std::move(vertical));

    // Each week is a group of its own, with its own title and page setup. Without weeks the
    // document ends with the portrait group.
    for (const SemanaDelPlan& semana : semanas) {
        GrupoDePaginas apaisada;
        // The A4 sides are swapped to lay the page on its side.
        apaisada.ancho = kA4Alto;
        apaisada.alto = kA4Ancho;
        apaisada.margenes = {30, 28, 30, 30};
        const QString titulo =
            p.tipo == QStringLiteral("semanal")
                ? QStringLiteral("Plan semanal · ") + paciente
                : QStringLiteral("Plan del mes · semana %1 · ").arg(semana.semana) + paciente;
        EstiloDeCaja debajo;
        debajo.margen.abajo = 10;
        const Bloque encabezado = std::make_shared<Caja>(
            std::make_shared<Fila>(
                std::vector<CeldaDeFila>{
                    {p.texto(titulo, 12, true, kTeal), {AnchoEnFila::resto}},
                    {p.texto(establecimiento, 9, false, kPizarra), {AnchoEnFila::natural}},
                },
                0, Vertical::centro),
            debajo);
        apaisada.cabecera = [encabezado](const Folio&) {
            return encabezado;
        };
        apaisada.pie = p.pie();
        apaisada.contenido = {tablaDeLaSemana(p, semana.semana)};
        flujo.anadir(std::move(apaisada));
    }

    DocumentoPdf documento({QStringLiteral("Plan de alimentación · ") + paciente,
                            profesional,
                            QStringLiteral("Plan de alimentación"),
                            {}});
    // Must come before bytes(), and while p is alive, since the footers read it.
    flujo.escribirEn(documento);
    co_return documento.bytes();
}
