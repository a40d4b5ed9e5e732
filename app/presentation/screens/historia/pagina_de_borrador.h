#pragma once

#include "presentation/widgets/pagina_completa.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QString>

#include <functional>
#include <optional>
#include <utility>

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

// The question when what was typed could not be saved: the save's error (or "Hubo un
// problema."), then that leaving loses the last text; true for "Salir igualmente". The sheet is
// `clave` with its buttons "-no" and "-si".
QCoro::Task<bool> preguntarSalirSinGuardar(QWidget* sobre, std::optional<QString> error,
                                           QString clave);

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
