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

// How changes handed to the store go into a user's copy: their queue rows, the patches they
// make to the stored answers (noted at once, written back into the answers later), and that
// write-back. Plain functions over an open copy; SinConexion runs them in its chain.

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

// What a burst left in notes only: the changes that patched an answer, and the length of
// their notes.
struct RetoquesSinEscribir {
    int cambios = 0;
    qsizetype bytes = 0;
};

// Queues a burst of changes in one transaction. Each change patches the answers kept in
// `memoria` in place (`retocarEnSitio`), then its row and a note of each patch that changed
// an answer go in under a savepoint of their own, so that one whose row or answers cannot be
// read or written is left out (with its error, its patches undone in memory) and the others
// stay. The answers are not written back here: their notes make the patches last until they
// are (escribirRetocadas), and a crash leaves every row of the burst with its notes, or none.
// `cola`, the queue as the views know it, takes the burst's rows once they are on disk. When
// the transaction fails as a whole every change not failed already gets the error, `cola`
// stays and the answers the burst touched leave `memoria`, to be read again from disk. Dirty
// answers over the bounds of `memoria` are written back before they go.
RetoquesSinEscribir encolarRafaga(AlmacenLocal& almacen, RespuestasEnMemoria& memoria,
                                  std::vector<OperacionGuardada>& cola,
                                  const std::vector<std::shared_ptr<CambioEnRafaga>>& cambios,
                                  const QDateTime& ahora);

// Writes back the dirty answers among `claves`, in one transaction that also drops their
// notes. False (logged) when that failed: they stay dirty, their notes on disk.
bool escribirRetocadas(AlmacenLocal& almacen, RespuestasEnMemoria& memoria,
                       const std::vector<QString>& claves);

// Makes `memoria` keep its bounds, writing back first the dirty answers that must go; one
// that cannot be written stays.
void hacerSitio(AlmacenLocal& almacen, RespuestasEnMemoria& memoria);

// At open, before anything is kept in memory: writes each answer with notes as its text with
// them applied (what a crash left unwritten), in one transaction. Gives how many; a failure
// is logged and leaves the notes, which every read applies all the same.
int escribirLasAnotadas(AlmacenLocal& almacen);

// The patches of one change applied to the answers on disk (with their notes), for a change
// queued on its own inside the caller's transaction (one that uploads a file, on a worker).
void aplicarParches(AlmacenLocal& almacen, const std::vector<ParcheGuardado>& parches,
                    const QDateTime& ahora);

// The answer under `clave` as the copy holds it: its stored text with its notes applied in
// order, dirty when there were any. None when nothing is stored or the stored text is
// damaged (`danada`, when given, then says so); the notes of a damaged answer are skipped.
std::optional<RespuestasEnMemoria::Respuesta> respuestaDelAlmacen(AlmacenLocal& almacen,
                                                                  const QString& clave,
                                                                  bool* danada = nullptr);

// The answer under `clave` from `memoria`, or read from the copy and kept there; null when
// nothing is stored or the stored text is damaged. Makes no room: the caller calls
// hacerSitio once it is done.
RespuestasEnMemoria::Respuesta* respuestaEnMemoria(AlmacenLocal& almacen,
                                                   RespuestasEnMemoria& memoria,
                                                   const QString& clave);

// `cola` once `fila` is on disk: a merged row takes its new content, a row whose id was
// already queued stays as it was.
void tomarFila(std::vector<OperacionGuardada>& cola, const OperacionGuardada& fila, bool fundida);

// An answer as stored: its JSON text, and that text decoded. A text that is not JSON or
// nests too deep counts as damaged: it is logged and taken as missing.
QByteArray textoDeRespuesta(const Json& respuesta);
std::optional<Json> respuestaDeTexto(const QString& clave, const QByteArray& texto);
