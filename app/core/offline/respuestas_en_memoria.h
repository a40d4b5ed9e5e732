#pragma once

#include "core/utils/json.h"

#include <QDateTime>
#include <QString>

#include <list>
#include <vector>

// The decoded answers of one user's copy that queued changes patch, kept in memory: changes
// over a large answer decode it once, and it is written back now and then, not at every
// change. Bounded by count and by the size of their JSON text, the least recently used going
// first. Every answer here is the one on disk with its noted patches applied; one whose
// patches are only noted ("sucia") is never dropped to make room: the owner writes back the
// ones suciasQueSobran() names first. One owner, one thread.
class RespuestasEnMemoria {
public:
    struct Respuesta {
        Json datos;
        // The stored time, which the answer keeps when it is written back.
        QDateTime guardada;
        // The bytes of its JSON text (UTF-8) when last read or written.
        qsizetype tamano = 0;
        bool sucia = false;
    };

    static constexpr int kMaxRespuestas = 16;
    static constexpr qsizetype kMaxBytes = 32 * 1024 * 1024;

    explicit RespuestasEnMemoria(int maxRespuestas = kMaxRespuestas,
                                 qsizetype maxBytes = kMaxBytes);

    // The answer under `clave`, now the most recently used; null when it is not here. The
    // pointer stays valid until that answer is dropped.
    Respuesta* buscar(const QString& clave);
    // Keeps `respuesta` under `clave`, replacing what was there. Drops nothing: room is made
    // by recortar().
    Respuesta& poner(const QString& clave, Respuesta respuesta);
    void quitar(const QString& clave);
    // Drops the least recently used clean answers while over the bounds.
    void recortar();
    // The dirty answers that recortar() would drop if they were clean.
    std::vector<QString> suciasQueSobran() const;

    // The dirty answers' keys.
    std::vector<QString> sucias() const;
    // Written back: clean again, with the size of the text written.
    void escrita(const QString& clave, qsizetype tamano);
    // Their writing failed: the disk is the truth, so they go.
    void descartarSucias();
    void vaciar();

    int cuantas() const { return int(entradas_.size()); }

private:
    struct Entrada {
        QString clave;
        Respuesta respuesta;
    };
    std::list<Entrada>::iterator encontrar(const QString& clave);

    // Most recently used first.
    std::list<Entrada> entradas_;
    int maxRespuestas_;
    qsizetype maxBytes_;
};
