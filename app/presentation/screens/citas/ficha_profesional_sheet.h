#pragma once

#include "domain/entities/agenda.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <optional>

class AgendaProvider;
class EspecialidadesProvider;
class QLabel;
class QLineEdit;
class QPushButton;

// The form of a professional file: its name (locked for a person with a panel account, whose
// name belongs to the account) and the specialities it attends. A new file is created on the
// server at once; a change may be queued. Checks run on saving: a name under two letters gives
// "Ponle el nombre". A failed save keeps the form with the returned text.
class FichaForm : public QWidget {
    Q_OBJECT
public:
    FichaForm(AgendaProvider& agenda, EspecialidadesProvider& especialidades,
              std::optional<ProfesionalAgenda> ficha, QWidget* parent = nullptr);

    QPushButton* guardar() const { return guardar_; }
    QPushButton* cancelar() const { return cancelar_; }
    const QStringList& especialidades() const { return especialidades_; }

Q_SIGNALS:
    // With true once saved, false for "Cancelar".
    void terminado(bool guardada);

private:
    QCoro::Task<void> guardarFicha();
    // Creates the file or changes it; the failure's text.
    QCoro::Task<std::optional<QString>> escribir(QString nombre, QStringList especialidades);
    void ponerGuardando(bool guardando);

    AgendaProvider& agenda_;
    std::optional<ProfesionalAgenda> ficha_;
    QStringList especialidades_;
    QLineEdit* nombre_ = nullptr;
    QLabel* errorDelNombre_ = nullptr;
    QLabel* error_ = nullptr;
    QPushButton* guardar_ = nullptr;
    QPushButton* cancelar_ = nullptr;
};

// Shows the form over `contexto` (a bottom sheet on a phone-wide window, else a dialog at most
// 520 x 700) for `ficha`, or for a new file without one. True when saved, false for
// "Cancelar", none when the sheet was dismissed otherwise.
QCoro::Task<std::optional<bool>> mostrarFichaProfesional(QWidget* contexto, AgendaProvider& agenda,
                                                         EspecialidadesProvider& especialidades,
                                                         std::optional<ProfesionalAgenda> ficha);

// Removes `ficha` from the agenda over `contexto` once the user confirms it knowing how many
// future appointments fall: a count that cannot be had stops it before the question. It says
// how it went in the window of `contexto`, where the card it came from is gone by then.
QCoro::Task<void> confirmarBajaDeFicha(QWidget* contexto, AgendaProvider& agenda,
                                       ProfesionalAgenda ficha);
