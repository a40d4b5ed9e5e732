#pragma once

#include "core/utils/json.h"

#include <QString>
#include <QtGlobal>

#include <optional>
#include <string_view>
#include <vector>

// The answers the server would give to list reads, built from stored answers already read:
// its filters, order, paging and counts, in its shape. Plain functions of JSON; the stored
// answers reach them through respuestas_relacionadas.h.
namespace relacionadas {

// Folding of the server's searches: á, é, í, ó, ú, ü, ñ, à, è, ì, ò, ù (either case) lose
// their mark, then everything is lower-cased. Other marks (ä, ç, ...) stay.
QString sinTildes(const QString& texto);
// The object elements of the answer's "data" list, in order; empty for any other shape.
std::vector<Json> listaDe(const Json& respuesta);

// The integer written in a query value (a number or its text); `porDefecto` when it is missing
// or not an integer.
qint64 enteroDeConsulta(const Json& query, std::string_view clave, qint64 porDefecto);
// The elements from limite × (pagina − 1), at most limite of them. A page below 1 is the
// first; a limit below 1 gives an empty page.
Json paginaDe(const std::vector<Json>& elementos, qint64 pagina, qint64 limite);

// Patients, from the full list: the first 50, or the first 50 whose name, identity number or
// other document holds the search.
Json pacientes(const Json& lista, const QString& buscar);
// Known contacts: the first 40 with no search, nothing for one character, else the first 12
// whose name, identity number or contact holds it.
Json contactos(const Json& lista, const QString& buscar);
// ICD-10 codes: those whose code starts with the code typed, then those whose description and
// key words hold every word typed; 20 at most, each as {codigo, descripcion}.
Json cie10(const Json& lista, const QString& buscar);
// A page of the agenda history from the stored pages of every state (page 1 first), with the
// query's state, search and page. None with no stored page or for one professional's history.
std::optional<Json> historial(const std::vector<Json>& paginas, const Json& query,
                              const QString& buscar);
// A page of the inbox from its full list, with the query's filters and the server's order.
std::optional<Json> bandeja(const Json& lista, const Json& query,
                            const std::optional<QString>& miId);
// The inbox counts per channel, from its full list.
std::optional<Json> canales(const Json& lista);
// A page of the FAQ list from the export, with the query's filters and the server's order.
std::optional<Json> preguntas(const Json& exportacion, const Json& query);
// The number of FAQs of each category, from the export.
std::optional<Json> categorias(const Json& exportacion);
// One FAQ from the export; none when it is not there.
std::optional<Json> pregunta(const Json& exportacion, const QString& id);

}  // namespace relacionadas
