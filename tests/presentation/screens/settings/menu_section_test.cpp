#include "presentation/screens/settings/menu_section.h"

#include "pantallas_del_menu.h"

#include <gtest/gtest.h>

namespace {}  // namespace
