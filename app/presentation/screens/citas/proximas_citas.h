#pragma once

#include "core/utils/clock.h"
#include "domain/entities/agenda.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QFrame>
#include <QString>
#include <QWidget>

#include <chrono>
#include <optional>
#include <vector>

class AgendaRemoteDataSource;
class FilaDesplazable;
class QHBoxLayout;
class QVBoxLayout;

// When an appointment is, in a few words, seen from `ahora`: "Ahora · termina en 12 min" (or
// "Ahora · termina ya") once it started, "En 25 min" within the hour, "Mañana 09:30" or
// "jue 12, 09:30" when it is on another day at least six hours away, otherwise "En 2 h",
// "En 1 h 20 min". Minutes are the whole seconds rounded up; days count local midnights.
QString cuandoEs(const QDateTime& inicio, const QDateTime& fin, const QDateTime& ahora);

// One card of the upcoming strip, named "proxima-" + the appointment's id: the "when" in bold
// ("proxima-cuando", in the primary colour once started), and the patient, followed by " · "
// and the professional when `conProfesional` ("proxima-quien", one line cut to the card). The
// first card is highlighted. Its tooltip is the full date, the end and " · con " + the
// professional.
class TarjetaDeCita : public QFrame {
    Q_OBJECT
public:
    static constexpr int kAnchoMinimo = 120;
    static constexpr int kAnchoMaximo = 240;

    TarjetaDeCita(const CitaSiguiente& cita, const QDateTime& ahora, bool conProfesional,
                  bool primera, QWidget* parent = nullptr);

    // "martes 4 de marzo, 10:00 – 10:20 · con Dra. Vera".
    static QString ayudaDe(const CitaSiguiente& cita);
};

// The strip "Lo que viene" above the appointments' tabs: the appointments of the coming days
// that have not ended, by the server's clock (the offset to its `ahora` is taken at each load),
// as a sideways row of cards that names the professionals only when there are several. It
// loads at once, reloads every 120 s and words its cards anew every 30 s on the clock; a failed
// load keeps the cards it had and shows its error with "Reintentar" only once none is left.
//
// Named "proximas-citas"; inside: "proximas-titulo", "proximas-espera" (before the first answer),
// "proximas-fila" with the cards, "proximas-vacio" (the empty or error line) and
// "proximas-reintentar".
class ProximasCitas : public QWidget {
    Q_OBJECT
public:
    static constexpr std::chrono::seconds kCadaRedibujo{30};
    static constexpr std::chrono::seconds kCadaRecarga{120};

    ProximasCitas(AgendaRemoteDataSource& agenda, Clock& reloj, QWidget* parent = nullptr);

    // The clock plus the server's offset at the last load.
    QDateTime ahora() const;
    bool cargada() const { return cargada_; }
    const std::optional<QString>& error() const { return error_; }

    QCoro::Task<void> cargar();

private:
    void pintar();
    QWidget* sinCitas();

    AgendaRemoteDataSource& agenda_;
    Clock& reloj_;
    std::vector<CitaSiguiente> citas_;
    bool cargada_ = false;
    std::optional<QString> error_;
    qint64 desfaseMs_ = 0;

    QVBoxLayout* lugar_ = nullptr;
    QWidget* pieza_ = nullptr;
    // While the piece is the row of cards.
    FilaDesplazable* fila_ = nullptr;
    QHBoxLayout* tarjetas_ = nullptr;
    // What the piece without cards says.
    QString estadoSinCitas_;

    TimerHandle redibujo_;
    TimerHandle recarga_;
};
