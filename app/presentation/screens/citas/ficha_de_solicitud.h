#pragma once

#include <QDateTime>
#include <QString>

#include <functional>
#include <optional>

enum class Icono;
struct SolicitudCita;
class AppCard;
class Clock;
class QWidget;

// What a request card does with its buttons: mark the request with a state ("atendida",
// "descartada" or "nueva"), book it by hand, propose a time, confirm the time the patient
// accepted, and open its conversation. Without `verConversacion` (a doctor's card) there is
// no "Ver la conversación".
struct AccionesDeFicha {
    std::function<void(const QString& estado)> marcar;
    std::function<void()> darCita;
    std::function<void()> proponerHora;
    std::function<void()> confirmar;
    std::function<void()> verConversacion{};
};

// How long ago a request came: "ahora mismo", "hace 5 min", "hace 3 h", "ayer", "hace 4 días".
QString haceCuanto(const QDateTime& llegada, const QDateTime& ahora);

// Who asks: `paciente` unless blank, else the name in the channel, else "Sin nombre".
QString nombreDeQuienPide(const SolicitudCita& solicitud);

// One row of gathered data, named "dato-" + `clave`: the muted glyph, the label in a column
// 96 wide, then the value as selectable plain text ("—" without one). With `copiable` and a
// value, a "Copiar" button ("copiar-" + `clave`) puts the value on the clipboard and says
// "Contacto copiado" while the row is still on screen.
QWidget* datoDeSolicitud(Icono glifo, const QString& etiqueta, const std::optional<QString>& valor,
                         bool copiable, const QString& clave, QWidget* parent = nullptr);

// The card of one request: who asks, how long ago (by `reloj`) and how, its state and kind
// chips, what was gathered, where a proposal stands, the WhatsApp window warning, who closed
// it, and the actions that move it on, all but "Ver la conversación" disabled while
// `guardando`. The slot actions are disabled too for a request that WhatsApp can no longer
// reach. Named "solicitud-" + its id.
AppCard* fichaDeSolicitud(const SolicitudCita& solicitud, bool guardando, const Clock& reloj,
                          AccionesDeFicha acciones, QWidget* parent = nullptr);
