#pragma once

#include <string_view>

// One built-in WHO table as the build wrote it from app/assets/oms: the rows from the first
// abscissa on by `paso`, each "L,M,S" as published, rows joined by ";".
struct TablaOmsCruda {
    std::string_view nombre;
    double inicio;
    double paso;
    std::string_view hombres;
    std::string_view mujeres;
};

extern const TablaOmsCruda tablasOms[];
extern const int numeroDeTablasOms;
