#pragma once

#include <QString>
#include <QWidget>

#include <optional>

class QLabel;
struct ServiciosDeHistoria;

// One patient's clinical file, made for one (patient, consultation) pair of the address. For
// now it names the patient, read from the file, and offers the way back to the list.
//
// Keys: "ficha-clinica", the name "ficha-nombre", the way back "ficha-volver".
class FichaClinica : public QWidget {
    Q_OBJECT
public:
    // `pacienteId` is never empty; `consultaId` names a consultation to open once, if any.
    FichaClinica(const ServiciosDeHistoria& servicios, QString pacienteId,
                 std::optional<QString> consultaId, QWidget* parent = nullptr);

    const QString& pacienteId() const { return pacienteId_; }
    const std::optional<QString>& consultaId() const { return consultaId_; }

private:
    QString pacienteId_;
    std::optional<QString> consultaId_;
    QLabel* nombre_ = nullptr;
};
