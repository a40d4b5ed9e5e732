#pragma once

#include "core/utils/json.h"

#include <QString>

#include <optional>
#include <vector>

// A speciality (its id and name) or a member of the team (account id and name).
struct Companero {
    QString id{};
    QString nombre{};

    static Companero fromJson(const Json& json);
    bool operator==(const Companero&) const = default;
};

// What removing an account would cause, as the server foresees it.
struct BajaPrevista {
    // Appointments still ahead; the removal cancels them all.
    int citasFuturas = 0;
    // How many of those patients have no chat to be told through and must be phoned.
    int hayQueLlamar = 0;
    // Specialities nobody else of the business attends.
    std::vector<Companero> especialidadesSolas{};
    // Members who can take those specialities over.
    std::vector<Companero> equipo{};

    // There is something to hand over and somebody to hand it to.
    bool hayQueTraspasar() const { return !especialidadesSolas.empty() && !equipo.empty(); }

    // From the answer's data object.
    static BajaPrevista fromJson(const Json& json);
};

// A patient whose cancelled appointment must be phoned.
struct PacienteSinAvisar {
    QString paciente{};
    // None when the server has no phone or contact.
    std::optional<QString> contacto{};
    // The appointment's date and time as the server words it.
    QString cuando{};

    static PacienteSinAvisar fromJson(const Json& json);
};

// What a removal did.
struct ResumenDeLaBaja {
    int canceladas = 0;
    int avisados = 0;
    std::vector<PacienteSinAvisar> hayQueLlamar{};

    static ResumenDeLaBaja fromJson(const Json& json);
};

// One speciality handed over to a member; a removal's hand-overs keep the order they were
// chosen in, one per speciality.
struct Traspaso {
    QString especialidadId{};
    QString profesionalId{};

    bool operator==(const Traspaso&) const = default;
};
using Traspasos = std::vector<Traspaso>;
