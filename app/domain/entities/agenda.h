#pragma once

#include <QString>

#include <optional>
#include <vector>

// One working time range of a professional.
struct Horario {
    QString id;
    int diaSemana = 0;
    QString sedeId;
    QString desde;
    QString hasta;
};

struct Profesional {
    QString id;
    QString nombre;
    std::vector<Horario> horarios;
};

// A venue of the practice.
struct Sede {
    QString id;
    QString nombre;
    std::optional<QString> direccion;
};

// The practice's agenda set-up: professionals, venues and the reminder setting.
struct Agenda {
    std::vector<Profesional> profesionales;
    std::vector<Sede> sedes;
    qint64 recordatorioHoras = 0;
};
