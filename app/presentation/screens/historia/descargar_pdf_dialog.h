#pragma once

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>

#include <optional>

class QWidget;
struct HcConsulta;
struct HcFicha;

// What the user chose to download of a patient file as PDF.
struct EleccionPdf {
    // The consultation; none for the whole record.
    std::optional<QString> consultaId{};
    // Sign the downloaded copy with this device's electronic signature.
    bool firmarCopia = false;

    bool operator==(const EleccionPdf&) const = default;
};

// One finalised consultation of the drop-down.
struct ConsultaParaPdf {
    QString id{};
    QString etiqueta{};

    bool operator==(const ConsultaParaPdf&) const = default;
};

// "7 de marzo de 2025, 14:05 · Dra. Ana Mora · Dolor de garganta": the creation time (left out
// without one), the professional and the reason when it is not blank.
QString etiquetaDeConsultaParaPdf(const HcConsulta& consulta);

// The line under "Historia completa", which says how many consultations go in.
QString detalleDeHistoriaCompleta(qsizetype finalizadas);
// The line under "Una consulta", which says why it cannot be chosen when there is none.
QString detalleDeUnaConsulta(bool hayFinalizadas);
// The note on the drafts left out of the PDF; none without drafts.
std::optional<QString> notaDeBorradores(qsizetype borradores);

// What the dialog holds while open. Opened for a consultation it starts on that one; opened
// for the record, on the whole record with the first finalised consultation ready in case the
// user switches.
struct ValoresDePdf {
    // The file's finalised consultations, in its order.
    QList<ConsultaParaPdf> finalizadas{};
    qsizetype borradores = 0;
    bool completa = true;
    std::optional<QString> consulta{};
    bool puedeFirmar = false;
    bool firmar = false;

    static ValoresDePdf de(const HcFicha& ficha, const std::optional<QString>& consultaId,
                           bool puedeFirmar);

    bool puedeDescargar() const { return completa || consulta.has_value(); }
    // The copy is signed only where a signature is held, whatever the switch said.
    EleccionPdf eleccion() const;
};

// Asks over `contexto` what of `ficha` to download: the sheet "pdf-elegir" with the cards
// "pdf-completa" and "pdf-consulta" (each with "<key>-detalle"), the drop-down
// "pdf-consulta-elegida" while one consultation is chosen, the switch "pdf-firmar-copia" only
// when `puedeFirmar` (the device holds the user's saved signature), the notes "pdf-registro"
// and "pdf-borradores", and the buttons "pdf-cancelar" and "pdf-descargar". None when cancelled
// or dismissed. The file is read before anything waits.
QCoro::Task<std::optional<EleccionPdf>> elegirPdf(QWidget* contexto,
                                                  std::optional<QString> consultaId,
                                                  const HcFicha& ficha, bool puedeFirmar);
