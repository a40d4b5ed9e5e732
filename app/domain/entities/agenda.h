#pragma once

#include "core/utils/json.h"

#include <QDateTime>
#include <QMap>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

// The practice's agenda as the server sends it. Every `fromJson` reads one JSON object and
// never fails on a missing key or a value of another type, except where a field says it must
// be a text or a number: then it throws ErrorDeFormato. Times are local; a time that is
// missing or cannot be read is `ahora`. Weekdays run 0 = Sunday to 6 = Saturday; a day key is
// "yyyy-MM-dd"; times of day are "HH:mm" and compare as texts.

// A venue of the practice.
struct Sede {
    QString id{};
    QString nombre{};
    std::optional<QString> direccion{};
    QString zonaHoraria = QStringLiteral("America/Guayaquil");
    bool principal = false;
    std::optional<double> latitud{};
    std::optional<double> longitud{};

    static Sede fromJson(const Json& json);
};

// The default consultation of a professional.
struct ConsultaDe {
    qint64 duracionMin = 30;
    // In cents of a US dollar.
    qint64 precioCents = 0;
    // What the patient is told before coming; none when blank. Must be a text.
    std::optional<QString> indicaciones{};

    // "25,00" for 2500.
    QString enDolares() const;
    static ConsultaDe fromJson(const Json& json);
};

// One weekly working time range.
struct TramoHorario {
    QString id{};
    // None: no venue.
    std::optional<QString> sedeId{};
    int diaSemana = 0;
    QString desde{};
    QString hasta{};

    static TramoHorario fromJson(const Json& json);
};

// One consultation type of a professional.
struct ServicioDeConsulta {
    QString id{};
    QString nombre{};
    qint64 duracionMin = 30;
    qint64 precioCents = 0;
    // Instructions for the patient; none when blank. Must be a text.
    std::optional<QString> indicaciones{};
    // "virtual" or "presencial".
    QString modalidad = QStringLiteral("presencial");
    // The video-call link of a virtual type. Must be a text.
    std::optional<QString> enlaceVirtual{};

    static ServicioDeConsulta fromJson(const Json& json);
};

// A person who attends patients, with or without a panel account.
struct ProfesionalAgenda {
    QString id{};
    QString nombre{};
    QStringList especialidades{};
    bool tieneCuenta = false;
    // The signed-in user's own file.
    bool esMiFicha = false;
    qint64 separacionMin = 0;
    bool activo = true;
    // Minutes before the patient arrives at which the phone alert sounds; none: no alert.
    std::optional<qint64> avisoMin{};
    ConsultaDe consulta{};
    std::vector<ServicioDeConsulta> servicios{};
    bool tieneCalendario = false;
    std::optional<QString> calendario{};
    std::vector<TramoHorario> horarios{};

    QString especialidadesEnLinea() const;
    // The ranges of that weekday, by start.
    std::vector<TramoHorario> delDia(int diaSemana) const;
    static ProfesionalAgenda fromJson(const Json& json);
};

// Whole blocked days of one professional, or of the whole practice.
struct DiaBloqueado {
    QString id{};
    QString desde{};
    QString hasta{};
    // None: the whole practice.
    std::optional<QString> profesionalId{};
    std::optional<QString> profesional{};
    std::optional<QString> motivo{};

    bool unSoloDia() const { return desde == hasta; }
    static DiaBloqueado fromJson(const Json& json);
};

// What the server did while saving days off, or removing a professional, that had
// appointments: the appointments cancelled, the patients told through their chat, and how many
// the practice still has to phone. Counts that are not numbers are 0.
struct ResumenDelBloqueo {
    qint64 canceladas = 0;
    qint64 avisados = 0;
    qint64 porLlamar = 0;

    static ResumenDelBloqueo fromJson(const Json& json);
};

// A cancelled appointment whose patient was not told through a chat: somebody must call.
struct PacienteQueLlamar {
    // The appointment's id.
    QString id{};
    QString paciente{};
    std::optional<QString> contacto{};
    QDateTime inicio{};
    QString profesional{};

    static PacienteQueLlamar fromJson(const Json& json, const QDateTime& ahora);
};

// What a patient wrote when booking on the public booking page.
struct DeLaPagina {
    // Must be a number.
    std::optional<qint64> numero{};
    std::optional<QString> contacto{};
    std::optional<QString> correo{};
    std::optional<QString> documento{};
    std::optional<QString> sacadaPor{};
    std::optional<QString> parentesco{};
    std::optional<QString> motivo{};
    std::optional<QDateTime> sacadaEl{};

    static DeLaPagina fromJson(const Json& json);
};

// One appointment of a day.
struct CitaDelDia {
    QString id{};
    QString desde{};
    QString hasta{};
    QString paciente{};
    std::optional<QString> pacienteId{};
    // Only on this device, waiting to be uploaded.
    bool pendiente = false;
    // None: not booked on the booking page.
    std::optional<DeLaPagina> pagina{};
    std::optional<QString> sede{};
    // Must be a text.
    std::optional<QString> videollamada{};

    static CitaDelDia fromJson(const Json& json);
};

struct TramoDelDia {
    QString desde{};
    QString hasta{};
};

struct BloqueoDelDia {
    QString desde{};
    QString hasta{};
    std::optional<QString> motivo{};
};

// One professional's day.
struct DiaDeAgenda {
    QString id{};
    QString nombre{};
    std::vector<TramoDelDia> tramos{};
    std::vector<CitaDelDia> citas{};
    std::vector<BloqueoDelDia> bloqueos{};
    // Free start times.
    QStringList libres{};

    static DiaDeAgenda fromJson(const Json& json);
};

// The month overview.
struct MesDeAgenda {
    std::vector<int> diasQueAtiende{};
    QMap<QString, qint64> citasPorDia{};
    QStringList diasBloqueados{};

    // The month before the first answer.
    static const MesDeAgenda& vacio();
    static MesDeAgenda fromJson(const Json& json);
    bool operator==(const MesDeAgenda&) const = default;
};

// A notice sent to the patient of an appointment.
struct AvisoDeCita {
    QString texto{};
    QDateTime cuando{};
    std::optional<QString> quien{};

    static AvisoDeCita fromJson(const Json& json, const QDateTime& ahora);
};

// How the agenda names the channel a patient wrote through: "WhatsApp", "Instagram",
// "Messenger" (facebook), "Telegram", and "el chat de la web" for any other or none.
QString etiquetaDeCanal(const std::optional<QString>& canal);

// A known contact found while booking by hand: a patient file ("ficha") or a chat ("chat").
struct Conocido {
    QString nombre{};
    std::optional<QString> contacto{};
    std::optional<QString> cedula{};
    std::optional<QString> canal{};
    // A chat through which the patient can be told.
    std::optional<QString> conversacion{};
    QString de = QStringLiteral("ficha");

    static Conocido fromJson(const Json& json);
};

// One row of the patient list.
struct PacienteResumen {
    QString id{};
    QString nombre{};
    QString cedula{};
    qint64 visitas = 0;
    // The date of the last visit, as sent.
    std::optional<QString> ultima{};

    static PacienteResumen fromJson(const Json& json);
};

// One appointment of the patient file.
struct CitaDeLaFicha {
    QString dia{};
    QString hora{};
    QDateTime inicio{};
    QString estado{};
    std::optional<QString> profesional{};
    std::optional<QString> especialidad{};

    bool esFutura(const QDateTime& ahora) const { return inicio > ahora; }
    static CitaDeLaFicha fromJson(const Json& json, const QDateTime& ahora);
};

// The agenda's file of one patient: totals and appointments.
struct FichaDelPaciente {
    QString nombre{};
    QString cedula{};
    std::optional<QString> contacto{};
    // Other names the patient booked under.
    QStringList otrosNombres{};
    qint64 vino = 0;
    qint64 noVino = 0;
    qint64 canceladas = 0;
    qint64 sinMarcar = 0;
    // When and with whom, joined with " · ".
    std::optional<QString> proxima{};
    std::vector<CitaDeLaFicha> citas{};

    static FichaDelPaciente fromJson(const Json& json, const QDateTime& ahora);
};

// Totals of the attendance history. Each must be a number.
struct ResumenDelHistorial {
    qint64 cumplidas = 0;
    qint64 noVinieron = 0;
    qint64 canceladas = 0;
    qint64 sinMarcar = 0;

    static ResumenDelHistorial fromJson(const Json& json);
};

// One past appointment of the attendance history.
struct VisitaDelHistorial {
    QString id{};
    QString paciente{};
    std::optional<QString> pacienteId{};
    std::optional<QString> cedula{};
    std::optional<QString> contacto{};
    QString dia{};
    QString hora{};
    QString estado{};
    std::optional<QString> profesional{};
    std::optional<QString> especialidad{};
    // Who marked the attendance.
    std::optional<QString> marcadaPor{};

    bool vino() const { return estado == u"cumplida"; }
    bool falto() const { return estado == u"no_vino"; }
    bool anulada() const { return estado == u"cancelada"; }
    static VisitaDelHistorial fromJson(const Json& json);
};

// One upcoming appointment of the strip above the agenda.
struct CitaSiguiente {
    QString id{};
    QString paciente{};
    QDateTime inicio{};
    QDateTime fin{};
    QString profesionalId{};
    QString profesional{};

    static CitaSiguiente fromJson(const Json& json, const QDateTime& ahora);
};
