#pragma once

#include "core/errors/error_de_formato.h"
#include "core/utils/json.h"

#include <QtGlobal>

#include <optional>
#include <string_view>

// Readers of the few answer fields that must hold a number when they hold anything: null or a
// missing key gives none, another type throws ErrorDeFormato naming the key.

[[noreturn]] void noEs(const char* que, std::string_view clave);

// The number truncated toward zero.
std::optional<qint64> numeroEstricto(const Json& json, std::string_view clave);

std::optional<double> realEstricto(const Json& json, std::string_view clave);
