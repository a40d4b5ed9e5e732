#pragma once

#include "core/utils/json.h"
#include "domain/entities/agenda.h"
#include "domain/entities/punto_en_el_mapa.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>

#include <optional>
#include <utility>
#include <vector>

class ApiClient;
class Clock;

// The practice's set-up: professionals, reminder hours and venues.
struct AgendaListada {
    std::vector<ProfesionalAgenda> profesionales{};
    std::optional<qint64> recordatorioHoras{};
    std::vector<Sede> sedes{};
};

// One page of the attendance history.
struct PaginaDelHistorial {
    bool hayMas = false;
    ResumenDelHistorial resumen{};
    std::vector<VisitaDelHistorial> visitas{};
};

// The upcoming appointments by the server's clock.
struct CitasSiguientes {
    QDateTime ahora{};
    std::vector<CitaSiguiente> citas{};
};

struct CitaApuntada {
    bool enCola = false;
    // The server's id, or the client's while the booking waits.
    std::optional<QString> id{};
};

// The REST client of the practice's agenda, patients and venues. Reads are stored in the
// offline copy under the keys that claveDeDia, claveDeMes and the other builders here give;
// writes go at once or are queued with patches over those same keys, so the stored day and
// month show a booking or a cancellation before it is uploaded. Holds no state.
//
// Failures arrive as ApiException; an answer that breaks the strict rules of the entities
// throws ErrorDeFormato. crearProfesional, chatDeWhatsApp and puntoDeUnEnlace need the server.
class AgendaRemoteDataSource {
public:
    // What listar reads; it is stored under this path's key.
    static constexpr const char* kBase = "/api/admin/agenda";

    AgendaRemoteDataSource(ApiClient& api, Clock& reloj) : api_(api), reloj_(reloj) {}

    // Reads.
    QCoro::Task<AgendaListada> listar();
    QCoro::Task<std::vector<DiaBloqueado>> bloqueos();
    QCoro::Task<std::vector<PacienteQueLlamar>> sinAvisar();
    // One element per professional, in the server's order.
    QCoro::Task<std::vector<DiaDeAgenda>> dia(QString fecha);
    QCoro::Task<MesDeAgenda> mes(int anio, int mes);
    QCoro::Task<std::vector<AvisoDeCita>> avisosDeCita(QString id);
    // `buscar` trimmed, sent also when empty.
    QCoro::Task<std::vector<Conocido>> conocidos(QString buscar);
    // `buscar` trimmed, sent only when not empty.
    QCoro::Task<std::vector<PacienteResumen>> pacientes(QString buscar);
    QCoro::Task<FichaDelPaciente> fichaDelPaciente(QString id);
    // Pages from 1.
    QCoro::Task<PaginaDelHistorial> historial(std::optional<QString> buscar, QString estado,
                                              int pagina);
    QCoro::Task<CitasSiguientes> siguientes();
    QCoro::Task<QStringList> zonas();
    QCoro::Task<std::vector<Sede>> sedes();

    // Writes.
    QCoro::Task<void> guardarFicha(QString id, QString nombre, QStringList especialidades);
    // A queued PUT of a professional's file at `ruta`, with `campos` shown at once in the stored
    // professional of "/api/admin/agenda".
    QCoro::Task<void> enLaFicha(QString id, QString ruta, Json cuerpo, Json campos,
                                QString descripcion);
    QCoro::Task<Json> crearProfesional(QString nombre, QStringList especialidades);
    // The new patient's id: the client's own while the file waits to be uploaded.
    QCoro::Task<QString> crearPaciente(QString nombre, QString cedula,
                                       std::optional<QString> contacto);
    // The id of the patient's WhatsApp conversation; "" when the answer holds none.
    QCoro::Task<QString> chatDeWhatsApp(QString pacienteId);
    // The point of a shared map link; none unless the answer has both numbers.
    QCoro::Task<std::optional<PuntoEnElMapa>> puntoDeUnEnlace(QString enlace);
    QCoro::Task<Sede> cambiarSede(QString id, QString nombre, std::optional<QString> direccion,
                                  std::optional<double> latitud, std::optional<double> longitud,
                                  std::optional<QString> zonaHoraria = std::nullopt);
    QCoro::Task<Sede> crearSede(QString nombre, std::optional<QString> direccion,
                                std::optional<double> latitud, std::optional<double> longitud);
    QCoro::Task<void> quitarSede(QString id);
    // True when it was queued.
    QCoro::Task<bool> cancelarCita(QString id, QString fecha, QString hora, QString paciente);
    // Whether the patient of a past appointment came. `antes` is the visit's state as shown and
    // `paciente` its name, both none for a visit no longer on the page. Queued, it already shows
    // in the stored first five pages of "todas" without a search, totals included.
    QCoro::Task<void> marcarAsistencia(QString id, std::optional<QString> antes,
                                       std::optional<QString> paciente, bool vino);

    struct NuevaCita {
        QString profesionalId{};
        QString fecha{};
        QString hora{};
        qint64 duracionMin = 30;
        QString paciente{};
        QString contacto{};
        QString cedula{};
        std::optional<QString> servicioId{};
        std::optional<QString> conversationId{};
    };
    QCoro::Task<CitaApuntada> apuntarCita(NuevaCita cita);
    // True when it was queued.
    QCoro::Task<bool> avisarAlPaciente(QString id, QString texto);
    // The patient of a cancelled appointment was phoned. Queued when offline; the stored list of
    // patients to call loses that appointment at once. `paciente` names it in the queue.
    QCoro::Task<void> marcarAvisado(QString id, std::optional<QString> paciente);
    // Days off from `desde` to `hasta` ("yyyy-MM-dd") of one professional, or of the whole
    // practice without `profesionalId`; `motivo` goes trimmed, left out when blank, and
    // `confirmoCitas` only when given (the appointments the user agreed to cancel). Sent at once,
    // never queued.
    QCoro::Task<ResumenDelBloqueo> bloquear(std::optional<qint64> confirmoCitas, QString desde,
                                            QString hasta, QString motivo,
                                            std::optional<QString> profesionalId);
    // Sent at once, never queued.
    QCoro::Task<void> quitarBloqueo(QString id);

    // The agenda's settings. The queued ones patch the stored
    // "/api/admin/agenda" and name what they change from that stored copy, read before the
    // write; ids go into the paths as one segment each. None ends the reminder or the notice.
    QCoro::Task<void> guardarRecordatorio(std::optional<qint64> horas);
    QCoro::Task<void> guardarAjustes(QString profesionalId, std::optional<qint64> avisoMin);
    // "indicaciones" is sent only with `tocarIndicaciones` (null when none).
    QCoro::Task<void> guardarConsulta(QString profesionalId, qint64 duracionMin,
                                      qint64 precioCents, std::optional<QString> indicaciones,
                                      bool tocarIndicaciones);
    // A range or a type made here gets a client id that only the queued body carries ("_id").
    QCoro::Task<void> anadirTramo(QString desde, int diaSemana, QString hasta,
                                  QString profesionalId, std::optional<QString> sedeId);
    // Without a venue the range keeps the one it has.
    QCoro::Task<void> cambiarTramo(QString desde, QString hasta, QString id,
                                   std::optional<QString> sedeId);
    QCoro::Task<void> quitarTramo(QString id);
    // The type's own id is not read.
    QCoro::Task<void> crearServicio(QString profesionalId, ServicioDeConsulta servicio);
    QCoro::Task<void> cambiarServicio(ServicioDeConsulta servicio);
    QCoro::Task<void> quitarServicio(QString id);
    // Sent at once, never queued.
    struct Calendario {
        bool listo = false;
        std::optional<QString> url{};
    };
    QCoro::Task<void> apagarCalendario(QString profesionalId);
    QCoro::Task<Calendario> encenderCalendario(QString profesionalId);
    QCoro::Task<void> darCuentaDeMedico(QString profesionalId, QString email, QString password);
    // The professional's future appointments (from the stored copy without a server); an
    // answer without a number throws ErrorDeFormato.
    QCoro::Task<qint64> loQueSeCae(QString profesionalId);
    QCoro::Task<ResumenDelBloqueo> darDeBaja(QString profesionalId, qint64 confirmoCitas);

    // Where a day ("yyyy-MM-dd") and a month are stored.
    static QString claveDeDia(const QString& fecha);
    static QString claveDeMes(int anio, int mes);
    // The month key of a day key; a piece that is not a number counts 0.
    static QString claveDeMesDe(const QString& fecha);
    // "martes 4 de marzo"; a text that is not a day key comes back unchanged.
    static QString fechaLegible(const QString& fecha);
    // "23:40" plus 30 gives "00:10".
    static QString sumarMinutos(const QString& hora, qint64 minutos);

private:
    QDateTime ahora() const;
    QCoro::Task<Json> leerGuardado(QString clave);

    ApiClient& api_;
    Clock& reloj_;
};
