#pragma once

#include "domain/entities/lectura_clinica.h"
#include "presentation/widgets/pagina_completa.h"
#include "presentation/widgets/preguntar.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QString>

#include <functional>
#include <optional>
#include <utility>

class GuardadoDeBorrador;
class QHBoxLayout;
class QLabel;
class QWidget;
class TituloRecortado;

// What the clinical drafts' editors share about leaving their full-window page: a dismissal goes
// through only when the editor says so (`puedeCerrar()`), else the editor's own leaving runs
// (`salir()`: save what is pending, ask before losing it).

// The editor's top bar: the close button `prefijo` + "-cerrar" (runs `alCerrar`), then the title
// `prefijo` + "-titulo" over the status line `prefijo` + "-estado", taking the room left; the
// editor adds its actions to `fila` after them.
struct BarraDeBorrador {
    QWidget* barra = nullptr;
    QHBoxLayout* fila = nullptr;
    TituloRecortado* titulo = nullptr;
    QLabel* estado = nullptr;
};
BarraDeBorrador barraDeBorrador(QWidget* editor, const QString& prefijo, const QString& titulo,
                                std::function<void()> alCerrar);

// Follows `guardado` from `editor`: `redibujar` on every change of its status, error or lock,
// and one message bar "No se guardó el borrador: " + the text per distinct refusal.
void seguirGuardado(QWidget* editor, GuardadoDeBorrador* guardado,
                    const std::function<void()>& redibujar);

// Shows `texto` in the bar's status line, in the error colour with `conError`.
void ponerLineaDeEstado(QLabel* estado, const QString& texto, bool conError);

// The close button's leaving of `editor`, whose autosave is `guardado`: with nothing pending
// (or nothing editable) the page ends with `cambios()`; else what is pending is saved first and
// the page ends with true, or, when that failed, preguntarSalirSinGuardar (sheet `clave`) asks,
// and only a yes ends it, with `cambios()`.
QCoro::Task<void> salirDelBorrador(QWidget* editor, GuardadoDeBorrador* guardado, bool editable,
                                   std::function<bool()> cambios, QString clave);

// The question when what was typed could not be saved: the save's error (or "Hubo un
// problema."), then that leaving loses the last text; true for "Salir igualmente". The sheet is
// `clave` with its buttons "-no" and "-si".
QCoro::Task<bool> preguntarSalirSinGuardar(QWidget* sobre, std::optional<QString> error,
                                           QString clave);

// What issuing a draft takes from its editor.
struct EmisionDeBorrador {
    // The question before the issue.
    Pregunta pregunta{};
    // Saves what is pending; false stops the issue (the save has said why).
    std::function<QCoro::Task<bool>()> guardar{};
    // Whether the rules still lack something, and the dialog that lists it.
    std::function<bool()> faltaAlgo{};
    std::function<QCoro::Task<void>()> verLoQueFalta{};
    // Sends the issue and shows the issued document.
    std::function<QCoro::Task<void>()> emitir{};
    // Takes a refusal's field errors as the missing items and shows them.
    std::function<void(TextosPorClave falta)> conFaltas{};
};

// Over `editor`: saves first, then lists what the rules still lack instead of issuing, or asks
// and issues. A 400 with field errors becomes the missing items, listed at once; any other
// refusal shows in the message bar. True once issued.
QCoro::Task<bool> emitirBorrador(QWidget* editor, EmisionDeBorrador emision);

// What discarding a draft or annulling an issued document asks of its editor.
struct AnulacionDeDocumento {
    // A draft is discarded without a reason, and its page ends with true.
    bool borrador = false;
    // The annulment's question: "Anular la receta N.º …" and what it means for the PDF.
    QString titulo{};
    QString texto{};
    // The sheets are `prefijo` + "-descartar" and "-anular" (its field "-motivo-anular").
    QString prefijo{};
    // The server's call, with the trimmed reason (none for a draft).
    std::function<QCoro::Task<void>(std::optional<QString> motivo)> enviar{};
};

// Over `editor`: a draft asks "¿Descartar este borrador?", drops what `guardado` was waiting to
// save, sends and ends the page with true; an issued document asks for the reason ("Motivo *",
// focused; "Anular" does nothing while it is blank) and sends it. A refusal shows in the message
// bar. True once an issued document was annulled, which the editor then reloads.
QCoro::Task<bool> descartarOAnular(QWidget* editor, GuardadoDeBorrador* guardado,
                                   AnulacionDeDocumento anulacion);

// Opens `editor` over the whole window of `contexto` and completes once the page is closed,
// with the result the page finished with (false when it went without one).
template <class Editor>
QCoro::Task<bool> abrirPaginaDeBorrador(QWidget* contexto, Editor* editor, QString clave,
                                        QString titulo) {
    const QPointer<Editor> vivo(editor);
    AntesDeCerrar antes{
        .puedeCerrar = [vivo] { return vivo ? vivo->puedeCerrar() : std::optional<bool>(false); },
        .alNegarse =
            [vivo] {
                if (vivo) {
                    vivo->salir();
                }
            },
    };
    const std::optional<bool> resultado = co_await abrirPaginaEditable(
        contexto, editor, std::move(clave), std::move(titulo), std::move(antes));
    co_return resultado.value_or(false);
}
