#pragma once

#include "core/offline/cambio_sin_conexion.h"
#include "core/utils/json.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

// Dotted paths into cached answers. A path is split on "."; the walk starts from the root
// alone and maps every value reached so far through each segment in turn:
//   "*"     every element of each value that is a list;
//   "=ID"   the elements of each list that are objects whose "id" is the text ID (a text
//           never equals a number);
//   other   the field of that name of each value that is an object (null when missing);
//           values that are not objects drop out.
// "data.*.items" reaches the "items" of every element of the "data" list.

// Every value the walk over already split segments reaches, nulls included, in order.
std::vector<Json> objetosEn(const Json& raiz, const QStringList& segmentos);

// The lists the walk along `camino` reaches, in order; other values are left out.
std::vector<Json> listasEn(const Json& raiz, const QString& camino);

// The first object, over the lists of `listasEn` in order, whose `llave` field equals `id`.
std::optional<Json> elementoEn(const Json& raiz, const QString& camino, const Json& id,
                               const QString& llave = QStringLiteral("id"));

// The record path of a server route: without its query, and cut after the first segment
// that is a UUID when there is one.
QString registroDe(const QString& ruta);

// The non-empty "updatedAt" text of the record `donde` points to inside the answer `valor`.
// With an id, the first item carrying that id decides, even when it has no time.
std::optional<QString> horaEnLaCopia(const Json& valor, const DondeEsta& donde);

// The same walks for rewriting a document in place. The pointers are into `raiz` and stay
// valid while only the values reached (not their parents) are changed; values reached at
// one depth never contain each other. Missing fields are left out: nothing can be written
// through them.
std::vector<Json*> objetosParaCambiar(Json& raiz, const QStringList& segmentos);
std::vector<Json*> listasParaCambiar(Json& raiz, const QString& camino);
