#include "presentation/screens/settings/menu_option_sheet.h"

#include "pantallas_del_menu.h"

#include <gtest/gtest.h>

namespace {}  // namespace
