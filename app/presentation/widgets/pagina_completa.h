#pragma once

#include <QCoro/QCoroTask>
#include <QString>

#include <functional>
#include <optional>

class QDialog;
class QWidget;

// A page over the whole window of `sobre` (a viewer, the map picker, an editor): a frameless
// dialog, modal to that window, that keeps the window's geometry, named `clave` and titled
// `titulo`, with `contenido` filling it. It is deleted later once it finishes; it finishes with
// QDialog::Rejected when `contenido` is destroyed while it shows, as an empty page would only
// block its window.
QDialog* nuevaPaginaCompleta(QWidget* sobre, QWidget* contenido, const QString& clave,
                             const QString& titulo);

// Opens the page and gives its result code once it finishes; QDialog::Rejected when it is
// closed (Escape) or goes with its window.
QCoro::Task<int> abrirPaginaCompleta(QDialog* pagina);

// How an editor's page answers a dismissal (Escape, the page's close, any reject) before it
// goes through. Both run only while the page's content lives.
struct AntesDeCerrar {
    // Asked first: a value lets the page close with that value as its result; none refuses,
    // and the page stays. Unset lets every dismissal through without a result.
    std::function<std::optional<bool>()> puedeCerrar;
    // Runs, at once, after each refusal: the editor's own leaving (save, ask), which may finish
    // the page later through terminarPagina.
    std::function<void()> alNegarse;
};

// Opens `contenido` as a full-window page (as nuevaPaginaCompleta), with the keyboard focus on
// its first field (enfocarPrimerCampo), that asks `antes` before a dismissal goes through, and
// gives the result the page finished with: the value given to terminarPagina, or the one
// `antes.puedeCerrar` let it close with; none when it went without one (its content or its
// window destroyed).
QCoro::Task<std::optional<bool>> abrirPaginaEditable(QWidget* sobre, QWidget* contenido,
                                                     QString clave, QString titulo,
                                                     AntesDeCerrar antes);

// Finishes the full-window page that holds `dentro` (any widget inside it) with `resultado`,
// never asking: for the page's own close button once the editor decided to leave. On a page of
// nuevaPaginaCompleta, true is QDialog::Accepted.
void terminarPagina(QWidget* dentro, bool resultado);
