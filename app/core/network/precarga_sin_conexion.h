#pragma once

#include "core/utils/cadena.h"
#include "core/utils/clock.h"
#include "core/utils/json.h"

#include <QCoro/QCoroTask>
#include <QDate>
#include <QDateTime>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <chrono>
#include <exception>
#include <memory>
#include <optional>
#include <vector>

class ApiClient;
class SinConexion;

// What the offline preload fetches for the signed-in user.
struct AreasDePrecarga {
    // The agenda and clinical-record step, for a medical practice.
    bool agenda = false;
    // Within that step, also the clinical records with their prescriptions and certificates.
    bool historiaClinica = false;
    // Conversations, copied by version.
    bool conversaciones = false;
    // The assistant's configuration lists.
    bool configuracion = false;
    // The remaining lists of a business user.
    bool loDemas = false;
    // The lists of the platform's own staff.
    bool plataforma = false;
    // The shop's lists.
    bool tienda = false;

    bool operator==(const AreasDePrecarga&) const = default;
};

// Fills the signed-in user's offline copy in the background while the server answers, so the
// screens the user works with still open when the connection drops. Every 30 minutes one pass
// uploads the queue, then reads the lists of the areas the user's role and profile open and
// keeps them under the keys the screens' own reads use. Conversations are copied by version:
// only what changed since the last pass is fetched again. Lists that change slowly are read at
// most every 6 hours.
//
// A pass never probes the server and never runs during a support visit: it ends at once
// while the store knows the server is missing, and every loop stops at its next item once it
// goes missing. Requests go one after another; at most one pass runs at a time. Failures only
// reach the debug log. UI thread only.
class PrecargaSinConexion : public QObject {
    Q_OBJECT
public:
    static constexpr std::chrono::minutes kPeriodo{30};
    static constexpr qint64 kSeisHoras = 6 * 60 * 60;
    static constexpr int kCopiasPorPeticion = 50;
    static constexpr int kCopiasPorVuelta = 400;

    // Where the conversation versions of the stored copies are kept (id -> version text).
    static constexpr const char* kVersionesDeConversaciones =
        "/sin-conexion/versiones-de-conversaciones";
    // The same for the clinical records.
    static constexpr const char* kVersionesDeHistorias = "/sin-conexion/versiones-de-historias-2";

    static constexpr int kFichasPorPeticion = 100;
    // A refused batch of at most this many cards is fetched card by card.
    static constexpr int kFichasUnaPorUna = 20;
    // Records fetched one by one from a server that gives no versions.
    static constexpr int kHistoriasUnaPorUna = 150;
    // All stored clinical documents together (300 MiB).
    static constexpr qint64 kPresupuestoDeDocumentos = 314'572'800;
    static constexpr std::chrono::seconds kEsperaDeDocumento{120};

    // Only the references are kept, and none is used here: `api` may be built after this.
    PrecargaSinConexion(ApiClient& api, SinConexion& sinConexion, Clock& reloj,
                        QObject* parent = nullptr);
    ~PrecargaSinConexion() override;

    // Takes the areas to copy, restarts the 30-minute period from now and starts a pass
    // without waiting for it.
    void arrancar(AreasDePrecarga nuevas);
    // One pass; a call while one runs joins it and starts nothing.
    QCoro::Task<void> correr();
    // Stops the timer and forgets the 6-hour stamps, so the next arrancar does the whole
    // work again. The areas stay, and a running pass goes on to its end.
    void parar();
    // Stops for good: the timer, and a running pass at its next step. Its owner calls it
    // before the client goes.
    void cerrar();

    // All off until the first arrancar.
    AreasDePrecarga areas;

    // One read of a pass: a path and its query.
    struct Lectura {
        QString ruta;
        std::optional<Json> query{};
    };

private:
    struct Vuelta;
    class Sigue;

    QCoro::Task<void> unaVuelta();
    QCoro::Task<void> copiarConversaciones();
    QCoro::Task<void> listasDeConfiguracion();
    // The agenda and clinical-record step of a pass, for a medical practice (`agenda`, with
    // `historiaClinica` for the records); its wide part goes by agendaCompleta_.
    QCoro::Task<void> agendaEHistorias();
    QCoro::Task<void> listasDeLaTienda();
    QCoro::Task<void> loDemasYLaPlataforma();
    QCoro::Task<void> listasDelResto();
    QCoro::Task<void> listasDeLaPlataforma();

    // One request of a pass: its failure is logged and the pass goes on.
    QCoro::Task<void> pedir(QString ruta, std::optional<Json> query = {});
    // The reads one after another; with `hastaQueFalte`, up to a missing server. False when
    // it stopped before the end.
    QCoro::Task<bool> pedirEnOrden(std::vector<Lectura> lecturas, bool hastaQueFalte);
    // The conversations' full list; the server's id -> version, in list order.
    QCoro::Task<std::vector<std::pair<QString, QString>>> versionesDelServidor();
    // One batch of copies into `guardadas`. False when the server could not be reached.
    QCoro::Task<bool> copiarLote(QStringList ids, Json* guardadas);
    // GET with the ids joined by ","; the answer is not kept as such, its parts go under
    // their own keys.
    QCoro::Task<Json> porIds(QString ruta, QStringList ids);
    // Fetches one batch into the versions map; false when no server answered.
    using CopiarLote = QCoro::Task<bool> (PrecargaSinConexion::*)(QStringList ids, Json* guardadas);
    // The candidates in batches, saving the versions under `clave` after each batch.
    QCoro::Task<void> copiarEnLotes(QStringList candidatos, QString clave, Json guardadas,
                                    CopiarLote copiar);
    // The stored versions of what the server still lists.
    static Json vigentes(const std::optional<Json>& anteriores,
                         const QHash<QString, QString>& servidor);
    QCoro::Task<QStringList> opcionesConAdjuntos();
    QCoro::Task<QStringList> idsDeNegocios();

    // Parts of the agenda step.
    // Days from `desde` to `hasta`, each stored as the agenda's read of that one day; what came
    // before a failure.
    QCoro::Task<std::vector<Json>> dias(QDate desde, QDate hasta);
    // Patient cards by batches, each stored as the card's own read.
    QCoro::Task<void> fichas(QStringList ids);
    // Every patient id, in list order; the whole list stays in the copy for offline search.
    QCoro::Task<QStringList> listaDePacientes();
    // Changed clinical records with their prescriptions and certificates, near patients first.
    QCoro::Task<void> historias(QStringList cercanos);
    QCoro::Task<bool> copiarHistorias(QStringList ids, Json* guardadas);
    // The numbers the server reserves for this device, into the meta entry `meta`.
    QCoro::Task<void> talonario(QString ruta, QString meta);
    // The recent documents within the budget, as files; stored ones no longer among them go.
    QCoro::Task<void> documentos();
    QCoro::Task<bool> bajarDocumento(QString id);

    // Failures of a pass only reach the debug log.
    static void anotar(const std::exception& error);
    // After a failed step of a loop: logs it; false only when no server answered.
    static bool seguirTras(const std::exception& error);
    bool sinServidor() const;
    bool sigueLaVuelta() const;
    bool tocaCada6Horas(const std::optional<QDateTime>& desde) const;

    ApiClient& api_;
    SinConexion& sinConexion_;
    Clock& reloj_;
    TimerHandle temporizador_;
    std::optional<QDateTime> adjuntosDelMenu_;
    std::optional<QDateTime> listasDelResto_;
    std::optional<QDateTime> agendaCompleta_;
    // Counts the stops: a pass that outlived one leaves the 6-hour stamps alone.
    quint64 paradas_ = 0;
    bool cerrada_ = false;
    // The client's session generation when the running pass began.
    int generacion_ = 0;
    std::shared_ptr<Vuelta> enCurso_;
};

// After a wait: the preload is still there and not closed.
class PrecargaSinConexion::Sigue {
public:
    explicit Sigue(PrecargaSinConexion* precarga) : precarga_(precarga) {}
    // Also false once the session the pass began in has ended.
    explicit operator bool() const { return precarga_ && precarga_->sigueLaVuelta(); }

private:
    QPointer<PrecargaSinConexion> precarga_;
};
