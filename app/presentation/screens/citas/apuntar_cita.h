#pragma once

#include "core/utils/clock.h"
#include "domain/entities/agenda.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <optional>
#include <vector>

class AgendaRemoteDataSource;
class ChoiceChips;
class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;
class SegmentedButton;

// How long a booking of a professional lasts: the plain choices (20, 30, 45, 60 and the
// default, in order) or, with two or more consultation types, the types with the first one
// chosen. A professional not among `profesionales` books 30 minutes without types.
struct DuracionDeLaCita {
    std::vector<qint64> duraciones;
    qint64 duracion = 30;
    std::vector<ServicioDeConsulta> tipos;
    std::optional<std::size_t> tipo;

    static DuracionDeLaCita para(const std::vector<ProfesionalAgenda>& profesionales,
                                 const QString& profesionalId);
};

// What the booking dialog gives when "Apuntar" is pressed.
struct DatosDeLaCita {
    QString paciente{};
    QString contacto{};
    // Digits only; may be empty.
    QString cedula{};
    qint64 duracionMin = 30;
    std::optional<QString> servicioId{};
    std::optional<QString> conversationId{};
};

// The form of a booking into a free time: the patient's name with the contacts already known
// (searched 350 ms after the last edit once the name has three letters; the last answer to
// arrive wins), a registered patient to pick, the phone, the cédula, and the length or type.
// "Apuntar" refuses a name under two letters and a cédula that does not check.
class ApuntarCita : public QWidget {
    Q_OBJECT
public:
    struct Servicios {
        AgendaRemoteDataSource& fuente;
        Clock& reloj;
    };

    ApuntarCita(Servicios servicios, const DiaDeAgenda& dia, DuracionDeLaCita duracion,
                QWidget* parent = nullptr);

    const std::optional<Conocido>& elegido() const { return elegido_; }
    const std::vector<Conocido>& sugerencias() const { return sugerencias_; }
    // The values, or none (with the reasons shown) while the name or the cédula is refused.
    std::optional<DatosDeLaCita> datos();

    // Puts the keyboard in the name.
    void enfocar();

    // "Con su teléfono y su chat de Messenger: …", or the line for a contact without a chat.
    static QString lineaDelElegido(const Conocido& contacto);
    // The phone, "CI " + cédula and the channel, those present, joined by " · ".
    static QString detalleDe(const Conocido& contacto);

private:
    void alEscribirNombre();
    QCoro::Task<void> buscar(QString texto);
    QCoro::Task<void> elegirRegistrado();
    void elegir(const Conocido& contacto, bool completo);
    void pintarSugerencias();
    void pintarDuracion();
    void revisarCedula();

    Servicios servicios_;
    DuracionDeLaCita duracion_;
    std::optional<Conocido> elegido_;
    std::vector<Conocido> sugerencias_;
    TimerHandle busqueda_;
    bool cedulaRevisada_ = false;

    QLineEdit* nombre_ = nullptr;
    QLabel* errorDelNombre_ = nullptr;
    QWidget* sugerenciasCaja_ = nullptr;
    QLabel* lineaDelElegido_ = nullptr;
    QLineEdit* telefono_ = nullptr;
    QLineEdit* cedula_ = nullptr;
    QLabel* errorDeCedula_ = nullptr;
    QVBoxLayout* lugarDeDuracion_ = nullptr;
};

// Shows the booking form of `hora` of that professional's day over `sobre` ("Cita a las " +
// hora) and gives its values once "Apuntar" takes them, or none when it is cancelled.
QCoro::Task<std::optional<DatosDeLaCita>> pedirDatosDeLaCita(QWidget* sobre,
                                                             ApuntarCita::Servicios servicios,
                                                             DiaDeAgenda dia, QString hora,
                                                             DuracionDeLaCita duracion);
