// A process of its own on the user's token, as the host is: "importar <archivo> <clave>"
// prints the alias, "firmar <alias> <archivo>" prints the signature in hexadecimal. It goes
// through the channel that the host opens, with the keyring of the session.
#include "in_process_messenger.h"
#include "method_channel.h"
#include "signing_channel.h"
#include "softhsm_token.h"

#include <QCoreApplication>
#include <QFile>

#include <cstdio>
#include <optional>

namespace {

std::optional<MethodResponse> llamar(const std::string& metodo, EncodableMap argumentos) {
    InProcessMessenger messenger;
    const std::unique_ptr<MethodChannel> canal = openSigningChannel(messenger);
    MethodChannel cliente(messenger, QString::fromLatin1(kSigningChannel));
    std::optional<MethodResponse> respuesta;
    cliente.invokeMethod(metodo, std::move(argumentos),
                         [&](const MethodResponse& r) { respuesta = r; });
    // The answer comes through this thread's event loop.
    while (!respuesta) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    return respuesta;
}

QByteArray leer(const char* ruta) {
    QFile file(QString::fromLocal8Bit(ruta));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

}  // namespace

int main(int argc, char** argv) {
    prepareSigningEnvironment();
    QCoreApplication app(argc, argv);
    if (argc != 4) {
        std::fprintf(stderr, "uso: proceso_de_firma importar|firmar ...\n");
        return 2;
    }
    const std::string metodo = argv[1];
    std::optional<MethodResponse> respuesta;
    if (metodo == "importar") {
        respuesta = llamar(metodo, {{"p12", leer(argv[2])}, {"clave", argv[3]}});
    } else {
        respuesta = llamar(metodo, {{"alias", argv[2]}, {"datos", leer(argv[3])}});
    }
    if (const MethodResponse::Error* error = respuesta->error()) {
        std::fprintf(stderr, "%s: %s\n", error->code.c_str(), error->message.c_str());
        return 1;
    }
    const EncodableValue* valor = respuesta->result();
    if (const auto* mapa = valor ? valor->as<EncodableMap>() : nullptr) {
        std::printf("%s\n", mapa->find("alias")->as<std::string>()->c_str());
    } else if (const auto* firma = valor ? valor->as<EncodableBytes>() : nullptr) {
        std::printf("%s\n", toQByteArray(*firma).toHex().constData());
    } else {
        return 1;
    }
    return 0;
}
