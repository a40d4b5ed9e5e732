#pragma once

// The demo server program run for one test, and what its tests send it with.

#include "zona_del_equipo.h"
#include <QBuffer>
#include <QDate>
#include <QDateTime>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPdfDocument>
#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QUrl>
#include <QXmlStreamReader>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <memory>
#include <regex>
#include <set>
#include <tuple>
#include <vector>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

using Json = nlohmann::ordered_json;

struct Recibida {
    int status = 0;
    Json cuerpo;
};

void escribirArchivo(const QString& ruta, const QByteArray& contenido) {
    QDir().mkpath(QFileInfo(ruta).path());
    QFile archivo(ruta);
    ASSERT_TRUE(archivo.open(QIODevice::WriteOnly));
    archivo.write(contenido);
}

// A plain TCP connection to the server: what a client of no HTTP library sends and gets.
class ConexionCruda {
public:
    explicit ConexionCruda(quint16 puerto) : socket_(::socket(AF_INET, SOCK_STREAM, 0)) {
        sockaddr_in direccion{};
        direccion.sin_family = AF_INET;
        direccion.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        direccion.sin_port = htons(puerto);
        conectada_ =
            ::connect(socket_, reinterpret_cast<sockaddr*>(&direccion), sizeof direccion) == 0;
        const timeval espera{3, 0};
        ::setsockopt(socket_, SOL_SOCKET, SO_SNDTIMEO, &espera, sizeof espera);
    }
    ~ConexionCruda() { ::close(socket_); }
    ConexionCruda(const ConexionCruda&) = delete;
    ConexionCruda& operator=(const ConexionCruda&) = delete;

    bool conectada() const { return conectada_; }
    // False once the server takes no more.
    bool enviar(const QByteArray& datos) {
        for (qsizetype hecho = 0; hecho < datos.size();) {
            const ssize_t n =
                ::send(socket_, datos.data() + hecho, datos.size() - hecho, MSG_NOSIGNAL);
            if (n <= 0) {
                return false;
            }
            hecho += n;
        }
        return true;
    }
    // What arrives until the server closes, or nothing more comes for `plazoMs`.
    QByteArray leer(int plazoMs = 2000) {
        QByteArray llegado;
        pollfd p{socket_, POLLIN, 0};
        char bloque[4096];
        while (::poll(&p, 1, plazoMs) > 0) {
            const ssize_t n = ::recv(socket_, bloque, sizeof bloque, 0);
            if (n <= 0) {
                cerrada_ = true;
                break;
            }
            llegado.append(bloque, n);
        }
        return llegado;
    }
    // The server closed the connection (seen by leer()).
    bool cerrada() const { return cerrada_; }

private:
    int socket_;
    bool conectada_ = false;
    bool cerrada_ = false;
};

// Runs the real program on a free port with a data folder of the test's own.
class ServidorDemoTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(raiz_.isValid());
        const QString datos = raiz_.filePath(QStringLiteral("datos"));
        escribirArchivo(datos + "/api/admin/dashboard.json", R"({"data":{"citasHoy":3}})");
        escribirArchivo(datos + "/secreto.json", R"({"secreto":"dentro"})");
        escribirArchivo(raiz_.filePath(QStringLiteral("secreto.json")), R"({"secreto":"fuera"})");
        ASSERT_TRUE(QFile::link(raiz_.filePath(QStringLiteral("secreto.json")),
                                datos + "/api/admin/fuera.json"));
        iniciar({QStringLiteral("--datos"), datos});
    }

    void TearDown() override { detener(); }

    void detener() {
        proceso_.kill();
        proceso_.waitForFinished();
    }

    // Starts the program with `argumentos` on `puerto` (0: a free one). Its own data folder
    // (where it keeps the sessions' key) is the test's.
    void iniciar(QStringList argumentos, quint16 puerto = 0) {
        argumentos << QStringLiteral("--puerto") << QString::number(puerto);
        QProcessEnvironment entorno = QProcessEnvironment::systemEnvironment();
        entorno.insert(QStringLiteral("XDG_DATA_HOME"), raiz_.filePath(QStringLiteral("xdg")));
        proceso_.setProcessEnvironment(entorno);
        proceso_.start(QStringLiteral(SERVIDOR_DEMO), argumentos);
        ASSERT_TRUE(proceso_.waitForStarted());
        while (!proceso_.canReadLine()) {
            ASSERT_TRUE(proceso_.waitForReadyRead(10000)) << proceso_.readAllStandardError().data();
        }
        const QString linea = QString::fromUtf8(proceso_.readLine()).trimmed();
        const auto encontrado =
            QRegularExpression(
                QStringLiteral("^servidor-demo escuchando en (http://127\\.0\\.0\\.1:"
                               "(\\d+))$"))
                .match(linea);
        ASSERT_TRUE(encontrado.hasMatch()) << linea.toStdString();
        base_ = encontrado.captured(1);
        puerto_ = encontrado.captured(2).toUShort();
    }

    Recibida enviar(const QByteArray& metodo, const QString& ruta, const Json& cuerpo = nullptr,
                    const QByteArray& token = {},
                    const QList<std::pair<QByteArray, QByteArray>>& cabeceras = {}) {
        QNetworkRequest peticion(QUrl(base_ + ruta));
        peticion.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
        if (!token.isEmpty()) {
            peticion.setRawHeader("Authorization", "Bearer " + token);
        }
        for (const auto& [nombre, valor] : cabeceras) {
            peticion.setRawHeader(nombre, valor);
        }
        const QByteArray datos =
            cuerpo.is_null() ? QByteArray() : QByteArray::fromStdString(cuerpo.dump());
        return recibir(nam_.sendCustomRequest(peticion, metodo, datos));
    }

    // A POST of raw bytes of their own type, as the panel uploads a file.
    Recibida subirBytes(const QString& ruta, const QByteArray& bytes, const QByteArray& tipo,
                        const QByteArray& token) {
        QNetworkRequest peticion(QUrl(base_ + ruta));
        peticion.setHeader(QNetworkRequest::ContentTypeHeader, tipo);
        if (!token.isEmpty()) {
            peticion.setRawHeader("Authorization", "Bearer " + token);
        }
        return recibir(nam_.post(peticion, bytes));
    }

    // Waits for the answer: its status and its body as JSON (discarded when it is not).
    static Recibida recibir(QNetworkReply* enviada) {
        const std::unique_ptr<QNetworkReply> respuesta(enviada);
        QSignalSpy terminada(respuesta.get(), &QNetworkReply::finished);
        EXPECT_TRUE(terminada.wait(10000));
        return {respuesta->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(),
                Json::parse(respuesta->readAll().toStdString(), nullptr, false)};
    }

    // A request without a body (and without a session unless a token is given): its status,
    // content type and bytes.
    std::tuple<int, QString, QByteArray> pedir(const QByteArray& metodo, const QString& ruta,
                                               const QByteArray& token = {}) {
        QNetworkRequest peticion(QUrl(base_ + ruta));
        if (!token.isEmpty()) {
            peticion.setRawHeader("Authorization", "Bearer " + token);
        }
        const std::unique_ptr<QNetworkReply> respuesta(
            nam_.sendCustomRequest(peticion, metodo, QByteArray()));
        QSignalSpy terminada(respuesta.get(), &QNetworkReply::finished);
        EXPECT_TRUE(terminada.wait(10000));
        return {respuesta->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(),
                respuesta->header(QNetworkRequest::ContentTypeHeader).toString(),
                respuesta->readAll()};
    }

    // Sends the request line exactly as given, which a URL class might normalise.
    int estadoCrudo(const QByteArray& destino, const QByteArray& token) {
        return estadoDe("GET " + destino +
                        " HTTP/1.1\r\nHost: 127.0.0.1\r\nAuthorization: Bearer " + token +
                        "\r\nConnection: close\r\n\r\n");
    }

    // Sends `peticion` as is and gives the status of the answer, or 0 when none comes within
    // `plazoMs`; the socket stays open meanwhile, so the server cannot take its end for the end
    // of a body.
    int estadoDe(const QByteArray& peticion, int plazoMs = 5000) {
        QTcpSocket socket;
        socket.connectToHost(QStringLiteral("127.0.0.1"), puerto_);
        EXPECT_TRUE(socket.waitForConnected(5000));
        socket.write(peticion);
        const QDeadlineTimer plazo(plazoMs);
        QByteArray respuesta;
        while (!respuesta.contains("\r\n") && socket.waitForReadyRead(int(plazo.remainingTime()))) {
            respuesta += socket.readAll();
        }
        const QList<QByteArray> lineaDeEstado = respuesta.left(respuesta.indexOf('\r')).split(' ');
        return lineaDeEstado.size() > 1 ? lineaDeEstado[1].toInt() : 0;
    }

    // Signs in a sample account (the demo's first by default) and gives its token.
    QByteArray entrar(const char* correo = "demo@marvessa.ec", const char* clave = "demo1234") {
        const Recibida recibida =
            enviar("POST", "/api/admin/auth/login", {{"email", correo}, {"password", clave}});
        EXPECT_EQ(recibida.status, 200) << correo;
        return tokenDe(recibida);
    }

    // From here on, the seeded sample data instead of the test's own folder.
    void conLosDatosDeMuestra() {
        detener();
        iniciar({});
    }

    static QByteArray tokenDe(const Recibida& recibida) {
        return QByteArray::fromStdString(recibida.cuerpo.value("token", ""));
    }

    QTemporaryDir raiz_;
    QProcess proceso_;
    QString base_;
    quint16 puerto_ = 0;
    QNetworkAccessManager nam_;
};

}  // namespace
