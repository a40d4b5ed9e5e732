#pragma once

#include "core/utils/json.h"
#include "presentation/widgets/alta_paciente_dialog.h"

#include <QCoro/QCoroTask>
#include <QDate>
#include <QString>

#include <optional>
#include <vector>

class Clock;
class HistoriaRemoteDataSource;
class QWidget;
struct HcFicha;

// The identification the Ministry of Public Health asks of every patient: without it a
// consultation is not finalised and a prescription is not issued (other screens enforce that;
// this dialog only collects it).

// One entry of the ministry's code tables: the key stored and sent, the label shown.
struct CodigoDeIdentificacion {
    QString clave;
    QString etiqueta;
};

// "hombre", "mujer", "intersexual", in the order shown.
const std::vector<CodigoDeIdentificacion>& sexosBiologicos();
// "indigena", "afroecuatoriano", "negro", "mulato", "montubio", "mestizo", "blanco", "otro".
const std::vector<CodigoDeIdentificacion>& etniasMsp();

// What the form holds: the texts as typed, the choices as made.
struct FormularioDeIdentificacion {
    // A key of tiposDeDocumento().
    QString tipo = QStringLiteral("cedula");
    QString documento{};
    QString primerNombre{};
    QString segundoNombre{};
    QString primerApellido{};
    QString segundoApellido{};
    bool sinSegundoApellido = false;
    std::optional<QDate> nacimiento{};
    std::optional<QString> sexo{};
    std::optional<QString> etnia{};
};

// The number as it is sent: a cédula's digits alone; any other kind in upper case without
// blanks, dots and dashes.
QString documentoNormalizado(const QString& tipo, const QString& escrito);

// The text under the number, or nothing: "Falta el número del documento." when nothing is
// left of it, what errorDeCedula says of a cédula, else "Solo letras y números, de 4 a 20."
// unless 4 to 20 of A-Z and 0-9 remain.
std::optional<QString> errorDelDocumento(const QString& tipo, const QString& escrito);

// The birth date at the start of a stored text ("2024-03-15", "2024-03-15T05:00:00Z"), read as
// the age texts read it; none when none is stored or it does not read.
std::optional<QDate> diaDeNacimiento(const std::optional<QString>& guardado);

// The identification map sent on both paths, in this order: tipoDocumento, documento (as
// documentoNormalizado gives it), primerNombre, segundoNombre, primerApellido, segundoApellido
// (null without one, or with sinSegundoApellido), sinSegundoApellido, sexo, etnia; a blank
// text is null.
Json mapaDeIdentificacion(const FormularioDeIdentificacion& formulario);

// Whether saving `formulario` over `ficha` changes a value the file already held (the number
// and the kind are compared even when the file had none): a correction, which needs a reason.
// Filling in what the file lacked is none.
bool corrigeLaIdentificacion(const HcFicha& ficha, const FormularioDeIdentificacion& formulario);

// The body of a correction or completion of `ficha`: the map, then fechaNacimiento (the
// stored text as it was while the date is unchanged, also one that does not read; else the
// chosen date as "yyyy-MM-dd", or null), then motivoCambio only when it corrects.
Json cuerpoDeIdentificacion(const HcFicha& ficha, const FormularioDeIdentificacion& formulario,
                            const QString& motivo);

// The identification dialog of an existing file over `contexto`; "today" for the birth-date
// calendar comes from `reloj`. Changing a value the file held asks for a reason ("id-motivo")
// before it saves. Gives true once saved (also when the write was queued offline), none when
// cancelled or dismissed; never false.
//
// Its keys: the sheet "identificacion", the kind "id-tipo", the number "id-documento", the
// names "id-primer-nombre", "id-segundo-nombre", the surnames "id-primer-apellido",
// "id-segundo-apellido", the box "id-sin-segundo", the birth date "id-nacimiento" (its picker
// "id-nacimiento-fecha"), the sex chips "id-sexo-" + key, the ethnicity "id-etnia", the reason
// "id-motivo", the failure box "id-error" with "id-abrir-ficha", and the buttons "id-cancelar"
// and "id-guardar"; a field's error line is its key + "-error".
QCoro::Task<std::optional<bool>> editarIdentificacion(QWidget* contexto,
                                                      HistoriaRemoteDataSource& historia,
                                                      HcFicha ficha, const Clock& reloj);

// The same dialog for a new patient, with an optional phone ("id-telefono") and the first name
// started from the first word of `nombreSugerido`. Gives the patient created (its id from
// crearPaciente, offline the one made here), or, after a conflict over the number, the one
// that already holds it ("Abrir su ficha"); none when cancelled or dismissed.
QCoro::Task<std::optional<ResultadoAlta>> altaDePacienteMsp(QWidget* contexto,
                                                            HistoriaRemoteDataSource& historia,
                                                            QString nombreSugerido,
                                                            const Clock& reloj);
