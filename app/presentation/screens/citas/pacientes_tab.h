#pragma once

#include "core/utils/clock.h"
#include "presentation/screens/citas/ficha_paciente_sheet.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QWidget>

#include <optional>

class AppListView;
class BusquedaDePacientes;
class QLabel;
class QLineEdit;

// The "Pacientes" tab of the appointments page: the agenda's patient files, searched by name or
// cédula, and the way to add one. The search goes 350 ms after the last edit (on the clock) and
// at once on Enter, which leaves a running pause to search again; only the newest search's
// answer is shown. The files are rows of a list view over a model, so a practice with
// thousands of them scrolls without a stall; a row opens its file (verFichaDelPaciente). It
// keeps its own state, with no holder, and loads after its first frame.
//
// The tab is "pacientes"; its search field "pacientes-buscar", its add button
// "pacientes-agregar", the note "pacientes-nota", the list "pacientes-lista", and in place of
// the list "pacientes-cargando", "pacientes-error" or "pacientes-vacio".
class PacientesTab : public QWidget {
    Q_OBJECT
public:
    explicit PacientesTab(ServiciosDePacientes servicios, QWidget* parent = nullptr);

    QLineEdit* buscar() const;
    AppListView* lista() const;
    bool cargando() const { return cargando_; }
    const std::optional<QString>& error() const { return error_; }

    // Asks for a new patient (named after the search unless it holds a digit) and, once added
    // or found, clears the search, reloads and opens the file.
    QCoro::Task<void> agregar();

private:
    class Modelo;

    QCoro::Task<void> cargar();
    void pintar();
    void ponerNota();
    void abrir(int fila);
    QWidget* vacio();

    ServiciosDePacientes servicios_;
    bool cargando_ = true;
    std::optional<QString> error_;
    int pedidos_ = 0;

    BusquedaDePacientes* busqueda_ = nullptr;
    QLabel* nota_ = nullptr;
    Modelo* modelo_ = nullptr;
};
