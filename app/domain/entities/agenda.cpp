/*
 * Turns the server's JSON for the agenda into plain value structs, and builds a few display texts
 * from them. The small readers at the top decide what a missing or wrong-typed value becomes; the
 * fromJson methods choose a reader for each key. Nested records are read from the outside in: a
 * professional reads its consultation, services and weekly ranges, a day its appointments, a
 * patient file its visits. A strict reader that rejects a value stops the whole outer record,
 * since nothing here catches the error. The readers that take ahora use it in place of an
 * unreadable time, so one call should pass the same moment throughout.
 */
#include "domain/entities/agenda.h"

#include "core/errors/lectura_estricta.h"
#include "core/utils/fechas.h"
#include "core/utils/lectores.h"
#include "core/utils/numeros.h"
#include "domain/entities/lectura_clinica.h"

#include <algorithm>
#include <string>

namespace {

bool bandera(const Json& json, std::string_view clave) {
    return booleano(json, clave, false);
}

qint64 numeroDe(const Json& json, std::string_view clave, qint64 def) {
    return numeroTruncado(miembro(json, clave), def);
}

// Keeps "no number" apart from 0: a missing key, a null or a text gives nothing, while 0 stays a
// real value. numeroDe cannot tell these apart, because it puts a default in their place.
std::optional<qint64> numeroOpcional(const Json& json, std::string_view clave) {
    const Json& valor = miembro(json, clave);
    if (!valor.is_number()) {
        return std::nullopt;
    }
    return numeroTruncado(valor);
}

// A text or nothing; a blank text is nothing. Any other type cannot be read.
std::optional<QString> textoLleno(const Json& json, std::string_view clave) {
    const Json& valor = miembro(json, clave);
    // Null must be tested before the type, or an optional text that was not sent would be reported
    // as a wrong type.
    if (valor.is_null()) {
        return std::nullopt;
    }
    if (!valor.is_string()) {
        noEs("un texto", clave);
    }
    const QString texto = textoDeValor(valor);
    // Trimming serves only the blank test. The text goes back with its own spaces, so " hola "
    // stays " hola " and "   " becomes nothing.
    if (texto.trimmed().isEmpty()) {
        return std::nullopt;
    }
    return texto;
}

std::optional<QDateTime> momentoOpcional(const Json& json, std::string_view clave) {
    return fechaLeida(miembro(json, clave));
}

// Falls back to the caller's ahora, converted to local time so that it matches the other times.
// Use momentoOpcional where the caller must know that the time was absent.
QDateTime momento(const Json& json, std::string_view clave, const QDateTime& ahora) {
    return momentoOpcional(json, clave).value_or(ahora.toLocalTime());
}

using lectura_clinica::textos;

// Reads an array of records with leer and keeps their order. Elements that are not objects are
// skipped, so the result can be shorter than the array and its positions need not match: [{..}, 5,
// {..}] gives two records. An error thrown by leer passes through and the records read so far are
// dropped.
template <class T, class Leer>
std::vector<T> objetos(const Json& json, std::string_view clave, Leer leer) {
    std::vector<T> leidos;
    for (const Json& valor : lista(json, clave)) {
        if (valor.is_object()) {
            leidos.push_back(leer(valor));
        }
    }
    return leidos;
}

// Short form for types whose fromJson needs nothing but the JSON. A type that also needs ahora, or
// that has no fromJson, must pass its own reader to the form above.
template <class T>
std::vector<T> objetos(const Json& json, std::string_view clave) {
    return objetos<T>(json, clave, [](const Json& j) { return T::fromJson(j); });
}

// Lets callers read keys without testing the type first: a value that is no object is replaced by
// an empty one, where each key is simply missing. The result is a reference to the argument or to
// the shared static object, so the argument must outlive it.
const Json& objetoO(const Json& valor) {
    static const Json vacio = Json::object();
    return valor.is_object() ? valor : vacio;
}

// A JSON integer as it is, or a text that holds a whole decimal number; anything else is 0.
qint64 contador(const Json& json, std::string_view clave) {
    const Json& valor = miembro(json, clave);
    // Totals may come as numbers or as texts. 12 takes this branch; "12" goes on to toLongLong and
    // also gives 12, while "12.5" or "doce" fails there and gives 0.
    if (valor.is_number_integer()) {
        return numeroTruncado(valor);
    }
    bool ok = false;
    const qint64 leido = textoDeValor(valor).toLongLong(&ok);
    return ok ? leido : 0;
}

}  // namespace

// The fields are named in the order the struct declares them, which C++20 requires here and in the
// other readers of this form. Moving a field in the header means moving it here too. A venue
// without a time zone gets the same default as the struct.
Sede Sede::fromJson(const Json& json) {
    return {.id = comoTexto(json, "id"),
            .nombre = comoTexto(json, "nombre"),
            .direccion = comoTextoOpcional(json, "direccion"),
            .zonaHoraria = comoTexto(json, "zonaHoraria", QStringLiteral("America/Guayaquil")),
            .principal = bandera(json, "principal"),
            .latitud = realLeido(miembro(json, "latitud")),
            .longitud = realLeido(miembro(json, "longitud"))};
}

// Formats the stored cents through Dinero, so no floating-point amount is involved.
QString ConsultaDe::enDolares() const {
    return Dinero::deCentavos(precioCents).texto();
}

ConsultaDe ConsultaDe::fromJson(const Json& json) {
    return {.duracionMin = numeroDe(json, "duracionMin", 30),
            .precioCents = numeroDe(json, "precioCents", 0),
            .indicaciones = textoLleno(json, "indicaciones")};
}

TramoHorario TramoHorario::fromJson(const Json& json) {
    return {.id = comoTexto(json, "id"),
            .sedeId = comoTextoOpcional(json, "sedeId"),
            .diaSemana = int(numeroDe(json, "diaSemana", 0)),
            .desde = comoTexto(json, "desde"),
            .hasta = comoTexto(json, "hasta")};
}

// The comparison with "virtual" is exact. Another spelling, another type or a missing key makes
// the service "presencial", so modalidad holds one of just two texts. The link is read whatever
// the mode, so its presence does not prove that the service is virtual.
ServicioDeConsulta ServicioDeConsulta::fromJson(const Json& json) {
    return {.id = comoTexto(json, "id"),
            .nombre = comoTexto(json, "nombre"),
            .duracionMin = numeroDe(json, "duracionMin", 30),
            .precioCents = numeroDe(json, "precioCents", 0),
            .indicaciones = textoLleno(json, "indicaciones"),
            .modalidad = miembro(json, "modalidad") == "virtual" ? QStringLiteral("virtual")
                                                                 : QStringLiteral("presencial"),
            .enlaceVirtual = textoLleno(json, "enlaceVirtual")};
}

QString ProfesionalAgenda::especialidadesEnLinea() const {
    return especialidades.join(QStringLiteral(" · "));
}

// Returns copies, so changing the result leaves the professional's own ranges as they were.
std::vector<TramoHorario> ProfesionalAgenda::delDia(int diaSemana) const {
    std::vector<TramoHorario> delDia;
    std::copy_if(horarios.begin(), horarios.end(), std::back_inserter(delDia),
                 [&](const TramoHorario& t) { return t.diaSemana == diaSemana; });
    // The starts are compared as texts, which follows the clock only while hours have two digits:
    // "09:00" comes before "10:30", but "9:00" would come after it. The stable sort keeps ranges
    // with the same start in the order the server sent.
    std::stable_sort(
        delDia.begin(), delDia.end(),
        [](const TramoHorario& a, const TramoHorario& b) { return a.desde < b.desde; });
    return delDia;
}

ProfesionalAgenda ProfesionalAgenda::fromJson(const Json& json) {
    // A consultation that is missing or is no object becomes a default ConsultaDe: 30 minutes, 0
    // cents and no instructions. The flag activo works the other way round from the other flags:
    // it is true unless the server sends false, so a record without the key counts as active.
    // avisoMin stays empty when no number came, because none means no alert while 0 is a setting
    // of its own.
    const Json& consulta = miembro(json, "consulta");
    return {.id = comoTexto(json, "id"),
            .nombre = comoTexto(json, "nombre"),
            .especialidades = textos(json, "especialidades"),
            .tieneCuenta = bandera(json, "tieneCuenta"),
            .esMiFicha = bandera(json, "esMiFicha"),
            .separacionMin = numeroDe(json, "separacionMin", 0),
            .activo = miembro(json, "activo") != false,
            .avisoMin = numeroOpcional(json, "avisoMin"),
            .consulta = consulta.is_object() ? ConsultaDe::fromJson(consulta) : ConsultaDe{},
            .servicios = objetos<ServicioDeConsulta>(json, "servicios"),
            .tieneCalendario = bandera(json, "tieneCalendario"),
            .calendario = comoTextoOpcional(json, "calendario"),
            .horarios = objetos<TramoHorario>(json, "horarios")};
}

DiaBloqueado DiaBloqueado::fromJson(const Json& json) {
    return {.id = comoTexto(json, "id"),
            .desde = comoTexto(json, "desde"),
            .hasta = comoTexto(json, "hasta"),
            .profesionalId = comoTextoOpcional(json, "profesionalId"),
            .profesional = comoTextoOpcional(json, "profesional"),
            .motivo = comoTextoOpcional(json, "motivo")};
}

ResumenDelBloqueo ResumenDelBloqueo::fromJson(const Json& json) {
    // The server sends the list of patients to phone, and only its length is kept: three entries
    // give porLlamar 3. Entries are counted whatever they hold; a value that is no array gives 0.
    const Json& llamar = miembro(json, "hayQueLlamar");
    return {.canceladas = numeroDe(json, "canceladas", 0),
            .avisados = numeroDe(json, "avisados", 0),
            .porLlamar = llamar.is_array() ? static_cast<qint64>(llamar.size()) : 0};
}

PacienteQueLlamar PacienteQueLlamar::fromJson(const Json& json, const QDateTime& ahora) {
    return {.id = comoTexto(json, "id"),
            .paciente = comoTexto(json, "paciente"),
            .contacto = comoTextoOpcional(json, "contacto"),
            .inicio = momento(json, "inicio", ahora),
            .profesional = comoTexto(json, "profesional")};
}

// numero is read strictly, so a value of the wrong type is an error and not a silent gap. sacadaEl
// stays empty when it cannot be read, unlike the times that fall back to ahora.
DeLaPagina DeLaPagina::fromJson(const Json& json) {
    return {.numero = numeroEstricto(json, "numero"),
            .contacto = comoTextoOpcional(json, "contacto"),
            .correo = comoTextoOpcional(json, "correo"),
            .documento = comoTextoOpcional(json, "documento"),
            .sacadaPor = comoTextoOpcional(json, "sacadaPor"),
            .parentesco = comoTextoOpcional(json, "parentesco"),
            .motivo = comoTextoOpcional(json, "motivo"),
            .sacadaEl = momentoOpcional(json, "sacadaEl")};
}

CitaDelDia CitaDelDia::fromJson(const Json& json) {
    // Whether this is an object decides if the appointment counts as booked on the page. An empty
    // object still gives a DeLaPagina, with its fields unset; null or a missing key gives none.
    const Json& pagina = miembro(json, "pagina");
    return {
        .id = comoTexto(json, "id"),
        .desde = comoTexto(json, "desde"),
        .hasta = comoTexto(json, "hasta"),
        .paciente = comoTexto(json, "paciente"),
        .pacienteId = comoTextoOpcional(json, "pacienteId"),
        .pendiente = bandera(json, "pendiente"),
        .pagina = pagina.is_object() ? std::optional(DeLaPagina::fromJson(pagina)) : std::nullopt,
        .sede = comoTextoOpcional(json, "sede"),
        .videollamada = textoLleno(json, "videollamada")};
}

DiaDeAgenda DiaDeAgenda::fromJson(const Json& json) {
    // The id and name come from the nested professional, the rest from the outer object. Without a
    // professional both texts take their defaults and the day's lists are still read.
    const Json& profesional = objetoO(miembro(json, "profesional"));
    return {.id = comoTexto(profesional, "id"),
            .nombre = comoTexto(profesional, "nombre"),
            .tramos = objetos<TramoDelDia>(
                json, "tramos",
                [](const Json& t) {
                    return TramoDelDia{comoTexto(t, "desde"), comoTexto(t, "hasta")};
                }),
            .citas = objetos<CitaDelDia>(json, "citas"),
            .bloqueos = objetos<BloqueoDelDia>(json, "bloqueos",
                                               [](const Json& b) {
                                                   return BloqueoDelDia{
                                                       comoTexto(b, "desde"), comoTexto(b, "hasta"),
                                                       comoTextoOpcional(b, "motivo")};
                                               }),
            .libres = textos(json, "libres")};
}

// One shared empty month, built on the first call and kept until the program ends, so callers may
// hold the reference.
const MesDeAgenda& MesDeAgenda::vacio() {
    static const MesDeAgenda mes;
    return mes;
}

MesDeAgenda MesDeAgenda::fromJson(const Json& json) {
    MesDeAgenda mes;
    for (const Json& dia : lista(json, "diasQueAtiende")) {
        if (dia.is_number()) {
            mes.diasQueAtiende.push_back(int(numeroTruncado(dia)));
        }
    }
    const Json& porDia = miembro(json, "citasPorDia");
    // The test must come before the loop, because key() is valid only on the iterator of an
    // object. The map sorts by key, and "yyyy-MM-dd" keys sorted as texts run in calendar order.
    if (porDia.is_object()) {
        for (auto it = porDia.begin(); it != porDia.end(); ++it) {
            mes.citasPorDia.insert(QString::fromStdString(it.key()), numeroTruncado(it.value()));
        }
    }
    mes.diasBloqueados = textos(json, "diasBloqueados");
    return mes;
}

AvisoDeCita AvisoDeCita::fromJson(const Json& json, const QDateTime& ahora) {
    return {.texto = comoTexto(json, "texto"),
            .cuando = momento(json, "cuando", ahora),
            .quien = comoTextoOpcional(json, "quien")};
}

// Names are matched exactly, in lower case. "WhatsApp" as input, an unknown channel and no channel
// all reach the last return.
QString etiquetaDeCanal(const std::optional<QString>& canal) {
    const QString c = canal.value_or(QString());
    if (c == u"whatsapp") {
        return QStringLiteral("WhatsApp");
    }
    if (c == u"instagram") {
        return QStringLiteral("Instagram");
    }
    if (c == u"facebook") {
        return QStringLiteral("Messenger");
    }
    if (c == u"telegram") {
        return QStringLiteral("Telegram");
    }
    return QStringLiteral("el chat de la web");
}

Conocido Conocido::fromJson(const Json& json) {
    return {.nombre = comoTexto(json, "nombre"),
            .contacto = comoTextoOpcional(json, "contacto"),
            .cedula = comoTextoOpcional(json, "cedula"),
            .canal = comoTextoOpcional(json, "canal"),
            .conversacion = comoTextoOpcional(json, "conversacion"),
            .de = comoTexto(json, "de", QStringLiteral("ficha"))};
}

PacienteResumen PacienteResumen::fromJson(const Json& json) {
    return {.id = comoTexto(json, "id"),
            .nombre = comoTexto(json, "nombre"),
            .cedula = comoTexto(json, "cedula"),
            .visitas = numeroDe(json, "visitas", 0),
            .ultima = comoTextoOpcional(json, "ultima")};
}

// dia and hora are kept as sent, while inicio is the moment used for comparing. If inicio cannot
// be read it equals ahora, and esFutura asks for strictly later, so with that same ahora the visit
// does not count as future.
CitaDeLaFicha CitaDeLaFicha::fromJson(const Json& json, const QDateTime& ahora) {
    return {.dia = comoTexto(json, "dia"),
            .hora = comoTexto(json, "hora"),
            .inicio = momento(json, "inicio", ahora),
            .estado = comoTexto(json, "estado"),
            .profesional = comoTextoOpcional(json, "profesional"),
            .especialidad = comoTextoOpcional(json, "especialidad")};
}

FichaDelPaciente FichaDelPaciente::fromJson(const Json& json, const QDateTime& ahora) {
    const Json& resumen = objetoO(miembro(json, "resumen"));
    std::optional<QString> proxima;
    // proxima stays empty unless the server sends an object. The parts are collected first and
    // joined last, so a missing time or professional leaves no stray separator.
    if (const Json& p = miembro(json, "proxima"); p.is_object()) {
        QStringList partes;
        if (const std::optional<QString> cuando = comoTextoOpcional(p, "cuando")) {
            // "2027-01-16 09:30": the day in words, then the time.
            const QString dia = cuando->left(10);
            const QString enPalabras = diaEnPalabras(dia);
            // Three conditions make a text "day and time". The day must have changed when put in
            // words, which shows that it was understood; there must be something after position
            // 11; and position 10 must be a space. "2027-01-16 09:30" has 16 characters, so
            // mid(11) gives "09:30". The size test also guards at(10). A bare "2027-01-16" fails
            // it and is put in words whole.
            const bool conHora = enPalabras != dia && cuando->size() > 11 && cuando->at(10) == u' ';
            partes << (conHora ? enPalabras + QStringLiteral(" · ") + cuando->mid(11)
                               : diaEnPalabras(*cuando));
        }
        if (const std::optional<QString> profesional = comoTextoOpcional(p, "profesional")) {
            partes << *profesional;
        }
        proxima = partes.join(QStringLiteral(" · "));
    }
    // The totals go through contador, which accepts numbers sent as texts. The lambda passes the
    // same ahora to each visit, so unreadable starts share one moment.
    return {.nombre = comoTexto(json, "nombre"),
            .cedula = comoTexto(json, "cedula"),
            .contacto = comoTextoOpcional(json, "contacto"),
            .otrosNombres = textos(json, "otrosNombres"),
            .vino = contador(resumen, "vino"),
            .noVino = contador(resumen, "noVino"),
            .canceladas = contador(resumen, "canceladas"),
            .sinMarcar = contador(resumen, "sinMarcar"),
            .proxima = proxima,
            .citas = objetos<CitaDeLaFicha>(
                json, "citas", [&](const Json& c) { return CitaDeLaFicha::fromJson(c, ahora); })};
}

// The keys mix styles here: no_vinieron and sin_marcar use underscores, unlike the camel case
// elsewhere. A missing total is 0, but one of another type is an error, which is stricter than the
// totals of the patient file.
ResumenDelHistorial ResumenDelHistorial::fromJson(const Json& json) {
    return {.cumplidas = numeroEstricto(json, "cumplidas").value_or(0),
            .noVinieron = numeroEstricto(json, "no_vinieron").value_or(0),
            .canceladas = numeroEstricto(json, "canceladas").value_or(0),
            .sinMarcar = numeroEstricto(json, "sin_marcar").value_or(0)};
}

// estado is stored as sent. vino, falto and anulada compare it exactly, so an unknown state
// answers false to all three.
VisitaDelHistorial VisitaDelHistorial::fromJson(const Json& json) {
    return {.id = comoTexto(json, "id"),
            .paciente = comoTexto(json, "paciente"),
            .pacienteId = comoTextoOpcional(json, "pacienteId"),
            .cedula = comoTextoOpcional(json, "cedula"),
            .contacto = comoTextoOpcional(json, "contacto"),
            .dia = comoTexto(json, "dia"),
            .hora = comoTexto(json, "hora"),
            .estado = comoTexto(json, "estado"),
            .profesional = comoTextoOpcional(json, "profesional"),
            .especialidad = comoTextoOpcional(json, "especialidad"),
            .marcadaPor = comoTextoOpcional(json, "marcadaPor")};
}

// Each end falls back to ahora on its own. When neither can be read, the appointment starts and
// ends at the same moment.
CitaSiguiente CitaSiguiente::fromJson(const Json& json, const QDateTime& ahora) {
    return {.id = comoTexto(json, "id"),
            .paciente = comoTexto(json, "paciente"),
            .inicio = momento(json, "inicio", ahora),
            .fin = momento(json, "fin", ahora),
            .profesionalId = comoTexto(json, "profesionalId"),
            .profesional = comoTexto(json, "profesional")};
}
