#pragma once

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>

#include <optional>

class HistoriaRemoteDataSource;
class QWidget;
struct HcConsulta;
struct HcFicha;
struct MisDatosReceta;
struct Opcion;

// The ways into prescribing and certifying that the patient file, the consultation editor and
// the account screen share, and the dialog where a doctor keeps the data printed on every
// prescription and certificate: profession, registry number and contact.

// The professions that may be printed on a prescription (stored key, label), in the order the
// drop-down offers them.
const QList<Opcion>& profesionesDeReceta();

// What the prescriber dialog holds while open. `receta`: the doctor may prescribe medicines,
// so the profession is asked and sent; otherwise the data serve certificates only.
struct ValoresDeMisDatos {
    bool receta = true;
    // A stored key outside profesionesDeReceta() counts as none: it cannot be printed.
    std::optional<QString> profesion{};
    QString registro{};
    QString contacto{};

    static ValoresDeMisDatos de(const MisDatosReceta& datos);
};

// The line under each field once "Guardar" was pressed; none while the field is fine.
std::optional<QString> errorDeProfesion(const ValoresDeMisDatos& v);
std::optional<QString> errorDeRegistro(const ValoresDeMisDatos& v);

// What a save sends: the profession only when the doctor prescribes (else none, null on the
// wire), the registry number trimmed, the contact trimmed or none when blank. None while a
// required field is missing: then nothing is sent.
struct MisDatosAGuardar {
    std::optional<QString> profesion{};
    QString registroAcess{};
    std::optional<QString> contactoReceta{};

    bool operator==(const MisDatosAGuardar&) const = default;
};
std::optional<MisDatosAGuardar> misDatosAGuardar(const ValoresDeMisDatos& v);

// Loads the prescriber data and lets the doctor correct them over `contexto`: the sheet
// "misdatos" with the drop-down "misdatos-profesion" (only for a prescriber), the fields
// "misdatos-registro" and "misdatos-contacto" (each with its note "<key>-ayuda" and its line
// "<key>-error"), the failure line "misdatos-error" and the buttons "misdatos-cancelar" and
// "misdatos-guardar". The dialog saves by itself and stays open with the server's message when
// the save is refused. True only once saved; false when the load failed (its message in the
// window's bar), `contexto` went meanwhile, or the dialog was cancelled or dismissed. Only an
// ApiException of the load is caught.
QCoro::Task<bool> pedirMisDatosDeReceta(QWidget* contexto, HistoriaRemoteDataSource& datos);

// Whether the signed-in doctor may prescribe medicines. Never fails: when the data cannot be
// read (offline with no stored copy too), true, and the server's own checks decide later.
QCoro::Task<bool> puedoRecetar(HistoriaRemoteDataSource& datos);

// Explains over `contexto` why this doctor cannot prescribe medicines: the sheet
// "aviso-no-receta", closed by "Entendido" ("aviso-no-receta-si"). Ends once it is closed.
QCoro::Task<void> avisoNoReceta(QWidget* contexto);

// One row of the consultation chooser.
struct OpcionDeConsulta {
    QString id{};
    // The reason for the visit, or "Sin motivo todavía".
    QString titulo{};
    // "7 mar 2025, 14:05 · Dra. Ana Mora", and " · borrador" while not finalised.
    QString subtitulo{};
    bool finalizada = false;

    bool operator==(const OpcionDeConsulta&) const = default;
};
OpcionDeConsulta opcionDeConsulta(const HcConsulta& consulta);
// The most consultations the chooser lists: the file's first ones, in its order.
inline constexpr int kConsultasParaElegir = 8;
QList<OpcionDeConsulta> opcionesDeConsultas(const HcFicha& ficha);

// Which consultation of `ficha` a new prescription (or certificate) comes from: its id at once
// when the file holds one; with none, an empty text once the doctor agrees to start a new
// consultation (the sheet "recetar-sin-consulta", its buttons "-no" and "-si"); with more, the
// list "recetar-consulta" of "recetar-consulta-nueva" (empty text) and one row
// "recetar-desde-<id>" per listed consultation. None when the doctor cancels or dismisses.
// The certificate's keys start with "certificar-" instead.
QCoro::Task<std::optional<QString>> elegirConsultaParaRecetar(QWidget* contexto,
                                                              const HcFicha& ficha);
QCoro::Task<std::optional<QString>> elegirConsultaParaCertificar(QWidget* contexto,
                                                                 const HcFicha& ficha);

// "2025-03-07" gives "07/03/2025"; any other text comes back unchanged; none gives "".
QString fechaCorta(const std::optional<QString>& texto);
