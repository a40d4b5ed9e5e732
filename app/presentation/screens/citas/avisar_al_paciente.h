#pragma once

#include "domain/entities/agenda.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QWidget>

#include <optional>
#include <vector>

class AgendaRemoteDataSource;
class QLabel;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QVBoxLayout;
struct HojaDeDialogo;

// The body of the notice to the patient of one appointment: the field "El aviso" (2 to 5
// lines, at most 600 characters, with its counter and its error line) over the notices already
// sent, which it reads on its own; its "Cancelar" and "Enviar" go at the end of the frame's
// button row. A read that fails leaves the earlier notices out without a word.
//
// Named "avisar-cuerpo"; inside: "avisar-texto", "avisar-contador", "avisar-error",
// "avisar-cargando" (the thin bar while reading), "avisar-anteriores" with
// "avisar-anteriores-titulo" and one "avisar-anterior-<i>" each (its "-texto" and "-cuando"),
// "avisar-cancelar", "avisar-enviar".
class Avisar : public QWidget {
    Q_OBJECT
public:
    static constexpr int kMaximo = 600;

    Avisar(AgendaRemoteDataSource& agenda, QString citaId, HojaDeDialogo& marco,
           QWidget* parent = nullptr);

    bool cargando() const { return cargando_; }
    bool enviando() const { return enviando_; }
    const std::optional<QString>& error() const { return error_; }

    // Puts the keyboard in the field.
    void enfocar();
    // Reads the earlier notices once.
    QCoro::Task<void> cargar();
    // Sends the trimmed text; one under two characters is refused under the field instead.
    QCoro::Task<void> enviar();

    // "5 ene 14:05", followed by " · " and who sent it when known.
    static QString lineaDe(const AvisoDeCita& aviso);

Q_SIGNALS:
    // The notice went, or waits for the connection (`enCola`).
    void enviado(bool enCola);
    void cancelado();

private:
    void ponerError(std::optional<QString> error);
    void pintarAnteriores();
    void pintarBotones();

    AgendaRemoteDataSource& agenda_;
    QString citaId_;
    std::vector<AvisoDeCita> anteriores_;
    bool cargando_ = true;
    bool leido_ = false;
    bool enviando_ = false;
    std::optional<QString> error_;

    QPlainTextEdit* texto_ = nullptr;
    QLabel* lineaDeError_ = nullptr;
    QProgressBar* cargandoBarra_ = nullptr;
    QWidget* anterioresCaja_ = nullptr;
    QPushButton* cancelar_ = nullptr;
    QPushButton* enviar_ = nullptr;
};

// Shows the notice dialog "Avisar a " + `paciente` over `contexto` for the appointment `citaId`
// and completes once it closes. A notice sent closes it with "Aviso enviado." in the message
// bar, or the line that it goes once the connection is back. The sheet is "avisar", its title
// "avisar-titulo".
QCoro::Task<void> avisarAlPaciente(QWidget* contexto, AgendaRemoteDataSource& agenda,
                                   QString citaId, QString paciente);
