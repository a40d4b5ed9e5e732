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
