#pragma once

#include "domain/entities/admin_user_detail.h"
#include "domain/entities/baja_de_cuenta.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <optional>

class AuthProvider;
class BillingProvider;
class EspecialidadesProvider;
class UserProvider;
class QWidget;

// What the team screens need of the panel.
struct ServiciosDelEquipo {
    AuthProvider& auth;
    UserProvider& usuarios;
    BillingProvider& billing;
    // The business's specialities, for the picker of a medical practice; none elsewhere.
    EspecialidadesProvider* especialidades = nullptr;
};

// The password rule of team accounts, on the text as typed: "La contraseña es obligatoria",
// "Mínimo 8 caracteres", "Debe contener alguna letra" (a to z, either case), "Debe contener
// algún número", in that order; none when it passes.
std::optional<QString> validatePassword(const QString& texto);
// "El nombre es obligatorio" or "Demasiado corto" (one character), on the trimmed text.
std::optional<QString> errorDelNombreDeCuenta(const QString& texto);
// "El correo es obligatorio" or "Formato de correo no válido" (ASCII before the at-sign and in
// the domain, which ends in a dot and two letters or more), on the trimmed text.
std::optional<QString> errorDelCorreoDeCuenta(const QString& texto);

// Texts of the warning before a save takes a person out of the agenda.
QString tituloDelAvisoDeCitas(const QString& nombre, int citas);
QString llamadaDelAvisoDeCitas(int porTelefono);

// What a form says before saving a doctor's change when the appointments ahead could not be
// checked.
inline constexpr const char* kSinPreviaDeCitas =
    "No se pudo comprobar si tiene citas por delante: si las tiene, se cancelarán y se avisará a "
    "sus pacientes.";

// The account form over `contexto`: a new account without `user`. True once saved, false for
// "Cancelar" or the cross, none when dismissed. The initial password goes only to the request.
// Keys: "cuenta-formulario", "cuenta-nombre", "cuenta-correo", "cuenta-clave" (and their
// "-error" lines), "cuenta-rol-<role>", "cuenta-rol-propio", "cuenta-activa",
// "cuenta-especialidades", "cuenta-cancelar", "cuenta-guardar", "cuenta-cerrar".
QCoro::Task<std::optional<bool>> showUserFormSheet(QWidget* contexto, ServiciosDelEquipo servicios,
                                                   std::optional<AdminUserDetail> user);

// Asks for a member's new password, shown as typed; none when cancelled. Keys:
// "restablecer-clave", "restablecer-campo", "restablecer-error", "restablecer-cancelar",
// "restablecer-si".
QCoro::Task<std::optional<QString>> showResetPasswordDialog(QWidget* contexto,
                                                            AdminUserDetail user);
