// The record's consultation sections and the signature line of a consultation note.

#include "core/nutricion/nutricion.h"
#include "core/pdf/historia_pdf_partes.h"
#include "core/pediatria/pediatria.h"
#include "core/psicologia/psicologia.h"

#include <QStringList>

namespace historia {

namespace {

// One vital sign of the card grid. `clave` is its key in the consultation's map of signs; `rotulo`
// and `unidad` are UTF-8 text, so they must be read with fromUtf8 or "Presión" and "°C" come out
// garbled.
struct Signo {
    const char* clave;
    const char* rotulo;
    const char* unidad;
};
// The order here is the order of the cards on paper, whatever the order of the keys in the map. A
// sign whose key is not in this table gets no card.
constexpr Signo kSignos[] = {
    {"presionArterial", "Presión arterial", "mmHg"},
    {"frecuenciaCardiaca", "Frec. cardiaca", "lpm"},
    {"frecuenciaRespiratoria", "Frec. respiratoria", "rpm"},
    {"temperatura", "Temperatura", "°C"},
    {"saturacion", "Saturación O₂", "%"},
    {"peso", "Peso", "kg"},
    {"talla", "Talla", "cm"},
    {"imc", "IMC", "kg/m²"},
};

// Turns a summary into one text with a line per entry, such as "IMC: 22" above "Peso: 60", so that
// a whole summary fits in the single value `resaltado` takes.
QString lineasDe(const QList<LineaDeResumen>& resumen) {
    QStringList r;
    for (const LineaDeResumen& l : resumen) {
        r << l.etiqueta + QStringLiteral(": ") + l.valor;
    }
    return r.join(u'\n');
}

// Flattens the vital signs into the text map that the nutrition and paediatric summaries take. A
// sign without usable text is left out instead of being stored empty, so those summaries see it as
// a missing key.
MapaDeTextos signosComoTexto(const Json& signos) {
    MapaDeTextos r;
    for (auto it = signos.begin(); it != signos.end(); ++it) {
        if (auto t = texto(it.value())) {
            r.insert(QString::fromStdString(it.key()), *t);
        }
    }
    return r;
}

// Joins the parts, but gives no value for an empty list. The callers pass the result to `campo` as
// an optional, so "no lines at all" stays distinct from a text that happens to be empty.
std::optional<QString> noVacio(const QStringList& partes, QStringView con) {
    if (partes.isEmpty()) {
        return std::nullopt;
    }
    return partes.join(con);
}

// Draws a tinted box with a coloured bar on its left edge, the label in the colour of the bar and
// the value below. The value goes through `texto` once more, so text composed in this file meets
// the same test as a value read straight from the map. Without usable text the result is an empty
// list, which callers append without asking.
std::vector<Bloque> resaltado(const Tema& tema, const QString& rotulo,
                              const std::optional<QString>& valor, const QColor& acento,
                              const QColor& fondo) {
    const std::optional<QString> t = valor ? texto(aJson(*valor)) : std::nullopt;
    if (!t) {
        return {};
    }
    // The box is one block wrapped by `entero`, so long text goes out as a plain field instead,
    // losing bar and tint. A text of 1800 UTF-16 units still gets the box; one of 1801 does not.
    if (t->size() > 1800) {
        return campo(tema, rotulo, t);
    }
    EstiloDeCaja caja;
    caja.ancho = 507;
    caja.fondo = fondo;
    caja.izquierda = trazo(acento, 3.5);
    caja.relleno = {14, 10, 12, 10};
    caja.margen.abajo = 8;
    return {entero(std::make_shared<Caja>(
        columna({etiqueta(tema, rotulo, acento), escrito(tema, *t, estilo(10))}), caja))};
}

// Builds a card for each sign of `kSignos` that has a value and lays the cards out in rows of
// four. The heading is added only once some card exists, so a consultation without signs leaves no
// orphan title.
std::vector<Bloque> signosVitales(const Tema& tema, const Json& signos) {
    std::vector<Bloque> celdas;
    for (const Signo& s : kSignos) {
        const std::optional<QString> valor = texto(miembro(signos, s.clave));
        if (!valor) {
            continue;
        }
        // The card has a fixed height of 40, so label and value are held to one line each; a
        // second line would need a taller card.
        EstiloDeParrafo rotulo =
            estilo(6.5, {.color = tono().suave, .espaciado = 0.4, .negrita = true});
        rotulo.maxLineas = 1;
        EstiloDeParrafo dato = estilo(12, {.negrita = true});
        dato.maxLineas = 1;
        EstiloDeCaja caja;
        caja.fondo = tono().fondo;
        caja.bordes(trazo(tono().linea, 0.8));
        caja.radio = 6;
        caja.relleno = {10, 7, 10, 5};
        caja.alto = 40;
        celdas.push_back(std::make_shared<Caja>(
            columna({escrito(tema, QString::fromUtf8(s.rotulo).toUpper(), rotulo),
                     std::make_shared<Espacio>(3),
                     escrito(tema, *valor + u' ' + QString::fromUtf8(s.unidad), dato)}),
            caja));
    }
    if (celdas.empty()) {
        return {};
    }
    std::vector<Bloque> r{etiqueta(tema, QStringLiteral("Signos vitales"))};
    // With six cards, `desde` takes the values 0 and 4: the first row holds cards 0 to 3, the
    // second cards 4 and 5 plus two empty spaces. Each place takes a quarter of the row, with a
    // gap of 8 between places.
    for (size_t desde = 0; desde < celdas.size(); desde += 4) {
        std::vector<CeldaDeFila> fila;
        for (size_t i = desde; i < desde + 4; ++i) {
            // A short last row keeps its four places, so its cells are as wide as the others.
            const Bloque b = i < celdas.size() ? celdas[i] : std::make_shared<Espacio>(0);
            fila.push_back({b, {AnchoEnFila::proporcional, 0.25}});
        }
        r.push_back(entero(
            columna({std::make_shared<Fila>(std::move(fila), 8), std::make_shared<Espacio>(8)})));
    }
    r.push_back(std::make_shared<Espacio>(3));
    return r;
}

// The nutrition part of a consultation: summary box, habits, eating plan, recommendations and
// supplements, in that order. It yields nothing when the consultation has no nutrition texts. Age
// and sex are optional and go on to `resumenNutricional` as they are, unknown included.
std::vector<Bloque> nutricion(const Tema& tema, const Consulta& c, std::optional<int> edad,
                              const std::optional<QString>& sexo) {
    const MapaDeTextos n = c.textosDe("nutricion");
    if (n.isEmpty()) {
        return {};
    }
    // An empty text in the map becomes no value, so `campo` gets the same input whether a key was
    // left blank or never filled in.
    const auto de = [&](const char* clave) -> std::optional<QString> {
        const QString v = n.value(QString::fromLatin1(clave));
        return v.isEmpty() ? std::nullopt : std::optional(v);
    };
    std::vector<Bloque> r;
    const QList<LineaDeResumen> resumen =
        resumenNutricional(n, signosComoTexto(c.signos()), edad, sexo);
    if (!resumen.isEmpty()) {
        anadir(r, resaltado(tema, QStringLiteral("Valoración nutricional"), lineasDe(resumen),
                            tono().verde, tono().verdeFondo));
    }
    anadir(r, campo(tema, QStringLiteral("Recordatorio de 24 horas"), de("recordatorio24h")));
    anadir(r, campo(tema, QStringLiteral("Hábitos"), de("habitos")));
    anadir(r, campo(tema, QStringLiteral("Preferencias e intolerancias"), de("preferencias")));

    const QString tipo = tipoDePlan(n);
    // A daily plan keeps one text per meal directly in the map. The lines follow the order of
    // `tiemposDeComida`, and meals left blank are dropped.
    if (tipo == QStringLiteral("diario")) {
        QStringList comidas;
        for (const TiempoDeComida& t : tiemposDeComida()) {
            if (const QString v = n.value(t.clave); !v.isEmpty()) {
                comidas << t.nombre + QStringLiteral(": ") + v;
            }
        }
        anadir(r, campo(tema, QStringLiteral("Plan de alimentación"), noVacio(comidas, u"\n")));
    }
    // This loop does not look at `tipo`: it prints whatever weeks `planPorDias` returns. A day
    // becomes one line, meals separated by semicolons, as in "Lunes: desayuno, avena; almuerzo,
    // sopa".
    for (const SemanaDelPlan& semana : planPorDias(n)) {
        QStringList dias;
        for (const DiaDelPlan& dia : semana.dias) {
            QStringList comidas;
            for (const ComidaDelPlan& comida : dia.comidas) {
                comidas << comida.tiempo.toLower() + QStringLiteral(", ") + comida.texto;
            }
            dias << dia.dia + QStringLiteral(": ") + comidas.join(QStringLiteral("; "));
        }
        // A weekly plan needs no number in its heading. Under any other type the week number is
        // added, so that several weeks can be told apart, as in "Plan de alimentación · semana 2".
        const QString rotulo =
            tipo == QStringLiteral("semanal")
                ? QStringLiteral("Plan de alimentación semanal")
                : QStringLiteral("Plan de alimentación · semana ") + QString::number(semana.semana);
        anadir(r, campo(tema, rotulo, noVacio(dias, u"\n")));
    }
    anadir(r, campo(tema, QStringLiteral("Recomendaciones"), de("recomendaciones")));
    QStringList suplementos;
    for (const Suplemento& s : suplementosDe(n)) {
        suplementos << QStringLiteral("•  ") + lineaDeSuplemento(s);
    }
    anadir(r, campo(tema,
                    QStringLiteral("Suplementos indicados (indicación nutricional, no es una "
                                   "receta médica)"),
                    noVacio(suplementos, u"\n")));
    return r;
}

// The paediatric part: growth summary in a box, then one field per entry of `textosPediatricos`,
// in its order. The summary receives the date of the consultation rather than the date of issue,
// so reprinting an old note later does not shift the date it is worked out for. An unknown birth
// date is passed as an empty string.
std::vector<Bloque> pediatria(const Tema& tema, const Consulta& c,
                              const std::optional<QString>& nacimiento,
                              const std::optional<QString>& sexo) {
    const MapaDeTextos p = c.textosDe("pediatria");
    if (p.isEmpty()) {
        return {};
    }
    std::vector<Bloque> r;
    const QList<LineaDeResumen> resumen = resumenPediatrico(
        p, signosComoTexto(c.signos()), nacimiento.value_or(QString()), sexo, c.fecha);
    if (!resumen.isEmpty()) {
        anadir(r, resaltado(tema, QStringLiteral("Crecimiento y desarrollo (patrones de la OMS)"),
                            lineasDe(resumen), tono().marca, tono().azulFondo));
    }
    for (const TextoPediatrico& t : textosPediatricos()) {
        anadir(r, campo(tema, t.nombre, p.value(t.clave)));
    }
    return r;
}

// The psychology part. Summary and risk warnings share one box, which is drawn when either of them
// has something to say; safety plan, mental state examination and therapeutic plan follow as plain
// fields.
std::vector<Bloque> psicologia(const Tema& tema, const Consulta& c) {
    const MapaDeTextos p = c.textosDe("psicologia");
    if (p.isEmpty()) {
        return {};
    }
    std::vector<Bloque> r;
    const QList<LineaDeResumen> resumen = resumenPsicologico(p);
    const QStringList avisos = avisosDeRiesgo(p);
    if (!resumen.isEmpty() || !avisos.isEmpty()) {
        QStringList lineas;
        if (!resumen.isEmpty()) {
            lineas << lineasDe(resumen);
        }
        for (const QString& aviso : avisos) {
            // The word in front marks the warning in the text itself. It has to stay, because
            // `resaltado` drops the amber tint once the joined text passes 1800 units.
            lineas << QStringLiteral("Atención: ") + aviso;
        }
        // A single warning is enough to turn the whole box amber, the summary lines included.
        const bool riesgo = !avisos.isEmpty();
        anadir(r, resaltado(tema, QStringLiteral("Psicología"), lineas.join(u'\n'),
                            riesgo ? tono().ambar : tono().marca,
                            riesgo ? tono().ambarFondo : tono().azulFondo));
    }
    anadir(r, campo(tema, QStringLiteral("Plan de seguridad"), p.value("planSeguridad")));
    QStringList examen;
    for (const ParteDelExamen& parte : examenMental()) {
        if (const QString v = p.value(parte.clave); !v.isEmpty()) {
            examen << parte.nombre + QStringLiteral(": ") + v;
        }
    }
    anadir(r, campo(tema, QStringLiteral("Examen del estado mental"), noVacio(examen, u"\n")));
    for (const ParteDelPlanTerapeutico& parte : planTerapeutico()) {
        anadir(r, campo(tema, parte.nombre, p.value(parte.clave)));
    }
    return r;
}

// Composes the diagnoses as one text. With coded entries there is a line for each and the free
// text follows as "Notas: …"; without them the free text stands alone and unprefixed. With
// neither, the result is an empty string.
QString diagnosticos(const Consulta& c) {
    const std::vector<Json> cie = c.diagnosticosCie();
    const std::optional<QString> notas = c.campo("diagnosticos");
    if (cie.empty()) {
        return notas.value_or(QString());
    }
    QStringList lineas;
    for (const Json& d : cie) {
        // A code "J00" described as "Resfriado" with type "DEF" gives "J00  Resfriado
        // (definitivo)". Any other type, or none, reads "presuntivo", so a diagnosis is shown as
        // definitive only when the record says so.
        lineas << texto(miembro(d, "codigo")).value_or(QString()) + QStringLiteral("  ") +
                      texto(miembro(d, "descripcion")).value_or(QString()) + QStringLiteral("  (") +
                      (textoDe(d, "tipo") == QStringLiteral("DEF") ? QStringLiteral("definitivo")
                                                                   : QStringLiteral("presuntivo")) +
                      u')';
    }
    QString t = lineas.join(u'\n');
    if (notas) {
        t += QStringLiteral("\nNotas: ") + *notas;
    }
    return t;
}

}  // namespace

// Lays out one consultation from header card to addenda. Each part returns a list of blocks,
// possibly empty, and `anadir` puts it after the earlier ones, so the order of the calls is the
// order on paper. `i` is the position printed for this consultation among `n`, counted by the
// caller.
std::vector<Bloque> consulta(const Tema& tema, const Consulta& c, int i, int n,
                             std::optional<int> edad, const std::optional<QString>& nacimiento,
                             const std::optional<QString>& sexo) {
    QString quien = c.profesional();
    if (const std::optional<QString> especialidad = c.especialidad()) {
        quien += QStringLiteral(" · ") + *especialidad;
    }
    EstiloDeParrafo linea = estilo(8.5);
    linea.maxLineas = 1;
    std::vector<CeldaDeFila> cabeza{
        {columna({escrito(tema, historia::fechaLarga(c.fecha),
                          estilo(11, {.color = tono().marcaOscura, .negrita = true})),
                  escrito(tema, quien, linea)}),
         {AnchoEnFila::resto}},
    };
    // The counter, such as "2 de 5", appears only when there are several consultations. It takes
    // its natural width and the date column gets the rest of the row.
    if (n > 1) {
        cabeza.push_back({escrito(tema, QStringLiteral("%1 de %2").arg(i).arg(n),
                                  estilo(8, {.color = tono().marca, .negrita = true})),
                          {AnchoEnFila::natural}});
    }
    EstiloDeCaja caja;
    caja.fondo = tono().marcaClara;
    caja.bordes(trazo(tono().marcaBorde, 0.8));
    caja.radio = 7;
    caja.relleno = {14, 8, 14, 8};
    caja.margen.abajo = 12;
    // The header card never ends a page above what it heads.
    std::vector<Bloque> r{conElSiguiente(
        entero(std::make_shared<Caja>(std::make_shared<Fila>(std::move(cabeza)), caja)))};

    anadir(r, campo(tema, QStringLiteral("Motivo de consulta"), c.campo("motivo")));
    anadir(r, campo(tema, QStringLiteral("Enfermedad actual"), c.campo("enfermedadActual")));
    anadir(r, signosVitales(tema, c.signos()));
    anadir(r,
           campo(tema, QStringLiteral("Signos vitales no tomados"), c.campo("signosIncompletos")));
    anadir(r, nutricion(tema, c, edad, sexo));
    anadir(r, pediatria(tema, c, nacimiento, sexo));
    anadir(r, psicologia(tema, c));
    anadir(r, campo(tema, QStringLiteral("Exploración física"), c.campo("exploracion")));
    anadir(r, campo(tema, QStringLiteral("Valoración"), c.campo("valoracion")));
    anadir(r, resaltado(tema, QStringLiteral("Diagnósticos"), diagnosticos(c), tono().marca,
                        tono().azulFondo));
    anadir(r, resaltado(tema, QStringLiteral("Tratamiento e indicaciones"), c.campo("plan"),
                        tono().verde, tono().verdeFondo));
    anadir(r, campo(tema, QStringLiteral("Exámenes solicitados"), c.campo("examenes")));
    anadir(r, campo(tema, QStringLiteral("Derivaciones"), c.campo("derivaciones")));
    anadir(r, campo(tema, QStringLiteral("Seguimiento"), c.campo("seguimiento")));

    // A recorded finaliser wins over this flag. The type is tested before `get<bool>` because
    // reading a value of another type as a boolean throws, and a mistyped value must not stop the
    // document. With neither a name nor a true flag, no finalisation line is printed.
    const Json& pendiente = miembro(c.datos, "pendiente");
    if (const std::optional<QString> por = c.campo("finalizadaPor")) {
        r.push_back(parrafo(tema, QStringLiteral("✓ Finalizada por ") + *por,
                            {.color = tono().suave, .tam = 8}));
    } else if (pendiente.is_boolean() && pendiente.get<bool>()) {
        r.push_back(parrafo(tema, QStringLiteral("✓ Finalizada en este aparato sin conexión"),
                            {.color = tono().suave, .tam = 8}));
    }

    // Addenda come after the finalisation line, in the order in which the consultation holds them.
    // Each gets its own amber box, with the reason on the first line and the text below it.
    for (const Json& a : c.adendas) {
        QString rotulo = QStringLiteral("Adenda · ");
        if (const std::optional<QDateTime> creada = instante(miembro(a, "creadaAt"))) {
            rotulo += historia::fechaLarga(*creada);
        }
        if (const std::optional<QString> autor = texto(miembro(a, "autor"))) {
            rotulo += QStringLiteral(" · ") + *autor;
        }
        r.push_back(std::make_shared<Espacio>(6));
        anadir(r, resaltado(tema, rotulo,
                            QStringLiteral("Motivo: ") +
                                texto(miembro(a, "motivo")).value_or(QString()) + u'\n' +
                                texto(miembro(a, "texto")).value_or(QString()),
                            tono().ambar, tono().ambarFondo));
    }
    r.push_back(std::make_shared<Espacio>(18));
    return r;
}

// The signature block of a consultation note: the professional's name over the specialty and
// "Firma y sello", both centred. The empty cell takes the remaining width and so pushes the block
// to the right.
Bloque firma(const Tema& tema, const Consulta& c) {
    const std::optional<QString> especialidad = c.especialidad();
    EstiloDeParrafo nombre = estilo(9, {.negrita = true});
    nombre.alineado = Alineado::centro;
    EstiloDeParrafo pie = estilo(7.5, {.color = tono().suave});
    pie.alineado = Alineado::centro;
    // The top border of this box is the line to sign on. Its width of 230 matches the fixed cell
    // below; change both together. The padding of 28 in `encima` leaves the room above the line
    // for the signature.
    EstiloDeCaja linea;
    linea.ancho = 230;
    linea.arriba = trazo(tono().tinta, 0.7);
    linea.relleno.arriba = 6;
    EstiloDeCaja encima;
    encima.relleno.arriba = 28;
    return entero(std::make_shared<Caja>(
        std::make_shared<Fila>(std::vector<CeldaDeFila>{
            {std::make_shared<Espacio>(0), {AnchoEnFila::resto}},
            {std::make_shared<Caja>(
                 columna({escrito(tema, c.profesional(), nombre),
                          escrito(tema,
                                  especialidad ? *especialidad + QStringLiteral(" · Firma y sello")
                                               : QStringLiteral("Firma y sello"),
                                  pie)}),
                 linea),
             {AnchoEnFila::fijo, 230}},
        }),
        encima));
}

}  // namespace historia
