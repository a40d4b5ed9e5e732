// What the entry dialogs offer, hold and send: choice tables, typed dates, values and maps.
#include "presentation/screens/historia/formularios.h"

#include "domain/entities/ficha_clinica.h"
#include "presentation/widgets/elegir_fecha.h"
#include "presentation/widgets/opciones.h"

#include <QRegularExpression>

// Builds the choice tables, reads typed dates and turns the dialogs' values into the maps to send.
// For each kind of entry, de() fills a plain struct from a stored record, with absent texts as
// empty strings, and the matching mapa function checks that struct and writes the map, or gives
// none. The mapa functions share two readers: textoEscrito() for free text and leerFechaEscrita()
// for strict dates. Choice values pass through as they are, without being checked against the
// tables. Apart from the tables and patterns, built once and never changed, no state is kept
// between calls.
const QList<Opcion>& gravedadesDeAlergia() {
    // Built on the first call and kept until the program ends, so the returned reference stays
    // good for callers that hold it. The other tables work the same way.
    static const QList<Opcion> tabla = {
        {u"leve"_qs, u"Leve"_qs},
        {u"moderada"_qs, u"Moderada"_qs},
        {u"grave"_qs, u"Grave"_qs},
        {u"desconocida"_qs, u"No se sabe"_qs},
    };
    return tabla;
}

const QList<Opcion>& tiposDeAlergia() {
    static const QList<Opcion> tabla = {
        {u"alergia"_qs, u"Alergia"_qs},
        {u"intolerancia"_qs, u"Intolerancia"_qs},
        {u"no_aclarada"_qs, u"Reacción no aclarada"_qs},
    };
    return tabla;
}

// The last value is "otra", while the exam, history and document tables use "otro"; etiquetaEn()
// compares exactly, so the two are not interchangeable.
const QList<Opcion>& categoriasDeAlergia() {
    static const QList<Opcion> tabla = {
        {u"medicamento"_qs, u"Medicamento"_qs},
        {u"alimento"_qs, u"Alimento"_qs},
        {u"ambiental"_qs, u"Ambiental"_qs},
        {u"otra"_qs, u"Otra"_qs},
    };
    return tabla;
}

// mapaDeExamen() writes "documento" and "profesional" from this set by itself, so a renamed value
// has to change there too.
const QList<Opcion>& fuentesClinicas() {
    static const QList<Opcion> tabla = {
        {u"paciente"_qs, u"Lo dice el paciente"_qs},
        {u"profesional"_qs, u"Lo comprobó el médico"_qs},
        {u"documento"_qs, u"Consta en un documento"_qs},
    };
    return tabla;
}

// Here "activo" is one of three states sent under `estado`, not the yes/no switch that other
// entries carry under a key of that name.
const QList<Opcion>& estadosDeMedicamento() {
    static const QList<Opcion> tabla = {
        {u"activo"_qs, u"Lo toma"_qs},
        {u"suspendido"_qs, u"Suspendido"_qs},
        {u"finalizado"_qs, u"Terminado"_qs},
    };
    return tabla;
}

const QList<Opcion>& origenesDeMedicamento() {
    static const QList<Opcion> tabla = {
        {u"informado"_qs, u"Lo informa el paciente"_qs},
        {u"revisado"_qs, u"Revisado por el médico"_qs},
        {u"prescrito"_qs, u"Recetado por el médico"_qs},
    };
    return tabla;
}

// mapaDeAntecedente() compares against "familiar" literally; if the value changed only here, the
// relative would always be sent as null.
const QList<Opcion>& tiposDeAntecedente() {
    static const QList<Opcion> tabla = {
        {u"enfermedad"_qs, u"Enfermedad"_qs},
        {u"cirugia"_qs, u"Cirugía"_qs},
        {u"hospitalizacion"_qs, u"Hospitalización"_qs},
        {u"accidente"_qs, u"Accidente"_qs},
        {u"transfusion"_qs, u"Transfusión"_qs},
        {u"familiar"_qs, u"Familiar"_qs},
        {u"habito"_qs, u"Hábito"_qs},
        {u"otro"_qs, u"Otro"_qs},
    };
    return tabla;
}

const QList<Opcion>& tiposDeExamen() {
    static const QList<Opcion> tabla = {
        {u"laboratorio"_qs, u"Laboratorio"_qs},
        {u"imagen"_qs, u"Imagen"_qs},
        {u"otro"_qs, u"Otro"_qs},
    };
    return tabla;
}

// "imagen" is also an exam type but with another label, so a value has to be looked up in the
// table of its own field.
const QList<Opcion>& categoriasDeDocumento() {
    static const QList<Opcion> tabla = {
        {u"examen"_qs, u"Examen"_qs},
        {u"imagen"_qs, u"Imagen (eco, rayos X…)"_qs},
        {u"informe"_qs, u"Informe"_qs},
        {u"receta"_qs, u"Receta"_qs},
        {u"consentimiento"_qs, u"Consentimiento"_qs},
        {u"identificacion"_qs, u"Identificación"_qs},
        {u"otro"_qs, u"Otro"_qs},
    };
    return tabla;
}

// Exact, case-sensitive search that stops at the first match. With tiposDeExamen(), "otro" gives
// "Otro", while "Otro" matches nothing and comes back as it is.
QString etiquetaEn(const QList<Opcion>& tabla, const QString& valor) {
    for (const Opcion& opcion : tabla) {
        if (opcion.valor == valor) {
            return opcion.etiqueta;
        }
    }
    return valor;
}

FechaEscrita leerFechaEscrita(const QString& texto) {
    const QString limpio = texto.trimmed();
    if (limpio.isEmpty()) {
        // The defaults mean valid with no date, so an optional date left blank does not stop the
        // entry from being sent.
        return {};
    }
    // The anchors make the pattern cover the whole trimmed text, so "2026-09-23 10:00" fails
    // instead of passing on its first ten characters.
    static const QRegularExpression kFormato(u"\\A[0-9]{4}-[0-9]{2}-[0-9]{2}\\z"_qs);
    // The shape alone would let "2026-02-30" into the record as typed.
    if (!kFormato.match(limpio).hasMatch() ||
        !QDate::fromString(limpio, QStringLiteral("yyyy-MM-dd")).isValid()) {
        return {.valida = false};
    }
    return {.valida = true, .fecha = limpio};
}

// Only chooses where the calendar opens and ends; the typed text is left alone. With `hoy`
// 2026-09-23 and `futura` false, a typed 2026-12-01 lies past the end and the calendar opens on
// `hoy`; with `futura` true the end is 2036-01-01 and it opens on the typed day.
RangoDeFechas rangoDelCalendario(const QString& escrito, const QDate& hoy, bool futura) {
    const QDate primera(1900, 1, 1);
    const QDate ultima = futura ? QDate(hoy.year() + 10, 1, 1) : hoy;
    QDate inicial = hoy;
    // Tests `fecha` and not `valida`: a blank text is valid yet holds no day to open on.
    if (const FechaEscrita leida = leerFechaEscrita(escrito); leida.fecha) {
        const QDate dia = QDate::fromString(*leida.fecha, QStringLiteral("yyyy-MM-dd"));
        if (dia >= primera && dia <= ultima) {
            inicial = dia;
        }
    }
    return {.primera = primera, .inicial = inicial, .ultima = ultima};
}

namespace {

// A typed text as sent: trimmed, null when nothing is left.
Json textoEscrito(const QString& texto) {
    const QString limpio = texto.trimmed();
    return limpio.isEmpty() ? Json() : Json(utf8(limpio));
}

// Trims just as textoEscrito() does, so a required text that passes this check can never go out as
// null.
bool estaEnBlanco(const QString& texto) {
    return texto.trimmed().isEmpty();
}

}  // namespace

ValoresDeAlergia ValoresDeAlergia::de(const HcAlergia& a) {
    return {.sustancia = a.sustancia,
            .gravedad = a.gravedad,
            .reaccion = a.reaccion.value_or(QString()),
            .tipo = a.tipo,
            .categoria = a.categoria,
            .fuente = a.fuente,
            .fechaAprox = a.fechaAprox.value_or(QString()),
            .confirmada = a.confirmada,
            .activa = a.activa,
            .observaciones = a.observaciones.value_or(QString())};
}

// Only the substance is required. `fechaAprox` is free text and skips leerFechaEscrita(), so an
// approximate "2015" goes through as typed.
std::optional<Json> mapaDeAlergia(const ValoresDeAlergia& v) {
    if (estaEnBlanco(v.sustancia)) {
        return std::nullopt;
    }
    Json m = Json::object();
    m["sustancia"] = textoEscrito(v.sustancia);
    m["tipo"] = utf8(v.tipo);
    m["gravedad"] = utf8(v.gravedad);
    m["categoria"] = utf8(v.categoria);
    m["fuente"] = utf8(v.fuente);
    m["reaccion"] = textoEscrito(v.reaccion);
    m["fechaAprox"] = textoEscrito(v.fechaAprox);
    m["observaciones"] = textoEscrito(v.observaciones);
    m["confirmada"] = v.confirmada;
    // Asks whether the switch is set, not whether it is on: a correction that turns it off still
    // sends false, and a new entry leaves the key out.
    if (v.activa) {
        m["activa"] = *v.activa;
    }
    return m;
}

ValoresDeMedicamento ValoresDeMedicamento::de(const HcMedicamento& a) {
    return {.nombre = a.nombre,
            .dosis = a.dosis.value_or(QString()),
            .frecuencia = a.frecuencia.value_or(QString()),
            .via = a.via.value_or(QString()),
            .presentacion = a.presentacion.value_or(QString()),
            .estado = a.estado,
            .origen = a.origen,
            .motivo = a.motivo.value_or(QString()),
            .indicadoPor = a.indicadoPor.value_or(QString())};
}

// Only the name is required, and there is no separate switch to send: whether the medicine is
// still taken travels in `estado`.
std::optional<Json> mapaDeMedicamento(const ValoresDeMedicamento& v) {
    if (estaEnBlanco(v.nombre)) {
        return std::nullopt;
    }
    Json m = Json::object();
    m["nombre"] = textoEscrito(v.nombre);
    m["presentacion"] = textoEscrito(v.presentacion);
    m["dosis"] = textoEscrito(v.dosis);
    m["via"] = textoEscrito(v.via);
    m["frecuencia"] = textoEscrito(v.frecuencia);
    m["motivo"] = textoEscrito(v.motivo);
    m["indicadoPor"] = textoEscrito(v.indicadoPor);
    m["estado"] = utf8(v.estado);
    m["origen"] = utf8(v.origen);
    return m;
}

ValoresDeAntecedente ValoresDeAntecedente::de(const HcAntecedente& a) {
    return {.tipo = a.tipo,
            .descripcion = a.descripcion,
            .parentesco = a.parentesco.value_or(QString()),
            .fechaAprox = a.fechaAprox.value_or(QString()),
            .estado = a.estado.value_or(QString()),
            .fuente = a.fuente,
            .revisado = a.revisado,
            .activo = a.activo};
}

// Only the description is required. `estado` is free text here, so it is trimmed and becomes null
// when blank, unlike the choice values `tipo` and `fuente`.
std::optional<Json> mapaDeAntecedente(const ValoresDeAntecedente& v) {
    if (estaEnBlanco(v.descripcion)) {
        return std::nullopt;
    }
    Json m = Json::object();
    m["tipo"] = utf8(v.tipo);
    m["descripcion"] = textoEscrito(v.descripcion);
    m["fechaAprox"] = textoEscrito(v.fechaAprox);
    m["estado"] = textoEscrito(v.estado);
    // The field is hidden for any other kind, and what it still holds is no relative.
    m["parentesco"] = v.tipo == u"familiar" ? textoEscrito(v.parentesco) : Json();
    m["fuente"] = utf8(v.fuente);
    m["revisado"] = v.revisado;
    if (v.activo) {
        m["activo"] = *v.activo;
    }
    return m;
}

// The stored state shrinks to one flag: "pedido" is pending and any other state counts as having a
// result. The source is not carried over, because mapaDeExamen() works it out again from the
// linked document.
ValoresDeExamen ValoresDeExamen::de(const HcExamen& a) {
    return {.nombre = a.nombre,
            .tipo = a.tipo,
            .fecha = a.fecha.value_or(QString()),
            .pendiente = a.estado == u"pedido",
            .resultado = a.resultado.value_or(QString()),
            .interpretacion = a.interpretacion.value_or(QString()),
            .lugar = a.lugar.value_or(QString()),
            .documentoId = a.documentoId,
            .revisado = a.revisado,
            .activo = a.activo};
}

std::optional<Json> mapaDeExamen(const ValoresDeExamen& v) {
    const FechaEscrita fecha = leerFechaEscrita(v.fecha);
    if (estaEnBlanco(v.nombre) || !fecha.valida) {
        return std::nullopt;
    }
    // An empty id counts as no link, the same as an unset one, so `documentoId` and `fuente` below
    // always agree.
    const bool conDocumento = v.documentoId && !v.documentoId->isEmpty();
    Json m = Json::object();
    m["tipo"] = utf8(v.tipo);
    m["nombre"] = textoEscrito(v.nombre);
    m["estado"] = v.pendiente ? "pedido" : "resultado";
    m["fecha"] = aJson(fecha.fecha);
    // A requested exam has no result yet, whatever the hidden fields still hold.
    m["resultado"] = v.pendiente ? Json() : textoEscrito(v.resultado);
    m["interpretacion"] = v.pendiente ? Json() : textoEscrito(v.interpretacion);
    m["lugar"] = textoEscrito(v.lugar);
    m["documentoId"] = conDocumento ? Json(utf8(*v.documentoId)) : Json();
    // Not chosen in the form: an exam with a linked document is sourced from it, and one without
    // is put down to the professional. Removing the link during a correction therefore changes the
    // source as well.
    m["fuente"] = conDocumento ? "documento" : "profesional";
    m["revisado"] = v.revisado;
    if (v.activo) {
        m["activo"] = *v.activo;
    }
    return m;
}

ValoresDeVacuna ValoresDeVacuna::de(const HcVacuna& a) {
    return {.vacuna = a.vacuna,
            .dosis = a.dosis.value_or(QString()),
            .fecha = a.fecha.value_or(QString()),
            .fechaAprox = a.fechaAprox.value_or(QString()),
            .lote = a.lote.value_or(QString()),
            .proxima = a.proxima.value_or(QString()),
            .lugar = a.lugar.value_or(QString()),
            .fuente = a.fuente,
            .observaciones = a.observaciones.value_or(QString()),
            .revisado = a.revisado,
            .activa = a.activa};
}

// Either strict date being wrong holds back the whole entry, but both may be blank. `fechaAprox`
// is not checked, so it can hold what `fecha` would refuse, such as "2019".
std::optional<Json> mapaDeVacuna(const ValoresDeVacuna& v) {
    const FechaEscrita fecha = leerFechaEscrita(v.fecha);
    const FechaEscrita proxima = leerFechaEscrita(v.proxima);
    if (estaEnBlanco(v.vacuna) || !fecha.valida || !proxima.valida) {
        return std::nullopt;
    }
    Json m = Json::object();
    m["vacuna"] = textoEscrito(v.vacuna);
    m["dosis"] = textoEscrito(v.dosis);
    m["fecha"] = aJson(fecha.fecha);
    m["fechaAprox"] = textoEscrito(v.fechaAprox);
    m["lote"] = textoEscrito(v.lote);
    m["lugar"] = textoEscrito(v.lugar);
    m["proxima"] = aJson(proxima.fecha);
    m["fuente"] = utf8(v.fuente);
    m["observaciones"] = textoEscrito(v.observaciones);
    m["revisado"] = v.revisado;
    if (v.activa) {
        m["activa"] = *v.activa;
    }
    return m;
}

ValoresDeDocumento ValoresDeDocumento::de(const HcDocumento& a) {
    return {.titulo = a.titulo,
            .categoria = a.categoria,
            .fecha = a.fecha.value_or(QString()),
            .descripcion = a.descripcion.value_or(QString()),
            .activo = a.activo};
}

// Everything but the title keeps its default: category "examen", no date, and `activo` unset, so
// mapaDeDocumento() leaves that key out for an upload.
ValoresDeDocumento ValoresDeDocumento::deArchivo(const QString& nombreArchivo) {
    ValoresDeDocumento v;
    v.titulo = tituloDeArchivo(nombreArchivo);
    return v;
}

// A title of spaces alone gives none, as does a wrong date; a blank date does not.
std::optional<Json> mapaDeDocumento(const ValoresDeDocumento& v) {
    const FechaEscrita fecha = leerFechaEscrita(v.fecha);
    if (estaEnBlanco(v.titulo) || !fecha.valida) {
        return std::nullopt;
    }
    Json m = Json::object();
    m["titulo"] = textoEscrito(v.titulo);
    m["categoria"] = utf8(v.categoria);
    m["fecha"] = aJson(fecha.fecha);
    m["descripcion"] = textoEscrito(v.descripcion);
    if (v.activo) {
        m["activo"] = *v.activo;
    }
    return m;
}

QString tituloDeArchivo(const QString& nombreArchivo) {
    // Tied to the end of the name, so at most one ending goes: "datos.tar.gz" becomes "datos.tar".
    // "nota.borrador" stays whole because eight letters are too many, but digits count too, so
    // "control 12.05" becomes "control 12".
    static const QRegularExpression kTerminacion(u"\\.[A-Za-z0-9]{1,5}\\z"_qs);
    // Works on a copy, because the full name is still needed if nothing is left after the cut.
    QString titulo = nombreArchivo;
    titulo.remove(kTerminacion);
    // ".pdf" alone would leave no title to start from.
    return titulo.isEmpty() ? nombreArchivo : titulo;
}
