#pragma once

#include <QCoro/QCoroTask>

#include <optional>

class BillingProvider;
class Clock;
class QWidget;

// The balance screen's request forms, each a sheet over `contexto` (a dialog at most 520 wide,
// a bottom sheet on a phone's width): true after the request went through, false for its close
// or cancel button, none when dismissed otherwise. A typed amount is read exactly
// (leerCentavos): "12,345" is 1235 cents; a text that is no number, or one whose cents do not
// fit, is no amount, so nothing wrapped or clamped is ever sent.

// "Recargar saldo": announces a top-up paid by bank transfer. The estimate of what the amount
// buys is asked 350 ms after the last change, on `reloj`; an answer for an amount other than
// the one in the sheet when it arrives is dropped. Keys: "recarga", "recarga-cerrar",
// "recarga-chip-" + cents, "recarga-monto", "recarga-titulo", "recarga-desglose",
// "recarga-cargando", "recarga-linea-" + index, "recarga-referencia", "recarga-error",
// "recarga-cancelar", "recarga-enviar".
QCoro::Task<std::optional<bool>> showRecargaSheet(QWidget* contexto, BillingProvider& billing,
                                                  Clock& reloj);

// "Quiero el bot": the free version asks for a plan. Keys: "contratar", "contratar-cerrar",
// "contratar-nota", "contratar-error", "contratar-cancelar", "contratar-enviar".
QCoro::Task<std::optional<bool>> showContratarSheet(QWidget* contexto, BillingProvider& billing);

// "Que lo lleven ustedes": a business without an international card asks the platform to carry
// its Meta account. Keys: "ayuda", "ayuda-cerrar", "ayuda-monto", "ayuda-nota", "ayuda-error",
// "ayuda-cancelar", "ayuda-enviar".
QCoro::Task<std::optional<bool>> showAyudaSheet(QWidget* contexto, BillingProvider& billing);
