/*
 * Answers list reads from stored JSON by filtering, ordering, counting and cutting pages. Each
 * public list function takes the object elements with listaDe, tests them against the search or
 * query, and returns them under "data", with "meta" beside it where the answer is paged. The short
 * pickers stop at a fixed cap, while the paged lists gather every match first, so that paginaDe
 * cuts from the complete filtered list. An empty optional means the stored answer cannot serve the
 * request, which is different from an answer whose list is empty. Nothing is kept between calls
 * except constant folding tables and patterns.
 */
#include "core/offline/reglas_relacionadas.h"

#include "core/utils/cedula.h"

#include <QHash>
#include <QRegularExpression>
#include <QStringList>

#include <algorithm>
#include <cmath>
#include <utility>

namespace relacionadas {

namespace {

constexpr qsizetype kPacientes = 50;
constexpr qsizetype kContactosSinBusqueda = 40;
constexpr qsizetype kContactosConBusqueda = 12;
constexpr qsizetype kCodigos = 20;
// The history page size does not come from the query; paginaDe and the `hayMas` sum in historial
// must use the same number or the last page would be reported wrongly.
constexpr qint64 kFilasDeHistorial = 40;

// The first `tope` elements that pass, in order.
template <class Pasa>
Json primeros(const std::vector<Json>& elementos, qsizetype tope, Pasa pasa) {
    Json data = Json::array();
    for (const Json& e : elementos) {
        // The cap is tested before each element, so the scan stops as soon as the list is full
        // instead of running `pasa` over the rest.
        if (static_cast<qsizetype>(data.size()) >= tope) {
            break;
        }
        if (pasa(e)) {
            data.push_back(e);
        }
    }
    return data;
}

Json conData(Json data) {
    return Json{{"data", std::move(data)}};
}

// Compares without folding or changing case. `buscado` must not be empty, because every text
// contains the empty text; that is why callers test their digits and document for emptiness first.
bool contiene(const Json& e, std::string_view clave, const QString& buscado) {
    return comoTexto(e, clave).contains(buscado);
}

// Every call names relacionadas::sinTildes in full: the prescription rules' ::sinTildes folds
// more marks, and a QString argument makes lookup find that one too.
bool plegadoContiene(const Json& e, std::string_view clave, const QString& buscado) {
    // Folds the stored side alone: the caller passes `buscado` already folded, so the search is
    // folded once rather than once per element.
    return relacionadas::sinTildes(comoTexto(e, clave)).contains(buscado);
}

// A null member counts as missing, so a conversation stored with a null `assignedTo` is
// unassigned.
bool tiene(const Json& e, std::string_view clave) {
    return !miembro(e, clave).is_null();
}

// A query value as text, empty when missing.
QString parametro(const Json& query, std::string_view clave) {
    return comoTexto(query, clave);
}

}  // namespace

QString sinTildes(const QString& texto) {
    // The two texts are parallel: the mark at index 8, É, is replaced by the letter at index 8, E.
    // A letter added to one needs its partner at the same place in the other.
    static const QString kConTilde = QStringLiteral("áéíóúüñÁÉÍÓÚÜÑàèìòùÀÈÌÒÙ");
    static const QString kSinTilde = QStringLiteral("aeiouunAEIOUUNaeiouAEIOU");
    QString llano = texto;
    for (QChar& c : llano) {
        const qsizetype i = kConTilde.indexOf(c);
        if (i >= 0) {
            c = kSinTilde.at(i);
        }
    }
    return llano.toLower();
}

std::vector<Json> listaDe(const Json& respuesta) {
    std::vector<Json> elementos;
    for (const Json& e : lista(respuesta, "data")) {
        if (e.is_object()) {
            // The elements are copies, so historial and preguntas can move them out of the result
            // without touching the stored answer.
            elementos.push_back(e);
        }
    }
    return elementos;
}

qint64 enteroDeConsulta(const Json& query, std::string_view clave, qint64 porDefecto) {
    const std::optional<QString> texto = comoTextoOpcional(query, clave);
    if (!texto) {
        return porDefecto;
    }
    bool ok = false;
    // The whole text must be an integer in range: "12" gives 12, while "1.5" and "12abc" give
    // `porDefecto`. A negative number passes through, so callers raise the page to 1 themselves.
    const qint64 valor = texto->toLongLong(&ok);
    return ok ? valor : porDefecto;
}

Json paginaDe(const std::vector<Json>& elementos, qint64 pagina, qint64 limite) {
    Json data = Json::array();
    const qint64 total = static_cast<qint64>(elementos.size());
    const qint64 antes = std::max<qint64>(pagina, 1) - 1;
    // Dividing rather than multiplying keeps a huge page number from overflowing: past this test
    // `antes * limite` is at most `total`. With 45 elements and a limit of 20, page 4 has antes 3,
    // above 45 / 20 = 2, and is empty.
    if (limite < 1 || antes > total / limite) {
        return data;
    }
    const qint64 desde = antes * limite;
    // The inner minimum stops a huge limit from overflowing the sum. With 45 elements, page 3 of
    // 20 runs from 40 to min(45, 60) = 45 and holds five.
    const qint64 hasta = std::min(total, desde + std::min(limite, total));
    for (qint64 i = desde; i < hasta; ++i) {
        data.push_back(elementos[static_cast<size_t>(i)]);
    }
    return data;
}

Json pacientes(const Json& lista, const QString& buscar) {
    const std::vector<Json> elementos = listaDe(lista);
    if (buscar.isEmpty()) {
        return conData(primeros(elementos, kPacientes, [](const Json&) { return true; }));
    }
    const QString q = relacionadas::sinTildes(buscar);
    const QString digitos = soloDigitos(buscar);
    QString documento;
    // Other documents may carry letters, so the search is reduced to upper-case A to Z and digits:
    // "ab-123 4" becomes "AB1234". The stored number is compared as it stands.
    for (const QChar c : buscar.toUpper()) {
        if ((c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9')) {
            documento += c;
        }
    }
    return conData(primeros(elementos, kPacientes, [&](const Json& e) {
        // A patient with no document type is treated as holding a cedula, and is then found by
        // name or digits but not by letters in the document.
        const bool otroDocumento =
            tiene(e, "tipoDocumento") && comoTexto(e, "tipoDocumento") != QStringLiteral("cedula");
        // Without the emptiness tests, a search by name, which has no digits, would match every
        // patient through the identity number.
        return plegadoContiene(e, "nombre", q) ||
               (!digitos.isEmpty() && contiene(e, "cedula", digitos)) ||
               (otroDocumento && !documento.isEmpty() && contiene(e, "cedula", documento));
    }));
}

Json contactos(const Json& lista, const QString& buscar) {
    const std::vector<Json> elementos = listaDe(lista);
    // One character gives an empty list, which is still an answer; the empty search is a separate
    // case and lists the first contacts.
    if (buscar.size() == 1) {
        return conData(Json::array());
    }
    if (buscar.isEmpty()) {
        return conData(
            primeros(elementos, kContactosSinBusqueda, [](const Json&) { return true; }));
    }
    const QString q = relacionadas::sinTildes(buscar);
    const QString digitos = soloDigitos(buscar);
    return conData(primeros(elementos, kContactosConBusqueda, [&](const Json& e) {
        return plegadoContiene(e, "nombre", q) ||
               (!digitos.isEmpty() &&
                (contiene(e, "cedula", digitos) || contiene(e, "contacto", digitos)));
    }));
}

Json cie10(const Json& lista, const QString& buscar) {
    const std::vector<Json> elementos = listaDe(lista);
    // Trimmed after folding, so a search made of blanks alone counts as empty and returns no
    // codes.
    const QString q = relacionadas::sinTildes(buscar).trimmed();
    if (q.isEmpty()) {
        return conData(Json::array());
    }
    static const QRegularExpression blancos(QStringLiteral("\\s+"));
    static const QRegularExpression formaDeCodigo(QStringLiteral("^[a-z][0-9]{0,4}$"));
    static const QRegularExpression digito(QStringLiteral("[0-9]"));
    QString codigo = q;
    codigo.remove(blancos).remove(QLatin1Char('.'));
    // The pattern also accepts a lone letter, so a digit is required as well. "J 03.9" has become
    // "j039" and is searched as a code, while "a" is not.
    const bool buscaCodigo = formaDeCodigo.match(codigo).hasMatch() && codigo.contains(digito);

    QStringList palabras;
    for (const QString& palabra : q.split(blancos, Qt::SkipEmptyParts)) {
        // One-letter words are dropped because they would match nearly any description. If no word
        // remains, the second pass is skipped, since all_of over no words would accept every
        // entry.
        if (palabra.size() >= 2) {
            palabras << palabra;
        }
    }

    // Marks the entries already found by code, so the word pass does not add them twice.
    // `encontrados` points into `elementos`, which must stay unchanged until the output is built.
    std::vector<bool> porCodigo(elementos.size(), false);
    std::vector<const Json*> encontrados;
    if (buscaCodigo) {
        for (size_t i = 0; i < elementos.size(); ++i) {
            QString suyo = comoTexto(elementos[i], "codigo");
            // The stored code loses its dot and case as the typed one did: "J03.9" becomes "j039",
            // which starts with "j03".
            if (suyo.remove(QLatin1Char('.')).toLower().startsWith(codigo)) {
                porCodigo[i] = true;
                encontrados.push_back(&elementos[i]);
            }
        }
    }
    if (!palabras.isEmpty()) {
        for (size_t i = 0; i < elementos.size(); ++i) {
            if (porCodigo[i]) {
                continue;
            }
            // The blank between both texts keeps a word from matching across the end of the
            // description and the start of the key words. Matching is by substring, so the
            // beginning of a word is enough.
            const QString texto =
                relacionadas::sinTildes(comoTexto(elementos[i], "descripcion") + QLatin1Char(' ') +
                                        comoTexto(elementos[i], "palabras"));
            const bool todas = std::all_of(palabras.cbegin(), palabras.cend(),
                                           [&](const QString& p) { return texto.contains(p); });
            if (todas) {
                encontrados.push_back(&elementos[i]);
            }
        }
    }
    // The cap is applied after both passes, so code matches fill the places first and word matches
    // take what is left.
    Json data = Json::array();
    for (const Json* e : encontrados) {
        if (static_cast<qsizetype>(data.size()) >= kCodigos) {
            break;
        }
        data.push_back(
            Json{{"codigo", miembro(*e, "codigo")}, {"descripcion", miembro(*e, "descripcion")}});
    }
    return conData(std::move(data));
}

std::optional<Json> historial(const std::vector<Json>& paginas, const Json& query,
                              const QString& buscar) {
    if (tiene(query, "profesionalId") || paginas.empty()) {
        return std::nullopt;
    }
    std::vector<Json> reunidos;
    for (const Json& pagina : paginas) {
        std::vector<Json> suyos = listaDe(pagina);
        // Pages are joined in the order given and not sorted afterwards, so the result follows the
        // order of `paginas`.
        std::move(suyos.begin(), suyos.end(), std::back_inserter(reunidos));
    }
    const QString estado = comoTexto(query, "estado", QStringLiteral("todas"));
    const QString q = relacionadas::sinTildes(buscar);
    const QString digitos = soloDigitos(buscar);
    std::vector<Json> pasan;
    for (Json& e : reunidos) {
        const QString suyo = comoTexto(e, "estado");
        // "sin_marcar" also accepts entries stored as "reservada"; any other state must match
        // exactly, and a query without one means "todas".
        const bool porEstado =
            estado == QStringLiteral("todas") || suyo == estado ||
            (estado == QStringLiteral("sin_marcar") && suyo == QStringLiteral("reservada"));
        const bool porBusqueda = buscar.isEmpty() || plegadoContiene(e, "paciente", q) ||
                                 (!digitos.isEmpty() && contiene(e, "cedula", digitos));
        if (porEstado && porBusqueda) {
            pasan.push_back(std::move(e));
        }
    }
    const qint64 pagina = std::max<qint64>(enteroDeConsulta(query, "pagina", 1), 1);
    // The totals are copied from the first stored page, not recounted, so they do not follow the
    // state or search filters.
    const Json& totales = miembro(miembro(paginas.front(), "meta"), "totales");
    const qint64 total = static_cast<qint64>(pasan.size());
    // The division comes first so that the product cannot overflow. With 85 entries, page 2 passes
    // 2 <= 2 and 80 < 85, so more follow; page 3 fails 3 <= 2.
    const bool hayMas = pagina <= total / kFilasDeHistorial && pagina * kFilasDeHistorial < total;
    return Json{{"data", paginaDe(pasan, pagina, kFilasDeHistorial)},
                {"meta",
                 {{"pagina", pagina},
                  {"hayMas", hayMas},
                  {"totales", totales.is_object() ? totales : Json::object()}}}};
}

std::optional<Json> bandeja(const Json& lista, const Json& query,
                            const std::optional<QString>& miId) {
    if (!lista.is_object()) {
        return std::nullopt;
    }
    // The ordering mode comes from the stored answer's own meta, not from the query, and is
    // returned in the new meta.
    const bool porEspera = booleano(objeto(lista, "meta"), "porEspera", false);
    const QString canal = parametro(query, "channel");
    const QString status = parametro(query, "status");
    const QString vista = parametro(query, "vista");
    const QString asignacion = parametro(query, "asignacion");
    const QString busca = relacionadas::sinTildes(parametro(query, "search").trimmed());
    const qint64 page = std::max<qint64>(enteroDeConsulta(query, "page", 1), 1);
    const qint64 limit = enteroDeConsulta(query, "limit", 30);

    // Without a known user id nothing is mine, so both "mias" filters give an empty list instead
    // of ignoring the condition.
    const auto esMia = [&miId](const Json& e) {
        return miId && comoTextoOpcional(e, "assignedTo") == *miId;
    };
    const auto pasa = [&](const Json& e) {
        const QString suStatus = comoTexto(e, "status");
        const bool cerrada = suStatus == QStringLiteral("closed");
        if ((!canal.isEmpty() && comoTexto(e, "channel") != canal) ||
            (!status.isEmpty() && suStatus != status)) {
            return false;
        }
        if ((asignacion == QStringLiteral("mias") && !esMia(e)) ||
            (asignacion == QStringLiteral("libres") && tiene(e, "assignedTo"))) {
            return false;
        }
        // The three views other than "cerradas" leave closed conversations out. An empty or
        // unknown view filters nothing, so closed ones then stay in.
        if ((vista == QStringLiteral("cerradas") && !cerrada) ||
            (vista == QStringLiteral("pendientes") && (cerrada || !tiene(e, "waitingSince"))) ||
            (vista == QStringLiteral("mias") && (cerrada || !esMia(e))) ||
            (vista == QStringLiteral("sin_asignar") && (cerrada || tiene(e, "assignedTo")))) {
            return false;
        }
        return busca.isEmpty() || plegadoContiene(e, "contactName", busca) ||
               plegadoContiene(e, "externalId", busca) || plegadoContiene(e, "lastMessage", busca);
    };

    // Holds the sort keys read once per row, so the comparator does not go back to the JSON.
    // `elemento` points into `elementos`, which has to outlive the rows.
    struct Fila {
        std::optional<QString> espera;
        QString ultimo;
        QString id;
        const Json* elemento;
    };
    const std::vector<Json> elementos = listaDe(lista);
    std::vector<Fila> filas;
    for (const Json& e : elementos) {
        if (pasa(e)) {
            filas.push_back({comoTextoOpcional(e, "waitingSince"),
                             comoTexto(e, "lastMessageAt", QStringLiteral("null")),
                             comoTexto(e, "id"), &e});
        }
    }
    // In waiting mode the earliest `waitingSince` goes first and rows without one go last. Ties,
    // and the other mode, use the newest last message and then the id, both descending as text, so
    // "9" comes before "10".
    std::stable_sort(filas.begin(), filas.end(), [porEspera](const Fila& a, const Fila& b) {
        if (porEspera && a.espera != b.espera) {
            if (!a.espera || !b.espera) {
                return a.espera.has_value();
            }
            return *a.espera < *b.espera;
        }
        if (a.ultimo != b.ultimo) {
            return a.ultimo > b.ultimo;
        }
        return a.id > b.id;
    });
    std::vector<Json> ordenados;
    ordenados.reserve(filas.size());
    for (const Fila& f : filas) {
        ordenados.push_back(*f.elemento);
    }
    // `total` counts the rows that passed the filters, before paging. A limit below 1 gives an
    // empty page but leaves this count intact.
    return Json{{"data", paginaDe(ordenados, page, limit)},
                {"meta",
                 {{"page", page},
                  {"limit", limit},
                  {"total", static_cast<qint64>(ordenados.size())},
                  {"porEspera", porEspera}}}};
}

std::optional<Json> canales(const Json& lista) {
    if (!lista.is_object()) {
        return std::nullopt;
    }
    struct Cuenta {
        QString canal;
        qint64 total = 0;
        qint64 esperando = 0;
        qint64 sinVer = 0;
    };
    std::vector<Cuenta> cuentas;
    // Maps a channel to its index in `cuentas`. An index stays valid when the vector grows, where
    // a pointer might not, but sorting breaks it, so the sort waits until counting is done.
    QHash<QString, size_t> posicion;
    for (const Json& e : listaDe(lista)) {
        // Conversations without a channel are counted together under the text "null", so the
        // overall totals still include them.
        const QString canal = comoTexto(e, "channel", QStringLiteral("null"));
        auto it = posicion.constFind(canal);
        if (it == posicion.constEnd()) {
            it = posicion.insert(canal, cuentas.size());
            cuentas.push_back({canal});
        }
        Cuenta& cuenta = cuentas[*it];
        ++cuenta.total;
        cuenta.esperando += comoTexto(e, "status") == QStringLiteral("esperando") ? 1 : 0;
        cuenta.sinVer += booleano(e, "noVisto", false) ? 1 : 0;
    }
    // Busiest channel first; the stable sort leaves channels with equal totals in the order they
    // first appeared.
    std::stable_sort(cuentas.begin(), cuentas.end(),
                     [](const Cuenta& a, const Cuenta& b) { return a.total > b.total; });
    Json porCanal = Json::array();
    qint64 total = 0;
    qint64 esperando = 0;
    qint64 sinVer = 0;
    for (const Cuenta& c : cuentas) {
        porCanal.push_back({{"channel", c.canal.toStdString()},
                            {"total", c.total},
                            {"esperando", c.esperando},
                            {"sinVer", c.sinVer}});
        total += c.total;
        esperando += c.esperando;
        sinVer += c.sinVer;
    }
    return conData(Json{{"canales", std::move(porCanal)},
                        {"total", total},
                        {"esperando", esperando},
                        {"sinVer", sinVer}});
}

std::optional<Json> preguntas(const Json& exportacion, const Json& query) {
    if (!exportacion.is_object()) {
        return std::nullopt;
    }
    // This search is trimmed and lower-cased but keeps its accents, unlike the other searches
    // here: "envio" does not find "envío".
    const QString search = parametro(query, "search").trimmed().toLower();
    const QString categoria = parametro(query, "category");
    const QString canal = parametro(query, "channel");
    const QString activa = parametro(query, "isActive");
    const QString origen = parametro(query, "source");
    const QString aprobada = parametro(query, "approved");
    const qint64 page = std::max<qint64>(enteroDeConsulta(query, "page", 1), 1);
    const qint64 limit = enteroDeConsulta(query, "limit", 20);

    const auto buscada = [&search](const Json& e) {
        if (comoTexto(e, "question").toLower().contains(search) ||
            comoTexto(e, "answer").toLower().contains(search)) {
            return true;
        }
        const Json& claves = miembro(e, "keywords");
        return claves.is_array() && std::any_of(claves.begin(), claves.end(), [&](const Json& k) {
                   return !k.is_null() && textoDeValor(k).toLower().contains(search);
               });
    };
    // A question whose channel list is absent, empty or not a list applies to every channel, so a
    // channel filter keeps it.
    const auto enCanal = [&canal](const Json& e) {
        const Json& suyos = miembro(e, "channels");
        return !suyos.is_array() || suyos.empty() ||
               std::any_of(suyos.begin(), suyos.end(),
                           [&](const Json& c) { return !c.is_null() && textoDeValor(c) == canal; });
    };
    // An empty parameter switches its filter off and the rest must all hold. The two flags are
    // compared as text, with "null" standing for a missing one.
    const auto pasa = [&](const Json& e) {
        return (search.isEmpty() || buscada(e)) &&
               (categoria.isEmpty() || comoTexto(e, "category") == categoria) &&
               (canal.isEmpty() || enCanal(e)) &&
               (activa.isEmpty() || comoTexto(e, "isActive", QStringLiteral("null")) == activa) &&
               (origen.isEmpty() || comoTexto(e, "source") == origen) &&
               (aprobada.isEmpty() || comoTexto(e, "approved", QStringLiteral("null")) == aprobada);
    };

    std::vector<Json> pasan;
    for (Json& e : listaDe(exportacion)) {
        if (pasa(e)) {
            pasan.push_back(std::move(e));
        }
    }
    // The fraction is cut off before comparing, so 2.9 and 2.1 tie at 2 and the update date
    // decides. A missing priority counts as 0.
    const auto prioridad = [](const Json& e) {
        return std::trunc(numero(e, "priority", 0.0));
    };
    std::stable_sort(pasan.begin(), pasan.end(), [&](const Json& a, const Json& b) {
        const double pa = prioridad(a);
        const double pb = prioridad(b);
        if (pa != pb) {
            return pa > pb;
        }
        // A question with no update date reads as "9", which sorts ahead of dates beginning with 1
        // or 2 in this newest-first order.
        return comoTexto(a, "updatedAt", QStringLiteral("9")) >
               comoTexto(b, "updatedAt", QStringLiteral("9"));
    });
    return Json{
        {"data", paginaDe(pasan, page, limit)},
        {"meta", {{"page", page}, {"limit", limit}, {"total", static_cast<qint64>(pasan.size())}}}};
}

std::optional<Json> categorias(const Json& exportacion) {
    if (!exportacion.is_object()) {
        return std::nullopt;
    }
    std::vector<std::pair<QString, qint64>> cuentas;
    QHash<QString, size_t> posicion;
    for (const Json& e : listaDe(exportacion)) {
        const QString categoria = textoDe(e, "category");
        if (categoria.isEmpty()) {
            continue;
        }
        auto it = posicion.constFind(categoria);
        if (it == posicion.constEnd()) {
            it = posicion.insert(categoria, cuentas.size());
            cuentas.emplace_back(categoria, 0);
        }
        ++cuentas[*it].second;
    }
    // Names are unique here, so the tie-break by name leaves no equal pairs and the order is fixed
    // without a stable sort.
    std::sort(cuentas.begin(), cuentas.end(), [](const auto& a, const auto& b) {
        return a.second != b.second ? a.second > b.second : a.first < b.first;
    });
    Json data = Json::array();
    for (const auto& [categoria, total] : cuentas) {
        data.push_back({{"category", categoria.toStdString()}, {"total", total}});
    }
    return conData(std::move(data));
}

std::optional<Json> pregunta(const Json& exportacion, const QString& id) {
    if (!exportacion.is_object()) {
        return std::nullopt;
    }
    for (const Json& e : listaDe(exportacion)) {
        // Ids are compared as text, so a stored number 7 answers to "7"; the first match wins.
        if (comoTextoOpcional(e, "id") == id) {
            return conData(e);
        }
    }
    return std::nullopt;
}

}  // namespace relacionadas
