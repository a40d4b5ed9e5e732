#include "core/offline/rafaga_de_cambios.h"

#include "core/offline/fusion_de_cola.h"
#include "core/offline/retoques.h"
#include "core/offline/sqlite.h"
#include "core/utils/ids.h"
#include "core/utils/registro.h"

#include <algorithm>
#include <iterator>
#include <map>
#include <set>
#include <utility>

namespace {

// The answer a patch makes where none is stored: a whole new answer, or the first item of
// a conversation's attachments. Other patches need the answer they change.
std::optional<Json> respuestaSinCopia(const ParcheGuardado& parche) {
    if (parche.tipo == u"respuesta.nueva" || parche.tipo == u"respuesta.entera") {
        const Json& respuesta = miembro(parche.datos, "respuesta");
        return respuesta.is_null() ? std::nullopt : std::optional<Json>(respuesta);
    }
    if (parche.tipo == u"coleccion.alta" && miembro(parche.datos, "camino") == "data" &&
        parche.clave.endsWith(u"/attachments")) {
        const Json sinAdjuntos = {{"data", Json::array()}};
        return aplicarRetoque(sinAdjuntos, parche);
    }
    return std::nullopt;
}

void noSeAplico(const QString& clave, const std::exception& error) {
    qCWarning(lcOffline).noquote() << u"no se pudo aplicar un cambio local a "_qs + clave + u':'
                                   << QString::fromUtf8(error.what());
}

// What a patch found of the answer it changes before its change was written.
enum class Carga { enMemoria, sinGuardar, danada };

Carga cargar(AlmacenLocal& almacen, RespuestasEnMemoria& memoria, const QString& clave) {
    if (memoria.buscar(clave)) {
        return Carga::enMemoria;
    }
    bool danada = false;
    std::optional<RespuestasEnMemoria::Respuesta> respuesta =
        respuestaDelAlmacen(almacen, clave, &danada);
    if (!respuesta) {
        return danada ? Carga::danada : Carga::sinGuardar;
    }
    memoria.poner(clave, std::move(*respuesta));
    return Carga::enMemoria;
}

// The work of one burst inside its transaction. Each change patches the answers in memory,
// then its row and the notes of its patches go in under a savepoint of their own; no answer
// is written back here.
class PasoDeRafaga {
public:
    PasoDeRafaga(AlmacenLocal& almacen, RespuestasEnMemoria& memoria,
                 const std::vector<OperacionGuardada>& cola, QDateTime ahora)
        : almacen_(almacen), memoria_(memoria), cola_(cola), ahora_(std::move(ahora)) {}

    // What can fail for this change alone (reading its answers, writing its row and notes)
    // leaves the answers in memory as the disk has them; a failure of the transaction fails
    // the burst.
    void encolar(CambioEnRafaga& cambio) {
        const OperacionGuardada& op = cambio.operacion;
        std::vector<Carga> cargas;
        OperacionGuardada fila;
        bool seFunde = false;
        for (const ParcheGuardado& parche : op.parches) {
            tocadas_.insert(parche.clave);
        }
        try {
            for (const ParcheGuardado& parche : op.parches) {
                cargas.push_back(cargar(almacen_, memoria_, parche.clave));
            }
            // A change that already went out keeps a row of its own, so that its attempt
            // stays the one in doubt.
            const std::optional<OperacionGuardada> previa =
                cambio.fundir && !op.claveEnDuda ? previaDe(op) : std::nullopt;
            seFunde = previa.has_value();
            fila = previa ? fundida(*previa, op, nuevoId()) : op;
            if (fila.claveDeEnvio.isEmpty()) {
                fila.claveDeEnvio = fila.id;
            }
        } catch (const ErrorDelAlmacen&) {
            cambio.error = std::current_exception();
            return;
        }
        std::vector<const ParcheGuardado*> aplicados;
        for (std::size_t i = 0; i < op.parches.size(); ++i) {
            retocar(op.parches[i], cargas[i], aplicados);
        }
        qsizetype bytes = 0;
        try {
            almacen_.aparte([&] {
                if (seFunde) {
                    almacen_.sustituirEnCola(fila);
                } else {
                    almacen_.encolar(fila);
                }
                for (const ParcheGuardado* parche : aplicados) {
                    bytes += almacen_.anotarRetoque(*parche, ahora_);
                }
            });
        } catch (const TransaccionPerdida&) {
            throw;
        } catch (const ErrorDelAlmacen&) {
            cambio.error = std::current_exception();
            // Read again from disk and notes when next needed.
            for (const ParcheGuardado* parche : aplicados) {
                memoria_.quitar(parche->clave);
            }
            return;
        }
        tomar(fila, seFunde);
        cambio.id = fila.id;
        if (!aplicados.empty()) {
            ++anotados_.cambios;
            anotados_.bytes += bytes;
        }
    }

    // The answers in memory after the transaction failed: those the burst touched go, since
    // they may hold what it undid.
    void olvidarTocadas() {
        for (const QString& clave : tocadas_) {
            memoria_.quitar(clave);
        }
    }

    RetoquesSinEscribir anotados() const { return anotados_; }

    // The queue once the burst is on disk.
    void tomarEn(std::vector<OperacionGuardada>& cola) && {
        for (const auto& [id, fila] : fundidas_) {
            tomarFila(cola, fila, true);
        }
        std::move(nuevas_.begin(), nuevas_.end(), std::back_inserter(cola));
    }

private:
    // The row `op` merges into, as the burst left it: the last pending row of its method and
    // path, the burst's own rows coming after the queue's.
    std::optional<OperacionGuardada> previaDe(const OperacionGuardada& op) const {
        if (const OperacionGuardada* nueva = filaParaFundir(nuevas_, op)) {
            return *nueva;
        }
        const OperacionGuardada* enCola = filaParaFundir(cola_, op);
        if (!enCola) {
            return std::nullopt;
        }
        const auto fundidaYa = fundidas_.find(enCola->id);
        return fundidaYa != fundidas_.end() ? fundidaYa->second : *enCola;
    }

    // Keeps `fila` as tomarFila would once it is on disk, without copying the queue.
    void tomar(const OperacionGuardada& fila, bool seFunde) {
        const auto mismoId = [&](const OperacionGuardada& op) {
            return op.id == fila.id;
        };
        const auto nueva = std::find_if(nuevas_.begin(), nuevas_.end(), mismoId);
        if (nueva != nuevas_.end()) {
            if (seFunde) {
                *nueva = fila;
            }
        } else if (seFunde) {
            fundidas_.insert_or_assign(fila.id, fila);
        } else if (std::none_of(cola_.begin(), cola_.end(), mismoId)) {
            nuevas_.push_back(fila);
        }
    }

    // An answer that cannot take its patch is left as it was (logged); the change is queued
    // all the same. A patch that changed an answer joins `aplicados`, to be noted.
    void retocar(const ParcheGuardado& parche, Carga carga,
                 std::vector<const ParcheGuardado*>& aplicados) {
        if (carga == Carga::danada) {
            return;
        }
        if (RespuestasEnMemoria::Respuesta* respuesta = memoria_.buscar(parche.clave)) {
            try {
                if (!retocarEnSitio(respuesta->datos, parche)) {
                    return;
                }
                respuesta->sucia = true;
            } catch (const std::exception& error) {
                noSeAplico(parche.clave, error);
                rehacer(parche.clave, aplicados);
                return;
            }
        } else if (std::optional<Json> nueva = respuestaSinCopia(parche)) {
            memoria_.poner(parche.clave, {std::move(*nueva), ahora_, 0, true});
        } else {
            return;
        }
        aplicados.push_back(&parche);
    }

    // The answer as the disk and its notes have it with this change's earlier patches, after
    // a patch that failed half-way through it.
    void rehacer(const QString& clave, const std::vector<const ParcheGuardado*>& aplicados) {
        memoria_.quitar(clave);
        std::optional<RespuestasEnMemoria::Respuesta> respuesta =
            respuestaDelAlmacen(almacen_, clave);
        for (const ParcheGuardado* parche : aplicados) {
            if (parche->clave != clave) {
                continue;
            }
            if (respuesta) {
                respuesta->datos = aplicarRetoque(respuesta->datos, *parche);
                respuesta->sucia = true;
            } else if (std::optional<Json> nueva = respuestaSinCopia(*parche)) {
                respuesta = RespuestasEnMemoria::Respuesta{std::move(*nueva), ahora_, 0, true};
            }
        }
        if (respuesta) {
            memoria_.poner(clave, std::move(*respuesta));
        }
    }

    AlmacenLocal& almacen_;
    RespuestasEnMemoria& memoria_;
    const std::vector<OperacionGuardada>& cola_;
    QDateTime ahora_;
    // What the burst wrote: the queue's rows it merged into, and its own rows in order.
    std::map<QString, OperacionGuardada> fundidas_;
    std::vector<OperacionGuardada> nuevas_;
    std::set<QString> tocadas_;
    RetoquesSinEscribir anotados_;
};

// The stored answer `fila` with `notas` applied in order. In place, where a note whose rewrite
// fails half-way throws; on copies (`enCopias`), where such a note is left out.
std::optional<RespuestasEnMemoria::Respuesta> conNotas(const QString& clave,
                                                       const std::optional<RespuestaGuardada>& fila,
                                                       const std::vector<RetoqueAnotado>& notas,
                                                       bool enCopias, bool* danada) {
    std::optional<RespuestasEnMemoria::Respuesta> respuesta;
    if (fila) {
        std::optional<Json> datos = respuestaDeTexto(clave, fila->cuerpo);
        if (!datos) {
            if (danada) {
                *danada = true;
            }
            return std::nullopt;
        }
        respuesta = RespuestasEnMemoria::Respuesta{std::move(*datos), fila->guardada,
                                                   fila->cuerpo.size(), false};
    }
    for (const RetoqueAnotado& nota : notas) {
        if (respuesta && enCopias) {
            respuesta->datos = aplicarRetoque(respuesta->datos, nota.parche);
        } else if (respuesta) {
            retocarEnSitio(respuesta->datos, nota.parche);
        } else if (std::optional<Json> nueva = respuestaSinCopia(nota.parche)) {
            respuesta = RespuestasEnMemoria::Respuesta{std::move(*nueva), nota.hecho, 0, false};
        }
        if (respuesta) {
            respuesta->sucia = true;
        }
    }
    return respuesta;
}

void noSeEscribio(const std::exception& error) {
    qCWarning(lcOffline).noquote()
        << "no se pudieron escribir las respuestas retocadas; quedan anotadas:"
        << QString::fromUtf8(error.what());
}

}  // namespace

RetoquesSinEscribir encolarRafaga(AlmacenLocal& almacen, RespuestasEnMemoria& memoria,
                                  std::vector<OperacionGuardada>& cola,
                                  const std::vector<std::shared_ptr<CambioEnRafaga>>& cambios,
                                  const QDateTime& ahora) {
    PasoDeRafaga paso(almacen, memoria, cola, ahora);
    try {
        almacen.enTransaccion([&] {
            for (const std::shared_ptr<CambioEnRafaga>& cambio : cambios) {
                paso.encolar(*cambio);
            }
        });
    } catch (...) {
        // Whatever ended the burst reaches every caller whose change it took.
        const std::exception_ptr error = std::current_exception();
        for (const std::shared_ptr<CambioEnRafaga>& cambio : cambios) {
            if (!cambio->error) {
                cambio->id.reset();
                cambio->error = error;
            }
        }
        paso.olvidarTocadas();
        memoria.recortar();
        return {};
    }
    std::move(paso).tomarEn(cola);
    hacerSitio(almacen, memoria);
    return paso.anotados();
}

bool escribirRetocadas(AlmacenLocal& almacen, RespuestasEnMemoria& memoria,
                       const std::vector<QString>& claves) {
    std::vector<std::pair<QString, qsizetype>> escritas;
    bool podo = false;
    try {
        almacen.enTransaccion([&] {
            for (const QString& clave : claves) {
                const RespuestasEnMemoria::Respuesta* respuesta = memoria.buscar(clave);
                if (!respuesta || !respuesta->sucia) {
                    continue;
                }
                const QByteArray texto = textoDeRespuesta(respuesta->datos);
                // The stored time stays, so a patch never makes an answer look newer to pruning.
                podo = almacen.guardar(clave, texto, respuesta->guardada) || podo;
                escritas.emplace_back(clave, texto.size());
            }
        });
    } catch (const ErrorDelAlmacen& error) {
        noSeEscribio(error);
        return false;
    }
    for (const auto& [clave, tamano] : escritas) {
        memoria.escrita(clave, tamano);
    }
    if (podo) {
        // The pruning may have taken any clean answer kept here off the disk.
        memoria.vaciar();
    }
    return true;
}

void hacerSitio(AlmacenLocal& almacen, RespuestasEnMemoria& memoria) {
    const std::vector<QString> sobran = memoria.suciasQueSobran();
    if (!sobran.empty()) {
        escribirRetocadas(almacen, memoria, sobran);
    }
    memoria.recortar();
}

int escribirLasAnotadas(AlmacenLocal& almacen) {
    int escritas = 0;
    try {
        almacen.enTransaccion([&] {
            for (const QString& clave : almacen.clavesConRetoques()) {
                if (const auto respuesta = respuestaDelAlmacen(almacen, clave)) {
                    almacen.guardar(clave, textoDeRespuesta(respuesta->datos), respuesta->guardada);
                    ++escritas;
                }
            }
        });
    } catch (const ErrorDelAlmacen& error) {
        noSeEscribio(error);
        return 0;
    }
    return escritas;
}

void aplicarParches(AlmacenLocal& almacen, const std::vector<ParcheGuardado>& parches,
                    const QDateTime& ahora) {
    for (const ParcheGuardado& parche : parches) {
        try {
            bool danada = false;
            if (auto actual = respuestaDelAlmacen(almacen, parche.clave, &danada)) {
                const Json retocada = aplicarRetoque(actual->datos, parche);
                almacen.guardar(parche.clave, textoDeRespuesta(retocada), actual->guardada);
            } else if (danada) {
                continue;
            } else if (const std::optional<Json> nueva = respuestaSinCopia(parche)) {
                almacen.guardar(parche.clave, textoDeRespuesta(*nueva), ahora);
            }
        } catch (const Json::exception& error) {
            noSeAplico(parche.clave, error);
        }
    }
}

std::optional<RespuestasEnMemoria::Respuesta> respuestaDelAlmacen(AlmacenLocal& almacen,
                                                                  const QString& clave,
                                                                  bool* danada) {
    const std::optional<RespuestaGuardada> fila = almacen.leer(clave);
    const std::vector<RetoqueAnotado> notas = almacen.retoquesDe(clave);
    // A large answer with many notes is patched in place, not copied for every note.
    try {
        return conNotas(clave, fila, notas, false, danada);
    } catch (const std::exception& error) {
        noSeAplico(clave, error);
        return conNotas(clave, fila, notas, true, danada);
    }
}

RespuestasEnMemoria::Respuesta* respuestaEnMemoria(AlmacenLocal& almacen,
                                                   RespuestasEnMemoria& memoria,
                                                   const QString& clave) {
    return cargar(almacen, memoria, clave) == Carga::enMemoria ? memoria.buscar(clave) : nullptr;
}

void tomarFila(std::vector<OperacionGuardada>& cola, const OperacionGuardada& fila, bool fundida) {
    const auto misma = std::find_if(cola.begin(), cola.end(),
                                    [&](const OperacionGuardada& op) { return op.id == fila.id; });
    if (misma == cola.end()) {
        cola.push_back(fila);
    } else if (fundida) {
        *misma = fila;
    }
}

QByteArray textoDeRespuesta(const Json& respuesta) {
    return QByteArray::fromStdString(
        respuesta.dump(-1, ' ', false, Json::error_handler_t::replace));
}

std::optional<Json> respuestaDeTexto(const QString& clave, const QByteArray& texto) {
    std::optional<Json> json = parsear(texto);
    if (!json) {
        qCWarning(lcOffline).noquote() << "respuesta guardada dañada:" << clave;
    }
    return json;
}
