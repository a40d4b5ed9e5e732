#pragma once

#include "domain/entities/consulta_clinica.h"
#include "domain/entities/lectura_clinica.h"
#include "domain/entities/receta_certificado.h"

#include <QDateTime>
#include <QString>

#include <optional>
#include <vector>

// A patient's clinical file and the entries it keeps. Entries are never deleted: they are
// switched off (`activa`/`activo` false, a medication through its `estado`) and stay. The
// `toJson` of an entry is the form it is sent in: absent texts as null, without `id` and
// without the switch.

// An allergy or intolerance.
struct HcAlergia {
    QString id{};
    // What the patient reacts to.
    QString sustancia{};
    QString categoria = QStringLiteral("medicamento");
    QString tipo = QStringLiteral("alergia");
    std::optional<QString> reaccion{};
    QString gravedad = QStringLiteral("desconocida");
    // Approximate date, as typed.
    std::optional<QString> fechaAprox{};
    // Who reported it.
    QString fuente = QStringLiteral("paciente");
    bool confirmada = false;
    bool activa = true;
    std::optional<QString> observaciones{};

    Json toJson() const;
    static HcAlergia fromJson(const Json& json);
};

// A medication the patient takes or took.
struct HcMedicamento {
    QString id{};
    QString nombre{};
    std::optional<QString> presentacion{};
    std::optional<QString> dosis{};
    std::optional<QString> via{};
    std::optional<QString> frecuencia{};
    std::optional<QString> motivo{};
    std::optional<QString> indicadoPor{};
    // "activo", "suspendido" or "finalizado": how a medication is switched off.
    QString estado = QStringLiteral("activo");
    QString origen = QStringLiteral("informado");

    Json toJson() const;
    static HcMedicamento fromJson(const Json& json);
};

// A history entry: personal, family, surgical and the like, by `tipo`.
struct HcAntecedente {
    QString id{};
    QString tipo = QStringLiteral("otro");
    QString descripcion{};
    std::optional<QString> fechaAprox{};
    std::optional<QString> estado{};
    // The relative, for family history.
    std::optional<QString> parentesco{};
    QString fuente = QStringLiteral("paciente");
    bool activo = true;
    // A professional reviewed it.
    bool revisado = false;

    Json toJson() const;
    static HcAntecedente fromJson(const Json& json);
};

// An exam or test result.
struct HcExamen {
    QString id{};
    QString nombre{};
    QString tipo = QStringLiteral("laboratorio");
    // "resultado" or "pedido" (ordered, no result yet).
    QString estado = QStringLiteral("resultado");
    std::optional<QString> fecha{};
    std::optional<QString> resultado{};
    std::optional<QString> interpretacion{};
    std::optional<QString> lugar{};
    // The uploaded document that holds the result.
    std::optional<QString> documentoId{};
    QString fuente = QStringLiteral("documento");
    bool activo = true;
    bool revisado = false;

    Json toJson() const;
    static HcExamen fromJson(const Json& json);
};

// A vaccine dose.
struct HcVacuna {
    QString id{};
    QString vacuna{};
    std::optional<QString> dosis{};
    std::optional<QString> fecha{};
    std::optional<QString> fechaAprox{};
    std::optional<QString> lote{};
    std::optional<QString> lugar{};
    // Date of the next dose.
    std::optional<QString> proxima{};
    QString fuente = QStringLiteral("paciente");
    std::optional<QString> observaciones{};
    bool activa = true;
    // By `revisadaAt`, unlike exams and history entries.
    bool revisado = false;

    Json toJson() const;
    static HcVacuna fromJson(const Json& json);
};

// An uploaded file of the patient: scan, photo, PDF.
struct HcDocumento {
    QString id{};
    QString titulo{};
    // Added on this device and not uploaded yet.
    bool pendiente = false;
    // The file name.
    QString nombre{};
    QString mime{};
    QString categoria = QStringLiteral("otro");
    std::optional<QString> descripcion{};
    std::optional<QString> fecha{};
    bool activo = true;
    std::optional<QString> subidoPor{};

    Json toJson() const;
    static HcDocumento fromJson(const Json& json);
};

// One row of the file's access log.
struct HcAcceso {
    // Who opened the record, and what was done.
    QString usuario{};
    QString accion{};
    std::optional<QDateTime> cuando{};
    // When the server recorded it.
    std::optional<QDateTime> anotado{};

    static HcAcceso fromJson(const Json& json);
};

// One row of the patient list.
struct HcPacienteResumen {
    QString id{};
    QString nombre{};
    QString cedula{};
    std::optional<qint64> edad{};
    bool tieneAlergias = false;
    std::optional<QDateTime> ultimaConsulta{};

    // Throws ErrorDeFormato for an `edad` that is not a number.
    static HcPacienteResumen fromJson(const Json& json);
};

// An identity document kind and its label.
struct TipoDeDocumento {
    QString clave;
    QString nombre;
};

// "cedula", "pasaporte" and "refugiado", in that order.
const std::vector<TipoDeDocumento>& tiposDeDocumento();

// The patient's file. The patient's own fields come from its `paciente` object, the lists
// from the file itself, in the server's order (an entry added offline first).
struct HcFicha {
    QString id{};
    // The full name as the server composes it.
    QString nombre{};
    // The identity document's number, whatever its kind.
    QString cedula{};
    std::optional<QString> contacto{};
    // As the server writes it, not parsed.
    std::optional<QString> fechaNacimiento{};
    std::optional<qint64> edad{};
    // "desconocido" (not asked yet), "registradas" or "sin_conocidas".
    QString alergiasEstado = QStringLiteral("desconocido");
    std::vector<HcAlergia> alergias{};
    std::vector<HcMedicamento> medicamentos{};
    std::vector<HcAntecedente> antecedentes{};
    std::vector<HcConsulta> consultas{};
    std::vector<HcExamen> examenes{};
    std::vector<HcVacuna> vacunas{};
    std::vector<HcDocumento> documentos{};
    QString tipoDocumento = QStringLiteral("cedula");
    std::optional<QString> primerNombre{};
    std::optional<QString> segundoNombre{};
    std::optional<QString> primerApellido{};
    std::optional<QString> segundoApellido{};
    bool sinSegundoApellido = false;
    // Biological sex, as the identification form stores it.
    std::optional<QString> sexo{};
    // Ethnic self-identification.
    std::optional<QString> etnia{};
    // What the national consultation form still needs of the patient, key to message.
    TextosPorClave falta{};
    std::vector<HcRecetaResumen> recetas{};
    std::vector<HcCertificadoResumen> certificados{};

    // The allergies that are not switched off, in order.
    std::vector<HcAlergia> alergiasActivas() const;
    // "CI 0102030405", "Pasaporte AB12", "Documento 7" for a kind it does not know.
    QString documentoConTipo() const;

    // Throws ErrorDeFormato for a number member that holds no number.
    static HcFicha fromJson(const Json& json);
};
