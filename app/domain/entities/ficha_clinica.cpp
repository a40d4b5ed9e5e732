/*
 * Converts a patient's clinical file between the server's JSON and plain structs.
 * HcFicha::fromJson is the entry point for a whole file: it takes the patient's own fields from a
 * nested object and builds one list per kind of entry. Each entry type pairs its JSON keys with
 * its fields in its own fromJson, and the types that can be sent also have a toJson. The two are
 * not mirror images, so sending an entry and reading it back needs the server in between. The
 * remaining functions derive display values from an already loaded file.
 */
#include "domain/entities/ficha_clinica.h"

#include <string>

// The readers of lectura_clinica come in function by function: a using-directive at file
// scope would reach the sources compiled after this one in the same unity batch.

namespace {

// Reduces a review stamp to a yes or no: the key must be present with a value other than null. The
// value itself is not examined, so a date string gives true, while a null, a missing key or a json
// that is not an object gives false. The caller passes the key because vaccines spell it
// differently.
bool revisadoPor(const Json& json, std::string_view clave) {
    return json.is_object() && json.find(std::string(clave)) != json.end() &&
           !miembro(json, clave).is_null();
}

}  // namespace

// Each inner pair starts with a string key, which makes the JSON library build an object instead
// of an array. Plain texts go through utf8 and optional ones through aJson, so a field that
// becomes optional in the struct must change helper here too.
Json HcAlergia::toJson() const {
    return {{"sustancia", utf8(sustancia)},
            {"categoria", utf8(categoria)},
            {"tipo", utf8(tipo)},
            {"reaccion", aJson(reaccion)},
            {"gravedad", utf8(gravedad)},
            {"fechaAprox", aJson(fechaAprox)},
            {"fuente", utf8(fuente)},
            {"confirmada", confirmada},
            {"observaciones", aJson(observaciones)}};
}

// The fallback texts repeat the member initialisers of the struct. Naming a field here overrides
// its initialiser, so a default changed in one place must be changed in the other, or a new entry
// and a read one will differ.
HcAlergia HcAlergia::fromJson(const Json& json) {
    using namespace lectura_clinica;
    // Designated initialisers must follow the order in which the struct declares its members;
    // moving a field in the header means moving it here as well.
    return {.id = textoO(json, "id"),
            .sustancia = textoO(json, "sustancia"),
            .categoria = textoO(json, "categoria", QStringLiteral("medicamento")),
            .tipo = textoO(json, "tipo", QStringLiteral("alergia")),
            .reaccion = opcional(json, "reaccion"),
            .gravedad = textoO(json, "gravedad", QStringLiteral("desconocida")),
            .fechaAprox = opcional(json, "fechaAprox"),
            .fuente = textoO(json, "fuente", QStringLiteral("paciente")),
            .confirmada = siEsTrue(json, "confirmada"),
            .activa = salvoFalse(json, "activa"),
            .observaciones = opcional(json, "observaciones")};
}

// Carries `estado`, so unlike the other entries a medication sends its own switch: setting it to
// "suspendido" and sending the entry is enough to express the change.
Json HcMedicamento::toJson() const {
    return {{"nombre", utf8(nombre)},
            {"presentacion", aJson(presentacion)},
            {"dosis", aJson(dosis)},
            {"via", aJson(via)},
            {"frecuencia", aJson(frecuencia)},
            {"motivo", aJson(motivo)},
            {"indicadoPor", aJson(indicadoPor)},
            {"estado", utf8(estado)},
            {"origen", utf8(origen)}};
}

// There is no separate active flag to read. Without a stated `estado` the medication counts as
// "activo", so it shows as current rather than ended.
HcMedicamento HcMedicamento::fromJson(const Json& json) {
    using namespace lectura_clinica;
    return {.id = textoO(json, "id"),
            .nombre = textoO(json, "nombre"),
            .presentacion = opcional(json, "presentacion"),
            .dosis = opcional(json, "dosis"),
            .via = opcional(json, "via"),
            .frecuencia = opcional(json, "frecuencia"),
            .motivo = opcional(json, "motivo"),
            .indicadoPor = opcional(json, "indicadoPor"),
            .estado = textoO(json, "estado", QStringLiteral("activo")),
            .origen = textoO(json, "origen", QStringLiteral("informado"))};
}

// Sends `revisado` as a boolean, whereas fromJson derives it from the "revisadoAt" stamp. Feeding
// this output straight into fromJson would therefore give revisado = false, even for a reviewed
// entry.
Json HcAntecedente::toJson() const {
    return {{"tipo", utf8(tipo)},
            {"descripcion", utf8(descripcion)},
            {"fechaAprox", aJson(fechaAprox)},
            {"estado", aJson(estado)},
            {"parentesco", aJson(parentesco)},
            {"fuente", utf8(fuente)},
            {"revisado", revisado}};
}

HcAntecedente HcAntecedente::fromJson(const Json& json) {
    using namespace lectura_clinica;
    return {.id = textoO(json, "id"),
            .tipo = textoO(json, "tipo", QStringLiteral("otro")),
            .descripcion = textoO(json, "descripcion"),
            .fechaAprox = opcional(json, "fechaAprox"),
            .estado = opcional(json, "estado"),
            .parentesco = opcional(json, "parentesco"),
            .fuente = textoO(json, "fuente", QStringLiteral("paciente")),
            .activo = salvoFalse(json, "activo"),
            .revisado = revisadoPor(json, "revisadoAt")};
}

// Has the same one-way `revisado` as a history entry. `documentoId` goes out as null when no
// uploaded document holds the result.
Json HcExamen::toJson() const {
    return {{"tipo", utf8(tipo)},
            {"nombre", utf8(nombre)},
            {"estado", utf8(estado)},
            {"fecha", aJson(fecha)},
            {"resultado", aJson(resultado)},
            {"interpretacion", aJson(interpretacion)},
            {"lugar", aJson(lugar)},
            {"documentoId", aJson(documentoId)},
            {"fuente", utf8(fuente)},
            {"revisado", revisado}};
}

// `fuente` falls back to "documento" here, not to "paciente" as in the other entries, and `estado`
// to "resultado", so an exam counts as ordered only when the JSON says so.
HcExamen HcExamen::fromJson(const Json& json) {
    using namespace lectura_clinica;
    return {.id = textoO(json, "id"),
            .nombre = textoO(json, "nombre"),
            .tipo = textoO(json, "tipo", QStringLiteral("laboratorio")),
            .estado = textoO(json, "estado", QStringLiteral("resultado")),
            .fecha = opcional(json, "fecha"),
            .resultado = opcional(json, "resultado"),
            .interpretacion = opcional(json, "interpretacion"),
            .lugar = opcional(json, "lugar"),
            .documentoId = opcional(json, "documentoId"),
            .fuente = textoO(json, "fuente", QStringLiteral("documento")),
            .activo = salvoFalse(json, "activo"),
            .revisado = revisadoPor(json, "revisadoAt")};
}

Json HcVacuna::toJson() const {
    return {{"vacuna", utf8(vacuna)},
            {"dosis", aJson(dosis)},
            {"fecha", aJson(fecha)},
            {"fechaAprox", aJson(fechaAprox)},
            {"lote", aJson(lote)},
            {"lugar", aJson(lugar)},
            {"proxima", aJson(proxima)},
            {"fuente", utf8(fuente)},
            {"observaciones", aJson(observaciones)},
            {"revisado", revisado}};
}

// The switch and the stamp are spelled "activa" and "revisadaAt" here, against "activo" and
// "revisadoAt" in exams and history entries. Copying a line from those readers would silently look
// up the wrong key.
HcVacuna HcVacuna::fromJson(const Json& json) {
    using namespace lectura_clinica;
    return {.id = textoO(json, "id"),
            .vacuna = textoO(json, "vacuna"),
            .dosis = opcional(json, "dosis"),
            .fecha = opcional(json, "fecha"),
            .fechaAprox = opcional(json, "fechaAprox"),
            .lote = opcional(json, "lote"),
            .lugar = opcional(json, "lugar"),
            .proxima = opcional(json, "proxima"),
            .fuente = textoO(json, "fuente", QStringLiteral("paciente")),
            .observaciones = opcional(json, "observaciones"),
            .activa = salvoFalse(json, "activa"),
            .revisado = revisadoPor(json, "revisadaAt")};
}

// Sends only the descriptive fields. The file name, `mime`, `pendiente` and `subidoPor` are read
// by fromJson but stay out of this form.
Json HcDocumento::toJson() const {
    return {{"titulo", utf8(titulo)},
            {"categoria", utf8(categoria)},
            {"fecha", aJson(fecha)},
            {"descripcion", aJson(descripcion)}};
}

HcDocumento HcDocumento::fromJson(const Json& json) {
    using namespace lectura_clinica;
    return {.id = textoO(json, "id"),
            .titulo = textoO(json, "titulo"),
            .pendiente = siEsTrue(json, "pendiente"),
            .nombre = textoO(json, "nombre"),
            .mime = textoO(json, "mime"),
            .categoria = textoO(json, "categoria", QStringLiteral("otro")),
            .descripcion = opcional(json, "descripcion"),
            .fecha = opcional(json, "fecha"),
            .activo = salvoFalse(json, "activo"),
            .subidoPor = opcional(json, "subidoPor")};
}

// Log rows are only read, so there is no toJson. Either date may be absent and then stays empty.
HcAcceso HcAcceso::fromJson(const Json& json) {
    using namespace lectura_clinica;
    return {.usuario = textoO(json, "usuario"),
            .accion = textoO(json, "accion"),
            .cuando = fechaDe(json, "cuando"),
            .anotado = fechaDe(json, "anotado")};
}

HcPacienteResumen HcPacienteResumen::fromJson(const Json& json) {
    using namespace lectura_clinica;
    return {.id = textoO(json, "id"),
            .nombre = textoO(json, "nombre"),
            .cedula = textoO(json, "cedula"),
            .edad = enteroDe(json, "edad"),
            .tieneAlergias = siEsTrue(json, "tieneAlergias"),
            .ultimaConsulta = fechaDe(json, "ultimaConsulta")};
}

// The table is built on the first call and lives until the program ends, so callers may keep the
// reference. `clave` is what HcFicha::tipoDocumento holds, and `nombre` is the label shown.
const std::vector<TipoDeDocumento>& tiposDeDocumento() {
    static const std::vector<TipoDeDocumento> tipos = {
        {QStringLiteral("cedula"), QStringLiteral("Cédula")},
        {QStringLiteral("pasaporte"), QStringLiteral("Pasaporte")},
        {QStringLiteral("refugiado"), QStringLiteral("Carné de refugiado")},
    };
    return tipos;
}

// Returns copies, so changing the result leaves the file untouched. With no allergies, or with all
// of them switched off, the list is empty; that alone does not mean "sin_conocidas", which is held
// in alergiasEstado.
std::vector<HcAlergia> HcFicha::alergiasActivas() const {
    std::vector<HcAlergia> activas;
    for (const HcAlergia& alergia : alergias) {
        if (alergia.activa) {
            activas.push_back(alergia);
        }
    }
    return activas;
}

QString HcFicha::documentoConTipo() const {
    // The cedula is handled before the table because it is shown with the short prefix "CI " and
    // not with its label there.
    if (tipoDocumento == u"cedula") {
        return QStringLiteral("CI ") + cedula;
    }
    // Stays as it is when no row matches, so an unknown kind still yields a readable text. For
    // "refugiado" and number 55 the third row replaces it, giving "Carné de refugiado 55".
    QString nombre = QStringLiteral("Documento");
    for (const TipoDeDocumento& tipo : tiposDeDocumento()) {
        if (tipo.clave == tipoDocumento) {
            nombre = tipo.nombre;
        }
    }
    return nombre + u' ' + cedula;
}

HcFicha HcFicha::fromJson(const Json& json) {
    using namespace lectura_clinica;
    // Everything about the person is read from this nested object, while the lists are read from
    // the outer `json`. Passing the wrong one of the two would find no such keys.
    const Json& paciente = objeto(json, "paciente");
    // Filled by assignment, so unlike in the entry readers the order of the lines need not follow
    // the struct.
    HcFicha ficha;
    ficha.id = textoO(paciente, "id");
    ficha.nombre = textoO(paciente, "nombre");
    ficha.cedula = textoO(paciente, "cedula");
    ficha.contacto = opcional(paciente, "contacto");
    ficha.fechaNacimiento = opcional(paciente, "fechaNacimiento");
    ficha.edad = enteroDe(paciente, "edad");
    ficha.alergiasEstado = textoO(paciente, "alergiasEstado", QStringLiteral("desconocido"));
    ficha.alergias = listaDe<HcAlergia>(json, "alergias");
    ficha.medicamentos = listaDe<HcMedicamento>(json, "medicamentos");
    ficha.antecedentes = listaDe<HcAntecedente>(json, "antecedentes");
    ficha.consultas = listaDe<HcConsulta>(json, "consultas");
    ficha.examenes = listaDe<HcExamen>(json, "examenes");
    ficha.vacunas = listaDe<HcVacuna>(json, "vacunas");
    ficha.documentos = listaDe<HcDocumento>(json, "documentos");
    ficha.tipoDocumento = textoO(paciente, "tipoDocumento", QStringLiteral("cedula"));
    ficha.primerNombre = opcional(paciente, "primerNombre");
    ficha.segundoNombre = opcional(paciente, "segundoNombre");
    ficha.primerApellido = opcional(paciente, "primerApellido");
    ficha.segundoApellido = opcional(paciente, "segundoApellido");
    ficha.sinSegundoApellido = siEsTrue(paciente, "sinSegundoApellido");
    ficha.sexo = opcional(paciente, "sexo");
    ficha.etnia = opcional(paciente, "etnia");
    // The keys are not known beforehand, so each member of "falta" is copied as it comes. items()
    // refers to the object it walks, which must therefore outlive the loop.
    for (const auto& [clave, mensaje] : objeto(paciente, "falta").items()) {
        ficha.falta.insertar(QString::fromStdString(clave), textoDeValor(mensaje));
    }
    ficha.recetas = listaDe<HcRecetaResumen>(json, "recetas");
    ficha.certificados = listaDe<HcCertificadoResumen>(json, "certificados");
    return ficha;
}
