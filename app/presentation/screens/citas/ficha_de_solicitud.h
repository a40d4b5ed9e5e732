#pragma once

#include <QDateTime>
#include <QString>

#include <functional>

struct SolicitudCita;
class AppCard;
class QWidget;

// What a request card does with its buttons: mark the request with a state ("atendida",
// "descartada" or "nueva"), book it by hand, propose a time, or confirm the time the patient
// accepted.
struct AccionesDeFicha {
    std::function<void(const QString& estado)> marcar;
    std::function<void()> darCita;
    std::function<void()> proponerHora;
    std::function<void()> confirmar;
};

// How long ago a request came: "ahora mismo", "hace 5 min", "hace 3 h", "ayer", "hace 4 días".
QString haceCuanto(const QDateTime& llegada, const QDateTime& ahora);

// The card of one request: who asks and how, what was gathered, where a proposal stands and
// the actions that move it on, all disabled while `guardando`. The slot actions are disabled
// too for a request that WhatsApp can no longer reach. Named "solicitud-" + its id.
AppCard* fichaDeSolicitud(const SolicitudCita& solicitud, bool guardando, const QDateTime& ahora,
                          AccionesDeFicha acciones, QWidget* parent = nullptr);
