#pragma once

#include "respuesta_demo.h"

#include <QString>

#include <nlohmann/json.hpp>

#include <cstdint>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>

class DatosDemo;

// What the demo's prescriptions and certificates share: how they read the stored files, find
// their rows in the patient's file, print the patient and the prescriber, and answer their PDF.

inline constexpr std::string_view kPacientesDemo = "/api/admin/historia/pacientes/";
inline constexpr const char* kMisDatosDemo = "/api/admin/historia/mis-datos-de-receta";

// The stored JSON at `ruta`; null when there is none or it does not parse.
nlohmann::ordered_json leerJsonDeDocumento(const DatosDemo& datos, const std::string& ruta);
// The member of an object; null for anything else.
nlohmann::ordered_json miembroDeDocumento(const nlohmann::ordered_json& objeto, const char* clave);
// The member's text, trimmed; empty when it is not one.
QString textoDeDocumento(const nlohmann::ordered_json& objeto, const char* clave);
// Null for the empty text.
nlohmann::ordered_json textoONulo(const QString& texto);
// Lower case without accents.
QString plegadoDemo(const QString& texto);
// The local time now with its offset, as the files' instants are written.
std::string ahoraConZona();

std::string rutaDeFichaDemo(const std::string& pacienteId);
// Where the uploaded signed copy of the document stored at `rutaDelDocumento` is kept.
std::string rutaDeFirmadaDemo(const std::string& rutaDelDocumento);
// The rows `lista` ("recetas", "certificados") of a stored file, made a list when they are not
// one; none when the file has no "data" object.
nlohmann::ordered_json* listaDeLaFicha(nlohmann::ordered_json& ficha, const char* lista);
nlohmann::ordered_json::iterator conIdEnLista(nlohmann::ordered_json& lista, const std::string& id);
// The consultation of that id in the file's data; null when it has none.
nlohmann::ordered_json consultaDeLaFicha(const nlohmann::ordered_json& ficha,
                                         const std::string& consultaId);

// The id of a path `prefijo` + "<id>" + `final`; none for any other path.
std::optional<std::string> idDeDocumentoCon(const std::string& ruta, std::string_view prefijo,
                                            std::string_view final);
// The patient of a path `kPacientesDemo` + "<id>" + `final` ("/recetas"); none for any other.
std::optional<std::string> pacienteDeLaRuta(const std::string& ruta, std::string_view final);
// The stored revision, 1 when it holds none.
std::int64_t revisionDeDocumento(const nlohmann::ordered_json& documento);

// The patient as the documents print it: the official name (surnames first, upper case).
nlohmann::ordered_json pacienteImpreso(const nlohmann::ordered_json& paciente);
// The prescriber as printed: the speciality only when it says more than the profession.
nlohmann::ordered_json prescriptorImpreso(const nlohmann::ordered_json& misDatos,
                                          const nlohmann::ordered_json& consulta);

// The prescriber data the documents are drafted and printed with.
nlohmann::ordered_json misDatosDemo(const DatosDemo& datos);

// A stored document and its patient's file, read together for a write.
struct DocumentoYFicha {
    nlohmann::ordered_json documento;
    std::string pacienteId;
    // Null when the document names no patient.
    nlohmann::ordered_json ficha;
    // "recetas" or "certificados".
    const char* lista = nullptr;

    // The file's rows of the document's kind; none without the file.
    nlohmann::ordered_json* filas() { return listaDeLaFicha(ficha, lista); }
    // The row of the document in the file, once it has one.
    nlohmann::ordered_json* fila(const std::string& id);
};

// The texts of the refusals of a write to a document that is no longer a draft, or that was
// saved since the revision the request names.
struct NegativasDeBorrador {
    const char* yaNoEsBorrador;
    const char* guardadoEnOtroLado;
};
// Why a save or an issue of `dato` may not go to the stored `documento`: 404 for none, 403
// when it is no longer a draft, 409 when its revision is not the request's; none when it may.
std::optional<RespuestaDemo> negativaDelBorrador(const nlohmann::ordered_json& documento,
                                                 const nlohmann::ordered_json& dato,
                                                 const NegativasDeBorrador& negativas);

// How a kind names its annulment: the state of an issued document and of an annulled one
// ("emitida", "anulada"), the row's member of the instant ("anuladaAt"), and the refusals of
// one already annulled and of a missing reason.
struct Anulacion {
    const char* emitido;
    const char* anulado;
    const char* anuladoAt;
    const char* yaAnulado;
    const char* faltaMotivo;
};

// What a save may put in a member besides null.
enum class TipoGuardable { texto, numero, entero, listaDeMapas };
bool valeComo(const nlohmann::ordered_json& valor, TipoGuardable tipo);
// A member a save of a document may change.
struct GuardableDemo {
    const char* clave;
    TipoGuardable tipo;
};

// A request's body: an empty one reads as {}, one that does not parse as a discarded value.
nlohmann::ordered_json cuerpoDeLaPeticion(const std::string& cuerpo);
// The id a creation asks for (a text), else a new one; none when it cannot be a path segment.
std::optional<std::string> idParaCrear(const nlohmann::ordered_json& pedido);

RespuestaDemo invalidaDemo();
RespuestaDemo noExisteDemo();

// The sample PDF that stands for every printed document; 404 when its file is missing.
RespuestaDemo pdfDeMuestraDemo(const DatosDemo& datos);

// The texts of a document's PDF refusals.
struct NegativasDePdf {
    const char* borrador;
    const char* sinFirmada;
};
// The sample PDF for the document stored at `ruta`, and its signed copy as uploaded (the sample
// PDF while none was): a draft answers 409, a signed copy of one without `firma` 404.
RespuestaDemo pdfDeDocumento(const DatosDemo& datos, const std::string& ruta, bool firmada,
                             const NegativasDePdf& negativas);

// The routes a prescription and a certificate answer alike, each under one lock: POST
// kPacientesDemo + "<patient>/" + the collection creates, PUT ".../<collection>/<id>" saves, POST
// ".../<id>/emitir" and ".../<id>/anular" issue and annul, and GET ".../<id>/pdf" gives the PDF.
class EmitidosDemo {
public:
    virtual ~EmitidosDemo() = default;

    // The answer for a write of this kind; none when the request is not one.
    std::optional<RespuestaDemo> atender(const std::string& metodo, const std::string& ruta,
                                         const std::string& cuerpo);
    // The bytes of the PDF for a GET of `ruta`; none when the path is not one.
    std::optional<RespuestaDemo> pdf(const std::string& ruta, bool firmada);

protected:
    // `coleccion`: "recetas" or "certificados", the path's part and the file's rows; the first
    // number issued is the one after `ultimoNumero`.
    EmitidosDemo(DatosDemo& datos, const char* coleccion, NegativasDePdf negativas,
                 std::int64_t ultimoNumero);

    // Where the document `id` is stored (and read).
    std::string rutaDe(const std::string& id) const { return prefijo_ + id; }
    // The next number of the kind's own counter, in six digits ("000124").
    std::string siguienteNumero();
    // The document `id` and its patient's file.
    DocumentoYFicha leerConSuFicha(const std::string& id) const;
    // A creation checked against the patient's file (the kind checks the body's types first).
    struct Alta {
        nlohmann::ordered_json ficha;
        std::string id;
        // The consultation the request names; null when it names none.
        nlohmann::ordered_json consulta;
        // The answer when there is nothing to make: 404 without the file, 400 for an id that
        // cannot be a path segment or a consultation of another patient, and the same answer
        // again for an id already made (a repeated upload makes no second one).
        std::optional<RespuestaDemo> respuesta;
    };
    Alta pedirAlta(const std::string& pacienteId, const nlohmann::ordered_json& consultaId,
                   const nlohmann::ordered_json& pedido) const;
    // Stores the new document and its row, first in the file's rows, and answers its id.
    RespuestaDemo darDeAlta(Alta& alta, const std::string& pacienteId,
                            const nlohmann::ordered_json& documento,
                            const nlohmann::ordered_json& fila);

    // A save or an issue checked, and the `guardables` of the body (none for an issue) copied
    // into the draft: the body, the draft with its file and the revision it was stored at; or
    // the refusal (a body that is no object, has no whole revision or a member of another type,
    // and those of negativaDelBorrador).
    struct SobreElBorrador {
        nlohmann::ordered_json dato;
        DocumentoYFicha leido;
        std::int64_t revision = 1;
        std::optional<RespuestaDemo> negativa;
    };
    SobreElBorrador pedirSobreElBorrador(const std::string& id, const std::string& cuerpo,
                                         std::span<const GuardableDemo> guardables,
                                         const NegativasDeBorrador& negativas) const;
    // Stores the document `id` and answers it.
    RespuestaDemo guardarDocumento(const std::string& id, const nlohmann::ordered_json& documento);

    // Annuls the document `id` for the reason in `cuerpo`; a draft goes without a trace.
    RespuestaDemo anularDocumento(const std::string& id, const std::string& cuerpo,
                                  const Anulacion& anulacion);

    DatosDemo& datos_;

private:
    virtual RespuestaDemo crear(const std::string& pacienteId, const std::string& cuerpo) = 0;
    virtual RespuestaDemo guardar(const std::string& id, const std::string& cuerpo) = 0;
    virtual RespuestaDemo emitir(const std::string& id, const std::string& cuerpo) = 0;
    virtual RespuestaDemo anular(const std::string& id, const std::string& cuerpo) = 0;

    std::string coleccion_;
    std::string prefijo_;
    NegativasDePdf negativas_;
    std::mutex mutex_;
    std::int64_t ultimoNumero_;
};
