#pragma once

#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <memory>
#include <optional>

class AppSheet;

// What the inventory sheets of a product share: how they open, their header and how the
// options of a variant axis are typed.
namespace inventario {

// Opens `vista` over the window of `contexto`: a bottom sheet below 700 px, else a dialog at
// most `ancho` × 760. Gives the sheet's result code once it closes.
AppSheet* hojaDeInventario(QWidget* contexto, QWidget* vista, int ancho = 520);
QCoro::Task<int> abrirHoja(QWidget* contexto, QWidget* vista, int ancho = 520);

// The value a sheet's view closes with: set it, then `cerrarHojaDe(vista, true)`.
template <class T>
using Resultado = std::shared_ptr<std::optional<T>>;

// Opens `vista` as abrirHoja does and gives the value it closed with, none when dismissed.
template <class T>
QCoro::Task<std::optional<T>> abrir(QWidget* contexto, QWidget* vista, Resultado<T> resultado,
                                    int ancho = 520) {
    const int fin = co_await abrirHoja(contexto, vista, ancho);
    co_return fin == 1 ? *resultado : std::nullopt;
}

// Ends the sheet that holds `vista`: accepted with the value set, or rejected (nothing).
void cerrarHojaDe(QWidget* vista, bool conValor);

// The sheet's header: the title (two lines at most) over a muted subtitle, and a close button
// named `clave` + "-cerrar" that ends the sheet with nothing.
QWidget* cabecera(const QString& titulo, const QString& subtitulo, const QString& clave,
                  QWidget* parent);

// The options of an axis typed as one text: split at the commas, trimmed, the empty ones left
// out, repeats kept.
QStringList valores(const QString& texto);

}  // namespace inventario
