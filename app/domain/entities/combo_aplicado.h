#pragma once

#include "core/utils/json.h"

#include <QString>
#include <QtGlobal>

#include <vector>

// A combo as it applied to a sale or an order: how many times, and what it saved in all.
struct ComboAplicado {
    QString nombre{};
    qint64 veces = 1;
    double ahorro = 0;  // dollars

    static ComboAplicado fromJson(const Json& json);
    // The objects of the member's array; nothing when it is no array.
    static std::vector<ComboAplicado> listaDe(const Json& json, std::string_view clave);
};
