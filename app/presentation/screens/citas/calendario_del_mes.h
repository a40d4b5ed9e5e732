#pragma once

#include "core/utils/clock.h"

#include <QAbstractButton>

#include <QDate>
#include <QString>
#include <QWidget>
#include <chrono>

#include <functional>

class AgendaProvider;
class QGridLayout;
class QLabel;
class QVBoxLayout;

// The layout of a month in weeks that start on Monday.
struct CuadriculaDelMes {
    // Empty cells before the first day.
    int blancos = 0;
    int dias = 0;
    int filas = 0;

    static CuadriculaDelMes de(const QDate& mes);
};

// What a day cell shows.
struct EstadoDeCasilla {
    bool seleccionada = false;
    bool atiende = false;
    qint64 citas = 0;
    bool bloqueada = false;
    bool hoy = false;
    bool marcada = false;
};

// One day of the month grid: a circle with the day's number (amber when marked, the primary
// colour when selected, a ring for today otherwise) and under it a red dot for a blocked day or
// the number of appointments. A click taps it; the mouse held down kLargo (through the clock)
// presses it long, and the release that follows is no tap. Its text is the day's number.
class CasillaDelDia : public QAbstractButton {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds kLargo{500};

    CasillaDelDia(int dia, EstadoDeCasilla estado, Clock& reloj, QWidget* parent = nullptr);

    const EstadoDeCasilla& estado() const { return estado_; }

    enum class Relleno { ninguno, ambar, primario };
    enum class Debajo { nada, punto, cuenta };
    // What the circle and the line under it show for a state.
    static Relleno relleno(const EstadoDeCasilla& estado);
    static bool anillo(const EstadoDeCasilla& estado);
    static Debajo debajo(const EstadoDeCasilla& estado);
    QSize sizeHint() const override { return {44, 50}; }
    QSize minimumSizeHint() const override { return {34, 46}; }

Q_SIGNALS:
    void tocada();
    void pulsadaLargo();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    EstadoDeCasilla estado_;
    Clock& reloj_;
    TimerHandle largo_;
    bool fueLargo_ = false;
};

// The month calendar of the agenda: its month's error with "Reintentar", the month's name with
// the arrows, the weekday initials, the grid of day cells and the legend. A tap opens the day,
// or marks it while any day is marked; a long press always marks it. Reads AgendaProvider and
// draws itself again whenever it notifies. Cells are named "casilla-" + the day key.
class CalendarioDelMes : public QWidget {
    Q_OBJECT
public:
    CalendarioDelMes(AgendaProvider& agenda, Clock& reloj, QWidget* parent = nullptr);

private:
    void pintar();
    void tocar(const QDate& dia);

    AgendaProvider& agenda_;
    Clock& reloj_;
    QVBoxLayout* lugar_ = nullptr;
    QWidget* contenido_ = nullptr;
};
