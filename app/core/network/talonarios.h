#pragma once

#include "core/utils/json.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>

#include <QSet>

#include <functional>
#include <optional>
#include <vector>

class SinConexion;
struct OperacionGuardada;

// A book of numbers the server reserved for this device, so that documents issued offline
// still get their sequential number.
struct Talonario {
    // The offline copy's meta entry that lists the reserved numbers (a JSON array).
    QString meta;
    // What the path of a change that uses one contains; such a change ends in "/emitir" and
    // names its number as "apartado".
    QString fragmento;
    // Where the server takes numbers back.
    QString liberar;

    // The two books of the clinical record.
    static Talonario recetas();
    static Talonario certificados();
};

// The numbers a meta entry lists, in its order: members that are numbers, truncated; nothing
// for a missing entry or one that is no JSON list.
std::vector<qint64> apartadosDe(const std::optional<QString>& guardados);
// The number a queued body uses: its numeric "apartado", truncated; none when the text is no
// JSON object or has none.
std::optional<qint64> apartadoDe(const QString& cuerpo);
// The numbers that pending "/emitir" changes of the book use, from the paths that contain
// `fragmento`.
QSet<qint64> enUso(const std::vector<OperacionGuardada>& cola, const QString& fragmento);

// POSTs `cuerpo` to `ruta` and gives the answer; throws ApiException when it fails.
using EnviarLiberacion = std::function<QCoro::Task<Json>(QString ruta, Json cuerpo)>;

// At sign-out: gives back the numbers of `talonario` reserved on this device that no pending
// change of `usuario` uses, so that the server may hand them out again, and keeps only the
// ones in use in the meta entry. Nothing is sent once `cliente` (the sender's owner) is gone.
// A failure is logged and dropped: signing out goes on without it, and the numbers stay.
QCoro::Task<void> soltarTalonario(SinConexion& store, QPointer<QObject> cliente, QString usuario,
                                  Talonario talonario, EnviarLiberacion enviar);
