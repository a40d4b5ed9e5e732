#include "core/offline/rafaga_de_cambios.h"

#include "core/offline/fusion_de_cola.h"
#include "core/offline/retoques.h"
#include "core/offline/sqlite.h"
#include "core/utils/ids.h"
#include "core/utils/registro.h"

#include <algorithm>
#include <iterator>
#include <map>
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
    std::optional<RespuestaGuardada> fila = almacen.leer(clave);
    if (!fila) {
        return Carga::sinGuardar;
    }
    std::optional<Json> datos = respuestaDeTexto(clave, fila->cuerpo);
    if (!datos) {
        return Carga::danada;
    }
    memoria.poner(clave, {std::move(*datos), fila->guardada, fila->cuerpo.size(), false});
    return Carga::enMemoria;
}

// The work of one burst inside its transaction. Nothing is written back to the answers
// before the end, so the disk holds them as the burst found them.
class PasoDeRafaga {
public:
    PasoDeRafaga(AlmacenLocal& almacen, RespuestasEnMemoria& memoria,
                 const std::vector<OperacionGuardada>& cola, QDateTime ahora)
        : almacen_(almacen), memoria_(memoria), cola_(cola), ahora_(std::move(ahora)) {}

    // What can fail for this change alone (reading its answers, writing its row) comes
    // before any of its patches; a failure of its patches fails the burst.
    void encolar(CambioEnRafaga& cambio) {
        const OperacionGuardada& op = cambio.operacion;
        std::vector<Carga> cargas;
        OperacionGuardada fila;
        bool seFunde = false;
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
            almacen_.aparte([&] {
                if (seFunde) {
                    almacen_.sustituirEnCola(fila);
                } else {
                    almacen_.encolar(fila);
                }
            });
        } catch (const TransaccionPerdida&) {
            throw;
        } catch (const ErrorDelAlmacen&) {
            cambio.error = std::current_exception();
            return;
        }
        tomar(fila, seFunde);
        for (std::size_t i = 0; i < op.parches.size(); ++i) {
            retocar(op.parches[i], cargas[i]);
        }
        cambio.id = fila.id;
    }

    // Each answer the burst changed, written once; true when a write pruned.
    bool escribir(std::vector<std::pair<QString, qsizetype>>& escritas) {
        bool podo = false;
        for (const QString& clave : memoria_.sucias()) {
            const RespuestasEnMemoria::Respuesta* respuesta = memoria_.buscar(clave);
            const QString texto = textoDeRespuesta(respuesta->datos);
            // The stored time stays, so a patch never makes an answer look newer to pruning.
            podo = almacen_.guardar(clave, texto, respuesta->guardada) || podo;
            escritas.emplace_back(clave, texto.size());
        }
        return podo;
    }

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
    // all the same.
    void retocar(const ParcheGuardado& parche, Carga carga) {
        if (carga == Carga::danada) {
            return;
        }
        if (RespuestasEnMemoria::Respuesta* respuesta = memoria_.buscar(parche.clave)) {
            try {
                respuesta->sucia = retocarEnSitio(respuesta->datos, parche) || respuesta->sucia;
            } catch (const std::exception& error) {
                noSeAplico(parche.clave, error);
                rehacer(parche.clave);
                return;
            }
        } else if (std::optional<Json> nueva = respuestaSinCopia(parche)) {
            memoria_.poner(parche.clave, {std::move(*nueva), ahora_, 0, true});
        } else {
            return;
        }
        aplicados_.push_back(&parche);
    }

    // The answer as the burst found it with the burst's earlier patches, after a patch that
    // failed half-way through it.
    void rehacer(const QString& clave) {
        memoria_.quitar(clave);
        std::optional<Json> valor;
        QDateTime guardada = ahora_;
        if (const std::optional<RespuestaGuardada> fila = almacen_.leer(clave)) {
            valor = respuestaDeTexto(clave, fila->cuerpo);
            guardada = fila->guardada;
        }
        for (const ParcheGuardado* parche : aplicados_) {
            if (parche->clave == clave) {
                valor = valor ? aplicarRetoque(*valor, *parche) : respuestaSinCopia(*parche);
            }
        }
        if (valor) {
            memoria_.poner(clave, {std::move(*valor), guardada, 0, true});
        }
    }

    AlmacenLocal& almacen_;
    RespuestasEnMemoria& memoria_;
    const std::vector<OperacionGuardada>& cola_;
    QDateTime ahora_;
    // What the burst wrote: the queue's rows it merged into, and its own rows in order.
    std::map<QString, OperacionGuardada> fundidas_;
    std::vector<OperacionGuardada> nuevas_;
    // The patches the burst applied, in order.
    std::vector<const ParcheGuardado*> aplicados_;
};

}  // namespace

void encolarRafaga(AlmacenLocal& almacen, RespuestasEnMemoria& memoria,
                   std::vector<OperacionGuardada>& cola,
                   const std::vector<std::shared_ptr<CambioEnRafaga>>& cambios,
                   const QDateTime& ahora) {
    PasoDeRafaga paso(almacen, memoria, cola, ahora);
    std::vector<std::pair<QString, qsizetype>> escritas;
    bool podo = false;
    try {
        almacen.enTransaccion([&] {
            for (const std::shared_ptr<CambioEnRafaga>& cambio : cambios) {
                paso.encolar(*cambio);
            }
            podo = paso.escribir(escritas);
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
        memoria.descartarSucias();
        memoria.recortar();
        return;
    }
    for (const auto& [clave, tamano] : escritas) {
        memoria.escrita(clave, tamano);
    }
    if (podo) {
        // The pruning may have taken any answer kept here off the disk.
        memoria.vaciar();
    }
    memoria.recortar();
    std::move(paso).tomarEn(cola);
}

void aplicarParches(AlmacenLocal& almacen, const std::vector<ParcheGuardado>& parches,
                    const QDateTime& ahora) {
    for (const ParcheGuardado& parche : parches) {
        try {
            if (const std::optional<RespuestaGuardada> guardada = almacen.leer(parche.clave)) {
                std::optional<Json> actual = respuestaDeTexto(parche.clave, guardada->cuerpo);
                if (!actual) {
                    continue;
                }
                // The stored time stays, so a patch never makes an answer look newer to pruning.
                const Json retocada = aplicarRetoque(std::move(*actual), parche);
                almacen.guardar(parche.clave, textoDeRespuesta(retocada), guardada->guardada);
            } else if (const std::optional<Json> nueva = respuestaSinCopia(parche)) {
                almacen.guardar(parche.clave, textoDeRespuesta(*nueva), ahora);
            }
        } catch (const Json::exception& error) {
            noSeAplico(parche.clave, error);
        }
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

QString textoDeRespuesta(const Json& respuesta) {
    return QString::fromStdString(respuesta.dump(-1, ' ', false, Json::error_handler_t::replace));
}

std::optional<Json> respuestaDeTexto(const QString& clave, const QString& texto) {
    std::optional<Json> json = parsear(texto.toUtf8());
    if (!json) {
        qCWarning(lcOffline).noquote() << "respuesta guardada dañada:" << clave;
    }
    return json;
}
