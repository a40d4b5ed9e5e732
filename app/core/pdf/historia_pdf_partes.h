#pragma once

// The pieces the record's sections share: the data read from the patient-file map, the value
// and date functions, the tones and the text blocks. Only the record's own sources include it.

#include "core/pdf/maqueta/elementos.h"
#include "core/utils/json.h"

#include <QColor>
#include <QDateTime>
#include <QString>

#include <optional>
#include <vector>

namespace historia {

struct Tonos {
    QColor tinta, suave, linea, fondo;
    QColor marca, marcaOscura, marcaClara, marcaBorde, azulFondo;
    QColor verde, verdeFondo, verdeBorde;
    QColor ambar, ambarFondo, ambarBorde;
    QColor rojo, rojoFondo, rojoBorde;
};
// Made once, shared by every document.
const Tonos& tono();

// Value functions; each takes any JSON value and never throws.
// The text form, trimmed; absent for null, a missing value or a blank text.
std::optional<QString> texto(const Json& valor);
// The elements that are objects, in order; empty for anything but a list.
std::vector<Json> lista(const Json& valor);
// An ISO 8601 date-time, in local time.
std::optional<QDateTime> instante(const Json& valor);

QString isoDia(const QDateTime& fecha);       // 2025-03-05
QString fechaLarga(const QDateTime& fecha);   // 5 de marzo de 2025, 09:07
QString fechaCorta(const QDateTime& fecha);   // 5 mar 2025
QString fechaDeNacimiento(const QString& t);  // 2025-03-05 becomes 05/03/2025
// Whole years from a birth date written as yyyy-mm-dd… to `t`; no range check.
std::optional<int> edadEn(const Json& nacimiento, const QDateTime& t);

struct Consulta {
    Json datos;
    QDateTime fecha;
    std::vector<Json> adendas;

    std::optional<QString> campo(std::string_view clave) const;
    QString profesional() const;
    std::optional<QString> especialidad() const;
    const Json& signos() const;
    std::vector<Json> diagnosticosCie() const;
    // The map under the key with its values as trimmed texts, the empty ones left out.
    QMap<QString, QString> textosDe(std::string_view clave) const;
};

struct Datos {
    QString establecimiento;
    QString autor;
    QDateTime emitida;
    bool unaConsulta = false;
    Json paciente = Json::object();
    std::vector<Json> alergias, medicamentos, antecedentes, vacunas, examenes, documentos, recetas;
    std::vector<Consulta> consultas;
    int borradores = 0;

    // Throws ConsultaNoDescargable when the asked consultation is not a finalised one.
    static Datos deLaFicha(const Json& ficha, const std::optional<QString>& consultaId,
                           const QString& establecimiento, const QDateTime& ahora,
                           const QString& autor);

    QString cedula() const;
    QString nombre() const;
    QString alergiasEstado() const;
    std::optional<int> edad() const;
};

struct Opciones {
    QColor color = tono().tinta;
    double espaciado = 0;
    double interlineado = 2.5;
    bool negrita = false;
};
EstiloDeParrafo estilo(double tam, const Opciones& o = {});

// A paragraph of one style; its characters are checked against the face it is drawn with.
Bloque escrito(const Tema& tema, const QString& texto, const EstiloDeParrafo& estilo);

struct OpcionesDeParrafo {
    QColor color = tono().tinta;
    double sangria = 0;
    double tam = 9.5;
};
Bloque parrafo(const Tema& tema, const QString& texto, const OpcionesDeParrafo& o = {});
Bloque vineta(const Tema& tema, const QString& texto);
// A label and a section's heading stay on the page of the block they head.
Bloque etiqueta(const Tema& tema, const QString& texto, const QColor& color = tono().marca);
std::vector<Bloque> campo(const Tema& tema, const QString& etiqueta,
                          const std::optional<QString>& valor);
Bloque seccion(const Tema& tema, const QString& titulo,
               const std::optional<QString>& subtitulo = std::nullopt);

inline Bloque columna(std::vector<Bloque> hijos, Alineado alineado = Alineado::justificado) {
    return std::make_shared<Columna>(std::move(hijos), alineado);
}

inline Trazo trazo(const QColor& color, double grosor) {
    Trazo t;
    t.color = color;
    t.grosor = grosor;
    return t;
}

inline void anadir(std::vector<Bloque>& a, std::vector<Bloque> b) {
    a.insert(a.end(), std::make_move_iterator(b.begin()), std::make_move_iterator(b.end()));
}

// The patient file's sections.
Bloque tarjetaDelPaciente(const Tema& tema, const Datos& d);
std::vector<Bloque> alergias(const Tema& tema, const Datos& d);
std::vector<Bloque> medicacion(const Tema& tema, const Datos& d);
std::vector<Bloque> antecedentes(const Tema& tema, const Datos& d);
std::vector<Bloque> vacunas(const Tema& tema, const Datos& d);
std::vector<Bloque> examenes(const Tema& tema, const Datos& d);
std::vector<Bloque> documentos(const Tema& tema, const Datos& d);
std::vector<Bloque> recetas(const Tema& tema, const Datos& d);

// One consultation, at position i of n.
std::vector<Bloque> consulta(const Tema& tema, const Consulta& c, int i, int n,
                             std::optional<int> edad, const std::optional<QString>& nacimiento,
                             const std::optional<QString>& sexo);
// The professional's signature line under the note of one consultation.
Bloque firma(const Tema& tema, const Consulta& c);

}  // namespace historia
