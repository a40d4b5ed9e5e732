/*
 * Keeps the areas, campaigns and suggestions in memory, passes changes on to the remote source and
 * rereads the lists after a write. load fills the lists in turn, and one that is no longer current
 * stops without storing what it just read. The simple writes wrap their request in a function and
 * hand it to escribir, while lanzar runs its own steps and reports how far they got. contactos and
 * calcular stay outside that cycle and leave the lists alone. The source is held by reference and
 * must outlive the provider.
 */
#include "presentation/providers/campanas_provider.h"

#include <QPointer>

#include <numeric>
#include <utility>

namespace {

constexpr const char* kCampanaSinLanzar = "No se pudo lanzar la campaña.";

// The count of people added is not used.
QCoro::Task<void> agregarSinCuenta(CampanasRemoteDataSource& fuente, QString areaId,
                                   QStringList conversationIds) {
    // Awaiting here turns a task with a count into the Task<void> that Escritura asks for. The id
    // and the list are parameters by value, so the coroutine keeps them while it waits.
    const qint64 agregados = co_await fuente.agregar(areaId, conversationIds);
    Q_UNUSED(agregados);
}

}  // namespace

CampanasProvider::CampanasProvider(CampanasRemoteDataSource& fuente, QObject* parent)
    : SessionNotifier(parent), fuente_(fuente) {}

// The start value is a qint64 because accumulate keeps its running sum in that type; a plain 0
// would make it an int. Areas of 10 and 5 give 15.
qint64 CampanasProvider::alcanzablesEnTotal() const {
    return std::accumulate(
        areas_.begin(), areas_.end(), qint64(0),
        [](qint64 suma, const AreaDeClientes& area) { return suma + area.alcanzables; });
}

QCoro::Task<void> CampanasProvider::load(bool showSpinner) {
    // The turn taken here is checked again after the waits, because a newer load or a disposal may
    // have come in between.
    const std::optional<Turno> turno = empezarCarga(showSpinner);
    if (!turno) {
        co_return;
    }
    std::optional<QString> error;
    try {
        std::vector<AreaDeClientes> areas = co_await fuente_.areas();
        if (!turno->vigente()) {
            co_return;
        }
        // Stored before the campaigns are asked for, so a failure there leaves new areas beside
        // the old campaigns.
        areas_ = std::move(areas);
        std::vector<Campana> campanas = co_await fuente_.campanas();
        if (!turno->vigente()) {
            co_return;
        }
        campanas_ = std::move(campanas);
    } catch (const ApiException& e) {
        error = e.message();
    } catch (const std::exception& e) {
        anotar("No se cargaron las áreas ni las campañas:", e);
        error = QStringLiteral("No se pudieron cargar las áreas.");
    }
    if (error) {
        // Lists already read stay.
        terminarCarga(*turno, error);
        co_return;
    }
    std::vector<Sugerido> sugerencias;
    // Suggestions have their own try: a failure is logged and the load still ends as ready, with
    // an empty list replacing the former one.
    try {
        std::vector<Sugerido> leidas = co_await fuente_.sugerencias();
        sugerencias = std::move(leidas);
    } catch (const std::exception& e) {
        anotar("Sin sugerencias de clientes:", e);
    }
    if (!turno->vigente()) {
        co_return;
    }
    sugerencias_ = std::move(sugerencias);
    // error() keeps the text of an earlier failure; it is read only in the error state.
    marcarListo();
    notifyListeners();
}

void CampanasProvider::ponerGuardando(bool guardando) {
    guardando_ = guardando;
    notifyListeners();
}

QCoro::Task<std::optional<QString>> CampanasProvider::escribir(Escritura escritura) {
    return escribirYRecargar<CampanasProvider>(
        std::move(escritura), &CampanasProvider::ponerGuardando, &CampanasProvider::load,
        "No se pudo guardar el cambio.", "No se guardó un cambio de las áreas:");
}

QCoro::Task<std::vector<ContactoDeArea>> CampanasProvider::contactos(QString areaId) {
    CampanasRemoteDataSource& fuente = fuente_;
    try {
        std::vector<ContactoDeArea> contactos = co_await fuente.contactos(areaId);
        co_return contactos;
    } catch (const std::exception& e) {
        anotar("Sin la gente de un área:", e);
    }
    co_return std::vector<ContactoDeArea>{};
}

QCoro::Task<RespuestaDeCalculo> CampanasProvider::calcular(QStringList areaIds) {
    // Raised before the empty check, so clearing the selection also outdates requests still
    // waiting. If call 2 arrives while call 1 waits, calculos_ is 2 and the answer to 1 comes back
    // superada.
    const quint64 numero = ++calculos_;
    if (areaIds.isEmpty()) {
        co_return RespuestaDeCalculo{};
    }
    const QPointer<CampanasProvider> vivo(this);
    CampanasRemoteDataSource& fuente = fuente_;
    std::optional<CalculoDeCampana> calculo;
    try {
        CalculoDeCampana leido = co_await fuente.calcular(areaIds);
        calculo = std::move(leido);
    } catch (const std::exception& e) {
        anotar("Sin cálculo de la campaña:", e);
    }
    // vivo is tested first because calculos_ belongs to the provider; an answer that finds the
    // provider destroyed is given as superada too.
    if (!vivo || numero != calculos_) {
        co_return RespuestaDeCalculo{.superada = true, .calculo = std::nullopt};
    }
    co_return RespuestaDeCalculo{.superada = false, .calculo = std::move(calculo)};
}

QCoro::Task<std::optional<QString>> CampanasProvider::crearArea(QString nombre) {
    // The lambda copies its argument, so the text lasts as long as the stored write; the writes
    // below take the same form.
    return escribir([this, nombre] { return fuente_.crearArea(nombre); });
}

QCoro::Task<std::optional<QString>> CampanasProvider::borrarArea(QString areaId) {
    return escribir([this, areaId] { return fuente_.borrarArea(areaId); });
}

QCoro::Task<std::optional<QString>> CampanasProvider::agregar(QString areaId,
                                                              QStringList conversationIds) {
    return escribir([this, areaId, conversationIds] {
        return agregarSinCuenta(fuente_, areaId, conversationIds);
    });
}

QCoro::Task<std::optional<QString>> CampanasProvider::quitar(QString areaId,
                                                             QStringList conversationIds) {
    return escribir(
        [this, areaId, conversationIds] { return fuente_.quitar(areaId, conversationIds); });
}

QCoro::Task<std::optional<QString>> CampanasProvider::detener(QString campanaId) {
    return escribir([this, campanaId] { return fuente_.detener(campanaId); });
}

QCoro::Task<ResultadoDeLanzamiento> CampanasProvider::lanzar(CampanaALanzar campana,
                                                             Lanzamiento desde) {
    if (campana.areaIds.isEmpty()) {
        co_return ResultadoDeLanzamiento{.error = QStringLiteral("Marca al menos un área."),
                                         .hecho = desde};
    }
    const QPointer<CampanasProvider> vivo(this);
    CampanasRemoteDataSource& fuente = fuente_;
    ponerGuardando(true);
    // Starts from what earlier attempts achieved, and the steps below skip what it records: with
    // campanaId set and archivoSubido equal to the file, a retry goes straight to enviar.
    Lanzamiento hecho = desde;
    std::optional<QString> error;
    bool recargar = true;
    try {
        if (hecho.campanaId.isEmpty()) {
            const QString id =
                co_await fuente.crear(campana.areaIds, campana.mensaje, campana.nombre);
            if (!vivo) {
                co_return ResultadoDeLanzamiento{.error = QString::fromUtf8(kCampanaSinLanzar),
                                                 .hecho = hecho};
            }
            hecho.campanaId = id;
        }
        if (hecho.campanaId.isEmpty()) {
            // Created without an id: nothing to upload to or start; the reload lists it.
            error = QString::fromUtf8(kCampanaSinLanzar);
        } else {
            // The comparison covers bytes, type and name, so the same picture under another name
            // is uploaded again.
            if (campana.archivo && hecho.archivoSubido != campana.archivo) {
                const ArchivoDeCampana& archivo = *campana.archivo;
                co_await fuente.subirArchivo(hecho.campanaId, archivo.bytes, archivo.mime,
                                             archivo.nombre);
                if (!vivo) {
                    co_return ResultadoDeLanzamiento{.error = QString::fromUtf8(kCampanaSinLanzar),
                                                     .hecho = hecho};
                }
                // Recorded once the upload has finished, so a retry repeats one that failed.
                hecho.archivoSubido = campana.archivo;
            }
            co_await fuente.enviar(hecho.campanaId, campana.confirmoAlcance);
        }
    } catch (const ApiException& e) {
        error = e.message();
    } catch (const std::exception& e) {
        anotar("No se lanzó una campaña:", e);
        error = QString::fromUtf8(kCampanaSinLanzar);
        recargar = false;
    }
    // The reload runs while guardando is still set, so the flag falls after the lists have been
    // asked for again. The provider may go away during it, hence the second test of vivo.
    if (vivo && recargar) {
        const bool showSpinner = false;
        co_await load(showSpinner);
    }
    if (vivo) {
        ponerGuardando(false);
    }
    co_return ResultadoDeLanzamiento{.error = error, .hecho = hecho};
}
