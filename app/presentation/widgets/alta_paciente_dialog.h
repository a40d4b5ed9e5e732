#pragma once

#include <QCoro/QCoroTask>
#include <QString>

#include <functional>
#include <optional>

class AgendaRemoteDataSource;
class Clock;
class QWidget;
struct Conocido;

// What the add dialog hands to its save action.
struct DatosAltaPaciente {
    // Trimmed.
    QString nombre;
    // The digits of the identity number alone.
    QString cedula;
    // Trimmed; none when empty.
    std::optional<QString> telefono;
};

// The patient a dialog ends with: the one created, or the one that already had that identity
// number.
struct ResultadoAlta {
    QString id;
};

// The save action of the add dialog: the new patient's id, or an ApiException (a conflict
// carries the existing patient's id as the field error "id").
using GuardarAlta = std::function<QCoro::Task<QString>(DatosAltaPaciente)>;

// The add dialog's checks; each gives the text shown under its field, or nothing.
// Fewer than 3 characters once trimmed.
std::optional<QString> errorNombre(const QString& nombre);
// No digit at all, else what errorDeCedula says of the digits.
std::optional<QString> errorCedula(const QString& cedula);
// Nothing when blank; else only digits, "+", blanks, brackets and dashes, with at least 7 digits.
std::optional<QString> errorTelefono(const QString& telefono);

// Asks over `contexto` for one of the agenda's known contacts (patient files and chats),
// searched 300 ms after each edit of the search field (on `reloj`), the empty search at once.
// Only the newest answer is shown. Gives the contact clicked, or none when cancelled or
// dismissed. The sheet is "elegir-paciente"; its field "elegir-paciente-buscar", its rows
// "conocido-<n>" from 0 and its button "elegir-paciente-cancelar".
QCoro::Task<std::optional<Conocido>> elegirPacienteRegistrado(QWidget* contexto,
                                                              AgendaRemoteDataSource& agenda,
                                                              Clock& reloj);

// Asks over `contexto` for a new patient's name (starting as `nombreInicial`), identity number
// and phone, and once they pass the checks hands them to `guardar`. A failure keeps the
// dialog open with its message; a conflict also offers "Abrir su ficha", which ends with the
// existing patient. Gives the patient, or none when cancelled or dismissed. The sheet is
// "alta-paciente"; its fields "alta-nombre", "alta-cedula" and "alta-telefono", and its
// buttons "alta-cancelar", "alta-agregar" and "alta-abrir-ficha".
QCoro::Task<std::optional<ResultadoAlta>> agregarPaciente(QWidget* contexto, GuardarAlta guardar,
                                                          QString nombreInicial);
