/*
 * Works out the preload areas from the user's flags alone; agenda and historiaClinica don't depend
 * on personal, so a doctor can still get both, while tienda needs personal as well.
 */
#include "presentation/providers/areas_de_precarga.h"

AreasDePrecarga areasDePrecarga(const AdminUser& usuario) {
    const bool personal = !usuario.esMedico() && !usuario.sinEmpresa();
    return AreasDePrecarga{.agenda = usuario.esConsultorio(),
                           .historiaClinica = usuario.historiaClinica,
                           .conversaciones = personal,
                           .configuracion = personal,
                           .loDemas = personal,
                           .plataforma = usuario.sinEmpresa(),
                           .tienda = usuario.esTienda() && personal};
}
