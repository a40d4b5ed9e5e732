#pragma once

#include "core/nutricion/nutricion.h"
#include "core/pdf/maqueta/fuente_true_type.h"

#include <QByteArray>
#include <QDate>
#include <QString>

#include <QCoro/QCoroTask>

#include <memory>
#include <optional>

// The meal plan of a nutrition consultation, to hand to the patient: portrait pages with the
// summary, the day's plan, supplements and advice, then one landscape table per week of a
// weekly or monthly plan. A text the faces cannot draw throws CaracterNoRepresentable.
QCoro::Task<QByteArray> armarPlanDeAlimentacionPdf(
    QString establecimiento, std::optional<int> edad, QDate fecha,
    std::shared_ptr<const FuenteTrueType> negrita, MapaDeTextos nutricion, QString paciente,
    QString profesional, QString registro, std::shared_ptr<const FuenteTrueType> regular,
    std::optional<QString> sexo, MapaDeTextos signos);
