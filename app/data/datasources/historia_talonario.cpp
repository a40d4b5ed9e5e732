// This device's booklets of reserved prescription and certificate numbers.
#include "data/datasources/historia_remote_datasource.h"

#include "core/network/api_client.h"
#include "core/utils/registro.h"

// The leading :: picks the free function; the bare name would find this method again and recurse
// without end.
std::optional<qint64> HistoriaRemoteDataSource::apartadoDe(const QString& cuerpo) {
    return ::apartadoDe(cuerpo);
}

QCoro::Task<std::vector<qint64>> HistoriaRemoteDataSource::talonarioDe(Talonario talonario) {
    const std::optional<QString> guardados = co_await api_.metaDeCopia(talonario.meta);
    co_return apartadosDe(guardados);
}

// Picks the smallest booklet number that no queued write uses: with 105, 103 and 104 in the
// booklet and 103 in the queue, it gives 104. The result is empty when the booklet is empty, when
// the queue can't be read, or when each number is in use. Nothing is reserved here, so a second
// call can give the same number until it is queued or spent.
QCoro::Task<std::optional<qint64>> HistoriaRemoteDataSource::libreDe(Talonario talonario) {
    const std::vector<qint64> numeros = co_await talonarioDe(talonario);
    if (numeros.empty()) {
        co_return std::nullopt;
    }
    QSet<qint64> usados;
    try {
        const std::vector<OperacionGuardada> cola = co_await api_.colaPropia();
        usados = enUso(cola, talonario.fragmento);
    } catch (const ApiException& error) {
        // Without the queue no number is known to be free.
        qCWarning(lcOffline).noquote() << "no se pudo leer la cola:" << error.message();
        co_return std::nullopt;
    }
    std::optional<qint64> libre;
    for (const qint64 numero : numeros) {
        if (!usados.contains(numero) && (!libre || numero < *libre)) {
            libre = numero;
        }
    }
    co_return libre;
}

QCoro::Task<void> HistoriaRemoteDataSource::gastarDe(Talonario talonario, qint64 numero) {
    const std::vector<qint64> numeros = co_await talonarioDe(talonario);
    // Starts as an array, not null, so spending the last number stores "[]". Taking 104 from 103,
    // 104 and 105 stores "[103,105]"; a number that isn't there leaves the same list.
    Json quedan = Json::array();
    for (const qint64 otro : numeros) {
        if (otro != numero) {
            quedan.push_back(otro);
        }
    }
    const QString texto = QString::fromStdString(quedan.dump());
    co_await api_.ponerMetaDeCopia(talonario.meta, texto);
}

QCoro::Task<std::vector<qint64>> HistoriaRemoteDataSource::talonario() {
    // Hands on the inner task without awaiting it; this works because talonarioDe() takes its
    // Talonario by value and keeps it in its own frame.
    return talonarioDe(Talonario::recetas());
}

QCoro::Task<std::vector<qint64>> HistoriaRemoteDataSource::talonarioDeCertificados() {
    return talonarioDe(Talonario::certificados());
}

QCoro::Task<std::optional<qint64>> HistoriaRemoteDataSource::libreDelTalonario() {
    return libreDe(Talonario::recetas());
}

QCoro::Task<std::optional<qint64>> HistoriaRemoteDataSource::libreDeCertificados() {
    return libreDe(Talonario::certificados());
}

QCoro::Task<void> HistoriaRemoteDataSource::gastarDelTalonario(qint64 numero) {
    return gastarDe(Talonario::recetas(), numero);
}

QCoro::Task<void> HistoriaRemoteDataSource::gastarDeCertificados(qint64 numero) {
    return gastarDe(Talonario::certificados(), numero);
}
