#include "presentation/screens/settings/menu_material.h"

#include "pantallas_del_menu.h"

#include <gtest/gtest.h>

namespace {}  // namespace
