#pragma once

#include "core/utils/json.h"
// The entries go by value as `actual`: an optional needs them whole.
#include "domain/entities/ficha_clinica.h"

#include <QCoro/QCoroTask>
#include <QDate>
#include <QList>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

class Clock;
class HistoriaRemoteDataSource;
class QPushButton;
class QWidget;
struct Opcion;
struct RangoDeFechas;

// The dialogs that collect what the clinical record writes; the callers send it. Each entry
// dialog gives the entry's fields as the map the server takes, or none when cancelled: texts
// trimmed and blanks as null, choices as their stored value, every key present in the server's
// order, and the "Vigente" switch (`activa`/`activo`) only when an existing entry is corrected.

// The choice tables, stored value and label, in the order the dialogs offer them; the lists of
// the file show their labels through etiquetaEn().
const QList<Opcion>& gravedadesDeAlergia();
const QList<Opcion>& tiposDeAlergia();
const QList<Opcion>& categoriasDeAlergia();
// Who says so: allergies, history and vaccines.
const QList<Opcion>& fuentesClinicas();
const QList<Opcion>& estadosDeMedicamento();
const QList<Opcion>& origenesDeMedicamento();
const QList<Opcion>& tiposDeAntecedente();
const QList<Opcion>& tiposDeExamen();
const QList<Opcion>& categoriasDeDocumento();

// The label of `valor` in `tabla`; a value the table does not hold (an older one) unchanged.
QString etiquetaEn(const QList<Opcion>& tabla, const QString& valor);

// How a typed date reads: blank is no date; otherwise "yyyy-MM-dd" that names a real day,
// given back trimmed, as typed. Anything else (a word, "2026-9-3", "2026-02-30") is wrong.
struct FechaEscrita {
    bool valida = true;
    std::optional<QString> fecha{};
};
FechaEscrita leerFechaEscrita(const QString& texto);
// The line under a wrong date field.
inline constexpr const char16_t* kAyudaDeFecha = u"Como 2026-09-23.";

// The days a date field's calendar offers: 1 January 1900 to `hoy`, or with `futura` to
// 1 January of the year ten after; it opens on the typed date when it reads and lies inside,
// else on `hoy`.
RangoDeFechas rangoDelCalendario(const QString& escrito, const QDate& hoy, bool futura);

// What each dialog holds while open. Made from the entry being corrected (de) or with the new
// entry's defaults; `activa`/`activo` is set only for a correction. The mapa*() functions give
// the map to send, or none while a required text is blank or a date is wrong.
struct ValoresDeAlergia {
    QString sustancia{};
    QString gravedad = QStringLiteral("desconocida");
    QString reaccion{};
    QString tipo = QStringLiteral("alergia");
    QString categoria = QStringLiteral("medicamento");
    QString fuente = QStringLiteral("paciente");
    QString fechaAprox{};
    bool confirmada = false;
    std::optional<bool> activa{};
    QString observaciones{};

    static ValoresDeAlergia de(const HcAlergia& actual);
};
std::optional<Json> mapaDeAlergia(const ValoresDeAlergia& v);

struct ValoresDeMedicamento {
    QString nombre{};
    QString dosis{};
    QString frecuencia{};
    QString via{};
    QString presentacion{};
    QString estado = QStringLiteral("activo");
    QString origen = QStringLiteral("informado");
    QString motivo{};
    QString indicadoPor{};

    static ValoresDeMedicamento de(const HcMedicamento& actual);
};
std::optional<Json> mapaDeMedicamento(const ValoresDeMedicamento& v);

struct ValoresDeAntecedente {
    QString tipo = QStringLiteral("enfermedad");
    QString descripcion{};
    // Kept while hidden; sent only for family history.
    QString parentesco{};
    QString fechaAprox{};
    QString estado{};
    QString fuente = QStringLiteral("paciente");
    bool revisado = false;
    std::optional<bool> activo{};

    static ValoresDeAntecedente de(const HcAntecedente& actual);
};
std::optional<Json> mapaDeAntecedente(const ValoresDeAntecedente& v);

struct ValoresDeExamen {
    QString nombre{};
    QString tipo = QStringLiteral("laboratorio");
    QString fecha{};
    // Requested, no result yet: the result and its reading go as null.
    bool pendiente = false;
    QString resultado{};
    QString interpretacion{};
    QString lugar{};
    // The linked document, also when it is not among those offered.
    std::optional<QString> documentoId{};
    bool revisado = false;
    std::optional<bool> activo{};

    static ValoresDeExamen de(const HcExamen& actual);
};
std::optional<Json> mapaDeExamen(const ValoresDeExamen& v);

struct ValoresDeVacuna {
    QString vacuna{};
    QString dosis{};
    QString fecha{};
    QString fechaAprox{};
    QString lote{};
    QString proxima{};
    QString lugar{};
    QString fuente = QStringLiteral("paciente");
    QString observaciones{};
    bool revisado = false;
    std::optional<bool> activa{};

    static ValoresDeVacuna de(const HcVacuna& actual);
};
std::optional<Json> mapaDeVacuna(const ValoresDeVacuna& v);

struct ValoresDeDocumento {
    QString titulo{};
    QString categoria = QStringLiteral("examen");
    QString fecha{};
    QString descripcion{};
    std::optional<bool> activo{};

    static ValoresDeDocumento de(const HcDocumento& actual);
    // A new upload's: the title is the file name without a short ending.
    static ValoresDeDocumento deArchivo(const QString& nombreArchivo);
};
std::optional<Json> mapaDeDocumento(const ValoresDeDocumento& v);

// "informe.final.PDF" is "informe.final": a last dot with one to five letters or digits goes;
// a name without one, or with a longer ending, stays whole.
QString tituloDeArchivo(const QString& nombreArchivo);

// The sheets are "dialogo-" + the entry ("alergia", "medicamento", "antecedente", "examen",
// "vacuna", "documento", "adenda"), their buttons "dialogo-cancelar" and "dialogo-guardar";
// each field is "campo-" + its key ("campo-sustancia", "campo-activa"), a date field's calendar
// button that + "-calendario" and its line under it that + "-error", the note under a field
// that + "-ayuda". A date field's calendar is the sheet "fecha-" + its key. The pending box of
// an exam is "campo-estado", its document "campo-documentoId"; an upload's file name is
// "documento-archivo".
QCoro::Task<std::optional<Json>> pedirAlergia(QWidget* contexto,
                                              std::optional<HcAlergia> actual = {});
QCoro::Task<std::optional<Json>> pedirMedicamento(QWidget* contexto,
                                                  std::optional<HcMedicamento> actual = {});
QCoro::Task<std::optional<Json>> pedirAntecedente(QWidget* contexto,
                                                  std::optional<HcAntecedente> actual = {});
// `ofrecidos`: the documents the exam may be linked to (maybe none).
QCoro::Task<std::optional<Json>> pedirExamen(QWidget* contexto, const Clock& reloj,
                                             std::vector<HcDocumento> ofrecidos,
                                             std::optional<HcExamen> actual = {});
QCoro::Task<std::optional<Json>> pedirVacuna(QWidget* contexto, const Clock& reloj,
                                             std::optional<HcVacuna> actual = {});
// An upload passes the picked file's name; a correction the document.
QCoro::Task<std::optional<Json>> pedirDocumento(QWidget* contexto, const Clock& reloj,
                                                std::optional<HcDocumento> actual = {},
                                                std::optional<QString> nombreArchivo = {});

// An addendum to a finalised consultation: why, and what it says now.
struct Adenda {
    QString motivo;
    QString texto;
};
QCoro::Task<std::optional<Adenda>> pedirAdenda(QWidget* contexto);

// The two controls that settle a missing allergy record, for the actions row of a caller's
// dialog: "No presenta alergias" ("falta-sin-alergias", ninguna true) and "Añadir alergia"
// ("falta-anadir-alergia", ninguna false).
QList<QPushButton*> botonesDeAlergias(std::function<void(bool ninguna)> alElegir,
                                      QWidget* parent = nullptr);

// What the caller does once its dialog closed: with `ninguna`, confirms (the sheet
// "sin-alergias", its buttons "sin-alergias-cancelar" and "confirmar-sin-alergias") and
// records that the patient has no known allergies; otherwise asks a new allergy and adds it.
// True when something was recorded (queued counts); a refusal shows its message over
// `contexto` and gives false.
QCoro::Task<bool> resolverAlergias(QWidget* contexto, HistoriaRemoteDataSource& historia,
                                   bool ninguna, QString pacienteId);

// The most a change reason takes.
inline constexpr int kMaximoDelMotivoCambio = 500;

// Asks over `contexto` why an entry the file already holds is being corrected: the server keeps
// the answer in the change log, so a correction never goes without one. The reason is checked
// only when "Guardar cambio" is pressed: a blank one shows "Indica el motivo" and keeps the
// dialog. Gives the reason trimmed, or none when cancelled or dismissed. The sheet is
// "motivo-cambio"; its field "motivo-cambio-texto" (two to four lines, at most
// kMaximoDelMotivoCambio characters, counted by "motivo-cambio-contador"), its error line
// "motivo-cambio-error" and its buttons "motivo-cambio-cancelar" and "motivo-cambio-guardar".
QCoro::Task<std::optional<QString>> pedirMotivoCambio(QWidget* contexto);
