#pragma once

#include "respuesta_demo.h"

#include <map>
#include <mutex>
#include <optional>
#include <string>

class DatosDemo;

// The consultations inside the patient files ("/api/admin/historia/pacientes/<id>", "data",
// "consultas"), so that what the panel writes shows when it reads the file again. POST
// ".../pacientes/<id>/consultas" with {"id"} puts a new draft of the signed-in user first in
// that file and answers {"data": {"id"}}; PUT "/api/admin/historia/consultas/<id>" with the
// "revision" it was read at stores the texts in the consultation and answers {"data":
// {"revision"}} with the next one. PUT "/api/admin/historia/mis-datos-de-receta" changes only
// the prescriber fields sent, as the consultations' author and specialities come from there.
// GET "/api/admin/historia/cie10" searches the sample catalogue by its "buscar". Safe to use
// from several threads.
class ConsultasDemo {
public:
    explicit ConsultasDemo(DatosDemo& datos) : datos_(datos) {}

    // Who writes: the signed-in account.
    struct Autor {
        std::string id;
        std::string nombre;
    };

    // The answer for a consultation write; none when the request is not one.
    std::optional<RespuestaDemo> atender(const std::string& metodo, const std::string& ruta,
                                         const Autor& autor, const std::string& cuerpo);
    // For the catalogue's path: the codes that start with `buscar` (dots and blanks aside) and
    // the entries whose description or key words hold all of its words, accents and case
    // aside; the whole catalogue without a search. None for any other path.
    std::optional<RespuestaDemo> buscarCie10(const std::string& ruta,
                                             const std::string& buscar) const;

private:
    RespuestaDemo crear(const std::string& pacienteId, const Autor& autor,
                        const std::string& cuerpo);
    RespuestaDemo guardar(const std::string& id, const Autor& autor, const std::string& cuerpo);
    // The prescriber data keeps what the panel does not send (the name, the specialities).
    RespuestaDemo guardarMisDatos(const std::string& cuerpo);
    // The patient whose file holds the consultation: the ones created here first, then the
    // files of the patient list.
    std::optional<std::string> pacienteDe(const std::string& consultaId) const;

    DatosDemo& datos_;
    std::mutex mutex_;
    // Patient by consultation, for the ones created since start-up.
    std::map<std::string, std::string> creadas_;
};
