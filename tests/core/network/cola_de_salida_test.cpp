// What the kernel still holds to send, found by the connection's peer, on loopback sockets of
// the test's own.
#include "core/network/cola_de_salida.h"

#include "escucha_local.h"

#include <QDeadlineTimer>
#include <QUrl>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <thread>
#include <vector>

namespace {

// A listening socket that accepts nothing until asked, and a connection to it whose sending
// side is full: the peer reads nothing yet.
class ConexionLlena : public ::testing::Test {
protected:
    void SetUp() override {
        EscuchaLocal escucha = escucharEnLocal(1);
        escucha_ = escucha.fd;
        ASSERT_GE(escucha_, 0);
        sockaddr_in& direccion = escucha.direccion;
        puerto_ = ntohs(direccion.sin_port);

        cliente_ = ::socket(AF_INET, SOCK_STREAM, 0);
        ASSERT_EQ(::connect(cliente_, reinterpret_cast<sockaddr*>(&direccion), sizeof direccion),
                  0);
        ::fcntl(cliente_, F_SETFL, O_NONBLOCK);
        const std::vector<char> bloque(64 * 1024, 'x');
        while (::send(cliente_, bloque.data(), bloque.size(), MSG_NOSIGNAL) > 0) {
        }
    }

    void TearDown() override {
        for (int s : {cliente_, aceptado_, escucha_}) {
            if (s >= 0) {
                ::close(s);
            }
        }
    }

    QUrl url(const char* host) const {
        return QUrl(QStringLiteral("http://%1:%2").arg(QLatin1String(host)).arg(puerto_));
    }

    // Accepts the connection and reads all it gets for a while.
    void leerTodo() {
        aceptado_ = ::accept(escucha_, nullptr, nullptr);
        ::fcntl(aceptado_, F_SETFL, O_NONBLOCK);
        std::vector<char> bloque(256 * 1024);
        const QDeadlineTimer limite(2000);
        while (!limite.hasExpired()) {
            if (::recv(aceptado_, bloque.data(), bloque.size(), 0) <= 0) {
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
        }
    }

    int escucha_ = -1;
    int cliente_ = -1;
    int aceptado_ = -1;
    quint16 puerto_ = 0;
};

TEST_F(ConexionLlena, HoldsWhatThePeerHasNotTakenAndNothingOnceItHas) {
    const ColaDeSalida cola = ColaDeSalida::tomar(url("127.0.0.1"));
    EXPECT_GT(cola.pendiente(), 0);
    // A host name is not resolved: the port alone finds the connection.
    EXPECT_GT(ColaDeSalida::tomar(url("localhost")).pendiente(), 0);
    EXPECT_EQ(ColaDeSalida::tomar(url("127.0.0.2")).pendiente(), 0);
    EXPECT_EQ(ColaDeSalida::tomar(QUrl(QStringLiteral("http://127.0.0.1:1"))).pendiente(), 0);

    leerTodo();
    EXPECT_EQ(cola.pendiente(), 0);
}

TEST_F(ConexionLlena, AConnectionClosedSinceHoldsNothing) {
    const ColaDeSalida cola = ColaDeSalida::tomar(url("127.0.0.1"));
    ASSERT_GT(cola.pendiente(), 0);
    ::close(cliente_);
    cliente_ = -1;
    EXPECT_EQ(cola.pendiente(), 0);
}

}  // namespace
