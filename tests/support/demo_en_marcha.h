#pragma once

// The demo server program (tools/servidor-demo) running for one test, on a free loopback port
// with its seeded data. The target that includes this defines SERVIDOR_DEMO as the program's
// path and depends on it.

#include <QProcess>
#include <QRegularExpression>
#include <QStringList>
#include <QUrl>

#include <stdexcept>

class DemoEnMarcha {
public:
    // Throws std::runtime_error when the program does not start or never says where it listens.
    explicit DemoEnMarcha(QStringList argumentos = {}) {
        argumentos << QStringLiteral("--puerto") << QStringLiteral("0");
        proceso_.setProcessChannelMode(QProcess::SeparateChannels);
        proceso_.start(QStringLiteral(SERVIDOR_DEMO), argumentos);
        if (!proceso_.waitForStarted()) {
            throw std::runtime_error("el servidor de demostración no arrancó");
        }
        while (!proceso_.canReadLine()) {
            if (!proceso_.waitForReadyRead(10000)) {
                throw std::runtime_error("el servidor de demostración no dijo dónde escucha: " +
                                         proceso_.readAllStandardError().toStdString());
            }
        }
        // The one line it prints once it listens.
        const QRegularExpressionMatch linea =
            QRegularExpression(QStringLiteral("^servidor-demo escuchando en (http://\\S+)$"))
                .match(QString::fromUtf8(proceso_.readLine()).trimmed());
        if (!linea.hasMatch()) {
            throw std::runtime_error("el servidor de demostración dijo otra cosa");
        }
        base_ = QUrl(linea.captured(1));
    }

    ~DemoEnMarcha() {
        proceso_.kill();
        proceso_.waitForFinished();
    }

    DemoEnMarcha(const DemoEnMarcha&) = delete;
    DemoEnMarcha& operator=(const DemoEnMarcha&) = delete;

    // "http://127.0.0.1:<port>".
    QUrl base() const { return base_; }

private:
    QProcess proceso_;
    QUrl base_;
};
