#pragma once

#include "domain/entities/solicitud_cita.h"

#include <QCoro/QCoroTask>
#include <QDate>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <map>
#include <optional>
#include <vector>

class CitaProvider;
class Clock;
class QLabel;
class QPushButton;
class QScrollArea;
class QToolButton;
class QVBoxLayout;

// How the booking sheet ended: booked (with the text to show), the slot taken meanwhile, or
// "only mark it" (booked by other means).
enum class TipoDeDesenlace { agendada, ocupada, soloMarcar };

struct Desenlace {
    TipoDeDesenlace tipo = TipoDeDesenlace::agendada;
    std::optional<QString> texto{};
};

// What the slot sheet works with.
struct ServiciosDeLaHoja {
    CitaProvider& citas;
    Clock& reloj;
};

// One day's slots of one part of the day ("Mañana", "Tarde", "Noche").
struct FranjaDeHoras {
    QString nombre{};
    std::vector<HuecoLibre> huecos{};
};

// The sheet that answers a request with one of the free slots the server computes for it, a
// week at a time (Monday to Sunday). In propose mode the chosen slot goes to the patient, who
// decides in the chat; in book mode it is booked at once and the patient is told. Each week is
// read once per opening; a week's answer that comes after the user moved on is dropped.
// Wants to close through `terminar`, with its result already set.
class ProponerHoraSheet : public QWidget {
    Q_OBJECT
public:
    ProponerHoraSheet(ServiciosDeLaHoja servicios, SolicitudCita solicitud, bool esParaAgendar,
                      std::optional<QString> aviso = std::nullopt, QWidget* parent = nullptr);
    ~ProponerHoraSheet() override;

    // Set once a proposal was made (propose mode) or with the book mode's outcome.
    bool propuesta() const { return propuesta_; }
    const std::optional<Desenlace>& desenlace() const { return desenlace_; }

    // The calendar date n days after (before, when negative) `fecha`.
    static QDate mas(QDate fecha, qint64 dias);
    // The Monday of the week of `fecha`.
    static QDate lunesDe(QDate fecha);
    // Morning (0-11), afternoon (12-18) and night (19-23), each only when it has slots.
    static std::vector<FranjaDeHoras> porFranja(const std::vector<HuecoLibre>& huecos);
    // "3 mar – 9 mar", with " 2026" after it when Sunday is of another year than `hoy`.
    static QString nombreDeLaSemana(QDate lunes, QDate hoy);

    QDate lunes() const { return lunes_; }
    std::optional<QDate> diaElegido() const { return dia_; }
    QDate hoy() const { return hoy_; }
    std::optional<QDate> tope() const { return tope_; }
    bool cargando() const { return cargando_; }
    bool ocupada() const { return ocupado_; }

    // Shows the week of Monday `lunes`, reading it when it was not read yet, and selects `dia`
    // (or the first day with slots).
    QCoro::Task<void> irA(QDate lunes, std::optional<QDate> dia = std::nullopt);

Q_SIGNALS:
    void terminar();

private:
    QCoro::Task<void> empezar();
    QCoro::Task<void> elegirFecha();
    QCoro::Task<void> proponer(HuecoLibre hueco);
    QCoro::Task<void> agendar(HuecoLibre hueco);
    QCoro::Task<bool> confirmarCita(QString linea);
    void cerrarCon(std::optional<Desenlace> desenlace, bool propuesta = false);

    const std::vector<HuecoLibre>& semana() const;
    std::vector<HuecoLibre> deDia(QDate dia) const;
    bool hayVarios() const;
    bool puedeAvanzar() const;
    bool puedeRetroceder() const;
    std::optional<QDate> primerDiaConHoras() const;
    bool semanaCargada() const;

    void pintar();
    void pintarDias();
    QWidget* horas();
    QWidget* aviso(const QString& texto, const QString& accion = {},
                   std::function<void()> alPulsar = {}, bool esError = false);

    ServiciosDeLaHoja servicios_;
    SolicitudCita solicitud_;
    bool esParaAgendar_;
    std::optional<QString> avisoInicial_;

    QDate hoy_;
    std::optional<QDate> tope_;
    QDate lunes_;
    std::optional<QDate> dia_;
    std::map<QDate, std::vector<HuecoLibre>> cache_;
    bool cargando_ = true;
    bool ocupado_ = false;
    std::optional<QString> errorDeAccion_;
    std::optional<QString> errorDeCarga_;
    int lecturas_ = 0;
    QString mensaje_;

    bool propuesta_ = false;
    std::optional<Desenlace> desenlace_;

    QPushButton* soloMarcar_ = nullptr;
    QLabel* errorDeAccionLinea_ = nullptr;
    QToolButton* anterior_ = nullptr;
    QPushButton* elegirFecha_ = nullptr;
    QToolButton* siguiente_ = nullptr;
    QWidget* dias_ = nullptr;
    QScrollArea* panel_ = nullptr;
};

// How the slot sheet closed; nothing set when it was closed without a result.
struct CierreDeLaHoja {
    bool propuesta = false;
    std::optional<Desenlace> desenlace{};
};

// Shows the slot sheet over `contexto`: a bottom sheet on a phone-wide window, else a dialog
// at most 560 x 720.
QCoro::Task<CierreDeLaHoja> abrirHojaDeHoras(QWidget* contexto, ServiciosDeLaHoja servicios,
                                             SolicitudCita solicitud, bool esParaAgendar,
                                             std::optional<QString> aviso);

// Propose mode: true once a proposal was made, which the message bar says, else nothing.
QCoro::Task<std::optional<bool>> proponerHora(QWidget* contexto, ServiciosDeLaHoja servicios,
                                              SolicitudCita solicitud,
                                              std::optional<QString> aviso = std::nullopt);

// Book mode, and what follows its outcome: the booking's text in a message bar; a taken slot
// reopens the sheet with a warning (book mode again for a request WhatsApp cannot reach, else
// propose mode); "only mark it" marks the request as handled.
QCoro::Task<void> darCita(QWidget* contexto, ServiciosDeLaHoja servicios, SolicitudCita solicitud,
                          std::optional<QString> aviso = std::nullopt);

// What darCita does once the booking sheet closed with `desenlace`, while `contexto` is still
// there: nothing for none.
QCoro::Task<void> trasDarCita(QWidget* contexto, ServiciosDeLaHoja servicios,
                              SolicitudCita solicitud, std::optional<Desenlace> desenlace);

// The dialog "Confirmar la cita" for the time the patient accepted, with an optional message
// of up to 600 characters; "Confirmar y avisarle" sends it and closes on success, or keeps the
// dialog and what was typed with the failure's text under the field. True once confirmed
// (queued offline too), false after "Ahora no", nothing when dismissed. Named
// "confirmar-la-cita".
QCoro::Task<std::optional<bool>> confirmarLaHora(QWidget* contexto, ServiciosDeLaHoja servicios,
                                                 SolicitudCita solicitud);
