/*
 * Keeps the answers in one linked list whose order is the record of use: looking an answer up or
 * storing it moves it to the front, and making room works from the back. No running total is held,
 * so sizes are added up afresh each time. To free dirty answers, suciasQueSobran() names them,
 * escrita() marks them clean, and recortar() can then drop them.
 */
#include "core/offline/respuestas_en_memoria.h"

#include <algorithm>

RespuestasEnMemoria::RespuestasEnMemoria(int maxRespuestas, qsizetype maxBytes)
    : maxRespuestas_(maxRespuestas), maxBytes_(maxBytes) {}

std::list<RespuestasEnMemoria::Entrada>::iterator RespuestasEnMemoria::encontrar(
    const QString& clave) {
    return std::find_if(entradas_.begin(), entradas_.end(),
                        [&](const Entrada& e) { return e.clave == clave; });
}

RespuestasEnMemoria::Respuesta* RespuestasEnMemoria::buscar(const QString& clave) {
    const auto it = encontrar(clave);
    if (it == entradas_.end()) {
        return nullptr;
    }
    // Relinks the node without moving the answer in memory, so pointers handed out earlier stay
    // valid.
    entradas_.splice(entradas_.begin(), entradas_, it);
    return &entradas_.front().respuesta;
}

RespuestasEnMemoria::Respuesta& RespuestasEnMemoria::poner(const QString& clave,
                                                           Respuesta respuesta) {
    if (Respuesta* actual = buscar(clave)) {
        *actual = std::move(respuesta);
        return *actual;
    }
    entradas_.push_front(Entrada{clave, std::move(respuesta)});
    return entradas_.front().respuesta;
}

void RespuestasEnMemoria::quitar(const QString& clave) {
    const auto it = encontrar(clave);
    if (it != entradas_.end()) {
        entradas_.erase(it);
    }
}

void RespuestasEnMemoria::recortar() {
    qsizetype bytes = 0;
    int cuantas = 0;
    for (const Entrada& e : entradas_) {
        bytes += e.respuesta.tamano;
        ++cuantas;
    }
    // Dirty answers are skipped but still count towards the bounds: with room for 1 and, newest
    // first, A clean and B dirty, B stays and A goes.
    for (auto it = entradas_.end();
         it != entradas_.begin() && (cuantas > maxRespuestas_ || bytes > maxBytes_);) {
        --it;
        if (it->respuesta.sucia) {
            continue;
        }
        bytes -= it->respuesta.tamano;
        --cuantas;
        // erase() returns the entry after the dropped one, so the next --it reaches the one before
        // it.
        it = entradas_.erase(it);
    }
}

std::vector<QString> RespuestasEnMemoria::suciasQueSobran() const {
    qsizetype bytes = 0;
    int cuantas = 0;
    for (const Entrada& e : entradas_) {
        bytes += e.respuesta.tamano;
        ++cuantas;
    }
    std::vector<QString> claves;
    for (auto it = entradas_.rbegin();
         it != entradas_.rend() && (cuantas > maxRespuestas_ || bytes > maxBytes_); ++it) {
        if (it->respuesta.sucia) {
            claves.push_back(it->clave);
        }
        // Subtracted for clean answers too, as if dropped: with room for 1 and, newest first, A
        // clean, B dirty, C clean, only B is named.
        bytes -= it->respuesta.tamano;
        --cuantas;
    }
    return claves;
}

std::vector<QString> RespuestasEnMemoria::sucias() const {
    std::vector<QString> claves;
    for (const Entrada& e : entradas_) {
        if (e.respuesta.sucia) {
            claves.push_back(e.clave);
        }
    }
    return claves;
}

void RespuestasEnMemoria::escrita(const QString& clave, qsizetype tamano) {
    // Found without buscar(), so being written back does not count as use; an absent key is
    // ignored.
    const auto it = encontrar(clave);
    if (it != entradas_.end()) {
        it->respuesta.sucia = false;
        it->respuesta.tamano = tamano;
    }
}

void RespuestasEnMemoria::descartarSucias() {
    entradas_.remove_if([](const Entrada& e) { return e.respuesta.sucia; });
}

void RespuestasEnMemoria::vaciar() {
    entradas_.clear();
}
