#include "presentation/screens/settings/dialogo_ubicacion.h"

#include "pantallas_del_menu.h"

#include <gtest/gtest.h>

namespace {}  // namespace
