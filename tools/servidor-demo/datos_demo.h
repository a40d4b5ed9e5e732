#pragma once

#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The demo's data: one JSON file per path under a folder, shadowed by the writes made since
// start-up (kept in memory only). A business may have a folder of its own,
// "<folder>/negocios/<id>", whose files stand before the shared ones. Safe to use from several
// threads.
class DatosDemo {
public:
    // Throws std::runtime_error when the folder does not exist.
    explicit DatosDemo(const std::filesystem::path& carpeta,
                       const std::optional<std::string>& negocio = std::nullopt);

    // The percent-decoded form of a raw request path (without its query); none when it does not
    // start with "/", has a bad escape, or has a segment that is empty, "." or "..", or holds a
    // slash, a backslash or a control character once decoded.
    static std::optional<std::string> rutaSegura(std::string_view rutaCruda);

    // For a path given by rutaSegura(): the last write as written, else the file
    // "<folder><path>.json" with its date marks filled for today (conFechasDemo); none after
    // borrar(), or when the file is missing or resolves outside the folder.
    std::optional<std::string> leer(const std::string& ruta) const;
    // A sample file other than JSON, with its content type.
    struct ArchivoTipado {
        std::string bytes;
        std::string tipo;
    };
    // For a path given by rutaSegura() that leer() does not answer and that was not deleted:
    // the file "<folder><path>.<ext>" of the first known extension (tipoPorExtension, in
    // alphabetical order) that exists, typed by it; none when there is none or it resolves
    // outside the folder. A PDF or picture stands at the path of its download this way.
    std::optional<ArchivoTipado> leerTipado(const std::string& ruta) const;
    // For a path given by rutaSegura() below "/archivos" or "/descargas": the bytes of the file
    // at that path under "<folder>/archivos" (or "descargas"), or the bytes written there since
    // start-up (a file sent in a chat); none when it is missing or resolves outside that folder.
    std::optional<std::string> leerArchivoDeChat(const std::string& ruta) const;
    // The content type of a file name by its extension; "application/octet-stream" for others.
    static std::string tipoPorExtension(const std::string& nombre);

    // The folder, with its links resolved.
    const std::filesystem::path& carpeta() const { return carpeta_; }

    void guardar(const std::string& ruta, std::string cuerpo);
    void borrar(const std::string& ruta);

    // A file "<path>@<key>=<value>.json" beside the path's own: the answer to that query.
    struct Variante {
        std::string clave;
        std::string valor;
        std::string texto;
    };
    // The variants of a path, with their date marks filled, from the first folder that has the
    // path's file or one of them.
    std::vector<Variante> variantes(const std::string& ruta) const;

private:
    // The file of a path in each folder, the business's first.
    std::vector<std::filesystem::path> archivosDe(const std::string& ruta) const;
    std::optional<std::string> leerArchivo(const std::string& ruta) const;
    static std::optional<std::string> leerDentro(const std::filesystem::path& raiz,
                                                 const std::filesystem::path& archivo);

    std::filesystem::path carpeta_;
    // Where files are looked for, the first that has one wins.
    std::vector<std::filesystem::path> capas_;
    mutable std::mutex mutex_;
    // None marks a deleted path.
    std::map<std::string, std::optional<std::string>> escritos_;
};

// The segments of a path that starts with "/", empty ones included: "/a//b" gives "a", "", "b".
std::vector<std::string_view> segmentosDeRuta(std::string_view ruta);
