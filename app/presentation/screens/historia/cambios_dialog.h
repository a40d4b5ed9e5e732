#pragma once

#include "core/utils/json.h"

#include <QCoro/QCoroTask>
#include <QScrollArea>
#include <QString>

#include <optional>
#include <vector>

class HistoriaRemoteDataSource;
class QBoxLayout;
class QLabel;
class QVBoxLayout;
class QWidget;

// What the change log shows of one change row of the server ("tabla", "anterior", "nuevo",
// "autor", "motivo", "creadoAt"), without widgets.

// The record kind: "Ficha", "Alergia", "Medicamento", "Antecedente"; "Registro" for any other.
QString etiquetaDeTabla(const QString& tabla);

// A value as the log writes it: "Sin dato" for a missing (null) one, "Sí" and "No" for the
// booleans, any other value in its text form.
QString valorDeCambio(const Json& valor);

// One labelled field whose value the change altered.
struct CampoDeCambioClinico {
    QString campo;
    QString etiqueta;
    QString antes;
    QString despues;
};

// The labelled fields present in `nuevo` whose value differs from the one in `anterior`, in
// the labels' fixed order. A missing `anterior` counts as empty, so a new record lists every
// labelled field it has a value for; other fields (the identification's) are left out. None
// without a `nuevo` object.
std::vector<CampoDeCambioClinico> camposCambiados(const Json& cambio);

// True when the review marker ("revisado_por" or "revisada_por") differs between `anterior`
// and `nuevo`; both missing is no difference. False without a `nuevo` object.
bool revisionCambiada(const Json& cambio);

// The record kind, " · " and the author (empty when missing).
QString tituloDeCambio(const Json& cambio);

// `creadoAt` in local time as "d MMM y, HH:mm" ("5 mar 2026, 10:15"); empty when it is missing
// or no date.
QString cuandoDelCambio(const Json& cambio);

// The change log of one patient's file, page by page, each further page older: the intro
// line, one expandable row per change (title, time and reason; unfolded, the fields that
// changed with their values before and after), a failed page's message, and at the foot the
// spinner, "Ver anteriores" / "Reintentar", or "No hay cambios registrados todavía.". Pages are
// only appended; it reads the first one as soon as it is built.
//
// Keys: "cambios-intro"; the rows "cambios-fila-<n>" from 0 in the order shown, with
// "-titulo", "-cuando", "-motivo", the unfolded part "-detalle", a field's line
// "-<campo>" ("cambios-fila-0-activa", the text "Antes: …\nDespués: …") under its label
// "-<campo>-etiqueta", and "-revision"; "cambios-error"; "cambios-cargando",
// "cambios-ver-anteriores", "cambios-reintentar", "cambios-vacio".
class CambiosClinicosDialog : public QScrollArea {
    Q_OBJECT
public:
    CambiosClinicosDialog(HistoriaRemoteDataSource& historia, QString pacienteId,
                          QWidget* parent = nullptr);

    // Asks for the page after the rows shown and appends it; does nothing while a page is on
    // its way. A failed page keeps the rows and the cursor, so the next call asks it again.
    QCoro::Task<void> cargar();

    bool cargando() const { return cargando_; }
    const std::vector<Json>& registros() const { return registros_; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

private:
    void agregarFilas(std::size_t desde);
    void pintarPie();

    HistoriaRemoteDataSource& historia_;
    QString pacienteId_;
    std::vector<Json> registros_;
    bool cargando_ = false;
    // The cursor of the next older page.
    std::optional<QString> antes_;
    std::optional<QString> error_;

    QVBoxLayout* filas_ = nullptr;
    QLabel* textoDeError_ = nullptr;
    QBoxLayout* lugarDelPie_ = nullptr;
    QWidget* pie_ = nullptr;
};

// Shows the change log of `pacienteId` over `sobre` ("Historial de cambios", the list and
// "Cerrar"; a click outside closes it too) and completes when it closes. The sheet is
// "cambios-clinicos", its button "cambios-cerrar".
QCoro::Task<void> verCambiosClinicos(QWidget* sobre, HistoriaRemoteDataSource& historia,
                                     QString pacienteId);
