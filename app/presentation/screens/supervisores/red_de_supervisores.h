#pragma once

#include "data/datasources/supervisores_remote_datasource.h"
#include "presentation/screens/red/red_partes.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QWidget>

#include <memory>
#include <optional>
#include <vector>

class SwitchRow;
class Clock;
class Desplegable;
class QLabel;
class QLineEdit;

// What the supervisor's form gives back: the trimmed texts, none for an empty phone and for
// "Nadie".
struct FormularioDeSupervisor {
    QString nombre;
    QString email;
    std::optional<QString> telefono;
    std::optional<QString> patrocinadorId;
    bool activo = true;
};

// A new supervisor's or one's changes: name, e-mail (only for a new one), phone, who invited
// them (never themselves) and, when editing, the "Activo" switch. Errors show once
// "sup-guardar" was pressed; a valid form ends the sheet with true and leaves its values in
// `resultado`. Keys: "sup-dialogo", "sup-nombre", "sup-email", "sup-telefono",
// "sup-patrocinador", "sup-activo", "sup-cancelar", "sup-guardar" (and "-error" after a field).
class DialogoSupervisor : public QWidget {
    Q_OBJECT
public:
    DialogoSupervisor(std::optional<Supervisor> editado, const std::vector<Supervisor>& otros,
                      std::shared_ptr<std::optional<FormularioDeSupervisor>> resultado,
                      QWidget* parent = nullptr);

    // The checks of the name and the e-mail, the e-mail's only for a new supervisor.
    static std::optional<QString> errorDeNombre(const QString& nombre);
    static std::optional<QString> errorDeCorreo(const QString& correo);

private:
    void guardar();

    bool nuevo_;
    std::shared_ptr<std::optional<FormularioDeSupervisor>> resultado_;
    QLineEdit* nombre_ = nullptr;
    QLabel* errorNombre_ = nullptr;
    QLineEdit* email_ = nullptr;
    QLabel* errorEmail_ = nullptr;
    QLineEdit* telefono_ = nullptr;
    Desplegable* patrocinador_ = nullptr;
    SwitchRow* activo_ = nullptr;
};

// The temporary password, once, for `email`: "Copiar" puts it on the clipboard (cleared a minute
// later on `reloj` if it still holds it) and the sheet stays, "Listo" closes it; a click outside
// does not. Keys: "sup-contrasena-hoja", "sup-contrasena", "sup-copiar", "sup-listo". Nothing
// keeps the password.
QCoro::Task<void> mostrarContrasena(QWidget* sobre, QString email, QString contrasena,
                                    Clock& reloj);

// The operator's supervisor accounts ("supervisores-red"): a card per supervisor ("sup-" + id,
// its menu "sup-" + id + "-menu" with "-editar" and "-contrasena-nueva"), "sup-nuevo", and the
// list pulled down to load again once something was shown.
class RedDeSupervisores : public ListaDeLaRed {
    Q_OBJECT
public:
    RedDeSupervisores(SupervisoresAdminRemoteDataSource datos, Clock& reloj,
                      QWidget* parent = nullptr);
    ~RedDeSupervisores() override;

    QCoro::Task<void> cargar() override;
    // A new supervisor without one, else that one's changes; then the list again.
    QCoro::Task<void> editar(std::optional<Supervisor> supervisor);
    QCoro::Task<void> nuevaContrasena(Supervisor supervisor);

    // A card's lines: the e-mail, "Invitado por …" with a sponsor's name, the counts, and
    // "Por pagarle: …" when something is owed.
    static QString lineasDe(const Supervisor& supervisor);

private:
    QWidget* contenido();

    SupervisoresAdminRemoteDataSource datos_;
    Clock& reloj_;
    std::optional<std::vector<Supervisor>> supervisores_;
};
