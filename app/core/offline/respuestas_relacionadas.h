#pragma once

#include "core/utils/json.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QString>

#include <functional>
#include <optional>

// Offline answers for reads that have no exact stored copy, built from related copies (mostly
// the full lists kept by the preload). Pure functions: stored answers are read only through
// the callback given.

// The cache key of a read: `ruta`, then "?" and the query's non-null values as key=value,
// sorted and joined by "&"; `ruta` alone for no query or an empty one (a query of null
// values only leaves the "?").
QString claveDeCopia(const QString& ruta, const std::optional<Json>& query = {});

// Gives the user's stored answer under a cache key, or none (also while the copy may not be
// shown).
using LeerCopia = std::function<QCoro::Task<std::optional<Json>>(QString clave)>;

// Whether the read of `ruta` (without query) is better answered from the full-list copy even
// when an exact copy exists.
bool prefiereLaListaEntera(const QString& ruta);

// The answer the server would have given to `ruta` with `query`, built from related copies;
// none when no related copy can answer. `miId` is the signed-in user's id.
QCoro::Task<std::optional<Json>> contestarSinCopiaExacta(QString ruta, std::optional<Json> query,
                                                         LeerCopia leer,
                                                         std::optional<QString> miId);

// The exact stored answer of `ruta` as it should be shown at `ahora`.
Json ajustarCopia(const QString& ruta, Json respuesta, const QDateTime& ahora);
