/*
 * Works out, from stored JSON alone, what a medical certificate shows and what it still lacks.
 * vistaDeCertificado is the centre: it picks the prescriber from the printed copy or else from the
 * day's data, resolves the profession through profesionImpresa, and for a draft passes the fields
 * to faltaParaCertificar, whose messages travel in the view. atencionDeLaConsulta stands apart and
 * gives the day and time of the attention from the patient's record. No state is kept between
 * calls. Days and times are compared as text, so their text order has to match their order in
 * time.
 */
#include "core/offline/reglas_certificado.h"

#include "core/offline/reglas_receta.h"
#include "core/utils/fechas.h"

#include <stdexcept>

using namespace Qt::StringLiterals;

namespace {

// Gives a copy of the first match, or null. The comparison is between JSON values, so a numeric id
// does not match the same digits stored as text. A null `id` would match an object that has none,
// so callers rule that out first.
Json objetoConId(const Json& lista, const Json& id) {
    for (const Json& elemento : lista) {
        if (elemento.is_object() && miembro(elemento, "id") == id) {
            return elemento;
        }
    }
    return nullptr;
}

// An ISO 8601 instant; one written without an offset is Ecuador's wall time, whatever the
// device's zone.
std::optional<QDateTime> instanteDe(const Json& valor) {
    if (!valor.is_string()) {
        return std::nullopt;
    }
    return leerInstanteIso(textoDeValor(valor), kDesfaseEcuador);
}

// The result is still labelled UTC but its clock reads Ecuador's wall time, so it serves only for
// taking the date and time out, not as an instant. For example, 02:30 UTC on 10 March becomes
// 21:30 on 9 March, and the day changes with it.
QDateTime enEcuador(const QDateTime& instante) {
    return instante.toUTC().addSecs(kDesfaseEcuador);
}

}  // namespace

AtencionDeLaConsulta atencionDeLaConsulta(const Json& ficha, const QString& consultaId,
                                          const QDateTime& ahora) {
    // An id that is not in the record leaves this null; its members then read as null too, and the
    // function ends up using `ahora`.
    const Json consulta = objetoConId(lista(ficha, "consultas"), aJson(consultaId));
    const Json& citaId = miembro(consulta, "citaId");
    std::optional<QDateTime> inicio;
    // Without this check a consultation with no appointment would look for a null id and could
    // take the start of an appointment that lacks one.
    if (!citaId.is_null()) {
        inicio = instanteDe(miembro(objetoConId(lista(ficha, "citas"), citaId), "inicio"));
    }
    if (inicio) {
        const QDateTime local = enEcuador(*inicio);
        return {claveDeDia(local.date()), local.time().toString(u"HH:mm")};
    }
    // Also reached when the appointment is not found or its start cannot be read, not only when
    // there is no appointment.
    const QDateTime instante = instanteDe(miembro(consulta, "creadaAt")).value_or(ahora);
    return {claveDeDia(enEcuador(instante).date()), std::nullopt};
}

// Without a key the specialty moves into the profession's place and the specialty stays empty, so
// it is not printed twice; with neither, a general wording is used. A key that nombreDeProfesion
// does not know is printed as it is.
ProfesionImpresa profesionImpresa(const std::optional<QString>& clave,
                                  const std::optional<QString>& especialidad) {
    if (!clave || clave->isEmpty()) {
        return {std::nullopt, especialidad.value_or(u"Profesional de la salud"_s)};
    }
    return {especialidad, nombreDeProfesion(*clave).value_or(*clave)};
}

// Goes through the checks without stopping at the first failure, so the user gets the messages
// together, each under the field it belongs to.
FieldErrors faltaParaCertificar(const DatosParaCertificar& datos) {
    const auto vacio = [](const QString& texto) {
        return texto.trimmed().isEmpty();
    };
    const bool reposo = datos.tipo == u"reposo";
    FieldErrors falta;
    if (reposo && !datos.puedeDarReposo) {
        falta.insert(u"tipo"_s,
                     u"El certificado de reposo lo emiten médicos, odontólogos y obstetrices. Tu "
                     u"especialidad puede dar la constancia de atención."_s);
    }
    // Asked for either type of certificate, but only of those who may order rest: for the others
    // profesionImpresa fills the profession from the specialty or the general wording.
    if (datos.puedeDarReposo && vacio(datos.profesion.value_or(QString()))) {
        falta.insert(u"profesion"_s, u"Falta tu profesión (en «Mis datos para recetas»)."_s);
    }
    if (vacio(datos.registroAcess)) {
        falta.insert(u"registroAcess"_s,
                     u"Falta tu número de registro del ACESS (en «Mis datos para recetas»)."_s);
    }
    if (vacio(datos.ciudad)) {
        falta.insert(u"ciudad"_s, u"Falta la ciudad donde se emite."_s);
    }
    if (vacio(datos.primerNombre)) {
        falta.insert(u"paciente.primerNombre"_s, u"Falta el primer nombre del paciente."_s);
    }
    if (vacio(datos.primerApellido)) {
        falta.insert(u"paciente.primerApellido"_s, u"Falta el primer apellido del paciente."_s);
    }
    const QString desde = datos.horaDesde.trimmed();
    const QString hasta = datos.horaHasta.trimmed();
    if (!hasta.isEmpty() && desde.isEmpty()) {
        falta.insert(u"horaDesde"_s, u"Si pones la hora de salida, pon también la de llegada."_s);
    }
    // Text comparison, which needs zero-padded hours: "09:30" sorts before "10:15", but "9:30"
    // would not. Equal times are rejected too. An arrival time on its own is accepted.
    if (!hasta.isEmpty() && !desde.isEmpty() && hasta <= desde) {
        falta.insert(u"horaHasta"_s,
                     u"La hora de salida tiene que ser después de la de llegada."_s);
    }
    // An attention certificate ends here, so rest fields left in its data cannot hold it back.
    if (!reposo) {
        return falta;
    }

    for (const auto& [campo, mensaje] : faltaEnDiagnosticos(datos.diagnosticos)) {
        falta.insert(campo, mensaje);
    }
    // Zero days and no days at all count as the same omission.
    if (datos.reposoDias.value_or(0) == 0) {
        falta.insert(u"reposoDias"_s, u"Faltan los días de reposo."_s);
    }
    if (vacio(datos.reposoTipo)) {
        falta.insert(u"reposoTipo"_s, u"Falta si el reposo es absoluto o relativo."_s);
    }
    if (vacio(datos.contingencia)) {
        falta.insert(u"contingencia"_s,
                     u"Falta el tipo de contingencia (enfermedad general, accidente de "
                     u"trabajo…)."_s);
    }
    const QString inicio = datos.reposoDesde.trimmed();
    const QString atencion = datos.fechaAtencion.trimmed();
    // One message at most comes out of this chain, and the 30-day window is checked before the
    // justification. Both ends are allowed: for an attention on 31 March the rest may start from 1
    // March to 30 April.
    if (inicio.isEmpty()) {
        falta.insert(u"reposoDesde"_s, u"Falta desde cuándo es el reposo."_s);
    } else if (inicio > sumarDias(atencion, 30)) {
        falta.insert(u"reposoDesde"_s,
                     u"El reposo no puede empezar más de 30 días después de la atención."_s);
    } else if (inicio < sumarDias(atencion, -30)) {
        falta.insert(u"reposoDesde"_s,
                     u"El reposo no puede empezar más de 30 días antes de la atención."_s);
    } else if (inicio < atencion && datos.justificacion.trimmed().size() < 10) {
        // A start before the attention but inside the window is accepted with a reason of at least
        // 10 characters after trimming. The message goes to the justification, since the date
        // itself is allowed.
        falta.insert(u"justificacion"_s,
                     u"El reposo empieza antes de la atención: explica por qué."_s);
    }
    return falta;
}

// Prescriber, patient and establishment come from the printed copy when it has them, and from the
// day's data otherwise, so later changes to the day's data do not alter what was printed.
Json vistaDeCertificado(const EntradaDeCertificado& entrada) {
    const Json& datos = entrada.datos;
    const bool reposo = entrada.tipo == u"reposo";
    const auto deImpreso = [&entrada](std::string_view clave) {
        return entrada.impreso ? miembro(*entrada.impreso, clave) : Json(nullptr);
    };
    const auto delDia = [&entrada](std::string_view clave) {
        return entrada.dia ? miembro(*entrada.dia, clave) : Json(nullptr);
    };
    // The data can hold rest fields while the type is another; they come out as null then.
    const auto soloReposo = [&](std::string_view clave) {
        return reposo ? miembro(datos, clave) : Json(nullptr);
    };

    Json fuente = deImpreso("prescriptor");
    if (fuente.is_null()) {
        fuente = delDia("prescriptor");
    }
    // Stops here because reading members of something that is not a map would give nulls and pass
    // for a prescriber with no data.
    if (!fuente.is_null() && !fuente.is_object()) {
        throw std::invalid_argument("«prescriptor» no es un mapa");
    }
    // Only an explicit false takes the permission away; a missing value, or no day data, leaves it
    // granted.
    const bool puedeDarReposo = delDia("puedeRecetar") != Json(false);
    const std::optional<QString> clave = noVacio(textoRecortado(miembro(fuente, "profesion")));
    const QString registro = textoRecortado(miembro(fuente, "registro"));

    Json prescriptor;
    // A printed prescriber already carries the profession as text, so it is not resolved again and
    // has no key to offer.
    if (!fuente.is_null() && entrada.impreso) {
        prescriptor = fuente;
        prescriptor["profesionClave"] = nullptr;
    } else if (!fuente.is_null()) {
        Json profesion;
        Json especialidad = miembro(fuente, "especialidad");
        // When this is false, the prescriber may order rest but has set no profession: it stays
        // null in the view and the specialty is shown as stored, while faltaParaCertificar asks a
        // draft for the profession.
        if (clave || !puedeDarReposo) {
            const ProfesionImpresa impresa =
                profesionImpresa(clave, noVacio(textoRecortado(especialidad)));
            profesion = aJson(impresa.profesion);
            especialidad = aJson(impresa.especialidad);
        }
        prescriptor = Json::object();
        prescriptor["nombre"] = miembro(fuente, "nombre");
        prescriptor["profesion"] = std::move(profesion);
        prescriptor["profesionClave"] = miembro(fuente, "profesion");
        prescriptor["especialidad"] = std::move(especialidad);
        prescriptor["registro"] = miembro(fuente, "registro");
        prescriptor["contacto"] = miembro(fuente, "contacto");
    }

    FieldErrors falta;
    if (entrada.estado == u"borrador" && entrada.dia) {
        const Json& identificacion = objeto(*entrada.dia, "identificacion");
        // The designated initializers must keep the order in which DatosParaCertificar declares
        // its fields, or this does not compile. The profession goes in as the stored value, not as
        // the text resolved for printing.
        falta = faltaParaCertificar({
            .tipo = entrada.tipo,
            .ciudad = campoDeTexto(datos, "ciudad"),
            .contingencia = campoDeTexto(datos, "contingencia"),
            .diagnosticos = mapasDe(miembro(datos, "diagnosticos")),
            .fechaAtencion = entrada.fechaAtencion,
            .horaDesde = campoDeTexto(datos, "horaDesde"),
            .horaHasta = campoDeTexto(datos, "horaHasta"),
            .justificacion = campoDeTexto(datos, "justificacion"),
            .primerNombre = textoRecortado(miembro(identificacion, "primerNombre")),
            .primerApellido = textoRecortado(miembro(identificacion, "primerApellido")),
            .profesion = clave,
            .puedeDarReposo = puedeDarReposo,
            .registroAcess = registro,
            .reposoDesde = campoDeTexto(datos, "reposoDesde"),
            .reposoDias = campoEntero(datos, "reposoDias"),
            .reposoTipo = campoDeTexto(datos, "reposoTipo"),
        });
    }

    // Starts as an empty array so that the view has a list even for an attention certificate or a
    // rest one without diagnoses; the two rest values stay null until set.
    Json diagnosticos = Json::array();
    Json reposoDias;
    Json reposoHasta;
    if (reposo) {
        if (const Json& propios = miembro(datos, "diagnosticos"); !propios.is_null()) {
            diagnosticos = propios;
        }
        const std::optional<qint64> dias = campoEntero(datos, "reposoDias");
        const QString desde = campoDeTexto(datos, "reposoDesde");
        if (dias) {
            reposoDias = *dias;
        }
        // A rest of n days ends on its n-th day; without days there is no end to print.
        if (dias && *dias > 0 && !desde.isEmpty()) {
            // The first day counts: 3 days from 10 March add 2 and end on 12 March.
            reposoHasta = aJson(sumarDias(desde, *dias - 1));
        }
    }

    Json paciente = deImpreso("paciente");
    // Only these four fields are copied from the day's patient; whatever else that map holds stays
    // out of the view.
    if (paciente.is_null() && delDia("paciente").is_object()) {
        const Json impreso = delDia("paciente");
        paciente = Json::object();
        for (const char* clavePaciente : {"nombre", "tipoDocumento", "documento", "edad"}) {
            paciente[clavePaciente] = miembro(impreso, clavePaciente);
        }
    }
    Json establecimiento = deImpreso("establecimiento");
    if (establecimiento.is_null()) {
        establecimiento = delDia("establecimiento");
    }

    // Each key is written for both types, with null where there is no value, so a reader can count
    // on the same set of keys.
    Json vista = Json::object();
    vista["id"] = aJson(entrada.id);
    vista["pacienteId"] = aJson(entrada.pacienteId);
    vista["consultaId"] = aJson(entrada.consultaId);
    vista["tipo"] = aJson(entrada.tipo);
    vista["estado"] = aJson(entrada.estado);
    vista["revision"] = entrada.revision;
    vista["esMio"] = true;
    vista["numero"] = aJson(entrada.numero);
    vista["emitidoAt"] = aJson(entrada.emitidoAt);
    vista["emitidoAnotadoAt"] = nullptr;
    vista["fechaAtencion"] = aJson(entrada.fechaAtencion);
    for (const char* campo :
         {"ciudad", "destinatario", "horaDesde", "horaHasta", "observaciones"}) {
        vista[campo] = miembro(datos, campo);
    }
    vista["diagnosticos"] = std::move(diagnosticos);
    vista["reposoDias"] = std::move(reposoDias);
    vista["reposoDesde"] = soloReposo("reposoDesde");
    vista["reposoHasta"] = std::move(reposoHasta);
    vista["reposoTipo"] = soloReposo("reposoTipo");
    vista["contingencia"] = soloReposo("contingencia");
    vista["justificacion"] = soloReposo("justificacion");
    vista["paciente"] = std::move(paciente);
    vista["prescriptor"] = std::move(prescriptor);
    vista["establecimiento"] = std::move(establecimiento);
    vista["firma"] = nullptr;
    vista["anulado"] = nullptr;
    vista["falta"] = faltaComoJson(falta);
    vista["sinSubir"] = true;
    return vista;
}
