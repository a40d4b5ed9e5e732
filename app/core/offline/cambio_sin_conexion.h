#pragma once

#include "core/errors/api_exception.h"
#include "core/offline/parche_guardado.h"
#include "core/utils/json.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

// Where an edited record lies in a cached answer, so that a queued body can carry the
// record's "updatedAt" as its conflict stamp.
struct DondeEsta {
    // Cache key of the answer that holds the record.
    QString clave{};
    // Dotted path into that answer (see caminos.h).
    QString camino{};
    // The record's identifier inside the lists at `camino`; none: the record is the object
    // at `camino` itself.
    std::optional<Json> id{};
    // Identifier field of the list items ("numero" for shop customers).
    QString campoId = QStringLiteral("id");

    bool operator==(const DondeEsta&) const = default;
};

// Awaited just before the write is queued; an error refuses the write and goes to the
// caller instead.
using AntesDeEncolarCambio = std::function<QCoro::Task<std::optional<ApiException>>()>;

// A check that answers what was worked out before the change was built; no check for none.
AntesDeEncolarCambio revisionYaHecha(std::optional<ApiException> rechazo);

// What a change's check works out once it knows the change is to be queued (a document made
// on this device, say). Set members replace the change's own.
struct RellenoDelCambio {
    std::optional<Json> respuestaLocal{};
    std::optional<std::vector<ParcheGuardado>> parches{};
    std::optional<Json> cuerpoSinConexion{};
};

// The optional parts of a CambioSinConexion, given with designated initializers.
struct OpcionesDelCambio {
    // The "Idempotency-Key" of the write and the id of its queue row; a fresh id when none.
    std::optional<QString> id{};
    // What the write returns to its caller when it is queued (a JSON object).
    std::optional<Json> respuestaLocal{};
    // Applied to the cached answers when queued, and to every fresh answer of the same
    // keys while pending.
    std::vector<ParcheGuardado> parches{};
    // Server paths to read again and store after the upload.
    QStringList refrescar{};
    // Merge into the last pending change with the same method and path.
    bool fundir = false;
    // Body to queue instead of the one sent online (a JSON object).
    std::optional<Json> cuerpoSinConexion{};
    // Empty when there is no check.
    AntesDeEncolarCambio antesDeEncolar{};
    std::optional<DondeEsta> base{};
    // Shared with `antesDeEncolar`, which fills it before the change is stored.
    std::shared_ptr<RellenoDelCambio> relleno{};
};

// A write described for the case that the server cannot take it now: what to tell the user,
// what to answer locally, how the offline copy changes meanwhile and what to read again
// once it has been uploaded.
class CambioSinConexion {
public:
    using AntesDeEncolar = AntesDeEncolarCambio;
    using Opciones = OpcionesDelCambio;

    explicit CambioSinConexion(QString descripcion, Opciones opciones = {});

    const QString& id() const { return id_; }
    // Shown to the user for the queued change.
    const QString& descripcion() const { return descripcion_; }
    const std::optional<Json>& respuestaLocal() const {
        return relleno_ && relleno_->respuestaLocal ? relleno_->respuestaLocal : respuestaLocal_;
    }
    const std::vector<ParcheGuardado>& parches() const {
        return relleno_ && relleno_->parches ? *relleno_->parches : parches_;
    }
    const QStringList& refrescar() const { return refrescar_; }
    bool fundir() const { return fundir_; }
    const std::optional<Json>& cuerpoSinConexion() const {
        return relleno_ && relleno_->cuerpoSinConexion ? relleno_->cuerpoSinConexion
                                                       : cuerpoSinConexion_;
    }
    const AntesDeEncolar& antesDeEncolar() const { return antesDeEncolar_; }
    const std::optional<DondeEsta>& base() const { return base_; }

private:
    QString id_;
    QString descripcion_;
    std::optional<Json> respuestaLocal_;
    std::vector<ParcheGuardado> parches_;
    QStringList refrescar_;
    bool fundir_;
    std::optional<Json> cuerpoSinConexion_;
    AntesDeEncolar antesDeEncolar_;
    std::optional<DondeEsta> base_;
    std::shared_ptr<RellenoDelCambio> relleno_;
};

// Options of Coleccion::alta.
struct OpcionesDeAlta {
    // At the end of the list, or else at its front.
    bool alFinal = true;
    // Field that tells whether the item is there already.
    QString llave = QStringLiteral("id");
};

// The generic collection patches (kinds "coleccion.*"). Each names the cache key of the
// answer it changes and a dotted path to the lists inside it.
class Coleccion {
public:
    Coleccion() = delete;

    using OpcionesAlta = OpcionesDeAlta;

    // Adds `item` (marked pending) to every list at `camino` that does not hold it yet.
    static ParcheGuardado alta(const QString& clave, const QString& camino, const Json& item,
                               const OpcionesAlta& opciones = {});

    // Merges `campos` into the items whose `llave` equals `id`; with a null `id`, into the
    // objects at `camino` themselves.
    static ParcheGuardado cambio(const QString& clave, const QString& camino, const Json& id,
                                 const Json& campos, const QString& llave = QStringLiteral("id"));

    // Removes the items with `id`, and also those whose field `ademasDonde` equals it.
    static ParcheGuardado quitar(const QString& clave, const QString& camino, const Json& id,
                                 const std::optional<QString>& ademasDonde = std::nullopt);

    // Gives the items the "position" of their id in the list `ids` and sorts by it.
    static ParcheGuardado orden(const QString& clave, const QString& camino, const Json& ids);

    // Adds `cuanto` to the counter `campo` of the items with `id`, never below 0. With `llaves`,
    // also of the items without that id whose fields `llaves` joined by ":" (a missing one as
    // "-") give `id`, as a line key does ("p1:-").
    static ParcheGuardado sumar(const QString& clave, const QString& camino, const Json& id,
                                const QString& campo, qint64 cuanto,
                                const QStringList& llaves = {});
};
