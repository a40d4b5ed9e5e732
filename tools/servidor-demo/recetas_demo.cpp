#include "recetas_demo.h"

#include "datos_demo.h"

#include <QDate>
#include <QDateTime>
#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdint>
#include <string_view>
#include <vector>

namespace {

using Json = nlohmann::ordered_json;

constexpr std::string_view kPacientesDeReceta = "/api/admin/historia/pacientes/";
constexpr std::string_view kRecetasDemo = "/api/admin/historia/recetas/";
constexpr const char* kMisDatosDeReceta = "/api/admin/historia/mis-datos-de-receta";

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

// The sample PDF that stands for every prescription's, and for its signed copy.
constexpr const char* kPdfDeMuestra = "/archivos/c-101/receta.pdf";

// The medicines that make a line antimicrobial, by their generic name.
constexpr std::string_view kAntimicrobianos[] = {"amoxicilina", "azitromicina", "cefalexina",
                                                 "ciprofloxacino"};

enum class TipoGuardable { texto, numero, entero, listaDeMapas };

// What a save may change, and what each takes besides null; the rest (state, number, revision,
// patient, prescriber) is the server's.
constexpr struct {
    const char* clave;
    TipoGuardable tipo;
} kGuardablesDeReceta[] = {
    {"ciudad", TipoGuardable::texto},
    {"pesoKg", TipoGuardable::numero},
    {"diagnosticos", TipoGuardable::listaDeMapas},
    {"medicamentos", TipoGuardable::listaDeMapas},
    {"indicaciones", TipoGuardable::texto},
    {"signosAlarma", TipoGuardable::texto},
    {"vigenciaDias", TipoGuardable::entero},
};

bool valeComo(const Json& valor, TipoGuardable tipo) {
    switch (tipo) {
        case TipoGuardable::texto:
            return valor.is_null() || valor.is_string();
        case TipoGuardable::numero:
            return valor.is_null() || valor.is_number();
        case TipoGuardable::entero:
            return valor.is_null() || valor.is_number_integer();
        case TipoGuardable::listaDeMapas:
            return valor.is_null() ||
                   (valor.is_array() && std::all_of(valor.begin(), valor.end(),
                                                    [](const Json& v) { return v.is_object(); }));
    }
    return false;
}

Json leerJsonDeReceta(const DatosDemo& datos, const std::string& ruta) {
    const std::optional<std::string> texto = datos.leer(ruta);
    if (!texto) {
        return nullptr;
    }
    const Json json = Json::parse(*texto, nullptr, false);
    return json.is_discarded() ? Json(nullptr) : json;
}

Json miembroDeReceta(const Json& objeto, const char* clave) {
    return objeto.is_object() ? objeto.value(clave, Json()) : Json();
}

// The member's text, trimmed; empty when it is not one.
QString textoDeReceta(const Json& objeto, const char* clave) {
    const Json valor = miembroDeReceta(objeto, clave);
    return valor.is_string() ? QString::fromStdString(valor.get<std::string>()).trimmed()
                             : QString();
}

// Null for the empty text.
Json textoONulo(const QString& texto) {
    return texto.isEmpty() ? Json(nullptr) : Json(texto.toStdString());
}

std::string rutaDeFichaDeReceta(const std::string& pacienteId) {
    return std::string(kPacientesDeReceta) + pacienteId;
}

std::string rutaDeReceta(const std::string& id) {
    return std::string(kRecetasDemo) + id;
}

// The prescription rows of a stored file, made a list when they are not one; none when the
// file has no "data" object.
Json* recetasDeLaFicha(Json& ficha) {
    if (!ficha.is_object() || !ficha.contains("data") || !ficha["data"].is_object()) {
        return nullptr;
    }
    Json& recetas = ficha["data"]["recetas"];
    if (!recetas.is_array()) {
        recetas = Json::array();
    }
    return &recetas;
}

Json::iterator conIdDeReceta(Json& lista, const std::string& id) {
    return std::find_if(lista.begin(), lista.end(), [&](const Json& elemento) {
        return elemento.is_object() && elemento.value("id", Json()) == Json(id);
    });
}

// The local time now with its offset, as the files' instants are written.
std::string ahoraDeReceta() {
    const QDateTime ahora = QDateTime::currentDateTime();
    return ahora.toOffsetFromUtc(ahora.offsetFromUtc()).toString(Qt::ISODate).toStdString();
}

// Lower case without accents.
QString plegadoDeReceta(const QString& texto) {
    QString plegado;
    for (const QChar c : texto.normalized(QString::NormalizationForm_D)) {
        if (c.category() != QChar::Mark_NonSpacing) {
            plegado += c.toLower();
        }
    }
    return plegado;
}

// By whole words of the generic name: "Amoxicilina + ácido clavulánico" is one.
bool esAntimicrobianoDemo(const QString& dci) {
    static const QRegularExpression kSeparador(QStringLiteral("[^a-z]+"));
    const QStringList palabras = plegadoDeReceta(dci).split(kSeparador, Qt::SkipEmptyParts);
    return std::any_of(palabras.begin(), palabras.end(), [](const QString& palabra) {
        return std::find(std::begin(kAntimicrobianos), std::end(kAntimicrobianos),
                         palabra.toStdString()) != std::end(kAntimicrobianos);
    });
}

std::string plural(qint64 n, const char* uno, const char* varios) {
    return std::to_string(n) + ' ' + (n == 1 ? uno : varios);
}

// "8 meses", "3 años 2 meses", "42 años" from a yyyy-MM-dd birth date; empty when there is none
// or it is after today.
std::string edadDeReceta(const QString& nacimiento) {
    const QDate dia = QDate::fromString(nacimiento, Qt::ISODate);
    const QDate hoy = QDate::currentDate();
    if (!dia.isValid() || dia > hoy) {
        return {};
    }
    const int meses = (hoy.year() - dia.year()) * 12 + hoy.month() - dia.month() -
                      (hoy.day() < dia.day() ? 1 : 0);
    if (meses < 1) {
        return plural(dia.daysTo(hoy), "día", "días");
    }
    if (meses < 12) {
        return plural(meses, "mes", "meses");
    }
    std::string edad = plural(meses / 12, "año", "años");
    // Months still matter for a small child.
    if (meses / 12 < 5 && meses % 12 > 0) {
        edad += ' ' + plural(meses % 12, "mes", "meses");
    }
    return edad;
}

// The patient as the prescription prints it: the official name (surnames first, upper case).
Json pacienteDeReceta(const Json& paciente) {
    QStringList partes;
    for (const char* clave :
         {"primerApellido", "segundoApellido", "primerNombre", "segundoNombre"}) {
        partes << textoDeReceta(paciente, clave);
    }
    const bool oficial = !partes[0].isEmpty() && !partes[2].isEmpty();
    partes.removeAll(QString());
    const QString nombre = oficial ? partes.join(u' ') : textoDeReceta(paciente, "nombre");
    const QString tipo = textoDeReceta(paciente, "tipoDocumento");
    QString sexo = textoDeReceta(paciente, "sexo");
    if (!sexo.isEmpty()) {
        sexo[0] = sexo[0].toUpper();
    }
    return {{"nombre", nombre.toUpper().toStdString()},
            {"tipoDocumento", tipo.isEmpty() ? std::string("cedula") : tipo.toStdString()},
            {"documento", textoDeReceta(paciente, "cedula").toStdString()},
            {"edad", edadDeReceta(textoDeReceta(paciente, "fechaNacimiento"))},
            {"sexo", textoONulo(sexo)}};
}

// The file's active allergies, the severe ones first, and its allergy status.
Json alergiasDeReceta(const Json& ficha) {
    std::vector<Json> activas;
    const Json alergias = miembroDeReceta(ficha, "alergias");
    for (const Json& alergia : alergias.is_array() ? alergias : Json::array()) {
        if (alergia.is_object() && alergia.value("activa", Json()) != Json(false)) {
            activas.push_back(alergia);
        }
    }
    const auto grave = [](const Json& a) {
        return a.value("gravedad", Json()) == Json("grave");
    };
    std::stable_partition(activas.begin(), activas.end(), grave);
    Json lista = Json::array();
    for (const Json& alergia : activas) {
        lista.push_back(textoDeReceta(alergia, "sustancia").toStdString() +
                        (grave(alergia) ? " (grave)" : ""));
    }
    const QString estado = textoDeReceta(miembroDeReceta(ficha, "paciente"), "alergiasEstado");
    return {{"lista", std::move(lista)},
            {"estado", estado.isEmpty() ? std::string("desconocido") : estado.toStdString()}};
}

QString nombreDeProfesionDemo(const QString& clave) {
    if (clave == u"medico") {
        return QStringLiteral("Medicina general");
    }
    if (clave == u"medico_especialista") {
        return QStringLiteral("Medicina especializada");
    }
    if (clave == u"odontologo") {
        return QStringLiteral("Odontología");
    }
    if (clave == u"obstetriz") {
        return QStringLiteral("Obstetricia");
    }
    return {};
}

// The prescriber as printed: the speciality only when it says more than the profession.
Json prescriptorDeReceta(const Json& misDatos, const Json& consulta) {
    const QString clave = textoDeReceta(misDatos, "profesion");
    const QString profesion = nombreDeProfesionDemo(clave);
    QStringList candidatas{textoDeReceta(consulta, "especialidad")};
    const Json especialidades = miembroDeReceta(misDatos, "especialidades");
    for (const Json& especialidad : especialidades.is_array() ? especialidades : Json::array()) {
        if (especialidad.is_string()) {
            candidatas << QString::fromStdString(especialidad.get<std::string>()).trimmed();
        }
    }
    QString especialidad;
    for (const QString& candidata : candidatas) {
        const QString llana = plegadoDeReceta(candidata);
        if (!candidata.isEmpty() && llana != plegadoDeReceta(profesion) &&
            llana != u"medicina general") {
            especialidad = candidata;
            break;
        }
    }
    return {{"nombre", textoDeReceta(misDatos, "nombre").toStdString()},
            {"profesion", textoONulo(profesion)},
            {"profesionClave", textoONulo(clave)},
            {"especialidad", textoONulo(especialidad)},
            {"registro", textoONulo(textoDeReceta(misDatos, "registroAcess"))},
            {"contacto", textoONulo(textoDeReceta(misDatos, "contactoReceta"))}};
}

Json consultaDeReceta(const Json& ficha, const std::string& consultaId) {
    const Json consultas = miembroDeReceta(ficha, "consultas");
    for (const Json& consulta : consultas.is_array() ? consultas : Json::array()) {
        if (consulta.is_object() && consulta.value("id", Json()) == Json(consultaId)) {
            return consulta;
        }
    }
    return nullptr;
}

bool llevaAntimicrobianoDemo(const Json& medicamentos) {
    return medicamentos.is_array() &&
           std::any_of(medicamentos.begin(), medicamentos.end(), [](const Json& m) {
               return m.value("antimicrobiano", Json()) == Json(true);
           });
}

// What the draft still lacks, in the order the editor shows it.
Json faltaDeReceta(const Json& receta) {
    Json falta = Json::object();
    const QString alergias = textoDeReceta(miembroDeReceta(receta, "alergias"), "estado");
    if (alergias.isEmpty() || alergias == u"desconocido") {
        falta["paciente.alergias"] = kFaltanAlergias;
    }
    if (textoDeReceta(receta, "ciudad").isEmpty()) {
        falta["ciudad"] = kFaltaCiudad;
    }
    const Json medicamentos = miembroDeReceta(receta, "medicamentos");
    if (!medicamentos.is_array() || medicamentos.empty()) {
        falta["medicamentos"] = kFaltaMedicamento;
    }
    // An antimicrobial's prescription is valid for a fixed few days.
    const Json vigencia = miembroDeReceta(receta, "vigenciaDias");
    if (!llevaAntimicrobianoDemo(medicamentos) &&
        !(vigencia.is_number_integer() && vigencia.get<std::int64_t>() > 0)) {
        falta["vigenciaDias"] = kFaltaVigencia;
    }
    if (textoDeReceta(receta, "signosAlarma").isEmpty()) {
        falta["signosAlarma"] = kFaltanSignosDeAlarma;
    }
    return falta;
}

// The day data of a draft taken anew from the patient's file and the prescriber data, and what
// it lacks after that.
void alDiaDeReceta(Json& receta, const Json& ficha, const Json& misDatos) {
    const Json consulta =
        consultaDeReceta(ficha, textoDeReceta(receta, "consultaId").toStdString());
    receta["paciente"] = pacienteDeReceta(miembroDeReceta(ficha, "paciente"));
    receta["alergias"] = alergiasDeReceta(ficha);
    receta["prescriptor"] = prescriptorDeReceta(misDatos, consulta);
    receta["falta"] = faltaDeReceta(receta);
}

// The medicines' names, as the file's rows list them.
Json nombresDeReceta(const Json& medicamentos) {
    Json nombres = Json::array();
    for (const Json& medicamento : medicamentos.is_array() ? medicamentos : Json::array()) {
        nombres.push_back(textoDeReceta(medicamento, "dci").toStdString());
    }
    return nombres;
}

// The weight of a consultation's vital signs ("67,5"); null when it holds none.
Json pesoDeReceta(const Json& consulta) {
    QString texto = textoDeReceta(miembroDeReceta(consulta, "signos"), "peso");
    texto.replace(u',', u'.');
    bool leido = false;
    const double kilos = texto.toDouble(&leido);
    return leido && kilos > 0 && kilos < 400 ? Json(kilos) : Json(nullptr);
}

RespuestaDemo invalidaDeReceta() {
    return respuestaDeError(400, "La petición contiene datos inválidos.");
}

RespuestaDemo noExisteLaReceta() {
    return respuestaDeError(404, "El recurso solicitado no existe.");
}

RespuestaDemo yaNoEsBorrador() {
    return respuestaDeError(
        403, "Esta receta ya se emitió o se anuló: lo que falte va en una receta nueva.");
}

RespuestaDemo guardadaEnOtroLado() {
    return respuestaDeError(409, "Esta receta se guardó en otra ventana o en otro aparato.");
}

// The id of a path ".../recetas/<id><final>"; none for any other path.
std::optional<std::string> idDeRecetaCon(const std::string& ruta, std::string_view final) {
    if (!ruta.starts_with(kRecetasDemo) || !ruta.ends_with(final) ||
        ruta.size() <= kRecetasDemo.size() + final.size()) {
        return std::nullopt;
    }
    std::string id =
        ruta.substr(kRecetasDemo.size(), ruta.size() - kRecetasDemo.size() - final.size());
    if (id.find('/') != std::string::npos) {
        return std::nullopt;
    }
    return id;
}

std::int64_t revisionDeReceta(const Json& receta) {
    const Json valor = receta.value("revision", Json(1));
    return valor.is_number_integer() ? valor.get<std::int64_t>() : 1;
}

}  // namespace

std::optional<RespuestaDemo> RecetasDemo::atender(const std::string& metodo,
                                                  const std::string& ruta,
                                                  const std::string& cuerpo) {
    constexpr std::string_view kFinal = "/recetas";
    if (metodo == "POST" && ruta.starts_with(kPacientesDeReceta) && ruta.ends_with(kFinal) &&
        ruta.size() > kPacientesDeReceta.size() + kFinal.size()) {
        const std::string paciente = ruta.substr(
            kPacientesDeReceta.size(), ruta.size() - kPacientesDeReceta.size() - kFinal.size());
        if (paciente.find('/') == std::string::npos) {
            const std::lock_guard lock(mutex_);
            return crear(paciente, cuerpo);
        }
    }
    if (metodo == "PUT" && ruta.starts_with(kRecetasDemo) && ruta.size() > kRecetasDemo.size() &&
        ruta.find('/', kRecetasDemo.size()) == std::string::npos) {
        const std::lock_guard lock(mutex_);
        return guardar(ruta.substr(kRecetasDemo.size()), cuerpo);
    }
    if (metodo == "POST") {
        if (const auto id = idDeRecetaCon(ruta, "/emitir")) {
            const std::lock_guard lock(mutex_);
            return emitir(*id, cuerpo);
        }
        if (const auto id = idDeRecetaCon(ruta, "/anular")) {
            const std::lock_guard lock(mutex_);
            return anular(*id, cuerpo);
        }
    }
    return std::nullopt;
}

std::optional<RespuestaDemo> RecetasDemo::pdf(const std::string& ruta, bool firmada) {
    const std::optional<std::string> id = idDeRecetaCon(ruta, "/pdf");
    if (!id) {
        return std::nullopt;
    }
    const std::lock_guard lock(mutex_);
    const Json receta = miembroDeReceta(leerJsonDeReceta(datos_, rutaDeReceta(*id)), "data");
    if (!receta.is_object()) {
        return noExisteLaReceta();
    }
    // A draft has no number yet, so nothing to print.
    if (textoDeReceta(receta, "estado") == u"borrador") {
        return respuestaDeError(409,
                                "La receta todavía es un borrador: emítela para tener su PDF.");
    }
    if (firmada && !miembroDeReceta(receta, "firma").is_object()) {
        return respuestaDeError(404, "Esta receta todavía no tiene una copia firmada.");
    }
    const std::optional<std::string> bytes = datos_.leerArchivoDeChat(kPdfDeMuestra);
    if (!bytes) {
        return noExisteLaReceta();
    }
    return RespuestaDemo{200, *bytes, "application/pdf"};
}

RespuestaDemo RecetasDemo::crear(const std::string& pacienteId, const std::string& cuerpo) {
    const Json dato = Json::parse(cuerpo.empty() ? std::string("{}") : cuerpo, nullptr, false);
    if (!dato.is_object()) {
        return invalidaDeReceta();
    }
    const Json consultaId = dato.value("consultaId", Json());
    const Json pedido = dato.value("id", Json());
    if (!(consultaId.is_null() || consultaId.is_string()) ||
        !(pedido.is_null() || pedido.is_string())) {
        return invalidaDeReceta();
    }
    Json ficha = leerJsonDeReceta(datos_, rutaDeFichaDeReceta(pacienteId));
    Json* recetas = recetasDeLaFicha(ficha);
    if (!recetas) {
        return noExisteLaReceta();
    }
    std::string id = pedido.is_string() ? pedido.get<std::string>() : std::string();
    if (id.empty()) {
        id = QUuid::createUuid().toString(QUuid::WithoutBraces).toStdString();
    }
    if (id.find('/') != std::string::npos || !DatosDemo::rutaSegura('/' + id)) {
        return invalidaDeReceta();
    }
    const Json respuesta = {{"data", {{"id", id}}}};
    // The same id again is the same prescription: a repeated upload makes no second one.
    if (datos_.leer(rutaDeReceta(id))) {
        return respuestaJson(200, respuesta);
    }
    const Json& datosDeLaFicha = ficha["data"];
    Json consulta = nullptr;
    if (consultaId.is_string()) {
        consulta = consultaDeReceta(datosDeLaFicha, consultaId.get<std::string>());
        if (consulta.is_null()) {
            return respuestaDeError(400, "Esa consulta no es de este paciente.");
        }
    }
    const Json misDatos = miembroDeReceta(leerJsonDeReceta(datos_, kMisDatosDeReceta), "data");
    const Json diagnosticos = miembroDeReceta(consulta, "diagnosticosCie");
    const Json ciudad = miembroDeReceta(misDatos, "ultimaCiudad");
    const Json vigencia = miembroDeReceta(misDatos, "ultimaVigencia");
    const std::string creadaAt = ahoraDeReceta();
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
    recetas->insert(recetas->begin(), fila);
    datos_.guardar(rutaDeReceta(id), Json{{"data", receta}}.dump());
    datos_.guardar(rutaDeFichaDeReceta(pacienteId), ficha.dump());
    return respuestaJson(200, respuesta);
}

RespuestaDemo RecetasDemo::guardar(const std::string& id, const std::string& cuerpo) {
    const Json dato = Json::parse(cuerpo.empty() ? std::string("{}") : cuerpo, nullptr, false);
    if (!dato.is_object() || !dato.value("revision", Json()).is_number_integer()) {
        return invalidaDeReceta();
    }
    for (const auto& [clave, tipo] : kGuardablesDeReceta) {
        if (dato.contains(clave) && !valeComo(dato[clave], tipo)) {
            return invalidaDeReceta();
        }
    }
    Json guardada = miembroDeReceta(leerJsonDeReceta(datos_, rutaDeReceta(id)), "data");
    if (!guardada.is_object()) {
        return noExisteLaReceta();
    }
    if (textoDeReceta(guardada, "estado") != u"borrador") {
        return respuestaDeError(
            403, "Esta receta ya se emitió o se anuló: lo que falte va en una receta nueva.");
    }
    const Json enLaReceta = guardada.value("revision", Json(1));
    const std::int64_t revision =
        enLaReceta.is_number_integer() ? enLaReceta.get<std::int64_t>() : 1;
    if (dato["revision"].get<std::int64_t>() != revision) {
        return respuestaDeError(409, "Esta receta se guardó en otra ventana o en otro aparato.");
    }
    for (const auto& [clave, tipo] : kGuardablesDeReceta) {
        if (dato.contains(clave)) {
            guardada[clave] = dato[clave];
        }
    }
    if (guardada["medicamentos"].is_null()) {
        guardada["medicamentos"] = Json::array();
    }
    for (Json& medicamento : guardada["medicamentos"]) {
        medicamento["antimicrobiano"] = medicamento.value("antimicrobiano", Json()) == Json(true) ||
                                        esAntimicrobianoDemo(textoDeReceta(medicamento, "dci"));
    }
    guardada["revision"] = revision + 1;

    const std::string pacienteId = textoDeReceta(guardada, "pacienteId").toStdString();
    Json ficha = pacienteId.empty() ? Json(nullptr)
                                    : leerJsonDeReceta(datos_, rutaDeFichaDeReceta(pacienteId));
    Json* recetas = recetasDeLaFicha(ficha);
    const Json misDatos = miembroDeReceta(leerJsonDeReceta(datos_, kMisDatosDeReceta), "data");
    if (!recetas) {
        // Without its file the draft keeps the day data it has.
        guardada["falta"] = faltaDeReceta(guardada);
    } else {
        alDiaDeReceta(guardada, ficha["data"], misDatos);
        if (const auto fila = conIdDeReceta(*recetas, id); fila != recetas->end()) {
            (*fila)["vigenciaDias"] = guardada["vigenciaDias"];
            (*fila)["medicamentos"] = nombresDeReceta(guardada["medicamentos"]);
            datos_.guardar(rutaDeFichaDeReceta(pacienteId), ficha.dump());
        }
    }
    datos_.guardar(rutaDeReceta(id), Json{{"data", guardada}}.dump());
    return respuestaJson(200, {{"data", guardada}});
}

RespuestaDemo RecetasDemo::emitir(const std::string& id, const std::string& cuerpo) {
    const Json dato = Json::parse(cuerpo.empty() ? std::string("{}") : cuerpo, nullptr, false);
    if (!dato.is_object() || !dato.value("revision", Json()).is_number_integer()) {
        return invalidaDeReceta();
    }
    Json receta = miembroDeReceta(leerJsonDeReceta(datos_, rutaDeReceta(id)), "data");
    if (!receta.is_object()) {
        return noExisteLaReceta();
    }
    if (textoDeReceta(receta, "estado") != u"borrador") {
        return yaNoEsBorrador();
    }
    const std::int64_t revision = revisionDeReceta(receta);
    if (dato["revision"].get<std::int64_t>() != revision) {
        return guardadaEnOtroLado();
    }
    // What is printed is what the file and the prescriber data say now.
    const std::string pacienteId = textoDeReceta(receta, "pacienteId").toStdString();
    Json ficha = pacienteId.empty() ? Json(nullptr)
                                    : leerJsonDeReceta(datos_, rutaDeFichaDeReceta(pacienteId));
    Json* recetas = recetasDeLaFicha(ficha);
    if (recetas) {
        const Json misDatos = miembroDeReceta(leerJsonDeReceta(datos_, kMisDatosDeReceta), "data");
        alDiaDeReceta(receta, ficha["data"], misDatos);
    } else {
        receta["falta"] = faltaDeReceta(receta);
    }
    if (!receta["falta"].empty()) {
        return respuestaJson(400, {{"message", "A la receta le falta información para emitirla."},
                                   {"errors", receta["falta"]}});
    }

    std::int64_t vigencia = kVigenciaAntimicrobiana;
    if (!llevaAntimicrobianoDemo(receta["medicamentos"])) {
        vigencia = receta["vigenciaDias"].get<std::int64_t>();
    }
    ++ultimoNumero_;
    const std::string numero =
        QStringLiteral("%1").arg(qlonglong(ultimoNumero_), 6, 10, QLatin1Char('0')).toStdString();
    const std::string emitidaAt = ahoraDeReceta();
    receta["estado"] = "emitida";
    receta["numero"] = numero;
    receta["emitidaAt"] = emitidaAt;
    receta["vigenciaDias"] = vigencia;
    receta["validaHasta"] =
        QDate::currentDate().addDays(vigencia).toString(Qt::ISODate).toStdString();
    receta["revision"] = revision + 1;
    receta["falta"] = Json::object();
    if (recetas) {
        if (const auto fila = conIdDeReceta(*recetas, id); fila != recetas->end()) {
            (*fila)["estado"] = "emitida";
            (*fila)["numero"] = numero;
            (*fila)["emitidaAt"] = emitidaAt;
            (*fila)["vigenciaDias"] = vigencia;
            datos_.guardar(rutaDeFichaDeReceta(pacienteId), ficha.dump());
        }
    }
    datos_.guardar(rutaDeReceta(id), Json{{"data", receta}}.dump());
    return respuestaJson(200, {{"data", receta}});
}

RespuestaDemo RecetasDemo::anular(const std::string& id, const std::string& cuerpo) {
    const Json dato = Json::parse(cuerpo.empty() ? std::string("{}") : cuerpo, nullptr, false);
    const Json motivo = dato.is_object() ? dato.value("motivo", Json()) : Json();
    if (!dato.is_object() || !(motivo.is_null() || motivo.is_string())) {
        return invalidaDeReceta();
    }
    Json receta = miembroDeReceta(leerJsonDeReceta(datos_, rutaDeReceta(id)), "data");
    if (!receta.is_object()) {
        return noExisteLaReceta();
    }
    const QString estado = textoDeReceta(receta, "estado");
    const std::string pacienteId = textoDeReceta(receta, "pacienteId").toStdString();
    Json ficha = pacienteId.empty() ? Json(nullptr)
                                    : leerJsonDeReceta(datos_, rutaDeFichaDeReceta(pacienteId));
    Json* recetas = recetasDeLaFicha(ficha);
    const auto fila = recetas ? conIdDeReceta(*recetas, id) : Json::iterator();

    // A draft was never a prescription: it goes without a trace.
    if (estado == u"borrador") {
        if (recetas && fila != recetas->end()) {
            recetas->erase(fila);
            datos_.guardar(rutaDeFichaDeReceta(pacienteId), ficha.dump());
        }
        datos_.borrar(rutaDeReceta(id));
        return respuestaJson(200, {{"data", {{"id", id}}}});
    }
    if (estado != u"emitida") {
        return respuestaDeError(403, "Esta receta ya está anulada.");
    }
    const QString porQue = textoDeReceta(dato, "motivo");
    if (porQue.isEmpty()) {
        return respuestaJson(400, {{"message", "Escribe por qué anulas la receta."},
                                   {"errors", {{"motivo", "Escribe por qué anulas la receta."}}}});
    }
    const std::string at = ahoraDeReceta();
    receta["estado"] = "anulada";
    receta["anulada"] = {{"at", at}, {"motivo", porQue.toStdString()}};
    receta["revision"] = revisionDeReceta(receta) + 1;
    if (recetas && fila != recetas->end()) {
        (*fila)["estado"] = "anulada";
        (*fila)["anuladaAt"] = at;
        (*fila)["motivoAnulacion"] = porQue.toStdString();
        datos_.guardar(rutaDeFichaDeReceta(pacienteId), ficha.dump());
    }
    datos_.guardar(rutaDeReceta(id), Json{{"data", receta}}.dump());
    return respuestaJson(200, {{"data", receta}});
}
