/*
 * Command-line entry of the demo server: it turns the arguments into options, builds the server on
 * the data folder and a key path derived from them, and serves until that call returns. Parsing
 * finishes before the server is constructed, so a wrong argument starts nothing. The optional
 * request log is attached before listening begins, and the address line is printed only once a
 * port is held. The exit code is 2 for wrong arguments, 1 when listening fails or a standard
 * exception is caught, and 0 otherwise.
 */
#include "servidor_demo.h"

#include <QStandardPaths>

#include <charconv>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>

namespace {

constexpr const char* kUso =
    "uso: servidor-demo [--puerto N] [--datos CARPETA] [--registro ARCHIVO]\n"
    "  --puerto N          puerto en 127.0.0.1; 0 (por omisión) elige uno libre\n"
    "  --datos CARPETA     carpeta con los datos de ejemplo\n"
    "  --registro ARCHIVO  anota allí cada petición: método, ruta y estado\n";

struct Opciones {
    int puerto = 0;
    std::filesystem::path datos = MARVESSA_DEMO_DATOS;
    // Set whenever --datos is given, even if it names the default folder; it decides where
    // claveDeSesiones() puts the key.
    bool datosPropios = false;
    std::optional<std::filesystem::path> registro;
};

// The sessions' key lives in the user's data folder, or beside a data folder given: never in
// the sample data itself.
std::filesystem::path claveDeSesiones(const Opciones& opciones) {
    constexpr const char* kArchivo = "clave-de-sesiones";
    if (opciones.datosPropios) {
        std::filesystem::path datos = std::filesystem::absolute(opciones.datos).lexically_normal();
        // A trailing slash leaves an empty filename. "/tmp/datos/" becomes "/tmp/datos" here, so
        // the key goes to "/tmp/datos-estado/clave-de-sesiones", beside the folder and not inside
        // it.
        if (!datos.has_filename()) {
            datos = datos.parent_path();
        }
        return datos.parent_path() / (datos.filename().string() + "-estado") / kArchivo;
    }
    const QString carpeta = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    return std::filesystem::path(carpeta.toStdString()) / "servidor-demo" / kArchivo;
}

std::optional<int> leerPuerto(std::string_view texto) {
    int puerto = -1;
    const auto [fin, error] = std::from_chars(texto.data(), texto.data() + texto.size(), puerto);
    // from_chars stops at the first character that is no digit and still succeeds, so "80a" would
    // read as 80; comparing `fin` with the end rejects it.
    if (error != std::errc{} || fin != texto.data() + texto.size() || puerto < 0 ||
        puerto > 65535) {
        return std::nullopt;
    }
    return puerto;
}

// None when the arguments are wrong; the reason has been written to stderr.
std::optional<Opciones> leerOpciones(int argc, char** argv) {
    Opciones opciones;
    for (int i = 1; i < argc; ++i) {
        const std::string_view opcion = argv[i];
        // Each option takes a value, so a known option standing last is refused with the same
        // message as an unknown one.
        if (i + 1 >= argc ||
            (opcion != "--puerto" && opcion != "--datos" && opcion != "--registro")) {
            std::cerr << "servidor-demo: opción no válida: " << opcion << "\n" << kUso;
            return std::nullopt;
        }
        const std::string_view valor = argv[++i];
        if (opcion == "--registro") {
            opciones.registro = std::filesystem::path(valor);
        } else if (opcion == "--datos") {
            opciones.datos = std::filesystem::path(valor);
            opciones.datosPropios = true;
        } else if (const auto puerto = leerPuerto(valor)) {
            opciones.puerto = *puerto;
        } else {
            std::cerr << "servidor-demo: puerto no válido: " << valor << "\n" << kUso;
            return std::nullopt;
        }
    }
    return opciones;
}

}  // namespace

int main(int argc, char** argv) {
    const auto opciones = leerOpciones(argc, argv);
    if (!opciones) {
        return 2;
    }
    try {
        ServidorDemo servidor(opciones->datos, claveDeSesiones(*opciones));
        if (opciones->registro) {
            servidor.registrarEn(*opciones->registro);
        }
        // With port 0 the number is known only from this result, which is why the line below
        // prints it and not the option.
        const auto puerto = servidor.escuchar(opciones->puerto);
        if (!puerto) {
            std::cerr << "servidor-demo: no se pudo escuchar en el puerto " << opciones->puerto
                      << "\n";
            return 1;
        }
        // Scripts wait for this one line before they use the server.
        std::cout << "servidor-demo escuchando en http://127.0.0.1:" << *puerto << std::endl;
        servidor.atender();
    } catch (const std::exception& e) {
        std::cerr << "servidor-demo: " << e.what() << "\n";
        return 1;
    }
    return 0;
}
