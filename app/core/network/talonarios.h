#pragma once

#include "core/utils/json.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>

class SinConexion;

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
};

// POSTs `cuerpo` to `ruta` and gives the answer; throws ApiException when it fails.
using EnviarLiberacion = std::function<QCoro::Task<Json>(QString ruta, Json cuerpo)>;

// At sign-out: gives back the numbers of `talonario` reserved on this device that no pending
// change of `usuario` uses, so that the server may hand them out again, and keeps only the
// ones in use in the meta entry. Nothing is sent once `cliente` (the sender's owner) is gone.
// A failure is logged and dropped: signing out goes on without it, and the numbers stay.
QCoro::Task<void> soltarTalonario(SinConexion& store, QPointer<QObject> cliente, QString usuario,
                                  Talonario talonario, EnviarLiberacion enviar);
