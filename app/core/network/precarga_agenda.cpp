// The agenda and clinical-record step of the offline preload, for a medical practice.
#include "core/network/precarga_sin_conexion.h"

#include "core/errors/api_exception.h"
#include "core/network/api_client.h"
#include "core/network/encoding.h"
#include "core/utils/registro.h"

#include <QHash>
#include <QSet>

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

const QString kPacientes = QStringLiteral("/api/admin/pacientes");
const QString kHistorias = QStringLiteral("/api/admin/historia/pacientes");
const QString kDatosDeReceta = QStringLiteral("/api/admin/historia/mis-datos-de-receta");
// A document's file is kept under this prefix plus its id. documentos() recognises its own files
// by it when it deletes, so bajarDocumento() has to store under the same form.
const QString kPrefijoDeDocumento = QStringLiteral("documento/");

// The near window of every pass: a week back, two weeks ahead.
constexpr int kDiasAntes = 7;
// Both ends count, so with today the near window is 7 + 1 + 14 = 22 days.
constexpr int kDiasDespues = 14;
// The wide part asks for days in windows of 31.
constexpr int kDiasPorVentana = 31;

QString fecha(const QDate& dia) {
    return dia.toString(QStringLiteral("yyyy-MM-dd"));
}

// The same day number `meses` months away; a day the month lacks runs on into the next one
// (31 February is 3 March, or 2 March in a leap year).
QDate mismoDiaA(const QDate& dia, int meses) {
    // Moves the first of the month and then adds the days, since QDate::addMonths would clamp
    // instead: 31 January plus one month would be 28 or 29 February, while here 1 February plus 30
    // days gives 3 March, or 2 March in a leap year.
    const QDate primero = QDate(dia.year(), dia.month(), 1).addMonths(meses);
    return primero.addDays(dia.day() - 1);
}

// The patients of the days' appointments, each once, in order of first appearance.
QStringList pacientesDe(const std::vector<Json>& dias) {
    // The list keeps the order and the set only answers whether an id was seen. The order matters
    // later: historias() puts these patients first when it cuts its list.
    QStringList ids;
    QSet<QString> vistos;
    for (const Json& dia : dias) {
        for (const Json& agenda : lista(dia, "agenda")) {
            for (const Json& cita : lista(agenda, "citas")) {
                const QString id = textoDe(cita, "pacienteId");
                if (!id.isEmpty() && !vistos.contains(id)) {
                    vistos.insert(id);
                    ids.append(id);
                }
            }
        }
    }
    return ids;
}

// The result serves both as the path to read and as the key to store under. Ruta throws on an
// empty id, so callers that take ids from an answer drop the empty ones first.
QString dePaciente(const QString& base, const QString& id) {
    return Ruta(base).segmento(id).texto();
}

}  // namespace

// Goes from the most to the least pressing: near days and their patients, months, lists, clinical
// records, and last the wide part, so a pass cut short has the nearest data already. After each
// wait `vivo` is tested before any member is touched again, and the method returns once it is
// false.
QCoro::Task<void> PrecargaSinConexion::agendaEHistorias() {
    const Sigue vivo(this);
    // Taken once at the start and stored at the end as the time of the last wide part, so the
    // interval counts from when the pass began, not from when it finished.
    const QDateTime ahora = reloj_.ahora();
    const QDate hoy = ahora.toLocalTime().date();
    // Decided once, so that the months, the prescriber's data and the wide part agree even if the
    // pass takes long.
    const bool amplia = tocaCada6Horas(agendaCompleta_);
    // Compared at the end: if the counter moved during the pass, the wide part is not marked as
    // done.
    const quint64 paradas = paradas_;

    const QString agenda = QStringLiteral("/api/admin/agenda");
    co_await pedir(agenda);
    if (!vivo) {
        co_return;
    }
    const QDate desdeCerca = hoy.addDays(-kDiasAntes);
    const QDate hastaCerca = hoy.addDays(kDiasDespues);
    const std::vector<Json> cerca = co_await dias(desdeCerca, hastaCerca);
    if (!vivo) {
        co_return;
    }
    // Used three times: for the patient files now, for the clinical records later, and to leave
    // these patients out of the wide part.
    const QStringList cercanos = pacientesDe(cerca);
    co_await fichas(cercanos);
    if (!vivo) {
        co_return;
    }

    std::vector<Lectura> meses;
    const QDate esteMes(hoy.year(), hoy.month(), 1);
    // A wide pass reads seven months, three on each side of this one; any other reads this month
    // and the next. Counting from day 1 keeps every step on a real date and carries the year:
    // December plus one is January of the next year.
    for (int i = amplia ? -3 : 0; i <= (amplia ? 3 : 1); ++i) {
        const QDate mes = esteMes.addMonths(i);
        meses.push_back({QStringLiteral("/api/admin/agenda/mes"),
                         Json{{"anio", mes.year()}, {"mes", mes.month()}}});
    }
    co_await pedirEnOrden(meses, false);
    if (!vivo) {
        co_return;
    }
    const QStringList todos = co_await listaDePacientes();
    if (!vivo) {
        co_return;
    }

    // Only the first page of the history is read here; pages 2 to 5 belong to the wide part.
    const std::vector<Lectura> listas = {
        {QStringLiteral("/api/admin/agenda/contactos"), Json{{"todos", "1"}}},
        {QStringLiteral("/api/admin/citas"), Json{{"estado", "nueva"}}},
        {QStringLiteral("/api/admin/citas/pendientes")},
        {QStringLiteral("/api/admin/agenda/recordatorios?horas=24")},
        {QStringLiteral("/api/admin/agenda/sin-avisar")},
        {QStringLiteral("/api/admin/agenda/proximas")},
        {QStringLiteral("/api/admin/agenda/siguientes")},
        {QStringLiteral("/api/admin/agenda/historial"), Json{{"estado", "todas"}, {"pagina", 1}}},
    };
    co_await pedirEnOrden(listas, false);
    if (!vivo) {
        co_return;
    }

    if (areas.historiaClinica) {
        co_await historias(cercanos);
        if (!vivo) {
            co_return;
        }
        // Has to come before talonario(), which takes the prescriber's data from the offline copy
        // and not from the server. A pass that is not wide relies on the copy already there.
        if (amplia) {
            co_await pedir(kDatosDeReceta);
            if (!vivo) {
                co_return;
            }
        }
        const QString recetas = QStringLiteral("/api/admin/historia/recetas/apartar");
        const QString apartados = QStringLiteral("apartados");
        co_await talonario(recetas, apartados);
        if (!vivo) {
            co_return;
        }
        // The certificates' numbers go under a name of their own, so they do not replace those of
        // the prescriptions.
        const QString certificados = QStringLiteral("/api/admin/historia/certificados/apartar");
        const QString apartadosCertificados = QStringLiteral("apartados_certificados");
        co_await talonario(certificados, apartadosCertificados);
        if (!vivo) {
            co_return;
        }
        co_await documentos();
        if (!vivo) {
            co_return;
        }
    }

    // Leaves without touching `agendaCompleta_`, so a near pass does not put off the next wide
    // one.
    if (!amplia) {
        co_return;
    }
    // Covers three months back to three ahead in windows that neither overlap nor leave gaps. With
    // today 15 May of a common year, the first runs from 15 February to 17 March, 31 days with
    // both ends, and the next starts on 18 March. The last one is cut at `hasta`.
    const QDate hasta = mismoDiaA(hoy, 3);
    for (QDate desde = mismoDiaA(hoy, -3); desde <= hasta;) {
        const QDate fin = std::min(desde.addDays(kDiasPorVentana - 1), hasta);
        const std::vector<Json> ventana = co_await dias(desde, fin);
        // The days are not needed here: dias() has already stored each one under its own key.
        Q_UNUSED(ventana);
        if (!vivo) {
            co_return;
        }
        desde = fin.addDays(1);
    }
    const QSet<QString> yaCerca(cercanos.cbegin(), cercanos.cend());
    QStringList otros;
    for (const QString& id : todos) {
        if (!yaCerca.contains(id)) {
            otros.append(id);
        }
    }
    co_await fichas(otros);
    if (!vivo) {
        co_return;
    }
    std::vector<Lectura> resto;
    for (int pagina = 2; pagina <= 5; ++pagina) {
        resto.push_back({QStringLiteral("/api/admin/agenda/historial"),
                         Json{{"estado", "todas"}, {"pagina", pagina}}});
    }
    for (const char* ruta :
         {"/api/admin/especialidades", "/api/admin/agenda/bloqueos", "/api/admin/agenda/sede",
          "/api/admin/sedes", "/api/admin/agenda/zonas"}) {
        resto.push_back({QString::fromLatin1(ruta)});
    }
    if (areas.historiaClinica) {
        resto.push_back({QStringLiteral("/api/admin/historia/cie10"), Json{{"todos", "1"}}});
    }
    co_await pedirEnOrden(resto, false);
    // A wide part that a missing server cut short runs again at the next pass.
    if (vivo && !sinServidor() && paradas == paradas_) {
        agendaCompleta_ = ahora;
    }
}

// Reads a range of days in one request and stores each day apart. A failure does not leave this
// method: it returns the days gathered until then. A day is added to the result before it is
// stored, so one that could not be written still gives its patients to the caller, but the days
// after it are dropped.
QCoro::Task<std::vector<Json>> PrecargaSinConexion::dias(QDate desde, QDate hasta) {
    const Sigue vivo(this);
    std::vector<Json> recogidos;
    try {
        // The client keeps no copy of this read: each day goes under its own key instead.
        const QString ruta = QStringLiteral("/api/admin/agenda/dias");
        OpcionesDeGet opciones;
        opciones.queryParameters =
            Json{{"desde", fecha(desde).toStdString()}, {"hasta", fecha(hasta).toStdString()}};
        const Json respuesta = co_await api_.get(ruta, opciones);
        if (!vivo) {
            co_return recogidos;
        }
        const QString delDia = QStringLiteral("/api/admin/agenda/dia");
        for (const Json& dia : lista(objeto(respuesta, "data"), "dias")) {
            recogidos.push_back(dia);
            // The key is the single day's path with its date as the query, and the body is wrapped
            // in "data", so one range answer fills as many entries as it has days.
            const std::optional<Json> query = Json{{"fecha", miembro(dia, "fecha")}};
            const Json cuerpo = Json{{"data", dia}};
            co_await api_.guardarComo(delDia, query, cuerpo);
            if (!vivo) {
                co_return recogidos;
            }
        }
    } catch (const std::exception& error) {
        anotar(error);
    }
    co_return recogidos;
}

// The ids of all patients the server lists, in its order. Any failure gives an empty list, never a
// partial one.
QCoro::Task<QStringList> PrecargaSinConexion::listaDePacientes() {
    QStringList ids;
    try {
        OpcionesDeGet opciones;
        opciones.queryParameters = Json{{"todos", "1"}};
        const Json respuesta = co_await api_.get(kPacientes, opciones);
        for (const Json& paciente : lista(respuesta, "data")) {
            const QString id = textoDe(paciente, "id");
            if (!id.isEmpty()) {
                ids.append(id);
            }
        }
    } catch (const std::exception& error) {
        anotar(error);
        ids.clear();
    }
    co_return ids;
}

// Asks for the files in batches and stores each under the patient's own path. When the server
// refuses a batch for a reason other than the network, a small one is retried patient by patient.
QCoro::Task<void> PrecargaSinConexion::fichas(QStringList ids) {
    const Sigue vivo(this);
    const QString ruta = QStringLiteral("/api/admin/pacientes/fichas");
    for (qsizetype desde = 0; desde < ids.size(); desde += kFichasPorPeticion) {
        // Asked before each batch, so the remaining ones are not tried against a server already
        // found missing.
        if (sinServidor()) {
            co_return;
        }
        const QStringList lote = ids.mid(desde, kFichasPorPeticion);
        // Filled in the handler and used after it, because C++ does not allow co_await inside a
        // catch block.
        std::vector<Lectura> unaPorUna;
        // Anything but a refusal (a store that cannot write) ends the pass.
        try {
            const Json respuesta = co_await porIds(ruta, lote);
            if (!vivo) {
                co_return;
            }
            for (const Json& ficha : lista(objeto(respuesta, "data"), "fichas")) {
                const QString id = textoDe(ficha, "id");
                if (id.isEmpty()) {
                    continue;
                }
                const QString clave = dePaciente(kPacientes, id);
                const Json cuerpo = Json{{"data", ficha}};
                co_await api_.guardarComo(clave, std::nullopt, cuerpo);
                if (!vivo) {
                    co_return;
                }
            }
        } catch (const ApiException& error) {
            // With the network gone, asking one by one would fail as well, so the later batches
            // are given up too.
            if (error.type() == ApiErrorType::network) {
                co_return;
            }
            qCDebug(lcOffline).noquote() << QStringLiteral("[precarga] fichas de una vez: ") +
                                                QString::fromUtf8(error.what());
            // A batch too large to repeat one by one ends the whole method, not just this batch.
            if (lote.size() > kFichasUnaPorUna) {
                co_return;
            }
            for (const QString& id : lote) {
                unaPorUna.push_back({dePaciente(kPacientes, id)});
            }
        }
        if (!unaPorUna.empty()) {
            co_await pedirEnOrden(unaPorUna, true);
            if (!vivo) {
                co_return;
            }
        }
    }
}

// Brings the offline clinical records up to date by comparing the server's versions with those
// noted at the last copy, and copies only what differs. With "a" noted at "3", a server that lists
// "a" at "4" and a new "b" gets both copied; if "a" is still at "3", only "b".
QCoro::Task<void> PrecargaSinConexion::historias(QStringList cercanos) {
    const Sigue vivo(this);
    // The server's id -> version, in list order.
    std::vector<std::pair<QString, QString>> servidor;
    QHash<QString, QString> version;
    bool conVersiones = true;
    try {
        OpcionesDeGet opciones;
        opciones.queryParameters = Json{{"todos", "1"}};
        const Json respuesta = co_await api_.get(kHistorias, opciones);
        for (const Json& historia : lista(respuesta, "data")) {
            if (!miembro(historia, "id").is_string()) {
                continue;
            }
            const QString id = textoDe(historia, "id");
            const Json& suya = miembro(historia, "version");
            // One record without a version is enough to send the whole list down the other route,
            // since its change could not be told.
            if (!suya.is_string()) {
                conVersiones = false;
            }
            // An id listed twice keeps its first place and takes the last version. `servidor`
            // therefore holds no duplicates, which the second candidate loop counts on.
            if (!version.contains(id)) {
                servidor.emplace_back(id, QString());
            }
            version.insert(id, textoDe(historia, "version"));
        }
    } catch (const std::exception& error) {
        anotar(error);
    }
    // A failed read leaves the list empty and ends here, before any stored version is looked at.
    if (!vivo || servidor.empty()) {
        co_return;
    }

    if (!conVersiones) {
        // Without versions nothing tells what changed: the near patients only, one by one.
        const QStringList primeros = cercanos.mid(0, kHistoriasUnaPorUna);
        for (const QString& id : primeros) {
            if (sinServidor()) {
                co_return;
            }
            // The try is inside the loop, so one record that fails does not stop the others; only
            // a missing server does.
            try {
                const QString ruta = dePaciente(kHistorias, id);
                OpcionesDeGet opciones;
                opciones.guardar = false;
                opciones.queryParameters = Json{{"copia", "1"}};
                const Json respuesta = co_await api_.get(ruta, opciones);
                if (!vivo) {
                    co_return;
                }
                // Stored under the bare path, without the "copia" query it was read with, so it
                // lies under the same key that copiarHistorias() uses.
                co_await api_.guardarComo(ruta, std::nullopt, respuesta);
            } catch (const std::exception& error) {
                anotar(error);
            }
            if (!vivo) {
                co_return;
            }
        }
        co_return;
    }

    const QString clave = QString::fromLatin1(kVersionesDeHistorias);
    const std::optional<Json> anteriores = co_await api_.leerGuardado(clave);
    if (!vivo) {
        co_return;
    }
    const Json guardadas = vigentes(anteriores, version);
    // A record with no noted version counts as changed. Versions are only tested for equality,
    // never ordered, so a lower one is a change as well.
    const auto cambio = [&guardadas, &version](const QString& id) {
        const Json& guardada = miembro(guardadas, id.toStdString());
        return !guardada.is_string() ||
               QString::fromStdString(guardada.get<std::string>()) != version.value(id);
    };
    QStringList candidatos;
    QSet<QString> cerca;
    for (const QString& id : cercanos) {
        cerca.insert(id);
        // A near patient may have no clinical record on the server's list; asking for its copy
        // would be useless, so it is skipped.
        if (version.contains(id) && cambio(id) && !candidatos.contains(id)) {
            candidatos.append(id);
        }
    }
    for (const auto& [id, suya] : servidor) {
        if (!cerca.contains(id) && cambio(id)) {
            candidatos.append(id);
        }
    }
    // The cut comes after ordering, so near patients go first. Those left out get no new version
    // noted by copiarHistorias(), still differ at the next pass, and are taken then.
    candidatos = candidatos.mid(0, kCopiasPorVuelta);
    co_await copiarEnLotes(candidatos, clave, guardadas, &PrecargaSinConexion::copiarHistorias);
}

// Copies one batch of records with their prescriptions and certificates, and notes each copied
// version in `guardadas`, which the caller owns and must keep alive until this ends. The result
// says whether to go on with further batches.
QCoro::Task<bool> PrecargaSinConexion::copiarHistorias(QStringList ids, Json* guardadas) {
    const Sigue vivo(this);
    try {
        const QString ruta = QStringLiteral("/api/admin/historia/pacientes/copias");
        const Json respuesta = co_await porIds(ruta, ids);
        if (!vivo) {
            co_return false;
        }
        const QString recetas = QStringLiteral("/api/admin/historia/recetas");
        const QString certificados = QStringLiteral("/api/admin/historia/certificados");
        for (const Json& copia : lista(objeto(respuesta, "data"), "copias")) {
            const Json& ficha = objeto(copia, "ficha");
            const Json& id = miembro(objeto(ficha, "paciente"), "id");
            // Without a patient id there is no key to store the record under.
            if (!id.is_string() || id.get<std::string>().empty()) {
                continue;
            }
            const QString paciente = QString::fromStdString(id.get<std::string>());
            // Each under the key of its own read: the record, then its documents.
            std::vector<std::pair<QString, Json>> claves;
            claves.emplace_back(dePaciente(kHistorias, paciente), ficha);
            const std::pair<QString, const char*> documentos[] = {{recetas, "recetas"},
                                                                  {certificados, "certificados"}};
            for (const auto& [base, miembroDeCopia] : documentos) {
                for (const Json& documento : lista(copia, miembroDeCopia)) {
                    // Documents without a usable id are left out one by one; the record and its
                    // other documents are still stored.
                    const std::optional<QString> suyo = idDe(miembro(documento, "id"));
                    if (documento.is_object() && suyo && !suyo->isEmpty()) {
                        claves.emplace_back(dePaciente(base, *suyo), documento);
                    }
                }
            }
            // The version is noted only after every entry of the patient has been written. If a
            // write fails halfway, the old version stays in `guardadas` and the record still
            // counts as changed.
            for (const auto& [clave, dato] : claves) {
                const Json cuerpo = Json{{"data", dato}};
                co_await api_.guardarComo(clave, std::nullopt, cuerpo);
                if (!vivo) {
                    co_return false;
                }
            }
            (*guardadas)[paciente.toStdString()] = comoTexto(copia, "version").toStdString();
        }
        co_return true;
    } catch (const std::exception& error) {
        co_return seguirTras(error);
    }
}

// Has the server set numbers apart for this device, and keeps them as the text of a JSON array
// under `meta`. Each early return leaves what was stored there before as it was.
QCoro::Task<void> PrecargaSinConexion::talonario(QString ruta, QString meta) {
    const Sigue vivo(this);
    try {
        // Read from the offline copy: until the prescriber's data have been stored once, no
        // numbers are asked for.
        const std::optional<Json> guardados = co_await api_.leerGuardado(kDatosDeReceta);
        if (!vivo || !guardados) {
            co_return;
        }
        // A prescriber whose data are incomplete gets no reserved numbers.
        const Json& datos = objeto(*guardados, "data");
        if (comoTexto(datos, "profesion").isEmpty() ||
            comoTexto(datos, "registroAcess").isEmpty()) {
            co_return;
        }
        const std::optional<QString> dispositivo = co_await api_.dispositivo();
        if (!vivo || !dispositivo) {
            co_return;
        }
        OpcionesDePost opciones;
        opciones.data = Json{{"dispositivo", dispositivo->toStdString()}};
        const Json respuesta = co_await api_.post(ruta, opciones);
        if (!vivo) {
            co_return;
        }
        const Json& apartados = miembro(objeto(respuesta, "data"), "apartados");
        if (!apartados.is_array()) {
            co_return;
        }
        Json numeros = Json::array();
        for (const Json& apartado : apartados) {
            const Json& secuencial = miembro(apartado, "secuencial");
            // Whole numbers are taken as they are and decimals lose their fraction, so 41 and 41.0
            // both give 41. Infinite or NaN values are skipped because C++ does not define their
            // conversion to an integer; texts and nulls are skipped as well.
            if (secuencial.is_number_integer()) {
                numeros.push_back(secuencial.get<qint64>());
            } else if (secuencial.is_number_float() && std::isfinite(secuencial.get<double>())) {
                numeros.push_back(qint64(std::trunc(secuencial.get<double>())));
            }
        }
        const QString valor = QString::fromStdString(numeros.dump());
        co_await api_.ponerMetaDeCopia(meta, valor);
    } catch (const std::exception& error) {
        anotar(error);
    }
}

// Makes the stored documents match the server's recent ones within a size budget. It lists,
// chooses what fits, deletes what was not chosen and only then downloads what is missing, so old
// files are gone before new ones take up room.
QCoro::Task<void> PrecargaSinConexion::documentos() {
    const Sigue vivo(this);
    std::vector<std::pair<QString, qint64>> recientes;
    // Only a listing the server gave decides what goes: a failed or malformed one keeps them.
    bool listados = false;
    try {
        const QString ruta = QStringLiteral("/api/admin/historia/documentos/recientes");
        OpcionesDeGet opciones;
        opciones.guardar = false;
        const Json respuesta = co_await api_.get(ruta, opciones);
        const Json& listado = miembro(respuesta, "data");
        // Tells an empty listing from an unreadable one: [] is a valid answer and clears the
        // stored documents, while anything that is not an array leaves them alone.
        listados = listado.is_array();
        if (listados) {
            for (const Json& documento : listado) {
                const Json& tamano = miembro(documento, "tamano");
                if (miembro(documento, "id").is_string() && !textoDe(documento, "id").isEmpty() &&
                    tamano.is_number()) {
                    recientes.emplace_back(textoDe(documento, "id"), tamano.get<qint64>());
                }
            }
        }
    } catch (const std::exception& error) {
        anotar(error);
    }
    if (!vivo || !listados) {
        co_return;
    }

    // In list order; one that does not fit is skipped and a later, smaller one may still fit.
    QStringList conservar;
    qint64 suma = 0;
    // With a budget of 100 and sizes 60, 50 and 30, the first is kept, the second would reach 110
    // and is skipped, and the third brings the sum to 90.
    for (const auto& [id, tamano] : recientes) {
        if (suma + tamano <= kPresupuestoDeDocumentos) {
            conservar.append(id);
            suma += tamano;
        }
    }
    const QSet<QString> quedan(conservar.cbegin(), conservar.cend());

    // A snapshot from before the deletions. It still holds for the download loop, because no id in
    // `conservar` is deleted.
    const QMap<QString, qint64> guardados = co_await api_.archivosEnCopia();
    if (!vivo) {
        co_return;
    }
    for (auto it = guardados.cbegin(); it != guardados.cend(); ++it) {
        const QString& clave = it.key();
        // Files stored under other keys are not this method's and stay.
        if (clave.startsWith(kPrefijoDeDocumento) &&
            !quedan.contains(clave.mid(kPrefijoDeDocumento.size()))) {
            co_await api_.borrarArchivoDeCopia(clave);
            if (!vivo) {
                co_return;
            }
        }
    }

    for (const QString& id : conservar) {
        if (sinServidor()) {
            co_return;
        }
        // A document already stored is recognised by its id alone and not downloaded again.
        if (guardados.contains(kPrefijoDeDocumento + id)) {
            continue;
        }
        const bool seguir = co_await bajarDocumento(id);
        if (!vivo || !seguir) {
            co_return;
        }
    }
}

// Downloads one document into the offline copy and returns whether the caller should go on with
// the next. The caller tests its own `vivo` before it uses the result.
QCoro::Task<bool> PrecargaSinConexion::bajarDocumento(QString id) {
    const Sigue vivo(this);
    try {
        // For the id "7" this gives "/api/admin/historia/documentos/7/archivo?copia=1"; an id with
        // a slash stays one segment.
        const QString ruta =
            Ruta(QStringLiteral("/api/admin/historia/documentos"))
                .segmento(id)
                .segmento(u"archivo")
                .conConsulta(Consulta{{QStringLiteral("copia"), QStringLiteral("1")}});
        const std::optional<std::chrono::milliseconds> espera = kEsperaDeDocumento;
        const QByteArray bytes = co_await api_.getBytes(ruta, espera);
        if (!vivo) {
            co_return false;
        }
        const QString clave = kPrefijoDeDocumento + id;
        co_await api_.guardarArchivoEnCopia(clave, bytes);
        co_return true;
    } catch (const std::exception& error) {
        co_return seguirTras(error);
    }
}
