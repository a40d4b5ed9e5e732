#pragma once

// The engine that works combos out sits below the domain; the record is its answer.
#include "core/tienda/combos.h"
