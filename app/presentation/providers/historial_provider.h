#pragma once

#include "domain/entities/agenda.h"
#include "presentation/providers/medical_notifier.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <optional>
#include <vector>

class AgendaRemoteDataSource;

// The attendance history of a medical practice for one session: one page of past visits for
// a search text and an attendance filter, with the page's totals, and the marking of whether a
// patient came. Every load takes a new turn, so only the newest answer is applied whatever
// order the answers come in. UI thread only.
class HistorialProvider : public MedicalNotifier {
    Q_OBJECT
public:
    explicit HistorialProvider(AgendaRemoteDataSource& source, QObject* parent = nullptr);

    // The filter values, in the order their chips are shown.
    static constexpr const char* kSinMarcar = "sin_marcar";
    static constexpr const char* kTodas = "todas";
    static constexpr const char* kCumplida = "cumplida";
    static constexpr const char* kNoVino = "no_vino";
    static constexpr const char* kCancelada = "cancelada";

    LoadState estadoDeCarga() const { return loadState(); }
    const std::optional<QString>& error() const { return errorText(); }
    // The current page's visits, in the server's order.
    std::vector<VisitaDelHistorial> visitas() const { return visitas_; }
    // The totals sent with the current page; none while a new filter, search or page loads.
    const std::optional<ResumenDelHistorial>& resumen() const { return resumen_; }
    bool hayMas() const { return hayMas_; }
    // A marking is being saved.
    bool marcando() const { return marcando_; }
    // As submitted, blanks included.
    const QString& busqueda() const { return busqueda_; }
    // The attendance filter; "todas" at first.
    const QString& estado() const { return estado_; }
    // Counted from 1.
    int pagina() const { return pagina_; }

    // The current page. A server refusal ends in error() with its message; any other failure
    // with "No se pudo cargar el historial (…).". A failed load keeps the page it had.
    QCoro::Task<void> load(bool showSpinner = true);
    // Each empties the page and loads with the spinner; nothing for the current value (or, for
    // irA, a page below 1). A new filter or search starts again at page 1.
    QCoro::Task<void> irA(int pagina);
    QCoro::Task<void> cambiarEstado(QString estado);
    QCoro::Task<void> cambiarBusqueda(QString busqueda);

    // Marks a visit as come or missed (queued when the server cannot be reached), then reloads
    // without the spinner. Gives the server's message, "No se pudo guardar (…)." for any other
    // failure, or none on success.
    QCoro::Task<std::optional<QString>> marcar(QString id, bool vino);

private:
    void vaciar();
    void ponerMarcando(bool marcando);

    AgendaRemoteDataSource& source_;
    std::vector<VisitaDelHistorial> visitas_;
    std::optional<ResumenDelHistorial> resumen_;
    bool hayMas_ = false;
    bool marcando_ = false;
    QString busqueda_;
    QString estado_ = QString::fromLatin1(kTodas);
    int pagina_ = 1;
};
