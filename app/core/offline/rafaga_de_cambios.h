#pragma once

#include "core/offline/almacen_local.h"
#include "core/offline/respuestas_en_memoria.h"
#include "core/utils/json.h"

#include <QDateTime>
#include <QString>

#include <exception>
#include <memory>
#include <optional>
#include <vector>

// How changes handed to the store go into a user's copy: their queue rows and the patches
// they make to the stored answers. Plain functions over an open copy; SinConexion runs them
// in its chain.

// One change handed to the store, and what became of it.
struct CambioEnRafaga {
    OperacionGuardada operacion;
    bool fundir = false;
    // The id of the row that now holds it, once it is on disk.
    std::optional<QString> id;
    // Why it is not, when it failed.
    std::exception_ptr error;

    bool hecho() const { return id || error; }
};

// Queues a burst of changes in one transaction. Each change goes in under a savepoint of its
// own, so that one whose row or answers cannot be read or written is left out (with its error)
// and the others stay. Their patches are applied in place to the answers kept in `memoria`,
// and each answer they touched is written back once, at the end, inside the same transaction:
// a crash leaves every row of the burst with its patches, or none. `cola`, the queue as the
// views know it, takes the burst's rows once they are on disk. When the transaction fails as a
// whole every change not failed already gets the error, `cola` stays and the answers the burst
// changed in memory are dropped, so that the disk stays the truth.
void encolarRafaga(AlmacenLocal& almacen, RespuestasEnMemoria& memoria,
                   std::vector<OperacionGuardada>& cola,
                   const std::vector<std::shared_ptr<CambioEnRafaga>>& cambios,
                   const QDateTime& ahora);

// The patches of one change applied to the answers on disk, for a change queued on its own
// inside the caller's transaction (one that uploads a file, on a worker).
void aplicarParches(AlmacenLocal& almacen, const std::vector<ParcheGuardado>& parches,
                    const QDateTime& ahora);

// The answer under `clave` from `memoria`, or read from disk and kept there; null when
// nothing is stored or the stored text is damaged. Makes no room: the caller calls
// memoria.recortar() once it is done.
RespuestasEnMemoria::Respuesta* respuestaEnMemoria(AlmacenLocal& almacen,
                                                   RespuestasEnMemoria& memoria,
                                                   const QString& clave);

// `cola` once `fila` is on disk: a merged row takes its new content, a row whose id was
// already queued stays as it was.
void tomarFila(std::vector<OperacionGuardada>& cola, const OperacionGuardada& fila, bool fundida);

// An answer as stored: its JSON text, and that text decoded. A text that is not JSON or
// nests too deep counts as damaged: it is logged and taken as missing.
QString textoDeRespuesta(const Json& respuesta);
std::optional<Json> respuestaDeTexto(const QString& clave, const QString& texto);
