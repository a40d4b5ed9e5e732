#include "servidor_acotado.h"

#include <httplib.h>

#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string_view>

namespace {

// One connection as the library reads and writes it. It counts what a request reads up to the
// blank line that ends its headers, and notes the status of each answer written.
class ConexionAcotada final : public httplib::Stream {
public:
    ConexionAcotada(socket_t sock, std::size_t cabeceraMaxima, std::chrono::microseconds lectura,
                    std::chrono::microseconds escritura)
        : sock_(sock), cabeceraMaxima_(cabeceraMaxima), lectura_(lectura), escritura_(escritura) {}

    // Before each request.
    void empezar() {
        enCabecera_ = true;
        leidos_ = 0;
        // As if a line had just ended: a request that opens with a blank line ends there.
        ultimos_ = '\n';
        estado_ = 0;
    }
    // The request line and headers went past the bound: nothing more is read.
    bool desbordada() const { return desbordada_; }
    // The final status of the last answer written; 0 while none.
    int estado() const { return estado_; }
    // Whether a request starts within `espera`.
    bool llega(std::chrono::milliseconds espera) const {
        return inicio_ < fin_ || listo(POLLIN, espera);
    }
    // Writes the 431 answer in place of whatever the library wrote meanwhile.
    void rechazarCabecera(const std::string& cuerpo) {
        const std::string respuesta =
            "HTTP/1.1 431 Request Header Fields Too Large\r\nContent-Type: application/json\r\n"
            "Content-Length: " +
            std::to_string(cuerpo.size()) + "\r\nConnection: close\r\n\r\n" + cuerpo;
        desbordada_ = false;
        for (std::size_t hecho = 0; hecho < respuesta.size();) {
            const ssize_t n = write(respuesta.data() + hecho, respuesta.size() - hecho);
            if (n <= 0) {
                return;
            }
            hecho += std::size_t(n);
        }
    }

    bool is_readable() const override { return inicio_ < fin_ || listo(POLLIN, lectura_); }
    bool is_writable() const override { return listo(POLLOUT, escritura_); }

    ssize_t read(char* ptr, size_t size) override {
        if (desbordada_ || size == 0) {
            return desbordada_ ? -1 : 0;
        }
        if (inicio_ == fin_) {
            if (!listo(POLLIN, lectura_)) {
                return -1;
            }
            const ssize_t n = ::recv(sock_, buffer_.data(), buffer_.size(), 0);
            if (n <= 0) {
                return n;
            }
            inicio_ = 0;
            fin_ = std::size_t(n);
        }
        std::size_t n = std::min(size, fin_ - inicio_);
        if (enCabecera_) {
            // One byte at a time, as the library reads lines anyway, up to the blank line.
            if (leidos_ == cabeceraMaxima_) {
                desbordada_ = true;
                return -1;
            }
            n = 1;
            ++leidos_;
            ultimos_ = ((ultimos_ << 8) | static_cast<unsigned char>(buffer_[inicio_])) & 0xFFFFFF;
            enCabecera_ = ultimos_ != (('\n' << 16) | ('\r' << 8) | '\n');
        }
        std::memcpy(ptr, buffer_.data() + inicio_, n);
        inicio_ += n;
        return ssize_t(n);
    }

    using httplib::Stream::write;
    ssize_t write(const char* ptr, size_t size) override {
        if (desbordada_) {
            // The library's own answer to the broken request gives way to the 431.
            return ssize_t(size);
        }
        notarEstado(std::string_view(ptr, size));
        if (!listo(POLLOUT, escritura_)) {
            return -1;
        }
        return ::send(sock_, ptr, size, MSG_NOSIGNAL);
    }

    void get_remote_ip_and_port(std::string& ip, int& port) const override {
        extremo(::getpeername, ip, port);
    }
    void get_local_ip_and_port(std::string& ip, int& port) const override {
        extremo(::getsockname, ip, port);
    }
    socket_t socket() const override { return sock_; }

private:
    bool listo(short evento, std::chrono::microseconds espera) const {
        pollfd p{sock_, evento, 0};
        const int ms = int(std::chrono::ceil<std::chrono::milliseconds>(espera).count());
        int n = 0;
        do {
            n = ::poll(&p, 1, ms);
        } while (n < 0 && errno == EINTR);
        return n > 0;
    }

    // The status line opens the library's first write of each answer; a 1xx is not the last.
    void notarEstado(std::string_view escrito) {
        if (estado_ >= 200) {
            return;
        }
        constexpr std::string_view kVersion = "HTTP/1.1 ";
        int estado = 0;
        if (escrito.size() < kVersion.size() + 3 || !escrito.starts_with(kVersion) ||
            std::from_chars(escrito.data() + kVersion.size(), escrito.data() + kVersion.size() + 3,
                            estado)
                    .ec != std::errc{}) {
            return;
        }
        estado_ = estado;
    }

    using Consulta = int (*)(int, sockaddr*, socklen_t*);
    void extremo(Consulta consulta, std::string& ip, int& port) const {
        sockaddr_storage direccion{};
        socklen_t largo = sizeof direccion;
        if (consulta(sock_, reinterpret_cast<sockaddr*>(&direccion), &largo) != 0) {
            return;
        }
        std::array<char, NI_MAXHOST> host{};
        std::array<char, NI_MAXSERV> servicio{};
        if (::getnameinfo(reinterpret_cast<sockaddr*>(&direccion), largo, host.data(), host.size(),
                          servicio.data(), servicio.size(), NI_NUMERICHOST | NI_NUMERICSERV) == 0) {
            ip = host.data();
            port = std::atoi(servicio.data());
        }
    }

    socket_t sock_;
    std::size_t cabeceraMaxima_;
    std::chrono::microseconds lectura_;
    std::chrono::microseconds escritura_;
    std::array<char, 4096> buffer_{};
    std::size_t inicio_ = 0;
    std::size_t fin_ = 0;
    bool enCabecera_ = true;
    std::size_t leidos_ = 0;
    unsigned ultimos_ = '\n';
    bool desbordada_ = false;
    int estado_ = 0;
};

class ServidorAcotado final : public httplib::Server {
public:
    ServidorAcotado(std::size_t cabeceraMaxima, std::string rechazo)
        : cabeceraMaxima_(cabeceraMaxima), rechazo_(std::move(rechazo)) {}

private:
    // The library's loop over the requests of one connection, over a stream of our own.
    bool process_and_close_socket(socket_t sock) override {
        using namespace std::chrono;
        ConexionAcotada conexion(sock, cabeceraMaxima_,
                                 seconds(read_timeout_sec_) + microseconds(read_timeout_usec_),
                                 seconds(write_timeout_sec_) + microseconds(write_timeout_usec_));
        bool bien = false;
        for (std::size_t quedan = keep_alive_max_count_; quedan > 0 && seguirEsperando(conexion);
             --quedan) {
            conexion.empezar();
            bool cerrada = false;
            bien = process_request(conexion, quedan == 1, cerrada, nullptr);
            if (conexion.desbordada()) {
                conexion.rechazarCabecera(rechazo_);
                bien = false;
            }
            if (!bien || cerrada || conexion.estado() >= 400) {
                break;
            }
        }
        ::shutdown(sock, SHUT_RDWR);
        ::close(sock);
        return bien;
    }

    // Until the next request comes, the keep-alive time runs out or the server stops.
    bool seguirEsperando(const ConexionAcotada& conexion) const {
        const auto limite =
            std::chrono::steady_clock::now() + std::chrono::seconds(keep_alive_timeout_sec_);
        while (svr_sock_ != INVALID_SOCKET) {
            if (conexion.llega(std::chrono::milliseconds(100))) {
                return true;
            }
            if (std::chrono::steady_clock::now() >= limite) {
                return false;
            }
        }
        return false;
    }

    std::size_t cabeceraMaxima_;
    std::string rechazo_;
};

}  // namespace

std::unique_ptr<httplib::Server> servidorAcotado(std::size_t cabeceraMaxima, std::string rechazo) {
    return std::make_unique<ServidorAcotado>(cabeceraMaxima, std::move(rechazo));
}
