#pragma once

#include "data/datasources/campanas_remote_datasource.h"
#include "presentation/providers/session_notifier.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <vector>

// A photo or video that goes out with a campaign.
struct ArchivoDeCampana {
    QByteArray bytes;
    // "image/jpeg", "image/png", "image/webp" or "video/mp4": the upload's content type.
    QString mime;
    // The file's name as the file dialog gave it.
    QString nombre;

    bool operator==(const ArchivoDeCampana&) const = default;
};

// What a launch creates and sends.
struct CampanaALanzar {
    QString nombre;
    QString mensaje;
    // In the order they were ticked.
    QStringList areaIds;
    std::optional<ArchivoDeCampana> archivo;
    // The reach the user confirmed, sent as "confirmoAlcance".
    qint64 confirmoAlcance = 0;
};

// How far the attempts at one launch got, for the next attempt to go on from there. A caller
// keeps it from each result while the user may try again, and starts a new campaign with {}.
struct Lanzamiento {
    // The campaign an attempt created; empty while none has.
    QString campanaId;
    // The file an attempt uploaded to it.
    std::optional<ArchivoDeCampana> archivoSubido;
};

struct ResultadoDeLanzamiento {
    // None when the campaign was created, given its file and started.
    std::optional<QString> error;
    // Hand it to the retry after an error.
    Lanzamiento hecho;
};

// One estimate request's answer.
struct RespuestaDeCalculo {
    // A later calcular() (an empty selection included) came after this one: the caller keeps
    // its estimate and its "calculating" as they are, since that later call sets them.
    bool superada = false;
    // The estimate; none when the request failed or there was no area to ask about.
    std::optional<CalculoDeCampana> calculo;
};

// The customer areas, campaigns and suggested returning customers of one business session, and
// the changes to them. Nothing loads at creation. Writes answer with an error text or none, and
// `guardando` is set while one runs; each is followed by a quiet reload.
class CampanasProvider : public SessionNotifier {
    Q_OBJECT
public:
    explicit CampanasProvider(CampanasRemoteDataSource& fuente, QObject* parent = nullptr);

    LoadState estado() const { return loadState(); }
    // The text of the last failed load; meaningful only while the state is error (a quiet reload
    // that succeeds leaves it as it was).
    const std::optional<QString>& error() const { return errorText(); }
    bool guardando() const { return guardando_; }
    // Copies, in the server's order.
    std::vector<AreaDeClientes> areas() const { return areas_; }
    std::vector<Campana> campanas() const { return campanas_; }
    std::vector<Sugerido> sugerencias() const { return sugerencias_; }
    // The reachable people over all areas.
    qint64 alcanzablesEnTotal() const;

    // Reads the areas, then the campaigns, then the suggestions; each list is kept as soon as it
    // arrives. A failure of the areas or the campaigns ends in error() (the server's message, or
    // "No se pudieron cargar las áreas.") and keeps the lists not read yet; one of the suggestions
    // alone leaves them empty. Without the spinner the state changes only at the end. Nothing
    // once disposed; a load under way stops at its next step once the holder is disposed or a
    // newer load has started.
    QCoro::Task<void> load(bool showSpinner = true);

    // The members of an area, read at once; empty on any failure. Neither sets guardando nor
    // notifies, as calcular().
    QCoro::Task<std::vector<ContactoDeArea>> contactos(QString areaId);
    // The estimate for the areas ticked now. Only the newest call counts: an earlier one that
    // answers later comes back superada, and so does every call still waiting when one with no
    // area comes (that one answers at once, without a request, with no estimate).
    QCoro::Task<RespuestaDeCalculo> calcular(QStringList areaIds);

    // The writes below set guardando, reload quietly, and give none or the error text.
    QCoro::Task<std::optional<QString>> crearArea(QString nombre);
    QCoro::Task<std::optional<QString>> borrarArea(QString areaId);
    QCoro::Task<std::optional<QString>> agregar(QString areaId, QStringList conversationIds);
    QCoro::Task<std::optional<QString>> quitar(QString areaId, QStringList conversationIds);
    QCoro::Task<std::optional<QString>> detener(QString campanaId);

    // Creates the campaign, uploads its file when there is one, and starts it, one step after
    // the other; a failed step stops the rest and the result's `hecho` says how far it got.
    // Given that back (`desde`), a retry creates nothing new: it goes on with the same campaign
    // from the step that failed, uploading the file only when it is not the one already up (a
    // file dropped meanwhile stays with the campaign, and so do its name, message and areas).
    // A server's refusal gives its message after a quiet reload (a campaign left unsent is then
    // listed as the server keeps it); any other failure "No se pudo lanzar la campaña.", which a
    // creation answered without an id also gives, after a quiet reload. With no area it sends
    // nothing and gives "Marca al menos un área.".
    QCoro::Task<ResultadoDeLanzamiento> lanzar(CampanaALanzar campana, Lanzamiento desde = {});

private:
    using Escritura = std::function<QCoro::Task<void>()>;

    void ponerGuardando(bool guardando);
    // The write, then a quiet reload whose failure shows only in the state. Gives the server's
    // message, or "No se pudo guardar el cambio." for any other failure.
    QCoro::Task<std::optional<QString>> escribir(Escritura escritura);

    CampanasRemoteDataSource& fuente_;
    // Raised by every calcular(): an answer counts only while its number is the last one.
    quint64 calculos_ = 0;
    std::vector<AreaDeClientes> areas_;
    std::vector<Campana> campanas_;
    std::vector<Sugerido> sugerencias_;
    bool guardando_ = false;
};
