// Scripted answers of a list route, by the raw query of each read.
#pragma once

#include "fake_server.h"

#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <vector>

// The answers of one list route by the raw query of each read: the ones set for a query come
// in turn and the last one repeats; a query with none set gets an empty list. Its call runs on
// the server's thread.
class RespuestasPorConsulta {
public:
    void responder(const std::string& consulta, std::vector<Respuesta> respuestas) {
        const std::lock_guard lock(mutex_);
        respuestas_[consulta] = std::deque<Respuesta>(respuestas.begin(), respuestas.end());
    }

    Respuesta operator()(const Peticion& p) {
        const std::lock_guard lock(mutex_);
        const auto it = respuestas_.find(p.query);
        if (it == respuestas_.end() || it->second.empty()) {
            return Respuesta{.body = R"({"data":[]})"};
        }
        Respuesta r = it->second.front();
        if (it->second.size() > 1) {
            it->second.pop_front();
        }
        return r;
    }

private:
    std::mutex mutex_;
    std::map<std::string, std::deque<Respuesta>> respuestas_;
};
