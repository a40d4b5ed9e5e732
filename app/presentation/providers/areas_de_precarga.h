#pragma once

#include "core/network/precarga_sin_conexion.h"
#include "domain/entities/admin_user.h"

// Which areas of the panel the offline copy is filled with for this user. The rule follows the
// screens the user can open: the agenda for a medical practice, the clinical record where the
// business has it, conversations, settings and the rest for the business's own staff (not a
// doctor, not a platform account), the platform area for platform accounts, the shop for a
// shop's staff. So the preload spends no time, traffic or disk on areas the user never sees.
AreasDePrecarga areasDePrecarga(const AdminUser& usuario);
