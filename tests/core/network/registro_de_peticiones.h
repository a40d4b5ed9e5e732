/*
 * Turns the fake server's request log into lines of text that tests compare or count; the other
 * helpers build on `registro`, so a change to its line format changes what they match.
 */
#pragma once

#include "fake_server.h"

#include <QByteArray>
#include <QUrl>

#include <algorithm>
#include <string>
#include <vector>

// Every request as "GET /path?query", the query decoded.
inline std::vector<std::string> registro(const FakeServer& server) {
    std::vector<std::string> lineas;
    for (const Peticion& p : server.peticiones()) {
        std::string linea = p.method + " " + p.path;
        if (!p.query.empty()) {
            // Only the query is decoded; a path such as /tenants/t%2F2 keeps its escapes.
            linea +=
                "?" + QUrl::fromPercentEncoding(QByteArray::fromStdString(p.query)).toStdString();
        }
        lineas.push_back(std::move(linea));
    }
    return lineas;
}

inline std::size_t veces(const FakeServer& server, const std::string& linea) {
    const std::vector<std::string> lineas = registro(server);
    return std::size_t(std::count(lineas.begin(), lineas.end(), linea));
}

// The logged requests that start with `prefijo`, without it.
inline std::vector<std::string> conPrefijo(const FakeServer& server, const std::string& prefijo) {
    std::vector<std::string> restos;
    for (const std::string& linea : registro(server)) {
        // Searching backwards from position 0 can match only at the start of the line.
        if (linea.rfind(prefijo, 0) == 0) {
            restos.push_back(linea.substr(prefijo.size()));
        }
    }
    return restos;
}
