#pragma once

#include "core/pdf/maqueta/fuente_true_type.h"
#include "core/utils/json.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <QCoro/QCoroTask>

#include <memory>
#include <optional>
#include <stdexcept>

// The clinical record laid out on the device, from the patient-file map the offline copy keeps:
// the whole record, or the note of one finalised consultation. Every copy says it was assembled
// without a connection.

struct HistoriaPdf {
    QByteArray bytes;
    QString nombre;  // "historia-<cédula>.pdf" or "consulta-<cédula>-<yyyy-mm-dd>.pdf"
};

// The asked consultation is not a finalised one of the file. The clinical-record data source
// answers it as a conflict; `mensaje` is the sentence the user sees.
class ConsultaNoDescargable : public std::logic_error {
public:
    ConsultaNoDescargable();
    QString mensaje() const;
};

// With a consultation id, the note of that consultation; without one, the whole record, issued
// at `emitida` (also the date of a consultation without one). A text the faces cannot draw
// throws CaracterNoRepresentable; missing or mistyped values of the map never fail.
QCoro::Task<HistoriaPdf> armarHistoriaPdf(std::optional<QString> consultaId,
                                          QString establecimiento, QString autor, Json ficha,
                                          std::shared_ptr<const FuenteTrueType> negrita,
                                          bool copiaParaFirmar,
                                          std::shared_ptr<const FuenteTrueType> regular,
                                          QDateTime emitida);
