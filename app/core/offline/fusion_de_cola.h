#pragma once

#include "core/offline/almacen_local.h"

#include <QString>

#include <optional>
#include <vector>

// How a change made offline joins the queue, and how queued bodies follow the server as the
// queue is uploaded. Plain rules over rows and bodies; the store applies them.
//
// A queued body may carry two conflict stamps: "revision" and "_base" (the "updatedAt" of
// the record the user saw). The server refuses a change whose stamps are older than the
// record, so the stamps of a queued change always tell what the user started from:
// - a change merged into a queued one keeps the stamps of the change queued first, since
//   the later one was made on top of it, not on top of the server's record;
// - once an uploaded change of a record is accepted, the record's new "updatedAt" is the
//   base of the changes still queued for it, which were made on top of that change.

// The body of a merged change: the fields of `nuevo` with the stamps of `anterior`. Bodies
// that are missing or not JSON objects leave `nuevo` as it is.
std::optional<QString> conRevisionDe(const std::optional<QString>& anterior,
                                     const std::optional<QString>& nuevo);

// Whether two bodies say the same apart from their stamps. The upload re-bases the stored
// row while its request is on the way, so the row still counts as the one sent.
bool mismoCambio(const std::optional<QString>& uno, const std::optional<QString>& otro);

// The row a change merges into: the last pending row with the same method and path, or none.
const OperacionGuardada* filaParaFundir(const std::vector<OperacionGuardada>& cola,
                                        const OperacionGuardada& nueva);

// `previa` with `nueva` merged in. It keeps the id, place and creation time of `previa` (the
// queue order) and its stamps; it takes the body, description and patches of `nueva`, adds the
// paths `nueva` refreshes, and is pending again, under the sending key `claveDeEnvio`. The key
// must be new: `previa` may already have reached the server under its key (a time-out, a
// crash after sending), and a server that honours the key would answer the merged text with
// its first answer and never apply it. That attempt stays as the row's attempt in doubt, to go
// again under its own key before the merged text.
OperacionGuardada fundida(const OperacionGuardada& previa, const OperacionGuardada& nueva,
                          QString claveDeEnvio);

// The body of `op` with its "_base" moved from `base` to `nuevaBase` (removed when none), when
// `op` is a pending change of the record `registro` based on `base`; none otherwise.
std::optional<QString> cuerpoRebasado(const OperacionGuardada& op, const QString& registro,
                                      const QString& base, const std::optional<QString>& nuevaBase);
