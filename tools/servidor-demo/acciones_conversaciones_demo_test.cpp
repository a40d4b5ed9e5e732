#include "servidor_demo_prueba.h"

namespace {}  // namespace
