#pragma once

#include "domain/entities/baja_de_cuenta.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <optional>

class QWidget;

// The outcome of a removal: "Cuenta eliminada", and with cancelled appointments how many and
// how many patients were told.
QString comoQuedo(const std::optional<ResumenDeLaBaja>& resumen);

// The amber box of what a removal cancels ("baja-lo-que-se-cae").
QWidget* loQueSeCae(const BajaPrevista& prevista, QWidget* parent);

// The confirmation of a removal: the question, what it cancels and, when somebody else can
// take them, a choice per speciality nobody else attends. The hand-overs chosen, in the order
// they were chosen, or none when cancelled. Without a preview it says that the appointments
// could not be checked. Keys: "confirmar-baja", "baja-traspaso-<speciality id>",
// "baja-sin-previa", "baja-cancelar", "baja-eliminar".
QCoro::Task<std::optional<Traspasos>> confirmarBaja(QWidget* sobre, QString nombre, QString email,
                                                    std::optional<BajaPrevista> prevista);

// The patients to phone after a removal, until "Entendido" ("hay-que-llamar").
QCoro::Task<void> mostrarHayQueLlamar(QWidget* sobre, ResumenDeLaBaja resumen);
