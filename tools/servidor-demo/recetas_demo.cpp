/*
 * Creates, saves, issues and annuls prescriptions held as JSON documents, each mirrored by a row
 * in the patient's file. A draft carries its own copies of the patient, the allergies and the
 * prescriber, plus a `falta` object with what is missing; these are refreshed at each write for as
 * long as the patient's file can be found. Calls inherited from the base come first and give back
 * either a finished refusal or the loaded draft and file. Saving and issuing store the patient's
 * file before the prescription, and both raise the revision by one.
 */
#include "recetas_demo.h"

#include "datos_demo.h"
#include "emitidos_demo.h"

#include <QDate>
#include <QDateTime>
#include <QRegularExpression>
#include <QString>
#include <QStringList>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdint>
#include <string_view>
#include <vector>

namespace {

using Json = nlohmann::ordered_json;

// The messages of what a draft lacks, as the panel words them when it works without a
// connection, so that both read the same.
constexpr const char* kFaltanAlergias =
    "Pregunta por las alergias y regístralas (o marca «No presenta»).";
constexpr const char* kFaltaCiudad = "Falta la ciudad donde se emite.";
constexpr const char* kFaltaMedicamento = "Falta al menos un medicamento.";
constexpr const char* kFaltaVigencia = "Falta la vigencia: cuántos días vale la receta.";
constexpr const char* kFaltanSignosDeAlarma =
    "Faltan los signos de alarma: cuándo volver o ir a emergencias.";

// The days an antimicrobial's prescription is valid, whatever the draft said.
constexpr std::int64_t kVigenciaAntimicrobiana = 3;

// The medicines that make a line antimicrobial, by their generic name.
constexpr std::string_view kAntimicrobianos[] = {"amoxicilina", "azitromicina", "cefalexina",
                                                 "ciprofloxacino"};

// What a save may change, and what each takes besides null; the rest (state, number, revision,
// patient, prescriber) is the server's.
constexpr GuardableDemo kGuardablesDeReceta[] = {
    {"ciudad", TipoGuardable::texto},
    {"pesoKg", TipoGuardable::numero},
    {"diagnosticos", TipoGuardable::listaDeMapas},
    {"medicamentos", TipoGuardable::listaDeMapas},
    {"indicaciones", TipoGuardable::texto},
    {"signosAlarma", TipoGuardable::texto},
    {"vigenciaDias", TipoGuardable::entero},
};

// By whole words of the generic name: "Amoxicilina + ácido clavulánico" is one.
bool esAntimicrobianoDemo(const QString& dci) {
    // Static, so the pattern is built on the first call and reused afterwards.
    static const QRegularExpression kSeparador(QStringLiteral("[^a-z]+"));
    // Whole words are compared, so a longer word that merely contains a listed name does not
    // match. Empty pieces, as left by a separator at either end, are dropped.
    const QStringList palabras = plegadoDemo(dci).split(kSeparador, Qt::SkipEmptyParts);
    return std::any_of(palabras.begin(), palabras.end(), [](const QString& palabra) {
        return std::find(std::begin(kAntimicrobianos), std::end(kAntimicrobianos),
                         palabra.toStdString()) != std::end(kAntimicrobianos);
    });
}

// The file's active allergies, the severe ones first, and its allergy status.
Json alergiasDeReceta(const Json& ficha) {
    std::vector<Json> activas;
    const Json alergias = miembroDeDocumento(ficha, "alergias");
    for (const Json& alergia : alergias.is_array() ? alergias : Json::array()) {
        // Only an explicit false leaves an allergy out: one with no "activa" member, or with null
        // there, counts as active.
        if (alergia.is_object() && alergia.value("activa", Json()) != Json(false)) {
            activas.push_back(alergia);
        }
    }
    const auto grave = [](const Json& a) {
        return a.value("gravedad", Json()) == Json("grave");
    };
    // The stable form keeps the file's order within each group: a, B (grave), c, D (grave) comes
    // out as B, D, a, c.
    std::stable_partition(activas.begin(), activas.end(), grave);
    Json lista = Json::array();
    for (const Json& alergia : activas) {
        lista.push_back(textoDeDocumento(alergia, "sustancia").toStdString() +
                        (grave(alergia) ? " (grave)" : ""));
    }
    // An empty status is written as "desconocido", which faltaDeReceta() reports as something
    // still to be asked.
    const QString estado =
        textoDeDocumento(miembroDeDocumento(ficha, "paciente"), "alergiasEstado");
    return {{"lista", std::move(lista)},
            {"estado", estado.isEmpty() ? std::string("desconocido") : estado.toStdString()}};
}

// Reads the flag that guardar() puts on each line and does not look at the medicine's name.
// Anything other than an array counts as having none. The lines must be JSON objects, since
// value() throws on other types.
bool llevaAntimicrobianoDemo(const Json& medicamentos) {
    return medicamentos.is_array() &&
           std::any_of(medicamentos.begin(), medicamentos.end(), [](const Json& m) {
               return m.value("antimicrobiano", Json()) == Json(true);
           });
}

// What the draft still lacks, in the order the editor shows it.
Json faltaDeReceta(const Json& receta) {
    // Stays an empty object when nothing is lacking, which is what emitir() tests. Otherwise it
    // goes out unchanged as the field errors of the 400 answer, so its keys are field names.
    Json falta = Json::object();
    const QString alergias = textoDeDocumento(miembroDeDocumento(receta, "alergias"), "estado");
    if (alergias.isEmpty() || alergias == u"desconocido") {
        falta["paciente.alergias"] = kFaltanAlergias;
    }
    if (textoDeDocumento(receta, "ciudad").isEmpty()) {
        falta["ciudad"] = kFaltaCiudad;
    }
    const Json medicamentos = miembroDeDocumento(receta, "medicamentos");
    if (!medicamentos.is_array() || medicamentos.empty()) {
        falta["medicamentos"] = kFaltaMedicamento;
    }
    // An antimicrobial's prescription is valid for a fixed few days.
    const Json vigencia = miembroDeDocumento(receta, "vigenciaDias");
    // With an antimicrobial line the draft's own days are not asked for, because emitir() replaces
    // them. Without one they must be a positive integer: null, 0, -5 and 7.5 all count as missing.
    if (!llevaAntimicrobianoDemo(medicamentos) &&
        !(vigencia.is_number_integer() && vigencia.get<std::int64_t>() > 0)) {
        falta["vigenciaDias"] = kFaltaVigencia;
    }
    if (textoDeDocumento(receta, "signosAlarma").isEmpty()) {
        falta["signosAlarma"] = kFaltanSignosDeAlarma;
    }
    return falta;
}

// The day data of a draft taken anew from the patient's file and the prescriber data, and what
// it lacks after that.
void alDiaDeReceta(Json& receta, const Json& ficha, const Json& misDatos) {
    const Json consulta =
        consultaDeLaFicha(ficha, textoDeDocumento(receta, "consultaId").toStdString());
    receta["paciente"] = pacienteImpreso(miembroDeDocumento(ficha, "paciente"));
    receta["alergias"] = alergiasDeReceta(ficha);
    receta["prescriptor"] = prescriptorImpreso(misDatos, consulta);
    // This goes last because it reads the "alergias" written two steps above; run earlier, it
    // would judge the previous allergy status.
    receta["falta"] = faltaDeReceta(receta);
}

// The medicines' names, as the file's rows list them.
Json nombresDeReceta(const Json& medicamentos) {
    Json nombres = Json::array();
    // A medicine with an empty name still adds an entry, so the row's list keeps the length and
    // order of the prescription's lines. Anything but an array gives an empty list.
    for (const Json& medicamento : medicamentos.is_array() ? medicamentos : Json::array()) {
        nombres.push_back(textoDeDocumento(medicamento, "dci").toStdString());
    }
    return nombres;
}

// The weight of a consultation's vital signs ("67,5"); null when it holds none.
Json pesoDeReceta(const Json& consulta) {
    QString texto = textoDeDocumento(miembroDeDocumento(consulta, "signos"), "peso");
    texto.replace(u',', u'.');
    bool leido = false;
    const double kilos = texto.toDouble(&leido);
    // Both bounds are exclusive: 399.9 is kept, while 0 and 400 give null, just as unreadable text
    // does.
    return leido && kilos > 0 && kilos < 400 ? Json(kilos) : Json(nullptr);
}

// Shared by guardar() and emitir(), so both word these two refusals alike.
constexpr NegativasDeBorrador kNegativasDeLaReceta{
    .yaNoEsBorrador = "Esta receta ya se emitió o se anuló: lo que falte va en una receta nueva.",
    .guardadoEnOtroLado = "Esta receta se guardó en otra ventana o en otro aparato."};

}  // namespace

// Builds a draft at revision 1 together with its row, and leaves storing both to darDeAlta().
// "consultaId" and "id" may be absent or null, but any other type than a string is refused before
// pedirAlta() receives them. City and validity start from `ultimaCiudad` and `ultimaVigencia` of
// the prescriber data when these have the right type, and as null otherwise.
RespuestaDemo RecetasDemo::crear(const std::string& pacienteId, const std::string& cuerpo) {
    const Json dato = cuerpoDeLaPeticion(cuerpo);
    if (!dato.is_object()) {
        return invalidaDemo();
    }
    const Json consultaId = dato.value("consultaId", Json());
    const Json pedido = dato.value("id", Json());
    if (!(consultaId.is_null() || consultaId.is_string()) ||
        !(pedido.is_null() || pedido.is_string())) {
        return invalidaDemo();
    }
    Alta alta = pedirAlta(pacienteId, consultaId, pedido);
    // A filled `respuesta` already settles the request. The id, consultation and file in `alta`
    // are used only past this point.
    if (alta.respuesta) {
        return *alta.respuesta;
    }
    const std::string& id = alta.id;
    const Json& consulta = alta.consulta;
    const Json& datosDeLaFicha = alta.ficha["data"];
    const Json misDatos = misDatosDemo(datos_);
    const Json diagnosticos = miembroDeDocumento(consulta, "diagnosticosCie");
    const Json ciudad = miembroDeDocumento(misDatos, "ultimaCiudad");
    const Json vigencia = miembroDeDocumento(misDatos, "ultimaVigencia");
    // Taken once, so that the prescription and its row carry the same instant.
    const std::string creadaAt = ahoraConZona();
    Json receta = {{"id", id},
                   {"pacienteId", pacienteId},
                   {"consultaId", consultaId},
                   {"estado", "borrador"},
                   {"revision", 1},
                   {"esMia", true},
                   {"numero", nullptr},
                   {"emitidaAt", nullptr},
                   {"ciudad", ciudad.is_string() ? ciudad : Json(nullptr)},
                   {"pesoKg", pesoDeReceta(consulta)},
                   {"diagnosticos", diagnosticos.is_array() ? diagnosticos : Json::array()},
                   {"medicamentos", Json::array()},
                   {"indicaciones", nullptr},
                   {"signosAlarma", nullptr},
                   {"vigenciaDias", vigencia.is_number_integer() ? vigencia : Json(nullptr)},
                   {"validaHasta", nullptr},
                   {"firma", nullptr},
                   {"anulada", nullptr},
                   {"creadaAt", creadaAt}};
    // This has to run before the row is built: the row copies the prescriber's name, which is
    // written into the draft here.
    alDiaDeReceta(receta, datosDeLaFicha, misDatos);
    const Json fila = {{"id", id},
                       {"consultaId", consultaId},
                       {"estado", "borrador"},
                       {"profesional", receta["prescriptor"]["nombre"]},
                       {"numero", nullptr},
                       {"emitidaAt", nullptr},
                       {"creadaAt", creadaAt},
                       {"vigenciaDias", receta["vigenciaDias"]},
                       {"medicamentos", Json::array()},
                       {"firmaModo", nullptr},
                       {"motivoAnulacion", nullptr}};
    return darDeAlta(alta, pacienteId, receta, fila);
}

// Stores an edit of a draft in three steps: the base checks the request and hands over the draft,
// the antimicrobial flags are worked out again, and the day data and `falta` are refreshed from
// the patient's file if there is one. The row in that file follows the new validity and medicines.
RespuestaDemo RecetasDemo::guardar(const std::string& id, const std::string& cuerpo) {
    SobreElBorrador pedido =
        pedirSobreElBorrador(id, cuerpo, kGuardablesDeReceta, kNegativasDeLaReceta);
    if (pedido.negativa) {
        return *pedido.negativa;
    }
    DocumentoYFicha& leido = pedido.leido;
    Json& guardada = leido.documento;
    // Null is an accepted value for this field, so a cleared list is turned back into an empty
    // array before the loop and the row use it.
    if (guardada["medicamentos"].is_null()) {
        guardada["medicamentos"] = Json::array();
    }
    // The flags are settled before `falta` is worked out below, since they decide whether the
    // validity is required.
    for (Json& medicamento : guardada["medicamentos"]) {
        // A line already marked true keeps the mark whatever its name. Otherwise the name decides,
        // so a false sent along with "Amoxicilina" is stored as true.
        medicamento["antimicrobiano"] = medicamento.value("antimicrobiano", Json()) == Json(true) ||
                                        esAntimicrobianoDemo(textoDeDocumento(medicamento, "dci"));
    }
    guardada["revision"] = pedido.revision + 1;

    const Json misDatos = misDatosDemo(datos_);
    if (!leido.filas()) {
        // Without its file the draft keeps the day data it has.
        guardada["falta"] = faltaDeReceta(guardada);
    } else {
        alDiaDeReceta(guardada, leido.ficha["data"], misDatos);
        // The file is written back only when it holds a row for this draft; the prescription
        // itself is stored either way.
        if (Json* fila = leido.fila(id)) {
            (*fila)["vigenciaDias"] = guardada["vigenciaDias"];
            (*fila)["medicamentos"] = nombresDeReceta(guardada["medicamentos"]);
            datos_.guardar(rutaDeFichaDemo(leido.pacienteId), leido.ficha.dump());
        }
    }
    return guardarDocumento(id, guardada);
}

// Issues a draft: it refreshes the day data, refuses if something is lacking, and only then takes
// a number and fixes the dates. The state, number, issue time and validity go into both the
// prescription and its row.
RespuestaDemo RecetasDemo::emitir(const std::string& id, const std::string& cuerpo) {
    SobreElBorrador pedido = pedirSobreElBorrador(id, cuerpo, {}, kNegativasDeLaReceta);
    if (pedido.negativa) {
        return *pedido.negativa;
    }
    DocumentoYFicha& leido = pedido.leido;
    Json& receta = leido.documento;
    const std::int64_t revision = pedido.revision;
    // What is printed is what the file and the prescriber data say now.
    if (leido.filas()) {
        alDiaDeReceta(receta, leido.ficha["data"], misDatosDemo(datos_));
    } else {
        receta["falta"] = faltaDeReceta(receta);
    }
    // Leaving here, before siguienteNumero(), means that an incomplete draft uses up no number.
    // The data refreshed above is not stored in that case either.
    if (!receta["falta"].empty()) {
        return respuestaJson(400, {{"message", "A la receta le falta información para emitirla."},
                                   {"errors", receta["falta"]}});
    }

    std::int64_t vigencia = kVigenciaAntimicrobiana;
    // The check of `falta` has already established a positive integer here when no line is
    // antimicrobial, so get() does not meet a null. With such a line the draft's own days are
    // ignored: 30 becomes 3.
    if (!llevaAntimicrobianoDemo(receta["medicamentos"])) {
        vigencia = receta["vigenciaDias"].get<std::int64_t>();
    }
    const std::string numero = siguienteNumero();
    const std::string emitidaAt = ahoraConZona();
    receta["estado"] = "emitida";
    receta["numero"] = numero;
    receta["emitidaAt"] = emitidaAt;
    receta["vigenciaDias"] = vigencia;
    // Counted from today's local date, with month ends carried over: 3 days from 30 January give 2
    // February.
    receta["validaHasta"] =
        QDate::currentDate().addDays(vigencia).toString(Qt::ISODate).toStdString();
    receta["revision"] = revision + 1;
    receta["falta"] = Json::object();
    if (Json* fila = leido.fila(id)) {
        (*fila)["estado"] = "emitida";
        (*fila)["numero"] = numero;
        (*fila)["emitidaAt"] = emitidaAt;
        (*fila)["vigenciaDias"] = vigencia;
        datos_.guardar(rutaDeFichaDemo(leido.pacienteId), leido.ficha.dump());
    }
    return guardarDocumento(id, receta);
}

// The work is done by anularDocumento(); this only supplies the state names, the date member and
// the messages that belong to prescriptions.
RespuestaDemo RecetasDemo::anular(const std::string& id, const std::string& cuerpo) {
    return anularDocumento(id, cuerpo,
                           {.emitido = "emitida",
                            .anulado = "anulada",
                            .anuladoAt = "anuladaAt",
                            .yaAnulado = "Esta receta ya está anulada.",
                            .faltaMotivo = "Escribe por qué anulas la receta."});
}
