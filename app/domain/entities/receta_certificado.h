#pragma once

#include "domain/entities/consulta_clinica.h"
#include "domain/entities/lectura_clinica.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

// Prescriptions and medical certificates of the clinical record, their rows in the patient's
// file, how they were signed and the prescriber's own data. A prescription's words are
// feminine ("emitida", "anulada", `esMia`), a certificate's masculine.

// One medicine line of a prescription.
struct HcMedicamentoReceta {
    // International non-proprietary name.
    QString dci{};
    QString concentracion{};
    QString forma{};
    QString via{};
    std::optional<qint64> cantidad{};
    QString unidad{};
    QString dosis{};
    QString frecuencia{};
    QString duracion{};
    std::optional<QString> indicaciones{};
    bool antimicrobiano = false;
    // The quantity in words.
    std::optional<QString> cantidadLetras{};

    // "Amoxicilina 500 mg · cápsulas".
    QString titulo() const;
    // "1 cápsula, cada 8 horas, vía oral, durante 7 días", without the empty parts.
    QString posologia() const;
    // How a line is sent; `cantidadLetras` is never written.
    Json toJson() const;

    // Throws ErrorDeFormato for a `cantidad` that is not a number.
    static HcMedicamentoReceta fromJson(const Json& json);
};

// How a prescription or certificate was signed.
struct HcRecetaFirma {
    // "electronica" or "manuscrita" (an uploaded copy signed by hand).
    QString modo = QStringLiteral("manuscrita");
    std::optional<QString> mime{};
    // Holder and issuer of the signing certificate.
    std::optional<QString> titular{};
    std::optional<QString> emisor{};
    QStringList avisos{};

    bool electronica() const { return modo == u"electronica"; }

    static HcRecetaFirma fromJson(const Json& json);
};

struct HcReceta {
    // Holds a change made on this device and not uploaded yet.
    bool sinSubir = false;
    std::optional<QDateTime> emitidaAnotadaAt{};
    QString id{};
    QString pacienteId{};
    // "borrador", "emitida" or "anulada".
    QString estado = QStringLiteral("borrador");
    qint64 revision = 1;
    bool esMia = false;
    std::optional<QString> numero{};
    std::optional<QDateTime> emitidaAt{};
    std::optional<QString> ciudad{};
    std::optional<double> pesoKg{};
    std::vector<HcDiagnostico> diagnosticos{};
    std::vector<HcMedicamentoReceta> medicamentos{};
    std::optional<QString> indicaciones{};
    std::optional<QString> signosAlarma{};
    std::optional<qint64> vigenciaDias{};
    std::optional<QString> validaHasta{};
    // The patient's data as the document shows them; blank values kept.
    TextosPorClave paciente{};
    QStringList alergias{};
    std::optional<QString> alergiasEstado{};
    TextosPorClave prescriptor{};
    std::optional<HcRecetaFirma> firma{};
    std::optional<QDateTime> anuladaAt{};
    std::optional<QString> motivoAnulacion{};
    // What is still missing before it can be issued, key to message.
    TextosPorClave falta{};

    bool borrador() const { return estado == u"borrador"; }
    bool emitida() const { return estado == u"emitida"; }
    bool anulada() const { return estado == u"anulada"; }

    // Throws ErrorDeFormato for a number member that holds no number.
    static HcReceta fromJson(const Json& json);
};

// A prescription's row in the patient's file.
struct HcRecetaResumen {
    QString id{};
    QString estado = QStringLiteral("borrador");
    QString profesional{};
    bool pendiente = false;
    std::optional<QString> numero{};
    std::optional<QDateTime> emitidaAt{};
    std::optional<QDateTime> creadaAt{};
    // The medicines' names as the server lists them.
    QStringList medicamentos{};
    std::optional<QString> firmaModo{};
    std::optional<QString> motivoAnulacion{};

    static HcRecetaResumen fromJson(const Json& json);
};

struct HcCertificado {
    QString id{};
    // "atencion" (proof of attention) or "reposo" (sick leave).
    QString tipo = QStringLiteral("atencion");
    // "borrador", "emitido" or "anulado".
    QString estado = QStringLiteral("borrador");
    // The day of the attention.
    QString fechaAtencion{};
    qint64 revision = 1;
    bool esMio = false;
    std::optional<QString> numero{};
    std::optional<QDateTime> emitidoAt{};
    std::optional<QDateTime> emitidoAnotadoAt{};
    std::optional<QString> ciudad{};
    std::optional<QString> destinatario{};
    std::optional<QString> horaDesde{};
    std::optional<QString> horaHasta{};
    std::optional<QString> observaciones{};
    std::vector<HcDiagnostico> diagnosticos{};
    std::optional<qint64> reposoDias{};
    std::optional<QString> reposoDesde{};
    std::optional<QString> reposoHasta{};
    std::optional<QString> reposoTipo{};
    std::optional<QString> contingencia{};
    std::optional<QString> justificacion{};
    // Blank values dropped, unlike a prescription's.
    TextosPorClave paciente{};
    TextosPorClave prescriptor{};
    std::optional<HcRecetaFirma> firma{};
    std::optional<QDateTime> anuladoAt{};
    std::optional<QString> motivoAnulacion{};
    TextosPorClave falta{};
    bool sinSubir = false;

    bool borrador() const { return estado == u"borrador"; }
    bool anulado() const { return estado == u"anulado"; }
    bool reposo() const { return tipo == u"reposo"; }
    // "Constancia de atención", "Certificado de reposo", or "Certificado" for another type.
    QString nombreDelTipo() const;

    // Throws ErrorDeFormato for a number member that holds no number.
    static HcCertificado fromJson(const Json& json);
};

// A certificate's row in the patient's file.
struct HcCertificadoResumen {
    QString id{};
    QString tipo = QStringLiteral("atencion");
    QString estado = QStringLiteral("borrador");
    QString profesional{};
    std::optional<QString> numero{};
    std::optional<QDateTime> emitidoAt{};
    std::optional<QDateTime> creadoAt{};
    std::optional<qint64> reposoDias{};
    std::optional<QString> firmaModo{};
    std::optional<QString> motivoAnulacion{};
    bool pendiente = false;

    static HcCertificadoResumen fromJson(const Json& json);
};

// The signed-in professional's data for prescriptions.
struct MisDatosReceta {
    bool puedeRecetar = true;
    QString nombre{};
    std::optional<QString> profesion{};
    // The number under which the degree is registered.
    std::optional<QString> registroAcess{};
    // The contact printed on prescriptions.
    std::optional<QString> contactoReceta{};
    // `profesion` is a suggestion the user has not confirmed.
    bool profesionSugerida = false;
    // Only the texts of the list.
    QStringList especialidades{};
    std::optional<QString> consultorio{};

    static MisDatosReceta fromJson(const Json& json);
};
