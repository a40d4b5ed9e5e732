#pragma once

#include "core/utils/json.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

class ApiClient;

// Someone who attends a speciality.
struct PersonaQueAtiende {
    QString id{};
    QString nombre{};

    static PersonaQueAtiende fromJson(const Json& json);
    bool operator==(const PersonaQueAtiende&) const = default;
};

// A speciality the business offers. Reading never fails on wrong types.
struct Especialidad {
    QString id{};
    QString nombre{};
    // Off only for the JSON value false.
    bool activa = true;
    // Who attends it now.
    std::vector<PersonaQueAtiende> profesionales{};
    // Who attended it and left.
    std::vector<PersonaQueAtiende> antiguos{};

    static Especialidad fromJson(const Json& json);
    // The maps of a list, in order; anything else gives nobody.
    static std::vector<PersonaQueAtiende> gente(const Json& valor);
};

// The REST client of the business's specialities. Creating needs the server; saving a
// speciality and setting who attends it are queued without one, patched into the stored list.
// Holds no state.
class EspecialidadesRemoteDataSource {
public:
    explicit EspecialidadesRemoteDataSource(ApiClient& api) : api_(api) {}

    QCoro::Task<std::vector<Especialidad>> listar();
    QCoro::Task<Especialidad> crear(QString nombre);
    // Sends `activa` only when given.
    QCoro::Task<Especialidad> guardar(QString id, QString nombre,
                                      std::optional<bool> activa = std::nullopt);
    // `personas` are the same people as far as their names are known; the stored list shows
    // them at once. Ids without names are never written into it.
    QCoro::Task<void> asignar(QString id, QStringList ids, std::vector<PersonaQueAtiende> personas);

    // The answer's "data" when it is a map, else the answer itself when it is one, else an
    // empty map.
    static Json unwrap(const Json& respuesta);

private:
    ApiClient& api_;
};
