/*
 * Serves the demo's data from a folder, with whatever is written at run time kept in memory on top
 * of it. A raw request path goes through rutaSegura first, and the reading methods take its
 * decoded result. They look in the memory map where it applies, then in the folders in order, the
 * business's own before the common one. Every file is opened by leerDentro, which refuses what
 * lies outside the given root. The mutex guards only the memory map, so files are read without
 * holding it.
 */
#include "datos_demo.h"

#include "fechas_demo.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <fstream>
#include <sstream>
#include <tuple>
#include <stdexcept>
#include <vector>

namespace {

// None, rather than zero, for a character that is not a hex digit, so that decodificar can tell
// "%0g" from "%00".
std::optional<int> valorHex(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return std::nullopt;
}

// Turns "%41" into 4 * 16 + 1 = 65, the letter A. An escape that is cut short or not hex voids the
// whole segment, and "+" stays a plus sign, as this is a path and not a form.
std::optional<std::string> decodificar(std::string_view crudo) {
    std::string texto;
    for (std::size_t i = 0; i < crudo.size(); ++i) {
        if (crudo[i] != '%') {
            texto += crudo[i];
            continue;
        }
        if (i + 2 >= crudo.size()) {
            return std::nullopt;
        }
        const auto alto = valorHex(crudo[i + 1]);
        const auto bajo = valorHex(crudo[i + 2]);
        if (!alto || !bajo) {
            return std::nullopt;
        }
        texto += static_cast<char>(*alto * 16 + *bajo);
        i += 2;
    }
    return texto;
}

// The segment must be decoded already. The loop goes by unsigned char so that the bytes of
// accented UTF-8 letters, 0x80 and up, are not taken for negative control characters.
bool segmentoSeguro(std::string_view segmento) {
    if (segmento.empty() || segmento == "." || segmento == "..") {
        return false;
    }
    for (const unsigned char c : segmento) {
        if (c == '/' || c == '\\' || c < 0x20 || c == 0x7f) {
            return false;
        }
    }
    return true;
}

// The types the server gives by extension, lower case.
const std::map<std::string, std::string>& tiposConocidos() {
    static const std::map<std::string, std::string> tipos{
        {"jpg", "image/jpeg"},  {"jpeg", "image/jpeg"},     {"png", "image/png"},
        {"webp", "image/webp"}, {"pdf", "application/pdf"}, {"m4a", "audio/mp4"},
        {"mp3", "audio/mpeg"},  {"ogg", "audio/ogg"},       {"aac", "audio/aac"},
        {"wav", "audio/wav"},   {"mp4", "video/mp4"},       {"txt", "text/plain; charset=utf-8"},
    };
    return tipos;
}


}  // namespace

// Skips the leading slash without checking it. "/a/b" gives "a" and "b", while "/a/" gives "a" and
// an empty part, and "/" a single empty one. The parts are views into the argument, which has to
// outlive them.
std::vector<std::string_view> segmentosDeRuta(std::string_view ruta) {
    std::vector<std::string_view> partes;
    std::size_t inicio = 1;
    while (inicio <= ruta.size()) {
        const std::size_t fin = std::min(ruta.find('/', inicio), ruta.size());
        partes.push_back(ruta.substr(inicio, fin - inicio));
        inicio = fin + 1;
    }
    return partes;
}

DatosDemo::DatosDemo(const std::filesystem::path& carpeta,
                     const std::optional<std::string>& negocio) {
    std::error_code error;
    // Resolved once here because leerDentro compares paths as text, which only works when the root
    // is canonical too.
    carpeta_ = std::filesystem::canonical(carpeta, error);
    if (error || !std::filesystem::is_directory(carpeta_)) {
        throw std::runtime_error("no existe la carpeta de datos " + carpeta.string());
    }
    // A business without a folder of its own is no error: it simply reads the common data. When
    // there is one, it goes in first, and the first layer that has a file wins.
    if (negocio && segmentoSeguro(*negocio)) {
        const auto propia = carpeta_ / "negocios" / *negocio;
        if (std::filesystem::is_directory(propia, error)) {
            capas_.push_back(propia);
        }
    }
    capas_.push_back(carpeta_);
}

std::optional<std::string> DatosDemo::rutaSegura(std::string_view rutaCruda) {
    if (!rutaCruda.starts_with('/')) {
        return std::nullopt;
    }
    std::string ruta;
    // Splitting comes before decoding, so "%2F" cannot add a level: it decodes to a slash inside
    // one segment, which is then refused. "%2e%2e" is refused the same way, as "..", and so are
    // empty parts such as a trailing slash.
    for (const auto crudo : segmentosDeRuta(rutaCruda)) {
        const auto segmento = decodificar(crudo);
        if (!segmento || !segmentoSeguro(*segmento)) {
            return std::nullopt;
        }
        ruta += '/';
        ruta += *segmento;
    }
    return ruta;
}

std::optional<std::string> DatosDemo::leer(const std::string& ruta) const {
    {
        const std::lock_guard lock(mutex_);
        // An entry without a value marks a deleted path and is returned as it is, so the file
        // underneath does not show again.
        if (const auto escrito = escritos_.find(ruta); escrito != escritos_.end()) {
            return escrito->second;
        }
    }
    return leerArchivo(ruta);
}

void DatosDemo::guardar(const std::string& ruta, std::string cuerpo) {
    const std::lock_guard lock(mutex_);
    escritos_[ruta] = std::move(cuerpo);
}

void DatosDemo::borrar(const std::string& ruta) {
    const std::lock_guard lock(mutex_);
    // Stores an empty entry instead of erasing the key; erasing would bring the file on disk back.
    // A later guardar on the same path replaces it.
    escritos_[ruta] = std::nullopt;
}

// One candidate per layer, in search order and without extension or any check that it exists;
// callers append the extension.
std::vector<std::filesystem::path> DatosDemo::archivosDe(const std::string& ruta) const {
    std::vector<std::filesystem::path> archivos;
    for (const auto& capa : capas_) {
        std::filesystem::path archivo = capa;
        for (const auto segmento : segmentosDeRuta(ruta)) {
            archivo /= segmento;
        }
        archivos.push_back(std::move(archivo));
    }
    return archivos;
}

std::optional<std::string> DatosDemo::leerArchivo(const std::string& ruta) const {
    for (std::filesystem::path archivo : archivosDe(ruta)) {
        // Appends to the name as it stands, so a dot inside the last segment is kept: "v1.2"
        // becomes "v1.2.json".
        archivo += ".json";
        if (const std::optional<std::string> texto = leerDentro(carpeta_, archivo)) {
            // Done at each read with the current time, so the result follows the clock while the
            // server runs.
            return conFechasDemo(*texto, std::chrono::system_clock::now());
        }
    }
    return std::nullopt;
}

// For "/lista", the file "lista@estado=activa.json" gives the key "estado" and the value "activa".
// The name is cut at the first "=", so a value may contain another one. Names without "=" are
// skipped.
std::vector<DatosDemo::Variante> DatosDemo::variantes(const std::string& ruta) const {
    std::vector<Variante> halladas;
    for (const std::filesystem::path& base : archivosDe(ruta)) {
        const std::string prefijo = base.filename().string() + '@';
        std::error_code error;
        // With the error code, a missing folder yields an empty loop instead of an exception,
        // which is normal for a business that overrides only some paths.
        for (const auto& entrada : std::filesystem::directory_iterator(base.parent_path(), error)) {
            const std::string nombre = entrada.path().filename().string();
            if (!nombre.starts_with(prefijo) || !nombre.ends_with(".json")) {
                continue;
            }
            const std::string par =
                nombre.substr(prefijo.size(), nombre.size() - prefijo.size() - 5);
            const std::size_t igual = par.find('=');
            auto texto = leerDentro(carpeta_, entrada.path());
            if (igual == std::string::npos || !texto) {
                continue;
            }
            halladas.push_back({par.substr(0, igual), par.substr(igual + 1),
                                conFechasDemo(*texto, std::chrono::system_clock::now())});
        }
        std::filesystem::path propio = base;
        propio += ".json";
        // Layers are not mixed: a layer with variants, or with just the plain file, ends the
        // search. A business's own file therefore hides the common variants as well.
        if (!halladas.empty() || std::filesystem::exists(propio, error)) {
            break;
        }
    }
    // The folder's order is the file system's: keep one that does not change between runs.
    std::sort(halladas.begin(), halladas.end(), [](const Variante& a, const Variante& b) {
        return std::tie(a.clave, a.valor) < std::tie(b.clave, b.valor);
    });
    return halladas;
}

std::optional<DatosDemo::ArchivoTipado> DatosDemo::leerTipado(const std::string& ruta) const {
    {
        const std::lock_guard lock(mutex_);
        // A path written or deleted at run time no longer stands for a file on disk, so it gives
        // none here and leer has the say.
        if (escritos_.contains(ruta)) {
            return std::nullopt;
        }
    }
    for (const std::filesystem::path& base : archivosDe(ruta)) {
        // Extensions are tried in the map's alphabetical order, so "foto.jpeg" wins over
        // "foto.jpg" in the same folder. All of them are tried in one layer before the next. The
        // bytes are returned untouched, without the date step.
        for (const auto& [extension, tipo] : tiposConocidos()) {
            std::filesystem::path archivo = base;
            archivo += '.' + extension;
            if (auto bytes = leerDentro(carpeta_, archivo)) {
                return ArchivoTipado{std::move(*bytes), tipo};
            }
        }
    }
    return std::nullopt;
}

std::optional<std::string> DatosDemo::leerArchivoDeChat(const std::string& ruta) const {
    {
        const std::lock_guard lock(mutex_);
        if (const auto escrito = escritos_.find(ruta); escrito != escritos_.end()) {
            return escrito->second;
        }
    }
    const auto partes = segmentosDeRuta(ruta);
    // Only these two folders are open to this method, and a name must follow. The folder then
    // becomes the root for leerDentro, and the business layers play no part.
    if (partes.size() < 2 || (partes.front() != "archivos" && partes.front() != "descargas")) {
        return std::nullopt;
    }
    std::error_code error;
    const auto raiz = std::filesystem::canonical(carpeta_ / partes.front(), error);
    if (error) {
        return std::nullopt;
    }
    std::filesystem::path archivo = raiz;
    for (std::size_t i = 1; i < partes.size(); ++i) {
        archivo /= partes[i];
    }
    return leerDentro(raiz, archivo);
}

std::optional<std::string> DatosDemo::leerDentro(const std::filesystem::path& raiz,
                                                 const std::filesystem::path& archivo) {
    // Resolving symbolic links first keeps a link from reaching a file outside the folder.
    std::error_code error;
    const auto real = std::filesystem::canonical(archivo, error);
    // The slash added to the root keeps a sibling out: without it, "/datos-2/x" would count as
    // inside "/datos". A missing file already fails in canonical, whereas an empty one passes and
    // gives empty text.
    if (error || !std::filesystem::is_regular_file(real) ||
        !real.string().starts_with(raiz.string() + '/')) {
        return std::nullopt;
    }
    std::ifstream entrada(real, std::ios::binary);
    if (!entrada) {
        return std::nullopt;
    }
    std::ostringstream contenido;
    contenido << entrada.rdbuf();
    return contenido.str();
}

std::string DatosDemo::tipoPorExtension(const std::string& nombre) {
    const auto& tipos = tiposConocidos();
    const std::size_t punto = nombre.rfind('.');
    const std::size_t barra = nombre.rfind('/');
    // A dot before the last slash belongs to a folder: "v1.2/instalador" has no extension.
    if (punto == std::string::npos || (barra != std::string::npos && punto < barra)) {
        return "application/octet-stream";
    }
    std::string extension = nombre.substr(punto + 1);
    // Lowered to match the table, so "foto.JPG" is an image/jpeg. The unsigned char matters
    // because std::tolower is undefined for negative values.
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    // The update manifest under "/descargas/" is JSON; the API's own reads never come this way.
    if (extension == "json") {
        return "application/json";
    }
    const auto tipo = tipos.find(extension);
    return tipo == tipos.end() ? "application/octet-stream" : tipo->second;
}
