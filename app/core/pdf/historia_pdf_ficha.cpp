// The record's sections that come from the patient file rather than from a consultation.

#include "core/pdf/historia_pdf_partes.h"

#include <QStringList>

#include <utility>

namespace historia {

namespace {

using Rotulos = std::initializer_list<std::pair<const char*, const char*>>;

// Looks a key up from first to last and returns its label. Keys are compared as Latin-1 and labels
// are decoded as UTF-8, so accents belong in the labels only. Passing the table by value is cheap:
// copying an initializer_list does not copy its entries.
std::optional<QString> deTabla(Rotulos tabla, const QString& clave) {
    for (const auto& [k, v] : tabla) {
        if (clave == QLatin1String(k)) {
            return QString::fromUtf8(v);
        }
    }
    return std::nullopt;
}

// The label of a key, or the key's own text when the table does not have it.
QString rotuloO(Rotulos tabla, const QString& clave) {
    return deTabla(tabla, clave).value_or(clave);
}

// Short form for reading one text of an entry. A missing value compares unequal to any text, which
// is why the code below can write `de(e, "estado") == …` without first checking that the key is
// there.
std::optional<QString> de(const Json& entrada, std::string_view clave) {
    return texto(miembro(entrada, clave));
}

// An empty list gives an empty string here, not an absent value. A caller that must tell the two
// apart checks the list first, as `tarjetaDelPaciente` does with the identity details.
QString unidos(const QStringList& partes, QStringView con) {
    return partes.join(con);
}

// Works on its own copy of the style, so it can wrap an `estilo(...)` call inside an expression
// without touching a style used elsewhere.
EstiloDeParrafo conLineas(EstiloDeParrafo e, int lineas) {
    e.maxLineas = lineas;
    return e;
}

// These tables live at namespace scope on purpose of lifetime: an initializer_list only points at
// its entries, and here they last as long as the program. A table returned from a function would
// point at entries already gone.
const Rotulos kSexos = {{"hombre", "Hombre"}, {"mujer", "Mujer"}, {"intersexual", "Intersexual"}};
const Rotulos kEtnias = {
    {"indigena", "Indígena"},   {"afroecuatoriano", "Afroecuatoriano/a o afrodescendiente"},
    {"negro", "Negro/a"},       {"mulato", "Mulato/a"},
    {"montubio", "Montubio/a"}, {"mestizo", "Mestizo/a"},
    {"blanco", "Blanco/a"},     {"otro", "Otro/a"}};
const Rotulos kTiposDeAlergia = {{"alergia", "Alergia"},
                                 {"intolerancia", "Intolerancia"},
                                 {"no_aclarada", "Reacción no aclarada"}};
const Rotulos kOrigenes = {{"informado", "Informado por el paciente"},
                           {"revisado", "Revisado por el profesional"},
                           {"prescrito", "Prescrito"}};
// The order of these rows is also the order in which `antecedentes` prints its groups, so moving a
// row moves a section of the document.
const Rotulos kGrupos = {{"enfermedad", "Enfermedades"},
                         {"cirugia", "Cirugías"},
                         {"hospitalizacion", "Hospitalizaciones"},
                         {"accidente", "Accidentes"},
                         {"transfusion", "Transfusiones"},
                         {"familiar", "Antecedentes familiares"},
                         {"habito", "Hábitos"},
                         {"otro", "Otros"}};
const Rotulos kTiposDeExamen = {
    {"laboratorio", "Laboratorio"}, {"imagen", "Imagen"}, {"otro", "Otro"}};
const Rotulos kEstadosDeReceta = {{"emitida", "Emitida"}, {"anulada", "ANULADA"}};
// Lower case, because `recetas` sets these after a comma, as in "Emitida, firmada a mano".
const Rotulos kModosDeFirma = {{"electronica", "firmada electrónicamente"},
                               {"manuscrita", "firmada a mano"}};

// One cell of the patient card.
Bloque celda(const Tema& tema, const QString& rotulo, const QString& valor,
             const std::optional<QString>& nota, bool primera) {
    // A label in capitals, the value and an optional note, stacked. Label and texts have line
    // limits, so a long value cannot stretch the card without bound. A value of up to 22
    // characters is set at size 10 and a longer one at 8.5, to fit more of it into its two lines.
    std::vector<Bloque> hijos{
        escrito(
            tema, rotulo.toUpper(),
            conLineas(estilo(6.5, {.color = tono().suave, .espaciado = 0.5, .negrita = true}), 1)),
        std::make_shared<Espacio>(3),
        escrito(tema, valor,
                conLineas(estilo(valor.size() <= 22 ? 10 : 8.5, {.negrita = true}), 2)),
    };
    if (nota && !nota->isEmpty()) {
        hijos.push_back(std::make_shared<Espacio>(2));
        hijos.push_back(escrito(tema, *nota, conLineas(estilo(7.5, {.color = tono().suave}), 2)));
    }
    EstiloDeCaja caja;
    caja.relleno.derecha = 4;
    // Every cell but the first draws the divider on its own left side, so no line appears at the
    // outer edge of the card.
    if (!primera) {
        caja.relleno.izquierda = 8;
        caja.izquierda = trazo(tono().linea, 0.7);
    }
    return std::make_shared<Caja>(columna(std::move(hijos)), caja);
}

// The three shades of the allergy card, chosen once and shared by title and rows. They are filled
// in by position, so the order of the fields must match the returns of `tonoDeAlergias`.
struct TonoDeAlergias {
    QColor color, fondo, borde;
};

// Listed allergies come before the recorded state: an entry in the list makes the card red even if
// the state says "sin_conocidas". Green needs that state and an empty list. A missing or
// unfamiliar state falls to amber, so an unanswered question does not look like an absence of
// allergies. The titles in `alergias` test the same cases in the same order; change both together.
TonoDeAlergias tonoDeAlergias(const Datos& d) {
    const Tonos& t = tono();
    if (!d.alergias.empty() || d.alergiasEstado() == QStringLiteral("registradas")) {
        return {t.rojo, t.rojoFondo, t.rojoBorde};
    }
    if (d.alergiasEstado() == QStringLiteral("sin_conocidas")) {
        return {t.verde, t.verdeFondo, t.verdeBorde};
    }
    return {t.ambar, t.ambarFondo, t.ambarBorde};
}

// One allergy: substance and details on the left, a severity badge on the right. The details read
// like "Alergia · confirmada · reacción: urticaria".
Bloque filaDeAlergia(const Tema& tema, const Json& a, const TonoDeAlergias& t) {
    QStringList detalles;
    if (auto tipo = de(a, "tipo")) {
        detalles << rotuloO(kTiposDeAlergia, *tipo);
    }
    // Only a real boolean true counts as confirmed. A missing value, or the text "true", gives
    // "sin confirmar", and the type test keeps `get<bool>` from throwing on another type.
    const Json& confirmada = miembro(a, "confirmada");
    detalles << (confirmada.is_boolean() && confirmada.get<bool>()
                     ? QStringLiteral("confirmada")
                     : QStringLiteral("sin confirmar"));
    if (auto reaccion = de(a, "reaccion")) {
        detalles << QStringLiteral("reacción: ") + *reaccion;
    }
    const Bloque izquierda = columna({
        escrito(tema, de(a, "sustancia").value_or(QString()), estilo(10, {.negrita = true})),
        escrito(tema, unidos(detalles, u" · "), estilo(8.5, {.color = tono().suave})),
    });

    // A missing severity takes the same path as one recorded as "desconocida", so both end up with
    // the badge "GRAVEDAD ?".
    const QString gravedad = de(a, "gravedad").value_or(QStringLiteral("desconocida"));
    EstiloDeCaja insignia;
    insignia.relleno.arriba = 3;
    insignia.relleno.abajo = 3;
    insignia.radio = 7.5;
    QColor letra = t.color;
    QString rotulo = gravedad.toUpper();
    // A severe allergy gets a filled red badge with white letters, whatever the shade of the card.
    // Other severities stay white with a thin border and show their own text in capitals, such as
    // "LEVE".
    if (gravedad == QStringLiteral("grave")) {
        insignia.fondo = tono().rojo;
        insignia.bordes(trazo(tono().rojo, 0.8));
        letra = Qt::white;
    } else {
        insignia.fondo = QColor(Qt::white);
        insignia.bordes(trazo(t.borde, 0.8));
        if (gravedad == QStringLiteral("desconocida")) {
            rotulo = QStringLiteral("GRAVEDAD ?");
        }
    }
    EstiloDeParrafo e = estilo(6.5, {.color = letra, .espaciado = 0.4, .negrita = true});
    e.alineado = Alineado::centro;
    // Each allergy is a row of its own, so the gap of 10 and the badge width of 74 are fixed: that
    // is what lines the badges up under one another.
    return std::make_shared<Fila>(
        std::vector<CeldaDeFila>{
            {izquierda, {AnchoEnFila::resto}},
            {std::make_shared<Espacio>(0, 10), {AnchoEnFila::fijo, 10}},
            {std::make_shared<Caja>(escrito(tema, rotulo, e), insignia), {AnchoEnFila::fijo, 74}},
        },
        0, Vertical::centro);
}

}  // namespace

// The card with the patient's name and four cells: document, age or birth, contact, and
// consultations. All four are always present, with substitute text where the record has nothing,
// because the column widths further down count on that number.
Bloque tarjetaDelPaciente(const Tema& tema, const Datos& d) {
    const Json& p = d.paciente;
    const std::optional<QString> nacimiento = de(p, "fechaNacimiento");

    QStringList identidad;
    if (auto sexo = de(p, "sexo")) {
        identidad << rotuloO(kSexos, *sexo);
    }
    if (auto etnia = de(p, "etnia")) {
        identidad << rotuloO(kEtnias, *etnia);
    }
    // Anything other than "pasaporte" or "refugiado", a missing type included, is labelled as a
    // cédula. The number shown comes from `d.cedula()` in all three cases.
    const QString documento = de(p, "tipoDocumento") == QStringLiteral("pasaporte")
                                  ? QStringLiteral("Pasaporte")
                              : de(p, "tipoDocumento") == QStringLiteral("refugiado")
                                  ? QStringLiteral("Carné de refugiado")
                                  : QStringLiteral("Cédula");
    std::vector<Bloque> celdas{
        celda(tema, documento, d.cedula(),
              identidad.isEmpty() ? std::nullopt : std::optional(unidos(identidad, u" · ")), true)};

    // With a known age, the birth date goes into the note. Without one the cell changes its label
    // to "Nacimiento" and shows the date itself, or "Sin registrar" when there is none either.
    if (const std::optional<int> edad = d.edad()) {
        celdas.push_back(celda(
            tema, QStringLiteral("Edad"), QString::number(*edad) + " años",
            nacimiento ? std::optional(QStringLiteral("Nació el ") + fechaDeNacimiento(*nacimiento))
                       : std::nullopt,
            false));
    } else {
        celdas.push_back(
            celda(tema, QStringLiteral("Nacimiento"),
                  nacimiento ? fechaDeNacimiento(*nacimiento) : QStringLiteral("Sin registrar"),
                  std::nullopt, false));
    }
    celdas.push_back(celda(tema, QStringLiteral("Contacto"),
                           de(p, "contacto").value_or(QStringLiteral("—")), std::nullopt, false));

    if (d.unaConsulta) {
        // The pointer refers into `d.consultas` and is null when that is empty, in which case the
        // cell keeps its label and has no date or professional.
        const Consulta* c = d.consultas.empty() ? nullptr : &d.consultas.front();
        celdas.push_back(celda(tema, QStringLiteral("Consulta"),
                               c ? fechaCorta(c->fecha) : QString(),
                               c ? c->profesional() : QString(), false));
    } else {
        // `front()` on an empty vector is undefined, so it is read only in the branch where `n` is
        // not zero. Calling that consultation "Última" relies on the list being ordered from
        // newest to oldest; nothing is sorted here.
        const qsizetype n = qsizetype(d.consultas.size());
        celdas.push_back(celda(
            tema, QStringLiteral("Consultas"),
            n == 0 ? QStringLiteral("Ninguna")
                   : QString::number(n) +
                         (n == 1 ? QStringLiteral(" finalizada") : QStringLiteral(" finalizadas")),
            n == 0
                ? std::nullopt
                : std::optional(QStringLiteral("Última: ") + fechaCorta(d.consultas.front().fecha)),
            false));
    }

    // Shares of the row for the four cells, adding up to 1. The loop indexes this array by cell,
    // so a fifth cell needs a fifth share or the read runs past the end.
    const double partes[] = {0.21, 0.23, 0.31, 0.25};
    std::vector<CeldaDeFila> fila;
    for (size_t i = 0; i < celdas.size(); ++i) {
        fila.push_back({celdas[i], {AnchoEnFila::proporcional, partes[i]}});
    }

    // Names of up to 40 characters are set at size 16, longer ones at 13.
    const QString nombre = d.nombre();
    EstiloDeCaja caja;
    caja.fondo = tono().fondo;
    caja.bordes(trazo(tono().linea, 0.8));
    caja.radio = 8;
    caja.relleno = {16, 14, 16, 14};
    return entero(std::make_shared<Caja>(
        columna({
            escrito(tema, QStringLiteral("PACIENTE"),
                    estilo(7, {.color = tono().marca, .espaciado = 0.6, .negrita = true})),
            std::make_shared<Espacio>(3),
            escrito(tema, nombre,
                    estilo(nombre.size() <= 40 ? 16 : 13, {.interlineado = 1.0, .negrita = true})),
            std::make_shared<Espacio>(12),
            std::make_shared<Fila>(std::move(fila)),
        }),
        caja));
}

// The allergy card, built from stacked boxes rather than a single one: a title box, then one box
// per allergy. With three allergies, the title draws the top edge, the first two rows only the
// sides, and the third closes the bottom. With none, the title box draws all four edges itself.
std::vector<Bloque> alergias(const Tema& tema, const Datos& d) {
    const TonoDeAlergias t = tonoDeAlergias(d);
    const size_t n = d.alergias.size();
    // Side borders are always drawn; top and bottom depend on the place in the stack. There is no
    // margin between pieces, since a gap would break the outline into separate boxes.
    const auto caja = [&](Bloque dentro, Lados relleno, bool arriba, bool abajo) {
        EstiloDeCaja e;
        e.ancho = 507;
        e.relleno = relleno;
        e.fondo = t.fondo;
        const Trazo borde = trazo(t.borde, 0.8);
        e.izquierda = e.derecha = borde;
        if (arriba) {
            e.arriba = borde;
        }
        if (abajo) {
            e.abajo = borde;
        }
        return entero(std::make_shared<Caja>(std::move(dentro), e));
    };

    // The count is used whenever there are entries, whatever the state says. "registradas" with an
    // empty list gets its own wording, so that it is not read as a patient without allergies.
    QString titulo;
    if (n > 0) {
        titulo = QStringLiteral("⚠  Alergias (%1)").arg(n);
    } else if (d.alergiasEstado() == QStringLiteral("sin_conocidas")) {
        titulo = QStringLiteral("✓  Sin alergias conocidas");
    } else if (d.alergiasEstado() == QStringLiteral("registradas")) {
        titulo = QStringLiteral("⚠  Alergias registradas, ninguna activa");
    } else {
        titulo = QStringLiteral("⚠  Alergias: no se ha preguntado o no se sabe");
    }
    // The title's lower padding is 6 when rows follow and 12 when the card ends there; the last
    // row likewise ends in 12 instead of 4, so the closing space is the same in both cases.
    std::vector<Bloque> r{
        caja(escrito(tema, titulo, estilo(11, {.color = t.color, .negrita = true})),
             {16, 12, 16, n > 0 ? 6.0 : 12.0}, true, n == 0)};
    for (size_t i = 0; i < n; ++i) {
        const bool ultima = i + 1 == n;
        r.push_back(caja(filaDeAlergia(tema, d.alergias[i], t), {16, 4, 16, ultima ? 12.0 : 4.0},
                         false, ultima));
    }
    return r;
}

// The medication table: section title, column headings and one row per medicine, in the order of
// the record. The section is kept even when empty and then says so in a sentence, unlike
// `documentos` and `recetas`, which disappear.
std::vector<Bloque> medicacion(const Tema& tema, const Datos& d) {
    const std::vector<Json>& m = d.medicamentos;
    std::optional<QString> subtitulo;
    if (!m.empty()) {
        // Entries without a state are not counted as active but do count in the total. One active
        // medicine among three gives "1 activa de 3"; none gives "0 activas de 3".
        const auto activas = std::count_if(m.begin(), m.end(), [](const Json& e) {
            return de(e, "estado") == QStringLiteral("activo");
        });
        subtitulo = QString::number(activas) +
                    (activas == 1 ? QStringLiteral(" activa") : QStringLiteral(" activas")) +
                    QStringLiteral(" de ") + QString::number(m.size());
    }
    std::vector<Bloque> r{seccion(tema, QStringLiteral("Medicación"), subtitulo)};
    if (m.empty()) {
        r.push_back(parrafo(tema, QStringLiteral("No hay medicación registrada."),
                            {.color = tono().suave}));
        return r;
    }

    // Column widths that add up to 507, the base they are divided by: the first column takes 160 /
    // 507, about 0.32 of the row. Headings and data rows share these numbers through `fila`, which
    // keeps them aligned. `fila` indexes the array by cell, so it accepts five cells at most.
    const double anchos[] = {160, 82, 62, 110, 93};
    const auto fila = [&](std::vector<Bloque> celdas) {
        std::vector<CeldaDeFila> c;
        for (size_t i = 0; i < celdas.size(); ++i) {
            c.push_back({celdas[i], {AnchoEnFila::proporcional, anchos[i] / 507}});
        }
        return std::make_shared<Fila>(std::move(c));
    };

    std::vector<Bloque> nombres;
    // Inside this loop `columna` is the heading text and hides the `columna()` function used in
    // the rest of the file.
    for (const char* columna : {"Medicamento", "Dosis", "Vía", "Frecuencia", "Estado"}) {
        nombres.push_back(
            escrito(tema, QString::fromUtf8(columna).toUpper(),
                    estilo(6.5, {.color = tono().suave, .espaciado = 0.5, .negrita = true})));
    }
    EstiloDeCaja cabecera;
    cabecera.fondo = tono().fondo;
    cabecera.radio = 4;
    cabecera.relleno = {8, 6, 8, 6};
    cabecera.margen.abajo = 4;
    // The headings are tied to the block after them. There is always one, since an empty list has
    // already returned.
    r.push_back(conElSiguiente(std::make_shared<Caja>(fila(std::move(nombres)), cabecera)));

    for (const Json& e : m) {
        // A missing value prints a grey dash, so the cell is visibly empty and cannot be taken for
        // one that failed to print.
        const auto dato = [&](std::string_view clave) {
            const std::optional<QString> t = de(e, clave);
            return escrito(tema, t.value_or(QStringLiteral("—")),
                           estilo(9, {.color = t ? tono().tinta : tono().suave}));
        };
        // Active is green and suspended amber; finished keeps the grey set as default. An
        // unfamiliar state also stays grey and is printed in its own words.
        const std::optional<QString> estado = de(e, "estado");
        QString rotulo;
        QColor color = tono().suave;
        if (estado == QStringLiteral("activo")) {
            rotulo = QStringLiteral("Activo");
            color = tono().verde;
        } else if (estado == QStringLiteral("suspendido")) {
            rotulo = QStringLiteral("Suspendido");
            color = tono().ambar;
        } else if (estado == QStringLiteral("finalizado")) {
            rotulo = QStringLiteral("Finalizado");
        } else {
            rotulo = estado.value_or(QString());
        }
        const std::optional<QString> origen = de(e, "origen");
        EstiloDeCaja caja;
        caja.relleno = {8, 4, 8, 6};
        caja.abajo = trazo(tono().linea, 0.7);
        r.push_back(entero(std::make_shared<Caja>(
            fila({
                columna({escrito(tema, de(e, "nombre").value_or(QString()),
                                 estilo(9.5, {.negrita = true})),
                         escrito(tema, origen ? rotuloO(kOrigenes, *origen) : QString(),
                                 estilo(7.5, {.color = tono().suave}))}),
                dato("dosis"),
                dato("via"),
                dato("frecuencia"),
                escrito(tema, QStringLiteral("● ") + rotulo,
                        estilo(8.5, {.color = color, .negrita = true})),
            }),
            caja)));
    }
    return r;
}

// Groups the history entries by type. It first settles which groups there are, then goes through
// the entries once per group, so entries keep the record's order within each one.
std::vector<Bloque> antecedentes(const Tema& tema, const Datos& d) {
    std::vector<Bloque> r{seccion(tema, QStringLiteral("Antecedentes"))};
    if (d.antecedentes.empty()) {
        r.push_back(parrafo(tema, QStringLiteral("No hay antecedentes registrados."),
                            {.color = tono().suave}));
        return r;
    }
    QList<std::pair<QString, QString>> grupos;  // type and label
    for (const auto& [clave, rotulo] : kGrupos) {
        grupos.append({QString::fromUtf8(clave), QString::fromUtf8(rotulo)});
    }
    // Types outside `kGrupos` are added at the end, labelled with their own text, so their entries
    // are still printed. For entries of type "familiar", "alergico" and "enfermedad", the document
    // shows Enfermedades, Antecedentes familiares and then "alergico". The `none_of` test stops a
    // repeated type from opening its group twice.
    for (const Json& e : d.antecedentes) {
        const std::optional<QString> tipo = de(e, "tipo");
        if (tipo && std::none_of(grupos.begin(), grupos.end(),
                                 [&](const auto& g) { return g.first == *tipo; })) {
            grupos.append({*tipo, *tipo});
        }
    }
    for (const auto& [clave, rotulo] : grupos) {
        std::vector<Bloque> entradas;
        for (const Json& e : d.antecedentes) {
            if (de(e, "tipo") != clave) {
                continue;
            }
            QStringList detalles;
            for (const char* k : {"parentesco", "fechaAprox"}) {
                if (auto t = de(e, k)) {
                    detalles << *t;
                }
            }
            // The description, then the details that exist in brackets, kinship first: "Asma
            // (madre)". Without details the brackets are left out.
            QString linea = de(e, "descripcion").value_or(QString());
            if (!detalles.isEmpty()) {
                linea += QStringLiteral("  (") + detalles.join(QStringLiteral(" · ")) + u')';
            }
            entradas.push_back(vineta(tema, linea));
        }
        // Checked before the heading is written, so a known group without entries leaves no trace.
        if (entradas.empty()) {
            continue;
        }
        r.push_back(etiqueta(tema, rotulo));
        anadir(r, std::move(entradas));
        r.push_back(std::make_shared<Espacio>(6));
    }
    return r;
}

// One bullet per vaccine, such as "Influenza — 1  (sin fecha · lote A1)". The brackets are written
// without a test because the date step always adds something to the details.
std::vector<Bloque> vacunas(const Tema& tema, const Datos& d) {
    std::vector<Bloque> r{seccion(tema, QStringLiteral("Vacunas"))};
    if (d.vacunas.empty()) {
        r.push_back(
            parrafo(tema, QStringLiteral("No hay vacunas registradas."), {.color = tono().suave}));
        return r;
    }
    for (const Json& e : d.vacunas) {
        QString linea = de(e, "vacuna").value_or(QString());
        if (auto dosis = de(e, "dosis")) {
            linea += QStringLiteral(" — ") + *dosis;
        }
        QStringList detalles;
        // An exact date is preferred and formatted; an approximate one is printed as recorded,
        // since it need not be a date at all.
        if (auto fecha = de(e, "fecha")) {
            detalles << fechaDeNacimiento(*fecha);
        } else {
            detalles << de(e, "fechaAprox").value_or(QStringLiteral("sin fecha"));
        }
        if (auto lote = de(e, "lote")) {
            detalles << QStringLiteral("lote ") + *lote;
        }
        if (auto proxima = de(e, "proxima")) {
            detalles << QStringLiteral("próxima: ") + fechaDeNacimiento(*proxima);
        }
        r.push_back(vineta(
            tema, linea + QStringLiteral("  (") + detalles.join(QStringLiteral(" · ")) + u')'));
    }
    r.push_back(std::make_shared<Espacio>(6));
    return r;
}

// Lists the examinations as the record holds them. The subtitle promises newest first, but nothing
// here sorts, so `d.examenes` must already arrive in that order. With a single examination, or
// none, there is no order to announce.
std::vector<Bloque> examenes(const Tema& tema, const Datos& d) {
    std::vector<Bloque> r{seccion(
        tema, QStringLiteral("Exámenes"),
        d.examenes.size() >= 2 ? std::optional(QStringLiteral("Del más reciente al más antiguo"))
                               : std::nullopt)};
    if (d.examenes.empty()) {
        r.push_back(
            parrafo(tema, QStringLiteral("No hay exámenes registrados."), {.color = tono().suave}));
        return r;
    }
    for (const Json& e : d.examenes) {
        QStringList cabeza;
        if (auto nombre = de(e, "nombre")) {
            cabeza << *nombre;
        }
        if (auto tipo = de(e, "tipo")) {
            cabeza << rotuloO(kTiposDeExamen, *tipo);
        }
        const std::optional<QString> fecha = de(e, "fecha");
        // The date is always put in, if only as "sin fecha", so the heading built from these parts
        // is never empty.
        cabeza << (fecha ? fechaDeNacimiento(*fecha) : QStringLiteral("sin fecha"));
        if (auto lugar = de(e, "lugar")) {
            cabeza << *lugar;
        }
        if (de(e, "estado") == QStringLiteral("pedido")) {
            cabeza << QStringLiteral("pendiente de resultado");
        }
        QStringList cuerpo;
        if (auto resultado = de(e, "resultado")) {
            cuerpo << *resultado;
        }
        if (auto interpretacion = de(e, "interpretacion")) {
            cuerpo << QStringLiteral("Interpretación: ") + *interpretacion;
        }
        const QString encabezado = cabeza.join(QStringLiteral(" · "));
        // An examination with neither result nor interpretation becomes a plain bullet. With
        // either of them, the same heading serves as the label of a field and the texts go below
        // it.
        if (cuerpo.isEmpty()) {
            r.push_back(vineta(tema, encabezado));
        } else {
            anadir(r, campo(tema, encabezado, cuerpo.join(u'\n')));
        }
    }
    r.push_back(std::make_shared<Espacio>(6));
    return r;
}

// Names the attachments without including them, which the subtitle tells the reader. Without
// attachments the whole section is absent, title included.
std::vector<Bloque> documentos(const Tema& tema, const Datos& d) {
    if (d.documentos.empty()) {
        return {};
    }
    std::vector<Bloque> r{
        seccion(tema, QStringLiteral("Documentos adjuntos"),
                QStringLiteral("Guardados en el sistema; no van dentro de este PDF"))};
    for (const Json& e : d.documentos) {
        QString linea = de(e, "titulo").value_or(QString());
        if (auto fecha = de(e, "fecha")) {
            linea += QStringLiteral("  (") + fechaDeNacimiento(*fecha) + u')';
        }
        r.push_back(vineta(tema, linea));
    }
    r.push_back(std::make_shared<Espacio>(6));
    return r;
}

// One bullet per prescription: number, date of issue, professional, medicines and, in brackets,
// its state. As with attachments, an empty list leaves the section out.
std::vector<Bloque> recetas(const Tema& tema, const Datos& d) {
    if (d.recetas.empty()) {
        return {};
    }
    std::vector<Bloque> r{
        seccion(tema, QStringLiteral("Recetas"), QStringLiteral("Cada PDF, aparte en el sistema"))};
    for (const Json& e : d.recetas) {
        QStringList medicamentos;
        // Iterates only over a real array, so a mistyped value leaves the list of medicines empty
        // instead of being walked as something else.
        if (const Json& m = miembro(e, "medicamentos"); m.is_array()) {
            for (const Json& x : m) {
                medicamentos << textoDeValor(x);
            }
        }
        const std::optional<QString> estado = de(e, "estado");
        QString situacion = estado ? rotuloO(kEstadosDeReceta, *estado) : QString();
        // How it was signed is told only for an issued prescription: "Emitida, firmada
        // electrónicamente", or "Emitida, sin la firmada subida" when no mode is recorded. A
        // voided one reads just "ANULADA".
        if (estado == QStringLiteral("emitida")) {
            const std::optional<QString> modo = de(e, "firmaModo");
            situacion += QStringLiteral(", ") + (modo ? rotuloO(kModosDeFirma, *modo)
                                                      : QStringLiteral("sin la firmada subida"));
        }
        const std::optional<QDateTime> emitida = instante(miembro(e, "emitidaAt"));
        r.push_back(
            vineta(tema, QStringLiteral("N.º ") + de(e, "numero").value_or(QString()) +
                             QStringLiteral(" · ") + (emitida ? fechaCorta(*emitida) : QString()) +
                             QStringLiteral(" · ") + de(e, "profesional").value_or(QString()) +
                             QStringLiteral(" · ") + medicamentos.join(QStringLiteral(", ")) +
                             QStringLiteral("  (") + situacion + u')'));
    }
    r.push_back(std::make_shared<Espacio>(6));
    return r;
}

}  // namespace historia
