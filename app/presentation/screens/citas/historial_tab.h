#pragma once

#include "domain/entities/agenda.h"
#include "presentation/widgets/iconos.h"

#include <QColor>
#include <QCoro/QCoroTask>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class AppCard;
class ChoiceChips;
class HistorialProvider;
class QLineEdit;
class QScrollArea;
class QVBoxLayout;
struct AppTheme;

// How an attendance state is shown: "cumplida" is "Vino" in green, "no_vino" "No vino" in the
// error colour, "cancelada" "Cancelada" muted, anything else "Sin apuntar" in amber.
struct AspectoDeAsistencia {
    Icono icono;
    QColor color;
    QString etiqueta;
};
AspectoDeAsistencia aspectoDeAsistencia(const QString& estado, const AppTheme& tema);

// The totals above the history: one chip each for "Vinieron", "No vinieron", "Canceladas" and,
// above 0, "Sin apuntar" ("resumen-cumplidas" … "resumen-sin-marcar"). Null without totals or
// when all four are 0.
QWidget* resumenDelHistorial(const std::optional<ResumenDelHistorial>& resumen,
                             QWidget* parent = nullptr);

// What a history row does.
struct AccionesDeVisita {
    // Whether the patient came.
    std::function<void(bool vino)> marcar;
    // Opens the patient's card; empty: the row offers no "Ver su ficha".
    std::function<void()> verFicha;
};

// One past visit as a card named "visita-" + its id: the patient with the state's pill, the
// detail lines, and, unless it was cancelled, "Vino" and "No vino". The button of the current
// state is filled and does nothing; the other is disabled while `marcando`.
AppCard* filaDeVisita(const VisitaDelHistorial& visita, bool marcando, AccionesDeVisita acciones,
                      QWidget* parent = nullptr);

// The attendance history, the "Pasadas" view of the agenda: the totals, the search field (Enter
// searches, its cross clears the search), the attendance filter chips, the page of visits with
// the pager, and the empty and error views; pulled down it reloads without the spinner. It
// shows the holder's state and loads it on its first frame only when nothing was loaded yet,
// so coming back shows the page, filter and search left there (the field itself starts empty).
//
// `verFichaDelPaciente` opens a patient's card by id; without it no row offers "Ver su ficha".
// The tab is named "historial".
class HistorialTab : public QWidget {
    Q_OBJECT
public:
    explicit HistorialTab(HistorialProvider& historial,
                          std::function<void(QString pacienteId)> verFichaDelPaciente = {},
                          QWidget* parent = nullptr);

    QScrollArea* lista() const { return lista_; }

private:
    void pintar();
    QWidget* contenido();
    QWidget* visitas();
    QWidget* paginas();
    QWidget* vacio();
    void buscar(const QString& texto);
    QCoro::Task<void> marcar(QString id, bool vino);
    QCoro::Task<void> recargar();

    HistorialProvider& historial_;
    QPointer<HistorialProvider> historialVivo_;
    std::function<void(QString)> verFicha_;
    QScrollArea* lista_ = nullptr;
    QVBoxLayout* lugarDelResumen_ = nullptr;
    QPointer<QWidget> resumen_;
    QLineEdit* buscar_ = nullptr;
    ChoiceChips* filtros_ = nullptr;
    QVBoxLayout* lugar_ = nullptr;
    QPointer<QWidget> contenido_;
};
