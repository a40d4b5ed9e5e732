/*
 * Checks which areas are preloaded for a user, given the role, the profile and the clinical
 * history flag. Each case compares the whole struct, so an extra area fails the test as much as a
 * missing one, and PrintTo makes the difference readable.
 */
#include "presentation/providers/areas_de_precarga.h"

#include <gtest/gtest.h>

#include <ostream>

// Outside the anonymous namespace, where GoogleTest looks for it.
void PrintTo(const AreasDePrecarga& a, std::ostream* os) {
    *os << "{agenda " << a.agenda << ", historia " << a.historiaClinica << ", conversaciones "
        << a.conversaciones << ", configuración " << a.configuracion << ", lo demás " << a.loDemas
        << ", plataforma " << a.plataforma << ", tienda " << a.tienda << '}';
}

namespace {

// Clinical history is a flag of its own and is not derived from the profile, so a case for a
// practice has to pass true itself.
AdminUser usuario(const char* rol, const char* perfil, bool historiaClinica = false) {
    AdminUser u;
    u.role = QString::fromLatin1(rol);
    u.perfil = QString::fromLatin1(perfil);
    u.historiaClinica = historiaClinica;
    return u;
}

TEST(AreasDePrecarga, FollowTheScreensTheUserCanOpen) {
    struct Caso {
        const char* nombre;
        AdminUser usuario;
        AreasDePrecarga areas;
    };
    // The base that the next three sets copy and extend. Designated initialisers must follow the
    // declaration order of the fields.
    const AreasDePrecarga personal{.conversaciones = true, .configuracion = true, .loDemas = true};
    AreasDePrecarga consultorio = personal;
    consultorio.agenda = true;
    consultorio.historiaClinica = true;
    AreasDePrecarga tienda = personal;
    tienda.tienda = true;
    AreasDePrecarga conHistoria = personal;
    conHistoria.historiaClinica = true;

    // The role decides first: a "medico" gets no general areas, and in a shop gets nothing, while
    // a platform role loses the general areas and the shop but keeps the practice ones.
    const Caso casos[] = {
        {"dueño de un negocio general", usuario("owner", "general"), personal},
        {"agente con historia clínica", usuario("agent", "general", true), conHistoria},
        {"dueño de un consultorio", usuario("owner", "medicina", true), consultorio},
        {"médico: solo agenda e historia",
         usuario("medico", "medicina", true),
         {.agenda = true, .historiaClinica = true}},
        {"médico de una tienda: nada", usuario("medico", "tienda"), {}},
        {"dueño de una tienda", usuario("owner", "tienda"), tienda},
        {"superadministrador", usuario("superadmin", "general"), {.plataforma = true}},
        {"supervisor con perfil de tienda", usuario("supervisor", "tienda"), {.plataforma = true}},
        {"superadministrador con consultorio",
         usuario("superadmin", "medicina", true),
         {.agenda = true, .historiaClinica = true, .plataforma = true}},
        // Roles compare exactly as the server sent them.
        {"\"SuperAdmin\" no es de la plataforma", usuario("SuperAdmin", "general"), personal},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nombre);
        EXPECT_EQ(areasDePrecarga(c.usuario), c.areas);
    }
}

}  // namespace
