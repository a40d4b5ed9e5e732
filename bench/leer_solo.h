#pragma once

// The yardstick of the list benches: an answer's bytes read into its rows, nothing shown.

#include "core/utils/json.h"

#include <QElapsedTimer>

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

// Nanoseconds to parse `cuerpo` and read each element of its "data" with Fila::fromJson.
template <class Fila>
qint64 leerSolo(const std::string& cuerpo) {
    QElapsedTimer desde;
    desde.start();
    const Json respuesta = Json::parse(cuerpo);
    std::vector<Fila> filas;
    for (const Json& fila : respuesta.at("data")) {
        filas.push_back(Fila::fromJson(fila));
    }
    benchmark::DoNotOptimize(filas.data());
    return desde.nsecsElapsed();
}
