/*
 * Finds this process's TCP connections to one server by walking /proc/self/fd, and asks the kernel
 * how many bytes each still holds. tomar() fixes the set once, keeping each descriptor with both
 * its ports. pendiente() asks again on every call, checks that each descriptor is still the same
 * connection, and never adds new ones. Both go through extremosDe() to tell a connected socket
 * from any other descriptor.
 */
#include "core/network/cola_de_salida.h"

#include <QHostAddress>
#include <QUrl>

#include <dirent.h>
#include <linux/sockios.h>
#include <netinet/in.h>
#include <sys/ioctl.h>
#include <sys/socket.h>

#include <charconv>
#include <cstring>
#include <optional>

namespace {

struct Extremos {
    QHostAddress remoto;
    quint16 puertoLocal = 0;
    quint16 puertoRemoto = 0;
};

// Whatever is not AF_INET is read as IPv6, so extremosDe() must have let through only those two
// families first.
quint16 puertoDe(const sockaddr_storage& direccion) {
    if (direccion.ss_family == AF_INET) {
        return ntohs(reinterpret_cast<const sockaddr_in&>(direccion).sin_port);
    }
    return ntohs(reinterpret_cast<const sockaddr_in6&>(direccion).sin6_port);
}

// Both ends of a connected TCP socket; none for any other descriptor.
std::optional<Extremos> extremosDe(int descriptor) {
    // SO_TYPE fails on a descriptor that is no socket, so files and pipes drop out here, and
    // datagram sockets with them.
    int tipo = 0;
    socklen_t largo = sizeof tipo;
    if (::getsockopt(descriptor, SOL_SOCKET, SO_TYPE, &tipo, &largo) != 0 || tipo != SOCK_STREAM) {
        return std::nullopt;
    }
    sockaddr_storage local{};
    sockaddr_storage remoto{};
    socklen_t largoLocal = sizeof local;
    socklen_t largoRemoto = sizeof remoto;
    // A listening socket has no peer and fails here; the family check drops Unix stream sockets,
    // which have no port.
    if (::getsockname(descriptor, reinterpret_cast<sockaddr*>(&local), &largoLocal) != 0 ||
        ::getpeername(descriptor, reinterpret_cast<sockaddr*>(&remoto), &largoRemoto) != 0 ||
        (remoto.ss_family != AF_INET && remoto.ss_family != AF_INET6)) {
        return std::nullopt;
    }
    return Extremos{QHostAddress(reinterpret_cast<const sockaddr*>(&remoto)), puertoDe(local),
                    puertoDe(remoto)};
}

qint64 porSalir(int descriptor) {
    int bytes = 0;
    return ::ioctl(descriptor, SIOCOUTQ, &bytes) == 0 ? bytes : 0;
}

}  // namespace

ColaDeSalida ColaDeSalida::tomar(const QUrl& url) {
    ColaDeSalida cola;
    const int puerto = url.port(url.scheme() == QLatin1String("https") ? 443 : 80);
    // Null when the host is a name: then the port alone picks the connections.
    const QHostAddress host(url.host());
    DIR* carpeta = ::opendir("/proc/self/fd");
    if (carpeta == nullptr) {
        return cola;
    }
    // The listing contains the descriptor opendir() itself opened, which is gone after closedir().
    const int propio = ::dirfd(carpeta);
    while (const dirent* entrada = ::readdir(carpeta)) {
        int descriptor = -1;
        const char* fin = entrada->d_name + std::strlen(entrada->d_name);
        const auto [resto, error] = std::from_chars(entrada->d_name, fin, descriptor);
        if (error != std::errc{} || resto != fin || descriptor == propio) {
            continue;
        }
        const std::optional<Extremos> extremos = extremosDe(descriptor);
        if (!extremos || extremos->puertoRemoto != puerto ||
            (!host.isNull() && !host.isEqual(extremos->remoto, QHostAddress::TolerantConversion))) {
            continue;
        }
        if (porSalir(descriptor) > 0) {
            cola.conexiones_.push_back({descriptor, extremos->puertoLocal, extremos->puertoRemoto});
        }
    }
    ::closedir(carpeta);
    return cola;
}

qint64 ColaDeSalida::pendiente() const {
    qint64 total = 0;
    for (const Conexion& conexion : conexiones_) {
        // The descriptor may have been closed and given to another socket meanwhile.
        const std::optional<Extremos> extremos = extremosDe(conexion.descriptor);
        if (extremos && extremos->puertoLocal == conexion.puertoLocal &&
            extremos->puertoRemoto == conexion.puertoRemoto) {
            total += porSalir(conexion.descriptor);
        }
    }
    return total;
}
