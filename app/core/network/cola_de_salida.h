#pragma once

#include <QtGlobal>

#include <vector>

class QUrl;

// What the kernel still holds to send on this process's TCP connections to one server: bytes
// written to the socket that the peer has not acknowledged yet. Qt shows neither a reply's
// socket nor what it holds, so the connections are found among the process's descriptors by
// their peer: the address's port, and its host when that is an IP address. Linux only; where
// it cannot tell, it finds no connection.
class ColaDeSalida {
public:
    // The connections to the server of `url` that hold bytes now.
    static ColaDeSalida tomar(const QUrl& url);
    // What those same connections hold now; one closed since holds nothing.
    qint64 pendiente() const;

private:
    struct Conexion {
        int descriptor = -1;
        quint16 puertoLocal = 0;
        quint16 puertoRemoto = 0;
    };
    std::vector<Conexion> conexiones_;
};
