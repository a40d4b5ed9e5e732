/*
 * Copies, compares and abbreviates a staff account. A copy starts from the whole account, so what
 * Cambios does not cover carries over.
 */
#include "domain/entities/admin_user_detail.h"

#include "domain/entities/admin_user.h"

AdminUserDetail AdminUserDetail::copyWith(const Cambios& cambios) const {
    AdminUserDetail copia = *this;
    // Only an absent value keeps the old one: an empty text counts as a value and blanks the name.
    copia.name = cambios.name.value_or(name);
    copia.email = cambios.email.value_or(email);
    copia.role = cambios.role.value_or(role);
    copia.isActive = cambios.isActive.value_or(isActive);
    copia.especialidades = cambios.especialidades.value_or(especialidades);
    return copia;
}

bool AdminUserDetail::operator==(const AdminUserDetail& other) const {
    return id == other.id && name == other.name && email == other.email && role == other.role &&
           isActive == other.isActive && especialidades == other.especialidades;
}

QString AdminUserDetail::initials() const {
    return inicialesDe(name);
}
