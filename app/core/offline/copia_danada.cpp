#include "core/offline/copia_danada.h"

#include "core/utils/registro.h"

#include <QFileInfo>

#include <algorithm>

namespace {

// The serial types of a record's columns, by kind.
bool tipoNulo(qint64 tipo) {
    return tipo == 0;
}
bool tipoEntero(qint64 tipo) {
    return (tipo >= 1 && tipo <= 6) || tipo == 8 || tipo == 9;
}
bool tipoTexto(qint64 tipo) {
    return tipo >= 13 && tipo % 2 == 1;
}
bool tipoBlob(qint64 tipo) {
    return tipo >= 12 && tipo % 2 == 0;
}
bool tipoTextoONulo(qint64 tipo) {
    return tipoTexto(tipo) || tipoNulo(tipo);
}

enum class TablaDeLaCopia { desconocida, esquema, cola, meta, archivos, otra };

// The store's tables differ in the number and kinds of their columns. "cola" keeps "orden"
// (the rowid, stored as NULL), id, metodo, ruta, cuerpo, descripcion, creada, estado, motivo,
// parches and refrescar, then archivo, tipo_archivo, clave_de_envio, clave_en_duda and
// cuerpo_en_duda, which rows written before those columns were added lack.
TablaDeLaCopia tablaDeFila(const std::vector<qint64>& t) {
    if (t.size() == 5 && tipoTexto(t[0]) && tipoTexto(t[1]) && tipoTexto(t[2]) &&
        tipoEntero(t[3]) && tipoTextoONulo(t[4])) {
        return TablaDeLaCopia::esquema;
    }
    if (t.size() >= 11 && t.size() <= 16 && tipoNulo(t[0]) && tipoTexto(t[1]) && tipoTexto(t[2]) &&
        tipoTexto(t[3]) && tipoTextoONulo(t[4]) && tipoTexto(t[5]) && tipoEntero(t[6]) &&
        tipoTexto(t[7]) && tipoTextoONulo(t[8]) && tipoTexto(t[9]) && tipoTexto(t[10]) &&
        std::all_of(t.begin() + 11, t.end(), tipoTextoONulo)) {
        return TablaDeLaCopia::cola;
    }
    if (t.size() == 2 && tipoTexto(t[0]) && tipoTexto(t[1])) {
        return TablaDeLaCopia::meta;
    }
    if (t.size() == 6 && tipoTexto(t[0]) && tipoBlob(t[1]) && tipoTextoONulo(t[2]) &&
        tipoTextoONulo(t[3]) && tipoEntero(t[4]) && tipoEntero(t[5])) {
        return TablaDeLaCopia::archivos;
    }
    return TablaDeLaCopia::otra;
}

QString textoGuardado(const ValorGuardado& valor) {
    const QString* t = std::get_if<QString>(&valor);
    return t ? *t : QString();
}

quint32 numeroEn(const QByteArray& datos, int desde) {
    const auto* p = reinterpret_cast<const uchar*>(datos.constData()) + desde;
    return (quint32(p[0]) << 24) | (quint32(p[1]) << 16) | (quint32(p[2]) << 8) | quint32(p[3]);
}

// What one pass over every page saw.
struct Recorrido {
    std::set<quint32> danadas;
    std::map<quint32, ClaseDePagina> clases;
    // The interior page that names each page, and each interior page's children.
    std::map<quint32, quint32> padre;
    std::map<quint32, std::vector<quint32>> hijas;
    // Table leaves by the table of their rows.
    std::map<quint32, TablaDeLaCopia> tablaDeHoja;
    std::set<quint32> libres;
    // Damaged overflow pages, whoever's records they held.
    std::set<quint32> desbordesDanados;
    std::map<QString, quint32> raices;
    std::map<qint64, std::vector<ValorGuardado>> cola;
    // Queued rows seen whose record does not read back.
    std::set<qint64> cortadas;
    // A record whose kind cannot be told, or one place holding two different rows.
    bool dudas = false;
    // Records that go on in overflow pages: the first one and how many bytes are there.
    struct Desborde {
        quint32 primera;
        qint64 fuera;
    };
    std::vector<Desborde> desbordes;
};

// The free list from the file header on page 1: freed pages hold no rows.
void marcarLibres(PaginasDeSqlite& paginas, Recorrido& r) {
    const std::optional<QByteArray> primera = paginas.bytes(1);
    if (!primera) {
        return;
    }
    quint32 tronco = numeroEn(*primera, 32);
    while (tronco != 0 && !r.libres.contains(tronco) && r.libres.size() < paginas.cuantas()) {
        r.libres.insert(tronco);
        const std::optional<QByteArray> datos = paginas.bytes(tronco);
        if (!datos) {
            return;
        }
        const quint32 hojas = std::min<quint32>(numeroEn(*datos, 4), (datos->size() - 8) / 4);
        for (quint32 i = 0; i < hojas; ++i) {
            r.libres.insert(numeroEn(*datos, int(8 + 4 * i)));
        }
        tronco = numeroEn(*datos, 0);
    }
}

// The table whose rows lie below interior page `pagina`, from its first leaf that says.
TablaDeLaCopia tablaBajo(const Recorrido& r, quint32 pagina, std::set<quint32>& vistas) {
    if (!vistas.insert(pagina).second) {
        return TablaDeLaCopia::desconocida;
    }
    if (const auto hoja = r.tablaDeHoja.find(pagina); hoja != r.tablaDeHoja.end()) {
        return hoja->second;
    }
    if (const auto hijas = r.hijas.find(pagina); hijas != r.hijas.end()) {
        for (const quint32 hija : hijas->second) {
            if (const TablaDeLaCopia tabla = tablaBajo(r, hija, vistas);
                tabla != TablaDeLaCopia::desconocida) {
                return tabla;
            }
        }
    }
    return TablaDeLaCopia::desconocida;
}

// Whether damaged page `d` may have held queued rows that nothing else accounts for.
bool puedeOcultarFilas(const Recorrido& r, quint32 d) {
    // Page 1 is the schema's root; freed pages and overflow pages hold no row of their own (a
    // row cut short by one is counted as such).
    if (d == 1 || r.libres.contains(d) || r.desbordesDanados.contains(d)) {
        return false;
    }
    const auto padre = r.padre.find(d);
    if (padre == r.padre.end()) {
        // A root, or a page below another damaged one. The queue's root holds rows only while
        // the queue fits in that one page.
        for (const auto& [nombre, raiz] : r.raices) {
            if (raiz == d) {
                const bool hayHojasDeCola = std::any_of(
                    r.tablaDeHoja.begin(), r.tablaDeHoja.end(),
                    [](const auto& hoja) { return hoja.second == TablaDeLaCopia::cola; });
                return nombre == u"cola" && !hayHojasDeCola;
            }
        }
        return true;
    }
    if (r.clases.at(padre->second) == ClaseDePagina::indiceInterior) {
        return false;
    }
    std::set<quint32> vistas;
    const TablaDeLaCopia tabla = tablaBajo(r, padre->second, vistas);
    if (tabla != TablaDeLaCopia::cola) {
        return tabla == TablaDeLaCopia::desconocida;
    }
    // Every leaf of a b-tree is at the same depth: a page whose sisters are interior pages is
    // one too.
    bool hermanaInterior = false;
    for (const quint32 hermana : r.hijas.at(padre->second)) {
        const auto clase = r.clases.find(hermana);
        if (hermana == d || clase == r.clases.end()) {
            continue;
        }
        if (clase->second == ClaseDePagina::tablaHoja) {
            return true;
        }
        hermanaInterior = true;
    }
    return !hermanaInterior;
}

// The id of every queued row by its place, from the queue's index, or none when the index
// does not read back whole.
std::optional<std::map<qint64, QString>> entradasDelIndice(PaginasDeSqlite& paginas, quint32 raiz) {
    std::map<qint64, QString> entradas;
    std::vector<quint32> pendientes = {raiz};
    std::set<quint32> vistas;
    while (!pendientes.empty()) {
        const quint32 pagina = pendientes.back();
        pendientes.pop_back();
        if (!vistas.insert(pagina).second) {
            return std::nullopt;
        }
        const std::optional<PaginaLeida> leida = paginas.leer(pagina);
        if (!leida || (leida->clase != ClaseDePagina::indiceHoja &&
                       leida->clase != ClaseDePagina::indiceInterior)) {
            return std::nullopt;
        }
        for (const CeldaDePagina& celda : leida->celdas) {
            const std::optional<std::vector<ValorGuardado>> valores = paginas.valores(celda);
            if (!valores || valores->size() != 2 ||
                !std::holds_alternative<QString>((*valores)[0]) ||
                !std::holds_alternative<qint64>((*valores)[1])) {
                return std::nullopt;
            }
            entradas.emplace(std::get<qint64>((*valores)[1]), std::get<QString>((*valores)[0]));
        }
        const std::vector<quint32> hijas = leida->hijas();
        pendientes.insert(pendientes.end(), hijas.begin(), hijas.end());
    }
    return entradas;
}

}  // namespace

CopiaDanada::CopiaDanada(std::unique_ptr<PaginasDeSqlite> paginas) : paginas_(std::move(paginas)) {}

std::unique_ptr<CopiaDanada> CopiaDanada::abrir(const QString& ruta, const QString& clave) {
    std::unique_ptr<PaginasDeSqlite> paginas = PaginasDeSqlite::abrir(ruta, clave);
    if (!paginas) {
        return nullptr;
    }
    auto copia = std::unique_ptr<CopiaDanada>(new CopiaDanada(std::move(paginas)));
    copia->conRegistro_ = QFileInfo(ruta + u"-wal"_qs).size() > 0;
    return copia;
}

LecturaPorPaginas CopiaDanada::leer(const std::set<qint64>& leidas) {
    LecturaPorPaginas lectura;
    if (conRegistro_) {
        qCWarning(lcOffline) << "la copia dañada tiene un registro de escritura sin pasar";
        lectura.perdidas = std::nullopt;
        return lectura;
    }
    Recorrido r;
    PaginasDeSqlite& paginas = *paginas_;
    for (quint32 n = 1; n <= paginas.cuantas(); ++n) {
        std::optional<PaginaLeida> leida = paginas.leer(n);
        if (!leida) {
            r.danadas.insert(n);
            continue;
        }
        r.clases[n] = leida->clase;
        if (leida->interior()) {
            r.hijas[n] = leida->hijas();
            for (const quint32 hija : r.hijas[n]) {
                r.padre.emplace(hija, n);
            }
        }
        for (const CeldaDePagina& celda : leida->celdas) {
            if (celda.desborde != 0) {
                r.desbordes.push_back({celda.desborde, celda.tamano - celda.local.size()});
            }
            if (leida->clase != ClaseDePagina::tablaHoja) {
                continue;
            }
            const std::optional<std::vector<qint64>> tipos = paginas.tipos(celda);
            const TablaDeLaCopia tabla = tipos ? tablaDeFila(*tipos) : TablaDeLaCopia::desconocida;
            r.dudas = r.dudas || tabla == TablaDeLaCopia::desconocida;
            r.tablaDeHoja.emplace(n, tabla);
            if (tabla == TablaDeLaCopia::otra) {
                continue;
            }
            const std::size_t hasta = tabla == TablaDeLaCopia::archivos ? 1 : SIZE_MAX;
            std::optional<std::vector<ValorGuardado>> valores = paginas.valores(celda, hasta);
            if (tabla == TablaDeLaCopia::cola) {
                if (!valores) {
                    r.cortadas.insert(celda.rowid);
                } else if (const auto [fila, nueva] = r.cola.emplace(celda.rowid, *valores);
                           !nueva && fila->second != *valores) {
                    r.dudas = true;
                }
            } else if (valores && tabla == TablaDeLaCopia::esquema) {
                r.raices.emplace(textoGuardado((*valores)[1]),
                                 quint32(std::get<qint64>((*valores)[3])));
            } else if (valores && tabla == TablaDeLaCopia::meta) {
                lectura.meta.emplace(textoGuardado((*valores)[0]), textoGuardado((*valores)[1]));
            } else if (valores && tabla == TablaDeLaCopia::archivos) {
                archivos_.emplace(textoGuardado((*valores)[0]), celda);
            }
        }
    }
    marcarLibres(paginas, r);

    const auto raizDelIndice = r.raices.find(u"sqlite_autoindex_cola_1"_qs);
    const std::optional<std::map<qint64, QString>> enCola =
        raizDelIndice != r.raices.end() ? entradasDelIndice(paginas, raizDelIndice->second)
                                        : std::nullopt;
    if (enCola) {
        int perdidas = 0;
        for (const auto& [orden, id] : *enCola) {
            const auto fila = r.cola.find(orden);
            if (fila != r.cola.end() && textoGuardado(fila->second[1]) == id) {
                lectura.cola.insert(*fila);
            } else if (!leidas.contains(orden)) {
                ++perdidas;
            }
        }
        // A row the index does not know is no queued change.
        if (const std::size_t sinEntrada = r.cola.size() - lectura.cola.size()) {
            qCWarning(lcOffline) << sinEntrada
                                 << "filas de la copia dañada sin entrada en su índice";
        }
        lectura.perdidas = perdidas;
        return lectura;
    }

    lectura.cola = std::move(r.cola);
    if (r.dudas) {
        lectura.perdidas = std::nullopt;
        return lectura;
    }
    // Which records the damaged pages were overflow pages of.
    for (const Recorrido::Desborde& desborde : r.desbordes) {
        if (r.danadas.empty()) {
            break;
        }
        const std::vector<quint32> cadena = paginas.desbordes(desborde.primera, desborde.fuera);
        if (!cadena.empty() && r.danadas.contains(cadena.back())) {
            r.desbordesDanados.insert(cadena.back());
        }
    }
    const bool ocultas = std::any_of(r.danadas.begin(), r.danadas.end(),
                                     [&](quint32 d) { return puedeOcultarFilas(r, d); });
    if (ocultas) {
        lectura.perdidas = std::nullopt;
    } else {
        lectura.perdidas =
            int(std::count_if(r.cortadas.begin(), r.cortadas.end(),
                              [&](qint64 orden) { return !leidas.contains(orden); }));
    }
    return lectura;
}

std::optional<std::vector<ValorGuardado>> CopiaDanada::archivo(const QString& clave) {
    const auto celda = archivos_.find(clave);
    if (celda == archivos_.end()) {
        return std::nullopt;
    }
    return paginas_->valores(celda->second);
}
