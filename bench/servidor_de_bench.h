#pragma once

// A loopback server for the screen benches, answering fixed bodies by path.

#include <QString>

#include <httplib.h>

#include <chrono>
#include <map>
#include <string>
#include <thread>

// Answers each GET path with its body from a thread of its own. The bodies go out as they are:
// left to the library, they would be compressed for each answer, which is the server's time,
// not the panel's.
class ServidorDeBench {
public:
    explicit ServidorDeBench(std::map<std::string, std::string> cuerpos)
        : cuerpos_(std::move(cuerpos)) {
        for (const auto& [ruta, cuerpo] : cuerpos_) {
            const std::string* texto = &cuerpo;
            server_.Get(ruta, [texto](const httplib::Request&, httplib::Response& r) {
                r.set_content_provider(
                    texto->size(), "application/json",
                    [texto](std::size_t desde, std::size_t largo, httplib::DataSink& sink) {
                        return sink.write(texto->data() + desde, largo);
                    });
            });
        }
        server_.set_tcp_nodelay(true);
        port_ = server_.bind_to_any_port("127.0.0.1");
        hilo_ = std::thread([this] { server_.listen_after_bind(); });
        while (!server_.is_running()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    ~ServidorDeBench() {
        server_.stop();
        hilo_.join();
    }
    ServidorDeBench(const ServidorDeBench&) = delete;
    ServidorDeBench& operator=(const ServidorDeBench&) = delete;

    QString url() const { return QStringLiteral("http://127.0.0.1:%1").arg(port_); }

private:
    const std::map<std::string, std::string> cuerpos_;
    httplib::Server server_;
    int port_ = 0;
    std::thread hilo_;
};
